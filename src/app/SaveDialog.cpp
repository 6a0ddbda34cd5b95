#include "app/SaveDialog.h"

#include "core/Files.h"
#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QStandardPaths>

namespace savedialog {

namespace {

// Qt's dialog adds a default suffix only to a name without any dot, and asks
// about replacing the name as typed: "shot.jpg" would be confirmed, and
// "shot.jpg.png" written. The extension goes into the name field first, so
// the question is about the file that is written.
class SaveFileDialog final : public QFileDialog {
public:
    SaveFileDialog(QWidget *parent, QString extension) : QFileDialog(parent), m_extension(std::move(extension)) {}

    void accept() override
    {
        const QStringList files = selectedFiles();
        auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (edit && files.size() == 1 && !QFileInfo(files.constFirst()).isDir()) {
            const QString named = core::withExtension(files.constFirst(), m_extension);
            if (named != files.constFirst()) {
                // A file picked in the list would still be the one chosen.
                if (auto *list = findChild<QListView *>(QStringLiteral("listView")))
                    list->selectionModel()->clear();
                // The typed text with the extension, when it still names that
                // file (the user's relative path stays); else the full path.
                const QString typed = edit->text() + u'.' + m_extension;
                edit->setText(typed);
                const QStringList now = selectedFiles();
                const QString wantedPath = QFileInfo(named).absoluteFilePath();
                if (now.size() != 1 || QFileInfo(now.constFirst()).absoluteFilePath() != wantedPath)
                    edit->setText(named);
            }
        }
        QFileDialog::accept();
    }

private:
    QString m_extension;
};

QString existingFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

} // namespace

QString startFolder(FirstFolder firstFolder)
{
    if (QString last = existingFolder(core::Settings::instance().stringValue(lastSaveFolderKey)); !last.isEmpty())
        return last;
    const auto location = firstFolder == FirstFolder::downloads ? QStandardPaths::DownloadLocation
                                                                : QStandardPaths::DocumentsLocation;
    if (QString first = existingFolder(QStandardPaths::writableLocation(location)); !first.isEmpty())
        return first;
    return QDir::homePath();
}

QFileDialog *create(QWidget *parent, const SaveRequest &request)
{
    auto *dialog = new SaveFileDialog(parent, request.extension);
    if (!request.title.isEmpty())
        dialog->setWindowTitle(request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (parent)
        dialog->setWindowModality(Qt::WindowModal);
    // The platform's dialog would decide on its own what it appends and asks.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(request.filter);
    dialog->setDefaultSuffix(request.extension);
    dialog->setDirectory(startFolder(request.firstFolder));
    dialog->selectFile(request.proposedName);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [](const QString &path) {
        if (!path.isEmpty())
            core::Settings::instance().setValue(lastSaveFolderKey, QFileInfo(path).absolutePath());
    });
    return dialog;
}

} // namespace savedialog
