#pragma once
// The speech module: the desktop's speech service (speech-dispatcher, whose espeak-ng voices
// speak most reply languages) through QTextToSpeech in a process of its own (ServiceVoice), or,
// where no such service answers, flite (FliteVoice), which plays in a process of its own too; each
// reading tries the service again, so a service started later is used. Nothing of the speech
// service or the sound server runs in the client's process: whatever happens to them (ended,
// killed, hung, started again), the client goes on and each reading reads or says why it cannot.
//
// Each reading that cannot be heard fails with the reason: no sound output, the output gone (or
// hung) during the reading, no speech service (also a reading flite fails while it stands in for
// the missing service), a service that does not begin to speak in time, or one that went away
// during the reading. While the service reads, a silent stream of orivel-sound follows the
// output, which tells whether there is one and when it goes; the reading's sound (that stream, or
// flite's own) reports each second it played, and a sound that stops reporting means the sound
// server hangs. Loaded on first use by DeviceModules.

#include "services/speech_engine.h"

#include <QTimer>

class FliteVoice;
class ServiceVoice;
class SoundProcess;

class QtSpeechEngine : public SpeechEngine {
    Q_OBJECT
    // The voice that reads, or read last (ServiceVoice or FliteVoice, which have QTextToSpeech's
    // properties); null before the first reading.
    Q_PROPERTY(QObject* platformVoice READ platformVoice)
public:
    // An empty name picks the desktop's speech service where one answers, else flite.
    explicit QtSpeechEngine(QString engineName = {}, QObject* parent = nullptr);
    ~QtSpeechEngine() override;

    void setLocale(const QString& locale) override { m_locale = locale; }
    void setPitch(double pitch) override { m_pitch = pitch; }
    void setRate(double rate) override { m_rate = rate; }
    void say(const QString& text) override;
    void stop() override;

    QObject* platformVoice() const { return m_voice; }

    // The read-aloud scale mapped to the platform's [-1, 1] (0 = the engine's natural voice).
    static double platformPitch(double pitch);
    static double platformRate(double rate);

private:
    enum class Phase { Idle, FindingOutput, Service, Flite };

    ServiceVoice* service();
    FliteVoice* flite();
    // The speech service reads once the output is known to be there...
    void readWithService();
    // ...flite where no speech service answers, or where it is named outright.
    void readWithFlite();
    // The reading ended, heard or not: its voice and the output's follower stop.
    void endReading();
    void fail(const QString& reason);

    QString m_engineName;  // named outright (or by ORIVEL_SPEECH_ENGINE); empty: the service, else flite
    QString m_locale;
    double m_pitch = 1.0;
    double m_rate = 0.5;
    ServiceVoice* m_service = nullptr;
    FliteVoice* m_flite = nullptr;
    QObject* m_voice = nullptr;
    SoundProcess* m_follow = nullptr;  // the output of the speech service's reading
    QTimer m_soundStall;               // the reading's sound has not reached the server lately
    Phase m_phase = Phase::Idle;
    QString m_text;                    // the reading's, until a voice has it
    bool m_standingIn = false;         // flite reads because no speech service answered
    quint64 m_readingNumber = 0;
};
