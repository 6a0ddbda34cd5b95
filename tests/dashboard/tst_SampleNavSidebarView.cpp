// The sample navigation column: rows, badges and clickability from the open
// record, and a click that sets the active variant table and nothing else.

#include "TestMain.h"

#include "../app/AppFixture.h"
#include "dashboard/SampleNavSidebarView.h"
#include "ui/Appearance.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// svs with 12 rows, no cnv table, an empty snv_indel table.
SampleInfo record()
{
    // Each row holds just two of the columns, which is enough here because the tests read the row
    // count and not the cells.
    QJsonArray svRows;
    for (int i = 0; i < 12; ++i)
        svRows.append(QJsonObject{{"chrom1", "chr1"}, {"start1", i}});
    // The cnv key is left out altogether, while snv_indel has a header and no data. That is the
    // difference between a row that is absent and one that is present but disabled.
    const QJsonObject results{{"svs", QJsonObject{{"header", QJsonArray{"chrom1", "start1"}}, {"data", svRows}}},
                              {"snv_indel", QJsonObject{{"header", QJsonArray{"chrom"}}, {"data", QJsonArray{}}}}};
    return SampleInfo::decode(compactJson({{"sample-name", "S"}, {"report-id", "R1"}, {"report-date", "2026-01-02"},
                                         {"metadata", QJsonObject{}}, {"files", QJsonObject{}}, {"results", results}}));
}

} // namespace

class SampleNavSidebarViewTest : public QObject {
    Q_OBJECT
private slots:
    void rowsFollowTheRecord()
    {
        const QList<SampleNavSidebarView::Row> rows = SampleNavSidebarView::rows(record());
        // Three rows come back although the record holds two tables, so a missing table still gets
        // its row.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].title, QStringLiteral("Structural Variants"));
        QVERIFY(rows[0].present && rows[0].enabled);
        QCOMPARE(rows[0].count, 12);
        QVERIFY(!rows[1].present && !rows[1].enabled); // no badge
        QVERIFY(rows[2].present && !rows[2].enabled);
        QCOMPARE(rows[2].count, 0);
        // Without a record there are no rows at all, not three absent ones.
        QVERIFY(SampleNavSidebarView::rows(std::nullopt).isEmpty());
    }

    void clickSetsTheActiveTableOnly()
    {
        AppFixture f;
        auto state = f.makeState();
        SampleNavSidebarView view(state.get());
        view.resize(286, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.rowButtons().isEmpty());

        // The view is already on screen, so the three buttons have to come from the state's change
        // and not from construction.
        state->setSampleInfo(record());
        QCOMPARE(view.rowButtons().size(), 3);
        // The spies start after the record is published, so their counts cover the clicks alone.
        QSignalSpy navigation(state.get(), &AppState::navigationChanged);
        QSignalSpy dashboard(state.get(), &AppState::isDashboardModeChanged);
        // The disabled rows take no click.
        QTest::mouseClick(view.rowButtons()[1], Qt::LeftButton);
        QTest::mouseClick(view.rowButtons()[2], Qt::LeftButton);
        QVERIFY(!state->activeSampleVariantType());
        QTest::mouseClick(view.rowButtons()[0], Qt::LeftButton);
        QCOMPARE(state->activeSampleVariantType(), SampleVariantType::sv);
        QCOMPARE(navigation.count(), 0);
        QCOMPARE(dashboard.count(), 0);

        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            QVERIFY(!view.grab().isNull());
        }
        // The appearance is set outside this view and would otherwise stay dark for what runs
        // next.
        ui::applyAppearance(false);

        state->setSampleInfo(std::nullopt);
        QVERIFY(view.rowButtons().isEmpty());
    }
};

KESTRINE_TEST(SampleNavSidebarViewTest)
#include "tst_SampleNavSidebarView.moc"
