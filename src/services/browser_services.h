#pragma once
// The desktop services of the application state: desktop notifications and their permission,
// the looping alarm sound, saving a text through the save dialog, opening web addresses, the
// device position, the device's time zone and the switch that keeps the notification poll off
// in test runs.
//
// AppState owns the one BrowserServices. boot() is static and runs once per process, before the
// application root starts. Everything runs on the user-interface event loop.

#include "services/alarm_player.h"
#include "services/desktop_notifier.h"
#include "services/file_dialogs.h"
#include "services/link_opener.h"
#include "services/position_source.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QTemporaryDir;

// The platform pieces BrowserServices works through.
struct BrowserPlatform {
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<AlarmPlayer> alarm;
    std::unique_ptr<PositionSource> position;
    std::unique_ptr<FileDialogs> fileDialogs;
    std::unique_ptr<LinkOpener> links;
};

// A reading of the device position: the place, or none, and then whether the computer has no
// location service at all (there was nothing to ask) rather than one that gave nothing.
struct PositionReading {
    std::optional<GeoPoint> place;
    bool noService = false;
};

struct SaveOutcome {
    enum Kind { Saved, Cancelled, Failed };
    Kind kind = Cancelled;
    QString path;   // where it was written (or was to be written)
    QString error;  // for Failed: a sentence for the user
};

class BrowserServices : public QObject {
    Q_OBJECT
public:
    explicit BrowserServices(BrowserPlatform platform, QObject* parent = nullptr);
    ~BrowserServices() override;

    // --- Once per process ----------------------------------------------------------------
    // Reads the device time zone and registers desktop notifications ("granted", or
    // "unsupported" when registration fails). Later calls do nothing. The notifier should be the
    // one later given to BrowserServices.
    static QCoro::Task<> boot(DesktopNotifier& notifier);
    static QString notifyPermission();               // "granted" or "unsupported"
    static std::optional<QString> deviceTimeZone();  // e.g. "Europe/Berlin"; none when unknown
    // False under the test mode (LUMAQ_TEST_MODE set): no notification poll then.
    static bool pollsNotifications();
    // Tests only: forgets boot() and the permission, so boot() runs again.
    static void resetForTests();

    // The packaged alarm sound ("assets/sounds/alarm.wav").
    static QByteArray packagedAlarmSound();
    // The id of the next notification shown at this time, after the one before had `previous`
    // (0: none yet): the whole seconds since the epoch, or one more than `previous` when that is
    // not below them, kept to the low 31 bits and never 0. Every notification has an id of its
    // own, so none replaces another, however close together they come.
    static quint32 notificationId(const QDateTime& now, quint32 previous);

    // --- Notifications -------------------------------------------------------------------
    // Records and gives "granted": this platform has no permission prompt.
    QCoro::Task<QString> askNotifyPermission();
    // Shows one desktop notification; does not wait. While the permission is "unsupported" (no
    // service answered) the service is looked for again first, and one that answers now grants it.
    void notify(const QString& title, const QString& body);

    // --- Alarm sound ---------------------------------------------------------------------
    // Stops a running sound, then plays this one (the packaged alarm when empty) in a loop until
    // stopRinging() or the ring limit (Timings::ringLimitMs). True when it started.
    QCoro::Task<bool> ring(QByteArray sound = {});
    // Harmless when nothing rings. Also cancels a ring that is still starting.
    void stopRinging();
    bool isRinging() const;
    // Removes the sound folders in `parent` (the temporary directory) that clients left when they
    // were killed while an alarm rang; a running client's stays. Gives how many were removed.
    static int removeLeftoverSounds(const QString& parent);

    // --- Files and links -----------------------------------------------------------------
    // Asks where to save (title "Save " and the name, the name proposed) and writes the text as
    // UTF-8; returns at once. A failure to write is announced by saveFailed.
    void downloadText(const QString& filename, const QString& text);
    // The same as a task, for callers that want the outcome. `ownerOnly` gives the file the
    // permissions 0600 before anything is written into it (an export of the whole account).
    QCoro::Task<SaveOutcome> saveText(QString filename, QString text, bool ownerOnly = false);
    // The open-file dialog for several files of any type; empty when cancelled.
    // `nameFilters` narrow what the dialog offers ("Images (*.png *.jpg)"); none offers any type.
    QCoro::Task<QStringList> pickFiles(QString title, QStringList nameFilters = {});
    // Opens an http or https address in the browser without waiting; false for anything else.
    bool openUrl(const QString& url);
    // Opens a file the client wrote into its private folder (ClientFiles); false for any other.
    bool openLocalFile(const QString& path);
    // Hands a mailto: address to the desktop's mail program; false for anything else or when
    // none could be started.
    bool openMail(const QUrl& url);

    // --- Position ------------------------------------------------------------------------
    // The device position, or none (service off, permission refused, no reading, any failure).
    QCoro::Task<PositionReading> currentPosition();
    // False when this computer has no position source at all (no location service).
    QCoro::Task<bool> positionAvailable();

    // A name that is safe to propose in a save dialog: no folders, no control characters, no
    // leading dots.
    static QString safeFileName(const QString& name);

signals:
    void ringingChanged(bool ringing);
    void saveFailed(const QString& message);

private:
    QCoro::Task<> notifyOnceRegistered(QString title, QString body);
    // The sound as a file the player can read (see the definition for where it lives).
    QString soundFile(const QByteArray& sound);

    BrowserPlatform m_platform;
    quint32 m_lastNotificationId = 0;
    QTimer m_ringTimer;
    quint64 m_ringTicket = 0;
    std::unique_ptr<QTemporaryDir> m_soundDir;
};
