// The gene description popover against the local back end, its link buttons
// and the URL builders.

#include "TestMain.h"
#include "TileService.h"
#include "TrackFixture.h"

#include "viewer/tracks/GeneDescriptionPopover.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace tracks;

// QTest::addColumn accepts only types known to the meta-type system, and urlBuilders_data has
// optional columns. The macro must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Builds a successful reply with all four fields the tests use; undecodableReplyFails writes its
// own JSON because it needs a broken one.
backend::Reply descriptionReply(const QString &name, const QString &summary, bool cancer = false)
{
    QJsonObject o{{"name", name}, {"summary", summary}, {"sources", QJsonArray{"NCBI Gene"}}, {"cancer_relevant", cancer}};
    return backend::Reply::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Sorted, so that a comparison checks which links are present and not the order of the buttons.
QStringList linkLabels(const GeneDescriptionPopover &p)
{
    QStringList labels;
    for (ExternalLinkButton *b : p.linkButtons())
        labels << b->objectName();
    labels.sort();
    return labels;
}

} // namespace

// A test scripts the server's reply first and then calls popUp, which starts the request, so the
// order matters. It then waits for the state to become loaded or failed before it reads any label.
// A popover deletes itself when closed: those that a test closes are made with new, and those on
// the stack are never closed by the test.
class GeneDescriptionPopoverTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TileService> m_service;

private slots:
    // A new service for each test means that scripted replies and request counts start from
    // nothing.
    void init() { m_service = std::make_unique<TileService>(); }
    void cleanup() { m_service.reset(); }

    void loadsUpperCasedName()
    {
        m_service->server.script("GET", "/genes/description",
                                 {descriptionReply("TP53", "The guardian of the genome.", true)});
        // Given in lower case on purpose: the query sent and the title must both be upper case.
        GeneDescriptionPopover p("tp53");
        p.popUp(QRect(100, 100, 40, 12));
        // Checked without running the event loop, so popUp itself must enter the loading state.
        QVERIFY(p.isLoading());
        QTRY_COMPARE(p.state(), GeneDescriptionPopover::State::loaded);
        const auto requests = m_service->server.requests("GET", "/genes/description");
        QCOMPARE(int(requests.size()), 1);
        QCOMPARE(requests[0].queryValue("name"), std::optional<QString>("TP53"));
        QCOMPARE(p.findChild<QLabel *>("geneTitle")->text(), QString("TP53"));
        QVERIFY(p.findChild<QLabel *>("cancerBadge")->isVisible());
        QCOMPARE(p.summaryText(), QString("The guardian of the genome."));
        QCOMPARE(linkLabels(p), (QStringList{"linkEnsembl", "linkNCBI", "linkUCSC"}));
        const auto *summary = p.findChild<QLabel *>("summaryText");
        QCOMPARE(p.findChild<QScrollArea *>("summaryScroll")->height(),
                 summary->fontMetrics().height() + 4); // one line
        // The lower-case spelling finds the entry although the reply's name was TP53, so letter
        // case does not matter to the cache's user.
        QVERIFY(p.cache().description("tp53").has_value());
        QCOMPARE(p.width(), 280);
    }

    void failures_data()
    {
        // Only 404 has a text of its own, for a gene without a description; 500 and 403 stand for
        // the other failures, which share one text.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("404") << 404 << "Description unavailable.";
        QTest::newRow("500") << 500 << "Could not load description.";
        QTest::newRow("403") << 403 << "Could not load description.";
    }

    void failures()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        m_service->server.script("GET", "/genes/description",
                                 {backend::Reply::json(R"({"detail":"no"})", status)});
        GeneDescriptionPopover p("KRAS");
        p.popUp(QRect(100, 100, 40, 12));
        // Failure must leave none of the parts of a loaded popover on screen, so the summary,
        // links and badge are checked as well as the error.
        QTRY_COMPARE(p.state(), GeneDescriptionPopover::State::failed);
        QCOMPARE(p.fetchError(), std::optional<QString>(text));
        auto *error = p.findChild<QLabel *>("errorText");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), text);
        QVERIFY(p.summaryText().isEmpty());
        QVERIFY(!p.findChild<QWidget *>("linkRow")->isVisible());
        QVERIFY(!p.findChild<QLabel *>("cancerBadge")->isVisible());
        QVERIFY(p.cache().entries().isEmpty()); // nothing cached
    }

    void undecodableReplyFails()
    {
        // This is valid JSON, but name is a number and the other fields are absent. A reply that
        // cannot be decoded gives the general error text, not the one for 404.
        m_service->server.script("GET", "/genes/description", {backend::Reply::json(R"({"name": 5})")});
        GeneDescriptionPopover p("KRAS");
        p.popUp(QRect(100, 100, 40, 12));
        QTRY_COMPARE(p.state(), GeneDescriptionPopover::State::failed);
        QCOMPARE(p.fetchError(), std::optional<QString>("Could not load description."));
    }

    void emptySummaryStillShowsTheLinks()
    {
        // An empty summary is a successful load. The replacement words match the 404 text, but
        // they appear in the summary label, the state is loaded and the three links remain.
        m_service->server.script("GET", "/genes/description", {descriptionReply("MYC", "")});
        GeneDescriptionPopover p("MYC");
        p.popUp(QRect(100, 100, 40, 12));
        QTRY_COMPARE(p.state(), GeneDescriptionPopover::State::loaded);
        QCOMPARE(p.summaryText(), QString("Description unavailable."));
        QCOMPARE(p.findChild<QScrollArea *>("summaryScroll")->height(),
                 p.findChild<QLabel *>("summaryText")->fontMetrics().height() + 4);
        QCOMPARE(p.linkButtons().size(), 3);
        // Secondary colour: paler than the window text.
        const QColor shown = p.findChild<QLabel *>("summaryText")->palette().color(QPalette::WindowText);
        QVERIFY(shown.alphaF() < 1);
    }

    // The reply's own name is stored and builds the links.
    void replyNameBuildsTheLinks()
    {
        m_service->server.script("GET", "/genes/description", {descriptionReply("CDKN2A", "p16.")});
        // The gene is asked for under one name and answered under another. The cache entry and the
        // URLs follow the reply, so a lookup of P16 misses, while the tooltips keep the requested
        // name in upper case.
        GeneDescriptionPopover p("p16");
        p.popUp(QRect(100, 100, 40, 12));
        QTRY_COMPARE(p.state(), GeneDescriptionPopover::State::loaded);
        QVERIFY(p.cache().description("CDKN2A").has_value());
        QVERIFY(!p.cache().description("P16").has_value());
        for (ExternalLinkButton *b : p.linkButtons()) {
            QVERIFY(b->url()->toString(QUrl::FullyEncoded).contains("CDKN2A"));
            QVERIFY(b->toolTipText().endsWith(" for P16"));
        }
    }

    void blankReplyNameShowsNoLinks()
    {
        // Two blanks trim to nothing, and the URL builders return no URL for that, as their blank
        // row shows. The load itself still succeeds.
        m_service->server.script("GET", "/genes/description", {descriptionReply("  ", "Text.")});
        GeneDescriptionPopover p("X");
        p.popUp(QRect(100, 100, 40, 12));
        QTRY_COMPARE(p.state(), GeneDescriptionPopover::State::loaded);
        QVERIFY(p.linkButtons().isEmpty());
    }

    void serverTextStaysText()
    {
        // Markup is put in every text that can reach a widget: the requested name, the reply's
        // name and the summary.
        m_service->server.script("GET", "/genes/description", {descriptionReply("<b>A</b>", "<i>x</i> & <a href=x>y</a>")});
        GeneDescriptionPopover p("<b>a</b>");
        p.popUp(QRect(100, 100, 40, 12));
        QTRY_COMPARE(p.state(), GeneDescriptionPopover::State::loaded);
        // A QLabel left on its default format guesses whether a text is rich and would render the
        // tags; PlainText shows them as typed.
        for (QLabel *l : p.findChildren<QLabel *>())
            QCOMPARE(l->textFormat(), Qt::PlainText);
        QCOMPARE(p.findChild<QLabel *>("geneTitle")->text(), QString("<B>A</B>"));
        // A tooltip has no text format to set, and Qt treats one that looks like markup as rich
        // text. The button therefore makes it rich text itself, with the <qt> wrapper, and escapes
        // the name inside.
        for (ExternalLinkButton *b : p.linkButtons())
            QVERIFY(b->toolTip().startsWith("<qt>") && b->toolTip().contains("&lt;B&gt;"));
    }

    void closingMidLoadPublishesNothing()
    {
        // The delay keeps the reply outstanding while the popover is closed.
        m_service->server.script("GET", "/genes/description",
                                 {descriptionReply("TP53", "Late.").after(std::chrono::milliseconds(500))});
        // Made with new because closing deletes it; the QPointer turns null at that moment and so
        // shows the deletion.
        auto *p = new GeneDescriptionPopover("TP53");
        QPointer<GeneDescriptionPopover> alive(p);
        QSignalSpy changes(p, &GeneDescriptionPopover::stateChanged);
        QSignalSpy dismissed(p, &GeneDescriptionPopover::dismissed);
        p->popUp(QRect(100, 100, 40, 12));
        // Waits until the server has the request, so that the close falls in the middle of the
        // load and not before it was sent.
        QTRY_COMPARE(m_service->server.count("GET", "/genes/description"), 1);
        // Counted after popUp, so that the changes made by starting the load are not taken for
        // late ones.
        const int before = changes.count();
        p->close();
        QCOMPARE(dismissed.count(), 1);
        // The deletion is waited for because it may need the event loop, whereas dismissed has to
        // be emitted during close itself. The spy keeps its count after the popover is gone.
        QTRY_VERIFY(!alive); // deleted on close
        QCOMPARE(changes.count(), before);
    }

    // The summary area is as tall as the text wrapped in its own font, so
    // every line shows without scrolling, up to 240 px; longer ones scroll.
    void summaryShowsEveryLine_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("capped");
        QTest::newRow("one line") << "The guardian of the genome." << false;
        QTest::newRow("BCR") << "A GTPase-activating protein; the Philadelphia chromosome fuses it to ABL1." << false;
        // Long tokens such as CDKN2A/CDKN2B-AS1 wrap unevenly, so a height guessed from the number
        // of characters could come out wrong.
        QTest::newRow("long words") << QString("Encodes p16INK4a and p14ARF, two tumour suppressors often deleted in "
                                               "cancer; CDKN2A/CDKN2B-AS1 deletions span the whole 9p21.3 locus.")
                                    << false;
        // Sixty copies of 16 characters make 960, far more than the height limit can show.
        QTest::newRow("capped") << QString("A long summary. ").repeated(60) << true;
    }

    void summaryShowsEveryLine()
    {
        QFETCH(QString, summary);
        QFETCH(bool, capped);
        m_service->server.script("GET", "/genes/description", {descriptionReply("BCR", summary)});
        GeneDescriptionPopover p("BCR");
        p.popUp(QRect(100, 100, 40, 12));
        QTRY_COMPARE(p.state(), GeneDescriptionPopover::State::loaded);
        auto *scroll = p.findChild<QScrollArea *>("summaryScroll");
        auto *label = p.findChild<QLabel *>("summaryText");
        // The wrapped height depends on the width, so it can be measured only once the layout has
        // given the label one.
        QTRY_VERIFY(scroll->isVisible() && label->width() > 0);
        const int needed = label->heightForWidth(scroll->viewport()->width());
        if (capped) {
            QCOMPARE(scroll->height(), GeneDescriptionPopover::maxSummaryHeight);
            QVERIFY(needed > scroll->viewport()->height());
        } else {
            // The height is bounded on both sides. Text that needs 45 px must fit in the viewport,
            // and the area may be at most 49 px, so neither a cut line nor a blank gap passes.
            QVERIFY2(needed <= scroll->viewport()->height(),
                     qPrintable(QStringLiteral("%1 needed, %2 shown").arg(needed).arg(scroll->viewport()->height())));
            QVERIFY(scroll->height() <= needed + 4);
            QVERIFY(!scroll->verticalScrollBar()->isVisible());
        }
        QCOMPARE(p.width(), GeneDescriptionPopover::popoverWidth);
    }

    // A label near the window's edge still opens its popover inside the
    // window: below the label, or above it where the room below runs out.
    void keptInsideTheWindow_data()
    {
        QTest::addColumn<QPoint>("label"); // in the window
        QTest::addColumn<bool>("below");
        QTest::newRow("middle") << QPoint(200, 40) << true;
        // The window is 500 wide and the popover 280. Starting at the label's x of 470 it would
        // reach 750, so it has to move left.
        QTest::newRow("right edge") << QPoint(470, 40) << true;
        QTest::newRow("left edge") << QPoint(2, 40) << true;
        // The label ends 392 px down a window 400 high, which leaves 8 px below it, so the popover
        // has to go above.
        QTest::newRow("bottom right") << QPoint(470, 380) << false;
    }
    void keptInsideTheWindow()
    {
        QFETCH(QPoint, label);
        m_service->server.script("GET", "/genes/description", {descriptionReply("BCR", "A GTPase-activating protein; the Philadelphia chromosome fuses it to ABL1.")});
        QWidget window;
        window.setGeometry(300, 200, 500, 400);
        window.show();
        // The window's position on screen is settled only once it is exposed, and mapToGlobal
        // below depends on it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *p = new GeneDescriptionPopover("BCR", &window);
        // popUp takes its anchor in screen coordinates, since the popover is a window of its own
        // even with a parent.
        const QRect anchor(window.mapToGlobal(label), QSize(28, 12));
        p->popUp(anchor);
        // The popover's height depends on the summary, so its place is checked after the load, at
        // its final size.
        QTRY_COMPARE(p->state(), GeneDescriptionPopover::State::loaded);
        const QRect shown = p->frameGeometry();
        QVERIFY2(window.frameGeometry().contains(shown),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width())
                                .arg(shown.height())));
        // QRect::bottom is the last row inside the rectangle, so a popover that touches the label
        // from below still counts as below. QTEST compares the result with the column of that
        // name.
        QTEST(shown.top() > anchor.bottom(), "below");
        p->close();
    }

    void urlBuilders_data()
    {
        // An empty optional in a column means that the builder must return no URL.
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<std::optional<QString>>("ncbi");
        QTest::addColumn<std::optional<QString>>("ensembl");
        QTest::addColumn<std::optional<QString>>("ucsc");
        QTest::newRow("plain") << "tp53"
                               << std::optional<QString>("https://www.ncbi.nlm.nih.gov/gene/?term=TP53%5Bsym%5D+AND+human%5Borgn%5D")
                               << std::optional<QString>("https://www.ensembl.org/Human/Search/Results?q=TP53")
                               << std::optional<QString>("https://genome.ucsc.edu/cgi-bin/hgTracks?db=hg38&position=TP53");
        QTest::newRow("blanks trimmed") << " \tkras\n"
                                        << std::optional<QString>("https://www.ncbi.nlm.nih.gov/gene/?term=KRAS%5Bsym%5D+AND+human%5Borgn%5D")
                                        << std::optional<QString>("https://www.ensembl.org/Human/Search/Results?q=KRAS")
                                        << std::optional<QString>("https://genome.ucsc.edu/cgi-bin/hgTracks?db=hg38&position=KRAS");
        // Only blanks at the ends are trimmed. An inner one belongs to the symbol and becomes %20,
        // while the plus signs in the NCBI term are the separators of the query.
        QTest::newRow("inner space") << "ABC 1"
                                     << std::optional<QString>("https://www.ncbi.nlm.nih.gov/gene/?term=ABC%201%5Bsym%5D+AND+human%5Borgn%5D")
                                     << std::optional<QString>("https://www.ensembl.org/Human/Search/Results?q=ABC%201")
                                     << std::optional<QString>("https://genome.ucsc.edu/cgi-bin/hgTracks?db=hg38&position=ABC%201");
        // Unescaped, & would start a new query item, # would start the fragment and + could be
        // read as a blank, so each has to be percent-encoded.
        QTest::newRow("reserved characters") << "a&b=c+d#e"
                                             << std::optional<QString>("https://www.ncbi.nlm.nih.gov/gene/?term=A%26B%3DC%2BD%23E%5Bsym%5D+AND+human%5Borgn%5D")
                                             << std::optional<QString>("https://www.ensembl.org/Human/Search/Results?q=A%26B%3DC%2BD%23E")
                                             << std::optional<QString>("https://genome.ucsc.edu/cgi-bin/hgTracks?db=hg38&position=A%26B%3DC%2BD%23E");
        // Nothing is left to search for after trimming, so all three builders return an empty
        // optional; this is what leaves the popover without buttons for a blank name.
        QTest::newRow("empty") << "" << std::optional<QString>() << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("blank") << " \n " << std::optional<QString>() << std::optional<QString>() << std::optional<QString>();
    }

    void urlBuilders()
    {
        QFETCH(QString, symbol);
        QFETCH(std::optional<QString>, ncbi);
        QFETCH(std::optional<QString>, ensembl);
        QFETCH(std::optional<QString>, ucsc);
        // FullyEncoded keeps the escapes as they are sent; the default form of toString would turn
        // %20 back into a blank and hide a mistake. An absent URL stays absent, so it compares
        // equal to an empty column.
        auto text = [](const std::optional<QUrl> &u) {
            return u ? std::optional<QString>(u->toString(QUrl::FullyEncoded)) : std::nullopt;
        };
        QCOMPARE(text(geneLinkNCBI(symbol)), ncbi);
        QCOMPARE(text(geneLinkEnsembl(symbol)), ensembl);
        QCOMPARE(text(ucscLink(symbol)), ucsc);
        // Only one query item each side of the symbol.
        if (const auto url = ucscLink(symbol))
            QCOMPARE(QUrlQuery(*url).queryItems().size(), 2);
    }

    void linkButton()
    {
        ExternalLinkButton none("NCBI", "tp53", std::nullopt);
        // isHidden tells that the button hid itself. Testing isVisible would prove nothing, as a
        // widget that was never shown is not visible either.
        QVERIFY(none.isHidden());
        QWidget top;
        auto *b = new ExternalLinkButton("NCBI", "tp53", QUrl("https://www.ncbi.nlm.nih.gov/gene/"), &top);
        // Placed by hand, as there is no layout, with free space around it so that the pointer can
        // later rest on the window outside the button.
        b->move(20, 20);
        b->resize(b->sizeHint());
        top.resize(200, 60);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        QCOMPARE(b->toolTipText(), QString("Open NCBI for TP53"));
        QCOMPARE(b->hoverProgress(), 0.0);
        // Taken before the pointer arrives, as the picture that the hovered button must differ
        // from.
        const QImage rest = b->grab().toImage();
        QTest::mouseMove(b, QPoint(5, 5));
        QTRY_VERIFY(b->isHovering());
        // Progress moves gradually between 0 and 1, so both ends are waited for; the second
        // picture is taken only when the change is complete.
        QTRY_COMPARE(b->hoverProgress(), 1.0);
        QVERIFY(b->grab().toImage() != rest); // navy and larger
        QTest::mouseMove(&top, QPoint(190, 50));
        QTRY_COMPARE(b->hoverProgress(), 0.0);
    }
};

KESTRINE_TEST(GeneDescriptionPopoverTest)
#include "tst_GeneDescriptionPopover.moc"
