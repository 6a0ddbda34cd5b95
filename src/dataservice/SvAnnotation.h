#pragma once
// The curation records the SV displays read: a corrected breakpoint pair, and
// the annotation of one SV row against the known-SV catalogue and the community
// database, with the three texts every view derives from it. All are decoded
// with the cloud client's snake-case decoder and never encoded.

#include "core/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

// Corrected breakpoints of an SV row: chromosome, position and strand ("+" or
// "-") of each breakend.
struct SVCoordOverride {
    QString chrom1;
    qint64 pos1 = 0;
    QString strand1;
    QString chrom2;
    qint64 pos2 = 0;
    QString strand2;

    friend bool operator==(const SVCoordOverride &, const SVCoordOverride &) = default;
};

// The catalogue entry chosen for a row.
struct ChosenKnownSV {
    QUuid knownSvId;
    QString description;
    std::optional<QString> gene1;
    std::optional<QString> gene2;
    std::optional<QString> tumorType;
    QString source;
    QString precision;
    QString strandSource;

    static ChosenKnownSV fromJson(const json::Value &v);
    friend bool operator==(const ChosenKnownSV &, const ChosenKnownSV &) = default;
};

// One catalogue match of a row; delta is the distance in base pairs.
struct KnownSVCandidate {
    QUuid knownSvId;
    qint64 delta = 0;
    std::optional<bool> orientationMatch;
    QString description;
    std::optional<QString> gene1;
    std::optional<QString> gene2;
    std::optional<QString> tumorType;
    QString source;

    static KnownSVCandidate fromJson(const json::Value &v);
    friend bool operator==(const KnownSVCandidate &, const KnownSVCandidate &) = default;
};

// One community match of a row. The submitter fields are absent unless the
// submitter agreed to show them; isMine marks the signed-in user's own.
struct CommunityCandidate {
    QUuid communitySvId;
    qint64 delta = 0;
    std::optional<bool> orientationMatch;
    QString svClass;
    QString description; // the submitter's short label
    std::optional<QString> tumorType;
    QString submittedAt;
    bool shareConsent = false;
    std::optional<QString> submitterName;
    std::optional<QString> submitterEmail;
    std::optional<QString> submitterAffiliation;
    bool isMine = false; // missing, null or not a Boolean: false

    static CommunityCandidate fromJson(const json::Value &v);
    friend bool operator==(const CommunityCandidate &, const CommunityCandidate &) = default;
};

// The annotation of one SV row ("svs:" and the row index).
struct SVAnnotation {
    QString variantKey;
    QString annotationSource; // "auto", "user" or "none"
    QString annotatedAt;
    std::optional<ChosenKnownSV> chosen;
    std::vector<KnownSVCandidate> candidates;
    // A missing, null or faulty list reads as empty, never as an error.
    std::vector<CommunityCandidate> communityCandidates;
    std::map<QString, qint64> aggregation; // disease name -> count, keys as sent

    static SVAnnotation fromJson(const json::Value &v);
    friend bool operator==(const SVAnnotation &, const SVAnnotation &) = default;

    struct Summary {
        QStringList chips;   // at most three: "Lymphoma (3)"
        QString tooltip;     // every pair, "Lymphoma: 3", one per line
        friend bool operator==(const Summary &, const Summary &) = default;
    };

    // Absent (nullptr) is a row without any result. Nothing is trimmed.
    // True without a pick and without a community match that has a description.
    static bool isUnannotated(const std::optional<SVAnnotation> &annotation);
    static bool isUnannotated(const SVAnnotation *annotation);
    // The chosen genes joined by "::", else its description, else "gene1::gene2"
    // with "?" for an absent gene; without a pick the first community
    // description; else "(no annotation)".
    static QString displayLabel(const std::optional<SVAnnotation> &annotation);
    static QString displayLabel(const SVAnnotation *annotation);
    // The disease counts (the aggregation, else one per community match with a
    // disease), highest first, then by name in code-point order; counts grouped
    // by the default QLocale.
    static Summary aggregationSummary(const std::optional<SVAnnotation> &annotation);
    static Summary aggregationSummary(const SVAnnotation *annotation);
};

// The open sample's annotations by variant key.
using SVAnnotations = QHash<QString, SVAnnotation>;
