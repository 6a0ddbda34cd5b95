/*
 * Tests the profile sheet: which usernames it accepts, how it sits over its window, and what Save
 * sends and does with the answer. The sheet fills its fields from the state's profile, so that is
 * set before the sheet is built. Save sends a PATCH with trimmed values; a good reply updates the
 * profile and closes the sheet, while a failure keeps it open with an error. The two window tests
 * open the sheet modally over a parent, and the others show it on its own.
 */
#include "SignInFixture.h"
#include "SheetFit.h"
#include "TestMain.h"

#include "signin/ProfileEditSheet.h"
#include "ui/Appearance.h"
#include "ui/Sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using signin::ProfileEditSheet;

namespace {

// The last name is left unset and the affiliation filled, which the save test relies on to see
// both left out of the request, one never given and one cleared.
UserProfile ada()
{
    UserProfile p;
    p.userID = QUuid::fromString(testUserId);
    p.email = QStringLiteral("ada@lab.org");
    p.username = QStringLiteral("ada");
    p.firstName = QStringLiteral("Ada");
    p.affiliation = QStringLiteral("Engines");
    return p;
}

// Names the id user_id, where the verify reply says id, and has no affiliation, so after a save
// the stored one is expected to be gone.
QJsonObject meReply(const QString &username, const QString &first)
{
    return {{"user_id", testUserId}, {"email", "ada@lab.org"}, {"username", username},
            {"first_name", first},   {"role", "user"}};
}

template <class T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

} // namespace

class ProfileEditSheetTest : public QObject {
    Q_OBJECT

private slots:
    // Length is 3 to 32 after trimming, from unaccented letters, digits, hyphen, underscore and
    // full stop. Spaces and tabs around the name are trimmed, so the padded row is judged as the
    // five characters ada_l and four blanks as nothing; a line feed is not trimmed and makes its
    // row fail.
    void usernames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("two") << "ab" << false;
        QTest::newRow("three") << "a.b" << true;
        QTest::newRow("32") << QString(32, u'x') << true;
        QTest::newRow("33") << QString(33, u'x') << false;
        QTest::newRow("all marks") << "A-z_0.9" << true;
        QTest::newRow("accented") << QStringLiteral("andr\u00e9") << false;
        QTest::newRow("blanks around") << " \tada_l " << true;
        QTest::newRow("blanks only") << "    " << false;
        QTest::newRow("trailing line feed") << "ada\n" << false;
        QTest::newRow("inner blank") << "ad a" << false;
    }
    void usernames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(ProfileEditSheet::isUsernameValid(name), valid);
    }

    // An empty username is too short to save, yet the hint stays hidden while there is no profile
    // to edit.
    void withoutProfileNothingCanBeSaved()
    {
        SignInFixture f;
        ProfileEditSheet sheet(f.state.get());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(!child<QWidget>(&sheet, "emailText")->isVisible());
        QCOMPARE(child<QLineEdit>(&sheet, "usernameField")->text(), QString());
        QVERIFY(!child<QPushButton>(&sheet, "saveButton")->isEnabled());
        QVERIFY(!child<QLabel>(&sheet, "usernameHint")->isVisible());
    }

    // Over a window wider than the sheet, the text beside it is dimmed while it
    // shows, so none of it reads as part of the sheet.
    void dimsTheWindowBehind()
    {
        SignInFixture f;
        f.signIn();
        f.state->setUserProfile(ada());
        QWidget window;
        window.resize(1100, 700);
        new QLabel(QStringLiteral("Samples shared with you"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Made on the heap because it deletes itself when closed; a stack object would be
        // destroyed a second time at the end of the test.
        auto *sheet = new ProfileEditSheet(f.state.get(), &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QVERIFY(sheet->width() < window.width());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QTRY_VERIFY(ui::sheetScrim(&window));
        QCOMPARE(ui::sheetScrim(&window)->geometry(), window.rect());
        QVERIFY(child<QWidget>(sheet, "sheetBorder")->isVisible());
        QTest::mouseClick(child<QPushButton>(sheet, "cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!ui::sheetScrim(&window));
    }

    // In a window of 1280 x 800 and in one of the main window's least size.
    void fitsItsWindow_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("least, 1100x500") << QSize(1100, 500);
    }
    void fitsItsWindow()
    {
        QFETCH(QSize, windowSize);
        SignInFixture f;
        f.signIn();
        f.state->setUserProfile(ada());
        QWidget window;
        window.resize(windowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = new ProfileEditSheet(f.state.get(), &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // An empty string means that the sheet fits; otherwise the failed comparison prints the
        // misfit. Polled, as the geometry can settle after the window is exposed.
        QTRY_COMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        sheet->reject();
    }

    // Changes are judged on the text as it stands and trimming happens on sending: Ada with a
    // space after it differs from Ada and enables Save, but the request carries Ada.
    void trailingSpaceIsAChangeAndSendsTheTrimmedValue()
    {
        SignInFixture f;
        f.signIn();
        f.state->setUserProfile(ada());
        f.server.script("PATCH", "/auth/cognito/me", {jsonBody(meReply("ada", "Ada"))});
        ProfileEditSheet sheet(f.state.get());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(child<QLabel>(&sheet, "emailText")->text(), QStringLiteral("ada@lab.org"));
        auto *save = child<QPushButton>(&sheet, "saveButton");
        QVERIFY(!save->isEnabled());
        QTest::keyClicks(child<QLineEdit>(&sheet, "firstNameField"), " ");
        QVERIFY(sheet.hasChanges());
        QVERIFY(save->isEnabled());
        // The affiliation cleared: its key is left out.
        child<QLineEdit>(&sheet, "affiliationField")->clear();
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(sheet.isSaving());
        QVERIFY(!child<QPushButton>(&sheet, "cancelButton")->isEnabled());
        // A second Save while saving sends nothing; Escape is refused.
        QTest::mouseClick(save, Qt::LeftButton);
        // Called directly, so the guard against a second save has to be in save itself and not
        // just in the button.
        sheet.save();
        // Escape normally rejects a QDialog, which here would close the sheet with its request
        // still running.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(sheet.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), 20000);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        const auto sent = f.server.requests("PATCH", "/auth/cognito/me");
        QCOMPARE(sent.size(), size_t(1));
        // The cleared affiliation and the unset last name are absent, not sent as empty strings;
        // the username goes along though unchanged.
        QCOMPARE(bodyOf(sent[0]), (QJsonObject{{"username", "ada"}, {"first_name", "Ada"}}));
        QCOMPARE(f.state->userProfile()->affiliation, std::nullopt);
    }

    // The three answers are used up in order across both passes, so the light pass must run first:
    // it takes the 409 and the 500, and the dark pass takes the good reply. No save succeeds in
    // the light pass, so the second sheet starts from the old profile.
    void takenNameThenOnlyAUsernameEditClearsIt()
    {
        SignInFixture f;
        f.signIn();
        f.state->setUserProfile(ada());
        f.server.script("PATCH", "/auth/cognito/me",
                        {jsonBody({{"detail", "taken"}}, 409), jsonBody({{"detail", "x"}}, 500),
                         jsonBody(meReply("ada2", "Ada"))});
        for (const bool dark : {false, true}) {
            ui::applyAppearance(dark);
            ProfileEditSheet sheet(f.state.get());
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            auto *username = child<QLineEdit>(&sheet, "usernameField");
            if (!dark) {
                username->setText(QStringLiteral("grace"));
                QTest::mouseClick(child<QPushButton>(&sheet, "saveButton"), Qt::LeftButton);
                QTRY_COMPARE_WITH_TIMEOUT(sheet.serverError(), std::optional<QString>(ProfileEditSheet::takenText),
                                          20000);
                QVERIFY(sheet.isVisible());
                QCOMPARE(username->text(), QStringLiteral("grace"));
                QTest::keyClicks(child<QLineEdit>(&sheet, "lastNameField"), "L");
                // The taken message concerns the username, so an edit of the last name leaves it,
                // and one more letter in the username removes it.
                QCOMPARE(sheet.serverError(), std::optional<QString>(ProfileEditSheet::takenText));
                sheet.grab().save(QStringLiteral("/tmp/signin-edit-light.png"));
                QTest::keyClicks(username, "x");
                QCOMPARE(sheet.serverError(), std::nullopt);
                QTest::mouseClick(child<QPushButton>(&sheet, "saveButton"), Qt::LeftButton);
                QTRY_COMPARE_WITH_TIMEOUT(sheet.serverError(), std::optional<QString>(ProfileEditSheet::failedText),
                                          20000);
                QCOMPARE(f.state->userProfile()->username, QStringLiteral("ada"));
                // A bad name shows the hint and cannot be saved.
                username->setText(QStringLiteral("ab"));
                // Two characters are one short of the least length.
                QVERIFY(child<QLabel>(&sheet, "usernameHint")->isVisible());
                QVERIFY(!sheet.canSave());
                sheet.reject();
            } else {
                // Reopened: the unsaved drafts are gone.
                QCOMPARE(username->text(), QStringLiteral("ada"));
                username->setText(QStringLiteral(" ada2 "));
                sheet.grab().save(QStringLiteral("/tmp/signin-edit-dark.png"));
                QTest::mouseClick(child<QPushButton>(&sheet, "saveButton"), Qt::LeftButton);
                QTRY_COMPARE_WITH_TIMEOUT(f.state->userProfile()->username, QStringLiteral("ada2"), 20000);
                // This was the third PATCH of the test, so the last one recorded is looked at; its
                // name comes without the two blanks.
                QCOMPARE(bodyOf(f.server.requests("PATCH", "/auth/cognito/me").back()).value("username"),
                         QJsonValue("ada2"));
            }
        }
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(ProfileEditSheetTest)
#include "tst_ProfileEditSheet.moc"
