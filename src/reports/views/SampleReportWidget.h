#pragma once
// The report control of a sample's dashboard card (administrators only): the
// state of the sample's newest report (an amber "Pending"/"Rendering…" pill
// while one is produced, a preview button once it is ready, a red "Failed"
// pill with the reason as tooltip), the last generate error, and the
// "Generate Report" button. It learns the newest report when it comes on
// screen and polls every 10 s while one is being produced; it stops when it
// leaves the screen (minimising the window is not leaving). Everything it
// knows starts empty with each new widget. Reads AppState::isAdmin only.

#include "reports/Report.h"
#include "reports/views/ReportPreviewSheet.h"

#include "core/Async.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <optional>

class AppState;
class CloudClient;
class QLabel;
class QPushButton;

namespace ui {
class HoverableIconButton;
}

class SampleReportWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultPollPeriod{10000};
    enum class StatusItem { none, inProgressPill, previewButton, failedPill };
    Q_ENUM(StatusItem)

    SampleReportWidget(QUuid sampleId, QString sampleName, AppState *state, QWidget *parent = nullptr);
    ~SampleReportWidget() override;

    QUuid sampleId() const { return m_sampleId; }
    QString sampleName() const { return m_sampleName; }
    void setPollPeriod(std::chrono::milliseconds period) { m_pollPeriod = period; }

    const std::optional<Report> &latestReport() const { return m_latest; }
    bool hasHistory() const { return m_hasHistory; }
    bool isGenerating() const { return m_generating; }
    const std::optional<QString> &generateError() const { return m_generateError; }
    // A newest report that is "PENDING" or "RENDERING".
    bool isInProgress() const;
    bool isBusy() const { return m_generating || isInProgress(); }
    bool isPolling() const { return m_pollTask.isActive(); }

    StatusItem statusItem() const;
    // The pill's text and tooltip (empty without a pill).
    QString pillText() const;
    QString pillToolTip() const;
    QPushButton *generateButton() const { return m_generate; }
    ui::HoverableIconButton *previewButton() const { return m_preview; }
    ReportPreviewSheet *previewSheet() const { return m_sheet; }

    // The button's action: asks for a new report unless busy.
    void generate();

signals:
    // Something shown changed (tests wait on it).
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Pill;
    void followAdmin();
    void startPolling();
    void stopPolling();
    QCoro::Task<void> pollLatest(core::CancelToken token);
    QCoro::Task<void> refreshLatest(core::CancelToken token);
    QCoro::Task<void> runGenerate();
    void apply(const std::optional<Report> &report);
    void openPreview();
    void refresh();

    QUuid m_sampleId;
    QString m_sampleName;
    QPointer<AppState> m_state;
    CloudClient &m_client;
    std::chrono::milliseconds m_pollPeriod = defaultPollPeriod;

    std::optional<Report> m_latest;
    bool m_hasHistory = false;
    bool m_generating = false;
    std::optional<QString> m_generateError;
    core::TaskSlot m_pollTask;
    QPointer<ReportPreviewSheet> m_sheet;

    Pill *m_pill;
    ui::HoverableIconButton *m_preview;
    QLabel *m_error;
    QPushButton *m_generate;
};
