#pragma once
// The small legend of the SV colours in the genome-wide views' headers: one
// swatch (a ring or a short line) and a label per entry, left to right.

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

enum class SvLegendShape { line, circle };

class SvLegendView final : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        QColor color;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    explicit SvLegendView(SvLegendShape shape, std::vector<Entry> entries = standardEntries(),
                          QWidget *parent = nullptr);

    // "TLOC" purple, "DUP" red, "DEL" light blue, "INV" orange: the SV colours
    // between chromosomes, of a duplication, a deletion and an inversion.
    static std::vector<Entry> standardEntries();

    SvLegendShape shape() const { return m_shape; }
    const std::vector<Entry> &entries() const { return m_entries; }
    void setEntries(std::vector<Entry> entries);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the legend with its top-left corner at origin.
    static void paintLegend(QPainter &p, QPointF origin, SvLegendShape shape, const std::vector<Entry> &entries,
                            const QColor &labelColor);
    static QSize legendSize(SvLegendShape shape, const std::vector<Entry> &entries);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SvLegendShape m_shape;
    std::vector<Entry> m_entries;
};
