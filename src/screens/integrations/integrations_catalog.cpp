/*
 * Turns the catalogue reply into plain values and derives from them the texts, menus and switches
 * of the integrations page. IntegrationsCatalog::fromReply is the way in: it checks each item's
 * slug, then readApp fills an app through small helpers that answer "nothing" for a missing or
 * oddly typed key. The IntegrationRules functions work on the finished values and keep no state
 * between calls. The read-only rules share one convention, lower-cased slugs, which has to hold on
 * both the storing and the asking side.
 */
#include "screens/integrations/integrations_catalog.h"

#include "api/json_read.h"

#include <boost/json.hpp>
#include <cmath>
#include <stdexcept>

namespace {

namespace json = boost::json;

// The catalogue is read leniently: a key of another type than expected counts as missing, so one
// odd app or field never hides the rest of the catalogue.
std::optional<QString> optText(const json::object& o, std::string_view key)
{
    const json::value* v = JsonRead::present(o, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return JsonRead::toQString(v->get_string());
}

std::optional<double> optNumber(const json::object& o, std::string_view key)
{
    const json::value* v = JsonRead::present(o, key);
    if (!v || !v->is_number())
        return std::nullopt;
    const double n = v->to_number<double>();
    // Infinity and NaN count as missing because the callers cast the result to qint64, and C++
    // leaves such a cast undefined.
    return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
}

// The pointer leads into the object passed in and is good just as long as that object lives
// unchanged. Null means no list, which differs from an empty one.
const json::array* optList(const json::object& o, std::string_view key)
{
    const json::value* v = JsonRead::present(o, key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

// The text entries of a list at key; an entry that is not a text is left out.
QStringList texts(const json::object& o, std::string_view key)
{
    QStringList out;
    if (const json::array* list = optList(o, key))
        for (const auto& entry : *list)
            if (entry.is_string())
                out << JsonRead::toQString(entry.get_string());
    return out;
}

// fromReply has already made sure the slug is a non-empty text; the other fields may be missing
// and then keep an empty or unset value.
IntegrationApp readApp(const json::object& o)
{
    IntegrationApp app;
    app.slug = optText(o, "slug").value_or(QString());
    app.name = optText(o, "name").value_or(QString());
    app.description = optText(o, "description").value_or(QString());
    app.logo = optText(o, "logo");
    app.auth = texts(o, "auth");
    // A fraction is cut off, so 12.9 becomes 12. Without a number toolsCount stays unset, and the
    // tooltip then leaves the tools out.
    if (const auto tools = optNumber(o, "tools_count"))
        app.toolsCount = qint64(std::trunc(*tools));
    app.connected = JsonRead::flag(o, "connected");
    if (const json::array* accounts = optList(o, "accounts"))
        for (const auto& entry : *accounts) {
            if (!entry.is_object())
                continue;
            const json::object& a = entry.get_object();
            // The account menu builds its "off:<id>" value from the id, so an account without one
            // is dropped. The id may be of another JSON type than text, unlike the label.
            const json::value* id = JsonRead::present(a, "id");
            if (!id)
                continue;
            app.accounts.push_back({JsonRead::asText(*id), optText(a, "label").value_or(QString())});
        }
    return app;
}

}  // namespace

IntegrationsCatalog IntegrationsCatalog::fromReply(const json::value& reply)
{
    // Throwing lets the caller tell a broken reply from a catalogue that is merely empty.
    if (!reply.is_object())
        throw std::runtime_error("The catalogue reply is not an object");
    const json::object& o = reply.get_object();
    IntegrationsCatalog c;
    c.enabled = !JsonRead::isFalse(o, "enabled");
    if (const json::array* items = optList(o, "items"))
        for (const auto& entry : *items) {
            if (!entry.is_object())
                continue;
            const json::value* slug = JsonRead::present(entry.get_object(), "slug");
            if (!slug || !slug->is_string() || slug->get_string().empty())
                continue;
            c.items.push_back(readApp(entry.get_object()));
        }
    const auto total = optNumber(o, "total");
    // The fallback counts the items kept, not those sent: ten entries of which one has no slug
    // give 9. A total in the reply is used even when it differs from that count.
    c.total = total ? qint64(std::trunc(*total)) : qint64(c.items.size());
    c.categories = texts(o, "categories");
    c.connected = texts(o, "connected");
    return c;
}

// The pointers lead into items, so they must not be used after the catalogue is changed or
// destroyed. The choice goes by each app's own connected flag, not by the separate list of
// connected slugs.
std::vector<const IntegrationApp*> IntegrationsCatalog::shown(const QString& tab) const
{
    const bool onlyConnected = tab == QLatin1String("connected");
    std::vector<const IntegrationApp*> out;
    for (const IntegrationApp& app : items)
        if (!onlyConnected || app.connected)
            out.push_back(&app);
    return out;
}

namespace IntegrationRules {

QString authLabel(const QString& kind)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("oauth2"), QStringLiteral("OAuth2")},
        {QStringLiteral("oauth1"), QStringLiteral("OAuth1")},
        {QStringLiteral("api_key"), QStringLiteral("API Key")},
        {QStringLiteral("bearer_token"), QStringLiteral("Token")},
        {QStringLiteral("basic"), QStringLiteral("Basic")},
        {QStringLiteral("no_auth"), QStringLiteral("No auth")},
    };
    // The second argument is the fallback, so an unknown kind comes back unchanged. The lookup is
    // case-sensitive.
    return labels.value(kind, kind);
}

QString tooltip(const IntegrationApp& app)
{
    QStringList kinds;
    for (const QString& kind : app.auth)
        kinds << authLabel(kind);
    // Description "Mail", kinds "oauth2" and "api_key" and 12 tools give "Mail", a line break,
    // then "OAuth2 · API Key · 12 tools".
    QString text = app.description + QLatin1Char('\n') + kinds.join(QStringLiteral(" · "));
    // This tests whether there is a count, not its value, so a count of 0 still shows "0 tools".
    if (app.toolsCount)
        text += QStringLiteral(" · %1 tools").arg(*app.toolsCount);
    return text;
}

QSet<QString> actionsOff(const std::optional<boost::json::value>& setting)
{
    QSet<QString> out;
    if (!setting || !setting->is_array())
        return out;
    for (const auto& entry : setting->get_array())
        out.insert(JsonRead::asText(entry).toLower());
    return out;
}

bool isReadOnly(const IntegrationApp& app, const QSet<QString>& actionsOff)
{
    // The set must hold lower-cased slugs, as actionsOff() makes them; an entry "Notes" put in by
    // other means would not be found.
    return actionsOff.contains(app.slug.toLower());
}

QStringList toggled(QSet<QString> actionsOff, const QString& slug)
{
    const QString key = slug.toLower();
    // The set is a copy, so the caller's own stays as it was. remove() reports whether the slug
    // was there: from "a" and "b", toggling "B" leaves "a", and toggling "C" gives "a", "b", "c".
    if (!actionsOff.remove(key))
        actionsOff.insert(key);
    QStringList list(actionsOff.cbegin(), actionsOff.cend());
    // QSet has no fixed order, so sorting makes equal sets give equal lists.
    list.sort();
    return list;
}

QString statusText(const IntegrationApp& app, bool readOnly)
{
    // Read only comes first and hides the account count. A connected app with one account, or with
    // none listed, ends up as "Active".
    if (readOnly)
        return QStringLiteral("Read only");
    if (app.accounts.size() > 1)
        return QStringLiteral("%1 accounts").arg(app.accounts.size());
    return QStringLiteral("Active");
}

std::vector<std::pair<QString, QString>> accountMenu(const IntegrationApp& app, bool readOnly)
{
    std::vector<std::pair<QString, QString>> entries{
        {QStringLiteral("actions"), readOnly ? QStringLiteral("Allow actions (send, create, delete)")
                                             : QStringLiteral("Read only: turn actions off")},
        {QStringLiteral("add"), QStringLiteral("Add another account")},
    };
    // With at most one account the entry carries no id, which also covers a connected app whose
    // accounts are not listed.
    if (app.accounts.size() <= 1) {
        entries.emplace_back(QStringLiteral("disconnect"), QStringLiteral("Disconnect"));
        return entries;
    }
    // Accounts "a1" labelled "Home" and "a2" without a label give "off:a1" as "Disconnect Home"
    // and "off:a2" as "Disconnect a2".
    for (const IntegrationAccount& account : app.accounts)
        entries.emplace_back(QStringLiteral("off:") + account.id,
                             QStringLiteral("Disconnect ") + (account.label.isEmpty() ? account.id : account.label));
    return entries;
}

int columns(int windowWidth)
{
    // The widest limit is tested first, as 1280 would also pass the second test. A width of 1279
    // gives 2 columns and 819 gives 1.
    if (windowWidth >= 1280)
        return 3;
    if (windowWidth >= 820)
        return 2;
    return 1;
}

QString connectedTabLabel(int count)
{
    return count > 0 ? QStringLiteral("Connected (%1)").arg(count) : QStringLiteral("Connected");
}

}  // namespace IntegrationRules
