/*
 * Exercises the widgets and helpers that both genome views build on, partly by their values and
 * partly by rendering or showing them. The hover tests follow HoverStates, which keeps the item
 * under the pointer apart from the one still displayed, so that a leaving item can fade out first.
 * Those tests run on real timers: they poll for an end state and use lower bounds on the elapsed
 * time to tell which fade-out acted. The remaining tests compare legend, read-out and header with
 * the colours, fonts and sizes they must agree on.
 */
#include "TestMain.h"

#include "genomewide/views/GenomeWideHeader.h"
#include "genomewide/views/GenomeWideStyle.h"
#include "genomewide/views/HoverFade.h"
#include "genomewide/views/SvLegendView.h"

#include "app/BirdLoadingView.h"
#include "core/Settings.h"
#include "ui/Palette.h"
#include "dataservice/SvCall.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using genomewide::HoverStates;

namespace {

// A hover enumeration as the views have one: 0 is none.
struct Hover {
    // HoverStates compares items with == and takes a default-constructed one to mean that nothing
    // is hovered, so this default must be the none value.
    int item = 0;
    friend bool operator==(const Hover &, const Hover &) = default;
};

} // namespace

// The pieces the linkage map and the ideogram share: legend, hover fade,
// fonts, read-out runs and header band.
class SharedPiecesTest : public QObject {
    Q_OBJECT
private slots:
    void legendEntriesAreTheSvColours()
    {
        const auto entries = SvLegendView::standardEntries();
        QCOMPARE(entries.size(), size_t(4));
        QCOMPARE(entries[0], (SvLegendView::Entry{"TLOC", SystemColor::purple()}));
        QCOMPARE(entries[1], (SvLegendView::Entry{"DUP", SystemColor::red()}));
        QCOMPARE(entries[2], (SvLegendView::Entry{"DEL", SystemColor::lightBlue()}));
        QCOMPARE(entries[3], (SvLegendView::Entry{"INV", SystemColor::orange()}));
        // The same colours as the calls they explain.
        SvCall del;
        del.chrom1 = del.chrom2 = "chr1";
        del.strand1 = "+";
        del.strand2 = "-";
        // On one chromosome the strands decide the type, and + − is a deletion. With different
        // chromosomes the call counts as a translocation whatever those strands say, so only
        // chrom2 changes below.
        QCOMPARE(del.color(), entries[2].color);
        del.chrom2 = "chr2";
        QCOMPARE(del.color(), entries[0].color);
    }

    void legendPaintsItsSwatches()
    {
        for (SvLegendShape shape : {SvLegendShape::circle, SvLegendShape::line}) {
            SvLegendView legend(shape);
            legend.resize(legend.sizeHint());
            QVERIFY(legend.width() > 60);
            QImage img(legend.size(), QImage::Format_ARGB32);
            // A new QImage has undefined content, so it is filled before rendering; the search
            // below must not meet leftover pixels.
            img.fill(Qt::white);
            legend.render(&img);
            // The first swatch's colour is somewhere in its 14 px.
            bool purple = false;
            for (int x = 0; x < 14 && !purple; ++x)
                for (int y = 0; y < img.height() && !purple; ++y) {
                    const QColor c = img.pixelColor(x, y);
                    // A range instead of one exact colour. The white fill cannot pass, since its
                    // green is 255.
                    purple = c.blue() > 150 && c.green() < 120 && c.red() > 120;
                }
            QVERIFY2(purple, shape == SvLegendShape::circle ? "circle" : "line");
        }
        SvLegendView empty(SvLegendShape::line, {});
        QCOMPARE(empty.sizeHint().width(), 0);
    }

    void hoverFollowsAtOnceAndFadesOut()
    {
        QObject owner;
        int changes = 0;
        HoverStates<Hover> h(&owner, [&] { ++changes; });
        // set() reports whether the hovered item changed; setting none at the start, or the same
        // item twice, returns false.
        QVERIFY(!h.set(Hover{}));
        QVERIFY(h.set(Hover{1}));
        QCOMPARE(h.hover(), Hover{1});
        QCOMPARE(h.displayed(), Hover{1});
        QTRY_COMPARE(h.fade(), 1.0);
        // Another item: both switch at once, the level stays.
        QVERIFY(h.set(Hover{2}));
        QCOMPARE(h.displayed(), Hover{2});
        QCOMPARE(h.fade(), 1.0);
        QVERIFY(!h.set(Hover{2}));
        // Leaving: the displayed item stays until the fade-out completes.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(h.set(Hover{}));
        QCOMPARE(h.hover(), Hover{});
        // hover() is already none, while displayed() keeps item 2 so that there is something to
        // draw while the level falls.
        QCOMPARE(h.displayed(), Hover{2});
        QTRY_COMPARE(h.displayed(), Hover{});
        // The fade-out lasts 0.16 s; the bound is 10 ms lower to leave room for timer granularity.
        QVERIFY(clock.elapsed() >= 150);
        QCOMPARE(h.fade(), 0.0);
        // Three sets were accepted, so more than three calls means the callback also runs while
        // the level changes, which a view needs for its repaints.
        QVERIFY(changes > 3);
    }

    void comingBackKeepsTheHover()
    {
        QObject owner;
        HoverStates<Hover> h(&owner, [] {});
        h.set(Hover{1});
        h.set(Hover{});
        h.set(Hover{3}); // back within 0.16 s
        // Coming back must not start another fade-out, so the token has to be the same at the end.
        const quint64 token = h.fader().fadeOutToken();
        // A later fade-out's completion shows that the first one has run.
        HoverStates<Hover> witness(&owner, [] {});
        witness.set(Hover{1});
        witness.set(Hover{});
        // Both fade-outs take equally long and the witness left later, so once it has completed,
        // the pending one of h has had its turn. A fixed wait would be less certain on a slow
        // machine.
        QTRY_COMPARE(witness.displayed(), Hover{});
        QCOMPARE(h.displayed(), Hover{3});
        QCOMPARE(h.fader().fadeOutToken(), token);
        QTRY_COMPARE(h.fade(), 1.0);
    }

    void onlyTheLatestFadeOutActs()
    {
        QObject owner;
        HoverStates<Hover> h(&owner, [] {});
        h.set(Hover{1});
        h.set(Hover{}); // token 1
        h.set(Hover{2});
        QTest::qWait(100); // the second leave comes later than the first
        h.set(Hover{}); // token 2
        // Token 1 fires about 60 ms from here and must not clear the item.
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE(h.displayed(), Hover{});
        // Token 1 would clear the item after about 60 ms and token 2 after about 160, so a bound
        // of 140 tells the two apart.
        QVERIFY2(clock.elapsed() >= 140, qPrintable(QString::number(clock.elapsed())));
    }

    void resetDropsEverything()
    {
        QObject owner;
        HoverStates<Hover> h(&owner, [] {});
        h.set(Hover{1});
        // Resetting at a level well above 0 shows that the item and the level drop at once,
        // without the usual fade-out.
        QTRY_VERIFY(h.fade() > 0.5);
        h.reset();
        QCOMPARE(h.hover(), Hover{});
        QCOMPARE(h.displayed(), Hover{});
        QCOMPARE(h.fade(), 0.0);
        QVERIFY(!h.fader().isAnimating());
    }

    void labelFonts()
    {
        QCOMPARE(genomewide::ideogramLabelFont().pixelSize(), 10);
        QCOMPARE(genomewide::ideogramSmallLabelFont().pixelSize(), 9);
        QCOMPARE(genomewide::ideogramLabelFont().weight(), QFont::DemiBold);
        // Monospaced as drawn (fontconfig does not flag every monospaced
        // family as fixed pitch: Noto Sans Mono is not).
        const QFontMetricsF m(genomewide::ideogramLabelFont());
        QCOMPARE(m.horizontalAdvance(u'i'), m.horizontalAdvance(u'W'));
        QCOMPARE(m.horizontalAdvance(u'1'), m.horizontalAdvance(u'm'));
        // The same address both times: the font is built once and returned by reference, so
        // painting code can ask for it repeatedly.
        QCOMPARE(&genomewide::ideogramLabelFont(), &genomewide::ideogramLabelFont());
    }

    void svReadoutRuns_data()
    {
        QTest::addColumn<QString>("strand1");
        QTest::addColumn<QString>("strand2");
        QTest::addColumn<bool>("firstOrange");
        QTest::addColumn<bool>("secondOrange");
        // The two ends follow opposite rules: the first is orange on strand −, the second on
        // strand +. So + − colours neither, and + + only the second.
        QTest::newRow("+ -") << "+" << "-" << false << false;
        QTest::newRow("- +") << "-" << "+" << true << true;
        QTest::newRow("+ +") << "+" << "+" << false << true;
        QTest::newRow("- -") << "-" << "-" << true << false;
    }
    void svReadoutRuns()
    {
        QFETCH(QString, strand1);
        QFETCH(QString, strand2);
        QFETCH(bool, firstOrange);
        QFETCH(bool, secondOrange);
        SvCall c;
        c.chrom1 = "chr9";
        c.breakpoint1 = 130'714'000;
        c.chrom2 = "chr22";
        c.breakpoint2 = 23'290'000;
        c.strand1 = strand1;
        c.strand2 = strand2;
        // A fixed locale keeps the digit grouping independent of the machine's settings.
        const QLocale en(QLocale::English, QLocale::UnitedStates);
        const auto runs = genomewide::svReadout(c, false, en);
        QCOMPARE(genomewide::runsText(runs), QStringLiteral("chr9:130,714,000 \u2192 chr22:23,290,000"));
        QCOMPARE(runs[0].color == ui::Color::accentOrange(), firstOrange);
        QCOMPARE(runs[2].color == ui::Color::accentOrange(), secondOrange);
        // The runs are position, arrow, position; the arrow has no colour of its own, which an
        // invalid QColor expresses.
        QVERIFY(!runs[1].color.isValid());
        QCOMPARE(genomewide::groupedPosition("chr1", 12'345'678, QLocale(QLocale::German)), "chr1:12.345.678");
    }

    // The hint keeps its words where the band is narrow (the chat drawer
    // open): a second line, elided only when even two lines are too short.
    void readoutWraps_data()
    {
        QTest::addColumn<double>("share"); // of the width one line needs
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("whole");
        QTest::newRow("room for one line") << 1.05 << 1 << true;
        // Two lines at 0.66 offer 1.32 times the needed width, enough even with the loss at the
        // word break. Two at 0.25 offer only half of it, so text must be dropped.
        QTest::newRow("two thirds") << 0.66 << 2 << true;
        QTest::newRow("a quarter") << 0.25 << 2 << false;
    }
    void readoutWraps()
    {
        QFETCH(double, share);
        const QString hint =
            QStringLiteral("Hover over a chromosome, contact map, or a structural variant for more details...");
        genomewide::ReadoutLine line;
        line.setRuns({{hint, {}, genomewide::systemFont(11), true}});
        // The hint's width is that of the unwrapped text, so the share applies to one line; the
        // height stays the same for all rows.
        line.resize(int(line.sizeHint().width() * share), line.sizeHint().height());
        line.show();
        QVERIFY(QTest::qWaitForWindowExposed(&line));
        const QStringList shown = line.shownLines();
        QTEST(int(shown.size()), "lines");
        // Breaking removes the space between two words, so joining the lines with one space
        // restores the text if nothing was elided.
        QTEST(shown.join(' ') == hint, "whole");
        // The hint itself ends in three full stops, so the single character U+2026 shows a real
        // elision and not the original ending.
        if (shown.join(' ') != hint)
            QVERIFY(shown.last().endsWith(QChar(0x2026)));
        // Two lines fit the band's 30 px below the bird's top.
        QVERIFY(line.height() <= 30);
    }

    void headerBand()
    {
        // In-memory storage keeps the test from reading or changing the user's stored settings.
        // The header gets a pointer, so the settings are declared first and outlive it.
        core::Settings settings(std::make_unique<core::MemoryStorage>());
        genomewide::GenomeWideHeader header(SvLegendShape::line, true, &settings);
        header.resize(700, 44);
        header.setConnectShown(true);
        header.setLegendShown(false);
        // The text looks like markup on purpose: it must come back from the read-out unchanged.
        header.setReadout({{QStringLiteral("<b>chr1</b>"), {}, genomewide::monoFont(11)}});
        header.show();
        // isVisible() is true only when the parents are shown too, so the header has to be on
        // screen before its children are asked.
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QCOMPARE(header.height(), 44);
        QVERIFY(header.connectButton()->isVisible());
        QCOMPARE(header.connectButton()->text(), QStringLiteral("Connect .mcool"));
        QVERIFY(!header.legend()->isVisible());
        QCOMPARE(header.readout()->text(), QStringLiteral("<b>chr1</b>"));
        QCOMPARE(header.bird()->geometry().topLeft(), QPoint(14, 7));
        // The band gives the read-out room for its two lines.
        QVERIFY(header.readout()->contentsRect().height() >= 2 * QFontMetrics(genomewide::systemFont(11)).height());
        // The contents rectangle is relative to the read-out, so its y offset is added to compare
        // against the band's 44 px.
        QVERIFY(header.readout()->y() + header.readout()->contentsRect().bottom() < header.height());
        int clicks = 0;
        connect(&header, &genomewide::GenomeWideHeader::connectClicked, this, [&] { ++clicks; });
        QTest::mouseClick(header.connectButton(), Qt::LeftButton);
        QCOMPARE(clicks, 1);
        header.setConnectShown(false);
        header.setLegendShown(true);
        QVERIFY(!header.connectButton()->isVisible());
        // Polled, as the legend need not be visible directly after the call.
        QTRY_VERIFY(header.legend()->isVisible());
    }
};

KESTRINE_TEST(SharedPiecesTest)
#include "tst_SharedPieces.moc"
