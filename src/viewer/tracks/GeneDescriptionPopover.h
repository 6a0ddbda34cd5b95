#pragma once
// The popover a tap on a gene label opens: the gene's symbol, a
// "Cancer-relevant" badge, the service's summary and links to NCBI Gene,
// Ensembl and the UCSC Genome Browser. Each popover loads the description
// itself and keeps its own cache; closing it cancels the load. Links open
// through the application's URL router.

#include "core/Async.h"
#include "dataservice/TrackRecords.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHash>
#include <QUrl>

#include <optional>

class QLabel;
class QScrollArea;
class QVariantAnimation;
class QWidget;

namespace tracks {

// The gene links, built from a symbol: blanks trimmed, upper-cased, every byte
// outside the unreserved set percent-encoded; nothing for an empty symbol.
std::optional<QUrl> geneLinkNCBI(const QString &symbol);
std::optional<QUrl> geneLinkEnsembl(const QString &symbol);
std::optional<QUrl> ucscLink(const QString &symbol);

// Descriptions by upper-cased gene name; only successful replies are kept.
class GeneDescriptionCache : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<GeneDescription> description(const QString &name) const;
    void insert(const GeneDescription &description);
    const QHash<QString, GeneDescription> &entries() const { return m_entries; }

signals:
    void entriesChanged();

private:
    QHash<QString, GeneDescription> m_entries;
};

// A link under the summary: its label and an arrow, slate blue, navy and a
// little larger while hovered. Absent (hidden) without a URL.
class ExternalLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    ExternalLinkButton(QString label, QString geneName, std::optional<QUrl> url, QWidget *parent = nullptr);

    const std::optional<QUrl> &url() const { return m_url; }
    // The tooltip as plain text ("Open NCBI for TP53").
    QString toolTipText() const;
    bool isHovering() const { return m_hovering; }
    // 0 at rest, 1 fully hovered.
    double hoverProgress() const { return m_progress; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void setHovering(bool hovering);

    QString m_label;
    QString m_geneName;
    std::optional<QUrl> m_url;
    bool m_hovering = false;
    double m_progress = 0;
    QVariantAnimation *m_animation = nullptr;
};

class GeneDescriptionPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 280;

    enum class State { loading, loaded, failed };

    explicit GeneDescriptionPopover(QString geneName, QWidget *parent = nullptr);
    ~GeneDescriptionPopover() override;

    // Places the popover under anchor (global coordinates), inside its
    // parent's window and screen, and shows it.
    void popUp(const QRect &anchor);

    const QString &geneName() const { return m_geneName; }
    State state() const { return m_state; }
    bool isLoading() const { return m_state == State::loading; }
    const std::optional<GeneDescription> &description() const { return m_description; }
    const std::optional<QString> &fetchError() const { return m_fetchError; }
    GeneDescriptionCache &cache() { return *m_cache; }
    // The text of the summary area, or empty when none shows.
    QString summaryText() const;
    QList<ExternalLinkButton *> linkButtons() const;

    static constexpr int maxSummaryHeight = 240;
    // The summary area's height: the label's text wrapped at width, 4 px to
    // spare, at most maxSummaryHeight (beyond that it scrolls).
    static int summaryHeight(const QLabel &summary, int width);
    // The width the summary is laid out in.
    int summaryWidth() const;

signals:
    void stateChanged();
    // The popover went away (closed, or dismissed by a click outside it).
    void dismissed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<void> load(core::CancelToken token);
    void showState();
    void place();

    QString m_geneName;
    QRect m_anchor; // the gene's label, global
    GeneDescriptionCache *m_cache;
    State m_state = State::loading;
    std::optional<GeneDescription> m_description;
    std::optional<QString> m_fetchError;
    core::TaskSlot m_loadTask;
    bool m_started = false;

    QLabel *m_badge;
    QWidget *m_busy;
    QLabel *m_error;
    QScrollArea *m_scroll;
    QLabel *m_summary;
    QWidget *m_links;
};

} // namespace tracks
