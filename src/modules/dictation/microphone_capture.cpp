#include "modules/dictation/microphone_capture.h"

#include "modules/sound/sound_process.h"

MicrophoneCapture::MicrophoneCapture(QObject* parent)
    : AudioCapture(parent), m_recording(new SoundProcess(this)), m_probe(new SoundProcess(this))
{
    connect(m_recording, &SoundProcess::samples, this, &AudioCapture::samples);
    // A microphone unplugged, or a sound server that ends, while listening ends the listening.
    connect(m_recording, &SoundProcess::ended, this, [this] { emit failed(); });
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
    const std::optional<bool> found = co_await looking->wait(std::chrono::seconds(10));
    co_return found.value_or(false);
}

bool MicrophoneCapture::start()
{
    m_recording->start({QStringLiteral("record"), QString::number(sampleRate)}, {}, SoundProcess::Output::Samples);
    return m_recording->running();
}

void MicrophoneCapture::stop()
{
    m_recording->end();
}
