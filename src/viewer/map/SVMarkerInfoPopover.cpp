/*
 * Shows one marker's details in a popup and reports through signals what the user did with it.
 * showAt builds the popover, sizes it, places it near the anchor and shows it; the constructor
 * fills the labels from the static text functions and wires the buttons. Closing ends in
 * hideEvent, where m_acted tells a button choice from a plain dismissal: goToRequested,
 * editRequested or dismissed comes first, then closed.
 */
#include "viewer/map/SVMarkerInfoPopover.h"

#include "core/Text.h"
#include "ui/ButtonStyles.h"
#include "ui/Palette.h"
#include "ui/PopupPlacement.h"
#include "ui/Symbols.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QFont monospaced(int pixelSize, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // sample data, never markup
    label->setText(text);
    label->setFont(font);
    return label;
}

} // namespace

QString SVMarkerInfoPopover::title(const SVMarkersState::SVMarker &marker)
{
    return marker.name.isEmpty() ? QStringLiteral("Structural Variant") : marker.name;
}

QString SVMarkerInfoPopover::locationText(const SVMarkersState::SVMarker &m, const QLocale &locale)
{
    // The six-argument arg() fills all places in one pass, so a chromosome name that itself
    // contains "%2" is not expanded again, as it would be with chained single calls.
    return QStringLiteral("%1:%2 (%3) \u2192 %4:%5 (%6)")
        .arg(m.chrom1, locale.toString(m.bp1), m.strand1, m.chrom2, locale.toString(m.bp2), m.strand2);
}

std::optional<QString> SVMarkerInfoPopover::supportText(const SVMarkersState::SVMarker &m, const QLocale &locale)
{
    // Without pair support there is no text at all: a VAF alone is not shown.
    if (!m.peSupport || m.peSupport->isEmpty())
        return std::nullopt;
    // With support "1234" and VAF "0.256" in an English locale the result is "1,234 pairs – 26%
    // VAF", 25.6 being rounded. Support that does not parse as an integer is shown unchanged, so
    // "n/a" gives "n/a pairs".
    const std::optional<qint64> count = core::parseStrictInt64(*m.peSupport);
    QString text = (count ? locale.toString(*count) : *m.peSupport) + QStringLiteral(" pairs");
    if (m.vaf) {
        bool ok = false;
        const double v = m.vaf->trimmed().toDouble(&ok);
        // A value without a nearest whole percentage (not finite, or too large)
        // adds nothing.
        const double percent = std::round(v * 100);
        if (ok && std::isfinite(percent))
            text += QStringLiteral(" \u2013 ") + QString::asprintf("%.0f", percent) + QStringLiteral("% VAF");
    }
    return text;
}

SVMarkerInfoPopover::SVMarkerInfoPopover(const SVMarkersState::SVMarker &marker, QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("svMarkerInfoPopover"));
    // Closing also deletes the popover, so a pointer returned by showAt must not be relied on
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(260);
    setMaximumWidth(340);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *titleLabel = plainLabel(title(marker), monospaced(12, QFont::Bold), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setWordWrap(true);
    header->addWidget(titleLabel, 0, Qt::AlignTop);
    header->addStretch();
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(ui::Symbols::icon(QStringLiteral("xmark.circle.fill"), palette().color(QPalette::PlaceholderText)));
    close->setIconSize(QSize(14, 14));
    close->setToolTip(QStringLiteral("Close"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto *details = new QVBoxLayout;
    details->setSpacing(4);
    auto row = [&](const QString &caption, const QString &value, const QString &name) {
        auto *box = new QVBoxLayout;
        box->setSpacing(1);
        QLabel *c = plainLabel(caption, monospaced(9, QFont::Normal), this);
        QPalette secondary = c->palette();
        secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
        c->setPalette(secondary);
        QLabel *v = plainLabel(value, monospaced(10, QFont::Normal), this);
        v->setObjectName(name);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->addWidget(c);
        box->addWidget(v);
        details->addLayout(box);
    };
    row(QStringLiteral("Location"), locationText(marker), QStringLiteral("locationValue"));
    if (const auto support = supportText(marker))
        row(QStringLiteral("Support"), *support, QStringLiteral("supportValue"));
    layout->addLayout(details);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    auto *goTo = new QPushButton(QStringLiteral("Go to"), this);
    goTo->setObjectName(QStringLiteral("goToButton"));
    auto *edit = new QPushButton(QStringLiteral("Edit"), this);
    edit->setObjectName(QStringLiteral("editButton"));
    edit->setDefault(true);
    // Filled with the accent itself: a tinted palette only lightens the
    // style's gradient, which leaves the white label unreadable.
    const QColor orange = ui::Color::accentOrange();
    ui::styleProminentButton(edit, ui::AdaptiveColor(orange.red(), orange.green(), orange.blue(), orange.red(),
                                                     orange.green(), orange.blue()),
                             12);
    actions->addWidget(goTo);
    actions->addWidget(edit);
    layout->addLayout(actions);

    // These handlers need this->close(): a bare close would name the local button pointer, not the
    // widget's function.
    connect(close, &QToolButton::clicked, this, [this] { this->close(); });
    connect(goTo, &QPushButton::clicked, this, [this] {
        // Set before the signal and before close(), because hiding the popover runs hideEvent,
        // which would otherwise emit dismissed as well.
        m_acted = true;
        emit goToRequested();
        this->close();
    });
    connect(edit, &QPushButton::clicked, this, [this] {
        m_acted = true;
        emit editRequested();
        this->close();
    });
}

void SVMarkerInfoPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Closed by its button or by a click outside: the host drops its request.
    if (!m_acted) {
        // Set here too, so dismissed goes out at most once even if the widget is hidden again.
        m_acted = true;
        emit dismissed();
    }
    emit closed();
}

SVMarkerInfoPopover *SVMarkerInfoPopover::showAt(const SVMarkersState::SVMarker &marker, QWidget *map, QPointF anchor)
{
    auto *popover = new SVMarkerInfoPopover(marker, map);
    // The size has to be settled before the position is worked out from width() and height()
    // below.
    popover->adjustSize();
    // Below the marker, or above it where the room below runs out; inside
    // the map's window and its screen.
    const QPoint global = map->mapToGlobal(anchor.toPoint());
    const QRect bounds = ui::popupBounds(map);
    QPoint wanted(global.x() - popover->width() / 2, global.y() + 8);
    // QRect::bottom() is top + height - 1, hence the + 1. With bounds 800 high from 0 and a
    // popover 120 high, an anchor at y = 700 wants 708 and would end at 828, so the popover moves
    // above, to 700 - 8 - 120 = 572.
    if (bounds.isValid() && wanted.y() + popover->height() > bounds.bottom() + 1)
        wanted.setY(global.y() - 8 - popover->height());
    popover->move(ui::keptInside(wanted, popover->size(), bounds));
    popover->show();
    return popover;
}
