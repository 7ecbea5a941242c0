// Categories with their connectors, the phone record and the inbox sync.

#include "api/json_read.h"
#include "state/app_state.h"

QCoro::Task<> AppState::loadConnectors()
{
    const quint64 generation = m_sessionGeneration;
    const auto reply = co_await guard(m_api->get(QString::fromUtf8("/api/connectors")));
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_object())
        co_return;
    const auto& o = (*reply)->get_object();
    const auto it = o.find("categories");
    if (it == o.end() || !it->value().is_array())
        co_return;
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

QCoro::Task<> AppState::loadPhone(bool force)
{
    if (phoneLoaded && !force && !m_phoneLoading.inFlight())
        co_return;
    const quint64 generation = m_sessionGeneration;
    co_await m_phoneLoading.run([this, generation]() -> QCoro::Task<bool> {
        try {
            const auto reply = co_await m_api->get(QString::fromUtf8("/api/me/phone"));
            if (generation == m_sessionGeneration && reply && reply->is_object())
                phone = PhoneInfo::fromJson(reply->get_object());
        } catch (...) {
            // The phone record is optional; a failed load keeps what we had.
        }
        if (generation == m_sessionGeneration) {
            phoneLoaded = true;
            notify(Topic::Phone);
        }
        co_return true;
    });
}

QCoro::Task<> AppState::maybeFirstMailSync()
{
    try {
        const auto reply = co_await m_api->get(QString::fromUtf8("/api/mail/status"));
        if (!reply || !reply->is_object())
            co_return;
        const auto& o = reply->get_object();
        if (JsonRead::flag(o, "gmail_connected") && !JsonRead::present(o, "last_synced_at"))
            co_await startMailSync();
    } catch (...) {
        // The first sync is a convenience; the user can start one from the settings.
    }
}

QCoro::Task<> AppState::startMailSync()
{
    if (mailSyncing || !signedIn())
        co_return;
    mailSyncing = true;
    const quint64 generation = m_sessionGeneration;
    try {
        emit notice(QString::fromUtf8("Reading your inbox for orders, bills and bookings\u2026"));
        const auto reply = co_await m_api->post(QString::fromUtf8("/api/mail/sync"));
        qint64 added = 0;
        if (reply && reply->is_object())
            added = JsonRead::whole(reply->get_object(), "new", 0);
        co_await loadDashboards();
        if (generation == m_sessionGeneration)
            emit notice(added < 1 ? QString::fromUtf8("Inbox sync: nothing new")
                                  : QString::fromUtf8("Inbox sync: %1 purchases added to your dashboards").arg(added));
    } catch (...) {
        // A failed sync ends silently.
    }
    mailSyncing = false;
}
