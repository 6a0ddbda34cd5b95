// Tiles of unaligned windows against the demo genome data service, which
// answers with every bin that overlaps a window: each tier and the O/E overlay
// must place the t(9;22) hotspot on the base pairs where the map has it.

#include "Demo.h"
#include "DemoFaults.h"
#include "TestMain.h"
#include "../../dataservice/TileBackend.h"

#include "cloud/CloudClient.h"
#include "core/Settings.h"
#include "dataservice/TileClient.h"
#include "viewer/map/ContactMapGeometry.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;

namespace {

const std::vector<qint64> demoResolutions = {1000,   2000,   5000,    10000,   25000,  50000,
                                             100000, 250000, 500000, 1000000, 2500000};

// Region A around BCR on chr22, region B around ABL1 on chr9. Neither window
// starts or ends on a bin edge of 1 Mb, 25 kb or 50 kb.
const RegionSpec regionA{"chr22", 22'990'000, 24'010'000, false};
const RegionSpec regionB{"chr9", 129'800'000, 131'800'000, false};

// One published AB tile with the windows it was published with.
struct Shown {
    ContactTile ab;
    RegionSpec a, b;
    qint64 resolution = 0;
};

// The base-pair span of one tile bin on an axis, as the renderer's geometry
// places texture coordinates on the loaded window.
std::pair<double, double> binSpan(int bin, int bins, const RegionSpec &loaded)
{
    return {contactmap::basePairAt(double(bin) / bins, loaded.startBp, loaded.endBp),
            contactmap::basePairAt(double(bin + 1) / bins, loaded.startBp, loaded.endBp)};
}

// The hottest finite cell of an AB tile as base-pair spans of A (columns) and B (rows).
std::pair<std::pair<double, double>, std::pair<double, double>> hottest(const Shown &s)
{
    const int rows = s.ab.shape[0], cols = s.ab.shape[1];
    int best = -1;
    for (int k = 0; k < rows * cols; ++k)
        if (std::isfinite(s.ab.floats[size_t(k)]) && (best < 0 || s.ab.floats[size_t(k)] > s.ab.floats[size_t(best)]))
            best = k;
    return {binSpan(best % cols, cols, s.a), binSpan(best / cols, rows, s.b)};
}

bool within(std::pair<double, double> inner, std::pair<double, double> outer)
{
    return inner.first >= outer.first - 1 && inner.second <= outer.second + 1;
}

QString text(std::pair<double, double> span)
{
    return QStringLiteral("%1–%2").arg(qint64(span.first)).arg(qint64(span.second));
}

} // namespace

class AlignedTilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> m_server;
    std::unique_ptr<CloudClient> m_client;
    std::shared_ptr<backend::DemoFaults> m_faults;

private slots:
    void init()
    {
        startTileBackend(m_server, m_client);
        m_faults = std::make_shared<backend::DemoFaults>();
        backend::installGenomeRoutes(*m_server, nullptr, m_faults);
    }
    void cleanup() { stopTileBackend(m_server, m_client); }

    // One progressive fetch with the O/E overlay: the 1 Mb preview, the 25 kb
    // target and the 50 kb overlay each publish their own aligned windows, and
    // the hottest bin of each lies where the preview's hottest bin lies.
    void everyTierPlacesTheHotspotOnItsBasePairs()
    {
        struct ScopedSettings {
            ScopedSettings() { core::Settings::setInstance(&settings); }
            ~ScopedSettings() { core::Settings::setInstance(nullptr); }
            core::Settings settings{std::make_unique<core::MemoryStorage>()};
        } scoped;
        scoped.settings.setValue("perfOverscanFraction", 0.0);
        scoped.settings.setValue("showOEOverlay", true);
        // The target waits, so the preview is shown first.
        m_faults->delay("/tiles", [](const backend::Request &r) {
            const QJsonArray tiles = QJsonDocument::fromJson(r.body).object().value("tiles").toArray();
            return tiles.first().toObject().value("resolution").toInteger() == 25'000 &&
                   !tiles.first().toObject().value("oe").toBool();
        }, 400ms);

        auto vm = std::make_unique<MultiRegionViewModel>(
            "/data/demo.mcool", demoResolutions, ChromSizes{{"chr9", 138'394'717}, {"chr22", 50'818'468}},
            QStringList{"chr9", "chr22"}, QString(), std::nullopt, std::nullopt);
        vm->setNormalization("weight"); // no coverage bias to move the hotspot
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(regionA);
        vm->setRegionB(regionB);
        std::vector<Shown> shown;
        connect(vm.get(), &MultiRegionViewModel::linkageBChanged, this, [&] {
            shown.push_back({*vm->tileAB(), *vm->loadedRegionA(), *vm->loadedRegionB(), vm->loadedResolution()});
        });
        vm->fetchTilesProgressive(100); // 3.02 Mb over 100 px × 0.5: the 25 kb bins
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading() && vm->tileAB_oe().has_value(), 20000);

        QCOMPARE(shown.size(), size_t(2));
        const Shown &preview = shown[0], &target = shown[1];
        const Shown overlay{*vm->tileAB_oe(), *vm->loadedOverlayRegionA(), *vm->loadedOverlayRegionB(), 50'000};
        // The preview's hottest bin is the one holding both breakpoints
        // (chr22:23.29 Mb, chr9:130.714 Mb); the finer hotspots lie inside it.
        const auto [hotA, hotB] = hottest(preview);
        QCOMPARE(hotA, (std::pair<double, double>{23'000'000, 24'000'000}));
        QCOMPARE(hotB, (std::pair<double, double>{130'000'000, 131'000'000}));
        for (const Shown *finer : {&target, &overlay}) {
            const auto [a, b] = hottest(*finer);
            QVERIFY2(within(a, hotA) && within(b, hotB),
                     qPrintable(QStringLiteral("%1 bp bins: hotspot at %2 × %3").arg(finer->resolution).arg(text(a), text(b))));
        }

        // Each tier and the overlay carry the windows their own bins cover.
        QCOMPARE(preview.resolution, 1'000'000);
        QCOMPARE(preview.a, (RegionSpec{"chr22", 22'000'000, 25'000'000, false}));
        QCOMPARE(preview.b, (RegionSpec{"chr9", 129'000'000, 132'000'000, false}));
        QCOMPARE(preview.ab.shape, (std::vector<int>{3, 3}));
        QCOMPARE(target.resolution, 25'000);
        QCOMPARE(target.a, (RegionSpec{"chr22", 22'975'000, 24'025'000, false}));
        QCOMPARE(target.b, (RegionSpec{"chr9", 129'800'000, 131'800'000, false}));
        QCOMPARE(overlay.a, (RegionSpec{"chr22", 22'950'000, 24'050'000, false}));
        QCOMPARE(overlay.b, (RegionSpec{"chr9", 129'800'000, 131'800'000, false}));
    }
};

KESTRINE_TEST(AlignedTilesTest)
#include "AlignedTilesTest.moc"
