#include "genomewide/views/GenomeWideHeader.h"

#include "app/BirdLoadingView.h"
#include "ui/ButtonStyles.h"
#include "ui/LabelColors.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace genomewide {

namespace {

// Wraps w so that it sits 5 px above the row's centre line.
QWidget *raised(QWidget *w, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 10);
    l->setSpacing(0);
    l->addWidget(w);
    return box;
}

} // namespace

ReadoutLine::ReadoutLine(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("hoverReadout"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Room for two lines of the read-out's fonts (11 px), so a wrapped
    // read-out neither moves the band nor is cut by it.
    const double line = std::max(QFontMetricsF(monoFont(11)).height(), QFontMetricsF(systemFont(11)).height());
    setMinimumHeight(int(std::ceil(2 * line)));
}

void ReadoutLine::setContentsMargins(int left, int top, int right, int bottom)
{
    QWidget::setContentsMargins(left, top, right, bottom);
    const double line = std::max(QFontMetricsF(monoFont(11)).height(), QFontMetricsF(systemFont(11)).height());
    setMinimumHeight(int(std::ceil(2 * line)) + top + bottom);
}

void ReadoutLine::setRuns(TextRuns runs)
{
    if (runs == m_runs)
        return;
    m_runs = std::move(runs);
    updateGeometry(); // the size follows the runs' fonts
    update();
}

double ReadoutLine::lineHeight() const
{
    double h = QFontMetricsF(monoFont(11)).height();
    for (const TextRun &r : m_runs)
        h = std::max(h, QFontMetricsF(r.font).height());
    return h;
}

QSize ReadoutLine::sizeHint() const
{
    double w = 0;
    for (const TextRun &r : m_runs)
        w += QFontMetricsF(r.font).horizontalAdvance(r.text);
    // Room for two lines, so a wrapped read-out does not move the band.
    const QMargins m = contentsMargins();
    return {int(std::ceil(w)), std::max(minimumHeight(), int(std::ceil(2 * lineHeight())) + m.top() + m.bottom())};
}

QSize ReadoutLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

int ReadoutLine::breakAt() const
{
    const QString all = text();
    double whole = 0;
    for (const TextRun &r : m_runs)
        whole += QFontMetricsF(r.font).horizontalAdvance(r.text);
    if (whole <= width() || m_runs.empty())
        return int(all.size());
    // The first line as the text engine breaks it, in the runs' own fonts.
    QTextLayout layout(all, m_runs.front().font);
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const TextRun &r : m_runs) {
        QTextCharFormat f;
        f.setFont(r.font);
        formats.append({start, int(r.text.size()), f});
        start += int(r.text.size());
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width());
    const int end = first.textStart() + first.textLength();
    layout.endLayout();
    // A first word wider than the line: one elided line, as before.
    return end > 0 ? end : int(all.size());
}

QString ReadoutLine::drawRange(QPainter *p, int from, int to, const QRectF &rect) const
{
    QString drawn;
    double x = rect.left();
    const double right = rect.right();
    int start = 0;
    for (const TextRun &r : m_runs) {
        const int runFrom = std::max(from, start), runTo = std::min(to, start + int(r.text.size()));
        start += int(r.text.size());
        if (runFrom >= runTo)
            continue;
        const QFontMetricsF fm(r.font);
        const QString piece = r.text.mid(runFrom - (start - int(r.text.size())), runTo - runFrom);
        const QString shown = fm.elidedText(piece, Qt::ElideRight, std::max(0.0, right - x));
        if (p) {
            const QColor c = r.secondary ? ui::secondaryLabel(palette())
                             : r.color.isValid() ? r.color
                                                 : palette().color(QPalette::WindowText);
            p->setFont(r.font);
            p->setPen(c);
            p->drawText(QRectF(x, rect.top(), right - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
        drawn += shown;
        x += fm.horizontalAdvance(shown);
        if (x >= right)
            break;
    }
    return drawn;
}

// The end of the first line, without the spaces the break leaves on it
// (the text engine does not count them; the eliding would).
static int firstLineEnd(const QString &text, int split)
{
    while (split > 0 && split < text.size() && text.at(split - 1).isSpace())
        --split;
    return split;
}

QStringList ReadoutLine::shownLines() const
{
    const int total = int(text().size());
    const int split = breakAt();
    const QRectF line(0, 0, width(), lineHeight());
    QStringList lines{drawRange(nullptr, 0, firstLineEnd(text(), split), line)};
    if (split < total)
        lines << drawRange(nullptr, split, total, line);
    return lines;
}

void ReadoutLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int total = int(text().size());
    const int split = breakAt();
    const double h = lineHeight();
    const int lines = split < total ? 2 : 1;
    // The lines as a block, centred in the contents.
    const QRect box = contentsRect();
    const double top = box.top() + (box.height() - lines * h) / 2;
    drawRange(&p, 0, firstLineEnd(text(), split), QRectF(0, top, width(), h));
    if (lines == 2)
        drawRange(&p, split, total, QRectF(0, top + h, width(), h));
}

GenomeWideHeader::GenomeWideHeader(SvLegendShape legendShape, bool readoutRaised, core::Settings *settings,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("genomeWideHeader"));
    setFixedHeight(bandHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(sidePadding, topPadding, sidePadding, bandHeight - topPadding - birdSize);
    row->setSpacing(8);

    m_bird = new BirdLoadingView(birdSize, false, this, BirdParameters{}, settings);
    m_bird->setObjectName(QStringLiteral("loadingBird"));
    row->addWidget(m_bird, 0, Qt::AlignVCenter);

    m_readout = new ReadoutLine(this);
    // Raised by its own margin rather than a wrapping box: a box of the row's
    // choosing squeezed the two lines of a wrapped read-out.
    if (readoutRaised)
        m_readout->setContentsMargins(0, 0, 0, 10);
    row->addWidget(m_readout, 1, Qt::AlignVCenter);

    m_legend = new SvLegendView(legendShape, SvLegendView::standardEntries(), this);
    m_legendBox = raised(m_legend, this);
    row->addWidget(m_legendBox, 0, Qt::AlignVCenter);

    m_connect = new QPushButton(QStringLiteral("Connect .mcool"), this);
    m_connect->setObjectName(QStringLiteral("connectMcoolButton"));
    m_connect->setIcon(ui::Symbols::icon(QStringLiteral("externaldrive.badge.plus"), Qt::white));
    m_connect->setIconSize(QSize(11, 11));
    ui::styleProminentButton(m_connect, ui::Color::brandNavy, 11);
    row->addWidget(m_connect, 0, Qt::AlignVCenter);
    connect(m_connect, &QPushButton::clicked, this, &GenomeWideHeader::connectClicked);
}

void GenomeWideHeader::setLoading(bool loading) { m_bird->setLoading(loading); }

void GenomeWideHeader::setLegendShown(bool shown) { m_legendBox->setVisible(shown); }

void GenomeWideHeader::setConnectShown(bool shown) { m_connect->setVisible(shown); }

} // namespace genomewide
