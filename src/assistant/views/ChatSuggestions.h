#pragma once
// "Try asking…" and one row per starter question; a click on a row hands its
// text to picked().

#include <QStringList>
#include <QWidget>

class ChatSuggestions : public QWidget {
    Q_OBJECT
public:
    ChatSuggestions(const QStringList &suggestions, QWidget *parent = nullptr);

signals:
    void picked(const QString &text);
};
