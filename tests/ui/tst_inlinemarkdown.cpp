/*
 * Checks how one line of inline Markdown is cut into runs, pieces of text that carry strong,
 * emphasis and code flags and a link target. The rows of parse_data pair a line with its expected
 * runs, built by the small helpers, and parse compares them in order, field by field. Lines with
 * broken characters give no result at all, and the scheme of a link is read by a separate call.
 * Targets are reported without judgement: a file link comes out just like an https one, so whoever
 * opens a run has to decide on its target.
 */
#include "TestMain.h"

#include "ui/InlineMarkdown.h"

#include <QTest>

using inlinemd::Run;
using Runs = QList<Run>;

namespace {

// Values go in by position, so their order has to follow that of Run: text, strong, emphasis,
// code, link.
Run run(const QString &t, bool strong, bool em, bool code = false, const QString &href = {})
{
    return {t, strong, em, code, href};
}
Run text(const QString &t) { return run(t, false, false); }
Run strong(const QString &t) { return run(t, true, false); }
Run em(const QString &t) { return run(t, false, true); }
Run code(const QString &t) { return run(t, false, false, true); }
Run linked(const QString &t, const QString &href) { return run(t, false, false, false, href); }

} // namespace

class InlineMarkdownTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Runs>("runs");
        const QString id = "6F1C0F6E-9A51-4C55-A3A5-7D1F1B2C3D4E";
        QTest::newRow("plain") << "just text" << Runs{text("just text")};
        QTest::newRow("emphasis and strong")
            << "*a* and **b** or _c_ and __d__"
            << Runs{em("a"), text(" and "), strong("b"), text(" or "), em("c"), text(" and "),
                    strong("d")};
        // The three closing stars end the inner emphasis first and then the strong text, so b has
        // both flags and "a " only one.
        QTest::newRow("strong with emphasis inside")
            << "**a *b***" << Runs{strong("a "), run("b", true, true)};
        QTest::newRow("both at once") << "***x***" << Runs{run("x", true, true)};
        QTest::newRow("code keeps signs") << "use `a*b* [x](y)` here"
                                          << Runs{text("use "), code("a*b* [x](y)"), text(" here")};
        // A fence of two backticks lets a single one stand inside as content.
        QTest::newRow("double backtick code") << "``a`b``" << Runs{code("a`b")};
        // The leading dash stays text, as list markers mean nothing within a line.
        QTest::newRow("sample link")
            << "- see [K562](sample://" + id + ") now"
            << Runs{text("- see "), linked("K562", "sample://" + id), text(" now")};
        QTest::newRow("bold inside a link")
            << "[**K562**](sample://x)" << Runs{run("K562", true, false, false, "sample://x")};
        QTest::newRow("https link") << "[COSMIC](https://cancer.sanger.ac.uk/cosmic)"
                                    << Runs{linked("COSMIC", "https://cancer.sanger.ac.uk/cosmic")};
        QTest::newRow("link with a title") << "[a](https://x.org \"t\")"
                                           << Runs{linked("a", "https://x.org")};
        // The image address is dropped and the run has no link, so nothing is left to load.
        QTest::newRow("image gives its alt text")
            << "![copy number plot](https://example.org/myc.png)"
            << Runs{text("copy number plot")};
        // Tags come through as plain characters; code that shows runs as rich text has to escape
        // them.
        QTest::newRow("raw HTML stays literal") << "No <b>MYC</b> here"
                                                << Runs{text("No <b>MYC</b> here")};
        QTest::newRow("file link is parsed") << "[passwd](file:///etc/passwd)"
                                             << Runs{linked("passwd", "file:///etc/passwd")};
        QTest::newRow("autolink") << "at <https://a.org/x>."
                                  << Runs{text("at "), linked("https://a.org/x", "https://a.org/x"),
                                          text(".")};
        // The line itself reads \*not em\* \[x\]; the backslashes go, and the escaped signs do not
        // split the run.
        QTest::newRow("escapes") << "\\*not em\\* \\[x\\]" << Runs{text("*not em* [x]")};
        QTest::newRow("block syntax is text") << "1. first > quoted" << Runs{text("1. first > quoted")};
        QTest::newRow("hash word") << "#word" << Runs{text("#word")};
        // A star with spaces on both sides neither opens nor closes emphasis.
        QTest::newRow("lone stars") << "a * b * c" << Runs{text("a * b * c")};
        QTest::newRow("snake case") << "snake_case_name" << Runs{text("snake_case_name")};
        // Neither the stars nor the bracket is closed, so the whole line falls back to one run.
        QTest::newRow("unclosed") << "**open [x](y" << Runs{text("**open [x](y")};
        QTest::newRow("entities stay") << "&lt;b&gt;" << Runs{text("&lt;b&gt;")};
    }
    void parse()
    {
        QFETCH(QString, line);
        QFETCH(Runs, runs);
        const auto parsed = inlinemd::parse(line);
        QVERIFY(parsed);
        // Compared before the loop, which would otherwise index past the end of a shorter result.
        QCOMPARE(parsed->size(), runs.size());
        for (qsizetype i = 0; i < runs.size(); ++i) {
            QCOMPARE((*parsed)[i].text, runs[i].text);
            QCOMPARE((*parsed)[i].strong, runs[i].strong);
            QCOMPARE((*parsed)[i].emphasis, runs[i].emphasis);
            QCOMPARE((*parsed)[i].code, runs[i].code);
            QCOMPARE((*parsed)[i].link, runs[i].link);
        }
    }

    void refusedLines_data()
    {
        QTest::addColumn<QString>("line");
        // One bad character refuses the whole line, even with a well-formed link after it.
        QTest::newRow("control character") << QString("a\x01 [x](sample://y)");
        // A high surrogate must be followed by a low one, and here x follows.
        QTest::newRow("unpaired surrogate") << QString(QChar(0xd800)) + "x";
        QTest::newRow("lone low surrogate") << QString(QChar(0xdc00));
    }
    void refusedLines()
    {
        QFETCH(QString, line);
        QVERIFY(!inlinemd::parse(line));
    }

    void schemes()
    {
        QCOMPARE(inlinemd::schemeOf(u"sample://x"), QStringView(u"sample"));
        // The scheme keeps the case it was written in, so a caller comparing it has to choose how
        // to treat case.
        QCOMPARE(inlinemd::schemeOf(u"Sample://x"), QStringView(u"Sample"));
        QVERIFY(inlinemd::schemeOf(u"no-scheme").isEmpty());
        // A tab is allowed although it is a control character, and the emoji, U+1F600, is the
        // valid surrogate pair D83D DE00.
        QVERIFY(inlinemd::parse(QString::fromUtf8("tab\tand emoji \xF0\x9F\x98\x80")));
    }
};

KESTRINE_TEST(InlineMarkdownTest)
#include "tst_inlinemarkdown.moc"
