// Operations on a turn already on screen (approvals, task answers, the browser take-over,
// ratings) and what the next run is sent with (slash commands, screen, run mode).

#include "state/app_state.h"

#include "api/api_path.h"
#include "api/json_read.h"
#include "models/chat_message.h"

QCoro::Task<> AppState::decide(std::shared_ptr<ChatMessage> message, boost::json::array decisions, QString decision,
                               std::optional<QString> grant)
{
    if (!currentThread || !message || !message->approval)
        co_return;
    Approval& approval = *message->approval;
    approval.decision = decision;
    boost::json::array sent;
    if (grant) {
        approval.grant = grant;
        for (const auto& d : decisions) {
            if (d.is_object()) {
                const auto& o = d.get_object();
                if (JsonRead::textEquals(o, "type", "approve") || JsonRead::textEquals(o, "type", "edit")) {
                    boost::json::object withGrant = o;
                    withGrant["grant"] = JsonRead::toJsonString(*grant);
                    sent.push_back(std::move(withGrant));
                    continue;
                }
            }
            sent.push_back(d);
        }
    } else {
        sent = std::move(decisions);
    }
    message->touch();
    announceMessage(message);

    auto reply = ChatMessage::assistant();
    // The continuation belongs to the same run and goes on with its numbering, so that a replay
    // after a break starts after the events this message has seen, not those before the pause.
    if (!approval.runId.isEmpty())
        reply->runId = approval.runId;
    reply->runEventsBefore = message->runId == reply->runId ? message->runEventsSeen() : std::nullopt;
    messages.push_back(reply);
    notify(Topic::Messages);
    AttachOptions options;
    options.threadId = currentThread->id;
    try {
        attachRun(m_api->resumeRun(currentThread->id, approval.runId, sent), reply, std::move(options));
    } catch (const std::exception& e) {
        failReply(reply, QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<bool> AppState::answerTask(QString taskId, QString answer)
{
    const quint64 session = m_sessionGeneration;
    boost::json::object body;
    body["answer"] = JsonRead::toJsonString(answer.trimmed());
    const auto reply = co_await guard(
        postPath(QStringLiteral("/api/tasks/"), taskId, QStringLiteral("/answer"), LumaqApi::Json(std::move(body))));
    if (session != m_sessionGeneration || !reply || !*reply || !(*reply)->is_object())
        co_return false;
    std::erase_if(waitingTasks, [&](const boost::json::object& t) {
        return JsonRead::optAsText(t, "id").value_or(QString()) == taskId;
    });
    notify(Topic::Work);
    for (const auto& m : messages) {
        bool touched = false;
        for (auto& request : m->inputRequests) {
            if (JsonRead::optAsText(request, "task_id").value_or(QString()) == taskId) {
                request["answered"] = true;
                touched = true;
            }
        }
        if (touched) {
            m->touch();
            announceMessage(m);
        }
    }
    co_return true;
}

QCoro::Task<> AppState::takeoverDone(std::shared_ptr<ChatMessage> message)
{
    if (!message || !message->takeover)
        co_return;
    (*message->takeover)["cleared"] = true;
    message->touch();
    announceMessage(message);
    const QString taskId = JsonRead::optAsText(*message->takeover, "task_id").value_or(QString());
    if (!taskId.isEmpty() && taskId != u"null")
        co_await answerTask(taskId, QStringLiteral("done \u2014 I cleared the browser check, continue"));
    else
        co_await send(QStringLiteral("I cleared the check in the browser. Run the same browser task again."));
}

QCoro::Task<bool> AppState::takeoverInput(QString sessionId, boost::json::object input)
{
    try {
        const auto reply = co_await postPath(QStringLiteral("/api/browser/sessions/"), sessionId,
                                             QStringLiteral("/input"), LumaqApi::Json(std::move(input)));
        co_return reply && reply->is_object() && JsonRead::flag(reply->get_object(), "ok");
    } catch (...) {
        // The console shows its own message for a refused input.
    }
    co_return false;
}

QCoro::Task<std::optional<boost::json::object>> AppState::takeoverScreenshot(QString sessionId)
{
    try {
        const auto reply = co_await m_api->get(QStringLiteral("/api/browser/sessions/") + pathSegment(sessionId) +
                                               QStringLiteral("/screenshot"));
        if (reply && reply->is_object())
            co_return reply->get_object();
    } catch (...) {
        // The console shows that the session cannot be reached and keeps polling.
    }
    co_return std::nullopt;
}

QCoro::Task<> AppState::sendFeedback(std::shared_ptr<ChatMessage> message, QString rating,
                                     std::optional<QString> comment)
{
    if (!message)
        co_return;
    message->rating = rating;
    if (comment)
        message->comment = comment;
    message->touch();
    announceMessage(message);
    if (!currentThread || !message->runId)
        co_return;
    // Every argument is a named local: a temporary made by ?: inside a co_await operand is
    // destroyed twice by GCC 12.
    const QString threadId = currentThread->id;
    const QString runId = *message->runId;
    QString note = message->comment.value_or(QString());
    if (comment)
        note = *comment;
    try {
        co_await m_api->sendFeedback(threadId, runId, rating, note);
    } catch (...) {
        // A lost rating is not worth a banner: it stays on the message.
    }
}

QCoro::Task<std::vector<SlashCommand>> AppState::loadCommands()
{
    if (commands)
        co_return std::vector<SlashCommand>(*commands);  // a copy: the cache stays
    QPointer<AppState> self(this);
    const quint64 generation = m_sessionGeneration;
    std::function<QCoro::Task<std::vector<SlashCommand>>()> start = [this]() -> QCoro::Task<std::vector<SlashCommand>> {
        std::vector<SlashCommand> out;
        try {
            const std::vector<boost::json::object> items = co_await m_api->commands();
            for (const auto& item : items) {
                SlashCommand c = SlashCommand::fromJson(item);
                if (c.command.startsWith(u'/'))
                    out.push_back(std::move(c));
            }
        } catch (...) {
            // The menu stays empty: the composer works without it.
            out.clear();
        }
        co_return out;
    };
    auto flight = m_commandsLoading.run(start);
    std::vector<SlashCommand> list = co_await std::move(flight);
    // A list asked for by an account signed out meanwhile is not kept for the next one.
    if (self && generation == m_sessionGeneration && !commands)
        commands = list;
    co_return list;
}

void AppState::setScreen(const QString& name, const std::optional<QString>& dashboard,
                         const std::optional<QString>& settingsSection)
{
    screen = name;
    screenDashboard = name == u"dashboard" ? dashboard : std::nullopt;
    screenSettingsSection = name == u"settings" ? settingsSection : std::nullopt;
}

void AppState::setMind(const QString& mode)
{
    mind = mode;
    emit mindChanged();
    scheduleChanged();
}

void AppState::toggleThinking()
{
    setMind(thinking() ? QStringLiteral("auto") : QStringLiteral("deep"));
}

QCoro::Task<std::optional<LumaqApi::Json>> AppState::postPath(QString prefix, QString id, QString suffix,
                                                              LumaqApi::Json body)
{
    co_return co_await m_api->post(prefix + pathSegment(id) + suffix, std::move(body));
}
