#pragma once
// One message of a chat list: the user's text plain in a tinted bubble on the
// right, an assistant reply on the left with its light line-by-line mark-up
// (three heading levels, bullets, gaps, inline Markdown), the time beneath.
// Sample links in a reply are bold, underlined together while the pointer is
// over their line, and open through the URL router when clicked; nothing in a
// reply is fetched or opens by itself.

#include "assistant/ChatMessage.h"

#include <QTextDocument>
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
    // The body as laid out (one block per line of a reply).
    const QTextDocument &document() const { return *m_document; }
    QString timeText() const { return m_timeText; }
    // The line whose sample links are underlined now, or -1.
    int hoveredLine() const { return m_hoveredLine; }
    // Where the body's text starts inside the widget.
    QPoint bodyOrigin() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Laid out again at paint time: how often that happened (for tests).
    int layoutCount() const { return m_layoutCount; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct LineInfo {
        // Ranges of sample links inside the block.
        QList<std::pair<int, int>> sampleLinks;
        // The pointer over this line shows the pointing hand.
        bool handCursor = false;
        // Tracks the pointer (parsed as inline Markdown).
        bool hoverable = false;
    };

    void build();
    void restyle();
    void setHoveredLine(int line);
    // The text width the body gets in a row of the given width.
    int bodyWidthFor(int rowWidth) const;
    void layoutFor(int rowWidth) const;
    int lineAt(const QPoint &widgetPos) const;

    ChatMessage m_message;
    std::unique_ptr<QTextDocument> m_document;
    QList<LineInfo> m_lines;
    QString m_timeText;
    int m_hoveredLine = -1;
    mutable int m_laidOutRowWidth = -1;
    mutable int m_layoutCount = 0;
    mutable QSizeF m_bodySize;
};
