/*
 * Table-driven checks of UserProfile: the display name and initials it derives from names, user
 * name and e-mail, how its role is decoded from JSON, and what its equality compares. Qt Test runs
 * each slot once per row of the slot with the same name plus _data, and QFETCH picks the columns
 * by name and type. The rows fix the order of fallbacks and the way characters are counted, so a
 * change to either shows up as a named row failing.
 */
#include "TestMain.h"

#include "cloud/UserProfile.h"

#include <QTest>

using Name = std::optional<QString>;

namespace {

// Affiliation and role are fixed here, so a test that needs other values sets them on the result.
UserProfile profile(Name first, Name last, QString username = "ada",
                    QString email = "ada@lab.org")
{
    // The aggregate takes the e-mail before the user name, the reverse of the parameter order.
    // Both are QString, so a swap would compile.
    return {QUuid::fromString(QStringLiteral("4f9a1c2e-8b7d-4e3f-a1b2-c3d4e5f60718")),
            std::move(email),
            std::move(username),
            std::move(first),
            std::move(last),
            std::nullopt,
            UserProfile::Role::user};
}

} // namespace

class UserProfileTest : public QObject {
    Q_OBJECT
private slots:
    void displayNameAndInitials_data()
    {
        QTest::addColumn<Name>("first");
        QTest::addColumn<Name>("last");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("initials");
        const QString mail = "ada@lab.org";
        QTest::newRow("padded first name") << Name(" \tada  ") << Name() << "x" << mail << "ada"
                                           << "A";
        // With real names, each name present gives one initial: "Ada" and "Lovelace" give "AL",
        // and a lone "lovelace" gives just "L".
        QTest::newRow("both names") << Name("Ada") << Name("Lovelace") << "x" << mail
                                    << "Ada Lovelace" << "AL";
        QTest::newRow("last name only") << Name() << Name("lovelace") << "x" << mail << "lovelace"
                                        << "L";
        // Without names the initials are the first two characters of the display name,
        // upper-cased: "countess" gives "CO".
        QTest::newRow("no names: user name") << Name() << Name() << "countess" << mail
                                             << "countess" << "CO";
        QTest::newRow("blank names count as absent")
            << Name("  ") << Name("\t") << "countess" << mail << "countess" << "CO";
        QTest::newRow("user name is the e-mail")
            << Name() << Name() << mail << mail << "ada" << "AD";
        // Nothing stands before the @, so the part after it is shown instead of an empty name.
        QTest::newRow("e-mail user name without a local part")
            << Name() << Name() << "@lab" << "@lab" << "lab" << "LA";
        QTest::newRow("a line break is no blank")
            << Name("\n") << Name() << "x" << mail << "\n" << "\n";
        QTest::newRow("one-character display name") << Name() << Name() << "z" << mail << "z"
                                                    << "Z";
        QTest::newRow("empty display name") << Name() << Name() << "" << mail << "" << "?";
        // The first letter is E followed by a combining accent, two code points that have to stay
        // together. Taking one QChar would lose the accent.
        QTest::newRow("accented letters count once")
            << Name("E\u0301mile") << Name("\u00f6rsted") << "x" << mail << "E\u0301mile \u00f6rsted"
            << "E\u0301\u00d6";
        // The first emoji is two symbols linked by a joiner, five UTF-16 units, and the flag is a
        // pair of regional indicators, four units. Each counts as one character, so the two
        // initials take nine units and leave out the x.
        QTest::newRow("emoji sequences count once")
            << Name() << Name() << "\U0001F469\u200D\U0001F52C\U0001F1E9\U0001F1EAx" << mail
            << "\U0001F469\u200D\U0001F52C\U0001F1E9\U0001F1EAx"
            << "\U0001F469\u200D\U0001F52C\U0001F1E9\U0001F1EA";
        // Four regional indicators in a row form two flags. One name gives one initial, which is
        // the first pair and not a single indicator.
        QTest::newRow("a flag is one character")
            << Name("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7") << Name() << "x" << mail
            << "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7" << "\U0001F1E9\U0001F1EA";
        // Sharp s has no single-letter form in full upper-casing and becomes "SS", so one initial
        // may be longer than the character it came from.
        QTest::newRow("full upper-casing lengthens") << Name("\u00dfa") << Name() << "x" << mail
                                                     << "\u00dfa" << "SS";
    }

    void displayNameAndInitials()
    {
        QFETCH(Name, first);
        QFETCH(Name, last);
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(QString, displayName);
        QFETCH(QString, initials);
        const UserProfile p = profile(first, last, username, email);
        QCOMPARE(p.displayName(), displayName);
        QCOMPARE(p.initials(), initials);
    }

    void roleDecodesExactAdminOnly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin") << QByteArray("\"admin\"") << true << true;
        QTest::newRow("user") << QByteArray("\"user\"") << true << false;
        // The match is case-sensitive, and an unrecognised string falls back to the ordinary role
        // instead of failing, so an unexpected value never grants admin.
        QTest::newRow("capitals") << QByteArray("\"ADMIN\"") << true << false;
        QTest::newRow("owner") << QByteArray("\"owner\"") << true << false;
        QTest::newRow("empty") << QByteArray("\"\"") << true << false;
        // Anything but a JSON string is a decoding error, not a fallback to user. The admin column
        // is not looked at in these rows.
        QTest::newRow("number") << QByteArray("1") << false << false;
        QTest::newRow("null") << QByteArray("null") << false << false;
    }

    void roleDecodesExactAdminOnly()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(bool, admin);
        if (!decodes) {
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, json::decode<UserProfile::Role>(json));
            return;
        }
        const UserProfile::Role role = json::decode<UserProfile::Role>(json);
        QCOMPARE(role == UserProfile::Role::admin, admin);
        // Encoding does not restore unrecognised text: "owner" decodes to user and is written back
        // as "user".
        QCOMPARE(json::toValue(role).toString(), admin ? QString("admin") : QString("user"));
    }

    void equalityTakesEveryField()
    {
        const UserProfile a = profile("Ada", {});
        UserProfile b = a;
        QVERIFY(a == b);
        b.affiliation = "";
        QVERIFY(!(a == b)); // present but empty differs from absent
        // Start again from an equal copy, so that the role is the only difference in the last
        // comparison.
        b = a;
        b.role = UserProfile::Role::admin;
        QVERIFY(!(a == b));
    }
};

KESTRINE_TEST(UserProfileTest)
#include "tst_userprofile.moc"
