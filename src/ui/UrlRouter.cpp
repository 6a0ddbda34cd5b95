#include "ui/UrlRouter.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace ui {

namespace {

UrlRouter::SampleHandler &sampleHandler()
{
    static UrlRouter::SampleHandler handler;
    return handler;
}

QString schemeOf(const QString &link)
{
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    return colon > 0 ? link.left(colon) : QString();
}

// The host of a sample link as a UUID: the canonical 8-4-4-4-12 form only.
QUuid parseSampleHost(const QUrl &url)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    const QString host = url.host(QUrl::FullyDecoded);
    if (!uuid.match(host).hasMatch())
        return {};
    return QUuid::fromString(host);
}

// A mail link with its address only: some mail programs act on a query
// ("?attach=/etc/passwd" attaches that file), so query and fragment go, and
// so does anything after a "?" that was sent percent-encoded.
QUrl mailAddressOnly(const QUrl &url)
{
    QString address = url.path(QUrl::FullyDecoded);
    if (const qsizetype question = address.indexOf(u'?'); question >= 0)
        address.truncate(question);
    QUrl clean;
    clean.setScheme(QStringLiteral("mailto"));
    clean.setPath(address, QUrl::DecodedMode);
    return clean;
}

UrlRouter::Route routeOf(const QString &scheme, const QUrl &url)
{
    if (!url.isValid())
        return UrlRouter::Route::refused;
    if (scheme.compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return mailAddressOnly(url).path().isEmpty() ? UrlRouter::Route::refused : UrlRouter::Route::desktop;
    if (scheme == QLatin1String("sample"))
        return parseSampleHost(url).isNull() ? UrlRouter::Route::refused : UrlRouter::Route::sample;
    const QString lower = scheme.toLower();
    if (lower == QLatin1String("http") || lower == QLatin1String("https"))
        return UrlRouter::Route::desktop;
    return UrlRouter::Route::refused;
}

bool openRouted(UrlRouter::Route route, const QString &scheme, const QUrl &url)
{
    switch (route) {
    case UrlRouter::Route::desktop:
        if (QDesktopServices::openUrl(url.scheme() == QLatin1String("mailto") ? mailAddressOnly(url) : url))
            return true;
        qWarning().noquote() << "[router] the desktop could not open a" << scheme.toLower() << "link";
        return false;
    case UrlRouter::Route::sample:
        if (!sampleHandler()) {
            qInfo().noquote() << "[router] no window takes sample links now";
            return false;
        }
        sampleHandler()(parseSampleHost(url));
        return true;
    case UrlRouter::Route::refused:
        break;
    }
    // The scheme alone: the rest may carry tokens. Control characters are
    // dropped so that a crafted scheme cannot forge log lines.
    QString shown = scheme.left(32);
    shown.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    qWarning().noquote() << "[router] refused a link with scheme" << (shown.isEmpty() ? QStringLiteral("(none)") : shown);
    return false;
}

} // namespace

UrlRouter::Route UrlRouter::route(const QString &link)
{
    return routeOf(schemeOf(link), QUrl(link, QUrl::StrictMode));
}

UrlRouter::Route UrlRouter::route(const QUrl &url)
{
    return routeOf(url.scheme(), url);
}

QUuid UrlRouter::sampleId(const QString &link)
{
    return route(link) == Route::sample ? parseSampleHost(QUrl(link, QUrl::StrictMode)) : QUuid();
}

bool UrlRouter::open(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = schemeOf(link);
    return openRouted(routeOf(scheme, url), scheme, url);
}

bool UrlRouter::open(const QUrl &url)
{
    return openRouted(route(url), url.scheme(), url);
}

void UrlRouter::setSampleHandler(SampleHandler handler)
{
    sampleHandler() = std::move(handler);
}

} // namespace ui
