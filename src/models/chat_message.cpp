#include "models/chat_message.h"

#include "api/clock.h"
#include "api/content_limits.h"
#include "api/json_read.h"
#include "api/web_address.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

using boost::json::array;
using boost::json::object;
using boost::json::value;

StepItem::StepItem(QString label_, QString tool_, QString detail_, bool done_)
    : tool(std::move(tool_)), detail(std::move(detail_)), label(std::move(label_)), done(done_), startedAt(Clock::now())
{
}

ChatMessage::ChatMessage(Key, Role r) : role(r) {}

std::shared_ptr<ChatMessage> ChatMessage::user(const QString& t)
{
    auto m = std::make_shared<ChatMessage>(Key{}, Role::User);
    m->text = t;
    m->streaming = false;
    return m;
}

std::shared_ptr<ChatMessage> ChatMessage::assistant()
{
    auto m = std::make_shared<ChatMessage>(Key{}, Role::Assistant);
    m->streaming = true;
    m->createdAt = Clock::now();
    return m;
}

void ChatMessage::touch()
{
    m_blankPrefix = 0;  // the text may have been replaced
    ++revision;
}

qint64 ChatMessage::reasoningSeconds() const
{
    if (!reasoningStart)
        return 0;
    const qint64 ms = reasoningStart->msecsTo(reasoningEnd ? *reasoningEnd : Clock::now());
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
}

bool ChatMessage::textIsBlank()
{
    if (m_blankPrefix > text.size())
        m_blankPrefix = 0;
    const QChar* d = text.constData();
    const qsizetype n = text.size();
    while (m_blankPrefix < n && d[m_blankPrefix].isSpace())
        ++m_blankPrefix;
    return m_blankPrefix == n;
}

namespace {

QString megabytes(qsizetype bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

}  // namespace

bool ChatMessage::apply(const SseEvent& event)
{
    if (event.cutBytes > 0) {
        addCut(QStringLiteral("A part of this reply was left out: it was %1, more than the %2 one event may hold.")
                   .arg(megabytes(event.cutBytes), megabytes(ContentLimits::current().eventBytes)));
        ++revision;
        return true;
    }
    if (event.content)
        return foldDelta(event.type, *event.content);
    return foldCounted(event.type, event.data, nullptr);
}

bool ChatMessage::apply(SseEvent&& event)
{
    if (event.cutBytes > 0 || event.content)
        return apply(std::as_const(event));
    return foldCounted(event.type, event.data, &event.data);
}

void ChatMessage::addCut(const QString& note)
{
    // A full answer brings the same note again with every further event; the one kept last is
    // then the very same text, recognised without comparing it.
    if (!cuts.isEmpty() && cuts.constLast().constData() == note.constData() && cuts.constLast().size() == note.size())
        return;
    if (!cuts.contains(note))
        cuts.append(note);
}

namespace {

// UTF-16 units of a UTF-8 text, counted without decoding it. Well-formed text only (what a JSON
// text holds); anything else is counted by Qt's decoder, which replaces bad sequences.
qsizetype utf16Units(std::string_view utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    qsizetype units = 0;
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: they are eight units.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (!(word & 0x8080808080808080ull)) {
                units += 8;
                i += 8;
                continue;
            }
        }
        const unsigned c = p[i];
        size_t len = 1;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4;
        else if (c >= 0x80)
            return QString::fromUtf8(utf8.data(), qsizetype(n)).size();
        if (len > 1) {
            if (i + len > n)
                return QString::fromUtf8(utf8.data(), qsizetype(n)).size();
            const unsigned c1 = p[i + 1];
            const unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
            const unsigned hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
            bool ok = c1 >= lo && c1 <= hi;
            for (size_t k = 2; k < len; ++k)
                ok = ok && (p[i + k] & 0xC0) == 0x80;
            if (!ok)
                return QString::fromUtf8(utf8.data(), qsizetype(n)).size();
        }
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

}  // namespace

qsizetype ChatMessage::appendBounded(QString& target, std::string_view utf8, const char* what)
{
    const qsizetype limit = ContentLimits::current().replyTextChars;
    const auto noteCut = [&] {
        // A full answer meets its bound again on every further event: the note is made once per
        // kind of text and bound, not each time.
        thread_local const char* notedWhat = nullptr;
        thread_local qsizetype notedLimit = -1;
        thread_local QString note;
        if (what != notedWhat || limit != notedLimit) {
            note = QStringLiteral("The rest of the %1 was left out: it ran past %2 characters.")
                       .arg(QLatin1String(what), QLocale(QLocale::English).toString(limit));
            notedWhat = what;
            notedLimit = limit;
        }
        addCut(note);
    };
    if (target.size() >= limit) {
        // Already full: the rest is counted as received and left out.
        if (!utf8.empty())
            noteCut();
        return utf16Units(utf8);
    }
    const qsizetype received = JsonRead::appendUtf8(target, utf8);
    if (target.size() > limit) {
        qsizetype keep = limit;
        if (target.at(keep - 1).isHighSurrogate())
            --keep;
        target.truncate(keep);
        noteCut();
    }
    return received;
}

bool ChatMessage::roomFor(qsizetype size, int limit, const char* what)
{
    if (size < limit)
        return true;
    addCut(QStringLiteral("Further %1 were left out: a reply keeps at most %2.")
               .arg(QLatin1String(what), QLocale(QLocale::English).toString(limit)));
    return false;
}

StepItem* ChatMessage::runningStep(const QString& tool)
{
    if (m_indexedSteps != steps.size()) {
        // `steps` was changed from outside (a history, a test): index it afresh.
        m_running.clear();
        for (size_t i = 0; i < steps.size(); ++i)
            if (!steps[i].done)
                m_running[steps[i].tool].push_back(i);
        m_indexedSteps = steps.size();
    }
    const auto it = m_running.find(tool);
    if (it == m_running.end())
        return nullptr;
    auto& started = it.value();
    // Entries whose step was finished or changed from outside are dropped as they come up.
    while (!started.empty()) {
        const size_t i = started.back();
        if (i < steps.size() && !steps[i].done && steps[i].tool == tool)
            return &steps[i];
        started.pop_back();
    }
    m_running.erase(it);
    return nullptr;
}

bool ChatMessage::foldCounted(const QString& type, const object& data, object* owned)
{
    bool redraw = false;
    try {
        redraw = fold(type, data, owned);
    } catch (...) {
        ++revision;  // what changed before the bad key stays changed
        throw;
    }
    if (redraw)
        ++revision;
    return redraw;
}

void ChatMessage::applyHistoryUi(const array& ui)
{
    for (const value& item : ui) {
        if (!item.is_object())
            continue;
        const object& data = item.get_object();
        const auto type = JsonRead::optAsText(data, "type");
        if (!type)
            continue;
        try {
            fold(*type, data, nullptr);
        } catch (const MalformedJson&) {
            // A malformed entry keeps what it changed before its bad key; the rest still replay.
        }
    }
    ++revision;
}

namespace {

enum class Kind {
    Other,
    Metadata,
    Token,
    Ack,
    Reasoning,
    ClientActionEvent,
    ContentReset,
    Step,
    Todos,
    Followups,
    Card,
    ConnectCardEvent,
    Scheduled,
    InputRequired,
    BrowserStepEvent,
    BrowserDone,
    BrowserHumanCheck,
    BrowserTakeover,
    ApprovalRequired,
    Sentinel,
    Result,
    Error,
    End,
};

Kind kindOf(const QString& type)
{
    struct Entry {
        QStringView name;
        Kind kind;
    };
    static constexpr Entry table[] = {
        {u"token", Kind::Token},
        {u"reasoning", Kind::Reasoning},
        {u"step", Kind::Step},
        {u"card", Kind::Card},
        {u"metadata", Kind::Metadata},
        {u"ack", Kind::Ack},
        {u"client_action", Kind::ClientActionEvent},
        {u"content_reset", Kind::ContentReset},
        {u"todos", Kind::Todos},
        {u"followups", Kind::Followups},
        {u"connect_card", Kind::ConnectCardEvent},
        {u"task", Kind::Scheduled},
        {u"goal", Kind::Scheduled},
        {u"watch", Kind::Scheduled},
        {u"reminder", Kind::Scheduled},
        {u"input_required", Kind::InputRequired},
        {u"browser_step", Kind::BrowserStepEvent},
        {u"browser_done", Kind::BrowserDone},
        {u"browser_human_check", Kind::BrowserHumanCheck},
        {u"browser_takeover", Kind::BrowserTakeover},
        {u"approval_required", Kind::ApprovalRequired},
        {u"sentinel", Kind::Sentinel},
        {u"result", Kind::Result},
        {u"error", Kind::Error},
        {u"end", Kind::End},
    };
    const QStringView t(type);
    for (const Entry& e : table) {
        // Compared inline: this runs for every event, "token" first.
        if (e.name.size() == t.size() && std::equal(t.begin(), t.end(), e.name.begin()))
            return e.kind;
    }
    return Kind::Other;
}

// Stores a part of the event in target by assignment, which lands it in the target's storage:
// a consumed event gives up its strings and containers when the storages match and is copied
// otherwise; a borrowed one is always copied.
template <typename T>
void keep(T& target, const T& part, bool owned)
{
    if (owned)
        target = std::move(const_cast<T&>(part));
    else
        target = part;
}

// Copies the listed keys of data as they came (null when absent) and appends `flag`: false.
object pickRaw(const object& data, std::initializer_list<std::string_view> keys, std::string_view flag)
{
    object out;
    out.reserve(keys.size() + 1);
    for (std::string_view k : keys) {
        const auto it = data.find(k);
        out.emplace(k, it == data.end() ? value() : it->value());
    }
    out.emplace(flag, false);
    return out;
}

// Only these exact prefixes make a link, and only an address the client would open: one with
// a user name or password in front of its host is told as a note instead.
bool isWebAddress(const QString& url)
{
    return (url.startsWith(u"http://") || url.startsWith(u"https://")) && WebAddress::parse(url);
}

Approval approvalFrom(const object& data, const std::optional<QString>& runId)
{
    Approval a;
    a.runId = runId.value_or(QString());
    const array* options = JsonRead::optList(data, "grant_options");
    const array* requests = JsonRead::optList(data, "action_requests");
    const array* reviews = JsonRead::optList(data, "review_configs");
    static const object none;
    if (requests) {
        a.actionRequests.reserve(requests->size());
        for (size_t i = 0; i < requests->size(); ++i) {
            const object& req = JsonRead::elementObject((*requests)[i], "action_requests");
            const object& option =
                options && i < options->size() && (*options)[i].is_object() ? (*options)[i].get_object() : none;
            ActionRequest r;
            r.name = JsonRead::requiredText(req, "name");
            if (const object* args = JsonRead::optObject(req, "args"))
                r.args = *args;
            r.target = JsonRead::optAsText(option, "target");
            r.description = JsonRead::optAsText(option, "description").value_or(QString());
            if (const array* scopes = JsonRead::optList(option, "scopes")) {
                for (const value& s : *scopes) {
                    if (!s.is_object())
                        continue;
                    GrantScope g;
                    g.scope = JsonRead::optAsText(s.get_object(), "scope").value_or(QString());
                    g.label = JsonRead::optAsText(s.get_object(), "label").value_or(g.scope);
                    r.scopes.push_back(std::move(g));
                }
            }
            a.actionRequests.push_back(std::move(r));
        }
    }
    if (reviews && !reviews->empty() && reviews->front().is_object()) {
        // An empty list of decisions would leave the user no way to answer: keep the defaults.
        QStringList decisions = JsonRead::textList(reviews->front().get_object(), "allowed_decisions");
        if (!decisions.isEmpty())
            a.allowedDecisions = std::move(decisions);
    }
    a.tainted = JsonRead::flag(data, "tainted");
    // An approval stored in a chat's history after it was answered carries the answer, so the
    // reopened chat shows the decision rather than asking again.
    if (const auto decision = JsonRead::optAsText(data, "decision");
        decision && (*decision == u"approved" || *decision == u"edited" || *decision == u"rejected")) {
        a.decision = decision;
        a.grant = JsonRead::optAsText(data, "grant");
    }
    return a;
}

}  // namespace

void ChatMessage::foldToken(std::optional<std::string_view> content)
{
    if (content)
        streamedChars += appendBounded(text, *content, "answer");
    if (reasoningStart && !reasoningEnd && !textIsBlank())
        reasoningEnd = Clock::now();
}

void ChatMessage::foldReasoning(std::optional<std::string_view> content)
{
    if (content)
        appendBounded(reasoning, *content, "reasoning");
    if (!reasoningStart)
        reasoningStart = Clock::now();
}

bool ChatMessage::foldDelta(const QString& type, std::string_view content)
{
    // A delta always changes what is shown, and what it appended before any failure stays.
    ++revision;
    if (kindOf(type) == Kind::Token)
        foldToken(content);
    else
        foldReasoning(content);
    return true;
}

bool ChatMessage::fold(const QString& type, const object& data, object* owned)
{
    switch (kindOf(type)) {
    case Kind::Token: foldToken(JsonRead::optTextView(data, "content")); return true;
    case Kind::Reasoning: foldReasoning(JsonRead::optTextView(data, "content")); return true;
    case Kind::Metadata: runId = JsonRead::optText(data, "run_id"); return false;
    case Kind::Ack: {
        auto value = JsonRead::optText(data, "text");
        if (text.isEmpty())
            ack = value ? std::optional<QString>(value->trimmed()) : std::nullopt;
        return true;
    }
    case Kind::ClientActionEvent: {
        ClientAction action = ClientAction::fromJson(data);
        if (action.action.isEmpty())
            return false;
        clientActions.push_back(action);
        const QString url = JsonRead::optAsText(action.args, "url").value_or(QString());
        if (action.action == u"open_url" && isWebAddress(url)) {
            if (!links.contains(url) && roomFor(links.size(), ContentLimits::current().replyParts, "links"))
                links.append(url);
        } else if (roomFor(actionNotes.size(), ContentLimits::current().replyParts, "action notes")) {
            actionNotes.append(describeClientAction(action.action, action.args));
        }
        return true;
    }
    case Kind::ContentReset:
        text.clear();
        m_blankPrefix = 0;
        return true;
    case Kind::Step: {
        const QString tool = JsonRead::text(data, "tool", QStringLiteral("tool"));
        const int stepLimit = ContentLimits::current().replySteps;
        if (JsonRead::textEquals(data, "event", "tool_start")) {
            QString label = JsonRead::text(data, "label", QStringLiteral("Working on it"));
            QString detail = JsonRead::text(data, "detail");
            if (!roomFor(qsizetype(steps.size()), stepLimit, "steps"))
                return true;
            runningStep(tool);  // brings the index up to date before the new step joins it
            steps.emplace_back(std::move(label), tool, std::move(detail));
            m_running[tool].push_back(steps.size() - 1);
            m_indexedSteps = steps.size();
            return true;
        }
        // An end finishes the most recent running step of its tool (last in, first out); an
        // end with nothing running stands for a step that finished at once.
        StepItem* step = runningStep(tool);
        if (!step) {
            QString label = JsonRead::text(data, "label", tool);
            if (!roomFor(qsizetype(steps.size()), stepLimit, "steps"))
                return true;
            step = &steps.emplace_back(std::move(label), tool);
            m_indexedSteps = steps.size();
        }
        step->done = true;
        step->finishedAt = Clock::now();
        step->ok = JsonRead::boolean(data, "ok", true);
        step->elapsedSeconds = JsonRead::optNumber(data, "elapsed_s");
        return true;
    }
    case Kind::Todos: {
        const array* items = JsonRead::optList(data, "items");
        if (items)
            keep(todos, *items, owned != nullptr);
        else
            todos.clear();
        return true;
    }
    case Kind::Followups: {
        std::vector<Followup> next;
        if (const array* questions = JsonRead::optList(data, "questions")) {
            next.reserve(questions->size());
            for (const value& q : *questions) {
                const object& o = JsonRead::elementObject(q, "questions");
                Followup f;
                f.label = JsonRead::requiredText(o, "label");
                f.prompt = JsonRead::requiredText(o, "prompt");
                next.push_back(std::move(f));
            }
        }
        followups = std::move(next);
        return true;
    }
    case Kind::Card: {
        auto id = JsonRead::optAsText(data, "id");
        const object* payload = JsonRead::optObject(data, "payload");
        QString kind = JsonRead::text(data, "kind", QStringLiteral("summary"));
        // A consumed event's payload is taken over as it is, storage and all (constructing keeps
        // the storage, assigning would copy): card payloads are the largest part of a run.
        const auto body = [&]() -> object {
            if (!payload)
                return object();
            if (owned)
                return std::move(const_cast<object&>(*payload));
            return *payload;
        };
        static std::atomic<quint64> cardRevisions{0};
        CardData card{std::move(kind), body(), std::move(id), true, ++cardRevisions};
        if (card.id)
            card.payload["id"] = JsonRead::toJsonString(*card.id);
        if (card.id) {
            for (CardData& existing : cards) {
                if (existing.id == card.id) {
                    // Rebuilt in place so the payload keeps its storage (assignment would copy).
                    std::destroy_at(&existing);
                    std::construct_at(&existing, std::move(card));
                    return true;
                }
            }
        }
        if (roomFor(qsizetype(cards.size()), ContentLimits::current().replyParts, "cards"))
            cards.push_back(std::move(card));
        return true;
    }
    case Kind::ConnectCardEvent: {
        ConnectCard c;
        c.app = JsonRead::requiredText(data, "app");
        c.url = JsonRead::text(data, "url");
        c.reason = JsonRead::text(data, "reason");
        if (roomFor(qsizetype(connectCards.size()), ContentLimits::current().replyParts, "connection requests"))
            connectCards.push_back(std::move(c));
        return true;
    }
    case Kind::Scheduled: {
        // "type" first, then every key of the data; a "type" of the data takes its value.
        if (!roomFor(qsizetype(scheduled.size()), ContentLimits::current().replyParts, "scheduled items"))
            return true;
        object item;
        item.reserve(data.size() + 1);
        item.emplace("type", JsonRead::toJsonString(type));
        for (const auto& kv : data)
            keep(item[kv.key()], kv.value(), owned != nullptr);
        scheduled.push_back(std::move(item));
        return true;
    }
    case Kind::InputRequired:
        if (roomFor(qsizetype(inputRequests.size()), ContentLimits::current().replyParts, "questions"))
            inputRequests.push_back(pickRaw(data, {"task_id", "title", "question"}, "answered"));
        return true;
    case Kind::BrowserStepEvent: {
        BrowserStep s;
        const auto number = JsonRead::optWhole(data, "step");
        s.url = JsonRead::optText(data, "url");
        s.summary = JsonRead::text(data, "summary");
        s.screenshotUrl = JsonRead::optText(data, "screenshot_url");
        s.step = number ? *number : qint64(browserSteps.size()) + 1;
        if (roomFor(qsizetype(browserSteps.size()), ContentLimits::current().replySteps, "browser steps"))
            browserSteps.push_back(std::move(s));
        browserDone = false;
        return true;
    }
    case Kind::BrowserDone:
        browserDone = true;
        browserFailed = JsonRead::isFalse(data, "ok");
        return true;
    case Kind::BrowserHumanCheck: return true;
    case Kind::BrowserTakeover:
        takeover = pickRaw(data, {"session_id", "url", "reason", "task_id", "screenshot_url"}, "cleared");
        return true;
    case Kind::ApprovalRequired: approval = approvalFrom(data, runId); return true;
    case Kind::Sentinel: {
        std::vector<object> flags;
        if (const array* list = JsonRead::optList(data, "flags")) {
            for (const value& f : *list) {
                if (f.is_object())
                    keep(flags.emplace_back(), f.get_object(), owned != nullptr);
            }
        }
        sentinelFlags = std::move(flags);
        return true;
    }
    case Kind::Result: {
        streaming = false;
        if (reasoningStart && !reasoningEnd)
            reasoningEnd = Clock::now();
        browserDone = browserDone || !browserSteps.empty();
        status = JsonRead::optText(data, "status");
        if (auto run = JsonRead::optText(data, "run_id"))
            runId = std::move(run);
        const auto finalText = JsonRead::optTextView(data, "final_text");
        if (finalText && !finalText->empty() && textIsBlank()) {
            text.clear();
            appendBounded(text, *finalText, "answer");
            m_blankPrefix = 0;
        }
        return true;
    }
    case Kind::Error: {
        streaming = false;
        if (!status)
            status = QStringLiteral("error");
        // An empty message or code would show as a blank error: it counts as absent.
        const auto message = JsonRead::optText(data, "message");
        const auto code = JsonRead::optText(data, "code");
        if (message && !message->isEmpty())
            error = *message;
        else if (code && !code->isEmpty())
            error = *code;
        else
            error = QStringLiteral("error");
        return true;
    }
    case Kind::End: streaming = false; return true;
    case Kind::Other: return false;
    }
    return false;
}
