#pragma once
// What the report rows and the preview sheet share about a report's PDF: the
// proposed file name, the save dialog (a replaceable hook, so tests never show
// one) and the texts of the download failures both show alike.

#include "reports/Report.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace ReportSaving {

// The sample name, or "report" when it is absent or empty, then
// "-report.pdf", made safe by core::safeFileName; "report.pdf" for a name that
// cleans to nothing (dots and spaces).
QString proposedFileName(const std::optional<QString> &sampleName);

// Asks where to save a PDF, proposing name; the chosen path (".pdf" added when
// it lacks it), or nothing when cancelled. Never blocks: the dialog is awaited through its signal. With a
// parent it is modal to the parent's window, else to the application.
using SavePanel = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent, QString proposedName)>;
QCoro::Task<std::optional<QString>> chooseSavePath(QWidget *parent, QString proposedName);
// Replaces the dialog (tests); an empty function restores it.
void setSavePanel(SavePanel panel);

// The words for the download failures the rows and the sheet share: a 409
// (the back end's own message, else "This report isn't ready yet."), a 404
// and an expired session. Nothing for any other error.
std::optional<QString> knownDownloadFailure(const std::exception &error);

} // namespace ReportSaving
