// The session: adopting a sign-in (with its second factor), storing and forgetting the tokens,
// signing out, and the guard that turns request failures into the banner or a silent sign-out.

#include "api/json_read.h"
#include "services/session_entry.h"
#include "state/app_state.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
// In the preference file (never a token) from a sign-out until the credential store has let go of
// the session: a start that finds it takes nothing up and removes the session first.
const QString kRemovalPendingKey = QString::fromUtf8("lumaq.storedSessionToRemove");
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
    savedSignInNote.reset();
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
    // A signed-out session still in the store goes first: the store answers in order, so it can
    // never take the new pair out.
    if (storedSessionRemovalPending()) {
        co_await removeStoredSession();
        if (!self || generation != m_sessionGeneration)
            co_return;
    }
    // Signed out while this waited: the sign-out's removal is already asked for, after this.
    const QString pair = SessionEntry::encode({access, refresh});
    QCoro::Task<StoreAnswer> writing = m_services.credentials->write(SessionEntry::name, pair);
    const std::optional<StoreAnswer> answer = co_await m_services.credentials->patiently(std::move(writing));
    if (!self || generation != m_sessionGeneration)
        co_return;
    if (answer != StoreAnswer::Done)
        tellSessionNotRemembered(answer);
}

void AppState::tellSessionNotRemembered(std::optional<StoreAnswer> answer)
{
    if (m_storeUnavailableTold)
        return;
    m_storeUnavailableTold = true;
    if (answer == StoreAnswer::Refused)
        setBanner(QString::fromUtf8("Your sign-in can't be remembered on this computer: the keyring stayed locked or "
                                    "refused access. You stay signed in until Orivel AI closes, and the next start "
                                    "asks you to log in again."));
    else if (!answer)
        setBanner(QString::fromUtf8("Your sign-in can't be remembered on this computer: the keyring did not answer. "
                                    "You stay signed in until Orivel AI closes."));
    else
        setBanner(QString::fromUtf8("Your sign-in can't be remembered on this computer (no credential store answered). "
                                    "You stay signed in until Orivel AI closes."));
}

QCoro::Task<AppState::StoredSession> AppState::readStoredSession(std::function<void(StoredSession)> late)
{
    QPointer<AppState> self(this);
    QCoro::Task<StoredSession> reading = readStoredEntries();
    const std::optional<StoredSession> read =
        co_await m_services.credentials->patiently(std::move(reading), std::move(late));
    if (!self || m_disposed)
        co_return StoredSession{};
    StoredSession session = read.value_or(StoredSession{.unanswered = true});
    if (!session.access && m_plainSession) {
        session.access = m_plainSession->access;
        session.refresh = m_plainSession->refresh;
    }
    co_return session;
}

QCoro::Task<AppState::StoredSession> AppState::readStoredEntries()
{
    QPointer<AppState> self(this);
    CredentialStore& store = *m_services.credentials;
    const StoredValue pair = co_await store.read(SessionEntry::name);
    if (!self || m_disposed)
        co_return StoredSession{};
    StoredSession session;
    session.refused = pair.answer == StoreAnswer::Refused;
    session.missing = pair.answer == StoreAnswer::Missing;
    if (pair.value) {
        if (const std::optional<SessionEntry::Tokens> tokens = SessionEntry::decode(*pair.value)) {
            session.access = tokens->access;
            session.refresh = tokens->refresh;
        }
        co_return session;
    }
    if (pair.answer != StoreAnswer::Done)
        co_return session;
    // Nothing under the pair's name: an earlier version may have stored the tokens one by one.
    const StoredValue access = co_await store.read(SessionEntry::oldAccessName);
    if (!self || m_disposed || !access.value)
        co_return session;
    const StoredValue refresh = co_await store.read(SessionEntry::oldRefreshName);
    if (!self || m_disposed)
        co_return StoredSession{};
    session.access = access.value;
    session.refresh = refresh.value;
    // Moved into one pair; the old entries go only once the pair holds them.
    const QString moved = SessionEntry::encode({*access.value, refresh.value});
    if (co_await store.write(SessionEntry::name, moved) == StoreAnswer::Done && self && !m_disposed) {
        if (co_await store.remove(SessionEntry::oldAccessName) == StoreAnswer::Done && self && !m_disposed)
            co_await store.remove(SessionEntry::oldRefreshName);
    }
    co_return session;
}

void AppState::offerLateSession(const StoredSession& stored, quint64 generation)
{
    // Signed in or out since (or ending), or the session is being removed: what the store gives
    // now is stale.
    if (generation != m_sessionGeneration || signedIn() || storedSessionRemovalPending())
        return;
    if (!stored.access && !stored.refused && !stored.missing) {
        // It answered after all, with nothing saved: there is nothing to say.
        savedSignInNote.reset();
        notify(Topic::Session);
        return;
    }
    const bool idIsAddress = userId && (userId->contains(QLatin1Char('@')) || userId->contains(QLatin1Char('.')));
    if (idIsAddress || !stored.access || !stored.refresh)
        return;
    m_offeredSession = stored;
    savedSignInNote.reset();
    notify(Topic::Session);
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
    savedSignInNote.reset();
    co_await takeUpStoredSession(stored);
}

QCoro::Task<LumaqApi::TokenPair> AppState::readStoredTokens()
{
    // A store that does not answer is given up: the refresh then asks the back end.
    QCoro::Task<StoredSession> reading = readStoredSession({});
    const StoredSession session = co_await std::move(reading);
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
    m_plainSession.reset();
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
    // The next account's frame must not read the empty settings as its own (and ask for a place
    // its account has) before they are loaded.
    settingsLoaded = false;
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
    // The back end is told at once (the request carries the refresh token as it is now); its
    // answer is awaited only once the window has let go of the account.
    std::optional<QCoro::Task<>> tellingServer;
    if (remote)
        tellingServer.emplace(m_api->logout());
    forgetTokens();
    m_offeredSession.reset();
    // The credential store answers when it can (it may be waiting for its unlock prompt, or hang):
    // the sign-out does not wait for it, and a start before it has answered takes nothing up.
    forgetStoredSession();
    // The account's data is cleared and announced together, so no view ever reads it half gone.
    clearAccount();
    if (m_services.speech)
        m_services.speech->stop();
    m_services.desktop->stopRinging();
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
    if (tellingServer) {
        try {
            co_await std::move(*tellingServer);
        } catch (...) {
            // Signing out works offline: the back end's answer does not matter.
        }
    }
}

bool AppState::storedSessionRemovalPending() const
{
    return m_services.preferences->text(kRemovalPendingKey).has_value();
}

void AppState::forgetStoredSession()
{
    // Noted before anyone hears of the sign-out: a client closed in that moment finds it at its
    // next start, and takes nothing up.
    m_services.preferences->setText(kRemovalPendingKey, QString::fromUtf8("1"));
    detach(removeStoredSession(), "removing the stored session");
}

QCoro::Task<> AppState::removeStoredSession()
{
    QPointer<AppState> self(this);
    const quint64 removal = ++m_removals;
    // Removed after all, once the store answers (a keyring that hung goes on): the note goes. A
    // late failure tells nothing new.
    std::function<void(StoreAnswer)> late = [self, removal](StoreAnswer answer) {
        if (self && !self->m_disposed && answer == StoreAnswer::Done)
            self->storedSessionRemoved(answer, removal);
    };
    QCoro::Task<StoreAnswer> removing = removeStoredEntries();
    const std::optional<StoreAnswer> answer =
        co_await m_services.credentials->patiently(std::move(removing), std::move(late));
    // A state that is ending (its store goes with it) tells nobody: the note stays for next time.
    if (self && !m_disposed)
        storedSessionRemoved(answer, removal);
}

QCoro::Task<StoreAnswer> AppState::removeStoredEntries()
{
    QPointer<AppState> self(this);
    CredentialStore& store = *m_services.credentials;
    const QString names[] = {SessionEntry::name, SessionEntry::oldAccessName, SessionEntry::oldRefreshName};
    for (const QString& name : names) {
        const StoreAnswer removed = co_await store.remove(name);
        if (!self || m_disposed)
            co_return StoreAnswer::Missing;
        if (removed != StoreAnswer::Done)
            co_return removed;
    }
    co_return StoreAnswer::Done;
}

void AppState::storedSessionRemoved(std::optional<StoreAnswer> answer, quint64 removal)
{
    static const QString kNotRemoved = QString::fromUtf8("Your saved sign-in couldn't be removed: ");
    if (answer == StoreAnswer::Done) {
        // Only the latest removal lets go of the note: an earlier one may have ended before a
        // session stored since was signed out of too.
        if (removal == m_removals)
            m_services.preferences->remove(kRemovalPendingKey);
        if (savedSignInNote && savedSignInNote->startsWith(kNotRemoved)) {
            savedSignInNote.reset();
            notify(Topic::Session);
        }
        return;
    }
    // A store that never answered in this run has been said to be missing at the sign-in already,
    // or holds nothing of this computer's: nothing more to tell.
    if (answer == StoreAnswer::Missing && !m_services.credentials->answeredThisRun())
        return;
    QString why;
    if (!answer)
        why = QString::fromUtf8("the keyring did not answer");
    else if (answer == StoreAnswer::Refused)
        why = QString::fromUtf8("the keyring stayed locked or refused access");
    else
        why = QString::fromUtf8("no credential store answered");
    const QString text = kNotRemoved + why + QString::fromUtf8(". It will be removed next time.");
    if (signedIn()) {
        setBanner(text);
        return;
    }
    savedSignInNote = text;
    notify(Topic::Session);
}
