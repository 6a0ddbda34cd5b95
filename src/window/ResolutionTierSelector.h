#pragma once
// The choice between three bin-size tiers for remote contact-map sources:
// three nested squares (fine, moderate, coarse) and the tier's name with its
// bin size. Hovering a square previews its tier; a tap on a tier other than
// the stored one stores its scale in "perfRemoteResScale" and refetches.

#include "core/Settings.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class MultiRegionViewModel;
class QLabel;

// The bin size as text, whole-number divisions: "—" below 1, "999 bp",
// "2 kb" for 2,500, "2 Mb" for 2,500,000.
QString formatBinSize(qint64 n);

class ResolutionTierSelector final : public QWidget {
    Q_OBJECT
public:
    enum class Tier { fine, moderate, coarse };
    static constexpr double iconSide = 22;

    static double rawValue(Tier tier);
    static QString label(Tier tier);
    static std::optional<Tier> tierForRaw(double value);
    // The tier of a stored scale: fine up to 2.5, moderate up to 6, else coarse.
    static Tier tierOfScale(double scale);
    // The tier under a point of the icon (y downwards from its top); none
    // outside it.
    static std::optional<Tier> tierAt(double x, double y);

    ResolutionTierSelector(MultiRegionViewModel *viewModel, core::Settings *settings = nullptr,
                           QWidget *parent = nullptr);

    double storedScale() const;
    std::optional<Tier> hoveredTier() const { return m_hovered; }
    Tier displayTier() const;
    qint64 displayedResolution() const;
    QString tierText() const;
    QString binText() const;
    // The icon's square in the selector's coordinates.
    QRectF iconRect() const;

    void updateHover(std::optional<QPointF> pointInIcon);
    void select();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void paintIcon();

    QPointer<MultiRegionViewModel> m_vm;
    QPointer<core::Settings> m_settings;
    std::optional<Tier> m_hovered;
    QLabel *m_tierLabel;
    QLabel *m_binLabel;
    QWidget *m_icon;
};
