#pragma once
// The variant edits of a sample: the list of all of them, and the write of one,
// answered with the stored edit after the change. Stateless; each call sends
// one request through the cloud client and throws its errors unchanged
// (CloudClient::Unauthorized, CloudClient::HTTPError for any status outside
// 200 to 299, json::DecodingError, core::TransferError, core::TimedOut,
// core::Cancelled). Nothing is logged.

#include "curation/VariantEdit.h"

#include "cloud/CloudClient.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace VariantEditsAPI {

// What an upsert does with the corrected breakpoints: set them, leave them as
// they are (the key is left out), or clear them (the one explicit null).
class CoordOverrideField {
public:
    enum class Case { set, unset, clear };

    CoordOverrideField() = default; // unset
    static CoordOverrideField set(SVCoordOverride value);
    static CoordOverrideField unset() { return {}; }
    static CoordOverrideField clear();

    Case kind() const { return m_case; }
    // The payload of set; absent otherwise.
    const std::optional<SVCoordOverride> &value() const { return m_value; }

    friend bool operator==(const CoordOverrideField &, const CoordOverrideField &) = default;

private:
    Case m_case = Case::unset;
    std::optional<SVCoordOverride> m_value;
};

// The wire object of a set override: all six keys, positions as integers, the
// strands under the "orientation" keys.
struct CoordOverrideBody {
    SVCoordOverride value;
    QJsonValue toJson() const;
};

// An absent optional leaves its key out (never null); {} when nothing is set.
struct UpsertBody {
    std::optional<bool> isHighlighted;
    std::optional<bool> isHidden;
    std::optional<QString> notes;
    CoordOverrideField coordOverride;

    QJsonValue toJson() const;
};

struct ListResponse {
    std::vector<VariantEdit> edits;
    static ListResponse fromJson(const json::Value &v);
};

// The list answer read from its bytes in one pass, without Qt's JSON tree:
// the edits json::decode<ListResponse> gives, or the DecodingError it throws
// for the same fault (invalid JSON is refused as json::readStrict refuses it).
ListResponse decodeList(const QByteArray &bytes, json::Decoder decoder);

// GET /samples/{id}/edits: the edits in the order of the answer.
QCoro::Task<std::vector<VariantEdit>> list(QUuid sampleId,
                                           CloudClient &client = CloudClient::shared(),
                                           core::CancelToken token = core::CancelToken());

// PUT /samples/{id}/edits/{resultType}/{variantKey}: the stored edit. The type
// and the key each go out as one path segment; an empty one, "." or ".."
// throws std::invalid_argument before anything is sent.
QCoro::Task<VariantEdit> upsert(QUuid sampleId, QString resultType, QString variantKey,
                                UpsertBody body, CloudClient &client = CloudClient::shared(),
                                core::CancelToken token = core::CancelToken());

} // namespace VariantEditsAPI
