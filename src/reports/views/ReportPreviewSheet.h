#pragma once
// The window-modal sheet that shows one report's PDF: it downloads the bytes
// when it comes on screen, opens them with QtPdf, shows why it cannot (with a
// Retry), and saves the bytes it holds where the user picks. Closing the sheet
// cancels its download; nothing it started touches it afterwards.

#include "reports/Report.h"

#include "cloud/CloudClient.h"
#include "core/Async.h"

#include <QByteArray>
#include <QDialog>
#include <QPdfDocument>
#include <QPointer>

#include <exception>
#include <memory>

class QBuffer;
class QLabel;
class QPdfView;
class QPushButton;
class QStackedWidget;
class QToolButton;

class ReportPreviewSheet final : public QDialog {
    Q_OBJECT
public:
    enum class LoadState { loaded, failed, loading };
    Q_ENUM(LoadState)

    // The content area's size where the window has room; in a smaller one it
    // shrinks with the sheet.
    static constexpr QSize contentIdeal{672, 744};

    ReportPreviewSheet(Report report, CloudClient &client, QWidget *parent = nullptr);
    ~ReportPreviewSheet() override;

    // "<name> Report"; "Sample Report" without a name.
    static QString title(const std::optional<QString> &sampleName);
    // The failed state's text for a download error.
    static QString failureText(const std::exception &error);

    const Report &report() const { return m_report; }
    LoadState loadState() const { return m_state; }
    // The failed state's message (empty otherwise).
    QString message() const;
    // The bytes shown (loaded state only).
    const QByteArray &bytes() const { return m_bytes; }
    QPdfDocument *document() const { return m_document.get(); }
    QPdfView *pdfView() const { return m_pdfView; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *retryButton() const { return m_retry; }
    QToolButton *closeButton() const { return m_close; }

    // Starts a new download in place of any other (the Retry button).
    void retry();
    // Offers the held bytes to the save dialog and writes them unchanged.
    void saveAs();

    void done(int result) override;

signals:
    void loadStateChanged(ReportPreviewSheet::LoadState state);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    void openPdf(QByteArray bytes);
    void documentStatusChanged(QPdfDocument::Status status);
    void dropDocument();
    void setState(LoadState state, const QString &message = {});

    Report m_report;
    CloudClient &m_client;
    LoadState m_state = LoadState::loading;
    bool m_started = false;
    core::TaskSlot m_loadTask;
    QByteArray m_bytes;
    // The buffer outlives the document reading from it (members go in reverse).
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QPdfDocument> m_document;

    QLabel *m_title;
    QToolButton *m_close;
    QStackedWidget *m_content;
    QPdfView *m_pdfView;
    QLabel *m_message;
    QPushButton *m_retry;
    QPushButton *m_save;
};
