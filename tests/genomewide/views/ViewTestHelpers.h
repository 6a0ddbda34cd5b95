#pragma once
// What the genome-wide views' window tests share: screenshots on request and
// a leave event (QTest sends none).

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>

// Saves w's picture under $KESTRINE_SCREENSHOTS when that is set.
inline void saveShot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("KESTRINE_SCREENSHOTS");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name));
}

inline void sendLeave(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}
