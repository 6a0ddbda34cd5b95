/*
 * Builds the share dialog once in its constructor, then drives it from a few members: the grants,
 * the loading and submitting flags, the error texts and the set of users being revoked. Three
 * coroutines talk to SharingAPI and write those members; refreshList and refreshAddEnabled turn
 * them into what is on screen, so a changed member needs its refresh. A successful add ends in a
 * fresh load, while a revoke edits the local list. The dialog can be destroyed during a wait, so
 * each coroutine holds a QPointer to it and leaves once that is null.
 */
#include "samples/views/ShareSampleSheet.h"

#include "core/DateTime.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/ButtonStyles.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Sheet.h"
#include "ui/Symbols.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the three error texts below, so an expired login reads the same whether a load, an add
// or a revoke met it.
const QString sessionExpired = QStringLiteral("Session expired. Please log in again.");

// Takes the font by value, so the caller's family and other traits are kept while size and weight
// change. The size is in pixels, not points.
QFont sized(QFont f, int pixels, QFont::Weight weight = QFont::Normal)
{
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// The plain text format matters: by default QLabel guesses whether a text is rich, so a sample
// name such as "<b>x</b>" would be rendered as markup instead of shown letter by letter.
QLabel *plainLabel(const QString &text, int pixels, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(sized(label->font(), pixels, weight));
    return label;
}

// pick is kept in the callback and asked on each run, rather than resolved once to a fixed colour.
// It is given the application palette, not the label's own, because the label's WindowText is the
// very entry overwritten here.
void colour(QLabel *label, std::function<QColor(const QPalette &)> pick)
{
    ui::followAppearance(label, [label, pick] {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, pick(QGuiApplication::palette()));
        label->setPalette(pal);
    });
}

// A plain HLine frame is drawn in the WindowText colour, so the line is tinted by replacing that
// entry with the application's text colour at 12 percent opacity.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    ui::followAppearance(line, [line] {
        QPalette pal = line->palette();
        QColor c = QGuiApplication::palette().color(QPalette::WindowText);
        c.setAlphaF(0.12f);
        pal.setColor(QPalette::WindowText, c);
        line->setPalette(pal);
    });
    return line;
}

// Gives systemRed the palette-to-colour shape that colour() takes, so it can be passed by name
// just as ui::secondaryLabel is.
QColor red(const QPalette &p) { return ui::Color::systemRed.resolved(p); }

} // namespace

// Sends no request: the first load waits for showEvent. The target is copied, but the client is
// held by reference and must outlive the sheet as well as adds and revokes still under way.
ShareSampleSheet::ShareSampleSheet(const ShareTarget &target, CloudClient &client, QWidget *parent)
    : QDialog(parent), m_target(target), m_client(client)
{
    setObjectName(QStringLiteral("shareSampleSheet"));
    ui::makeSheet(this);
    // The name is joined on outside tr(), so only the fixed word is looked up for translation.
    setWindowTitle(tr("Share ") + target.sampleName);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar.
    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(16, 12, 16, 12);
    auto *title = plainLabel(tr("Share ") + target.sampleName, 15, QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("shareTitle"));
    colour(title, [](const QPalette &p) { return ui::Color::brandNavy.resolved(p); });
    titleBar->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(16, 16));
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    ui::followAppearance(close, [close] {
        close->setIcon(ui::Symbols::icon(QStringLiteral("xmark.circle.fill"),
                                         ui::secondaryLabel(QGuiApplication::palette())));
    });
    // This button rejects the dialog and Done accepts it. Neither takes back adds or revokes
    // already made.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleBar->addWidget(close);
    outer->addLayout(titleBar);
    outer->addWidget(divider(this));

    // Body.
    auto *body = new QWidget(this);
    body->setMinimumSize(minimumBody);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *notice = plainLabel(
        tr("Anyone added here can see this sample and every report generated on it — past and future."), 11,
        QFont::Normal, body);
    notice->setWordWrap(true);
    colour(notice, ui::secondaryLabel);
    column->addWidget(notice);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    m_email = new QLineEdit(body);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(tr("Recipient email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    inputRow->addWidget(m_email, 1);
    m_add = new QPushButton(tr("Add recipient"), body);
    m_add->setObjectName(QStringLiteral("addButton"));
    // A push button in a QDialog is auto-default unless told otherwise, and Return in the address
    // field would then press it besides emitting returnPressed. The same setting on Done keeps
    // Return from closing the sheet.
    m_add->setAutoDefault(false);
    ui::styleProminentButton(m_add);
    inputRow->addWidget(m_add);
    column->addLayout(inputRow);

    m_submitErrorLabel = plainLabel(QString(), 12, QFont::Normal, body);
    m_submitErrorLabel->setObjectName(QStringLiteral("submitError"));
    m_submitErrorLabel->setWordWrap(true);
    colour(m_submitErrorLabel, red);
    // A hidden widget takes no room in the layout, so the gap for a message opens only when
    // setSubmitError shows one.
    m_submitErrorLabel->hide();
    column->addWidget(m_submitErrorLabel);
    column->addWidget(divider(body));
    auto *heading = plainLabel(tr("Shared with"), 12, QFont::DemiBold, body);
    colour(heading, ui::secondaryLabel);
    column->addWidget(heading);

    // The list area: spinner, error, rows or the empty text.
    m_listArea = new QStackedWidget(body);
    m_listArea->setObjectName(QStringLiteral("listArea"));
    auto *spinnerPage = new QWidget(m_listArea);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->setContentsMargins(0, 8, 0, 0);
    spinnerLayout->addWidget(new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, spinnerPage), 0,
                             Qt::AlignHCenter);
    spinnerLayout->addStretch(1);
    // Pages are addressed by number: spinner 0, error 1, rows 2, empty text 3. The names in
    // listState and the setCurrentIndex calls in refreshList rely on this order of addWidget
    // calls.
    m_listArea->addWidget(spinnerPage);

    auto *errorPage = new QWidget(m_listArea);
    auto *errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    m_loadErrorLabel = plainLabel(QString(), 12, QFont::Normal, errorPage);
    m_loadErrorLabel->setObjectName(QStringLiteral("loadError"));
    m_loadErrorLabel->setWordWrap(true);
    colour(m_loadErrorLabel, red);
    errorLayout->addWidget(m_loadErrorLabel);
    errorLayout->addStretch(1);
    m_listArea->addWidget(errorPage);

    auto *scroll = new QScrollArea(m_listArea);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Needs no parent here, because setWidget below makes the scroll area its owner.
    m_rowsHost = new QWidget;
    m_rowsHost->setObjectName(QStringLiteral("shareRows"));
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch stays the last item for good. refreshList inserts rows ahead of it and spares
    // it when clearing, so a few rows sit at the top instead of spreading over the height.
    m_rows->addStretch(1);
    scroll->setWidget(m_rowsHost);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget switches autoFillBackground on for the widget it receives, so this has to come
    // after it or it would be undone.
    m_rowsHost->setAutoFillBackground(false);
    m_listArea->addWidget(scroll);

    auto *emptyPage = new QWidget(m_listArea);
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    auto *empty = plainLabel(tr("Not shared with anyone yet."), 12, QFont::Normal, emptyPage);
    empty->setObjectName(QStringLiteral("emptyShares"));
    colour(empty, ui::secondaryLabel);
    emptyLayout->addWidget(empty);
    emptyLayout->addStretch(1);
    m_listArea->addWidget(emptyPage);
    column->addWidget(m_listArea, 1);
    outer->addWidget(body, 1);

    // Footer.
    outer->addWidget(divider(this));
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 10, 16, 10);
    footer->addStretch(1);
    auto *done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAutoDefault(false);
    ui::styleProminentButton(done);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    outer->addLayout(footer);

    // textChanged also fires when the code clears the field, so the button is updated after a
    // successful add as well as on typing.
    connect(m_email, &QLineEdit::textChanged, this, &ShareSampleSheet::refreshAddEnabled);
    connect(m_email, &QLineEdit::returnPressed, this, &ShareSampleSheet::submit);
    connect(m_add, &QPushButton::clicked, this, &ShareSampleSheet::submit);
    // m_isLoadingShares starts as true, so refreshList picks the spinner page before any load has
    // begun.
    refreshAddEnabled();
    refreshList();
}

ShareSampleSheet::~ShareSampleSheet() = default;

// Rethrows the stored exception so that typed handlers can tell the kinds apart; error must not be
// null. The std::exception handler stands last, as an earlier one would also catch the types
// derived from it. Status 403 has its own sentence, while 500 gives "Couldn't load shares (server
// error 500).".
QString ShareSampleSheet::loadErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudClient::HTTPError &e) {
        if (e.status == 403)
            return QStringLiteral("You don't own this sample.");
        return QStringLiteral("Couldn't load shares (server error %1).").arg(e.status);
    } catch (const CloudClient::Unauthorized &) {
        return sessionExpired;
    } catch (const std::exception &e) {
        return QStringLiteral("Couldn't load shares: ") + core::errorDescription(e);
    }
}

// For an HTTP error the code in the answer's body decides, and the status number appears only when
// that code is none of the three known ones. As above, error must not be null.
QString ShareSampleSheet::addErrorText(const std::exception_ptr &error, const QString &sentAddress)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudClient::HTTPError &e) {
        const SharingAPI::ErrorCode code = SharingAPI::errorCode(e.body);
        // The address named by the server wins; the one that was sent fills in when the body
        // carries none.
        if (code.code == QLatin1String("no_such_user"))
            return QStringLiteral("No account for ") + code.email.value_or(sentAddress);
        if (code.code == QLatin1String("cannot_share_with_self"))
            return QStringLiteral("Can't share with yourself");
        if (code.code == QLatin1String("invalid_email"))
            return QStringLiteral("That doesn't look like a valid email address");
        return QStringLiteral("Failed to share (server error %1).").arg(e.status);
    } catch (const CloudClient::Unauthorized &) {
        return sessionExpired;
    } catch (const std::exception &e) {
        return QStringLiteral("Failed to share: ") + core::errorDescription(e);
    }
}

// No status is singled out here: a 403 reads "Failed to revoke (server error 403).".
QString ShareSampleSheet::revokeErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudClient::HTTPError &e) {
        return QStringLiteral("Failed to revoke (server error %1).").arg(e.status);
    } catch (const CloudClient::Unauthorized &) {
        return sessionExpired;
    } catch (const std::exception &e) {
        return QStringLiteral("Failed to revoke: ") + core::errorDescription(e);
    }
}

QString ShareSampleSheet::grantTimeText(const QString &grantedAt, const QDateTime &now)
{
    const auto date = core::parseInternetDateTime(grantedAt);
    return date ? core::abbreviatedRelativeTime(*date, now) : grantedAt;
}

// Gives null for a user without a button. Entries are replaced only when the rows are rebuilt, so
// they outlast a switch to the spinner, error or empty page.
QPushButton *ShareSampleSheet::revokeButton(const QUuid &userId) const { return m_revokeButtons.value(userId); }

QString ShareSampleSheet::listState() const
{
    // Same order as the pages were added, so index 2 gives "list". A new page needs its name at
    // the matching place.
    static const char *const names[] = {"spinner", "error", "list", "empty"};
    return QString::fromLatin1(names[m_listArea->currentIndex()]);
}

void ShareSampleSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again, and the flag limits this to one
    // load. The returned task can be dropped, since a QCoro task starts at once and runs on
    // without its handle.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

// Puts up the spinner, fetches the grants and then shows either them or an error. A load whose
// token was cancelled leaves the members as they are, the loading flag included.
QCoro::Task<void> ShareSampleSheet::load()
{
    const core::CancelToken token = m_loadTask.renew();
    QPointer<ShareSampleSheet> self(this);
    m_isLoadingShares = true;
    m_loadError.reset();
    refreshList();
    refreshAddEnabled();
    // The outcome goes into locals of the coroutine frame first, so nothing of the sheet is
    // written until the check after the wait has passed.
    std::exception_ptr failure;
    QList<ShareGrant> result;
    try {
        result = co_await SharingAPI::list(m_target.sampleId, m_client, token);
    } catch (const core::Cancelled &) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The request may have ended normally although its token was cancelled meanwhile, so the token
    // is asked here too, not just the Cancelled handler relied on.
    if (token.isCancelled() || !self)
        co_return;
    // A failure keeps the earlier grants in m_shares, but refreshList looks at the error first and
    // shows that page.
    if (failure)
        m_loadError = loadErrorText(failure);
    else
        m_shares = result;
    m_isLoadingShares = false;
    refreshList();
    refreshAddEnabled();
}

void ShareSampleSheet::submit()
{
    const QString address = m_email->text().trimmed(); // spaces, tabs and line breaks
    // Return reaches this even while the Add button is disabled, so both conditions have to be
    // tested here as well.
    if (address.isEmpty() || m_isSubmitting)
        return;
    // Raised before the request starts, so a second Return during the wait is turned away above.
    setIsSubmitting(true);
    setSubmitError(std::nullopt);
    runAdd(address);
}

// The address is taken by value because submit's local is gone once the coroutine has suspended,
// whereas a value parameter lives in the coroutine's frame.
QCoro::Task<void> ShareSampleSheet::runAdd(QString address)
{
    QPointer<ShareSampleSheet> self(this);
    // The client and the id are taken out of the sheet before the wait, so the request leans on
    // nothing the sheet owns.
    CloudClient &client = m_client;
    const QUuid sampleId = m_target.sampleId;
    std::exception_ptr failure;
    try {
        // Not tied to the sheet: the grant completes even if it closes.
        co_await SharingAPI::grant(sampleId, address, client);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The typed address stays in the field after a failure, ready to be corrected and sent again;
    // only a success clears it.
    if (failure) {
        setSubmitError(addErrorText(failure, address));
        setIsSubmitting(false);
        co_return;
    }
    m_email->clear();
    // The submitting flag stays up through the reload, so the next add has to wait for it. If the
    // reload fails, that shows on the error page and not as a failed add.
    co_await load();
    // The reload was a second wait in which the sheet may have gone, so the first check no longer
    // counts.
    if (!self)
        co_return;
    setIsSubmitting(false);
}

// The id sits in m_revoking while the request is out. That makes the button's handler refuse
// another press and makes refreshList build the button disabled.
QCoro::Task<void> ShareSampleSheet::runRevoke(QUuid userId)
{
    QPointer<ShareSampleSheet> self(this);
    CloudClient &client = m_client;
    const QUuid sampleId = m_target.sampleId;
    m_revoking.insert(userId);
    if (QPushButton *b = m_revokeButtons.value(userId))
        b->setEnabled(false);
    std::exception_ptr failure;
    try {
        co_await SharingAPI::revoke(sampleId, userId, client);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_revoking.remove(userId);
    if (failure) {
        setSubmitError(revokeErrorText(failure));
        // Looked up again rather than kept from before the wait: a reload in between rebuilds the
        // rows and deletes the old button.
        if (QPushButton *b = m_revokeButtons.value(userId))
            b->setEnabled(true);
        co_return;
    }
    // The grant is dropped locally without asking the server for the list again. When it was the
    // last one, refreshList turns to the empty text.
    m_shares.removeIf([&](const ShareGrant &g) { return g.userId == userId; });
    refreshList();
}

void ShareSampleSheet::setIsSubmitting(bool submitting)
{
    m_isSubmitting = submitting;
    refreshAddEnabled();
}

// Adds and revokes share this one label, so a later message replaces an earlier one. No value
// empties and hides it.
void ShareSampleSheet::setSubmitError(std::optional<QString> message)
{
    m_submitError = std::move(message);
    m_submitErrorLabel->setText(m_submitError.value_or(QString()));
    m_submitErrorLabel->setVisible(m_submitError.has_value());
}

// Both the submitting flag and the field's text count, so this has to run after either changes. A
// field of only spaces or tabs counts as empty.
void ShareSampleSheet::refreshAddEnabled()
{
    m_add->setEnabled(!m_isSubmitting && !core::trimSpacesTabs(m_email->text()).isEmpty());
}

// Loading goes before an error, an error before the empty text, and that before the rows. The
// first three return early, so rows built earlier stay in place behind the other page.
void ShareSampleSheet::refreshList()
{
    if (m_isLoadingShares) {
        m_listArea->setCurrentIndex(0);
        return;
    }
    if (m_loadError) {
        m_loadErrorLabel->setText(*m_loadError);
        m_listArea->setCurrentIndex(1);
        return;
    }
    if (m_shares.isEmpty()) {
        m_listArea->setCurrentIndex(3);
        return;
    }
    // The rows are few: made again whenever the grants change.
    while (m_rows->count() > 1) {
        // Two grants make five items: row, divider, row, divider, stretch. The loop takes index 0
        // four times and stops at the stretch. takeAt only detaches the item, so the widget and
        // the item are each deleted.
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    // The buttons were deleted with their rows, so their pointers are dropped before anything can
    // look one up.
    m_revokeButtons.clear();
    // Counts rows and dividers together: the first grant goes to 0 and 1, the second to 2 and 3,
    // and the stretch is pushed along to the end.
    int at = 0;
    for (const ShareGrant &grant : m_shares) {
        auto *row = new QWidget(m_rowsHost);
        row->setObjectName(QStringLiteral("shareRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 8, 0, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *email = plainLabel(grant.email, 13, QFont::Normal, row);
        email->setObjectName(QStringLiteral("shareEmail"));
        texts->addWidget(email);
        auto *time = plainLabel(grantTimeText(grant.grantedAt), 11, QFont::Normal, row);
        time->setObjectName(QStringLiteral("shareTime"));
        colour(time, ui::secondaryLabel);
        texts->addWidget(time);
        h->addLayout(texts, 1);
        auto *revoke = new QPushButton(tr("Revoke"), row);
        revoke->setObjectName(QStringLiteral("revokeButton"));
        revoke->setAutoDefault(false);
        revoke->setFlat(true);
        revoke->setCursor(Qt::ArrowCursor);
        // The colour is written into the style sheet as text and cannot follow the palette by
        // itself, so the whole sheet is composed again on each run. Disabled text uses the same
        // red at 40 percent.
        ui::followAppearance(revoke, [revoke] {
            const QColor c = ui::Color::systemRed.resolved(QGuiApplication::palette());
            revoke->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                                                 " font-size: 12px; font-weight: 600; padding: 2px 4px; }"
                                                 "QPushButton:disabled { color: rgba(%2,%3,%4,0.4); }")
                                      .arg(c.name())
                                      .arg(c.red())
                                      .arg(c.green())
                                      .arg(c.blue()));
        });
        // An add's reload can rebuild the rows while a revoke is still out; the new button then
        // starts disabled like the one it replaces.
        revoke->setEnabled(!m_revoking.contains(grant.userId));
        // Copied for the handler, because grant refers into m_shares, which later loads and
        // revokes change.
        const QUuid userId = grant.userId;
        connect(revoke, &QPushButton::clicked, this, [this, userId] {
            if (!m_revoking.contains(userId))
                runRevoke(userId);
        });
        m_revokeButtons.insert(grant.userId, revoke);
        h->addWidget(revoke, 0, Qt::AlignVCenter);
        m_rows->insertWidget(at++, row);
        m_rows->insertWidget(at++, divider(m_rowsHost));
    }
    m_listArea->setCurrentIndex(2);
}
