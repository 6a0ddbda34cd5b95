#pragma once
// Finds where the window stops answering. With KESTRINE_STALL_MS set to a number
// of milliseconds, every event the GUI thread takes longer than that to handle
// is logged with its receiver (and the labels of the operations that ran in it),
// and a summary (count, longest, total) is printed when the program quits.
// Events delivered inside it that took a tenth of the threshold or more (each
// widget's paint inside a window's update, a resize inside a layout pass) are
// labelled too, with the time the receiver spent outside them.
// Unset, the application's notify() costs one branch per event.
//
//     core::StallMonitored<QApplication> app(argc, argv);
//     ...
//     void Model::publish() { core::StallLabel label("Model.publish"); ... }

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

class QEvent;

namespace core {

class StallMonitor {
public:
    struct Stall {
        double ms = 0;
        // What received the event: its class, name and parent's class, and the event type.
        QString receiver;
        // The labelled operations and nested events that ran in it, longest
        // first, with their times.
        QString labels;
    };
    using Sink = std::function<void(const QString &line)>;

    // The threshold KESTRINE_STALL_MS asks for; absent when unset, not a
    // positive whole number, or zero.
    static std::optional<std::chrono::milliseconds> thresholdFromEnvironment();

    // Watches the thread it is made on (the GUI thread), once its event
    // dispatcher exists. Lines go to sink, else to the log.
    explicit StallMonitor(std::chrono::milliseconds threshold, Sink sink = {});
    ~StallMonitor();
    StallMonitor(const StallMonitor &) = delete;
    StallMonitor &operator=(const StallMonitor &) = delete;

    // The monitor of this process, while one exists.
    static StallMonitor *active() { return s_active.load(std::memory_order_acquire); }

    // Brackets one event's delivery on the watched thread; nests.
    void beginEvent(QObject *receiver, QEvent *event);
    void endEvent();
    // A labelled operation that ran for ms inside the current event.
    void addLabel(const char *label, double ms);

    std::chrono::milliseconds threshold() const { return m_threshold; }
    bool watches(const QThread *thread) const { return thread == m_thread; }
    const std::vector<Stall> &stalls() const { return m_stalls; }
    // "N stalls over T ms, longest L ms (receiver), total S ms".
    QString summary() const;
    // The n longest stalls, one line each, longest first.
    QStringList longest(int n) const;
    // Prints the summary once (also done by the destructor).
    void printSummary();

    static QString describe(const Stall &stall);
    // "after <function>" for work of that type (a lambda written in the
    // function): the name of what a task does once that work is done.
    static QString afterWork(const std::type_info &work);

private:
    struct Label {
        QString name;
        double ms;
    };
    // An event delivered inside the segment's first one, still running.
    struct Nested {
        qint64 startNs;
        quint64 segment;
        int depth;
        int eventType;
        const char *receiverClass;
        QString receiverName;
    };
    void openSegment();
    void endNested();
    void closeSegment();
    void emitLine(const QString &line) const;

    static std::atomic<StallMonitor *> s_active;

    std::chrono::milliseconds m_threshold;
    Sink m_sink;
    QThread *m_thread;
    int m_depth = 0;
    bool m_waiting = false; // a nested event loop is blocked waiting for events
    bool m_summaryPrinted = false;
    QElapsedTimer m_segment;
    quint64 m_segmentId = 0;
    // The depth of the segment's first delivery; deeper ones are nested in it.
    int m_baseDepth = 0;
    QElapsedTimer m_clock;
    std::vector<Nested> m_nested;
    // Time spent in deliveries one level inside the segment's first.
    qint64 m_nestedNs = 0;
    bool m_nestedLabelled = false;
    // Captured at the start of the segment's first delivery: the receiver may be
    // gone by its end.
    const char *m_receiverClass = nullptr;
    const char *m_parentClass = nullptr;
    QString m_receiverName;
    int m_eventType = -1;
    std::vector<Label> m_labels;
    std::vector<Stall> m_stalls;
    QList<QMetaObject::Connection> m_connections;
};

// Names the operation running on the GUI thread for the stall monitor's lines.
// label must be a string literal (it is kept, not copied).
class StallLabel {
public:
    explicit StallLabel(const char *label)
    {
        StallMonitor *monitor = StallMonitor::active();
        if (monitor && monitor->watches(QThread::currentThread())) {
            m_label = label;
            m_timer.start();
        }
    }
    ~StallLabel()
    {
        StallMonitor *monitor = StallMonitor::active();
        if (m_label && monitor)
            monitor->addLabel(m_label, double(m_timer.nsecsElapsed()) / 1e6);
    }
    StallLabel(const StallLabel &) = delete;
    StallLabel &operator=(const StallLabel &) = delete;

private:
    const char *m_label = nullptr;
    QElapsedTimer m_timer;
};

// The application class with the monitor in its notify(): Base is
// QCoreApplication, QGuiApplication or QApplication.
template <class Base>
class StallMonitored : public Base {
public:
    StallMonitored(int &argc, char **argv) : Base(argc, argv)
    {
        if (const auto threshold = StallMonitor::thresholdFromEnvironment())
            m_monitor.emplace(*threshold);
    }
    ~StallMonitored() override
    {
        if (m_monitor)
            m_monitor->printSummary();
    }

    StallMonitor *monitor() { return m_monitor ? &*m_monitor : nullptr; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_monitor || !m_monitor->watches(QThread::currentThread()))
            return Base::notify(receiver, event);
        m_monitor->beginEvent(receiver, event);
        struct End {
            StallMonitor &m;
            ~End() { m.endEvent(); }
        } end{*m_monitor};
        return Base::notify(receiver, event);
    }

private:
    std::optional<StallMonitor> m_monitor;
};

} // namespace core
