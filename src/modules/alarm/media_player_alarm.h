#pragma once
// The alarm module: the looping alarm sound through QtMultimedia. Loaded on first use by
// DeviceModules, so the client starts without QtMultimedia and the sound libraries under it.

#include "services/alarm_player.h"

class AudioDeviceWatch;
class QAudioOutput;
class QMediaPlayer;

// A QMediaPlayer on the default audio output, made at the first ring that finds one and kept
// while that output lasts. Without an output nothing is opened and the ring gives false.
class MediaPlayerAlarm : public AlarmPlayer {
    Q_OBJECT
public:
    explicit MediaPlayerAlarm(QObject* parent = nullptr);
    ~MediaPlayerAlarm() override;

    QCoro::Task<bool> playLoop(QString path) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

private:
    // False when the computer has no sound output.
    bool makePlayer();
    // The output in use went away: stops the sound and lets go of the player bound to it.
    void dropPlayer();
    void setPlaying(bool playing);
    void settleStart(bool ok);

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    AudioDeviceWatch* m_outputWatch = nullptr;
    std::shared_ptr<OneShot<bool>> m_starting;
    bool m_looping = false;
    bool m_playing = false;
};
