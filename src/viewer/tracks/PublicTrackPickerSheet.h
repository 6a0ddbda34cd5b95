#pragma once
// The sheet in which the user picks reference tracks from the public
// catalogue: groups by source and assay, cell lines, and a check per track.
// It reads the catalogue store (and reloads it at every showing) and the view
// model's user tracks; Apply replaces the view model's catalogue tracks with
// the picked ones, stores the picked ids and refetches the tracks. A new sheet
// is made for every showing, so picks and collapsed rows never outlive one.

#include "viewer/tracks/ReferenceTrackPicker.h"

#include <QDialog>
#include <QPointer>

class MultiRegionViewModel;
class PublicCatalogStore;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeView;

class PublicTrackPickerSheet final : public QDialog {
    Q_OBJECT
public:
    PublicTrackPickerSheet(PublicCatalogStore *store, MultiRegionViewModel *viewModel, QWidget *parent = nullptr);

    ReferenceTrackPickerModel *model() const { return m_model; }
    QTreeView *treeView() const { return m_tree; }
    // "3 selected"
    QString footerText() const;

public slots:
    // Cancels the running load, sets the store idle and loads again.
    void reloadCatalog();
    // Applies the picks (only when the catalogue is loaded) and closes.
    void apply();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateBody();
    void updateFooter();
    void rowClicked(const QModelIndex &index);
    void applyColours();

    QPointer<PublicCatalogStore> m_store;
    QPointer<MultiRegionViewModel> m_viewModel;
    ReferenceTrackPickerModel *m_model;
    bool m_appeared = false;
    std::optional<PublicCatalog> m_shownCatalog; // what the tree was built from

    QLabel *m_title;
    QStackedWidget *m_body;
    QLabel *m_loadingLabel;
    QLabel *m_failedTitle;
    QLabel *m_failedText;
    QPushButton *m_unselectAll;
    QTreeView *m_tree;
    QLabel *m_footer;
    QPushButton *m_apply;
};
