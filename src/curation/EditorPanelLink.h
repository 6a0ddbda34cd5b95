#pragma once
// What ties an open curation editor panel to the sample sidebar that shows it:
// the panel says whether its notes are unsaved or being saved, the sidebar asks
// it to leave (saving or dropping the notes), and the panel says when it has
// closed. The sidebar owns the link; a panel holds it through a QPointer and a
// panel that is gone writes nothing into it.

#include <QObject>

#include <optional>

// How the sidebar asks an editor with unsaved notes to close.
enum class EditorExitRequest { save, discard };

class EditorPanelLink final : public QObject {
    Q_OBJECT
public:
    explicit EditorPanelLink(QObject *parent = nullptr) : QObject(parent) {}

    // True while the panel's notes are unsaved or its save is under way.
    bool dirtyOrSaving() const { return m_dirtyOrSaving; }
    void setDirtyOrSaving(bool value)
    {
        if (m_dirtyOrSaving == value)
            return;
        m_dirtyOrSaving = value;
        emit dirtyOrSavingChanged();
    }

    // Set by the sidebar; the panel saves or drops its notes, then reports
    // closed(). The panel may put it back to none (a failed save keeps it).
    const std::optional<EditorExitRequest> &exitRequest() const { return m_exitRequest; }
    void setExitRequest(std::optional<EditorExitRequest> value)
    {
        m_exitRequest = value;
        emit exitRequestChanged();
    }

    // The panel's close notice (its onClose).
    void notifyClosed() { emit closed(); }

signals:
    void dirtyOrSavingChanged();
    void exitRequestChanged();
    void closed();

private:
    bool m_dirtyOrSaving = false;
    std::optional<EditorExitRequest> m_exitRequest;
};
