#pragma once
// The text a screen shows for an error it has no words of its own for: short,
// readable, never a URL.

#include <QString>

#include <exception>

namespace core {

// Our own error types get a sentence; any other exception its what() text.
QString errorDescription(const std::exception &error);
// The same for a caught exception_ptr; a non-std exception reads as a generic
// failure.
QString errorDescription(const std::exception_ptr &error);

// A cancelled task's error (Cancelled, or a transfer aborted as cancelled):
// shown and logged nowhere.
bool isCancellation(const std::exception &error);

} // namespace core
