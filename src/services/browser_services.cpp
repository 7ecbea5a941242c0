#include "services/browser_services.h"

#include "api/async.h"
#include "api/clock.h"
#include "api/timings.h"
#include "services/owned_folders.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

Q_LOGGING_CATEGORY(lcServices, "orivel.services")

// Q_INIT_RESOURCE has to be used outside any namespace; the resources sit in a static library,
// whose automatic registration the linker may drop.
static void registerPackagedAssets()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
const QString granted = QStringLiteral("granted");
const QString unsupported = QStringLiteral("unsupported");

struct BootState {
    bool booted = false;
    std::optional<QString> deviceTimeZone;
    QString notifyPermission = unsupported;  // nothing is shown before registration
};

BootState& bootState()
{
    static BootState state;
    return state;
}

QCoro::Task<QString> readNotifyPermission()
{
    // This platform has no permission prompt for desktop notifications.
    co_return granted;
}
}  // namespace

BrowserServices::BrowserServices(BrowserPlatform platform, QObject* parent)
    : QObject(parent), m_platform(std::move(platform))
{
    m_ringTimer.setSingleShot(true);
    connect(&m_ringTimer, &QTimer::timeout, this, &BrowserServices::stopRinging);
    if (m_platform.alarm)
        connect(m_platform.alarm.get(), &AlarmPlayer::playingChanged, this, &BrowserServices::ringingChanged);
}

BrowserServices::~BrowserServices()
{
    stopRinging();
}

// --- Once per process ----------------------------------------------------------------------

QCoro::Task<> BrowserServices::boot(DesktopNotifier& notifier)
{
    BootState& state = bootState();
    if (state.booted)
        co_return;
    state.booted = true;

    const QByteArray zone = QTimeZone::systemTimeZoneId();
    state.deviceTimeZone = zone.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(zone));

    bool registered = false;
    try {
        registered = co_await notifier.registerApp();
    } catch (const std::exception& e) {
        qCWarning(lcServices, "notification registration failed: %s", e.what());
    }
    // Not written as ?: around the co_await: GCC 12 destroys such a QString temporary twice.
    if (registered)
        state.notifyPermission = co_await readNotifyPermission();
    else
        state.notifyPermission = unsupported;
}

QString BrowserServices::notifyPermission()
{
    return bootState().notifyPermission;
}

std::optional<QString> BrowserServices::deviceTimeZone()
{
    return bootState().deviceTimeZone;
}

bool BrowserServices::pollsNotifications()
{
    return !qEnvironmentVariableIsSet("LUMAQ_TEST_MODE");
}

void BrowserServices::resetForTests()
{
    bootState() = BootState{};
}

QByteArray BrowserServices::packagedAlarmSound()
{
    registerPackagedAssets();
    QFile file(QStringLiteral(":/assets/sounds/alarm.wav"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

quint32 BrowserServices::notificationId(const QDateTime& now, quint32 previous)
{
    constexpr quint32 kMask = 0x7FFFFFFF;
    const quint32 seconds = quint32(now.toSecsSinceEpoch() & kMask);
    quint32 id = seconds > previous ? seconds : (previous + 1) & kMask;
    return id == 0 ? 1 : id;
}

// --- Notifications -------------------------------------------------------------------------

QCoro::Task<QString> BrowserServices::askNotifyPermission()
{
    bootState().notifyPermission = granted;
    co_return granted;
}

void BrowserServices::notify(const QString& title, const QString& body)
{
    if (!m_platform.notifier)
        return;
    if (notifyPermission() == granted) {
        m_lastNotificationId = notificationId(Clock::now(), m_lastNotificationId);
        m_platform.notifier->show(m_lastNotificationId, title, body);
        return;
    }
    // No notification service answered at start: a desktop may start one later (a notification
    // daemon that comes after the client), so it is looked for again now, without waiting.
    detach(notifyOnceRegistered(title, body), "a desktop notification");
}

QCoro::Task<> BrowserServices::notifyOnceRegistered(QString title, QString body)
{
    QPointer<BrowserServices> self(this);
    const bool registered = co_await m_platform.notifier->registerApp();
    if (!self || !registered)
        co_return;
    bootState().notifyPermission = granted;
    m_lastNotificationId = notificationId(Clock::now(), m_lastNotificationId);
    m_platform.notifier->show(m_lastNotificationId, title, body);
}

// --- Alarm sound ---------------------------------------------------------------------------

namespace {
const QLatin1String kSoundFolderPrefix("orivel-sound-");
}

// The player reads the sound from a file. It lives in a folder made for this object alone
// (QTemporaryDir: a new name, mode 0700), so nobody else can plant, swap or link the file the way
// a shared, predictable name in the temporary directory would allow. It is written at the first
// ring, reused while its content is the same, and removed with the folder; a folder whose client
// was killed is removed by a later start (removeLeftoverSounds), told by its owner note.
QString BrowserServices::soundFile(const QByteArray& sound)
{
    if (!m_soundDir) {
        auto dir =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + kSoundFolderPrefix + QStringLiteral("XXXXXX"));
        if (!dir->isValid()) {
            qCWarning(lcServices, "no private folder for the alarm sound: %s", qPrintable(dir->errorString()));
            return {};
        }
        if (!OwnedFolders::claim(dir->path())) {
            qCWarning(lcServices, "could not mark the alarm sound's folder as this client's");
            return {};
        }
        m_soundDir = std::move(dir);
    }
    const QString path = m_soundDir->filePath(QStringLiteral("ring-%1.wav").arg(sound.size()));
    {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.size() == sound.size() && existing.readAll() == sound)
            return path;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(sound) != sound.size() || !file.commit()) {
        qCWarning(lcServices, "could not write the alarm sound: %s", qPrintable(file.errorString()));
        return {};
    }
    return path;
}

int BrowserServices::removeLeftoverSounds(const QString& parent)
{
    return OwnedFolders::removeLeftovers(parent, kSoundFolderPrefix);
}

QCoro::Task<bool> BrowserServices::ring(QByteArray sound)
{
    stopRinging();
    if (sound.isEmpty())
        sound = packagedAlarmSound();
    if (!m_platform.alarm || sound.isEmpty())
        co_return false;
    const quint64 ticket = m_ringTicket;
    QPointer<BrowserServices> self(this);
    bool started = false;
    try {
        const QString path = soundFile(sound);
        if (path.isEmpty())
            co_return false;
        started = co_await m_platform.alarm->playLoop(path);
    } catch (const std::exception& e) {
        qCWarning(lcServices, "alarm sound failed: %s", e.what());
        started = false;
    }
    // Stopped or replaced while it was starting: the stop has already reached the player.
    if (!self || ticket != m_ringTicket)
        co_return false;
    if (!started)
        co_return false;
    m_ringTimer.start(Timings::current().ringLimitMs);
    co_return true;
}

void BrowserServices::stopRinging()
{
    ++m_ringTicket;
    m_ringTimer.stop();
    if (m_platform.alarm)
        m_platform.alarm->stop();
}

bool BrowserServices::isRinging() const
{
    return m_platform.alarm && m_platform.alarm->isPlaying();
}

// --- Files and links -----------------------------------------------------------------------

QString BrowserServices::safeFileName(const QString& name)
{
    QString out = name;
    const qsizetype slash = std::max(out.lastIndexOf(QLatin1Char('/')), out.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        out = out.mid(slash + 1);
    out.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    while (!out.isEmpty() && (out.front() == QLatin1Char('.') || out.front().isSpace()))
        out.remove(0, 1);
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("download") : out;
}

void BrowserServices::downloadText(const QString& filename, const QString& text)
{
    detach(saveText(filename, text), "saving a text");
}

QCoro::Task<SaveOutcome> BrowserServices::saveText(QString filename, QString text, bool ownerOnly)
{
    if (!m_platform.fileDialogs)
        co_return SaveOutcome{SaveOutcome::Cancelled, {}, {}};
    const QString name = safeFileName(filename);
    const QByteArray bytes = text.toUtf8();
    QPointer<BrowserServices> self(this);
    const std::optional<QString> path =
        co_await m_platform.fileDialogs->askSavePath(QStringLiteral("Save ") + name, name);
    if (!path || path->isEmpty())
        co_return SaveOutcome{SaveOutcome::Cancelled, {}, {}};

    QSaveFile file(*path);
    // The permissions go on the new file before its text does, and stay with it once committed.
    const bool opened = file.open(QIODevice::WriteOnly) &&
                        (!ownerOnly || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!opened || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString message =
            QStringLiteral("Could not save %1: %2").arg(QFileInfo(*path).fileName(), file.errorString());
        qCWarning(lcServices, "%s", qPrintable(message));
        if (self)
            emit self->saveFailed(message);
        co_return SaveOutcome{SaveOutcome::Failed, *path, message};
    }
    co_return SaveOutcome{SaveOutcome::Saved, *path, {}};
}

QCoro::Task<QStringList> BrowserServices::pickFiles(QString title, QStringList nameFilters)
{
    if (!m_platform.fileDialogs)
        co_return QStringList();
    co_return co_await m_platform.fileDialogs->askOpenPaths(title, nameFilters);
}

bool BrowserServices::openUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!LinkOpener::acceptable(url) || !m_platform.links)
        return false;
    // False when the desktop could not start a browser: the caller tells the user.
    return m_platform.links->open(url);
}

bool BrowserServices::openMail(const QUrl& url)
{
    return m_platform.links && m_platform.links->openMail(url);
}

bool BrowserServices::openLocalFile(const QString& path)
{
    return m_platform.links && m_platform.links->openLocalFile(path);
}

// --- Position ------------------------------------------------------------------------------

QCoro::Task<bool> BrowserServices::positionAvailable()
{
    PositionSource* source = m_platform.position.get();
    if (!source)
        co_return false;
    try {
        QCoro::Task<bool> asking = source->serviceEnabled();
        co_return co_await std::move(asking);
    } catch (const std::exception& e) {
        qCWarning(lcServices, "location service check failed: %s", e.what());
        co_return false;
    }
}

QCoro::Task<PositionReading> BrowserServices::currentPosition()
{
    PositionSource* source = m_platform.position.get();
    if (!source)
        co_return PositionReading{std::nullopt, true};
    try {
        QCoro::Task<bool> asking = source->serviceEnabled();
        if (!co_await std::move(asking))
            co_return PositionReading{std::nullopt, true};
        LocationPermission permission = source->permission();
        if (permission == LocationPermission::Denied)
            permission = co_await source->requestPermission();
        if (permission != LocationPermission::Granted)
            co_return PositionReading{};
        QCoro::Task<std::optional<GeoPoint>> reading = source->currentPosition();
        co_return PositionReading{co_await std::move(reading)};
    } catch (const std::exception& e) {
        qCWarning(lcServices, "position failed: %s", e.what());
        co_return PositionReading{};
    }
}
