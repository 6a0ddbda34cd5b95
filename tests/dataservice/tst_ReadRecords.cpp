/*
 * Checks how aligned reads are decoded from the data service's JSON, and what is worked out from
 * them for display: the start including the soft clip, whether a read has events, and the drawing
 * order. Most cases build their input with read(), which supplies the fields common to the reads
 * and leaves the event lists to the test. The sort test fills ReadAlignment objects directly
 * instead.
 */
#include "TestMain.h"

#include "dataservice/ReadRecords.h"

#include <QTest>

class ReadRecordsTest : public QObject {
    Q_OBJECT

    static QByteArray read(const char *extra)
    {
        // The object is left open after soft_clip_right and closed behind extra, so extra must be
        // empty or begin with a comma. The mismatches key is not among the fixed fields: read("")
        // gives a read without it.
        return QByteArray(R"({"start":100,"end":250,"strand":"+","mapq":60,"soft_clip_left":3,)"
                          R"("soft_clip_right":0)") +
               extra + '}';
    }

private slots:
    void decodesReply()
    {
        const QByteArray text = R"({"chrom":"chr1","start":90,"end":400,"total_reads":12,"reference_seq":"",
            "reads":[)" + read(R"(,"mismatches":[{"pos":120,"ref":"A","alt":"G"}],
            "insertions":[{"pos":130,"length":2}])") + "]}";
        const auto r = json::decode<ReadsResponse>(text);
        QCOMPARE(r.totalReads, 12);
        QVERIFY(r.referenceSeq.isEmpty());
        QCOMPARE(r.reads.size(), size_t(1));
        const ReadAlignment &a = r.reads[0];
        QCOMPARE(a.softClipLeft, 3);
        // The clip is taken off the start: 100 - 3 = 97.
        QCOMPARE(a.clippedStart(), 97);
        ReadAlignment extreme = a;
        // The subtraction stops at the ends of the 64-bit range instead of overflowing. Here min +
        // 1 - 5 would fall below the minimum, so the minimum is returned; further down, a clip of
        // -5 would push the maximum up, and it stays put.
        extreme.start = std::numeric_limits<qint64>::min() + 1;
        extreme.softClipLeft = 5;
        QCOMPARE(extreme.clippedStart(), std::numeric_limits<qint64>::min());
        extreme.start = std::numeric_limits<qint64>::max();
        extreme.softClipLeft = -5;
        QCOMPARE(extreme.clippedStart(), std::numeric_limits<qint64>::max());
        QCOMPARE(a.mismatches[0].alt, QStringLiteral("G"));
        QCOMPARE(a.insertions->at(0).length, 2);
        QVERIFY(!a.deletions);
    }

    void hasEvents_data()
    {
        // One entry in any of the three lists counts as an event. A list that is null, absent or
        // empty adds none.
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("expected");
        QTest::newRow("nothing") << QByteArray(R"(,"mismatches":[])") << false;
        QTest::newRow("null and empty lists")
            << QByteArray(R"(,"mismatches":[],"insertions":null,"deletions":[])") << false;
        QTest::newRow("mismatch only")
            << QByteArray(R"(,"mismatches":[{"pos":1,"ref":"A","alt":"C"}])") << true;
        QTest::newRow("deletion only")
            << QByteArray(R"(,"mismatches":[],"deletions":[{"pos":5,"length":3}])") << true;
        QTest::newRow("insertion only")
            << QByteArray(R"(,"mismatches":[],"insertions":[{"pos":5,"length":1}])") << true;
    }
    void hasEvents()
    {
        QFETCH(QByteArray, extra);
        QFETCH(bool, expected);
        QCOMPARE(json::decode<ReadAlignment>(read(extra)).hasEvents(), expected);
    }

    void rejectsBadReads_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Mismatches are required and may not be null, unlike insertions and deletions.
        QTest::newRow("no mismatches") << read("");
        QTest::newRow("null mismatches") << read(R"(,"mismatches":null)");
        QTest::newRow("insertion without length")
            << read(R"(,"mismatches":[],"insertions":[{"pos":1}])");
        // Written out in full because read() always includes soft_clip_left, which would hide that
        // the camel case key is not accepted in its place.
        QTest::newRow("camel case clip") << QByteArray(
            R"({"start":1,"end":2,"strand":"+","mapq":1,"softClipLeft":0,"soft_clip_right":0,"mismatches":[]})");
    }
    void rejectsBadReads()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::decode<ReadAlignment>(text));
    }

    void replyWithoutTotalFails()
    {
        // Only total_reads is left out; the empty reads list is not the cause of the error.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 json::decode<ReadsResponse>(
                                     R"({"chrom":"c","start":0,"end":1,"reference_seq":"","reads":[]})"));
    }

    void sortPutsEventsFirstThenClippedStart()
    {
        // The strand field carries a tag, so that the order can be read back after sorting.
        auto make = [](qint64 start, qint64 clip, bool mismatch, QString tag) {
            ReadAlignment r;
            r.start = start;
            r.softClipLeft = clip;
            r.strand = tag;
            if (mismatch)
                r.mismatches.push_back({start, "A", "T"});
            return r;
        };
        // Read b has the largest clipped start, 80, and must still come first: events outrank
        // position.
        std::vector<ReadAlignment> reads{make(55, 5, false, "a"), make(80, 0, true, "b"),
                                         make(20, 0, false, "c"), make(25, 5, false, "d")};
        sortReadsForDisplay(reads);
        QStringList order;
        for (const auto &r : reads)
            order << r.strand;
        // clipped starts: a 50, b 80 (events), c 20, d 20 (ties keep the reply's order)
        QCOMPARE(order, (QStringList{"b", "c", "d", "a"}));
    }
};

KESTRINE_TEST(ReadRecordsTest)
#include "tst_ReadRecords.moc"
