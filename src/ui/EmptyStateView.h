#pragma once
// What a list screen shows in place of an empty list: a large light symbol
// and a centred secondary message, in the middle of the space it is given.

#include <QWidget>

class QLabel;

namespace ui {

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString &symbol, const QString &message, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }

private:
    void refreshIcon();

    QString m_symbol;
    QLabel *m_icon;
    QLabel *m_text;
};

} // namespace ui
