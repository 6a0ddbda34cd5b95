// The one save dialog: the extension goes on before the dialog asks about
// replacing a file, and it opens in Documents (Downloads for downloads), then
// where the user last saved.

#include "TestMain.h"

#include "app/SaveDialog.h"
#include "core/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A home folder of the test's own, with Documents and Downloads, and settings
// in memory.
struct Home {
    QTemporaryDir dir;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    Home()
    {
        qputenv("HOME", dir.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        QDir(dir.path()).mkpath(QStringLiteral("Documents"));
        QDir(dir.path()).mkpath(QStringLiteral("Downloads"));
        core::Settings::setInstance(&settings);
    }
    ~Home()
    {
        core::Settings::setInstance(nullptr);
        qputenv("HOME", oldHome);
        if (!oldConfig.isEmpty())
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

savedialog::SaveRequest pngRequest(savedialog::FirstFolder first = savedialog::FirstFolder::documents)
{
    return {QStringLiteral("Save Screenshot"), QStringLiteral("shot.png"), QStringLiteral("PNG image (*.png)"),
            QStringLiteral("png"), first};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers every question about replacing a file with answer while it lives,
// and keeps the last one's text.
struct Answerer {
    QString question;
    QMessageBox::StandardButton answer = QMessageBox::No;
    QTimer timer;
    Answerer()
    {
        // The question runs its own event loop: polled from there.
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(answer)->click();
            }
        });
        timer.start();
    }
};

// Types name into the dialog's name field and presses Return.
void typeAndSave(QFileDialog *dialog, const QString &name)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

QString folderOf(const QFileDialog *dialog) { return QDir(dialog->directory()).absolutePath(); }

} // namespace

class SaveDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The file written is always the file the user was asked about.
    void extensionGoesOnBeforeTheReplaceQuestion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("another extension, that name with png taken") << "shot.jpg" << "shot.jpg.png" << "shot.jpg.png";
        QTest::newRow("another extension, only that name taken") << "shot.jpg" << "shot.jpg" << "shot.jpg.png";
        QTest::newRow("no extension, taken") << "shot" << "shot.png" << "shot.png";
        QTest::newRow("extension in capitals, taken") << "SHOT.PNG" << "SHOT.PNG" << "SHOT.PNG";
        QTest::newRow("in a sub-folder, taken") << "sub/shot.jpg" << "sub/shot.jpg.png" << "sub/shot.jpg.png";
        QTest::newRow("nothing taken") << "shot.jpg" << "" << "shot.jpg.png";
    }
    void extensionGoesOnBeforeTheReplaceQuestion()
    {
        QFETCH(QString, typed);
        QFETCH(QString, existing);
        QFETCH(QString, chosen);
        Home home;
        QTemporaryDir folder;
        if (!existing.isEmpty())
            writeFile(folder.filePath(existing), "kept");
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<QFileDialog> dialog = savedialog::create(&window, pngRequest());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        dialog->setDirectory(folder.path());
        QSignalSpy selected(dialog.data(), &QFileDialog::fileSelected);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        Answerer answerer;
        if (existing == chosen) {
            // Declined: nothing chosen, the dialog stays, the file is as it was.
            typeAndSave(dialog, typed);
            QTRY_VERIFY2(answerer.question.startsWith(QFileInfo(chosen).fileName() + " already exists"),
                         qPrintable(answerer.question));
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(selected.size(), 0);
            QCOMPARE(readFile(folder.filePath(existing)), "kept");
            answerer.question.clear();
            answerer.answer = QMessageBox::Yes;
            typeAndSave(dialog, typed);
            QTRY_COMPARE(selected.size(), 1);
            QVERIFY(answerer.question.startsWith(QFileInfo(chosen).fileName() + " already exists"));
        } else {
            typeAndSave(dialog, typed);
            QTRY_COMPARE(selected.size(), 1);
            QCOMPARE(answerer.question, QString());
        }
        QCOMPARE(QFileInfo(selected.at(0).at(0).toString()).absoluteFilePath(),
                 QFileInfo(folder.filePath(chosen)).absoluteFilePath());
        QTRY_VERIFY(!dialog);
    }

    // The first dialog opens in Documents, or Downloads for a download; later
    // ones where the last save went, while that folder exists.
    void opensWhereTheUserLastSaved()
    {
        Home home;
        QPointer<QFileDialog> dialog = savedialog::create(nullptr, pngRequest());
        QCOMPARE(folderOf(dialog), home.path("Documents"));
        dialog->deleteLater();
        dialog = savedialog::create(nullptr, pngRequest(savedialog::FirstFolder::downloads));
        QCOMPARE(folderOf(dialog), home.path("Downloads"));

        // Cancelled: nothing remembered.
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->reject();
        QTRY_VERIFY(!dialog);
        QVERIFY(!home.settings.contains(savedialog::lastSaveFolderKey));

        QVERIFY(QDir(home.dir.path()).mkpath("results/march"));
        dialog = savedialog::create(nullptr, pngRequest());
        dialog->setDirectory(home.path("results/march"));
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        typeAndSave(dialog, QStringLiteral("one"));
        QTRY_VERIFY(!dialog);
        QCOMPARE(home.settings.stringValue(savedialog::lastSaveFolderKey), home.path("results/march"));
        for (auto first : {savedialog::FirstFolder::documents, savedialog::FirstFolder::downloads}) {
            dialog = savedialog::create(nullptr, pngRequest(first));
            QCOMPARE(folderOf(dialog), home.path("results/march"));
            delete dialog;
        }

        // The folder gone: Documents again; without Documents, home.
        QVERIFY(QDir(home.path("results")).removeRecursively());
        dialog = savedialog::create(nullptr, pngRequest());
        QCOMPARE(folderOf(dialog), home.path("Documents"));
        delete dialog;
        QVERIFY(QDir(home.path("Documents")).removeRecursively());
        dialog = savedialog::create(nullptr, pngRequest());
        QCOMPARE(folderOf(dialog), QDir(home.dir.path()).absolutePath());
        delete dialog;
    }
};

KESTRINE_TEST(SaveDialogTest)
#include "tst_SaveDialog.moc"
