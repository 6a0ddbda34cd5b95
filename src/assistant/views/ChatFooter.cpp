/*
 * Shows an optional error line above a row with a disclaimer and the share of the day's tokens
 * that remains. The error comes from the owner through setError(), the token count from the store.
 * Both paths, and a change of palette, end in refresh(), which sets texts, colours and visibility
 * afresh from the current state.
 */
#include "assistant/views/ChatFooter.h"

#include "assistant/ChatStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The budget the usage figure is a share of; not the limit a quota error names.
constexpr double dailyBudget = 100000.0;

QLabel *smallLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(11);
    l->setFont(f);
    return l;
}

void setColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace

// The tone is chosen from the rounded share before it is cut to 0 to 100. Of the budget, 9600
// tokens round to 10 and stay secondary, 9400 round to 9 and turn orange, 400 round to 0 and show
// red; 250000 are shown as 100.
ChatFooter::Usage ChatFooter::usageFor(qint64 remainingTokens)
{
    const double p = double(remainingTokens) / dailyBudget * 100.0;
    // Rounded half away from zero; held within range so no count overflows.
    const qint64 n = std::llround(std::clamp(p, -1e15, 1e15));
    Usage u;
    u.shown = int(std::clamp<qint64>(n, 0, 100));
    u.tone = n <= 0 ? Tone::red : n < 10 ? Tone::orange : Tone::secondary;
    return u;
}

QColor ChatFooter::colorOf(Tone tone, const QPalette &palette)
{
    switch (tone) {
    case Tone::red:
        return QColor(0xff, 0x3b, 0x30);
    case Tone::orange:
        return QColor(0xff, 0x95, 0x00);
    case Tone::secondary:
        break;
    }
    // The secondary tone is the palette's text colour at 60 percent, so it follows light and dark;
    // red and orange are fixed.
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

ChatFooter::ChatFooter(ChatStore *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("chatFooter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 6, 16, 8);
    column->setSpacing(6);
    m_errorLabel = smallLabel(this, "errorLine");
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    auto *row = new QHBoxLayout;
    m_disclaimer = smallLabel(this, "disclaimer");
    m_disclaimer->setText(QStringLiteral("AI responses may contain errors. Verify important details."));
    m_disclaimer->setWordWrap(true); // a narrow drawer wraps it
    // With its width hint ignored, the disclaimer takes what the usage figure leaves and cannot
    // force the footer wider.
    m_disclaimer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_disclaimer, 1);
    m_usage = smallLabel(this, "usage");
    row->addWidget(m_usage);
    column->addLayout(row);
    if (store)
        connect(store, &ChatStore::tokensRemainingTodayChanged, this, &ChatFooter::refresh);
    refresh();
}

void ChatFooter::setError(const std::optional<ErrorLine> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    refresh();
}

QString ChatFooter::errorText() const { return m_error ? m_error->text : QString(); }

// Asks whether the label was hidden explicitly, so the text can be read even before the window is
// shown.
QString ChatFooter::usageText() const { return m_usage->isHidden() ? QString() : m_usage->text(); }

void ChatFooter::refresh()
{
    if (m_error) {
        m_errorLabel->setText(m_error->text);
        setColor(m_errorLabel, colorOf(m_error->tone, palette()));
        m_errorLabel->show();
    } else {
        m_errorLabel->hide();
    }
    setColor(m_disclaimer, colorOf(Tone::secondary, palette()));
    // Without a store or a known count there is no figure at all, which differs from a count of
    // zero, shown as 0% in red.
    const auto remaining = m_store ? m_store->tokensRemainingToday() : std::nullopt;
    if (remaining) {
        const Usage u = usageFor(*remaining);
        m_usage->setText(QStringLiteral("%1% usage remaining").arg(u.shown));
        setColor(m_usage, colorOf(u.tone, palette()));
        m_usage->show();
    } else {
        m_usage->clear();
        m_usage->hide();
    }
}

void ChatFooter::changeEvent(QEvent *event)
{
    // The labels carry colours derived from the old palette. Setting theirs does not change the
    // footer's own palette, so this does not loop.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}
