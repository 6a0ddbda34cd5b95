/*
 * Turns a symbol name into a tinted pixmap or icon, using SVG files in the Qt resources.
 * Symbols::pixmap checks the name, looks in a shared cache and renders on a miss. Symbols::icon
 * only wraps name and colour in an engine, which calls Symbols::pixmap whenever it has to draw, so
 * both share that cache. The cache and the set of reported names are statics without a lock, so
 * calls belong on the GUI thread, as QPixmap expects.
 */
#include "ui/Symbols.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

// The library's resources are not initialised by the linker; do it once before
// the first look-up. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initIconResources()
{
    // The static's initialiser runs on the first call only; later calls cost just a check.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace ui {

namespace {

QString pathFor(const QString &name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

QHash<QString, QPixmap> &cache()
{
    static QHash<QString, QPixmap> pixmaps;
    return pixmaps;
}

void logUnknown(const QString &name)
{
    // Kept apart from the pixmap cache, so clearCache does not make old names log again.
    static QSet<QString> reported;
    if (reported.contains(name))
        return;
    reported.insert(name);
    qWarning().noquote() << "[Symbols] no icon for symbol" << name;
}

QPixmap render(const QString &name, const QSize &pixelSize, const QColor &color)
{
    QSvgRenderer renderer(pathFor(name));
    if (!renderer.isValid() || pixelSize.isEmpty())
        return {};
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved into the pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the icon's aspect, centred in the square.
        QSizeF box = renderer.defaultSize();
        // Without a usable default size the drawing is treated as square.
        if (box.isEmpty())
            box = QSizeF(1, 1);
        // A 20 by 10 drawing in a 32 pixel square becomes 32 by 16 and starts at y 8.
        box.scale(QSizeF(pixelSize), Qt::KeepAspectRatio);
        const QRectF target((pixelSize.width() - box.width()) / 2, (pixelSize.height() - box.height()) / 2,
                            box.width(), box.height());
        renderer.render(&painter, target);
        // The SVG is a template: only its coverage counts.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn scales the fill by the alpha already there: a half-covered edge pixel ends as
        // the colour at half its alpha, whatever colour the SVG used.
        painter.fillRect(image.rect(), color);
    }
    return QPixmap::fromImage(std::move(image));
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // A wide or tall rect gets the largest square that fits, centred in it.
        const int side = std::min(rect.width(), rect.height());
        QPixmap pm = scaledPixmap(QSize(side, side), mode, state, dpr);
        painter->drawPixmap(QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side,
                                  side),
                            pm);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The size counts as logical pixels: 16 at scale 2 renders 32 pixels across. The state is
    // ignored, so on and off look alike.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QColor color = m_color;
        // Disabled icons are the same symbol at 0.4 of the alpha; as alpha is part of the cache
        // key, they get their own entry.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        return Symbols::pixmap(m_name, std::min(size.width(), size.height()), color, scale);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("kestrine-symbol"); }
    bool isNull() override { return false; }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

bool Symbols::contains(const QString &name)
{
    initIconResources();
    // Refusing a slash keeps the look-up to files directly in the icons folder, the same ones
    // names() lists.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(pathFor(name));
}

QStringList Symbols::names()
{
    initIconResources();
    QStringList result;
    const auto files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        result << file.chopped(4);
    return result;
}

QPixmap Symbols::pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    if (!contains(name)) {
        logUnknown(name);
        return {};
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative ratios.
    if (size <= 0 || !(devicePixelRatio > 0))
        return {};
    // For example "checkmark|16|ff000000|2" for opaque black at ratio 2.
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(devicePixelRatio);
    auto &pixmaps = cache();
    if (auto it = pixmaps.constFind(key); it != pixmaps.constEnd())
        return *it;
    // Size 15 at ratio 1.25 is 18.75, rounded to 19; the lower limit of 1 keeps tiny ratios from
    // giving an empty image.
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    QPixmap pm = render(name, QSize(pixels, pixels), color);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A null result from an unreadable SVG is stored as well, so it is not parsed again for this
    // key until clearCache.
    pixmaps.insert(key, pm);
    return pm;
}

QIcon Symbols::icon(const QString &name, const QColor &color)
{
    if (!contains(name)) {
        logUnknown(name);
        return {};
    }
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, color));
}

void Symbols::clearCache()
{
    cache().clear();
}

} // namespace ui
