#pragma once
// What the viewer shows while its map loads:
// - GenomeViewerLoadingPlaceholder, in place of the workspace while a sample
//   is open and no view model is yet: the map's outline, the load phase of
//   AppState (or, after a failed load, its reason), the elapsed time, a hint
//   after 8 seconds, and a bird that restarts the load.
// - ContactLoadingOverlay, at the map's top-left corner: a bird that flaps
//   while tiles load and, clicked while idle, refetches tiles and tracks;
//   below it the colour threshold control and, with "showOEOverlay" on and a
//   mode other than O/E, the O/E overlay slider.

#include "app/AppState.h"
#include "core/Settings.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class BirdLoadingView;
class HybridOverlaySliderView;
class MultiRegionViewModel;
class QLabel;
class QPushButton;
class ThresholdControlView;

class GenomeViewerLoadingPlaceholder final : public QWidget {
    Q_OBJECT
public:
    static constexpr int longLoadThresholdSec = 8;
    static constexpr int tickMs = 500;

    explicit GenomeViewerLoadingPlaceholder(AppState *state, QWidget *parent = nullptr);

    // Whole seconds from start to now, 0 without a start or before it.
    static qint64 elapsedSeconds(const std::optional<QDateTime> &start, const QDateTime &now);
    static QString elapsedText(qint64 seconds);
    static QString phaseText(AppState::GenomeLoadPhase phase);

    // The clock the ticks read (tests set it).
    void setClock(std::function<QDateTime()> clock);
    // The phase line as shown: the phase, or the failed load's reason.
    QString phaseLine() const;
    QString elapsedLine() const;
    bool isHintShown() const;
    bool isTicking() const { return m_tick.isActive(); }
    QPushButton *birdButton() const { return m_birdButton; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QPointer<AppState> m_state;
    std::function<QDateTime()> m_clock;
    QDateTime m_now;
    QTimer m_tick;
    QWidget *m_row;
    QPushButton *m_birdButton;
    QLabel *m_phase;
    QLabel *m_elapsed;
    QLabel *m_hint;
};

class ContactLoadingOverlay final : public QWidget {
    Q_OBJECT
public:
    ContactLoadingOverlay(MultiRegionViewModel *viewModel, bool invertColors, core::Settings *settings = nullptr,
                          QWidget *parent = nullptr);

    void setInvertColors(bool invert);
    BirdLoadingView *bird() const { return m_bird; }
    // Where the bird sits in the overlay, also while it is a window of its own.
    QWidget *birdPlace() const { return m_birdPlace; }
    bool isHovered() const { return m_hovered; }
    ThresholdControlView *thresholdControl() const { return m_threshold; }
    // The O/E slider; absent until first needed.
    HybridOverlaySliderView *overlaySlider() const { return m_slider; }
    bool isSliderShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshLoading();
    void refreshSlider();
    void setHovered(bool hovered);
    void applyHover();

    QPointer<MultiRegionViewModel> m_vm;
    QPointer<core::Settings> m_settings;
    bool m_invert;
    BirdLoadingView *m_bird;
    QWidget *m_birdPlace;
    ThresholdControlView *m_threshold;
    HybridOverlaySliderView *m_slider = nullptr;
    QWidget *m_controls;
    bool m_hovered = false;
    class QVariantAnimation *m_hoverAnimation;
};
