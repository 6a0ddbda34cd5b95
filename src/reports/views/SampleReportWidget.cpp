/*
 * Shows the state of a sample's newest report to an admin and lets them generate or preview one.
 * Showing the widget starts a polling loop that stores the newest report through apply(), and
 * refresh() then derives all visible parts from the stored state. The loop ends once nothing is in
 * progress, and generating a report starts it again. Coroutines here can outlive the widget, so
 * each checks a QPointer after an await before touching members.
 */
#include "reports/views/SampleReportWidget.h"

#include "reports/views/ReportPreviewSheet.h"
#include "reports/views/ReportStyle.h"

#include "reports/ReportsAPI.h"

#include "app/AppState.h"
#include "cloud/CloudClient.h"
#include "core/Errors.h"
#include "ui/Appearance.h"
#include "ui/HoverableIconButton.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>

// The status pill: white semibold text on a capsule of its colour.
class SampleReportWidget::Pill final : public QWidget {
public:
    using QWidget::QWidget;
    void set(const QString &text, const QColor &fill)
    {
        // refresh() calls this each time, so an unchanged pill costs no relayout or repaint.
        if (text == m_text && fill == m_fill)
            return;
        m_text = text;
        m_fill = fill;
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override { return ReportStyle::pillSize(m_text); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Centred vertically: a 20 px pill in a 26 px high widget starts at y = 3.
        ReportStyle::paintPill(p, QPointF(0, (height() - sizeHint().height()) / 2.0), m_text, m_fill);
    }

private:
    QString m_text;
    QColor m_fill;
};

namespace {

void styleGenerateButton(QPushButton *button)
{
    // The style sheet holds fixed colour values, so it has to be rebuilt whenever the appearance
    // changes.
    ui::followAppearance(button, [button] {
        const QColor navy = ui::Color::brandNavy.resolved(QApplication::palette());
        auto rgba = [](const QColor &c, double a) {
            return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(a);
        };
        // Hovering an enabled button washes its fill a little darker.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                           " padding: 3px 10px; font-size: 12px; font-weight: 600; }"
                           "QPushButton:hover:enabled { background: %4; }"
                           "QPushButton:disabled { color: %5; background: %6; }")
                .arg(rgba(navy, 0.12), rgba(navy, 1), rgba(navy, 0.35), rgba(navy, 0.18), rgba(navy, 0.55),
                     rgba(navy, 0.06)));
    });
}

} // namespace

SampleReportWidget::SampleReportWidget(QUuid sampleId, QString sampleName, AppState *state, QWidget *parent)
    : QWidget(parent), m_sampleId(sampleId), m_sampleName(std::move(sampleName)), m_state(state),
      m_client(state->client())
{
    setObjectName(QStringLiteral("sampleReportWidget"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_pill = new Pill(this);
    m_pill->setObjectName(QStringLiteral("statusPill"));
    m_preview = new ui::HoverableIconButton(
        QStringLiteral("doc.text.magnifyingglass"), 14,
        [](const QPalette &p) { return ui::Color::brandNavy.resolved(p); }, this);
    m_preview->setObjectName(QStringLiteral("previewButton"));
    m_preview->setToolTip(QStringLiteral("Preview report"));
    connect(m_preview, &QAbstractButton::clicked, this, &SampleReportWidget::openPreview);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("generateError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(ui::TextStyle::sized(11));
    m_generate = new QPushButton(this);
    m_generate->setObjectName(QStringLiteral("generateButton"));
    m_generate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    styleGenerateButton(m_generate);
    connect(m_generate, &QPushButton::clicked, this, &SampleReportWidget::generate);

    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    row->addWidget(m_preview, 0, Qt::AlignVCenter);
    row->addWidget(m_error, 0, Qt::AlignVCenter);
    row->addWidget(m_generate, 0, Qt::AlignVCenter);

    // The pill and error colours are resolved inside refresh(), so a change of appearance has to
    // run it again.
    ui::followAppearance(this, [this] { refresh(); });
    if (m_state)
        connect(m_state, &AppState::userProfileChanged, this, &SampleReportWidget::followAdmin);
    refresh();
    followAdmin();
}

SampleReportWidget::~SampleReportWidget()
{
    // The sheet's parent is the window, not this widget, so it would otherwise stay open after the
    // widget is gone.
    if (m_sheet)
        m_sheet->deleteLater();
}

bool SampleReportWidget::isInProgress() const
{
    return m_latest && (m_latest->status == u"PENDING" || m_latest->status == u"RENDERING");
}

// Picks the one status item to show. Busy is tested first, so it wins over a READY or FAILED
// report left from an earlier run.
SampleReportWidget::StatusItem SampleReportWidget::statusItem() const
{
    if (isBusy())
        return StatusItem::inProgressPill;
    if (m_latest && m_latest->status == u"READY")
        return StatusItem::previewButton;
    if (m_latest && m_latest->status == u"FAILED")
        return StatusItem::failedPill;
    return StatusItem::none;
}

QString SampleReportWidget::pillText() const
{
    switch (statusItem()) {
    case StatusItem::inProgressPill:
        // Anything busy that is not RENDERING reads "Pending", including when there is no report
        // yet.
        return m_latest && m_latest->status == u"RENDERING" ? QStringLiteral("Rendering\u2026")
                                                             : QStringLiteral("Pending");
    case StatusItem::failedPill:
        return QStringLiteral("Failed");
    default:
        return {};
    }
}

QString SampleReportWidget::pillToolTip() const
{
    if (statusItem() != StatusItem::failedPill)
        return {};
    // failedPill implies that m_latest is set. A missing or empty message falls back to the
    // general text.
    return m_latest->errorMessage && !m_latest->errorMessage->isEmpty() ? *m_latest->errorMessage
                                                                        : QStringLiteral("Report generation failed.");
}

// Rebuilds every visible part from m_latest, m_generateError, m_hasHistory and isBusy(), so code
// that changes one of these calls it afterwards. stateChanged goes out on each call, whether or
// not anything looks different.
void SampleReportWidget::refresh()
{
    const StatusItem item = statusItem();
    const QPalette pal = QApplication::palette();
    m_pill->set(pillText(), item == StatusItem::failedPill ? ReportStyle::systemRed(pal) : ui::Color::chipAmber());
    m_pill->setVisible(item == StatusItem::inProgressPill || item == StatusItem::failedPill);
    // A server text: escaped, so the tooltip never reads it as markup.
    const QString tip = pillToolTip();
    m_pill->setToolTip(tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip));
    m_preview->setVisible(item == StatusItem::previewButton);
    m_error->setText(m_generateError.value_or(QString()));
    m_error->setVisible(m_generateError.has_value());
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, ReportStyle::systemRed(pal));
    m_error->setPalette(errorPalette);
    m_generate->setText(m_hasHistory ? QStringLiteral("Regenerate Report") : QStringLiteral("Generate Report"));
    m_generate->setEnabled(!isBusy());
    emit stateChanged();
}

// Follows the profile: without a state or admin rights the widget is hidden and polling stops.
// Polling is not started here, because becoming visible brings a show event, and showEvent starts
// it.
void SampleReportWidget::followAdmin()
{
    const bool admin = m_state && m_state->isAdmin();
    if (!admin)
        stopPolling();
    setVisible(admin);
}

void SampleReportWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They neither start nor stop the loop; only showing or hiding within the
    // application does.
    if (!event->spontaneous() && m_state && m_state->isAdmin())
        startPolling();
}

void SampleReportWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        stopPolling();
}

void SampleReportWidget::startPolling() { pollLatest(m_pollTask.renew()); }

void SampleReportWidget::stopPolling() { m_pollTask.cancel(); }

// Asks for the newest report, then waits m_pollPeriod and asks again while busy. A failed request
// changes no state, so a PENDING report is asked for again, while a widget that is not busy ends
// the loop even after a failure.
QCoro::Task<void> SampleReportWidget::pollLatest(core::CancelToken token)
{
    QPointer<SampleReportWidget> self(this);
    while (!token.isCancelled()) {
        co_await refreshLatest(token);
        // The widget may have been destroyed or the loop cancelled during the await, so self is
        // tested before any member is used.
        if (!self || token.isCancelled())
            co_return;
        if (!isBusy())
            break;
        try {
            co_await core::sleepFor(m_pollPeriod, token);
        } catch (const core::Cancelled &) {
            co_return;
        }
        if (!self)
            co_return;
    }
    // Only if this loop's token is still the current one; otherwise ending here would cancel a
    // newer loop that startPolling() has begun.
    if (self && m_pollTask.isCurrent(token))
        m_pollTask.cancel(); // settled: the loop is over
}

QCoro::Task<void> SampleReportWidget::refreshLatest(core::CancelToken token)
{
    QPointer<SampleReportWidget> self(this);
    try {
        // Sorted by creation time, newest first, so the first entry is the latest report.
        const ReportsAPI::ListResult answer =
            co_await ReportsAPI::list(1, 0, m_sampleId, QStringLiteral("created_at"), QStringLiteral("desc"),
                                      std::nullopt, std::nullopt, m_client, token);
        if (!self || token.isCancelled())
            co_return;
        // An empty list clears m_latest, so no status item is left from an earlier answer unless
        // the widget is busy.
        apply(answer.reports.isEmpty() ? std::nullopt : std::optional<Report>(answer.reports.constFirst()));
    } catch (const std::exception &) {
        // The display keeps what it showed; the loop goes on by that state.
    }
}

void SampleReportWidget::apply(const std::optional<Report> &report)
{
    m_latest = report;
    // Set here and not taken back: after a READY report, a new PENDING one still leaves the button
    // reading "Regenerate Report".
    if (report && (report->status == u"READY" || report->status == u"FAILED"))
        m_hasHistory = true;
    refresh();
}

void SampleReportWidget::generate()
{
    if (isBusy())
        return;
    // The old error goes away as the new attempt starts, not when it ends.
    m_generateError.reset();
    m_generating = true;
    refresh();
    runGenerate();
}

QCoro::Task<void> SampleReportWidget::runGenerate()
{
    // Not cancelled when the widget leaves the screen; nothing is touched once
    // the widget is gone.
    QPointer<SampleReportWidget> self(this);
    // Copied out of the members because the second request is sent even if the widget has gone
    // during the first. The client is only a reference, so it must outlive both requests.
    const QUuid sampleId = m_sampleId;
    CloudClient &client = m_client;
    std::optional<QString> error;
    try {
        const ReportsAPI::CreateResult created = co_await ReportsAPI::create(sampleId, client);
        const Report report = co_await ReportsAPI::get(created.reportId, client);
        if (!self)
            co_return;
        // The new report is stored while m_generating is still set, so no refresh in between shows
        // the previous report as if generating were over.
        self->apply(report);
        // The earlier loop may have ended when its report settled, so a new one has to follow this
        // report.
        self->startPolling();
        self->m_generating = false;
        self->refresh();
        co_return;
    } catch (const CloudClient::Unauthorized &) {
        error = QStringLiteral("Session expired. Retry");
    } catch (const std::exception &e) {
        // A cancellation leaves error empty, so the button comes back without a message.
        if (!core::isCancellation(e))
            error = QStringLiteral("Failed to start report. Retry");
    }
    if (!self)
        co_return;
    self->m_generateError = error;
    self->m_generating = false;
    self->refresh();
}

void SampleReportWidget::openPreview()
{
    // Nothing to preview without a report, and a second click while a sheet is open does not stack
    // another.
    if (!m_latest || m_sheet)
        return;
    auto *sheet = new ReportPreviewSheet(*m_latest, m_client, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}
