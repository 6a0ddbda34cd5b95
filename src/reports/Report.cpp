/*
 * Decodes one report from a JSON object, reading required fields with get() and those that may be
 * absent with opt(). Status and times are taken over as text without being checked here.
 */
#include "reports/Report.h"

Report Report::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    Report r;
    r.reportId = o.get<QUuid>(u"reportId");
    r.sampleId = o.get<QUuid>(u"sampleId");
    r.sampleName = o.opt<QString>(u"sampleName");
    r.tumorType = o.opt<QString>(u"tumorType");
    r.status = o.get<QString>(u"status");
    r.templateVersion = o.get<QString>(u"templateVersion");
    r.createdAt = o.get<QString>(u"createdAt");
    r.completedAt = o.opt<QString>(u"completedAt");
    r.errorMessage = o.opt<QString>(u"errorMessage");
    r.ownerUsername = o.opt<QString>(u"ownerUsername");
    return r;
}
