/*
 * Exercises the text helpers and the settings store of core by calling them directly and comparing
 * results. Most text checks are table-driven: a slot ending in _data adds rows, and Qt Test runs
 * the slot of the same name once per row, which fetches the columns by name. The settings checks
 * build a store over a storage object they hand it, in memory or on an ini file in a temporary
 * directory. Some tests replace process-wide state (the default locale, the message handler, the
 * installed settings instance) and set it again before they end, as later tests share the process.
 */
#include "TestMain.h"

#include "core/Settings.h"
#include "core/Text.h"

#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Covers pure text conversions, plus a logger whose output is caught through a message handler.
class TextTest : public QObject {
    Q_OBJECT
private slots:
    // A name set into a text of ours cannot reorder what follows it: it sits
    // in one first-strong isolate that nothing inside it can close early.
    void isolatedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("isolated");
        // U+2068 opens a first-strong isolate and U+2069 closes it. The expected texts are built
        // from these two so that the invisible characters can be seen in the rows.
        const QString fsi = QStringLiteral("\u2068"), pdi = QStringLiteral("\u2069");
        QTest::newRow("ordinary") << "ana" << fsi + "ana" + pdi;
        QTest::newRow("override") << "\u202eevil" << fsi + "\u202eevil" + pdi;
        // Only the closing mark is removed from the name. The override U+202E may stay, because
        // its effect ends with the isolate around it.
        QTest::newRow("a pop isolate inside is dropped") << "\u2069\u202eevil" << fsi + "\u202eevil" + pdi;
        // U+2029 is a paragraph separator. A paragraph end also closes open isolates, so it has to
        // go just like \n and \r.
        QTest::newRow("line breaks become spaces") << "a\nb\u2029c\rd" << fsi + "a b c d" + pdi;
        // An empty name gets no marks at all, so callers can still test the result for emptiness.
        QTest::newRow("empty stays empty") << "" << "";
    }
    void isolatedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, isolated);
        QCOMPARE(core::isolatedName(name), isolated);
    }

    void counts()
    {
        QCOMPARE(core::parseCount(u"0"), std::optional<qint64>(0));
        // 2^53 is the last accepted count: up to there a double holds every whole number exactly.
        // The next row, 2^53 + 1, is refused rather than rounded.
        QCOMPARE(core::parseCount(u"9007199254740992"), std::optional<qint64>(qint64(1) << 53));
        QCOMPARE(core::parseCount(u"9007199254740993"), std::nullopt);
        QCOMPARE(core::parseCount(u"-1"), std::nullopt);
        QCOMPARE(core::parseCount(u"1.5e308"), std::nullopt);
        // This is 2^64. Arithmetic that wrapped at 64 bits would turn it into 0, a valid count, so
        // overflow must give no value.
        QCOMPARE(core::parseCount(u"18446744073709551616"), std::nullopt);
        // Grouping follows the default locale, so it is fixed here; otherwise the comma in "1,234"
        // would depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(core::formatGroupedCount(1234), QString("1,234"));
        // An unknown count is shown as an em dash, never as 0.
        QCOMPARE(core::formatGroupedCount(std::nullopt), QString("\u2014"));
        QLocale::setDefault(QLocale::system());
    }

    // One line per kind and text, however often the value is met.
    void unknownNumberLoggedOnce()
    {
        // Static because the handler below must convert to a plain function pointer, so its lambda
        // can capture nothing.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
        // Three equal calls must leave one line. The call after the loop has the same kind but
        // another text, so it adds a second.
        for (int i = 0; i < 3; ++i)
            core::logUnknownNumber(u"test position", u"1.5e+308");
        core::logUnknownNumber(u"test position", u"-5");
        // Put back before the comparison, so that a failure message goes to the usual handler and
        // not into the list.
        qInstallMessageHandler(previous);
        QCOMPARE(lines, QStringList({"[plexar] test position out of range, shown as unknown: 1.5e+308",
                                     "[plexar] test position out of range, shown as unknown: -5"}));
    }

    // Only spaces and tabs at the ends are cut. QString::trimmed would also take the newline and
    // the no-break space that the rows below keep.
    void trimSpacesTabs_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("spaces and tabs") << " \tchr1:100 \t" << "chr1:100";
        QTest::newRow("newline kept") << "\nchr1 " << "\nchr1";
        QTest::newRow("nbsp kept") << QString::fromUtf8("\u00a0x ") << QString::fromUtf8("\u00a0x");
        QTest::newRow("all blank") << " \t " << "";
        QTest::newRow("inner kept") << "a \t b" << "a \t b";
    }
    void trimSpacesTabs()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(core::trimSpacesTabs(in), out);
    }

    void strictInteger_data()
    {
        // For rows with valid false the value column is a mere filler and is not compared.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "12345" << true << qint64(12345);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        QTest::newRow("minus zero") << "-0" << true << qint64(0);
        QTest::newRow("leading zeros") << "007" << true << qint64(7);
        // Both ends of the 64-bit range parse exactly; the two rows after them go one step beyond
        // and must fail instead of saturating or wrapping.
        QTest::newRow("max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        QTest::newRow("min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("max+1") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("min-1") << "-9223372036854775809" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("grouping") << "1,000" << false << qint64(0);
        QTest::newRow("space") << " 1" << false << qint64(0);
        // U+0661 is a decimal digit to Unicode, but only ASCII digits count here.
        QTest::newRow("arabic digit") << QString::fromUtf8("\u0661") << false << qint64(0);
        QTest::newRow("double sign") << "+-1" << false << qint64(0);
    }
    void strictInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const auto parsed = core::parseStrictInt64(text);
        QCOMPARE(parsed.has_value(), valid);
        // An empty optional must not be dereferenced, so the value is compared only where one is
        // expected.
        if (valid)
            QCOMPARE(*parsed, value);
    }

    void utf8Text_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // No value means the bytes are not valid UTF-8, which differs from an empty text.
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("ascii") << QByteArray("ok") << std::optional<QString>("ok");
        QTest::newRow("empty") << QByteArray() << std::optional<QString>("");
        QTest::newRow("multi-byte") << QByteArray("\xc3\xa9\xf0\x9f\x94\xac")
                                    << std::optional<QString>(QString::fromUtf16(u"\u00e9\U0001F52C"));
        // The explicit length 3 is needed: without it the text would stop at the NUL.
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << std::optional<QString>(QString::fromUtf8("a\0b", 3));
        QTest::newRow("invalid byte") << QByteArray("\xff oops") << std::optional<QString>();
        // 0xC3 announces a two-byte character whose second byte is missing.
        QTest::newRow("truncated sequence") << QByteArray("ab\xc3") << std::optional<QString>();
        // C0 AF is a slash spelled in two bytes where one suffices. UTF-8 forbids such forms, so
        // it must not decode to "/".
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << std::optional<QString>();
        // ED A0 80 would be U+D800, half of a surrogate pair and not a character by itself.
        QTest::newRow("surrogate half") << QByteArray("\xed\xa0\x80") << std::optional<QString>();
    }
    void utf8Text()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(core::utf8Text(bytes), text);
    }

    void lengthText_data()
    {
        QTest::addColumn<double>("bp");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << 999.0 << "999 bp";
        // Rounding to whole base pairs comes before the choice of unit: 999.6 becomes 1000, hence
        // "1 kb" and not "1000 bp".
        QTest::newRow("999.6 rounds up") << 999.6 << "1 kb";
        QTest::newRow("1500") << 1500.0 << "1.5 kb";
        QTest::newRow("2000") << 2000.0 << "2 kb";
        // The unit is chosen before the decimal is rounded: 999999 is below a million, so it stays
        // in kb, and 999.999 prints as 1000.0. Whole multiples such as 2000 drop the decimal.
        QTest::newRow("999999") << 999999.0 << "1000.0 kb";
        QTest::newRow("2 Mb") << 2000000.0 << "2 Mb";
        QTest::newRow("2.5 Mb") << 2500000.0 << "2.5 Mb";
        // Rounding half to even would give 2 here.
        QTest::newRow("half away from zero") << 2.5 << "3 bp";
        QTest::newRow("zero") << 0.0 << "0 bp";
    }
    void lengthText()
    {
        QFETCH(double, bp);
        QFETCH(QString, text);
        QCOMPARE(core::formatBasePairs(bp), text);
    }
};

// Covers change signals, fallbacks and the conversion of stored values to the type asked for.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void writesEmitChangedAndAbsentDiffersFromZero()
    {
        core::Settings settings(std::make_unique<core::MemoryStorage>());
        QSignalSpy spy(&settings, &core::Settings::changed);
        QVERIFY(!settings.contains("perfOverscanFraction"));
        QCOMPARE(settings.doubleValue("perfOverscanFraction", 0.5), 0.5);
        // Zero is a real value: after this the fallback 0.5 must no longer be used.
        settings.setValue("perfOverscanFraction", 0.0);
        QVERIFY(settings.contains("perfOverscanFraction"));
        QCOMPARE(settings.doubleValue("perfOverscanFraction", 0.5), 0.0);
        settings.remove("perfOverscanFraction");
        // One signal for the write and one for the removal; the reads in between emit none.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("perfOverscanFraction"));
        QVERIFY(!settings.contains("perfOverscanFraction"));
    }

    void iniBackedValuesReadBackTyped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        {
            // The block destroys the first store, and with it the QSettings that writes pending
            // changes to the file, before a second one opens the same path.
            core::Settings s(std::make_unique<core::QSettingsStorage>(
                std::make_unique<QSettings>(path, QSettings::IniFormat)));
            s.setValue("isDarkMode", true);
            s.setValue("perfRemoteResScale", 8);
            s.setValue("contactMapNormalization", "ice");
        }
        core::Settings s(std::make_unique<core::QSettingsStorage>(
            std::make_unique<QSettings>(path, QSettings::IniFormat)));
        // An ini file keeps plain text, so the typed getters have to convert "true" and "8" back.
        QCOMPARE(s.boolValue("isDarkMode", false), true);
        QCOMPARE(s.intValue("perfRemoteResScale", 4), 8);
        QCOMPARE(s.stringValue("contactMapNormalization", "raw"), QStringLiteral("ice"));
        QCOMPARE(s.boolValue("hideStructuralVariants", false), false);
    }

    void intValuesReadWholeAndOutOfRangeAsAbsent_data()
    {
        QTest::addColumn<QVariant>("stored");
        // The test reads with fallback 4, so a 4 in this column means the stored value counts as
        // absent.
        QTest::addColumn<qint64>("read");
        QTest::newRow("integer") << QVariant(qint64(8)) << qint64(8);
        // The fraction is cut, not rounded: 2.9 reads as 2.
        QTest::newRow("double: its whole part") << QVariant(2.9) << qint64(2);
        QTest::newRow("decimal text: its whole part") << QVariant("2.9") << qint64(2);
        QTest::newRow("integer text") << QVariant("16") << qint64(16);
        QTest::newRow("huge double") << QVariant(1e300) << qint64(4);
        QTest::newRow("huge text") << QVariant("1e300") << qint64(4);
        QTest::newRow("infinity") << QVariant(qInf()) << qint64(4);
        QTest::newRow("not a number") << QVariant(qQNaN()) << qint64(4);
        QTest::newRow("words") << QVariant("four") << qint64(4);
    }
    void intValuesReadWholeAndOutOfRangeAsAbsent()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, read);
        core::Settings settings(std::make_unique<core::MemoryStorage>());
        settings.setValue("perfRemoteResScale", stored);
        QCOMPARE(settings.intValue("perfRemoteResScale", 4), read);
    }

    void stringListValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("list") << QVariant(QStringList{"a", "b"}) << QStringList{"a", "b"};
        QTest::newRow("one text, as an ini file gives one entry") << QVariant("a") << QStringList{"a"};
        QTest::newRow("list of texts") << QVariant(QVariantList{"a", "b"}) << QStringList{"a", "b"};
        // One entry that is not text voids the whole list; "a" alone is not kept.
        QTest::newRow("mixed list") << QVariant(QVariantList{"a", 2}) << QStringList();
        QTest::newRow("number") << QVariant(3) << QStringList();
        QTest::newRow("no value, as an ini file gives an empty list") << QVariant() << QStringList();
    }
    void stringListValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, read);
        core::Settings settings(std::make_unique<core::MemoryStorage>());
        settings.setValue("recentSources", stored);
        QCOMPARE(settings.stringListValue("recentSources"), read);
        QCOMPARE(settings.stringListValue("absent"), QStringList());
    }

    void installedInstanceIsUsed()
    {
        core::Settings mine(std::make_unique<core::MemoryStorage>());
        core::Settings::setInstance(&mine);
        QCOMPARE(&core::Settings::instance(), &mine);
        // Uninstalls the local store before it goes out of scope, as the installed pointer would
        // otherwise outlive it.
        core::Settings::setInstance(nullptr);
    }
};

KESTRINE_TEST(TextTest)
KESTRINE_TEST(SettingsTest)
#include "tst_text.moc"
