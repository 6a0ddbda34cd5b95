#pragma once
// The paged list of cloud samples the signed-in user may open (his own, or
// those shared with him), with server-side search, sort and scope; it opens a
// sample on a click, keeps a per-row error for one that failed to open, and
// lets a recipient leave a share. One per signed-in session: the application
// state creates it and replaces it at sign-out.
//
// Page answers are numbered: a request for offset 0 starts a new generation,
// and an answer or error of an older generation is dropped whole, so a list
// loaded before a search or a sort change never replaces the newer one.

#include "samples/SampleRow.h"

#include "cloud/CloudClient.h"
#include "core/Async.h"

#include <QMap>
#include <QObject>
#include <QUuid>

#include <optional>

// What the list needs of the application state, which implements it (the
// application links this library, not the other way round).
class SampleListHost {
public:
    virtual ~SampleListHost() = default;
    // Fetches, decodes and applies the sample's record, or throws.
    virtual QCoro::Task<void> openCloudSample(QUuid sampleId, core::CancelToken token) = 0;
    virtual QCoro::Task<void> signOut() = 0;
    // Shows the sample screen (the navigation becomes "sample").
    virtual void showSampleScreen() = 0;
};

class SampleListViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<SampleRow> samples READ samples WRITE setSamples NOTIFY samplesChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
    Q_PROPERTY(qint64 totalInDb READ totalInDb NOTIFY totalInDbChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(SortState sort READ sort NOTIFY sortChanged)
    Q_PROPERTY(SampleScope scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QUuid> loadingSampleId READ loadingSampleId NOTIFY loadingSampleIdChanged)
    Q_PROPERTY(LoadErrors loadErrorBySampleId READ loadErrorBySampleId WRITE setLoadErrorBySampleId
                   NOTIFY loadErrorBySampleIdChanged)

public:
    using LoadErrors = QMap<QUuid, QString>;
    static constexpr int pageSize = 50;

    explicit SampleListViewModel(CloudClient &client = CloudClient::shared(),
                                 QObject *parent = nullptr);
    ~SampleListViewModel() override;

    const QList<SampleRow> &samples() const { return m_samples; }
    qint64 total() const { return m_total; }
    qint64 totalInDb() const { return m_totalInDb; }
    const QString &searchQuery() const { return m_searchQuery; }
    SortState sort() const { return m_sort; }
    SampleScope scope() const { return m_scope; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QUuid> &loadingSampleId() const { return m_loadingSampleId; }
    const LoadErrors &loadErrorBySampleId() const { return m_loadErrorBySampleId; }

    // Written by the application state (after an optimistic update or a delete).
    void setSamples(QList<SampleRow> samples);
    void setLoadErrorBySampleId(LoadErrors errors);
    // Written by the search bar; loads nothing by itself.
    void setSearchQuery(QString query);
    // A different scope empties the list and loads its first page.
    void setScope(SampleScope scope);

    // Loads one page and applies it; failures go to errorMessage, never thrown.
    // token: the caller's (the database screen passes its appearance load's).
    QCoro::Task<void> fetchPage(int offset, core::CancelToken token = core::CancelToken());
    // Empties the list, then loads the first page.
    QCoro::Task<void> refresh(core::CancelToken token = core::CancelToken());
    // Clears the row errors and loads the first page; rows stay until it arrives.
    QCoro::Task<void> reload(core::CancelToken token = core::CancelToken());
    // Sorts by column (desc for the report date, asc otherwise; never toggles)
    // and refreshes, the same column again included.
    void setSort(SortColumn column);
    // Loads the next page when row is one of the last ten and no page is loading.
    QCoro::Task<void> loadMoreIfNeeded(SampleRow row);
    // Opens the sample through host; a second click on the same row does
    // nothing, another row cancels the first open.
    void openSample(const SampleRow &row, SampleListHost &host);
    // Revokes the user's own access; the sample's rows go at once, then a reload.
    QCoro::Task<void> leaveShare(QUuid sampleId, QUuid userId);

    // The task opening a sample, if any.
    bool hasLoadTask() const { return m_loadTask.isActive(); }

signals:
    void samplesChanged();
    void totalChanged();
    void totalInDbChanged();
    void searchQueryChanged();
    void sortChanged();
    void scopeChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void loadingSampleIdChanged();
    void loadErrorBySampleIdChanged();

private:
    QCoro::Task<void> runOpen(SampleRow row, SampleListHost *host, core::CancelToken token);
    void setTotal(qint64 total);
    void setTotalInDb(qint64 total);
    void setIsLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);
    void setLoadingSampleId(std::optional<QUuid> id);

    CloudClient &m_client;
    QList<SampleRow> m_samples;
    qint64 m_total = 0;
    qint64 m_totalInDb = 0;
    QString m_searchQuery;
    SortState m_sort;
    SampleScope m_scope = SampleScope::owned;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QUuid> m_loadingSampleId;
    LoadErrors m_loadErrorBySampleId;

    core::TaskSlot m_loadTask;
    quint64 m_generation = 0;    // bumped by every offset-0 request
    quint64 m_lastRequest = 0;   // the most recently started page request
};
