#include "modules/alarm/media_player_alarm.h"

#include "api/timings.h"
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

void MediaPlayerAlarm::makePlayer()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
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
    makePlayer();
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
