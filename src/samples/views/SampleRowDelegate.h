#pragma once
// Paints one row of the sample database list and tells which of its action
// controls lies under a point. The row's texts come precomputed from the
// adapter; its height is arithmetic on a few font heights measured once, so
// the view may ask for every row at each layout. The hover state (row and
// control under the pointer) and the spinner's frame come from the view.

#include "samples/views/DatabaseSampleRow.h"

#include <QFont>
#include <QStyledItemDelegate>

class SampleListAdapter;

namespace samplerow {

// Row geometry, shared by painting, hit-testing and the view.
inline constexpr int gutter = 16;
inline constexpr int verticalPadding = 10;
inline constexpr int lineSpacing = 4;
inline constexpr int controlSpacing = 10;
inline constexpr int symbolSize = 14;
inline constexpr int spinnerFrame = 18;
inline constexpr int footerPadding = 12;

struct Fonts {
    QFont name, tumor, date, pill, small;
    int line1 = 0, line2 = 0, smallLine = 0, pillHeight = 0, countPillHeight = 0;
    static const Fonts &forBase(const QFont &base);
};

int rowHeight(const Fonts &fonts, bool hasSharedBy, bool hasError);
int spinnerRowHeight();
// The rectangles of the row's controls, left to right, at the end of line 1.
QList<QRect> controlRects(const QRect &row, int count, const Fonts &fonts);
// The control under pos, or -1.
int controlAt(const QRect &row, int count, const Fonts &fonts, const QPoint &pos);

struct PaintState {
    bool hovered = false;
    int hoveredControl = -1;
    bool opening = false;
    std::optional<QString> error;
    int spinnerStep = 0;
};

void paintRow(QPainter &p, const QRect &rect, const DatabaseSampleRow &row, const PaintState &state,
              const QPalette &palette, const Fonts &fonts, qreal dpr);
void paintSpinnerRow(QPainter &p, const QRect &rect, int step, const QPalette &palette);

} // namespace samplerow

class SampleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // What the view knows of the pointer and the spinner.
    struct ViewState {
        int hoveredRow = -1;
        int hoveredControl = -1;
        int spinnerStep = 0;
    };

    explicit SampleRowDelegate(const ViewState *state, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    const ViewState *m_state;
};
