#pragma once
// The records of an SV annotation job: the answer to its start and its polled
// state. Decoded with the cloud client's snake-case decoder, never encoded.

#include "core/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

// The counts of a finished job.
struct AnnotationSummary {
    qint64 svsSeen = 0;
    qint64 annotatedNew = 0;
    qint64 annotatedUpdated = 0;
    qint64 preservedUserPicks = 0;
    qint64 noCandidates = 0;

    static AnnotationSummary fromJson(const json::Value &v);
    friend bool operator==(const AnnotationSummary &, const AnnotationSummary &) = default;
};

struct AnnotationJobHandle {
    QUuid jobId;
    QUuid sampleId;
    QString status; // typically "queued"

    static AnnotationJobHandle fromJson(const json::Value &v);
    friend bool operator==(const AnnotationJobHandle &, const AnnotationJobHandle &) = default;
};

struct AnnotationJobStatus {
    QUuid jobId;
    QUuid sampleId;
    QString status; // "running", "done", "failed"; anything else: still waiting
    QString submittedAt;
    std::optional<QString> completedAt;
    bool force = false; // the job overwrites the users' picks
    std::optional<AnnotationSummary> summary;
    std::optional<QString> error;

    static AnnotationJobStatus fromJson(const json::Value &v);
    friend bool operator==(const AnnotationJobStatus &, const AnnotationJobStatus &) = default;

    // True for "done" and "failed" only.
    bool hasEnded() const;
    bool isRunning() const { return status == u"running"; }
};
