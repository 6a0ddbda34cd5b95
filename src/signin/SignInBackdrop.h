#pragma once
// The branded backdrop of the login screen and the launch cover: a navy band
// 44 px high across the top; below it the window colour with the logo as a
// faint navy watermark, and a rounded card in the middle holding the screen's
// content (padding 40, a soft shadow). Never smaller than 500 × 400.

#include <QImage>
#include <QWidget>

class QPainter;
class QVBoxLayout;

namespace signin {

class SignInBackdrop : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 44;
    static constexpr double watermarkOpacity = 0.08;
    static constexpr int cardPadding = 40;
    static constexpr qreal cardRadius = 16;

    explicit SignInBackdrop(QWidget *parent = nullptr);

    // The card's layout: the screen puts its content here.
    QVBoxLayout *cardLayout() const { return m_cardLayout; }
    QWidget *card() const { return m_card; }
    void setMinimumCardWidth(int width);
    // A null image draws no watermark.
    void setLogo(const QImage &logo);
    bool hasLogo() const { return !m_logo.isNull(); }

    // The logo in "template" rendering: its alpha filled with tint.
    static QImage templateImage(const QImage &logo, const QColor &tint);
    // Where the watermark goes in an area: a square 0.96 × its width, centred,
    // moved up by a quarter of its side.
    static QRectF watermarkRect(const QRectF &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintWatermark(QPainter &p, const QRectF &area, bool dark);
    static void paintCardShadow(QPainter &p, const QRectF &card);
    // What the shadow of a card at this geometry covers.
    static QRect shadowBounds(const QRect &card);

    QWidget *m_card;
    QRect m_shadowBounds; // where the shadow was last drawn
    QVBoxLayout *m_cardLayout;
    QImage m_logo;
    // The logo in the tint last drawn, at its own size.
    QImage m_watermark;
    QRgb m_watermarkTint = 0;
};

} // namespace signin
