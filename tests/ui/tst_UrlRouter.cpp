// Which links the router opens, where they go, and what it refuses.

#include "TestMain.h"

#include "ui/UrlRouter.h"

#include <QDesktopServices>
#include <QTest>

using namespace ui;

// Stands in for the desktop: QDesktopServices hands it the links of its schemes.
class DesktopSink : public QObject {
    Q_OBJECT
public:
    // In order of arrival; init() empties it before each test function and each data row.
    QList<QUrl> opened;

public slots:
    // Found by its name, the string "open" given to setUrlHandler, so it must stay a slot or
    // invokable taking a QUrl; the compiler does not notice a rename.
    void open(const QUrl &url) { opened << url; }
};

// Two recorders show where a link went: m_desktop for the desktop, m_samples for the sample
// handler. A refused link leaves both empty.
class UrlRouterTest : public QObject {
    Q_OBJECT

    DesktopSink m_desktop;
    QList<QUuid> m_samples;

private slots:
    void initTestCase()
    {
        // The schemes to be refused are caught too: if the router let one through, it would land
        // in the sink and fail the count instead of starting a program on the machine.
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "smb"})
            QDesktopServices::setUrlHandler(scheme, &m_desktop, "open");
    }

    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "smb"})
            QDesktopServices::unsetUrlHandler(scheme);
        // The handler set in init() captures this, so it must not outlast the test object.
        UrlRouter::setSampleHandler({});
    }

    void init()
    {
        m_desktop.opened.clear();
        m_samples.clear();
        // Set anew each time, because one test below takes the handler away.
        UrlRouter::setSampleHandler([this](const QUuid &id) { m_samples << id; });
    }

    void schemes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("delivered"); // what the desktop gets; empty: the link itself
        const int desktop = int(UrlRouter::Route::desktop);
        const int sample = int(UrlRouter::Route::sample);
        const int refused = int(UrlRouter::Route::refused);
        const QString id = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
        QTest::newRow("http") << "http://example.org/a?b=c" << desktop << QString();
        QTest::newRow("https") << "https://www.ncbi.nlm.nih.gov/gene/?term=TP53" << desktop << QString();
        // QUrl lowers the scheme while parsing, so the link itself still serves as the expected
        // value.
        QTest::newRow("HTTPS upper case") << "HTTPS://example.org/" << desktop << QString();
        QTest::newRow("mailto") << "mailto:someone@example.org" << desktop << QString();
        QTest::newRow("mailto with attachment query")
            << "mailto:x@example.org?attach=/etc/passwd" << desktop << "mailto:x@example.org";
        QTest::newRow("mailto with subject, body and fragment")
            << "mailto:x@example.org?subject=Hi&body=there#f" << desktop << "mailto:x@example.org";
        QTest::newRow("mailto, encoded question mark")
            << "mailto:x@example.org%3Fattach=%2Fetc%2Fpasswd" << desktop << "mailto:x@example.org";
        QTest::newRow("MAILTO upper case with query")
            << "MAILTO:x@example.org?attach=a" << desktop << "mailto:x@example.org";
        // Nothing is left once the query is cut, so the link is refused rather than opened without
        // an address.
        QTest::newRow("mailto without address") << "mailto:?attach=/etc/passwd" << refused << QString();
        QTest::newRow("sample") << "sample://" + id << sample << QString();
        QTest::newRow("sample, upper-case id") << "sample://" + id.toUpper() << sample << QString();
        // Only the host is read as the id; what follows it is ignored.
        QTest::newRow("sample with path, query, fragment") << "sample://" + id + "/x/y?z=1#f" << sample << QString();
        // Unlike http and mailto, the sample scheme is matched in lower case only.
        QTest::newRow("SAMPLE upper case") << "SAMPLE://" + id << refused << QString();
        QTest::newRow("Sample mixed case") << "Sample://" + id << refused << QString();
        QTest::newRow("sample, host not a uuid") << "sample://not-a-uuid" << refused << QString();
        // QUuid by itself would parse the braced form, so the refusal has to come from the router.
        QTest::newRow("sample, braced uuid") << "sample://{" + id + "}" << refused << QString();
        // Without the two slashes the id is the path of the link, and the host is empty.
        QTest::newRow("sample, no host") << "sample:" + id << refused << QString();
        QTest::newRow("file") << "file:///etc/passwd" << refused << QString();
        QTest::newRow("javascript") << "javascript:alert(1)" << refused << QString();
        QTest::newRow("smb") << "smb://host/share" << refused << QString();
        QTest::newRow("no scheme") << "www.example.org" << refused << QString();
        QTest::newRow("empty") << "" << refused << QString();
    }

    void schemes()
    {
        QFETCH(QString, link);
        QFETCH(int, route);
        QFETCH(QString, delivered);
        // Asking for the route must open nothing: the count of 1 further down leaves room for the
        // delivery by open() alone.
        QCOMPARE(int(UrlRouter::route(link)), route);
        // Only for refused rows, since an expected message that never arrives fails the test. The
        // pattern stops before the scheme, which differs by row and may be empty.
        if (route == int(UrlRouter::Route::refused))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[router\\] refused a link with scheme "));
        const bool opened = UrlRouter::open(link);
        QCOMPARE(opened, route != int(UrlRouter::Route::refused));
        // Both recorders are checked in every row, so a sample link that also reached the desktop
        // would fail.
        QCOMPARE(m_desktop.opened.size(), route == int(UrlRouter::Route::desktop) ? 1 : 0);
        QCOMPARE(m_samples.size(), route == int(UrlRouter::Route::sample) ? 1 : 0);
        if (route == int(UrlRouter::Route::desktop))
            QCOMPARE(m_desktop.opened.first(), QUrl(delivered.isEmpty() ? link : delivered));
        if (route == int(UrlRouter::Route::sample))
            QCOMPARE(m_samples.first(), QUuid("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"));
    }

    // The refusal names the scheme and nothing else of the link.
    void refusalLogsOnlyTheScheme()
    {
        // A plain string has to match the whole message, so any part of the path in the log would
        // break the match.
        QTest::ignoreMessage(QtWarningMsg, "[router] refused a link with scheme file");
        QVERIFY(!UrlRouter::open(QString("file:///home/user/secret-token-123")));
    }

    void qurlOverload()
    {
        QVERIFY(UrlRouter::open(QUrl("https://example.org/")));
        QCOMPARE(m_desktop.opened.size(), 1);
        QVERIFY(UrlRouter::open(QUrl("sample://3f2504e0-4f89-41d3-9a0c-0305e82c3301")));
        QCOMPARE(m_samples.size(), 1);
        QTest::ignoreMessage(QtWarningMsg, "[router] refused a link with scheme javascript");
        QVERIFY(!UrlRouter::open(QUrl("javascript:alert(1)")));
        // The recorders are not emptied between calls within one function; this is the second
        // desktop link, hence last() below.
        QVERIFY(UrlRouter::open(QUrl("mailto:x@example.org?attach=/etc/passwd")));
        QCOMPARE(m_desktop.opened.last(), QUrl("mailto:x@example.org"));
    }

    void withoutAHandlerSampleLinksOpenNothing()
    {
        UrlRouter::setSampleHandler({});
        QVERIFY(!UrlRouter::open(QString("sample://3f2504e0-4f89-41d3-9a0c-0305e82c3301")));
        QVERIFY(m_samples.isEmpty());
        // Reading the id does not depend on a handler; a null id means the link is not a sample
        // link.
        QCOMPARE(UrlRouter::sampleId("sample://3f2504e0-4f89-41d3-9a0c-0305e82c3301"),
                 QUuid("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"));
        QVERIFY(UrlRouter::sampleId("SAMPLE://3f2504e0-4f89-41d3-9a0c-0305e82c3301").isNull());
    }
};

KESTRINE_TEST(UrlRouterTest)
#include "tst_UrlRouter.moc"
