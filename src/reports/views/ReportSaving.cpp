/*
 * Names a report's PDF, asks where to save it and words the failures that the views share. A
 * caller passes proposedFileName's result to chooseSavePath, which awaits either the installed
 * hook or the real file dialog. The dialog path runs through a small waiter object that turns the
 * dialog's end, however it comes, into one signal the coroutine can await.
 */
#include "reports/views/ReportSaving.h"

#include "reports/ReportsAPI.h"

#include "app/SaveDialog.h"
#include "cloud/CloudClient.h"
#include "core/Files.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace ReportSaving {

namespace {

// Holds the one replaceable panel; it starts empty, and empty means the real dialog.
ReportSaving::SavePanel &savePanelHook()
{
    static SavePanel panel;
    return panel;
}

// Resumes its awaiter once: when the dialog finishes, or when it is destroyed
// before that (its window closed under it).
class DialogWaiter : public QObject {
    Q_OBJECT
public:
    explicit DialogWaiter(QFileDialog *dialog)
    {
        // An accepted dialog with no selected file counts as a cancel: path stays empty.
        connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
            std::optional<QString> path;
            if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                path = dialog->selectedFiles().constFirst();
            finish(path);
        });
        connect(dialog, &QObject::destroyed, this, [this] { finish(std::nullopt); });
    }

signals:
    void done(std::optional<QString> path);

private:
    void finish(const std::optional<QString> &path)
    {
        if (m_done)
            return;
        // Set before the signal goes out, so a later destroyed() finds it done and cannot answer
        // twice.
        m_done = true;
        emit done(path);
    }
    bool m_done = false;
};

QCoro::Task<std::optional<QString>> showDialog(QWidget *parent, QString proposedName)
{
    QPointer<QFileDialog> dialog =
        savedialog::create(parent, {QString(), std::move(proposedName), QStringLiteral("PDF document (*.pdf)"),
                                    QStringLiteral("pdf"), savedialog::FirstFolder::downloads});
    dialog->setObjectName(QStringLiteral("reportSaveDialog"));
    // Connected before the dialog opens, so no ending can be missed.
    auto waiter = std::make_unique<DialogWaiter>(dialog.data());
    dialog->open();
    const std::optional<QString> path = co_await qCoro(waiter.get(), &DialogWaiter::done);
    co_return path;
}

} // namespace

QString proposedFileName(const std::optional<QString> &sampleName)
{
    if (!sampleName || sampleName->isEmpty())
        return core::safeFileName(u"report-report", u"pdf");
    // A name of dots and spaces would leave "-report.pdf", a hidden-looking stub.
    if (core::safeFileName(*sampleName, {}, {}).isEmpty())
        return QStringLiteral("report.pdf");
    // The suffix is joined on before cleaning, so the whole name is cleaned together: "A12" goes
    // in as "A12-report".
    return core::safeFileName(*sampleName + QStringLiteral("-report"), u"pdf");
}

QCoro::Task<std::optional<QString>> chooseSavePath(QWidget *parent, QString proposedName)
{
    // Not a co_await inside ?: — GCC 12 mishandles the temporaries there.
    std::optional<QString> path;
    // A copy of the hook, kept for the whole await, so setSavePanel can replace the hook meanwhile
    // without destroying the function that is running.
    if (const SavePanel panel = savePanelHook())
        path = co_await panel(parent, std::move(proposedName));
    else
        path = co_await showDialog(parent, std::move(proposedName));
    if (!path || path->isEmpty())
        co_return std::nullopt;
    co_return core::withExtension(*path, u"pdf");
}

void setSavePanel(SavePanel panel) { savePanelHook() = std::move(panel); }

std::optional<QString> knownDownloadFailure(const std::exception &error)
{
    if (const auto *http = dynamic_cast<const CloudClient::HTTPError *>(&error)) {
        if (http->status == 409)
            return ReportsAPI::errorMessage(http->body).value_or(QStringLiteral("This report isn't ready yet."));
        if (http->status == 404)
            return QStringLiteral("Report not found.");
        // Other statuses, such as 500, are left for the caller to word.
        return std::nullopt;
    }
    if (dynamic_cast<const CloudClient::Unauthorized *>(&error))
        return QStringLiteral("Session expired. Please log in again.");
    return std::nullopt;
}

} // namespace ReportSaving

#include "ReportSaving.moc"
