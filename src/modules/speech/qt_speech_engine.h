#pragma once
// The speech module: QTextToSpeech with its flite plugin, playing through QtMultimedia
// (PulseAudio). Without an audio output the engine reports errors, which end the reading;
// without the plugin every say() fails at once. Loaded on first use by DeviceModules, so the
// client starts without QtTextToSpeech.

#include "services/speech_engine.h"

class QTextToSpeech;

class QtSpeechEngine : public SpeechEngine {
    Q_OBJECT
public:
    explicit QtSpeechEngine(QString engineName = QStringLiteral("flite"), QObject* parent = nullptr);
    ~QtSpeechEngine() override;

    void setLocale(const QString& locale) override;
    void setPitch(double pitch) override;
    void setRate(double rate) override;
    void say(const QString& text) override;
    void stop() override;

    // The platform object, made on first use (none before). For diagnostics and tests.
    QTextToSpeech* textToSpeech() const { return m_tts; }

    // The read-aloud scale mapped to QTextToSpeech's [-1, 1] (0 = the engine's natural voice).
    static double platformPitch(double pitch);
    static double platformRate(double rate);

private:
    QTextToSpeech* ensure();

    QString m_engineName;
    QTextToSpeech* m_tts = nullptr;
    bool m_speaking = false;
    bool m_reading = false;  // from say() until the reading ended, began or not
    bool m_stopRequested = false;
};
