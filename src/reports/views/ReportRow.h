#pragma once
// One line of the reports screen: the report's sample name, tumour type,
// status pill and relative creation time (with the share button for an own
// report), its action line ("Go to sample", "Download report", then "Delete
// report" or "Leave share"), the owner of a shared report, the failure
// message and the last download error. The row paints its lines itself; its
// only children are its buttons.
//
// The row downloads and saves the PDF itself; every other action is a signal
// for the screen. It is updated in place (setReport) while its report id
// stays, keeping its hover, an open confirmation, a download in flight and
// its save error. Its last pixel line is the divider under it. Server texts
// are painted as plain text.

#include "reports/Report.h"
#include "reports/ReportListViewModel.h"

#include "cloud/CloudClient.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class LabeledActionButton;

namespace ui {
class HoverableIconButton;
}

class ReportRow final : public QWidget {
    Q_OBJECT
public:
    ReportRow(const Report &report, ReportScope scope, CloudClient &client, QWidget *parent = nullptr,
              const QDateTime &now = QDateTime::currentDateTimeUtc());
    ~ReportRow() override;

    // Shows report (same id or not) for scope, its time relative to now.
    // Repaints and relayouts only what changed; answers whether anything did.
    bool setReport(const Report &report, ReportScope scope, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // Shows another report in a row taken back from the screen's spare rows:
    // hover and the last save error are forgotten. Only for an idle row (no
    // download in flight, no confirmation open).
    void reuse(const Report &report, ReportScope scope, const QDateTime &now = QDateTime::currentDateTimeUtc());
    bool isIdle() const { return !m_saving && !m_confirmation; }
    const Report &report() const { return m_report; }
    ReportScope scope() const { return m_scope; }

    // The creation time as shown: relative to now when it parses as an
    // internet date-time, else the text as received.
    static QString relativeCreatedAt(const QString &createdAt, const QDateTime &now);
    QString relativeCreatedAt() const { return m_time; }

    // The confirmations' titles.
    static QString deleteTitle(const std::optional<QString> &sampleName);
    static QString leaveTitle(const std::optional<QString> &sampleName);

    bool isHovered() const { return m_hovered; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    // The confirmation on screen, if any.
    QMessageBox *confirmation() const { return m_confirmation; }

    LabeledActionButton *goToSampleButton() const { return m_goToSample; }
    LabeledActionButton *downloadButton() const { return m_download; }
    // "Delete report" for an own report, "Leave share" otherwise.
    LabeledActionButton *removeButton() const { return m_remove; }
    // Only for an own report.
    ui::HoverableIconButton *shareButton() const { return m_share; }

    // The lines painted under the action line, in order (for tests).
    QStringList extraLines() const;

    // The download of the "Download report" button.
    void downloadReport();

    QSize sizeHint() const override;

signals:
    void previewRequested();
    void deleteRequested();
    void shareRequested();
    void leaveRequested();
    void goToSampleRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> download();
    void confirmRemoval();
    void applyScope();
    void refreshButtons();
    void setSaving(bool saving);
    void setSaveError(std::optional<QString> error);
    int contentHeight() const;
    void placeChildren();

    Report m_report;
    ReportScope m_scope;
    CloudClient &m_client;
    QString m_time;
    bool m_hovered = false;
    bool m_saving = false;
    bool m_pressed = false;
    std::optional<QString> m_saveError;
    QPointer<QMessageBox> m_confirmation;

    ui::HoverableIconButton *m_share = nullptr;
    LabeledActionButton *m_goToSample;
    LabeledActionButton *m_download;
    LabeledActionButton *m_remove;
};
