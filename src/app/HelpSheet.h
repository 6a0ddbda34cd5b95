#pragma once
// The in-application guide: a fixed 620 × 680 window-modal sheet with a navy
// header, a close button and seventeen static sections. Same for every user.
// HelpSheetPresenter shows it on the window while AppState::isHelpShowing is
// true; every way the sheet ends clears that flag.

#include <QDialog>
#include <QPointer>

class AppState;

class HelpSheetView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 680;

    explicit HelpSheetView(QWidget *parent = nullptr);

    // A paragraph's text as shown: escaped, then "**x**" set bold.
    static QString paragraphHtml(const QString &text);
};

class HelpSheetPresenter final : public QObject {
    Q_OBJECT
public:
    HelpSheetPresenter(AppState *state, QWidget *window);
    HelpSheetView *sheet() const { return m_sheet; }

private:
    void sync();

    QPointer<AppState> m_state;
    QPointer<QWidget> m_window;
    QPointer<HelpSheetView> m_sheet;
};
