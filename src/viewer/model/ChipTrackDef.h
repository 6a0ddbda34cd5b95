#pragma once
// One ChIP-seq (bigWig) track the user has chosen. The view model keeps the
// list and fetches the signal of each; the track views draw it.

#include <QColor>
#include <QString>

#include <optional>

struct ChipTrackDef {
    QString name; // display name, and the key of the track's values in chipDataA/B
    QColor color; // bar colour
    QString src;  // the bigWig source sent to the genome data service
    // The reference-track id (cell line id, "/", track id) of a track from the
    // public catalogue; absent for others.
    std::optional<QString> catalogID;
    std::optional<QString> shortLabel;
    std::optional<QString> cellLineDisplayName;
};
