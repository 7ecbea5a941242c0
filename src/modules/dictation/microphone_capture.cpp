#include "modules/dictation/microphone_capture.h"

#include "api/timings.h"
#include "modules/sound/sound_process.h"

#include <QPointer>

MicrophoneCapture::MicrophoneCapture(QObject* parent)
    : AudioCapture(parent), m_recording(new SoundProcess(this)), m_probe(new SoundProcess(this))
{
    m_stalled.setSingleShot(true);
    connect(m_recording, &SoundProcess::samples, this, [this](const QByteArray& pcm) {
        // Restarted before the samples go on: whoever takes them may stop the recording.
        m_stalled.start(Timings::current().microphoneStallMs);
        emit samples(pcm);
    });
    // A microphone unplugged, or a sound server that ends, while listening ends the listening.
    connect(m_recording, &SoundProcess::ended, this, [this] {
        m_stalled.stop();
        emit failed();
    });
    // A sound server that hangs sends nothing more and never says so: the recording is over.
    connect(&m_stalled, &QTimer::timeout, this, [this] {
        m_recording->end();
        emit failed();
    });
    connect(m_probe, &SoundProcess::ended, this, [this](SoundProcess::Outcome outcome) {
        if (auto looking = std::exchange(m_looking, nullptr))
            looking->finish(outcome == SoundProcess::Outcome::Done);
    });
}

MicrophoneCapture::~MicrophoneCapture()
{
    if (auto looking = std::exchange(m_looking, nullptr))
        looking->finish(false);
}

QCoro::Task<bool> MicrophoneCapture::available()
{
    // Held here: the capture may go while the probe runs (it answers false then).
    std::shared_ptr<OneShot<bool>> looking = m_looking;
    if (!looking) {
        looking = m_looking = std::make_shared<OneShot<bool>>();
        m_probe->start({QStringLiteral("probe"), QStringLiteral("input")});
    }
    const QPointer<MicrophoneCapture> self(this);
    const std::optional<bool> found =
        co_await looking->wait(std::chrono::milliseconds(Timings::current().microphoneCheckMs));
    if (!found && self && m_looking == looking) {
        // A check that hangs (a sound server that takes the connection but never answers) is
        // ended: the next start asks afresh instead of waiting on this one again. Whoever else
        // waits for it gets the same answer now.
        m_looking = nullptr;
        m_probe->end();
        looking->finish(false);
    }
    co_return found.value_or(false);
}

bool MicrophoneCapture::start()
{
    m_recording->start({QStringLiteral("record"), QString::number(sampleRate)}, {}, SoundProcess::Output::Samples);
    if (!m_recording->running())
        return false;
    // Also a recorder that never gets through to the server counts as stalled.
    m_stalled.start(Timings::current().microphoneStallMs);
    return true;
}

void MicrophoneCapture::stop()
{
    m_stalled.stop();
    m_recording->end();
}
