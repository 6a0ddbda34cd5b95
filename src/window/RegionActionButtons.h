#pragma once
// The three small controls of a region row in the axis bar above the map: the
// link that opens the row's region in the UCSC Genome Browser, the button that
// expands one region of the two-region view to the single view, and the rotate
// button that steps the orientations of A and B through their four-state
// cycle (Alt-click swaps the regions). Also the two icons the rotate button
// draws, as painting functions.

#include "viewer/model/ViewerTypes.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUrl>

#include <functional>

class MultiRegionViewModel;

namespace ui {
class OptionKeyTracker;
}

namespace window {
class AnimatedValue;
}

// The UCSC database of an assembly name, in any letter case: hg19/GRCh37,
// hg38/GRCh38 (and the empty name), mm10/GRCm38, mm39/GRCm39; anything else
// is "hg38".
QString ucscDatabase(const QString &assembly);
// The UCSC track page of a region: position chrom:(start + 1)-end, both query
// values fully percent-encoded.
QUrl ucscRegionUrl(const RegionSpec &region, const QString &assembly);

// Two curved arrows chasing each other around a circle, in the square that
// fits `rect`.
void paintRotateIcon(QPainter &p, const QRectF &rect, const QColor &upperColor, const QColor &lowerColor);
// Two opposed horizontal arrows (upper to the right, lower to the left).
void paintSwapArrowsIcon(QPainter &p, const QRectF &rect, const QColor &upperColor, const QColor &lowerColor);

// Opens its region in the UCSC Genome Browser through the URL router. Disabled
// for regions of 5 Mb and more.
class RegionLinkButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qint64 maxSpanBp = 4999999;

    RegionLinkButton(RegionSpec region, QString assembly, QWidget *parent = nullptr);
    // The axis bar updates the row in place.
    void setRegion(RegionSpec region, QString assembly);
    const RegionSpec &region() const { return m_region; }
    QUrl url() const { return ucscRegionUrl(m_region, m_assembly); }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void setHovering(bool hovering);

    RegionSpec m_region;
    QString m_assembly;
    bool m_hovering = false;
    window::AnimatedValue *m_hover;
};

// Runs its action on click; the icon is turned by `rotation` degrees.
class ExpandButton final : public QAbstractButton {
    Q_OBJECT
public:
    ExpandButton(std::function<void()> action, const QString &helpText, double rotation, QWidget *parent = nullptr);
    double rotation() const { return m_rotation; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    std::function<void()> m_action;
    double m_rotation;
    bool m_hovering = false;
    window::AnimatedValue *m_hover;
};

// Steps (A, B) through forward/forward, reversed/forward, reversed/reversed,
// forward/reversed; the tiles follow 1.0 s after the last click of a burst.
// While Alt is held over it, it turns upright, shows swap arrows and swaps the
// regions on click. Busy (a fetch or a transition): clicks do nothing.
class RotateButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int burstMs = 1000;

    explicit RotateButton(MultiRegionViewModel *viewModel, QWidget *parent = nullptr);
    ~RotateButton() override;

    // Read-outs of the state the drawing follows.
    double rotateAccumulated() const { return m_rotateAccumulated; }
    bool isBusy() const;
    bool isActive() const;
    bool isSwapMode() const;
    bool isOptionHeld() const;
    // What is painted now (they move while a change animates).
    double shownScale() const;
    double shownTileAngle() const;
    double shownSwapOpacity() const;
    QColor upperColor() const;

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void onClicked();
    void refresh();

    QPointer<MultiRegionViewModel> m_vm;
    ui::OptionKeyTracker *m_option;
    double m_rotateAccumulated = 0;
    bool m_hovering = false;
    bool m_wasSwapMode = false;
    bool m_wasDown = false;
    // The modifiers of the mouse click that is being delivered.
    std::optional<Qt::KeyboardModifiers> m_clickModifiers;
    window::AnimatedValue *m_scale;
    window::AnimatedValue *m_angle;
    window::AnimatedValue *m_swapOpacity;
};

namespace window {
// The rotate button's click without Option, on the view model: the orientation
// step with its history entries and cleared ChIP-seq data, and the refetch 1.0
// s after the burst's last click. The pending refetch belongs to the view model,
// so it still runs when the button is gone. At the burst's end the tiles are
// fetched when the regions differ from those at its start, the tracks always.
void cycleOrientations(MultiRegionViewModel *vm);
// Whether a burst's refetch is pending for the view model.
bool rotateBurstPending(const MultiRegionViewModel *vm);
} // namespace window
