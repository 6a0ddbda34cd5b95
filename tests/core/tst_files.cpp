#include "TestMain.h"

#include "core/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class FilesTest : public QObject {
    Q_OBJECT
private slots:
    void safeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "S1-report.pdf" << "S1-report.pdf";
        QTest::newRow("slash") << "a/b-report.pdf" << "a_b-report.pdf";
        QTest::newRow("parent folder") << "../x" << ".._x";
        QTest::newRow("nul and controls") << QString::fromUtf8("a\0b\nc\x7f", 6) << "a_b_c_";
        QTest::newRow("unicode kept") << QString::fromUtf8("T\u00fcmor \U0001F600") << QString::fromUtf8("T\u00fcmor \U0001F600");
    }
    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(core::safeFileName(name), safe);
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
