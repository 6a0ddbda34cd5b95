/*
 * Tests the texts and colours of variant rows: numbers with at most one decimal, fractions as
 * percentages, the type and protein change cut from an SNV's consequence, and the colours chosen
 * by consequence, SV type and CNV type. Number formatting follows QLocale's default, which the
 * whole process shares, so init sets US English before each test and cleanup puts back the locale
 * kept when the object was made. Each data function pairs an input with the exact text or colour
 * expected.
 */
#include "TestMain.h"

#include "dashboard/NumberText.h"
#include "dashboard/VariantRowHelpers.h"
#include "dataservice/SvCall.h"

#include <QLocale>
#include <QPalette>
#include <QTest>

#include <limits>

class NumberTextTest : public QObject {
    Q_OBJECT

    QLocale m_default;

private slots:
    // Runs again before each data row, so the switch to German in one test cannot reach the next.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(m_default); }

    void numbers_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("text");
        QTest::newRow("7.04") << 7.04 << "7";
        // 12.25 is exact in binary, so this is a true tie: 122.5 tenths go to 123, where rounding
        // half to even would give 12.2.
        QTest::newRow("12.25 half away from zero") << 12.25 << "12.3";
        // The double nearest to -0.15 is slightly smaller in size, so formatting it directly to
        // one decimal gives -0.1. Ten times it is exactly -1.5, which rounds away from zero to -2
        // and gives -0.2.
        QTest::newRow("-0.15") << -0.15 << "-0.2";
        // Rounding comes before grouping: 9999.6 tenths become 10000, so the text gains a fourth
        // digit and a separator and loses its decimal.
        QTest::newRow("999.96") << 999.96 << "1,000";
        QTest::newRow("1234") << 1234.0 << "1,234";
        QTest::newRow("1234.5") << 1234.5 << "1,234.5";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "";
        // Ten times this value is beyond the largest double, about 1.8e308, so rounding by way of
        // tenths would turn it into infinity. The whole number is expected instead.
        QTest::newRow("ten times overflows") << 1e308 << QLocale().toString(1e308, 'f', 0);
    }
    void numbers()
    {
        QFETCH(double, x);
        QFETCH(QString, text);
        QCOMPARE(numberText(x), text);
        QVERIFY(!numberText(x).contains("inf"));
    }

    void germanGroupsAndDecimalComma()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(numberText(1234.5), "1.234,5");
        // The input is read with a decimal point even while the default locale writes a comma;
        // only the output is localised.
        QCOMPARE(percentText("0.5"), "50%");
    }

    void percents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("percent");
        // Up to 1 the number is taken as a fraction and multiplied by 100, so 0.3456 becomes 34.56
        // and then 34.6. Above 1 it is taken as a percentage already, hence 1 gives 100% but 1.5
        // gives 1.5%.
        QTest::newRow("0.3456") << "0.3456" << "34.6%";
        QTest::newRow("1") << "1" << "100%";
        QTest::newRow("1.5") << "1.5" << "1.5%";
        QTest::newRow("45") << "45" << "45%";
        QTest::newRow("0") << "0" << "0%";
        QTest::newRow("-0.2") << "-0.2" << "-20%";
        // Text that does not parse as a number comes back unchanged. That includes a number with a
        // blank in front, which is not trimmed first.
        QTest::newRow("n/a") << "n/a" << "n/a";
        QTest::newRow("blank around") << " 0.5" << " 0.5";
        QTest::newRow("comma is not removed") << "1,5" << "1,5";
        // "inf" and "nan" do parse, so they do not come back as text; being not finite, they give
        // an empty one.
        QTest::newRow("infinite") << "inf" << "";
        QTest::newRow("nan") << "nan" << "";
        // 0x1p-1 is 1 times 2 to the power -1, that is 0.5.
        QTest::newRow("hexadecimal") << "0x1p-1" << "50%";
    }
    void percents()
    {
        QFETCH(QString, text);
        QFETCH(QString, percent);
        QCOMPARE(percentText(text), percent);
    }

    void snvTexts_data()
    {
        QTest::addColumn<TableRow>("row");
        QTest::addColumn<QString>("variantType");
        QTest::addColumn<QString>("proteinChange");
        // The consequence is cut at its first blank: the part before it is the type, the rest the
        // protein change.
        QTest::newRow("from consequence") << TableRow{{"consequence", "missense_variant p.V600E"}}
                                          << "missense_variant" << "p.V600E";
        QTest::newRow("own columns win") << TableRow{{"consequence", "a b"}, {"variant_type", "SNV"},
                                                     {"protein_change", "p.X"}}
                                         << "SNV" << "p.X";
        // The blank is not trimmed, so the part before it is empty and everything after it lands
        // in the protein change.
        QTest::newRow("leading blank") << TableRow{{"consequence", " stop_gained p.Q1*"}} << ""
                                       << "stop_gained p.Q1*";
        QTest::newRow("one part") << TableRow{{"consequence", "intron_variant"}} << "intron_variant" << "";
        QTest::newRow("nothing") << TableRow{} << "" << "";
    }
    void snvTexts()
    {
        QFETCH(TableRow, row);
        QFETCH(QString, variantType);
        QFETCH(QString, proteinChange);
        QCOMPARE(snvVariantTypeText(row), variantType);
        QCOMPARE(snvProteinChangeText(row), proteinChange);
    }

    void snvLabelsAndColours_data()
    {
        QTest::addColumn<QString>("consequence");
        QTest::addColumn<QString>("label");
        QTest::addColumn<VariantColor>("colour");
        // Listed consequences match in any letter case. An unlisted one shows its own text in
        // upper case, with underscores kept, in the secondary colour.
        QTest::newRow("missense") << "Missense_Variant" << "MISSENSE" << VariantColor{SystemColor::red()};
        QTest::newRow("nonsense") << "nonsense" << "NONSENSE" << VariantColor{SystemColor::purple()};
        QTest::newRow("frame shift") << "frame_shift_del" << "FRAME SHIFT" << VariantColor{SystemColor::lightBlue()};
        QTest::newRow("in frame") << "indel" << "IN FRAME" << VariantColor{SystemColor::green()};
        QTest::newRow("splice") << "SPLICE_REGION_VARIANT" << "SPLICE SITE" << VariantColor{SystemColor::orange()};
        QTest::newRow("unlisted") << "stop_gained" << "STOP_GAINED" << VariantColor::secondary();
        // A blank in place of the underscore is enough to miss the missense entry.
        QTest::newRow("blank inside") << "missense variant" << "MISSENSE VARIANT" << VariantColor::secondary();
    }
    void snvLabelsAndColours()
    {
        QFETCH(QString, consequence);
        QFETCH(QString, label);
        QFETCH(VariantColor, colour);
        QCOMPARE(snvConsequenceLabel(consequence), label);
        QVERIFY(snvConsequenceColor(consequence) == colour);
    }

    void typeColours_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<VariantColor>("sv");
        QTest::addColumn<VariantColor>("cnv");
        const VariantColor secondary = VariantColor::secondary();
        // Each type goes through both functions; a name that only the other one knows gives the
        // secondary colour.
        QTest::newRow("del") << "del" << VariantColor{SystemColor::lightBlue()} << secondary;
        QTest::newRow("DUP") << "DUP" << VariantColor{SystemColor::red()} << secondary;
        QTest::newRow("Inv") << "Inv" << VariantColor{SystemColor::orange()} << secondary;
        QTest::newRow("bnd") << "bnd" << VariantColor{SystemColor::purple()} << secondary;
        QTest::newRow("hom_loss") << "hom_loss" << secondary << VariantColor{SystemColor::purple()};
        QTest::newRow("LOSS") << "LOSS" << secondary << VariantColor{SystemColor::lightBlue()};
        QTest::newRow("gain") << "gain" << secondary << VariantColor{SystemColor::orange()};
        QTest::newRow("AMP") << "AMP" << secondary << VariantColor{SystemColor::red()};
        QTest::newRow("other") << "CTX" << secondary << secondary;
    }
    void typeColours()
    {
        QFETCH(QString, type);
        QFETCH(VariantColor, sv);
        QFETCH(VariantColor, cnv);
        QVERIFY(svTypeColor(type) == sv);
        QVERIFY(cnvTypeColor(type) == cnv);
    }

    void secondaryFollowsThePalette()
    {
        // The secondary colour is settled only when a palette is given, so one VariantColor turns
        // black or white with the window text. The colour of DEL is fixed and stays the same on
        // the dark palette.
        QPalette light, dark;
        light.setColor(QPalette::WindowText, Qt::black);
        dark.setColor(QPalette::WindowText, Qt::white);
        const VariantColor c = svTypeColor("CTX");
        QCOMPARE(c.resolved(light).rgb(), QColor(Qt::black).rgb());
        QCOMPARE(c.resolved(dark).rgb(), QColor(Qt::white).rgb());
        QCOMPARE(svTypeColor("DEL").resolved(dark), QColor::fromRgbF(0.3f, 0.65f, 0.9f));
    }
};

KESTRINE_TEST(NumberTextTest)
#include "tst_NumberText.moc"
