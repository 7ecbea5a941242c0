#pragma once
// Playback of the alarm sound in a loop.

#include "services/one_shot.h"

#include <QObject>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class QAudioOutput;
class QMediaPlayer;

class AlarmPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Plays the sound file at path over and over until stop(). Gives true once the sound is
    // heard, false when it cannot play (also when stop() comes before it started).
    virtual QCoro::Task<bool> playLoop(QString path) = 0;
    // Harmless when nothing plays.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

signals:
    void playingChanged(bool playing);
};

// QtMultimedia: a QMediaPlayer on the default audio output, made at the first use.
class MediaPlayerAlarm : public AlarmPlayer {
    Q_OBJECT
public:
    explicit MediaPlayerAlarm(QObject* parent = nullptr);
    ~MediaPlayerAlarm() override;

    QCoro::Task<bool> playLoop(QString path) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

    // Tests: the player, once made.
    QMediaPlayer* mediaPlayer() const { return m_player; }

    // Qt 6.4 uses GStreamer on Linux unless told otherwise, and GStreamer needs optional plug-in
    // packages to read WAV and to reach PulseAudio; the FFmpeg backend plays the alarm with what
    // Qt ships. Chooses it when it is installed and nothing else was asked for (QT_MEDIA_BACKEND).
    // Takes effect only before the first use of QtMultimedia in the process.
    static void preferSelfContainedBackend();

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
