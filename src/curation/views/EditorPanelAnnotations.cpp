// The editor panel's "Published Annotations" (catalogue matches as a radio
// list) and "Community Annotations" sections of an SV row.

#include "curation/views/EditorPanelView.h"

#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace {

// The build methods create the fixed widgets, and the refresh methods compare the current
// annotation with a remembered copy of what is on screen, recreating rows when the two differ. In
// the published list a change of pick alone goes through restylePublished, which keeps the rows
// and repaints their state. A click on a published row does not restyle anything itself: it writes
// an override to m_state, and the rows follow when refreshPublished next runs. Fresh submissions
// are kept as pending rows until the annotation carries a community candidate with the same id.
// The build methods have to run before the refresh methods, which use the widgets and cast the
// layouts made there.
constexpr int publishedCap = 220;

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The text is shown literally, because the plain format is set before the text: markup in a
// description is not interpreted. Wrapping makes the label's height depend on its width, which is
// what CappedScrollArea measures later. The parent must not be null when mono is false, since its
// font is the base.
QLabel *plainLabel(const QString &text, int pixels, QFont::Weight weight, bool mono, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setWordWrap(true);
    QFont f = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : parent->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    l->setFont(f);
    return l;
}

// A community row: the person symbol, then a column of texts (returned in
// texts) that the caller fills.
QWidget *communityRowFrame(QWidget *list, const QString &name, QVBoxLayout *&texts)
{
    auto *row = new QWidget(list);
    row->setObjectName(name);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 3, 0, 3);
    h->setSpacing(6);
    auto *icon = new QLabel(row);
    editorpanel::setSymbol(icon, QStringLiteral("person.crop.circle"), 12, editorpanel::Tone::faintNavy);
    // The fixed width keeps the text columns of different rows aligned, whatever the width of the
    // symbol.
    icon->setFixedWidth(16);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    icon->setContentsMargins(0, 1, 0, 0);
    h->addWidget(icon, 0, Qt::AlignTop);
    texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Adding the layout hands it to the row, so the pointer returned in texts stays valid as long
    // as the row does and the caller must not delete it.
    h->addLayout(texts, 1);
    return row;
}

// One radio row of the published list; the whole row is the click target.
class RadioRow final : public QWidget {
public:
    // The background wash, kept apart from the radio symbol: an auto-picked row is tinted while
    // its radio circle stays empty.
    enum class Tint { none, selected, autoPicked };

    RadioRow(std::function<void()> onClick, QWidget *parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 3, 4, 3);
        row->setSpacing(6);
        m_radio = new QLabel(this);
        m_radio->setFixedWidth(16);
        m_radio->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_radio->setContentsMargins(0, 1, 0, 0);
        row->addWidget(m_radio, 0, Qt::AlignTop);
        m_texts = new QVBoxLayout;
        m_texts->setSpacing(2);
        row->addLayout(m_texts, 1);
    }

    QVBoxLayout *texts() const { return m_texts; }

    // Sets the radio symbol, the tint and the read-out properties together. The constructor leaves
    // the symbol blank, so a row needs one call before it looks complete.
    void setState(bool selected, Tint tint)
    {
        // A first call with (false, none) equals the members' initial values. Without m_styled it
        // would return here and the row would have no circle.
        if (m_styled && selected == m_selected && tint == m_tint)
            return;
        m_styled = true;
        m_selected = selected;
        m_tint = tint;
        const QColor c = selected ? ui::Color::brandNavy.resolved(this) : ui::secondaryLabel(palette());
        m_radio->setPixmap(ui::Symbols::pixmap(selected ? QStringLiteral("largecircle.fill.circle")
                                                        : QStringLiteral("circle"),
                                               12, c, devicePixelRatioF()));
        // Read-outs of what the row shows.
        setProperty("selected", selected);
        setProperty("tint", tint == Tint::selected ? "selected" : tint == Tint::autoPicked ? "autoPicked" : "none");
        update();
    }
    bool isSelected() const { return m_selected; }
    Tint tint() const { return m_tint; }

protected:
    // Paints just the wash behind the child labels; with no tint there is nothing to draw and the
    // parent shows through.
    void paintEvent(QPaintEvent *) override
    {
        if (m_tint == Tint::none)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, m_tint == Tint::selected ? withAlpha(ui::Color::brandNavy.resolved(this), 0.08)
                                                  : withAlpha(ui::Color::accentOrange(), 0.06));
    }
    // QWidget's own handler ignores a press, which would then travel on to the parent. Accepting
    // it makes the row the one that handles the click.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    // The click counts on release and inside the row, so dragging off the row before letting go
    // cancels it. Other buttons do nothing.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
    QLabel *m_radio;
    QVBoxLayout *m_texts;
    bool m_styled = false;
    bool m_selected = false;
    Tint m_tint = Tint::none;
};

// A scroll area as tall as its content, at most `cap`, with a scroll bar only
// beyond it. The content wraps, so it is sized here: to the full width when
// it fits, else beside the bar. (A resizable content is sized before the bar
// shows and keeps that width, its right edge under the bar; and a bar shown
// "as needed" can stay up once the narrower content fits after all.)
class CappedScrollArea final : public QScrollArea {
public:
    CappedScrollArea(int cap, QWidget *parent) : QScrollArea(parent), m_cap(cap)
    {
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        viewport()->setAutoFillBackground(false);
    }
    // The scroll area takes ownership of the content. The filter on it is how later row changes
    // reach fitContent, so content set through plain setWidget would miss this explicit hookup.
    void setContent(QWidget *content)
    {
        setWidget(content);
        content->installEventFilter(this);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measured at the full width, without room for a bar: content 180 high gives 180, content 300
    // high gives 220 with a cap of 220. fitContent reports the same figure, so the layout and the
    // fit agree.
    int heightForWidth(int w) const override { return std::min(m_cap, contentHeight(w)); }
    // The height depends on the width, so the hint is computed for the present width, with 240
    // standing in while the width is zero.
    QSize sizeHint() const override
    {
        const int w = width() > 0 ? width() : 240;
        return {w, heightForWidth(w)};
    }
    // Lets the surrounding layout squeeze the area below its content instead of forcing the panel
    // to be wider or taller.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // Since the content is not resizable by the base class, a new width has to be passed on here
    // for the labels to wrap again.
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        fitContent();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Rows added or removed: the content's height again, once laid out.
        if (watched == widget() && event->type() == QEvent::LayoutRequest && !m_fitQueued) {
            // Adding several rows can raise several layout requests; the flag folds those that
            // arrive before the queued call into one fit.
            m_fitQueued = true;
            // The filter sees the request before the content has handled it, so measuring now
            // could use outdated sizes. Queuing waits for the event loop, and with this as context
            // the call is dropped if the area is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the fit, so that a layout request raised by the fit itself
                    // can queue another one.
                    m_fitQueued = false;
                    fitContent();
                },
                Qt::QueuedConnection);
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // Wrapped labels give their layout a height for width, which has to be asked for the width
    // really used. Content without one falls back to its size hint, and no content counts as zero.
    int contentHeight(int w) const
    {
        QWidget *content = widget();
        if (!content)
            return 0;
        return content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
    }
    // Decides whether the bar is needed, sizes the content to match, then reports a changed
    // height. It can be entered again from resizeEvent when the bar changes the viewport, so it
    // must settle on the same answer when repeated.
    void fitContent()
    {
        QWidget *content = widget();
        if (!content || width() <= 0)
            return;
        // Taken from the area rather than the viewport. The viewport narrows when the bar appears,
        // and the decision would then depend on its own previous result.
        const int full = contentsRect().width();
        const int h = contentHeight(full);
        // Strictly greater: with a cap of 220, content exactly 220 high needs no bar.
        const bool scrolls = h > m_cap;
        const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if (verticalScrollBarPolicy() != policy)
            setVerticalScrollBarPolicy(policy);
        const int w = scrolls ? full - verticalScrollBar()->sizeHint().width() : full;
        // Beside the bar the text may wrap onto more lines, so the height is measured again. With
        // a full width of 260 and a bar of 14, the content is laid out at 246 and takes the height
        // needed there; using the height for 260 could cut off the last row.
        const QSize size(w, scrolls ? contentHeight(w) : h);
        if (content->size() != size)
            content->resize(size);
        // The area's own height follows its content: tell the panel's layout,
        // which caches it.
        const int wanted = std::min(m_cap, h);
        // Reporting only a changed height stops a cycle of layout, resize and fit. The initial -1
        // cannot equal a real height, so the first fit that gets this far does report.
        if (wanted != m_fittedHeight) {
            m_fittedHeight = wanted;
            updateGeometry();
        }
    }

    int m_cap;
    int m_fittedHeight = -1;
    bool m_fitQueued = false;
};

} // namespace

// Creates the frame of the section: title, the notice for a missing annotation and the empty list.
// The notice and the list are alternatives, switched by refreshPublished, which also makes the
// rows.
void EditorPanelView::buildPublished(QVBoxLayout *column)
{
    m_published = new QWidget(m_curation);
    m_published->setObjectName(QStringLiteral("publishedSection"));
    auto *section = new QVBoxLayout(m_published);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(4);
    QLabel *title = plainLabel(QStringLiteral("Published Annotations"), 11, QFont::DemiBold, false, m_published);
    title->setObjectName(QStringLiteral("publishedTitle"));
    editorpanel::setTone(title, editorpanel::Tone::navy);
    section->addWidget(title);
    m_notAnnotated = plainLabel(QStringLiteral("Not yet annotated. Run Annotate SVs from the Sample Dashboard."), 11,
                                QFont::Normal, false, m_published);
    m_notAnnotated->setObjectName(QStringLiteral("notAnnotatedLabel"));
    editorpanel::setTone(m_notAnnotated, editorpanel::Tone::secondary);
    section->addWidget(m_notAnnotated);
    auto *scroll = new CappedScrollArea(publishedCap, m_published);
    m_publishedScroll = scroll;
    m_publishedScroll->setObjectName(QStringLiteral("publishedScroll"));
    // Made without a parent because setContent below hands it to the scroll area. Its layout must
    // stay a QVBoxLayout, as refreshPublished casts it to one.
    m_publishedList = new QWidget;
    m_publishedList->setObjectName(QStringLiteral("publishedList"));
    m_publishedList->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(m_publishedList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    scroll->setContent(m_publishedList);
    section->addWidget(m_publishedScroll);
    column->addWidget(m_published);
}

// Works in three grades: nothing when the annotation equals the one shown, a restyle when just the
// pick or its source changed, and new rows when the candidates changed. The comparison needs a
// copy, since a kept pointer would show no difference after a change in place.
void EditorPanelView::refreshPublished()
{
    const SVAnnotation *a = annotation();
    const std::optional<SVAnnotation> now = a ? std::optional(*a) : std::nullopt;
    // An empty m_shownAnnotation can mean that nothing has been shown yet or that a row without
    // annotation has. The valid flag tells them apart, so the first call sets the visibility in
    // either case.
    if (m_shownAnnotationValid && now == m_shownAnnotation)
        return;
    // True when both are missing, or both exist with equal candidates. The presence test comes
    // first, which is what makes it legal to dereference m_shownAnnotation at the end.
    const bool sameCandidates = m_shownAnnotationValid && m_shownAnnotation.has_value() == now.has_value()
                                && (!now || m_shownAnnotation->candidates == now->candidates);
    m_shownAnnotation = now;
    m_shownAnnotationValid = true;
    m_notAnnotated->setVisible(!now);
    m_publishedScroll->setVisible(now.has_value());
    // The second test holds the rule that there are no rows without an annotation and at least the
    // None row with one, even when the candidate list is empty.
    if (!sameCandidates || m_candidateRows.empty() != !now) {
        // The candidates changed: rebuild the rows.
        for (QWidget *w : m_candidateRows)
            delete w;
        // Rows and ids are matched by index in restylePublished, so both are emptied and refilled
        // together. Deleting a row also takes it out of the list's layout.
        m_candidateRows.clear();
        m_candidateIds.clear();
        if (now) {
            auto *list = static_cast<QVBoxLayout *>(m_publishedList->layout());
            for (const KnownSVCandidate &c : now->candidates) {
                // The candidate is captured by value: the loop's reference points into the local
                // copy of the annotation, which is gone by the time of a click.
                auto *row = new RadioRow([this, c] { pickKnownSV(c); }, m_publishedList);
                row->setObjectName(QStringLiteral("candidateRow"));
                auto *line = new QHBoxLayout;
                line->setSpacing(6);
                QLabel *label = plainLabel(editorpanel::candidateLabel(c), 11, QFont::Normal, false, row);
                label->setObjectName(QStringLiteral("candidateLabel"));
                line->addWidget(label, 1);
                QLabel *tag = plainLabel(QStringLiteral("(auto-picked)"), 9, QFont::DemiBold, false, row);
                tag->setObjectName(QStringLiteral("autoPickedTag"));
                tag->setWordWrap(false);
                editorpanel::setTone(tag, editorpanel::Tone::orange);
                // An explicit hide survives the show() of the row further down, so the tag stays
                // out of sight until restylePublished asks for it.
                tag->hide();
                line->addWidget(tag, 0, Qt::AlignVCenter);
                row->texts()->addLayout(line);
                if (c.tumorType && !c.tumorType->isEmpty()) {
                    QLabel *tumor = plainLabel(*c.tumorType, 9, QFont::DemiBold, true, row);
                    tumor->setObjectName(QStringLiteral("candidateTumorType"));
                    editorpanel::setTone(tumor, editorpanel::Tone::secondary);
                    row->texts()->addWidget(tumor);
                }
                QLabel *detail = plainLabel(editorpanel::candidateDetail(c), 9, QFont::Normal, true, row);
                detail->setObjectName(QStringLiteral("candidateDetail"));
                editorpanel::setTone(detail, editorpanel::Tone::secondary);
                row->texts()->addWidget(detail);
                list->addWidget(row);
                m_candidateRows.push_back(row);
                m_candidateIds.push_back(c.knownSvId);
            }
            // The None row goes last and gets no entry in m_candidateIds. Two candidates thus give
            // three rows and two ids, and restylePublished relies on back() being this row.
            auto *none = new RadioRow([this] { clearKnownSVPick(); }, m_publishedList);
            none->setObjectName(QStringLiteral("noneRow"));
            QLabel *text = plainLabel(QStringLiteral("None"), 11, QFont::DemiBold, false, none);
            editorpanel::setTone(text, editorpanel::Tone::secondary);
            none->texts()->addWidget(text);
            list->addWidget(none);
            m_candidateRows.push_back(none);
            // Rows added to a list that has been shown stay hidden until shown
            // themselves (an annotation arriving after "Not yet annotated").
            for (QWidget *w : m_candidateRows)
                w->show();
        }
    }
    restylePublished();
}

// Derives the state of the rows from the remembered annotation, so refreshPublished must have
// stored the new one first.
void EditorPanelView::restylePublished()
{
    // Only the styles change: the rows and the scroll position stay.
    if (!m_shownAnnotation || m_candidateRows.empty())
        return;
    const SVAnnotation &a = *m_shownAnnotation;
    // The source decides how a chosen candidate looks. If the second candidate is chosen, "user"
    // fills its radio and tints it navy, while "auto" leaves the radio empty, tints it orange and
    // shows the tag. With any other source no candidate is marked.
    const bool userPick = a.annotationSource == QLatin1String("user") && a.chosen;
    const bool autoPick = a.annotationSource == QLatin1String("auto") && a.chosen;
    for (size_t i = 0; i < m_candidateIds.size(); ++i) {
        auto *row = static_cast<RadioRow *>(m_candidateRows[i]);
        const bool matches = a.chosen && a.chosen->knownSvId == m_candidateIds[i];
        const bool selected = userPick && matches;
        const bool autoPicked = autoPick && matches;
        row->setState(selected, selected     ? RadioRow::Tint::selected
                                : autoPicked ? RadioRow::Tint::autoPicked
                                             : RadioRow::Tint::none);
        // Asks for visibility relative to the row. Plain isVisible() is false while the panel
        // itself is hidden, so it would not tell whether the tag has been switched on.
        if (auto *tag = row->findChild<QLabel *>(QStringLiteral("autoPickedTag")); tag && tag->isVisibleTo(row) != autoPicked)
            tag->setVisible(autoPicked);
    }
    // Depends on the source alone: a missing choice with another source leaves None unselected
    // too.
    const bool none = a.annotationSource == QLatin1String("none");
    static_cast<RadioRow *>(m_candidateRows.back())->setState(none, none ? RadioRow::Tint::selected : RadioRow::Tint::none);
}

// Stores the candidate's id as the override for this sample and variant. Without a state, or when
// the panel is not editable, the click has no effect, though the row still looks clickable.
void EditorPanelView::pickKnownSV(const KnownSVCandidate &candidate)
{
    if (!m_state || !isEditable())
        return;
    m_state->setAnnotationOverride(m_sampleId, m_variantKey, candidate.knownSvId);
}

// The counterpart for the None row: it passes an empty value in place of an id, under the same
// conditions as pickKnownSV.
void EditorPanelView::clearKnownSVPick()
{
    if (!m_state || !isEditable())
        return;
    m_state->setAnnotationOverride(m_sampleId, m_variantKey, std::nullopt);
}

// --- Community ---

void EditorPanelView::buildCommunity(QVBoxLayout *column)
{
    m_community = new QWidget(this);
    m_community->setObjectName(QStringLiteral("communitySection"));
    auto *section = new QVBoxLayout(m_community);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    QLabel *title = plainLabel(QStringLiteral("Community Annotations"), 11, QFont::DemiBold, false, m_community);
    // In a narrow sidebar the title wraps rather than slide under the button.
    title->setObjectName(QStringLiteral("communityTitle"));
    editorpanel::setTone(title, editorpanel::Tone::navy);
    header->addWidget(title, 1);
    m_submitButton = new QPushButton(m_community);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setIcon(ui::Symbols::icon(QStringLiteral("square.and.arrow.up"), palette().color(QPalette::ButtonText)));
    m_submitButton->setIconSize(QSize(10, 10));
    m_submitButton->setText(QStringLiteral("Submit"));
    QFont sf = font();
    sf.setPixelSize(10);
    sf.setWeight(QFont::DemiBold);
    m_submitButton->setFont(sf);
    m_submitButton->setCursor(Qt::PointingHandCursor);
    connect(m_submitButton, &QPushButton::clicked, this, &EditorPanelView::openSubmitSheet);
    header->addWidget(m_submitButton);
    section->addLayout(header);
    m_noCommunity = plainLabel(QStringLiteral("No community annotations yet. Be the first to submit one."), 10,
                               QFont::Normal, false, m_community);
    m_noCommunity->setObjectName(QStringLiteral("noCommunityLabel"));
    editorpanel::setTone(m_noCommunity, editorpanel::Tone::secondary);
    section->addWidget(m_noCommunity);
    m_communityList = new QWidget(m_community);
    m_communityList->setObjectName(QStringLiteral("communityList"));
    auto *list = new QVBoxLayout(m_communityList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(3);
    section->addWidget(m_communityList);
    column->addWidget(m_community);
}

// Shows a submission at once, before the annotation contains it. If the annotation already carries
// its id, the refresh removes it again and no pending row appears.
void EditorPanelView::addPendingCommunity(const SubmitCommunityAnnotationModal::Submitted &submitted)
{
    m_pendingCommunity.push_back(submitted);
    refreshCommunity();
}

// Matches by id, not by text: a pending entry goes once some community candidate has its id.
// Without an annotation there is nothing to compare with, so the entries are kept.
void EditorPanelView::dropArrivedPending()
{
    const SVAnnotation *a = annotation();
    if (!a)
        return;
    std::erase_if(m_pendingCommunity, [a](const SubmitCommunityAnnotationModal::Submitted &p) {
        return std::any_of(a->communityCandidates.cbegin(), a->communityCandidates.cend(),
                           [&p](const CommunityCandidate &c) { return c.communitySvId == p.id; });
    });
}

// Rebuilds the whole list when the candidates or the pending ids differ from those shown; unlike
// the published list it has no restyle step.
void EditorPanelView::refreshCommunity()
{
    const SVAnnotation *a = annotation();
    // Gives the reference below something lasting to bind to when there is no annotation, and
    // avoids copying the candidates when there is one.
    static const std::vector<CommunityCandidate> empty;
    const std::vector<CommunityCandidate> &now = a ? a->communityCandidates : empty;
    // Has to precede the comparison and the building of rows, or a submission that has just
    // arrived would appear twice, as a candidate and as pending.
    dropArrivedPending();
    std::vector<QUuid> pending;
    for (const auto &p : m_pendingCommunity)
        pending.push_back(p.id);
    // On the first call both lists may be empty and equal to the initial members. The property
    // forces that call through, so that the notice and the list get their visibility.
    if (now == m_shownCommunity && pending == m_shownPending && m_communityList->property("built").toBool())
        return;
    m_communityList->setProperty("built", true);
    m_shownCommunity = now;
    m_shownPending = pending;
    // Direct children only: deleting a row deletes its labels and buttons, and a recursive search
    // would list those as well and delete them twice.
    qDeleteAll(m_communityList->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    const bool none = now.empty() && pending.empty();
    m_noCommunity->setVisible(none);
    m_communityList->setVisible(!none);
    auto *list = static_cast<QVBoxLayout *>(m_communityList->layout());
    for (const CommunityCandidate &c : now) {
        QVBoxLayout *texts = nullptr;
        QWidget *row = communityRowFrame(m_communityList, QStringLiteral("communityRow"), texts);
        // A tooltip guesses whether its text is rich text. The conversion escapes the submitter's
        // details so that they appear as written.
        row->setToolTip(Qt::convertFromPlainText(editorpanel::submitterTooltip(c)));
        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        QLabel *description = plainLabel(c.description, 11, QFont::Normal, false, row);
        description->setObjectName(QStringLiteral("communityDescription"));
        top->addWidget(description, 1, Qt::AlignTop);
        top->addSpacing(4);
        if (c.isMine) {
            auto *retract = new QPushButton(QStringLiteral("Retract"), row);
            retract->setObjectName(QStringLiteral("retractButton"));
            QFont rf = font();
            rf.setPixelSize(9);
            rf.setWeight(QFont::DemiBold);
            retract->setFont(rf);
            retract->setToolTip(
                Qt::convertFromPlainText(QStringLiteral("Remove this annotation from the community database (soft-delete)")));
            retract->setCursor(Qt::PointingHandCursor);
            // The button keeps its own copy of the candidate, since the list behind the reference
            // can be replaced while the row is still on screen.
            connect(retract, &QPushButton::clicked, this, [this, c] { requestRetract(c); });
            top->addWidget(retract, 0, Qt::AlignTop);
        }
        texts->addLayout(top);
        if (c.tumorType && !c.tumorType->isEmpty()) {
            QLabel *tumor = plainLabel(*c.tumorType, 9, QFont::DemiBold, true, row);
            tumor->setObjectName(QStringLiteral("communityTumorType"));
            editorpanel::setTone(tumor, editorpanel::Tone::secondary);
            texts->addWidget(tumor);
        }
        QLabel *submitter = plainLabel(editorpanel::submitterLine(c), 9, QFont::Normal, true, row);
        submitter->setObjectName(QStringLiteral("submitterLine"));
        editorpanel::setTone(submitter, editorpanel::Tone::secondary);
        texts->addWidget(submitter);
        list->addWidget(row);
    }
    // Pending rows follow the confirmed ones and are built from the submitted values. They have no
    // submitter line and no Retract button; the status line takes their place.
    for (const auto &p : m_pendingCommunity) {
        QVBoxLayout *texts = nullptr;
        QWidget *row = communityRowFrame(m_communityList, QStringLiteral("pendingCommunityRow"), texts);
        QLabel *description = plainLabel(p.shortLabel, 11, QFont::Normal, false, row);
        description->setObjectName(QStringLiteral("communityDescription"));
        texts->addWidget(description);
        // A missing tumor type and an empty one are treated alike, so no blank line is left in the
        // row.
        if (p.tumorType && !p.tumorType->isEmpty()) {
            QLabel *tumor = plainLabel(*p.tumorType, 9, QFont::DemiBold, true, row);
            tumor->setObjectName(QStringLiteral("communityTumorType"));
            editorpanel::setTone(tumor, editorpanel::Tone::secondary);
            texts->addWidget(tumor);
        }
        QLabel *status = plainLabel(QStringLiteral("Submitted \u00b7 pending until the annotations reload"), 9,
                                    QFont::Normal, true, row);
        status->setObjectName(QStringLiteral("pendingStatus"));
        status->setWordWrap(true);
        editorpanel::setTone(status, editorpanel::Tone::secondary);
        texts->addWidget(status);
        list->addWidget(row);
    }
}
