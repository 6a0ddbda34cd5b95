#pragma once
// The application's requests to the genome data service, which answers at the
// cloud base URL through the authenticated CloudClient: source metadata,
// contact-map tiles, gene lookups and track data.
//
// Every request goes out on one of three URL sessions, is repeated after a 502
// or 503 (pauses of 200 ms, 500 ms and 1.5 s) and takes a cancellation token:
// cancelling it aborts the transfer or the pause and throws core::Cancelled.
// TileClient keeps no state between calls.

#include "dataservice/InfoResponse.h"
#include "dataservice/TileRecords.h"
#include "dataservice/TrackRecords.h"

#include "core/Async.h"
#include "core/Http.h"
#include "core/Json.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class CloudClient;

// The errors of the genome data service requests, with the texts users see.
class TileClientError : public std::runtime_error {
public:
    enum class Case { httpError, unexpectedResponse, missingHeaders };

    // A non-2xx reply (or a failed batch entry) with its status and body text.
    static TileClientError httpError(qint64 statusCode, QString body);
    static TileClientError unexpectedResponse();
    static TileClientError missingHeaders();

    Case kind() const { return m_case; }
    qint64 statusCode() const { return m_statusCode; } // httpError only
    const QString &body() const { return m_body; }     // httpError only
    QString description() const;

private:
    TileClientError(Case c, qint64 statusCode, QString body);
    static QString describe(Case c, qint64 statusCode, const QString &body);
    Case m_case;
    qint64 m_statusCode;
    QString m_body;
};

// The base URL of every genome data service request: the cloud base URL (the
// base URL of the client TileClient sends through).
QUrl serviceBaseURL();
// The sidecar's local base, used only by its health probe.
QUrl localSidecarBaseURL();

namespace TileClient {

using QueryItems = core::QueryItems;

// Fast: 10 s idle, 20 s total, 4 connections per host (genes, tracks, local
// tiles). Slow: 30 s idle, 90 s total, 4 per host (info, batches, remote
// tiles). Long: 90 s idle, 120 s total (bigWig signal). Created on first use.
core::UrlSession &fastSession();
core::UrlSession &slowSession();
core::UrlSession &longSession();

// The client requests go through: CloudClient::shared() unless another was
// installed (tests point it at a local back end; nullptr restores the shared one).
CloudClient &client();
void setClient(CloudClient *client);

// serviceBaseURL() with the path appended ("genes/lookup") and the items in the
// given order, every name and value fully percent-encoded ("+", "&" and "="
// included); an empty value is still sent.
QUrl serviceURL(const QString &path, const QueryItems &query = {});
// A GET of serviceURL() with the 60-second request time-out.
core::HttpRequest makeGetRequest(const QString &path, const QueryItems &query = {});

// Sends through the client (bearer token, one retry after a 401) and repeats
// after 502 and 503 up to three times; returns the last reply whatever its
// status. Transport errors, time-outs and Cancelled are thrown unchanged.
QCoro::Task<core::HttpReply> perform(core::HttpRequest request, core::UrlSession &session,
                                     core::CancelToken token = core::CancelToken());

// Throws unexpectedResponse for a reply that is not HTTP and httpError for a
// status outside 200 to 299 (body as UTF-8, or "<non-UTF-8 body>").
void checkStatus(const core::HttpReply &reply);

// perform(), checkStatus(), then the body decoded as T with keys as written.
template <class T>
QCoro::Task<T> getJSON(core::HttpRequest request, core::UrlSession &session,
                       core::CancelToken token = core::CancelToken())
{
    const core::HttpReply reply = co_await perform(std::move(request), session, token);
    checkStatus(reply);
    co_return json::decode<T>(reply.body);
}

// --- endpoints --------------------------------------------------------------------

QCoro::Task<InfoResponse> fetchInfo(QString src, bool refresh,
                                    core::CancelToken token = core::CancelToken());
// No match (404) gives nothing.
QCoro::Task<std::optional<GeneMatch>> lookupGene(QString name,
                                                 core::CancelToken token = core::CancelToken());
QCoro::Task<std::vector<GeneMatch>> searchGenes(QString prefix, qint64 limit,
                                                core::CancelToken token = core::CancelToken());
// No description (404) gives nothing.
QCoro::Task<std::optional<GeneDescription>>
fetchGeneDescription(QString name, core::CancelToken token = core::CancelToken());
QCoro::Task<BedResponse> fetchBedTrack(QString src, QString chrom, qint64 start, qint64 end,
                                       core::CancelToken token = core::CancelToken());
QCoro::Task<VcfResponse> fetchVcfTrack(QString src, QString chrom, qint64 start, qint64 end,
                                       core::CancelToken token = core::CancelToken());
// The service's own gene annotation.
QCoro::Task<GeneResponse> fetchGeneTrack(QString chrom, qint64 start, qint64 end,
                                         core::CancelToken token = core::CancelToken());

// --- tiles ------------------------------------------------------------------------

// "http://", "https://" or "s3://" (case-sensitive). A local file served by the
// loopback file server counts as remote.
bool isRemoteSource(QStringView src);

// GET tile/bytes: one tile. The second window defaults to the first and is sent
// only when it differs; blockSizeMb of 0 or less is not sent, and is sent only
// for a remote source (which also takes the slow session).
QCoro::Task<BinaryTileResponse> fetchTile(QString src, QString chrom, qint64 start, qint64 end,
                                          qint64 resolution, QString normalization,
                                          std::optional<QString> chrom2 = std::nullopt,
                                          std::optional<qint64> start2 = std::nullopt,
                                          std::optional<qint64> end2 = std::nullopt,
                                          bool oe = false, qint64 blockSizeMb = 0,
                                          core::CancelToken token = core::CancelToken());

// POST tiles: the tiles of one batch, ordered by the entries' index. The first
// failed entry fails the whole call.
QCoro::Task<std::vector<BinaryTileResponse>>
fetchTilesBatch(std::vector<BatchTileRequest> requests,
                core::CancelToken token = core::CancelToken());

// The reply halves of the two tile requests (status, headers, body), apart so
// they can be measured on their own.
BinaryTileResponse decodeTileBytes(const core::HttpReply &reply);
std::vector<BinaryTileResponse> decodeTileBatch(const core::HttpReply &reply);

// The float32 values of raw tile bytes: one block copy of the whole 4-byte
// groups; 1 to 3 trailing bytes are ignored.
std::vector<float> floatsFromBytes(const char *bytes, qsizetype size);
// Strict standard base64 (padded, no line breaks or other characters) straight
// into float32 values, as floatsFromBytes would read the decoded bytes.
std::optional<std::vector<float>> floatsFromBase64(QStringView base64);

} // namespace TileClient
