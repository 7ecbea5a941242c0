#pragma once
// One use of the sound device, played or recorded by orivel-sound (built beside the modules) in
// a process of its own: Qt 6.4's sound layer hangs or ends the process that plays when the sound
// server goes away under it, and a child process that hangs is simply ended. The child reports a
// lost server or device by ending, so nothing has to be watched while nothing plays; it is ended
// with the object, and by the system when the client itself ends, however it ends.

#include <QObject>
#include <QStringList>

class QProcess;

class SoundProcess : public QObject {
    Q_OBJECT
public:
    // How a sound ended by itself.
    enum class Outcome {
        Done,        // played to its end
        NoDevice,    // no sound server, or none of the devices it needs
        Unreadable,  // the sound file could not be read
        Lost,        // the server or the device went away while in use
        Failed,      // anything else: the program missing, crashed, or unable to speak
    };
    Q_ENUM(Outcome)

    // What the child writes: lines (for "loop" and "say") or recorded samples ("record").
    enum class Output { Lines, Samples };

    explicit SoundProcess(QObject* parent = nullptr);
    ~SoundProcess() override;

    // Starts orivel-sound with `arguments`, hands it `input` and closes its input. Ends whatever
    // this object still played.
    void start(const QStringList& arguments, const QByteArray& input = {}, Output output = Output::Lines);
    // Ends the sound at once; nothing is reported about it afterwards. Harmless when none runs.
    void end();
    bool running() const { return m_process != nullptr; }

    // Where the program is looked for: beside the module this code is built into.
    static QString program(const QString& name = QStringLiteral("orivel-sound"));
    // Makes a child of the client out of `process` before it starts: the child ends with the
    // client however the client ends, and what it says about a failure joins the client's own
    // messages. For the other programs beside the modules too.
    static void bindToClient(QProcess* process);

signals:
    // The child's sound reached the server (each round of a loop reports again).
    void playing();
    // Recorded samples, in the format "record" was asked for.
    void samples(const QByteArray& pcm);
    // The child ended by itself (or never started); the object can start again.
    void ended(SoundProcess::Outcome outcome);

private:
    void readOutput();
    void finish(Outcome outcome);

    QProcess* m_process = nullptr;
    Output m_output = Output::Lines;
};
