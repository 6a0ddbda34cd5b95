/*
 * Tests the cover shown while a login runs and the backdrop under it: the label's wording for a
 * given name, the fade from transparent to opaque, the repainting around a growing card and the
 * tinted logo. The label and watermark cases need no shown window; the other two show a widget and
 * poll until layout or animation settles. PaintSpy filters the backdrop's events and adds up the
 * repainted regions, which the shadow test then probes at single points.
 */
#include "TestMain.h"

#include "signin/LoginLoadingView.h"
#include "signin/SignInBackdrop.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"

#include <QLabel>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <QTest>

using signin::LoginLoadingView;
using signin::SignInBackdrop;

// Collects what a widget repaints.
class PaintSpy final : public QObject {
public:
    // The widget becomes the spy's parent, so a spy on the stack must be declared after the
    // widget: it then goes first and the widget does not try to delete it. The region must outlive
    // the spy.
    PaintSpy(QWidget *widget, QRegion *painted) : QObject(widget), m_painted(painted)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            *m_painted += static_cast<QPaintEvent *>(e)->region();
        // False lets the event go on to the widget, which still paints.
        return false;
    }

private:
    QRegion *m_painted;
};

class LoginLoadingViewTest : public QObject {
    Q_OBJECT

private slots:
    void label_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("no session") << std::optional<QString>() << QStringLiteral("Logging in…");
        QTest::newRow("blanks around") << std::optional<QString>(" \tAda Lovelace  ")
                                       << QStringLiteral("Logging in as Ada Lovelace…");
        QTest::newRow("blanks only") << std::optional<QString>(" \t ") << QStringLiteral("Logging in…");
        QTest::newRow("empty") << std::optional<QString>("") << QStringLiteral("Logging in…");
        QTest::newRow("markup stays text") << std::optional<QString>("<b>x</b>")
                                           << QStringLiteral("Logging in as <b>x</b>…");
    }
    void label()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, text);
        QCOMPARE(LoginLoadingView::labelText(name), text);
        // The text ends in the single character U+2026; three full stops would give a count of 0.
        QCOMPARE(text.count(QChar(0x2026)), 1);
        LoginLoadingView view(name);
        QCOMPARE(view.text(), text);
        // With QLabel's default automatic format, a name holding markup would be rendered instead
        // of shown as typed.
        QCOMPARE(view.findChild<QLabel *>("loadingLabel")->textFormat(), Qt::PlainText);
    }

    void fadesInWithTheWatermark()
    {
        for (const bool dark : {false, true}) {
            ui::applyAppearance(dark);
            LoginLoadingView view(QStringLiteral("Ada"));
            QCOMPARE(view.appearanceOpacity(), 0.0);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QVERIFY(view.backdrop()->hasLogo());
            QTRY_COMPARE(view.appearanceOpacity(), 1.0);
            QVERIFY(view.width() >= 500 && view.height() >= 400);
            QVERIFY(view.backdrop()->card()->width() >= LoginLoadingView::minimumCardWidth);
            const QImage shot = view.grab().toImage();
            QCOMPARE(shot.pixelColor(3, 3), ui::Color::brandNavy.resolved(dark).toRgb());
            shot.save(QStringLiteral("/tmp/signin-cover-%1.png").arg(dark ? "dark" : "light"));
        }
        ui::applyAppearance(false);
    }

    // The shadow lies outside the card: when the card grows, the backdrop
    // repaints the ring below the new edge, or the old shadow stays there.
    void cardGrowthRepaintsItsShadow()
    {
        SignInBackdrop backdrop;
        backdrop.resize(600, 500);
        auto *filler = new QWidget;
        filler->setFixedSize(200, 40);
        backdrop.cardLayout()->addWidget(filler);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
        QRegion painted;
        PaintSpy spy(&backdrop, &painted);
        const QRect before = backdrop.card()->geometry();
        filler->setFixedSize(200, 120);
        // The new fixed size reaches the card through a later layout pass, so its geometry is
        // polled.
        QTRY_VERIFY(backdrop.card()->geometry().height() > before.height());
        const QRect after = backdrop.card()->geometry();
        // Just below the new card, in its shadow; and where the old shadow
        // was, now under the card's new extent or the new shadow.
        QTRY_VERIFY(painted.contains(QPoint(after.center().x(), after.bottom() + 10)));
        QVERIFY(painted.contains(QPoint(after.center().x(), before.top() - 10)));
        QVERIFY(painted.contains(QPoint(before.right() + 10, before.center().y())));
    }

    void watermarkGeometryAndTemplate()
    {
        // The area runs from y 44 to 400 with its centre at 222; the square is centred 120 above
        // that, at 102, and so reaches from -138 to 342, beyond the area's top.
        const QRectF r = SignInBackdrop::watermarkRect(QRectF(0, 44, 500, 356));
        QCOMPARE(r.width(), 480.0);
        QCOMPARE(r.height(), 480.0);
        QCOMPARE(r.center(), QPointF(250, 44 + 178 - 120));

        QImage logo(4, 1, QImage::Format_ARGB32);
        logo.setPixelColor(0, 0, QColor(255, 0, 0, 255));
        logo.setPixelColor(1, 0, QColor(0, 0, 0, 0));
        logo.setPixelColor(2, 0, QColor(0, 255, 0, 128));
        logo.setPixelColor(3, 0, QColor(0, 0, 0, 255));
        // The tint replaces the colour and the alpha stays: opaque red and opaque black both
        // become the tint, clear stays clear, and half-transparent green keeps 128, give or take
        // one for rounding.
        const QImage t = SignInBackdrop::templateImage(logo, QColor(13, 54, 81)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(t.pixelColor(0, 0), QColor(13, 54, 81, 255));
        QCOMPARE(t.pixelColor(1, 0).alpha(), 0);
        QVERIFY(qAbs(t.pixelColor(2, 0).alpha() - 128) <= 1);
        QCOMPARE(t.pixelColor(3, 0), QColor(13, 54, 81, 255));
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the class.
KESTRINE_TEST(LoginLoadingViewTest)
#include "tst_LoginLoadingView.moc"
