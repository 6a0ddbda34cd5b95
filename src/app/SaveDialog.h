#pragma once
// The one save dialog of the application (screenshot, BEDPE, report PDF): Qt's
// own dialog, alike on every desktop. A chosen name without the expected
// extension gets it before the dialog asks whether to replace a file, so the
// file replaced is always the one the user confirmed. It opens where the user
// last saved; the first time in Documents, or Downloads for what the user
// downloads.

#include <QFileDialog>
#include <QString>

class QWidget;

namespace savedialog {

// The folder of the last save, kept across launches.
inline const QString lastSaveFolderKey = QStringLiteral("lastSaveFolder");

enum class FirstFolder { documents, downloads };

struct SaveRequest {
    QString title;        // empty: the platform's own
    QString proposedName; // the name field's text
    QString filter;       // e.g. "PDF document (*.pdf)"
    QString extension;    // without its dot, e.g. "pdf"
    FirstFolder firstFolder = FirstFolder::documents;
};

// The folder a save dialog opens in: the last one saved to while it exists,
// else the first folder, else the home folder.
QString startFolder(FirstFolder firstFolder);

// A save dialog, not shown yet, deleted when closed. With a parent it is modal
// to the parent's window. fileSelected carries the path with its extension;
// its folder is remembered then.
QFileDialog *create(QWidget *parent, const SaveRequest &request);

} // namespace savedialog
