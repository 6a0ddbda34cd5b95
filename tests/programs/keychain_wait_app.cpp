// A program that uses the Secret Service the way the application does at
// start-up and at sign-in: the session is read twice, then written. One line
// per call: "<operation> <status> <error>".

#include "cloud/KeychainSession.h"
#include "cloud/SecretStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SecretStore &store = SecretStore::instance();
    const SecretStore::Item item = KeychainSession::baseQuery();
    const auto report = [](const char *operation, const SecretStore::Result &r) {
        std::printf("%s %d %s\n", operation, int(r.status), qPrintable(r.error));
        std::fflush(stdout);
    };
    report("read", store.read(item));
    report("read", store.read(item));
    report("write", store.write(item, "{}"));
    return 0;
}
