// The application state as a whole: construction, restoring the stored session, the first loads
// after sign-in, and the end of the state.

#include "state/app_state.h"

#include "api/base_address.h"
#include "api/build_info.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "models/chat_message.h"
#include "services/session_entry.h"

#include <QGuiApplication>
#include <QPalette>

namespace {
QCoro::Task<LumaqApi::TokenPair> noStoredTokens()
{
    co_return LumaqApi::TokenPair{};
}
}  // namespace

AppState::AppState(AppServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_api(std::make_unique<LumaqApi>(QString::fromUtf8(ORIVEL_BASE_URL)))
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_paletteDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    if (m_services.speech) {
        // Why a reading cannot be heard (an answer's, or a voice sample's) is an explanation to
        // read, not a confirmation to glance at: it shows as long as the state's other notices.
        connect(m_services.speech.get(), &Speech::unheard, this, &AppState::notice);
    }
    if (m_services.colorScheme) {
        // The desktop moved between light and dark: only a "system" appearance follows it.
        connect(m_services.colorScheme.get(), &ColorSchemeSource::changed, this, [this] {
            if (themeMode() == ThemeMode::System)
                notify(Topic::Settings);
        });
    }
    work = {{QString::fromUtf8("goals"), {}},
            {QString::fromUtf8("reminders"), {}},
            {QString::fromUtf8("watches"), {}},
            {QString::fromUtf8("tasks"), {}}};

    QPointer<AppState> self(this);
    m_api->onTokens = [self](const QString& access, const QString& refresh) {
        if (self)
            detach(self->persistTokens(access, refresh), "storing refreshed tokens");
    };
    m_api->onAuthLost = [self] {
        if (self)
            detach(self->logout(false), "signing out after a refused refresh");
    };
    // Not a coroutine lambda: its capture would live in the closure, not in the coroutine's frame.
    m_api->readStoredTokens = [self] { return self ? self->readStoredTokens() : noStoredTokens(); };
    m_api->clientHeader = clientTag();
    actionRunner = makeActionRunner();

    m_notificationPoll.setInterval(Timings::current().notificationPollMs);
    connect(&m_notificationPoll, &QTimer::timeout, this, [this] {
        if (signedIn())
            detach(loadNotifications(), "notification poll");
    });
    connect(&m_backgroundPoll, &QTimer::timeout, this, [this] {
        // A pass still waiting for its replies keeps the tick: passes never overlap.
        if (!m_pollPassRunning)
            detach(pollBackground(), "background poll");
    });
}

AppState::~AppState()
{
    dispose();
}

QString AppState::clientTag()
{
    // Linux builds say so: a Linux client must never be offered a Windows installer.
    return QString::fromUtf8("linux/") + BuildInfo::version() + QLatin1Char('+') + buildNumber();
}

void AppState::notify(Topic topic)
{
    switch (topic) {
    case Topic::Session: emit sessionChanged(); break;
    case Topic::Banner: emit bannerChanged(); break;
    case Topic::Settings: emit settingsChanged(); break;
    case Topic::Me: emit meChanged(); break;
    case Topic::Threads: emit threadsChanged(); break;
    case Topic::Messages: emit messagesChanged(); break;
    case Topic::Notifications: emit notificationsChanged(); break;
    case Topic::Work: emit workChanged(); break;
    case Topic::Ideas: emit ideasChanged(); break;
    case Topic::Dashboards: emit dashboardsChanged(); break;
    case Topic::Connectors: emit connectorsChanged(); break;
    case Topic::Phone: emit phoneChanged(); break;
    case Topic::Category: emit categoryChanged(); break;
    case Topic::Location: emit locationChanged(); break;
    case Topic::Update: emit updateChanged(); break;
    }
    scheduleChanged();
}

void AppState::scheduleChanged()
{
    if (m_changePending || m_disposed)
        return;
    m_changePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_changePending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

void AppState::setLaunchAddress(const QStringList& arguments, const QString& environment)
{
    m_launchArguments = arguments;
    m_launchEnvironment = environment;
}

void AppState::readCategoryUse(const QStringList& items)
{
    categoryUse.clear();
    for (const QString& item : items) {
        const QStringList parts = item.split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const qint64 count = parts[1].toLongLong(&ok);
        if (ok)
            categoryUse[parts[0]] = count;
    }
}

QCoro::Task<> AppState::restore()
{
    auto& prefs = *m_services.preferences;
    const BaseAddress base = BaseAddress::resolve(m_launchArguments, m_launchEnvironment,
                                                  prefs.text(QString::fromUtf8("lumaq.baseUrl")).value_or(QString()));
    m_api->baseUrl = base.url;
    if (!base.error.isEmpty())
        setBanner(base.error);
    // The update check asks the address chosen for this run; never under the test mode (the same
    // switch that keeps the notification poll off).
    if (BrowserServices::pollsNotifications())
        startUpdateChecks();
    // The plain preferences first: the window takes the stored theme at once, however long the
    // credential store takes to answer (it may be showing its unlock prompt meanwhile).
    userId = prefs.text(QString::fromUtf8("lumaq.userId"));
    email = prefs.text(QString::fromUtf8("lumaq.email"));
    appearanceCache = prefs.text(QString::fromUtf8("lumaq.theme")).value_or(QString::fromUtf8("system"));
    accentCache = prefs.text(QString::fromUtf8("lumaq.accent")).value_or(QString::fromUtf8("default"));
    contrastCache = prefs.text(QString::fromUtf8("lumaq.contrast")).value_or(QString::fromUtf8("system"));
    featuresHiddenCache = prefs.textList(QString::fromUtf8("lumaq.featuresHidden"));
    languagesCache.reset();
    if (const auto languages = prefs.text(QString::fromUtf8("lumaq.languages"))) {
        try {
            auto parsed = JsonRead::parse(*languages);
            if (parsed.is_array())
                languagesCache = std::move(parsed.get_array());
        } catch (...) {
            // Not a JSON list: as if nothing were stored.
        }
    }
    readCategoryUse(prefs.textList(QString::fromUtf8("lumaq.categoryUse")).value_or(QStringList{}));
    notify(Topic::Settings);

    // The person signed out, and the store could not take the session out then: it goes now, and
    // is never taken up again.
    if (storedSessionRemovalPending()) {
        for (const QString& key : {SessionEntry::oldAccessName, SessionEntry::oldRefreshName})
            prefs.remove(key);
        notify(Topic::Session);
        co_await removeStoredSession();
        co_return;
    }

    const quint64 generation = m_sessionGeneration;
    readingStoredSession = true;
    StoredSession stored;
    QPointer<AppState> self(this);
    try {
        co_await moveTokensOutOfPreferences();
        std::function<void(StoredSession)> late = [self, generation](StoredSession given) {
            if (self && !self->m_disposed)
                self->offerLateSession(given, generation);
        };
        stored = co_await readStoredSession(std::move(late));
    } catch (...) {
        if (self && !m_disposed) {
            readingStoredSession = false;
            notify(Topic::Session);
        }
        throw;
    }
    if (!self || m_disposed)
        co_return;
    readingStoredSession = false;
    // The sign-in page is usable while the store decides: a session adopted there meanwhile (or a
    // sign-out) is newer than anything the store gives now.
    if (generation != m_sessionGeneration) {
        notify(Topic::Session);
        co_return;
    }
    if (stored.refused)
        savedSignInNote =
            QString::fromUtf8("Your saved sign-in couldn't be read: the keyring stayed locked or refused access.");
    if (stored.unanswered) {
        // The sign-in page says why; should the store answer after all, it offers what it gives.
        savedSignInNote = QString::fromUtf8("Your saved sign-in couldn't be read: the keyring did not answer.");
        notify(Topic::Session);
        co_return;
    }

    const bool idIsAddress = userId && (userId->contains(QLatin1Char('@')) || userId->contains(QLatin1Char('.')));
    if (!idIsAddress && stored.access && stored.refresh && storedSessionPassedOver) {
        // The person is signing in another way: the page and what was typed there stay, and the
        // stored session is offered beside them.
        m_offeredSession = stored;
        notify(Topic::Session);
        co_return;
    }
    if (idIsAddress) {
        m_api->accessToken = stored.access;
        m_api->refreshToken = stored.refresh;
        co_await logout(true);
        co_return;
    }
    if (!stored.access || stored.refresh) {
        co_await takeUpStoredSession(stored);
        co_return;
    }
    m_api->accessToken = stored.access;
    co_await logout(false);
}

QCoro::Task<> AppState::moveTokensOutOfPreferences()
{
    // An earlier client kept the tokens in the plain preferences; they belong in the protected
    // store, as one pair.
    auto& prefs = *m_services.preferences;
    const std::optional<QString> access = prefs.text(SessionEntry::oldAccessName);
    const std::optional<QString> refresh = prefs.text(SessionEntry::oldRefreshName);
    if (access) {
        QPointer<AppState> self(this);
        const QString pair = SessionEntry::encode({*access, refresh});
        QCoro::Task<StoreAnswer> writing = m_services.credentials->write(SessionEntry::name, pair);
        const std::optional<StoreAnswer> moved = co_await m_services.credentials->patiently(std::move(writing));
        if (!self || m_disposed)
            co_return;
        // Without a store the tokens are still used for this run, but never left in the clear.
        if (moved != StoreAnswer::Done)
            m_plainSession = StoredSession{access, refresh};
    }
    prefs.remove(SessionEntry::oldAccessName);
    prefs.remove(SessionEntry::oldRefreshName);
}

QCoro::Task<> AppState::refreshAll()
{
    const quint64 generation = m_sessionGeneration;
    // The eight first loads overlap; each handles its own failures and notifies by itself.
    std::vector<QCoro::Task<>> loads;
    loads.push_back(loadThreads());
    loads.push_back(loadConnectors());
    loads.push_back(loadNotifications());
    loads.push_back(loadMe());
    loads.push_back(loadWork());
    loads.push_back(loadPrefs());
    loads.push_back(loadDashboards());
    loads.push_back(loadPhone());
    for (auto& load : loads) {
        try {
            co_await std::move(load);
        } catch (const std::exception& e) {
            if (generation == m_sessionGeneration)
                setBanner(QString::fromUtf8(e.what()));
        }
    }
    if (generation != m_sessionGeneration || m_disposed)
        co_return;
    detach(maybeFirstMailSync(), "first inbox sync");
    detach(loadIdeas(), "ideas");
    detach(loadWaitingTasks(), "waiting tasks");
    detach(loadAnnouncement(), "announcement");
    startNotificationPoll();
}

void AppState::startNotificationPoll()
{
    if (!BrowserServices::pollsNotifications() || m_notificationPoll.isActive())
        return;
    m_notificationPoll.setInterval(Timings::current().notificationPollMs);
    m_notificationPoll.start();
}

bool AppState::notificationPollRunning() const
{
    return m_notificationPoll.isActive();
}

void AppState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_sessionGeneration;
    stopTimers();
    m_updateTimer.stop();
    // Calls still waiting for the back end end now, while this state is whole: their callers
    // resume, find the session generation moved on and leave. Left to the API's destructor they
    // would come back into a state whose members are partly gone.
    m_api->shutDown();
}

QCoro::Task<> AppState::newThread()
{
    letGo();
    ++m_threadGeneration;
    currentThread.reset();
    messages.clear();
    selectedText.reset();  // the selected text went with its chat
    notify(Topic::Messages);
    checkStreaming();
    co_return;
}
