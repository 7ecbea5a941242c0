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
enum ExitStatus : int { kNoService = 2, kServiceLost = 4 };

// The readings of voices that went (a window closed, an account signed out) whose process has
// not ended yet. A reading's process is what tells the service to stop its voice, so it outlives
// the voice that started it, for the grace period at the most. Held by the application: a client
// that quits gives them that long at the most too (and a client that ends otherwise takes them
// along: their death signal).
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
        // It hangs: the reading is given up, also when the service is only slow, so that it does
        // not begin after the person was told it would not. A child that took it tells the
        // service to stop (and is ended after the grace); one still connecting has given the
        // service nothing, and is ended now, so that the next reading connects afresh.
        stop();
        if (m_child == Child::Connecting)
            endChild();
        emit failed(SpeechFailure::speechServiceSilent);
    });
    m_stopGrace.setSingleShot(true);
    connect(&m_stopGrace, &QTimer::timeout, this, [this] {
        // The stop is not confirmed: the service (or the child) hangs.
        endChild();
        giveReading();
    });
}

ServiceVoice::~ServiceVoice()
{
    if (!m_process)
        return;
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    StoppingReadings* stopping = StoppingReadings::instance();
    if ((m_child == Child::Reading || m_child == Child::Stopping) && stopping) {
        stopping->add(process);
        return;
    }
    // One at rest has nothing to stop; one still connecting has given the service nothing to stop
    // (and may be stuck on a service that hangs).
    endNow(process);
}

void ServiceVoice::say(const QString& text, const QString& locale, double pitch, double rate)
{
    stop();
    // The voice's line, then the text's: one line is one reading.
    m_pending = QStringLiteral("%1 %2 %3\n%4\n")
                    .arg(locale, QString::number(pitch), QString::number(rate), text.simplified())
                    .toUtf8();
    m_retried = false;
    // From here: the wait for a connection, and for the reading before to stop, counts too.
    m_beginLimit.start(Timings::current().speechBeginTimeoutMs);
    giveReading();
}

void ServiceVoice::stop()
{
    m_beginLimit.stop();
    m_pending.clear();
    if (m_child != Child::Reading)
        return;
    // The service reads on what a client that went away had queued: the child tells it to stop,
    // and says so once it has.
    m_process->write("stop\n");
    m_child = Child::Stopping;
    m_stopGrace.start(Timings::current().speechStopGraceMs);
}

void ServiceVoice::giveReading()
{
    if (m_pending.isEmpty())
        return;
    // A reading of a voice that went, still stopping, would stop this one with it (the service's
    // stop ends every reading it has): this one is given once it has.
    StoppingReadings* stopping = StoppingReadings::instance();
    if (stopping && !stopping->empty()) {
        stopping->whenEmpty(this, [this] { giveReading(); });
        return;
    }
    if (m_child == Child::None)
        launch();
    if (m_child != Child::AtRest)
        return;  // connecting, or stopping the reading before: it is given once the child is at rest
    m_given = std::exchange(m_pending, {});
    m_taken = false;
    m_process->write(m_given);
    m_child = Child::Reading;
}

void ServiceVoice::launch()
{
    auto* process = new QProcess(this);
    m_process = process;
    m_child = Child::Connecting;
    process->setProgram(SoundProcess::program(QStringLiteral("orivel-speech")));
    process->setArguments({m_engineName});
    SoundProcess::bindToClient(process);
    connect(process, &QProcess::readyReadStandardOutput, this, &ServiceVoice::readOutput);
    connect(process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        readOutput();
        childEnded(exitCode, status == QProcess::CrashExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || !m_process)
            return;
        std::exchange(m_process, nullptr)->deleteLater();
        m_child = Child::None;
        m_beginLimit.stop();
        m_pending.clear();
        emit unavailable();  // the program is missing: the service cannot be reached
    });
    process->start();
}

void ServiceVoice::readOutput()
{
    while (m_process && m_process->canReadLine()) {
        const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
        const QString key = line.section(u' ', 0, 0);
        const QString value = line.section(u' ', 1);
        // Whatever it says, it answers: a slow service (still listing its voices, or stopping the
        // reading before) is not a silent one.
        if (m_beginLimit.isActive())
            m_beginLimit.start();
        if (key == u"ready") {
            m_child = Child::AtRest;
            giveReading();
        } else if (key == u"engine") {
            m_engine = value;
            m_taken = true;
        } else if (key == u"locale") {
            m_locale = QLocale(value);
        } else if (key == u"pitch") {
            m_pitch = value.toDouble();
        } else if (key == u"rate") {
            m_rate = value.toDouble();
        } else if (key == u"speaking") {
            if (m_child == Child::Reading) {
                m_beginLimit.stop();
                emit started();
            }
        } else if (key == u"done" || key == u"stopped" || key == u"error") {
            readingEnded(key, value);
        }
    }
}

void ServiceVoice::readingEnded(const QString& how, const QString& words)
{
    const Child was = std::exchange(m_child, Child::AtRest);
    if (was == Child::Stopping) {
        // (Or it ended by itself as it was told to stop: at rest all the same.)
        m_stopGrace.stop();
        giveReading();
        return;
    }
    if (was != Child::Reading)
        return;
    m_beginLimit.stop();
    if (how == u"done")
        emit finished();
    else if (how == u"error" && !words.isEmpty())
        emit failed(words);
    else
        emit failed(QStringLiteral("the speech service could not read the text"));
}

void ServiceVoice::childEnded(int exitCode, bool crashed)
{
    QProcess* done = std::exchange(m_process, nullptr);
    done->disconnect(this);
    // Not deleted here: this runs inside one of its own signals.
    done->deleteLater();
    const Child was = std::exchange(m_child, Child::None);
    m_stopGrace.stop();
    const bool lost = crashed || exitCode == kServiceLost;  // a crash is libspeechd's, on a connection the service left
    if (was == Child::Reading) {
        // Its service went away just before the reading came: a new child finds out what is
        // there now.
        if (lost && !m_taken && !std::exchange(m_retried, true)) {
            m_pending = m_given;
            giveReading();
            return;
        }
        m_beginLimit.stop();
        emit failed(lost ? SpeechFailure::speechServiceLost
                         : QStringLiteral("the speech service could not read the text"));
        return;
    }
    if (m_pending.isEmpty())
        return;  // at rest or stopping, nothing more to read: simply forgotten
    if (was == Child::Connecting) {
        m_pending.clear();
        m_beginLimit.stop();
        if (!crashed && exitCode == kNoService)
            emit unavailable();
        else
            emit failed(lost ? SpeechFailure::speechServiceLost
                             : QStringLiteral("the speech service could not be reached"));
        return;
    }
    // It ended while it stopped the reading before, with this one waiting: a new child reads it.
    giveReading();
}

void ServiceVoice::endChild()
{
    if (!m_process)
        return;
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    m_child = Child::None;
    m_stopGrace.stop();
    endNow(process);
}
