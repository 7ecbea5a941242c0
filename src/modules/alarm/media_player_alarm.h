#pragma once
// The alarm module: the looping alarm sound through QtMultimedia. Loaded on first use by
// DeviceModules, so the client starts without QtMultimedia and the sound libraries under it.

#include "services/alarm_player.h"

class QAudioOutput;
class QMediaPlayer;

// A QMediaPlayer on the default audio output, made at the first use.
class MediaPlayerAlarm : public AlarmPlayer {
    Q_OBJECT
public:
    explicit MediaPlayerAlarm(QObject* parent = nullptr);
    ~MediaPlayerAlarm() override;

    QCoro::Task<bool> playLoop(QString path) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

private:
    void makePlayer();
    void setPlaying(bool playing);
    void settleStart(bool ok);

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    std::shared_ptr<OneShot<bool>> m_starting;
    bool m_looping = false;
    bool m_playing = false;
};
