#pragma once
// The speech module: QTextToSpeech through the desktop's speech service (speech-dispatcher,
// whose espeak-ng voices speak most reply languages), or, where no such service answers, flite
// (FliteVoice), which plays in a process of its own. Each reading that cannot be heard fails
// with the reason: no sound output, the output gone during the reading, or no speech service
// (also a reading flite fails while it stands in for the missing service). The speech service
// plays in its own process too; while it reads, a silent stream of orivel-sound follows the
// output, which tells whether there is one and when it goes. Loaded on first use by
// DeviceModules, so the client starts without QtTextToSpeech.

#include "services/speech_engine.h"

class FliteVoice;
class QTextToSpeech;
class SoundProcess;

class QtSpeechEngine : public SpeechEngine {
    Q_OBJECT
    Q_PROPERTY(QString platformEngine READ platformEngineName)
public:
    // An empty name picks the desktop's speech service where one answers, else flite.
    explicit QtSpeechEngine(QString engineName = {}, QObject* parent = nullptr);
    ~QtSpeechEngine() override;

    void setLocale(const QString& locale) override;
    void setPitch(double pitch) override;
    void setRate(double rate) override;
    void say(const QString& text) override;
    void stop() override;

    // The engine in use ("speechd", "flite"); empty before first use.
    QString platformEngineName() const;

    // The read-aloud scale mapped to the platform's [-1, 1] (0 = the engine's natural voice).
    static double platformPitch(double pitch);
    static double platformRate(double rate);

private:
    // Makes the platform engine on first use (loading the plugin and its voices takes tens of
    // milliseconds: not at start-up).
    void ensure();
    void useSpeechService(QTextToSpeech* tts);
    void useFlite();
    // The speech service reads `m_waiting` once the output is known to be there.
    void sayWaiting();
    // The reading ended, heard or not: the output is no longer followed.
    void endReading();
    void fail(const QString& reason);

    QString m_engineName;
    QTextToSpeech* m_tts = nullptr;  // the speech service (or an engine named outright)
    FliteVoice* m_flite = nullptr;
    SoundProcess* m_follow = nullptr;  // the output of the speech service's reading
    QString m_waiting;                 // the text, until the output is known to be there
    bool m_speaking = false;
    bool m_reading = false;  // from say() until the reading ended, began or not
    bool m_stopRequested = false;
    bool m_standingIn = false;  // flite reads because no speech service answered
    quint64 m_readingNumber = 0;
};
