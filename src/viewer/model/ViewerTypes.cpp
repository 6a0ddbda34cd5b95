/*
 * Turns the view and matrix modes into their raw strings and back. Reading matches the exact text,
 * case included, and gives nullopt for the rest.
 */
#include "viewer/model/ViewerTypes.h"

QString rawValue(ViewMode mode)
{
    return mode == ViewMode::single ? QStringLiteral("single") : QStringLiteral("multi");
}

std::optional<ViewMode> viewModeFromRaw(QStringView text)
{
    if (text == u"single")
        return ViewMode::single;
    if (text == u"multi")
        return ViewMode::multi;
    return std::nullopt;
}

QString rawValue(MatrixMode mode)
{
    switch (mode) {
    case MatrixMode::raw: return QStringLiteral("raw");
    case MatrixMode::ice: return QStringLiteral("ice");
    case MatrixMode::oeSnr: return QStringLiteral("oe_snr");
    }
    return {};
}

std::optional<MatrixMode> matrixModeFromRaw(QStringView text)
{
    // Goes through rawValue, so the strings stand in one place and both directions agree.
    for (MatrixMode m : allMatrixModes)
        if (text == rawValue(m))
            return m;
    return std::nullopt;
}
