#pragma once
// The speech module: QTextToSpeech through the desktop's speech service (speech-dispatcher,
// whose espeak-ng voices speak most reply languages), or, where no such service answers, its
// flite plugin, playing through QtMultimedia (PulseAudio). Without a sound output every say()
// fails at once, as it does when no engine can start, and a reading whose output goes away ends
// as a failure (AudioDevices). A reading flite fails while it stands in for the missing speech
// service is reported as that service missing. Loaded on first use by DeviceModules, so the
// client starts without QtTextToSpeech.
//
// Qt 6.4's flite plugin crashes when its platform object is deleted, or the process ends, while
// a reading plays (its worker thread deletes its sound output a second time, or plays on into a
// sound system already torn down). Deleted or quitting after the reading stopped, it is safe. So
// an engine that goes mid-reading leaves its platform object stopping, and main() waits for
// whenSilent() before the process ends.

#include "services/speech_engine.h"

#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class AudioDeviceWatch;
class QTextToSpeech;

class QtSpeechEngine : public SpeechEngine {
    Q_OBJECT
public:
    // An empty name picks the desktop's speech service where one answers, else flite.
    explicit QtSpeechEngine(QString engineName = {}, QObject* parent = nullptr);
    ~QtSpeechEngine() override;

    void setLocale(const QString& locale) override;
    void setPitch(double pitch) override;
    void setRate(double rate) override;
    void say(const QString& text) override;
    void stop() override;

    // The platform object, made on first use (none before). For diagnostics and tests.
    QTextToSpeech* textToSpeech() const { return m_tts; }
    // The Qt engine in use ("speechd", "flite"); empty before first use.
    QString platformEngineName() const;

    // The read-aloud scale mapped to QTextToSpeech's [-1, 1] (0 = the engine's natural voice).
    static double platformPitch(double pitch);
    static double platformRate(double rate);

    // Platform engines still stopping a reading after the QtSpeechEngine that owned them went.
    static int readingsStopping();
    // Calls `done` (on a later turn of the event loop, while `context` lives) once no platform
    // engine is stopping a reading any more, or after `boundMs` at the latest. The process must
    // not end before: flite's worker thread would play on while the sound system is torn down
    // under it, which aborts the process.
    static void whenSilent(QObject* context, std::function<void()> done, int boundMs = 3000);

private:
    QTextToSpeech* ensure();
    QTextToSpeech* makePlatformEngine();
    // The sound output of the reading went away.
    void loseOutput();
    static QSet<QTextToSpeech*>& stopping();
    static std::vector<std::function<void()>>& silentWaiters();
    static void callSilentWaiters();

    QString m_engineName;
    QTextToSpeech* m_tts = nullptr;
    bool m_speaking = false;
    bool m_reading = false;  // from say() until the reading ended, began or not
    bool m_stopRequested = false;
    bool m_standingIn = false;                        // flite reads because no speech service answered
    std::unique_ptr<AudioDeviceWatch> m_outputWatch;  // the output of the last reading
};
