/*
 * Checks the BEDPE export of the structural-variant table in two ways: as text returned by
 * bedpeText, and as a file written by saveSVTable through a file dialog on a shown window. The
 * text tests compare with a golden resource or count tab-separated fields; the saving tests look
 * at the file's bytes or the folder's entries afterwards. A saving test first queues what it will
 * do to the dialog and then calls save, because the queued action waits in the event loop for the
 * dialog to become the active modal widget. The window, temporary folder and in-memory settings
 * come from one Saving object per test.
 */
#include "TestMain.h"

#include "dashboard/BedpeExport.h"
#include "core/Settings.h"
#include "dashboard/VariantRows.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Gives an empty array both for an empty file and for one that can't be opened, so a caller that
// must tell them apart needs a check of its own.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Four SV rows that cover every column rule: an override with its delivered
// values, leading zeros and a plus sign, a decimal point, missing columns,
// escaping in notes and user name, a chosen annotation, highlighted and hidden.
struct Fixture {
    QList<TableRow> rows;
    SVAnnotations annotations;
    VariantEdits edits;

    Fixture()
    {
        // Positions come as integers and as text, so both kinds pass through the export. The
        // second row spells its type column svtype where the first and last use SVTYPE, and the
        // last one's SVTYPE is present but empty.
        const QList<TableRow> data{
            TableRow{{"chrom1", "chr1"}, {"start1", qint64(1000)}, {"end1", qint64(2000)}, {"strand1", "+"},
                     {"chrom2", "chr1"}, {"start2", qint64(5000)}, {"end2", qint64(6000)}, {"strand2", "-"},
                     {"SVTYPE", "DEL"}, {"PE_SUPPORT", qint64(42)}, {"score", qint64(99)}},
            TableRow{{"chrom1", "chr9"}, {"start1", "007"}, {"end1", "+130714000"}, {"strand1", "-"},
                     {"chrom2", "chr22"}, {"start2", "12.5"}, {"end2", "1,000"}, {"strand2", "+"},
                     {"svtype", "BND"}, {"PE_SUPPORT", ""}},
            TableRow{{"chrom2", "chr3"}, {"start2", qint64(10)}},
            TableRow{{"chrom1", "chrX"}, {"start1", qint64(1)}, {"end1", qint64(2)}, {"chrom2", "chrX"},
                     {"start2", qint64(3)}, {"end2", qint64(4)}, {"SVTYPE", ""}, {"PE_SUPPORT", 3.5}},
        };
        // Chromosomes and orientations repeat the delivered ones, while the positions are
        // midpoints: 1500 lies halfway between 1000 and 2000, and 5500 halfway between 5000 and
        // 6000.
        VariantEdit moved;
        moved.variantKey = "svs:0";
        moved.chrom1Override = "chr1";
        moved.pos1Override = 1500;
        moved.orientation1Override = "+";
        moved.chrom2Override = "chr1";
        moved.pos2Override = 5500;
        moved.orientation2Override = "-";
        moved.isHighlighted = true;
        moved.isHidden = true;
        // Once the C++ escapes are resolved the note holds two double quotes, one backslash and a
        // line feed.
        moved.notes = "say \"hi\"\\ now\nnext line";
        moved.editedByUsername = "ana \"the\" curator";
        moved.editedAt = "2026-01-02T03:04:05Z";
        edits.insert(moved.variantKey, moved);
        VariantEdit hidden;
        hidden.variantKey = "svs:1";
        hidden.isHidden = true;
        edits.insert(hidden.variantKey, hidden);
        // An edit with a user name but no notes, time or override.
        VariantEdit signedOnly;
        signedOnly.variantKey = "svs:3";
        signedOnly.editedByUsername = "ben";
        edits.insert(signedOnly.variantKey, signedOnly);

        SVAnnotation chosen;
        chosen.variantKey = "svs:1";
        chosen.chosen = ChosenKnownSV{QUuid::createUuid(), "BCR-ABL1 fusion", "BCR", "ABL1", {}, "COSMIC", "exact", "+"};
        annotations.insert(chosen.variantKey, chosen);
        SVAnnotation empty; // a result without a pick: unannotated
        empty.variantKey = "svs:0";
        annotations.insert(empty.variantKey, empty);

        // The edits must be complete by now, because the rows are built from them. A key such as
        // "svs:1" names a row by its zero-based place in data, so reordering data would attach the
        // edits and annotations to other rows.
        rows = curatedSvRows(data, edits);
    }
};

// Does `act` to the file dialog once it is up, from a queued timer.
void onSaveDialog(std::function<void(QFileDialog *)> act)
{
    // The timer fires once the caller gets back to an event loop, so save can be called after
    // this. If no dialog turns up in time, QTRY_VERIFY leaves the lambda and act is not run.
    QTimer::singleShot(0, [act = std::move(act)] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        act(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
    });
}

// Relies on the child widgets of Qt's own file dialog; a native dialog would have no button box to
// find.
void clickSave(QFileDialog *dialog) { dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click(); }

// Clicks the file dialog's accept button for path.
void acceptSaveDialog(const QString &path)
{
    // The path is captured by value because the lambda runs after this function has returned.
    onSaveDialog([path](QFileDialog *dialog) {
        dialog->selectFile(path);
        clickSave(dialog);
    });
}

// The fixture's table saved from a shown window, into an empty folder; the
// folder the dialog remembers stays in memory.
struct Saving {
    const Fixture f;
    QTemporaryDir dir;
    QWidget window;
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    Saving()
    {
        // The settings are registered by address, so this object has to stay where it is for as
        // long as the dialog may use them.
        core::Settings::setInstance(&settings);
        window.show();
    }
    // Runs before the members are destroyed, so the global pointer is cleared while settings still
    // exists.
    ~Saving() { core::Settings::setInstance(nullptr); }
    // Returns while the dialog is still open, which is why the tests follow it with QTRY checks.
    void save(const QString &sampleName) { BedpeExport::saveSVTable(&window, sampleName, f.rows, f.annotations, f.edits); }
};

} // namespace

class BedpeExportTest : public QObject {
    Q_OBJECT

private slots:
    void goldenFile()
    {
        const Fixture f;
        const QString text = BedpeExport::bedpeText(f.rows, f.annotations, f.edits);
        const QByteArray golden = readFile(QStringLiteral(":/dashboard/golden.bedpe"));
        // A resource that can't be opened reads as empty; this reports it here rather than as a
        // difference in content.
        QVERIFY(!golden.isEmpty());
        QCOMPARE(text.toUtf8(), golden);
    }

    void emptyTableIsTheHeaderAlone()
    {
        QCOMPARE(BedpeExport::bedpeText({}, {}, {}),
                 "#chrom1\tstart1\tstop1\tchrom2\tstart2\tstop2\tname\tscore\tstrand1\tstrand2\tannotation\tstatus\t"
                 "curation_summary\n");
        // The thirteen names of the header line above; hostileTextKeepsThirteenFields splits its
        // lines against the same number.
        QCOMPARE(BedpeExport::headerFields().size(), 13);
    }

    void hostileTextKeepsThirteenFields()
    {
        // A tab would add a field, and a line feed or carriage return would start a new line.
        const QString bad = QStringLiteral("a\tb\nc\rd");
        TableRow row;
        for (const char *key : {"chrom1", "start1", "end1", "chrom2", "start2", "end2", "strand1", "strand2",
                                "SVTYPE", "PE_SUPPORT"})
            row.insert(key, bad);
        VariantEdit edit;
        edit.variantKey = "svs:0";
        edit.notes = bad;
        edit.editedByUsername = bad;
        edit.editedAt = bad;
        edit.chrom1Override = bad;
        SVAnnotation annotation;
        annotation.chosen = ChosenKnownSV{QUuid(), bad, std::nullopt, std::nullopt, {}, "", "", ""};
        // Two equal rows, but the edit and the annotation belong to svs:0 alone, so the second
        // line shows the delivered cells without curation.
        QList<TableRow> rows = curatedSvRows({row, row}, {});
        rows[0].insert("__orig_chrom1", bad);
        rows[0].insert("__orig_chrom2", bad);
        const QString text = BedpeExport::bedpeText(rows, {{"svs:0", annotation}}, {{"svs:0", edit}});
        QVERIFY(!text.contains(u'\r'));
        const QStringList lines = text.split(u'\n');
        QCOMPARE(lines.size(), 4); // header, two rows, the empty text after the last line feed
        QCOMPARE(lines.last(), "");
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lines[i].split(u'\t').size(), 13);
        // The tab, line feed and carriage return have each become one space, so the chromosome and
        // the start both read "a b c d" and the tab after them is a real separator.
        QVERIFY(lines[1].startsWith("a b c d\ta b c d\t"));
    }

    void suggestedNames()
    {
        QCOMPARE(BedpeExport::suggestedFileName("Patient 7"), "Patient 7.bedpe");
        QCOMPARE(BedpeExport::suggestedFileName("../x"), "_x.bedpe");
        // The null character is added as a QChar because a plain string literal would end at it.
        QCOMPARE(BedpeExport::suggestedFileName(QString("a") + QChar(0) + "b"), "a_b.bedpe");
    }

    void saveWritesTheExactBytes()
    {
        Saving s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QString suggested;
        // The proposed name has to be read before the path is chosen, since selectFile replaces
        // the text in the name field.
        onSaveDialog([&suggested](QFileDialog *dialog) {
            suggested = dialog->findChild<QLineEdit *>("fileNameEdit")->text();
        });
        acceptSaveDialog(s.dir.filePath("export")); // no extension typed: the default suffix is added
        s.save("sample/1");
        QTRY_VERIFY(QFile::exists(s.dir.filePath("export.bedpe")));
        QCOMPARE(suggested, "sample_1.bedpe");
        // The expected bytes come from bedpeText itself, so this covers the writing and the
        // encoding; the content is held by goldenFile.
        QCOMPARE(readFile(s.dir.filePath("export.bedpe")),
                 BedpeExport::bedpeText(s.f.rows, s.f.annotations, s.f.edits).toUtf8());
        // Waits for the dialog to be gone before the window and the settings are destroyed.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // The dialog reads double quotes in its name field as a list of files: a
    // shared sample named so must not make Save write a hidden login script.
    void hostileNameSavesUnderTheProposedName()
    {
        Saving s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        QString proposed;
        onSaveDialog([&](QFileDialog *dialog) {
            // The name is left as proposed, so the folder has to be set here for the file to land
            // in the temporary one.
            dialog->setDirectory(s.dir.path());
            proposed = dialog->findChild<QLineEdit *>("fileNameEdit")->text();
            clickSave(dialog);
        });
        s.save("Q\".profile\"Q");
        QTRY_VERIFY(QFile::exists(s.dir.filePath("Q_.profile_Q.bedpe")));
        QCOMPARE(proposed, "Q_.profile_Q.bedpe");
        // QDir::Hidden makes the listing include names that start with a dot on Unix, so a stray
        // file of that kind would fail the comparison.
        QCOMPARE(QDir(s.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{"Q_.profile_Q.bedpe"});
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // A typed name without the extension, or with another one, gets ".bedpe".
    void chosenNameGetsTheExtension()
    {
        Saving s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        // The extension is appended, not swapped: calls.txt becomes calls.txt.bedpe.
        acceptSaveDialog(s.dir.filePath("calls.txt"));
        s.save("s");
        QTRY_VERIFY(QFile::exists(s.dir.filePath("calls.txt.bedpe")));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QFile::exists(s.dir.filePath("calls.txt")));
    }

    // Typed with another extension: the dialog asks about the file that gets
    // ".bedpe", and declined, nothing is replaced.
    void replacingIsAskedForTheFileWritten()
    {
        Saving s;
        QFile existing(s.dir.filePath("calls.txt.bedpe"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        // The question runs its own event loop: answered from a timer.
        QString question;
        QTimer answer;
        answer.setInterval(20);
        // Ticks every 20 ms. While the file dialog is the active modal widget the cast gives null
        // and the tick does nothing; once the question is on top it is read and declined.
        connect(&answer, &QTimer::timeout, [&question] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::No)->click();
            }
        });
        answer.start();
        QPointer<QFileDialog> shown;
        onSaveDialog([&](QFileDialog *dialog) {
            shown = dialog;
            dialog->selectFile(s.dir.filePath("calls.txt"));
            clickSave(dialog);
        });
        s.save("s");
        QTRY_VERIFY2(question.startsWith("calls.txt.bedpe already exists"), qPrintable(question));
        // Answering No leaves the file dialog open for another name, so the test has to reject it
        // itself.
        QVERIFY(shown && shown->isVisible());
        shown->reject();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(readFile(s.dir.filePath("calls.txt.bedpe")), "kept");
        QCOMPARE(QDir(s.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"calls.txt.bedpe"});
    }

    void cancelWritesNothing()
    {
        Saving s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        bool rejected = false;
        onSaveDialog([&](QFileDialog *dialog) {
            dialog->setDirectory(s.dir.path());
            dialog->reject();
            // Shows that the dialog really came up; without it an empty folder would prove
            // nothing.
            rejected = true;
        });
        s.save("s");
        QTRY_VERIFY(rejected);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(QDir(s.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void failedWriteWarnsAndLeavesNoFile()
    {
        Saving s;
        // The destination's folder is a regular file: the write fails even as root.
        QFile blocker(s.dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString target = s.dir.filePath("blocker/out.bedpe");
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        acceptSaveDialog(target);
        // Must be set before the message is logged. QtTest also fails the test if the expected
        // message does not arrive.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^BedpeExport\\.saveSVTable: write failed for .*blocker/out\\.bedpe: .+"));
        s.save("s");
        QMessageBox *warning = nullptr;
        // The assignment sits inside the condition so that the lookup is repeated until the
        // message box exists.
        QTRY_VERIFY((warning = s.window.findChild<QMessageBox *>("bedpeWriteFailed")));
        QVERIFY(warning->text().contains("out.bedpe"));
        QVERIFY(QTest::qWaitForWindowExposed(warning));
        if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
            warning->grab().save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") + "/bedpe-warning.png");
        QCOMPARE(warning->windowModality(), Qt::WindowModal);
        QCOMPARE(QDir(s.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"blocker"});
        warning->close();
    }
};

KESTRINE_TEST(BedpeExportTest)
#include "tst_BedpeExport.moc"
