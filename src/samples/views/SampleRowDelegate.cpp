/*
 * Measures, paints and hit-tests the rows of the sample list. The functions in samplerow do the
 * geometry and drawing from plain values, while the delegate gathers those values from the adapter
 * and from the view's shared hover and spinner state. Heights come from rowHeight() and drawing
 * from paintRow(), which step down the row by the same amounts and must be changed together.
 * Control positions have one source, controlRects(), used for painting, clicks and tooltips, so
 * what is drawn is also what responds.
 */
#include "samples/views/SampleRowDelegate.h"

#include "samples/views/SampleListAdapter.h"
#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/HoverableIconButton.h"
#include "ui/LabelColors.h"
#include "ui/Symbols.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace samplerow {

namespace {

QFont sized(QFont f, int pixels, QFont::Weight weight)
{
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// Asks the icon button code for its size, so that the space set aside matches a button around a 14
// pixel symbol.
int controlSide() { return ui::HoverableIcon::buttonSize(QSize(symbolSize, symbolSize)).height(); }

// A corner radius of half the height makes the ends full half circles.
void drawCapsule(QPainter &p, const QRectF &r, const QColor &fill)
{
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, fill);
}

QColor withAlpha(QColor c, double alpha)
{
    // Scales the colour's own alpha instead of replacing it, so a colour that is already
    // translucent becomes fainter still.
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Text from x on the baseline; returns its width.
int drawTextAt(QPainter &p, int x, int baseline, const QString &text, const QFont &font, const QColor &color,
               int maxWidth)
{
    const QFontMetrics fm(font);
    QString shown = text;
    int width = fm.horizontalAdvance(text);
    // The width returned is that of the shortened text, so callers place the next item after what
    // was really drawn. A negative limit, possible in a narrow row, counts as 0.
    if (width > maxWidth) {
        shown = fm.elidedText(text, Qt::ElideRight, std::max(0, maxWidth));
        width = fm.horizontalAdvance(shown);
    }
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPoint(x, baseline), shown);
    return width;
}

} // namespace

// Measures the fonts once per base font and keeps a single result. The reference returned points
// at that one static entry, so a call with a different base font changes what earlier references
// show. The statics have no lock, which ties this to one thread.
const Fonts &Fonts::forBase(const QFont &base)
{
    static QFont cachedBase;
    static Fonts cached;
    static bool ready = false;
    if (ready && cachedBase == base)
        return cached;
    Fonts f;
    f.name = sized(base, 13, QFont::DemiBold);
    f.tumor = sized(base, 13, QFont::Light);
    f.date = sized(base, 13, QFont::DemiBold);
    f.pill = sized(base, 10, QFont::Medium);
    f.small = sized(base, 11, QFont::Normal);
    // The date needs no measuring of its own, as its font has the same size and weight as the
    // name's.
    const int text13 = std::max(QFontMetrics(f.name).height(), QFontMetrics(f.tumor).height());
    f.pillHeight = QFontMetrics(f.pill).height() + 2;
    f.smallLine = QFontMetrics(f.small).height();
    f.countPillHeight = f.smallLine + 2;
    f.line1 = std::max({text13, f.pillHeight, spinnerFrame, controlSide()});
    f.line2 = std::max(f.smallLine, f.countPillHeight);
    cachedBase = base;
    cached = f;
    ready = true;
    return cached;
}

// With line1 22, line2 16 and smallLine 14, a plain row is 10 + 22 + 4 + 16 + 10 = 62, plus 1 for
// the divider, so 63. A shared-by line or an error line adds 4 + 14 = 18 each, giving 99 with
// both.
int rowHeight(const Fonts &fonts, bool hasSharedBy, bool hasError)
{
    int h = verticalPadding + fonts.line1 + lineSpacing + fonts.line2 + verticalPadding;
    if (hasSharedBy)
        h += lineSpacing + fonts.smallLine;
    if (hasError)
        h += lineSpacing + fonts.smallLine;
    return h + 1; // the divider under the row
}

int spinnerRowHeight() { return 2 * footerPadding + int(ui::ActivitySpinner::Size::small); }

QList<QRect> controlRects(const QRect &row, int count, const Fonts &fonts)
{
    QList<QRect> out;
    const int side = controlSide();
    const int top = row.top() + verticalPadding + (fonts.line1 - side) / 2;
    // Works back from the right edge; QRect::right() is the last pixel inside, hence the + 1. For
    // a row from x = 0, 400 wide, with two controls of side 22: 400 - 16 - 44 - 10 = 330, so they
    // start at 330 and 362, and the second ends at the gutter, 384.
    int x = row.right() + 1 - gutter - count * side - (count - 1) * controlSpacing;
    for (int i = 0; i < count; ++i) {
        out.append(QRect(x, top, side, side));
        x += side + controlSpacing;
    }
    return out;
}

int controlAt(const QRect &row, int count, const Fonts &fonts, const QPoint &pos)
{
    const QList<QRect> rects = controlRects(row, count, fonts);
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos))
            return i;
    // The gaps between controls also end here, so a click in one counts as a click on the row
    // itself.
    return -1;
}

void paintRow(QPainter &p, const QRect &rect, const DatabaseSampleRow &row, const PaintState &state,
              const QPalette &palette, const Fonts &fonts, qreal dpr)
{
    const QColor primary = palette.color(QPalette::WindowText);
    const QColor secondary = ui::secondaryLabel(palette);
    const bool dark = ui::isDarkPalette(palette);
    // Leaves out the bottom pixel line, which belongs to the divider.
    const QRect body = rect.adjusted(0, 0, 0, -1);
    if (state.hovered)
        p.fillRect(body, withAlpha(ui::Color::brandNavy.resolved(dark), 0.06));
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), withAlpha(primary, 0.1));

    const int left = rect.left() + gutter;
    const int right = rect.right() + 1 - gutter;
    int top = rect.top() + verticalPadding;

    // Line 1, right to left: the controls, the date or spinner, then the name group.
    const QList<QRect> controls = controlRects(rect, int(row.controls.size()), fonts);
    for (int i = 0; i < controls.size(); ++i) {
        const SampleRowControl c = row.controls[i];
        const QPixmap icon = ui::Symbols::pixmap(symbol(c), symbolSize, tint(c).resolved(dark), dpr);
        ui::HoverableIcon::paint(p, controls[i], icon, state.hoveredControl == i, true, palette);
    }
    int end = controls.isEmpty() ? right : controls.first().left() - 6;
    const QFontMetrics nameMetrics(fonts.name);
    // Centres the text's ascent and descent in the line: with line1 22, ascent 12 and descent 4
    // the baseline is at 15, leaving 3 pixels above and below.
    const int baseline1 = top + (fonts.line1 + nameMetrics.ascent() - nameMetrics.descent()) / 2;
    if (state.opening) {
        // The spinner takes up the full 18 pixel frame in the layout, but is drawn 10.4 pixels
        // wide at its centre.
        const QRectF frame(end - spinnerFrame, top + (fonts.line1 - spinnerFrame) / 2.0, spinnerFrame, spinnerFrame);
        const double side = 16 * 0.65;
        const QRectF spin(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
        ui::ActivitySpinner::paint(p, spin, state.spinnerStep, primary);
        end = int(frame.left()) - 6;
    } else if (!row.date.isEmpty()) {
        const int w = QFontMetrics(fonts.date).horizontalAdvance(row.date);
        // The limit is the text's own width, so the date is not shortened; the name group yields
        // to it instead.
        drawTextAt(p, end - w, baseline1, row.date, fonts.date, primary, w);
        end -= w + 6;
    }

    // The name group: name, tumour type, pill; the name gives way first.
    const int available = end - left;
    const QFontMetrics pillMetrics(fonts.pill);
    // The 12 extra pixels leave 6 on each side of the pill's text.
    const int pillWidth = row.ownershipPill ? pillMetrics.horizontalAdvance(row.ownershipPill->text) + 12 : 0;
    const int tumorWidth = row.tumorType.isEmpty() ? 0 : QFontMetrics(fonts.tumor).horizontalAdvance(row.tumorType);
    const int fixed = (tumorWidth ? tumorWidth + 6 : 0) + (pillWidth ? pillWidth + 6 : 0);
    // The name gets what the others leave, but at least 60 pixels or, if less, all there is. With
    // a tumour type of 80 and a pill of 50, fixed is 142: 300 available gives the name 158, while
    // 150 gives max(8, 60) = 60.
    const int nameMax = std::max(available - fixed, std::min(available, 60));
    int x = left;
    x += drawTextAt(p, x, baseline1, row.sample.sampleName, fonts.name, primary, nameMax) + 6;
    if (tumorWidth && x < end)
        x += drawTextAt(p, x, baseline1, row.tumorType, fonts.tumor, primary, end - x) + 6;
    // The pill is drawn whole or not at all. In the case of 150 available, a name of 60 and a type
    // of 80, each with its gap, put x at 152 from the left, past the end, so the pill is dropped.
    if (row.ownershipPill && x + pillWidth <= end) {
        const QRectF pill(x, top + (fonts.line1 - fonts.pillHeight) / 2.0, pillWidth, fonts.pillHeight);
        drawCapsule(p, pill, row.ownershipPill->color.resolved(dark));
        p.setFont(fonts.pill);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, row.ownershipPill->text);
    }
    top += fonts.line1 + lineSpacing;

    // Line 2: the metrics, the count pills at the end.
    const QFontMetrics smallMetrics(fonts.small);
    const int baseline2 = top + (fonts.line2 + smallMetrics.ascent() - smallMetrics.descent()) / 2;
    int pillsLeft = right;
    {
        int px = right;
        // Placed from the right edge in reverse, so the pills still read in their list order from
        // left to right.
        for (auto it = row.countPills.crbegin(); it != row.countPills.crend(); ++it) {
            const int w = smallMetrics.horizontalAdvance(it->text) + 12;
            px -= w;
            const QRectF pill(px, top + (fonts.line2 - fonts.countPillHeight) / 2.0, w, fonts.countPillHeight);
            const QColor c = it->color.resolved(dark);
            drawCapsule(p, pill, withAlpha(c, 0.18));
            p.setFont(fonts.small);
            p.setPen(c);
            p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, it->text);
            px -= 6;
        }
        // Includes the gap after the leftmost pill, so the metrics text is shortened before it
        // touches the pills; without pills it may run to the right gutter.
        pillsLeft = px;
    }
    if (!row.metrics.isEmpty())
        drawTextAt(p, left, baseline2, row.metrics, fonts.small, secondary, pillsLeft - left);
    top += fonts.line2;

    // Line 3: who shared it; line 4: the row's error.
    const int smallBaseline = smallMetrics.ascent();
    if (!row.sharedBy.isEmpty()) {
        top += lineSpacing;
        drawTextAt(p, left, top + smallBaseline, row.sharedBy, fonts.small, secondary, right - left);
        top += fonts.smallLine;
    }
    if (state.error) {
        top += lineSpacing;
        const QColor red = ui::Color::systemRed.resolved(dark);
        // The warning sign's measured width, plus 4 pixels, is taken off the room for the message,
        // which is shortened to fit.
        const int w = drawTextAt(p, left, top + smallBaseline, QStringLiteral("\u26A0"), fonts.small, red, right - left);
        drawTextAt(p, left + w + 4, top + smallBaseline, *state.error, fonts.small, red, right - left - w - 4);
    }
}

void paintSpinnerRow(QPainter &p, const QRect &rect, int step, const QPalette &palette)
{
    const int side = int(ui::ActivitySpinner::Size::small);
    const QRectF box(rect.center().x() - side / 2.0, rect.top() + footerPadding, side, side);
    ui::ActivitySpinner::paint(p, box, step, palette.color(QPalette::WindowText));
}

} // namespace samplerow

// Only the pointer is kept, so the state must stay in place for as long as the delegate paints.
SampleRowDelegate::SampleRowDelegate(const ViewState *state, QObject *parent)
    : QStyledItemDelegate(parent), m_state(state)
{
}

void SampleRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Rows are read through the adapter's own methods, so the view must use it directly; under a
    // proxy model the cast fails and nothing is drawn.
    const auto *adapter = qobject_cast<const SampleListAdapter *>(index.model());
    if (!adapter)
        return;
    const int row = index.row();
    // The spinner row is handled first because adapter->row() has no bounds check and holds no
    // entry for it.
    if (adapter->isSpinnerRow(row)) {
        samplerow::paintSpinnerRow(*painter, option.rect, m_state->spinnerStep, option.palette);
        return;
    }
    samplerow::PaintState state;
    state.hovered = m_state->hoveredRow == row;
    // The control number is passed only to the hovered row; otherwise the control in the same
    // position would light up in every row.
    state.hoveredControl = state.hovered ? m_state->hoveredControl : -1;
    state.opening = adapter->isOpening(row);
    state.error = adapter->rowError(row);
    state.spinnerStep = m_state->spinnerStep;
    // Icons are rendered for the pixel density of the widget's screen, or of the paint device when
    // the option carries no widget.
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : painter->device()->devicePixelRatioF();
    samplerow::paintRow(*painter, option.rect, adapter->row(row), state, option.palette,
                        samplerow::Fonts::forBase(option.font), dpr);
}

QSize SampleRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *adapter = qobject_cast<const SampleListAdapter *>(index.model());
    if (!adapter)
        return {};
    const int row = index.row();
    if (adapter->isSpinnerRow(row))
        return {0, samplerow::spinnerRowHeight()};
    const auto &fonts = samplerow::Fonts::forBase(option.font);
    // Only the height matters: a top-to-bottom QListView widens its rows to the viewport, so the
    // width stays 0.
    return {0, samplerow::rowHeight(fonts, !adapter->row(row).sharedBy.isEmpty(), adapter->rowError(row).has_value())};
}

bool SampleRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    const auto *adapter = qobject_cast<const SampleListAdapter *>(index.model());
    // An invalid index has no model, so the cast also turns away a pointer resting below the last
    // row.
    if (!adapter || event->type() != QEvent::ToolTip || adapter->isSpinnerRow(index.row()))
        return false;
    const DatabaseSampleRow &row = adapter->row(index.row());
    const auto &fonts = samplerow::Fonts::forBase(option.font);
    // The event position and option.rect are both in viewport coordinates, so they can be compared
    // directly.
    const int control = samplerow::controlAt(option.rect, int(row.controls.size()), fonts, event->pos());
    if (control >= 0) {
        // Fixed texts, still shown as plain text.
        QToolTip::showText(event->globalPos(),
                           QStringLiteral("<qt>") + samplerow::toolTip(row.controls[control]).toHtmlEscaped(),
                           view->viewport(), samplerow::controlRects(option.rect, int(row.controls.size()), fonts)[control]);
        return true;
    }
    // Away from the controls a tip still showing from one of them is taken down, and true tells
    // the view that the event has been dealt with.
    QToolTip::hideText();
    event->ignore();
    return true;
}
