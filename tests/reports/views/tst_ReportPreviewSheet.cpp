/*
 * Checks the sheet that downloads a report's PDF, shows it and saves it to disk. The Sheet helper
 * scripts the download, then builds and shows the sheet; tests follow its load state from loading
 * to loaded or failed and read the message, the buttons and the server's request count. Saving
 * goes through a stub of the save panel, whose answer is the chosen path and which stands for a
 * cancel while it is unset. Delayed replies are used where the loading state itself has to be
 * seen.
 */
#include "DemoReports.h"
#include "SheetFit.h"
#include "TestMain.h"
#include "ViewsFixture.h"

#include "reports/views/ReportPreviewSheet.h"

#include "ui/Appearance.h"
#include "core/Text.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPdfView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
using backend::Reply;
using State = ReportPreviewSheet::LoadState;
using namespace viewstest;

namespace {

// A real document of two pages, as showsThePdf() checks, since the sheet has to parse and render
// it.
QByteArray demoPdf()
{
    return backend::demo::reportPdf("K562", "CML", "3.2.0", "2025-11-03", {{"chr1", "100", "DEL"}});
}

// The path carries the report id in lower case, so scripts and counts must be keyed the same way.
QString downloadPath(const Report &r) { return "/reports/" + lower(r.reportId) + "/download"; }

// Each of these characters takes two UTF-16 units, so emojis(400) has a QString size of 800. That
// tells a limit by characters from a limit by units.
QString emojis(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString::fromUtf8("\U0001F600");
    return s;
}

// The sheet is declared last and so destroyed first, while the client it was given still exists.
struct Sheet {
    Cloud cloud;
    Report report = viewstest::report("READY");
    std::unique_ptr<ReportPreviewSheet> sheet;
    void open(std::vector<Reply> replies)
    {
        // Scripted before the sheet exists, so the reply is ready whenever the download starts.
        cloud.server.script("GET", downloadPath(report), std::move(replies));
        sheet = std::make_unique<ReportPreviewSheet>(report, cloud.client);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
    }
    // True on success and on failure alike; a test that waits on this must then compare the state
    // itself.
    bool settled() const { return sheet->loadState() != State::loading; }
    // The sheet of a report of the sample named so, its PDF loaded.
    void openLoaded(const std::optional<QString> &sampleName, const QByteArray &pdf = demoPdf())
    {
        report = viewstest::report("READY", sampleName);
        open({Reply::text(pdf, 200)});
        QTRY_COMPARE_WITH_TIMEOUT(sheet->loadState(), State::loaded, 15000);
    }
};

} // namespace

class ReportPreviewSheetTest : public QObject {
    Q_OBJECT
private slots:
    // An absent name falls back to "Sample", but an empty one is kept as it is and leaves "
    // Report" with its leading space.
    void titles_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("named") << std::optional<QString>("K562") << core::isolatedName(u"K562") + " Report";
        QTest::newRow("no name") << std::optional<QString>() << "Sample Report";
        QTest::newRow("empty name") << std::optional<QString>("") << " Report";
        QTest::newRow("markup stays text") << std::optional<QString>("<b>x</b>") << core::isolatedName(u"<b>x</b>") + " Report";
    }
    void titles()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, title);
        Cloud cloud;
        ReportPreviewSheet sheet(viewstest::report("READY", name), cloud.client);
        auto *label = sheet.findChild<QLabel *>("titleLabel");
        QCOMPARE(label->text(), title);
        // Plain text format keeps a sample name with tags in it from being rendered as rich text.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void showsThePdf()
    {
        Sheet s;
        // The short delay makes it possible to see the loading state and the disabled save button
        // before the PDF is there.
        s.open({Reply::text(demoPdf(), 200).after(200ms)});
        QCOMPARE(s.sheet->loadState(), State::loading);
        QVERIFY(!s.sheet->saveButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(s.sheet->loadState(), State::loaded, 15000);
        QVERIFY(s.sheet->saveButton()->isEnabled());
        QCOMPARE(s.sheet->pdfView()->document(), s.sheet->document());
        QCOMPARE(s.sheet->document()->pageCount(), 2);
        QCOMPARE(s.sheet->pdfView()->pageMode(), QPdfView::PageMode::MultiPage);
        QCOMPARE(s.sheet->pdfView()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
        QVERIFY(s.sheet->findChild<QStackedWidget *>("contentArea")->width() >= 672);
        // Viewing needs a single download.
        QCOMPARE(s.cloud.server.count("GET", downloadPath(s.report)), 1);
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            QCoreApplication::processEvents();
            s.sheet->grab().save(QDir::temp().filePath(dark ? "preview-dark.png" : "preview-light.png"));
        }
        // This class has no cleanup() slot, so light mode is restored here for the tests that
        // follow.
        ui::applyAppearance(false);
    }

    void failures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("409 with message")
            << Reply::json(R"({"status":"RENDERING","error_message":"Still rendering."})", 409) << "Still rendering.";
        QTest::newRow("409 not json") << Reply::text("busy", 409) << "This report isn't ready yet.";
        QTest::newRow("404") << Reply::empty(404) << "Report not found.";
        // The server's text is trimmed and set below the status line after a blank line; a body of
        // nothing but white space, as in the next row, leaves the status line alone.
        QTest::newRow("500 padded") << Reply::text("  Oops \n", 500) << "Couldn't load report (HTTP 500).\n\nOops";
        QTest::newRow("500 blank") << Reply::text(" \n\t ", 500) << "Couldn't load report (HTTP 500).";
        // A long body is cut to 400 whole characters. Cut by UTF-16 units, 400 would leave just
        // 200 of these emoji.
        QTest::newRow("500 of 450 emoji")
            << Reply::text(emojis(450).toUtf8(), 500) << "Couldn't load report (HTTP 500).\n\n" + emojis(400);
        QTest::newRow("markup body") << Reply::text("<img src=\"file:///etc/passwd\">", 502)
                                     << "Couldn't load report (HTTP 502).\n\n<img src=\"file:///etc/passwd\">";
        // The download itself succeeds here; the failure comes from parsing the bytes, so it has
        // its own message.
        QTest::newRow("not a pdf") << Reply::text("hello, not a PDF", 200) << "Couldn't render this PDF.";
    }
    void failures()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        Sheet s;
        s.open({reply});
        // Waits for any end of the loading, so a wrongly loaded sheet fails at once on the state
        // below and not by timeout.
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), 15000);
        QCOMPARE(s.sheet->loadState(), State::failed);
        QCOMPARE(s.sheet->message(), message);
        auto *label = s.sheet->findChild<QLabel *>("messageLabel");
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->isVisible());
        QVERIFY(s.sheet->retryButton()->isVisible());
        QVERIFY(!s.sheet->saveButton()->isEnabled());
    }

    // The token refresh succeeds, yet the download is answered with 401 again. Two requests in all
    // show that the sheet's download is repeated once after the refresh and then given up, with no
    // endless loop.
    void sessionExpired()
    {
        Sheet s;
        s.cloud.server.script("POST", "/auth/refresh", {refreshOk()});
        s.open({Reply::empty(401)});
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), 15000);
        QCOMPARE(s.sheet->message(), "Session expired. Please log in again.");
        QCOMPARE(s.cloud.server.count("GET", downloadPath(s.report)), 2);
    }

    void transportError()
    {
        Sheet s;
        s.cloud.server.stop();
        // A separate client aimed at a port where no server is expected, so the request fails
        // before there is any HTTP status.
        CloudClient unreachable(QUrl("http://127.0.0.1:1"));
        unreachable.setTokens("acc", "ref", 3600);
        ReportPreviewSheet sheet(s.report, unreachable);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.loadState() != State::loading, 15000);
        QVERIFY(sheet.message().startsWith("Couldn't load report: "));
        // The reason after the prefix comes from the network layer and can vary, so the test asks
        // just that there is one.
        QVERIFY(sheet.message().size() > QString("Couldn't load report: ").size());
    }

    void retryDownloadsAgain()
    {
        Sheet s;
        // The replies are used in order: the first load gets the 503, the retry gets the PDF after
        // a delay that leaves time to see the loading state again.
        s.open({Reply::text("down", 503), Reply::text(demoPdf(), 200).after(300ms)});
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), 15000);
        QCOMPARE(s.sheet->loadState(), State::failed);
        QTest::mouseClick(s.sheet->retryButton(), Qt::LeftButton);
        QCOMPARE(s.sheet->loadState(), State::loading);
        QTRY_COMPARE_WITH_TIMEOUT(s.sheet->loadState(), State::loaded, 15000);
        QCOMPARE(s.cloud.server.count("GET", downloadPath(s.report)), 2);
    }

    void saveAsWritesTheServedBytes()
    {
        SavePanelStub panel;
        QTemporaryDir dir;
        panel.answer = dir.filePath("out.pdf");
        Sheet s;
        const QByteArray pdf = demoPdf();
        s.openLoaded(QString("a/b"), pdf);
        QTest::mouseClick(s.sheet->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(panel.proposed.size(), 1);
        QTRY_VERIFY(QFile::exists(*panel.answer));
        // The slash of "a/b" becomes an underscore, since in a file name it would point into a
        // folder.
        QCOMPARE(panel.proposed, QStringList({"a_b-report.pdf"}));
        QFile f(*panel.answer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), pdf);
        // Still one request after saving: the sheet writes the bytes it already holds and doesn't
        // download them again.
        QCOMPARE(s.cloud.server.count("GET", downloadPath(s.report)), 1);
        QCOMPARE(s.sheet->loadState(), State::loaded);
    }

    // A hostile sample name proposes a plain name, and a path chosen without
    // ".pdf" is saved with it.
    void saveAsHostileNameAndBarePath()
    {
        SavePanelStub panel;
        QTemporaryDir dir;
        // A path with no extension, to see ".pdf" added to it.
        panel.answer = dir.filePath("chosen");
        Sheet s;
        s.openLoaded(QString("Q\".bash_login\"Q"));
        s.sheet->saveAs();
        QTRY_VERIFY(QFile::exists(dir.filePath("chosen.pdf")));
        // Each quote turns into an underscore, so Q".bash_login"Q gives Q_.bash_login_Q; the dot
        // stays because it isn't in front.
        QCOMPARE(panel.proposed, QStringList({"Q_.bash_login_Q-report.pdf"}));
        QVERIFY(!QFile::exists(dir.filePath("chosen")));
    }

    void saveCancelledOrFailed()
    {
        SavePanelStub panel;
        Sheet s;
        s.openLoaded(std::nullopt);
        // The stub has no answer yet, which counts as a cancel: the name is proposed, and the
        // sheet stays loaded without a message.
        s.sheet->saveAs(); // cancelled
        QTRY_COMPARE(panel.proposed, QStringList({"report-report.pdf"}));
        QCOMPARE(s.sheet->loadState(), State::loaded);

        QTemporaryDir dir;
        // An ordinary file takes the name "folder", so a path below it can't be created. This
        // fails whatever permissions the test runs with.
        QFile blocker(dir.filePath("folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        panel.answer = dir.filePath("folder/out.pdf");
        s.sheet->saveAs();
        // Unlike a cancel, a failed write moves the sheet to its failed state, where the message
        // is shown.
        QTRY_COMPARE(s.sheet->loadState(), State::failed);
        QVERIFY(s.sheet->message().startsWith("Couldn't save the PDF: "));
        // Just the blocking file remains, so no partial or temporary file was left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList({"folder"}));
    }

    void closingWhileLoadingAbortsTheDownload()
    {
        Sheet s;
        // Eight seconds is longer than the three allowed below for the reply to vanish, so its
        // disappearance means an abort and not a finished download.
        s.open({Reply::text(demoPdf(), 200).after(8s)});
        QTRY_COMPARE(s.cloud.server.count("GET", downloadPath(s.report)), 1);
        QNetworkAccessManager *manager = s.cloud.client.session().manager();
        // Running replies are looked up as children of the network manager; seeing one first keeps
        // the later check for none from passing too early.
        QTRY_VERIFY(!manager->findChildren<QNetworkReply *>().isEmpty());
        QTest::mouseClick(s.sheet->closeButton(), Qt::LeftButton);
        QVERIFY(!s.sheet->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(manager->findChildren<QNetworkReply *>().isEmpty(), 3000);
        // The abort isn't reported as a failure: the closed sheet keeps the state it had.
        QCOMPARE(s.sheet->loadState(), State::loading);
    }

    // On a window of 1280 x 800 the sheet's 837 px do not fit: it lies inside
    // the window, "Save As…" in reach, and the PDF scrolls in less height.
    void fitsItsWindow_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("least, 1100x500") << QSize(1100, 500);
    }
    void fitsItsWindow()
    {
        QFETCH(QSize, windowSize);
        Cloud cloud;
        const Report report = viewstest::report("READY");
        cloud.server.script("GET", downloadPath(report), {Reply::text(demoPdf(), 200)});
        QWidget window;
        window.resize(windowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Allocated on the heap because its parent, the window, owns it, and because it may delete
        // itself on closing.
        auto *sheet = new ReportPreviewSheet(report, cloud.client, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // open() is modal to the window but returns at once, so the test can go on; exec() would
        // block here.
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_COMPARE_WITH_TIMEOUT(sheet->loadState(), State::loaded, 15000);
        // An empty string means that the sheet fits; otherwise the text says what is off. The wait
        // allows for late resizing.
        QTRY_COMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        // Header and footer stay in view; the content gives way.
        const QRect save(sheet->saveButton()->mapTo(sheet, QPoint()), sheet->saveButton()->size());
        QVERIFY(sheet->rect().contains(save));
        // Both window sizes are wide enough for the ideal width, so just the height has to shrink.
        QCOMPARE(sheet->findChild<QStackedWidget *>("contentArea")->width(), ReportPreviewSheet::contentIdeal.width());
        QVERIFY(sheet->findChild<QStackedWidget *>("contentArea")->height() < ReportPreviewSheet::contentIdeal.height());
        // The image is written just when the variable names a directory to put it in.
        if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
            sheet->grab().save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") + "/report-sheet-in-window.png");
        sheet->reject();
    }
};

KESTRINE_TEST(ReportPreviewSheetTest)
#include "tst_ReportPreviewSheet.moc"
