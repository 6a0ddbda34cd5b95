#pragma once
// Drawn pixels against the processor form of the fragment function.

#include "viewer/map/ContactMapShading.h"

#include <QColor>
#include <QImage>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace contactmap {

inline int channel(float c)
{
    return int(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

inline QRgb toRgb(Rgb c)
{
    return qRgb(channel(c.r), channel(c.g), channel(c.b));
}

inline int difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

inline constexpr int tolerance = 1; // unit of 1/255 per channel

// Compares every pixel whose reference colour is the same a third of a pixel
// away in each direction; pixels on a bin, block or triangle edge may fall
// either side on the GPU and are left out. Most pixels must take part.
inline void compareWithReference(const QImage &image, const MultiRegionUniforms &u, const CpuTextures &textures)
{
    QVERIFY(!image.isNull());
    const int w = image.width();
    const int h = image.height();
    auto reference = [&](double x, double y) { return toRgb(referenceFragment(u, textures, float(x / w), float(y / h))); };
    int compared = 0;
    int mismatches = 0;
    QString first;
    QSet<QRgb> colours;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb expected = reference(x + 0.5, y + 0.5);
            bool stable = true;
            for (auto [dx, dy] : {std::pair{-0.33, 0.0}, {0.33, 0.0}, {0.0, -0.33}, {0.0, 0.33}})
                stable = stable && difference(reference(x + 0.5 + dx, y + 0.5 + dy), expected) <= tolerance;
            if (!stable)
                continue;
            ++compared;
            colours.insert(expected);
            const QRgb actual = image.pixel(x, y);
            if (difference(actual, expected) > tolerance && mismatches++ == 0)
                first = QStringLiteral("pixel (%1, %2): drawn %3, expected %4")
                            .arg(x)
                            .arg(y)
                            .arg(QColor(actual).name(), QColor(expected).name());
        }
    }
    QVERIFY2(mismatches == 0, qPrintable(QStringLiteral("%1 of %2 pixels differ; first %3").arg(mismatches).arg(compared).arg(first)));
    QVERIFY2(compared >= w * h * 6 / 10, qPrintable(QStringLiteral("only %1 stable pixels").arg(compared)));
    QVERIFY2(colours.size() >= 4, "the scene shows too few colours to test anything");
}

} // namespace contactmap
