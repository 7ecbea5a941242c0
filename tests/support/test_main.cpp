/*
 * Runs the registered test classes in turn under one QApplication and exits 0 only if no class
 * failed. Classes marked onDesktop go through a shared PrivateDesktop, except in its child, where
 * they run directly. A bus witness child serves instead and runs no tests.
 */
#include "bus_witness.h"
#include "desktop_run.h"
#include "test_registry.h"

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <optional>

namespace TestRegistry {
std::vector<Entry>& all()
{
    // Built on first call, so an entry added during static initialisation never meets an
    // unconstructed vector.
    static std::vector<Entry> tests;
    return tests;
}
}  // namespace TestRegistry

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed; a platform
    // already set is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (BusWitness::inChild())
        return BusWitness::serve();
    // "-only Class" runs one class; the other arguments go to QTest.
    QStringList args = app.arguments();
    QString only;
    if (const auto i = args.indexOf(QStringLiteral("-only")); i >= 0 && i + 1 < args.size()) {
        only = args.at(i + 1);
        // Both words go, since QTest rejects options it doesn't know.
        args.remove(i, 2);
    }
    const bool inChild = PrivateDesktop::inChild();
    std::optional<PrivateDesktop> desktop;  // started for the first class that needs it
    int failedClasses = 0;
    int ran = 0;
    for (const auto& [name, make, onDesktop] : TestRegistry::all()) {
        if (!only.isEmpty() && only != QLatin1String(name))
            continue;
        ++ran;
        if (onDesktop && !inChild) {
            if (!desktop)
                desktop.emplace();
            if (!desktop->run(name, args.mid(1)))
                ++failedClasses;
            continue;
        }
        auto test = make();
        // qExec returns a count of failures; a class with three still adds one here.
        if (QTest::qExec(test.get(), args) != 0)
            ++failedClasses;
        if (inChild)
            PrivateDesktop::settleKeys();
    }
    if (!inChild)
        std::printf("%d passed, %d failed\n", ran - failedClasses, failedClasses);
    return failedClasses == 0 ? 0 : 1;
}
