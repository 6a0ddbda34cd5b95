// Contact-map sources: resolving a source text to something the genome data
// service can read, asking the user for a local file the application cannot
// open, and loading a source's metadata into a new view model.

#include "app/AppState.h"

#include "core/Errors.h"
#include "core/Settings.h"
#include "dataservice/LocalFileServer.h"
#include "dataservice/TileClient.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// How long a load may stay "connecting" before it counts as fetching metadata.
constexpr auto connectingLimit = 2000ms;

// The types a panel for path may choose: the globs of the type known for its
// extension, else none (any file).
QStringList nameFiltersFor(const QString &path)
{
    // Without an extension there is nothing to match by, so the panel offers any file.
    if (QFileInfo(path).suffix().isEmpty())
        return {};
    // Matched by name alone, because the panel appears precisely when the file itself could not be
    // opened.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || type.globPatterns().isEmpty())
        return {};
    return {type.filterString()};
}

// Only the current user's home is expanded: "~/maps/a.mcool" becomes the home path plus
// "/maps/a.mcool", as mid(1) keeps the slash, while "~other/a.mcool" comes back unchanged.
QString expandTilde(const QString &path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(u"~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString errorText(const std::exception &e)
{
    if (const auto *tile = dynamic_cast<const TileClientError *>(&e))
        return tile->description();
    return core::errorDescription(e);
}

} // namespace

// --- Source resolution ---

QCoro::Task<std::optional<QString>> AppState::resolveSource(QString src)
{
    // Remote sources are returned as they are, without a check that they exist; only other texts
    // go through the access test and possibly the file panel.
    if (src.startsWith(u"s3://") || src.startsWith(u"http://") || src.startsWith(u"https://"))
        co_return src;
    const std::optional<QUrl> url = co_await resolveLocalAccess(expandTilde(src));
    if (!url)
        co_return std::nullopt;
    co_return url->toLocalFile();
}

QCoro::Task<std::optional<QUrl>> AppState::resolveLocalAccess(QString path)
{
    // A file the user located earlier for this path is tried in its place, so one answer serves
    // later calls too.
    const QString tried = resolvedAccessPaths.value(path, path);
    try {
        // Opening is the access test itself, and the file is closed again at once. An OpenError
        // leads on to the panel.
        LocalFileServer::openFile(QUrl::fromLocalFile(tried))->close();
        co_return QUrl::fromLocalFile(tried);
    } catch (const LocalFileServer::OpenError &) {
    }

    // The panel names the file asked for, never a remembered substitute.
    const QFileInfo asked(path);
    const QString name = asked.fileName();
    OpenPanelRequest request;
    request.title = QStringLiteral("Locate ") + name;
    request.message = QStringLiteral("The app needs your permission to access \"") + name +
                      QStringLiteral("\". Please select it to continue.");
    request.prompt = QStringLiteral("Open");
    request.directory = asked.absolutePath();
    request.nameFilters = nameFiltersFor(path);

    const core::CancelToken token = sessionToken();
    QPointer<AppState> self(this);
    QCoro::Task<std::optional<QUrl>> panel = m_openPanel(std::move(request));
    const std::optional<QUrl> picked = co_await std::move(panel);
    // Sign-out while the panel was open ends the request silently, without the cancelled message.
    if (!self || token.isCancelled())
        co_return std::nullopt;
    // A pick that is not a local file counts as a cancel, since resolveSource takes the local path
    // of the result.
    if (!picked || !picked->isLocalFile()) {
        setLoadError(QStringLiteral("Access to \"") + name + QStringLiteral("\" was cancelled."));
        co_return std::nullopt;
    }
    // Stored under the path asked for, so if this substitute stops opening, the next pick replaces
    // it under the same key.
    resolvedAccessPaths.insert(path, picked->toLocalFile());
    co_return picked;
}

QCoro::Task<std::optional<QUrl>> AppState::showOpenPanel(OpenPanelRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), request.title, request.directory);
    // Qt's own dialog is needed because the message label is put into its widget layout.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);

    // The message goes above everything else of the dialog.
    auto *message = new QLabel(request.message, dialog);
    message->setObjectName(QStringLiteral("openPanelMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
        struct Cell {
            QLayoutItem *item;
            int row, column, rowSpan, columnSpan;
        };
        std::vector<Cell> cells;
        // Taken from the last index down, since takeAt shifts the items behind the one removed.
        // Each position is read before its item leaves the grid.
        for (int i = grid->count() - 1; i >= 0; --i) {
            Cell c{nullptr, 0, 0, 0, 0};
            grid->getItemPosition(i, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
            c.item = grid->takeAt(i);
            cells.push_back(c);
        }
        // Everything moves down one row, so what was in row 0 lands in row 1 and row 0 is free for
        // the message.
        for (const Cell &c : cells)
            grid->addItem(c.item, c.row + 1, c.column, c.rowSpan, c.columnSpan);
        grid->addWidget(message, 0, 0, 1, std::max(1, grid->columnCount()));
    }

    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog may have been destroyed while open, for example with its parent window; there is
    // then no choice to read.
    if (!dialog)
        co_return std::nullopt;
    std::optional<QUrl> picked;
    if (result == QDialog::Accepted && !dialog->selectedUrls().isEmpty())
        picked = dialog->selectedUrls().constFirst();
    // The dialog does not delete itself on closing, so it is released here, after the choice has
    // been read.
    dialog->deleteLater();
    co_return picked;
}

// --- Loading ---

QCoro::Task<void> AppState::loadSource(QString src, bool asURL, bool refresh)
{
    // Each load takes a new number, and endLoadInFlight raises it as well. If load 8 starts while
    // load 7 waits, 7 finds its number outdated and changes neither the view model nor the loading
    // state.
    const qint64 epoch = ++m_genomeLoadEpoch;
    setLoadError(std::nullopt);
    setHasBamTrack(false);
    setIsLoading(true);
    setGenomeLoadStartedAt(QDateTime::currentDateTimeUtc());
    // The source as given, not the loopback address, so that restartLoading goes through the same
    // conversion again.
    setGenomeLoadLastSrc(src);
    setGenomeLoadPhase(GenomeLoadPhase::connecting);

    const core::CancelToken token = sessionToken();
    // Each load its own watchdog, so the end of a superseded load never stops
    // the newer one's.
    const core::CancelToken watchdog = token.child();
    // Not awaited: it runs beside the request and is stopped by finishLoad.
    connectWatchdog(epoch, watchdog);

    // A local file goes to the service as its loopback address.
    QString sent = src;
    if (!asURL && !TileClient::isRemoteSource(src)) {
        const std::optional<QString> served = m_fileServer->url(QUrl::fromLocalFile(src));
        if (!served) {
            setLoadError(QStringLiteral("The local file server could not start, so the file cannot be opened."));
            // The loading state set above has to be cleared on this early way out too.
            finishLoad(epoch, token, watchdog);
            co_return;
        }
        sent = *served;
    }

    QPointer<AppState> self(this);
    // self is tested first, because the epoch is a member of an object that may be gone after the
    // wait.
    auto current = [&] { return self && !token.isCancelled() && epoch == m_genomeLoadEpoch; };
    try {
        const InfoResponse info = co_await TileClient::fetchInfo(sent, refresh, token);
        if (current()) {
            setGenomeLoadPhase(GenomeLoadPhase::initializing);
            if (info.resolutions.empty() || info.chromosomes.isEmpty()) {
                setLoadError(QStringLiteral("File has no chromosomes or resolutions."));
            } else {
                // The model reads through the address that was sent, while the current source and
                // the recent sources keep the text the load was asked for.
                auto *model = new MultiRegionViewModel(sent, info, this);
                model->setAvailableNormalizations(info.normalizations.value_or(QStringList()));
                model->setMatrixMode(preferredMatrixMode);
                setVm(model);
                setMcoolSrc(src);
                recordRecentSource(src, *m_settings);
                setRecentSources(m_settings->stringListValue(QStringLiteral("recentSources")));
            }
        }
    } catch (const core::Cancelled &) {
        // Superseded by sign-out or gone with the state object: nothing to show.
    } catch (const std::exception &e) {
        if (current() && !core::isCancellation(e))
            setLoadError(errorText(e));
    }
    if (!self)
        co_return;
    finishLoad(epoch, token, watchdog);
}

// An answer after 300 ms cancels the sleep and the phase never reads as fetching metadata; with an
// answer after 3 s it does so from about 2 s on.
QCoro::Task<void> AppState::connectWatchdog(qint64 epoch, core::CancelToken token)
{
    QPointer<AppState> self(this);
    try {
        co_await core::sleepFor(connectingLimit, token);
    } catch (const core::Cancelled &) {
        co_return;
    }
    if (!self || token.isCancelled() || m_genomeLoadPhase != GenomeLoadPhase::connecting ||
        m_genomeLoadEpoch != epoch)
        co_return;
    setGenomeLoadPhase(GenomeLoadPhase::fetchingMetadata);
}

void AppState::finishLoad(qint64 epoch, const core::CancelToken &token, const core::CancelToken &watchdog)
{
    // Stopped before the check below, since the watchdog belongs to this load even when the load
    // is superseded.
    watchdog.cancel();
    // A superseded load leaves the loading state alone, as it now describes the newer one.
    if (token.isCancelled() || epoch != m_genomeLoadEpoch)
        return;
    setIsLoading(false);
    setGenomeLoadPhase(GenomeLoadPhase::idle);
    setGenomeLoadStartedAt(std::nullopt);
}

// Does nothing before a first load. A remote source needs no asURL here, because loadSource
// recognizes it itself; the text is passed by value, as loadSource sets the same member again.
void AppState::restartLoading()
{
    if (m_genomeLoadLastSrc)
        loadSource(*m_genomeLoadLastSrc, false, true);
}
