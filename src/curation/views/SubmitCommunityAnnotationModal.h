#pragma once
// The "Share this annotation" sheet: a short label, a disease or tumour type
// from the shared vocabulary or typed freely, and the consent to show who
// submitted it, for one SV row of the open cloud sample. It shows what is
// stored with the annotation and sends the submission; a 428 presents the
// terms sheet and sends the same entries again once they are accepted.

#include "core/Async.h"
#include "cloud/UserProfile.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class AppState;
class CloudClient;
class CommunityAnnotationTermsModal;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStringListModel;
namespace ui {
class ActivitySpinner;
}

class SubmitCommunityAnnotationModal final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560;
    static constexpr int formMaxHeight = 460;
    static constexpr int suggestionsMaxHeight = 160;
    static constexpr int textLimit = 200; // user-perceived characters

    enum class TumorTypesLoad { loading, loaded, failed };

    // A vocabulary with its entries lower-cased once.
    struct Vocabulary {
        QStringList entries;
        QStringList lowered;
        static Vocabulary of(QStringList entries);
    };
    // The tumour type from the vocabulary, or the other one typed freely.
    struct Resolution {
        std::optional<QString> tumorType;
        std::optional<QString> tumorTypeOther;
        friend bool operator==(const Resolution &, const Resolution &) = default;
    };

    // What a successful submission stored: the back end's id and the entries sent.
    struct Submitted {
        QUuid id;
        QString shortLabel;
        std::optional<QString> tumorType; // the vocabulary entry, else the text typed
    };
    using OnSubmitted = std::function<void(const Submitted &)>;

    SubmitCommunityAnnotationModal(QUuid sampleId, QString variantKey, QString breakpointDescription,
                                   QString svClassLabel, OnSubmitted onSubmitted, AppState *appState,
                                   CloudClient &client, QWidget *parent = nullptr);
    ~SubmitCommunityAnnotationModal() override;

    // The first entry equal to the trimmed query, ignoring case (locale-free).
    static std::optional<QString> exactMatch(const Vocabulary &vocabulary, const QString &query);
    // The entries containing the trimmed query, ignoring case: those that
    // start with it first, each group in vocabulary order.
    static QStringList suggestions(const Vocabulary &vocabulary, const QString &query);
    // Display name, e-mail and a non-empty affiliation joined by " · ".
    static std::optional<QString> authorLine(const std::optional<UserProfile> &profile);
    // The "detail" string of a JSON object reply (an empty one included).
    static std::optional<QString> detailMessage(const std::optional<QString> &body);

    TumorTypesLoad tumorTypesLoad() const { return m_tumorTypesLoad; }
    std::optional<Resolution> resolvedTumorType() const;
    bool canSubmit() const;
    bool isSubmitting() const { return m_isSubmitting; }
    const std::optional<QString> &submitError() const { return m_submitError; }
    QString statusText() const;
    // The terms sheet presented after a 428, while it is open.
    CommunityAnnotationTermsModal *termsSheet() const;

    QCoro::Task<void> loadTumorTypes();
    QCoro::Task<void> submit();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void keepLeading(QLineEdit *field, const QString &text);
    void setTumorTypesLoad(TumorTypesLoad load);
    void refreshVocabulary();
    void refresh();
    void refreshColors();
    void fitFormHeight();

    QUuid m_sampleId;
    QString m_variantKey;
    OnSubmitted m_onSubmitted;
    QPointer<AppState> m_appState;
    CloudClient &m_client;
    TumorTypesLoad m_tumorTypesLoad = TumorTypesLoad::loading;
    Vocabulary m_vocabulary;
    bool m_isSubmitting = false;
    std::optional<QString> m_submitError;
    bool m_loadStarted = false;
    core::TaskSlot m_loadSlot;
    QPointer<CommunityAnnotationTermsModal> m_terms;

    QList<QLabel *> m_captions;
    QLabel *m_title;
    QLineEdit *m_label;
    QLabel *m_counter;
    QScrollArea *m_scroll;
    QWidget *m_form;
    QWidget *m_tumorType;
    QWidget *m_typePages[3] = {};
    QLineEdit *m_query;
    QListView *m_suggestionList;
    QStringListModel *m_suggestionModel;
    QLabel *m_statusIcon;
    QLabel *m_status;
    QLabel *m_author;
    QCheckBox *m_consent;
    QLabel *m_consentNote;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_submit;
    ui::ActivitySpinner *m_submitSpinner;
};
