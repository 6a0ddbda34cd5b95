// A sample name and an owner's name a colleague controls, full of markup, in
// the report row, its confirmations and the preview's title: shown as the text
// they are, never as a heading, an image or a link that opens something.

#include "TestMain.h"

#include "OutsideText.h"
#include "ViewsFixture.h"

#include "reports/views/LabeledActionButton.h"
#include "reports/views/ReportPreviewSheet.h"
#include "reports/views/ReportRow.h"

#include <QMessageBox>
#include <QTest>

class ReportsOutsideTextTest : public QObject {
    Q_OBJECT

private slots:
    void rowAndConfirmationShownLiterally_data()
    {
        QTest::addColumn<bool>("owned");
        QTest::newRow("owned: delete") << true;
        QTest::newRow("shared: leave") << false;
    }
    void rowAndConfirmationShownLiterally()
    {
        QFETCH(bool, owned);
        viewstest::Cloud cloud;
        Report r = viewstest::report("READY", outsidetext::hostileName);
        r.ownerUsername = outsidetext::hostileName;
        ReportRow row(r, owned ? ReportScope::owned : ReportScope::shared, cloud.client);
        row.resize(800, 120);
        row.show();
        QTest::mouseClick(row.removeButton(), Qt::LeftButton);
        QTRY_VERIFY(row.confirmation() && row.confirmation()->isVisible());
        outsidetext::verifyShownLiterally({&row, row.confirmation()});
        row.confirmation()->close();
    }

    void previewTitleShownLiterally()
    {
        viewstest::Cloud cloud;
        ReportPreviewSheet sheet(viewstest::report("READY", outsidetext::hostileName), cloud.client);
        sheet.show();
        outsidetext::verifyShownLiterally({&sheet});
    }
};

KESTRINE_TEST(ReportsOutsideTextTest)
#include "tst_OutsideText.moc"
