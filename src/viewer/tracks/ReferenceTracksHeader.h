#pragma once
// The row that opens the reference-track area of the viewer's data panel: a
// thin rule, whose top it reports in the panel's coordinates, and the button
// that opens the reference-track picker and makes sure the catalogue loads.
// It takes the catalogue store and the view model from the window.

#include <QPointer>
#include <QWidget>

class MultiRegionViewModel;
class PublicCatalogStore;
class QToolButton;

class ReferenceTracksHeader final : public QWidget {
    Q_OBJECT
public:
    // dataPanel: the widget in whose coordinates the rule's top is reported
    // (an ancestor of the header).
    ReferenceTracksHeader(PublicCatalogStore *store, MultiRegionViewModel *viewModel, QWidget *dataPanel,
                          QWidget *parent = nullptr);

    void setViewModel(MultiRegionViewModel *viewModel);
    // The rule's top in the data panel's coordinates.
    int topBoundary() const;
    QToolButton *button() const { return m_button; }

public slots:
    // Opens a new picker sheet and asks the store to load.
    void openPicker();

signals:
    // The rule's top moved in the data panel's coordinates.
    void topBoundaryChanged(int y);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void watchAncestors();
    void reportTop();
    void applyColours();

    QPointer<PublicCatalogStore> m_store;
    QPointer<MultiRegionViewModel> m_viewModel;
    QPointer<QWidget> m_dataPanel;
    QWidget *m_rule;
    QToolButton *m_button;
    QList<QPointer<QWidget>> m_watched;
    std::optional<int> m_reported;
};
