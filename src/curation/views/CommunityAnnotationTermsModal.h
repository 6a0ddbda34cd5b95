#pragma once
// The sheet in which the user reads and accepts the terms under which
// community annotations are shared: it loads the current terms when shown,
// keeps the agreement box locked until the end of the text has come into
// view, and records the acceptance of exactly the version shown. The
// submission sheet presents it after a 428 and resends on onAccepted.

#include "core/Async.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CloudClient;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
namespace ui {
class ActivitySpinner;
}

class CommunityAnnotationTermsModal final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560;
    static constexpr int contentMaxHeight = 400;
    // The end of the text counts as seen once it is this close to the top of
    // the visible area.
    static constexpr int endVisibleWithin = 500;

    struct LoadState {
        enum class Kind { loading, loaded, failed };
        Kind kind = Kind::loading;
        QString version; // loaded
        QString body;    // loaded
        QString message; // failed
        friend bool operator==(const LoadState &, const LoadState &) = default;
    };

    CommunityAnnotationTermsModal(std::function<void()> onAccepted, CloudClient &client, QWidget *parent = nullptr);
    ~CommunityAnnotationTermsModal() override;

    // The body cut at each pair of line feeds, each piece trimmed of spaces
    // and tabs, empty pieces dropped.
    static QStringList paragraphs(const QString &body);

    const LoadState &loadState() const { return m_loadState; }
    bool scrolledToEnd() const { return m_scrolledToEnd; }
    bool affirmed() const;
    bool isSubmitting() const { return m_isSubmitting; }
    const std::optional<QString> &submitError() const { return m_submitError; }
    bool canAccept() const;

    QCoro::Task<void> load();
    // What a successful load does: shows the text, unticked, to be read again.
    void showLoaded(QString version, QString body);
    // Records the acceptance (QDialog has its own accept()).
    QCoro::Task<void> acceptTerms();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setLoadState(LoadState state);
    void setSubmitting(bool submitting);
    void setSubmitError(std::optional<QString> error);
    void checkEndVisible();
    void fitContentHeight();
    void refreshFooter();
    void refreshColors();

    std::function<void()> m_onAccepted;
    CloudClient &m_client;
    LoadState m_loadState;
    bool m_scrolledToEnd = false;
    bool m_isSubmitting = false;
    std::optional<QString> m_submitError;
    bool m_loadStarted = false;
    core::TaskSlot m_loadSlot;

    QLabel *m_title;
    QStackedWidget *m_content;
    QLabel *m_failedMessage;
    QScrollArea *m_scroll;
    QWidget *m_text;
    QVBoxLayout *m_textLayout;
    QWidget *m_endMarker = nullptr;
    QCheckBox *m_affirm;
    QLabel *m_error;
    QLabel *m_hint;
    QPushButton *m_cancel;
    QPushButton *m_accept;
    ui::ActivitySpinner *m_acceptSpinner;
};
