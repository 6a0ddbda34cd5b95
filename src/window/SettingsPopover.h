#pragma once
// The content of the title bar's settings popover, 320 pixels wide and built
// afresh at each opening: the open view model's matrix mode ("Linkage Data"),
// the light or dark appearance, and the widest regions for which gene models
// and ChIP-seq signal are fetched. It follows the view model, its
// normalisations and the settings while it is open.

#include <QPointer>
#include <QWidget>

class AppState;
class MultiRegionViewModel;
class QComboBox;
class QLabel;
class QToolButton;

class SettingsPopover final : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 320;

    explicit SettingsPopover(AppState *state, QWidget *parent = nullptr);

    QComboBox *linkageMenu() const { return m_linkage; }
    QToolButton *appearanceButton() const { return m_appearance; }
    QComboBox *geneSpanMenu() const { return m_geneSpan; }
    QComboBox *chipSpanMenu() const { return m_chipSpan; }
    // The appearance button's symbol: "sun.max.fill" or "moon.fill".
    QString appearanceSymbol() const { return m_appearanceSymbol; }

private:
    void followViewModel();
    void refreshLinkage();
    void linkagePicked(int index);
    void refreshAppearance();
    void toggleAppearance();
    void refreshSpans();
    void settingChanged(const QString &key);

    QPointer<AppState> m_state;
    QPointer<MultiRegionViewModel> m_vm;
    QMetaObject::Connection m_modeConnection, m_normalizationsConnection;
    QComboBox *m_linkage;
    QToolButton *m_appearance;
    QString m_appearanceSymbol;
    QComboBox *m_geneSpan;
    QComboBox *m_chipSpan;
};
