// GET /genome_tile and GET /poi_row on the demo genome: whole chromosomes laid
// end to end (the 24 primary ones, then chrM and one unplaced contig), each
// block the synthetic tile of its two chromosomes.

#include "Demo.h"
#include "DemoContactModel.h"
#include "DemoFaults.h"
#include "DemoReplies.h"

#include <QJsonArray>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

namespace backend {

namespace {

using demo::detail;
using demo::intParam;
using demo::jsonReply;

constexpr qint64 minResolution = 1'000'000;
constexpr qint64 maxResolution = 100'000'000;
constexpr qint64 maxMatrixBins = 2048;

struct GenomeMatrix {
    qint64 n = 0;
    QJsonArray layout;
    std::vector<float> matrix; // n × n
    std::vector<float> rowSums;
};

std::shared_ptr<const GenomeMatrix> buildMatrix(qint64 resolution, bool balanced)
{
    const auto &primary = contactmodel::chromosomes();
    struct Entry {
        QString name;
        qint64 size;
        int index; // into primary, -1 for background only
        qint64 start = 0;
        qint64 bins = 0;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < int(primary.size()); ++i)
        entries.push_back({primary[size_t(i)].name, primary[size_t(i)].size, i});
    entries.push_back({QStringLiteral("chrM"), 16'569, -1});
    entries.push_back({QStringLiteral("chrUn_KI270742v1"), 186'739, -1});

    auto m = std::make_shared<GenomeMatrix>();
    for (Entry &e : entries) {
        e.start = m->n;
        e.bins = (e.size + resolution - 1) / resolution;
        m->n += e.bins;
        m->layout.append(QJsonObject{{"chrom", e.name}, {"start_bin", e.start}, {"n_bins", e.bins}});
    }
    const qint64 n = m->n;
    m->matrix.assign(size_t(n * n), contactmodel::transLevel(resolution, balanced));
    for (const Entry &a : entries) {
        if (a.index < 0)
            continue;
        for (const Entry &b : entries) {
            if (b.index < 0)
                continue;
            // Rows of block (a, b) are a's bins, columns b's.
            const std::vector<float> block = contactmodel::wholeBlock(b.index, a.index, resolution, balanced);
            for (qint64 i = 0; i < a.bins; ++i)
                std::copy_n(block.data() + i * b.bins, b.bins, m->matrix.data() + (a.start + i) * n + b.start);
        }
    }
    m->rowSums.resize(size_t(n));
    for (qint64 i = 0; i < n; ++i) {
        double sum = 0;
        for (qint64 j = 0; j < n; ++j)
            sum += m->matrix[size_t(i * n + j)];
        m->rowSums[size_t(i)] = float(sum);
    }
    return m;
}

QString base64(const float *values, qint64 count)
{
    const QByteArray bytes(reinterpret_cast<const char *>(values), count * qint64(sizeof(float)));
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

void installGenomeWideRoutes(Server &server, const DemoAuth *auth, std::shared_ptr<DemoFaults> faults)
{
    std::shared_ptr<DemoAuth> gate = auth ? std::make_shared<DemoAuth>(*auth) : nullptr;
    // The matrices depend on nothing but their resolution and normalization,
    // and the finer ones take seconds to build: every server of the process
    // shares them.
    struct Cache {
        std::mutex mutex;
        std::map<std::pair<qint64, bool>, std::shared_ptr<const GenomeMatrix>> matrices;
    };
    static const auto cache = std::make_shared<Cache>();

    // The matrix of a request's resolution and normalization, or the error reply.
    auto matrixFor = [](const Request &r) -> std::variant<std::shared_ptr<const GenomeMatrix>, Reply> {
        if (r.queryValue("src").value_or(QString()).isEmpty())
            return detail(400, "src is required");
        const auto resolution = intParam(r, "resolution");
        if (!resolution || *resolution < minResolution || *resolution > maxResolution)
            return detail(400, "resolution must be between 1000000 and 100000000");
        const QString normalization = r.queryValue("normalization").value_or("raw");
        if (normalization != u"raw" && normalization != u"weight")
            return detail(400, "Unknown normalization: " + normalization);
        const std::pair key{*resolution, normalization == u"weight"};
        std::lock_guard lock(cache->mutex);
        auto &slot = cache->matrices[key];
        if (!slot)
            slot = buildMatrix(key.first, key.second);
        return slot;
    };
    auto guard = [gate, faults](const Request &r) -> std::optional<Reply> {
        if (gate && !gate->userFor(r))
            return detail(401, "Not authenticated");
        if (faults)
            if (auto reply = faults->replyFor(r))
                return reply;
        return std::nullopt;
    };

    // A route answered from the request's matrix, after the sign-in and fault
    // checks, as late as the faults say.
    auto serve = [=](std::function<Reply(const Request &, const GenomeMatrix &)> answer) {
        return [=](const Request &r) {
            if (auto refused = guard(r))
                return *refused;
            auto found = matrixFor(r);
            if (auto *error = std::get_if<Reply>(&found))
                return *error;
            Reply reply = answer(r, *std::get<std::shared_ptr<const GenomeMatrix>>(found));
            if (faults)
                reply.after(faults->delayFor(r));
            return reply;
        };
    };

    server.route("GET", "/genome_tile", serve([](const Request &r, const GenomeMatrix &m) {
        QJsonObject o{{"n_bins", m.n},
                      {"resolution", *intParam(r, "resolution")},
                      {"chromosomes", m.layout},
                      {"row_sums", base64(m.rowSums.data(), m.n)}};
        const QByteArray rest = QJsonDocument(o).toJson(QJsonDocument::Compact); // "{...}"
        if (r.queryValue("with_matrix") != QStringLiteral("true"))
            return Reply::json(rest);
        if (m.n > maxMatrixBins)
            return detail(413, "Matrix too large; choose a coarser resolution");
        // Written by hand around the base64 text, which through QJsonValue
        // took longer than the rest of the reply.
        const QByteArray matrix = QByteArray::fromRawData(reinterpret_cast<const char *>(m.matrix.data()),
                                                          m.n * m.n * qint64(sizeof(float)));
        return Reply::json("{\"matrix\":\"" + matrix.toBase64() + "\"," + rest.mid(1));
    }));

    server.route("GET", "/poi_row", serve([](const Request &r, const GenomeMatrix &m) {
        const auto bin = intParam(r, "bin");
        if (!bin || *bin < 0 || *bin >= m.n)
            return detail(400, "bin is out of range");
        return jsonReply({{"n_bins", m.n}, {"bin", *bin}, {"row", base64(m.matrix.data() + *bin * m.n, m.n)}});
    }));
}

} // namespace backend
