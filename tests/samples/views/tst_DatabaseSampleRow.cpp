// The texts and rules of one database row: display date, metrics, pills,
// count pills and the action controls by scope.

#include "TestMain.h"

#include "core/Text.h"
#include "samples/views/DatabaseSampleRow.h"

#include <QLabel>
#include <QTest>
#include <QTextLayout>

// Works mostly on plain data passed to DatabaseSampleRow, without building a screen. The test with
// the override character is the exception: it shows a real label and waits until its window is
// exposed.
class DatabaseSampleRowTest : public QObject {
    Q_OBJECT
private slots:
    void displayDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Only a real calendar date written exactly as yyyy-MM-dd is reformatted. Other text, such
        // as one-digit parts, the nonexistent 30 February or a date with a time, is shown
        // unchanged.
        QTest::newRow("iso") << "2024-03-05" << "5 Mar 24";
        QTest::newRow("slashes") << "05/03/2024" << "05/03/2024";
        QTest::newRow("short parts") << "2024-3-5" << "2024-3-5";
        QTest::newRow("impossible") << "2024-02-30" << "2024-02-30";
        QTest::newRow("with time") << "2024-03-05T10:00:00Z" << "2024-03-05T10:00:00Z";
        QTest::newRow("empty") << "" << "";
    }
    void displayDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The locale is fixed so that the month name and order do not depend on the machine
        // running the test.
        QCOMPARE(DatabaseSampleRow::displayDate(text, QLocale(QLocale::English, QLocale::UnitedKingdom)), shown);
    }

    void metrics_data()
    {
        QTest::addColumn<AnyCodable::Map>("metrics");
        QTest::addColumn<QString>("text");
        using M = AnyCodable::Map;
        // Coverage is shown with one decimal. A value that cannot be used gives no text at all,
        // not a zero or a placeholder.
        QTest::newRow("integer coverage") << M{{"Mean Coverage", AnyCodable(qint64(30))}} << "Coverage: 30.0x";
        QTest::newRow("text coverage") << M{{"Mean Coverage", AnyCodable(QStringLiteral("35.24"))}}
                                       << "Coverage: 35.2x";
        QTest::newRow("bool coverage") << M{{"Mean Coverage", AnyCodable(true)}} << "";
        // Text has to be a number from end to end: a leading space or a trailing "x" makes it
        // unusable.
        QTest::newRow("padded text") << M{{"Mean Coverage", AnyCodable(QStringLiteral(" 35"))}} << "";
        QTest::newRow("trailing text") << M{{"Mean Coverage", AnyCodable(QStringLiteral("35x"))}} << "";
        // Purity is a fraction shown as a whole percentage, with halves rounded away from zero:
        // 0.625 gives 62.5 and then 63, 0.005 gives 0.5 and then 1, and -0.005 gives -1.
        QTest::newRow("purity rounds") << M{{"Purity", AnyCodable(0.625)}} << "Purity: 63%";
        QTest::newRow("purity half up") << M{{"Purity", AnyCodable(0.005)}} << "Purity: 1%";
        QTest::newRow("purity half down") << M{{"Purity", AnyCodable(-0.005)}} << "Purity: -1%";
        QTest::newRow("purity text") << M{{"Purity", AnyCodable(QStringLiteral("0.8"))}} << "Purity: 80%";
        QTest::newRow("purity too large") << M{{"Purity", AnyCodable(1e300)}} << "";
        // Qt parses "inf" as a valid double, so a successful parse is not enough and the value
        // must also be checked for being finite.
        QTest::newRow("purity not finite") << M{{"Purity", AnyCodable(QStringLiteral("inf"))}} << "";
        // 12.25 is exact in binary and still shows as 12.2, so coverage does not round halves up
        // as purity does.
        QTest::newRow("both, coverage first")
            << M{{"Purity", AnyCodable(0.5)}, {"Mean Coverage", AnyCodable(12.25)}} << "Coverage: 12.2x, Purity: 50%";
        QTest::newRow("others ignored") << M{{"fusion_count", AnyCodable(qint64(3))}} << "";
    }
    void metrics()
    {
        QFETCH(AnyCodable::Map, metrics);
        QFETCH(QString, text);
        QCOMPARE(DatabaseSampleRow::metricsText(metrics), text);
    }

    void pillsAndControls_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("isPublic"); // -1 absent
        QTest::addColumn<int>("isYours");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("sharedBy");
        QTest::addColumn<QString>("controls");
        const int owned = int(SampleScope::owned), shared = int(SampleScope::shared), all = int(SampleScope::all);
        QTest::newRow("own") << owned << 0 << 1 << "me" << "" << "" << "share,delete";
        // An unknown isYours does not count as ownership: the row can be shared but offers no
        // delete.
        QTest::newRow("own, isYours absent") << owned << -1 << -1 << "" << "" << "" << "share";
        // The expected text is built with the same isolatedName call, because the name is wrapped
        // and would not equal the bare "ana".
        QTest::newRow("owned by another") << owned << 0 << 0 << "ana" << "owned by " + core::isolatedName(u"ana") << "" << "share";
        QTest::newRow("public own") << owned << 1 << 1 << "me" << "public" << "" << "share,delete";
        // In the shared scope the owner goes into sharedBy and not into the pill, so "public" and
        // the owner can appear together.
        QTest::newRow("shared public") << shared << 1 << 0 << "ben" << "public" << "Shared by " + core::isolatedName(u"ben") << "leave";
        QTest::newRow("shared") << shared << 0 << 0 << "ben" << "" << "Shared by " + core::isolatedName(u"ben") << "leave";
        // Without an owner the whole phrase is dropped, so no "Shared by" is left with nothing
        // after it.
        QTest::newRow("shared, no owner") << shared << 0 << 0 << "" << "" << "" << "leave";
        QTest::newRow("all") << all << 0 << 0 << "ana" << "owned by " + core::isolatedName(u"ana") << "" << "leave";
    }
    void pillsAndControls()
    {
        QFETCH(int, scope);
        QFETCH(int, isPublic);
        QFETCH(int, isYours);
        QFETCH(QString, owner);
        QFETCH(QString, pill);
        QFETCH(QString, sharedBy);
        QFETCH(QString, controls);
        SampleRow row;
        row.sampleName = "S";
        // Fields are assigned only when the table gives a value, so the unset state itself reaches
        // make().
        if (isPublic >= 0)
            row.isPublic = isPublic == 1;
        if (isYours >= 0)
            row.isYours = isYours == 1;
        if (!owner.isEmpty())
            row.ownerUsername = owner;
        const DatabaseSampleRow r = DatabaseSampleRow::make(row, SampleScope(scope));
        // A missing pill and a pill with empty text look the same to this comparison.
        QCOMPARE(r.ownershipPill ? r.ownershipPill->text : QString(), pill);
        QCOMPARE(r.sharedBy, sharedBy);
        QStringList names;
        for (SampleRowControl c : r.controls)
            names << (c == SampleRowControl::share ? "share" : c == SampleRowControl::remove ? "delete" : "leave");
        // Joining the names checks their order as well: share comes before delete.
        QCOMPARE(names.join(','), controls);
    }

    void countPillOrder()
    {
        // The map iterates as alpha, fusion, snv_indel, svs, but svs and snv_indel must come first
        // in a fixed order. Unrecognised keys follow by name, in capitals and gray, and a count of
        // zero keeps its pill.
        const QMap<QString, qint64> counts{{"snv_indel", 4}, {"fusion", 2}, {"svs", 0}, {"alpha", 1}};
        const QList<SamplePill> pills = DatabaseSampleRow::countPillsFor(counts);
        QStringList texts;
        for (const SamplePill &p : pills)
            texts << p.text;
        QCOMPARE(texts, (QStringList{"SV 0", "SNV 4", "ALPHA 1", "FUSION 2"}));
        QCOMPARE(pills[2].color.light(), ui::Color::systemGray.light());
        QCOMPARE(pills[3].color.light(), ui::Color::systemGray.light());
        QCOMPARE(pills[0].color.light(), ui::Color::systemPurple.light());
        QVERIFY(DatabaseSampleRow::countPillsFor({}).isEmpty());
    }

    // A sample named with a right-to-left override: the words after the name
    // still follow it on screen, as laid out in a shown label.
    void overrideInANameReordersNothingAround()
    {
        // U+202E forces the text after it to run right to left until something ends its effect.
        // Unless the message isolates the name, the words behind it would be reversed too.
        const QString name = QStringLiteral("\u202e") + "evil";
        QLabel label(samplerow::deleteMessage(name));
        label.setTextFormat(Qt::PlainText);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QString text = label.text();
        // QLabel does not expose the positions of its characters, so the same text is laid out
        // again with the label's font and direction.
        QTextLayout layout(text, label.font());
        QTextOption option;
        option.setTextDirection(label.layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Wide enough for the whole message to stay on one line, since x positions are comparable
        // only within a line.
        line.setLineWidth(100000);
        layout.endLayout();
        const int nameAt = int(text.indexOf(u"evil"));
        const int after = int(text.indexOf(u"and everything"));
        QVERIFY(nameAt > 0 && after > nameAt);
        double nameRight = 0;
        // The name is drawn reversed, so its right edge need not lie at its last letter. The
        // largest x of the five cursor positions around the four letters is taken instead.
        for (int i = nameAt; i <= nameAt + 4; ++i)
            nameRight = std::max(nameRight, line.cursorToX(i));
        QVERIFY2(line.cursorToX(after) >= nameRight, "the text after the name was drawn before it");
        QVERIFY(line.cursorToX(int(text.indexOf(u"permanently"))) > line.cursorToX(after));
    }

    // A count the server cannot mean is unknown, not a number.
    void countsOutOfRangeAreUnknown()
    {
        // 2^53 is still shown as a number, while -3 and 2^60 become a dash but keep their pills.
        // The expected list also fixes CNV between SV and SNV.
        const QMap<QString, qint64> counts{{"svs", -3}, {"cnv", qint64(1) << 60}, {"snv_indel", qint64(1) << 53}};
        QStringList texts;
        for (const SamplePill &p : DatabaseSampleRow::countPillsFor(counts))
            texts << p.text;
        QCOMPARE(texts, (QStringList{"SV \u2014", "CNV \u2014", "SNV 9007199254740992"}));
    }
};

KESTRINE_TEST(DatabaseSampleRowTest)
#include "tst_DatabaseSampleRow.moc"
