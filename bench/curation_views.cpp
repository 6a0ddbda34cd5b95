// The curation sheets' and the editor panel's interactive costs, offscreen: a
// keystroke in the tumour-type field over a 5,000-entry vocabulary (matching,
// suggestions, list model and status line); a 200-paragraph terms text from
// its answer to the first paint of the sheet; and in the editor panel of an SV
// row with 10 catalogue and 5 community candidates, a publish that leaves the
// row unchanged, a catalogue pick from its publish to the repaint, a keystroke
// in a 500-character note, and the view check of one region change of a pan.
// The answers come from the local back end.

#include "Backend.h"

#include "app/AppState.h"
#include "cloud/CloudClient.h"
#include "cloud/SecretStore.h"
#include "core/Settings.h"
#include "curation/EditorPanelLink.h"
#include "curation/views/EditorPanelView.h"
#include "dataservice/LocalFileServer.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "curation/views/CommunityAnnotationTermsModal.h"
#include "curation/views/SubmitCommunityAnnotationModal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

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
    SubmitCommunityAnnotationModal sheet(QUuid::createUuid(), "svs:0", "x", "y", [](const SubmitCommunityAnnotationModal::Submitted &) {}, nullptr,
                                         client);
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


// --- Editor panel ---

const QUuid panelSampleId = QUuid::fromString(QStringLiteral("0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"));

TableRow svRow(qint64 pos1, qint64 pos2)
{
    return TableRow{{"chrom1", AnyCodable(QStringLiteral("chr9"))},   {"start1", AnyCodable(pos1 - 1)},
                    {"end1", AnyCodable(pos1)},                       {"strand1", AnyCodable(QStringLiteral("+"))},
                    {"chrom2", AnyCodable(QStringLiteral("chr22"))},  {"start2", AnyCodable(pos2)},
                    {"end2", AnyCodable(pos2 + 1)},                   {"strand2", AnyCodable(QStringLiteral("-"))},
                    {"SVTYPE", AnyCodable(QStringLiteral("BND"))}};
}

// Row "svs:0" of a 60-row sample, with 10 catalogue and 5 community
// candidates; 40 other rows carry edits and annotations of their own.
SVAnnotation annotationOf(const QString &key, int catalogue, int community)
{
    SVAnnotation a;
    a.variantKey = key;
    a.annotationSource = QStringLiteral("auto");
    for (int i = 0; i < catalogue; ++i) {
        KnownSVCandidate c;
        c.knownSvId = QUuid::createUuid();
        c.delta = 120 * i;
        c.description = QStringLiteral("Catalogue fusion %1 with a longer description to wrap").arg(i);
        c.gene1 = QStringLiteral("BCR");
        c.gene2 = QStringLiteral("ABL%1").arg(i);
        c.tumorType = QStringLiteral("Chronic myeloid leukaemia");
        c.source = QStringLiteral("COSMIC");
        a.candidates.push_back(c);
    }
    if (!a.candidates.empty()) {
        ChosenKnownSV chosen;
        chosen.knownSvId = a.candidates.front().knownSvId;
        chosen.description = a.candidates.front().description;
        chosen.source = a.candidates.front().source;
        a.chosen = chosen;
    }
    for (int i = 0; i < community; ++i) {
        CommunityCandidate c;
        c.communitySvId = QUuid::createUuid();
        c.description = QStringLiteral("Community label %1").arg(i);
        c.tumorType = QStringLiteral("B-ALL");
        c.submitterName = QStringLiteral("Submitter %1").arg(i);
        c.submitterEmail = QStringLiteral("s%1@example.org").arg(i);
        c.isMine = i == 0;
        a.communityCandidates.push_back(c);
    }
    return a;
}

struct PanelBench {
    backend::Server server;
    CloudClient client{server.baseUrl()};
    MemorySecretStore secrets;
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    LocalFileServer fileServer{0};
    AppState app{&client, &secrets, &settings, &fileServer};
    MultiRegionViewModel vm{QStringLiteral("s3://demo"), {10'000, 100'000},
                            ChromSizes{{"chr9", 138'394'717}, {"chr22", 50'818'468}}, {"chr9", "chr22"}, {},
                            std::nullopt, std::nullopt};
    EditorPanelLink link;
    QWidget window;
    EditorPanelView *panel = nullptr;
    VariantEdits edits;
    SVAnnotations annotations;

    explicit PanelBench(const QString &notes = QString())
    {
        client.setTokens(QStringLiteral("at"), QStringLiteral("rt"), 3600);
        server.routePattern("PUT", "/samples/*/annotations/*", [](const backend::Request &) {
            return backend::Reply::empty(204);
        });
        SampleInfo info;
        info.sampleName = QStringLiteral("Bench");
        info.isEditableRaw = true;
        VariantTable svs;
        svs.header = {"chrom1", "start1", "end1", "strand1", "chrom2", "start2", "end2", "strand2", "SVTYPE"};
        for (int i = 0; i < 60; ++i)
            svs.data.append(svRow(130'000'000 + i * 10'000, 23'000'000 + i * 10'000));
        info.results.svs = svs;
        app.setSampleInfo(info);
        app.setCurrentCloudSampleId(panelSampleId);
        app.setActiveSampleVariantType(SampleVariantType::sv);
        for (int i = 0; i < 40; ++i) {
            const QString key = QStringLiteral("svs:%1").arg(i);
            VariantEdit e;
            e.resultType = QStringLiteral("svs");
            e.variantKey = key;
            e.isHighlighted = i % 2 == 0;
            e.notes = i == 0 ? notes : QStringLiteral("note %1").arg(i);
            e.editedByUsername = QStringLiteral("demo");
            e.editedAt = QStringLiteral("2026-01-02T03:04:05Z");
            edits.insert(key, e);
            annotations.insert(key, annotationOf(key, i == 0 ? 10 : 3, i == 0 ? 5 : 1));
        }
        app.setEdits(edits);
        app.setAnnotations(annotations);
        vm.setViewMode(ViewMode::multi);
        vm.setRegionA({QStringLiteral("chr9"), 129'000'000, 129'500'000, false});
        vm.setRegionB({QStringLiteral("chr22"), 23'000'000, 23'500'000, false});

        window.resize(300, 900);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(10, 8, 10, 8);
        panel = new EditorPanelView(&app, &vm, panelSampleId, info.results.svs->data.at(0), QStringLiteral("svs:0"),
                                    QStringLiteral("svs"), SampleVariantType::sv, &link, &window);
        column->addWidget(panel);
        column->addStretch(1);
        window.show();
        settle();
    }
    ~PanelBench()
    {
        client.session().clearConnectionCache();
        server.stop();
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// Counts one kind of event on the widgets it watches.
class EventCounter final : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : m_type(type) {}
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        count += e->type() == m_type;
        return false;
    }

private:
    QEvent::Type m_type;
};

// A publish of edits (arg 0) or annotations (arg 1) that changes another row
// only: the panel compares and returns; no layout request may follow.
void panelUnchangedPublish(benchmark::State &state)
{
    PanelBench b;
    EventCounter layouts(QEvent::LayoutRequest);
    b.panel->installEventFilter(&layouts);
    for (QWidget *w : b.panel->findChildren<QWidget *>())
        w->installEventFilter(&layouts);
    const bool annotations = state.range(0) == 1;
    VariantEdits edits[2] = {b.edits, b.edits};
    edits[1]["svs:7"].notes = QStringLiteral("another row's note");
    SVAnnotations notes[2] = {b.annotations, b.annotations};
    notes[1]["svs:7"].annotationSource = QStringLiteral("user");
    int n = 0;
    for (auto _ : state) {
        if (annotations)
            b.app.setAnnotations(notes[n++ % 2]);
        else
            b.app.setEdits(edits[n++ % 2]);
        QCoreApplication::sendPostedEvents();
    }
    state.counters["relayouts"] = layouts.count;
}
BENCHMARK(panelUnchangedPublish)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A catalogue pick among 10 catalogue and 5 community candidates: the click's
// optimistic publish, the rows restyled, and the window repainted. The
// server's answer is awaited outside the timing.
void panelPick(benchmark::State &state)
{
    PanelBench b;
    EventCounter paints(QEvent::Paint);
    const QList<QWidget *> rows = b.panel->findChildren<QWidget *>(QStringLiteral("candidateRow"));
    for (QWidget *w : rows)
        w->installEventFilter(&paints);
    const std::vector<KnownSVCandidate> candidates = b.panel->annotation()->candidates;
    const QString path = "/samples/" + panelSampleId.toString(QUuid::WithoutBraces) + "/annotations/svs:0";
    int n = 0;
    for (auto _ : state) {
        b.panel->pickKnownSV(candidates[3 + 5 * (n++ % 2)]);
        QCoreApplication::sendPostedEvents(); // layout requests, then the window's update request
        state.PauseTiming();
        spinUntil([&] { return b.server.count("PUT", path) >= n && b.app.savingKeys().isEmpty(); });
        b.settle();
        state.ResumeTiming();
    }
    state.counters["rowPaints"] = benchmark::Counter(paints.count, benchmark::Counter::kAvgIterations);
    if (b.panel->findChildren<QWidget *>(QStringLiteral("candidateRow")) != rows)
        state.SkipWithError("the rows were rebuilt");
}
BENCHMARK(panelPick)->Unit(benchmark::kMillisecond);

QString noteOf(int clusters)
{
    // Mixed text: letters, spaces, and a two-unit emoji every 25 clusters.
    QString s;
    for (int i = 0; i < clusters; ++i)
        s += i % 25 == 24 ? QStringLiteral("\U0001F9EC") : i % 6 == 5 ? QStringLiteral(" ") : QStringLiteral("n");
    return s;
}

void sendKey(QWidget *w, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// A keystroke at the end of a note being edited (it differs from the stored
// one). First arg: 0 types and deletes at 499 clusters (counter, header and
// the debounced save each time); 1 types into a full note of 500 (the cut);
// 2 the same keystrokes as 0 in a bare editor of the panel's width and font,
// Qt's own share. Second arg: 0 the keystroke's handling alone, 1 with the
// layout and repaint it asks for. "relayouts" counts the panel's layout
// requests: a keystroke should ask for none.
void panelNoteKeystroke(benchmark::State &state)
{
    const int mode = int(state.range(0));
    const bool paint = state.range(1) == 1;
    const bool full = mode == 1;
    PanelBench b(noteOf(full ? 500 : 499));
    QPlainTextEdit *edit = b.panel->findChild<QPlainTextEdit *>(QStringLiteral("notesEdit"));
    std::unique_ptr<QPlainTextEdit> bare;
    if (mode == 2) {
        bare = std::make_unique<QPlainTextEdit>();
        bare->setFont(edit->font());
        bare->document()->setDocumentMargin(0);
        bare->resize(edit->size());
        bare->setPlainText(noteOf(499));
        bare->show();
        edit = bare.get();
    }
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    // The draft now differs from the stored note, as while one writes.
    sendKey(edit, Qt::Key_Backspace, QString());
    sendKey(edit, Qt::Key_Z, QStringLiteral("z"));
    b.settle();
    EventCounter layouts(QEvent::LayoutRequest);
    b.panel->installEventFilter(&layouts);
    for (QWidget *w : b.panel->findChildren<QWidget *>())
        w->installEventFilter(&layouts);
    b.window.installEventFilter(&layouts);
    int n = 0;
    for (auto _ : state) {
        if (full || n++ % 2 == 0)
            sendKey(edit, Qt::Key_X, QStringLiteral("x"));
        else
            sendKey(edit, Qt::Key_Backspace, QString());
        if (paint) {
            QCoreApplication::sendPostedEvents();
        } else {
            state.PauseTiming();
            QCoreApplication::sendPostedEvents();
            state.ResumeTiming();
        }
    }
    state.counters["relayouts"] = benchmark::Counter(layouts.count, benchmark::Counter::kAvgIterations);
    if (mode != 2 && b.panel->counterText() != QLatin1String("500/500")
        && b.panel->counterText() != QLatin1String("499/500"))
        state.SkipWithError("the note left its size");
}
BENCHMARK(panelNoteKeystroke)
    ->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({0, 1})->Args({1, 1})->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);

// One region change of a live pan, its view check included (run from the
// event loop's queued call). Arg 0: the panel's row matches neither view;
// arg 1: every other view matches it, so both buttons change state (their
// repaint not counted); arg 2: the same with the repaint; arg 3: no panel,
// the model's own cost.
void panelViewCheck(benchmark::State &state)
{
    PanelBench b;
    const int mode = int(state.range(0));
    if (mode == 3) {
        delete b.panel;
        b.panel = nullptr;
    }
    const bool toggles = mode == 1 || mode == 2;
    // Row svs:0 joins chr9:130,000,000 (+) to chr22:23,000,000 (-).
    const RegionSpec spans[2] = {{QStringLiteral("chr9"), 129'500'000, toggles ? 130'000'000 : 129'990'000, false},
                                 {QStringLiteral("chr9"), 129'510'000, 130'010'000, false}};
    b.vm.setRegionB({QStringLiteral("chr22"), 23'000'000, 23'500'000, false});
    b.settle();
    int n = 0;
    int matches = 0;
    for (auto _ : state) {
        b.vm.setRegionA(spans[n++ % 2]);
        if (mode == 1) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            state.PauseTiming();
            QCoreApplication::sendPostedEvents();
            state.ResumeTiming();
        } else {
            QCoreApplication::sendPostedEvents();
        }
        if (b.panel && b.panel->coordinatesMatchView())
            ++matches;
    }
    if (toggles && matches * 2 < n - 1)
        state.SkipWithError("the view never matched");
}
BENCHMARK(panelViewCheck)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
