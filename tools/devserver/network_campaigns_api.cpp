// Outreach campaigns and the review queue. A campaign starts as a draft; launching it (or
// resuming it when paused) makes it active and has the writer compose the first message for each
// person waiting to start; pausing stops it; cancelling ends it for good. In "copilot" and
// "manual" mode a written message waits in the review queue for the user's decision; in "manual"
// mode an approved message is "ready" for the user to send by hand and to mark sent afterwards.
#include "http_util.h"
#include "network_campaigns.h"
#include "network_state.h"
#include "router.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace devserver {

namespace {

// Checked when a user creates a campaign. The test control setCampaigns stores the mode it is
// given without this check.
const std::set<std::string> kModes{"copilot", "auto", "manual"};

// An empty id stands for a person whose record is gone, so it must match nobody, not even a record
// that has an empty id itself.
const json::object* contactById(const NetworkState& n, const std::string& id)
{
    if (id.empty())
        return nullptr;
    for (const auto& c : n.contacts)
        if (c.is_object() && textField(c.get_object(), "id") == id)
            return &c.get_object();
    return nullptr;
}

// The pointer leads into book.campaigns and is lost when that vector grows or is cleared, so it
// should not be kept past the lock.
Campaign* campaignById(CampaignBook& book, const std::string& id)
{
    for (auto& c : book.campaigns)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Looks for parts of words, without regard to case: "Set up a meeting" and "Quick CALL?" both
// count, and so would "recall".
bool mentionsMeeting(const std::string& brief)
{
    const std::string b = lower(brief);
    return b.find("meet") != std::string::npos || b.find("call") != std::string::npos ||
           b.find("coffee") != std::string::npos;
}

// The writer: one step's message for one reader. Each rewrite phrases it differently.
void write(const Campaign& campaign, Enrollment& e, const json::object* contact)
{
    // Fills only the draft's kind, text and note; the state is the caller's to set. A step beyond
    // the campaign's last one is treated as a step with an empty brief, which gives the stock
    // sentence below.
    const CampaignStep step = e.step < campaign.steps.size() ? campaign.steps[e.step] : CampaignStep{};
    const bool connected = contact && !textField(*contact, "connected_on").empty();
    // An invitation is only for the first step, and only to a known person without a connection
    // date. After that the brief decides: a mention of a meeting makes it "meeting", otherwise it
    // is "message".
    e.draftKind = e.step == 0 && contact && !connected ? "invite" : mentionsMeeting(step.brief) ? "meeting" : "message";
    const std::string who = contact ? firstName(*contact) : std::string("there");
    const std::string company = contact ? textField(*contact, "company") : std::string();
    static const char* const kOpenings[] = {"Hi ", "Hello ", "Hey "};
    // The rewrite count picks the greeting in turn: 0 is "Hi", 1 "Hello", 2 "Hey", 3 "Hi" again.
    // The rest of the text stays the same from one rewrite to the next.
    std::string text = std::string(kOpenings[e.rewrites % 3]) + who + ", ";
    text += step.brief.empty() ? std::string("good to be in touch.") : step.brief;
    if (!text.empty() && text.back() != '.' && text.back() != '?' && text.back() != '!')
        text += '.';
    if (!company.empty())
        text += " I have been following what you do at " + company + ".";
    e.draftText = text;
    const std::string level = contact ? textField(*contact, "seniority_label") : std::string();
    // People without a seniority label get an empty note, which the review queue and the preview
    // then leave out.
    e.draftNote = level.empty() ? std::string() : "Kept short for a " + lower(level) + ".";
}

// No record, a missing field or a value that is not a boolean all mean that the person has not
// opted out.
bool optedOut(const json::object* contact)
{
    const auto* v = contact ? contact->if_contains("opted_out") : nullptr;
    return v && v->is_bool() && v->get_bool();
}

// The states that cancelling and opting out must not overwrite. Whatever is not listed counts as
// unfinished: "scheduled", "approved" and "invited", but also an unknown text stored by a test.
bool finished(const std::string& state)
{
    static const std::set<std::string> kEnds{"done",         "skipped",   "failed",  "opted_out",
                                             "not_accepted", "cancelled", "removed", "replied"};
    return kEnds.count(state) > 0;
}

// After a message went out: the next step is scheduled, or the sequence is complete.
void advance(const Campaign& campaign, Enrollment& e)
{
    // In a campaign of two steps, the first call takes step from 0 to 1 and leaves "scheduled";
    // the second takes it to 2, past the end, and leaves "done". The draft and the rewrite count
    // are cleared so that the next step starts afresh.
    ++e.sent;
    ++e.step;
    e.draftText.clear();
    e.draftNote.clear();
    e.draftKind.clear();
    e.rewrites = 0;
    e.state = e.step < campaign.steps.size() ? "scheduled" : "done";
}

json::object summaryOf(const Campaign& c)
{
    std::int64_t reached = 0, replied = 0;
    for (const auto& e : c.enrollments) {
        // Counts people, not messages: someone who got three messages adds one.
        reached += e.sent > 0 ? 1 : 0;
        replied += e.replySummary ? 1 : 0;
    }
    json::object o{{"id", c.id},
                   {"name", c.name},
                   {"status", c.status},
                   {"mode", c.mode},
                   {"people", std::int64_t(c.enrollments.size())},
                   {"reached", reached},
                   {"replied", replied}};
    // A whole percentage rounded to the nearest: 2 replies from 3 people give (200 + 1) / 3 = 67.
    // With nobody reached the field is left out, which also avoids dividing by zero.
    if (reached > 0)
        o["reply_rate"] = (replied * 100 + reached / 2) / reached;
    return o;
}

json::object recordOf(const NetworkState& n, const Campaign& c)
{
    json::object o = summaryOf(c);
    // The full record sends the counts without the rate, which belongs to the list only.
    o.erase("reply_rate");
    o["goal"] = c.goal;
    o["daily_limit"] = c.dailyLimit;
    o["interested"] = c.interested;
    json::array steps;
    for (const auto& s : c.steps)
        steps.push_back(json::object{{"brief", s.brief}, {"delay_days", s.delayDays}});
    o["steps"] = std::move(steps);
    json::array enrollments;
    for (const auto& e : c.enrollments) {
        json::object item{{"id", e.id}, {"state", e.state}, {"sent", e.sent}};
        // The contact goes in whole, with its thread and summary. When the record is gone the
        // field is missing, but the enrollment is still listed.
        if (const auto* contact = contactById(n, e.contactId))
            item["contact"] = *contact;
        if (e.replySummary)
            item["reply"] = json::object{{"summary", *e.replySummary}};
        if (e.lastError)
            item["last_error"] = *e.lastError;
        enrollments.push_back(std::move(item));
    }
    o["enrollments"] = std::move(enrollments);
    return o;
}

// The signed-in account's network, or null (a 401 reply set).
NetworkState* network(Ctx& c)
{
    // Call it with c.app.mu held, and keep holding the lock while using the result, which points
    // into the account. On null the reply is already set, so the caller just returns.
    Account* a = signedInAccount(c);
    return a ? &a->network : nullptr;
}

void listCampaigns(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    NetworkState* n = network(c);
    if (!n)
        return;
    json::array list;
    for (const auto& campaign : n->campaigns.campaigns)
        list.push_back(summaryOf(campaign));
    replyJson(c.res, 200, list);
}

void createCampaign(Ctx& c)
{
    // The body is read and checked before the lock is taken, as none of that needs the account. A
    // faulty body therefore gets its 422 before the sign-in is looked at.
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    Campaign made;
    made.name = trimmed(textField(*body, "name"));
    made.goal = trimmed(textField(*body, "goal"));
    made.mode = textField(*body, "mode");
    if (made.mode.empty())
        made.mode = "copilot";
    if (made.name.empty())
        return replyDetail(c.res, 422, "Give the campaign a name");
    if (!kModes.count(made.mode))
        return replyDetail(c.res, 422, "Unknown mode \"" + made.mode + "\"");
    if (const auto* steps = body->if_contains("steps"); steps && steps->is_array())
        for (const auto& s : steps->get_array()) {
            // Entries that are not objects, and steps whose brief is blank, are passed over
            // without an error. Only what is left counts towards the limits of one and five below.
            if (!s.is_object())
                continue;
            CampaignStep step{trimmed(textField(s.get_object(), "brief")), 0};
            // A negative delay, or one that is not a whole number, becomes 0 days.
            if (const auto* d = s.get_object().if_contains("delay_days"))
                step.delayDays = std::max<std::int64_t>(0, wholeNumber(*d).value_or(0));
            if (!step.brief.empty())
                made.steps.push_back(std::move(step));
        }
    if (made.steps.empty())
        return replyDetail(c.res, 422, "Add at least one step with a brief");
    if (made.steps.size() > 5)
        return replyDetail(c.res, 422, "A campaign has at most five steps");
    const std::string key = c.req.get_header_value("Idempotency-Key");
    std::lock_guard lock(c.app.mu);
    NetworkState* n = network(c);
    if (!n)
        return;
    CampaignBook& book = n->campaigns;
    // The lookup and the later store happen under one lock, so two sends with the same key cannot
    // both create. The repeat is answered with 200 and the first campaign's id, without comparing
    // the bodies, and uses up no campaign number.
    if (!key.empty())
        if (const auto it = book.createdByKey.find(key); it != book.createdByKey.end())
            return replyJson(c.res, 200, json::object{{"id", it->second}});
    made.id = "cmp" + std::to_string(book.nextCampaign++);
    if (!key.empty())
        book.createdByKey[key] = made.id;
    // Stored as a copy, because the reply below still reads made.id. Growing the vector may move
    // the campaigns, so no pointer to one may be held across this line.
    book.campaigns.push_back(made);
    replyJson(c.res, 201, json::object{{"id", made.id}});
}

// The campaign of the path's id in the signed-in account (404 set when missing).
struct Found {
    // Either both pointers are set or the reply already is: the handlers need to test only
    // campaign, and return when it is null. Both lead into the account's record and last no longer
    // than the lock.
    NetworkState* network = nullptr;
    Campaign* campaign = nullptr;
};

// Expects the caller to hold the lock already; taking it here would release it before the result
// is used.
Found find(Ctx& c)
{
    Found f;
    f.network = network(c);
    if (!f.network)
        return f;
    f.campaign = campaignById(f.network->campaigns, c.params.at(0));
    if (!f.campaign)
        replyDetail(c.res, 404, "No such campaign");
    return f;
}

void getCampaign(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Found f = find(c);
    if (f.campaign)
        replyJson(c.res, 200, recordOf(*f.network, *f.campaign));
}

std::vector<std::string> wordsOf(const std::string& text)
{
    static const std::set<std::string> kSkip{"and",    "the",    "who", "with", "from", "that", "last", "year",
                                             "talked", "people", "all", "for",  "my",   "in",   "i",    "to"};
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise never be stored. "Founders and VPs
    // in Berlin" gives founder, vp, berlin: "and" and "in" are on the skip list.
    for (const char ch : lower(text) + ' ') {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            word += ch;
            continue;
        }
        // Single letters are dropped. The skip list is checked before the plural "s" is removed.
        if (word.size() >= 2 && !kSkip.count(word)) {
            // "founders" finds a founder, "VPs" a VP.
            if (word.size() > 2 && word.back() == 's')
                word.pop_back();
            words.push_back(word);
        }
        word.clear();
    }
    return words;
}

bool matches(const json::object& contact, const std::vector<std::string>& words)
{
    std::string hay;
    // Each field is put in with a space before it, so words of neighbouring fields do not run
    // together.
    for (const char* key : {"title", "company", "city", "country", "seniority_label", "summary"})
        hay += ' ' + lower(textField(contact, key));
    // One matching word is enough. Longer words may match inside another ("engineer" finds
    // "Engineering"), but two-letter ones must stand between spaces, or "vp" and the like would
    // turn up by chance. Without words nothing matches, so a question made only of skipped words
    // adds nobody.
    for (const auto& w : words)
        if (w.size() > 2 ? hay.find(w) != std::string::npos : hay.find(' ' + w + ' ') != std::string::npos)
            return true;
    return false;
}

void addPeople(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string question = trimmed(textField(*body, "question"));
    if (question.empty())
        return replyDetail(c.res, 422, "Say whom to add");
    std::lock_guard lock(c.app.mu);
    Found f = find(c);
    if (!f.campaign)
        return;
    Campaign& campaign = *f.campaign;
    // An active campaign has to be paused first. The people added then stay "queued" until the
    // next launch writes their messages.
    if (campaign.status != "draft" && campaign.status != "paused")
        return replyDetail(c.res, 409, "People can be added to a draft or a paused campaign only");
    const auto words = wordsOf(question);
    std::int64_t added = 0;
    json::array skipped;
    for (const auto& item : f.network->contacts) {
        if (!item.is_object() || !matches(item.get_object(), words))
            continue;
        const json::object& contact = item.get_object();
        const std::string id = textField(contact, "id");
        // An enrollment counts whatever its state, so somebody who was skipped or is done is not
        // enrolled again. As the list is searched anew for each contact, it also catches a second
        // record with the same id in this request.
        const bool enrolled = std::any_of(campaign.enrollments.begin(), campaign.enrollments.end(),
                                          [&](const Enrollment& e) { return e.contactId == id; });
        // Only people who matched the question are reported as skipped. When both reasons hold,
        // being enrolled already is the one given.
        if (enrolled || optedOut(&contact)) {
            skipped.push_back(
                json::object{{"name", textField(contact, "name")},
                             {"why", enrolled ? "already in the campaign" : "asked not to be contacted"}});
            continue;
        }
        // Starts with the defaults: state "queued", step 0, nothing sent. No message is written
        // here.
        Enrollment e;
        e.id = "enr" + std::to_string(f.network->campaigns.nextEnrollment++);
        e.contactId = id;
        campaign.enrollments.push_back(std::move(e));
        ++added;
    }
    replyJson(c.res, 200, json::object{{"added", added}, {"skipped", skipped}});
}

void preview(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Found f = find(c);
    if (!f.campaign)
        return;
    json::array previews;
    for (const auto& e : f.campaign->enrollments) {
        const auto* contact = contactById(*f.network, e.contactId);
        if (!contact)
            continue;
        json::object p{{"to", textField(*contact, "name")}};
        // With the writer down the people are still listed, only without a text.
        if (!f.network->campaigns.writerDown) {
            // A scratch enrollment takes the draft, so a preview changes nothing in the campaign.
            // Being at step 0 with no rewrites, it shows the first step's message even for
            // somebody further along.
            Enrollment draft;
            write(*f.campaign, draft, contact);
            p["text"] = draft.draftText;
            if (!draft.draftNote.empty())
                p["note"] = draft.draftNote;
        }
        previews.push_back(std::move(p));
        // Three are enough for a preview; people whose record is gone were passed over and do not
        // count towards them.
        if (previews.size() == 3)
            break;
    }
    replyJson(c.res, 200, json::object{{"previews", previews}});
}

// Writes the due message of everyone waiting to start; in auto mode it goes out in the next window.
void writeDue(NetworkState& n, Campaign& campaign)
{
    for (auto& e : campaign.enrollments) {
        // Only "queued" people are touched. Resuming a paused campaign therefore keeps the
        // messages already written and the steps already reached.
        if (e.state != "queued")
            continue;
        const json::object* contact = contactById(n, e.contactId);
        if (!contact) {
            e.state = "failed";
            e.lastError = "The person's record is gone";
            continue;
        }
        // Checked again here, as the person may have opted out between being added and the launch.
        // It must come before write, so that no message is composed for them.
        if (optedOut(contact)) {
            e.state = "opted_out";
            continue;
        }
        write(campaign, e, contact);
        // In auto mode nobody has to decide, so the message skips the review queue; the other two
        // modes wait for the user.
        e.state = campaign.mode == "auto" ? "approved" : "review";
    }
}

void launch(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Found f = find(c);
    if (!f.campaign)
        return;
    Campaign& campaign = *f.campaign;
    if (campaign.status != "draft" && campaign.status != "paused")
        return replyDetail(c.res, 409, "Only a draft or a paused campaign can be launched");
    // Tested before the status changes, so a refused launch leaves the campaign as it was.
    if (campaign.enrollments.empty())
        return replyDetail(c.res, 409, "Add people before launching");
    // This alone brings messages written before a pause back into the review queue, since waiting
    // looks at the campaign's status. writeDue then adds those of the people still queued.
    campaign.status = "active";
    writeDue(*f.network, campaign);
    replyJson(c.res, 200, json::object{});
}

void setStatus(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string action = textField(*body, "action");
    std::lock_guard lock(c.app.mu);
    Found f = find(c);
    if (!f.campaign)
        return;
    Campaign& campaign = *f.campaign;
    // A pause changes only the campaign's status. The enrollments keep their states, so a later
    // launch carries on from there, and meanwhile their messages are hidden from the queue.
    if (action == "pause") {
        if (campaign.status != "active")
            return replyDetail(c.res, 409, "Only an active campaign can be paused");
        campaign.status = "paused";
    } else if (action == "cancel") {
        // A draft, active or paused campaign can be cancelled, but not twice. There is no way back
        // through the user's routes: launch and addPeople both refuse a cancelled campaign.
        if (campaign.status == "cancelled")
            return replyDetail(c.res, 409, "The campaign is already cancelled");
        campaign.status = "cancelled";
        // People whose sequence has already ended keep how it ended, so "done" or "replied" is not
        // lost.
        for (auto& e : campaign.enrollments)
            if (!finished(e.state))
                e.state = "cancelled";
    } else {
        return replyDetail(c.res, 422, "\"action\" must be \"pause\" or \"cancel\"");
    }
    replyJson(c.res, 200, json::object{});
}

// The one rule for what the user still has to act on. The queue, the decisions and the overview's
// count all use it, so what is listed, what can be decided and what is counted agree.
bool waiting(const Campaign& campaign, const Enrollment& e)
{
    return campaign.status == "active" && (e.state == "review" || e.state == "ready");
}

void reviewQueue(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    NetworkState* n = network(c);
    if (!n)
        return;
    json::array queue;
    for (const auto& campaign : n->campaigns.campaigns)
        for (const auto& e : campaign.enrollments) {
            // Goes by campaign and then by enrollment, in stored order; nothing is sorted by time.
            if (!waiting(campaign, e))
                continue;
            json::object draft{{"kind", e.draftKind}, {"text", e.draftText}};
            if (!e.draftNote.empty())
                draft["note"] = e.draftNote;
            json::object item{{"enrollment_id", e.id}};
            // A message whose person's record is gone stays in the queue, only without "contact".
            if (const auto* contact = contactById(*n, e.contactId))
                item["contact"] = *contact;
            item["campaign"] = campaign.name;
            item["draft"] = std::move(draft);
            item["state"] = e.state;
            item["mode"] = campaign.mode;
            queue.push_back(std::move(item));
        }
    replyJson(c.res, 200, queue);
}

void decide(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const std::string decision = textField(*body, "decision");
    // Used by "edit" alone; the other decisions ignore it.
    const std::string text = trimmed(textField(*body, "text"));
    std::lock_guard lock(c.app.mu);
    NetworkState* n = network(c);
    if (!n)
        return;
    Campaign* campaign = nullptr;
    Enrollment* e = nullptr;
    // The path names an enrollment, not a campaign, so all campaigns are searched. The search does
    // not stop at a match: should a test have stored one id twice, the last one counts.
    for (auto& candidate : n->campaigns.campaigns)
        for (auto& enrollment : candidate.enrollments)
            if (enrollment.id == c.params.at(0)) {
                campaign = &candidate;
                e = &enrollment;
            }
    const json::object* contact = e ? contactById(*n, e->contactId) : nullptr;
    // Nothing goes to a person who asked not to be contacted, whatever the queue showed.
    if (e && (e->state == "opted_out" || optedOut(contact))) {
        // Ends the person's unfinished enrollments in every campaign, not just this one. The test
        // stands before the waiting check, so the user learns the real reason instead of a plain
        // 404.
        endEnrollmentsOf(*n, e->contactId);
        return replyDetail(c.res, 409, "They asked not to be contacted, so nothing was sent");
    }
    // The campaign pointer is set together with e, so once e is known to be set both can be
    // followed. A paused or cancelled campaign's message ends here as well.
    if (!e || !waiting(*campaign, *e))
        return replyDetail(c.res, 404, "That message is no longer waiting");
    const bool ready = e->state == "ready";
    if (decision == "approve" || decision == "edit") {
        // Approving again would change nothing, and an edit would alter a text the user may
        // already have copied and sent.
        if (ready)
            return replyDetail(c.res, 409, "That message is already approved; mark it sent once it is");
        if (decision == "edit") {
            if (text.empty())
                return replyDetail(c.res, 422, "An edited message needs its text");
            e->draftText = text;
        }
        // In manual mode approving sends nothing: the reply hands over the text and, when known,
        // the profile address, and the count stays put until "sent". For a one-step campaign,
        // "approve" in copilot mode gives sent 1 and "done" at once; in manual mode it gives
        // "ready" and sent 0, and "sent" then completes it.
        if (campaign->mode == "manual") {
            e->state = "ready";
            json::object reply{{"state", "ready"}, {"text", e->draftText}};
            if (contact && !textField(*contact, "profile_url").empty())
                reply["profile_url"] = textField(*contact, "profile_url");
            return replyJson(c.res, 200, reply);
        }
        advance(*campaign, *e);
        return replyJson(c.res, 200, json::object{});
    }
    if (decision == "sent") {
        // Without this, a message could be counted as sent before anybody approved it.
        if (!ready)
            return replyDetail(c.res, 409, "Approve the message before marking it sent");
        advance(*campaign, *e);
        return replyJson(c.res, 200, json::object{});
    }
    if (decision == "rewrite") {
        // Refused before anything changes, so the draft that is waiting stays as it was.
        if (n->campaigns.writerDown)
            return replyDetail(c.res, 503, "The writer is not available right now");
        // Raised before write, which picks the greeting by this count: the first rewrite turns
        // "Hi" into "Hello". An edited text is replaced as well.
        ++e->rewrites;
        write(*campaign, *e, contact);
        // A message that was already "ready" has a new text now, so it needs approving again.
        e->state = "review";
        return replyJson(c.res, 200, json::object{});
    }
    if (decision == "skip") {
        // Ends the whole sequence for this person, not just the current step: "skipped" is one of
        // the finished states, and step and sent stay as they are.
        e->state = "skipped";
        e->draftText.clear();
        return replyJson(c.res, 200, json::object{});
    }
    // Reached with nothing changed, as each known decision returns above.
    replyDetail(c.res, 422, "Unknown decision \"" + decision + "\"");
}

// POST /__dev/campaigns: replaces the account's campaigns with the ones given (enrollments name
// their contact by "contact_id"), and sets whether the writer is down.
void setCampaigns(Ctx& c)
{
    auto body = bodyObject(c.req, c.res);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = targetAccount(c, *body);
    if (!a)
        return;
    CampaignBook& book = a->network.campaigns;
    // A request without this field leaves the writer as it was, so a test can replace the
    // campaigns alone or switch the writer alone.
    if (const auto* down = body->if_contains("writer_down"); down && down->is_bool())
        book.writerDown = down->get_bool();
    if (const auto* list = body->if_contains("campaigns"); list && list->is_array()) {
        // Only a given array clears the old campaigns; an empty one removes them all. The id
        // counters are not reset, so generated ids go on from the last number used.
        book.campaigns.clear();
        for (const auto& item : list->get_array()) {
            if (!item.is_object())
                continue;
            const json::object& o = item.get_object();
            Campaign campaign;
            campaign.id = textField(o, "id");
            if (campaign.id.empty())
                campaign.id = "cmp" + std::to_string(book.nextCampaign++);
            campaign.name = textField(o, "name");
            campaign.goal = textField(o, "goal");
            // An empty mode or status keeps the defaults, "copilot" and "draft". Other texts are
            // stored unchecked, which lets a test set up states the user's routes would not
            // create.
            if (const auto mode = textField(o, "mode"); !mode.empty())
                campaign.mode = mode;
            if (const auto status = textField(o, "status"); !status.empty())
                campaign.status = status;
            // A limit that is not a whole number keeps the default of 25.
            if (const auto* v = o.if_contains("daily_limit"))
                campaign.dailyLimit = wholeNumber(*v).value_or(campaign.dailyLimit);
            if (const auto* v = o.if_contains("interested"))
                campaign.interested = wholeNumber(*v).value_or(0);
            // Looser than createCampaign: blank briefs, negative delays and more than five steps
            // are all kept. The steps have to be read before the enrollments, because write below
            // looks up the brief of the person's step.
            if (const auto* steps = o.if_contains("steps"); steps && steps->is_array())
                for (const auto& s : steps->get_array())
                    if (s.is_object())
                        campaign.steps.push_back({textField(s.get_object(), "brief"),
                                                  s.get_object().if_contains("delay_days")
                                                      ? wholeNumber(s.get_object().at("delay_days")).value_or(0)
                                                      : 0});
            if (const auto* people = o.if_contains("enrollments"); people && people->is_array())
                for (const auto& p : people->get_array()) {
                    if (!p.is_object())
                        continue;
                    const json::object& po = p.get_object();
                    Enrollment e;
                    e.id = textField(po, "id");
                    if (e.id.empty())
                        e.id = "enr" + std::to_string(book.nextEnrollment++);
                    e.contactId = textField(po, "contact_id");
                    if (const auto state = textField(po, "state"); !state.empty())
                        e.state = state;
                    if (const auto* v = po.if_contains("sent"))
                        e.sent = wholeNumber(*v).value_or(0);
                    // Negative numbers are raised to 0 before the cast, as -1 would turn into an
                    // enormous step. A step past the end is allowed and makes write use its stock
                    // sentence.
                    if (const auto* v = po.if_contains("step"))
                        e.step = std::size_t(std::max<std::int64_t>(0, wholeNumber(*v).value_or(0)));
                    // A reply object without a summary still sets an empty text here, so the
                    // person counts as having replied.
                    if (const auto* reply = po.if_contains("reply"); reply && reply->is_object())
                        e.replySummary = textField(reply->get_object(), "summary");
                    if (const auto* err = po.if_contains("last_error"); err && err->is_string())
                        e.lastError = std::string(err->get_string());
                    // The states shown in the queue need a message, so one is written unless the
                    // test brings its own. It has to come before the "draft" block, which replaces
                    // kind, text and note together; a field missing there does not keep the
                    // written value.
                    if (e.state == "review" || e.state == "ready")
                        write(campaign, e, contactById(a->network, e.contactId));
                    if (const auto* draft = po.if_contains("draft"); draft && draft->is_object()) {
                        const json::object& d = draft->get_object();
                        e.draftKind = textField(d, "kind");
                        e.draftText = textField(d, "text");
                        e.draftNote = textField(d, "note");
                    }
                    campaign.enrollments.push_back(std::move(e));
                }
            book.campaigns.push_back(std::move(campaign));
        }
    }
    replyJson(c.res, 200, json::object{{"ok", true}});
}

}  // namespace

void endEnrollmentsOf(NetworkState& network, const std::string& contactId)
{
    // Enrollments whose record is gone all have an empty contact id. Without this return, one such
    // call would end every one of them, though they belong to different people.
    if (contactId.empty())
        return;
    for (auto& campaign : network.campaigns.campaigns)
        for (auto& e : campaign.enrollments)
            if (e.contactId == contactId && !finished(e.state)) {
                // Clearing the draft goes with the new state: waiting no longer holds, so the
                // message leaves the queue, and no text is left behind. The step and the count of
                // messages sent stay as a record of what went out.
                e.state = "opted_out";
                e.draftText.clear();
                e.draftNote.clear();
                e.draftKind.clear();
            }
}

// Expects the caller to hold the lock. An active campaign with two messages in "review", one
// "ready" and one "approved" adds 3; a paused one adds 0, however many are written.
int reviewWaiting(const NetworkState& network)
{
    int n = 0;
    for (const auto& campaign : network.campaigns.campaigns)
        for (const auto& e : campaign.enrollments)
            n += waiting(campaign, e) ? 1 : 0;
    return n;
}

void addNetworkCampaignRoutes(Router& r)
{
    r.add("GET", "/api/network/campaigns", listCampaigns);
    r.add("POST", "/api/network/campaigns", createCampaign);
    r.add("GET", "/api/network/campaigns/{}", getCampaign);
    r.add("POST", "/api/network/campaigns/{}/people", addPeople);
    r.add("POST", "/api/network/campaigns/{}/preview", preview);
    r.add("POST", "/api/network/campaigns/{}/launch", launch);
    r.add("POST", "/api/network/campaigns/{}/status", setStatus);
    r.add("GET", "/api/network/review", reviewQueue);
    // The id here is an enrollment's, the "enrollment_id" the queue sends, while the campaign
    // routes above take a campaign's id. Both reach their handler as c.params.at(0).
    r.add("POST", "/api/network/review/{}", decide);
}

void addNetworkCampaignDevRoutes(Router& dev)
{
    dev.add("POST", "/__dev/campaigns", setCampaigns);
}

}  // namespace devserver
