/*
 * Turns the JSON records of outreach campaigns into the short texts the network screens show, and
 * turns typed or edited input into request bodies and review decisions. The functions keep nothing
 * between calls apart from one fixed label table, so they can be called in any order. Record
 * values are looked up by key through JsonRead, and an absent one becomes empty text instead of an
 * error, so an incomplete record still gives a line.
 */
#include "screens/network/campaign_text.h"

#include "api/json_read.h"

#include <QHash>

namespace CampaignText {

namespace {

const QString kDot = QStringLiteral(" · ");

// The fallback is empty text, so the fixed words around an absent value stay: without "reached"
// the line still says " reached", with no number before it.
QString valueText(const boost::json::object& o, std::string_view key)
{
    return JsonRead::optAsText(o, key).value_or(QString());
}

}  // namespace

QString summaryLine(const boost::json::object& c)
{
    QString line = valueText(c, "status") + kDot + valueText(c, "mode") + kDot + valueText(c, "people") +
                   QStringLiteral(" people · ") + valueText(c, "reached") + QStringLiteral(" reached · ") +
                   valueText(c, "replied") + QStringLiteral(" replied");
    // The brackets and the percent sign belong to the rate and go with it when the record has
    // none; a reply_rate of 25 adds " (25%)".
    if (const auto rate = JsonRead::optAsText(c, "reply_rate"))
        line += QStringLiteral(" (") + *rate + QStringLiteral("%)");
    return line;
}

QString figuresLine(const boost::json::object& r)
{
    return valueText(r, "status") + kDot + valueText(r, "mode") + QStringLiteral(" · up to ") +
           valueText(r, "daily_limit") + QStringLiteral(" a day · ") + valueText(r, "people") +
           QStringLiteral(" people · ") + valueText(r, "reached") + QStringLiteral(" reached · ") +
           valueText(r, "replied") + QStringLiteral(" replied · ") + valueText(r, "interested") +
           QStringLiteral(" interested");
}

QString stateLabel(const QString& state)
{
    // Built on the first call and shared by later ones. The keys are compared exactly, case
    // included, so they must match the state words the server sends.
    static const QHash<QString, QString> labels{
        {QStringLiteral("queued"), QStringLiteral("Waiting to start")},
        {QStringLiteral("scheduled"), QStringLiteral("Next step scheduled")},
        {QStringLiteral("review"), QString::fromUtf8("Written \u2014 waiting for your OK")},
        {QStringLiteral("ready"), QString::fromUtf8("Approved \u2014 send it on LinkedIn")},
        {QStringLiteral("approved"), QString::fromUtf8("Approved \u2014 going out in the next window")},
        {QStringLiteral("invited"), QStringLiteral("Invitation sent")},
        {QStringLiteral("accepted"), QStringLiteral("Accepted the invitation")},
        {QStringLiteral("replied"), QStringLiteral("Replied")},
        {QStringLiteral("done"), QStringLiteral("All steps sent")},
        {QStringLiteral("skipped"), QStringLiteral("Skipped")},
        {QStringLiteral("failed"), QStringLiteral("Failed")},
        {QStringLiteral("unknown"), QString::fromUtf8("Not confirmed \u2014 check LinkedIn")},
        {QStringLiteral("opted_out"), QStringLiteral("Asked not to be contacted")},
        {QStringLiteral("not_accepted"), QStringLiteral("Did not accept")},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelled")},
        {QStringLiteral("removed"), QStringLiteral("Removed")},
    };
    // The second argument is what a failed lookup returns: a state such as "paused", which has no
    // entry, shows as "paused" and not as a blank.
    return labels.value(state, state);
}

// Absent parts are not added to the list, so they leave no separator behind: state "invited" with
// sent 2 and no reply or error gives "Invitation sent · 2 sent".
QString stateLine(const boost::json::object& e)
{
    QStringList parts{stateLabel(valueText(e, "state"))};
    // to_number throws on a value that is not a number, so the type is tested first. A count of 0
    // is left out.
    if (const auto* sent = JsonRead::present(e, "sent"); sent && sent->is_number() && sent->to_number<double>() > 0)
        parts << JsonRead::asText(*sent) + QStringLiteral(" sent");
    // get_object requires an object, so a reply of another type is passed over.
    if (const auto* reply = JsonRead::present(e, "reply"); reply && reply->is_object())
        if (const auto summary = JsonRead::optAsText(reply->get_object(), "summary"))
            parts << *summary;
    if (const auto error = JsonRead::optAsText(e, "last_error"))
        parts << *error;
    return parts.join(kDot);
}

QString addedText(const boost::json::object& reply)
{
    QString text = QStringLiteral("Added ") + valueText(reply, "added");
    // The reply lists the skipped entries and the text shows how many there are: added 4 with two
    // entries gives "Added 4, skipped 2."
    if (const auto* skipped = JsonRead::present(reply, "skipped");
        skipped && skipped->is_array() && !skipped->get_array().empty())
        text += QStringLiteral(", skipped ") + QString::number(skipped->get_array().size());
    return text + u'.';
}

QString draftKindText(const QString& kind)
{
    if (kind == u"meeting")
        return QStringLiteral("reply with your booking link");
    if (kind == u"invite")
        return QStringLiteral("invitation note");
    // Other kinds, an empty one included, read as a plain message.
    return QStringLiteral("message");
}

boost::json::object createBody(const QString& name, const QString& goal, const QString& mode,
                               const std::vector<StepInput>& steps)
{
    boost::json::array list;
    // Kept rows stay in the order typed. Rows ("Hello", "3"), ("  ", "5") and ("Follow up", "two")
    // give two steps, with delay_days 3 and 0; the blank row goes together with its days.
    for (const StepInput& step : steps) {
        const QString brief = step.brief.trimmed();
        if (brief.isEmpty())
            continue;
        bool ok = false;
        const qint64 days = step.days.trimmed().toLongLong(&ok);
        list.push_back(boost::json::object{{"brief", JsonRead::toJsonString(brief)}, {"delay_days", ok ? days : 0}});
    }
    return boost::json::object{{"name", JsonRead::toJsonString(name.trimmed())},
                               {"goal", JsonRead::toJsonString(goal.trimmed())},
                               {"mode", JsonRead::toJsonString(mode)},
                               {"steps", std::move(list)}};
}

// For the draft "Hi Ann", an edit of "Hi Ann " gives "approve" with no text, and "Hi Anna" gives
// "edit" with "Hi Anna".
Decision approval(const QString& editText, const QString& draftText)
{
    const QString edited = editText.trimmed();
    if (edited == draftText.trimmed())
        return {QStringLiteral("approve"), std::nullopt};
    return {QStringLiteral("edit"), edited};
}

QString decisionDoneText(const QString& decision)
{
    if (decision == u"approve")
        return QStringLiteral("Sent.");
    if (decision == u"skip")
        return QStringLiteral("Skipped.");
    if (decision == u"sent")
        return QStringLiteral("Marked sent.");
    if (decision == u"rewrite")
        return QStringLiteral("Rewritten.");
    return QStringLiteral("Done.");
}

QString handOverText(bool copied, bool opened)
{
    // The fullest outcome is tested first. When the copy failed the last text is used, whether or
    // not the profile opened.
    if (copied && opened)
        return QStringLiteral("Message copied and profile opened: send it there, then press Mark sent.");
    if (copied)
        return QStringLiteral("Message copied, but the profile did not open: send it on LinkedIn, then press Mark "
                              "sent.");
    return QStringLiteral("Approved, not sent: send it on LinkedIn, then press Mark sent.");
}

}  // namespace CampaignText
