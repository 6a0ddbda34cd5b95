#pragma once
// The popover of a clicked SV marker: its name, its two breakends, its read
// support, and the Go to and Edit actions, which the window carries out.
// Every text from the sample is shown as plain text.

#include "viewer/map/SVMarkersState.h"

#include <QFrame>
#include <QLocale>

#include <optional>

class SVMarkerInfoPopover final : public QFrame {
    Q_OBJECT
public:
    explicit SVMarkerInfoPopover(const SVMarkersState::SVMarker &marker, QWidget *parent = nullptr);

    // "chr1:1,234,567 (+) → chr5:8,900,000 (-)", grouped in the locale.
    static QString locationText(const SVMarkersState::SVMarker &marker, const QLocale &locale = QLocale());
    // "1,234 pairs – 46% VAF"; none without a read support.
    static std::optional<QString> supportText(const SVMarkersState::SVMarker &marker,
                                              const QLocale &locale = QLocale());
    static QString title(const SVMarkersState::SVMarker &marker);

    // Shows a popover at a point of the map (its centre below the point),
    // kept on the screen.
    static SVMarkerInfoPopover *showAt(const SVMarkersState::SVMarker &marker, QWidget *map, QPointF anchor);

signals:
    void goToRequested();
    void editRequested();
    // Closed by its button or by a click outside.
    void dismissed();
    // Closed, whichever way.
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    bool m_acted = false;
};
