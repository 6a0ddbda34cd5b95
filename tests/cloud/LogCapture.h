/*
 * Reroutes Qt's global message handler for as long as an object lives. The constructor installs
 * handle(), a static function that finds the object through the pointer in current(), since a Qt
 * handler takes no user data. Messages of the wanted category are stored under the mutex, and
 * lines() and text() read from a copy. Captures must not overlap in time, because current() holds
 * one pointer.
 */
#pragma once
// Collects the messages of one logging category while it lives; other messages
// go on to the previous handler (QTest's).

#include <QList>
#include <QMessageLogContext>
#include <QString>

#include <mutex>

class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    explicit LogCapture(const char *category) : m_category(category)
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The handler goes back before the pointer is cleared, so later messages take the old
        // route.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Line> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // Every captured text, one per line.
    QString text() const
    {
        QStringList texts;
        for (const Line &l : lines())
            texts << l.text;
        return texts.join(u'\n');
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogCapture *self = current();
        if (self && context.category && qstrcmp(context.category, self->m_category) == 0) {
            std::lock_guard lock(self->m_mutex);
            self->m_lines.append({type, text});
            return;
        }
        if (self && self->m_previous)
            self->m_previous(type, context, text);
    }

    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QList<Line> m_lines;
};
