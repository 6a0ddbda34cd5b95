#pragma once
// Ctrl-C and SIGTERM as an ordinary event: they end the event loop through a
// signalfd, so the program shuts down cleanly (aboutToQuit runs; a signal
// handler may not call into Qt).

class QObject;

namespace core {

// Blocks SIGINT and SIGTERM for the calling thread and every thread started
// after it (call first in main) and returns a signalfd for them, or -1.
int blockTerminationSignals();

// Quits the application when a signal arrives on fd; the reader is a child of
// parent. Owns fd from here on.
void quitOnTerminationSignals(int fd, QObject *parent);

} // namespace core
