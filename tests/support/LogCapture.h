#pragma once
// Collects the messages of one logging category, or those whose text starts
// with a prefix, while it lives; other messages go on to the previous handler
// (QTest's). Messages may come from any thread.

#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };
    using Filter = std::function<bool(const QMessageLogContext &, const QString &)>;

    explicit LogCapture(const char *category)
        : LogCapture(Filter([category](const QMessageLogContext &context, const QString &) {
              return context.category && qstrcmp(context.category, category) == 0;
          }))
    {
    }
    explicit LogCapture(Filter filter) : m_filter(std::move(filter))
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The messages whose text starts with prefix, of any category.
    static Filter startingWith(const QString &prefix)
    {
        return [prefix](const QMessageLogContext &, const QString &text) { return text.startsWith(prefix); };
    }

    QList<Line> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Line &l : lines())
            out << l.text;
        return out;
    }

    // Every captured text, one per line.
    QString text() const { return texts().join(u'\n'); }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogCapture *self = current();
        if (self && self->m_filter(context, text)) {
            std::lock_guard lock(self->m_mutex);
            self->m_lines.append({type, text});
            return;
        }
        if (self && self->m_previous)
            self->m_previous(type, context, text);
    }

    Filter m_filter;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QList<Line> m_lines;
};
