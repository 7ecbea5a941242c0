#include "modules/speech/qt_speech_engine.h"

#include "api/timings.h"
#include "modules/sound/sound_process.h"
#include "modules/speech/flite_voice.h"
#include "modules/speech/service_voice.h"
#include "services/device_module_abi.h"

#include <algorithm>
#include <utility>

QtSpeechEngine::QtSpeechEngine(QString engineName, QObject* parent)
    : SpeechEngine(parent), m_engineName(std::move(engineName)), m_follow(new SoundProcess(this))
{
    // ORIVEL_SPEECH_ENGINE names the engine outright (the checking build's tests use flite: the
    // speech service's client library hangs waiting for its first reply under AddressSanitizer).
    if (m_engineName.isEmpty())
        m_engineName = qEnvironmentVariable("ORIVEL_SPEECH_ENGINE");

    m_soundStall.setSingleShot(true);
    connect(&m_soundStall, &QTimer::timeout, this, [this] {
        // A server that hangs is no working output: before the reading began there is none to
        // read on, and during it the output went.
        fail(m_phase == Phase::FindingOutput ? SpeechFailure::noSoundOutput : SpeechFailure::soundOutputLost);
    });
    const auto soundGoesOn = [this] { m_soundStall.start(Timings::current().readingSoundStallMs); };
    connect(m_follow, &SoundProcess::playing, this, [this, soundGoesOn] {
        soundGoesOn();
        if (m_phase == Phase::FindingOutput)
            readWithService();
    });
    connect(m_follow, &SoundProcess::ended, this, [this](SoundProcess::Outcome outcome) {
        if (m_phase == Phase::FindingOutput) {
            // Without a sound output the speech service takes the text and never ends it:
            // nothing would be heard and nothing said.
            if (outcome == SoundProcess::Outcome::NoDevice) {
                fail(SpeechFailure::noSoundOutput);
                return;
            }
            m_soundStall.stop();  // the output cannot be followed: the service reads all the same
            readWithService();
        } else if (m_phase == Phase::Service) {
            // The service may notice late or not at all: the reading ends now, as a failure.
            if (outcome == SoundProcess::Outcome::Lost)
                fail(SpeechFailure::soundOutputLost);
            else
                m_soundStall.stop();
        }
    });
}

QtSpeechEngine::~QtSpeechEngine()
{
    // Nothing waits: the service's voice is told to stop by a process that outlives this object.
    endReading();
}

ServiceVoice* QtSpeechEngine::service()
{
    if (m_service)
        return m_service;
    m_service = new ServiceVoice(m_engineName.isEmpty() ? QStringLiteral("speechd") : m_engineName, this);
    connect(m_service, &ServiceVoice::started, this, &SpeechEngine::started);
    connect(m_service, &ServiceVoice::finished, this, [this] {
        endReading();
        emit completed();
    });
    connect(m_service, &ServiceVoice::failed, this, &QtSpeechEngine::fail);
    connect(m_service, &ServiceVoice::unavailable, this, [this] {
        // A service named outright is the one wanted; otherwise flite stands in for this reading.
        if (!m_engineName.isEmpty()) {
            fail(SpeechFailure::noSpeechService);
            return;
        }
        m_standingIn = true;
        m_follow->end();
        readWithFlite();
    });
    return m_service;
}

FliteVoice* QtSpeechEngine::flite()
{
    if (m_flite)
        return m_flite;
    m_flite = new FliteVoice(this);
    connect(m_flite, &FliteVoice::started, this, &SpeechEngine::started);
    connect(m_flite, &FliteVoice::playing, this,
            [this] { m_soundStall.start(Timings::current().readingSoundStallMs); });
    connect(m_flite, &FliteVoice::finished, this, [this] {
        endReading();
        emit completed();
    });
    connect(m_flite, &FliteVoice::failed, this, [this](const QString& reason) {
        // flite stands in only because no speech service answered: when it cannot read for
        // another reason than the sound, what is missing is the speech service.
        const bool sound = reason == SpeechFailure::noSoundOutput || reason == SpeechFailure::soundOutputLost;
        fail(m_standingIn && !sound ? SpeechFailure::noSpeechService : reason);
    });
    return m_flite;
}

void QtSpeechEngine::say(const QString& text)
{
    // A reading under way gives way to this one, without a word.
    endReading();
    ++m_readingNumber;
    m_text = text;
    m_standingIn = false;
    if (m_engineName == QLatin1String("flite")) {
        readWithFlite();
        return;
    }
    // The service reads once the output is known to be there, and the output is followed until
    // the reading ends; a server that hangs before it answers counts as none.
    m_phase = Phase::FindingOutput;
    m_soundStall.start(Timings::current().readingSoundStallMs);
    m_follow->start({QStringLiteral("follow")});
}

void QtSpeechEngine::readWithService()
{
    m_phase = Phase::Service;
    m_voice = service();
    m_service->say(m_text, m_locale, platformPitch(m_pitch), platformRate(m_rate));
}

void QtSpeechEngine::readWithFlite()
{
    m_phase = Phase::Flite;
    m_voice = flite();
    // flite speaks American English only, which reads every locale it is given.
    m_flite->setPitch(platformPitch(m_pitch));
    m_flite->setRate(platformRate(m_rate));
    m_soundStall.start(Timings::current().readingSoundStallMs);
    m_flite->say(m_text);
}

void QtSpeechEngine::endReading()
{
    m_phase = Phase::Idle;
    m_text.clear();
    m_soundStall.stop();
    m_follow->end();
    if (m_service)
        m_service->stop();
    if (m_flite)
        m_flite->stop();
}

void QtSpeechEngine::fail(const QString& reason)
{
    endReading();
    emit failed(reason);
}

double QtSpeechEngine::platformPitch(double pitch)
{
    return std::clamp(pitch - 1.0, -1.0, 1.0);
}

double QtSpeechEngine::platformRate(double rate)
{
    return std::clamp((rate - 0.5) * 2.0, -1.0, 1.0);
}

void QtSpeechEngine::stop()
{
    if (m_phase == Phase::Idle)
        return;
    endReading();
    // Reported on the next turn, as an engine reports it, unless another reading began since;
    // whatever the voice's process still does, the reading is over.
    QMetaObject::invokeMethod(
        this,
        [this, reading = m_readingNumber] {
            if (reading == m_readingNumber && m_phase == Phase::Idle)
                emit cancelled();
        },
        Qt::QueuedConnection);
}

ORIVEL_MODULE_EXPORT SpeechEngine* orivel_make_speech_engine(const QString& engineName)
{
    return new QtSpeechEngine(engineName);
}
