#include "modules/dictation/microphone_capture.h"

#include "modules/audio/audio_devices.h"

#include <QAudioFormat>
#include <QAudioSource>

namespace {
QAudioFormat pcmFormat()
{
    QAudioFormat format;
    format.setSampleRate(AudioCapture::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}
}  // namespace

MicrophoneCapture::MicrophoneCapture(QObject* parent) : AudioCapture(parent) {}

MicrophoneCapture::~MicrophoneCapture()
{
    stop();
}

bool MicrophoneCapture::available() const
{
    return !AudioDevices::input().isNull();
}

bool MicrophoneCapture::start()
{
    stop();
    const QAudioDevice device = AudioDevices::input();
    const QAudioFormat format = pcmFormat();
    if (device.isNull() || !device.isFormatSupported(format))
        return false;
    m_source = std::make_unique<QAudioSource>(device, format);
    // A microphone unplugged (or a sound server that ends) while listening ends the listening
    // as a failure, whether or not the source itself noticed.
    m_inputWatch = std::make_unique<AudioDeviceWatch>(device);
    connect(m_inputWatch.get(), &AudioDeviceWatch::lost, this, [this] {
        stop();
        emit failed();
    });
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError) {
            // Report once, from a clean state: the listener may stop() us right away.
            m_source->disconnect(this);
            emit failed();
        }
    });
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        stop();
        return false;
    }
    connect(m_io, &QIODevice::readyRead, this, [this] {
        const QByteArray pcm = m_io->readAll();
        if (!pcm.isEmpty())
            emit samples(pcm);
    });
    return true;
}

void MicrophoneCapture::stop()
{
    if (m_inputWatch)
        m_inputWatch.release()->deleteLater();  // stop() may come from its own signal
    if (!m_source)
        return;
    m_source->disconnect(this);
    if (m_io)
        m_io->disconnect(this);
    m_source->stop();
    m_io = nullptr;
    // Not deleted here: stop() may be called from inside one of the source's own signals.
    m_source.release()->deleteLater();
}
