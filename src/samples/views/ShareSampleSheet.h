#pragma once
// The sheet in which the owner of a cloud sample sees who it is shared with,
// adds a recipient by e-mail address and revokes one. It loads the grants
// when shown (that load goes with the sheet) and after each successful add;
// adds and revokes finish on the server even when the sheet has closed, and
// then touch nothing. Every server text is shown as plain text.

#include "cloud/CloudClient.h"
#include "core/Async.h"
#include "samples/SharingAPI.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The sample a share sheet is for.
struct ShareTarget {
    QUuid sampleId;
    QString sampleName;
    bool operator==(const ShareTarget &) const = default;
};

class ShareSampleSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize minimumBody{440, 340};

    ShareSampleSheet(const ShareTarget &target, CloudClient &client = CloudClient::shared(),
                     QWidget *parent = nullptr);
    ~ShareSampleSheet() override;

    // The texts of the failures, as the sheet shows them.
    static QString loadErrorText(const std::exception_ptr &error);
    static QString addErrorText(const std::exception_ptr &error, const QString &sentAddress);
    static QString revokeErrorText(const std::exception_ptr &error);
    // A grant time as relative text ("5 min. ago"), or unchanged when it is no
    // internet date-time.
    static QString grantTimeText(const QString &grantedAt, const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Read-outs.
    const QList<ShareGrant> &shares() const { return m_shares; }
    bool isLoadingShares() const { return m_isLoadingShares; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<QString> &submitError() const { return m_submitError; }
    bool isSubmitting() const { return m_isSubmitting; }
    QLineEdit *emailField() const { return m_email; }
    QPushButton *addButton() const { return m_add; }
    // The Revoke button of a grant's row.
    QPushButton *revokeButton(const QUuid &userId) const;
    // What the list area shows: "spinner", "error", "list" or "empty".
    QString listState() const;

    // Starts an add with the field's text (the button and Return do this).
    void submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runAdd(QString address);
    QCoro::Task<void> runRevoke(QUuid userId);
    void setIsSubmitting(bool submitting);
    void setSubmitError(std::optional<QString> message);
    void refreshList();
    void refreshAddEnabled();

    ShareTarget m_target;
    CloudClient &m_client;
    core::TaskSlot m_loadTask;
    bool m_loadStarted = false;

    QList<ShareGrant> m_shares;
    bool m_isLoadingShares = true;
    std::optional<QString> m_loadError;
    bool m_isSubmitting = false;
    std::optional<QString> m_submitError;
    QSet<QUuid> m_revoking;

    QLineEdit *m_email;
    QPushButton *m_add;
    QLabel *m_submitErrorLabel;
    QStackedWidget *m_listArea;
    QLabel *m_loadErrorLabel;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rows;
    QHash<QUuid, QPushButton *> m_revokeButtons;
};
