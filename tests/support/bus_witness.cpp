/*
 * Counts the accessibility events this program raises, as heard by a child process started from
 * the same executable. The parent side writes commands to the child's standard input, one per
 * line, and reads one line back for each; the child side, serve(), listens and answers on standard
 * output. Marker events keep the two in step: the parent raises them for as long as it waits, and
 * the child carries out a command only after hearing a new one. start() comes before clear() and
 * report(), because it consumes the child's first line, "ready".
 */
#include "bus_witness.h"

#include "atspi_listener.h"
#include "end_with_parent.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const kPidVariable = "ORIVEL_BUS_WITNESS";
constexpr int kAnswerMs = 60'000;

// What the child heard since its last clear, markers aside, and the second in which most came.
QJsonObject summary(const AtSpiListener& listener)
{
    std::vector<AtSpiEvent> events;
    for (const AtSpiEvent& e : listener.events())
        if (!AtSpiListener::isMarkerEvent(e))
            events.push_back(e);
    int most = 0;
    size_t mostFrom = 0;
    // A window slides over the events, which must be in order of arrival: `first` moves up until
    // the window spans less than 1000 ms. With events at 0, 400, 999 and 1000 ms, the first three
    // fit together; the fourth pushes out the one at 0, leaving three again. That is no gain, so
    // the earlier window is kept.
    for (size_t first = 0, last = 0; last < events.size(); ++last) {
        while (events[last].atMs - events[first].atMs >= 1000)
            ++first;
        if (int(last - first + 1) > most) {
            most = int(last - first + 1);
            mostFrom = first;
        }
    }
    QMap<QString, int> counted;
    for (size_t i = mostFrom; i < mostFrom + size_t(most); ++i) {
        const AtSpiEvent& e = events[i];
        const QString source = e.source.read ? e.source.toString() : e.path;
        ++counted[QStringLiteral("%1 %2 %3").arg(e.kind).arg(e.detail1).arg(source)];
    }
    QStringList lines;
    // QMap iterates in key order, so the lines are sorted by their text, not by their counts.
    for (auto it = counted.cbegin(); it != counted.cend(); ++it)
        lines << QStringLiteral("%1 × %2").arg(it.value()).arg(it.key());
    const qint64 at = events.empty() ? 0 : events[mostFrom].atMs;
    // The joined lines go in last: a "%1" inside a source's text would otherwise be replaced by a
    // later arg().
    return {{QStringLiteral("total"), int(events.size())},
            {QStringLiteral("most"), most},
            {QStringLiteral("busiest"),
             QStringLiteral("the busiest second (from %1 ms) on the accessibility bus, %2 events:\n%3")
                 .arg(at)
                 .arg(most)
                 .arg(lines.join(u'\n'))}};
}

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Standard output is a pipe here and so is buffered; without the flush the answer could stay
    // in the child while the parent waits for it.
    std::fflush(stdout);
}

}  // namespace

BusWitness::~BusWitness()
{
    if (m_child.state() == QProcess::NotRunning)
        return;
    m_child.closeWriteChannel();  // the child ends at the end of its input
    if (!m_child.waitForFinished(5'000)) {
        m_child.kill();
        m_child.waitForFinished();
    }
}

bool BusWitness::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable does two jobs: being set makes inChild() true, and its value tells serve()
    // which process to hear.
    env.insert(QString::fromLatin1(kPidVariable), QString::number(QCoreApplication::applicationPid()));
    // A listener only: no display, and not on the bus as a program of its own.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    env.remove(QStringLiteral("DISPLAY"));
    m_child.setProcessEnvironment(env);
    m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_child);
    m_child.start(QCoreApplication::applicationFilePath(), {});
    if (!m_child.waitForStarted()) {
        m_problem = QStringLiteral("the listener did not start: ") + m_child.errorString();
        return false;
    }
    // An empty command writes nothing and only waits for the child's first line. If that is not
    // "ready", it is the listener's own problem text, which is passed on in m_problem.
    const std::optional<QString> hello = ask(QString());
    if (!hello || *hello != u"ready") {
        m_problem = QStringLiteral("the listener did not hear this program: ") + hello.value_or(QStringLiteral("no answer"));
        return false;
    }
    return true;
}

std::optional<QString> BusWitness::ask(const QString& command)
{
    if (!command.isEmpty())
        m_child.write(command.toUtf8() + '\n');
    // The child answers once it has heard a marker raised after the command: this program's
    // events reach it in the order raised, so by then it has heard all that came before.
    QElapsedTimer clock;
    clock.start();
    // qWait() runs the event loop, which lets the child's output arrive and this program's events
    // go out. The marker is raised anew each round because the child counts only those heard after
    // it took up the command.
    while (!m_child.canReadLine() && m_child.state() == QProcess::Running && clock.elapsed() < kAnswerMs) {
        AtSpiListener::markMe();
        QTest::qWait(50);
    }
    if (!m_child.canReadLine())
        return std::nullopt;
    return QString::fromUtf8(m_child.readLine()).trimmed();
}

bool BusWitness::clear()
{
    const std::optional<QString> answer = ask(QStringLiteral("clear"));
    return answer && *answer == u"cleared";
}

std::optional<BusWitness::Heard> BusWitness::report()
{
    const std::optional<QString> answer = ask(QStringLiteral("report"));
    if (!answer)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(answer->toUtf8()).object();
    // A refusal in plain words does not parse as JSON and gives an empty object, while a real
    // report has its keys even when nothing was heard.
    if (o.isEmpty())
        return std::nullopt;
    return Heard{o.value(QStringLiteral("total")).toInt(), o.value(QStringLiteral("most")).toInt(),
                 o.value(QStringLiteral("busiest")).toString()};
}

bool BusWitness::inChild()
{
    return qEnvironmentVariableIsSet(kPidVariable);
}

int BusWitness::serve()
{
    AtSpiListener listener;
    if (!listener.startFor(qgetenv(kPidVariable).toLongLong(), kAnswerMs)) {
        say(listener.problem().toUtf8());
        return 1;
    }
    say("ready");
    // For a person trying the client by hand: each second's events, as they come, and no commands.
    QTimer everySecond;
    if (qEnvironmentVariableIsSet("ORIVEL_BUS_WITNESS_WATCH")) {
        QObject::connect(&everySecond, &QTimer::timeout, [&] {
            if (!listener.events().empty())
                say(summary(listener).value(QStringLiteral("busiest")).toString().toUtf8());
            listener.clear();
        });
        everySecond.start(1000);
        return QCoreApplication::exec();  // until it is ended
    }
    // Each command is done once a marker raised after it is heard (see ask()).
    int markersSeen = 0;
    const auto markers = [&] {
        int n = 0;
        for (const AtSpiEvent& e : listener.events())
            n += AtSpiListener::isMarkerEvent(e);
        return n;
    };
    QByteArray input;
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // A pipe at its end stays readable, so the notifier would keep firing until the loop
            // stops.
            stdinReady.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        input.append(buffer, got);
        qsizetype end;
        // One read may bring part of a command or several at once; an incomplete line stays in
        // `input` for the next read.
        while ((end = input.indexOf('\n')) >= 0) {
            const QByteArray command = input.left(end).trimmed();
            input.remove(0, end + 1);
            // Counted afresh for each command, since clear() empties the list the markers are
            // counted in: a count of 3 kept from before would demand a fourth marker from a list
            // that starts again at none.
            markersSeen = markers();
            if (!QTest::qWaitFor([&] { return markers() > markersSeen; }, kAnswerMs)) {
                say("the program's marker never came");
                continue;
            }
            if (command == "clear") {
                listener.clear();
                say("cleared");
            } else if (command == "report") {
                // Compact JSON escapes the line breaks within "busiest", so the report stays the
                // single line that ask() reads.
                say(QJsonDocument(summary(listener)).toJson(QJsonDocument::Compact));
            }
        }
    });
    return QCoreApplication::exec();
}
