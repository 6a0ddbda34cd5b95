#include "TestMain.h"

#include "core/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class FilesTest : public QObject {
    Q_OBJECT
private slots:
    // Names a colleague who shares a sample controls: nothing in them may pick
    // another file, folder or a hidden file in the save dialog.
    void safeFileName_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("safe");
        QTest::newRow("ordinary name unchanged")
            << "Patient 7 (rep; a,b)-x_y.z" << "pdf" << "Patient 7 (rep; a,b)-x_y.z.pdf";
        QTest::newRow("quoted hidden file, report") << "Q\".bash_login\"Q-report" << "pdf"
                                                   << "Q_.bash_login_Q-report.pdf";
        QTest::newRow("quoted hidden file, bedpe") << "Q\".profile\"Q" << "bedpe" << "Q_.profile_Q.bedpe";
        QTest::newRow("leading dot") << ".bash_login" << "bedpe" << "bash_login.bedpe";
        QTest::newRow("parent folder") << "../x" << "png" << "_x.png";
        QTest::newRow("leading spaces and dots, trailing dots")
            << " . .name. . " << "pdf" << "name.pdf";
        QTest::newRow("reserved characters") << "a\\b:c*d?e<f>g|h/i" << "pdf" << "a_b_c_d_e_f_g_h_i.pdf";
        QTest::newRow("nul and controls") << QString::fromUtf8("a\0b\nc\x7f\u0085d", 9) << "pdf" << "a_b_c__d.pdf";
        QTest::newRow("bidi overrides and isolates")
            << QString::fromUtf8("\u202eevil\u2066x\u2069\u200f") << "pdf" << "_evil_x__.pdf";
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + "x" << "pdf" << "_x.pdf";
        QTest::newRow("emoji and accents kept")
            << QString::fromUtf8("T\u00fcmor \U0001F600\U0001F44D\U0001F3FD") << "png"
            << QString::fromUtf8("T\u00fcmor \U0001F600\U0001F44D\U0001F3FD.png");
        QTest::newRow("empty") << "" << "pdf" << "untitled.pdf";
        QTest::newRow("only dots") << "..." << "bedpe" << "untitled.bedpe";
        QTest::newRow("only quotes become underscores") << "\"\"" << "pdf" << "__.pdf";
    }
    void safeFileName()
    {
        QFETCH(QString, stem);
        QFETCH(QString, extension);
        QFETCH(QString, safe);
        QCOMPARE(core::safeFileName(stem, extension), safe);
    }

    // What takes the place of a name that cleans to nothing is the caller's.
    void whenEmptyTakesThePlaceOfNothing()
    {
        QCOMPARE(core::safeFileName(u" . . ", u"pdf", u"report"), "report.pdf");
        QCOMPARE(core::safeFileName(u"..", {}, {}), "");
        QCOMPARE(core::safeFileName(u"..a", {}, {}), "a");
    }

    // A long name is cut to whole characters: a thumbs-up with a skin tone
    // (8 bytes of UTF-8) is kept whole or left out, never split.
    void longNameCutAtCharacterBoundary()
    {
        const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");
        QString stem;
        for (int i = 0; i < 100; ++i)
            stem += thumb;
        const QString name = core::safeFileName(stem, u"pdf");
        QVERIFY(name.toUtf8().size() <= core::safeFileNameMaxBytes);
        QVERIFY(name.endsWith(".pdf"));
        const QString kept = name.chopped(4);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(kept.size() % thumb.size(), 0);
        QCOMPARE(kept, thumb.repeated(kept.size() / thumb.size()));
        // Room left for less than one more character.
        QVERIFY(name.toUtf8().size() + thumb.toUtf8().size() > core::safeFileNameMaxBytes);

        // A name of ASCII letters fills the budget exactly, and the file can
        // be written atomically (the temporary name fits too).
        const QString plain = core::safeFileName(QString(400, u'a'), u"pdf");
        QCOMPARE(plain.toUtf8().size(), core::safeFileNameMaxBytes);
        QTemporaryDir dir;
        QVERIFY(!core::writeFileAtomically(dir.filePath(plain), "x").has_value());
    }

    void withExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << "/tmp/out" << "/tmp/out.pdf";
        QTest::newRow("present") << "/tmp/out.pdf" << "/tmp/out.pdf";
        QTest::newRow("other case") << "/tmp/out.PDF" << "/tmp/out.PDF";
        QTest::newRow("hidden file gets it") << "/tmp/.bash_login" << "/tmp/.bash_login.pdf";
        QTest::newRow("dot in folder only") << "/tmp/a.pdf/out" << "/tmp/a.pdf/out.pdf";
        QTest::newRow("another extension") << "/tmp/out.txt" << "/tmp/out.txt.pdf";
    }
    void withExtension()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(core::withExtension(path, u"pdf"), expected);
    }

    void atomicWriteReplacesWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.pdf");
        QVERIFY(!core::writeFileAtomically(path, "first version, long").has_value());
        QVERIFY(!core::writeFileAtomically(path, "second").has_value());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("second"));
    }

    // A file standing where the folder should be: the write fails with a
    // reason and leaves nothing behind (also when run as root).
    void failedWriteLeavesNoFile()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const std::optional<QString> reason =
            core::writeFileAtomically(dir.filePath("folder/out.pdf"), "bytes");
        QVERIFY(reason.has_value());
        QVERIFY(!reason->isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList({"folder"}));
    }
};

KESTRINE_TEST(FilesTest)
#include "tst_files.moc"
