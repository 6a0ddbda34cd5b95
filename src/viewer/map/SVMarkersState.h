#pragma once
// What the SV marker overlay draws: the open sample's structural variants with
// their curated breakpoints and labels, and where the map shows its loaded
// windows; and the request to show one marker's popover.

#include "curation/VariantEdit.h"
#include "dataservice/Cytoband.h"
#include "dataservice/SvAnnotation.h"
#include "dataservice/SvCall.h"
#include "viewer/model/ViewerTypes.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

struct SVMarkersState {
    // One SV as drawn: the call's ends (or their curated override) and texts.
    struct SVMarker {
        QUuid id;           // the SvCall's id
        QString variantKey; // "svs:" and the call's position in the sample's calls
        QString chrom1;
        qint64 bp1 = 0;
        QString strand1;
        QString chrom2;
        qint64 bp2 = 0;
        QString strand2;
        QString name;
        QString displayName;
        std::optional<QString> peSupport; // extra column "PE_SUPPORT"
        std::optional<QString> vaf;       // extra column "vaf"

        friend bool operator==(const SVMarker &, const SVMarker &) = default;
    };

    // Implicitly shared: states built from the same markers copy and compare
    // them cheaply.
    QList<SVMarker> svCalls;
    bool isSingleMode = true;
    std::optional<RegionSpec> loadedRegionA;
    std::optional<RegionSpec> loadedRegionB;
    double padA = 0;
    double padB = 0;
    double zoomA = 1;
    double panA = 0;
    double zoomB = 1;
    double panB = 0;
    bool reverseA = false;
    bool reverseB = false;
    bool hideAll = false;

    friend bool operator==(const SVMarkersState &, const SVMarkersState &) = default;

    // The markers of the calls as curated: calls whose "svs" edit hides them
    // get none (the others keep their position as key), and an edit with all
    // six override fields moves a call's ends.
    static QList<SVMarker> markersOf(const std::vector<SvCall> &calls, const VariantEdits &edits,
                                     const SVAnnotations &annotations, const Cytoband::Table &bands);
};

// The request to show a marker's popover: a new id for every click, anchored at
// the marker's centre in contact-map view pixels from the left and top edges.
struct SVMarkerPopoverState {
    QUuid id;
    SVMarkersState::SVMarker marker;
    double anchorX = 0;
    double anchorY = 0;

    friend bool operator==(const SVMarkerPopoverState &, const SVMarkerPopoverState &) = default;
};

Q_DECLARE_METATYPE(SVMarkersState)
Q_DECLARE_METATYPE(SVMarkerPopoverState)
