#include "genomewide/views/GenomeWideHeader.h"

#include "app/BirdLoadingView.h"
#include "ui/ButtonStyles.h"
#include "ui/LabelColors.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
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
}

void ReadoutLine::setRuns(TextRuns runs)
{
    if (runs == m_runs)
        return;
    m_runs = std::move(runs);
    update();
}

QSize ReadoutLine::sizeHint() const
{
    double w = 0, h = QFontMetricsF(monoFont(11)).height();
    for (const TextRun &r : m_runs) {
        const QFontMetricsF fm(r.font);
        w += fm.horizontalAdvance(r.text);
        h = std::max(h, fm.height());
    }
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize ReadoutLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ReadoutLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    double x = 0;
    const double right = width();
    for (const TextRun &r : m_runs) {
        const QFontMetricsF fm(r.font);
        const QColor c = r.secondary ? ui::secondaryLabel(palette())
                         : r.color.isValid() ? r.color
                                             : palette().color(QPalette::WindowText);
        p.setFont(r.font);
        p.setPen(c);
        const QString shown = fm.elidedText(r.text, Qt::ElideRight, std::max(0.0, right - x));
        p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += fm.horizontalAdvance(shown);
        if (x >= right)
            break;
    }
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
    row->addWidget(readoutRaised ? raised(m_readout, this) : m_readout, 1, Qt::AlignVCenter);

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
