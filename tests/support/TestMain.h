#pragma once
// One test executable per source folder: each test class registers itself with
// KESTRINE_TEST(Class) in its own file, and the shared main runs them all.

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

using Factory = std::function<std::unique_ptr<QObject>()>;
bool registerTest(const char *name, Factory factory);

} // namespace testsupport

#define KESTRINE_TEST(Class)                                                                      \
    static const bool kestrineRegistered_##Class =                                                \
        testsupport::registerTest(#Class, [] { return std::unique_ptr<QObject>(new Class); });
