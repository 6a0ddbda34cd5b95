// The open sample's curation edits and SV annotations.

#include "app/AppState.h"

#include "cloud/CloudClient.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "curation/AnnotationAPI.h"
#include "curation/VariantEditsAPI.h"

QCoro::Task<void> AppState::loadEdits(QUuid sampleId)
{
    QPointer<AppState> self(this);
    const quint64 epoch = m_sampleEpoch;
    const core::CancelToken token = sessionToken();
    try {
        const std::vector<VariantEdit> list = co_await VariantEditsAPI::list(sampleId, *m_client, token);
        if (!self || token.isCancelled() || !isSampleCurrent(epoch, sampleId))
            co_return;
        VariantEdits edits;
        for (const VariantEdit &edit : list)
            edits.insert(edit.variantKey, edit); // a later key wins
        setEdits(std::move(edits));
    } catch (const std::exception &e) {
        if (!self || token.isCancelled() || core::isCancellation(e))
            co_return;
        core::log(core::tag::curation, QStringLiteral("loadEdits failed: ") + core::errorDescription(e));
    }
}

QCoro::Task<void> AppState::loadAnnotations(QUuid sampleId)
{
    QPointer<AppState> self(this);
    const quint64 epoch = m_sampleEpoch;
    const core::CancelToken token = sessionToken();
    try {
        const std::vector<SVAnnotation> list = co_await AnnotationAPI::annotations(sampleId, *m_client, token);
        if (!self || token.isCancelled() || !isSampleCurrent(epoch, sampleId))
            co_return;
        SVAnnotations annotations;
        for (const SVAnnotation &annotation : list)
            annotations.insert(annotation.variantKey, annotation);
        setAnnotations(std::move(annotations));
    } catch (const std::exception &e) {
        if (!self || token.isCancelled() || core::isCancellation(e))
            co_return;
        core::log(core::tag::annotation, QStringLiteral("loadAnnotations failed: ") + core::errorDescription(e));
    }
}
