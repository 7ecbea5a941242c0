#include "modules/speech/qt_speech_engine.h"

#include "modules/audio/audio_devices.h"
#include "services/device_module_abi.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>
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
    if (!m_reading && state != QTextToSpeech::Speaking && state != QTextToSpeech::Paused)
        return;  // idle: it goes with this engine
    // Deleted in the middle of a reading the platform engine crashes (see the header): it
    // outlives this one until the reading has stopped.
    QTextToSpeech* tts = m_tts;
    m_tts = nullptr;
    tts->setParent(nullptr);
    stopping().insert(tts);
    connect(tts, &QTextToSpeech::stateChanged, tts, [tts](QTextToSpeech::State now) {
        if (now == QTextToSpeech::Speaking || now == QTextToSpeech::Paused)
            return;
        if (stopping().remove(tts))
            tts->deleteLater();
        if (stopping().isEmpty())
            callSilentWaiters();
    });
    tts->stop();
}

QSet<QTextToSpeech*>& QtSpeechEngine::stopping()
{
    static QSet<QTextToSpeech*> engines;
    return engines;
}

std::vector<std::function<void()>>& QtSpeechEngine::silentWaiters()
{
    static std::vector<std::function<void()>> waiters;
    return waiters;
}

void QtSpeechEngine::callSilentWaiters()
{
    const auto waiters = std::exchange(silentWaiters(), {});
    for (const auto& waiter : waiters)
        waiter();
}

int QtSpeechEngine::readingsStopping()
{
    return int(stopping().size());
}

void QtSpeechEngine::whenSilent(QObject* context, std::function<void()> done, int boundMs)
{
    // Called once, by whichever comes first: the last reading stopped or the bound.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto call = [context = QPointer<QObject>(context), once] {
        if (!*once || !context)
            return;
        const auto f = std::exchange(*once, nullptr);
        f();
    };
    QTimer::singleShot(std::max(0, boundMs), context, call);
    if (stopping().isEmpty())
        QTimer::singleShot(0, context, call);
    else
        silentWaiters().push_back([guard = QPointer<QObject>(context), call] {
            if (guard)
                QTimer::singleShot(0, guard.data(), call);
        });
}

QTextToSpeech* QtSpeechEngine::makePlatformEngine()
{
    if (!m_engineName.isEmpty())
        return new QTextToSpeech(m_engineName, this);
    // ORIVEL_SPEECH_ENGINE names the engine outright (the checking build's tests use flite: the
    // speech service's client library hangs waiting for its first reply under AddressSanitizer).
    if (const QString forced = qEnvironmentVariable("ORIVEL_SPEECH_ENGINE"); !forced.isEmpty())
        return new QTextToSpeech(forced, this);
    // The desktop's speech service has a voice for most reply languages; flite, which speaks
    // American English only, serves where no such service answers.
    if (QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"))) {
        auto* service = new QTextToSpeech(QStringLiteral("speechd"), this);
        if (service->state() != QTextToSpeech::Error)
            return service;
        delete service;
    }
    m_standingIn = true;
    return new QTextToSpeech(QStringLiteral("flite"), this);
}

QString QtSpeechEngine::platformEngineName() const
{
    return m_tts ? m_tts->engine() : QString();
}

QTextToSpeech* QtSpeechEngine::ensure()
{
    if (m_tts)
        return m_tts;
    // Loading the plugin and its voices takes tens of milliseconds: not at start-up.
    m_tts = makePlatformEngine();
    connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Speaking) {
            m_speaking = true;
            // flite still reports Speaking for a reading stopped before its sound began; that
            // reading is over for the listener.
            if (!m_stopRequested)
                emit started();
        } else if (state == QTextToSpeech::Ready && (m_speaking || (m_reading && m_stopRequested))) {
            // (The speech service ends a reading stopped before its sound began without ever
            // reporting Speaking.)
            m_speaking = false;
            m_reading = false;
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
        m_speaking = false;
        m_reading = false;
        m_stopRequested = false;
        // The output may have gone under the reading: that, then, is what broke it off.
        if (m_outputWatch && m_outputWatch->checkNow()) {
            emit failed(SpeechFailure::soundOutputLost);
            return;
        }
        // flite stands in only because no speech service answered, and it is not up to every
        // reading (Qt 6.4's plugin breaks off some as soon as they start): what is missing is the
        // speech service.
        emit failed(m_standingIn ? SpeechFailure::noSpeechService : reason);
    });
    return m_tts;
}

void QtSpeechEngine::loseOutput()
{
    if (!m_reading && !m_speaking)
        return;
    // The platform engine may notice late or not at all: the reading ends now, as a failure.
    m_speaking = false;
    m_reading = false;
    m_stopRequested = true;  // its own end of this reading is not reported again
    m_tts->stop();
    emit failed(SpeechFailure::soundOutputLost);
}

void QtSpeechEngine::setLocale(const QString& locale)
{
    QTextToSpeech* tts = ensure();
    const QLocale wanted(locale);
    const QList<QLocale> offered = tts->availableLocales();
    if (offered.contains(wanted)) {
        tts->setLocale(wanted);
        return;
    }
    // flite speaks American English only: "en-IN" reads with it; a locale of another language
    // keeps the engine's current voice.
    for (const QLocale& l : offered) {
        if (l.language() == wanted.language()) {
            tts->setLocale(l);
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
    ensure()->setPitch(platformPitch(pitch));
}

void QtSpeechEngine::setRate(double rate)
{
    ensure()->setRate(platformRate(rate));
}

void QtSpeechEngine::say(const QString& text)
{
    QTextToSpeech* tts = ensure();
    m_stopRequested = false;
    // An engine that never started (no speech service answered and no other engine could start)
    // ignores say() without a word: report it.
    if (tts->state() == QTextToSpeech::Error && tts->errorReason() == QTextToSpeech::ErrorReason::Initialization) {
        emit failed(SpeechFailure::noSpeechService);
        return;
    }
    // Without a sound output the speech service takes the text and never ends it: nothing would
    // be heard and nothing said.
    const QAudioDevice output = AudioDevices::output();
    if (output.isNull()) {
        emit failed(SpeechFailure::noSoundOutput);
        return;
    }
    // Watched until the next reading, so that an output that goes just as a reading breaks off
    // is still seen.
    if (!m_outputWatch || m_outputWatch->device() != output) {
        m_outputWatch = std::make_unique<AudioDeviceWatch>(output);
        connect(m_outputWatch.get(), &AudioDeviceWatch::lost, this, &QtSpeechEngine::loseOutput);
    }
    m_reading = true;
    tts->say(text);
}

void QtSpeechEngine::stop()
{
    if (!m_tts)
        return;
    // Also before the engine has reported Speaking: a reading queued a moment ago ends as cancelled.
    m_stopRequested = true;
    m_tts->stop();
}

ORIVEL_MODULE_EXPORT SpeechEngine* orivel_make_speech_engine(const QString& engineName)
{
    return new QtSpeechEngine(engineName);
}

ORIVEL_MODULE_EXPORT int orivel_speech_readings_stopping()
{
    return QtSpeechEngine::readingsStopping();
}

ORIVEL_MODULE_EXPORT void orivel_speech_when_silent(QObject* context, std::function<void()> done, int boundMs)
{
    QtSpeechEngine::whenSilent(context, std::move(done), boundMs);
}
