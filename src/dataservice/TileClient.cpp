/*
 * Builds the data service requests, sends them through the installed CloudClient and turns the
 * replies into records, from JSON, raw float bytes or base64 text. An endpoint function builds its
 * request on serviceURL() and hands it to perform(), which takes a connection slot, sends, and
 * repeats a busy reply after a pause; checkStatus() then has to pass before anything is decoded.
 * The slots are counted in process-wide tables, one gate per limited session and origin. Those
 * tables have no lock, so acquiring and releasing slots must stay on one thread.
 */
#include "dataservice/TileClient.h"

#include "cloud/CloudClient.h"
#include "core/DecodeAnswer.h"
#include "core/Text.h"

#include <QScopeGuard>
#include <QTimer>
#include <QSysInfo>
#include <QtEndian>

#include <QCoroSignal>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>

using namespace std::chrono_literals;

// --- errors -------------------------------------------------------------------------

TileClientError::TileClientError(Case c, qint64 statusCode, QString body)
    : std::runtime_error(describe(c, statusCode, body).toStdString()), m_case(c),
      m_statusCode(statusCode), m_body(std::move(body))
{
}

TileClientError TileClientError::httpError(qint64 statusCode, QString body)
{
    return TileClientError(Case::httpError, statusCode, std::move(body));
}

TileClientError TileClientError::unexpectedResponse()
{
    return TileClientError(Case::unexpectedResponse, 0, {});
}

TileClientError TileClientError::missingHeaders()
{
    return TileClientError(Case::missingHeaders, 0, {});
}

QString TileClientError::description() const { return describe(m_case, m_statusCode, m_body); }

// Static because the constructor needs the text for its base class, before the members are
// initialised.
QString TileClientError::describe(Case c, qint64 statusCode, const QString &body)
{
    switch (c) {
    case Case::httpError:
        // The body goes in last, so a "%1" inside it stays plain text instead of being replaced by
        // a later argument.
        return QStringLiteral("Sidecar returned HTTP %1: %2").arg(statusCode).arg(body);
    case Case::unexpectedResponse:
        return QStringLiteral("Received a non-HTTP response from the sidecar.");
    case Case::missingHeaders:
        return QStringLiteral("Binary tile response missing required shape/metadata headers.");
    }
    return {};
}

// --- base URLs and sessions ------------------------------------------------------------

namespace {

// Not owned: whoever installs a client must keep it alive while requests can still go through it.
// Null selects the shared client.
CloudClient *installedClient = nullptr;

// At most `limit` transfers at a time per session and origin; the rest wait
// their turn in arrival order. Qt's network manager has no setting for this.
struct GateWaiter {
    GateWaiter() { wake.setObjectName(QStringLiteral("connectionGateWake")); }
    QTimer wake; // started with 0 ms to resume the waiting task
    // Tells the two wakes apart: true when release() handed over a slot, false when a cancel
    // started the timer.
    bool granted = false;
};

// active counts the slots held or already granted, and handing one over leaves it unchanged. With
// a limit of 4 and someone waiting, a release keeps it at 4; with nobody waiting it drops to 3.
struct ConnectionGate {
    int limit = 0;
    int active = 0;
    std::deque<GateWaiter *> waiting;

    void release()
    {
        // A freed slot passes straight to the longest waiter.
        if (!waiting.empty()) {
            // The waiter leaves the queue before it wakes, so a second release in the meantime
            // goes to the next one and no waiter is granted two slots.
            GateWaiter *next = waiting.front();
            waiting.pop_front();
            next->granted = true;
            // The timer resumes the waiter from the event loop rather than inside release(), which
            // may itself be running in a destructor or a cancel callback.
            next->wake.start(0);
            return;
        }
        --active;
    }
};

using GateKey = std::pair<const core::UrlSession *, QString>;

// Slots and waiting tasks keep pointers to these gates across suspensions. That works because a
// std::map leaves its entries in place when others are added, and nothing here erases one.
std::map<GateKey, ConnectionGate> &gates()
{
    static std::map<GateKey, ConnectionGate> all;
    return all;
}

std::map<const core::UrlSession *, int> &gateLimits()
{
    static std::map<const core::UrlSession *, int> limits;
    return limits;
}

core::UrlSession *makeSession(std::chrono::milliseconds idle, std::chrono::milliseconds total,
                              int connectionsPerHost, bool ownThread = false)
{
    // Lives as long as the process and is never destroyed, so it is never
    // torn down after the application object.
    auto *session = new core::UrlSession({idle, total, ownThread});
    // A limit of 0 leaves no entry in the table, and acquire() lets such a session through without
    // a gate.
    if (connectionsPerHost > 0)
        gateLimits()[session] = connectionsPerHost;
    return session;
}

// Holds one slot of a gate while a transfer runs.
class GateSlot {
public:
    GateSlot() = default;
    // A copy would give the same slot back twice and let the gate admit too many transfers.
    GateSlot(const GateSlot &) = delete;
    GateSlot &operator=(const GateSlot &) = delete;
    ~GateSlot() { release(); }
    void hold(ConnectionGate *gate) { m_gate = gate; }
    void release()
    {
        // The pointer is cleared before the slot goes back, so a release on cancel followed by the
        // destructor returns it only once.
        if (m_gate)
            std::exchange(m_gate, nullptr)->release();
    }

private:
    ConnectionGate *m_gate = nullptr;
};

// Finishes with the slot held, or with nothing to hold for an unlimited session, and throws if the
// token is cancelled. It keeps references to slot, session and url while suspended, so they must
// outlive the task; perform() ensures this by awaiting it at once.
QCoro::Task<void> acquire(GateSlot &slot, const core::UrlSession &session, const QUrl &url,
                          core::CancelToken token)
{
    token.check();
    const auto limit = gateLimits().find(&session);
    if (limit == gateLimits().end())
        co_return;
    // Scheme, host and port remain, so requests for different paths on one server share a gate.
    const QString origin =
        url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                     QUrl::RemoveUserInfo)
            .toString();
    ConnectionGate &gate = gates()[{&session, origin}];
    gate.limit = limit->second;
    // A newcomer also queues while others are waiting, so it cannot overtake them.
    if (gate.active < gate.limit && gate.waiting.empty()) {
        ++gate.active;
        slot.hold(&gate);
        co_return;
    }

    // The gate stores the address of this local, so it must be out of the queue before the task
    // ends. The guard below is declared after it and therefore runs before it is destroyed.
    GateWaiter waiter;
    waiter.wake.setSingleShot(true);
    gate.waiting.push_back(&waiter);
    // Whatever ends the wait, the slot ends up with `slot` or back in the gate.
    auto settle = qScopeGuard([&] {
        // A cancel can arrive after release() has granted the slot but before this task resumes.
        // The slot is then still put into `slot`, whose destructor in perform() returns it;
        // dropping it here would shrink the gate for good.
        if (waiter.granted)
            slot.hold(&gate);
        else
            std::erase(gate.waiting, &waiter);
    });
    {
        // A cancel starts the same timer as a grant. The inner block ends this registration once
        // the wait is over, so a later cancel no longer touches the timer.
        core::CancelRegistration wakeOnCancel(token, [&waiter] { waiter.wake.start(0); });
        // The signal itself: QCoro's timer await returns at once for an idle timer.
        co_await qCoro(&waiter.wake, &QTimer::timeout);
    }
    // Grant and cancel wake the task in the same way, so the token decides here whether to go on.
    // On a throw the guard still settles the slot.
    token.check();
}

QString bodyText(const QByteArray &body)
{
    return core::utf8Text(body).value_or(QStringLiteral("<non-UTF-8 body>"));
}

// A header that is absent and one that is not a strict integer both give nothing, so a malformed
// shape header is reported as missing.
std::optional<qint64> headerInt(const core::HttpReply &reply, const char *name)
{
    const auto value = reply.header(name);
    if (!value)
        return std::nullopt;
    return core::parseStrictInt64(QString::fromLatin1(*value));
}

} // namespace

QUrl serviceBaseURL() { return TileClient::client().baseURL(); }

QUrl localSidecarBaseURL() { return QUrl(QStringLiteral("http://127.0.0.1:56231")); }

namespace TileClient {

core::UrlSession &fastSession()
{
    // Created once on first call; the pointer must stay the same afterwards because it is also the
    // key for the session's limit and gates.
    static core::UrlSession *session = makeSession(10s, 20s, 4);
    return *session;
}

core::UrlSession &slowSession()
{
    // Its own thread: a tile batch is a POST, whose start and body would
    // otherwise wait behind the window's paint (a new map's first one is the
    // longest), while the server could be making the tiles.
    static core::UrlSession *session = makeSession(30s, 90s, 4, true);
    return *session;
}

core::UrlSession &longSession()
{
    static core::UrlSession *session = makeSession(90s, 120s, 0);
    return *session;
}

CloudClient &client() { return installedClient ? *installedClient : CloudClient::shared(); }

void setClient(CloudClient *c) { installedClient = c; }

QUrl serviceURL(const QString &path, const QueryItems &query)
{
    QUrl url = serviceBaseURL();
    QString base = url.path();
    // Trailing slashes go so that exactly one joins the parts: a base path of "/v1/" and "info"
    // give "/v1/info", and an empty base path gives "/info". The path argument must therefore come
    // without a leading slash.
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + u'/' + path);
    url.setFragment(QString());
    return core::withQueryItems(std::move(url), query);
}

core::HttpRequest makeGetRequest(const QString &path, const QueryItems &query)
{
    // The request's own 60-second limit is left to the session's idle time-out,
    // which is stricter on the fast and slow sessions; the session's total
    // time-out holds in any case.
    return core::HttpRequest(serviceURL(path, query));
}

QCoro::Task<core::HttpReply> perform(core::HttpRequest request, core::UrlSession &session,
                                     core::CancelToken token)
{
    static constexpr std::array pauses{200ms, 500ms, 1500ms};
    // At most four sends: the first, then one after each pause, which adds up to 2.2 s of waiting
    // when the service stays busy.
    for (size_t repeats = 0;; ++repeats) {
        core::HttpReply reply;
        {
            // The slot lives only in this inner block, so it is free for other requests during the
            // pause below and the next round queues for a new one.
            GateSlot slot;
            co_await acquire(slot, session, request.url, token);
            // A cancel aborts the transfer at once, but this task only resumes
            // a turn later (after the window's next paint, say): the slot goes
            // to the next request now, as a jump's new fetch replaces the old.
            core::CancelRegistration freeOnCancel(token, [&slot] { slot.release(); });
            // The request is passed on without being moved from, because a later round may have to
            // send it again.
            reply = co_await client().send(request, &session, false, token);
        }
        const bool busy = reply.status == 502 || reply.status == 503;
        // After the last pause a 502 or 503 is returned like any other reply; turning it into an
        // error is left to checkStatus().
        if (!busy || repeats == pauses.size())
            co_return reply;
        co_await core::sleepFor(pauses[repeats], token);
    }
}

void checkStatus(const core::HttpReply &reply)
{
    // A reply without an HTTP status (another scheme) is not an HTTP response.
    if (reply.status <= 0)
        throw TileClientError::unexpectedResponse();
    if (!reply.isSuccess())
        throw TileClientError::httpError(reply.status, bodyText(reply.body));
}

// The requests are built in plain functions: GCC mishandles some braced
// initialisers inside coroutines.
namespace {

core::HttpRequest infoRequest(const QString &src, bool refresh)
{
    QueryItems query{{QStringLiteral("src"), src}};
    if (refresh)
        query.append({QStringLiteral("refresh"), QStringLiteral("1")});
    return makeGetRequest(QStringLiteral("info"), query);
}

core::HttpRequest nameRequest(const QString &path, const QString &name)
{
    return makeGetRequest(path, {{QStringLiteral("name"), name}});
}

core::HttpRequest searchRequest(const QString &prefix, qint64 limit)
{
    return makeGetRequest(QStringLiteral("genes/search"),
                          {{QStringLiteral("prefix"), prefix},
                           {QStringLiteral("limit"), QString::number(limit)}});
}

core::HttpRequest windowRequest(const QString &path, const std::optional<QString> &src,
                                const QString &chrom, qint64 start, qint64 end)
{
    QueryItems query;
    // Only the gene track comes without a source, as it is the service's own annotation.
    if (src)
        query.append({QStringLiteral("src"), *src});
    query.append({QStringLiteral("chrom"), chrom});
    query.append({QStringLiteral("start"), QString::number(start)});
    query.append({QStringLiteral("end"), QString::number(end)});
    return makeGetRequest(path, query);
}

core::HttpRequest tileRequest(const QString &src, const QString &chrom, qint64 start, qint64 end,
                              qint64 resolution, const QString &normalization,
                              const std::optional<QString> &chrom2, std::optional<qint64> start2,
                              std::optional<qint64> end2, bool oe, qint64 blockSizeMb)
{
    QueryItems query{{QStringLiteral("src"), src},
                     {QStringLiteral("chrom"), chrom},
                     {QStringLiteral("start"), QString::number(start)},
                     {QStringLiteral("end"), QString::number(end)},
                     {QStringLiteral("resolution"), QString::number(resolution)},
                     {QStringLiteral("normalization"), normalization}};
    // A window against itself carries only the first window.
    const QString c2 = chrom2.value_or(chrom);
    // Absent parts are filled in from the first window, and a single difference sends all three
    // items. With only chrom2 given as another chromosome, the first window's start and end go out
    // again as start2 and end2.
    const qint64 s2 = start2.value_or(start);
    const qint64 e2 = end2.value_or(end);
    if (c2 != chrom || s2 != start || e2 != end) {
        query.append({QStringLiteral("chrom2"), c2});
        query.append({QStringLiteral("start2"), QString::number(s2)});
        query.append({QStringLiteral("end2"), QString::number(e2)});
    }
    if (oe)
        query.append({QStringLiteral("oe"), QStringLiteral("true")});
    if (blockSizeMb > 0 && isRemoteSource(src))
        query.append({QStringLiteral("block_size_mb"), QString::number(blockSizeMb)});
    return makeGetRequest(QStringLiteral("tile/bytes"), query);
}

core::HttpRequest batchRequest(std::vector<BatchTileRequest> requests)
{
    core::HttpRequest request(serviceURL(QStringLiteral("tiles")), "POST");
    request.setHeader("Content-Type", "application/json");
    request.body = json::encode(TileBatchBody{std::move(requests)});
    return request;
}

// A gene the service does not know (404) is no match rather than an error.
template <class T>
QCoro::Task<std::optional<T>> getJSONOrNothing(core::HttpRequest request, core::CancelToken token)
{
    try {
        co_return co_await getJSON<T>(std::move(request), fastSession(), token);
    } catch (const TileClientError &e) {
        // Only a 404 turns into an empty result. Other statuses are rethrown, and transport
        // errors, cancellation and other exception types pass this handler by.
        if (e.kind() == TileClientError::Case::httpError && e.statusCode() == 404)
            co_return std::nullopt;
        throw;
    }
}

// The phase times in field order; an absent one counts 0.
TilePhaseTiming phaseTiming(const std::array<std::optional<qint64>, 9> &p)
{
    // The values are matched by position alone, so the header list in decodeTileBytes() and the
    // field list in convertEntry() must keep the same order as TilePhaseTiming.
    return {p[0].value_or(0), p[1].value_or(0), p[2].value_or(0),
            p[3].value_or(0), p[4].value_or(0), p[5].value_or(0),
            p[6].value_or(0), p[7].value_or(0), p[8].value_or(0)};
}

} // namespace

// The arguments are taken by value because the coroutine can still be running after the caller's
// own strings are gone.
QCoro::Task<InfoResponse> fetchInfo(QString src, bool refresh, core::CancelToken token)
{
    co_return co_await getJSON<InfoResponse>(infoRequest(src, refresh), slowSession(), token);
}

QCoro::Task<std::optional<GeneMatch>> lookupGene(QString name, core::CancelToken token)
{
    // Not a coroutine itself: the request is built at once and moved into the returned task, which
    // then no longer depends on name.
    return getJSONOrNothing<GeneMatch>(nameRequest(QStringLiteral("genes/lookup"), name), token);
}

QCoro::Task<std::vector<GeneMatch>> searchGenes(QString prefix, qint64 limit,
                                                core::CancelToken token)
{
    const auto reply =
        co_await getJSON<GeneSearchResponse>(searchRequest(prefix, limit), fastSession(), token);
    co_return reply.matches;
}

QCoro::Task<std::optional<GeneDescription>> fetchGeneDescription(QString name,
                                                                 core::CancelToken token)
{
    return getJSONOrNothing<GeneDescription>(
        nameRequest(QStringLiteral("genes/description"), name), token);
}

QCoro::Task<BedResponse> fetchBedTrack(QString src, QString chrom, qint64 start, qint64 end,
                                       core::CancelToken token)
{
    co_return co_await getJSON<BedResponse>(
        windowRequest(QStringLiteral("track/bed"), src, chrom, start, end),
        fastSession(), token);
}

QCoro::Task<VcfResponse> fetchVcfTrack(QString src, QString chrom, qint64 start, qint64 end,
                                       core::CancelToken token)
{
    co_return co_await getJSON<VcfResponse>(
        windowRequest(QStringLiteral("track/vcf"), src, chrom, start, end),
        fastSession(), token);
}

QCoro::Task<GeneResponse> fetchGeneTrack(QString chrom, qint64 start, qint64 end,
                                         core::CancelToken token)
{
    co_return co_await getJSON<GeneResponse>(
        windowRequest(QStringLiteral("track/genes"), std::nullopt, chrom, start, end),
        fastSession(), token);
}

// --- tiles ------------------------------------------------------------------------------

bool isRemoteSource(QStringView src)
{
    return src.startsWith(u"http://") || src.startsWith(u"https://") || src.startsWith(u"s3://");
}

QCoro::Task<BinaryTileResponse> fetchTile(QString src, QString chrom, qint64 start, qint64 end,
                                          qint64 resolution, QString normalization,
                                          std::optional<QString> chrom2,
                                          std::optional<qint64> start2, std::optional<qint64> end2,
                                          bool oe, qint64 blockSizeMb, core::CancelToken token)
{
    core::UrlSession &session = isRemoteSource(src) ? slowSession() : fastSession();
    const core::HttpReply reply =
        co_await perform(tileRequest(src, chrom, start, end, resolution, normalization, chrom2,
                                     start2, end2, oe, blockSizeMb),
                         session, token);
    co_return decodeTileBytes(reply);
}

QCoro::Task<std::vector<BinaryTileResponse>> fetchTilesBatch(std::vector<BatchTileRequest> requests,
                                                             core::CancelToken token)
{
    core::HttpReply reply = co_await perform(batchRequest(std::move(requests)), slowSession(), token);
    // A batch of large tiles is megabytes of base64 text.
    if (reply.body.size() < json::offThreadDecodeBytes)
        co_return decodeTileBatch(reply);
    // The reply is moved into the closure, so the work on the other thread owns the bytes it reads
    // instead of referring to this task's frame.
    auto work = [reply = std::move(reply)] { return decodeTileBatch(reply); };
    co_return co_await core::offThread(std::move(work), token);
}

std::vector<float> floatsFromBytes(const char *bytes, qsizetype size)
{
    // Division drops an incomplete value: 10 bytes give 2 floats and the last 2 bytes are ignored.
    // A size of zero or less gives an empty vector.
    const size_t count = size > 0 ? size_t(size) / sizeof(float) : 0;
    std::vector<float> floats(count);
    // A block copy is used because the bytes need not be aligned for float. The test avoids
    // handing memcpy a null pointer when there is nothing to copy.
    if (count > 0)
        std::memcpy(floats.data(), bytes, count * sizeof(float));
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        // The wire is little-endian.
        for (float &f : floats)
            f = qFromLittleEndian(f);
    }
    return floats;
}

namespace {

// Built at compile time. Entries left at -1 mark characters that are not base64 digits, and "=" is
// among them, so padding anywhere but at the end is rejected.
constexpr std::array<qint8, 128> base64Table = [] {
    std::array<qint8, 128> t{};
    t.fill(-1);
    for (int i = 0; i < 26; ++i) {
        t[size_t('A' + i)] = qint8(i);
        t[size_t('a' + i)] = qint8(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t[size_t('0' + i)] = qint8(52 + i);
    t[size_t('+')] = 62;
    t[size_t('/')] = 63;
    return t;
}();

// The range test keeps characters beyond ASCII from indexing past the table; they count as invalid
// digits.
inline int base64Digit(char16_t c) { return c < 128 ? base64Table[c] : -1; }

} // namespace

std::optional<std::vector<float>> floatsFromBase64(QStringView base64)
{
    const qsizetype n = base64.size();
    // Padded base64 comes in groups of four characters. Empty input passes this test and ends as
    // an empty vector, not as a failure.
    if (n % 4 != 0)
        return std::nullopt;
    const char16_t *in = reinterpret_cast<const char16_t *>(base64.utf16());
    qsizetype padding = 0;
    if (n > 0 && in[n - 1] == u'=')
        padding = (n > 1 && in[n - 2] == u'=') ? 2 : 1;
    // Four characters carry three bytes, less one for each "=". "AACAPw==" has 8 characters and 2
    // of padding, so 2 * 3 - 2 = 4 bytes, which is one float (1.0).
    const size_t byteCount = size_t(n / 4) * 3 - size_t(padding);

    // Room for every decoded byte; trimmed to whole floats at the end.
    std::vector<float> floats((byteCount + 3) / 4);
    // The decoded bytes are written directly into the floats' storage, which an unsigned char
    // pointer is allowed to do. Six bytes, for example, get room for 2 floats, of which the final
    // resize keeps 1.
    auto *out = reinterpret_cast<unsigned char *>(floats.data());
    // A padded last group is left out here, since the loop expects four real digits and would
    // reject the "=".
    const qsizetype fullGroups = padding ? n / 4 - 1 : n / 4;
    for (qsizetype g = 0; g < fullGroups; ++g) {
        const char16_t *p = in + 4 * g;
        const int a = base64Digit(p[0]), b = base64Digit(p[1]), c = base64Digit(p[2]),
                  d = base64Digit(p[3]);
        // An invalid digit is -1, whose sign bit survives the OR, so one comparison checks all
        // four.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        // Four 6-bit digits make 24 bits, highest first. "AACA" has the digits 0, 0, 2, 0, so v is
        // 2 << 6 = 0x000080 and the bytes are 00 00 80.
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        out[0] = uchar(v >> 16);
        out[1] = uchar(v >> 8);
        out[2] = uchar(v);
        out += 3;
    }
    if (padding) {
        const char16_t *p = in + n - 4;
        const int a = base64Digit(p[0]), b = base64Digit(p[1]);
        // With two "=" the third character is padding, so 0 stands in for its digit. "Pw==" has
        // the digits 15 and 48, giving v = 0x3F0000 and the single byte 3F.
        const int c = padding == 1 ? base64Digit(p[2]) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *out++ = uchar(v >> 16);
        if (padding == 1)
            *out++ = uchar(v >> 8);
    }
    floats.resize(byteCount / sizeof(float));
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (float &f : floats)
            f = qFromLittleEndian(f);
    }
    return floats;
}

BinaryTileResponse decodeTileBytes(const core::HttpReply &reply)
{
    // The status comes first: an error reply would otherwise be reported as missing headers, and
    // its text would be lost.
    checkStatus(reply);
    const auto rows = headerInt(reply, "X-Shape-Rows");
    const auto cols = headerInt(reply, "X-Shape-Cols");
    const auto mode = reply.header("X-Mode");
    const auto normalization = reply.header("X-Normalization");
    if (!rows || !cols || !mode || !normalization)
        throw TileClientError::missingHeaders();

    BinaryTileResponse tile;
    tile.mode = QString::fromUtf8(*mode);
    tile.normalization = QString::fromUtf8(*normalization);
    if (const auto warning = reply.header("X-Warning"))
        tile.warning = QString::fromUtf8(*warning);
    tile.serverMs = headerInt(reply, "X-Server-Ms");

    const std::array phases{
        headerInt(reply, "X-Open-Ms"),     headerInt(reply, "X-Metadata-Ms"),
        headerInt(reply, "X-Index-Ms"),    headerInt(reply, "X-Pixel-Ms"),
        headerInt(reply, "X-Filter-Ms"),   headerInt(reply, "X-Balance-Ms"),
        headerInt(reply, "X-Assemble-Ms"), headerInt(reply, "X-Finalize-Ms"),
        headerInt(reply, "X-Cache-Hit")};
    // One phase header is enough to fill the timing, with 0 for the absent ones; without any,
    // phaseTiming stays unset so that "not reported" differs from zero times.
    if (std::any_of(phases.begin(), phases.end(), [](const auto &p) { return p.has_value(); }))
        tile.phaseTiming = phaseTiming(phases);

    tile.floats = floatsFromBytes(reply.body.constData(), reply.body.size());
    tile.shape = {*rows, *cols};
    return tile;
}

namespace {

// Empties the entry by moving its fields into the tile, so it can be converted only once. The
// required fields are all checked before the first move from the entry.
BinaryTileResponse convertEntry(BatchTileResult &entry)
{
    // An entry's own failure is raised like a failed HTTP request, with 400 when it carries no
    // status, so callers handle both in one way.
    if (entry.error)
        throw TileClientError::httpError(entry.statusCode.value_or(400), *entry.error);
    if (!entry.data || !entry.shape || entry.shape->size() != 2)
        throw TileClientError::unexpectedResponse();
    auto floats = floatsFromBase64(*entry.data);
    if (!floats)
        throw TileClientError::unexpectedResponse();
    if (!entry.mode || !entry.normalization)
        throw TileClientError::unexpectedResponse();

    BinaryTileResponse tile;
    tile.floats = std::move(*floats);
    tile.shape = std::move(*entry.shape);
    tile.mode = std::move(*entry.mode);
    tile.normalization = std::move(*entry.normalization);
    tile.warning = std::move(entry.warning);
    tile.serverMs = entry.serverMs;
    // Here the presence of the record itself decides, while decodeTileBytes() looks for at least
    // one phase header.
    if (const auto &p = entry.phaseMs) {
        tile.phaseTiming = phaseTiming({p->open, p->metadata, p->index, p->pixel, p->filter,
                                        p->balance, p->assemble, p->finalize, p->cacheHit});
    }
    return tile;
}

} // namespace

std::vector<BinaryTileResponse> decodeTileBatch(const core::HttpReply &reply)
{
    checkStatus(reply);
    auto batch = json::decode<TileBatchResponse>(reply.body);
    // Results may arrive in any order: indexes 2, 0, 1 become 0, 1, 2. The stable sort keeps
    // entries with equal indexes in reply order.
    std::stable_sort(batch.results.begin(), batch.results.end(),
                     [](const BatchTileResult &a, const BatchTileResult &b) { return a.index < b.index; });
    std::vector<BinaryTileResponse> tiles;
    tiles.reserve(batch.results.size());
    for (BatchTileResult &entry : batch.results) {
        // A throw from here leaves the whole function, and the tiles converted so far are
        // discarded with it.
        tiles.push_back(convertEntry(entry));
        // Freeing each text right after its conversion keeps the whole batch from being held
        // twice, as base64 and as floats.
        entry.data.reset(); // the base64 text is no longer needed
    }
    return tiles;
}

} // namespace TileClient
