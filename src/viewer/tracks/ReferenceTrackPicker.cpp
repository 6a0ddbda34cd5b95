/*
 * Groups the catalogue's tracks by source and assay, then by cell line, shows them as a checkable
 * three-level tree and writes a set of picks into a view model. assayGroups builds nested vectors
 * that setCatalog stores in m_groups; no node objects exist, because each index carries its
 * ancestors' positions in its internalId and the accessors use them to reach into those vectors.
 * Picks live apart from the tree as a set of id strings, so they survive a catalogue reset.
 * applyReferenceTrackPicks works from the catalogue and set it is handed, not from the tree model.
 */
#include "viewer/tracks/ReferenceTrackPicker.h"

#include "core/Settings.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/ReferenceTracks.h"

#include <QHash>

#include <algorithm>

QString assayName(const QString &category)
{
    if (category == u"histone_chip")
        return QStringLiteral("ChIP-Seq");
    if (category == u"tf_chip")
        return QStringLiteral("TF ChIP-Seq");
    if (category == u"atac")
        return QStringLiteral("ATAC-Seq");
    if (category == u"wgbs")
        return QStringLiteral("WGBS");
    return category;
}

int AssayGroup::trackCount() const
{
    int n = 0;
    for (const AssayCellLineEntry &e : byCellLine)
        n += int(e.tracks.size());
    return n;
}

namespace {

// Code-point order (QString's own compares UTF-16 units, which puts
// supplementary characters before U+E000..U+FFFF).
bool codePointLess(const QString &a, const QString &b)
{
    // U+1F600 is stored as D83D DE00, so by UTF-16 units it would sort before U+FF21; decoded,
    // 0x1F600 is greater than 0xFF21 and it sorts after.
    auto ia = a.cbegin(), ib = b.cbegin();
    while (ia != a.cend() && ib != b.cend()) {
        // A high surrogate in the last position has no partner to read and is compared as its own
        // unit value.
        const char32_t ca = QChar::isHighSurrogate(ia->unicode()) && ia + 1 != a.cend()
                                ? QChar::surrogateToUcs4(*ia, *(ia + 1))
                                : ia->unicode();
        const char32_t cb = QChar::isHighSurrogate(ib->unicode()) && ib + 1 != b.cend()
                                ? QChar::surrogateToUcs4(*ib, *(ib + 1))
                                : ib->unicode();
        if (ca != cb)
            return ca < cb;
        // A decoded pair takes up two QChars, so the iterator must skip both.
        ia += ca > 0xFFFF ? 2 : 1;
        ib += cb > 0xFFFF ? 2 : 1;
    }
    // Here one string is a prefix of the other: the shorter sorts first, and equal strings give
    // false, as std::stable_sort requires of its comparison.
    return ia == a.cend() && ib != b.cend();
}

} // namespace

std::vector<AssayGroup> assayGroups(const std::vector<PublicCellLine> &cellLines)
{
    // Entries are found by position, not by pointer, because the vectors reallocate while they
    // grow.
    struct Building {
        AssayGroup group;
        QHash<QString, size_t> entryOf; // cell line id -> index in byCellLine
    };
    std::vector<Building> groups;
    QHash<QString, size_t> groupOf;
    const QString dash = QStringLiteral(" \u2014 ");
    for (const PublicCellLine &cellLine : cellLines) {
        const QString source = cellLine.source ? *cellLine.source : QStringLiteral("Public");
        for (const PublicTrack &track : cellLine.tracks) {
            // With no source and category "atac" the key is "Public — ATAC-Seq". Groups arise only
            // from tracks, so a cell line without tracks appears nowhere.
            const QString key = source + dash + assayName(track.category);
            auto g = groupOf.constFind(key);
            if (g == groupOf.cend()) {
                // The size before the push_back is the position the new group is about to take.
                g = groupOf.insert(key, groups.size());
                groups.push_back({AssayGroup{key, key, {}}, {}});
            }
            // Taken only after the possible push_back, which could have moved the elements.
            Building &b = groups[*g];
            // A later cell line with the same id adds its tracks to the first one's entry and
            // keeps that entry's name and description.
            auto e = b.entryOf.constFind(cellLine.id);
            if (e == b.entryOf.cend()) {
                e = b.entryOf.insert(cellLine.id, b.group.byCellLine.size());
                // The entry holds its own tracks, not the cell line's.
                b.group.byCellLine.push_back(
                    {PublicCellLine{cellLine.id, cellLine.displayName, cellLine.description, cellLine.source, {}}, {}});
            }
            b.group.byCellLine[*e].tracks.push_back(track);
        }
    }
    std::vector<AssayGroup> out;
    out.reserve(groups.size());
    for (Building &b : groups) {
        // Sorting has to wait until all tracks are placed, since it invalidates the positions held
        // in entryOf. Equal display names keep catalogue order.
        std::stable_sort(b.group.byCellLine.begin(), b.group.byCellLine.end(),
                         [](const AssayCellLineEntry &x, const AssayCellLineEntry &y) {
                             return codePointLess(x.cellLine.displayName, y.cellLine.displayName);
                         });
        out.push_back(std::move(b.group));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const AssayGroup &x, const AssayGroup &y) { return codePointLess(x.displayName, y.displayName); });
    return out;
}

void applyReferenceTrackPicks(const PublicCatalog &catalog, const QSet<QString> &picked, MultiRegionViewModel &vm)
{
    // The set's order is free; sorted ids give a stable stored text.
    QStringList ids(picked.cbegin(), picked.cend());
    ids.sort();
    std::vector<ChipTrackDef> tracks;
    // Tracks without a catalogue id are kept; all the others are dropped and rebuilt from the
    // picks, so an unpicked track disappears.
    for (const ChipTrackDef &t : vm.userBigWigTracks())
        if (!t.catalogID)
            tracks.push_back(t);
    for (const QString &id : ids)
        if (const auto found = catalog.lookup(id))
            tracks.push_back(makeReferenceTrack(*found->first, *found->second, id));
    sortReferenceTracks(tracks);
    vm.setUserBigWigTracks(std::move(tracks));
    // Stores the full id list, including ids the lookup above skipped, so a pick absent from this
    // catalogue is not forgotten.
    core::Settings::instance().setValue(preferredReferenceTrackIDsKey, referenceTrackIDsJSON(ids));
    vm.fetchTracks();
}

// --- the tree model ---------------------------------------------------------------

namespace {

// internalId: kind in the top two bits, then the group and the cell line.
constexpr int fieldBits = 24;
// 24 one bits: group and cell-line positions must stay below 16777216, or they would spill into
// the neighbouring field.
constexpr quintptr fieldMask = (quintptr(1) << fieldBits) - 1;

quintptr pack(ReferenceTrackPickerModel::Kind kind, int group, int cellLine)
{
    return (quintptr(kind) << (2 * fieldBits)) | (quintptr(group) << fieldBits) | quintptr(cellLine);
}
ReferenceTrackPickerModel::Kind kindOf(quintptr id)
{
    return ReferenceTrackPickerModel::Kind(id >> (2 * fieldBits));
}
int groupOf(quintptr id) { return int((id >> fieldBits) & fieldMask); }
int cellLineOf(quintptr id) { return int(id & fieldMask); }

} // namespace

ReferenceTrackPickerModel::ReferenceTrackPickerModel(QObject *parent) : QAbstractItemModel(parent) {}

// The groups are swapped between the two reset calls, so views drop their old indexes. References
// from group(), entry() or track() do not outlive this call; the picks are left as they are.
void ReferenceTrackPickerModel::setCatalog(const PublicCatalog *catalog)
{
    beginResetModel();
    m_groups = catalog ? assayGroups(catalog->cellLines) : std::vector<AssayGroup>();
    endResetModel();
}

void ReferenceTrackPickerModel::setPickedIDs(QSet<QString> ids)
{
    m_picked = std::move(ids);
    emit pickedIDsChanged();
    // Every track row may have changed its check.
    for (int g = 0; g < int(m_groups.size()); ++g) {
        const QModelIndex group = index(g, 0);
        for (int c = 0; c < rowCount(group); ++c) {
            const QModelIndex cellLine = index(c, 0, group);
            const int n = rowCount(cellLine);
            // An empty cell line has no last row, and n - 1 would yield an invalid index.
            if (n > 0)
                emit dataChanged(index(0, 0, cellLine), index(n - 1, 0, cellLine), {Qt::CheckStateRole});
        }
    }
}

void ReferenceTrackPickerModel::togglePick(const QModelIndex &index)
{
    if (!index.isValid() || kind(index) != Kind::track)
        return;
    const QString id = referenceID(index);
    // remove() reports whether the id was there; if not, this click is a pick and the id goes in.
    if (!m_picked.remove(id))
        m_picked.insert(id);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Merged cell lines can list one id twice: listeners repaint every row.
    emit pickedIDsChanged();
}

// Needs a valid index: an invalid one has internalId 0, which reads as a group.
ReferenceTrackPickerModel::Kind ReferenceTrackPickerModel::kind(const QModelIndex &index) const
{
    return kindOf(index.internalId());
}

const AssayGroup &ReferenceTrackPickerModel::group(const QModelIndex &index) const
{
    const quintptr id = index.internalId();
    // For group rows the row and the packed position agree, as index() and parent() pack the row
    // itself.
    return m_groups[size_t(kindOf(id) == Kind::group ? index.row() : groupOf(id))];
}

// Not meant for group rows: their packed cell line is 0, so they would yield the group's first
// entry.
const AssayCellLineEntry &ReferenceTrackPickerModel::entry(const QModelIndex &index) const
{
    const quintptr id = index.internalId();
    const int cellLine = kindOf(id) == Kind::cellLine ? index.row() : cellLineOf(id);
    return m_groups[size_t(groupOf(id))].byCellLine[size_t(cellLine)];
}

const PublicTrack &ReferenceTrackPickerModel::track(const QModelIndex &index) const
{
    return entry(index).tracks[size_t(index.row())];
}

QString ReferenceTrackPickerModel::referenceID(const QModelIndex &index) const
{
    // Cell line id, slash, track id: the same form as the default ids built in ReferenceTracks.cpp
    // and the ids handed to the catalogue's lookup.
    return entry(index).cellLine.id + u'/' + track(index).id;
}

bool ReferenceTrackPickerModel::isPicked(const QModelIndex &index) const
{
    return kind(index) == Kind::track && m_picked.contains(referenceID(index));
}

QModelIndex ReferenceTrackPickerModel::index(int row, int column, const QModelIndex &parent) const
{
    // rowCount is 0 for track rows, so this check also keeps tracks from having children.
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, 0, pack(Kind::group, row, 0));
    const quintptr p = parent.internalId();
    if (kindOf(p) == Kind::group)
        return createIndex(row, 0, pack(Kind::cellLine, parent.row(), row));
    return createIndex(row, 0, pack(Kind::track, groupOf(p), parent.row()));
}

QModelIndex ReferenceTrackPickerModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    // Must rebuild exactly the row and id that index() gave the parent, because QModelIndex
    // equality compares both and views rely on it.
    const quintptr id = child.internalId();
    switch (kindOf(id)) {
    case Kind::group:
        return {};
    case Kind::cellLine:
        return createIndex(groupOf(id), 0, pack(Kind::group, groupOf(id), 0));
    case Kind::track:
        return createIndex(cellLineOf(id), 0, pack(Kind::cellLine, groupOf(id), cellLineOf(id)));
    }
    return {};
}

int ReferenceTrackPickerModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    // By Qt's convention only column 0 has children.
    if (parent.column() != 0)
        return 0;
    switch (kind(parent)) {
    case Kind::group:
        return int(group(parent).byCellLine.size());
    case Kind::cellLine:
        return int(entry(parent).tracks.size());
    case Kind::track:
        return 0;
    }
    return 0;
}

int ReferenceTrackPickerModel::columnCount(const QModelIndex &) const { return 1; }

QVariant ReferenceTrackPickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Kind k = kind(index);
    if (role == Qt::DisplayRole) {
        switch (k) {
        case Kind::group:
            return group(index).displayName;
        case Kind::cellLine:
            return entry(index).cellLine.displayName + QStringLiteral(" Cell Line");
        case Kind::track:
            return track(index).label();
        }
    }
    // Group and cell-line rows fall through to an empty QVariant and so have no check box.
    if (role == Qt::CheckStateRole && k == Kind::track)
        return isPicked(index) ? Qt::Checked : Qt::Unchecked;
    return {};
}
