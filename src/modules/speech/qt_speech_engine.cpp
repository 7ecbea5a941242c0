#include "modules/speech/qt_speech_engine.h"

#include "modules/sound/sound_process.h"
#include "modules/speech/flite_voice.h"
#include "services/device_module_abi.h"

#include <QLocale>
#include <QTextToSpeech>
#include <algorithm>
#include <utility>

QtSpeechEngine::QtSpeechEngine(QString engineName, QObject* parent)
    : SpeechEngine(parent), m_engineName(std::move(engineName))
{
}

QtSpeechEngine::~QtSpeechEngine()
{
    if (!m_tts)
        return;
    disconnect(m_tts, nullptr, this, nullptr);
    const QTextToSpeech::State state = m_tts->state();
    // The speech service reads on by itself unless told to stop.
    if (m_reading || state == QTextToSpeech::Speaking || state == QTextToSpeech::Paused)
        m_tts->stop();
}

void QtSpeechEngine::ensure()
{
    if (m_tts || m_flite)
        return;
    // ORIVEL_SPEECH_ENGINE names the engine outright (the checking build's tests use flite: the
    // speech service's client library hangs waiting for its first reply under AddressSanitizer).
    const QString named = m_engineName.isEmpty() ? qEnvironmentVariable("ORIVEL_SPEECH_ENGINE") : m_engineName;
    if (named == QLatin1String("flite")) {
        useFlite();
        return;
    }
    if (!named.isEmpty()) {
        useSpeechService(new QTextToSpeech(named, this));
        return;
    }
    // The desktop's speech service has a voice for most reply languages; flite, which speaks
    // American English only, serves where no such service answers.
    if (QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"))) {
        auto* service = new QTextToSpeech(QStringLiteral("speechd"), this);
        if (service->state() != QTextToSpeech::Error) {
            useSpeechService(service);
            return;
        }
        delete service;
    }
    m_standingIn = true;
    useFlite();
}

void QtSpeechEngine::useSpeechService(QTextToSpeech* tts)
{
    m_tts = tts;
    connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Speaking) {
            m_speaking = true;
            if (!m_stopRequested)
                emit started();
        } else if (state == QTextToSpeech::Ready && (m_speaking || (m_reading && m_stopRequested))) {
            // (The speech service ends a reading stopped before its sound began without ever
            // reporting Speaking.)
            m_speaking = false;
            m_reading = false;
            endReading();
            const bool stopped = std::exchange(m_stopRequested, false);
            if (stopped)
                emit cancelled();
            else
                emit completed();
        }
    });
    // errorOccurred, not the Error state: once in that state the engine stays there, and a
    // later failed reading changes no state but still reports its error.
    connect(m_tts, &QTextToSpeech::errorOccurred, this, [this](QTextToSpeech::ErrorReason, const QString& reason) {
        if (!m_reading && !m_speaking)
            return;  // the output went away and the reading was ended for it already
        m_stopRequested = false;
        fail(reason);
    });

    m_follow = new SoundProcess(this);
    connect(m_follow, &SoundProcess::playing, this, &QtSpeechEngine::sayWaiting);
    connect(m_follow, &SoundProcess::ended, this, [this](SoundProcess::Outcome outcome) {
        if (!m_reading)
            return;
        if (!m_waiting.isNull()) {
            // Without a sound output the speech service takes the text and never ends it:
            // nothing would be heard and nothing said.
            if (outcome == SoundProcess::Outcome::NoDevice)
                fail(SpeechFailure::noSoundOutput);
            else
                sayWaiting();  // the output cannot be followed: the service reads all the same
            return;
        }
        if (outcome != SoundProcess::Outcome::Lost)
            return;
        // The service may notice late or not at all: the reading ends now, as a failure.
        m_stopRequested = true;  // its own end of this reading is not reported again
        m_tts->stop();
        fail(SpeechFailure::soundOutputLost);
    });
}

void QtSpeechEngine::useFlite()
{
    m_flite = new FliteVoice(this);
    connect(m_flite, &FliteVoice::started, this, [this] {
        m_speaking = true;
        emit started();
    });
    connect(m_flite, &FliteVoice::finished, this, [this] {
        m_speaking = false;
        m_reading = false;
        emit completed();
    });
    connect(m_flite, &FliteVoice::failed, this, [this](const QString& reason) {
        // flite stands in only because no speech service answered: when it cannot read for
        // another reason than the sound, what is missing is the speech service.
        const bool sound = reason == SpeechFailure::noSoundOutput || reason == SpeechFailure::soundOutputLost;
        fail(m_standingIn && !sound ? SpeechFailure::noSpeechService : reason);
    });
}

QString QtSpeechEngine::platformEngineName() const
{
    return m_flite ? m_flite->engine() : m_tts ? m_tts->engine() : QString();
}

void QtSpeechEngine::sayWaiting()
{
    if (m_waiting.isNull())
        return;
    m_tts->say(std::exchange(m_waiting, QString()));
}

void QtSpeechEngine::endReading()
{
    m_waiting = QString();
    if (m_follow)
        m_follow->end();
}

void QtSpeechEngine::fail(const QString& reason)
{
    m_speaking = false;
    m_reading = false;
    endReading();
    emit failed(reason);
}

void QtSpeechEngine::setLocale(const QString& locale)
{
    ensure();
    if (!m_tts)
        return;  // flite speaks American English only, which reads every locale it is given
    const QLocale wanted(locale);
    const QList<QLocale> offered = m_tts->availableLocales();
    if (offered.contains(wanted)) {
        m_tts->setLocale(wanted);
        return;
    }
    // A locale of another country takes the language's voice; one of another language keeps
    // the engine's current voice.
    for (const QLocale& l : offered) {
        if (l.language() == wanted.language()) {
            m_tts->setLocale(l);
            return;
        }
    }
}

double QtSpeechEngine::platformPitch(double pitch)
{
    return std::clamp(pitch - 1.0, -1.0, 1.0);
}

double QtSpeechEngine::platformRate(double rate)
{
    return std::clamp((rate - 0.5) * 2.0, -1.0, 1.0);
}

void QtSpeechEngine::setPitch(double pitch)
{
    ensure();
    if (m_flite)
        m_flite->setPitch(platformPitch(pitch));
    else
        m_tts->setPitch(platformPitch(pitch));
}

void QtSpeechEngine::setRate(double rate)
{
    ensure();
    if (m_flite)
        m_flite->setRate(platformRate(rate));
    else
        m_tts->setRate(platformRate(rate));
}

void QtSpeechEngine::say(const QString& text)
{
    ensure();
    m_stopRequested = false;
    ++m_readingNumber;
    if (m_flite) {
        m_reading = true;
        m_flite->say(text);
        return;
    }
    // An engine that never started (no speech service answered and no other engine could start)
    // ignores say() without a word: report it.
    if (m_tts->state() == QTextToSpeech::Error && m_tts->errorReason() == QTextToSpeech::ErrorReason::Initialization) {
        emit failed(SpeechFailure::noSpeechService);
        return;
    }
    // The service reads once the output is known to be there, and the output is followed until
    // the reading ends.
    m_reading = true;
    m_waiting = text;
    m_follow->start({QStringLiteral("follow")});
}

void QtSpeechEngine::stop()
{
    if (!m_tts && !m_flite)
        return;
    const bool handedOn = m_tts && m_waiting.isNull();
    if (handedOn) {
        // Also before the service has reported Speaking: a reading queued a moment ago ends as
        // cancelled.
        m_stopRequested = true;
        m_tts->stop();
        return;
    }
    // flite's reading, or one the service never got: it ends here.
    if (m_flite)
        m_flite->stop();
    endReading();
    const bool wasReading = std::exchange(m_reading, false);
    m_speaking = false;
    if (!wasReading)
        return;
    // Reported on the next turn, as an engine reports it, unless another reading began since.
    QMetaObject::invokeMethod(
        this,
        [this, reading = m_readingNumber] {
            if (reading == m_readingNumber)
                emit cancelled();
        },
        Qt::QueuedConnection);
}

ORIVEL_MODULE_EXPORT SpeechEngine* orivel_make_speech_engine(const QString& engineName)
{
    return new QtSpeechEngine(engineName);
}
