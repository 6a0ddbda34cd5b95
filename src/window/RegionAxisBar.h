#pragma once
// The 45-point strip above the contact map that tells where the viewer is and
// takes a new location: in single-region mode one row for the region (left
// half) and the split button; in multi-region mode rows A and B side by side
// (B mirrored), a navy line between them, and the rotate button. A row holds
// its label, its location field, its genome-browser link and, in multi mode,
// its orientation button and (outside the row) its expand button.
//
// The fields show each region's written form, rewritten when the region
// changes by any cause and when "reverseCoordDisplay" changes. A submit
// resolves the text (coordinates, a chromosome or a gene) and commits it to
// the view model; an orientation click commits the turned region and
// refetches one second after the last such change.

#include "core/Settings.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QPointer>
#include <QWidget>

#include <array>

class AutocompleteLocationField;
class OrientationButton;
class QLabel;
class RegionLinkButton;
class SplitRegionButton;

class RegionAxisBar final : public QWidget {
    Q_OBJECT
public:
    using Side = MultiRegionViewModel::Side;

    static constexpr int barHeight = 45;
    static constexpr int orientationRefetchMs = 1000;
    static constexpr auto placeholderText = "chr1, chr1:1,000-2,000, or HUGO symbol (\"KRAS\")";

    RegionAxisBar(MultiRegionViewModel *viewModel, core::Settings *settings = nullptr, QWidget *parent = nullptr);

    MultiRegionViewModel *viewModel() const { return m_vm; }
    AutocompleteLocationField *field(Side side) const { return m_rows[index(side)].field; }
    OrientationButton *orientationButton(Side side) const { return m_rows[index(side)].orientation; }
    SplitRegionButton *splitButton() const { return m_split; }
    QWidget *row(Side side) const { return m_rows[index(side)].widget; }
    RegionLinkButton *linkButton(Side side) const { return m_rows[index(side)].link; }
    QString text(Side side) const;

    // The field's submit: resolves the row's text and commits it, or puts the
    // written form back. Submits of one row are numbered; only the newest
    // one's result is applied.
    void submit(Side side);
    // Typed location: history, region, history, ChIP-seq cleared, tiles and
    // tracks fetched.
    static void commitTyped(MultiRegionViewModel *vm, Side side, const RegionSpec &region);
    // Turned orientation: history, region, equal spans, history, ChIP-seq
    // cleared; tiles and tracks refetched 1.0 s after the last turn by a timer
    // that belongs to the view model, so it runs without the bar too.
    static void commitOrientation(MultiRegionViewModel *vm, Side side, const RegionSpec &region);

    // The rewrite: the region's written form with the current setting.
    void rewriteText(Side side);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        QWidget *widget = nullptr;
        QLabel *label = nullptr;
        AutocompleteLocationField *field = nullptr;
        OrientationButton *orientation = nullptr;
        RegionLinkButton *link = nullptr;
        RegionSpec captured; // the region as the row shows it
        quint64 submitSerial = 0;
        std::optional<RegionSpec> written; // what the text was last written from
    };
    static int index(Side side) { return side == Side::A ? 0 : 1; }
    Row makeRow(Side side);
    void regionChanged(Side side);
    void viewModeChanged();
    void settingChanged(const QString &key);
    bool reverseCoordDisplay() const;
    void applyColours();
    QCoro::Task<void> runSubmit(Side side, QString text, quint64 serial);

    QPointer<MultiRegionViewModel> m_vm;
    QPointer<core::Settings> m_settings;
    std::array<Row, 2> m_rows;
    QWidget *m_expandA = nullptr; // the expand buttons, multi mode only
    QWidget *m_expandB = nullptr;
    QWidget *m_groupB = nullptr;
    QWidget *m_emptyRight = nullptr;
    QWidget *m_middle = nullptr;
    SplitRegionButton *m_split = nullptr;
    QWidget *m_rotate = nullptr; // the rotate button, multi mode only
    bool m_shownOnce = false;
    bool m_lastReverseSetting = true;
};
