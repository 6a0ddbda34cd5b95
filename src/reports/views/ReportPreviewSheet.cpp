/*
 * Shows one report's PDF in a sheet whose body is a stack of three pages: spinner, PDF view and
 * failure text. The first show starts load(), which downloads the bytes and hands them to
 * openPdf(); the document's status then arrives in documentStatusChanged(), which settles the
 * sheet as loaded or failed. setState() is where the state, the visible page and the Save button
 * change together. Retry goes back to the loading state before it loads again, because a
 * document's status counts only in that state. The view lets go of a document before the document
 * and its buffer are deleted.
 */
#include "reports/views/ReportPreviewSheet.h"

#include "reports/views/ReportSaving.h"
#include "reports/views/ReportStyle.h"

#include "reports/ReportsAPI.h"

#include "core/Errors.h"
#include "core/Files.h"
#include "core/Graphemes.h"
#include "core/Text.h"
#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/ButtonStyles.h"
#include "ui/HeaderRule.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Sheet.h"
#include "ui/Symbols.h"
#include "ui/TextStyles.h"

#include <QApplication>
#include <QBuffer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfView>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int maxBodyCharacters = 400;

QLabel *secondaryText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Set outright, because a QLabel otherwise guesses the format and would render server text
    // with tags in it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::TextStyle::sized(13));
    ui::followAppearance(label, [label] {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ui::secondaryLabel(QApplication::palette()));
        label->setPalette(p);
    });
    return label;
}

// Asks for the room a page wants, and shrinks with a small window, where the
// PDF scrolls in less.
class ContentArea final : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    QSize sizeHint() const override { return ReportPreviewSheet::contentIdeal; }
    // Far below the ideal size, so the layout can squeeze the pages in a small window.
    QSize minimumSizeHint() const override { return {240, 160}; }
};

} // namespace

ReportPreviewSheet::ReportPreviewSheet(Report report, CloudClient &client, QWidget *parent)
    : QDialog(parent), m_report(std::move(report)), m_client(client)
{
    setObjectName(QStringLiteral("reportPreviewSheet"));
    setWindowTitle(title(m_report.sampleName));
    ui::makeSheet(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the title, and the close button.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    m_title = new QLabel(title(m_report.sampleName), this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ui::TextStyle::sized(15, QFont::DemiBold));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(16, 16));
    m_close->setToolTip(QStringLiteral("Close"));
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(ui::divider(this));

    // The content area: spinner, PDF or failure.
    m_content = new ContentArea(this);
    m_content->setObjectName(QStringLiteral("contentArea"));

    auto *loading = new QWidget(m_content);
    loading->setObjectName(QStringLiteral("loadingPage"));
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setSpacing(10);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, loading), 0,
                             Qt::AlignHCenter);
    loadingColumn->addWidget(secondaryText(QStringLiteral("Loading report\u2026"), loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);

    m_pdfView = new QPdfView(m_content);
    m_pdfView->setObjectName(QStringLiteral("pdfView"));
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    auto *failed = new QWidget(m_content);
    failed->setObjectName(QStringLiteral("failedPage"));
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(24, 0, 24, 0);
    failedColumn->setSpacing(10);
    failedColumn->addStretch(1);
    m_message = secondaryText(QString(), failed);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    m_retry = new QPushButton(QStringLiteral("Retry"), failed);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    ui::styleProminentButton(m_retry);
    connect(m_retry, &QPushButton::clicked, this, &ReportPreviewSheet::retry);
    failedColumn->addWidget(m_message);
    failedColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failedColumn->addStretch(1);

    // The order sets the page numbers used by setState(): 0 loading, 1 PDF, 2 failed. It differs
    // from the order of the LoadState values, so a state can't be cast to a page. Page 0 is
    // current from the start, which matches the initial loading state.
    m_content->addWidget(loading);
    m_content->addWidget(m_pdfView);
    m_content->addWidget(failed);
    column->addWidget(m_content, 1);
    column->addWidget(ui::divider(this));

    // Footer: "Save As…".
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 10, 16, 10);
    m_save = new QPushButton(QStringLiteral("Save As\u2026"), this);
    m_save->setObjectName(QStringLiteral("saveAsButton"));
    m_save->setFont(ui::TextStyle::sized(13, QFont::DemiBold));
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, &ReportPreviewSheet::saveAs);
    footer->addStretch(1);
    footer->addWidget(m_save);
    column->addLayout(footer);

    ui::followAppearance(this, [this] {
        const QPalette app = QApplication::palette();
        QPalette p = m_title->palette();
        p.setColor(QPalette::WindowText, ui::Color::brandNavy.resolved(app));
        m_title->setPalette(p);
        m_close->setIcon(ui::Symbols::icon(QStringLiteral("xmark.circle.fill"), ui::secondaryLabel(app)));
    });
}

// The view is a child widget, deleted by the QWidget base after the members are gone. Taking the
// document off it here keeps it from pointing at a deleted one.
ReportPreviewSheet::~ReportPreviewSheet()
{
    m_loadTask.cancel();
    dropDocument();
}

QString ReportPreviewSheet::title(const std::optional<QString> &sampleName)
{
    return (sampleName ? core::isolatedName(*sampleName) : QStringLiteral("Sample")) + QStringLiteral(" Report");
}

// Tries the most specific wording first: a known download failure, then an HTTP error, then the
// general description. An HTTP status 500 with the body " busy " that isn't a known failure gives
// "Couldn't load report (HTTP 500).", a blank line and "busy"; a missing or blank body leaves just
// the first sentence.
QString ReportPreviewSheet::failureText(const std::exception &error)
{
    if (std::optional<QString> known = ReportSaving::knownDownloadFailure(error))
        return *known;
    if (const auto *http = dynamic_cast<const CloudClient::HTTPError *>(&error)) {
        QString text = QStringLiteral("Couldn't load report (HTTP %1).").arg(http->status);
        const QString body = http->body.value_or(QString()).trimmed();
        if (!body.isEmpty())
            text += QStringLiteral("\n\n") + core::leadingGraphemes(body, maxBodyCharacters);
        return text;
    }
    return QStringLiteral("Couldn't load report: ") + core::errorDescription(error);
}

QString ReportPreviewSheet::message() const
{
    return m_state == LoadState::failed ? m_message->text() : QString();
}

void ReportPreviewSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising; m_started
    // limits the automatic load to the first show.
    if (!m_started && !event->spontaneous()) {
        m_started = true;
        load();
    }
}

void ReportPreviewSheet::done(int result)
{
    // Closing ends the download; nothing started here reaches the sheet later.
    m_loadTask.cancel();
    QDialog::done(result);
}

// The state has to be loading before load() runs: documentStatusChanged() ignores a document in
// any other state, so the new PDF would never appear.
void ReportPreviewSheet::retry()
{
    setState(LoadState::loading);
    load();
}

void ReportPreviewSheet::saveAs() { save(); }

void ReportPreviewSheet::setState(LoadState state, const QString &message)
{
    m_state = state;
    // Entering loading or failed takes the document off the view and empties the bytes; the
    // document object itself stays until dropDocument().
    if (state != LoadState::loaded) {
        m_pdfView->setDocument(nullptr);
        m_bytes.clear();
    }
    m_message->setText(state == LoadState::failed ? message : QString());
    m_content->setCurrentIndex(state == LoadState::loading ? 0 : state == LoadState::loaded ? 1 : 2);
    m_save->setEnabled(state == LoadState::loaded);
    // Sent last, so a listener that reads the sheet finds the page and button already in step.
    emit loadStateChanged(state);
}

// The view uses the document and the document reads from the buffer, so each goes before the one
// it depends on.
void ReportPreviewSheet::dropDocument()
{
    m_pdfView->setDocument(nullptr);
    m_document.reset();
    m_buffer.reset();
}

QCoro::Task<void> ReportPreviewSheet::load()
{
    // This run keeps its own token. Renewing the slot ends the run before it, which then finds its
    // token cancelled and leaves the sheet alone.
    const core::CancelToken token = m_loadTask.renew();
    QPointer<ReportPreviewSheet> self(this);
    dropDocument();
    try {
        QByteArray bytes = co_await ReportsAPI::download(m_report.reportId, m_client, token);
        // self is tested first, as the sheet may have been deleted during the wait. A download can
        // also finish after its cancellation, hence the token test on success too.
        if (!self || token.isCancelled())
            co_return;
        openPdf(std::move(bytes));
    } catch (const std::exception &error) {
        if (!self || token.isCancelled() || core::isCancellation(error))
            co_return;
        setState(LoadState::failed, failureText(error));
    }
}

// The buffer and m_bytes share one block through QByteArray's implicit sharing, so keeping the
// bytes for saving needs no second copy. The signal is connected before load() to catch a status
// that changes during the call; if that already settled the sheet, the direct call at the end
// returns early, as the state is no longer loading.
void ReportPreviewSheet::openPdf(QByteArray bytes)
{
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_bytes = std::move(bytes);
    m_document = std::make_unique<QPdfDocument>();
    connect(m_document.get(), &QPdfDocument::statusChanged, this, &ReportPreviewSheet::documentStatusChanged);
    m_document->load(m_buffer.get());
    // A document that settled at once sends no further change.
    if (m_document && (m_document->status() == QPdfDocument::Status::Ready ||
                       m_document->status() == QPdfDocument::Status::Error))
        documentStatusChanged(m_document->status());
}

void ReportPreviewSheet::documentStatusChanged(QPdfDocument::Status status)
{
    if (!m_document || m_state != LoadState::loading)
        return;
    if (status == QPdfDocument::Status::Ready) {
        m_pdfView->setDocument(m_document.get());
        setState(LoadState::loaded);
    } else if (status == QPdfDocument::Status::Error) {
        // The document isn't deleted here, as this may be running inside its own signal; a later
        // dropDocument() removes it.
        setState(LoadState::failed, QStringLiteral("Couldn't render this PDF."));
    }
}

QCoro::Task<void> ReportPreviewSheet::save()
{
    if (m_state != LoadState::loaded)
        co_return;
    // A copy, because the sheet and its m_bytes may be gone by the time the dialog returns. The
    // file is still written in that case.
    const QByteArray bytes = m_bytes;
    QPointer<ReportPreviewSheet> self(this);
    const std::optional<QString> path =
        co_await ReportSaving::chooseSavePath(this, ReportSaving::proposedFileName(m_report.sampleName));
    if (!path || path->isEmpty())
        co_return;
    const std::optional<QString> reason = core::writeFileAtomically(*path, bytes);
    if (!reason || !self)
        co_return;
    // The PDF gives way to the message and Retry, which downloads again.
    self->m_loadTask.cancel();
    self->dropDocument();
    self->setState(LoadState::failed, QStringLiteral("Couldn't save the PDF: ") + *reason);
}
