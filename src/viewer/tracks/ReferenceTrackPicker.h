#pragma once
// What the reference-track picker shows and does, apart from its widgets: the
// catalogue grouped by source and assay, then by cell line; the tree model of
// those groups with the user's picks; and applying the picks to a view model.

#include "viewer/tracks/PublicCatalog.h"

#include <QAbstractItemModel>
#include <QSet>

#include <vector>

class MultiRegionViewModel;

// The assay name of a track category ("histone_chip" is "ChIP-Seq"); an
// unlisted category stands for itself.
QString assayName(const QString &category);

struct AssayCellLineEntry {
    PublicCellLine cellLine; // the first cell line with this id in the group
    std::vector<PublicTrack> tracks;
};

struct AssayGroup {
    QString key; // source ("Public" when absent), " — ", assay name
    QString displayName;
    std::vector<AssayCellLineEntry> byCellLine; // by the cell line's display name

    int trackCount() const;
};

// The groups of the catalogue's cell lines, in code-point order of their names.
// One cell line can sit in several groups; tracks keep catalogue order.
std::vector<AssayGroup> assayGroups(const std::vector<PublicCellLine> &cellLines);

// Replaces the catalogue tracks of vm's user tracks with the picked ones (ids
// the catalogue does not know are left out), keeps the others, sorts, stores
// every picked id in the settings and fetches the tracks.
void applyReferenceTrackPicks(const PublicCatalog &catalog, const QSet<QString> &picked, MultiRegionViewModel &vm);

// Groups, their cell lines and the cell lines' tracks as a tree of one column.
class ReferenceTrackPickerModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { group, cellLine, track };

    explicit ReferenceTrackPickerModel(QObject *parent = nullptr);

    // Rebuilds the tree (a reset) from a catalogue; none empties it.
    void setCatalog(const PublicCatalog *catalog);
    const std::vector<AssayGroup> &groups() const { return m_groups; }

    // Picked reference-track ids, ids the catalogue does not know included.
    const QSet<QString> &pickedIDs() const { return m_picked; }
    void setPickedIDs(QSet<QString> ids);
    // A track row's pick is toggled; other rows are left alone.
    void togglePick(const QModelIndex &index);

    Kind kind(const QModelIndex &index) const;
    const AssayGroup &group(const QModelIndex &index) const;
    const AssayCellLineEntry &entry(const QModelIndex &index) const; // cell-line and track rows
    const PublicTrack &track(const QModelIndex &index) const;        // track rows
    QString referenceID(const QModelIndex &index) const;             // track rows
    bool isPicked(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

signals:
    void pickedIDsChanged();

private:
    std::vector<AssayGroup> m_groups;
    QSet<QString> m_picked;
};
