#pragma once
// One message of a chat list: the user's text plain in a tinted bubble on the
// right, an assistant reply on the left with its light line-by-line mark-up
// (three heading levels, bullets, gaps, inline Markdown), the time beneath.
// Sample links in a reply are bold, underlined together while the pointer is
// over their line, and open through the URL router when clicked; nothing in a
// reply is fetched or opens by itself.

#include "assistant/ChatMessage.h"

#include <QTextLayout>
#include <QWidget>

#include <memory>

class ChatMessageBubble : public QWidget {
    Q_OBJECT
public:
    enum class LineKind { heading3, heading2, heading1, bullet, gap, text };

    // What a line of a reply is, by its first characters.
    static LineKind lineKind(QStringView line);

    explicit ChatMessageBubble(const ChatMessage &message, QWidget *parent = nullptr);
    ~ChatMessageBubble() override;

    const ChatMessage &message() const { return m_message; }
    QString timeText() const { return m_timeText; }
    // The line whose sample links are underlined now, or -1.
    int hoveredLine() const { return m_hoveredLine; }
    // Where the body's text starts inside the widget.
    QPoint bodyOrigin() const;

    // The body, one entry per line of the message (a reply's lines split at
    // "\n"). Built at first use: a long conversation builds only the bubbles
    // that come into view.
    int lineCount() const;
    // What a line shows (its mark-up signs taken away).
    QString lineText(int line) const;
    // The shown lines joined by "\n".
    QString bodyText() const;
    // A line's text as laid out at the current width, in the coordinates of
    // its lineRect(); nothing for a gap.
    const QTextLayout *lineLayout(int line) const;
    // Where a line sits in the body (from bodyOrigin()).
    QRectF lineRect(int line) const;
    // The look of the character at `at` in `line`, with the hover's underline.
    QTextCharFormat formatAt(int line, int at) const;
    // The width the body's text wraps at.
    qreal textWidth() const;

    // The list sets each bubble's height itself, so a layout never asks for
    // it (which would lay out every message at every width).
    int heightForWidth(int width) const override;
    // Whether heightForWidth(width) is known without laying the text out.
    bool knowsHeightFor(int width) const { return width == m_knownRowWidth; }
    // A height for a row width without laying the text out: exact when
    // known, else scaled from the last known one, else guessed from the text.
    int estimatedHeightForWidth(int width) const;
    QSize sizeHint() const override;

    // Laid out again at paint time: how often that happened (for tests).
    int layoutCount() const { return m_layoutCount; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Link {
        int start = 0;
        int length = 0;
        QString href;
        bool sample = false;
    };
    // One line of the message: a paragraph of its own, as a block of a rich
    // text document would be, laid out straight with QTextLayout.
    struct Line {
        LineKind kind = LineKind::text;
        std::unique_ptr<QTextLayout> layout; // none for a gap
        QList<Link> links;
        // Bullets hang their wrapped lines under the text, past the bullet.
        qreal firstIndent = 0;
        qreal restIndent = 0;
        // The pointer over this line shows the pointing hand.
        bool handCursor = false;
        // Tracks the pointer (parsed as inline Markdown).
        bool hoverable = false;
        qreal top = 0;
        qreal height = 0;
    };

    void build() const;
    // The height around the body: padding and the time beneath.
    int chromeHeight() const;
    void setHoveredLine(int line);
    // The text width the body gets in a row of the given width.
    int bodyWidthFor(int rowWidth) const;
    void layoutFor(int rowWidth) const;
    int lineAt(const QPointF &bodyPos) const;
    // The link under a point of the body, if any.
    const Link *linkAt(int line, const QPointF &bodyPos) const;
    void drawHoverUnderline(QPainter &p) const;

    ChatMessage m_message;
    mutable bool m_built = false;
    mutable std::vector<Line> m_lines;
    QString m_timeText;
    mutable int m_hoveredLine = -1;
    mutable int m_laidOutRowWidth = -1;
    mutable int m_layoutCount = 0;
    mutable qreal m_textWidth = 0;
    mutable QSizeF m_bodySize;
    // The last exact body height and its row width; kept when only the
    // colours change and the body is built again.
    mutable int m_knownRowWidth = -1;
    mutable qreal m_knownBodyHeight = 0;
};
