#include "viewer/map/ContactMapOverlays.h"

#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "viewer/map/ContactMapGeometry.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace contactmap {

namespace {

constexpr double lineWidth = 1.5;
// The halo: an underlay wider than the line, in place of a blurred shadow.
constexpr double haloWidth = lineWidth + 3;

QFont monospaced(int pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// A secondary label: the window's text, dimmed.
QColor secondaryLabel(const QPalette &palette, double alpha)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(float(0.55 * alpha));
    return c;
}

} // namespace

std::vector<GuideLine> guideLines(QSizeF size, std::optional<QPointF> cursorPoint, std::optional<double> poiFrac,
                                  bool isSingleMode)
{
    const double w = size.width();
    const double h = size.height();
    std::vector<GuideLine> lines;
    if (!(w > 0 && h > 0))
        return lines;
    // Sums in the bottom-up frame of the triangle, each point converted once.
    auto add = [&](QPointF a, QPointF b, GuideKind kind, bool halo) {
        lines.push_back({QLineF(bottomUp(a, h), bottomUp(b, h)), kind, halo});
    };
    add({0, 0}, {w / 2, h}, GuideKind::outline, true);
    add({w, 0}, {w / 2, h}, GuideKind::outline, true);
    add({0, 0}, {w, 0}, GuideKind::outline, true);
    if (!isSingleMode) {
        const double o = std::min(w * h / (2 * h + w), h);
        add({w / 2, 0}, {w / 2 - o, o}, GuideKind::abBoundary, false);
        add({w / 2, 0}, {w / 2 + o, o}, GuideKind::abBoundary, false);
    }
    if (cursorPoint) {
        const QPointF p = bottomUp(*cursorPoint, h);
        const double u = p.x() / w;
        const double t = p.y() / (2 * h);
        const double r = u - t;
        const double c = u + t;
        if (c >= r && r >= 0 && c <= 1) {
            add(p, {r * w, 0}, GuideKind::cursor, true);
            add(p, {c * w, 0}, GuideKind::cursor, true);
        }
    }
    if (poiFrac) {
        const double p = *poiFrac * w;
        const double a = std::min(2 * p * h / (2 * h + w), h);
        const double b = std::min(2 * (w - p) * h / (2 * h + w), h);
        add({p, 0}, {p - a, a}, GuideKind::poi, true);
        add({p, 0}, {p + b, b}, GuideKind::poi, true);
    }
    return lines;
}

QRegion lineBands(const std::vector<GuideLine> &lines)
{
    // Half the halo, and a pixel for the antialiased edge.
    constexpr double margin = haloWidth / 2 + 1;
    // Longer pieces cover more beside a diagonal line, shorter ones make
    // more rectangles to unite.
    constexpr double piece = 24;
    QRegion region;
    for (const GuideLine &g : lines) {
        const QLineF &l = g.line;
        const int pieces = std::max(1, int(std::ceil(std::max(std::abs(l.dx()), std::abs(l.dy())) / piece)));
        for (int i = 0; i < pieces; ++i) {
            const QRectF r = QRectF(l.pointAt(double(i) / pieces), l.pointAt(double(i + 1) / pieces)).normalized();
            region += r.adjusted(-margin, -margin, margin, margin).toAlignedRect();
        }
    }
    return region;
}

void paintGuideOverlay(QPainter &p, QSizeF size, const std::vector<GuideLine> &lines, bool dark)
{
    if (lines.empty() || !(size.width() > 0 && size.height() > 0))
        return;
    p.setRenderHint(QPainter::Antialiasing);
    QColor guide = ui::Color::brandNavy.resolved(dark);
    guide.setAlphaF(0.65f);
    QColor poi = ui::Color::accentOrange();
    poi.setAlphaF(0.75f);
    QColor halo = dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    halo.setAlphaF(0.35f);
    for (const GuideLine &g : lines) {
        if (g.halo) {
            p.setPen(QPen(halo, haloWidth, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(g.line);
        }
        p.setPen(QPen(g.kind == GuideKind::poi ? poi : guide, lineWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(g.line);
    }
}

void paintDeactivatedCover(QPainter &p, QSizeF size, const QPalette &palette)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0 && h > 0))
        return;
    p.setRenderHint(QPainter::Antialiasing);
    auto at = [h](double x, double y) { return bottomUp(QPointF(x, y), h); };

    QPainterPath triangle;
    triangle.moveTo(at(w / 2, h));
    triangle.lineTo(at(0, 0));
    triangle.lineTo(at(w, 0));
    triangle.closeSubpath();
    p.save();
    p.setClipPath(triangle);
    p.fillPath(triangle, palette.color(QPalette::Window));
    for (const auto &[alpha, rising] : {std::pair{0.1, true}, std::pair{0.2, false}}) {
        p.setPen(QPen(secondaryLabel(palette, alpha), 1));
        for (double x = -h; x < w; x += 20) {
            if (rising)
                p.drawLine(at(x, 0), at(x + w + h, w + h));
            else
                p.drawLine(at(x, h), at(x + w + h, -w));
        }
    }
    p.restore();

    const QFont font = monospaced(11, QFont::Normal);
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(deactivatedNotice);
    const double th = metrics.height();
    const double x0 = (w - tw) / 2;
    const double y0 = 0.3 * h - th / 2; // bottom of the text, measured upward
    const QRectF textRect(x0, h - y0 - th, tw, th);
    QColor plate = palette.color(QPalette::Window);
    plate.setAlphaF(0.85f);
    QPainterPath platePath;
    platePath.addRoundedRect(textRect.adjusted(-6, -6, 6, 6), 6, 6);
    p.fillPath(platePath, plate);
    p.setFont(font);
    p.setPen(secondaryLabel(palette, 1));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, deactivatedNotice);
}

BadgeText badgeText(const QString &infoText)
{
    BadgeText out;
    const QStringList lines = infoText.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const int start = int(out.text.size());
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0 && colon + 1 < line.size() && line[colon + 1] == QLatin1Char(' ')) {
            out.runs.push_back({start, int(colon + 1), true});
            out.runs.push_back({start + int(colon + 1), int(line.size() - colon - 1), false});
        } else if (!line.isEmpty()) {
            out.runs.push_back({start, int(line.size()), false});
        }
        out.text += line;
        if (i + 1 < lines.size())
            out.text += QChar(QChar::LineSeparator);
    }
    return out;
}

} // namespace contactmap

using namespace contactmap;

// --- Guide overlay ---

ContactGuidelineOverlay::ContactGuidelineOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contactGuidelineOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ContactGuidelineOverlay::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    paint(p, event->region());
}

namespace {

bool isMoving(const GuideLine &g)
{
    return g.kind == GuideKind::cursor || g.kind == GuideKind::poi;
}

} // namespace

std::vector<GuideLine> ContactGuidelineOverlay::movingLines() const
{
    std::vector<GuideLine> lines = guideLines(QSizeF(size()), m_cursorPoint, m_poiFrac, m_isSingleMode);
    std::erase_if(lines, [](const GuideLine &g) { return !isMoving(g); });
    return lines;
}

void ContactGuidelineOverlay::repaintMoved(const std::vector<GuideLine> &before)
{
    const std::vector<GuideLine> after = movingLines();
    if (after == before)
        return;
    // A line that stays where it was (the POI's, while the pointer moves) is
    // no part of the change: its long bands would double the region.
    std::vector<GuideLine> changed;
    for (const auto &[from, to] : {std::pair{&before, &after}, std::pair{&after, &before}})
        for (const GuideLine &g : *from)
            if (std::find(to->begin(), to->end(), g) == to->end())
                changed.push_back(g);
    m_lastDirty = lineBands(changed);
    update(m_lastDirty);
}

template <typename T>
void ContactGuidelineOverlay::moveLines(std::optional<T> &field, std::optional<T> value)
{
    if (value == field)
        return;
    const std::vector<GuideLine> before = movingLines();
    field = value;
    repaintMoved(before);
}

void ContactGuidelineOverlay::setCursorPoint(std::optional<QPointF> point)
{
    moveLines(m_cursorPoint, point);
}

void ContactGuidelineOverlay::setPoiFrac(std::optional<double> frac)
{
    moveLines(m_poiFrac, frac);
}

void ContactGuidelineOverlay::setSingleMode(bool single)
{
    if (single == m_isSingleMode)
        return;
    m_isSingleMode = single;
    m_lastDirty = rect();
    update();
}

void ContactGuidelineOverlay::paint(QPainter &p, const QRegion &region)
{
    if (width() <= 0 || height() <= 0)
        return;
    const bool dark = ui::isDarkPalette(palette());
    const LayerKey key{size(), devicePixelRatioF(), dark, m_isSingleMode};
    std::vector<GuideLine> lines = guideLines(QSizeF(size()), m_cursorPoint, m_poiFrac, m_isSingleMode);
    if (m_staticLayer.isNull() || !(key == m_layerKey)) {
        m_layerKey = key;
        m_staticLayer = QImage(QSize(qRound(width() * key.ratio), qRound(height() * key.ratio)),
                               QImage::Format_ARGB32_Premultiplied);
        m_staticLayer.setDevicePixelRatio(key.ratio);
        m_staticLayer.fill(Qt::transparent);
        std::vector<GuideLine> fixed;
        for (const GuideLine &g : lines)
            if (!isMoving(g))
                fixed.push_back(g);
        QPainter layer(&m_staticLayer);
        paintGuideOverlay(layer, QSizeF(size()), fixed, dark);
    }
    if (region.isEmpty()) {
        p.drawImage(QPointF(0, 0), m_staticLayer);
    } else {
        // Only the dirty pixels of the layer: a pointer move dirties thin
        // bands along four lines, not the map.
        const qreal ratio = key.ratio;
        for (const QRect &r : region)
            p.drawImage(QRectF(r), m_staticLayer,
                        QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
    // A line that does not cross the region would be rasterised only to be
    // clipped away.
    std::erase_if(lines, [&region](const GuideLine &g) {
        return !isMoving(g) || (!region.isEmpty() && !region.intersects(lineBands({g})));
    });
    paintGuideOverlay(p, QSizeF(size()), lines, dark);
}

QImage ContactGuidelineOverlay::image() const
{
    if (width() <= 0 || height() <= 0)
        return {};
    const qreal ratio = devicePixelRatioF();
    QImage image(QSize(qRound(width() * ratio), qRound(height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintGuideOverlay(p, QSizeF(size()), guideLines(QSizeF(size()), m_cursorPoint, m_poiFrac, m_isSingleMode),
                      ui::isDarkPalette(palette()));
    return image;
}

// --- Cover ---

DeactivatedContactMapView::DeactivatedContactMapView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("deactivatedContactMapView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void DeactivatedContactMapView::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    setVisible(active);
    update();
}

void DeactivatedContactMapView::paintEvent(QPaintEvent *)
{
    if (!m_isActive)
        return;
    QPainter p(this);
    paintDeactivatedCover(p, QSizeF(size()), palette());
}

// --- Badges ---

ContactBadgeOverlay::ContactBadgeOverlay(double topMargin, QWidget *parent)
    : QWidget(parent), m_topMargin(topMargin)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void ContactBadgeOverlay::prepareLayout(QTextLayout &layout) const
{
    const BadgeText text = badgeText(m_infoText);
    QColor label = textColor();
    label.setAlphaF(0.75f);
    const QColor value = textColor();
    QList<QTextLayout::FormatRange> formats;
    for (const BadgeRun &run : text.runs) {
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        range.format.setFont(monospaced(10, run.isLabel ? QFont::Normal : QFont::Medium));
        range.format.setForeground(run.isLabel ? label : value);
        formats.append(range);
    }
    layout.setText(text.text);
    layout.setFont(monospaced(10, QFont::Medium));
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(304);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

void ContactBadgeOverlay::setInfoText(const QString &text)
{
    if (text == m_infoText)
        return;
    m_infoText = text;
    if (text.isEmpty()) {
        hide();
        return;
    }
    QTextLayout layout;
    prepareLayout(layout);
    double width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    const double height = std::min(layout.boundingRect().height(), 200.0);
    const double descent = QFontMetricsF(monospaced(10, QFont::Normal)).descent();
    resize(int(std::ceil(width) + 2 * hPad), int(std::ceil(height) + 2 * vPad + std::ceil(descent)));
    move(int(birdPad + birdSize + hPad), int(m_topMargin));
    ++m_layoutCount;
    show();
    update();
}

void ContactBadgeOverlay::setTopMargin(double margin)
{
    if (margin == m_topMargin)
        return;
    m_topMargin = margin;
    move(int(birdPad + birdSize + hPad), int(m_topMargin));
}

void ContactBadgeOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = ui::isDarkPalette(palette());
    QColor background = dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    background.setAlphaF(0.9f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(path, background);
    QTextLayout layout;
    prepareLayout(layout);
    p.setClipRect(QRectF(hPad, vPad, width() - 2 * hPad, height() - 2 * vPad + 4));
    layout.draw(&p, QPointF(hPad, vPad));
}

ContactHoverOverlay::ContactHoverOverlay(QWidget *parent)
    : ContactBadgeOverlay(5, parent)
{
    setObjectName(QStringLiteral("contactHoverOverlay"));
}

QColor ContactHoverOverlay::textColor() const
{
    return ui::Color::brandNavy.resolved(this);
}

ContactPoiOverlay::ContactPoiOverlay(QWidget *parent)
    : ContactBadgeOverlay(topMargin, parent)
{
    setObjectName(QStringLiteral("contactPoiOverlay"));
}

QColor ContactPoiOverlay::textColor() const
{
    return ui::Color::accentOrange();
}
