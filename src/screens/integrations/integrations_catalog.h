#pragma once
// What the integrations page shows, read from the catalogue reply of GET /api/integrations, and
// the small rules of its tiles (status text, tooltip, account menu, read-only list). No widgets:
// the page draws from this, the tests read it directly.

#include <QSet>
#include <QString>
#include <QStringList>

#include <boost/json/value.hpp>
#include <optional>
#include <utility>
#include <vector>

struct IntegrationAccount {
    QString id;
    QString label;
};

struct IntegrationApp {
    QString slug;
    QString name;  // empty when the reply has none
    QString description;
    std::optional<QString> logo;
    QStringList auth;
    std::optional<qint64> toolsCount;
    bool connected = false;
    std::vector<IntegrationAccount> accounts;

    // The name to show and to say in messages: the name, else the slug.
    QString shownName() const { return name.isEmpty() ? slug : name; }
    bool signsInWithOAuth2() const { return auth.contains(QStringLiteral("oauth2")); }
};

struct IntegrationsCatalog {
    bool enabled = true;
    qint64 total = 0;
    QStringList categories;
    std::vector<IntegrationApp> items;
    QStringList connected;  // the slugs the reply calls connected, in its order

    // Reads a reply leniently: an item without a text slug is left out, a key of another type
    // counts as missing. A reply that is not an object is refused with std::runtime_error.
    static IntegrationsCatalog fromReply(const boost::json::value& reply);
    // The apps of a tab: on "connected" those the reply marks connected, otherwise all, in order.
    std::vector<const IntegrationApp*> shown(const QString& tab) const;
};

namespace IntegrationRules {

// The label of a sign-in kind ("oauth2" → "OAuth2"); a kind it does not know, as it is.
QString authLabel(const QString& kind);
// The tile's tooltip: the description, a line break, the sign-in labels joined by " · " and,
// with a tool count, " · N tools".
QString tooltip(const IntegrationApp& app);
// The slugs whose actions are off, lower-cased, from the setting's value (a list; anything else
// is empty).
QSet<QString> actionsOff(const std::optional<boost::json::value>& setting);
bool isReadOnly(const IntegrationApp& app, const QSet<QString>& actionsOff);
// The list to store after switching this app: its slug (lower-cased) taken out, or put in when
// it was not there, sorted.
QStringList toggled(QSet<QString> actionsOff, const QString& slug);
// The status text of a connected app: "Read only", "N accounts" or "Active".
QString statusText(const IntegrationApp& app, bool readOnly);
// The account menu as (value, label) entries: "actions", "add", then "disconnect" or one
// "off:<id>" per account.
std::vector<std::pair<QString, QString>> accountMenu(const IntegrationApp& app, bool readOnly);
// Tile columns for a window width: 3 from 1280, 2 from 820, else 1.
int columns(int windowWidth);
// The label of the "Connected" segment: with the count in parentheses when there is any.
QString connectedTabLabel(int count);

}  // namespace IntegrationRules
