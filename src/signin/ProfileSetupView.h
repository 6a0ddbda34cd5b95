#pragma once
// The new-user card of the login screen: first name, last name and
// affiliation, the terms of service and the box that accepts them. Sends
// nothing itself: Next and Back are signals the login screen answers. The
// drafts are the login screen's; it sets them here and hears every edit.

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace signin {

class ProfileSetupView : public QWidget {
    Q_OBJECT
public:
    static constexpr int fieldWidth = 360;
    static const QString termsFailedText;
    static const QString termsLoadingText;

    explicit ProfileSetupView(QWidget *parent = nullptr);

    QString firstName() const;
    QString lastName() const;
    QString affiliation() const;
    bool agreedEULA() const;
    void setFirstName(const QString &value);
    void setLastName(const QString &value);
    void setAffiliation(const QString &value);
    void setAgreedEULA(bool value);
    void setInFlight(bool value);

    bool firstNameValid() const;
    bool lastNameValid() const;
    bool affiliationValid() const;
    bool eulaErrorShown() const { return m_eulaErrorShown; }
    const QString &eulaContent() const { return m_eulaContent; }

    void goBack();
    void submit();

    // The terms text of the bundled resource (or of path): the failure text
    // when it is missing or not UTF-8.
    static QString loadEULA(const QString &path = QStringLiteral(":/eula_v0_1_placeholder.md"));

signals:
    void firstNameChanged(const QString &value);
    void lastNameChanged(const QString &value);
    void affiliationChanged(const QString &value);
    void agreedEULAChanged(bool value);
    void nextRequested();
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Field {
        QLineEdit *edit = nullptr;
        QLabel *error = nullptr;
        bool touched = false;
    };
    void refresh();
    void showTerms(const QString &content);
    QWidget *buildField(Field &field, const QString &placeholder, const QString &errorText,
                        const QString &name);

    Field m_first, m_last, m_affiliation;
    QCheckBox *m_agree = nullptr;
    QLabel *m_eulaError = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QVBoxLayout *m_termsRows = nullptr;
    bool m_inFlight = false;
    bool m_eulaErrorShown = false;
    QString m_eulaContent;
};

} // namespace signin
