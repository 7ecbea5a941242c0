#pragma once
// Read-aloud where no speech service answers: flite's American English voice, spoken by
// orivel-sound in a process of its own (SoundProcess). Qt 6.4's flite plugin played in the
// client's process, where a sound server that went away hung the process or ended it; this one
// reports it as a failed reading and cannot take the client along.
//
// Its properties carry the names QTextToSpeech uses, so whoever looks at the platform voice
// (diagnostics, tests) reads either the same way.

#include <QLocale>
#include <QObject>

class SoundProcess;

class FliteVoice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString engine READ engine CONSTANT)
    Q_PROPERTY(QLocale locale READ locale CONSTANT)
    Q_PROPERTY(double pitch READ pitch WRITE setPitch)
    Q_PROPERTY(double rate READ rate WRITE setRate)
    Q_PROPERTY(int state READ state)
public:
    explicit FliteVoice(QObject* parent = nullptr);

    QString engine() const { return QStringLiteral("flite"); }
    QLocale locale() const { return QLocale(QLocale::English, QLocale::UnitedStates); }
    // On QTextToSpeech's scales, [-1, 1] with 0 the voice's own; taken by the next reading.
    double pitch() const { return m_pitch; }
    void setPitch(double pitch) { m_pitch = pitch; }
    double rate() const { return m_rate; }
    void setRate(double rate) { m_rate = rate; }
    // 0 at rest, 1 while a reading is under way (QTextToSpeech's Ready and Speaking).
    int state() const;

    // Starts reading `text`, ending the reading before; its end is reported by a signal.
    void say(const QString& text);
    // Ends the reading at once; nothing more is reported about it.
    void stop();

signals:
    void started();
    // More of the reading's sound reached the server (at its start and about once a second).
    void playing();
    void finished();
    // SpeechFailure::noSoundOutput, SpeechFailure::soundOutputLost, or flite's own failure.
    void failed(const QString& reason);

private:
    SoundProcess* m_sound = nullptr;
    bool m_started = false;
    double m_pitch = 0;
    double m_rate = 0;
};
