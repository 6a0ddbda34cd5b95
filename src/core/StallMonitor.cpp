/*
 * Measures how long the watched thread stays busy and records each stretch above the threshold as
 * a stall. beginEvent and endEvent keep a depth count; the outermost delivery opens a segment, and
 * its end or a nested loop's wait closes it. Deliveries inside a segment go on a stack and become
 * labels when they end, next to those StallLabel sends through addLabel. closeSegment turns names
 * and labels into a Stall, writes its line and keeps it for the summary. The segment state has no
 * lock, so begin, end and label calls belong on the watched thread.
 */
#include "core/StallMonitor.h"

#include "core/Log.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QMetaEnum>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>

namespace core {

namespace {
constexpr char stallTag[] = "[stall] ";
constexpr int labelsShown = 5;

QString eventName(int type)
{
    const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key ? QLatin1String(key) : QStringLiteral("event %1").arg(type);
}
} // namespace

std::atomic<StallMonitor *> StallMonitor::s_active{nullptr};

// An unset or empty variable fails the conversion, so it gives no threshold just as "abc", "0" or
// "-5" does.
std::optional<std::chrono::milliseconds> StallMonitor::thresholdFromEnvironment()
{
    const QByteArray text = qgetenv("KESTRINE_STALL_MS").trimmed();
    bool ok = false;
    const int ms = text.toInt(&ok);
    if (!ok || ms <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(ms);
}

StallMonitor::StallMonitor(std::chrono::milliseconds threshold, Sink sink)
    : m_threshold(threshold), m_sink(std::move(sink)), m_thread(QThread::currentThread())
{
    m_clock.start();
    // A nested event loop (a modal dialog, a wait) blocks inside a delivery;
    // its idle time is no stall, so the delivery is measured in pieces.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(m_thread)) {
        // At depth 0 the main loop itself is going idle and no segment is open, so only a wait
        // inside a delivery counts. m_waiting remembers that the segment is already closed, which
        // keeps endEvent from closing it again.
        m_connections.append(QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_depth > 0 && !m_waiting) {
                closeSegment();
                m_waiting = true;
            }
        }));
        m_connections.append(QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (m_depth > 0 && m_waiting) {
                m_waiting = false;
                // The new segment has no receiver yet: the first delivery after the wait names it,
                // or it is reported as outside any event.
                openSegment();
            }
        }));
    }
    // Published last, so a thread that loads the pointer with acquire sees a fully built monitor.
    s_active.store(this, std::memory_order_release);
}

StallMonitor::~StallMonitor()
{
    printSummary();
    for (const auto &c : std::as_const(m_connections))
        QObject::disconnect(c);
    StallMonitor *self = this;
    // Clears the pointer only if it still names this monitor; one made later stays active.
    s_active.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

// Starts the clock and forgets everything about the previous segment. The new id marks entries
// still on m_nested as belonging to an older segment. m_baseDepth is left alone, because
// beginEvent sets it along with the receiver.
void StallMonitor::openSegment()
{
    m_segment.start();
    ++m_segmentId;
    m_nestedNs = 0;
    m_nestedLabelled = false;
    m_receiverClass = nullptr;
    m_parentClass = nullptr;
    m_receiverName.clear();
    m_eventType = -1;
    m_labels.clear();
}

// Needs a matching endEvent for each call, since both move m_depth.
void StallMonitor::beginEvent(QObject *receiver, QEvent *event)
{
    if (m_depth++ == 0) {
        m_waiting = false;
        openSegment();
    } else if (m_waiting) {
        // Delivered by a nested loop that did not block first.
        m_waiting = false;
        openSegment();
    }
    // The first delivery with a receiver names the segment and sets its base depth. For a window
    // update at depth 1 the base is 1, and a paint at depth 2 goes on m_nested. After a nested
    // loop's wait the base may be 2, so a later delivery at depth 2 is a sibling and is not
    // recorded.
    if (!m_receiverClass && receiver) {
        m_receiverClass = receiver->metaObject()->className();
        m_receiverName = receiver->objectName();
        QObject *parent = receiver->parent();
        m_parentClass = parent ? parent->metaObject()->className() : nullptr;
        m_eventType = event ? int(event->type()) : -1;
        m_baseDepth = m_depth;
    } else if (m_segment.isValid() && m_depth > m_baseDepth && receiver) {
        // Named at its start: the receiver may be gone by its end.
        m_nested.push_back({m_clock.nsecsElapsed(), m_segmentId, m_depth, event ? int(event->type()) : -1,
                            receiver->metaObject()->className(), receiver->objectName()});
    }
}

void StallMonitor::endEvent()
{
    if (m_depth == 0)
        return;
    // Not every delivery has an entry, as the one that names a segment has none; the depth tells
    // whether the top entry is the one ending now.
    if (!m_nested.empty() && m_nested.back().depth == m_depth)
        endNested();
    if (--m_depth == 0 && !m_waiting)
        closeSegment();
}

// Takes the finished delivery off the stack and, if it was long enough, turns it into a label of
// the open segment.
void StallMonitor::endNested()
{
    Nested n = std::move(m_nested.back());
    m_nested.pop_back();
    // Begun in a segment a nested loop's wait has closed since: not this one's.
    if (n.segment != m_segmentId || !m_segment.isValid())
        return;
    const qint64 ns = m_clock.nsecsElapsed() - n.startNs;
    const bool firstLevel = n.depth == m_baseDepth + 1;
    // Deeper deliveries are already contained in the time of their first-level one, so adding them
    // would count it twice. Short ones are added too, before the filter below.
    if (firstLevel)
        m_nestedNs += ns;
    // Widgets' paints are siblings at any depth; other events only one level
    // in, so that a chain of nested deliveries is not listed once per link.
    const double ms = double(ns) / 1e6;
    // With a threshold of 50 ms, a delivery under 5 ms gets no label.
    if (ms < double(m_threshold.count()) / 10 || !(firstLevel || n.eventType == int(QEvent::Paint)))
        return;
    QString name = eventName(n.eventType) + QStringLiteral(" of ") + QLatin1String(n.receiverClass);
    if (!n.receiverName.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(n.receiverName);
    m_labels.push_back({std::move(name), ms});
    m_nestedLabelled = true;
}

void StallMonitor::addLabel(const char *label, double ms)
{
    // Without a delivery in progress there is no segment to attach the label to, so it is dropped.
    if (m_depth > 0)
        m_labels.push_back({QString::fromUtf8(label), ms});
}

// Ends the measurement and keeps it only if it ran longer than the threshold; exactly the
// threshold is no stall.
void StallMonitor::closeSegment()
{
    if (!m_segment.isValid())
        return;
    const double ms = double(m_segment.nsecsElapsed()) / 1e6;
    // Makes a second close return early, and makes endNested ignore deliveries that end after this
    // point.
    m_segment.invalidate();
    if (ms <= double(m_threshold.count())) {
        m_labels.clear();
        return;
    }

    Stall stall;
    stall.ms = ms;
    if (m_receiverClass) {
        stall.receiver = QString::fromLatin1(m_receiverClass);
        if (!m_receiverName.isEmpty())
            stall.receiver += QStringLiteral(" \"%1\"").arg(m_receiverName);
        if (m_parentClass)
            stall.receiver += QStringLiteral(" in %1").arg(QLatin1String(m_parentClass));
        stall.receiver += QStringLiteral(", ") + eventName(m_eventType);
    } else {
        stall.receiver = QStringLiteral("(outside any event)");
    }
    // What the receiver did between its nested events: for a window's update,
    // the layout passes and putting the frame on screen.
    if (m_nestedLabelled)
        m_labels.push_back({QStringLiteral("outside nested events"), ms - double(m_nestedNs) / 1e6});
    // Sorting comes before the cut to labelsShown, so the shortest are the ones left out. A label
    // may lie within a nested event that is listed too, so the times need not add up to the
    // stall's.
    std::stable_sort(m_labels.begin(), m_labels.end(), [](const Label &a, const Label &b) { return a.ms > b.ms; });
    QStringList labels;
    for (const Label &l : m_labels) {
        if (labels.size() == labelsShown)
            break;
        labels << QStringLiteral("%1 %2 ms").arg(l.name).arg(l.ms, 0, 'f', 1);
    }
    stall.labels = labels.join(QStringLiteral(", "));
    m_labels.clear();
    emitLine(describe(stall));
    m_stalls.push_back(std::move(stall));
}

QString StallMonitor::describe(const Stall &stall)
{
    QString line = QStringLiteral("%1 ms: %2").arg(stall.ms, 0, 'f', 1).arg(stall.receiver);
    if (!stall.labels.isEmpty())
        line += QStringLiteral(" [%1]").arg(stall.labels);
    return line;
}

QString StallMonitor::afterWork(const std::type_info &work)
{
    int status = -1;
    // The demangled text is allocated with malloc and must be freed here; if demangling fails, the
    // raw type name is used.
    char *demangled = abi::__cxa_demangle(work.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : work.name());
    std::free(demangled);
    // A lambda's type reads "<function>::{lambda()#1}".
    if (const qsizetype lambda = name.indexOf(QLatin1String("::{lambda")); lambda > 0)
        name.truncate(lambda);
    return QStringLiteral("after ") + name;
}

QString StallMonitor::summary() const
{
    double longest = 0;
    double total = 0;
    const Stall *worst = nullptr;
    for (const Stall &s : m_stalls) {
        total += s.ms;
        // The strict comparison keeps the earliest of equally long stalls; without stalls worst
        // stays null and no receiver is appended.
        if (s.ms > longest) {
            longest = s.ms;
            worst = &s;
        }
    }
    QString text = QStringLiteral("%1 stalls over %2 ms, longest %3 ms, total %4 ms")
                       .arg(m_stalls.size())
                       .arg(m_threshold.count())
                       .arg(longest, 0, 'f', 1)
                       .arg(total, 0, 'f', 1);
    if (worst)
        text += QStringLiteral(" (longest: %1)").arg(worst->receiver);
    return text;
}

QStringList StallMonitor::longest(int n) const
{
    // Sorts pointers, which leaves m_stalls in the order the stalls happened and copies no
    // strings.
    std::vector<const Stall *> sorted;
    for (const Stall &s : m_stalls)
        sorted.push_back(&s);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Stall *a, const Stall *b) { return a->ms > b->ms; });
    QStringList lines;
    for (const Stall *s : sorted) {
        // A negative n never equals the size, so it lists every stall.
        if (lines.size() == n)
            break;
        lines << describe(*s);
    }
    return lines;
}

void StallMonitor::printSummary()
{
    // StallMonitored's destructor prints first and the monitor's own destructor calls this again;
    // the flag lets one line through.
    if (m_summaryPrinted)
        return;
    m_summaryPrinted = true;
    emitLine(QStringLiteral("summary: ") + summary());
}

void StallMonitor::emitLine(const QString &line) const
{
    if (m_sink)
        m_sink(line);
    else
        log(stallTag, line);
}

} // namespace core
