#pragma once
// The window-modal sheet in which the signed-in user edits his username,
// first and last name and affiliation (the address is shown, never edited).
// The drafts are reloaded from AppState::userProfile each time it opens; Save
// sends the trimmed values in one profile update and, on success, replaces the
// profile and closes. Escape and the close button act as Cancel, refused while
// a save runs; the save holds the sheet weakly.

#include "core/Async.h"

#include <QDialog>
#include <QPointer>
#include <QRegularExpression>

#include <optional>

class AppState;
class QLabel;
class QLineEdit;
class QPushButton;

namespace signin {

class ProfileEditSheet : public QDialog {
    Q_OBJECT
public:
    static const QString takenText;
    static const QString failedText;
    static const QString usernameHint;

    explicit ProfileEditSheet(AppState *appState, QWidget *parent = nullptr);

    // 3 to 32 ASCII letters, digits, ".", "_" or "-", matched against the
    // whole text trimmed of spaces and tabs (a line break fails it).
    static bool isUsernameValid(QStringView username);

    bool hasChanges() const;
    bool canSave() const;
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &serverError() const { return m_serverError; }

    void loadDrafts();
    QCoro::Task<> save();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *field(const QString &placeholder, const QString &name);
    void refresh();

    QPointer<AppState> m_appState;
    QLabel *m_email = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_firstName = nullptr;
    QLineEdit *m_lastName = nullptr;
    QLineEdit *m_affiliation = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    bool m_isSaving = false;
    std::optional<QString> m_serverError;
};

} // namespace signin
