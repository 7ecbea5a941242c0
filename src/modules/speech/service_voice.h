#pragma once
// Read-aloud through the desktop's speech service (speech-dispatcher), spoken to by orivel-speech
// (built beside the modules) in a process of its own. Qt 6.4's speechd engine keeps one connection
// for its whole life and ends or freezes the process that calls it once the service has died or
// hangs; in a child, a service that dies takes that child along at worst, one that hangs is
// outwaited and the child ended, and the next reading starts a new child, whose connection finds
// a service started again (or spawns one).
//
// Connecting takes a while (the service lists thousands of voices, which Qt reads one byte at a
// time), and a reading on a connection made begins at once: the child started by the first
// reading keeps its connection and reads every later one for as long as it is healthy. Between
// readings it waits without using the processor; it ends with this object, and by itself when its
// service goes away (the next reading then starts a new one). Nothing runs before the first
// reading.
//
// Its properties carry the names QTextToSpeech uses, with what the service reported for the
// last reading, so whoever looks at the platform voice (diagnostics, tests) reads it as FliteVoice.

#include <QLocale>
#include <QObject>
#include <QTimer>

class QProcess;

class ServiceVoice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString engine READ engine)
    Q_PROPERTY(QLocale locale READ locale)
    Q_PROPERTY(double pitch READ pitch)
    Q_PROPERTY(double rate READ rate)
    Q_PROPERTY(int state READ state)
public:
    // `engineName` is QTextToSpeech's ("speechd").
    explicit ServiceVoice(QString engineName, QObject* parent = nullptr);
    // A reading under way is stopped; nothing waits for it.
    ~ServiceVoice() override;

    QString engine() const { return m_engine; }
    QLocale locale() const { return m_locale; }
    double pitch() const { return m_pitch; }
    double rate() const { return m_rate; }
    // 0 at rest, 1 while a reading is under way (QTextToSpeech's Ready and Speaking).
    int state() const { return !m_pending.isEmpty() || m_child == Child::Reading ? 1 : 0; }

    // Starts reading `text` in `locale` (pitch and rate on QTextToSpeech's scales), stopping the
    // reading before; its end is reported by a signal. A service that sends nothing for
    // Timings::speechBeginTimeoutMs before it begins to speak does not answer.
    void say(const QString& text, const QString& locale, double pitch, double rate);
    // Stops the reading; nothing more is reported about it. The service is told to stop its
    // voice (it reads on what a client that went away had queued), and the child is ended when it
    // has not confirmed the stop within Timings::speechStopGraceMs.
    void stop();

signals:
    void started();
    void finished();
    // No speech service could be reached (or there is no such engine): another voice may read.
    void unavailable();
    // SpeechFailure::speechServiceSilent, SpeechFailure::speechServiceLost, or the service's own
    // words for a reading it failed.
    void failed(const QString& reason);

private:
    // Where the child is. At rest, it takes a reading; connecting or stopping, the reading waits.
    enum class Child { None, Connecting, AtRest, Reading, Stopping };

    // Gives the waiting reading to the child once it is at rest, starting one where none runs.
    void giveReading();
    void launch();
    void readOutput();
    // The child said how its reading ended ("done", "stopped", "error").
    void readingEnded(const QString& how, const QString& words);
    void childEnded(int exitCode, bool crashed);
    // SIGKILL, and forgotten: the next reading starts a new child.
    void endChild();

    QString m_engineName;
    QProcess* m_process = nullptr;
    Child m_child = Child::None;
    QByteArray m_pending;  // the reading not given yet: the voice's line and the text's
    QByteArray m_given;    // the reading given last, until the child took it
    bool m_taken = false;  // the child took it (it said what it set)
    bool m_retried = false;
    QTimer m_beginLimit;
    QTimer m_stopGrace;
    QString m_engine;
    QLocale m_locale;
    double m_pitch = 0;
    double m_rate = 0;
};
