// Names and positions a colleague or the server controls, in the sample card's
// delete confirmation and the edit details card: names shown as the text they
// are (never a heading, an image or a link that opens something), a position
// out of range shown as unknown rather than as a number.

#include "TestMain.h"

#include "DashboardDemo.h"
#include "OutsideText.h"

#include "dashboard/EditDetailsPopover.h"
#include "dashboard/SampleInfoCard.h"

#include <QMessageBox>
#include <QTest>
#include <QToolButton>

class DashboardOutsideTextTest : public QObject {
    Q_OBJECT

private slots:
    void deleteConfirmationShownLiterally()
    {
        DashboardDemo demo;
        demo.open(demo.sampleA);
        SampleInfo info = *demo.state->sampleInfo();
        info.sampleName = outsidetext::hostileName;
        SampleInfoCard card(demo.state.get(), info);
        card.resize(900, 300);
        card.show();
        QTest::mouseClick(card.findChild<QToolButton *>("deleteSampleButton"), Qt::LeftButton);
        QTRY_VERIFY(card.deleteConfirmation() && card.deleteConfirmation()->isVisible());
        outsidetext::verifyShownLiterally({&card, card.deleteConfirmation()});
        card.deleteConfirmation()->close();
    }

    void editDetailsShownLiterally()
    {
        VariantEdit edit;
        edit.resultType = "svs";
        edit.variantKey = "svs:0";
        edit.isHighlighted = true;
        edit.chrom1Override = "chr3";
        edit.notes = outsidetext::hostileName;
        edit.editedByUsername = outsidetext::hostileName;
        edit.editedAt = "2025-11-03T10:00:00Z";
        // The first end past what a double holds exactly, the second past 2^64.
        const TableRow row{{"__orig_chrom1", "chr1"}, {"__orig_start1", qint64(1)},
                           {"__orig_end1", "9007199254740993"}, {"__orig_strand1", "+"},
                           {"__orig_chrom2", "chr2"}, {"__orig_start2", "18446744073709551616"},
                           {"__orig_end2", qint64(9999)}, {"__orig_strand2", "-"}};
        EditDetailsPopover popover(edit, row);
        popover.show();
        outsidetext::verifyShownLiterally({&popover});
        if (QTest::currentTestFailed())
            return;
        auto *coordinates = popover.findChild<QLabel *>("originalCoordinates");
        QVERIFY(coordinates);
        QVERIFY2(coordinates->text().endsWith(u":\u2014 (+) \u2192 chr2:\u2014 (-)"), qPrintable(coordinates->text()));
    }
};

KESTRINE_TEST(DashboardOutsideTextTest)
#include "tst_OutsideText.moc"
