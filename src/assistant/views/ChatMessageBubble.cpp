#include "assistant/views/ChatMessageBubble.h"

#include "ui/InlineMarkdown.h"
#include "ui/Palette.h"
#include "ui/UrlRouter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int maxColumnWidth = 640;
constexpr int freeSide = 40;
constexpr int padX = 10;
constexpr int padY = 6;
constexpr int timeGap = 2;
constexpr int lineSpacing = 4;
constexpr int gapHeight = 6;
constexpr int bulletIndent = 8;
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
    static const QString format = [] {
        QString f = QLocale().timeFormat(QLocale::ShortFormat);
        f.remove(QRegularExpression(QStringLiteral("[:.]?ss?(\\.z+)?")));
        return f;
    }();
    return QLocale().toString(when.toLocalTime().time(), format);
}

} // namespace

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
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_timeText = timeFormatted(m_message.timestamp);
}

ChatMessageBubble::~ChatMessageBubble() = default;

const QTextDocument &ChatMessageBubble::document() const
{
    if (!m_document)
        build();
    return *m_document;
}

void ChatMessageBubble::build() const
{
    m_document = std::make_unique<QTextDocument>();
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    const QFont body = pixelFont(font(), 13);
    m_document->setDefaultFont(body);
    m_lines.clear();
    m_laidOutRowWidth = -1;
    m_hoveredLine = -1;

    QTextCursor cursor(m_document.get());
    QTextCharFormat plain;
    plain.setFont(body);

    if (m_message.role == ChatMessage::Role::user) {
        // The user's text exactly as typed: no mark-up of any kind.
        cursor.insertText(m_message.content, plain);
        return;
    }

    const QColor sampleColor = ui::Color::brandNavy.resolved(palette());
    const QColor linkColor = palette().color(QPalette::Link);
    QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    code.setPixelSize(12);
    QColor codeBackground = palette().color(QPalette::WindowText);
    codeBackground.setAlphaF(0.08f);
    const QFontMetricsF bodyMetrics(body);
    const qreal bulletWidth = bodyMetrics.horizontalAdvance(u'•') + bulletSpacing;

    const QStringList lines = m_message.content.split(u'\n');
    m_lines.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        QTextBlockFormat block;
        if (i > 0)
            block.setTopMargin(lineSpacing);
        LineInfo info;
        const LineKind kind = lineKind(line);

        QStringView inlineText;
        switch (kind) {
        case LineKind::heading3:
        case LineKind::heading2:
        case LineKind::heading1:
            break;
        case LineKind::bullet:
            block.setLeftMargin(bulletIndent + bulletWidth);
            block.setTextIndent(-bulletWidth);
            inlineText = QStringView(line).mid(2);
            break;
        case LineKind::gap:
            block.setLineHeight(gapHeight, QTextBlockFormat::FixedHeight);
            break;
        case LineKind::text:
            inlineText = line;
            break;
        }
        if (i == 0)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block, plain);

        switch (kind) {
        case LineKind::heading3:
        case LineKind::heading2:
        case LineKind::heading1: {
            // Headings keep any Markdown signs of their text: they are not parsed.
            QTextCharFormat f;
            if (kind == LineKind::heading3)
                f.setFont(pixelFont(font(), 13, QFont::DemiBold));
            else if (kind == LineKind::heading2)
                f.setFont(pixelFont(font(), 14, QFont::DemiBold));
            else
                f.setFont(pixelFont(font(), 15, QFont::Bold));
            const qsizetype skip = kind == LineKind::heading3 ? 4 : kind == LineKind::heading2 ? 3 : 2;
            cursor.insertText(line.mid(skip), f);
            break;
        }
        case LineKind::gap:
            break;
        case LineKind::bullet: {
            QTextCharFormat bullet = plain;
            bullet.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            bullet.setFontLetterSpacing(bulletSpacing);
            cursor.insertText(QStringLiteral("•"), bullet);
            [[fallthrough]];
        }
        case LineKind::text: {
            const auto runs = inlinemd::parse(inlineText);
            if (!runs) {
                cursor.insertText(inlineText.toString(), plain);
                break;
            }
            info.hoverable = true;
            info.handCursor = inlineText.contains(u"](sample://");
            const int blockStart = cursor.block().position();
            for (const inlinemd::Run &run : *runs) {
                QTextCharFormat f = plain;
                if (run.code) {
                    f.setFont(code);
                    f.setBackground(codeBackground);
                }
                if (run.strong)
                    f.setFontWeight(QFont::Bold);
                if (run.emphasis)
                    f.setFontItalic(true);
                if (!run.link.isEmpty()) {
                    f.setAnchor(true);
                    f.setAnchorHref(run.link);
                    if (inlinemd::schemeOf(run.link) == u"sample") {
                        f.setForeground(sampleColor);
                        f.setFontWeight(QFont::Bold);
                        const int start = cursor.position() - blockStart;
                        info.sampleLinks.append({start, int(run.text.size())});
                    } else {
                        f.setForeground(linkColor);
                    }
                }
                cursor.insertText(run.text, f);
            }
            break;
        }
        }
        m_lines.append(info);
    }
}

int ChatMessageBubble::bodyWidthFor(int rowWidth) const
{
    const int column = std::min(maxColumnWidth, rowWidth - freeSide);
    return std::max(column - 2 * padX, 16);
}

void ChatMessageBubble::layoutFor(int rowWidth) const
{
    if (!m_document)
        build();
    if (rowWidth == m_laidOutRowWidth)
        return;
    m_laidOutRowWidth = rowWidth;
    ++m_layoutCount;
    const int width = bodyWidthFor(rowWidth);
    m_document->setTextWidth(width);
    const qreal ideal = std::min<qreal>(m_document->idealWidth(), width);
    m_bodySize = QSizeF(std::ceil(ideal), std::ceil(m_document->size().height()));
    m_knownRowWidth = rowWidth;
    m_knownBodyHeight = m_bodySize.height();
}

int ChatMessageBubble::chromeHeight() const
{
    const QFontMetrics time(pixelFont(font(), 10));
    return 2 * padY + timeGap + time.height();
}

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
    if (m_knownRowWidth > 0) {
        // Wrapped text grows as the width shrinks; a line never gets shorter.
        const qreal scaled = m_knownBodyHeight * bodyWidthFor(m_knownRowWidth) / width;
        return int(std::ceil(std::max(scaled, metrics.lineSpacing()))) + chromeHeight();
    }
    // Never laid out: count the wrapped lines of each source line.
    const qreal perLine = metrics.lineSpacing();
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

QSize ChatMessageBubble::sizeHint() const
{
    const int width = std::max(this->width(), maxColumnWidth + freeSide);
    return {width, estimatedHeightForWidth(width)};
}

QPoint ChatMessageBubble::bodyOrigin() const
{
    layoutFor(width());
    const int bubbleWidth = int(m_bodySize.width()) + 2 * padX;
    const int x = m_message.role == ChatMessage::Role::user ? width() - bubbleWidth : 0;
    return {x + padX, padY};
}

void ChatMessageBubble::paintEvent(QPaintEvent *)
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

    p.save();
    p.translate(origin);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    context.clip = QRectF(QPointF(0, 0), m_bodySize);
    m_document->documentLayout()->draw(&p, context);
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

int ChatMessageBubble::lineAt(const QPoint &widgetPos) const
{
    if (m_message.role == ChatMessage::Role::user)
        return -1;
    const QPointF pos = QPointF(widgetPos - bodyOrigin());
    if (pos.x() < 0 || pos.y() < 0 || pos.x() > m_bodySize.width() || pos.y() > m_bodySize.height())
        return -1;
    const int at = m_document->documentLayout()->hitTest(pos, Qt::FuzzyHit);
    if (at < 0)
        return -1;
    const QTextBlock block = m_document->findBlock(at);
    if (!block.isValid())
        return -1;
    // Over the line's text, not the empty space beside it.
    const QRectF blockRect = m_document->documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QRectF r = layout->lineAt(i).naturalTextRect().translated(blockRect.topLeft());
        if (r.contains(pos))
            return block.blockNumber();
    }
    return -1;
}

void ChatMessageBubble::setHoveredLine(int line)
{
    if (line == m_hoveredLine)
        return;
    auto underline = [this](int index, bool on) {
        if (index < 0 || index >= m_lines.size())
            return;
        const QTextBlock block = m_document->findBlockByNumber(index);
        for (const auto &[start, length] : m_lines[index].sampleLinks) {
            QTextCursor c(m_document.get());
            c.setPosition(block.position() + start);
            c.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
            QTextCharFormat f;
            f.setFontUnderline(on);
            c.mergeCharFormat(f);
        }
    };
    underline(m_hoveredLine, false);
    m_hoveredLine = line;
    underline(m_hoveredLine, true);
    update();
}

void ChatMessageBubble::mouseMoveEvent(QMouseEvent *event)
{
    const int line = lineAt(event->position().toPoint());
    const bool tracked = line >= 0 && m_lines[line].hoverable;
    setHoveredLine(tracked && !m_lines[line].sampleLinks.isEmpty() ? line : -1);
    bool hand = tracked && m_lines[line].handCursor;
    if (!hand && tracked) {
        const QPointF pos = event->position() - QPointF(bodyOrigin());
        hand = !m_document->documentLayout()->anchorAt(pos).isEmpty();
    }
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
        const int line = lineAt(event->position().toPoint());
        if (line >= 0 && m_lines[line].hoverable) {
            const QPointF pos = event->position() - QPointF(bodyOrigin());
            const QString href = m_document->documentLayout()->anchorAt(pos);
            if (!href.isEmpty()) {
                ui::UrlRouter::open(href);
                event->accept();
                return;
            }
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void ChatMessageBubble::changeEvent(QEvent *event)
{
    // Colours and fonts live in the document's formats: built again at next use.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        m_document.reset();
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
