/*
 * Builds a column of labelled controls and keeps them in step with two sources, the settings and
 * the current view model. A pick in a span menu or a click on the appearance button is written to
 * the settings, and the settings' change signal, sorted by key, runs the matching refresh method.
 * A pick of linkage data goes to the view model instead, whose mode and normalisation signals
 * refill that menu. When the app state swaps its view model, followViewModel() moves the
 * connections over.
 */
#include "window/SettingsPopover.h"

#include "app/AppState.h"
#include "core/Settings.h"
#include "ui/Appearance.h"
#include "ui/HeaderRule.h"
#include "ui/Symbols.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These keys are read, written and compared in settingChanged(), so the uses must agree or a
// control stops following its setting.
const QString darkModeKey = QStringLiteral("isDarkMode");
const QString geneSpanKey = QStringLiteral("trackGeneMaxSpanMb");
const QString chipSpanKey = QStringLiteral("trackChipMaxSpanMb");
// Both span menus offer 5, so a setting that was never stored still finds an entry to show.
constexpr qint64 defaultSpanMb = 5;

QLabel *text(const QString &s, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(s, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    return label;
}

// A row: the label, a flexible space, the control; inset 16 and 8.
void addRow(QVBoxLayout *column, const QString &label, QWidget *control, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(text(label, 13, QFont::Normal, parent));
    row->addStretch(1);
    row->addWidget(control);
    column->addLayout(row);
}

// An entry carries its bare number as item data, so 5 reads "5 Mb" and holds 5. Saving and lookup
// go through the data and do not depend on the wording.
QComboBox *spanMenu(std::initializer_list<int> values, QWidget *parent)
{
    auto *menu = new QComboBox(parent);
    menu->setFixedWidth(80);
    for (int mb : values)
        menu->addItem(QStringLiteral("%1 Mb").arg(mb), mb);
    return menu;
}

// A value without an entry, such as 7, makes findData() return -1; the menu then shows no choice
// and the setting keeps its value.
void showSpan(QComboBox *menu, qint64 value)
{
    const QSignalBlocker block(menu);
    menu->setCurrentIndex(menu->findData(int(value)));
}

} // namespace

// A null state still gives a complete column: the linkage menu is disabled, the appearance counts
// as light and the span menus stay on their first entry.
SettingsPopover::SettingsPopover(AppState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_linkage(new QComboBox(this)), m_appearance(new QToolButton(this)),
      m_geneSpan(spanMenu({1, 2, 5, 10}, this)), m_chipSpan(spanMenu({2, 5, 10, 20}, this))
{
    setFixedWidth(popoverWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel *title = text(QStringLiteral("Settings"), 13, QFont::Bold, this);
    title->setContentsMargins(16, 14, 16, 10);
    column->addWidget(title);
    column->addWidget(ui::divider(this));

    m_linkage->setObjectName(QStringLiteral("linkageMenu"));
    m_linkage->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addRow(column, QStringLiteral("Linkage Data"), m_linkage, this);

    m_appearance->setObjectName(QStringLiteral("appearanceButton"));
    m_appearance->setAutoRaise(true);
    m_appearance->setFixedSize(28, 28);
    m_appearance->setIconSize(QSize(14, 14));
    addRow(column, QStringLiteral("Appearance"), m_appearance, this);

    column->addWidget(ui::divider(this));
    QLabel *tracks = text(QStringLiteral("Tracks").toUpper(), 10, QFont::DemiBold, this);
    tracks->setContentsMargins(16, 8, 16, 4);
    tracks->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(tracks);

    m_geneSpan->setObjectName(QStringLiteral("geneSpanMenu"));
    m_chipSpan->setObjectName(QStringLiteral("chipSpanMenu"));
    addRow(column, QStringLiteral("Genes up to"), m_geneSpan, this);
    addRow(column, QStringLiteral("ChIP-seq up to"), m_chipSpan, this);

    // activated() reports a user's pick, not a change made by code, so refilling a menu does not
    // come back here as a choice.
    connect(m_linkage, &QComboBox::activated, this, &SettingsPopover::linkagePicked);
    connect(m_appearance, &QToolButton::clicked, this, &SettingsPopover::toggleAppearance);
    connect(m_geneSpan, &QComboBox::activated, this, [this](int i) {
        if (m_state)
            m_state->settings().setValue(geneSpanKey, m_geneSpan->itemData(i));
    });
    connect(m_chipSpan, &QComboBox::activated, this, [this](int i) {
        if (m_state)
            m_state->settings().setValue(chipSpanKey, m_chipSpan->itemData(i));
    });
    if (m_state) {
        connect(m_state, &AppState::vmChanged, this, &SettingsPopover::followViewModel);
        connect(&m_state->settings(), &core::Settings::changed, this, &SettingsPopover::settingChanged);
    }
    // The signals report later changes only, so the first values are filled in by hand.
    followViewModel();
    refreshAppearance();
    refreshSpans();
}

// Disconnecting an empty connection does nothing, so the first call needs no special case. Without
// dropping the old ones, a replaced view model that is still alive would go on refilling the menu.
void SettingsPopover::followViewModel()
{
    disconnect(m_modeConnection);
    disconnect(m_normalizationsConnection);
    m_vm = m_state ? m_state->vm() : nullptr;
    if (m_vm) {
        m_modeConnection = connect(m_vm, &MultiRegionViewModel::matrixModeChanged, this, &SettingsPopover::refreshLinkage);
        m_normalizationsConnection = connect(m_vm, &MultiRegionViewModel::availableNormalizationsChanged, this,
                                             &SettingsPopover::refreshLinkage);
    }
    refreshLinkage();
}

// Rebuilds the whole menu, as the set of entries depends on the view model. Without one, a single
// disabled entry remains as a placeholder.
void SettingsPopover::refreshLinkage()
{
    const QSignalBlocker block(m_linkage);
    m_linkage->clear();
    if (!m_vm) {
        m_linkage->addItem(QStringLiteral("Raw Contacts"), rawValue(MatrixMode::raw));
        m_linkage->setEnabled(false);
        return;
    }
    m_linkage->setEnabled(true);
    m_linkage->addItem(QStringLiteral("Raw Contacts"), rawValue(MatrixMode::raw));
    if (m_vm->availableNormalizations().contains(QStringLiteral("weight")))
        m_linkage->addItem(QStringLiteral("ICE-Normalized"), rawValue(MatrixMode::ice));
    m_linkage->addItem(QStringLiteral("Observed / Expected"), rawValue(MatrixMode::oeSnr));
    // If the mode is ice while "weight" is not available, findData() gives -1 and the menu shows
    // no choice.
    m_linkage->setCurrentIndex(m_linkage->findData(rawValue(m_vm->matrixMode())));
}

void SettingsPopover::linkagePicked(int index)
{
    // The mode is copied out of the item first, because setMatrixMode() can lead to
    // refreshLinkage(), which clears the items.
    const std::optional<MatrixMode> mode = matrixModeFromRaw(m_linkage->itemData(index).toString());
    if (!m_vm || !m_state || !mode)
        return;
    // The setter runs the mode's change handler (and its one refetch).
    m_vm->setMatrixMode(*mode);
    // Kept on the app state as well, so the choice does not depend on this view model staying
    // open.
    m_state->preferredMatrixMode = *mode;
}

// The symbol shows what a click leads to: a sun while dark, a moon while light.
void SettingsPopover::refreshAppearance()
{
    const bool dark = m_state && m_state->settings().boolValue(darkModeKey, false);
    m_appearanceSymbol = dark ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.fill");
    // The system yellow and indigo.
    const QColor color = dark ? QColor(255, 204, 0) : QColor(88, 86, 214);
    m_appearance->setIcon(ui::Symbols::icon(m_appearanceSymbol, color));
}

// Starts from the stored value, not from the icon, and leaves the icon to settingChanged().
void SettingsPopover::toggleAppearance()
{
    if (!m_state)
        return;
    const bool dark = !m_state->settings().boolValue(darkModeKey, false);
    m_state->settings().setValue(darkModeKey, dark);
    ui::applyAppearance(dark);
}

// Rereads both spans even if one key changed; the signal blocker in showSpan() keeps that silent.
void SettingsPopover::refreshSpans()
{
    if (!m_state)
        return;
    showSpan(m_geneSpan, m_state->settings().intValue(geneSpanKey, defaultSpanMb));
    showSpan(m_chipSpan, m_state->settings().intValue(chipSpanKey, defaultSpanMb));
}

void SettingsPopover::settingChanged(const QString &key)
{
    if (key == darkModeKey)
        refreshAppearance();
    else if (key == geneSpanKey || key == chipSpanKey)
        refreshSpans();
}
