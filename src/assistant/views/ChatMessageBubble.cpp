/*
 * Draws one chat message line by line with QTextLayout and handles the pointer over a reply's
 * links. The work is lazy and has two steps: build() turns the text into m_lines, then layoutFor()
 * wraps them for a row width; painting, hit tests and geometry queries go through layoutFor()
 * first. Both are const and fill mutable members. The last exact height and its row width outlive
 * a colour change, so a height can often be told without a new layout. Pointer positions are moved
 * into body coordinates, then lineAt() finds the line and linkAt() the link.
 */
#include "assistant/views/ChatMessageBubble.h"

#include "ui/InlineMarkdown.h"
#include "ui/Palette.h"
#include "ui/UrlRouter.h"

#include <QFontDatabase>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <optional>

namespace {

constexpr int maxColumnWidth = 640;
constexpr int freeSide = 40;
constexpr int padX = 10;
constexpr int padY = 6;
constexpr int timeGap = 2;
constexpr int lineSpacing = 4;
constexpr int gapHeight = 6;
constexpr int bulletIndent = 8;
// Put on the bullet sign as letter spacing, since no space character follows the sign in the
// line's text.
constexpr int bulletSpacing = 6;
constexpr qreal cornerRadius = 10;

QFont pixelFont(const QFont &base, int px, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

QColor secondary(const QPalette &p)
{
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

// The locale's short time, hours and minutes only (some locales' short form
// carries seconds).
QString timeFormatted(const QDateTime &when)
{
    // Worked out once per run and then kept. A pattern such as "HH:mm:ss" becomes "HH:mm": the
    // separator goes together with the seconds.
    static const QString format = [] {
        QString f = QLocale().timeFormat(QLocale::ShortFormat);
        f.remove(QRegularExpression(QStringLiteral("[:.]?ss?(\\.z+)?")));
        return f;
    }();
    return QLocale().toString(when.toLocalTime().time(), format);
}

// Text that looks right without OpenType shaping: Latin, Greek and Cyrillic
// letters, common punctuation, currency, arrows and symbols, with no
// combining mark, joiner or direction control. Qt then takes the glyphs and
// kerning straight from the font, about twice as fast as shaping; any other
// text is shaped as usual.
bool needsNoShaping(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The holes between the ranges matter: 0x300 to 0x36f and 0x483 to 0x489 are combining
        // marks, 0x200b to 0x200f hold joiners and direction marks, and 0x2028 to 0x202f hold
        // separators and direction controls. Surrogates lie above 0x2c00, so a character outside
        // the basic plane, as many emoji are, sends the whole text to shaping.
        const bool plain = u == u'\t' || (u >= 0x20 && u < 0x300) || (u >= 0x370 && u < 0x483) ||
                           (u >= 0x48a && u < 0x530) || (u >= 0x2010 && u < 0x2028) ||
                           (u >= 0x2030 && u < 0x2060) || (u >= 0x20a0 && u < 0x20c0) ||
                           (u >= 0x2100 && u < 0x2c00);
        if (!plain)
            return false;
    }
    return true;
}

// The bullet's width in the body font, measured once per font: measuring
// resolves the font anew, which costs more than a line of text.
// (Kept by the font's key: a font object kept in a static would outlive the
// application's font cache.)
qreal bulletAdvance(const QFont &body)
{
    static QString measured;
    static qreal advance = -1;
    const QString key = body.key();
    // A negative advance means nothing has been measured yet; after that only a change of the
    // font's key measures again.
    if (advance < 0 || key != measured) {
        measured = key;
        advance = QFontMetricsF(body).horizontalAdvance(u'•');
    }
    return advance;
}

// A font and its copy that skips shaping, each made once per build: layouts
// sharing one font object share its resolved font engines.
struct Fonts {
    QFont shaped;
    QFont unshaped;
    explicit Fonts(const QFont &f) : shaped(f), unshaped(f)
    {
        // The flag is added to the strategy the font already has, so its other preferences stay.
        unshaped.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    }
    const QFont &forText(QStringView text) const { return needsNoShaping(text) ? unshaped : shaped; }
};

} // namespace

// Each heading prefix ends in its space, so "### x" can't pass for "## " and "#tag" is plain text.
// Signs count only at the very start: " - x" is text. An empty line runs through the loop without
// a hit and is a gap.
ChatMessageBubble::LineKind ChatMessageBubble::lineKind(QStringView line)
{
    if (line.startsWith(u"### "))
        return LineKind::heading3;
    if (line.startsWith(u"## "))
        return LineKind::heading2;
    if (line.startsWith(u"# "))
        return LineKind::heading1;
    if (line.startsWith(u"- ") || line.startsWith(u"* "))
        return LineKind::bullet;
    // Blank: nothing but spaces and tabs (a carriage return is not one).
    for (QChar c : line)
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return LineKind::text;
    return LineKind::gap;
}

ChatMessageBubble::ChatMessageBubble(const ChatMessage &message, QWidget *parent)
    : QWidget(parent), m_message(message)
{
    // Without tracking, move events would come only while a button is held, and hovering would
    // show nothing.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_timeText = timeFormatted(m_message.timestamp);
}

ChatMessageBubble::~ChatMessageBubble() = default;

// Makes the lines and their formats but wraps nothing: tops and heights stay zero until
// layoutFor() runs. Resetting m_laidOutRowWidth is what makes layoutFor() treat the new layouts as
// not yet wrapped, even at the same width. m_knownRowWidth and m_knownBodyHeight are left alone on
// purpose, as the text measures the same after a mere colour change.
void ChatMessageBubble::build() const
{
    m_built = true;
    m_lines.clear();
    m_laidOutRowWidth = -1;
    m_hoveredLine = -1;

    const Fonts body(pixelFont(font(), 13));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The reference points into m_lines and holds only until the next call, which may move the
    // vector's elements. A gap gets no layout, so users of a line must check for null.
    auto addLine = [&](LineKind kind, const QString &text, const Fonts &fonts) -> Line & {
        Line &line = m_lines.emplace_back();
        line.kind = kind;
        if (kind != LineKind::gap) {
            line.layout = std::make_unique<QTextLayout>(text, fonts.forText(text));
            line.layout->setTextOption(option);
            // Painted right after layout: keep the shaped glyphs.
            line.layout->setCacheEnabled(true);
        }
        return line;
    };

    const QStringView content = m_message.content;
    if (m_message.role == ChatMessage::Role::user) {
        // The user's text exactly as typed: no mark-up of any kind.
        qsizetype start = 0;
        // Splits at each "\n" and keeps empty pieces: "a\n" gives "a" and an empty line, and an
        // empty message gives one empty line. Empty lines here are text, not gaps, so they keep
        // the height of a text line.
        for (;;) {
            const qsizetype end = content.indexOf(u'\n', start);
            addLine(LineKind::text, content.mid(start, (end < 0 ? content.size() : end) - start).toString(), body);
            if (end < 0)
                break;
            start = end + 1;
        }
        return;
    }

    const QColor sampleColor = ui::Color::brandNavy.resolved(palette());
    const QColor linkColor = palette().color(QPalette::Link);
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPixelSize(12);
    const Fonts code(codeFont);
    const Fonts heading3(pixelFont(font(), 13, QFont::DemiBold));
    const Fonts heading2(pixelFont(font(), 14, QFont::DemiBold));
    const Fonts heading1(pixelFont(font(), 15, QFont::Bold));
    QColor codeBackground = palette().color(QPalette::WindowText);
    codeBackground.setAlphaF(0.08f);
    // The looks of runs, each made once per build: layouts sharing a format
    // object share its hash.
    enum class LinkKind { none, other, sample };
    // Four flags give 0 to 15 and the link kind adds 0, 16 or 32, so the highest index is 47.
    // Strong code in a sample link, shaped, is 1 + 8 + 32 = 41.
    std::array<std::optional<QTextCharFormat>, 48> looks;
    auto formatFor = [&](bool strong, bool emphasis, bool unshaped, bool isCode, LinkKind link) {
        std::optional<QTextCharFormat> &look =
            looks[(strong ? 1 : 0) + (emphasis ? 2 : 0) + (unshaped ? 4 : 0) + (isCode ? 8 : 0) + 16 * int(link)];
        if (look)
            return *look;
        QTextCharFormat &f = look.emplace();
        // The code font must be set first: setFont() writes all font properties and would undo a
        // weight or slant set before it.
        if (isCode) {
            f.setFont(unshaped ? code.unshaped : code.shaped);
            f.setBackground(codeBackground);
        }
        if (strong)
            f.setFontWeight(QFont::Bold);
        if (emphasis)
            f.setFontItalic(true);
        // A sample link is bold even if its run isn't strong; drawHoverUnderline() counts on that
        // weight for its metrics.
        if (link == LinkKind::sample) {
            f.setForeground(sampleColor);
            f.setFontWeight(QFont::Bold);
        } else if (link == LinkKind::other) {
            f.setForeground(linkColor);
        }
        return f;
    };
    QTextCharFormat bulletFormat;
    bulletFormat.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    bulletFormat.setFontLetterSpacing(bulletSpacing);
    // The bullet's own width plus the spacing behind it. For a sign 5 pixels wide this is 11, so
    // wrapped lines start at 8 + 11 = 19, right under the first line's text.
    const qreal bulletWidth = bulletAdvance(body.shaped) + bulletSpacing;

    qsizetype start = 0;
    for (;;) {
        const qsizetype end = content.indexOf(u'\n', start);
        const QStringView source = content.mid(start, (end < 0 ? content.size() : end) - start);
        const LineKind kind = lineKind(source);
        switch (kind) {
        case LineKind::heading3:
        case LineKind::heading2:
        case LineKind::heading1: {
            // Headings keep any Markdown signs of their text: they are not parsed.
            if (kind == LineKind::heading3)
                addLine(kind, source.mid(4).toString(), heading3);
            else if (kind == LineKind::heading2)
                addLine(kind, source.mid(3).toString(), heading2);
            else
                addLine(kind, source.mid(2).toString(), heading1);
            break;
        }
        case LineKind::gap:
            addLine(kind, {}, body);
            break;
        case LineKind::bullet:
        case LineKind::text: {
            const bool bullet = kind == LineKind::bullet;
            const QStringView inlineText = bullet ? source.mid(2) : source;
            // When the parser gives no result, the source is shown with its signs as typed, and
            // the line gets neither links nor hover.
            const auto runs = inlinemd::parse(inlineText);
            QString text;
            QList<QTextLayout::FormatRange> formats;
            QList<Link> links;
            text.reserve(inlineText.size() + 1);
            if (bullet) {
                text = QStringLiteral("•");
                formats.append({0, 1, bulletFormat});
            }
            if (!runs) {
                text += inlineText;
            } else {
                for (const inlinemd::Run &run : *runs) {
                    // Positions are counted in the shown text, bullet sign included, not in the
                    // source. In a bullet line the first run therefore starts at 1.
                    const int at = int(text.size());
                    text += run.text;
                    // A plain run needs no range, because the layout's own font and the painter's
                    // pen already give its look.
                    if (!run.code && !run.strong && !run.emphasis && run.link.isEmpty())
                        continue;
                    const LinkKind link = run.link.isEmpty()                                ? LinkKind::none
                                          : inlinemd::schemeOf(run.link) == u"sample" ? LinkKind::sample
                                                                                        : LinkKind::other;
                    if (link != LinkKind::none)
                        links.append({at, int(run.text.size()), run.link, link == LinkKind::sample});
                    // Whether to shape is decided here for code runs alone, since they bring their
                    // own font; other runs use the font addLine() picked for the whole line.
                    formats.append({at, int(run.text.size()),
                                    formatFor(run.strong, run.emphasis, run.code && needsNoShaping(run.text),
                                              run.code, link)});
                }
            }
            // Added only now, as addLine() picks the font from the finished text. The bullet sign
            // is in a range that needs no shaping, so it doesn't slow down a plain line.
            Line &line = addLine(kind, text, body);
            line.layout->setFormats(formats);
            line.links = std::move(links);
            line.hoverable = runs.has_value();
            // Judged by the source text and for the whole line: the hand then shows over all of
            // its text, while for other links it shows over the link alone.
            line.handCursor = runs && inlineText.contains(u"](sample://");
            if (bullet) {
                line.firstIndent = bulletIndent;
                line.restIndent = bulletIndent + bulletWidth;
            }
            break;
        }
        }
        if (end < 0)
            break;
        start = end + 1;
    }
}

// The column is the row less the free side, at most 640, and the padding comes off both sides. A
// row of 400 gives 360 - 20 = 340, a row of 1000 gives 620, and a very narrow row still gets 16.
int ChatMessageBubble::bodyWidthFor(int rowWidth) const
{
    const int column = std::min(maxColumnWidth, rowWidth - freeSide);
    return std::max(column - 2 * padX, 16);
}

// Does nothing when the lines are already wrapped for this row width, so callers may call it
// freely. Otherwise it wraps each line, stacks them from the top, and records the body's size and
// the known height. Lines of a reply are set apart by lineSpacing; the user's lines follow each
// other directly.
void ChatMessageBubble::layoutFor(int rowWidth) const
{
    if (!m_built)
        build();
    if (rowWidth == m_laidOutRowWidth)
        return;
    m_laidOutRowWidth = rowWidth;
    ++m_layoutCount;
    const int width = bodyWidthFor(rowWidth);
    m_textWidth = width;
    const bool reply = m_message.role == ChatMessage::Role::assistant;
    qreal y = 0;
    qreal ideal = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Line &line = m_lines[i];
        if (i > 0 && reply)
            y += lineSpacing;
        line.top = y;
        if (!line.layout) {
            line.height = gapHeight;
        } else {
            qreal h = 0;
            QTextLayout &layout = *line.layout;
            layout.beginLayout();
            for (bool first = true;; first = false) {
                QTextLine tl = layout.createLine();
                if (!tl.isValid())
                    break;
                const qreal indent = first ? line.firstIndent : line.restIndent;
                // A hanging indent can exceed the smallest body width: 16 - 19 would be negative,
                // so one pixel is the floor.
                tl.setLineWidth(std::max<qreal>(width - indent, 1));
                tl.setPosition(QPointF(indent, h));
                h += tl.height();
                // The widest wrapped line, indent included, lets the bubble shrink around short
                // text.
                ideal = std::max(ideal, indent + tl.naturalTextWidth());
            }
            layout.endLayout();
            line.height = h;
        }
        y += line.height;
    }
    // Rounded up to whole pixels, so the later casts to int cut nothing off. Text 83.2 wide in a
    // body of 340 makes a body 84 wide.
    m_bodySize = QSizeF(std::ceil(std::min<qreal>(ideal, width)), std::ceil(y));
    m_knownRowWidth = rowWidth;
    m_knownBodyHeight = m_bodySize.height();
}

int ChatMessageBubble::lineCount() const
{
    if (!m_built)
        build();
    return int(m_lines.size());
}

// lineCount() in the test also builds the lines, so it must run before m_lines is indexed. A
// bullet line's text starts with the bullet sign.
QString ChatMessageBubble::lineText(int line) const
{
    if (line < 0 || line >= lineCount() || !m_lines[line].layout)
        return {};
    return m_lines[line].layout->text();
}

QString ChatMessageBubble::bodyText() const
{
    QStringList out;
    for (int i = 0; i < lineCount(); ++i)
        out << lineText(i);
    return out.join(u'\n');
}

// The layout still belongs to m_lines; a pointer kept by the caller dies when changeEvent() clears
// the lines.
const QTextLayout *ChatMessageBubble::lineLayout(int line) const
{
    layoutFor(width());
    return line >= 0 && line < int(m_lines.size()) ? m_lines[line].layout.get() : nullptr;
}

QRectF ChatMessageBubble::lineRect(int line) const
{
    layoutFor(width());
    if (line < 0 || line >= int(m_lines.size()))
        return {};
    return QRectF(0, m_lines[line].top, m_textWidth, m_lines[line].height);
}

qreal ChatMessageBubble::textWidth() const
{
    layoutFor(width());
    return m_textWidth;
}

// Starts from the line's font and merges each range that covers the character. The underline is
// added from m_hoveredLine, because it is painted separately and isn't in the layout's formats.
QTextCharFormat ChatMessageBubble::formatAt(int line, int at) const
{
    QTextCharFormat f;
    if (line < 0 || line >= lineCount() || !m_lines[line].layout)
        return f;
    const QTextLayout &layout = *m_lines[line].layout;
    f.setFont(layout.font());
    for (const QTextLayout::FormatRange &r : layout.formats())
        if (at >= r.start && at < r.start + r.length)
            f.merge(r.format);
    for (const Link &link : m_lines[line].links) {
        if (at >= link.start && at < link.start + link.length) {
            f.setAnchor(true);
            f.setAnchorHref(link.href);
            if (link.sample && line == m_hoveredLine)
                f.setFontUnderline(true);
        }
    }
    return f;
}

int ChatMessageBubble::chromeHeight() const
{
    const QFontMetrics time(pixelFont(font(), 10));
    return 2 * padY + timeGap + time.height();
}

// Measuring at a new width wraps the lines for that width, so a later paint at another width has
// to wrap them again.
int ChatMessageBubble::heightForWidth(int width) const
{
    if (width != m_knownRowWidth)
        layoutFor(width);
    return int(m_knownBodyHeight) + chromeHeight();
}

int ChatMessageBubble::estimatedHeightForWidth(int rowWidth) const
{
    if (rowWidth == m_knownRowWidth)
        return heightForWidth(rowWidth);
    const int width = bodyWidthFor(rowWidth);
    const QFontMetricsF metrics(pixelFont(font(), 13));
    // The text's area is taken as constant. A body 100 high in a row of 680 (text width 620) is
    // guessed for a row of 360 (text width 300) as 100 * 620 / 300, rounded up to 207.
    if (m_knownRowWidth > 0) {
        // Wrapped text grows as the width shrinks; a line never gets shorter.
        const qreal scaled = m_knownBodyHeight * bodyWidthFor(m_knownRowWidth) / width;
        return int(std::ceil(std::max(scaled, metrics.lineSpacing()))) + chromeHeight();
    }
    // Never laid out: count the wrapped lines of each source line.
    const qreal perLine = metrics.lineSpacing();
    // With a text width of 340 and characters 7 wide on average, about 48.6 fit; a line of 100
    // characters then counts as three. The floors of 1 keep both divisions away from zero.
    const qreal charsPerLine = std::max<qreal>(1, width / std::max<qreal>(1, metrics.averageCharWidth()));
    const bool user = m_message.role == ChatMessage::Role::user;
    const QStringView content = m_message.content;
    qreal height = 0;
    qsizetype start = 0;
    for (bool first = true;; first = false) {
        const qsizetype end = content.indexOf(u'\n', start);
        const QStringView line = content.mid(start, (end < 0 ? content.size() : end) - start);
        if (!first)
            height += lineSpacing;
        if (!user && lineKind(line) == LineKind::gap)
            height += gapHeight;
        else
            height += std::max<qreal>(1, std::ceil(line.size() / charsPerLine)) * perLine;
        if (end < 0)
            break;
        start = end + 1;
    }
    return int(std::ceil(height)) + chromeHeight();
}

// Uses the estimate, so asking for the hint doesn't lay out a message that has not been measured.
QSize ChatMessageBubble::sizeHint() const
{
    const int width = std::max(this->width(), maxColumnWidth + freeSide);
    return {width, estimatedHeightForWidth(width)};
}

// The user's bubble is pushed to the right edge. In a widget 700 wide, a body of 84 makes a bubble
// of 104 at x = 596, so the text starts at 606.
QPoint ChatMessageBubble::bodyOrigin() const
{
    layoutFor(width());
    const int bubbleWidth = int(m_bodySize.width()) + 2 * padX;
    const int x = m_message.role == ChatMessage::Role::user ? width() - bubbleWidth : 0;
    return {x + padX, padY};
}

void ChatMessageBubble::paintEvent(QPaintEvent *event)
{
    layoutFor(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool user = m_message.role == ChatMessage::Role::user;
    const QPoint origin = bodyOrigin();
    const QRectF bubble(origin.x() - padX, 0, m_bodySize.width() + 2 * padX,
                        m_bodySize.height() + 2 * padY);
    QColor fill;
    if (user) {
        fill = ui::Color::brandNavy.resolved(palette());
        fill.setAlphaF(0.15f);
    } else {
        fill = palette().color(QPalette::Base);
    }
    QPainterPath path;
    path.addRoundedRect(bubble, cornerRadius, cornerRadius);
    p.fillPath(path, fill);

    // Translation, clip and the hint changed for the underline are all undone by the restore
    // below, so the time is drawn in widget coordinates and outside the body's clip.
    p.save();
    p.translate(origin);
    const QRectF body(QPointF(0, 0), m_bodySize);
    p.setClipRect(body);
    p.setPen(palette().color(QPalette::WindowText));
    // The exposed area in body coordinates, to skip lines that lie wholly above or below it.
    const QRectF exposed = QRectF(event->rect()).translated(-origin);
    for (const Line &line : m_lines) {
        if (!line.layout || line.top > exposed.bottom() || line.top + line.height < exposed.top())
            continue;
        line.layout->draw(&p, QPointF(0, line.top));
    }
    drawHoverUnderline(p);
    p.restore();

    const QFont timeFont = pixelFont(font(), 10);
    p.setFont(timeFont);
    p.setPen(secondary(palette()));
    const QRectF timeRect(bubble.left(), bubble.bottom() + timeGap, bubble.width(),
                          QFontMetrics(timeFont).height());
    // The column is as wide as the bubble; a time wider than a short bubble
    // grows towards the middle.
    const QRectF wide = user ? QRectF(0, timeRect.top(), bubble.right(), timeRect.height())
                             : QRectF(bubble.left(), timeRect.top(), width(), timeRect.height());
    p.drawText(wide, (user ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, m_timeText);
}

void ChatMessageBubble::drawHoverUnderline(QPainter &p) const
{
    if (m_hoveredLine < 0 || m_hoveredLine >= int(m_lines.size()))
        return;
    const Line &line = m_lines[m_hoveredLine];
    if (!line.layout)
        return;
    // Drawn over the laid-out text: a hover never lays the line out again.
    const QFontMetricsF metrics(pixelFont(font(), 13, QFont::Bold));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ui::Color::brandNavy.resolved(palette()), std::max<qreal>(1, metrics.lineWidth())));
    const QTextLayout &layout = *line.layout;
    for (const Link &link : line.links) {
        if (!link.sample)
            continue;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine tl = layout.lineAt(i);
            // A link may wrap, so its range is cut to each visual line. A link over characters 10
            // to 29, with a break at 18, is underlined from 10 to 18 and then from 18 to 30.
            const int from = std::max(link.start, tl.textStart());
            const int to = std::min(link.start + link.length, tl.textStart() + tl.textLength());
            if (from >= to)
                continue;
            const qreal x1 = tl.cursorToX(from);
            const qreal x2 = tl.cursorToX(to);
            const qreal y = line.top + tl.y() + tl.ascent() + metrics.underlinePos();
            // In right-to-left text the end can lie left of the start, hence the ordering of the
            // two.
            p.drawLine(QPointF(std::min(x1, x2), y), QPointF(std::max(x1, x2), y));
        }
    }
}

int ChatMessageBubble::lineAt(const QPointF &pos) const
{
    if (m_message.role == ChatMessage::Role::user)
        return -1;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() > m_bodySize.width() || pos.y() > m_bodySize.height())
        return -1;
    const auto it = std::upper_bound(m_lines.begin(), m_lines.end(), pos.y(),
                                     [](qreal y, const Line &l) { return y < l.top; });
    if (it == m_lines.begin())
        return -1;
    const Line &line = *(it - 1);
    if (!line.layout)
        return -1;
    // Over the line's text, not the empty space beside it.
    const QPointF at = pos - QPointF(0, line.top);
    for (int i = 0; i < line.layout->lineCount(); ++i)
        if (line.layout->lineAt(i).naturalTextRect().contains(at))
            return int(it - 1 - m_lines.begin());
    return -1;
}

// The index must come from lineAt(), which returns only lines that have a layout. The result
// points into m_lines and holds until the lines are rebuilt.
const ChatMessageBubble::Link *ChatMessageBubble::linkAt(int index, const QPointF &pos) const
{
    const Line &line = m_lines[index];
    const QPointF at = pos - QPointF(0, line.top);
    for (int i = 0; i < line.layout->lineCount(); ++i) {
        const QTextLine tl = line.layout->lineAt(i);
        if (!tl.naturalTextRect().contains(at))
            continue;
        // Takes the character under the point, not the nearest gap between characters; otherwise
        // the right half of a link's last character would miss the link.
        const int c = tl.xToCursor(at.x(), QTextLine::CursorOnCharacter);
        for (const Link &link : line.links)
            if (c >= link.start && c < link.start + link.length)
                return &link;
        return nullptr;
    }
    return nullptr;
}

void ChatMessageBubble::setHoveredLine(int line)
{
    if (line == m_hoveredLine)
        return;
    m_hoveredLine = line;
    update();
}

void ChatMessageBubble::mouseMoveEvent(QMouseEvent *event)
{
    layoutFor(width());
    const QPointF pos = event->position() - QPointF(bodyOrigin());
    const int line = lineAt(pos);
    // The test for a line comes first, since -1 must not reach m_lines.
    const bool tracked = line >= 0 && m_lines[line].hoverable;
    bool hasSampleLink = false;
    if (tracked)
        for (const Link &link : m_lines[line].links)
            hasSampleLink |= link.sample;
    // Only lines with a sample link become hovered, so moving over other text causes no repaint.
    setHoveredLine(hasSampleLink ? line : -1);
    const bool hand = tracked && (m_lines[line].handCursor || linkAt(line, pos));
    // The widget's own cursor: an override cursor would stick after a missed leave.
    if (hand)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void ChatMessageBubble::leaveEvent(QEvent *event)
{
    setHoveredLine(-1);
    unsetCursor();
    QWidget::leaveEvent(event);
}

void ChatMessageBubble::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_message.role == ChatMessage::Role::assistant) {
        layoutFor(width());
        const QPointF pos = event->position() - QPointF(bodyOrigin());
        const int line = lineAt(pos);
        // Only a hit on a link is used up here; other releases go on to the base class.
        if (line >= 0 && m_lines[line].hoverable) {
            if (const Link *link = linkAt(line, pos)) {
                ui::UrlRouter::open(link->href);
                event->accept();
                return;
            }
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void ChatMessageBubble::changeEvent(QEvent *event)
{
    // Colours and fonts live in the lines' formats: built again at next use.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        // The hovered line is dropped with the lines, so an underline comes back only with the
        // next pointer move. After a colour change the known height still holds; after a font
        // change it doesn't.
        m_built = false;
        m_lines.clear();
        m_laidOutRowWidth = -1;
        m_hoveredLine = -1;
        if (event->type() == QEvent::FontChange) {
            m_knownRowWidth = -1; // the list measures it again
            updateGeometry();
        }
        update();
    }
    QWidget::changeEvent(event);
}
