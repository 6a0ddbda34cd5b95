/*
 * Checks how terms text in a small Markdown subset becomes display rows, and what loading that
 * text gives when it fails. A data table feeds single lines to the line renderer and compares
 * whole rows; a second test looks only at the kinds and order of rows from a longer text. The last
 * one covers loading from disk and through a shown view. The tests share no state.
 */
#include "TestMain.h"

#include "signin/ProfileSetupView.h"
#include "signin/TermsText.h"

#include <QTemporaryDir>
#include <QTest>

using signin::TermsRow;
using K = TermsRow::Kind;

// Lets QTest keep a TermsRow in a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(TermsRow)

class TermsTextTest : public QObject {
    Q_OBJECT

private slots:
    // QTest runs renderLine once per row here. The last field is true where the expected text is
    // markup, so a literal < must arrive as &lt;, and false where it is plain.
    void renderLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<TermsRow>("row");
        QTest::newRow("###") << "### Small **x**" << TermsRow{K::heading3, "Small **x**", false};
        QTest::newRow("##") << "## Terms" << TermsRow{K::heading2, "Terms", false};
        QTest::newRow("#") << "# Title" << TermsRow{K::heading1, "Title", false};
        QTest::newRow("####") << "#### Deep" << TermsRow{K::paragraph, "#### Deep", true};
        QTest::newRow("#x") << "#x" << TermsRow{K::paragraph, "#x", true};
        QTest::newRow("- bullet, bold") << "- a **bold** word" << TermsRow{K::bullet, "a <b>bold</b> word", true};
        QTest::newRow("* bullet") << "* item" << TermsRow{K::bullet, "item", true};
        QTest::newRow("-x") << "-x" << TermsRow{K::paragraph, "-x", true};
        QTest::newRow("numbered") << "1. First" << TermsRow{K::paragraph, "1. First", true};
        QTest::newRow("quote") << "> said" << TermsRow{K::paragraph, "&gt; said", true};
        QTest::newRow("blank") << " \t " << TermsRow{K::gap, {}, false};
        QTest::newRow("empty") << "" << TermsRow{K::gap, {}, false};
        QTest::newRow("<b> literal") << "<b>hi</b>" << TermsRow{K::paragraph, "&lt;b&gt;hi&lt;/b&gt;", true};
        QTest::newRow("unbalanced **") << "a **b" << TermsRow{K::paragraph, "a **b", true};
        QTest::newRow("emphasis, code, escape") << "*e* `c` \\*"
                                                << TermsRow{K::paragraph, "<i>e</i> <code>c</code> *", true};
        QTest::newRow("link escaped") << "[x](https://a.b/?q=\"1\")"
                                      << TermsRow{K::paragraph, "<a href=\"https://a.b/?q=&quot;1&quot;\">x</a>",
                                                  true};
        // One control character turns off rendering for the whole line: the ** pairs stay and the
        // flag is false, though the line is still a paragraph.
        QTest::newRow("control character: plain") << QStringLiteral("a\u0001**b**")
                                                  << TermsRow{K::paragraph, QStringLiteral("a\u0001**b**"), false};
    }
    void renderLine()
    {
        QFETCH(QString, line);
        QFETCH(TermsRow, row);
        QCOMPARE(signin::renderTermsLine(line), row);
    }

    void linesKeepTheirOrder()
    {
        const auto rows = signin::renderTerms(QStringLiteral("# A\n\n- b\nc"));
        // QCOMPARE returns on failure, so the indexing below never runs past a shorter list.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].kind, K::heading1);
        QCOMPARE(rows[1].kind, K::gap);
        QCOMPARE(rows[2].kind, K::bullet);
        QCOMPARE(rows[3].kind, K::paragraph);
    }

    void loadEULA()
    {
        QTemporaryDir dir;
        const QString bad = dir.filePath("bad.md");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The bytes FF and FE never occur in valid UTF-8, so this file exists but cannot be
        // decoded.
        f.write("ok \xff\xfe");
        // Closing flushes the buffered bytes, so loadEULA reads them from disk.
        f.close();
        QCOMPARE(signin::ProfileSetupView::loadEULA(dir.filePath("missing.md")),
                 signin::ProfileSetupView::termsFailedText);
        QCOMPARE(signin::ProfileSetupView::loadEULA(bad), signin::ProfileSetupView::termsFailedText);
        signin::ProfileSetupView view; // registers the bundled resources when shown
        view.show();
        QVERIFY(view.eulaContent().contains(QStringLiteral("placeholder")));
    }
};

KESTRINE_TEST(TermsTextTest)
#include "tst_TermsText.moc"
