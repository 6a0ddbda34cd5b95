#pragma once
// Per-user folders.

#include <QString>

namespace core {

// A directory that only this user can enter: $XDG_RUNTIME_DIR when it is the
// user's own and private, else the per-user cache folder, made with mode 0700.
// Empty when neither can be had. Never a path in the shared /tmp.
QString userPrivateDir();

// True when dir is a directory (not a symbolic link) owned by this user that
// nobody else may enter.
bool isPrivateDir(const QString &dir);

// Creates dir with its missing parents and makes it this user's alone (0700),
// an existing one included. False when it cannot be had that way (not a
// directory, a symbolic link, another owner).
bool makePrivateDir(const QString &dir);

} // namespace core
