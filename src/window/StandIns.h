#pragma once
// Plain screens in the window's slots whose real screens are not built yet.
// Each is deliberately bare and goes when its screen arrives.

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

class AppState;
class QLabel;
class QListWidget;
class SampleListHost;
class SampleListViewModel;

namespace standin {

// The sample list: one row per sample of the list model, its open error
// beside it; the first page loads when the screen is shown. Activating a row
// opens that sample through the list model.
class DatabaseStandIn final : public QWidget {
    Q_OBJECT
public:
    DatabaseStandIn(SampleListViewModel *model, SampleListHost *host, QWidget *parent = nullptr);
    QListWidget *list() const { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    QPointer<SampleListViewModel> m_model;
    SampleListHost *m_host;
    QListWidget *m_list;
};

// One line naming the screen that is not here yet.
QWidget *oneLine(const QString &text, QWidget *parent = nullptr);

} // namespace standin
