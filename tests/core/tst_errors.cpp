/*
 * Tests how errors become text for the user, which errors count as a cancellation, and how query
 * items are written into a URL. Descriptions are compared as whole sentences where the wording is
 * fixed, and by their parts where a detail is built in.
 */
#include "TestMain.h"

#include "core/Async.h"
#include "core/Errors.h"
#include "core/Http.h"
#include "core/Json.h"

#include <QTest>

class ErrorsTest : public QObject {
    Q_OBJECT
private slots:
    void ourErrorsReadAsSentences()
    {
        // The path to the bad value and the reason are joined by a colon, so both must survive
        // into the sentence.
        const QString decoding = core::errorDescription(
            json::DecodingError("samples[3].findings_summary", "required key is missing"));
        QVERIFY(decoding.startsWith("The data couldn't be read"));
        QVERIFY(decoding.contains("samples[3].findings_summary: required key is missing"));

        // Qt's own text can carry the URL (and a signed query): never shown.
        const core::TransferError refused(QNetworkReply::ConnectionRefusedError,
                                          "Connection refused at https://h/x?signature=s");
        QCOMPARE(core::errorDescription(refused), "Could not connect to the server.");
        QVERIFY(!core::errorDescription(core::TransferError(QNetworkReply::ContentNotFoundError,
                                                            "https://h/x?signature=s"))
                     .contains("signature"));
        QCOMPARE(core::errorDescription(core::TimedOut()), "The request timed out.");
        QCOMPARE(core::errorDescription(std::runtime_error("plain")), "plain");
        // An int is no std::exception and has no what() to show, so the general sentence is used.
        QCOMPARE(core::errorDescription(std::make_exception_ptr(42)),
                 "The operation couldn't be completed.");
    }

    void cancellations()
    {
        QVERIFY(core::isCancellation(core::Cancelled()));
        // An aborted network reply counts as a cancellation just as Cancelled does; a timeout does
        // not.
        QVERIFY(core::isCancellation(
            core::TransferError(QNetworkReply::OperationCanceledError, "aborted")));
        QVERIFY(!core::isCancellation(core::TimedOut()));
    }

    void queryItemsAreFullyEncoded()
    {
        const QUrl url = core::withQueryItems(QUrl("http://h/p?old=1"),
                                              {{"q", "a+b&c=d"}, {"s", " "}, {"e", ""}});
        // The old query is replaced, not extended. A bare + would be read as a space by form
        // decoding, hence %2B, and an empty value keeps its "e=".
        QCOMPARE(url.query(QUrl::FullyEncoded), "q=a%2Bb%26c%3Dd&s=%20&e=");
        // An empty list removes the query altogether, including the question mark.
        QVERIFY(!core::withQueryItems(QUrl("http://h/p?old=1"), {}).hasQuery());
    }
};

KESTRINE_TEST(ErrorsTest)
#include "tst_errors.moc"
