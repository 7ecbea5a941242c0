#pragma once
// The alarm module: the looping alarm sound, played by orivel-sound in a process of its own
// (SoundProcess), so that a sound server that is missing or dies can neither crash nor hang the
// client. Loaded on first use by DeviceModules.

#include "services/alarm_player.h"

class SoundProcess;

// Each ring starts the player, and stop() ends it. Without a sound output the ring gives false;
// an output that goes away while it rings ends the sound, and the alarm goes on without it.
class LoopingAlarm : public AlarmPlayer {
    Q_OBJECT
public:
    explicit LoopingAlarm(QObject* parent = nullptr);
    ~LoopingAlarm() override;

    QCoro::Task<bool> playLoop(QString path) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

private:
    void setPlaying(bool playing);
    void settleStart(bool ok);

    SoundProcess* m_sound = nullptr;
    std::shared_ptr<OneShot<bool>> m_starting;
    bool m_playing = false;
};
