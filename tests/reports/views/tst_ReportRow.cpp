/*
 * Checks one row of the report list as a widget by itself: its texts and buttons for each status
 * and scope, its confirmations, and the download it runs and saves. The Row helper pairs the
 * widget with a scripted server; signals to the surrounding screen are caught with QSignalSpy,
 * since the row only asks for a preview, share, delete or leave. Downloads run from the click
 * through the server's reply to the stubbed save panel, and isSaving() tells when that chain has
 * ended.
 */
#include "TestMain.h"
#include "ViewsFixture.h"

#include "reports/views/LabeledActionButton.h"
#include "reports/views/ReportRow.h"
#include "reports/views/ReportStyle.h"

#include "ui/Appearance.h"
#include "ui/HoverableIconButton.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "core/Text.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using backend::Reply;
using namespace viewstest;

// Lets ReportScope be a column of test data, which is stored in a QVariant. The macro has to stand
// outside any namespace and before the first use.
Q_DECLARE_METATYPE(ReportScope)

namespace {

QString downloadPath(const Report &r) { return "/reports/" + lower(r.reportId) + "/download"; }

// The row is declared after the cloud and destroyed before it, so its client stays valid. A test
// may also reset the row early while the server goes on answering.
struct Row {
    Cloud cloud;
    std::unique_ptr<ReportRow> row;
    void show(const Report &report, ReportScope scope = ReportScope::owned)
    {
        row = std::make_unique<ReportRow>(report, scope, cloud.client);
        // The height follows the size hint, so that rows with extra lines for owner or error are
        // shown in full.
        row->resize(640, row->sizeHint().height());
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row.get()));
    }
};

// A point of the row outside every button.
QPoint emptySpot(const ReportRow &row) { return {row.width() / 2, row.height() - 4}; }

} // namespace

class ReportRowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ui::applyAppearance(false); }

    // For one's own reports, deleting is possible just when the status is READY or FAILED. Leaving
    // a share is possible at any status listed here, as the pending shared row shows.
    void statusByScope_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<ReportScope>("scope");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<bool>("downloadEnabled");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<bool>("removeEnabled");
        QTest::addColumn<QStringList>("lines");
        const QStringList none;
        const QStringList owner{"Shared by " + core::isolatedName(u"ana")};
        QTest::newRow("ready owned") << "READY" << ReportScope::owned << "" << true << "Delete report" << true << none;
        QTest::newRow("pending owned") << "PENDING" << ReportScope::owned << "Pending" << false << "Delete report"
                                       << false << none;
        QTest::newRow("rendering owned") << "RENDERING" << ReportScope::owned << "Rendering\u2026" << false
                                         << "Delete report" << false << none;
        QTest::newRow("failed owned") << "FAILED" << ReportScope::owned << "Failed" << false << "Delete report" << true
                                      << QStringList{"\u26A0 No SV table"};
        // A status the app doesn't know is shown in title case by words parted by spaces, so the
        // underscore stays and "ARCHIVED_by admin" reads "Archived_by Admin". Neither download nor
        // delete is offered for it.
        QTest::newRow("unknown owned") << "ARCHIVED_by admin" << ReportScope::owned << "Archived_by Admin" << false
                                       << "Delete report" << false << none;
        QTest::newRow("ready shared") << "READY" << ReportScope::shared << "" << true << "Leave share" << true << owner;
        QTest::newRow("pending shared") << "PENDING" << ReportScope::shared << "Pending" << false << "Leave share"
                                        << true << owner;
        // The order counts: the owner's line stands above the error line.
        QTest::newRow("failed shared") << "FAILED" << ReportScope::shared << "Failed" << false << "Leave share" << true
                                       << QStringList{"Shared by " + core::isolatedName(u"ana"), "\u26A0 No SV table"};
        // The scope "all" offers leaving as a shared row does, but shows neither the owner's line
        // nor a share button.
        QTest::newRow("ready all") << "READY" << ReportScope::all << "" << true << "Leave share" << true << none;
    }
    void statusByScope()
    {
        QFETCH(QString, status);
        QFETCH(ReportScope, scope);
        QFETCH(QString, pill);
        QFETCH(bool, downloadEnabled);
        QFETCH(QString, remove);
        QFETCH(bool, removeEnabled);
        QFETCH(QStringList, lines);
        // Owner and error are set for each status, so the test also sees them left out where they
        // don't apply, as in a READY row of one's own.
        Report r = report(status);
        r.ownerUsername = "ana";
        r.errorMessage = "No SV table";
        Row row;
        row.show(r, scope);
        // The pill column is empty for READY, so there is no title to compare.
        if (status != "READY")
            QCOMPARE(ReportStyle::pillTitle(status), pill);
        QVERIFY(row.row->goToSampleButton()->isEnabled());
        QCOMPARE(row.row->downloadButton()->isEnabled(), downloadEnabled);
        QCOMPARE(row.row->removeButton()->label(), remove);
        QCOMPARE(row.row->removeButton()->isEnabled(), removeEnabled);
        QCOMPARE(row.row->shareButton() != nullptr, scope == ReportScope::owned);
        QCOMPARE(row.row->extraLines(), lines);
        QCOMPARE(row.row->removeButton()->opacity(),
                 removeEnabled ? LabeledActionButton::restingOpacity : LabeledActionButton::disabledOpacity);
    }

    void emptyOrMissingTexts()
    {
        Report r = report("FAILED", std::optional<QString>());
        // An error message that is present but empty must not add a line holding just the warning
        // sign.
        r.errorMessage = "";
        Row row;
        row.show(r);
        QCOMPARE(row.row->extraLines(), QStringList());
        // An absent name and an empty one differ: the first falls back to "Sample", the second is
        // quoted as it is. The leave question likewise names "this sample" only when the name is
        // absent.
        QCOMPARE(ReportRow::deleteTitle(std::nullopt), "Delete \"Sample\" report?");
        QCOMPARE(ReportRow::deleteTitle(QString()), "Delete \"\" report?");
        QCOMPARE(ReportRow::leaveTitle(std::nullopt), "Remove your access to this sample?");
        QCOMPARE(ReportRow::leaveTitle(QString("")), "Remove your access to ?");
    }

    void pillColours()
    {
        const QPalette light = ui::lightPalette();
        QCOMPARE(ReportStyle::pillColor("PENDING", light), ui::Color::chipAmber());
        QCOMPARE(ReportStyle::pillColor("RENDERING", light), ui::Color::chipAmber());
        QCOMPARE(ReportStyle::pillColor("FAILED", light), ReportStyle::systemRed(light));
        // Status colours match exact upper case. In lower case "pending" gets the neutral colour,
        // although its title still comes out as "Pending".
        QCOMPARE(ReportStyle::pillColor("pending", light), ui::secondaryLabel(light));
        QCOMPARE(ReportStyle::pillTitle("pending"), "Pending");
    }

    void relativeTimes_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fraction") << "2024-05-01T10:20:30.123Z" << "2 hr. ago";
        QTest::newRow("no fraction") << "2024-05-01T10:20:30Z" << "2 hr. ago";
        // Text that isn't a full date and time is shown unchanged instead of being guessed at.
        QTest::newRow("date only") << "2024-05-01" << "2024-05-01";
        QTest::newRow("garbage") << "yesterday" << "yesterday";
    }
    void relativeTimes()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, shown);
        // A fixed time makes the result repeatable. From 10:20:30.123 to 12:20:31 is two hours and
        // 0.877 seconds, which still reads "2 hr. ago".
        const QDateTime now = QDateTime::fromString("2024-05-01T12:20:31Z", Qt::ISODate);
        QCOMPARE(ReportRow::relativeCreatedAt(createdAt, now), shown);
    }

    void clicksPreviewReadyRowsOnly()
    {
        Row ready;
        ready.show(report("READY"));
        QSignalSpy preview(ready.row.get(), &ReportRow::previewRequested);
        QSignalSpy goTo(ready.row.get(), &ReportRow::goToSampleRequested);
        // Clicks the row itself, away from its buttons, where a READY report opens its preview.
        QTest::mouseClick(ready.row.get(), Qt::LeftButton, {}, emptySpot(*ready.row));
        QCOMPARE(preview.count(), 1);
        QTest::mouseClick(ready.row->goToSampleButton(), Qt::LeftButton);
        QCOMPARE(goTo.count(), 1);
        // Still one preview: a click on a button inside the row must not count as a click on the
        // row too.
        QCOMPARE(preview.count(), 1);

        Row pending;
        pending.show(report("PENDING"));
        QSignalSpy none(pending.row.get(), &ReportRow::previewRequested);
        QTest::mouseClick(pending.row.get(), Qt::LeftButton, {}, emptySpot(*pending.row));
        // The signal is emitted during the click, so a count of zero can be read right away
        // without a wait.
        QCOMPARE(none.count(), 0);
    }

    void shareButton()
    {
        Row row;
        row.show(report("READY"));
        QSignalSpy share(row.row.get(), &ReportRow::shareRequested);
        QCOMPARE(row.row->shareButton()->toolTip(), "Share sample");
        QTest::mouseClick(row.row->shareButton(), Qt::LeftButton);
        QCOMPARE(share.count(), 1);
    }

    // The name holds markup on purpose, and the expected titles contain it letter for letter.
    void confirmationsShowNamesLiterally_data()
    {
        QTest::addColumn<ReportScope>("scope");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("informative");
        QTest::newRow("delete") << ReportScope::owned << "Delete \"" + core::isolatedName(u"<b>S</b>") + "\" report?"
                                << "This action cannot be undone.";
        QTest::newRow("leave") << ReportScope::shared << "Remove your access to " + core::isolatedName(u"<b>S</b>") + "?"
                               << "This won't delete the sample or reports.";
    }
    void confirmationsShowNamesLiterally()
    {
        QFETCH(ReportScope, scope);
        QFETCH(QString, title);
        QFETCH(QString, informative);
        Row row;
        row.show(report("READY", QString("<b>S</b>")), scope);
        QSignalSpy deleted(row.row.get(), &ReportRow::deleteRequested);
        QSignalSpy left(row.row.get(), &ReportRow::leaveRequested);
        // Picks the signal that the scope should send; the sums of both counts further down make
        // sure that the other one stays silent.
        QSignalSpy &confirmed = scope == ReportScope::owned ? deleted : left;

        // Cancel first: nothing is asked of the screen.
        QTest::mouseClick(row.row->removeButton(), Qt::LeftButton);
        QPointer<QMessageBox> box = row.row->confirmation();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), title);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->informativeText(), informative);
        box->button(QMessageBox::Cancel)->click();
        // The box deletes itself after closing, which clears the QPointer. The second click below
        // therefore has to open a new one.
        QTRY_VERIFY(!box);
        QCOMPARE(deleted.count() + left.count(), 0);

        QTest::mouseClick(row.row->removeButton(), Qt::LeftButton);
        box = row.row->confirmation();
        QVERIFY(box);
        // The button is found by object name, so the test doesn't depend on its label, which
        // differs between deleting and leaving.
        auto *confirm = box->findChild<QPushButton *>("confirmButton");
        QCOMPARE(box->buttonRole(confirm), QMessageBox::DestructiveRole);
        confirm->click();
        QCOMPARE(confirmed.count(), 1);
        // Together with the line above: the right signal once, the other not at all.
        QCOMPARE(deleted.count() + left.count(), 1);
    }

    // What a failed download says in the row. A 409 uses the server's message when there is one
    // and a fixed text when there is not.
    void downloadFailures_data()
    {
        QTest::addColumn<std::vector<Reply>>("replies");
        QTest::addColumn<QString>("error");
        QTest::newRow("409 with message") << std::vector<Reply>{Reply::json(R"({"error_message":"Rendering."})", 409)}
                                          << "Rendering.";
        QTest::newRow("409 without") << std::vector<Reply>{Reply::json(R"({"status":"PENDING"})", 409)}
                                     << "This report isn't ready yet.";
        QTest::newRow("404") << std::vector<Reply>{Reply::empty(404)} << "Report not found.";
        // A single 401 is scripted, and it has to answer both the first try and the one after the
        // token refresh.
        QTest::newRow("401 twice") << std::vector<Reply>{Reply::empty(401)} << "Session expired. Please log in again.";
        // The body of a 500 isn't shown in the row, just the status in the error text.
        QTest::newRow("500") << std::vector<Reply>{Reply::text("<b>boom</b>", 500)}
                             << "Couldn't save the PDF: The operation couldn't be completed (server status 500).";
    }
    void downloadFailures()
    {
        QFETCH(std::vector<Reply>, replies);
        QFETCH(QString, error);
        SavePanelStub panel;
        Row row;
        const Report r = report("READY");
        // Scripted for all data rows, although the refresh matters just for the one with 401.
        row.cloud.server.script("POST", "/auth/refresh", {refreshOk()});
        row.cloud.server.script("GET", downloadPath(r), replies);
        row.show(r);
        QTest::mouseClick(row.row->downloadButton(), Qt::LeftButton);
        // Checked straight after the click: the button is disabled at once, so a second click
        // can't start a second download.
        QVERIFY(row.row->isSaving());
        QVERIFY(!row.row->downloadButton()->isEnabled());
        QVERIFY(row.row->downloadButton()->showsSpinner());
        QTRY_VERIFY_WITH_TIMEOUT(!row.row->isSaving(), 15000);
        QCOMPARE(row.row->saveError(), std::optional<QString>(error));
        // The error is the last of the extra lines, below an owner's or report's own line if there
        // is one.
        QCOMPARE(row.row->extraLines().constLast(), error);
        QVERIFY(row.row->downloadButton()->isEnabled());
        QVERIFY(!row.row->downloadButton()->showsSpinner());
        // The save panel isn't opened until the bytes are there, so a failed download asks the
        // user nothing.
        QCOMPARE(panel.proposed, QStringList());

        // The next click clears the error.
        row.cloud.server.script("GET", downloadPath(r), {Reply::text("%PDF", 200).after(300ms)});
        QTest::mouseClick(row.row->downloadButton(), Qt::LeftButton);
        // The old error goes at the click and not when the new reply comes, which is delayed so
        // that this can be seen.
        QCOMPARE(row.row->saveError(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!row.row->isSaving(), 15000);
    }

    void downloadSavesOrIsCancelled_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("absent") << std::optional<QString>() << "report-report.pdf";
        // For the file name an empty sample name counts as absent, unlike in the titles, where it
        // stays empty.
        QTest::newRow("empty") << std::optional<QString>("") << "report-report.pdf";
        QTest::newRow("slash") << std::optional<QString>("a/b") << "a_b-report.pdf";
        QTest::newRow("plain") << std::optional<QString>("K562") << "K562-report.pdf";
        QTest::newRow("quoted hidden file") << std::optional<QString>("Q\".bash_login\"Q")
                                            << "Q_.bash_login_Q-report.pdf";
        // A name that cleans to nothing leaves no "-report.pdf" stub.
        QTest::newRow("dots") << std::optional<QString>("..") << "report.pdf";
        QTest::newRow("spaces") << std::optional<QString>("   ") << "report.pdf";
        QTest::newRow("dots and spaces") << std::optional<QString>(" . . ") << "report.pdf";
        // Leading dots are dropped, so the saved file isn't hidden on Unix systems; the rest of
        // the name stays.
        QTest::newRow("leading dots") << std::optional<QString>("..K562") << "K562-report.pdf";
    }
    void downloadSavesOrIsCancelled()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, proposed);
        SavePanelStub panel;
        Row row;
        const Report r = report("READY", name);
        row.cloud.server.script("GET", downloadPath(r), {Reply::text("%PDF-1.4 bytes", 200)});
        row.show(r);

        row.row->downloadReport(); // cancelled: no file, no error
        QTRY_VERIFY_WITH_TIMEOUT(!row.row->isSaving(), 15000);
        QCOMPARE(panel.proposed, QStringList({proposed}));
        QCOMPARE(row.row->saveError(), std::nullopt);

        QTemporaryDir dir;
        // The panel now returns a path, so the same download, served again from the one script,
        // ends in a file.
        panel.answer = dir.filePath("chosen.pdf");
        row.row->downloadReport();
        QTRY_VERIFY_WITH_TIMEOUT(!row.row->isSaving(), 15000);
        QFile f(*panel.answer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte: the row stores what the server sent and doesn't check that it is
        // a complete PDF.
        QCOMPARE(f.readAll(), QByteArray("%PDF-1.4 bytes"));
        QCOMPARE(row.row->saveError(), std::nullopt);
    }

    void failedWriteLeavesNoFile()
    {
        SavePanelStub panel;
        QTemporaryDir dir;
        // A file in the place of the folder makes the write fail after a download that succeeded.
        QFile blocker(dir.filePath("folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        panel.answer = dir.filePath("folder/chosen.pdf");
        Row row;
        const Report r = report("READY");
        row.cloud.server.script("GET", downloadPath(r), {Reply::text("%PDF-1.4 bytes", 200)});
        row.show(r);
        row.row->downloadReport();
        QTRY_VERIFY_WITH_TIMEOUT(!row.row->isSaving(), 15000);
        QVERIFY(row.row->saveError());
        QVERIFY(row.row->saveError()->startsWith("Couldn't save the PDF: "));
        // The blocking file is still the single entry, so the failed save left nothing half
        // written.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList({"folder"}));
    }

    // The bytes arrive after the row has gone: the save is still offered.
    void rowGoneBeforeTheBytes()
    {
        SavePanelStub panel;
        QTemporaryDir dir;
        panel.answer = dir.filePath("late.pdf");
        Row row;
        const Report r = report("READY");
        row.cloud.server.script("GET", downloadPath(r), {Reply::text("%PDF late", 200).after(500ms)});
        row.show(r);
        row.row->downloadReport();
        // The request must have reached the server before the row is destroyed; the delayed reply
        // then arrives with no row left.
        QTRY_COMPARE(row.cloud.server.count("GET", downloadPath(r)), 1);
        row.row.reset();
        // The file is the one sign of success left, since the row that could report its state is
        // gone.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(*panel.answer), 15000);
        QCOMPARE(panel.proposed, QStringList({"K562-report.pdf"}));
    }

    void hoverOpacity()
    {
        Row row;
        // A pending report gives both kinds of button in one row: downloading is disabled, going
        // to the sample is not.
        row.show(report("PENDING"));
        LabeledActionButton *disabled = row.row->downloadButton();
        LabeledActionButton *enabled = row.row->goToSampleButton();
        // The pointer starts on the other button, so that moving to the enabled one is a real
        // entry whatever its position was before.
        QTest::mouseMove(disabled, disabled->rect().center());
        QTest::mouseMove(enabled, enabled->rect().center());
        QTRY_VERIFY(enabled->isHovering());
        QTRY_COMPARE(enabled->opacity(), LabeledActionButton::hoveredOpacity);
        QTest::mouseMove(disabled, disabled->rect().center());
        QTRY_VERIFY(!enabled->isHovering());
        QTRY_COMPARE(enabled->opacity(), LabeledActionButton::restingOpacity);
        // A disabled button takes no hover state and keeps its faint opacity, while the row around
        // it still counts as hovered.
        QVERIFY(!disabled->isHovering());
        QCOMPARE(disabled->opacity(), LabeledActionButton::disabledOpacity);
        QVERIFY(row.row->isHovered());
        QCOMPARE(enabled->toolTip(), "Go to sample");
    }

    // In place: same report and time change nothing; a new status repaints.
    void setReportInPlace()
    {
        // The time is passed in, so the relative text changes just when the test says so.
        const QDateTime now = QDateTime::fromString("2025-11-03T12:00:00Z", Qt::ISODate);
        Cloud cloud;
        Report r = report("RENDERING");
        ReportRow row(r, ReportScope::owned, cloud.client, nullptr, now);
        // The return value tells whether anything shown has changed; here status, scope and time
        // are all the same.
        QVERIFY(!row.setReport(r, ReportScope::owned, now));
        // The same report an hour later counts as a change, because the text for its age is a
        // different one.
        QVERIFY(row.setReport(r, ReportScope::owned, now.addSecs(3600)));
        r.status = "READY";
        QVERIFY(row.setReport(r, ReportScope::owned, now.addSecs(3600)));
        QVERIFY(row.downloadButton()->isEnabled());
        // A new scope alone is enough: the share button goes and the remove button turns from
        // deleting to leaving, in the same widget.
        QVERIFY(row.setReport(r, ReportScope::shared, now.addSecs(3600)));
        QVERIFY(!row.shareButton());
        QCOMPARE(row.removeButton()->label(), "Leave share");
    }

    void screenshots()
    {
        Row row;
        // A long name and an error line show how the layout copes with more text than usual.
        Report r = report("FAILED", QString("K562 with a long name"));
        r.errorMessage = "Template rendering failed: no SV table";
        row.show(r);
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            QCoreApplication::processEvents();
            row.row->grab().save(QDir::temp().filePath(dark ? "row-dark.png" : "row-light.png"));
        }
    }
};

KESTRINE_TEST(ReportRowTest)
#include "tst_ReportRow.moc"
