#pragma once
// Read-aloud through the desktop's speech service (speech-dispatcher), spoken to by orivel-speech
// (built beside the modules) in a process of its own, one process a reading. Qt 6.4's speechd
// engine keeps one connection for its whole life and ends or freezes the process that calls it
// once the service has died or hangs; in a child, a service that dies takes that child along at
// worst, one that hangs is outwaited and the child ended, and the next reading opens a new
// connection, which finds a service started again (or spawns one).
//
// Connecting takes a while (the service lists thousands of voices, which Qt reads one byte at a
// time): once the service has spoken, the next reading's process is started and connects
// beforehand, so that only the first reading waits. A prepared process whose service goes away
// ends by itself, and the next reading starts a new one.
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
    int state() const { return m_process || m_startWaiting ? 1 : 0; }

    // Starts reading `text` in `locale` (pitch and rate on QTextToSpeech's scales), stopping the
    // reading before; its end is reported by a signal. A service that sends nothing for
    // Timings::speechBeginTimeoutMs before it begins to speak does not answer.
    void say(const QString& text, const QString& locale, double pitch, double rate);
    // Stops the reading; nothing more is reported about it. The service is told to stop its
    // voice (it reads on what a client that went away had queued), and the child is ended when it
    // has not stopped within Timings::speechStopGraceMs.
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
    // A new orivel-speech, connecting.
    QProcess* launch();
    // Gives the reading to a process: the prepared one, else a new one.
    void hand();
    void readOutput();
    void ended(int exitCode, bool crashed);
    // Hands the reading's process on to be stopped; this object forgets it.
    void letGo();
    // Starts the next reading's process, unless one is prepared.
    void prepareNext();
    void dropPrepared();

    QString m_engineName;
    QProcess* m_process = nullptr;   // the reading's
    QProcess* m_prepared = nullptr;  // the next reading's, connecting or connected
    bool m_fromPrepared = false;     // the reading's process was prepared before it
    bool m_ready = false;            // the reading's process has connected (and may read from then on)
    bool m_acknowledged = false;     // the reading's process took the reading (it said what it set)
    bool m_preparedReady = false;    // the same for the prepared process
    QByteArray m_reading;            // what the process is given: the voice's line and the text's
    QTimer m_beginLimit;
    QString m_error;  // the service's words, when it reported any
    QString m_engine;
    QLocale m_locale;
    double m_pitch = 0;
    double m_rate = 0;
    bool m_startWaiting = false;  // until the readings stopped before have ended
    quint64 m_readingNumber = 0;
};
