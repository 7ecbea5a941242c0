#include "modules/speech/service_voice.h"

#include "api/timings.h"
#include "modules/sound/sound_process.h"
#include "services/speech_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <utility>

namespace {

// orivel-speech's exit statuses.
enum ExitStatus : int { kDone = 0, kNoService = 2, kServiceLost = 4, kFailed = 5 };

// The readings told to stop whose process has not ended yet. A reading's process is what tells
// the service to stop its voice, so it outlives the voice that started it, for the grace period
// at the most. Held by the application: a client that quits gives them that long at the most too
// (and a client that ends otherwise takes them along: their death signal).
class StoppingReadings : public QObject {
public:
    // Null without an application.
    static StoppingReadings* instance()
    {
        static QPointer<StoppingReadings> one;
        if (!one && QCoreApplication::instance())
            one = new StoppingReadings(QCoreApplication::instance());
        return one;
    }

    // The application ends: each reading still stopping gets the rest of its grace period.
    ~StoppingReadings() override
    {
        m_waiting.clear();
        for (const Stopping& s : std::exchange(m_stopping, {})) {
            s.process->disconnect(this);
            if (!s.process->waitForFinished(int(s.deadline.remainingTime()))) {
                s.process->kill();
                s.process->waitForFinished();
            }
        }
    }

    // Takes `process`, tells it to stop and ends it when it has not within the grace period.
    void add(QProcess* process)
    {
        process->setParent(this);
        const int grace = Timings::current().speechStopGraceMs;
        m_stopping.append({process, QDeadlineTimer(grace)});
        connect(process, &QProcess::finished, this, [this, process] { remove(process); });
        connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                remove(process);
        });
        QTimer::singleShot(grace, process, [process] { process->kill(); });
        process->write("stop\n");
        process->closeWriteChannel();
        if (process->state() == QProcess::NotRunning)
            remove(process);
    }

    bool empty() const { return m_stopping.isEmpty(); }

    // Calls `then` once every reading has stopped, unless `context` has gone by then.
    void whenEmpty(QObject* context, std::function<void()> then)
    {
        m_waiting.append({context, std::move(then)});
    }

private:
    using QObject::QObject;

    void remove(QProcess* process)
    {
        const auto at = std::find_if(m_stopping.begin(), m_stopping.end(),
                                     [process](const Stopping& s) { return s.process == process; });
        if (at == m_stopping.end())
            return;
        m_stopping.erase(at);
        process->disconnect(this);
        process->deleteLater();
        if (!m_stopping.isEmpty())
            return;
        for (auto& [context, then] : std::exchange(m_waiting, {}))
            if (context)
                then();
    }

    struct Stopping {
        QProcess* process;
        QDeadlineTimer deadline;
    };
    QList<Stopping> m_stopping;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

// SIGKILL: a process stuck on a service that hangs ends all the same, and at once.
void endNow(QProcess* process)
{
    process->kill();
    process->waitForFinished(1000);
    // Not deleted here: this may run inside one of its own signals.
    process->deleteLater();
}

}  // namespace

ServiceVoice::ServiceVoice(QString engineName, QObject* parent)
    : QObject(parent), m_engineName(std::move(engineName))
{
    m_beginLimit.setSingleShot(true);
    connect(&m_beginLimit, &QTimer::timeout, this, [this] {
        // It hangs: the reading is given up and its process ended, also when the service is only
        // slow, so that it does not begin after the person was told it would not.
        stop();
        dropPrepared();  // it talks to the same service
        emit failed(SpeechFailure::speechServiceSilent);
    });
}

ServiceVoice::~ServiceVoice()
{
    stop();
    dropPrepared();
}

void ServiceVoice::say(const QString& text, const QString& locale, double pitch, double rate)
{
    stop();
    // The voice's line, then the text's: one line is one reading.
    m_reading = QStringLiteral("%1 %2 %3\n%4\n")
                    .arg(locale, QString::number(pitch), QString::number(rate), text.simplified())
                    .toUtf8();
    // From here: the wait for readings stopped a moment ago counts too.
    m_beginLimit.start(Timings::current().speechBeginTimeoutMs);
    // A reading still stopping would stop this one with it (the service's stop ends every
    // reading it has): this one is handed over once it has.
    StoppingReadings* stopping = StoppingReadings::instance();
    if (stopping && !stopping->empty()) {
        m_startWaiting = true;
        const quint64 reading = ++m_readingNumber;
        stopping->whenEmpty(this, [this, reading] {
            if (m_startWaiting && reading == m_readingNumber)
                hand();
        });
        return;
    }
    hand();
}

QProcess* ServiceVoice::launch()
{
    auto* process = new QProcess(this);
    process->setProgram(SoundProcess::program(QStringLiteral("orivel-speech")));
    process->setArguments({m_engineName});
    SoundProcess::bindToClient(process);
    return process;
}

void ServiceVoice::hand()
{
    m_startWaiting = false;
    m_error.clear();
    m_acknowledged = false;
    m_fromPrepared = m_prepared != nullptr;
    m_ready = m_fromPrepared && m_preparedReady;
    if (m_prepared) {
        m_prepared->disconnect(this);
        m_process = std::exchange(m_prepared, nullptr);
    } else {
        m_process = launch();
    }
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ServiceVoice::readOutput);
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        readOutput();
        ended(exitCode, status == QProcess::CrashExit);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || !m_process)
            return;
        std::exchange(m_process, nullptr)->deleteLater();
        m_beginLimit.stop();
        emit unavailable();  // the program is missing: the service cannot be reached
    });
    if (!m_fromPrepared) {
        m_process->start();
        if (!m_process)
            return;
    }
    // Its input stays open: "stop" may follow.
    m_process->write(m_reading);
}

void ServiceVoice::readOutput()
{
    while (m_process && m_process->canReadLine()) {
        const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
        const QString key = line.section(u' ', 0, 0);
        const QString value = line.section(u' ', 1);
        if (key == u"answering") {
            // Slow, not silent: the service is still listing its voices.
            if (m_beginLimit.isActive())
                m_beginLimit.start();
        } else if (key == u"ready") {
            m_ready = true;
        } else if (key == u"engine") {
            m_engine = value;
            m_acknowledged = true;
        } else if (key == u"locale") {
            m_locale = QLocale(value);
        } else if (key == u"pitch") {
            m_pitch = value.toDouble();
        } else if (key == u"rate") {
            m_rate = value.toDouble();
        } else if (key == u"error") {
            m_error = value;
        } else if (key == u"speaking") {
            m_beginLimit.stop();
            // The service answers: the next reading's process connects meanwhile.
            prepareNext();
            emit started();
        }
    }
}

void ServiceVoice::ended(int exitCode, bool crashed)
{
    if (!m_process)
        return;
    QProcess* done = std::exchange(m_process, nullptr);
    done->disconnect(this);
    // Not deleted here: this runs inside one of its own signals.
    done->deleteLater();
    // A prepared process whose service went away before it took the reading: a new connection
    // finds out what is there now.
    if (m_fromPrepared && !m_acknowledged && exitCode != kDone) {
        hand();
        return;
    }
    m_beginLimit.stop();
    // A crash is libspeechd's, on a connection the service left.
    if (crashed) {
        emit failed(SpeechFailure::speechServiceLost);
        return;
    }
    switch (exitCode) {
    case kDone: emit finished(); break;
    case kNoService: emit unavailable(); break;
    case kServiceLost: emit failed(SpeechFailure::speechServiceLost); break;
    case kFailed: emit failed(m_error.isEmpty() ? QStringLiteral("the speech service failed") : m_error); break;
    default: emit failed(QStringLiteral("the speech service could not read the text")); break;
    }
}

void ServiceVoice::stop()
{
    m_startWaiting = false;
    m_beginLimit.stop();
    m_reading.clear();
    letGo();
}

void ServiceVoice::letGo()
{
    if (!m_process)
        return;
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    // Has it connected? (Nothing else it said matters any more.)
    const QByteArray said = process->readAllStandardOutput();
    m_ready = m_ready || said.startsWith("ready\n") || said.contains("\nready\n");
    StoppingReadings* stopping = StoppingReadings::instance();
    if (m_ready && stopping) {
        stopping->add(process);
        return;
    }
    // One still connecting has given the service nothing to stop (and may be stuck on a service
    // that hangs): it ends now, as one does where there is no event loop to wait in.
    endNow(process);
}

void ServiceVoice::prepareNext()
{
    if (m_prepared)
        return;
    m_prepared = launch();
    m_preparedReady = false;
    // Of what it says while it connects, whoever gives it a reading needs to know one thing.
    connect(m_prepared, &QProcess::readyReadStandardOutput, this, [this] {
        while (m_prepared->canReadLine())
            if (m_prepared->readLine().trimmed() == "ready")
                m_preparedReady = true;
    });
    connect(m_prepared, &QProcess::finished, this, &ServiceVoice::dropPrepared);
    connect(m_prepared, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            dropPrepared();
    });
    m_prepared->start();
}

void ServiceVoice::dropPrepared()
{
    if (!m_prepared)
        return;
    QProcess* process = std::exchange(m_prepared, nullptr);
    process->disconnect(this);
    // It holds no reading: nothing to stop at the service.
    endNow(process);
}
