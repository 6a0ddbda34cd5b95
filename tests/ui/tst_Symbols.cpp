// Every bundled symbol draws; tinting, sizes, the cache and unknown names.

#include "TestMain.h"

#include "ui/Symbols.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace ui;

namespace {

// Pixels the icon covers, and whether every covered pixel has the tint's hue.
struct Coverage {
    int covered = 0;
    // Stays true for an image with no pixel of alpha 128 or more, a blank one included, so covered
    // has to be read beside it to tell drawn from empty.
    bool allTinted = true;
};

// Walks the image pixel by pixel; a null pixmap gives an image without rows and comes back as
// covered 0, allTinted true.
Coverage coverageOf(const QPixmap &pm, const QColor &tint)
{
    Coverage c;
    // This format stores colour not multiplied by alpha, so the channels compare directly with the
    // tint.
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor px = img.pixelColor(x, y);
            if (px.alpha() == 0)
                continue;
            // Counted before the alpha test below: a faint edge pixel is covered even though its
            // colour is not judged.
            ++c.covered;
            // Edge pixels lose colour precision in premultiplied form.
            if (px.alpha() < 128)
                continue;
            // At alpha 128 a premultiplied channel moves in steps of about 255/128, or 2 levels:
            // red 13 is stored as 7 and read back as 14. The tolerance of 2 absorbs that.
            if (std::abs(px.red() - tint.red()) > 2 || std::abs(px.green() - tint.green()) > 2 ||
                std::abs(px.blue() - tint.blue()) > 2)
                c.allTinted = false;
        }
    return c;
}

} // namespace

class SymbolsTest : public QObject {
    Q_OBJECT

private slots:
    // The names the screens ask for are all bundled.
    void namesUsedByTheScreens()
    {
        // Checked one way only: a bundled symbol missing from this list passes, so a name a screen
        // newly asks for has to be added by hand.
        const QStringList used = {
            "arrow.clockwise", "arrow.down.doc.fill", "arrow.left.arrow.right", "arrow.triangle.2.circlepath",
            "arrow.up.circle.fill", "arrow.up.left.and.arrow.down.right", "arrow.up.right.square",
            "arrow.uturn.backward", "arrowtriangle.down.fill", "arrowtriangle.up.fill", "bubble.left",
            "chart.bar.fill", "checkmark", "checkmark.circle.fill", "checkmark.square.fill", "chevron.down",
            "chevron.left", "chevron.right", "circle", "circle.and.line.horizontal", "doc.text.magnifyingglass",
            "exclamationmark.triangle.fill", "externaldrive.badge.plus", "eye", "eye.slash.fill", "flask.fill",
            "gearshape", "largecircle.fill.circle", "lock.fill", "magnifyingglass", "minus", "moon.fill", "pencil",
            "person.2.crop.square.stack.fill", "person.badge.minus", "person.badge.plus", "person.crop.circle",
            "person.crop.circle.fill", "plus", "plus.circle", "rectangle.portrait.and.arrow.right", "sparkles",
            "square", "square.and.arrow.up", "square.and.pencil", "star", "star.fill", "sun.max.fill",
            "testtube.2", "text.badge.plus", "trash", "tray", "xmark.circle.fill"};
        const QStringList bundled = Symbols::names();
        for (const QString &name : used)
            QVERIFY2(bundled.contains(name), qPrintable(name));
    }

    void everySymbolRenders_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names = Symbols::names();
        // With no names there would be no rows, and no symbol would be drawn at all.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }

    void everySymbolRenders()
    {
        QFETCH(QString, name);
        // Three clearly different channels, so a mix-up shows: with red and blue swapped, 81 would
        // stand where 13 is expected.
        const QColor tint(13, 54, 81);
        const QPixmap pm = Symbols::pixmap(name, 16, tint);
        QVERIFY(!pm.isNull());
        QCOMPARE(pm.size(), QSize(16, 16));
        const Coverage c = coverageOf(pm, tint);
        // A low floor, 5 of 256 pixels, that a thin sign such as minus can still reach.
        QVERIFY2(c.covered > 4, qPrintable(name));
        QVERIFY2(c.allTinted, qPrintable(name));
        // The icon draws through QIcon as well.
        const QIcon icon = Symbols::icon(name, tint);
        QVERIFY(!icon.isNull());
        QVERIFY(coverageOf(icon.pixmap(16, 16), tint).covered > 4);
    }

    void tintAndPixelRatio()
    {
        // Size 12 at ratio 2.0 makes 24 device pixels a side, still laid out as 12.
        const QPixmap red = Symbols::pixmap("trash", 12, Qt::red, 2.0);
        QCOMPARE(red.size(), QSize(24, 24));
        QCOMPARE(red.devicePixelRatio(), 2.0);
        QVERIFY(coverageOf(red, Qt::red).allTinted);
        // Differs from the red request in colour alone; a cache blind to colour would hand back
        // the red pixmap and fail the tint check.
        const QPixmap green = Symbols::pixmap("trash", 12, Qt::green, 2.0);
        QVERIFY(coverageOf(green, Qt::green).allTinted);
        QVERIFY(coverageOf(green, Qt::green).covered > 0);
    }

    void cachedByNameSizeColourAndRatio()
    {
        Symbols::clearCache();
        const QPixmap a = Symbols::pixmap("plus", 14, Qt::blue);
        const QPixmap b = Symbols::pixmap("plus", 14, Qt::blue);
        // Copies of one pixmap share a cacheKey, while two separate renderings differ even with
        // equal pixels, so equality shows the second call was served from the cache.
        QCOMPARE(a.cacheKey(), b.cacheKey());
        // From here each request changes one part against a: size, colour, ratio, then name.
        QVERIFY(Symbols::pixmap("plus", 15, Qt::blue).cacheKey() != a.cacheKey());
        QVERIFY(Symbols::pixmap("plus", 14, Qt::red).cacheKey() != a.cacheKey());
        QVERIFY(Symbols::pixmap("plus", 14, Qt::blue, 2).cacheKey() != a.cacheKey());
        QVERIFY(Symbols::pixmap("minus", 14, Qt::blue).cacheKey() != a.cacheKey());
    }

    void unknownNames()
    {
        QVERIFY(!Symbols::contains("no.such.symbol"));
        QVERIFY(!Symbols::contains(""));
        QVERIFY(!Symbols::contains("../resources"));
        // Has to be registered before the call, and the test fails if the message never comes. As
        // the warning is given once per name, nothing earlier in the run may have used it up.
        QTest::ignoreMessage(QtWarningMsg, "[Symbols] no icon for symbol no.such.symbol");
        QVERIFY(Symbols::pixmap("no.such.symbol", 16, Qt::black).isNull());
        // Logged once per name.
        QVERIFY(Symbols::icon("no.such.symbol", Qt::black).isNull());
        // A bundled name at size 0 also gives a null pixmap.
        QVERIFY(Symbols::pixmap("trash", 0, Qt::black).isNull());
    }
};

KESTRINE_TEST(SymbolsTest)
#include "tst_Symbols.moc"
