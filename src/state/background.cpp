// Runs followed in the background: a reply that takes long stops being streamed and its run is
// polled instead; when the run has ended it is finished once — replayed into its message when its
// chat is open, given its final status otherwise — and announced.

#include "state/app_state.h"

#include "api/api_path.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "models/chat_message.h"

namespace {

const QString kKeepChatting = QStringLiteral(" in the background. Keep chatting; I will notify you when it is done.");

}  // namespace

void AppState::moveToBackground(std::shared_ptr<ChatMessage> message, const QString& threadId, bool announce,
                                const std::optional<QString>& reason, bool readingFiles)
{
    if (!message || !message->runId || message->background)
        return;
    if (auto f = followerOf(message.get()))
        releaseFollower(f);
    const QString runId = *message->runId;
    message->background = true;
    message->touch();
    std::erase_if(backgroundRuns, [&](const BackgroundRun& r) { return r.runId == runId; });
    backgroundRuns.push_back(BackgroundRun{runId, message, threadId});
    backgroundRunIds.insert(runId);
    if (announce) {
        // Only a reply that came with files speaks of reading them: a reply the watchdog moves
        // early (even before its first event) has simply taken a while.
        if (reason)
            emit notice(*reason + kKeepChatting);
        else if (readingFiles && message->eventCount <= 2)
            emit notice(QStringLiteral("Reading your files") + kKeepChatting);
        else
            emit notice(
                QStringLiteral("Taking a while \u2014 moved to the background. Keep chatting; I will notify you "
                               "when it is done."));
    }
    announceMessage(message);
    emit backgroundChanged();
    startBackgroundPoll();
}

void AppState::startBackgroundPoll()
{
    if (m_backgroundPoll.isActive())
        return;
    m_backgroundPoll.setInterval(Timings::current().backgroundPollMs);
    m_backgroundPoll.start();
}

bool AppState::backgroundPollRunning() const
{
    return m_backgroundPoll.isActive();
}

QCoro::Task<> AppState::pollBackground()
{
    if (!signedIn() || m_pollPassRunning)
        co_return;
    m_pollPassRunning = true;
    const quint64 session = m_sessionGeneration;
    const std::vector<BackgroundRun> entries = backgroundRuns;

    // Every state is asked at once; the replies are then handled in the order the runs moved.
    using Reply = std::optional<std::optional<LumaqApi::Json>>;
    std::vector<QCoro::Task<Reply>> asks;
    asks.reserve(entries.size());
    for (const auto& e : entries) {
        const QString threadId = e.threadId;
        const QString runId = e.runId;
        asks.push_back(guard(getPath([threadId, runId] { return runPath(threadId, runId); })));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const Reply reply = co_await std::move(asks[i]);
        if (session != m_sessionGeneration)
            continue;  // signed out meanwhile: the rest are awaited and dropped
        if (!reply || !*reply || !(*reply)->is_object())
            continue;  // the guard has reported it; asked again next pass
        const QString status = JsonRead::optAsText((*reply)->get_object(), "status").value_or(QString());
        if (status == u"running" || status == u"queued")
            continue;
        const BackgroundRun& e = entries[i];
        const auto it = std::find_if(backgroundRuns.begin(), backgroundRuns.end(), [&](const BackgroundRun& r) {
            return r.runId == e.runId && r.message == e.message;
        });
        if (it == backgroundRuns.end())
            continue;
        backgroundRuns.erase(it);
        backgroundRunIds.remove(e.runId);
        emit backgroundChanged();

        QString title;
        for (const Thread& t : threads) {
            if (t.id == e.threadId) {
                title = t.title.value_or(QString());
                break;
            }
        }
        if (title.isEmpty())
            title = QStringLiteral("your task");

        const bool open = currentThread && currentThread->id == e.threadId &&
                          std::find(messages.begin(), messages.end(), e.message) != messages.end();
        bool replaying = false;
        // A reply whose place in its run's numbering is unknown cannot be replayed into.
        if (open && e.message->runEventsSeen()) {
            try {
                AttachOptions options;
                options.threadId = e.threadId;
                options.reconnecting = true;
                attachRun(m_api->replayRun(e.threadId, e.runId, *e.message->runEventsSeen()), e.message,
                          std::move(options));
                replaying = true;
            } catch (const std::exception& ex) {
                failReply(e.message, QString::fromUtf8(ex.what()));
            }
        }
        if (!replaying && e.message->streaming) {
            e.message->streaming = false;
            e.message->status = status;
            e.message->touch();
            announceMessage(e.message);
        }
        if (status == u"done")
            emit notice(QStringLiteral("Done: ") + title);
        else if (status == u"waiting_approval")
            emit notice(QStringLiteral("Needs your approval: ") + title);
        else
            emit notice(QStringLiteral("Stopped: ") + title);
        detach(loadThreads(), "threads after a background run");
        detach(loadNotifications(), "notifications after a background run");
    }
    m_pollPassRunning = false;
    if (backgroundRuns.empty())
        m_backgroundPoll.stop();
}

QCoro::Task<> AppState::sendBackground(QString raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        co_return;
    // Until its run is followed it is a send that is starting: a text sent meanwhile waits in the
    // queue instead of making a thread of its own.
    ++m_sendsStarting;
    checkStreaming();
    std::exception_ptr failure;
    try {
        auto start = startBackgroundRun(text);
        co_await std::move(start);
    } catch (...) {
        failure = std::current_exception();
    }
    --m_sendsStarting;
    checkStreaming();
    flushQueue();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppState::startBackgroundRun(QString text)
{
    const quint64 session = m_sessionGeneration;
    const quint64 chat = m_threadGeneration;
    if (!currentThread) {
        auto create = makeOpenThread(text);
        const bool made = co_await std::move(create);
        if (session != m_sessionGeneration)
            co_return;
        if (chat != m_threadGeneration || !made || !currentThread) {
            giveBack(text, false);
            co_return;
        }
    }
    const QString threadId = currentThread->id;
    const auto body = LumaqApi::runBody(text, clientContext(), mind, deviceTz());
    auto start = guard(m_api->startRun(threadId, QByteArray::fromStdString(boost::json::serialize(body)),
                                       LumaqApi::newIdempotencyKey()));
    const auto reply = co_await std::move(start);
    if (session != m_sessionGeneration)
        co_return;
    if (chat != m_threadGeneration)
        co_return;  // the run goes on in its thread, whose history shows it when opened
    if (!reply || !*reply || !(*reply)->is_object()) {
        giveBack(text, false);
        co_return;
    }
    const auto runId = JsonRead::optAsText((*reply)->get_object(), "run_id");
    if (!runId || runId->isEmpty()) {
        // Without a run id the reply could never be followed: nothing is shown, the text goes back.
        setBanner(QStringLiteral("The task could not be started"));
        giveBack(text, false);
        co_return;
    }
    auto user = ChatMessage::user(text);
    auto answer = ChatMessage::assistant();
    answer->runId = runId;
    messages.push_back(user);
    messages.push_back(answer);
    notify(Topic::Messages);
    AttachOptions options;
    options.threadId = threadId;
    try {
        attachRun(m_api->replayRun(threadId, *runId, 0), answer, std::move(options));
    } catch (const std::exception& e) {
        failReply(answer, QString::fromUtf8(e.what()));
    }
}
