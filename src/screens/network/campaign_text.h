#pragma once
// The texts of outreach campaigns and their review queue, made from the back end's records: the
// line of a campaign in the list, the figures of one campaign, where a person's sequence stands,
// and the request bodies the editor and the review queue send.

#include <QString>

#include <boost/json/object.hpp>
#include <optional>
#include <vector>

namespace CampaignText {

// "active · copilot · 12 people · 8 reached · 2 replied (25%)": the values as the server sends them.
QString summaryLine(const boost::json::object& campaign);
// "draft · auto · up to 25 a day · 12 people · 8 reached · 2 replied · 1 interested".
QString figuresLine(const boost::json::object& record);
// The label of an enrollment's state; a state without one shows its own text.
QString stateLabel(const QString& state);
// The state label, the sent count, the reply's summary and the last error, joined by " · ".
QString stateLine(const boost::json::object& enrollment);
// "Added 4." or "Added 4, skipped 2." from the people request's reply.
QString addedText(const boost::json::object& reply);
// "reply with your booking link", "invitation note" or "message", by the draft's kind.
QString draftKindText(const QString& kind);

// One step row of the editor as typed.
struct StepInput {
    QString brief;
    QString days;
};
// The create request's body: the trimmed name and goal, the mode, and the rows whose brief is
// not blank (their days read as a whole number, 0 when they do not read as one).
boost::json::object createBody(const QString& name, const QString& goal, const QString& mode,
                               const std::vector<StepInput>& steps);

// A review decision's body and the message shown when the reply brings no note.
struct Decision {
    QString decision;
    std::optional<QString> text;
};
// Approving sends "approve" when the edit differs from the draft only by blanks at its ends,
// else "edit" with the trimmed edit.
Decision approval(const QString& editText, const QString& draftText);
QString decisionDoneText(const QString& decision);
// What an approval in the manual mode did: nothing is sent by it. The message was put on the
// clipboard and the profile opened (when the reply named one and it could be opened); the
// person sends it there and then marks it sent.
QString handOverText(bool copied, bool opened);

}  // namespace CampaignText
