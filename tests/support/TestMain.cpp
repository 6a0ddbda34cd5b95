#include "TestMain.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>
#ifdef KESTRINE_TEST_GUI
#include <QApplication>
#include <QSurfaceFormat>
#endif

#include "core/ApplicationEnd.h"
#include "core/WorkerPool.h"

#include <cstdio>
#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <map>
#include <string>

namespace testsupport {

static std::map<std::string, Factory> &registry()
{
    static std::map<std::string, Factory> tests;
    return tests;
}

bool registerTest(const char *name, Factory factory)
{
    registry().emplace(name, std::move(factory));
    return true;
}

} // namespace testsupport

// Runs every registered class; "-class Name" runs one, "-part i/n" every n-th
// from the i-th on in name order; the other arguments go to QTest.
int main(int argc, char **argv)
{
#ifdef KESTRINE_TEST_GUI
    // The contact map draws with OpenGL 3.3 core; contexts share with Qt's own
    // only when the default format says so before the application exists.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    std::string only;
    int part = 1;
    int parts = 1;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-class") == 0 && i + 1 < argc) {
            only = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "-part") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d/%d", &part, &parts) != 2 || parts < 1 || part < 1 || part > parts) {
                std::fprintf(stderr, "-part wants i/n with 1 <= i <= n, not %s\n", argv[i]);
                return 2;
            }
            continue;
        }
        args.push_back(argv[i]);
    }
    int failures = 0;
    int index = 0;
    for (auto &[name, factory] : testsupport::registry()) {
        if (index++ % parts != part - 1)
            continue;
        if (!only.empty() && name != only)
            continue;
        auto test = factory();
        failures += QTest::qExec(test.get(), int(args.size()), args.data());
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build checks for leaks here, with every test object gone
    // but the application alive: at exit the GL driver Qt loaded is unmapped
    // already, and what its globals still held would count as lost.
    // Idle pool threads end on their own after a while; one that ends while
    // the checker stops every thread can crash its tracer ("Tracer caught
    // signal 11"), so both pools are emptied and their threads joined first.
    // So are the threads that otherwise run until the application object
    // goes (the sessions', the keychain's): the checker does not look into a
    // running thread whose id an earlier thread of the process had (ids come
    // round again on a busy machine), and what only that thread refers to
    // would count as lost.
    core::endApplicationThreads();
    if (QThreadPool *pool = core::workerPool())
        pool->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    __lsan_do_leak_check();
#endif
    return failures == 0 ? 0 : 1;
}
