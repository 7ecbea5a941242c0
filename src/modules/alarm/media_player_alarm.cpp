#include "modules/alarm/media_player_alarm.h"

#include "api/timings.h"
#include "modules/audio/audio_devices.h"
#include "services/device_module_abi.h"
#include "services/media_backend.h"

#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcAlarm, "orivel.alarm")

MediaPlayerAlarm::MediaPlayerAlarm(QObject* parent) : AlarmPlayer(parent)
{
    preferSelfContainedMediaBackend();
}

MediaPlayerAlarm::~MediaPlayerAlarm()
{
    stop();
}

bool MediaPlayerAlarm::makePlayer()
{
    if (m_player)
        return true;
    const QAudioDevice device = AudioDevices::output();
    if (device.isNull())
        return false;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(device, this);
    m_player->setAudioOutput(m_output);
    m_outputWatch = new AudioDeviceWatch(device, this);
    connect(m_outputWatch, &AudioDeviceWatch::lost, this, &MediaPlayerAlarm::dropPlayer);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
        qCWarning(lcAlarm, "alarm sound failed: %s", qPrintable(message));
        settleStart(false);
        stop();
    });
    // The sound counts as started when playback has moved: a backend may enter the playing state
    // before it finds out that it cannot decode or output the file.
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (position > 0 && m_starting && m_player->playbackState() == QMediaPlayer::PlayingState)
            settleStart(true);
    });
    // Some backends ignore setLoops(); start again from the beginning at the end.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && m_looping) {
            m_player->setPosition(0);
            m_player->play();
        }
    });
    return true;
}

void MediaPlayerAlarm::dropPlayer()
{
    qCWarning(lcAlarm, "the sound output went away: the alarm goes on without sound");
    stop();
    // The player is bound to the device that went; the next ring opens the one there is then.
    m_player->disconnect(this);
    for (QObject* part : std::initializer_list<QObject*>{m_player, m_output, m_outputWatch})
        part->deleteLater();
    m_player = nullptr;
    m_output = nullptr;
    m_outputWatch = nullptr;
}

void MediaPlayerAlarm::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void MediaPlayerAlarm::settleStart(bool ok)
{
    if (auto starting = std::exchange(m_starting, nullptr)) {
        starting->finish(ok);
        if (ok)
            setPlaying(true);
        else
            stop();
    }
}

QCoro::Task<bool> MediaPlayerAlarm::playLoop(QString path)
{
    stop();
    if (!makePlayer()) {
        // Without a sound output the alarm shows and is answered as ever; it only makes no sound.
        qCWarning(lcAlarm, "no sound output: the alarm rings without sound");
        co_return false;
    }
    auto starting = std::make_shared<OneShot<bool>>();
    m_starting = starting;
    m_looping = true;
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->setLoops(QMediaPlayer::Infinite);
    m_player->play();
    const auto started = co_await starting->wait(std::chrono::milliseconds(Timings::current().ringStartTimeoutMs));
    if (!started) {
        qCWarning(lcAlarm, "alarm sound did not start in time");
        if (m_starting == starting)
            settleStart(false);
        co_return false;
    }
    co_return *started;
}

void MediaPlayerAlarm::stop()
{
    m_looping = false;
    if (auto starting = std::exchange(m_starting, nullptr))
        starting->finish(false);
    if (m_player && m_player->playbackState() != QMediaPlayer::StoppedState)
        m_player->stop();
    setPlaying(false);
}

ORIVEL_MODULE_EXPORT AlarmPlayer* orivel_make_alarm_player()
{
    return new MediaPlayerAlarm;
}
