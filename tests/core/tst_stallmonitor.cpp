#include "TestMain.h"

#include "core/StallMonitor.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Run {
    QStringList stallLines;
    QString summary;
};

// Runs the test program with the given environment value (absent: unset) and
// collects its monitor lines.
Run runApp(const std::optional<QString> &threshold)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KESTRINE_STALL_MS"));
    if (threshold)
        env.insert(QStringLiteral("KESTRINE_STALL_MS"), *threshold);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/stall_test_app"), {});
    if (!p.waitForFinished(60000))
        qFatal("stall test program did not finish");
    Run run;
    for (const QString &line : QString::fromUtf8(p.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QStringLiteral("[stall] ")))
            continue;
        if (line.startsWith(QStringLiteral("[stall] summary: ")))
            run.summary = line;
        else
            run.stallLines << line;
    }
    return run;
}

double msOf(const QString &line)
{
    static const QRegularExpression re(QStringLiteral("^\\[stall\\] ([0-9.]+) ms: "));
    const auto m = re.match(line);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

} // namespace

class StallMonitorTest : public QObject {
    Q_OBJECT
private slots:
    void thresholdComesFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected"); // 0: off
        QTest::newRow("unset") << QByteArray() << 0;
        QTest::newRow("50") << QByteArray("50") << 50;
        QTest::newRow("spaces") << QByteArray(" 16 ") << 16;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("negative") << QByteArray("-5") << 0;
        QTest::newRow("text") << QByteArray("fast") << 0;
    }
    void thresholdComesFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        if (value.isNull())
            qunsetenv("KESTRINE_STALL_MS");
        else
            qputenv("KESTRINE_STALL_MS", value);
        const auto threshold = core::StallMonitor::thresholdFromEnvironment();
        qunsetenv("KESTRINE_STALL_MS");
        QCOMPARE(threshold ? int(threshold->count()) : 0, expected);
    }

    // The slow timer is reported with its receiver and label; the nested
    // loop's idle wait is not a stall; the summary comes at quit.
    void reportsSlowEventsWithWhatRanAndASummary()
    {
        const Run run = runApp(QStringLiteral("60"));
        QVERIFY2(!run.summary.isEmpty(), qPrintable(run.stallLines.join('\n')));
        const auto slow = std::find_if(run.stallLines.begin(), run.stallLines.end(), [](const QString &l) {
            return l.contains(QStringLiteral("QTimer \"slowTimer\" in QObject, Timer"));
        });
        QVERIFY2(slow != run.stallLines.end(), qPrintable(run.stallLines.join('\n')));
        QVERIFY2(msOf(*slow) >= 200, qPrintable(*slow));
        QVERIFY2(slow->contains(QRegularExpression(QStringLiteral("\\[Test\\.slowWork [0-9.]+ ms\\]$"))),
                 qPrintable(*slow));
        // Only over the threshold; the nested loop's 300 ms of idle waiting
        // count for nothing (its few busy milliseconds may, on a loaded
        // machine, and so may any event there).
        for (const QString &line : run.stallLines) {
            QVERIFY2(msOf(line) > 60, qPrintable(line));
            if (line.contains(QStringLiteral("QTimer \"waitingTimer\"")))
                QVERIFY2(msOf(line) < 300, qPrintable(line));
        }
        QVERIFY2(run.summary.contains(QStringLiteral("%1 stalls over 60 ms, longest ").arg(run.stallLines.size())),
                 qPrintable(run.summary));
        QVERIFY2(run.summary.contains(QStringLiteral("QTimer \"slowTimer\"")), qPrintable(run.summary));
    }

    // An event sent inside a stall (shorter than the slow timer's, which the
    // summary names) is named with its time, and the receiver's own time
    // around it is given.
    void namesTheEventsDeliveredInsideAStall()
    {
        const Run run = runApp(QStringLiteral("60"));
        const auto sending = std::find_if(run.stallLines.begin(), run.stallLines.end(), [](const QString &l) {
            return l.contains(QStringLiteral("QTimer \"sendingTimer\" in QObject, Timer"));
        });
        QVERIFY2(sending != run.stallLines.end(), qPrintable(run.stallLines.join('\n')));
        static const QRegularExpression slow(QStringLiteral("User of QObject \"busy-70\" ([0-9.]+) ms"));
        static const QRegularExpression own(QStringLiteral("outside nested events ([0-9.]+) ms"));
        const auto slowMatch = slow.match(*sending);
        const auto ownMatch = own.match(*sending);
        QVERIFY2(slowMatch.hasMatch() && ownMatch.hasMatch(), qPrintable(*sending));
        QVERIFY2(slowMatch.captured(1).toDouble() >= 70, qPrintable(*sending));
        // The total less both nested events: little but the timer's dispatch.
        QVERIFY2(ownMatch.captured(1).toDouble() < msOf(*sending) - 70, qPrintable(*sending));
    }

    // A task's work after its worker is named after the function it runs in.
    void namesTheTaskResumingAfterItsWorker()
    {
        const Run run = runApp(QStringLiteral("60"));
        const auto after = std::find_if(run.stallLines.begin(), run.stallLines.end(), [](const QString &l) {
            return l.contains(QStringLiteral("QFutureWatcherBase \"after (anonymous namespace)::slowAfterWorker()\", MetaCall"));
        });
        QVERIFY2(after != run.stallLines.end(), qPrintable(run.stallLines.join('\n')));
        QVERIFY2(msOf(*after) >= 100, qPrintable(*after));
    }

    void silentWhenOff()
    {
        const Run run = runApp(std::nullopt);
        QVERIFY(run.stallLines.isEmpty());
        QVERIFY(run.summary.isEmpty());
    }
};

KESTRINE_TEST(StallMonitorTest)
#include "tst_stallmonitor.moc"
