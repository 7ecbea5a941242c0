/*
 * Answers the platform seams from public fields that a test sets, and counts or records the calls
 * it gets. Most answers come at once; the alarm player can also hold a start open, and then
 * releaseStart(), stop() or a newer playLoop() decides it through the shared m_pending.
 */
#include "services/fakes.h"

QCoro::Task<bool> FakeDesktopNotifier::registerApp()
{
    ++registerCalls;
    co_return registerResult;
}

void FakeDesktopNotifier::show(quint32 id, const QString& title, const QString& body)
{
    shown << Shown{id, title, body};
}

// Emits only on a real change, so stopping a silent player signals nothing.
void FakeAlarmPlayer::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

QCoro::Task<bool> FakeAlarmPlayer::playLoop(QString path)
{
    // m_pending is emptied before finish(), so code that runs because of it no longer sees a start
    // in progress.
    if (auto pending = std::exchange(m_pending, nullptr))
        pending->finish(false);
    setPlaying(false);
    playedPaths << path;
    bool ok = startResult;
    if (holdStart) {
        // The local pointer keeps the OneShot alive during the wait, after others have emptied
        // m_pending.
        auto pending = std::make_shared<OneShot<bool>>();
        m_pending = pending;
        // The released value replaces startResult; no value counts as a failed start.
        ok = (co_await pending->wait(std::chrono::milliseconds(-1))).value_or(false);
        if (!ok)
            co_return false;
    }
    if (ok)
        setPlaying(true);
    co_return ok;
}

void FakeAlarmPlayer::releaseStart(bool ok)
{
    if (auto pending = std::exchange(m_pending, nullptr))
        pending->finish(ok);
}

void FakeAlarmPlayer::stop()
{
    ++stopCalls;
    if (auto pending = std::exchange(m_pending, nullptr))
        pending->finish(false);
    setPlaying(false);
}

QCoro::Task<bool> FakePositionSource::serviceEnabled()
{
    co_return serviceOn;
}

QCoro::Task<LocationPermission> FakePositionSource::requestPermission()
{
    ++permissionRequests;
    // Stored before returning, so permission() agrees with the answer afterwards.
    currentPermission = answerToRequest;
    co_return currentPermission;
}

QCoro::Task<std::optional<GeoPoint>> FakePositionSource::currentPosition()
{
    ++readings;
    co_return reading;
}

QCoro::Task<QStringList> FakeFileDialogs::askOpenPaths(QString title, QStringList nameFilters)
{
    ++openAsked;
    lastTitle = title;
    lastFilters = nameFilters;
    co_return openAnswer;
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::askSavePath(QString title, QString suggestedName)
{
    ++asked;
    lastTitle = title;
    lastSuggestedName = suggestedName;
    // A copy: the compiler may move from a member named in co_return.
    co_return std::optional<QString>(answer);
}
