#pragma once
// The timings of the view model's latest tile fetches over the map's
// bottom-right corner, oldest row on top: kind, bin size, payload, total;
// the server's time and phases; network and decoding on top. Shown only with
// the setting "showPerfHUD" on and records present; it takes no mouse input.

#include "core/Settings.h"
#include "dataservice/TileFetchStats.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class MultiRegionViewModel;

namespace perfhud {

enum class Tone { primary, secondary, dimmed, multi, single, cached };
enum class Weight { regular, semibold, bold };

struct Piece {
    QString text;
    Tone tone = Tone::primary;
    Weight weight = Weight::regular;
    bool pushRight = false; // a flexible space before it
};
using Line = std::vector<Piece>;

// The lines of one record's row.
std::vector<Line> rowLines(const TileFetchStats &stats);
QString header(int count);

} // namespace perfhud

class PerfHUDOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 380;

    PerfHUDOverlay(MultiRegionViewModel *viewModel, core::Settings *settings = nullptr, QWidget *parent = nullptr);

    // The records as listed, oldest first; empty while hidden.
    const std::vector<TileFetchStats> &rows() const { return m_rows; }
    bool isShowing() const { return !m_rows.empty(); }
    QSize sizeHint() const override;
    // The height the panel may take over the map; the oldest records that
    // would not fit are left out. 0 or less: no limit.
    void setAvailableHeight(int height);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();
    static QSize sizeFor(const std::vector<TileFetchStats> &rows);

    QPointer<MultiRegionViewModel> m_vm;
    QPointer<core::Settings> m_settings;
    std::vector<TileFetchStats> m_rows;
    int m_availableHeight = 0;
};
