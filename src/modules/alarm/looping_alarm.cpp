/*
 * Rings by letting a SoundProcess loop a file, and tells the caller of playLoop whether sound was
 * heard. The waiting start sits in m_starting until the first of playing, ended, the timeout or
 * stop() takes it out and answers it. m_playing changes only through setPlaying, which signals
 * real changes alone.
 */
#include "modules/alarm/looping_alarm.h"

#include "api/timings.h"
#include "modules/sound/sound_process.h"
#include "services/device_module_abi.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAlarm, "orivel.alarm")

LoopingAlarm::LoopingAlarm(QObject* parent) : AlarmPlayer(parent), m_sound(new SoundProcess(this))
{
    // The first round heard starts the ring; the later rounds change nothing.
    connect(m_sound, &SoundProcess::playing, this, [this] { settleStart(true); });
    connect(m_sound, &SoundProcess::ended, this, [this](SoundProcess::Outcome outcome) {
        switch (outcome) {
        case SoundProcess::Outcome::NoDevice:
            // Without a sound output the alarm shows and is answered as ever; it only makes no sound.
            qCWarning(lcAlarm, "no sound output: the alarm rings without sound");
            break;
        case SoundProcess::Outcome::Lost:
            qCWarning(lcAlarm, "the sound output went away: the alarm goes on without sound");
            break;
        default: qCWarning(lcAlarm, "the alarm sound could not play"); break;
        }
        // Answers a start still waiting; if the alarm was already ringing this does nothing, and
        // the next line reports the end.
        settleStart(false);
        setPlaying(false);
    });
}

LoopingAlarm::~LoopingAlarm()
{
    // m_sound is a child object, deleted only later by QObject's destructor, so it can still be
    // used here.
    stop();
}

void LoopingAlarm::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void LoopingAlarm::settleStart(bool ok)
{
    // Emptied before finish(), so the stop() below, or one called in response, does not answer the
    // same start twice.
    if (auto starting = std::exchange(m_starting, nullptr)) {
        starting->finish(ok);
        if (ok)
            setPlaying(true);
        else
            stop();
    }
}

QCoro::Task<bool> LoopingAlarm::playLoop(QString path)
{
    stop();
    auto starting = std::make_shared<OneShot<bool>>();
    // Set before start(), so that a signal sent from within it finds the start to settle.
    m_starting = starting;
    m_sound->start({QStringLiteral("loop"), path});
    const auto started = co_await starting->wait(std::chrono::milliseconds(Timings::current().ringStartTimeoutMs));
    if (!started) {
        qCWarning(lcAlarm, "alarm sound did not start in time");
        // Another playLoop may have put its own start here during the wait; settling that one
        // would silence the newer ring.
        if (m_starting == starting)
            settleStart(false);
        co_return false;
    }
    co_return *started;
}

void LoopingAlarm::stop()
{
    if (auto starting = std::exchange(m_starting, nullptr))
        starting->finish(false);
    m_sound->end();
    setPlaying(false);
}

ORIVEL_MODULE_EXPORT AlarmPlayer* orivel_make_alarm_player()
{
    return new LoopingAlarm;
}
