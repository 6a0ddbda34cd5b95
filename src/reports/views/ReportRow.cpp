/*
 * Presents one report as a row that paints its own text, pill and divider and places real buttons
 * among them. paintEvent(), placeChildren() and contentHeight() work from the same metrics and
 * spacing constants, so a layout change in one needs a matching change in the others. New data
 * comes through setReport(), or through reuse() when the row is given to another report; the scope
 * decides whether the row has a share button and what its remove button does. Removal asks first
 * and then emits a signal, while a download runs as a coroutine that may outlive the row.
 */
#include "reports/views/ReportRow.h"

#include "reports/views/LabeledActionButton.h"
#include "reports/views/ReportSaving.h"
#include "reports/views/ReportStyle.h"

#include "reports/ReportsAPI.h"

#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/Files.h"
#include "core/Text.h"
#include "ui/HoverableIconButton.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/TextStyles.h"
#include "ui/PlainMessageBox.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int sideStrip = 16;
constexpr int verticalPadding = 10;
constexpr int lineSpacing = 6;
constexpr int titleSpacing = 6;
constexpr int actionSpacing = 18;
// The least width kept for the pill, even when a READY row paints none, so the name's room stays
// the same when a narrow pill comes or goes.
constexpr int pillSlotWidth = 46;
constexpr int shareSymbol = 14;
constexpr int dividerHeight = 1;

// Line heights, from the fonts once.
struct Metrics {
    QFont name = ui::TextStyle::sized(13, QFont::DemiBold);
    QFont tumor = ui::TextStyle::sized(13, QFont::Light);
    QFont time = ui::TextStyle::sized(12);
    QFont small = ui::TextStyle::sized(11);
    int titleLine = 0;
    int actionLine = 0;
    int smallLine = 0;
    Metrics()
    {
        // The share button counts here although shared rows have none, so rows of both scopes get
        // the same title height.
        titleLine = std::max({QFontMetrics(name).height(), ReportStyle::pillSize(QStringLiteral("Pending")).height(),
                              ui::HoverableIcon::buttonSize(QSize(shareSymbol, shareSymbol)).height()});
        smallLine = QFontMetrics(small).height();
        actionLine = LabeledActionButton::preferredHeight();
    }
};

// Built on the first call, which must come after the application object exists, since fonts can't
// be measured before it.
const Metrics &metrics()
{
    static const Metrics m;
    return m;
}

QColor navy(const QPalette &p) { return ui::Color::brandNavy.resolved(p); }

} // namespace

ReportRow::ReportRow(const Report &report, ReportScope scope, CloudClient &client, QWidget *parent,
                     const QDateTime &now)
    : QWidget(parent), m_report(report), m_scope(scope), m_client(client),
      m_time(relativeCreatedAt(report.createdAt, now))
{
    setObjectName(QStringLiteral("reportRow"));
    setAttribute(Qt::WA_Hover, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_goToSample = new LabeledActionButton(QStringLiteral("flask.fill"), QStringLiteral("Go to sample"), navy, this);
    m_goToSample->setObjectName(QStringLiteral("goToSampleButton"));
    connect(m_goToSample, &QAbstractButton::clicked, this, &ReportRow::goToSampleRequested);

    m_download =
        new LabeledActionButton(QStringLiteral("arrow.down.doc.fill"), QStringLiteral("Download report"), navy, this);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    connect(m_download, &QAbstractButton::clicked, this, &ReportRow::downloadReport);

    m_remove = new LabeledActionButton(QString(), QString(), {}, this);
    m_remove->setObjectName(QStringLiteral("removeButton"));
    connect(m_remove, &QAbstractButton::clicked, this, &ReportRow::confirmRemoval);

    applyScope();
    refreshButtons();
    // A hidden widget gets its resize event only when it is shown, so the children are also placed
    // by hand.
    resize(sizeHint());
    placeChildren();
}

// The box belongs to the window, not to the row, and would otherwise stay open. deleteLater()
// allows for the row being deleted from within the box's own button click.
ReportRow::~ReportRow()
{
    if (m_confirmation)
        m_confirmation->deleteLater();
}

QString ReportRow::relativeCreatedAt(const QString &createdAt, const QDateTime &now)
{
    if (const std::optional<QDateTime> date = core::parseInternetDateTime(createdAt))
        return core::abbreviatedRelativeTime(*date, now);
    return createdAt;
}

QString ReportRow::deleteTitle(const std::optional<QString> &sampleName)
{
    const QString name = sampleName ? core::isolatedName(*sampleName) : QStringLiteral("Sample");
    return QStringLiteral("Delete \"") + name + QStringLiteral("\" report?");
}

QString ReportRow::leaveTitle(const std::optional<QString> &sampleName)
{
    const QString name = sampleName ? core::isolatedName(*sampleName) : QStringLiteral("this sample");
    return QStringLiteral("Remove your access to ") + name + QStringLiteral("?");
}

// Clearing m_report keeps setReport() from returning early when the same report comes back, since
// the reset hover and error need a repaint. updateGeometry() is called in any case: setReport()
// measures the old height after the error line is gone and wouldn't see that change. m_saving is
// not reset, so the row must be idle.
void ReportRow::reuse(const Report &report, ReportScope scope, const QDateTime &now)
{
    m_hovered = false;
    m_pressed = false;
    m_saveError.reset();
    m_report = Report();
    setReport(report, scope, now);
    updateGeometry();
}

// Returns false, without layout or repaint, when report, scope and age text are all as before. The
// age is compared as text, so a later time counts only once its wording differs. A save error
// survives the update.
bool ReportRow::setReport(const Report &report, ReportScope scope, const QDateTime &now)
{
    const QString time = relativeCreatedAt(report.createdAt, now);
    if (report == m_report && scope == m_scope && time == m_time)
        return false;
    const int oldHeight = contentHeight();
    const bool scopeChanged = scope != m_scope;
    m_report = report;
    m_scope = scope;
    m_time = time;
    if (scopeChanged)
        applyScope();
    refreshButtons();
    if (contentHeight() != oldHeight)
        updateGeometry();
    placeChildren();
    update();
    return true;
}

// m_share exists only in owned rows; placeChildren() and paintEvent() take a null pointer to mean
// no button. The children have to be placed again afterwards, as the remove button's text, and so
// its width, may change.
void ReportRow::applyScope()
{
    const bool owned = m_scope == ReportScope::owned;
    if (owned) {
        m_remove->setAction(QStringLiteral("xmark.circle.fill"), QStringLiteral("Delete report"), ReportStyle::systemRed);
        if (!m_share) {
            m_share = new ui::HoverableIconButton(QStringLiteral("person.badge.plus"), shareSymbol, navy, this);
            m_share->setObjectName(QStringLiteral("shareButton"));
            m_share->setToolTip(QStringLiteral("Share sample"));
            connect(m_share, &QAbstractButton::clicked, this, &ReportRow::shareRequested);
            // A child created after its parent is on screen stays hidden until it is shown
            // explicitly.
            m_share->show();
        }
    } else {
        m_remove->setAction(QStringLiteral("person.badge.minus"), QStringLiteral("Leave share"), ReportStyle::systemRed);
        delete m_share;
        m_share = nullptr;
    }
}

// An owned report can be deleted only once it is READY or FAILED; a shared one can be left in any
// status.
void ReportRow::refreshButtons()
{
    const bool ready = m_report.status == u"READY";
    m_download->setEnabled(ready && !m_saving);
    m_download->setShowsSpinner(m_saving);
    m_remove->setEnabled(m_scope != ReportScope::owned || ready || m_report.status == u"FAILED");
}

// The order matters to paintEvent(), which colours the first line as the owner's when there is
// one. contentHeight() counts the same list, so a line added here makes its own room.
QStringList ReportRow::extraLines() const
{
    QStringList lines;
    if (m_scope == ReportScope::shared && m_report.ownerUsername && !m_report.ownerUsername->isEmpty())
        lines << QStringLiteral("Shared by ") + core::isolatedName(*m_report.ownerUsername);
    if (m_report.status == u"FAILED" && m_report.errorMessage && !m_report.errorMessage->isEmpty())
        lines << QStringLiteral("\u26A0 ") + *m_report.errorMessage;
    if (m_saveError)
        lines << *m_saveError;
    return lines;
}

// With a title line of 22 and an action line of 18 pixels the row is 20 + 22 + 6 + 18 + 1 = 67
// high; each extra line of 14 adds 6 + 14 = 20.
int ReportRow::contentHeight() const
{
    const Metrics &m = metrics();
    int h = 2 * verticalPadding + m.titleLine + lineSpacing + m.actionLine + dividerHeight;
    h += int(extraLines().size()) * (lineSpacing + m.smallLine);
    return h;
}

QSize ReportRow::sizeHint() const { return {400, contentHeight()}; }

void ReportRow::placeChildren()
{
    const Metrics &m = metrics();
    const int right = width() - sideStrip;
    if (m_share) {
        const QSize s = m_share->sizeHint();
        m_share->setGeometry(right - s.width(), verticalPadding + (m.titleLine - s.height()) / 2, s.width(),
                             s.height());
    }
    int x = sideStrip;
    const int y = verticalPadding + m.titleLine + lineSpacing;
    // Each button starts 18 after the end of the last: widths of 100 and 120 put the three at 16,
    // 134 and 272.
    for (LabeledActionButton *b : {m_goToSample, m_download, m_remove}) {
        const QSize s = b->sizeHint();
        b->setGeometry(x, y, s.width(), s.height());
        x += s.width() + actionSpacing;
    }
}

void ReportRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void ReportRow::paintEvent(QPaintEvent *)
{
    const Metrics &m = metrics();
    QPainter p(this);
    const QPalette &pal = palette();
    if (m_hovered) {
        QColor wash = navy(pal);
        wash.setAlphaF(0.06f);
        p.fillRect(rect().adjusted(0, 0, 0, -dividerHeight), wash);
    }
    p.fillRect(QRect(0, height() - dividerHeight, width(), dividerHeight), pal.color(QPalette::Mid));
    const QColor primary = pal.color(QPalette::WindowText);
    const QColor secondary = ui::secondaryLabel(pal);
    const QColor red = ReportStyle::systemRed(pal);

    // Title line: name, tumour type and pill on the left; time and share on the right.
    const QRect title(sideStrip, verticalPadding, width() - 2 * sideStrip, m.titleLine);
    int right = title.right();
    if (m_share)
        right = m_share->geometry().left() - titleSpacing;
    p.setFont(m.time);
    const QFontMetrics timeMetrics(m.time);
    const int timeWidth = timeMetrics.horizontalAdvance(m_time);
    p.setPen(secondary);
    p.drawText(QRect(right - timeWidth, title.top(), timeWidth, title.height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_time);
    right -= timeWidth + titleSpacing;

    const QString pill = m_report.status == u"READY" ? QString() : ReportStyle::pillTitle(m_report.status);
    const int pillWidth = std::max(pillSlotWidth, pill.isEmpty() ? 0 : ReportStyle::pillSize(pill).width());
    const QString tumor = m_report.tumorType.value_or(QString());
    const QFontMetrics tumorMetrics(m.tumor);
    const int tumorWidth = tumor.isEmpty() ? 0 : tumorMetrics.horizontalAdvance(tumor) + titleSpacing;
    // The name gets what the time, pill slot and full tumour type leave, so it is the first to be
    // shortened. In a shared row 500 wide, title.right() is 483; a time of 40 brings right to 437,
    // and a tumour type of 60 leaves 437 - 16 - 46 - 6 - 66 = 303. A shorter name keeps its own
    // width, and the tumour type follows it directly.
    const int nameRoom = std::max(0, right - title.left() - pillWidth - titleSpacing - tumorWidth);
    const QFontMetrics nameMetrics(m.name);
    const QString name = nameMetrics.elidedText(m_report.sampleName.value_or(QStringLiteral("Unknown sample")),
                                                Qt::ElideRight, nameRoom);
    int x = title.left();
    p.setPen(primary);
    p.setFont(m.name);
    p.drawText(QRect(x, title.top(), nameRoom, title.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += nameMetrics.horizontalAdvance(name) + titleSpacing;
    if (!tumor.isEmpty()) {
        // The tumour type fits in full as long as nameRoom wasn't clamped to zero; it is cut only
        // in a row too narrow for that.
        const QString shown = tumorMetrics.elidedText(tumor, Qt::ElideRight, std::max(0, right - x - pillWidth));
        p.setFont(m.tumor);
        p.drawText(QRect(x, title.top(), tumorWidth, title.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        x += tumorMetrics.horizontalAdvance(shown) + titleSpacing;
    }
    if (!pill.isEmpty()) {
        const QSize size = ReportStyle::pillSize(pill);
        ReportStyle::paintPill(p, QPointF(x, title.top() + (title.height() - size.height()) / 2.0), pill,
                               ReportStyle::pillColor(m_report.status, pal));
    }

    // The lines under the action line.
    int y = verticalPadding + m.titleLine + lineSpacing + m.actionLine;
    p.setFont(m.small);
    const QFontMetrics smallMetrics(m.small);
    const int textWidth = width() - 2 * sideStrip;
    // Has to match the first condition in extraLines(), or the owner's line would be painted red
    // or an error in the secondary colour.
    const bool shared = m_scope == ReportScope::shared && m_report.ownerUsername && !m_report.ownerUsername->isEmpty();
    const QStringList lines = extraLines();
    for (int i = 0; i < lines.size(); ++i) {
        y += lineSpacing;
        p.setPen(i == 0 && shared ? secondary : red);
        p.drawText(QRect(sideStrip, y, textWidth, m.smallLine), Qt::AlignVCenter | Qt::AlignLeft,
                   smallMetrics.elidedText(lines[i], Qt::ElideRight, textWidth));
        y += m.smallLine;
    }
}

void ReportRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

// Qt sends no leave event when the pointer moves onto a child button, so the wash stays while a
// button is hovered.
void ReportRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void ReportRow::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void ReportRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the row and released outside it doesn't open the preview, nor does a
    // release without a left press here.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && m_report.status == u"READY")
        emit previewRequested();
    QWidget::mouseReleaseEvent(event);
}

// The box is opened without blocking, so the row may be updated or deleted while the question
// waits.
void ReportRow::confirmRemoval()
{
    if (m_confirmation)
        return;
    const bool owned = m_scope == ReportScope::owned;
    auto *box = new QMessageBox(window());
    box->setObjectName(owned ? QStringLiteral("deleteConfirmation") : QStringLiteral("leaveConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(owned ? QStringLiteral("Delete report") : QStringLiteral("Leave share"));
    ui::setPlainTexts(box, owned ? deleteTitle(m_report.sampleName) : leaveTitle(m_report.sampleName),
                      owned ? QStringLiteral("This action cannot be undone.")
                            : QStringLiteral("This won't delete the sample or reports."));
    QPushButton *confirm = box->addButton(owned ? QStringLiteral("Delete") : QStringLiteral("Remove Access"),
                                          QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // Enter and Escape both land on Cancel, so the destructive button takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<ReportRow> self(this);
    // owned is captured as it was when the question was asked, so the signal matches the text the
    // user confirmed even if the scope has changed since.
    connect(box, &QMessageBox::buttonClicked, this, [self, confirm, owned](QAbstractButton *clicked) {
        if (!self || clicked != confirm)
            return;
        if (owned)
            emit self->deleteRequested();
        else
            emit self->leaveRequested();
    });
    m_confirmation = box;
    box->open();
}

void ReportRow::downloadReport()
{
    if (m_saving || m_report.status != u"READY")
        return;
    download();
}

void ReportRow::setSaving(bool saving)
{
    m_saving = saving;
    refreshButtons();
}

// The error takes a line of its own, so setting or clearing it changes the row's height; an equal
// value skips the layout.
void ReportRow::setSaveError(std::optional<QString> error)
{
    if (error == m_saveError)
        return;
    m_saveError = std::move(error);
    updateGeometry();
    update();
}

QCoro::Task<void> ReportRow::download()
{
    // Set before the first wait, so a second click is stopped in downloadReport().
    setSaving(true);
    setSaveError(std::nullopt);
    // The row may go while this runs (a tab switch): the save is still
    // offered, and nothing of the row is touched once it is gone.
    QPointer<ReportRow> self(this);
    // Taken as locals, since members can't be read once the row is gone. The client is held by
    // reference and has to outlive the download.
    const Report report = m_report;
    CloudClient &client = m_client;
    std::optional<QString> error;
    try {
        const QByteArray bytes = co_await ReportsAPI::download(report.reportId, client);
        QWidget *parent = self ? self->window() : nullptr;
        const std::optional<QString> path =
            co_await ReportSaving::chooseSavePath(parent, ReportSaving::proposedFileName(report.sampleName));
        // A missing or empty path ends the run without an error line, as does a cancellation
        // caught below.
        if (path && !path->isEmpty()) {
            if (const std::optional<QString> reason = core::writeFileAtomically(*path, bytes))
                error = QStringLiteral("Couldn't save the PDF: ") + *reason;
        }
    } catch (const std::exception &e) {
        if (!core::isCancellation(e)) {
            error = ReportSaving::knownDownloadFailure(e).value_or(QStringLiteral("Couldn't save the PDF: ") +
                                                                   core::errorDescription(e));
        }
    }
    if (!self)
        co_return;
    self->setSaveError(error);
    self->setSaving(false);
}
