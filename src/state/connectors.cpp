// Categories with their connectors, connecting and disconnecting apps and integrations, the
// watch over an integration's sign-in, the phone record and the inbox sync.

#include "api/api_path.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "state/app_state.h"

#include <qcoro/qcorotimer.h>

// Replaces the category list as a whole or not at all. A failed request or a reply of the wrong
// shape leaves the old list in place, and Topic::Connectors is announced after a successful
// replacement.
QCoro::Task<> AppState::loadConnectors()
{
    // Taken before the wait and compared after it: a reply that arrives once the session has
    // changed must not write into the next account's state. The other requests below follow the
    // same pattern.
    const quint64 generation = m_sessionGeneration;
    const auto reply = co_await guard(m_api->get(QString::fromUtf8("/api/connectors")));
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_object())
        co_return;
    const auto& o = (*reply)->get_object();
    const auto it = o.find("categories");
    if (it == o.end() || !it->value().is_array())
        co_return;
    // Parsed into a local list, so one malformed entry among many raises the banner without
    // leaving the panel half filled.
    std::vector<CategoryInfo> loaded;
    try {
        for (const auto& c : it->value().get_array()) {
            if (!c.is_object())
                throw MalformedJson("categories", "a list of objects");
            loaded.push_back(CategoryInfo::fromJson(c.get_object()));
        }
    } catch (const std::exception& e) {
        setBanner(QString::fromUtf8(e.what()));
        co_return;
    }
    categories = std::move(loaded);
    notify(Topic::Connectors);
}

// Loads the phone record once; later calls return at once unless forced. While a load is in flight
// the call goes on to m_phoneLoading instead of returning early, even if an earlier load has
// finished.
QCoro::Task<> AppState::loadPhone(bool force)
{
    if (phoneLoaded && !force && !m_phoneLoading.inFlight())
        co_return;
    const quint64 generation = m_sessionGeneration;
    std::function<QCoro::Task<bool>()> start = [this, generation]() -> QCoro::Task<bool> {
        try {
            const auto reply = co_await m_api->get(QString::fromUtf8("/api/me/phone"));
            if (generation == m_sessionGeneration && reply && reply->is_object())
                phone = PhoneInfo::fromJson(reply->get_object());
        } catch (...) {
            // The phone record is optional; a failed load keeps what we had.
        }
        // Also runs after a failed request: phoneLoaded means that a load was tried, not that a
        // record was found. Views stop waiting, and another try needs force.
        if (generation == m_sessionGeneration) {
            phoneLoaded = true;
            notify(Topic::Phone);
        }
        co_return true;
    };
    auto flight = m_phoneLoading.run(std::move(start));
    co_await std::move(flight);
}

QCoro::Task<> AppState::maybeFirstMailSync()
{
    const quint64 generation = m_sessionGeneration;
    try {
        const auto reply = co_await m_api->get(QString::fromUtf8("/api/mail/status"));
        // The status of an account signed out meanwhile must not start a sync for the next one.
        if (generation != m_sessionGeneration || !reply || !reply->is_object())
            co_return;
        const auto& o = reply->get_object();
        // Just the very first sync is started here: Gmail is connected and the server knows no
        // earlier sync. An account that has synced before is left alone.
        if (JsonRead::flag(o, "gmail_connected") && !JsonRead::present(o, "last_synced_at"))
            co_await startMailSync();
    } catch (...) {
        // The first sync is a convenience; the user can start one from the settings.
    }
}

// Asks the server to read the inbox, then reloads the dashboards and tells how many purchases were
// added. A second call while one is running returns without a request.
QCoro::Task<> AppState::startMailSync()
{
    if (mailSyncing || !signedIn())
        co_return;
    // Set before the first wait, so a call that comes in while this one is suspended sees it.
    mailSyncing = true;
    const quint64 generation = m_sessionGeneration;
    try {
        emit notice(QString::fromUtf8("Reading your inbox for orders, bills and bookings\u2026"));
        const auto reply = co_await m_api->post(QString::fromUtf8("/api/mail/sync"));
        // A sync that returns after sign-out belongs to an account that is gone: the next
        // account's dashboards, notices and sync flag are not its to touch.
        if (generation != m_sessionGeneration)
            co_return;
        // Stays 0 when the reply has no usable count, which then reads as "nothing new".
        qint64 added = 0;
        if (reply && reply->is_object())
            added = JsonRead::whole(reply->get_object(), "new", 0);
        // Awaited before the notice, so the dashboards have been reloaded by the time the user is
        // told of purchases. The session may change during this wait too, hence the second check.
        co_await loadDashboards();
        if (generation == m_sessionGeneration)
            emit notice(added < 1 ? QString::fromUtf8("Inbox sync: nothing new")
                                  : QString::fromUtf8("Inbox sync: %1 purchases added to your dashboards").arg(added));
    } catch (...) {
        // A failed sync ends silently.
    }
    // Stands after the catch so that a failed sync clears the flag as well; otherwise no further
    // sync could start in this session.
    if (generation == m_sessionGeneration)
        mailSyncing = false;
}

// Builds a request path around an id. An id that pathSegment refuses becomes a banner and no path,
// so callers give up before sending anything.
std::optional<QString> AppState::pathWithId(const char* before, const QString& id, const char* after)
{
    try {
        return QString::fromUtf8(before) + pathSegment(id) + QString::fromUtf8(after);
    } catch (const InvalidPathId& e) {
        setBanner(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// Accounts of the first connector with this slug, as of the last loaded list; it does not ask the
// server. An unknown slug gives 0.
int AppState::activeCount(const QString& slug) const
{
    for (const auto& category : categories)
        for (const auto& connector : category.connectors)
            if (connector.slug == slug)
                return int(connector.accounts.size());
    return 0;
}

QString AppState::integrationSlug(const ConnectorInfo& connector)
{
    if (!connector.slug.isEmpty())
        return connector.slug;
    // The prefix is nine characters long, so "composio:gmail" gives "gmail". An id without it
    // serves as the slug unchanged.
    return connector.id.startsWith(QLatin1String("composio:")) ? connector.id.mid(9) : connector.id;
}

// True means that the sign-in was started and is being watched, not that the account is connected;
// watchConnection reports that later. The connector is taken by value because its name is needed
// after the wait.
QCoro::Task<bool> AppState::connectIntegration(ConnectorInfo connector)
{
    const quint64 generation = m_sessionGeneration;
    const QString slug = integrationSlug(connector);
    const auto address = co_await startIntegration(slug);
    if (generation != m_sessionGeneration)
        co_return false;
    if (!address) {
        emit notice(QString::fromUtf8("Could not start the ") + connector.name + QString::fromUtf8(" connection"));
        co_return false;
    }
    // A page the desktop cannot open is told with its address to copy (pageNotOpened); the
    // watch runs all the same, for the user who opens it by hand.
    if (openUrl(*address))
        emit notice(QString::fromUtf8("Finish signing in to ") + connector.name +
                    QString::fromUtf8(" in the new tab \u2014 I will notice when it is done"));
    // The watch may last minutes; its failures are logged, never thrown at the view.
    detach(watchConnection(slug, connector.name), "watching an integration sign-in");
    co_return true;
}

// Connects an app, with its token if it needs one, and gives the server's answer. Nothing comes
// back when the id is refused, the request fails, the session changes or the answer is not an
// object.
QCoro::Task<std::optional<boost::json::object>> AppState::connect(QString id, std::optional<QString> token)
{
    const quint64 generation = m_sessionGeneration;
    const auto path = pathWithId("/api/connectors/", id, "/connect");
    if (!path)
        co_return std::nullopt;
    // Without a token the request goes out with no body rather than with an empty object.
    std::optional<boost::json::value> body;
    if (token) {
        boost::json::object o;
        o["token"] = JsonRead::toJsonString(*token);
        body = std::move(o);
    }
    const auto reply = co_await guard(m_api->post(*path, std::move(body)));
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_object())
        co_return std::nullopt;
    boost::json::object out = (*reply)->get_object();
    // The list is refreshed before returning, so the caller sees the new connection in categories
    // together with the answer.
    co_await loadConnectors();
    co_return out;
}

// Asks the server to begin a sign-in and gives the address the user has to open. A missing or
// non-text redirect_url counts as a failed start.
QCoro::Task<std::optional<QString>> AppState::startIntegration(QString slug)
{
    const quint64 generation = m_sessionGeneration;
    const auto path = pathWithId("/api/integrations/", slug, "/connect");
    if (!path)
        co_return std::nullopt;
    const auto reply = co_await guard(m_api->post(*path));
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_object())
        co_return std::nullopt;
    const auto* address = JsonRead::present((*reply)->get_object(), "redirect_url");
    if (!address || !address->is_string())
        co_return std::nullopt;
    co_return JsonRead::toQString(address->get_string());
}

// Integrations carry the "composio:" prefix, which is cut off for their own endpoint; other ids go
// to the connectors endpoint whole. An account id is sent for integrations alone, to pick one of
// several accounts.
QCoro::Task<> AppState::disconnect(QString id, std::optional<QString> accountId)
{
    const quint64 generation = m_sessionGeneration;
    static const QString integrationPrefix = QString::fromUtf8("composio:");
    std::optional<QString> path;
    std::optional<LumaqApi::Query> query;
    if (id.startsWith(integrationPrefix)) {
        path = pathWithId("/api/integrations/", id.mid(integrationPrefix.size()));
        if (accountId)
            query = LumaqApi::Query{{QString::fromUtf8("account_id"), *accountId}};
    } else {
        path = pathWithId("/api/connectors/", id);
    }
    // The reload below does not depend on this request's success: after a refused id or a failed
    // call the list is still brought in line with the server.
    if (path)
        co_await guard(m_api->del(*path, std::move(query)));
    if (generation != m_sessionGeneration)
        co_return;
    co_await loadConnectors();
}

// Polls the status of an integration until a new account shows up, the limit is reached or the
// session changes. One watch runs per slug; watchedSlugs holds it from before the first wait until
// the end, greeting included.
QCoro::Task<> AppState::watchConnection(QString slug, QString name)
{
    if (watchedSlugs.contains(slug))
        co_return;
    const auto path = pathWithId("/api/integrations/", slug, "/status");
    if (!path)
        co_return;
    const quint64 generation = m_sessionGeneration;
    QPointer<AppState> self(this);
    watchedSlugs.insert(slug);
    notify(Topic::Connectors);
    // The accounts known before the sign-in. With 1 account before, a status of "connected" with a
    // count of 1 is just the old account and the loop goes on; a count of 2 means the sign-in has
    // finished.
    const int before = activeCount(slug);
    std::exception_ptr failure;
    try {
        for (int attempt = 0;; ++attempt) {
            // Each poll uses up an attempt, failed ones included. With a limit of 3 there are
            // three polls, and the fourth round gives the notice and ends the watch.
            if (attempt >= Timings::current().connectionWatchLimit) {
                emit notice(name + QString::fromUtf8(": still waiting for the sign-in to finish"));
                break;
            }
            co_await QCoro::sleepFor(std::chrono::milliseconds(Timings::current().connectionWatchMs));
            if (!self)
                co_return;  // the state is gone; nothing of it may be touched
            // Signed out (or into another account) meanwhile: the watch ends without a word.
            if (!signedIn() || generation != m_sessionGeneration)
                break;
            const auto reply = co_await guard(m_api->get(*path));
            if (generation != m_sessionGeneration)
                break;
            if (!reply || !*reply || !(*reply)->is_object())
                continue;
            const auto& status = (*reply)->get_object();
            if (!JsonRead::flag(status, "connected"))
                continue;
            // An absent count means the provider counts no accounts: the one just made.
            const qint64 now = JsonRead::optWhole(status, "active_count").value_or(1);
            if (now <= before)
                continue;
            co_await greetNewAccount(slug, name);
            break;
        }
    } catch (...) {
        // Kept rather than thrown on, so that the slug is released below first; otherwise a failed
        // watch would block later ones for the same integration.
        failure = std::current_exception();
    }
    // Checked again because the state may also have gone during the request or the greeting, and
    // the lines below touch its members.
    if (!self)
        co_return;
    watchedSlugs.remove(slug);
    notify(Topic::Connectors);
    if (failure)
        std::rethrow_exception(failure);
}

// Reloads the list first, so the new account is in categories when the notice appears. Gmail also
// starts an inbox sync, which runs on its own while the chat goes on.
QCoro::Task<> AppState::greetNewAccount(QString slug, QString name)
{
    const quint64 generation = m_sessionGeneration;
    co_await loadConnectors();
    if (generation != m_sessionGeneration)
        co_return;
    emit notice(name + QString::fromUtf8(" connected"));
    if (slug == QLatin1String("gmail"))
        detach(startMailSync(), "inbox sync after connecting Gmail");
    // While a reply is streaming, the first look is dropped rather than queued; the user has still
    // had the notice.
    if (streaming())
        co_return;
    QString firstLook = QString::fromUtf8("My ") + name +
                        QString::fromUtf8(" account is connected now. Take a quick first look and tell me what is "
                                          "there and what needs my attention today. Keep it short.");
    co_await send(std::move(firstLook));
}

// Sent without guard, so a failed request or a reply that is not an object is thrown to the
// caller, who has to handle it.
QCoro::Task<boost::json::object> AppState::sendPhoneCode(QString phone)
{
    boost::json::object body;
    body["phone"] = JsonRead::toJsonString(phone);
    const auto reply = co_await m_api->post(QString::fromUtf8("/api/me/phone"), boost::json::value(std::move(body)));
    if (!reply || !reply->is_object())
        throw MalformedJson("phone", "an object");
    co_return reply->get_object();
}

QCoro::Task<> AppState::verifyPhone(QString code)
{
    const quint64 generation = m_sessionGeneration;
    boost::json::object body;
    body["code"] = JsonRead::toJsonString(code);
    co_await m_api->post(QString::fromUtf8("/api/me/phone/verify"), boost::json::value(std::move(body)));
    // Forced, because phoneLoaded is usually set by now and an unforced call would return without
    // fetching the verified record.
    if (generation == m_sessionGeneration)
        co_await loadPhone(true);
}

// A failed removal throws before the reload, so the record on display stays. After a successful
// one the forced load asks the server for the current record instead of clearing it here.
QCoro::Task<> AppState::removePhone()
{
    const quint64 generation = m_sessionGeneration;
    co_await m_api->del(QString::fromUtf8("/api/me/phone"));
    if (generation == m_sessionGeneration)
        co_await loadPhone(true);
}
