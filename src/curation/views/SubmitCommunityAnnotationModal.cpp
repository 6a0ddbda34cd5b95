/*
 * Runs the sheet that sends one variant's annotation to the shared community database. The
 * constructor builds the form, the first show starts the vocabulary load, and edits flow through
 * refreshVocabulary() and refresh(), which derive what is shown from the fields and the load and
 * submission states. submit() sends the label with either a vocabulary entry or free text; on
 * success it closes the sheet and hands the stored submission to the callback, and when terms are
 * still to be accepted it opens a second sheet that calls submit() again. Both requests are
 * coroutines, so after each wait they check that the sheet still exists before touching it.
 */
#include "curation/views/SubmitCommunityAnnotationModal.h"

#include "app/AppState.h"
#include "cloud/CloudClient.h"
#include "core/Errors.h"
#include "core/Graphemes.h"
#include "curation/CommunityAnnotationsAPI.h"
#include "curation/views/CommunityAnnotationTermsModal.h"
#include "curation/views/SheetParts.h"
#include "ui/ActivitySpinner.h"
#include "ui/ButtonStyles.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QVBoxLayout>

using sheetparts::divider;
using sheetparts::plainLabel;
using sheetparts::redText;
using sheetparts::secondaryText;

namespace {

// These values index m_typePages, and setTumorTypesLoad() loops over exactly three pages, so a new
// page needs a change there too.
enum TumorTypePage { loadingPage, failedPage, loadedPage };

QFont monospaced(int pixels)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels);
    return f;
}

} // namespace

// Keeps two parallel lists: lowered[i] is the search form of entries[i]. exactMatch() and
// suggestions() search the first and answer from the second, so both must keep the same length and
// order.
SubmitCommunityAnnotationModal::Vocabulary SubmitCommunityAnnotationModal::Vocabulary::of(QStringList entries)
{
    Vocabulary v;
    v.lowered.reserve(entries.size());
    // The default mapping, never the locale's ("I" stays "i" under a Turkish locale).
    for (const QString &entry : entries)
        v.lowered << entry.toLower();
    // The move comes last because the loop above still reads the list.
    v.entries = std::move(entries);
    return v;
}

// The client is held by reference, so it has to outlive the sheet and its requests. The breakpoint
// and class texts are only shown in the form; submit() sends the sample id and variant key
// instead.
SubmitCommunityAnnotationModal::SubmitCommunityAnnotationModal(QUuid sampleId, QString variantKey,
                                                               QString breakpointDescription, QString svClassLabel,
                                                               OnSubmitted onSubmitted, AppState *appState,
                                                               CloudClient &client, QWidget *parent)
    : QDialog(parent), m_sampleId(sampleId), m_variantKey(std::move(variantKey)),
      m_onSubmitted(std::move(onSubmitted)), m_appState(appState), m_client(client)
{
    setObjectName(QStringLiteral("submitCommunityAnnotation"));
    auto *column = new QVBoxLayout(this);
    m_title = sheetparts::begin(this, column, sheetWidth, QStringLiteral("Share this annotation"), QStringLiteral("Close without submitting"),
                                QStringLiteral("submitCloseButton"));

    // The form.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("submitForm"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet takes its size from its layout's hint, so the scroll area carries the sheet's
    // width. The height is set by fitFormHeight().
    scroll->setFixedWidth(sheetWidth);
    auto *form = new QWidget;
    auto *blocks = new QVBoxLayout(form);
    blocks->setContentsMargins(16, 16, 16, 16);
    blocks->setSpacing(14);
    // Remembers each caption so that refreshColors() can recolour it when the palette changes.
    auto caption = [this](const QString &text, QWidget *parent) {
        QLabel *label = plainLabel(text, 11, parent, QFont::DemiBold);
        m_captions << label;
        return label;
    };

    QLabel *intro = plainLabel(QStringLiteral("You're adding this annotation to Kestrine's shared community annotation "
                                              "database. Other Kestrine users viewing samples with structurally similar "
                                              "SVs will see it alongside curated references like Mitelman."),
                               11, form);
    intro->setWordWrap(true);
    intro->setStyleSheet(secondaryText);
    blocks->addWidget(intro);

    auto *labelBlock = new QVBoxLayout;
    labelBlock->setSpacing(3);
    labelBlock->addWidget(caption(QStringLiteral("Short label"), form));
    m_label = new QLineEdit(form);
    m_label->setObjectName(QStringLiteral("shortLabelField"));
    m_label->setFont(ui::TextStyle::sized(12));
    m_label->setPlaceholderText(QStringLiteral("e.g. BCR-ABL1 fusion, atypical breakpoints"));
    // textEdited reports the user's edits but not setText(), so the setText() inside keepLeading()
    // does not call it again. textChanged reports both, which keeps the counter and the Submit
    // button right after a cut.
    connect(m_label, &QLineEdit::textEdited, this, [this](const QString &text) { keepLeading(m_label, text); });
    connect(m_label, &QLineEdit::textChanged, this, &SubmitCommunityAnnotationModal::refresh);
    labelBlock->addWidget(m_label);
    auto *limitRow = new QHBoxLayout;
    QLabel *limit = plainLabel(QStringLiteral("Up to %1 characters.").arg(textLimit), 9, form);
    limit->setStyleSheet(secondaryText);
    limitRow->addWidget(limit);
    limitRow->addStretch(1);
    m_counter = new QLabel(form);
    m_counter->setObjectName(QStringLiteral("shortLabelCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setFont(monospaced(9)); // digits of equal width
    m_counter->setStyleSheet(secondaryText);
    limitRow->addWidget(m_counter);
    labelBlock->addLayout(limitRow);
    blocks->addLayout(labelBlock);

    auto *typeBlock = new QVBoxLayout;
    typeBlock->setSpacing(3);
    typeBlock->addWidget(caption(QStringLiteral("Disease / tumor type"), form));
    // One of three rows by the vocabulary's load; only the shown one takes room.
    m_tumorType = new QWidget(form);
    auto *typeRows = new QVBoxLayout(m_tumorType);
    typeRows->setContentsMargins(0, 0, 0, 0);
    auto *loading = new QWidget(m_tumorType);
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(6);
    auto *spinner = new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, loading);
    spinner->setFixedSize(10, 10);
    loadingRow->addWidget(spinner);
    QLabel *loadingText = plainLabel(QStringLiteral("Loading vocabulary…"), 11, loading);
    loadingText->setStyleSheet(secondaryText);
    loadingRow->addWidget(loadingText);
    loadingRow->addStretch(1);
    typeRows->addWidget(loading);
    m_typePages[loadingPage] = loading;
    auto *failed = new QWidget(m_tumorType);
    failed->setObjectName(QStringLiteral("vocabularyFailed"));
    auto *failedRow = new QHBoxLayout(failed);
    failedRow->setContentsMargins(0, 0, 0, 0);
    failedRow->setSpacing(6);
    QLabel *failedText = plainLabel(QStringLiteral("Could not load vocabulary."), 11, failed);
    failedText->setStyleSheet(redText);
    failedRow->addWidget(failedText);
    auto *retry = new QPushButton(QStringLiteral("Retry"), failed);
    retry->setObjectName(QStringLiteral("vocabularyRetryButton"));
    retry->setFont(ui::TextStyle::sized(10));
    connect(retry, &QPushButton::clicked, this, [this] { loadTumorTypes(); });
    failedRow->addWidget(retry);
    failedRow->addStretch(1);
    typeRows->addWidget(failed);
    m_typePages[failedPage] = failed;
    auto *picker = new QWidget(m_tumorType);
    auto *pickerColumn = new QVBoxLayout(picker);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(4);
    m_query = new QLineEdit(picker);
    m_query->setObjectName(QStringLiteral("tumorTypeField"));
    m_query->setFont(ui::TextStyle::sized(12));
    m_query->setPlaceholderText(QStringLiteral("Type to search — e.g. \"lymp\" for Lymphoma matches"));
    // Only typed or pasted text is cut to the limit. A pick from the list below arrives through
    // setText(), which does not raise textEdited, so a long vocabulary entry stays whole and still
    // matches exactly.
    connect(m_query, &QLineEdit::textEdited, this, [this](const QString &text) { keepLeading(m_query, text); });
    connect(m_query, &QLineEdit::textChanged, this, &SubmitCommunityAnnotationModal::refreshVocabulary);
    pickerColumn->addWidget(m_query);
    m_suggestionModel = new QStringListModel(this);
    // Clicking a row puts its text in the query field; the resulting textChanged runs
    // refreshVocabulary(), which finds an exact match and hides the list.
    m_suggestionList = new QListView(picker);
    m_suggestionList->setObjectName(QStringLiteral("tumorTypeSuggestions"));
    m_suggestionList->setModel(m_suggestionModel);
    m_suggestionList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Equal row heights let refreshVocabulary() work out the list's height from row 0 alone.
    m_suggestionList->setUniformItemSizes(true);
    m_suggestionList->setFont(ui::TextStyle::sized(11));
    m_suggestionList->setMaximumHeight(suggestionsMaxHeight);
    m_suggestionList->setStyleSheet(QStringLiteral("QListView { border: 1px solid rgba(128,128,128,0.3); border-radius: 4px;"
                                                   " background: rgba(128,128,128,0.04); }"
                                                   "QListView::item { padding: 4px 6px; }"));
    // A pick is the entry exactly as the vocabulary writes it, uncut.
    connect(m_suggestionList, &QListView::clicked, this,
            [this](const QModelIndex &index) { m_query->setText(index.data().toString()); });
    pickerColumn->addWidget(m_suggestionList);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    m_statusIcon = new QLabel(picker);
    statusRow->addWidget(m_statusIcon);
    m_status = plainLabel(QString(), 9, picker);
    m_status->setObjectName(QStringLiteral("tumorTypeStatus"));
    m_status->setStyleSheet(secondaryText);
    statusRow->addWidget(m_status, 1);
    pickerColumn->addLayout(statusRow);
    typeRows->addWidget(picker);
    m_typePages[loadedPage] = picker;
    typeBlock->addWidget(m_tumorType);
    blocks->addLayout(typeBlock);

    auto *provenance = new QVBoxLayout;
    provenance->setSpacing(6);
    provenance->addWidget(caption(QStringLiteral("Will be stored with the annotation"), form));
    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(3);
    // Returns the value label so that a row whose text changes later, such as the author's, can be
    // kept and updated.
    auto addRow = [&](int r, const QString &name, const QString &value) {
        QLabel *key = plainLabel(name, 10, form);
        key->setFont(monospaced(10));
        key->setStyleSheet(secondaryText);
        key->setFixedWidth(92);
        QLabel *text = plainLabel(value, 10, form);
        text->setFont(monospaced(10));
        text->setWordWrap(true);
        rows->addWidget(key, r, 0, Qt::AlignTop | Qt::AlignLeft);
        rows->addWidget(text, r, 1, Qt::AlignTop);
        return text;
    };
    addRow(0, QStringLiteral("Breakpoints"), breakpointDescription);
    addRow(1, QStringLiteral("SV class"), svClassLabel);
    // Starts empty; refresh() fills it from the current profile.
    m_author = addRow(2, QStringLiteral("Author"), QString());
    m_author->setObjectName(QStringLiteral("authorLine"));
    addRow(3, QStringLiteral("Timestamp"), QStringLiteral("Set to now on submit"));
    rows->setColumnStretch(1, 1);
    provenance->addLayout(rows);
    blocks->addLayout(provenance);

    auto *consentBlock = new QVBoxLayout;
    consentBlock->setSpacing(4);
    m_consent = new QCheckBox(QStringLiteral("Let other users see my name, email, and affiliation on this annotation."),
                              form);
    m_consent->setObjectName(QStringLiteral("shareConsent"));
    m_consent->setFont(ui::TextStyle::sized(12));
    // The two consent notes differ in length and may wrap to a different number of lines, so the
    // form is measured again after refresh() has swapped the text.
    connect(m_consent, &QCheckBox::toggled, this, [this] {
        refresh();
        fitFormHeight();
    });
    consentBlock->addWidget(m_consent);
    m_consentNote = plainLabel(QString(), 10, form);
    m_consentNote->setObjectName(QStringLiteral("consentNote"));
    m_consentNote->setWordWrap(true);
    m_consentNote->setStyleSheet(secondaryText);
    consentBlock->addWidget(m_consentNote);
    blocks->addLayout(consentBlock);
    blocks->addStretch(1);
    scroll->setWidget(form);
    m_scroll = scroll;
    m_form = form;
    column->addWidget(scroll);
    column->addWidget(divider(this));

    // The footer.
    auto *footer = new QVBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    footer->setSpacing(6);
    m_error = plainLabel(QString(), 11, this);
    m_error->setObjectName(QStringLiteral("submitError"));
    m_error->setStyleSheet(redText);
    m_error->setWordWrap(true);
    footer->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    QLabel *retract = plainLabel(QStringLiteral("You can retract this annotation at any time from the Editor Panel."), 10,
                                 this);
    retract->setStyleSheet(secondaryText);
    buttons->addWidget(retract);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("submitCancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_submit = new QPushButton(QStringLiteral("Submit"), this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    ui::styleProminentButton(m_submit);
    // A layout inside the button places the spinner at its left edge, over the button's own face,
    // without a separate widget beside it.
    auto *submitRow = new QHBoxLayout(m_submit);
    submitRow->setContentsMargins(6, 0, 0, 0);
    m_submitSpinner = new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, m_submit);
    m_submitSpinner->setFixedSize(10, 10);
    m_submitSpinner->setColor(QColor(Qt::white));
    submitRow->addWidget(m_submitSpinner, 0, Qt::AlignVCenter);
    submitRow->addStretch(1);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(m_submit);
    footer->addLayout(buttons);
    column->addLayout(footer);

    // The profile may arrive or change while the sheet is open, and the author line has to follow
    // it.
    if (m_appState)
        connect(m_appState, &AppState::userProfileChanged, this, &SubmitCommunityAnnotationModal::refresh);
    // Has to come after all the widgets are built: it runs refreshVocabulary(), fitFormHeight()
    // and refresh(), which use the status row, the form, the footer and the author line. It only
    // shows the loading row; the request itself starts in showEvent().
    setTumorTypesLoad(TumorTypesLoad::loading);
    refreshColors();
    refresh();
}

SubmitCommunityAnnotationModal::~SubmitCommunityAnnotationModal() = default;

// Out of line: the terms sheet's type is complete only here.
CommunityAnnotationTermsModal *SubmitCommunityAnnotationModal::termsSheet() const { return m_terms; }

// Compares the trimmed, lowercased query with whole entries and returns the entry in the
// vocabulary's own spelling, so " lymphoma " yields "Lymphoma" if that is listed. If two entries
// differ only in case, the first one wins. An empty query matches nothing.
std::optional<QString> SubmitCommunityAnnotationModal::exactMatch(const Vocabulary &vocabulary, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return std::nullopt;
    const qsizetype i = vocabulary.lowered.indexOf(q);
    if (i < 0)
        return std::nullopt;
    return vocabulary.entries[i];
}

// Entries that start with the query come before those that merely contain it, each group in
// vocabulary order. With "Acute lymphoma" and "Lymphoma" listed in that order, "lymp" gives
// "Lymphoma", then "Acute lymphoma". An empty query gives no suggestions rather than the whole
// vocabulary, although every string starts with an empty one.
QStringList SubmitCommunityAnnotationModal::suggestions(const Vocabulary &vocabulary, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return {};
    QStringList starting, containing;
    for (qsizetype i = 0; i < vocabulary.lowered.size(); ++i) {
        const QString &lower = vocabulary.lowered[i];
        if (lower.startsWith(q))
            starting << vocabulary.entries[i];
        else if (lower.contains(q))
            containing << vocabulary.entries[i];
    }
    return starting + containing;
}

// Joins name, email and, if it is not empty, affiliation. Without a profile the result is absent
// and refresh() shows its "not signed in" text.
std::optional<QString> SubmitCommunityAnnotationModal::authorLine(const std::optional<UserProfile> &profile)
{
    if (!profile)
        return std::nullopt;
    QStringList parts{profile->displayName(), profile->email};
    if (profile->affiliation && !profile->affiliation->isEmpty())
        parts << *profile->affiliation;
    return parts.join(QStringLiteral(" · "));
}

// Takes the message from an error body of the form {"detail": "text"}. A body that is missing, is
// not a JSON object, or has a detail of another type gives no message, and submit() then falls
// back to the status code.
std::optional<QString> SubmitCommunityAnnotationModal::detailMessage(const std::optional<QString> &body)
{
    if (!body)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(body->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
    if (!detail.isString())
        return std::nullopt;
    return detail.toString();
}

// Exactly one half of the result is set: the vocabulary entry on an exact match, otherwise the
// trimmed text as free text. Until the vocabulary is loaded, any non-empty text counts as free
// text. Empty text gives no result, which keeps Submit disabled.
std::optional<SubmitCommunityAnnotationModal::Resolution> SubmitCommunityAnnotationModal::resolvedTumorType() const
{
    const QString q = m_query->text().trimmed();
    if (q.isEmpty())
        return std::nullopt;
    if (m_tumorTypesLoad == TumorTypesLoad::loaded)
        if (std::optional<QString> entry = exactMatch(m_vocabulary, q))
            return Resolution{entry, std::nullopt};
    return Resolution{std::nullopt, q};
}

// Text of spaces alone does not count as a label. Consent is optional, so the check box does not
// hold the button back.
bool SubmitCommunityAnnotationModal::canSubmit() const
{
    return !m_isSubmitting && !m_label->text().trimmed().isEmpty() && resolvedTumorType().has_value();
}

QString SubmitCommunityAnnotationModal::statusText() const { return m_status->text(); }

// Cuts the end of the text, not the part just typed. If the limit were 5, typing X into "abcdef"
// after "ab" would leave "abXcd" with the cursor still after X.
void SubmitCommunityAnnotationModal::keepLeading(QLineEdit *field, const QString &text)
{
    if (core::graphemeCount(text) <= textLimit)
        return;
    // Read before setText(), which moves the cursor to the end. The limit counts graphemes but
    // cursor positions count UTF-16 units, so the clamp below uses the kept string's size and not
    // the limit.
    const int cursor = field->cursorPosition();
    const QString kept = core::leadingGraphemes(text, textLimit);
    field->setText(kept);
    field->setCursorPosition(qMin(cursor, int(kept.size())));
}

// A dialog can be shown more than once, so the flag limits this automatic load to the first time;
// later loads come from Retry.
void SubmitCommunityAnnotationModal::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitFormHeight();
    if (!m_loadStarted) {
        m_loadStarted = true;
        loadTumorTypes();
    }
}

void SubmitCommunityAnnotationModal::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

// Loads the vocabulary and switches the tumor type rows by the outcome. Both the first show and
// Retry come through here, and each run takes its own token from the slot.
QCoro::Task<void> SubmitCommunityAnnotationModal::loadTumorTypes()
{
    const core::CancelToken token = m_loadSlot.renew();
    // The sheet may be destroyed during the wait. This pointer and the token live in the
    // coroutine's frame, so they can still be read afterwards when the members cannot.
    QPointer<SubmitCommunityAnnotationModal> self(this);
    setTumorTypesLoad(TumorTypesLoad::loading);
    std::optional<QStringList> entries;
    // A failure is not told apart by kind: entries stays empty, and the failed row with its Retry
    // button appears below.
    try {
        entries = co_await CommunityAnnotationsAPI::tumorTypes(m_client, token);
    } catch (const std::exception &) {
    }
    // A cancelled run must leave the state alone, since a newer load may already have set it.
    if (!self || token.isCancelled())
        co_return;
    if (entries) {
        // The vocabulary is stored before the state changes, because setTumorTypesLoad() searches
        // it at once for the text in the field.
        m_vocabulary = Vocabulary::of(std::move(*entries));
        setTumorTypesLoad(TumorTypesLoad::loaded);
    } else {
        setTumorTypesLoad(TumorTypesLoad::failed);
    }
}

// The one place that changes the load state, so the visible row, the suggestions and the Submit
// button stay in step with it.
void SubmitCommunityAnnotationModal::setTumorTypesLoad(TumorTypesLoad load)
{
    m_tumorTypesLoad = load;
    const int shown = load == TumorTypesLoad::loading ? loadingPage
                      : load == TumorTypesLoad::failed ? failedPage
                                                       : loadedPage;
    for (int i = 0; i < 3; ++i)
        m_typePages[i]->setVisible(i == shown);
    refreshVocabulary();
}

// Sends the form as it stands and deals with the answer. What is needed after the wait is held in
// locals, because the header's close button still works during a submission and the sheet may be
// gone by then.
QCoro::Task<void> SubmitCommunityAnnotationModal::submit()
{
    const std::optional<Resolution> resolution = resolvedTumorType();
    // The button is disabled in this case, but the repeat after the terms are accepted calls
    // submit() directly and does not pass canSubmit().
    if (!resolution) {
        m_submitError = QStringLiteral("Pick a tumor type or type one under Other.");
        refresh();
        co_return;
    }
    // Set and shown before the wait, so that the disabled button cannot start a second submission
    // while this one runs.
    m_isSubmitting = true;
    m_submitError.reset();
    refresh();
    QPointer<SubmitCommunityAnnotationModal> self(this);
    // A submission outlives the sheet: it touches nothing of it once closed.
    const OnSubmitted onSubmitted = m_onSubmitted;
    CloudClient &client = m_client;
    std::optional<QString> error;
    bool needsTerms = false;
    // Filled before the wait so that the callback gets what was sent, not what the fields hold
    // later. Its tumor type is whichever half of the resolution is set; the request passes the
    // halves separately so that an entry and free text stay distinct.
    Submitted submitted;
    submitted.shortLabel = m_label->text().trimmed();
    submitted.tumorType = resolution->tumorType ? resolution->tumorType : resolution->tumorTypeOther;
    try {
        const CommunityAnnotationsAPI::SubmitResponse answer = co_await CommunityAnnotationsAPI::submit(
            m_sampleId, m_variantKey, submitted.shortLabel, resolution->tumorType, resolution->tumorTypeOther,
            m_consent->isChecked(), client);
        submitted.id = answer.id;
    } catch (const CloudClient::HTTPError &e) {
        // Status 428 is not shown as an error; it leads to the terms sheet below. For other
        // statuses than these two the server's own message is preferred: a 500 with {"detail":
        // "Busy"} shows "Busy", and one without a usable detail shows "Submit failed (HTTP 500)."
        if (e.status == 404)
            error = QStringLiteral("You don't have edit permission on this sample. Only the sample owner or someone "
                                   "with an explicit access grant can contribute community annotations. Ask the owner "
                                   "to grant you access, then try again.");
        else if (e.status == 428)
            needsTerms = true;
        else
            error = detailMessage(e.body).value_or(QStringLiteral("Submit failed (HTTP %1).").arg(e.status));
    } catch (const CloudClient::Unauthorized &) {
        error = QStringLiteral("Session expired. Sign in and try again.");
    } catch (const std::exception &) {
        error = QStringLiteral("Submit failed. Try again.");
    }
    // The annotation is stored at this point, so the callback runs even if the sheet has been
    // closed. The pointer is tested again after done() and the callback, as either may lead to the
    // sheet's destruction.
    if (!error && !needsTerms) {
        if (self)
            self->done(QDialog::Accepted);
        if (onSubmitted)
            onSubmitted(submitted);
        if (self) {
            // A sheet that still exists is returned to its idle state, so its buttons work if it
            // is shown again.
            self->m_isSubmitting = false;
            self->refresh();
        }
        co_return;
    }
    // With the sheet gone there is nowhere to show an error or ask for the terms, so the result is
    // dropped.
    if (!self)
        co_return;
    // Stays empty when only the terms are missing, so no error text appears behind the terms
    // sheet. The flag is cleared before that sheet opens, since the repeated submit() starts from
    // the idle state.
    m_submitError = error;
    m_isSubmitting = false;
    refresh();
    if (needsTerms) {
        // The entries go again, as they stand then, once the terms are accepted.
        auto *terms = new CommunityAnnotationTermsModal(
            [self] {
                if (self)
                    self->submit();
            },
            client, this);
        terms->setAttribute(Qt::WA_DeleteOnClose);
        m_terms = terms;
        // open() returns at once, so this run ends here. Accepting the terms starts a fresh
        // submit() that reads the fields again, and does nothing if this sheet has gone in the
        // meantime.
        terms->open();
    }
}

// Sorts the query into four cases: empty, exact match, partial matches, or none. The list, icon
// and status text all follow from exact and found. Neither is set until the vocabulary is loaded.
void SubmitCommunityAnnotationModal::refreshVocabulary()
{
    const QString q = m_query->text().trimmed();
    const bool loaded = m_tumorTypesLoad == TumorTypesLoad::loaded;
    const std::optional<QString> exact = loaded ? exactMatch(m_vocabulary, q) : std::nullopt;
    const QStringList found = loaded && !exact ? suggestions(m_vocabulary, q) : QStringList();
    // Setting the list resets the model, which loses the scroll position and selection, so an
    // unchanged result is left alone.
    if (m_suggestionModel->stringList() != found)
        m_suggestionModel->setStringList(found);
    m_suggestionList->setVisible(!q.isEmpty() && !exact && !found.isEmpty());
    // Follows the model update because the height is taken from row 0. Each row counts one pixel
    // more than its hint, plus 4 for the whole list: three rows with a hint of 20 give 3 × 21 + 4
    // = 67, unless the maximum is smaller.
    if (!found.isEmpty())
        m_suggestionList->setFixedHeight(
            qMin(suggestionsMaxHeight, int(found.size()) * (m_suggestionList->sizeHintForRow(0) + 1) + 4));

    QString icon;
    QColor iconColor;
    if (q.isEmpty()) {
        m_status->setText(QStringLiteral("Search the shared vocabulary, or type your own if nothing fits."));
    } else if (exact) {
        icon = QStringLiteral("checkmark.circle.fill");
        iconColor = ui::Color::brandNavy.resolved(this);
        m_status->setText(QStringLiteral("Will be stored as \"%1\" (vocabulary entry).").arg(*exact));
    } else if (!found.isEmpty()) {
        // Reads "1 match" or "3 matches". The count covers all the suggestions, including those
        // that have to be scrolled to.
        const qsizetype n = found.size();
        m_status->setText(QString::number(n) + QStringLiteral(" match") + (n == 1 ? QString() : QStringLiteral("es")) +
                          QStringLiteral(" — click one to select."));
    } else {
        icon = QStringLiteral("text.badge.plus");
        iconColor = ui::Color::accentOrange();
        m_status->setText(QStringLiteral("No vocabulary match — will be stored as free text."));
    }
    m_statusIcon->setVisible(!icon.isEmpty());
    if (!icon.isEmpty())
        m_statusIcon->setPixmap(ui::Symbols::pixmap(icon, 10, iconColor, devicePixelRatioF()));
    // Showing or hiding the list changes the form's height, so it is measured once the row's
    // contents are final. refresh() follows because canSubmit() depends on the query too.
    fitFormHeight();
    refresh();
}

// The form's area follows its content up to the largest height.
void SubmitCommunityAnnotationModal::fitFormHeight()
{
    QLayout *layout = m_form->layout();
    // Applies pending layout changes first; otherwise the measurement could still reflect the
    // texts and visibility from before the caller's update.
    layout->activate();
    // Wrapped labels need more lines at a smaller width, so the height is asked for at the sheet's
    // real width where the layout supports that.
    const int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(sheetWidth)
                                              : layout->totalSizeHint().height();
    // Content taller than the maximum scrolls inside the area. Below it, the area's new height
    // passes through the sheet's own layout and resizes the sheet.
    m_scroll->setFixedHeight(qMin(formMaxHeight, h));
}

// Rewrites the rest of the display from the current state. It changes no input field, so the
// fields' change signals can call it without a loop.
void SubmitCommunityAnnotationModal::refresh()
{
    // Counts the text as typed, in the unit that keepLeading() limits. Spaces at the ends count
    // here, although submit() trims them.
    m_counter->setText(QStringLiteral("%1 / %2").arg(core::graphemeCount(m_label->text())).arg(textLimit));
    m_author->setText(authorLine(m_appState ? m_appState->userProfile() : std::nullopt)
                          .value_or(QStringLiteral("— (not signed in)")));
    m_consentNote->setText(m_consent->isChecked()
                               ? QStringLiteral("Other users viewing samples with structurally similar SVs will see "
                                                "your contact info attached to this annotation.")
                               : QStringLiteral("Other users will see only the label and coordinates. Kestrine "
                                                "retains your identity for provenance."));
    m_error->setVisible(m_submitError.has_value());
    m_error->setText(m_submitError.value_or(QString()));
    // Cancel is held back while a submission runs. The header's close button is not, so submit()
    // has to cope with the sheet going away.
    m_cancel->setEnabled(!m_isSubmitting);
    m_submit->setEnabled(canSubmit());
    m_submitSpinner->setVisible(m_isSubmitting);
}

// The style sheets contain the resolved colour as a fixed value, so they have to be written again
// when the palette changes, for example between light and dark appearance.
void SubmitCommunityAnnotationModal::refreshColors()
{
    const QString navy = QStringLiteral("color: %1;").arg(ui::Color::brandNavy.resolved(this).name());
    m_title->setStyleSheet(navy);
    for (QLabel *caption : std::as_const(m_captions))
        caption->setStyleSheet(navy);
}
