#pragma once
// The back end's records that several parts of the client share. Each is built once by its
// fromJson and not changed afterwards; the lists that own them replace them wholesale when they
// load again. fromJson throws MalformedJson (api/json_read.h) for a malformed object.

#include <boost/json.hpp>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// A conversation of the thread list.
struct Thread {
    QString id;
    std::optional<QString> title;
    QDateTime updatedAt;  // the time of reading when absent or unreadable

    static Thread fromJson(const boost::json::object& o);
};

// An entry of the notification feed.
struct AppNotification {
    QString id;
    QString kind;
    QString title;
    std::optional<QString> body;
    std::optional<boost::json::object> data;
    std::optional<QDateTime> readAt;  // none: unread
    QDateTime createdAt;              // the time of reading when absent or unreadable

    static AppNotification fromJson(const boost::json::object& o);
};

// A reminder of the work page.
struct Reminder {
    QString id;
    QString text;
    std::optional<QDateTime> at;
    QString status = QStringLiteral("pending");
    QString chase = QStringLiteral("normal");
    std::optional<QDateTime> deadlineAt;
    qint64 attempts = 0;
    std::optional<QDateTime> nextAttemptAt;
    std::optional<QString> lastChannel;

    static Reminder fromJson(const boost::json::object& o);

    bool active() const;  // pending or chasing
    bool chasing() const;
    // Pending with a next attempt strictly later than now and than the due time (when there is one).
    bool snoozed() const;
    QString chaseLabel() const;
    // The one-line status under a reminder; formatTime turns a time into display text.
    QString statusLine(const std::function<QString(const QDateTime&)>& formatTime) const;
};

// The user's phone record.
struct PhoneInfo {
    std::optional<QString> phone;
    bool verified = false;
    bool whatsappEnabled = false;

    static PhoneInfo fromJson(const boost::json::object& o);
};

// One account linked to a connector.
struct ConnectedAccount {
    QString id;
    QString label;

    static ConnectedAccount fromJson(const boost::json::object& o);
};

// A connector of a category.
struct ConnectorInfo {
    QString id;
    QString name;
    QString auth = QStringLiteral("oauth");  // the sign-in flow also knows "token" and "composio"
    bool connected = false;
    QString description;
    QString notes;
    QString status = QStringLiteral("available");
    QString requestUrl;
    QString logo;
    QString slug;
    std::vector<ConnectedAccount> accounts;

    static ConnectorInfo fromJson(const boost::json::object& o);

    bool builtin() const;
    bool awaitingApproval() const;
    bool comingSoon() const;
};

// A topic chip of a category.
struct TopicChip {
    QString icon = QStringLiteral("•");
    QString label;
    QString prompt;

    static TopicChip fromJson(const boost::json::object& o);
};

// One category of the left panel.
struct CategoryInfo {
    QString id;
    QString title;
    QString icon = QStringLiteral("•");
    QStringList prompts;
    std::vector<ConnectorInfo> connectors;
    QString moreQuery;
    QString moreCategory;
    bool hasMore = false;
    std::vector<TopicChip> topics;
    bool comingSoon = false;
    QString rollout = QStringLiteral("live");
    QString groupId;
    QString groupTitle;
    QString groupIcon;
    qint64 groupOrder = 99;

    static CategoryInfo fromJson(const boost::json::object& o);
};
