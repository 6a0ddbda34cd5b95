/*
 * Fetches the community annotation terms, has the user scroll through them and tick a box, and
 * then sends the acceptance of the version shown. The first show starts load, whose result goes
 * through setLoadState; that method picks the page and, for a new text, takes back the earlier
 * scroll and tick. checkEndVisible unlocks the checkbox, and refreshFooter derives the footer from
 * the shared flags. Both load and acceptTerms are coroutines that may resume after the dialog is
 * gone, so they test a QPointer before they touch it again.
 */
#include "curation/views/CommunityAnnotationTermsModal.h"

#include "cloud/CloudClient.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "curation/CommunityAnnotationsAPI.h"
#include "curation/views/SheetParts.h"
#include "ui/ActivitySpinner.h"
#include "ui/ButtonStyles.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

using sheetparts::divider;
using sheetparts::plainLabel;
using sheetparts::redText;
using sheetparts::secondaryText;

namespace {

// The values are indexes into m_content, so their order has to match the order in which the
// constructor adds the pages.
enum Page { loadingPage, failedPage, loadedPage };

} // namespace

CommunityAnnotationTermsModal::CommunityAnnotationTermsModal(std::function<void()> onAccepted, CloudClient &client,
                                                             QWidget *parent)
    : QDialog(parent), m_onAccepted(std::move(onAccepted)), m_client(client)
{
    setObjectName(QStringLiteral("communityAnnotationTerms"));
    auto *column = new QVBoxLayout(this);
    m_title = sheetparts::begin(this, column, sheetWidth, QStringLiteral("Community Annotation Terms"), QStringLiteral("Close without accepting"),
                                QStringLiteral("termsCloseButton"));

    // Content: loading, failed or the text.
    m_content = new QStackedWidget(this);
    m_content->setFixedWidth(sheetWidth);
    auto *loading = new QWidget(m_content);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto *spinner = new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, loading);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(plainLabel(QStringLiteral("Loading terms…"), 11, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_content->addWidget(loading);

    auto *failed = new QWidget(m_content);
    failed->setObjectName(QStringLiteral("termsFailed"));
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(16, 16, 16, 16);
    failedColumn->setSpacing(8);
    auto *failedTitle = plainLabel(QStringLiteral("Could not load terms"), 12, failed, QFont::DemiBold);
    failedTitle->setStyleSheet(redText);
    failedColumn->addWidget(failedTitle);
    m_failedMessage = plainLabel(QString(), 11, failed);
    m_failedMessage->setObjectName(QStringLiteral("termsFailedMessage"));
    m_failedMessage->setStyleSheet(secondaryText);
    failedColumn->addWidget(m_failedMessage);
    auto *retry = new QPushButton(QStringLiteral("Retry"), failed);
    retry->setObjectName(QStringLiteral("termsRetryButton"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(retry, &QPushButton::clicked, this, [this] { load(); });
    failedColumn->addWidget(retry, 0, Qt::AlignLeft);
    failedColumn->addStretch(1);
    m_content->addWidget(failed);

    m_scroll = new QScrollArea(m_content);
    m_scroll->setObjectName(QStringLiteral("termsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Shown at all times, so the width left for the text, which fitContentHeight computes, does
    // not depend on whether the text needs scrolling.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; setWidget below gives it to the scroll area, which then owns it.
    m_text = new QWidget;
    m_textLayout = new QVBoxLayout(m_text);
    m_textLayout->setContentsMargins(16, 16, 16, 16);
    m_textLayout->setSpacing(12);
    m_scroll->setWidget(m_text);
    // The end check runs on scrolling, on a change of the scroll range and, through this filter,
    // on a resize or new layout of the text. The last matters for a text short enough to fit,
    // which is never scrolled but must still unlock the checkbox.
    m_text->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CommunityAnnotationTermsModal::checkEndVisible);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &CommunityAnnotationTermsModal::checkEndVisible);
    m_content->addWidget(m_scroll);
    column->addWidget(m_content);
    column->addWidget(divider(this));

    // Footer.
    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    footer->setSpacing(10);
    m_affirm = new QCheckBox(QStringLiteral("I have read the terms above and agree."), this);
    m_affirm->setObjectName(QStringLiteral("termsAffirm"));
    m_affirm->setFont(ui::TextStyle::sized(12));
    // Accept depends on the tick, so each toggle works the footer out again.
    connect(m_affirm, &QCheckBox::toggled, this, &CommunityAnnotationTermsModal::refreshFooter);
    footer->addWidget(m_affirm);
    m_error = plainLabel(QString(), 11, this);
    m_error->setObjectName(QStringLiteral("termsSubmitError"));
    m_error->setStyleSheet(redText);
    m_error->setWordWrap(true);
    footer->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    m_hint = plainLabel(QStringLiteral("Scroll to the bottom to enable the checkbox."), 10, this);
    m_hint->setObjectName(QStringLiteral("termsScrollHint"));
    m_hint->setStyleSheet(secondaryText);
    buttons->addWidget(m_hint);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("termsCancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_accept = new QPushButton(this);
    m_accept->setObjectName(QStringLiteral("termsAcceptButton"));
    m_accept->setText(QStringLiteral("Accept"));
    ui::styleProminentButton(m_accept);
    // The spinner lies inside the button at its left edge, so it can come and go without a change
    // to the button's text.
    auto *acceptRow = new QHBoxLayout(m_accept);
    acceptRow->setContentsMargins(6, 0, 0, 0);
    m_acceptSpinner = new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, m_accept);
    m_acceptSpinner->setFixedSize(10, 10);
    m_acceptSpinner->setColor(QColor(Qt::white));
    acceptRow->addWidget(m_acceptSpinner, 0, Qt::AlignVCenter);
    acceptRow->addStretch(1);
    connect(m_accept, &QPushButton::clicked, this, [this] { acceptTerms(); });
    buttons->addWidget(m_accept);
    footer->addLayout(buttons);
    column->addLayout(footer);

    m_content->setCurrentIndex(loadingPage);
    m_content->setFixedHeight(120);
    refreshFooter();
    refreshColors();
}

void CommunityAnnotationTermsModal::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The title's style sheet holds a colour resolved for one palette and has to be written again
    // for the next.
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

void CommunityAnnotationTermsModal::refreshColors()
{
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(ui::Color::brandNavy.resolved(this).name()));
}

CommunityAnnotationTermsModal::~CommunityAnnotationTermsModal() = default;

// Two line breaks in a row separate paragraphs. Four in a row, as between A and B in "A\n\n\n\nB",
// also leave an empty piece, which is dropped, so the result is A and B.
QStringList CommunityAnnotationTermsModal::paragraphs(const QString &body)
{
    QStringList out;
    for (const QString &piece : body.split(QStringLiteral("\n\n"))) {
        const QString trimmed = core::trimSpacesTabs(piece);
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

bool CommunityAnnotationTermsModal::affirmed() const { return m_affirm->isChecked(); }

// The scroll state is not asked for here: the user can tick only while the checkbox is enabled,
// which takes m_scrolledToEnd, and a new text removes the tick.
bool CommunityAnnotationTermsModal::canAccept() const
{
    return m_loadState.kind == LoadState::Kind::loaded && affirmed() && !m_isSubmitting;
}

void CommunityAnnotationTermsModal::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown. The flag lets only the first one load, so
    // showing it again keeps the text and the tick; Retry calls load directly.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

QCoro::Task<void> CommunityAnnotationTermsModal::load()
{
    // The token belongs to this run and is tested again after the wait, so that a cancelled run
    // does not write its result over a newer state.
    const core::CancelToken token = m_loadSlot.renew();
    QPointer<CommunityAnnotationTermsModal> self(this);
    // Shows the loading page before the request is sent, also when Retry or an update of the terms
    // calls again.
    setLoadState({});
    // The outcome is gathered in a local, since the dialog may no longer exist once the request
    // returns.
    LoadState next;
    try {
        const CommunityAnnotationsAPI::TermsResponse terms = co_await CommunityAnnotationsAPI::terms(m_client, token);
        next.kind = LoadState::Kind::loaded;
        next.version = terms.version;
        next.body = terms.body;
    } catch (const CloudClient::Unauthorized &) {
        next.kind = LoadState::Kind::failed;
        next.message = QStringLiteral("Session expired. Sign in and try again.");
    } catch (const std::exception &e) {
        // A cancelled request is no failure to show; it leaves the state as it is.
        if (core::isCancellation(e))
            co_return;
        next.kind = LoadState::Kind::failed;
        next.message = QStringLiteral("Network error — try again.");
    }
    // The result is dropped if the dialog was destroyed or this run was cancelled during the wait.
    if (!self || token.isCancelled())
        co_return;
    setLoadState(std::move(next));
}

// Takes the same path as a loaded answer, so the tick and the scroll state are reset here too.
void CommunityAnnotationTermsModal::showLoaded(QString version, QString body)
{
    LoadState state;
    state.kind = LoadState::Kind::loaded;
    state.version = std::move(version);
    state.body = std::move(body);
    setLoadState(std::move(state));
}

void CommunityAnnotationTermsModal::setLoadState(LoadState state)
{
    // Read before the state is moved away in the next line.
    const bool loaded = state.kind == LoadState::Kind::loaded;
    m_loadState = std::move(state);
    if (loaded) {
        // A new text: read it through and tick again.
        m_scrolledToEnd = false;
        m_affirm->setChecked(false);
        // takeAt hands over the layout item but not its widget, so both are deleted. The closing
        // stretch has no widget, and deleting null does nothing. The old end marker goes too and
        // is made again below.
        while (QLayoutItem *item = m_textLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString &paragraph : paragraphs(m_loadState.body)) {
            QLabel *label = plainLabel(paragraph, 12, m_text);
            label->setWordWrap(true);
            label->setObjectName(QStringLiteral("termsParagraph"));
            m_textLayout->addWidget(label);
        }
        // A line one pixel high right after the last paragraph, whose position tells
        // checkEndVisible where the text ends. It comes before the stretch, so spare height in a
        // tall view does not push it down.
        m_endMarker = new QWidget(m_text);
        m_endMarker->setObjectName(QStringLiteral("termsEndMarker"));
        m_endMarker->setFixedHeight(1);
        m_textLayout->addWidget(m_endMarker);
        m_textLayout->addStretch(1);
        // A text that replaces one already read would otherwise open at the old scroll position.
        m_scroll->verticalScrollBar()->setValue(0);
        m_content->setCurrentIndex(loadedPage);
        fitContentHeight();
    } else if (m_loadState.kind == LoadState::Kind::failed) {
        m_failedMessage->setText(m_loadState.message);
        m_content->setCurrentIndex(failedPage);
        // At least as high as the loading page, and higher when the message needs more room.
        m_content->setFixedHeight(qMax(120, m_content->widget(failedPage)->sizeHint().height()));
    } else {
        m_content->setCurrentIndex(loadingPage);
        m_content->setFixedHeight(120);
    }
    refreshFooter();
}

// The text area follows its content up to the largest height.
void CommunityAnnotationTermsModal::fitContentHeight()
{
    // Wrapped labels have a height only for a given width, so the width beside the scroll bar is
    // worked out first.
    const int width = sheetWidth - m_scroll->verticalScrollBar()->sizeHint().width();
    const int textHeight = m_textLayout->hasHeightForWidth() ? m_textLayout->totalHeightForWidth(width)
                                                             : m_text->sizeHint().height();
    // A text lower than contentMaxHeight gets exactly its own height; a higher one is held at that
    // limit and scrolls.
    m_content->setFixedHeight(qMin(contentMaxHeight, textHeight));
}

bool CommunityAnnotationTermsModal::eventFilter(QObject *watched, QEvent *event)
{
    // The layout places the text after this filter has seen the event.
    if (watched == m_text && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QMetaObject::invokeMethod(this, &CommunityAnnotationTermsModal::checkEndVisible, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void CommunityAnnotationTermsModal::checkEndVisible()
{
    // Once the end was reached it stays reached, even if the user scrolls back up; only a new text
    // in setLoadState resets it.
    if (m_scrolledToEnd || !m_endMarker || m_loadState.kind != LoadState::Kind::loaded)
        return;
    // Before the text is laid out every child sits at the top; measuring then
    // would unlock a long text at once.
    if (!m_scroll->isVisible() || m_textLayout->geometry() != m_text->rect() || m_text->width() <= 0)
        return;
    // The distance from the top of the visible part to the lower edge of the marker. QRect::bottom
    // is one less than that edge, hence the 1: a marker at y 899 ends at 900, and scrolled by 500
    // it gives 400.
    const int v = m_endMarker->geometry().bottom() + 1 - m_scroll->verticalScrollBar()->value();
    if (v <= endVisibleWithin) {
        m_scrolledToEnd = true;
        refreshFooter();
    }
}

QCoro::Task<void> CommunityAnnotationTermsModal::acceptTerms()
{
    if (m_loadState.kind != LoadState::Kind::loaded)
        co_return;
    // Set before the wait, so Accept cannot be pressed twice and Cancel is off while the request
    // runs.
    setSubmitting(true);
    setSubmitError(std::nullopt);
    QPointer<CommunityAnnotationTermsModal> self(this);
    // The acceptance outlives the sheet: it touches nothing of it once closed.
    const std::function<void()> onAccepted = m_onAccepted;
    // Copied before the wait, so that what is accepted is the version the user had on screen.
    const QString version = m_loadState.version;
    CloudClient &client = m_client;
    std::optional<QString> error;
    bool reload = false;
    try {
        co_await CommunityAnnotationsAPI::accept(version, client);
    } catch (const CloudClient::HTTPError &e) {
        // Status 409 is taken to mean that the terms have changed since they were loaded; it is
        // the one failure that fetches them again.
        reload = e.status == 409;
        error = reload ? QStringLiteral("Terms were updated. Please review the new copy.")
                       : QStringLiteral("Could not save acceptance. Try again.");
    } catch (const CloudClient::Unauthorized &) {
        error = QStringLiteral("Session expired. Sign in and try again.");
    } catch (const std::exception &) {
        error = QStringLiteral("Could not save acceptance. Try again.");
    }
    if (!error) {
        // The sheet closes before the callback runs. Either step may destroy the dialog, so the
        // pointer is tested again each time and the callback is called from its local copy. It
        // runs even if the sheet has gone meanwhile, because the acceptance was saved.
        if (self)
            self->done(QDialog::Accepted);
        if (onAccepted)
            onAccepted();
        if (self)
            self->setSubmitting(false);
        co_return;
    }
    if (!self)
        co_return;
    // Set before the reload and not cleared by it, so the user sees why the text is being
    // replaced.
    setSubmitError(error);
    if (reload) {
        // The submitting flag stays on until the new text is in. By then the tick is gone, so the
        // user has to read and agree again before Accept is enabled.
        co_await load();
        if (!self)
            co_return;
    }
    setSubmitting(false);
}

void CommunityAnnotationTermsModal::setSubmitting(bool submitting)
{
    m_isSubmitting = submitting;
    refreshFooter();
}

void CommunityAnnotationTermsModal::setSubmitError(std::optional<QString> error)
{
    m_submitError = std::move(error);
    refreshFooter();
}

// Everything here follows from the current flags, so it can be called at any time and in any
// order. Whoever changes one of them calls it afterwards.
void CommunityAnnotationTermsModal::refreshFooter()
{
    m_affirm->setEnabled(m_scrolledToEnd);
    // The hint explains the disabled checkbox, so it shows exactly while the end has not been
    // reached.
    m_hint->setVisible(!m_scrolledToEnd);
    m_error->setVisible(m_submitError.has_value());
    m_error->setText(m_submitError.value_or(QString()));
    m_cancel->setEnabled(!m_isSubmitting);
    m_accept->setEnabled(canAccept());
    m_acceptSpinner->setVisible(m_isSubmitting);
}
