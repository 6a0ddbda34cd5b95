/*
 * Shows how far the annotation of one sample has come and passes the user's request for a job to
 * AppState. State signals, pointer events, the Alt tracker and the pill's timer all lead to
 * refresh, which works out the texts, colours and visibility of the row's parts again. The title
 * and the click test the same hover and key conditions, so a click does what the button says.
 * Because the row's own layout can move the button, the hover state is also measured from the
 * pointer's position and not only taken from enter and leave events.
 */
#include "curation/views/AnnotateSampleWidget.h"

#include "app/AppState.h"
#include "ui/OptionKeyTracker.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"
#include "ui/TextStyles.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

namespace {


// The colour's own alpha is ignored and the argument takes its place: red 16, green 32, blue 64
// with 0.35 gives "rgba(16,32,64,0.35)".
QString rgba(const QColor &c, double alpha = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Setting a style sheet, even the same one, polishes the widget again: a few
// milliseconds on every refresh of this row (each annotations answer).
void applySheet(QWidget *w, const QString &sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

} // namespace

AnnotateSampleWidget::AnnotateSampleWidget(QUuid sampleId, AppState *appState, QWidget *parent)
    : QWidget(parent), m_sampleId(sampleId), m_appState(appState)
{
    setObjectName(QStringLiteral("annotateSampleWidget"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    // Icon and text sit in one widget so that they hide together and share a tooltip.
    m_countLine = new QWidget(this);
    m_countLine->setObjectName(QStringLiteral("annotationCountLine"));
    auto *countRow = new QHBoxLayout(m_countLine);
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->setSpacing(4);
    m_countIcon = new QLabel(m_countLine);
    m_countLabel = new QLabel(m_countLine);
    m_countLabel->setObjectName(QStringLiteral("annotationCount"));
    m_countLabel->setTextFormat(Qt::PlainText);
    m_countLabel->setFont(ui::TextStyle::sized(11, QFont::Medium));
    countRow->addWidget(m_countIcon);
    countRow->addWidget(m_countLabel);
    row->addWidget(m_countLine);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("annotateButton"));
    m_button->setFont(ui::TextStyle::sized(12, QFont::DemiBold));
    // Enter, leave, move and resize of the button are handled in eventFilter, because only the
    // button counts as the hover area, not the whole row.
    m_button->installEventFilter(this);
    connect(m_button, &QPushButton::clicked, this, &AnnotateSampleWidget::buttonTapped);
    row->addWidget(m_button);
    m_option = new ui::OptionKeyTracker(m_button);
    connect(m_option, &ui::OptionKeyTracker::heldChanged, this, [this] {
        // The button may have moved under a still pointer since the last
        // enter or leave: where the pointer is now decides.
        followPointer();
        // followPointer refreshes only when the hover state changes, but the key alone can change
        // the title too.
        refresh();
    });

    m_pill = new QLabel(this);
    m_pill->setObjectName(QStringLiteral("annotationPill"));
    m_pill->setTextFormat(Qt::PlainText);
    m_pill->setFont(ui::TextStyle::sized(11, QFont::DemiBold));
    row->addWidget(m_pill);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("annotationError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(ui::TextStyle::sized(11, QFont::Normal));
    row->addWidget(m_error);
    row->addStretch(1);

    m_hideDone.setSingleShot(true);
    m_hideDone.setInterval(doneVisibleMs);
    connect(&m_hideDone, &QTimer::timeout, this, [this] {
        m_doneVisible = false;
        refresh();
    });

    if (m_appState) {
        AppState *s = m_appState;
        // Seen at creation: a job already done shows no pill.
        m_lastStatus = s->annotationJobStatus() ? std::optional(s->annotationJobStatus()->status) : std::nullopt;
        m_wasPolling = s->isPollingAnnotation();
        connect(s, &AppState::annotationJobStatusChanged, this, [this] {
            const auto &job = m_appState->annotationJobStatus();
            const std::optional<QString> status = job ? std::optional(job->status) : std::nullopt;
            // Only a change of the text counts. From "running" to "done" the pill's timer starts;
            // a second "done" must not start it again and keep the pill up longer.
            if (status != m_lastStatus) {
                m_lastStatus = status;
                statusChanged(status);
            }
            // Refreshed even with the same status, since other parts of the job, such as its
            // error, may differ.
            refresh();
        });
        connect(s, &AppState::isPollingAnnotationChanged, this, [this] {
            const bool polling = m_appState->isPollingAnnotation();
            // The pointer may have moved while the button took no events.
            if (m_wasPolling && !polling)
                followPointer();
            m_wasPolling = polling;
            refresh();
        });
        connect(s, &AppState::annotationsChanged, this, &AnnotateSampleWidget::refresh);
        connect(s, &AppState::annotationErrorChanged, this, &AnnotateSampleWidget::refresh);
        connect(s, &AppState::userProfileChanged, this, &AnnotateSampleWidget::refreshAdmin);
    }
    refresh();
    refreshAdmin();
}

// A done job counts even when it found nothing. The button then reads "Re-annotate" and the count
// line is shown with "No annotations found".
bool AnnotateSampleWidget::hasAnnotations() const
{
    if (!m_appState)
        return false;
    const auto &job = m_appState->annotationJobStatus();
    return !m_appState->annotations().isEmpty() || (job && job->status == u"done");
}

QString AnnotateSampleWidget::countText(qsizetype annotationCount)
{
    if (annotationCount == 0)
        return QStringLiteral("No annotations found");
    if (annotationCount == 1)
        return QStringLiteral("1 annotation found");
    return QString::number(annotationCount) + QStringLiteral(" annotations found");
}

QString AnnotateSampleWidget::countText() const
{
    return countText(m_appState ? m_appState->annotations().size() : 0);
}

bool AnnotateSampleWidget::isOptionHeld() const { return m_option->isHeld(); }

// The first match wins. A running poll hides the other titles, and "Overwrite all" needs existing
// annotations, the pointer over the button and the held key together.
QString AnnotateSampleWidget::buttonTitle() const
{
    if (m_appState && m_appState->isPollingAnnotation())
        return QStringLiteral("Annotating…");
    if (!hasAnnotations())
        return QStringLiteral("Annotate");
    if (m_hovering && isOptionHeld())
        return QStringLiteral("Overwrite all");
    return QStringLiteral("Re-annotate");
}

// While polling, a missing job or any status other than running or done reads "Queued". Without
// polling, "Failed" stays up, "Done" lasts as long as m_doneVisible, and anything else gives no
// pill.
QString AnnotateSampleWidget::pillText() const
{
    if (!m_appState)
        return {};
    const auto &job = m_appState->annotationJobStatus();
    // A done job is still polled while its annotations reload: it ran, and
    // must not read "Queued" again for that moment.
    if (m_appState->isPollingAnnotation())
        return job && (job->status == u"running" || job->status == u"done") ? QStringLiteral("Running…")
                                                                             : QStringLiteral("Queued");
    if (job && job->status == u"failed")
        return QStringLiteral("Failed");
    if (job && job->status == u"done" && m_doneVisible)
        return QStringLiteral("Done");
    return {};
}

void AnnotateSampleWidget::buttonTapped()
{
    if (!m_appState)
        return;
    // The same three conditions as for the "Overwrite all" title. Polling is not tested, because
    // refresh disables the button during it and no click arrives.
    if (hasAnnotations() && m_hovering && isOptionHeld()) {
        confirmOverwrite();
        return;
    }
    // The second argument is true only from the Yes button of confirmOverwrite; this path never
    // asks to overwrite.
    m_appState->requestAnnotation(m_sampleId, false);
}

// Returns as soon as the box is open; the answer comes later through buttonClicked, and the box
// deletes itself when closed.
void AnnotateSampleWidget::confirmOverwrite()
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Are you sure?"), QStringLiteral("Are you sure?"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("overwriteConfirmation"));
    box->setInformativeText(QStringLiteral("This action will re-annotate all structural variants in your sample, "
                                           "overwriting any annotations you selected manually."));
    QPushButton *yes = box->addButton(QStringLiteral("Yes"), QMessageBox::DestructiveRole);
    QPushButton *no = box->addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    // Both Enter on the freshly opened box and Escape lead to No, so overwriting takes a
    // deliberate Yes.
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The box can outlast the state object, so the handler keeps a guarded pointer and its own
    // copy of the id. With this widget as context, the connection also ends when the widget is
    // destroyed.
    const QPointer<AppState> state = m_appState;
    const QUuid sampleId = m_sampleId;
    connect(box, &QMessageBox::buttonClicked, this, [state, sampleId, yes](QAbstractButton *clicked) {
        if (clicked == yes && state)
            state->requestAnnotation(sampleId, true);
    });
    box->open();
}

void AnnotateSampleWidget::statusChanged(const std::optional<QString> &status)
{
    // Stopped first, so that the timer of an earlier "done" cannot run on. If a new job goes to
    // "running" one second after "done", the pill's flag drops at once and no late timeout
    // follows. The caller refreshes afterwards.
    m_hideDone.stop();
    m_doneVisible = status == QStringLiteral("done");
    if (m_doneVisible)
        m_hideDone.start();
}

void AnnotateSampleWidget::setHovering(bool hovering)
{
    // A refresh can move the button, and the Move event leads back here through followPointer.
    // Returning when nothing changed ends that round.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    refresh();
}

void AnnotateSampleWidget::followPointer()
{
    // The pointer's screen position is mapped into the button's own coordinates; a hidden button
    // is never hovered.
    setHovering(m_button->isVisible() && m_button->rect().contains(m_button->mapFromGlobal(QCursor::pos())));
}

bool AnnotateSampleWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovering(true);
            break;
        case QEvent::Leave:
            setHovering(false);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // A new layout (the count line or the pill came or went) moves the
            // button under a still pointer, which sends no enter or leave.
            followPointer();
            break;
        default:
            break;
        }
    }
    // The events are only watched: they go on to the button, which still handles them itself.
    return QWidget::eventFilter(watched, event);
}

void AnnotateSampleWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The style sheets hold colours already resolved for the old palette and would not follow the
    // new one by themselves.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// The visibility of the whole row depends on the profile alone, so it is kept out of refresh.
// Without an AppState the row stays hidden.
void AnnotateSampleWidget::refreshAdmin() { setVisible(m_appState && m_appState->isAdmin()); }

void AnnotateSampleWidget::refresh()
{
    const QColor navy = ui::Color::brandNavy.resolved(this);
    const bool polling = m_appState && m_appState->isPollingAnnotation();

    m_countLine->setVisible(hasAnnotations());
    const QString count = countText();
    m_countLabel->setText(count);
    applySheet(m_countLabel, QStringLiteral("color: %1;").arg(rgba(navy)));
    m_countIcon->setPixmap(ui::Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 12, ui::Color::chipTeal(),
                                               devicePixelRatioF()));
    m_countLine->setToolTip(count +
                            QStringLiteral(". Hold Alt while hovering Re-annotate to reveal Overwrite all."));

    m_button->setText(buttonTitle());
    // Disabled while a job is polled, so that no second one can be requested from here.
    m_button->setEnabled(!polling);
    applySheet(m_button, QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                        " border-radius: 5px; padding: 3px 10px; }"
                                        "QPushButton:hover { background: %4; }"
                                        "QPushButton:disabled { color: %5; }")
                             .arg(rgba(navy), rgba(navy, 0.08), rgba(navy, 0.35), rgba(navy, 0.16), rgba(navy, 0.45)));

    // The pill's text also picks its colour and tooltip below, so a new wording in pillText has to
    // be carried over to these comparisons.
    const QString pill = pillText();
    m_pill->setVisible(!pill.isEmpty());
    m_pill->setText(pill);
    // Amber is for "Queued" and "Running…"; the two final states replace it.
    QColor fill = ui::Color::chipAmber();
    // Cleared first, or the error of a failed job would stay as the tooltip of the next pill.
    m_pill->setToolTip({});
    if (pill == u"Failed") {
        fill = ui::Color::alertRed.resolved(this);
        // No null check is needed: pillText gives "Failed" only when there is an AppState.
        const auto &job = m_appState->annotationJobStatus();
        const QString error = job && job->error ? *job->error : QStringLiteral("Annotation failed.");
        // Tooltips may be taken as rich text; the conversion makes markup characters in an error
        // appear as they are written.
        m_pill->setToolTip(Qt::convertFromPlainText(error));
    } else if (pill == u"Done") {
        fill = ui::Color::chipTeal();
    }
    // Half the pill's height, for round ends: a font height of 14 plus 3 pixels of padding above
    // and below gives (14 + 6) / 2 = 10.
    const int radius = (m_pill->fontMetrics().height() + 6) / 2;
    applySheet(m_pill, QStringLiteral("QLabel { color: white; background: %1; border-radius: %2px;"
                                      " padding: 3px 8px; }")
                           .arg(rgba(fill))
                           .arg(radius));

    // This error is separate from the job's own, so it can be shown beside any pill or without
    // one.
    const std::optional<QString> error = m_appState ? m_appState->annotationError() : std::nullopt;
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    applySheet(m_error, QStringLiteral("color: %1;").arg(rgba(ui::Color::alertRed.resolved(this))));
}
