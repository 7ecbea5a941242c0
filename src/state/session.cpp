// The session: adopting a sign-in (with its second factor), storing and forgetting the tokens,
// signing out, and the guard that turns request failures into the banner or a silent sign-out.

#include "api/json_read.h"
#include "state/app_state.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
const QString kTokenKey = QString::fromUtf8("lumaq.token");
const QString kRefreshKey = QString::fromUtf8("lumaq.refresh");
}  // namespace

QString AppState::networkText()
{
    return QString::fromUtf8("Can't reach Orivel AI right now \u2014 check your internet. It reconnects by itself.");
}

bool AppState::isNetworkError(const std::exception& error)
{
    if (dynamic_cast<const NetworkError*>(&error))
        return true;
    static const char* markers[] = {"Failed host lookup", "Connection refused",     "Connection reset",
                                    "Connection closed",  "Network is unreachable", "XMLHttpRequest error",
                                    "Host not found",     "Network unreachable",    "timed out",
                                    "Operation canceled", "SSL handshake failed",   "Socket operation timed out",
                                    "Remote host closed"};
    const std::string_view text(error.what());
    for (const char* m : markers)
        if (text.find(m) != std::string_view::npos)
            return true;
    return false;
}

void AppState::reportFailure(std::exception_ptr error, quint64 generation)
{
    if (!error || generation != m_sessionGeneration)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        if (e.statusCode() != 401)
            setBanner(e.detail());
    } catch (const std::exception& e) {
        setBanner(isNetworkError(e) ? networkText() : QString::fromUtf8(e.what()));
    } catch (...) {
        setBanner(QString::fromUtf8("Something went wrong"));
    }
}

void AppState::clearBanner()
{
    setBanner(std::nullopt);
}

void AppState::setBanner(std::optional<QString> text)
{
    if (banner == text)
        return;
    banner = std::move(text);
    notify(Topic::Banner);
}

QCoro::Task<bool> AppState::adoptAuthResponse(boost::json::object reply, std::optional<QString> typedEmail)
{
    if (JsonRead::flag(reply, "mfa_required")) {
        mfaToken = JsonRead::optText(reply, "mfa_token");
        notify(Topic::Session);
        co_return false;
    }
    co_await adoptSession(std::move(reply), typedEmail.value_or(QString()).trimmed().toLower());
    co_return true;
}

QCoro::Task<bool> AppState::mfaLogin(QString code)
{
    if (!mfaToken)
        co_return false;
    const boost::json::object reply = co_await m_api->mfaVerify(*mfaToken, code.trimmed());
    mfaToken.reset();
    co_await adoptSession(reply, std::nullopt);
    co_return true;
}

QCoro::Task<> AppState::adoptSession(boost::json::object reply, std::optional<QString> fallbackEmail)
{
    // Read everything first: a reply without an access token stores nothing.
    const QString access = JsonRead::requiredText(reply, "access_token");
    const std::optional<QString> refresh = JsonRead::optText(reply, "refresh_token");
    const std::optional<QString> replyUser = JsonRead::optText(reply, "user_id");
    const std::optional<QString> replyEmail = JsonRead::optText(reply, "email");

    ++m_sessionGeneration;
    m_api->accessToken = access;
    m_api->refreshToken = refresh;
    if (replyUser)
        userId = replyUser;
    if (replyEmail)
        email = replyEmail;
    else if (fallbackEmail)
        email = fallbackEmail;

    auto& prefs = *m_services.preferences;
    prefs.setText(QString::fromUtf8("lumaq.baseUrl"), m_api->baseUrl);
    if (userId)
        prefs.setText(QString::fromUtf8("lumaq.userId"), *userId);
    if (email)
        prefs.setText(QString::fromUtf8("lumaq.email"), *email);
    storedSessionRefused = false;
    m_offeredSession.reset();
    notify(Topic::Session);
    // The first loads go out at once: storing the pair may wait for the store's unlock prompt
    // for as long as the person leaves it open, and the session works without being stored.
    QCoro::Task<> storing = persistTokens(access, refresh);
    co_await refreshAll();
    co_await std::move(storing);
}

QCoro::Task<> AppState::persistTokens(QString access, std::optional<QString> refresh)
{
    // The store goes with the state, and a request it still holds then ends as if nothing was
    // stored: its answer finds nobody to tell (a window closed while an unlock prompt is open).
    QPointer<AppState> self(this);
    const quint64 generation = m_sessionGeneration;
    StoreAnswer answer = co_await m_services.credentials->write(kTokenKey, access);
    if (self && refresh && answer == StoreAnswer::Done)
        answer = co_await m_services.credentials->write(kRefreshKey, *refresh);
    if (!self)
        co_return;
    if (generation != m_sessionGeneration) {
        // Signed out while the store was busy: nothing of that session may stay behind.
        co_await m_services.credentials->remove(kTokenKey);
        if (self)
            co_await m_services.credentials->remove(kRefreshKey);
        co_return;
    }
    if (answer != StoreAnswer::Done)
        tellSessionNotRemembered(answer);
}

void AppState::tellSessionNotRemembered(StoreAnswer answer)
{
    if (m_storeUnavailableTold)
        return;
    m_storeUnavailableTold = true;
    if (answer == StoreAnswer::Refused)
        setBanner(QString::fromUtf8("Your sign-in can't be remembered on this computer: the keyring stayed locked or "
                                    "refused access. You stay signed in until Orivel AI closes, and the next start "
                                    "asks you to log in again."));
    else
        setBanner(QString::fromUtf8("Your sign-in can't be remembered on this computer (no credential store answered). "
                                    "You stay signed in until Orivel AI closes."));
}

QCoro::Task<AppState::StoredSession> AppState::readStoredSession()
{
    QPointer<AppState> self(this);
    const StoredValue access = co_await m_services.credentials->read(kTokenKey);
    if (!self)
        co_return StoredSession{};
    const StoredValue refresh = co_await m_services.credentials->read(kRefreshKey);
    if (!self)
        co_return StoredSession{};
    StoredSession session{access.value, refresh.value,
                          access.answer == StoreAnswer::Refused || refresh.answer == StoreAnswer::Refused};
    if (!session.access && m_plainTokens.contains(kTokenKey))
        session.access = m_plainTokens.value(kTokenKey);
    if (!session.refresh && m_plainTokens.contains(kRefreshKey))
        session.refresh = m_plainTokens.value(kRefreshKey);
    co_return session;
}

QCoro::Task<> AppState::takeUpStoredSession(StoredSession stored)
{
    ++m_sessionGeneration;
    m_api->accessToken = stored.access;
    m_api->refreshToken = stored.refresh;
    notify(Topic::Session);
    if (m_api->accessToken)
        co_await refreshAll();
}

void AppState::signInAnotherWay()
{
    if (storedSessionPassedOver)
        return;
    storedSessionPassedOver = true;
    notify(Topic::Session);
}

QCoro::Task<> AppState::continueWithStoredSession()
{
    if (!m_offeredSession || signedIn())
        co_return;
    const StoredSession stored = *std::exchange(m_offeredSession, std::nullopt);
    storedSessionRefused = false;
    co_await takeUpStoredSession(stored);
}

QCoro::Task<LumaqApi::TokenPair> AppState::readStoredTokens()
{
    const StoredSession session = co_await readStoredSession();
    co_return LumaqApi::TokenPair{session.access, session.refresh};
}

void AppState::stopTimers()
{
    m_notificationPoll.stop();
    stopConversation();
    seenNotificationIds.reset();
}

void AppState::forgetTokens()
{
    // In memory first: a refresh that answers later finds no session to renew or to store.
    m_plainTokens.clear();
    m_api->accessToken.reset();
    m_api->refreshToken.reset();
}

void AppState::clearAccount()
{
    userId.reset();
    email.reset();
    threads.clear();
    currentThread.reset();
    messages.clear();
    queue.clear();
    queuePaused = false;
    pendingAttachments.clear();
    categories.clear();
    notifications.clear();
    me.reset();
    featuresHiddenCache.reset();
    languagesCache.reset();
    settings = {};
    locked = false;
    dashboards.clear();
    dashboardsLoaded = false;
    for (auto& [kind, items] : work)
        items.clear();
    ideas.clear();
    waitingTasks.clear();
    activeCategory.reset();
    activeTopic.reset();
    phone.reset();
    phoneLoaded = false;
    mailSyncing = false;
    commands.reset();
    // A load still in flight belongs to the account that asked: the next account's callers start
    // their own instead of joining it.
    m_phoneLoading = {};
    m_commandsLoading = {};
    mfaToken.reset();
    // What the user last selected and the run mode they chose are theirs too: the next
    // account's first run must carry neither.
    selectedText.reset();
    mind = QStringLiteral("auto");
}

QCoro::Task<> AppState::logout(bool remote)
{
    // Every request of the ending session that is still in flight is dropped when it returns.
    ++m_sessionGeneration;
    stopTimers();
    if (remote) {
        try {
            co_await m_api->logout();
        } catch (...) {
            // Signing out works offline: the back end's answer does not matter.
        }
    }
    forgetTokens();
    m_offeredSession.reset();
    // The tokens leave the credential store before anyone hears of the sign-out: a client closed
    // in that moment must not find the session again at its next start. The account's data is
    // cleared and announced together afterwards, so no view ever reads it half gone.
    QPointer<AppState> self(this);
    co_await m_services.credentials->remove(kTokenKey);
    if (!self)
        co_return;
    co_await m_services.credentials->remove(kRefreshKey);
    if (!self)
        co_return;
    clearAccount();
    if (m_services.speech)
        m_services.speech->stop();
    auto& prefs = *m_services.preferences;
    prefs.remove(QString::fromUtf8("lumaq.featuresHidden"));
    prefs.remove(QString::fromUtf8("lumaq.languages"));
    prefs.remove(QString::fromUtf8("lumaq.email"));
    emit mindChanged();
    notify(Topic::Session);
    notify(Topic::Threads);
    notify(Topic::Messages);
    notify(Topic::Notifications);
    notify(Topic::Settings);
    notify(Topic::Me);
    notify(Topic::Work);
    notify(Topic::Ideas);
    notify(Topic::Dashboards);
    notify(Topic::Connectors);
    notify(Topic::Phone);
}
