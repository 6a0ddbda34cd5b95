#pragma once
// One ChIP-seq (bigWig) track the user has chosen. The view model keeps the
// list and fetches the signal of each; the track views draw it. Beside it, the
// small texts that the ChIP-seq and linkage tracks share.

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>
#include <vector>

struct ChipTrackDef {
    QString name; // display name, and the key of the track's values in chipDataA/B
    QColor color; // bar colour
    QString src;  // the bigWig source sent to the genome data service
    // The reference-track id (cell line id, "/", track id) of a track from the
    // public catalogue; absent for others.
    std::optional<QString> catalogID;
    std::optional<QString> shortLabel;
    std::optional<QString> cellLineDisplayName;

    // (cell line, rank of the track id in `order`, name). Catalogue tracks sort
    // by cell line, then by their place in `order` (unlisted ids after the
    // listed ones); tracks without a catalogue id come after all of them.
    using SortKey = std::tuple<QString, qsizetype, QString>;
    SortKey referenceSortKey(const QStringList &order) const;
    // True when a sorts before b.
    static bool referenceOrder(const ChipTrackDef &a, const ChipTrackDef &b, const QStringList &order);
};

// A reference-track id cut into its pieces: at the first "/" that ends a
// non-empty piece, with empty pieces dropped ("/a/b" gives a and b, "a//b"
// gives a and "/b", "a/" gives a alone).
QStringList splitCatalogID(const QString &id);

// The short number of a track scale: "" for 0, less or NaN, then "9.5", "950",
// "9.5K", "9.5M".
QString compactNumber(double value);

// A data value under a guide line: about two significant digits, in "1.2e4"
// form below 0.01 and from 10,000 on. For finite values.
QString guideValueText(double value);

// leading: the label lies left of its line (text anchored at its trailing
// edge); trailing: right of its line.
enum class GuideLabelSide { leading, trailing };

// On which side of its line each value label goes, so that labels stay inside
// a track of `width`. xs and widths must have the same length.
std::vector<GuideLabelSide> guideLabelSides(const std::vector<double> &xs, const std::vector<double> &widths,
                                            bool preferLeading, double width, double gap);
