/*
 * Maps the job answers onto plain records and decides from the status text when a job is over.
 */
#include "curation/AnnotationJobs.h"

AnnotationSummary AnnotationSummary::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    // Filled by position: all five counts are qint64, so an order differing from the struct's
    // would compile and swap them silently.
    return {o.get<qint64>(u"svsSeen"), o.get<qint64>(u"annotatedNew"),
            o.get<qint64>(u"annotatedUpdated"), o.get<qint64>(u"preservedUserPicks"),
            o.get<qint64>(u"noCandidates")};
}

AnnotationJobHandle AnnotationJobHandle::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<QUuid>(u"jobId"), o.get<QUuid>(u"sampleId"), o.get<QString>(u"status")};
}

AnnotationJobStatus AnnotationJobStatus::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    AnnotationJobStatus s;
    s.jobId = o.get<QUuid>(u"jobId");
    s.sampleId = o.get<QUuid>(u"sampleId");
    s.status = o.get<QString>(u"status");
    s.submittedAt = o.get<QString>(u"submittedAt");
    s.completedAt = o.opt<QString>(u"completedAt");
    s.force = o.get<bool>(u"force");
    s.summary = o.opt<AnnotationSummary>(u"summary");
    s.error = o.opt<QString>(u"error");
    return s;
}

bool AnnotationJobStatus::hasEnded() const
{
    // The match is exact and case-sensitive; a new final status would count as still waiting until
    // added here.
    return status == u"done" || status == u"failed";
}
