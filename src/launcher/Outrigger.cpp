// Outrigger: replaces itself, in the same process, with the program sidecar_bin
// of its own directory, passing on its arguments (argument zero included), its
// environment and its standard streams unchanged. Every failure exits with
// status 1 and writes nothing.

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int, char **argv)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
    // A path that fills the whole buffer may have been cut short.
    if (length < 0 || length >= ssize_t(sizeof self))
        return 1;
    self[length] = '\0';

    char *slash = std::strrchr(self, '/');
    if (!slash)
        return 1;
    *slash = '\0';

    char target[4096];
    const int needed = std::snprintf(target, sizeof target, "%s/sidecar_bin", self);
    if (needed < 0 || needed >= int(sizeof target))
        return 1;

    ::execv(target, argv);
    return 1;
}
