#include "core/Http.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace core {

namespace {

std::optional<QByteArray> findHeader(const QList<std::pair<QByteArray, QByteArray>> &headers,
                                     const QByteArray &name)
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

} // namespace

QUrl withQueryItems(QUrl url, const QueryItems &items)
{
    if (items.isEmpty()) {
        url.setQuery(QString());
        return url;
    }
    QByteArray encoded;
    for (const auto &[name, value] : items) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &p) { return p.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

std::optional<QByteArray> HttpRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

std::optional<QByteArray> HttpReply::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

TransferError::TransferError(QNetworkReply::NetworkError code, const QString &detail)
    : std::runtime_error(detail.toStdString()), m_code(code)
{
}

UrlSession::UrlSession(Config config, QObject *parent)
    : QObject(parent), m_config(config), m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

UrlSession::~UrlSession() = default;

QCoro::Task<HttpReply> UrlSession::data(HttpRequest request, CancelToken token, TransferHook hook)
{
    token.check();

    QNetworkRequest qreq(request.url);
    for (const auto &[name, value] : request.headers)
        qreq.setRawHeader(name, value);
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    const auto idle = request.timeout.value_or(m_config.requestTimeout);
    if (idle.count() > 0)
        qreq.setTransferTimeout(int(idle.count()));

    QNetworkReply *reply = request.body.isEmpty() && request.method == "GET"
                               ? m_manager->get(qreq)
                               : m_manager->sendCustomRequest(qreq, request.method, request.body);
    // Deleted when this ends, unless its session deleted it already.
    const auto owner = qScopeGuard([guard = QPointer<QNetworkReply>(reply)] {
        if (guard)
            guard->deleteLater();
    });
    if (hook)
        hook(reply);

    bool totalTimedOut = false;
    QTimer total;
    total.setObjectName(QStringLiteral("transferTimeout"));
    if (m_config.resourceTimeout.count() > 0) {
        total.setSingleShot(true);
        connect(&total, &QTimer::timeout, reply, [&totalTimedOut, reply] {
            totalTimedOut = true;
            reply->abort();
        });
        total.start(m_config.resourceTimeout);
    }

    co_await awaitFinished(reply, token);
    total.stop();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    // An abort that we did not ask for is a time-out firing (token.check() passed).
    if (totalTimedOut || error == QNetworkReply::OperationCanceledError ||
        error == QNetworkReply::TimeoutError)
        throw TimedOut();
    // Below 200 are connection and proxy failures, even after a status arrived
    // (a body cut off midway is no reply). Qt turns only statuses from 400 up
    // into errors: an error beside a lower status is a body that could not be
    // read (a broken compressed stream), not the server's answer.
    if (error != QNetworkReply::NoError &&
        (int(error) < 200 || !statusAttr.isValid() || statusAttr.toInt() < 400))
        throw TransferError(error, reply->errorString());

    HttpReply out;
    out.status = statusAttr.toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    out.url = reply->url();
    co_return out;
}

} // namespace core
