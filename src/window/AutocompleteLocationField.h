#pragma once
// The location field of a region row: a line edit that, while the user types
// a gene symbol, asks the genome data service for symbols beginning with the
// typed text and lists up to eight under the field. Up and Down move a
// highlight (wrapping), Return or Enter takes the highlighted gene, Escape
// closes the list, a click takes a gene; taking a gene puts its name into the
// field and submits. Return without a highlight submits the typed text. What
// a submit does belongs to the owner (submitted()).
//
// The list is a frameless window that never takes the focus, so typing goes
// on in the field while it shows; it closes when the field loses the focus or
// its window moves, resizes or deactivates.

#include "core/Async.h"
#include "dataservice/TrackRecords.h"
#include "ui/Palette.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

class QKeyEvent;

namespace window {
class KeyPressMonitor;
}

class AutocompleteLocationField;

// The suggestion rows: gene names with the typed length in bold, locations
// grouped in the locale. Painted; hover highlights, leaving keeps it.
class LocationSuggestionList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 22;
    static constexpr int minWidth = 240;
    static constexpr int maxWidth = 320;

    explicit LocationSuggestionList(AutocompleteLocationField *field);

    // The row under a point of the list, if any.
    std::optional<int> rowAt(QPoint p) const;
    QRect rowRect(int row) const;
    // Recomputes the size from the field's rows and width.
    void relayout();

signals:
    void rowClicked(int row);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AutocompleteLocationField *m_field;
};

class AutocompleteLocationField final : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int maxRows = 8;
    static constexpr int debounceMs = 250;

    AutocompleteLocationField(const QString &placeholder, Qt::Alignment alignment, QWidget *parent = nullptr);
    ~AutocompleteLocationField() override;

    void setForegroundColor(const QColor &color);
    QString placeholder() const { return m_placeholder; }

    // The gene matches of the last search (at most maxRows shown).
    const std::vector<GeneMatch> &suggestions() const { return m_suggestions; }
    std::optional<int> highlightedIndex() const { return m_highlighted; }
    void setHighlightedIndex(std::optional<int> index);
    int shownCount() const { return int(std::min<size_t>(m_suggestions.size(), maxRows)); }
    bool isListShown() const;
    LocationSuggestionList *list() const { return m_list; }
    // A search waits out its debounce or its request is in flight.
    bool isSearchPending() const { return m_debounce.isActive() || m_search.isActive(); }

    // The field's search and pick steps; public for the key monitor and tests.
    void scheduleSearch(const QString &text);
    void select(const GeneMatch &match);
    // Returns whether the key was consumed.
    bool handleKey(QKeyEvent *event);
    // Empties the list and cancels a pending search.
    void dismissList();
    // What a search's answer does: the matches in the service's order, no
    // highlight; the list shows while the field has the focus.
    void setSuggestions(std::vector<GeneMatch> matches);

    // The name with its first n characters bold, n the trimmed typed length;
    // a name shorter than that is all semibold. Plain text either way.
    struct NameParts {
        QString bold;
        QString regular;
        bool allSemibold = false;
    };
    static NameParts nameParts(const QString &name, const QString &typed);
    // chrom ":" start "-" end, grouped in the current locale.
    static QString locationText(const GeneMatch &match);

signals:
    // Return reached the field, or a gene was taken.
    void submitted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textWasEdited();
    void updateList();
    void watchWindow();
    QCoro::Task<void> runSearch(QString query, core::CancelToken token);

    QString m_placeholder;
    std::vector<GeneMatch> m_suggestions;
    std::optional<int> m_highlighted;
    QTimer m_debounce; // restarted by each change of the text
    QString m_pendingQuery;
    core::TaskSlot m_search;
    QPointer<window::KeyPressMonitor> m_keyMonitor;
    LocationSuggestionList *m_list;
    QPointer<QWidget> m_watchedWindow;
};
