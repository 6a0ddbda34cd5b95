// A sample name a colleague controls, full of markup, in the database's
// confirmations: shown as the text it is, never as a heading, an image or a
// link that opens something.

#include "TestMain.h"

#include "OutsideText.h"
#include "ScreenFixture.h"

#include "samples/views/DatabaseView.h"

#include <QApplication>
#include <QMessageBox>

class DatabaseOutsideTextTest : public QObject {
    Q_OBJECT

private slots:
    void confirmationShownLiterally_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("delete") << true;
        QTest::newRow("leave") << false;
    }
    void confirmationShownLiterally()
    {
        QFETCH(bool, remove);
        ScreenFixture fixture(3);
        QWidget window;
        auto *view = new DatabaseView(fixture.state.get(), fixture.list(), &window);
        window.resize(900, 600);
        window.show();
        SampleRow row;
        row.sampleId = QUuid::createUuid();
        row.sampleName = outsidetext::hostileName;
        row.ownerUsername = outsidetext::hostileName;
        if (remove)
            view->confirmDelete(row);
        else
            view->confirmLeave(row);
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QMessageBox *>()) && box->isVisible(), 10000);
        outsidetext::verifyShownLiterally({box});
        box->close();
    }
};

KESTRINE_TEST(DatabaseOutsideTextTest)
#include "tst_OutsideText.moc"
