/*
 * Checks SVAnnotation from two sides: how it is read from JSON, and what its static helpers make
 * of it for display. The JSON builders start from one valid annotation and apply changes, so a
 * decoding row spells out just the part it breaks. That object is turned into text and read back
 * through a shared snake-case decoder. The display tests skip JSON and fill structs directly,
 * starting from an annotation that holds no match. Their rows reuse one local variable, so what a
 * row sees depends on the assignments above it.
 */
#include "JsonFields.h"
#include "TestMain.h"

#include "dataservice/SvAnnotation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

using testsupport::Fields;
using testsupport::missing;
using testsupport::with;

namespace {

// Maps keys such as known_sv_id onto members such as knownSvId. It is const and holds nothing from
// one decode to the next, so the tests can share it.
const json::Decoder snake{json::Keys::SnakeCase};


// Each entry in changes replaces the value under its key, and the marker missing takes the key
// out. The UUID is upper case here but lower case in the chosen match of annotationJson, which
// lets a test show that letter case does not matter.
QJsonObject knownCandidate(Fields changes = {})
{
    return with({{"known_sv_id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
                 {"delta", 1200},
                 {"orientation_match", true},
                 {"description", "BCR-ABL1 fusion"},
                 {"gene1", "BCR"},
                 {"gene2", "ABL1"},
                 {"tumor_type", "Chronic myeloid leukemia"},
                 {"source", "mitelman"}},
                changes);
}

// Has no submitter_name key, so a plain decode also covers an absent optional field. is_mine
// starts as true, so a row that expects false can't pass on an untouched fixture.
QJsonObject communityCandidate(Fields changes = {})
{
    return with({{"community_sv_id", "9b2c1d3e-0000-4000-8000-000000000001"},
                 {"delta", 10},
                 {"sv_class", "translocation"},
                 {"description", "atypical BCR-ABL1"},
                 {"tumor_type", "Lymphoma"},
                 {"submitted_at", "2026-01-02T03:04:05Z"},
                 {"share_consent", false},
                 {"is_mine", true}},
                changes);
}

// Changes apply to top-level keys and replace the whole value. To alter one field of a candidate,
// pass a new array built from knownCandidate or communityCandidate with its own changes.
QJsonObject annotationJson(Fields changes = {})
{
    return with({{"variant_key", "svs:3"},
                 {"annotation_source", "auto"},
                 {"annotated_at", "2026-01-02T03:04:05.123456+00:00"},
                 {"chosen",
                  QJsonObject{{"known_sv_id", "3f2504e0-4f89-11d3-9a0c-0305e82c3301"},
                              {"description", "BCR-ABL1 fusion"},
                              {"gene1", "BCR"},
                              {"gene2", "ABL1"},
                              {"source", "mitelman"},
                              {"precision", "exact"},
                              {"strand_source", "call"}}},
                 {"candidates", QJsonArray{knownCandidate()}},
                 {"community_candidates", QJsonArray{communityCandidate()}},
                 {"aggregation", QJsonObject{{"Chronic myeloid leukemia", 3}, {"tumor_Type X", 1}}}},
                changes);
}

// Goes through JSON text instead of handing over the object, so the decoder parses bytes as it
// would from a reply. A json::DecodingError passes straight to the caller.
SVAnnotation decode(const QJsonObject &o)
{
    return json::decode<SVAnnotation>(QJsonDocument(o).toJson(), snake);
}

// The starting point for display rows: no chosen match, no candidates and no aggregation.
// Assigning it again also clears what an earlier row had put in.
SVAnnotation bare()
{
    SVAnnotation a;
    a.variantKey = "svs:1";
    a.annotationSource = "none";
    return a;
}

// A gene that is absent and a gene that is an empty string are different inputs here, and the
// label rows depend on that: absent shows as "?", empty shows as nothing.
ChosenKnownSV chosen(std::optional<QString> g1, std::optional<QString> g2, QString description)
{
    ChosenKnownSV c;
    c.gene1 = std::move(g1);
    c.gene2 = std::move(g2);
    c.description = std::move(description);
    return c;
}

// Leaving out tumorType gives an absent value, not an empty string. The summary rows use both
// forms.
CommunityCandidate community(QString description, std::optional<QString> tumorType = {})
{
    CommunityCandidate c;
    c.description = std::move(description);
    c.tumorType = std::move(tumorType);
    return c;
}

} // namespace

// Lets the test tables carry the optional as a column. The macro specialises a Qt template, so it
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<SVAnnotation>)

class SvAnnotationTest : public QObject {
    Q_OBJECT
private slots:
    void decodesAWholeAnnotation()
    {
        const SVAnnotation a = decode(annotationJson());
        QCOMPARE(a.variantKey, QStringLiteral("svs:3"));
        // QVERIFY leaves the function when it fails, so the lines below can dereference chosen.
        // The size checks further down protect the element accesses in the same way.
        QVERIFY(a.chosen);
        QCOMPARE(a.chosen->knownSvId, QUuid("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
        QCOMPARE(a.chosen->strandSource, QStringLiteral("call"));
        QCOMPARE(a.candidates.size(), size_t(1));
        // Upper-case UUID text reads as the same id.
        QCOMPARE(a.candidates[0].knownSvId, a.chosen->knownSvId);
        QCOMPARE(a.candidates[0].orientationMatch, std::optional<bool>(true));
        QCOMPARE(a.communityCandidates.size(), size_t(1));
        QVERIFY(a.communityCandidates[0].isMine);
        QVERIFY(!a.communityCandidates[0].submitterName);
        // Dictionary keys stay as sent: no snake-case conversion.
        const std::map<QString, qint64> aggregation{{"Chronic myeloid leukemia", 3},
                                                    {"tumor_Type X", 1}};
        QCOMPARE(a.aggregation, aggregation);
    }

    // Sets out which parts are strict and which are lenient. A faulty community list becomes an
    // empty one, while a fault in the catalogue candidates or the aggregation fails the whole
    // decode. In rows with fails set, the last two values are fillers that are not compared.
    void decodingTable_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("communityCount");
        QTest::addColumn<bool>("firstIsMine");
        QTest::newRow("complete") << annotationJson() << false << 1 << true;
        QTest::newRow("community missing")
            << annotationJson({{"community_candidates", missing}}) << false << 0 << false;
        QTest::newRow("community null")
            << annotationJson({{"community_candidates", QJsonValue::Null}}) << false << 0 << false;
        QTest::newRow("community not a list")
            << annotationJson({{"community_candidates", "x"}}) << false << 0 << false;
        // The list is accepted or dropped as a whole. The first element is valid, yet the
        // fractional delta of the second makes the count 0, not 1.
        QTest::newRow("community with one bad element")
            << annotationJson({{"community_candidates",
                                QJsonArray{communityCandidate(),
                                           communityCandidate({{"delta", 1.5}})}}})
            << false << 0 << false;
        // Unlike a bad delta, a missing, null or non-boolean is_mine does not cost the element its
        // place: the count stays 1 and the flag reads as false.
        QTest::newRow("is_mine missing")
            << annotationJson({{"community_candidates",
                                QJsonArray{communityCandidate({{"is_mine", missing}})}}})
            << false << 1 << false;
        QTest::newRow("is_mine null")
            << annotationJson({{"community_candidates",
                                QJsonArray{communityCandidate({{"is_mine", QJsonValue::Null}})}}})
            << false << 1 << false;
        QTest::newRow("is_mine yes")
            << annotationJson({{"community_candidates",
                                QJsonArray{communityCandidate({{"is_mine", "yes"}})}}})
            << false << 1 << false;
        // A null chosen is an ordinary state, namely that nothing was picked, and it leaves the
        // community list as it was.
        QTest::newRow("chosen null") << annotationJson({{"chosen", QJsonValue::Null}}) << false
                                     << 1 << true;
        // The same kind of fault that empties a community list is an error here, so a broken
        // catalogue candidate can't vanish unnoticed.
        QTest::newRow("bad catalogue candidate")
            << annotationJson({{"candidates", QJsonArray{knownCandidate({{"source", missing}})}}})
            << true << 0 << false;
        QTest::newRow("fractional delta")
            << annotationJson({{"candidates", QJsonArray{knownCandidate({{"delta", 2.5}})}}})
            << true << 0 << false;
        QTest::newRow("bad candidate UUID")
            << annotationJson({{"candidates", QJsonArray{knownCandidate({{"known_sv_id", "{x}"}})}}})
            << true << 0 << false;
        QTest::newRow("aggregation missing") << annotationJson({{"aggregation", missing}}) << true
                                             << 0 << false;
        QTest::newRow("fractional aggregation")
            << annotationJson({{"aggregation", QJsonObject{{"X", 1.5}}}}) << true << 0 << false;
        QTest::newRow("candidates missing") << annotationJson({{"candidates", missing}}) << true
                                            << 0 << false;
    }
    void decodingTable()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, fails);
        QFETCH(int, communityCount);
        QFETCH(bool, firstIsMine);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, decode(json));
            return;
        }
        const SVAnnotation a = decode(json);
        QCOMPARE(int(a.communityCandidates.size()), communityCount);
        // Rows that expect an empty list have no element 0 to look at.
        if (communityCount > 0)
            QCOMPARE(a.communityCandidates[0].isMine, firstIsMine);
    }

    // The label is tried in steps: both genes joined, a single non-empty gene, the description of
    // the chosen match, the genes with "?" for an absent one, and, with no chosen match, the first
    // community description. If nothing fits, it is "(no annotation)".
    void isUnannotatedAndLabel_data()
    {
        QTest::addColumn<std::optional<SVAnnotation>>("annotation");
        QTest::addColumn<bool>("unannotated");
        QTest::addColumn<QString>("label");

        QTest::newRow("absent") << std::optional<SVAnnotation>() << true << "(no annotation)";
        SVAnnotation a = bare();
        // Candidates are mere suggestions. Until one is chosen the variant still counts as
        // unannotated.
        a.candidates.push_back(KnownSVCandidate());
        QTest::newRow("candidates only") << std::optional(a) << true << "(no annotation)";
        a = bare();
        a.chosen = chosen("BCR", "ABL1", "desc");
        QTest::newRow("both genes") << std::optional(a) << false << "BCR::ABL1";
        a.chosen = chosen("EGFR", {}, "desc");
        QTest::newRow("gene1 only") << std::optional(a) << false << "EGFR";
        a.chosen = chosen({}, "ABL1", "desc");
        QTest::newRow("gene2 only") << std::optional(a) << false << "ABL1";
        // With neither gene nor description there is still a chosen match, so the variant counts
        // as annotated and both places are filled with "?".
        a.chosen = chosen({}, {}, "");
        QTest::newRow("no genes, no description") << std::optional(a) << false << "?::?";
        a.chosen = chosen({}, {}, "Known fusion");
        QTest::newRow("description") << std::optional(a) << false << "Known fusion";
        // An empty gene1 can't stand alone as a label, and the description is empty too. The
        // joined form is what remains: "" for gene1, "::", then "?" for the absent gene2, giving
        // "::?".
        a.chosen = chosen("", {}, "");
        QTest::newRow("empty gene1") << std::optional(a) << false << "::?";
        a.chosen = chosen("", {}, "desc");
        QTest::newRow("empty gene1, description") << std::optional(a) << false << "desc";
        // Two genes that are present are joined before the description is considered, even when
        // both are empty, so the result is "::" and not "desc".
        a.chosen = chosen("", "", "desc");
        QTest::newRow("both genes empty") << std::optional(a) << false << "::";
        a = bare();
        // The two helpers look at different things. The second entry has a description, which
        // makes the variant annotated, but the label reads the first entry alone and so falls
        // back.
        a.communityCandidates = {community(""), community("second")};
        QTest::newRow("first community undescribed")
            << std::optional(a) << false << "(no annotation)";
        // Descriptions are tested for emptiness without trimming, so one space counts as text and
        // is shown as it is.
        a.communityCandidates = {community(" ")};
        QTest::newRow("single space") << std::optional(a) << false << " ";
        a.communityCandidates = {community("")};
        QTest::newRow("only undescribed community")
            << std::optional(a) << true << "(no annotation)";
    }
    void isUnannotatedAndLabel()
    {
        QFETCH(std::optional<SVAnnotation>, annotation);
        QFETCH(bool, unannotated);
        QFETCH(QString, label);
        QCOMPARE(SVAnnotation::isUnannotated(annotation), unannotated);
        QCOMPARE(SVAnnotation::displayLabel(annotation), label);
    }

    // Chips show the three largest counts, while the tooltip lists each disease. Both sort by
    // count, highest first, and break ties by name.
    void aggregationSummary_data()
    {
        QTest::addColumn<std::optional<SVAnnotation>>("annotation");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("tooltip");
        const QLocale en(QLocale::English, QLocale::UnitedStates);

        QTest::newRow("absent") << std::optional<SVAnnotation>() << en << QStringList() << "";
        SVAnnotation a = bare();
        // Melanoma leads with 5. Glioma and Lymphoma tie at 2 and go by name. Sarcoma comes
        // fourth, so it appears in the tooltip but gets no chip.
        a.aggregation = {{"Lymphoma", 2}, {"Glioma", 2}, {"Melanoma", 5}, {"Sarcoma", 1}};
        QTest::newRow("four diseases")
            << std::optional(a) << en
            << QStringList{"Melanoma (5)", "Glioma (2)", "Lymphoma (2)"}
            << "Melanoma: 5\nGlioma: 2\nLymphoma: 2\nSarcoma: 1";
        // Upper-case letters have lower code points than lower-case ones, so "B" comes before "a".
        // A comparison that ignored case or followed the locale would put "a" first.
        a.aggregation = {{"b", 1}, {"B", 1}, {"a", 1}};
        QTest::newRow("code-point order") << std::optional(a) << en << QStringList{"B (1)", "a (1)", "b (1)"}
                                          << "B: 1\na: 1\nb: 1";
        a.aggregation = {{"Lymphoma", 1200}};
        QTest::newRow("English grouping") << std::optional(a) << en << QStringList{"Lymphoma (1,200)"}
                                          << "Lymphoma: 1,200";
        QTest::newRow("German grouping")
            << std::optional(a) << QLocale(QLocale::German, QLocale::Germany)
            << QStringList{"Lymphoma (1.200)"} << "Lymphoma: 1.200";
        QTest::newRow("C locale") << std::optional(a) << QLocale::c()
                                  << QStringList{"Lymphoma (1200)"} << "Lymphoma: 1200";
        a = bare();
        // With an empty aggregation the counts come from the community tumour types. The empty and
        // the absent type are skipped, so five entries yield X with 2 and Y with 1.
        a.communityCandidates = {community("x", "X"), community("y", "X"), community("z", "Y"),
                                 community("w", ""), community("v")};
        QTest::newRow("from community") << std::optional(a) << en << QStringList{"X (2)", "Y (1)"}
                                        << "X: 2\nY: 1";
        // The community entries from the row above are still in place. A single aggregated count
        // is enough for them to be ignored; the two sources are not added up.
        a.aggregation = {{"Z", 1}};
        QTest::newRow("aggregation wins") << std::optional(a) << en << QStringList{"Z (1)"} << "Z: 1";
        a = bare();
        a.communityCandidates = {community("w", "")};
        QTest::newRow("no counts") << std::optional(a) << en << QStringList() << "";
    }
    void aggregationSummary()
    {
        QFETCH(std::optional<SVAnnotation>, annotation);
        QFETCH(QLocale, locale);
        QFETCH(QStringList, chips);
        QFETCH(QString, tooltip);
        // A default-constructed QLocale is a copy of the current default, kept here so that it can
        // be put back.
        const QLocale saved;
        QLocale::setDefault(locale);
        const auto summary = SVAnnotation::aggregationSummary(annotation);
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the row's locale set for the tests that follow.
        QLocale::setDefault(saved);
        QCOMPARE(summary.chips, chips);
        QCOMPARE(summary.tooltip, tooltip);
    }
};

KESTRINE_TEST(SvAnnotationTest)
#include "tst_SvAnnotation.moc"
