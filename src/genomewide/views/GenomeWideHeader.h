#pragma once
// The 44 px header band of the genome-wide views: the loading bird, the
// read-out, the SV legend and, while nothing is loaded, the
// "Connect .mcool" button. The owning view sets what each shows; the button
// only reports its click.

#include "genomewide/views/GenomeWideStyle.h"
#include "genomewide/views/SvLegendView.h"

#include <QWidget>

class BirdLoadingView;
class QPushButton;

namespace core {
class Settings;
}

namespace genomewide {

// Coloured plain-text runs on one line, or, where they do not fit, broken
// between words onto a second line that is elided at the right edge (a
// narrow band keeps the whole hint readable).
class ReadoutLine final : public QWidget {
    Q_OBJECT
public:
    explicit ReadoutLine(QWidget *parent = nullptr);
    void setRuns(TextRuns runs);
    const TextRuns &runs() const { return m_runs; }
    QString text() const { return runsText(m_runs); }
    // The lines as drawn at the current width, elision included.
    QStringList shownLines() const;
    // The bottom margin raises the lines; the height keeps room for two.
    void setContentsMargins(int left, int top, int right, int bottom);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // Where the second line starts in text(), or its length when one line
    // holds it all.
    int breakAt() const;
    double lineHeight() const;
    // Draws (or, without a painter, measures) text()[from, to) from x = 0 on
    // one line of rect, elided at its right edge; returns what was drawn.
    QString drawRange(QPainter *p, int from, int to, const QRectF &rect) const;

    TextRuns m_runs;
};

class GenomeWideHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 44;
    static constexpr int sidePadding = 14;
    static constexpr int topPadding = 7;
    static constexpr int birdSize = 40;

    // readoutRaised: the read-out sits 5 px above the centre line (the
    // ideogram); the legend always does.
    GenomeWideHeader(SvLegendShape legendShape, bool readoutRaised, core::Settings *settings,
                     QWidget *parent = nullptr);

    BirdLoadingView *bird() const { return m_bird; }
    ReadoutLine *readout() const { return m_readout; }
    SvLegendView *legend() const { return m_legend; }
    QPushButton *connectButton() const { return m_connect; }

    void setLoading(bool loading);
    void setReadout(TextRuns runs) { m_readout->setRuns(std::move(runs)); }
    void setLegendShown(bool shown);
    void setConnectShown(bool shown);

signals:
    void connectClicked();

private:
    BirdLoadingView *m_bird;
    ReadoutLine *m_readout;
    QWidget *m_legendBox;
    SvLegendView *m_legend;
    QPushButton *m_connect;
};

} // namespace genomewide
