#pragma once
// Test executables are grouped per area: each test class registers itself with
// LUMAQ_TEST(Class) and the area's one main() runs them all in order. A class that needs a real
// display with the platform's accessibility bridge on (it listens on the accessibility bus, see
// atspi_listener.h) registers with LUMAQ_DESKTOP_TEST(Class) instead: main() runs it in a child
// of the program on a private X server (see desktop_run.h).

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace TestRegistry {
using Factory = std::function<std::unique_ptr<QObject>()>;
struct Entry {
    const char* name;
    Factory make;
    bool onDesktop;
};
std::vector<Entry>& all();
struct Add {
    Add(const char* name, Factory f, bool onDesktop = false) { all().push_back({name, std::move(f), onDesktop}); }
};
}  // namespace TestRegistry

#define LUMAQ_TEST(Class)                                                                                              \
    static TestRegistry::Add lumaqTestAdd_##Class(#Class, [] { return std::unique_ptr<QObject>(new Class); });
#define LUMAQ_DESKTOP_TEST(Class)                                                                                      \
    static TestRegistry::Add lumaqTestAdd_##Class(                                                                     \
        #Class, [] { return std::unique_ptr<QObject>(new Class); }, true);
