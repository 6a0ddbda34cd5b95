/*
 * Checks how curation records pass between JSON and C++ values: edit lists, annotation jobs and
 * community answers are decoded, request bodies are encoded, and a coordinate override is merged
 * into a table row. Two builders produce a complete valid object, and table rows change or drop
 * single fields of it, so each case shows only what differs. Most edit lists go through
 * readBothWays, which gives the same bytes to the tree reader and the one-pass reader and compares
 * the outcomes. A fault is carried as text there, and decodeList turns it back into an exception
 * for tests that expect a throw.
 */
#include "JsonFields.h"
#include "TestMain.h"

#include "curation/AnnotationJobs.h"
#include "curation/BreakpointFields.h"
#include "curation/CommunityAnnotationsAPI.h"
#include "curation/VariantEditsAPI.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using testsupport::Fields;
using testsupport::missing;
using testsupport::with;

namespace {

// Maps keys such as result_type to fields that faults name as resultType. A default-constructed
// Decoder does not, which the last row of listReadInOnePass depends on.
const json::Decoder snake{json::Keys::SnakeCase};


// A valid edit with all six override fields set. In the changes, `missing` drops a key while
// QJsonValue::Null keeps it with a null value, and the tests treat these as separate cases.
QJsonObject editJson(Fields changes = {})
{
    // pos2_override is 2^53 + 1, the first whole number a double cannot hold: read through a
    // double it would come back as 9007199254740992. The "unlisted" key belongs to no field and
    // must not make decoding fail.
    return with({{"result_type", "svs"},
                 {"variant_key", "svs:12"},
                 {"is_highlighted", true},
                 {"is_hidden", false},
                 {"notes", "a \"quote\"\nand 🧬"},
                 {"chrom1_override", "chr9"},
                 {"pos1_override", 130713946},
                 {"orientation1_override", "+"},
                 {"chrom2_override", "chr22"},
                 {"pos2_override", 9007199254740993LL},
                 {"orientation2_override", "-"},
                 {"edited_by", "u-1"},
                 {"edited_by_username", "ana"},
                 {"edited_at", "2026-01-02T03:04:05.123456+00:00"},
                 {"unlisted", 1}},
                changes);
}

// QJsonDocument holds only an array or an object, hence the two branches. Any other kind of value
// turns into an empty object through toObject() and is written as {}.
QByteArray js(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

// The list read both ways, through Qt's tree and in one pass: the same edits,
// or the same fault named at the same place (for text that is no JSON, each
// reader words its reason its own way).
struct BothWays {
    // Stays empty when the read fails, because the exception comes before the assignment.
    std::vector<VariantEdit> edits;
    // Empty after a successful read. A fault at the root has an empty path, so its text begins
    // with ": ".
    QString fault; // "path: reason"
};

// Runs both readers on the same bytes, each in its own try block so that a fault in the first does
// not keep the second from running. A mismatch is recorded as a test failure, not thrown, so a
// caller that goes on checking should ask QTest::currentTestFailed() first.
BothWays readBothWays(const QByteArray &text, json::Decoder decoder = snake)
{
    BothWays tree, pass;
    try {
        tree.edits = json::decode<VariantEditsAPI::ListResponse>(text, decoder).edits;
    } catch (const json::DecodingError &e) {
        tree.fault = e.path() + QStringLiteral(": ") + e.reason();
    }
    try {
        pass.edits = VariantEditsAPI::decodeList(text, decoder).edits;
    } catch (const json::DecodingError &e) {
        pass.fault = e.path() + QStringLiteral(": ") + e.reason();
        // Only the wording is evened out: both readers must report invalid JSON at the root. If
        // just one does, the texts stay different and the comparison below fails.
        if (e.path().isEmpty() && e.reason().startsWith(u"invalid JSON") && tree.fault.startsWith(u": invalid JSON"))
            pass.fault = tree.fault;
    }
    // QCOMPARE leaves the enclosing function with a plain return, which does not compile in a
    // function that returns a value. The void lambda gives it something to leave; after a failure
    // readBothWays itself still carries on and returns.
    [&] {
        QCOMPARE(pass.fault, tree.fault);
        QCOMPARE(pass.edits, tree.edits);
    }();
    return tree;
}

// Wraps the edits in the {"edits": [...]} answer and reads it both ways. The fault is thrown again
// with an empty path, since the original path already stands at the start of the reason text.
std::vector<VariantEdit> decodeList(const QJsonArray &edits)
{
    const BothWays read = readBothWays(js(QJsonObject{{"edits", edits}}));
    if (!read.fault.isEmpty())
        throw json::DecodingError(QString(), read.fault);
    return read.edits;
}

// A finished job. The job id is in upper case and the sample id in lower case, so decoding meets
// both forms. The four outcome counts add up to the SVs seen: 3 + 1 + 1 + 7 = 12.
QJsonObject jobJson(Fields changes = {})
{
    return with({{"job_id", "0A1B2C3D-0000-4000-8000-00000000000A"},
                 {"sample_id", "0a1b2c3d-0000-4000-8000-00000000000b"},
                 {"status", "done"},
                 {"submitted_at", "2026-01-02T03:04:05Z"},
                 {"completed_at", "2026-01-02T03:04:07Z"},
                 {"force", false},
                 {"summary",
                  QJsonObject{{"svs_seen", 12},
                              {"annotated_new", 3},
                              {"annotated_updated", 1},
                              {"preserved_user_picks", 1},
                              {"no_candidates", 7}}}},
                changes);
}

// The second position is negative so that the encoded body has to keep the sign.
const SVCoordOverride sample{"chr9", 130713946, "+", "chr22", -5, "-"};

} // namespace

// Lets a body travel as a test data column through Qt's meta-type system. The macro has to stand
// at global scope, so it cannot move into the namespace above.
Q_DECLARE_METATYPE(VariantEditsAPI::UpsertBody)

class CurationRecordsTest : public QObject {
    Q_OBJECT
private slots:
    // Follows one full edit from JSON text to typed fields, including escaped quotes, a line break
    // and a character outside the 16-bit range in the notes.
    void decodesAnEdit()
    {
        const auto edits = decodeList({editJson()});
        QCOMPARE(edits.size(), size_t(1));
        const VariantEdit &e = edits[0];
        QCOMPARE(e.variantKey, QStringLiteral("svs:12"));
        QVERIFY(e.isHighlighted && !e.isHidden);
        QCOMPARE(*e.notes, QStringLiteral("a \"quote\"\nand 🧬"));
        // Positions are exact 64-bit integers, beyond a double's 53 bits.
        QCOMPARE(*e.pos2Override, Q_INT64_C(9007199254740993));
        QCOMPARE(*e.editedByUsername, QStringLiteral("ana"));
        QCOMPARE(e, edits[0]);
        // Must come before the two dereferences below: QVERIFY ends the test when there is no
        // override.
        QVERIFY(e.coordOverride());
        QCOMPARE(e.coordOverride()->pos2, Q_INT64_C(9007199254740993));
        QCOMPARE(e.coordOverride()->strand1, QStringLiteral("+"));
    }

    // Qt Test runs editDecodingTable once for each row added here. In rows that fail, hasOverride
    // is not looked at.
    void editDecodingTable_data()
    {
        QTest::addColumn<QJsonArray>("edits");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("hasOverride");
        QTest::newRow("minimal")
            << QJsonArray{QJsonObject{{"result_type", "cnv"}, {"variant_key", "cnv:1"},
                                      {"is_highlighted", false}, {"is_hidden", true}}}
            << false << false;
        // Null is accepted for these optional fields, but two of the six override parts are then
        // absent, so no override results.
        QTest::newRow("null notes and override fields")
            << QJsonArray{editJson({{"notes", QJsonValue::Null},
                                    {"chrom1_override", QJsonValue::Null},
                                    {"pos2_override", QJsonValue::Null}})}
            << false << false;
        // An override needs all six parts; with only the second orientation gone the other five
        // count for nothing.
        QTest::newRow("five override fields")
            << QJsonArray{editJson({{"orientation2_override", missing}})} << false << false;
        QTest::newRow("six override fields") << QJsonArray{editJson()} << false << true;
        // One bad edit makes the whole list throw, even with a good one before it; the reader does
        // not return a shortened list.
        QTest::newRow("no is_hidden fails the list")
            << QJsonArray{editJson(), editJson({{"is_hidden", missing}})} << true << false;
        QTest::newRow("null is_highlighted")
            << QJsonArray{editJson({{"is_highlighted", QJsonValue::Null}})} << true << false;
        // 1.5 is refused, not rounded to a whole position.
        QTest::newRow("fractional position")
            << QJsonArray{editJson({{"pos1_override", 1.5}})} << true << false;
        // Digits inside quotes are not converted to a number.
        QTest::newRow("text position") << QJsonArray{editJson({{"pos1_override", "12"}})} << true
                                       << false;
    }
    void editDecodingTable()
    {
        QFETCH(QJsonArray, edits);
        QFETCH(bool, fails);
        QFETCH(bool, hasOverride);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, decodeList(edits));
            return;
        }
        const auto decoded = decodeList(edits);
        // back() needs a non-empty list, and each row that gets this far holds exactly one edit.
        QCOMPARE(decoded.back().coordOverride().has_value(), hasOverride);
    }

    // The texts are written by hand because a QJsonObject cannot express duplicate keys, key
    // order, escapes or the spelling of a number. A non-empty fault is the expected start of
    // "path: reason"; an empty one means the read succeeds with exactly one edit. Paths use the
    // camelCase field names even where the JSON key is snake_case.
    void listReadInOnePass_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("snakeKeys");
        QTest::addColumn<QString>("fault");
        // The required members apart from the result type, which each row supplies in its own way.
        const QByteArray edit = R"("variant_key": "svs:1", "is_highlighted": true, "is_hidden": false)";
        auto list = [&](const QByteArray &members) { return R"({"edits": [{)" + members + "}]}"; };
        // This row and the next put the two spellings in opposite order. They assert that both
        // readers settle on the same value, whichever spelling comes first.
        QTest::newRow("both key forms, camelCase first")
            << list(R"("resultType": "cnv", "result_type": "svs", )" + edit) << true << QString();
        QTest::newRow("both key forms, snake_case first")
            << list(R"("result_type": "svs", "resultType": "cnv", )" + edit) << true << QString();
        // A null under the camelCase key counts as present: the reader reports it and does not
        // fall back to the valid "svs" under result_type.
        QTest::newRow("a null camelCase key hides the other")
            << list(R"("result_type": "svs", "resultType": null, )" + edit) << true
            << "edits[0].resultType: required key is null";
        // The repeated key is kept apart from its first use by other members, so a one-pass reader
        // has to overwrite a value it has already stored.
        QTest::newRow("duplicate keys, the last kept")
            << list(R"("result_type": "a", "notes": "x", "notes": "y", "result_type": "b", )" + edit) << true
            << QString();
        QTest::newRow("escaped keys and text")
            << list(R"("result\u005ftype": "sv\u0073", "notes": "tab\there \ud83e\uddec", )" + edit) << true
            << QString();
        // The "edits" inside "x" is not the list, since only the top-level key counts. Nested
        // values that are skipped must be consumed up to their own closing bracket, or the members
        // after them would be misread.
        QTest::newRow("other members of every kind")
            << R"({"x": {"edits": 1}, "edits": [{"result_type": "svs", "extra": {"a": [1, {"b": null}], "c": "d"}, )"
                   + edit + R"(, "more": [[], {}]}], "y": [true]})"
            << true << QString();
        // A fraction or exponent is accepted when the value is whole: 30.0 is 30 and 1e3 is 1000.
        QTest::newRow("positions written as decimals")
            << list(R"("result_type": "svs", "pos1_override": 30.0, "pos2_override": 1e3, )" + edit) << true
            << QString();
        // This is 2^63, one more than the largest signed 64-bit integer.
        QTest::newRow("a position beyond 64 bits")
            << list(R"("result_type": "svs", "pos1_override": 9223372036854775808, )" + edit) << true
            << "edits[0].pos1Override: expected a 64-bit integer";
        // Spells out the required members instead of using `edit`, which already holds a valid
        // is_highlighted that would come later and replace this one.
        QTest::newRow("a Boolean as text")
            << list(R"("result_type": "svs", "variant_key": "k", "is_highlighted": "yes", "is_hidden": false)")
            << true << "edits[0].isHighlighted: expected a Boolean, found a string";
        QTest::newRow("notes as a number") << list(R"("result_type": "svs", "notes": 5, )" + edit) << true
                                           << "edits[0].notes: expected a string, found a number";
        QTest::newRow("an object for the type")
            << list(R"("result_type": {"a": 1}, )" + edit) << true
            << "edits[0].resultType: expected a string, found an object";
        // Indexes in the path count from 0, so the second edit is edits[1].
        QTest::newRow("the second edit is text")
            << R"({"edits": [{"result_type": "svs", )" + edit + R"(}, "svs:2"]})" << true
            << "edits[1]: expected an object, found a string";
        // The first list would fail by itself, as 1 is no object. The later list replaces it, so a
        // one-pass reader must not let the earlier fault decide the outcome.
        QTest::newRow("a later duplicate list")
            << R"({"edits": [1], "edits": [{"result_type": "svs", )" + edit + "}]}" << true << QString();
        QTest::newRow("no list") << QByteArray("{}") << true << "edits: required key is missing";
        QTest::newRow("a null list") << QByteArray(R"({"edits": null})") << true << "edits: required key is null";
        QTest::newRow("an object for the list")
            << QByteArray(R"({"edits": {}})") << true << "edits: expected an array, found an object";
        QTest::newRow("an array answer") << QByteArray("[]") << true << ": expected an object, found an array";
        QTest::newRow("a text answer") << QByteArray(R"("edits")") << true
                                       << ": expected an object, found a string";
        // Only the start of the reason is expected here, because the parser's own explanation
        // follows it.
        QTest::newRow("no JSON") << QByteArray(R"({"edits": [)") << true << ": invalid JSON";
        // The plain decoder finds the three camelCase keys but does not match is_hidden to
        // isHidden.
        QTest::newRow("camelCase keys only, without snake_case")
            << list(R"("resultType": "svs", "variantKey": "k", "isHighlighted": true, "is_hidden": false)")
            << false << "edits[0].isHidden: required key is missing";
    }
    void listReadInOnePass()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, snakeKeys);
        QFETCH(QString, fault);
        const BothWays read = readBothWays(text, snakeKeys ? snake : json::Decoder{});
        // A mismatch inside readBothWays left only its lambda, so the test has to stop here
        // itself.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(fault.isEmpty() ? read.fault.isEmpty() : read.fault.startsWith(fault), qPrintable(read.fault));
        if (fault.isEmpty())
            QCOMPARE(read.edits.size(), size_t(1));
    }

    // An empty list is a valid answer, while an answer without the list is a fault.
    void listAnswers()
    {

        QVERIFY(json::decode<VariantEditsAPI::ListResponse>("{\"edits\": []}", snake).edits.empty());
        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 json::decode<VariantEditsAPI::ListResponse>("{}", snake));
    }

    // The current time is passed in, so the result does not depend on the clock. From
    // 03:04:05.123456 to 05:04:05 is just under two hours and gives "1 hr. ago", as the hours are
    // cut and not rounded; without the fraction it is exactly two. Unreadable or absent times give
    // an empty string.
    void editedAgo()
    {
        VariantEdit e;
        const QDateTime now(QDate(2026, 1, 2), QTime(5, 4, 5), Qt::UTC);
        e.editedAt = "2026-01-02T03:04:05.123456+00:00";
        QCOMPARE(e.editedAgo(now), QStringLiteral("1 hr. ago"));
        e.editedAt = "2026-01-02T03:04:05Z";
        QCOMPARE(e.editedAgo(now), QStringLiteral("2 hr. ago"));
        e.editedAt = "last week";
        QCOMPARE(e.editedAgo(now), QString());
        e.editedAt.reset();
        QCOMPARE(e.editedAgo(now), QString());
    }

    // The row deliberately lacks end2 and strand2, and holds start2 as a double, so merging has to
    // add columns as well as replace values of different types.
    void breakpointsIntoARow()
    {
        const TableRow row{{"chrom1", "chr22"}, {"start1", qint64(23290000)}, {"end1", qint64(23290001)},
                           {"strand1", "+"},    {"chrom2", "chr9"},           {"start2", 130714000.0},
                           {"SVTYPE", "BND"},   {"score", qint64(98)}};
        QCOMPARE(mergeBreakpointFields(row, std::nullopt), row);

        // An override has one position per breakpoint, which goes into both the start and the end
        // column: 250 replaces the interval 23290000 to 23290001.
        const SVCoordOverride o{"chr9", 250, "-", "chr22", -1234567, "+"};
        const TableRow merged = mergeBreakpointFields(row, o);
        const auto text = [&](const char *key) { return merged.value(key).textValue(); };
        QCOMPARE(text("chrom1"), std::optional<QString>("chr9"));
        QCOMPARE(text("start1"), std::optional<QString>("250"));
        QCOMPARE(text("end1"), std::optional<QString>("250"));
        QCOMPARE(text("strand1"), std::optional<QString>("-"));
        QCOMPARE(text("chrom2"), std::optional<QString>("chr22"));
        // Plain digits, no grouping, a minus for negatives.
        QCOMPARE(text("start2"), std::optional<QString>("-1234567"));
        QCOMPARE(text("end2"), std::optional<QString>("-1234567"));
        QCOMPARE(text("strand2"), std::optional<QString>("+"));
        // Columns that do not describe a breakpoint keep their value and type.
        QCOMPARE(merged.value("SVTYPE"), row.value("SVTYPE"));
        QCOMPARE(merged.value("score"), row.value("score"));
        QCOMPARE(merged.size(), row.size() + 2); // "end2" and "strand2" were not in the row
    }

    // A field that was not given leaves no key in the body. For the override that makes three
    // cases: no key when untouched, an object when set, and null when cleared, so clearing must
    // not be encoded as absence.
    void upsertBodies_data()
    {
        using namespace VariantEditsAPI;
        QTest::addColumn<UpsertBody>("body");
        QTest::addColumn<QByteArray>("json");
        UpsertBody note;
        note.notes = "keep \"this\"";
        QTest::newRow("note") << note << QByteArray("{\"notes\":\"keep \\\"this\\\"\"}");
        UpsertBody highlight;
        highlight.isHighlighted = true;
        highlight.isHidden = false;
        QTest::newRow("highlight") << highlight
                                   << QByteArray("{\"is_highlighted\":true,\"is_hidden\":false}");
        UpsertBody hide;
        hide.isHighlighted = false;
        hide.isHidden = true;
        QTest::newRow("hide") << hide << QByteArray("{\"is_highlighted\":false,\"is_hidden\":true}");
        UpsertBody set;
        set.coordOverride = CoordOverrideField::set(sample);
        QTest::newRow("set")
            << set
            << QByteArray("{\"coord_override\":{\"chrom1\":\"chr9\",\"pos1\":130713946,\"orientation1\":\"+\","
                          "\"chrom2\":\"chr22\",\"pos2\":-5,\"orientation2\":\"-\"}}");
        UpsertBody clear;
        clear.coordOverride = CoordOverrideField::clear();
        QTest::newRow("clear") << clear << QByteArray("{\"coord_override\":null}");
        QTest::newRow("empty") << UpsertBody() << QByteArray("{}");
    }
    void upsertBodies()
    {
        QFETCH(VariantEditsAPI::UpsertBody, body);
        QFETCH(QByteArray, json);
        // Compared as parsed JSON: key presence and null against absent count.
        QCOMPARE(body.toJson().toObject(), QJsonDocument::fromJson(json).object());
        // Only a set override has an object to look into. toVariant() gives LongLong for a JSON
        // number held as an integer and Double otherwise, so this pins the position as an integer.
        if (body.coordOverride.kind() == VariantEditsAPI::CoordOverrideField::Case::set) {
            const QJsonObject o = body.toJson()["coord_override"].toObject();
            QVERIFY(o["pos1"].toVariant().userType() == QMetaType::LongLong);
        }
    }

    // The optional fields passed as {} leave no key, but share_consent is written even when it is
    // false.
    void submissionBodies()
    {
        CommunityAnnotationsAPI::Body body{"svs:3", "BCR-ABL1", {}, {}, false};
        QCOMPARE(body.toJson().toObject(),
                 (QJsonObject{{"variant_key", "svs:3"}, {"short_label", "BCR-ABL1"},
                              {"share_consent", false}}));
        body.tumorType = "Lymphoma";
        body.shareConsent = true;
        QCOMPARE(body.toJson().toObject(),
                 (QJsonObject{{"variant_key", "svs:3"}, {"short_label", "BCR-ABL1"},
                              {"tumor_type", "Lymphoma"}, {"share_consent", true}}));
        // Resetting the field must remove the key altogether, not write it as null.
        body.tumorType.reset();
        body.tumorTypeOther = "Something rare";
        QVERIFY(!body.toJson().toObject().contains("tumor_type"));
        QCOMPARE(body.toJson()["tumor_type_other"].toString(), QStringLiteral("Something rare"));
    }

    // A job has ended when its status is exactly "done" or "failed". In rows that fail to decode,
    // the `ended` column is not looked at.
    void jobDecodingTable_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("ended");
        QTest::newRow("done") << jobJson() << false << true;
        QTest::newRow("running without summary")
            << jobJson({{"status", "running"}, {"summary", missing}, {"completed_at", missing}})
            << false << false;
        QTest::newRow("failed with error")
            << jobJson({{"status", "failed"}, {"summary", QJsonValue::Null}, {"error", "no SVs"}})
            << false << true;
        // Still carries the completion time and summary from jobJson, which shows that the status
        // alone decides.
        QTest::newRow("queued") << jobJson({{"status", "queued"}}) << false << false;
        QTest::newRow("DONE is not done") << jobJson({{"status", "DONE"}}) << false << false;
        QTest::newRow("no submitted_at") << jobJson({{"submitted_at", missing}}) << true << false;
        QTest::newRow("no force") << jobJson({{"force", missing}}) << true << false;
        // The summary may be absent or null, but one that is present needs its counts: svs_seen
        // alone is refused.
        QTest::newRow("summary missing a count")
            << jobJson({{"summary", QJsonObject{{"svs_seen", 1}}}}) << true << false;
    }
    void jobDecodingTable()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, fails);
        QFETCH(bool, ended);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                     json::decode<AnnotationJobStatus>(js(json), snake));
            return;
        }
        const auto status = json::decode<AnnotationJobStatus>(js(json), snake);
        QCOMPARE(status.hasEnded(), ended);
        // Either letter case reads as the same UUID.
        QCOMPARE(status.jobId, QUuid("0a1b2c3d-0000-4000-8000-00000000000a"));
    }

    void jobHandleAndSummary()
    {
        const auto handle = json::decode<AnnotationJobHandle>(
            "{\"job_id\":\"0a1b2c3d-0000-4000-8000-00000000000a\",\"sample_id\":\"0A1B2C3D-0000-4000-8000-00000000000B\",\"status\":\"queued\"}",
            snake);
        QCOMPARE(handle.status, QStringLiteral("queued"));
        QCOMPARE(handle.sampleId, QUuid("0a1b2c3d-0000-4000-8000-00000000000b"));
        const auto status = json::decode<AnnotationJobStatus>(js(jobJson()), snake);
        // The values stand in the order seen, new, updated, preserved picks, no candidates.
        QCOMPARE(*status.summary, (AnnotationSummary{12, 3, 1, 1, 7}));
    }

    // Empty values are accepted and absent keys are not: an empty list or an empty terms body
    // decodes, while a missing list, a missing version or a submit answer with only an id throws.
    void communityAnswers()
    {
        using namespace CommunityAnnotationsAPI;
        QCOMPARE(json::decode<TumorTypesResponse>("{\"tumor_types\":[]}", snake).tumorTypes,
                 QStringList());
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::decode<TumorTypesResponse>("{}", snake));
        QCOMPARE(json::decode<TermsResponse>("{\"version\":\"v2\",\"body\":\"\"}", snake),
                 (TermsResponse{"v2", ""}));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 json::decode<TermsResponse>("{\"body\":\"x\"}", snake));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 json::decode<SubmitResponse>(
                                     "{\"id\":\"0a1b2c3d-0000-4000-8000-00000000000a\"}", snake));
    }
};

// Q_OBJECT is used in a .cpp file, so moc's output has to be included below, after the class is
// complete.
KESTRINE_TEST(CurationRecordsTest)
#include "tst_records.moc"
