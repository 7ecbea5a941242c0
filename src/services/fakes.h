#pragma once
// Test fakes of the platform seams (the memory stores are in credential_store.h and
// preference_store.h). Each records what it was asked and answers what the test set.

#include "services/alarm_player.h"
#include "services/desktop_notifier.h"
#include "services/file_dialogs.h"
#include "services/client_files.h"
#include "services/link_opener.h"
#include "services/one_shot.h"
#include "services/position_source.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>

class FakeDesktopNotifier : public DesktopNotifier {
public:
    struct Shown {
        quint32 id;
        QString title;
        QString body;
    };
    bool registerResult = true;
    int registerCalls = 0;
    QList<Shown> shown;

    QCoro::Task<bool> registerApp() override;
    void show(quint32 id, const QString& title, const QString& body) override;
};

class FakeAlarmPlayer : public AlarmPlayer {
    Q_OBJECT
public:
    using AlarmPlayer::AlarmPlayer;

    bool startResult = true;  // what playLoop gives
    bool holdStart = false;   // playLoop waits for releaseStart() (or stop())
    QStringList playedPaths;  // every playLoop, in order
    int stopCalls = 0;

    QCoro::Task<bool> playLoop(QString path) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }
    bool isStarting() const { return bool(m_pending); }
    void releaseStart(bool ok);

private:
    void setPlaying(bool playing);

    bool m_playing = false;
    std::shared_ptr<OneShot<bool>> m_pending;
};

class FakePositionSource : public PositionSource {
public:
    bool serviceOn = true;
    LocationPermission currentPermission = LocationPermission::Granted;
    LocationPermission answerToRequest = LocationPermission::Granted;  // becomes currentPermission
    std::optional<GeoPoint> reading = GeoPoint{48.137, 11.575};
    int permissionRequests = 0;
    int readings = 0;

    QCoro::Task<bool> serviceEnabled() override;
    LocationPermission permission() override { return currentPermission; }
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<GeoPoint>> currentPosition() override;
};

class FakeFileDialogs : public FileDialogs {
public:
    std::optional<QString> answer;  // the path the "user" picks; none = cancel
    int asked = 0;
    QString lastTitle;
    QString lastSuggestedName;

    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName) override;

    QStringList openAnswer;  // the files the "user" picks to open; empty = cancel
    int openAsked = 0;
    QStringList lastFilters;  // the name filters of the last open dialog
    QCoro::Task<QStringList> askOpenPaths(QString title, QStringList nameFilters) override;
};

class FakeLinkOpener : public LinkOpener {
public:
    QList<QUrl> opened;   // every address handed over, accepted or not
    bool refuse = false;  // as a desktop without a browser: nothing opens

    bool open(const QUrl& url) override
    {
        opened << url;
        return acceptable(url) && !refuse;
    }

    QList<QUrl> mailed;  // every mail address handed over, accepted or not
    bool openMail(const QUrl& url) override
    {
        mailed << url;
        return mailAddress(url).has_value() && !refuse;
    }

    QStringList openedFiles;  // every local file handed over, accepted or not
    bool openLocalFile(const QString& path) override
    {
        openedFiles << path;
        return !ClientFiles::checked(path).isEmpty();
    }
};
