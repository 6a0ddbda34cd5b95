#pragma once
// The report screens' shared look: the status pill, which
// the rows and the sample report widget paint alike.

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QPalette;

namespace ReportStyle {

// The status pill: its text and fill by exact status. "PENDING" and
// "RENDERING" are amber, "READY" navy, "FAILED" red; any other status is
// capitalised word by word in the secondary colour.
QString pillTitle(const QString &status);
QColor pillColor(const QString &status, const QPalette &palette);

// The system red of either appearance (the palette's alert red).
QColor systemRed(const QPalette &palette);

// A pill's size for title: 11 px semibold white text padded 8 × 3.
QSize pillSize(const QString &title);
// Paints a pill of title on fill with its top-left at topLeft.
void paintPill(QPainter &p, const QPointF &topLeft, const QString &title, const QColor &fill);

} // namespace ReportStyle
