/*
 * Turns a child process's progress and exit into reading signals: say() launches it, and the
 * constructor's two connections translate what SoundProcess reports.
 */
#include "modules/speech/flite_voice.h"

#include "modules/sound/sound_process.h"
#include "services/speech_engine.h"

#include <utility>

FliteVoice::FliteVoice(QObject* parent) : QObject(parent), m_sound(new SoundProcess(this))
{
    connect(m_sound, &SoundProcess::playing, this, [this] {
        // Of a reading's repeated reports, only the first since say() also emits started.
        if (!std::exchange(m_started, true))
            emit started();
        emit playing();
    });
    connect(m_sound, &SoundProcess::ended, this, [this](SoundProcess::Outcome outcome) {
        switch (outcome) {
        case SoundProcess::Outcome::Done: emit finished(); break;
        case SoundProcess::Outcome::NoDevice: emit failed(SpeechFailure::noSoundOutput); break;
        case SoundProcess::Outcome::Lost: emit failed(SpeechFailure::soundOutputLost); break;
        default: emit failed(QStringLiteral("flite could not read the text")); break;
        }
    });
}

int FliteVoice::state() const
{
    // Already 0 in handlers of finished and failed: SoundProcess clears its process before
    // emitting ended.
    return m_sound->running() ? 1 : 0;
}

void FliteVoice::say(const QString& text)
{
    m_started = false;
    // When the program cannot start, failed may be emitted before this returns.
    m_sound->start({QStringLiteral("say"), QString::number(m_rate), QString::number(m_pitch)}, text.toUtf8());
}

void FliteVoice::stop()
{
    m_sound->end();
}
