// The conversation engine: sending a text as a run of the agent, the queue of texts typed while a
// reply is live, and following run streams into their messages (watchdog, reconnection by
// replay, the end of a run).
//
// A reply ends only by its run's own closing event ("result", "error" or "end") or as failed.
// A stream that breaks or closes before that event is replayed from the events already seen:
// at once after a first break, then after a pause that doubles with each further break in a row
// (a break after new events starts the count again), as long as the run may still be going. When
// the breaks go on, the reply fails and says that the answer is incomplete.
//
// Each followed stream has a Follower of its own, keyed by its message. Attaching a stream to a
// message replaces only that message's follower; every handler first checks that its follower is
// still the current one of its message, so a released stream can never touch a message again.

#include "state/app_state.h"

#include "api/api_path.h"
#include "api/clock.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "models/chat_message.h"

#include <QLoggingCategory>
#include <QTimer>
#include <cmath>

Q_LOGGING_CATEGORY(lcEngine, "orivel.state.engine")

struct AppState::Follower {
    std::shared_ptr<ChatMessage> message;
    std::unique_ptr<RunStream> stream;
    // Armed once for a reply and handed on to each replay that continues it, so that a reply whose
    // streams keep going silent still moves at the deadline it started with.
    std::unique_ptr<QTimer> watchdog;
    std::optional<QString> threadId;
    bool backgroundAtOnce = false;
    bool reconnecting = false;
    bool overdue = false;        // the watchdog fired before the run id was known
    std::exception_ptr failure;  // set by failed(); ended() follows at once
    // Breaks in a row with no event between them; a replay carries the count of the stream it
    // replaces. So does it the user's stop: once the run was told to stop, its closing events are
    // fetched without a pause.
    int breaks = 0;
    bool stopSent = false;
    // The back end said the run has ended while its streams were silent: the replay that fetches
    // its rest is the last one unless it brings something.
    bool runOver = false;
    std::unique_ptr<QTimer> replayDue;  // the pause before the next replay
    std::optional<QString> sentText;
    bool fromQueue = false;
    std::vector<boost::json::object> sentAttachments;
    // A stream that starts a run: its body and key, to ask for the run again when the stream
    // broke before its first event named the run.
    QByteArray startBody;
    QByteArray startKey;
};

namespace {

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.detail().isEmpty() ? e.text() : e.detail();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("The reply could not be read");
}

// A break of the connection (refused, reset, closed early, silent), as opposed to a reply the back
// end refused or one that could not be read.
bool brokeBelowHttp(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// A break after which the run may still be going and a replay may bring the rest: the
// connection broke or closed early, or the back end had trouble of its own. A refused request
// (the run is unknown, say) or events that cannot be read come back the same on every replay.
bool mayRecover(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError&) {
        return true;
    } catch (const ApiException& e) {
        return e.statusCode() >= 500;
    } catch (...) {
    }
    return false;
}

// A stream that brought nothing, not even a keep-alive comment, for its idle limit.
bool wentSilent(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError& e) {
        return e.code() == QNetworkReply::TimeoutError;
    } catch (...) {
    }
    return false;
}

// The pause before the replay after the n-th break in a row: none after the first, then
// Timings::runReplayPauseMs, doubling with each further break.
int replayPauseMs(int breaks)
{
    if (breaks <= 1)
        return 0;
    const qint64 pause = qint64(std::max(0, Timings::current().runReplayPauseMs)) << std::min(breaks - 2, 20);
    return int(std::min<qint64>(pause, 10 * 60 * 1000));
}

QString incompleteText(const std::exception_ptr& error)
{
    return QStringLiteral("This answer is incomplete: the connection to the server broke and could not be "
                          "restored (%1).")
        .arg(errorText(error));
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

// ---- queries -----------------------------------------------------------------------------------

std::shared_ptr<ChatMessage> AppState::liveReply() const
{
    if (messages.empty())
        return nullptr;
    const auto& last = messages.back();
    if (last->role == Role::Assistant && last->streaming && !last->background)
        return last;
    return nullptr;
}

bool AppState::streaming() const
{
    return m_sendsStarting > 0 || liveReply() != nullptr;
}

bool AppState::isFollowed(const ChatMessage* message) const
{
    return m_followers.count(message) != 0;
}

std::shared_ptr<AppState::Follower> AppState::followerOf(const ChatMessage* message) const
{
    const auto it = m_followers.find(message);
    return it == m_followers.end() ? nullptr : it->second;
}

bool AppState::isCurrent(const Follower& follower) const
{
    const auto it = m_followers.find(follower.message.get());
    return it != m_followers.end() && it->second.get() == &follower;
}

QString AppState::runPath(const QString& threadId, const QString& runId)
{
    return QStringLiteral("/api/threads/") + pathSegment(threadId) + QStringLiteral("/runs/") + pathSegment(runId);
}

namespace {
QCoro::Task<std::optional<LumaqApi::Json>> failedWith(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return std::nullopt;
}
}  // namespace

QCoro::Task<std::optional<LumaqApi::Json>> AppState::getPath(const std::function<QString()>& path)
{
    // Not a coroutine: the path is built here, and an id that cannot be a path segment becomes a
    // failed task (which the guard reports) instead of an exception in the caller.
    QString built;
    try {
        built = path();
    } catch (...) {
        return failedWith(std::current_exception());
    }
    return m_api->get(built);
}

// ---- change announcements ----------------------------------------------------------------------

void AppState::announceMessage(const std::shared_ptr<ChatMessage>& message)
{
    emit messageUpdated(message);
    checkStreaming();
    scheduleChanged();
}

void AppState::checkStreaming()
{
    const bool now = streaming();
    if (now == m_lastStreaming)
        return;
    m_lastStreaming = now;
    emit streamingChanged(now);
    scheduleChanged();
}

// ---- sending -----------------------------------------------------------------------------------

QCoro::Task<bool> AppState::send(QString text)
{
    co_return co_await sendText(std::move(text), false);
}

void AppState::giveBack(const QString& text, bool fromQueue)
{
    if (text.isEmpty())
        return;
    if (fromQueue) {
        // Back to the front, and paused: a text that cannot be sent must not be retried in a loop.
        queue.prepend(text);
        queuePaused = true;
        emit composerChanged();
        scheduleChanged();
    } else {
        emit unsentText(text);
    }
}

QCoro::Task<bool> AppState::sendText(QString raw, bool fromQueue)
{
    const QString text = raw.trimmed();
    if (text.isEmpty() && pendingAttachments.empty())
        co_return false;
    if (streaming()) {
        if (text.isEmpty())
            co_return false;  // files alone are not queued: they stay pending
        queue.append(text);
        emit composerChanged();
        scheduleChanged();
        co_return true;
    }
    m_stopWhenNamed = false;  // a stop meant for an earlier reply never reaches this one
    if (const auto guess = guessCategoryAndTopic(text))
        setActiveCategory(guess->id, guess->topic);

    const quint64 session = m_sessionGeneration;
    const quint64 chat = m_threadGeneration;
    if (!currentThread) {
        ++m_sendsStarting;
        checkStreaming();
        auto create = makeOpenThread(text);
        const bool made = co_await std::move(create);
        --m_sendsStarting;
        checkStreaming();
        if (session != m_sessionGeneration)
            co_return false;
        if (chat != m_threadGeneration || !made || !currentThread) {
            giveBack(text, fromQueue);
            co_return false;
        }
        if (streaming()) {
            // Another send started a reply while the thread was being made: wait in the queue.
            if (text.isEmpty())
                co_return false;
            queue.append(text);
            emit composerChanged();
            scheduleChanged();
            co_return true;
        }
    }

    std::vector<boost::json::object> files = std::move(pendingAttachments);
    pendingAttachments.clear();
    if (!files.empty())
        emit composerChanged();
    QString shown = text;
    if (shown.isEmpty()) {
        shown = files.size() == 1
                    ? QStringLiteral("Attached ") + JsonRead::optAsText(files.front(), "name").value_or(QString())
                    : QStringLiteral("Attached %1 files").arg(files.size());
    }
    QStringList ids;
    for (const auto& f : files)
        ids << JsonRead::optAsText(f, "id").value_or(QString());

    auto user = ChatMessage::user(shown);
    user->attachments = files;
    auto reply = ChatMessage::assistant();
    messages.push_back(user);
    messages.push_back(reply);
    notify(Topic::Messages);
    checkStreaming();

    AttachOptions options;
    options.backgroundAtOnce = !files.empty();
    options.threadId = currentThread->id;
    options.sentText = text;
    options.fromQueue = fromQueue;
    options.sentAttachments = files;
    std::unique_ptr<RunStream> stream;
    try {
        stream = m_api->streamRun(currentThread->id, text, ids, clientContext(), mind, deviceTz());
    } catch (const std::exception& e) {
        failReply(reply, QString::fromUtf8(e.what()));
        pendingAttachments.insert(pendingAttachments.begin(), files.begin(), files.end());
        giveBack(text, fromQueue);
        co_return false;
    }
    attachRun(std::move(stream), reply, std::move(options));
    co_return true;
}

QCoro::Task<bool> AppState::makeOpenThread(QString firstText)
{
    // Sends that start together in a new chat share one thread: a second one would be left on
    // the back end without the conversation, and still show among the recent chats. A thread
    // still being made for a chat the user has left is not this chat's.
    if (m_threadCreation.inFlight() && m_threadCreationChat != m_threadGeneration) {
        auto own = createOpenThread(firstText);
        co_return co_await std::move(own);
    }
    if (!m_threadCreation.inFlight())
        m_threadCreationChat = m_threadGeneration;
    std::function<QCoro::Task<bool>()> start = [this, firstText] { return createOpenThread(firstText); };
    auto flight = m_threadCreation.run(std::move(start));
    co_return co_await std::move(flight);
}

QCoro::Task<bool> AppState::createOpenThread(QString firstText)
{
    const quint64 session = m_sessionGeneration;
    const quint64 chat = m_threadGeneration;
    boost::json::object body;
    if (firstText.isEmpty())
        body["title"] = nullptr;
    else
        body["title"] = JsonRead::toJsonString(firstText.left(60));
    auto create = guard(m_api->post(QStringLiteral("/api/threads"), LumaqApi::Json(std::move(body))));
    const auto reply = co_await std::move(create);
    if (session != m_sessionGeneration || chat != m_threadGeneration || currentThread)
        co_return false;
    if (!reply || !*reply || !(*reply)->is_object())
        co_return false;
    try {
        currentThread = Thread::fromJson((*reply)->get_object());
    } catch (const std::exception& e) {
        setBanner(QString::fromUtf8(e.what()));
        co_return false;
    }
    ++m_threadListEdits;
    threads.insert(threads.begin(), *currentThread);
    notify(Topic::Threads);
    co_return true;
}

void AppState::flushQueue()
{
    if (queuePaused || streaming() || queue.isEmpty())
        return;
    const QString next = queue.takeFirst();
    emit composerChanged();
    scheduleChanged();
    detach(sendText(next, true), "sending a queued text");
}

QCoro::Task<> AppState::cancel()
{
    std::shared_ptr<ChatMessage> target = liveReply();
    if (!target && !messages.empty())
        target = messages.back();
    if (!queue.isEmpty() && !queuePaused) {
        queuePaused = true;
        emit composerChanged();
        scheduleChanged();
    }
    if (streaming() && (!target || !target->runId || target->role != Role::Assistant)) {
        // Stop pressed before the live run's first event named it: the stop goes once it does.
        m_stopWhenNamed = true;
        co_return;
    }
    if (!currentThread || !target || !target->runId)
        co_return;
    const auto stopped = co_await guard(m_api->cancelRun(currentThread->id, *target->runId));
    if (!stopped)
        co_return;
    // A reply between two replays fetches the run's closing events now rather than after the
    // pause, and any later replay of it goes without one.
    if (const auto f = followerOf(target.get())) {
        f->stopSent = true;
        if (f->replayDue && f->replayDue->isActive())
            f->replayDue->start(0);
    }
}

void AppState::removeQueued(int index)
{
    if (index >= 0 && index < queue.size()) {
        queue.removeAt(index);
        if (queue.isEmpty())
            queuePaused = false;
    }
    emit composerChanged();
    scheduleChanged();
}

void AppState::resumeQueue()
{
    queuePaused = false;
    emit composerChanged();
    scheduleChanged();
    flushQueue();
}

// ---- the run context ---------------------------------------------------------------------------

QString AppState::isoWithOffset(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const int offset = local.offsetFromUtc();
    const int size = std::abs(offset);
    return QStringLiteral("%1-%2-%3T%4:%5:%6%7%8:%9")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(d.month()), twoDigits(d.day()), twoDigits(t.hour()), twoDigits(t.minute()),
             twoDigits(t.second()), offset < 0 ? QStringLiteral("-") : QStringLiteral("+"), twoDigits(size / 3600),
             twoDigits((size % 3600) / 60));
}

boost::json::object AppState::clientContext() const
{
    auto optional = [](const std::optional<QString>& v) {
        return v ? boost::json::value(JsonRead::toJsonString(*v)) : boost::json::value(nullptr);
    };
    boost::json::object o;
    o["app"] = "web";
    o["screen"] = JsonRead::toJsonString(screen);
    o["dashboard"] = optional(screenDashboard);
    o["settings_section"] = optional(screenSettingsSection);
    o["viewport"] = boost::json::object{{"w", std::lround(viewport.width())}, {"h", std::lround(viewport.height())}};
    o["unread_notifications"] = unread();
    o["appearance"] = JsonRead::toJsonString(resolvedAppearance());
    const auto language = pref(QStringLiteral("general.language"));
    o["reply_language"] = language && language->is_string() ? *language : boost::json::value("en");
    o["local_time"] = JsonRead::toJsonString(isoWithOffset(Clock::now()));
    const QString selected = selectedText.value_or(QString()).trimmed();
    o["selected_text"] = selected.isEmpty() ? boost::json::value(nullptr)
                                            : boost::json::value(JsonRead::toJsonString(selected.left(500)));
    return o;
}

// ---- following a stream ------------------------------------------------------------------------

void AppState::attachRun(std::unique_ptr<RunStream> stream, std::shared_ptr<ChatMessage> message, AttachOptions options)
{
    auto f = std::make_shared<Follower>();
    bool continues = false;
    if (auto earlier = followerOf(message.get())) {
        if (options.reconnecting) {
            continues = true;
            f->breaks = earlier->breaks;
            f->stopSent = earlier->stopSent;
            f->runOver = earlier->runOver;
            f->overdue = earlier->overdue;
            // The watchdog goes on as it was (running, or already fired): re-armed by every
            // replay, a reply on a back end that cuts silent streams would never move.
            f->watchdog = std::move(earlier->watchdog);
        }
        releaseFollower(earlier);
    }
    f->message = message;
    f->stream = std::move(stream);
    f->threadId = options.threadId ? options.threadId
                                   : (currentThread ? std::optional<QString>(currentThread->id) : std::nullopt);
    f->backgroundAtOnce = options.backgroundAtOnce;
    f->reconnecting = options.reconnecting;
    f->sentText = std::move(options.sentText);
    f->fromQueue = options.fromQueue;
    f->sentAttachments = std::move(options.sentAttachments);
    if (f->stream->purpose() == RunStream::Purpose::Start) {
        f->startBody = f->stream->body();
        f->startKey = f->stream->idempotencyKey();
    }
    m_followers[message.get()] = f;

    const std::weak_ptr<Follower> weak = f;
    if (message->background && f->watchdog) {
        f->watchdog->stop();
        f->watchdog.release()->deleteLater();
    }
    if (!message->background && !continues) {
        f->watchdog = std::make_unique<QTimer>();
        f->watchdog->setSingleShot(true);
        f->watchdog->setInterval(Timings::current().runWatchdogMs);
        f->watchdog->start();
    }
    if (f->watchdog) {
        f->watchdog->disconnect(this);
        connect(f->watchdog.get(), &QTimer::timeout, this, [this, weak] {
            if (auto f = weak.lock(); f && isCurrent(*f))
                onWatchdog(f);
        });
    }
    connect(f->stream.get(), &RunStream::eventReceived, this, [this, weak](const SseEvent& event) {
        if (auto f = weak.lock(); f && isCurrent(*f))
            onRunEvent(f, event);
    });
    connect(f->stream.get(), &RunStream::failed, this, [weak](std::exception_ptr error) {
        if (auto f = weak.lock())
            f->failure = error;
    });
    connect(f->stream.get(), &RunStream::ended, this, [this, weak] {
        if (auto f = weak.lock(); f && isCurrent(*f))
            onRunEnded(f);
    });
    f->stream->start();
}

void AppState::releaseFollower(const std::shared_ptr<Follower>& f)
{
    if (isCurrent(*f))
        m_followers.erase(f->message.get());
    if (f->watchdog) {
        f->watchdog->stop();
        f->watchdog.release()->deleteLater();
    }
    if (f->replayDue) {
        f->replayDue->stop();
        f->replayDue.release()->deleteLater();
    }
    if (f->stream) {
        // Possibly inside one of the stream's own signals: it may only be let go of later.
        f->stream->disconnect(this);
        f->stream->cancel();
        f->stream.release()->deleteLater();
    }
}

void AppState::onRunEvent(const std::shared_ptr<Follower>& f, const SseEvent& event)
{
    const std::shared_ptr<ChatMessage> m = f->message;
    ++m->eventCount;
    f->breaks = 0;
    f->runOver = false;
    const QString& type = event.type;
    const auto& data = event.data;
    bool changed = false;
    bool overdueNamed = false;  // the run of an overdue reply has just been named
    try {
        if (type == u"metadata" && f->backgroundAtOnce && f->threadId) {
            m->apply(event);
            moveToBackground(m, *f->threadId, true, std::nullopt, true);
            flushQueue();
            return;
        }
        if (type == u"category") {
            const auto id = JsonRead::optText(data, "id");
            setActiveCategory(id, JsonRead::optText(data, "topic"), true);
            if (id && m->category != id) {
                m->category = id;
                m->touch();
                changed = true;
            }
        } else if (type == u"step" && JsonRead::textEquals(data, "event", "tool_start")) {
            const QString tool = JsonRead::text(data, "tool");
            categoryFromStep(tool, JsonRead::text(data, "detail"));
            if (!m->category) {
                if (const auto category = categoryForTool(tool)) {
                    m->category = category;
                    m->touch();
                    changed = true;
                }
            }
        } else if (type == u"background" && f->threadId && m->runId && !m->background) {
            moveToBackground(m, *f->threadId, true, JsonRead::optAsText(data, "reason"));
            flushQueue();
            return;
        } else if (type == u"client_action") {
            if (m->apply(event)) {
                announceMessage(m);
                detach(runClientAction(m, m->clientActions.back()), "client action");
            }
            return;
        }
        if (m->apply(event))
            changed = true;
        if (m_stopWhenNamed && m->runId && m == liveReply()) {
            const std::optional<QString> thread =
                f->threadId ? f->threadId : (currentThread ? std::optional(currentThread->id) : std::nullopt);
            if (thread) {
                m_stopWhenNamed = false;
                f->stopSent = true;
                detach(guard(m_api->cancelRun(*thread, *m->runId)), "stopping a reply");
            }
        }
        if (f->overdue && m->runId) {
            f->overdue = false;
            overdueNamed = true;
        }
    } catch (const std::exception& e) {
        // One malformed event must not end the reply: what it changed stays, the rest goes on.
        qCWarning(lcEngine, "Skipped a malformed \"%s\" event: %s", qPrintable(type), e.what());
        changed = true;
    }
    if (changed)
        announceMessage(m);
    if (type == u"result") {
        // A run named only by its result has ended: it is finished here, not moved.
        afterResult(f);
    } else if (overdueNamed) {
        // The watchdog found the reply silent before its run was known: it moves now, unless it
        // has shown something meanwhile.
        onWatchdog(f);
    }
}

void AppState::afterResult(const std::shared_ptr<Follower>& f)
{
    if (f->watchdog)
        f->watchdog->stop();
    const auto& m = f->message;
    if (autoRead() && !m->text.trimmed().isEmpty())
        detach(readAloud(m->text), "reading the answer aloud");
    detach(loadNotifications(), "notifications after a run");
    detach(loadDashboards(), "dashboards after a run");
    if (!m->scheduled.empty()) {
        detach(loadThreads(), "threads after a run");
        detach(loadWork(), "work after a run");
    }
}

void AppState::onWatchdog(const std::shared_ptr<Follower>& f)
{
    const auto m = f->message;
    if (!m->streaming || m->background || !f->threadId || !m->text.trimmed().isEmpty())
        return;
    if (!m->runId) {
        // Nothing can be polled without the run id; the reply must not stay live for good.
        f->overdue = true;
        return;
    }
    moveToBackground(m, *f->threadId, true);
    flushQueue();
}

void AppState::onRunEnded(const std::shared_ptr<Follower>& f)
{
    // The watchdog is stopped with the follower when the reply ends; through a break it runs on,
    // since the replay continues the reply and its deadline.
    if (!f->message->streaming) {
        // The run's own closing event ("result", "error" or "end") has come: the answer is
        // complete, whatever became of the connection after it.
        finishFollowed(f);
        return;
    }
    if (!f->failure) {
        // The stream (live or a replay) closed before the run's closing events: as much a break as
        // a failed read. A reply that simply stopped would look finished without its end.
        f->failure = std::make_exception_ptr(
            NetworkError(QStringLiteral("The connection closed before the reply was complete")));
    }
    // The decision (reconnect or fail) may wait for the back end; the end is handled after it.
    detach(decideAfterBreak(f), "deciding after a broken run stream");
}

QCoro::Task<> AppState::decideAfterBreak(std::shared_ptr<Follower> f)
{
    const auto m = f->message;
    const quint64 session = m_sessionGeneration;
    // The stream this one replaced broke too, and nothing came in between.
    const bool again = f->breaks > 0;
    // ... and it was the replay that was to bring the rest of an ended run: the last chance.
    const bool lastReplayBroke = f->runOver;
    ++f->breaks;
    if (!f->reconnecting && f->threadId && m->streaming) {
        const QString threadId = *f->threadId;
        if (!m->runId && !f->startKey.isEmpty() && brokeBelowHttp(f->failure)) {
            // The run may have started without its first event reaching us (the connection broke
            // before or just after the reply's header). The start is asked for again under the
            // same key: the back end answers with the run the first request made, or makes it now
            // when that request never arrived, and never makes a second one.
            auto ask = guard(m_api->startRun(threadId, f->startBody, f->startKey));
            const auto reply = co_await std::move(ask);
            if (session != m_sessionGeneration || !isCurrent(*f))
                co_return;
            if (reply && *reply && (*reply)->is_object()) {
                const auto runId = JsonRead::optAsText((*reply)->get_object(), "run_id");
                if (runId && !runId->isEmpty())
                    m->runId = runId;
            }
            if (m->runId && m_stopWhenNamed && m == liveReply()) {
                // Stop was pressed before the run was known: it goes now, whatever the replay brings.
                m_stopWhenNamed = false;
                f->stopSent = true;
                detach(guard(m_api->cancelRun(threadId, *m->runId)), "stopping a reply");
            }
        }
        if (m->runId && m->eventCount == 0 && f->stream && f->stream->purpose() == RunStream::Purpose::Resume &&
            brokeBelowHttp(f->failure)) {
            // Nothing of the continuation came: the decision may never have reached the back end.
            // A run still waiting for it never got it and is sent it again (under the same key);
            // any other state means it arrived, and the replay below brings the continuation.
            const QString runId = *m->runId;
            auto ask = guard(getPath([threadId, runId] { return runPath(threadId, runId); }));
            const auto reply = co_await std::move(ask);
            if (session != m_sessionGeneration || !isCurrent(*f))
                co_return;
            if (reply && *reply && (*reply)->is_object() &&
                JsonRead::textEquals((*reply)->get_object(), "status", "waiting_approval")) {
                AttachOptions options;
                options.threadId = threadId;
                options.reconnecting = true;
                attachRun(m_api->sendAgain(*f->stream), m, std::move(options));
                co_return;
            }
        }
    }
    // The back end keeps every event of a run, finished or not: a replay brings the rest, after
    // the events this message has seen, counted as the back end counts them. A first break is
    // always replayed; a further one only while the run may still be going, and only so often.
    const bool replayable = f->threadId && m->streaming && m->runId && m->runEventsSeen();
    const bool tooOften = f->breaks > kReplaysInARow || (again && !mayRecover(f->failure));
    if (!isCurrent(*f))
        co_return;
    // Silence is no proof of a broken connection: a back end that writes no keep-alive comments
    // says nothing for as long as a tool step takes. Before such a reply is given up, the run's
    // own state is asked; while the run is still going it is followed on, replayed at once (the
    // connection works: the question was answered). A run that has ended in the meantime is
    // replayed once more, at once: the back end keeps its events, so the replay brings the rest
    // and the reply ends as the run did (answered, stopped or failed), not as a broken one.
    bool stillRunning = false;
    if (replayable && tooOften && !lastReplayBroke && wentSilent(f->failure)) {
        const QString threadId = *f->threadId;
        const QString runId = *m->runId;
        auto ask = guard(getPath([threadId, runId] { return runPath(threadId, runId); }));
        const auto reply = co_await std::move(ask);
        if (session != m_sessionGeneration || !isCurrent(*f))
            co_return;
        if (reply && *reply && (*reply)->is_object()) {
            const auto& run = (*reply)->get_object();
            stillRunning =
                JsonRead::textEquals(run, "status", "running") || JsonRead::textEquals(run, "status", "queued");
            f->runOver = !stillRunning;
        }
    }
    // A reply that has shown part of its answer says that it is incomplete; one that never
    // started says why.
    const auto fail = [this](const std::shared_ptr<Follower>& f, bool incomplete) {
        const auto& m = f->message;
        failReply(m, incomplete ? incompleteText(f->failure) : errorText(f->failure));
        if (m->eventCount == 0) {
            // The run never started: what went with it is given back.
            pendingAttachments.insert(pendingAttachments.begin(), f->sentAttachments.begin(), f->sentAttachments.end());
            if (!f->sentAttachments.empty())
                emit composerChanged();
            if (f->sentText)
                giveBack(*f->sentText, f->fromQueue);
        }
        finishFollowed(f);
    };
    if (!replayable || lastReplayBroke || (tooOften && !stillRunning && !f->runOver)) {
        fail(f, m->eventCount > 0);
        co_return;
    }
    const auto replay = [this, fail](const std::shared_ptr<Follower>& f) {
        const auto& m = f->message;
        if (!m->streaming) {
            finishFollowed(f);
            return;
        }
        try {
            AttachOptions options;
            options.threadId = f->threadId;
            options.reconnecting = true;
            attachRun(m_api->replayRun(*f->threadId, *m->runId, *m->runEventsSeen()), m, std::move(options));
        } catch (const std::exception& e) {
            qCWarning(lcEngine, "Could not reconnect: %s", e.what());
            fail(f, m->eventCount > 0);
        }
    };
    const int pause = f->stopSent || stillRunning || f->runOver ? 0 : replayPauseMs(f->breaks);
    if (pause == 0) {
        replay(f);
        co_return;
    }
    const std::weak_ptr<Follower> weak = f;
    f->replayDue = std::make_unique<QTimer>();
    f->replayDue->setSingleShot(true);
    connect(f->replayDue.get(), &QTimer::timeout, this, [this, weak, replay] {
        if (auto f = weak.lock(); f && isCurrent(*f))
            replay(f);
    });
    f->replayDue->start(pause);
}

void AppState::failReply(const std::shared_ptr<ChatMessage>& m, const QString& error)
{
    m->streaming = false;
    m->error = error;
    m->status = QStringLiteral("error");
    m->touch();
    announceMessage(m);
}

void AppState::finishFollowed(const std::shared_ptr<Follower>& f)
{
    releaseFollower(f);
    const auto m = f->message;
    if (m->streaming) {
        m->streaming = false;
        m->touch();
    }
    announceMessage(m);
    detach(loadThreads(), "threads after a run");
    if (m->status == u"error") {
        const bool pause = !queue.isEmpty();
        if (pause != queuePaused) {
            queuePaused = pause;
            emit composerChanged();
            scheduleChanged();
        }
    }
    flushQueue();
}

// ---- leaving a chat ---------------------------------------------------------------------------

void AppState::letGo()
{
    std::shared_ptr<ChatMessage> target = liveReply();
    if (!target && !messages.empty())
        target = messages.back();
    if (target && target->streaming && !target->background && target->runId && currentThread)
        moveToBackground(target, currentThread->id);
    // Whatever else is still followed belongs to the chat being left.
    const auto followers = m_followers;
    for (const auto& [message, f] : followers) {
        const auto& m = f->message;
        if (m->streaming && !m->background && m->runId && f->threadId)
            moveToBackground(m, *f->threadId);
        else
            releaseFollower(f);
    }
    checkStreaming();
}

// ---- sign-out ----------------------------------------------------------------------------------

void AppState::stopConversation()
{
    ++m_threadGeneration;
    m_stopWhenNamed = false;
    const auto followers = m_followers;
    for (const auto& [message, f] : followers)
        releaseFollower(f);
    m_backgroundPoll.stop();
    backgroundRuns.clear();
    backgroundRunIds.clear();
    emit backgroundChanged();
}
