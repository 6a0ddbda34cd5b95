/*
 * Lists the view model's recent tile fetches as lines of text pieces, each with a tone and a
 * weight, and paints them on a translucent panel. rowLines turns one record into lines; sizeFor
 * measures them and paintEvent draws them, so the spacings in both have to agree. refresh rebuilds
 * the list when the history, the setting or the available height changes, and leaves out the
 * oldest rows that do not fit. m_rows is the list on display, and nothing is painted while it is
 * empty.
 */
#include "window/PerfHUDOverlay.h"

#include "ui/TextStyles.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QString settingKey = QStringLiteral("showPerfHUD");
constexpr int padding = 8;
constexpr int lineSpacing = 1;
constexpr int pieceSpacing = 6;
constexpr int sectionSpacing = 4;

QFont hudFont(perfhud::Weight weight)
{
    return ui::TextStyle::monospaced(9, weight == perfhud::Weight::bold       ? QFont::Bold
                                        : weight == perfhud::Weight::semibold ? QFont::DemiBold
                                                                              : QFont::Normal);
}

QColor toneColor(perfhud::Tone tone, const QPalette &pal)
{
    QColor text = pal.color(QPalette::WindowText);
    switch (tone) {
    case perfhud::Tone::primary:
        return text;
    case perfhud::Tone::secondary:
        text.setAlphaF(0.6f);
        return text;
    case perfhud::Tone::dimmed:
        text.setAlphaF(0.3f);
        return text;
    case perfhud::Tone::multi:
        return QColor(255, 149, 0);
    case perfhud::Tone::single:
        return QColor(0, 122, 255);
    // Leaves the switch for the green below, which also gives the function a return value after
    // the switch.
    case perfhud::Tone::cached:
        break;
    }
    return QColor(52, 199, 89);
}

double lineWidth(const perfhud::Line &line)
{
    double w = 0;
    // The gap goes between pieces, not before the first. A piece pushed to the right counts with
    // this same gap, the least it can get.
    for (size_t i = 0; i < line.size(); ++i)
        w += QFontMetricsF(hudFont(line[i].weight)).horizontalAdvance(line[i].text) + (i ? pieceSpacing : 0);
    return w;
}

} // namespace

namespace perfhud {

QString header(int count)
{
    return QStringLiteral("PERF — last %1").arg(count);
}

std::vector<Line> rowLines(const TileFetchStats &s)
{
    std::vector<Line> lines;
    lines.push_back({{s.isMultiRegion ? QStringLiteral("multi") : QStringLiteral("single"),
                      s.isMultiRegion ? Tone::multi : Tone::single, Weight::semibold},
                     {s.resolutionLabel(), Tone::primary, Weight::regular},
                     {s.sizeLabel(), Tone::secondary, Weight::regular},
                     {QStringLiteral("total %1ms").arg(s.fetchMs), Tone::primary, Weight::semibold, true}});
    // Without a server time neither the phases nor the network share can be given, so the row has
    // one line; otherwise it has three.
    if (!s.serverMs)
        return lines;
    const qint64 server = *s.serverMs;
    Line second{{QStringLiteral("srv=%1").arg(server), server != 0 ? Tone::primary : Tone::dimmed, Weight::semibold}};
    // The phase list appears only when phase timings are present and cacheHit is not 1; a note or
    // CACHED takes its place otherwise. Phases of 0 stay listed but dimmed, so the order is the
    // same in every list.
    if (!s.phaseTiming) {
        second.push_back({QStringLiteral("(no phase headers)"), Tone::secondary, Weight::regular});
    } else if (s.phaseTiming->cacheHit == 1) {
        second.push_back({QStringLiteral("CACHED"), Tone::cached, Weight::bold});
    } else {
        const TilePhaseTiming &t = *s.phaseTiming;
        const std::pair<const char *, qint64> phases[] = {{"opn", t.open},    {"md", t.metadata}, {"idx", t.index},
                                                          {"pxl", t.pixel},   {"flt", t.filter},  {"bal", t.balance},
                                                          {"asm", t.assemble}, {"fin", t.finalize}};
        for (const auto &[label, value] : phases)
            second.push_back({QStringLiteral("%1=%2").arg(QLatin1String(label)).arg(value),
                              value != 0 ? Tone::primary : Tone::dimmed, Weight::regular});
    }
    lines.push_back(std::move(second));
    // What the server's time leaves of the total: 120 ms with srv=80 gives 40. A server time above
    // the total gives 0 instead of a negative number.
    lines.push_back({{QStringLiteral("net+decode %1ms").arg(std::max<qint64>(0, s.fetchMs - server)), Tone::secondary,
                      Weight::regular}});
    return lines;
}

} // namespace perfhud

PerfHUDOverlay::PerfHUDOverlay(MultiRegionViewModel *viewModel, core::Settings *settings, QWidget *parent)
    : QWidget(parent), m_vm(viewModel), m_settings(settings ? settings : &core::Settings::instance())
{
    setObjectName(QStringLiteral("perfHUD"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_vm)
        connect(m_vm, &MultiRegionViewModel::perfHistoryChanged, this, &PerfHUDOverlay::refresh);
    if (m_settings)
        connect(m_settings, &core::Settings::changed, this, [this](const QString &key) {
            if (key == settingKey)
                refresh();
        });
    refresh();
}

void PerfHUDOverlay::refresh()
{
    const bool on = m_settings && m_settings->boolValue(settingKey, false);
    std::vector<TileFetchStats> rows;
    if (on && m_vm) {
        // The view model keeps the newest first.
        const auto &history = m_vm->perfHistory();
        // Reversed, so that the oldest record stands at the front, where the loop below removes
        // rows.
        rows.assign(history.rbegin(), history.rend());
    }
    // Removes one row at a time and measures again, since the width of the lines and the count in
    // the header change with the rows. A limit too low for even one row empties the list.
    while (m_availableHeight > 0 && !rows.empty() && sizeFor(rows).height() > m_availableHeight)
        rows.erase(rows.begin());
    if (rows == m_rows)
        return;
    // The new rows must be in place before adjustSize, which asks sizeHint, which in turn measures
    // m_rows.
    m_rows = std::move(rows);
    setVisible(!m_rows.empty());
    updateGeometry();
    adjustSize();
    update();
}

void PerfHUDOverlay::setAvailableHeight(int height)
{
    if (height == m_availableHeight)
        return;
    m_availableHeight = height;
    refresh();
}

QSize PerfHUDOverlay::sizeHint() const
{
    return sizeFor(m_rows);
}

QSize PerfHUDOverlay::sizeFor(const std::vector<TileFetchStats> &rows)
{
    if (rows.empty())
        return QSize(0, 0);
    const double lineH = QFontMetricsF(hudFont(perfhud::Weight::regular)).height();
    double w = QFontMetricsF(hudFont(perfhud::Weight::semibold)).horizontalAdvance(perfhud::header(int(rows.size())));
    // The header line, then a rule one pixel high with a gap above and below it.
    double h = lineH + sectionSpacing + 1 + sectionSpacing;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto lines = perfhud::rowLines(rows[i]);
        for (const auto &line : lines)
            w = std::max(w, lineWidth(line));
        // The 2 is one pixel above and one below the row. paintEvent reaches the same height with
        // 1 above and lineSpacing after each line, the last included: for three lines, 2 + 2 here
        // equals 1 + 3 there.
        h += 2 + lines.size() * lineH + (lines.size() - 1) * lineSpacing + (i ? sectionSpacing : 0);
    }
    // Rounding up keeps a fraction of a pixel from being cut off: a text width of 300.2 gives 301
    // + 16 = 317. Only the width is capped here; refresh limits the height.
    return QSize(std::min(maxWidth, int(std::ceil(w)) + 2 * padding), int(std::ceil(h)) + 2 * padding);
}

void PerfHUDOverlay::paintEvent(QPaintEvent *)
{
    if (m_rows.empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 6, 6);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.85f);
    p.fillPath(panel, material);
    // Lines wider than the capped panel are cut at its rounded outline.
    p.setClipPath(panel);
    const double lineH = QFontMetricsF(hudFont(perfhud::Weight::regular)).height();
    const double left = padding;
    const double right = width() - padding;
    double y = padding;
    p.setFont(hudFont(perfhud::Weight::semibold));
    p.setPen(toneColor(perfhud::Tone::secondary, palette()));
    p.drawText(QRectF(left, y, right - left, lineH), Qt::AlignLeft | Qt::AlignVCenter,
               perfhud::header(int(m_rows.size())));
    y += lineH + sectionSpacing;
    QColor rule = palette().color(QPalette::WindowText);
    rule.setAlphaF(0.15f);
    p.fillRect(QRectF(left, y, right - left, 1), rule);
    y += 1 + sectionSpacing;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i)
            y += sectionSpacing;
        y += 1;
        for (const perfhud::Line &line : perfhud::rowLines(m_rows[i])) {
            double x = left;
            for (size_t k = 0; k < line.size(); ++k) {
                const perfhud::Piece &piece = line[k];
                const QFont f = hudFont(piece.weight);
                const double w = QFontMetricsF(f).horizontalAdvance(piece.text);
                // The piece ends at the right edge unless the line is too full, when it keeps the
                // normal gap. With right at 372 and a piece 60 wide, x = 200 moves to 312, but x =
                // 330 moves only to 336.
                if (piece.pushRight)
                    x = std::max(x + (k ? pieceSpacing : 0), right - w);
                else if (k)
                    x += pieceSpacing;
                p.setFont(f);
                p.setPen(toneColor(piece.tone, palette()));
                // Drawing text at a point places its baseline there, so the ascent is added to the
                // top of the line.
                p.drawText(QPointF(x, y + QFontMetricsF(f).ascent()), piece.text);
                x += w;
            }
            y += lineH + lineSpacing;
        }
    }
}
