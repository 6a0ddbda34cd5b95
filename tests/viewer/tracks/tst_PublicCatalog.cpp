/*
 * Checks the public track catalog as data: decoding from snake_case JSON, encoding back, equality
 * and lookup by a combined cell line and track id. The decoding tests build their JSON with
 * document(), which wraps one track in a minimal catalog, while the lookup and equality tests
 * share the catalog made by lookupCatalog(). An optional field that is absent and one that holds
 * an empty string are different values throughout, and a round trip has to keep them apart.
 */
#include "TestMain.h"

#include "viewer/tracks/PublicCatalog.h"

#include <QTest>

namespace {

// Sets all nine track fields, each to a different value, so that two fields swapped in decoding
// would show.
const QByteArray fullTrack = R"({"id":"h3k27ac","display_name":"H3K27ac","short_label":"K27ac","category":"histone_chip",)"
                             R"("description":"Active enhancers","source_id":"ENCFF1","source_experiment":"ENCSR1",)"
                             R"("file":"s3://b/h3k27ac.bw","color_hint":"chipteal"})";

// Both arguments are pasted in unchecked, which lets the failure rows pass broken tracks.
// cellLineExtra has to begin with a comma, because it follows the display name directly.
QByteArray document(const QByteArray &track, const QByteArray &cellLineExtra = {})
{
    return R"({"version":"1","assembly":"hg38","cell_lines":[{"id":"huvec","display_name":"HUVEC")" + cellLineExtra +
           R"(,"tracks":[)" + track + "]}]}";
}

// Only the required fields are filled, and the id doubles as display name. The {} entries are
// absent optionals, not empty strings.
PublicTrack trackWithId(const QString &id) { return PublicTrack{id, id, {}, "histone_chip", {}, {}, {}, id + ".bw", {}}; }

// The ids are chosen to expose wrong splitting: some tracks contain or begin with a slash, and
// huvec repeats two ids of a, so a match in the wrong cell line would be noticed. Two cell lines
// share the id "twice" but hold different tracks.
PublicCatalog lookupCatalog()
{
    PublicCatalog c{"1", "hg38", {}};
    c.cellLines.push_back({"huvec", "HUVEC", {}, {}, {trackWithId("h3k27ac"), trackWithId("b/c"), trackWithId("/b")}});
    c.cellLines.push_back({"a", "A", {}, {}, {trackWithId("b/c"), trackWithId("/b"), trackWithId("b")}});
    c.cellLines.push_back({"twice", "First", {}, {}, {trackWithId("x")}});
    c.cellLines.push_back({"twice", "Second", {}, {}, {trackWithId("y")}});
    return c;
}

} // namespace

class PublicCatalogTest : public QObject {
    Q_OBJECT

private slots:
    void decodesEveryField()
    {
        // The extra "unknown" key has to be skipped without an error.
        const auto c = json::decode<PublicCatalog>(
            document(fullTrack, R"(,"description":"Endothelial","source":"ENCODE","unknown":[1,2])"));
        QCOMPARE(c.version, "1");
        QCOMPARE(c.assembly, "hg38");
        QCOMPARE(c.cellLines.size(), size_t(1));
        const PublicCellLine &cl = c.cellLines[0];
        QCOMPARE(cl.displayName, "HUVEC");
        QCOMPARE(cl.description, "Endothelial");
        QCOMPARE(cl.source, "ENCODE");
        const PublicTrack &t = cl.tracks.at(0);
        // The parentheses around the expected track are needed: the preprocessor would otherwise
        // split the macro's arguments at the commas inside the braces.
        QCOMPARE(t, (PublicTrack{"h3k27ac", "H3K27ac", "K27ac", "histone_chip", "Active enhancers", "ENCFF1", "ENCSR1",
                                 "s3://b/h3k27ac.bw", "chipteal"}));
    }

    void optionalFieldsMissingOrNullAreAbsent_data()
    {
        QTest::addColumn<QByteArray>("track");
        QTest::addColumn<QByteArray>("cellLineExtra");
        QTest::newRow("missing") << QByteArray(R"({"id":"t","display_name":"T","category":"atac","file":"f"})")
                                 << QByteArray();
        // An explicit null means the same as a missing key, for the optional fields of the track
        // and of the cell line.
        QTest::newRow("null") << QByteArray(R"({"id":"t","display_name":"T","category":"atac","file":"f",)"
                                            R"("short_label":null,"description":null,"source_id":null,)"
                                            R"("source_experiment":null,"color_hint":null})")
                              << QByteArray(R"(,"description":null,"source":null)");
    }
    void optionalFieldsMissingOrNullAreAbsent()
    {
        QFETCH(QByteArray, track);
        QFETCH(QByteArray, cellLineExtra);
        const auto c = json::decode<PublicCatalog>(document(track, cellLineExtra));
        const PublicCellLine &cl = c.cellLines.at(0);
        QVERIFY(!cl.description && !cl.source);
        QCOMPARE(cl.tracks.at(0), (PublicTrack{"t", "T", {}, "atac", {}, {}, {}, "f", {}}));
        // With no short label, label() falls back to the display name.
        QCOMPARE(cl.tracks.at(0).label(), "T");
    }

    void wrongDocumentsFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("cell line without display_name")
            << QByteArray(R"({"version":"1","assembly":"hg38","cell_lines":[{"id":"a","tracks":[]}]})");
        QTest::newRow("track without file")
            << document(R"({"id":"t","display_name":"T","category":"atac"})");
        QTest::newRow("track without category") << document(R"({"id":"t","display_name":"T","file":"f"})");
        // Null is accepted for optional fields only. For a required one it fails just as a missing
        // key does.
        QTest::newRow("null required key") << document(R"({"id":"t","display_name":null,"category":"a","file":"f"})");
        QTest::newRow("camelCase key is not the wire key")
            << QByteArray(R"({"version":"1","assembly":"hg38","cellLines":[]})");
        // Optional does not mean lenient: a value that is present but has the wrong type fails the
        // whole document instead of counting as absent.
        QTest::newRow("optional of the wrong type")
            << document(R"({"id":"t","display_name":"T","category":"a","file":"f","short_label":3})");
        QTest::newRow("tracks not an array")
            << QByteArray(R"({"version":"1","assembly":"hg38","cell_lines":[{"id":"a","display_name":"A","tracks":{}}]})");
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("<html>");
    }
    void wrongDocumentsFail()
    {
        QFETCH(QByteArray, json);
        // The local variable json does not get in the way of json::, because a name before :: is
        // looked up among namespaces and types only.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::decode<PublicCatalog>(json));
    }

    void encodingKeepsKeyOrderAndRoundTrips()
    {
        PublicCatalog c{"2", "hg19", {}};
        c.cellLines.push_back({"huvec", "HUVEC", "d", {}, {trackWithId("t1")}});
        // Mixes absent and empty on purpose: the cell line has no description but an empty source,
        // and the track has an empty description.
        c.cellLines.push_back(
            {"k", "K", {}, "", {PublicTrack{"t2", "T2", "L", "tf_chip", "", "S", "E", "f2", "chipred"}}});
        const QByteArray text = c.encoded();
        QVERIFY(text.startsWith(R"({"version":"2","assembly":"hg19","cell_lines":[{"id":"huvec",)"));
        // Absent fields leave no key behind, not even a null, so only the four required keys
        // appear.
        QVERIFY(text.contains(R"({"id":"t1","display_name":"t1","category":"histone_chip","file":"t1.bw"})"));
        // Empty strings are written out, while the cell line's missing description is left out.
        // The whole run is matched as one string, so the key order is checked too.
        QVERIFY(text.contains(R"({"id":"k","display_name":"K","source":"","tracks":[{"id":"t2","display_name":"T2",)"
                              R"("short_label":"L","category":"tf_chip","description":"","source_id":"S",)"
                              R"("source_experiment":"E","file":"f2","color_hint":"chipred"}]})"));
        QCOMPARE(json::decode<PublicCatalog>(text), c);
    }

    void equalityCoversEveryField()
    {
        const PublicCatalog a = lookupCatalog();
        PublicCatalog b = a;
        QVERIFY(a == b);
        // Changes one optional field in the last track of the second cell line, so a comparison
        // that stops at ids or at the first entry would miss it.
        b.cellLines[1].tracks[2].sourceExperiment = "x";
        QVERIFY(a != b);
        b = a;
        // The same cell lines in another order make a different catalog.
        std::swap(b.cellLines[0], b.cellLines[1]);
        QVERIFY(a != b);
        // Hashes a separate copy, since equal cell lines must have equal hashes.
        QCOMPARE(qHash(a.cellLines[0]), qHash(PublicCellLine(a.cellLines[0])));
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("cellLine"); // display name, empty: nothing found
        QTest::addColumn<QString>("track");
        QTest::newRow("plain") << "huvec/h3k27ac" << "HUVEC" << "h3k27ac";
        // An id is split at the first slash after any leading one: "a/b/c" becomes cell line "a"
        // and track "b/c".
        QTest::newRow("second slash belongs to the track") << "a/b/c" << "A" << "b/c";
        // Only one slash separates the parts, so the second one stays in the track id "/b".
        QTest::newRow("doubled slash") << "a//b" << "A" << "/b";
        // The leading slash is dropped before the split. Otherwise the cell line part would be
        // empty and nothing would be found.
        QTest::newRow("leading slash skipped") << "/a/b" << "A" << "b";
        QTest::newRow("no slash") << "huvec" << "" << "";
        QTest::newRow("ends in its only slash") << "huvec/" << "" << "";
        QTest::newRow("lone slash") << "/" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("case-sensitive") << "HUVEC/h3k27ac" << "" << "";
        QTest::newRow("unknown track") << "huvec/h3k9me3" << "" << "";
        QTest::newRow("first of two cell lines") << "twice/x" << "First" << "x";
        // The search settles on the first cell line with a matching id. That one holds only "x",
        // so "y" is not found although the second has it.
        QTest::newRow("second of two is not searched") << "twice/y" << "" << "";
    }
    void lookup()
    {
        QFETCH(QString, id);
        QFETCH(QString, cellLine);
        QFETCH(QString, track);
        const PublicCatalog c = lookupCatalog();
        const auto found = c.lookup(id);
        // An empty cell line column means that no result is expected. The names are compared only
        // when there is one.
        QCOMPARE(found.has_value(), !cellLine.isEmpty());
        if (found) {
            QCOMPARE(found->first->displayName, cellLine);
            QCOMPARE(found->second->id, track);
        }
    }
};

KESTRINE_TEST(PublicCatalogTest)
#include "tst_PublicCatalog.moc"
