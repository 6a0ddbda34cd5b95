/*
 * Decodes small JSON replies for genomic tracks and gene lookups into their typed records and
 * checks which deviations are tolerated and which are refused. The tests need no server and share
 * no state: each passes literal text to json::decode and inspects the record, or expects a
 * json::DecodingError. Taken together they separate optional fields, which may be missing or null,
 * from required ones. The last test leaves JSON aside and covers the identity and defaults of
 * SvCall.
 */
#include "TestMain.h"

#include "dataservice/SvCall.h"
#include "dataservice/TrackRecords.h"

#include <QTest>

class TrackRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // The first feature leaves its optional keys out and the second sends strand as null; both end
    // as unset. The integer 7 is accepted for a floating-point score, and the unknown key "x" is
    // ignored, so added fields do not break decoding.
    void bedFeatures()
    {
        const auto r = json::decode<BedResponse>(R"({"truncated":true,"features":[
            {"chrom":"chr1","start":10,"end":20},
            {"chrom":"chr1","start":30,"end":40,"name":"peak","score":7,"strand":null,"x":1}]})");
        QVERIFY(r.truncated);
        QCOMPARE(r.features.size(), size_t(2));
        QVERIFY(!r.features[0].name && !r.features[0].score && !r.features[0].strand);
        QCOMPARE(r.features[1].name, std::optional<QString>("peak"));
        QCOMPARE(r.features[1].score, std::optional<double>(7.0));
        QVERIFY(!r.features[1].strand);
    }

    // Here alt is null and qual is missing, and both read as unset. The ref key has no such
    // freedom: the vcf row in rejectsBadReplies_data shows that leaving it out is an error.
    void vcfVariants()
    {
        const auto r = json::decode<VcfResponse>(R"({"truncated":false,"variants":[
            {"chrom":"chr2","pos":101,"ref":"A","alt":null,"filter":"PASS"}]})");
        QCOMPARE(r.variants.size(), size_t(1));
        QCOMPARE(r.variants[0].pos, 101);
        QVERIFY(!r.variants[0].alt);
        QVERIFY(!r.variants[0].qual);
        QCOMPARE(r.variants[0].filter, std::optional<QString>("PASS"));
    }

    // Exons are kept as lists of any length, so the one-element [400] passes through and code that
    // reads a start and an end must check the size first. A null phase keeps its place, which
    // leaves the phases aligned with the exons: entry 1 is unset and entry 2 is still 2.
    void transcripts()
    {
        const auto r = json::decode<GeneResponse>(R"({"truncated":false,"transcripts":[
            {"chrom":"chr17","start":100,"end":900,"strand":"-","gene_name":"TP53",
             "transcript_id":"ENST1","cds_start":150,"cds_end":850,
             "exons":[[100,200],[400],[800,900]],"exon_phases":[0,null,2],"cancer_relevant":true},
            {"chrom":"chr17","start":1,"end":2,"strand":"+","gene_name":"X",
             "transcript_id":"ENST2","cds_start":1,"cds_end":2,"exons":[]}]})");
        const GenomicTranscript &t = r.transcripts[0];
        QCOMPARE(t.geneName, QStringLiteral("TP53"));
        QCOMPARE(t.transcriptId, QStringLiteral("ENST1"));
        QCOMPARE(t.cdsEnd, 850);
        QCOMPARE(t.exons, (std::vector<std::vector<qint64>>{{100, 200}, {400}, {800, 900}}));
        QCOMPARE(t.exonPhases,
                 (std::optional<std::vector<std::optional<qint64>>>({0, std::nullopt, 2})));
        QCOMPARE(t.cancerRelevant, std::optional<bool>(true));
        // The second transcript omits both keys. A missing phase list is unset, which is different
        // from a list that is present but empty.
        QVERIFY(!r.transcripts[1].exonPhases);
        QVERIFY(!r.transcripts[1].cancerRelevant);
    }

    // A null marks a position without a value. Dropping it would move the 3 from position 2 to
    // position 1 and so shift every later value along the range.
    void bigWigValuesKeepNulls()
    {
        const auto r = json::decode<BigWigResponse>(
            R"({"values":[1.5,null,3],"chrom":"chr1","start":0,"end":300})");
        QCOMPARE(r.values, (std::vector<std::optional<double>>{1.5, std::nullopt, 3.0}));
        QCOMPARE(r.end, 300);
    }

    // The id of a match is its name. Search results keep the order of the reply, here MYCN before
    // MYC, and are not sorted again.
    void geneLookupAndSearch()
    {
        const auto m = json::decode<GeneMatch>(
            R"({"name":"MYC","chrom":"chr8","start":127735434,"end":127742951,"strand":"+"})");
        QCOMPARE(m.id(), QStringLiteral("MYC"));
        const auto s = json::decode<GeneSearchResponse>(R"({"matches":[
            {"name":"MYCN","chrom":"chr2","start":1,"end":2,"strand":"+"},
            {"name":"MYC","chrom":"chr8","start":3,"end":4,"strand":"+"}]})");
        QCOMPARE(s.matches.size(), size_t(2));
        QCOMPARE(s.matches[0].name, QStringLiteral("MYCN"));
        QCOMPARE(s.matches[1].name, QStringLiteral("MYC"));
    }

    // Equality looks beyond the id: after start changes from 10 to 11 the two matches differ, yet
    // their ids are still the same. An id therefore does not tell two positions of one name apart.
    // Equal matches must hash alike for use in hashed containers.
    void geneMatchEquality()
    {
        const GeneMatch a{"MYC", "chr8", 10, 20, "+"};
        GeneMatch b = a;
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        b.start = 11;
        QVERIFY(!(a == b));
        QCOMPARE(a.id(), b.id());
    }

    // Unlike in a transcript, cancer_relevant is a plain required flag here, and the rejection
    // rows cover both its absence and a null.
    void geneDescription()
    {
        const auto d = json::decode<GeneDescription>(
            R"({"name":"TP53","summary":"Tumour suppressor.","sources":["NCBI"],"cancer_relevant":true})");
        QCOMPARE(d.sources, QStringList{"NCBI"});
        QVERIFY(d.cancerRelevant);
    }

    // The kind column picks the record type to decode. Each text departs from an acceptable reply
    // in one respect, so a row that stops failing points at the rule that was loosened: numbers
    // are not read from strings, 1.5 is not rounded to an integer, and keys must be spelled in
    // snake case.
    void rejectsBadReplies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("bed score as string") << "bed"
            << QByteArray(R"({"truncated":false,"features":[{"chrom":"c","start":1,"end":2,"score":"5"}]})");
        QTest::newRow("bed start fractional") << "bed"
            << QByteArray(R"({"truncated":false,"features":[{"chrom":"c","start":1.5,"end":2}]})");
        QTest::newRow("bed without truncated") << "bed" << QByteArray(R"({"features":[]})");
        QTest::newRow("vcf without ref") << "vcf"
            << QByteArray(R"({"truncated":false,"variants":[{"chrom":"c","pos":1}]})");
        QTest::newRow("genes without truncated") << "genes" << QByteArray(R"({"transcripts":[]})");
        QTest::newRow("transcript camel case key") << "genes"
            << QByteArray(R"({"truncated":false,"transcripts":[{"chrom":"c","start":1,"end":2,
                "strand":"+","geneName":"X","transcript_id":"T","cds_start":1,"cds_end":2,"exons":[]}]})");
        QTest::newRow("bigwig without values") << "bigwig"
            << QByteArray(R"({"chrom":"c","start":0,"end":1})");
        QTest::newRow("bigwig value as string") << "bigwig"
            << QByteArray(R"({"values":["1"],"chrom":"c","start":0,"end":1})");
        QTest::newRow("description without cancer_relevant") << "description"
            << QByteArray(R"({"name":"X","summary":"","sources":[]})");
        QTest::newRow("description null cancer_relevant") << "description"
            << QByteArray(R"({"name":"X","summary":"","sources":[],"cancer_relevant":null})");
        QTest::newRow("match without strand") << "match"
            << QByteArray(R"({"name":"X","chrom":"c","start":1,"end":2})");
        QTest::newRow("search without matches") << "search" << QByteArray(R"({})");
    }
    void rejectsBadReplies()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        // An unknown kind falls through to the gene search type, so a new kind needs its own
        // branch before the last one, or its rows would test the wrong record.
        auto decode = [&] {
            if (kind == "bed") json::decode<BedResponse>(text);
            else if (kind == "vcf") json::decode<VcfResponse>(text);
            else if (kind == "genes") json::decode<GeneResponse>(text);
            else if (kind == "bigwig") json::decode<BigWigResponse>(text);
            else if (kind == "description") json::decode<GeneDescription>(text);
            else if (kind == "match") json::decode<GeneMatch>(text);
            else json::decode<GeneSearchResponse>(text);
        };
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, decode());
    }

    // Each default-constructed call gets an id of its own, while copying carries the id along.
    // Code that wants a separate call must not start from a copy without giving it a new id.
    void svCallIdentity()
    {
        const SvCall a;
        const SvCall b;
        QVERIFY(a.id != b.id);
        const SvCall copy = a; // a copy is the same call
        QCOMPARE(copy.id, a.id);
        // A fresh call starts on the plus strand with an empty name, and its score is unset rather
        // than zero.
        QCOMPARE(a.strand1, QStringLiteral("+"));
        QVERIFY(!a.score);
        QVERIFY(a.name.isEmpty());
    }
};

KESTRINE_TEST(TrackRecordsTest)
#include "tst_TrackRecords.moc"
