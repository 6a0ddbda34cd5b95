#pragma once
// The one way the application opens a link: http, https and mailto (its
// address only) go to the desktop, a "sample" link to the handler the main window installs while it is
// shown, everything else is refused. Only the scheme is ever logged (loopback
// addresses carry file tokens).

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>

namespace ui {

class UrlRouter {
public:
    enum class Route { desktop, sample, refused };

    // Where a link goes, by its text as written: the "sample" scheme is matched
    // case-sensitively and needs a UUID host.
    static Route route(const QString &link);
    // For a QUrl, which already lowers its scheme.
    static Route route(const QUrl &url);
    // The sample id of a sample link, or a null UUID.
    static QUuid sampleId(const QString &link);

    // Opens the link; false when it was refused, no sample handler is
    // installed, or the desktop could not open it.
    static bool open(const QString &link);
    static bool open(const QUrl &url);

    using SampleHandler = std::function<void(const QUuid &)>;
    // The handler for sample links; an empty function removes it.
    static void setSampleHandler(SampleHandler handler);
};

} // namespace ui
