/*
 * Makes the panel's decisions in functions that keep no state: what a filter query leaves visible,
 * which name and initial stand for the account, and how a time reads. The query functions trim and
 * lower-case the query before passing it to the match helpers. The current time is an argument, so
 * a label can be worked out for any moment.
 */
#include "widgets/panel/panel_logic.h"

#include "api/json_read.h"

#include <QLocale>
#include <QTimeZone>

namespace PanelLogic {

// The text must already be lower-case, as only the topic's side is converted here.
bool matchesTopic(const TopicChip& topic, const QString& text)
{
    return topic.label.toLower().contains(text) || topic.prompt.toLower().contains(text);
}

bool matchesCategory(const CategoryInfo& category, const QString& text)
{
    if (category.title.toLower().contains(text))
        return true;
    for (const auto& topic : category.topics)
        if (matchesTopic(topic, text))
            return true;
    for (const auto& connector : category.connectors)
        if (connector.name.toLower().contains(text))
            return true;
    return false;
}

// The pointers lead into categories, so they hold only while that vector lives unchanged. A blank
// query keeps every category, in order.
std::vector<const CategoryInfo*> filtered(const std::vector<CategoryInfo>& categories, const QString& query)
{
    const QString text = query.trimmed().toLower();
    std::vector<const CategoryInfo*> kept;
    kept.reserve(categories.size());
    for (const auto& c : categories)
        if (text.isEmpty() || matchesCategory(c, text))
            kept.push_back(&c);
    return kept;
}

bool showTopic(const CategoryInfo& category, const TopicChip& topic, const QString& query)
{
    const QString text = query.trimmed().toLower();
    if (text.isEmpty() || category.title.toLower().contains(text))
        return true;
    // Reached only when the title does not match, so a category kept for one topic shows just its
    // matching topics.
    return matchesTopic(topic, text);
}

QString shownName(const std::optional<boost::json::object>& me, const std::optional<QString>& email,
                  const std::optional<QString>& userId)
{
    if (me) {
        const auto* name = me->if_contains("display_name");
        if (name && name->is_string() && !name->get_string().empty())
            return QString::fromUtf8(name->get_string().data(), qsizetype(name->get_string().size()));
    }
    // The user id counts only when email is absent; an email that is present but empty leads to
    // "User".
    const std::optional<QString> fallback = email ? email : userId;
    if (fallback && !fallback->isEmpty())
        return *fallback;
    return QStringLiteral("User");
}

QString initialOf(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("U");
    // A character outside the basic plane is two code units; keep it whole.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QString whenLabel(const boost::json::value* value, const QString& prefix, const QDateTime& now)
{
    if (!value || value->is_null())
        return {};
    const QString text = JsonRead::asText(*value);
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return {};
    // Both times move to the local zone before their dates are compared: 23:30 UTC is already the
    // next day at UTC+2.
    at = at.toLocalTime();
    const QDateTime local = now.toLocalTime();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString dayWord;
    if (at.date() == local.date()) {
        dayWord = QStringLiteral("today");
    } else {
        // Counting starts at today's midnight, not at now. At 15:00, tomorrow 09:00 is only 18
        // hours away but 33 hours from midnight, and 33 / 24 gives 1. Yesterday 15:00 is -9 hours,
        // gives 0 and so gets a date.
        const QDateTime midnight(local.date(), QTime(0, 0));
        const qint64 days = midnight.msecsTo(at) / (24 * 3600 * 1000);  // cut toward zero
        dayWord = days == 1 ? QStringLiteral("tomorrow") : english.toString(at, QStringLiteral("ddd d MMM"));
    }
    // The prefix is joined as it is and must bring its own space: "Due " gives "Due tomorrow 9:00
    // AM".
    return prefix + dayWord + QLatin1Char(' ') + english.toString(at, QStringLiteral("h:mm AP"));
}

}  // namespace PanelLogic
