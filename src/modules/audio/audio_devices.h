#pragma once
// The one way the device modules reach a sound device through QtMultimedia: the alarm's player,
// the read-aloud output and the microphone. Qt 6.4 does not guard a computer without one: its
// FFmpeg player, given an audio output while no output device exists, writes into a sink that
// never opened and ends the process. So every use asks here for the device it will open, opens
// nothing when there is none, and keeps an AudioDeviceWatch on it to hear when that device goes
// away while in use (a sound server that ends, a headset unplugged).

#include <QAudioDevice>
#include <QObject>
#include <QTimer>

class QMediaDevices;

namespace AudioDevices {
// The device sound goes to (comes from): the default one, else the first listed; a null device
// when the computer has none.
QAudioDevice output();
QAudioDevice input();
}  // namespace AudioDevices

// Follows one device while it is in use: lost() once the computer no longer lists it. Qt 6.4
// updates its lists of devices but does not announce the change (QMediaDevices' signals stay
// silent on PulseAudio), so the list is also looked at every Timings::soundDeviceCheckMs.
class AudioDeviceWatch : public QObject {
    Q_OBJECT
public:
    explicit AudioDeviceWatch(QAudioDevice device, QObject* parent = nullptr);

    const QAudioDevice& device() const { return m_device; }
    // Looks now, without waiting for the next check; true (and lost() emitted) when it is gone.
    bool checkNow();

signals:
    // Once, when the device is gone; whatever plays on it or records from it must stop.
    void lost();

private:
    void check() { checkNow(); }

    QAudioDevice m_device;
    QMediaDevices* m_devices = nullptr;
    QTimer m_poll;
    bool m_lost = false;
};
