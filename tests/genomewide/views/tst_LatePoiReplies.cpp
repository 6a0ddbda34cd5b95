#include "TestMain.h"
#include "ViewTestHelpers.h"
#include "app/AppFixture.h"

#include "genomewide/views/GenomeWideHeader.h"
#include "genomewide/views/KestrineIdeogramView.h"
#include "genomewide/views/KestrineLinkageMapView.h"

#include "Demo.h"
#include "DemoFaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <atomic>

using namespace std::chrono_literals;

namespace {

const QString demoSrc = QStringLiteral("s3://demo/sample.mcool");

const ChromBinInfo *entry(const std::vector<ChromBinInfo> &bins, const QString &chrom)
{
    for (const ChromBinInfo &e : bins)
        if (e.chrom == chrom)
            return &e;
    return nullptr;
}

} // namespace

// A point-of-interest row that comes back after the view has moved on: to
// another bin, off the chromosomes, or to another sample's model. The demo
// back end holds the first row asked for; nothing of it may be shown.
class LatePoiRepliesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppFixture> m_f;
    std::shared_ptr<backend::DemoFaults> m_faults = std::make_shared<backend::DemoFaults>();
    std::unique_ptr<AppState> m_state;
    int m_handled = 0; // point-of-interest replies whose answer has been dealt with

    IdeogramViewModel *ivm() const { return m_state->ideogramVM(); }
    int poiRequests() const { return m_f->server.count("GET", "/poi_row"); }
    // The next point-of-interest request is answered two seconds late.
    void holdNextRow()
    {
        m_faults->clear();
        auto first = std::make_shared<std::atomic<int>>(0);
        m_faults->delay(
            "/poi_row", [first](const backend::Request &) { return first->fetch_add(1) == 0; }, 2000ms);
    }

private slots:
    void initTestCase()
    {
        m_f = std::make_unique<AppFixture>();
        backend::installGenomeRoutes(m_f->server);
        backend::installGenomeWideRoutes(m_f->server, nullptr, m_faults);
        m_f->signIn();
        // A reply's object goes once the code awaiting it has finished with it.
        connect(m_f->client.session().manager(), &QNetworkAccessManager::finished, this, [this](QNetworkReply *r) {
            if (r->url().path() == QLatin1String("/poi_row"))
                connect(r, &QObject::destroyed, this, [this] { ++m_handled; });
        });
        m_state = m_f->makeState();
        ivm()->load(demoSrc);
        QTRY_VERIFY_WITH_TIMEOUT(ivm()->loadState().is(IdeogramViewModel::LoadState::Case::loaded)
                                     && !ivm()->avgLinkage().isEmpty(),
                                 120'000);
    }
    void cleanup() { m_faults->clear(); }
    void cleanupTestCase()
    {
        m_state.reset();
        m_f.reset();
    }

    // chr3's row comes back after the pointer went on to chr5, or off the
    // chromosomes: the profiles and the veil stay those of the hover now.
    void ideogramDropsALateRow_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("on to another chromosome") << false;
        QTest::newRow("off the chromosomes") << true;
    }
    void ideogramDropsALateRow()
    {
        QFETCH(bool, leave);
        KestrineIdeogramView view(m_state.get());
        view.resize(1100, view.heightForWidth(1100));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto middleOf = [&](const QString &chrom) {
            const QRectF f = view.gridLayout().frames.value(chrom);
            return QPoint(int(f.left()) + 33, int(f.center().y()));
        };
        const ChromBinInfo *chr5 = entry(ivm()->chromBins(), "chr5");
        QVERIFY(chr5);

        holdNextRow();
        const int requests = poiRequests(), handled = m_handled;
        QTest::mouseMove(view.grid(), middleOf("chr3"));
        QTRY_VERIFY(view.lastPoiBin());
        QTRY_COMPARE(poiRequests(), requests + 1);
        if (leave) {
            QTest::mouseMove(view.header(), QPoint(500, 20));
            sendLeave(view.grid());
            QTRY_VERIFY(!view.lastPoiBin());
            QTRY_VERIFY(ivm()->poiLinkage().isEmpty());
            QTRY_COMPARE(view.poiNormalization(), ideogram::PoiNormalization{});
        } else {
            QTest::mouseMove(view.grid(), middleOf("chr5"));
            QTRY_VERIFY(view.lastPoiBin() && *view.lastPoiBin() > chr5->startBin);
            QTRY_VERIFY(!ivm()->poiLinkage().isEmpty());
            QTRY_VERIFY(view.poiNormalization() != ideogram::PoiNormalization{});
        }
        QVERIFY2(m_handled < handled + 2, "the held row came back too soon");
        QTRY_VERIFY(view.hoverFade() == 0.0 || view.hoverFade() == 1.0);
        const std::optional<qint64> bin = view.lastPoiBin();
        const IdeogramViewModel::Profiles shown = ivm()->poiLinkage();
        const ideogram::PoiNormalization norm = view.poiNormalization();
        const QImage before = view.grid()->grab().toImage();

        QTRY_COMPARE_WITH_TIMEOUT(m_handled, handled + (leave ? 1 : 2), 20'000);
        QCOMPARE(poiRequests(), requests + (leave ? 1 : 2));
        QCoreApplication::processEvents(); // the view's queued reactions, were there any
        QCOMPARE(ivm()->poiLinkage(), shown);
        QCOMPARE(view.poiNormalization(), norm);
        QCOMPARE(leave, shown.isEmpty());
        QCOMPARE(view.grid()->grab().toImage(), before);
        QCOMPARE(view.lastPoiBin(), bin);
    }

    // The linkage map: the strip's row for one bin comes back after the
    // pointer went on to another bin; the v4C curve stays the newer one's.
    void linkageMapDropsALateRow()
    {
        KestrineLinkageMapView view(m_state.get());
        view.resize(900, view.heightForWidth(900));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(ivm()->matrixState().is(IdeogramViewModel::LoadState::Case::loaded)
                                     && ivm()->matrixResolution() == IdeogramViewModel::targetResolution
                                     && !view.imageState().current().isNull() && !view.imageState().isFading()
                                     && view.imageState().current().width() == ivm()->matrixTotalBins(),
                                 120'000);
        const LinkageCanvasLayout l = view.canvasLayout();
        const auto stripAt = [&](qint64 bin) {
            return QPointF(l.sidePad + l.cell() * (double(bin) + 0.5), l.stripTop() + l.chromStripH / 2).toPoint();
        };
        const ChromBinInfo *chr2 = entry(ivm()->matrixChromBins(), "chr2");
        const ChromBinInfo *chr7 = entry(ivm()->matrixChromBins(), "chr7");
        QVERIFY(chr2 && chr7);

        holdNextRow();
        const int requests = poiRequests(), handled = m_handled;
        QTest::mouseMove(view.canvas(), stripAt(chr2->startBin + 5));
        QTRY_COMPARE(view.lastPoiBin(), std::optional<qint64>(chr2->startBin + 5));
        QTRY_COMPARE(poiRequests(), requests + 1);
        QTest::mouseMove(view.canvas(), stripAt(chr7->startBin + 3));
        QTRY_COMPARE(view.lastPoiBin(), std::optional<qint64>(chr7->startBin + 3));
        QTRY_VERIFY(!ivm()->linkagePoiRow().empty());
        QVERIFY2(m_handled < handled + 2, "the held row came back too soon");
        QTRY_VERIFY(view.readoutText().contains(QStringLiteral("chr7")));
        const std::vector<float> shown = ivm()->linkagePoiRow();
        QTRY_VERIFY(view.hoverFade() == 0.0 || view.hoverFade() == 1.0);
        const QImage before = view.canvas()->grab().toImage();

        QTRY_COMPARE_WITH_TIMEOUT(m_handled, handled + 2, 20'000);
        QCoreApplication::processEvents();
        QCOMPARE(ivm()->linkagePoiRow(), shown);
        QCOMPARE(view.canvas()->grab().toImage(), before);
    }

    // A row asked for under one sample comes back after another sample's
    // model took over: both views show the new model's data only, and the
    // old model, released meanwhile, takes no harm from it.
    void anotherSampleDropsALateRow()
    {
        KestrineIdeogramView ideogramView(m_state.get());
        ideogramView.resize(1100, ideogramView.heightForWidth(1100));
        ideogramView.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ideogramView));
        const QRectF chr4 = ideogramView.gridLayout().frames.value("chr4");
        const QPoint overChr4(int(chr4.left()) + 33, int(chr4.center().y()));

        holdNextRow();
        const int requests = poiRequests(), handled = m_handled;
        QTest::mouseMove(ideogramView.grid(), overChr4);
        QTRY_VERIFY(ideogramView.lastPoiBin());
        QTRY_COMPARE(poiRequests(), requests + 1);

        QPointer<IdeogramViewModel> old = ivm();
        m_state->setIdeogramVM(new IdeogramViewModel);
        QCOMPARE(ideogramView.model(), ivm());
        QVERIFY(!ideogramView.lastPoiBin());
        QTRY_VERIFY(!old); // released once the change is out
        QVERIFY2(m_handled == handled, "the held row came back too soon");
        ivm()->load(demoSrc);
        QTRY_VERIFY_WITH_TIMEOUT(ivm()->loadState().is(IdeogramViewModel::LoadState::Case::loaded), 120'000);

        QTRY_COMPARE_WITH_TIMEOUT(m_handled, handled + 1, 20'000);
        QCoreApplication::processEvents();
        QVERIFY(ivm()->poiLinkage().isEmpty());
        QCOMPARE(ideogramView.poiNormalization(), ideogram::PoiNormalization{});
        QVERIFY(!ideogramView.grid()->grab().isNull());
    }
};

KESTRINE_TEST(LatePoiRepliesTest)
#include "tst_LatePoiReplies.moc"
