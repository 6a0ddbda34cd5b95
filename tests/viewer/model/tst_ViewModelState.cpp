/*
 * Checks the state a view model holds and publishes without a server: what creation derives from
 * chromosomes, sizes, resolutions and assembly, which values start where, and which signals a
 * setter sends. Most tests create a view model, attach a SignalLog or a spy, call setters and
 * compare the exact sequence of notifications, since setters also notify when the value stays the
 * same. Regions and pan offsets live in a separate pan state object, whose signals are logged with
 * the prefix "pan.". Stored settings are replaced for each test, as the normalization is read from
 * them at creation.
 */
#include "TestMain.h"
#include "ViewModelFixture.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 hg38Chr1 = 248'956'422;
constexpr qint64 chr2Size = 242'193'529;

// The end of the last chr2 band tells the bundled tables apart.
qint64 lastBandEnd(const QList<Cytoband> &bands) { return bands.isEmpty() ? 0 : bands.last().end; }
constexpr qint64 hg38Chr2End = 242'193'529;
constexpr qint64 hg19Chr2End = 243'199'373;
constexpr qint64 mm10Chr2End = 182'113'224;

// The chromosome list names chr2 first, and that order decides which chromosome is shown at the
// start. With the default empty assembly the band tables are inferred from the sizes.
std::unique_ptr<MultiRegionViewModel> makeHg38(const QString &assembly = {})
{
    return std::make_unique<MultiRegionViewModel>(QStringLiteral("/data/a.mcool"), std::vector<qint64>{5'000},
                                                  ChromSizes{{"chr1", hg38Chr1}, {"chr2", chr2Size}},
                                                  QStringList{"chr2", "chr1"}, assembly, std::nullopt,
                                                  std::nullopt);
}

} // namespace

// The settings scope is renewed around each test and must exist before a view model is made,
// because creation already reads from it.
class ViewModelStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;

private slots:
    void init() { m_settings = std::make_unique<ScopedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void creationShowsTheFirstChromosome()
    {
        MultiRegionViewModel vm(QStringLiteral("/data/a.mcool"), {1'000, 5'000, 25'000},
                                {{"chr1", hg38Chr1}, {"chr2", chr2Size}}, {"chr2", "chr1"}, QString(), 1.5, 5'000);
        // chr2 comes first in the list of names although chr1 comes first among the sizes: the
        // list gives the order, the sizes only the lengths.
        const RegionSpec whole = region("chr2", 0, chr2Size);
        QCOMPARE(vm.regionA(), whole);
        QCOMPARE(vm.regionB(), whole);
        QCOMPARE(vm.viewMode(), ViewMode::single);
        QCOMPARE(vm.assembly(), QString());
        // Creation starts at the coarsest of the offered bins, here 25,000 out of 1,000, 5,000 and
        // 25,000.
        QCOMPARE(vm.currentResolution(), 25'000);
        QCOMPARE(vm.avgLinkageMeanAtRef(), std::optional<double>(1.5));
        QCOMPARE(vm.avgLinkageRefRes(), std::optional<qint64>(5'000));
        // The initial view is itself the first history entry, with the cursor on it, so there is
        // nothing to go back or forward to.
        QCOMPARE(vm.navStack(), (std::vector<NavSnapshot>{{ViewMode::single, whole, whole}}));
        QCOMPARE(vm.navCursor(), 0);
        QVERIFY(!vm.canGoBack());
        QVERIFY(!vm.canGoForward());
    }

    void creationFromTheMetadataReply()
    {
        InfoResponse info;
        info.resolutions = {10'000, 100'000};
        info.chromosomes = {"chrX"};
        info.chromsizes = {{"chrX", 156'040'895}};
        info.assembly = QStringLiteral("GRCh38");
        info.avgLinkageRefRes = 10'000;
        MultiRegionViewModel vm(QStringLiteral("s3://bucket/b.mcool"), info);
        QCOMPARE(vm.src(), QStringLiteral("s3://bucket/b.mcool"));
        QCOMPARE(vm.resolutions(), info.resolutions);
        QCOMPARE(vm.chromSizes(), info.chromsizes);
        QCOMPARE(vm.assembly(), QStringLiteral("GRCh38"));
        // The mean was not set in the reply and stays empty, while its reference resolution is
        // passed on: the two are independent.
        QCOMPARE(vm.avgLinkageMeanAtRef(), std::nullopt);
        QCOMPARE(vm.avgLinkageRefRes(), std::optional<qint64>(10'000));
        QCOMPARE(vm.regionA(), region("chrX", 0, 156'040'895));
        QCOMPARE(vm.currentResolution(), 100'000);

        info.assembly.reset();
        // A reply without an assembly gives an empty name, the same as passing an empty string to
        // the other constructor.
        QCOMPARE(MultiRegionViewModel(QString(), info).assembly(), QString());
    }

    void creationEdgeCases()
    {
        // A first chromosome without a size gives a region of span 0.
        MultiRegionViewModel unsized(QString(), {5'000}, {{"chr1", 1'000}}, {"chrM", "chr1"}, QString(),
                                     std::nullopt, std::nullopt);
        QCOMPARE(unsized.regionA(), region("chrM", 0, 0));
        QCOMPARE(unsized.regionB(), region("chrM", 0, 0));

        // No chromosome: empty regions and no history.
        MultiRegionViewModel empty(QString(), {5'000}, {}, {}, QString(), std::nullopt, std::nullopt);
        QCOMPARE(empty.regionA(), RegionSpec{});
        QCOMPARE(empty.regionB(), RegionSpec{});
        QVERIFY(empty.navStack().empty());
        // With no entries the cursor stands at -1, so code that uses it as an index must first
        // check that there is a history.
        QCOMPARE(empty.navCursor(), -1);

        // No resolution: nothing to choose from, and nothing breaks.
        MultiRegionViewModel noBins(QString(), {}, {{"chr1", 1'000}}, {"chr1"}, QString(), std::nullopt,
                                    std::nullopt);
        QCOMPARE(noBins.currentResolution(), 0);
        // 0 stands for "no resolution" both at creation and when one is chosen for a known width;
        // callers must not divide by it unchecked.
        QCOMPARE(noBins.chooseResolution(std::nullopt, 800), 0);
    }

    void creationChoosesTheCytobandTables_data()
    {
        QTest::addColumn<QString>("assembly");
        // Only the size of chr1 varies between the rows; the test passes the hg38 size of chr2
        // each time. The fallback must therefore be able to tell assemblies apart by chr1.
        QTest::addColumn<qint64>("chr1Size");
        QTest::addColumn<qint64>("chr2End"); // 0: no bands

        QTest::newRow("inferred from the sizes") << "" << hg38Chr1 << hg38Chr2End;
        QTest::newRow("the named assembly wins") << "hg19" << hg38Chr1 << hg19Chr2End;
        // The size of 1 matches no table, so the bands can come only from the name. The LL suffix
        // keeps the value a qint64, as Qt requires the column's exact type.
        QTest::newRow("a synonym of the name") << "GRCh38" << 1LL << hg38Chr2End;
        // The chr1 size leads to the mm10 table even though chr2 still has its hg38 length.
        QTest::newRow("unknown name falls back to the sizes") << "hg17" << 195'471'971LL << mm10Chr2End;
        QTest::newRow("nothing known") << "hg17" << 1LL << 0LL;
    }

    void creationChoosesTheCytobandTables()
    {
        QFETCH(QString, assembly);
        QFETCH(qint64, chr1Size);
        QFETCH(qint64, chr2End);
        MultiRegionViewModel vm(QString(), {5'000}, {{"chr1", chr1Size}, {"chr2", chr2Size}}, {"chr2", "chr1"},
                                assembly, std::nullopt, std::nullopt);
        // The name is kept as it was given, even if it is unknown or a synonym; choosing a table
        // does not rewrite it.
        QCOMPARE(vm.assembly(), assembly);
        QCOMPARE(lastBandEnd(vm.allCytobands().value("chr2")), chr2End);
        QCOMPARE(lastBandEnd(vm.cytobandsA()), chr2End);
        QCOMPARE(lastBandEnd(vm.cytobandsB()), chr2End);
    }

    void cytobandsFollowTheRegionsChromosome()
    {
        auto vm = makeHg38();
        // In single mode region B would follow region A and its bands would change too. Two
        // regions keep the sides apart, so each spy counts its own side.
        vm->setViewMode(ViewMode::multi);
        QSignalSpy bandsA(vm.get(), &MultiRegionViewModel::cytobandsAChanged);
        QSignalSpy bandsB(vm.get(), &MultiRegionViewModel::cytobandsBChanged);

        vm->setRegionA(region("chr2", 1'000, 2'000)); // same chromosome
        QCOMPARE(bandsA.count(), 0);

        vm->setRegionA(region("chr1", 1'000, 2'000));
        QCOMPARE(bandsA.count(), 1);
        QCOMPARE(lastBandEnd(vm->cytobandsA()), hg38Chr1);
        // Side B still shows chr2, which proves that the new chromosome of A did not reach it.
        QCOMPARE(lastBandEnd(vm->cytobandsB()), hg38Chr2End);

        vm->setRegionB(region("chrUn_KI270302v1", 0, 100)); // no bands
        // The count is 1 for the whole test so far, so the changes of region A before this
        // published nothing for B.
        QCOMPARE(bandsB.count(), 1);
        QVERIFY(vm->cytobandsB().isEmpty());

        vm->refreshCytobands(MultiRegionViewModel::Side::A); // published even when unchanged
        QCOMPARE(bandsA.count(), 2);
    }

    void normalizationIsReadOnceAtCreation_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<QString>("normalization");
        QTest::newRow("stored text") << QVariant(QStringLiteral("weight")) << "weight";
        QTest::newRow("nothing stored") << QVariant() << "raw";
        // A stored value of another type is not converted to "5" but replaced by the default.
        QTest::newRow("not a text") << QVariant(5) << "raw";
    }

    void normalizationIsReadOnceAtCreation()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, normalization);
        // Has to happen before the view model is made, since a value stored later is not picked
        // up.
        if (stored.isValid())
            m_settings->settings.setValue("contactMapNormalization", stored);
        auto vm = makeViewModel();
        QCOMPARE(vm->normalization(), normalization);
        m_settings->settings.setValue("contactMapNormalization", QStringLiteral("VC"));
        // The view model keeps its own copy: "VC" in the settings does not change the
        // normalization in use.
        QCOMPARE(vm->normalization(), normalization);
    }

    void normalizationIsStoredOnEveryAssignment()
    {
        auto vm = makeViewModel();
        // Connected after creation, so just the writes made by the two assignments are counted.
        QSignalSpy stored(&m_settings->settings, &core::Settings::changed);
        vm->setNormalization(QStringLiteral("weight"));
        QCOMPARE(m_settings->settings.stringValue("contactMapNormalization"), QStringLiteral("weight"));
        vm->setNormalization(QStringLiteral("weight"));
        // The second assignment writes the same text again; neither the setter nor the settings
        // skip an equal value.
        QCOMPARE(stored.count(), 2);
    }

    void refreshFadeFollowsLoading()
    {
        auto vm = makeViewModel();
        QList<std::pair<double, AnimationHint>> fades;
        // The animation has to be read inside the handler, because it is set only while the change
        // is being published.
        connect(vm.get(), &MultiRegionViewModel::refreshFadeChanged, this,
                [&] { fades.append({vm->refreshFade(), vm->animation()}); });
        vm->setIsLoading(true);
        vm->setIsLoading(true);
        vm->setIsLoading(false);
        const AnimationHint fade = AnimationHint::easeInOut(0.15);
        // Loading dims to 0.85 and its end restores 1.0. The repeated true yields a second, equal
        // entry: the fade is published on each assignment, not just on a switch.
        QCOMPARE(fades, (QList<std::pair<double, AnimationHint>>{{0.85, fade}, {0.85, fade}, {1.0, fade}}));
        QCOMPARE(vm->refreshFade(), 1.0);
        QCOMPARE(vm->animation(), AnimationHint::none()); // only during the change
    }

    void clearingTheOverlayPublishesEveryChange()
    {
        auto vm = makeViewModel();
        SignalLog log;
        log.watch(vm.get());
        vm->clearOEOverlay(); // nothing to clear: still five changes
        const QStringList five = {"tileAA_oeChanged", "tileAB_oeChanged", "tileBB_oeChanged",
                                  "loadedOverlayRegionAChanged", "loadedOverlayRegionBChanged"};
        QCOMPARE(log.names, five);

        // One tile and one region are filled this time, so the clearing has something to remove;
        // the signals must be the same five in the same order as with nothing set.
        vm->setTileAA_oe(ContactTile{{1, 2, 3, 4}, {2, 2}});
        vm->setLoadedOverlayRegionA(region("chr1", 0, 10));
        log.names.clear();
        vm->clearOEOverlay();
        QCOMPARE(log.names, five);
        QVERIFY(!vm->tileAA_oe());
        QVERIFY(!vm->loadedOverlayRegionA());
    }

    void regionBMirrorsAInSingleMode()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 200, 300));
        // Setting region A alone moved both. This holds in single mode only, as the next steps
        // show.
        QCOMPARE(vm->regionB(), region("chr1", 200, 300));

        vm->setViewMode(ViewMode::multi);
        vm->setRegionA(region("chr2", 5, 10));
        // In multi mode region B keeps the range it had mirrored before the switch.
        QCOMPARE(vm->regionB(), region("chr1", 200, 300));
        // The other direction: a change of B leaves A untouched.
        vm->setRegionB(region("chr2", 50, 60, true));
        QCOMPARE(vm->regionA(), region("chr2", 5, 10));
    }

    void observersRunInOrder()
    {
        auto vm = makeHg38();
        SignalLog log;
        log.watch(vm.get());
        log.watch(vm->panState(), "pan.");

        vm->setRegionA(region("chr2", 200, 300));
        // In single mode one assignment publishes both regions, A first. The chromosome stays
        // chr2, so no bands are published.
        QCOMPARE(log.names, (QStringList{"pan.regionAChanged", "pan.regionBChanged"}));

        log.names.clear();
        vm->setRegionA(region("chr1", 200, 300));
        // The bands of A follow directly after region A and before B is mirrored. An observer of
        // cytobandsA can thus still see the old region B.
        QCOMPARE(log.names, (QStringList{"pan.regionAChanged", "cytobandsAChanged", "pan.regionBChanged",
                                         "cytobandsBChanged"}));

        log.names.clear();
        vm->panState()->setTrackPanOffsetA(12);
        // Adds no entry to the log below, so views get no signal for the frozen flag itself.
        vm->setPoiLinkageFrozen(true);
        vm->setLinkageA({1, 2, 3});
        // Without tiles the point-of-interest profiles fall back to empty.
        QCOMPARE(log.names, (QStringList{"pan.trackPanOffsetAChanged", "linkageAChanged", "pan.trackPanOffsetAChanged",
                                         "poiLinkageAChanged", "poiLinkageBChanged"}));
        // New linkage for a side resets that side's pan offset, here from 12 to 0, and lifts the
        // freeze. In the log the linkage comes before the reset, so its observers still see the
        // old offset; the first entry is the test's own assignment.
        QCOMPARE(vm->panState()->trackPanOffsetA(), 0.0);
        QVERIFY(!vm->poiLinkageFrozen());

        log.names.clear();
        vm->panState()->setTrackPanOffsetB(7);
        // An empty profile goes through the same steps as a filled one: the offset of B returns to
        // 0 and both point-of-interest profiles are published.
        vm->setLinkageB({});
        QCOMPARE(vm->panState()->trackPanOffsetB(), 0.0);
        QCOMPARE(log.names, (QStringList{"pan.trackPanOffsetBChanged", "linkageBChanged", "pan.trackPanOffsetBChanged",
                                         "poiLinkageAChanged", "poiLinkageBChanged"}));
    }

    void settersNotifyUnchangedValues()
    {
        auto vm = makeViewModel();
        SignalLog log;
        log.watch(vm.get());
        log.watch(vm->panState(), "pan.");
        vm->setViewMode(ViewMode::single);
        vm->setIsDragging(false);
        vm->setCurrentResolution(vm->currentResolution());
        vm->setRegionB(vm->regionB());
        vm->panState()->setGuidePositions(std::nullopt);
        // Each setter sends exactly one signal for an equal value. Views may depend on being told
        // again, so an early return on equality would change behaviour. Region B keeps its
        // chromosome, hence no bands.
        QCOMPARE(log.names, (QStringList{"viewModeChanged", "isDraggingChanged", "currentResolutionChanged",
                                         "pan.regionBChanged", "pan.guidePositionsChanged"}));
    }

    void publishedPropertiesStartAtTheirInitialValues()
    {
        auto vm = makeViewModel();
        // Holds the values that can be compared as variants by property name. Optionals and lists
        // are checked one by one after the loops.
        const QVariantMap initial = {
            {"viewMode", QVariant::fromValue(ViewMode::single)},
            {"isInSingleTransition", false},
            {"singleTransitionAnchor", QVariant::fromValue(SingleTransitionAnchor::regionA)},
            {"trackFadeProgress", 1.0},
            {"contactMapZoomProgress", 0.0},
            {"isInSplitTransition", false},
            {"splitLinesProgress", 0.0},
            {"splitRegionAAOpacity", 0.0},
            {"splitRegionABOpacity", 0.0},
            {"splitRegionBBOpacity", 0.0},
            {"splitLinesOpacity", 1.0},
            {"canGoBack", false},
            {"canGoForward", false},
            {"isLoading", false},
            {"refreshFade", 1.0},
            {"oeMode", false},
            {"matrixMode", QVariant::fromValue(MatrixMode::raw)},
            {"availableNormalizations", QStringList{"raw"}},
            {"normalization", QStringLiteral("raw")},
            {"globalLogMin", 0.0f},
            {"globalLogMax", 1.0f},
            {"defaultLogMax", 1.0f},
            {"userLogMin", 0.0f},
            {"userLogMax", 1.0f},
            {"oeOverlayThreshold", 3.0f},
            {"currentResolution", qint64(2'500'000)},
            {"totalReadsA", qint64(0)},
            {"totalReadsB", qint64(0)},
            {"referenceSeqA", QString()},
            {"referenceSeqB", QString()},
            {"readsStartA", qint64(0)},
            {"readsStartB", qint64(0)},
            {"isDragging", false},
        };
        const QMetaObject *meta = vm->metaObject();
        // Starting at propertyOffset() leaves out the properties inherited from the base class.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Each property must have a change signal, including those missing from the table;
            // without one a binding would not update.
            QVERIFY2(property.hasNotifySignal(), property.name());
            const auto expected = initial.constFind(QString::fromLatin1(property.name()));
            if (expected != initial.constEnd())
                QVERIFY2(property.read(vm.get()) == *expected, property.name());
        }
        // The loop above passes over properties that are not in the table, so a misspelled key
        // would go unnoticed there. This one fails for a key that names no property.
        for (auto it = initial.constBegin(); it != initial.constEnd(); ++it)
            QVERIFY2(meta->indexOfProperty(it.key().toLatin1()) >= 0, qPrintable(it.key()));
        QVERIFY(!vm->tileAA() && !vm->tileAB() && !vm->tileBB());
        QVERIFY(!vm->bedSrcA() && !vm->bamSrc() && !vm->bamError());
        QVERIFY(vm->linkageA().empty() && vm->poiLinkageB().empty() && vm->histogramBins().empty());
        QVERIFY(!vm->poiRegionAFrac() && !vm->chipDataRegionB());
        QVERIFY(!vm->tileStats() && vm->perfHistory().empty());
        QVERIFY(vm->userBigWigTracks().empty() && vm->genesA().empty() && vm->readsB().empty());
        QVERIFY(!vm->panState()->guidePositions());
        QCOMPARE(vm->panState()->trackPanOffsetA(), 0.0);
        QCOMPARE(vm->loadedResolution(), 0);
        QVERIFY(!vm->loadedRegionA());
    }

    void animationCurves_data()
    {
        QTest::addColumn<AnimationHint>("hint");
        QTest::addColumn<double>("atHalfTime");
        // The two one-sided curves mirror each other at half time: 1 - 0.32 = 0.68.
        QTest::newRow("ease in starts slowly") << AnimationHint::easeIn(0.35) << 0.32;
        QTest::newRow("ease out ends slowly") << AnimationHint::easeOut(0.1) << 0.68;
        QTest::newRow("ease in-out is symmetric") << AnimationHint::easeInOut(0.15) << 0.5;
    }

    void animationCurves()
    {
        QFETCH(AnimationHint, hint);
        QFETCH(double, atHalfTime);
        const QEasingCurve curve = hint.easingCurve();
        QCOMPARE(curve.valueForProgress(0), 0.0);
        QCOMPARE(curve.valueForProgress(1), 1.0);
        // The tolerance accepts 0.30 to 0.34 for ease in. A straight line would give 0.5 and fail
        // the first two rows, though not the symmetric one.
        QVERIFY2(std::abs(curve.valueForProgress(0.5) - atHalfTime) < 0.02,
                 qPrintable(QString::number(curve.valueForProgress(0.5))));
        QVERIFY(hint.isAnimated());
        QVERIFY(!AnimationHint::none().isAnimated());
    }
};

KESTRINE_TEST(ViewModelStateTest)
#include "tst_ViewModelState.moc"
