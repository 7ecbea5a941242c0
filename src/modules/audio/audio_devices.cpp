#include "modules/audio/audio_devices.h"

#include "api/timings.h"

#include <QMediaDevices>
#include <cstdio>
#include <cstdlib>

namespace {
// Qt 6.4's PulseAudio layer keeps its lock for good when a device is taken away under a stream
// it is writing to (its sound thread leaves a failed write without letting go), and then waits
// for that lock forever when it shuts down at exit: a bare QMediaPlayer does the same. Once a
// device in use has gone, the process therefore ends without that shutdown, with the status it
// was ending with; the system closes its connection to the sound server.
void endWithoutSoundTeardown()
{
    static const bool registered = [] {
        // on_exit, not atexit, for the status. Exit handlers run last registered first, so this
        // one comes before the sound layer's, which was registered at its first use.
        on_exit(
            [](int status, void*) {
                std::fflush(nullptr);
                std::_Exit(status);
            },
            nullptr);
        return true;
    }();
    Q_UNUSED(registered);
}

QAudioDevice usable(const QAudioDevice& preferred, const QList<QAudioDevice>& all)
{
    // The list decides: a default device it does not hold cannot be opened.
    if (all.isEmpty())
        return {};
    return !preferred.isNull() && all.contains(preferred) ? preferred : all.first();
}
}  // namespace

namespace AudioDevices {
QAudioDevice output()
{
    const QList<QAudioDevice> all = QMediaDevices::audioOutputs();
    return usable(QMediaDevices::defaultAudioOutput(), all);
}

QAudioDevice input()
{
    const QList<QAudioDevice> all = QMediaDevices::audioInputs();
    return usable(QMediaDevices::defaultAudioInput(), all);
}
}  // namespace AudioDevices

AudioDeviceWatch::AudioDeviceWatch(QAudioDevice device, QObject* parent)
    : QObject(parent), m_device(std::move(device)), m_devices(new QMediaDevices(this))
{
    if (m_device.mode() == QAudioDevice::Input)
        connect(m_devices, &QMediaDevices::audioInputsChanged, this, &AudioDeviceWatch::check);
    else
        connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &AudioDeviceWatch::check);
    connect(&m_poll, &QTimer::timeout, this, &AudioDeviceWatch::check);
    m_poll.start(Timings::current().soundDeviceCheckMs);
}

bool AudioDeviceWatch::checkNow()
{
    if (m_lost)
        return true;
    const QList<QAudioDevice> all =
        m_device.mode() == QAudioDevice::Input ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
    if (all.contains(m_device))
        return false;
    m_lost = true;
    m_poll.stop();
    endWithoutSoundTeardown();
    emit lost();
    return true;
}
