// The curation sheets' interactive costs, offscreen: a keystroke in the
// tumour-type field over a 5,000-entry vocabulary (matching, suggestions, list
// model and status line), and a 200-paragraph terms text from its answer to
// the first paint of the sheet. The answers come from the local back end.

#include "Backend.h"

#include "cloud/CloudClient.h"
#include "curation/views/CommunityAnnotationTermsModal.h"
#include "curation/views/SubmitCommunityAnnotationModal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Runs the event loop until done() or 10 s.
template <class F> void spinUntil(F done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void tumorTypeKeystroke(benchmark::State &state)
{
    backend::Server server;
    QJsonArray entries;
    for (int i = 0; i < 5000; ++i)
        entries.append(QStringLiteral("Tumour type %1 lymphoid variant %2").arg(i).arg(i % 97));
    server.script("GET", "/reference/tumor_types", {backend::Reply::json(json({{"tumor_types", entries}}))});
    CloudClient client(server.baseUrl());
    client.setTokens("at", "rt", 3600);
    SubmitCommunityAnnotationModal sheet(QUuid::createUuid(), "svs:0", "x", "y", [] {}, nullptr, client);
    sheet.show();
    spinUntil([&] { return sheet.tumorTypesLoad() == SubmitCommunityAnnotationModal::TumorTypesLoad::loaded; });
    auto *field = sheet.findChild<QLineEdit *>("tumorTypeField");
    const QString texts[2] = {QStringLiteral("lymphoid variant 4"), QStringLiteral("lymphoid variant 42")};
    int n = 0;
    for (auto _ : state)
        field->setText(texts[n++ % 2]);
    server.stop();
}
BENCHMARK(tumorTypeKeystroke)->Unit(benchmark::kMicrosecond);

// From the terms answer to the sheet painted.
void termsToFirstPaint(benchmark::State &state)
{
    backend::Server server;
    QStringList paragraphs;
    for (int i = 0; i < 200; ++i)
        paragraphs << QStringLiteral("Clause %1. Annotations you share are visible to every user who views a sample "
                                     "with a structurally similar variant; your identity stays stored for provenance.")
                          .arg(i);
    server.script("GET", "/reference/community_annotation_terms",
                  {backend::Reply::json(json({{"version", "v1"}, {"body", paragraphs.join("\n\n")}}))});
    CloudClient client(server.baseUrl());
    client.setTokens("at", "rt", 3600);
    CommunityAnnotationTermsModal sheet([] {}, client);
    sheet.show();
    spinUntil([&] { return sheet.loadState().kind == CommunityAnnotationTermsModal::LoadState::Kind::loaded; });
    const QString body = paragraphs.join("\n\n");
    for (auto _ : state) {
        sheet.showLoaded(QStringLiteral("v1"), body);
        QImage image(sheet.size(), QImage::Format_ARGB32_Premultiplied);
        sheet.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    server.stop();
}
BENCHMARK(termsToFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
