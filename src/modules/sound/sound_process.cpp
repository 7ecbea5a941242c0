#include "modules/sound/sound_process.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <csignal>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace {
// orivel-sound's exit statuses.
SoundProcess::Outcome outcomeOf(int exitCode)
{
    switch (exitCode) {
    case 0: return SoundProcess::Outcome::Done;
    case 2: return SoundProcess::Outcome::NoDevice;
    case 3: return SoundProcess::Outcome::Unreadable;
    case 4: return SoundProcess::Outcome::Lost;
    default: return SoundProcess::Outcome::Failed;
    }
}
}  // namespace

SoundProcess::SoundProcess(QObject* parent) : QObject(parent) {}

SoundProcess::~SoundProcess()
{
    end();
}

QString SoundProcess::program(const QString& name)
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&SoundProcess::bindToClient), &self) == 0 || !self.dli_fname)
        return name;
    return QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath() + u'/' + name;
}

void SoundProcess::bindToClient(QProcess* process)
{
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const pid_t client = ::getpid();
    process->setChildProcessModifier([client] {
        // Runs in the forked child before it becomes the program: it ends with the client however
        // the client ends. A client that went between the fork and this line sends no death
        // signal, so the child gives itself the one it would have had.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != client)
            ::raise(SIGKILL);
    });
}

void SoundProcess::start(const QStringList& arguments, const QByteArray& input, Output output)
{
    end();
    m_output = output;
    m_process = new QProcess(this);
    m_process->setProgram(program());
    m_process->setArguments(arguments);
    bindToClient(m_process);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &SoundProcess::readOutput);
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        readOutput();
        finish(status == QProcess::NormalExit ? outcomeOf(exitCode) : Outcome::Failed);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(Outcome::Failed);
    });
    m_process->start();
    if (!m_process)
        return;  // it could not start, and said so
    if (!input.isEmpty())
        m_process->write(input);
    m_process->closeWriteChannel();
}

void SoundProcess::readOutput()
{
    if (!m_process)
        return;
    if (m_output == Output::Samples) {
        const QByteArray pcm = m_process->readAllStandardOutput();
        if (!pcm.isEmpty())
            emit samples(pcm);
        return;
    }
    const QPointer<SoundProcess> alive(this);
    while (alive && m_process && m_process->canReadLine()) {
        if (m_process->readLine().trimmed() == "playing")
            emit playing();
    }
}

void SoundProcess::finish(Outcome outcome)
{
    if (!m_process)
        return;
    QProcess* done = std::exchange(m_process, nullptr);
    done->disconnect(this);
    // Not deleted here: this may run inside one of its own signals.
    done->deleteLater();
    emit ended(outcome);
}

void SoundProcess::end()
{
    if (!m_process)
        return;
    QProcess* process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    // SIGKILL: a child stuck on a sound server that hangs ends all the same, and at once.
    process->kill();
    process->waitForFinished(1000);
    process->deleteLater();
}
