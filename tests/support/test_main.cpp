#include "test_registry.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

namespace TestRegistry {
std::vector<std::pair<const char*, Factory>>& all()
{
    static std::vector<std::pair<const char*, Factory>> tests;
    return tests;
}
}  // namespace TestRegistry

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // "-only Class" runs one class; the other arguments go to QTest.
    QStringList args = app.arguments();
    QString only;
    if (const auto i = args.indexOf(QStringLiteral("-only")); i >= 0 && i + 1 < args.size()) {
        only = args.at(i + 1);
        args.remove(i, 2);
    }
    int failedClasses = 0;
    int ran = 0;
    for (const auto& [name, make] : TestRegistry::all()) {
        if (!only.isEmpty() && only != QLatin1String(name))
            continue;
        auto test = make();
        ++ran;
        if (QTest::qExec(test.get(), args) != 0)
            ++failedClasses;
    }
    std::printf("%d passed, %d failed\n", ran - failedClasses, failedClasses);
    return failedClasses == 0 ? 0 : 1;
}
