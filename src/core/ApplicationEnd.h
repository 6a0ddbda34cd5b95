#pragma once
// Threads with an event loop of their own that live as long as the process
// (the sessions', the keychain's) end while the application object still
// exists: the Qt objects on them need it to go cleanly.

namespace core {

// Has end run as the application object goes (from its post routines), and
// at endApplicationThreads(). end must be safe to run more than once.
void endWithApplication(void (*end)());

// Runs every end registered, now: for a check that wants those threads gone
// before the process exits (the tests' leak check).
void endApplicationThreads();

} // namespace core
