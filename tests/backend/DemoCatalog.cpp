// The demo public reference-track catalogue: GET /public_catalog. HUVEC's four
// histone marks (the default set), a cell line with a named source and TF,
// ATAC and WGBS tracks, a track of an unlisted category and one without a
// short label. Every file is a bigWig source the demo track route serves.

#include "Demo.h"
#include "DemoReplies.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace backend {

namespace {

// Builds one catalogue entry from four required fields plus the optional ones given. An optional
// key that is not passed is absent from the JSON, whereas one passed with an empty value is still
// written.
QJsonObject track(const QString &id, const QString &displayName, const QString &category, const QString &file,
                  std::initializer_list<std::pair<const char *, QString>> optional = {})
{
    QJsonObject o{{"id", id}, {"display_name", displayName}, {"category", category}, {"file", file}};
    for (const auto &[key, value] : optional)
        o.insert(QLatin1String(key), value);
    return o;
}

} // namespace

QByteArray demoPublicCatalog()
{
    // Prefixed to each file name, giving for example "catalog/hg38/huvec_h3k4me3.bw".
    const QString base = QStringLiteral("catalog/hg38/");
    // The last entry has an empty description and the two before it have none, so a client meets
    // both forms.
    QJsonArray huvecTracks{
        track("h3k4me3", "H3K4me3 (active promoters)", "histone_chip", base + "huvec_h3k4me3.bw",
              {{"short_label", "H3K4me3"}, {"color_hint", "chipred"}, {"source_id", "ENCFF001"},
               {"description", "Trimethylation of lysine 4 on histone H3"}}),
        track("h3k4me1", "H3K4me1 (enhancers)", "histone_chip", base + "huvec_h3k4me1.bw",
              {{"short_label", "H3K4me1"}, {"color_hint", "chipamber"}, {"source_id", "ENCFF002"}}),
        track("h3k27ac", "H3K27ac (active enhancers)", "histone_chip", base + "huvec_h3k27ac.bw",
              {{"short_label", "H3K27ac"}, {"color_hint", "chipteal"}, {"source_experiment", "ENCSR000AAA"}}),
        track("h3k27me3", "H3K27me3 (Polycomb repression)", "histone_chip", base + "huvec_h3k27me3.bw",
              {{"short_label", "H3K27me3"}, {"description", ""}}),
    };
    // The last entry passes no optional fields and so carries just the four required keys.
    QJsonArray k562Tracks{
        track("ctcf", "CTCF", "tf_chip", base + "k562_ctcf.bw",
              {{"short_label", "CTCF"}, {"color_hint", "chipblue"}, {"source_id", "ENCFF101"},
               {"description", "Insulator protein binding sites"}}),
        track("atac", "ATAC-seq", "atac", base + "k562_atac.bw", {{"short_label", "ATAC"}, {"source_id", "ENCFF102"}}),
        track("wgbs", "Whole-genome bisulfite methylation", "wgbs", base + "k562_wgbs.bw", {{"short_label", "WGBS"}}),
        track("dnase", "DNase I hypersensitivity", "dnase", base + "k562_dnase.bw"),
    };
    // Only K562 has a source key; clients have to cope with its absence.
    QJsonArray cellLines{
        QJsonObject{{"id", "huvec"},
                    {"display_name", "HUVEC"},
                    {"description", "Human umbilical vein endothelial cells"},
                    {"tracks", huvecTracks}},
        QJsonObject{{"id", "k562"},
                    {"display_name", "K562"},
                    {"description", "Chronic myelogenous leukaemia"},
                    {"source", "ENCODE"},
                    {"tracks", k562Tracks}},
    };
    return QJsonDocument(QJsonObject{{"version", "2026.1"}, {"assembly", "hg38"}, {"cell_lines", cellLines}})
        .toJson(QJsonDocument::Compact);
}

void installCatalogRoute(Server &server, const DemoAuth *auth)
{
    // The copy shares its State with the caller's DemoAuth, so users who sign in later are
    // recognised, and the caller's object need not outlive the route. Without auth the gate is
    // null and the route is open.
    std::shared_ptr<DemoAuth> gate = auth ? std::make_shared<DemoAuth>(*auth) : nullptr;
    // Built once at installation, so each request gets the same bytes.
    const QByteArray body = demoPublicCatalog();
    server.route("GET", "/public_catalog", [gate, body](const Request &r) {
        if (gate && !gate->userFor(r))
            return demo::detail(401, "Not authenticated");
        return Reply::json(body);
    });
}

} // namespace backend
