#pragma once
// Runs one test function of this test program again in a child process with a changed
// environment, for what a process takes only when it starts: the sound server it talks to, the
// screen the platform offers. The parent calls run(); in the child, inChild() is true and the
// same function does the work.
//
//     if (!ChildRun::inChild()) {
//         const auto child = ChildRun::run("AlarmTest", "ringsWithoutSound", {{"PULSE_SERVER", "unix:/nowhere"}});
//         QVERIFY2(child.passed, child.output.constData());
//         return;
//     }

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <initializer_list>
#include <utility>

namespace ChildRun {

inline bool inChild()
{
    return qEnvironmentVariableIsSet("ORIVEL_TEST_CHILD");
}

struct Outcome {
    bool passed = false;  // ended by itself, with the function passed and nothing failed
    QByteArray output;    // all it printed, for the failure message
};

// `function` may name one row of its data ("fits:small screen").
inline Outcome run(const QString& testClass, const QString& function,
                   std::initializer_list<std::pair<QString, QString>> environment, int timeoutMs = 120'000)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORIVEL_TEST_CHILD"), QStringLiteral("1"));
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-only"), testClass, function});
    Outcome out;
    const bool ended = child.waitForFinished(timeoutMs);
    out.output = child.readAll();
    if (!ended) {
        child.kill();
        child.waitForFinished();
        out.output += "\n(the child did not end in time)";
        return out;
    }
    const QString name = function.section(QLatin1Char(':'), 0, 0);
    const QByteArray pass = QStringLiteral("PASS   : %1::%2(").arg(testClass, name).toUtf8();
    out.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && out.output.contains(pass) &&
                 !out.output.contains("FAIL!");
    return out;
}

}  // namespace ChildRun
