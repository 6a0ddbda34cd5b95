#pragma once
// The card "Sample Information" at the top of the dashboard: the open sample's
// facts, in-place editing of its name and disease type for its owner, and the
// action row (the annotate and report widgets, the assistant button for
// administrators, the delete button for owners) with the delete confirmation.
//
// Keeps no copy of the sample: the dashboard hands it each record AppState
// publishes (setInfo), and it updates its texts in place, so an open editor
// and its draft survive. Every change goes through AppState (updateSample,
// deleteSample, chatStore, sampleChatPanelOpen); the card shows no error of
// its own.

#include "app/AppState.h"
#include "core/Async.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
#include <QMessageBox>
class QPushButton;
class QToolButton;
class QHBoxLayout;

namespace infocard {
class EditableInfoRow;
class TumorTypeEditableRow;
} // namespace infocard

class SampleInfoCard final : public QWidget {
    Q_OBJECT
public:
    // The widgets of the action row that other screens provide; an absent one
    // leaves its place empty.
    struct Widgets {
        std::function<QWidget *(QUuid sampleId, QWidget *parent)> annotate;
        std::function<QWidget *(QUuid sampleId, const QString &sampleName, QWidget *parent)> report;
    };

    // The texts of the facts table.
    struct Facts {
        QString sampleName;
        QString diseaseType;
        QString coverage;
        QString purityPloidy;
        QString reportId;
        QString date;
    };
    static Facts factsOf(const SampleInfo &info);
    // The disease type as the editor starts from: metadata "Tumor Type", none
    // without metadata or without the entry.
    static std::optional<QString> tumorTypeOf(const SampleInfo &info);
    // The vocabulary entries containing the query (ignoring case): those that
    // start with it first, each group in vocabulary order.
    static QStringList suggestions(const QStringList &vocabulary, const QString &query);

    SampleInfoCard(AppState *state, const SampleInfo &info, Widgets widgets = {}, QWidget *parent = nullptr);
    ~SampleInfoCard() override;

    // The record to show (the dashboard passes each one AppState publishes).
    void setInfo(const SampleInfo &info);
    const SampleInfo &info() const { return m_info; }

    // True with a cloud sample id and the owner flag.
    bool canEdit() const;
    // The sample waiting for the delete confirmation.
    const std::optional<QUuid> &pendingDelete() const { return m_pendingDelete; }
    QMessageBox *deleteConfirmation() const { return m_confirmation; }
    // The label texts shown now (for tests): left column then right.
    QStringList factTexts() const;

private:
    void refresh();
    void rebuildActions();
    void askDelete();
    void toggleAssistant();

    QPointer<AppState> m_state;
    Widgets m_widgets;
    SampleInfo m_info;
    std::optional<QUuid> m_pendingDelete;
    QPointer<QMessageBox> m_confirmation;

    QWidget *m_actions;
    QHBoxLayout *m_actionRow;
    QPointer<QWidget> m_annotate;
    QPointer<QWidget> m_report;
    QToolButton *m_assistant;
    QToolButton *m_delete;
    std::optional<QUuid> m_actionsFor;

    infocard::EditableInfoRow *m_name;
    infocard::TumorTypeEditableRow *m_disease;
    QLabel *m_coverage;
    QLabel *m_purity;
    QLabel *m_reportId;
    QLabel *m_date;
};

namespace infocard {

// A fact whose value its owner may edit in place: the value with a pencil, or
// a field with "Save" and "Cancel". Without editing it is a plain fact.
class EditableInfoRow final : public QWidget {
    Q_OBJECT
public:
    using Commit = std::function<void(QString)>;
    EditableInfoRow(const QString &label, const QString &placeholder, QWidget *parent = nullptr);

    void setValue(const QString &value);
    void setEditable(bool editable);
    void setCommit(Commit commit) { m_commit = std::move(commit); }
    bool isEditing() const { return m_editing; }
    QString draft() const;
    QString valueText() const;

    void startEditing();
    void save();
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showState();

    QString m_label;
    QString m_value;
    bool m_editable = false;
    bool m_editing = false;
    Commit m_commit;
    QLabel *m_valueLabel;
    QToolButton *m_pencil;
    QLineEdit *m_field;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

// The disease type: as above, with hints from the tumour-type vocabulary
// (loaded at the first edit) and the free-text note.
class TumorTypeEditableRow final : public QWidget {
    Q_OBJECT
public:
    // Absent: clear the disease type.
    using Commit = std::function<void(std::optional<QString>)>;
    // Loads the vocabulary (the request of the application's cloud client).
    using Loader = std::function<QCoro::Task<QStringList>(core::CancelToken)>;

    explicit TumorTypeEditableRow(QWidget *parent = nullptr);

    void setValue(const std::optional<QString> &value, const QString &plainText);
    void setEditable(bool editable);
    void setCommit(Commit commit) { m_commit = std::move(commit); }
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    bool isEditing() const { return m_editing; }
    bool vocabularyLoaded() const { return m_vocabularyLoaded; }
    QString draft() const;
    void setDraft(const QString &text);
    QString valueText() const;
    // The hints shown now, and whether the free-text note shows.
    QStringList shownSuggestions() const;
    bool showsFreeTextHint() const;

    void startEditing();
    void save();
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> loadVocabulary();
    void showState();
    void updateHints();

    std::optional<QString> m_value;
    QString m_plainText;
    bool m_editable = false;
    bool m_editing = false;
    QStringList m_vocabulary;
    bool m_vocabularyLoaded = false;
    bool m_vocabularyStarted = false;
    Commit m_commit;
    Loader m_loader;
    core::TaskSlot m_loadTask;
    QLabel *m_valueLabel;
    QToolButton *m_pencil;
    QLineEdit *m_field;
    QPushButton *m_save;
    QPushButton *m_cancel;
    QListWidget *m_hints;
    QWidget *m_freeText;
};

} // namespace infocard
