/*
 * Tests how a `ChatMessage` folds the events of a reply stream into its fields. Tables state
 * events as short texts: `makeEvent` turns each into an `SseEvent`, `applyAll` feeds them in order
 * and collects the redraw answers, and `render` turns chosen fields back into text for one
 * comparison with the expected string. The clock is pinned to `kStart` before every test and moved
 * only by the tests, so times can be stated as exact offsets. Further tests cover size limits,
 * malformed events, replayed history, and the agreement between copying, moving and parsed text
 * deltas.
 */
#include "api/clock.h"
#include "api/content_limits.h"
#include "api/json_read.h"
#include "models/chat_message.h"
#include "test_registry.h"

#include <QTest>

namespace {

// The fixed moment at which every test's clock starts. Times are rendered relative to it, so the
// date itself never shows in an expectation.
const QDateTime kStart(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);

// "type {json}" is one event; "+ms" moves the pinned clock on.
SseEvent makeEvent(const QString& spec)
{
    // Only the first space separates the type from the JSON, so the JSON may contain spaces of its
    // own. A spec without one, such as "end", leaves the event's data as it was constructed.
    SseEvent e;
    const qsizetype space = spec.indexOf(u' ');
    e.type = space < 0 ? spec : spec.left(space);
    if (space >= 0)
        e.data = JsonRead::parse(spec.mid(space + 1)).as_object();
    return e;
}

// Serialised compactly and in the order in which the keys were inserted, so expected strings also
// fix the order of the keys, not just their values.
QString json(const boost::json::value& v)
{
    return QString::fromStdString(boost::json::serialize(v));
}

QString opt(const std::optional<QString>& v)
{
    return v ? *v : QStringLiteral("<none>");
}

QString offset(const std::optional<QDateTime>& t)
{
    return t ? QStringLiteral("+%1").arg(kStart.msecsTo(*t)) : QStringLiteral("<none>");
}

// An empty list gives an empty string, which is why some expectations have nothing between their
// separators.
template <typename List, typename F>
QString joined(const List& list, F f)
{
    QStringList parts;
    for (const auto& item : list)
        parts << f(item);
    return parts.join(u" | ");
}

// One field of the message as text, so that a table row can state what it expects.
QString render(const ChatMessage& m, const QString& field)
{
    if (field == u"text")
        return m.text;
    if (field == u"streamedChars")
        return QString::number(m.streamedChars);
    if (field == u"streaming")
        return m.streaming ? QStringLiteral("streaming") : QStringLiteral("ended");
    if (field == u"ack")
        return opt(m.ack);
    if (field == u"runId")
        return opt(m.runId);
    if (field == u"status")
        return opt(m.status);
    if (field == u"error")
        return opt(m.error);
    if (field == u"reasoning")
        return m.reasoning;
    if (field == u"reasoningEnd")
        return offset(m.reasoningEnd);
    // Computed at the moment of rendering. While reasoning has not ended the value depends on the
    // clock, so clock steps after the last event count too.
    if (field == u"reasoningSeconds")
        return QString::number(m.reasoningSeconds());
    if (field == u"revision")
        return QString::number(m.revision);
    if (field == u"links")
        return m.links.join(u" | ");
    if (field == u"notes")
        return m.actionNotes.join(u" | ");
    if (field == u"cuts")
        return m.cuts.join(u" | ");
    if (field == u"actions")
        return joined(m.clientActions, [](const ClientAction& a) { return a.action + json(a.args); });
    if (field == u"steps") {
        // A step reads tool/label/detail/state, then its start. For example "web/B/d/failed 2.5s
        // at +2000 from +1000" is a failed step that ran from 1000 to 2000 ms on the pinned clock,
        // while the 2.5 s is the duration the event itself reported. A running step has neither a
        // result nor an end.
        return joined(m.steps, [](const StepItem& s) {
            QString state = QStringLiteral("running");
            if (s.done) {
                state = s.ok ? QStringLiteral("ok") : QStringLiteral("failed");
                if (s.elapsedSeconds)
                    state += QStringLiteral(" %1s").arg(*s.elapsedSeconds);
                state += QStringLiteral(" at ") + offset(s.finishedAt);
            }
            return s.tool + u'/' + s.label + u'/' + s.detail + u'/' + state + QStringLiteral(" from ") +
                   offset(s.startedAt);
        });
    }
    if (field == u"todos")
        return json(m.todos);
    if (field == u"followups")
        return joined(m.followups, [](const Followup& f) { return f.label + u'>' + f.prompt; });
    if (field == u"cards") {
        // A card reads id:kind:payload, with " dead" added when it is no longer live, so a card
        // that lost that state by mistake would fail its row.
        return joined(m.cards, [](const CardData& c) {
            return opt(c.id) + u':' + c.kind + u':' + json(c.payload.get()) + (c.live ? "" : " dead");
        });
    }
    if (field == u"connectCards")
        return joined(m.connectCards, [](const ConnectCard& c) { return c.app + u',' + c.url + u',' + c.reason; });
    if (field == u"scheduled")
        return joined(m.scheduled, [](const boost::json::object& o) { return json(o); });
    if (field == u"inputRequests")
        return joined(m.inputRequests, [](const boost::json::object& o) { return json(o); });
    if (field == u"sentinel")
        return joined(m.sentinelFlags, [](const boost::json::object& o) { return json(o); });
    if (field == u"takeover")
        return m.takeover ? json(*m.takeover) : QStringLiteral("<none>");
    // The done and failed flags follow even when there are no steps, so an expectation for an
    // untouched message begins with the space of " done=0 failed=0".
    if (field == u"browser") {
        return joined(m.browserSteps,
                      [](const BrowserStep& s) {
                          return QString::number(s.step) + u'@' + opt(s.url) + u'@' + s.summary + u'@' +
                                 opt(s.screenshotUrl);
                      }) +
               QStringLiteral(" done=%1 failed=%2").arg(int(m.browserDone)).arg(int(m.browserFailed));
    }
    // Flattens the whole approval: first the run, the taint flag and the allowed decisions, then
    // after "::" each request with the target, description and scopes matched to it. An approval
    // without requests therefore ends right after "::".
    if (field == u"approval") {
        if (!m.approval)
            return QStringLiteral("<none>");
        const Approval& a = *m.approval;
        return QStringLiteral("run=%1 tainted=%2 decisions=%3 :: ")
                   .arg(a.runId)
                   .arg(int(a.tainted))
                   .arg(a.allowedDecisions.join(u',')) +
               joined(a.actionRequests, [](const ActionRequest& r) {
                   return r.name + json(r.args) + QStringLiteral(" target=") + opt(r.target) +
                          QStringLiteral(" desc=") + r.description + QStringLiteral(" scopes=") +
                          joined(r.scopes, [](const GrantScope& g) { return g.scope + u':' + g.label; });
               });
    }
    // A misspelt field name in a table gives a text that no row expects, so the row fails instead
    // of passing unnoticed.
    return QStringLiteral("unknown field ") + field;
}

QString renderAll(const ChatMessage& m, const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields)
        out << render(m, f);
    return out.join(u" ; ");
}

// Applies each event (or clock step) and gives the redraw answers as "1"/"0".
QString applyAll(ChatMessage& m, const QStringList& events)
{
    // Clock steps add no digit. Four events with three "+1000" entries between them give "1111",
    // so the string lines up with the events alone and not with the whole list.
    QString redraws;
    for (const QString& spec : events) {
        if (spec.startsWith(u'+')) {
            Clock::advance(spec.mid(1).toLongLong());
            continue;
        }
        redraws += m.apply(makeEvent(spec)) ? u'1' : u'0';
    }
    return redraws;
}

}  // namespace

class ChatMessageTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::set(kStart); }
    // Runs after a failed test as well, so the pinned clock does not leak into tests that come
    // later in the same process.
    void cleanup() { Clock::reset(); }

    void constructors();
    void fold_data();
    void fold();
    void malformedStopsAtKey_data();
    void malformedStopsAtKey();
    void consumingApplyMatchesCopyingApply();
    void textDeltasFoldAsTheirObjects();
    void tokenBytesDecodeLikeQt_data();
    void tokenBytesDecodeLikeQt();
    void touchInvalidatesBlankText();
    void historyUiSkipsWhatItCannotApply();
    void boundsCutWithANote_data();
    void boundsCutWithANote();
    void stepEndFindsStepsAddedFromOutside();
};

// A user's message is complete at once and has no creation time here, while an assistant's starts
// empty, streaming, and stamped from the pinned clock. The revision starts at 0, which later tests
// use as the base for counting changes.
void ChatMessageTest::constructors()
{
    const auto u = ChatMessage::user(QStringLiteral("hello"));
    QCOMPARE(u->role, Role::User);
    QCOMPARE(u->text, QStringLiteral("hello"));
    QVERIFY(!u->streaming);
    QVERIFY(!u->createdAt);
    const auto a = ChatMessage::assistant();
    QCOMPARE(a->role, Role::Assistant);
    QVERIFY(a->text.isEmpty());
    QVERIFY(a->streaming);
    QCOMPARE(a->createdAt, kStart);
    QVERIFY(!a->runId && !a->status && !a->approval && !a->takeover && !a->reasoningStart);
    QCOMPARE(a->revision, quint64(0));
}

// Each row gives events, the expected redraw digits, the fields to render, and their joined text.
// The first row shows the counting: "hé" is two UTF-16 units and the emoji two more, so
// `streamedChars` is 4, and the two tokens without content still raise the revision to 4.
void ChatMessageTest::fold_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("redraws");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("expected");

    // Text, acknowledgement, run id.
    QTest::newRow("tokens count utf16 units")
        << QStringList{R"(token {"content":"hé"})", R"(token {"content":"😀"})", "token {}", "token {\"content\":null}"}
        << "1111" << QStringList{"text", "streamedChars", "revision"} << "hé😀 ; 4 ; 4";
    // The single space that arrives counts as text already, so the later acknowledgement is
    // ignored although the event still asks for a redraw. The stored text is trimmed at both ends.
    QTest::newRow("ack trimmed, ignored after text")
        << QStringList{R"(ack {"text":"  On it \n"})", R"(token {"content":" "})", R"(ack {"text":"later"})"}
        << "111" << QStringList{"ack", "text"} << "On it ;  ";
    QTest::newRow("ack without text clears it")
        << QStringList{R"(ack {"text":"x"})", "ack {}"} << "11" << QStringList{"ack"} << "<none>";
    // Storing the run id changes nothing visible, so the answer is "0" and the revision stays as
    // it was.
    QTest::newRow("metadata asks no redraw")
        << QStringList{R"(metadata {"run_id":"r1"})"} << "0" << QStringList{"runId", "revision"} << "r1 ; 0";
    // The second event has no run id, and that clears the stored one; it is not kept from before.
    QTest::newRow("metadata without run id")
        << QStringList{R"(metadata {"run_id":"r1"})", "metadata {}"} << "00" << QStringList{"runId"} << "<none>";
    // Types are matched with their exact case, so "Token" is as unknown as "background" and adds
    // no text.
    QTest::newRow("other types change nothing")
        << QStringList{R"(category {"id":"x"})", "background {}", R"(Token {"content":"x"})", "message {}"}
        << "0000" << QStringList{"text", "revision"} << " ; 0";
    // The reset empties the text but not the count of streamed characters, which stays at the 3 of
    // "abc".
    QTest::newRow("content reset")
        << QStringList{R"(token {"content":"abc"})", "content_reset"} << "11"
        << QStringList{"text", "streamedChars"} << " ; 3";

    // Client actions.
    QTest::newRow("links deduplicated, other schemes noted")
        << QStringList{R"(client_action {"action":"open_url","args":{"url":"https://a.com/x"}})",
                       R"(client_action {"action":"open_url","args":{"url":"https://a.com/x"}})",
                       R"(client_action {"action":"open_url","args":{"url":"HTTPS://b.com/"}})",
                       R"(client_action {"action":"open_url","args":{"url":"ftp://c.org/f"}})",
                       R"(client_action {"action":"open_url"})"}
        << "11111" << QStringList{"links", "notes"}
        << "https://a.com/x ; Opened b.com | Opened c.org | Opened a link";
    // Everything before the "@" is user info, so the real host is evil.example. Such an address is
    // not offered as a link, and the note names the host that would really be opened.
    QTest::newRow("address with user info is a note, not a link")
        << QStringList{R"(client_action {"action":"open_url","args":{"url":"https://accounts.example.com@evil.example/x"}})"}
        << "1" << QStringList{"links", "notes"} << " ; Opened evil.example";
    // Without a name there is nothing to carry out, so the event leaves no action, no link and no
    // new revision, even though it has an address.
    QTest::newRow("action without name is dropped")
        << QStringList{R"(client_action {"args":{"url":"https://a.com"},"id":"c1"})"} << "0"
        << QStringList{"actions", "links", "revision"} << " ;  ; 0";
    // Both actions are kept for the caller, the unknown one too. The notes are made readable from
    // the raw names: "q3_report" becomes "Q3 Report", and "launch_rocket" becomes "launch rocket"
    // in the note that it could not be done.
    QTest::newRow("every action kept in order")
        << QStringList{R"(client_action {"action":"navigate","args":{"to":"WORK","id":"q3_report"}})",
                       R"(client_action {"action":"launch_rocket"})"}
        << "11" << QStringList{"actions", "notes"}
        << R"(navigate{"to":"WORK","id":"q3_report"} | launch_rocket{} ; Opened WORK → Q3 Report | Couldn't do launch rocket)";

    // Steps.
    QTest::newRow("ends finish the latest running step first")
        << QStringList{R"(step {"tool":"web","event":"tool_start","label":"A"})", "+1000",
                       R"(step {"tool":"web","event":"tool_start","label":"B","detail":"d"})", "+1000",
                       R"(step {"tool":"web","event":"tool_end","ok":false,"elapsed_s":2.5})", "+1000",
                       R"(step {"tool":"web","label":"ignored"})"}
        << "1111" << QStringList{"steps"}
        << "web/A//ok at +3000 from +0 | web/B/d/failed 2.5s at +2000 from +1000";
    // Each end goes to the latest step of its own tool that is still running. At +1000 "web"
    // finishes C, not A; at +2000 "mail" finishes B; at +3000 "web" reaches back to A. The end at
    // +4000 finds nothing running and adds D as a finished step, and only then is the label of an
    // end event used.
    QTest::newRow("interleaved tools each finish their own latest step")
        << QStringList{R"(step {"tool":"web","event":"tool_start","label":"A"})",
                       R"(step {"tool":"mail","event":"tool_start","label":"B"})",
                       R"(step {"tool":"web","event":"tool_start","label":"C"})", "+1000", R"(step {"tool":"web"})",
                       "+1000", R"(step {"tool":"mail"})", "+1000", R"(step {"tool":"web"})", "+1000",
                       R"(step {"tool":"web","label":"D"})"}
        << "1111111" << QStringList{"steps"}
        << "web/A//ok at +3000 from +0 | mail/B//ok at +2000 from +0 | web/C//ok at +1000 from +0 | "
           "web/D//ok at +4000 from +4000";
    // The added step starts and ends at the same moment, counts as ok because nothing says
    // otherwise, and takes the tool's name where the event has no label.
    QTest::newRow("end without start adds a finished step")
        << QStringList{R"(step {"tool":"mail","event":"tool_end","elapsed_s":1})", R"(step {"tool":"cal","label":"Booked"})"}
        << "11" << QStringList{"steps"} << "mail/mail//ok 1s at +0 from +0 | cal/Booked//ok at +0 from +0";
    // The unmatched end of "mail" is recorded as a step of its own instead of closing the "web"
    // step, which shows the default label of a start.
    QTest::newRow("end of another tool leaves the step running")
        << QStringList{R"(step {"tool":"web","event":"tool_start"})", R"(step {"tool":"mail"})"} << "11"
        << QStringList{"steps"} << "web/Working on it//running from +0 | mail/mail//ok at +0 from +0";
    // Only the exact text "tool_start" starts a step. "TOOL_START" is therefore read as an end,
    // and since both events fall back to the tool name "tool", it finishes the step that the first
    // one began.
    QTest::newRow("defaults of a start")
        << QStringList{R"(step {"event":"tool_start"})", R"(step {"event":"TOOL_START"})"} << "11"
        << QStringList{"steps"} << "tool/Working on it//ok at +0 from +0";

    // Replacing lists.
    QTest::newRow("todos replaced")
        << QStringList{R"(todos {"items":[1,2]})", R"(todos {"items":[{"t":"x"}]})"} << "11"
        << QStringList{"todos"} << R"([{"t":"x"}])";
    QTest::newRow("todos without items empty")
        << QStringList{R"(todos {"items":[1]})", "todos {}"} << "11" << QStringList{"todos"} << "[]";
    QTest::newRow("followups replaced")
        << QStringList{R"(followups {"questions":[{"label":"a","prompt":"b"}]})",
                       R"(followups {"questions":[{"label":"c","prompt":"d"},{"label":"e","prompt":"f"}]})"}
        << "11" << QStringList{"followups"} << "c>d | e>f";
    // The new list replaces the old one entirely, and entries that are not objects are dropped
    // without an error.
    QTest::newRow("sentinel keeps objects only")
        << QStringList{R"(sentinel {"flags":[{"old":1}]})", R"(sentinel {"flags":[{"a":1},"x",2,null,{"b":2}]})"}
        << "11" << QStringList{"sentinel"} << R"({"a":1} | {"b":2})";
    // Nothing of the first takeover is kept: the url and reason it had become null. Values are
    // stored as they came, so the id stays the number 2, while the unknown key "extra" is dropped
    // and "cleared" starts out false.
    QTest::newRow("takeover replaced, absent keys null")
        << QStringList{R"(browser_takeover {"session_id":"s1","url":"https://x","reason":"login"})",
                       R"(browser_takeover {"session_id":2,"extra":true})"}
        << "11" << QStringList{"takeover"}
        << R"({"session_id":2,"url":null,"reason":null,"task_id":null,"screenshot_url":null,"cleared":false})";

    // Cards.
    QTest::newRow("card id 7 and \"7\" replace in place")
        << QStringList{R"(card {"id":7,"kind":"chart","payload":{"v":1}})", R"(card {"payload":{"n":0}})",
                       R"(card {"id":"7","payload":{"id":"zzz","v":2}})"}
        << "111" << QStringList{"cards"}
        << R"(7:summary:{"id":"7","v":2} | <none>:summary:{"n":0})";
    // Without an id there is nothing to match an earlier card by, so each such card is added. In
    // the row above, by contrast, the number 7 and the text "7" are one id, and the second card
    // takes the first one's place ahead of the card between them.
    QTest::newRow("cards without id append")
        << QStringList{"card {}", R"(card {"kind":"table"})"} << "11" << QStringList{"cards"}
        << "<none>:summary:{} | <none>:table:{}";

    // Appending lists.
    QTest::newRow("connect cards")
        << QStringList{R"(connect_card {"app":"Gmail"})", R"(connect_card {"app":"Slack","url":"https://s","reason":"r"})"}
        << "11" << QStringList{"connectCards"} << "Gmail,, | Slack,https://s,r";
    // The event's type serves only as a fallback: the task says "goal" itself and keeps it, while
    // the reminder has no type and gets one.
    QTest::newRow("scheduled items, data type wins")
        << QStringList{R"(task {"title":"x","type":"goal"})", R"(reminder {"at":"9:00"})"} << "11"
        << QStringList{"scheduled"} << R"({"type":"goal","title":"x"} | {"type":"reminder","at":"9:00"})";
    // A fixed set of keys is kept. The missing title becomes null, "extra" is dropped, and the
    // request starts out unanswered.
    QTest::newRow("input requests raw")
        << QStringList{R"(input_required {"task_id":5,"question":"Which?","extra":1})"} << "1"
        << QStringList{"inputRequests"} << R"({"task_id":5,"title":null,"question":"Which?","answered":false})";

    // Browser.
    QTest::newRow("browser step numbers")
        << QStringList{R"(browser_step {"url":"https://a","screenshot_url":"s.png"})", R"(browser_step {"step":5})",
                       "browser_step {}", R"(browser_step {"step":2.9,"summary":"typed"})"}
        << "1111" << QStringList{"browser"}
        << "1@https://a@@s.png | 5@<none>@@<none> | 3@<none>@@<none> | 2@<none>@typed@<none> done=0 failed=0";
    // A step without a number takes its place in the list, here 1. In the row above the third step
    // becomes 3 although a step 5 came before it, and 2.9 is cut down to 2.
    QTest::newRow("browser done and failure")
        << QStringList{"browser_step {}", R"(browser_done {"ok":false})"} << "11" << QStringList{"browser"}
        << "1@<none>@@<none> done=1 failed=1";
    // The text "false" is not the boolean, and a step that comes after the end puts the work back
    // to running, so after these four events both flags read 0.
    QTest::newRow("only literal false fails, a step reopens")
        << QStringList{R"(browser_done {"ok":false})", R"(browser_done {"ok":"false"})", "browser_human_check",
                       "browser_step {}"}
        << "1111" << QStringList{"browser"} << "1@<none>@@<none> done=0 failed=0";
    // The end of the run also closes browser work that was never reported as done. The next row
    // shows that this needs at least one step: without any the flag stays 0.
    QTest::newRow("result closes browser work when steps exist")
        << QStringList{"browser_step {}", "result {}"} << "11" << QStringList{"browser"}
        << "1@<none>@@<none> done=1 failed=0";
    QTest::newRow("result without browser steps")
        << QStringList{"result {}"} << "1" << QStringList{"browser"} << " done=0 failed=0";

    // Approval.
    QTest::newRow("three requests, one option")
        << QStringList{R"(metadata {"run_id":"r9"})",
                       R"(approval_required {"action_requests":[{"name":"send_email","args":{"to":"bob"}},{"name":"b"},{"name":"c"}],)"
                       R"("grant_options":[{"target":7,"description":"Sends mail","scopes":[{"scope":"always","label":"Always"},{"scope":"thread"},"junk"]}],)"
                       R"("review_configs":[],"tainted":"yes"})"}
        << "01" << QStringList{"approval"}
        << R"(run=r9 tainted=0 decisions=approve,reject :: send_email{"to":"bob"} target=7 desc=Sends mail scopes=always:Always | thread:thread | )"
           R"(b{} target=<none> desc= scopes= | c{} target=<none> desc= scopes=)";
    // The second approval takes the place of the first, so request "a" is gone. Only the first
    // review config gives the decisions, the grant option "x" is no object and is passed over, and
    // the run is empty because no metadata came before.
    QTest::newRow("decisions from the first review config, replaces")
        << QStringList{R"(approval_required {"action_requests":[{"name":"a"}]})",
                       R"(approval_required {"review_configs":[{"allowed_decisions":["approve","edit"]},{}],"tainted":true,"grant_options":["x"]})"}
        << "11" << QStringList{"approval"} << "run= tainted=1 decisions=approve,edit :: ";
    // An empty list would leave the user with nothing to choose, so it is treated like a missing
    // one and gives approve and reject.
    QTest::newRow("empty decisions keep the defaults")
        << QStringList{R"(approval_required {"review_configs":[{"allowed_decisions":[]}]})"} << "1"
        << QStringList{"approval"} << "run= tainted=0 decisions=approve,reject :: ";

    // End of the run.
    QTest::newRow("result keeps streamed text")
        << QStringList{R"(metadata {"run_id":"r1"})", R"(token {"content":"Hi"})",
                       R"(result {"status":"done","final_text":"Other","run_id":"r2"})"}
        << "011" << QStringList{"text", "status", "streaming", "runId"} << "Hi ; done ; ended ; r2";
    // Text made only of white space does not count as an answer, so the final text replaces it.
    // Without a run id of its own the result keeps the earlier one, but a missing status leaves
    // the status unset.
    QTest::newRow("result fills blank text")
        << QStringList{R"(metadata {"run_id":"r1"})", R"(token {"content":" \n\t"})", R"(result {"final_text":"Answer"})"}
        << "011" << QStringList{"text", "status", "runId"} << "Answer ; <none> ; r1";
    QTest::newRow("result with empty final text")
        << QStringList{R"(result {"final_text":""})"} << "1" << QStringList{"text", "streaming"} << " ; ended";
    // Each result sets the status afresh, so one without a status removes what the earlier one
    // gave.
    QTest::newRow("result drops an earlier status")
        << QStringList{R"(result {"status":"done"})", "result {}"} << "11" << QStringList{"status"} << "<none>";
    // A status that a result has already set survives a later error; the message is stored beside
    // it.
    QTest::newRow("error after result done keeps done")
        << QStringList{R"(result {"status":"done"})", R"(error {"message":"boom","code":"E1"})"} << "11"
        << QStringList{"status", "error", "streaming"} << "done ; boom ; ended";
    // Here the result left no status, so the error sets "error". The text shown falls back from
    // the message to the code, and in the next row, where both are missing, to the plain word
    // "error".
    QTest::newRow("error after result without status")
        << QStringList{"result {}", R"(error {"code":"E42"})"} << "11" << QStringList{"status", "error"}
        << "error ; E42";
    QTest::newRow("error without message or code")
        << QStringList{"error {}"} << "1" << QStringList{"status", "error", "streaming"} << "error ; error ; ended";
    QTest::newRow("end") << QStringList{"end"} << "1" << QStringList{"streaming"} << "ended";
    // An ended message does not refuse events: late text is still added, and streaming is not
    // switched on again.
    QTest::newRow("events after the end still fold")
        << QStringList{"end", R"(token {"content":"late"})"} << "11" << QStringList{"text", "streaming"}
        << "late ; ended";

    // Reasoning timing against the pinned clock.
    QTest::newRow("blank token does not end reasoning")
        << QStringList{R"(reasoning {"content":"hm"})", "+1000", R"(token {"content":" \n"})", "+1500",
                       R"(token {"content":"Hi"})", "+5000", R"(reasoning {"content":"…"})"}
        << "1111" << QStringList{"reasoning", "reasoningEnd", "reasoningSeconds"} << "hm… ; +2500 ; 3";
    // Seconds are rounded to the nearest whole, so 1499 ms still gives 1. In the row above the
    // blank token at +1000 leaves reasoning open and "Hi" ends it at +2500, which gives 3; the
    // reasoning that comes later adds its text without moving that end.
    QTest::newRow("counts to now while reasoning")
        << QStringList{"reasoning {}", "+1499"} << "1" << QStringList{"reasoningEnd", "reasoningSeconds"}
        << "<none> ; 1";
    QTest::newRow("half a second rounds up")
        << QStringList{"reasoning {}", "+500"} << "1" << QStringList{"reasoningSeconds"} << "1";
    // The end is fixed at the result, +4000, so the 9000 ms that pass afterwards do not count.
    QTest::newRow("result ends reasoning")
        << QStringList{"reasoning {}", "+4000", "result {}", "+9000"} << "11"
        << QStringList{"reasoningEnd", "reasoningSeconds"} << "+4000 ; 4";
    // What ends reasoning is the answer as a whole being non-blank, not the new piece. The last
    // token is empty, but "Hi" is already there, so reasoning ends at +2000.
    QTest::newRow("text before reasoning ends it at the next token")
        << QStringList{R"(token {"content":"Hi"})", "reasoning {}", "+2000", "token {}"} << "111"
        << QStringList{"reasoningEnd"} << "+2000";
    // The start stays at the first event: ending at +2000 gives 2 seconds, where a restart at the
    // second event would give 1.
    QTest::newRow("later reasoning keeps the start")
        << QStringList{"reasoning {}", "+1000", "reasoning {}", "+1000", R"(token {"content":"x"})"} << "111"
        << QStringList{"reasoningSeconds"} << "2";
    QTest::newRow("no reasoning") << QStringList{R"(token {"content":"x"})", "+3000", "result {}"} << "11"
                                  << QStringList{"reasoningEnd", "reasoningSeconds"} << "<none> ; 0";
    // clang-format on
}

void ChatMessageTest::fold()
{
    QFETCH(QStringList, events);
    QFETCH(QString, redraws);
    QFETCH(QStringList, fields);
    QFETCH(QString, expected);
    auto m = ChatMessage::assistant();
    QCOMPARE(applyAll(*m, events), redraws);
    QCOMPARE(renderAll(*m, fields), expected);
}

void ChatMessageTest::boundsCutWithANote_data()
{
    // clang-format off
    QTest::addColumn<int>("limit");  // lowered text length, part and step count
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("expected");

    // The limit of 10 leaves room for "90" from the second token, and the third is dropped whole.
    // `streamedChars` counts what arrived, 8 + 5 + 3 = 16, and the note is added once although
    // text was cut twice.
    QTest::newRow("answer past its length")
        << 10 << QStringList{R"(token {"content":"12345678"})", R"(token {"content":"90abc"})", R"(token {"content":"def"})"}
        << QStringList{"text", "streamedChars", "cuts"}
        << "1234567890 ; 16 ; The rest of the answer was left out: it ran past 10 characters.";
    // After "abcd" one unit is free, but the emoji needs two. Half of it would be broken text, so
    // the cut moves back to 4, and the "x" behind it is not pulled forward into the gap.
    QTest::newRow("a surrogate pair is never split")
        << 5 << QStringList{R"(token {"content":"abcd😀x"})"} << QStringList{"text"} << "abcd";
    QTest::newRow("final text past the length")
        << 4 << QStringList{R"(result {"final_text":"abcdefgh"})"} << QStringList{"text", "cuts"}
        << "abcd ; The rest of the answer was left out: it ran past 4 characters.";
    QTest::newRow("reasoning past its length")
        << 3 << QStringList{R"(reasoning {"content":"thinking"})"} << QStringList{"reasoning", "cuts"}
        << "thi ; The rest of the reasoning was left out: it ran past 3 characters.";
    // With a limit of 2, card "a" and the first unnamed card fit, and the other two are left out
    // under a single note. The last event replaces "a" in place and does not add to the count, so
    // it works even when the list is full.
    QTest::newRow("cards past the count, one note; replacing still works")
        << 2 << QStringList{R"(card {"id":"a","payload":{"v":1}})", "card {}", "card {}", "card {}",
                            R"(card {"id":"a","payload":{"v":2}})"}
        << QStringList{"cards", "cuts"}
        << R"(a:summary:{"v":2,"id":"a"} | <none>:summary:{} ; Further cards were left out: a reply keeps at most 2.)";
    // Step "c" would be the third and is left out. The end of "a" only finishes a step that is
    // already there, so the limit does not stop it and no step is left running.
    QTest::newRow("steps past the count")
        << 2 << QStringList{R"(step {"tool":"a","event":"tool_start"})", R"(step {"tool":"b"})", R"(step {"tool":"c"})",
                            R"(step {"tool":"a"})"}
        << QStringList{"steps", "cuts"}
        << "a/Working on it//ok at +0 from +0 | b/b//ok at +0 from +0 ; Further steps were left out: a reply keeps at most 2.";
    // Links and notes are counted apart, so with a limit of 1 one of each is kept, and each kind
    // that overflows adds its own note.
    QTest::newRow("links and notes past the count")
        << 1 << QStringList{R"(client_action {"action":"open_url","args":{"url":"https://a.com/"}})",
                            R"(client_action {"action":"open_url","args":{"url":"https://b.com/"}})",
                            R"(client_action {"action":"x"})", R"(client_action {"action":"y"})"}
        << QStringList{"links", "notes", "cuts"}
        << "https://a.com/ ; Couldn't do x ; Further links were left out: a reply keeps at most 1. | "
           "Further action notes were left out: a reply keeps at most 1.";
    // clang-format on
}

void ChatMessageTest::boundsCutWithANote()
{
    QFETCH(int, limit);
    QFETCH(QStringList, events);
    QFETCH(QStringList, fields);
    QFETCH(QString, expected);
    const ContentLimits saved = ContentLimits::current();
    ContentLimits::current().replyTextChars = limit;
    ContentLimits::current().replyParts = limit;
    ContentLimits::current().replySteps = limit;
    auto m = ChatMessage::assistant();
    applyAll(*m, events);
    // The limits are shared by the whole process, and QCOMPARE leaves the function when it fails.
    // They are therefore restored before the comparison, or one failing row would lower the limits
    // for every later test.
    ContentLimits::current() = saved;
    QCOMPARE(renderAll(*m, fields), expected);
}

void ChatMessageTest::stepEndFindsStepsAddedFromOutside()
{
    // A history puts steps in directly; an end that comes later still finds the running one, and
    // an event too long to read stands in the reply as a note and a redraw.
    auto m = ChatMessage::assistant();
    m->apply(makeEvent(R"(step {"tool":"web","event":"tool_start","label":"live"})"));
    m->steps.emplace_back(QStringLiteral("old"), QStringLiteral("web"), QString(), true);
    m->steps.emplace_back(QStringLiteral("restored"), QStringLiteral("web"));
    m->apply(makeEvent(R"(step {"tool":"web"})"));
    QCOMPARE(
        render(*m, QStringLiteral("steps")),
        QStringLiteral("web/live//running from +0 | web/old//ok at <none> from +0 | web/restored//ok at +0 from +0"));
    // Emptying the list from outside must not leave `apply` pointing at a step that is gone: the
    // next end finds nothing running and adds a step of its own.
    m->steps.clear();
    m->apply(makeEvent(R"(step {"tool":"web"})"));
    QCOMPARE(m->steps.size(), size_t(1));

    // Such an event carries only the number of bytes that were cut. The note counts 1024 * 1024
    // bytes as one MB, so this size reads as 20.0 MB.
    SseEvent skipped;
    skipped.cutBytes = 20 * 1024 * 1024;
    const quint64 before = m->revision;
    QVERIFY(m->apply(skipped));
    QCOMPARE(m->revision, before + 1);
    QCOMPARE(
        m->cuts,
        QStringList{"A part of this reply was left out: it was 20.0 MB, more than the 16.0 MB one event may hold."});
}

// Each row applies good events, then one with a value of the wrong type. `key` is the name the
// error must give, and `expected` shows how far the event got before it stopped, so the rows also
// fix the order in which an event's keys are read.
void ChatMessageTest::malformedStopsAtKey_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("expected");  // earlier changes, and those before the bad key, stay

    const QStringList text{R"(token {"content":"a"})"};
    QTest::newRow("token content") << text << R"(token {"content":5})" << "content" << QStringList{"text"} << "a";
    QTest::newRow("reasoning content") << QStringList{} << R"(reasoning {"content":[]})" << "content"
                                       << QStringList{"reasoning", "reasoningSeconds"} << " ; 0";
    QTest::newRow("ack text") << QStringList{} << R"(ack {"text":1})" << "text" << QStringList{"ack"} << "<none>";
    QTest::newRow("metadata run id") << QStringList{R"(metadata {"run_id":"r1"})"} << R"(metadata {"run_id":1})"
                                     << "run_id" << QStringList{"runId"} << "r1";
    // Streaming ends before the status is read, so a malformed result still stops the message from
    // looking as if it were running.
    QTest::newRow("result status after streaming ended")
        << text << R"(result {"status":1})" << "status" << QStringList{"streaming", "status"} << "ended ; <none>";
    // The status is read before the final text, so "done" stays although the text behind it is
    // refused.
    QTest::newRow("result final text") << QStringList{} << R"(result {"status":"done","final_text":{}})"
                                       << "final_text" << QStringList{"status", "text"} << "done ; ";
    QTest::newRow("error message after status set")
        << QStringList{} << R"(error {"message":[1]})" << "message" << QStringList{"streaming", "status", "error"}
        << "ended ; error ; <none>";
    // The new list is read to its end before it replaces the old one. The good entry "c" in front
    // of the bad one is therefore not kept, and "a" stays.
    QTest::newRow("followup without prompt")
        << QStringList{R"(followups {"questions":[{"label":"a","prompt":"b"}]})"}
        << R"(followups {"questions":[{"label":"c","prompt":"d"},{"label":"x"}]})" << "prompt"
        << QStringList{"followups"} << "a>b";
    // An entry of the wrong type has no key of its own, so the error names the list that holds it.
    QTest::newRow("followup not an object") << QStringList{} << R"(followups {"questions":["x"]})" << "questions"
                                            << QStringList{"followups"} << "";
    QTest::newRow("connect card without app") << QStringList{} << R"(connect_card {"url":"u"})" << "app"
                                              << QStringList{"connectCards"} << "";
    // The earlier card with the same id is left untouched, since the replacement is read
    // completely before it is put in place.
    QTest::newRow("card payload list") << QStringList{R"(card {"id":1})"} << R"(card {"id":1,"payload":[]})"
                                       << "payload" << QStringList{"cards"} << R"(1:summary:{"id":"1"})";
    QTest::newRow("card kind number") << QStringList{} << R"(card {"kind":3})" << "kind" << QStringList{"cards"}
                                      << "";
    QTest::newRow("step tool number") << QStringList{} << R"(step {"tool":1})" << "tool" << QStringList{"steps"}
                                      << "";
    // The step is closed before its result is read, so after the error it stands as finished and
    // ok instead of running on.
    QTest::newRow("step end ok text, step already finished")
        << QStringList{R"(step {"tool":"web","event":"tool_start","label":"A"})"} << R"(step {"tool":"web","ok":"yes"})"
        << "ok" << QStringList{"steps"} << "web/A//ok at +0 from +0";
    QTest::newRow("request not an object") << QStringList{} << R"(approval_required {"action_requests":[1]})"
                                           << "action_requests" << QStringList{"approval"} << "<none>";
    // An approval is swapped in only when it has been read as a whole. The earlier one stays here,
    // and rows without an earlier one end with none, never with a half-filled approval.
    QTest::newRow("request without name")
        << QStringList{R"(approval_required {})"} << R"(approval_required {"action_requests":[{"args":{}}]})"
        << "name" << QStringList{"approval"} << "run= tainted=0 decisions=approve,reject :: ";
    QTest::newRow("grant options text") << QStringList{} << R"(approval_required {"grant_options":"x"})"
                                        << "grant_options" << QStringList{"approval"} << "<none>";
    QTest::newRow("decision not a text")
        << QStringList{} << R"(approval_required {"review_configs":[{"allowed_decisions":["approve",2]}]})"
        << "allowed_decisions" << QStringList{"approval"} << "<none>";
    QTest::newRow("option scopes not a list")
        << QStringList{} << R"(approval_required {"action_requests":[{"name":"a"}],"grant_options":[{"scopes":{}}]})"
        << "scopes" << QStringList{"approval"} << "<none>";
    // The bad id stops the event before the action is stored, so neither the action nor a note
    // about it is left behind.
    QTest::newRow("client action id number")
        << QStringList{} << R"(client_action {"action":"copy_text","id":3})" << "id"
        << QStringList{"actions", "notes"} << " ; ";
    QTest::newRow("client action args list") << QStringList{} << R"(client_action {"action":"x","args":[]})"
                                             << "args" << QStringList{"actions"} << "";
    // A number written as text is refused, not converted, and no step is added.
    QTest::newRow("browser step number text") << QStringList{} << R"(browser_step {"step":"2"})" << "step"
                                              << QStringList{"browser"} << " done=0 failed=0";
    QTest::newRow("todos items object") << QStringList{R"(todos {"items":[1]})"} << R"(todos {"items":{}})"
                                        << "items" << QStringList{"todos"} << "[1]";
    QTest::newRow("sentinel flags object") << QStringList{} << R"(sentinel {"flags":{}})" << "flags"
                                           << QStringList{"sentinel"} << "";
    // clang-format on
}

void ChatMessageTest::malformedStopsAtKey()
{
    QFETCH(QStringList, before);
    QFETCH(QString, bad);
    QFETCH(QString, key);
    QFETCH(QStringList, fields);
    QFETCH(QString, expected);
    auto m = ChatMessage::assistant();
    applyAll(*m, before);
    // Taken after the good events, so that the check at the end measures the malformed event
    // alone.
    const quint64 revision = m->revision;
    try {
        m->apply(makeEvent(bad));
        QFAIL("no error");
    } catch (const MalformedJson& e) {
        QCOMPARE(QString::fromStdString(e.key()), key);
    }
    QCOMPARE(renderAll(*m, fields), expected);
    // This holds for each row, including those whose fields are just as before, such as a token
    // whose content is the number 5.
    QVERIFY(m->revision > revision);  // a partial change still redraws
}

// `apply` takes an event either to copy from or to consume. Both forms get the same nested
// payloads, lists and requests, the kinds of data worth moving, and must end in equal messages.
void ChatMessageTest::consumingApplyMatchesCopyingApply()
{
    const QStringList specs{
        R"(card {"id":"c","kind":"table","payload":{"rows":[[1,2],[3,4]]}})",
        R"(card {"id":"c","payload":{"rows":[]}})",
        R"(todos {"items":[{"text":"a","done":false}]})",
        R"(goal {"title":"Ship","due":"2024-06-01"})",
        R"(sentinel {"flags":[{"kind":"pii"}]})",
        R"(approval_required {"action_requests":[{"name":"a","args":{"x":[1]}}]})",
    };
    const QStringList fields{"cards", "todos", "scheduled", "sentinel", "approval"};
    auto copied = ChatMessage::assistant();
    auto moved = ChatMessage::assistant();
    for (const QString& spec : specs) {
        // A const event can only be copied from. Its data is compared before and after, since a
        // form that moved the payload out by mistake would leave the caller's event emptied.
        const SseEvent kept = makeEvent(spec);
        const QString before = json(kept.data);
        copied->apply(kept);
        QCOMPARE(json(kept.data), before);  // the copying form leaves the event as it was
        moved->apply(makeEvent(spec));
    }
    QCOMPARE(renderAll(*moved, fields), renderAll(*copied, fields));
}

void ChatMessageTest::textDeltasFoldAsTheirObjects()
{
    // Text deltas come from the parser without an object: folded (by copy and by move) they
    // change the message exactly as the object the stream sent does.
    const QByteArray stream = "data: {\"type\":\"token\",\"content\":\"  \"}\n\n"
                              "event: reasoning\ndata: {\"content\":\"think \\\"a\\\"\\n\"}\n\n"
                              "data: {\"type\":\"reasoning\",\"content\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}\n\n"
                              "event: token\ndata: {\"content\":\"\\t\xe6\x9d\xb1\\\\\"}\n\n"
                              "data: {\"type\":\"token\",\"content\":\"x\\ud83d\\ude00\",\"id\":1}\n\n"
                              "data: {\"type\":\"token\",\"content\":\"\xf0\x9f\x98\x80 end\"}\n\n";
    SseParser parser;
    std::vector<SseEvent> events;
    parser.feedUtf8(stream, events);
    // Six events come out of the six blocks, whether the type stands in an "event:" line or inside
    // the JSON. Only the fifth block has a further key, "id", beside type and content.
    QCOMPARE(events.size(), size_t(6));
    const auto copied = ChatMessage::assistant();
    const auto moved = ChatMessage::assistant();
    const auto objects = ChatMessage::assistant();
    int deltas = 0;
    for (SseEvent& e : events) {
        // Counted before the event is consumed below. Five of the six are deltas and the other
        // comes as an object, so the comparison covers both ways in.
        deltas += e.content ? 1 : 0;
        SseEvent asObject;
        asObject.type = e.type;
        asObject.data = e.json();
        // The object form and the copying call must come first, because the consuming call on the
        // next line leaves the event's content unspecified.
        QCOMPARE(copied->apply(e), objects->apply(asObject));
        QVERIFY(moved->apply(std::move(e)));
        Clock::advance(1000);
    }
    QCOMPARE(deltas, 5);
    for (const auto& m : {copied, moved}) {
        QCOMPARE(m->text, objects->text);
        QCOMPARE(m->reasoning, objects->reasoning);
        QCOMPARE(m->streamedChars, objects->streamedChars);
        QCOMPARE(m->revision, objects->revision);
        QCOMPARE(offset(m->reasoningStart), offset(objects->reasoningStart));
        QCOMPARE(offset(m->reasoningEnd), offset(objects->reasoningEnd));
    }
    QCOMPARE(objects->text, QString::fromUtf8("  \t\xe6\x9d\xb1\\x\xf0\x9f\x98\x80\xf0\x9f\x98\x80 end"));
    // With one second per event, the blank token comes at 0 and reasoning starts at +1000. The
    // fourth event, at +3000, brings the first visible text and so ends it.
    QCOMPARE(objects->reasoningEnd, kStart.addMSecs(3000));
}

void ChatMessageTest::tokenBytesDecodeLikeQt_data()
{
    // clang-format off
    // Parsed JSON texts are always well-formed; an event built in code may not be, and then the
    // answer must read exactly as Qt's own decoding would. A letter after a \x escape goes into a
    // literal of its own: it would otherwise count as one more hex digit of the escape.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii run") << QByteArray("plain ascii text, longer than a word");
    QTest::newRow("mixed") << QByteArray("caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80 end");
    // The first and last code points that take two, three and four bytes in UTF-8, where a wrong
    // bound in a decoder would show.
    QTest::newRow("edges of ranges") << QByteArray("\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf");
    // From here on the bytes are not valid UTF-8: cut off in the middle of a character, encoded
    // longer than needed, or outside what may be encoded. The number and places of the replacement
    // characters have to agree with Qt.
    QTest::newRow("truncated") << QByteArray("ab\xe6\x9d");
    QTest::newRow("overlong") << QByteArray("a\xc0\xaf" "b");
    QTest::newRow("surrogate") << QByteArray("a\xed\xa0\x80" "b");
    QTest::newRow("above U+10FFFF") << QByteArray("a\xf4\x90\x80\x80" "b");
    QTest::newRow("stray continuation") << QByteArray("a\x80\xbf" "b");
    // clang-format on
}

void ChatMessageTest::tokenBytesDecodeLikeQt()
{
    QFETCH(QByteArray, bytes);
    auto m = ChatMessage::assistant();
    // Some text is put in first, so that the bytes are decoded onto the end of an existing answer
    // and not into an empty one.
    m->apply(makeEvent(QStringLiteral(R"(token {"content":"> "})")));
    SseEvent e{QStringLiteral("token"), {}};
    // The bytes go in with their explicit length and bypass the JSON parser, which would refuse
    // the malformed rows.
    e.data["content"] = boost::json::string_view(bytes.constData(), size_t(bytes.size()));
    m->apply(e);
    const QString expected = QStringLiteral("> ") + QString::fromUtf8(bytes);
    QCOMPARE(m->text, expected);
    // Counts the UTF-16 units after decoding, replacement characters and the two units of the
    // prefix included, and not the bytes that came in.
    QCOMPARE(m->streamedChars, expected.size());
}

void ChatMessageTest::touchInvalidatesBlankText()
{
    // The answer was blank when last looked at; a caller then replaces it with text of the same
    // length and says so: the next token must see the text as non-blank.
    auto m = ChatMessage::assistant();
    applyAll(*m, {"reasoning {}", R"(token {"content":"     "})", "+1000"});
    QVERIFY(!m->reasoningEnd);
    // "ab   " has five characters like the blanks it replaces, so the change cannot be noticed
    // from the length. Code that writes `text` directly has to call `touch()`, or the message may
    // go on treating the answer as blank.
    m->text = QStringLiteral("ab   ");
    m->touch();
    // The token brings no text itself; it only makes the message look again. It finds the answer
    // non-blank and ends reasoning at the current +1000.
    applyAll(*m, {"token {}"});
    QCOMPARE(offset(m->reasoningEnd), QStringLiteral("+1000"));

    // After content_reset the answer is blank again, so the final text fills it.
    auto r = ChatMessage::assistant();
    // "draft" made the answer non-blank and the reset must undo that. If it did not, the single
    // space would pass for an answer and "Final" would be ignored.
    applyAll(*r, {R"(token {"content":"draft"})", "content_reset", R"(token {"content":" "})",
                  R"(result {"final_text":"Final"})"});
    QCOMPARE(r->text, QStringLiteral("Final"));
}

// Unlike `apply`, replaying a history does not throw. Entries that are no objects, have no usable
// type or carry malformed content are skipped, and the ones behind them still count: the card and
// the step stand after the bad entries.
void ChatMessageTest::historyUiSkipsWhatItCannotApply()
{
    auto m = ChatMessage::assistant();
    const auto ui = JsonRead::parse(QStringLiteral(
        R"([1, "token", null, {"content":"no type"}, {"type":null,"content":"null type"},
            {"type":"token","content":"Hi"}, {"type":"token","content":7}, {"type":7},
            {"type":"card","id":1,"kind":"chart"}, {"type":"step","tool":"web","event":"tool_start"}])"));
    m->applyHistoryUi(ui.as_array());
    QCOMPARE(m->text, QStringLiteral("Hi"));
    QCOMPARE(render(*m, QStringLiteral("cards")), QStringLiteral(R"(1:chart:{"id":"1"})"));
    QCOMPARE(m->steps.size(), size_t(1));
    // The replay counts as one change, however many entries it applied, here a token, a card and a
    // step.
    QCOMPARE(m->revision, quint64(1));
}

LUMAQ_TEST(ChatMessageTest)
#include "tst_chat_message.moc"
