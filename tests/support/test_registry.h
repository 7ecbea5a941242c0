#pragma once
// Test executables are grouped per area: each test class registers itself with
// LUMAQ_TEST(Class) and the area's one main() runs them all in order.

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace TestRegistry {
using Factory = std::function<std::unique_ptr<QObject>()>;
std::vector<std::pair<const char*, Factory>>& all();
struct Add {
    Add(const char* name, Factory f) { all().emplace_back(name, std::move(f)); }
};
}  // namespace TestRegistry

#define LUMAQ_TEST(Class)                                                                                              \
    static TestRegistry::Add lumaqTestAdd_##Class(#Class, [] { return std::unique_ptr<QObject>(new Class); });
