// The thread list, opening a thread from its stored history, the thread operations (delete,
// rename, share, export), uploads before a message, and re-running a turn.
#include "api/api_path.h"
#include "api/json_read.h"
#include "models/chat_message.h"

#include "state/app_state.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

QCoro::Task<> AppState::loadThreads()
{
    // Two counters are noted before the request: one detects a change of session, the other a
    // local edit of the list.
    const quint64 generation = m_sessionGeneration;
    const quint64 edits = m_threadListEdits;
    const LumaqApi::Query query = {{QString::fromUtf8("limit"), QString::fromUtf8("100")}};
    const auto reply = co_await guard(m_api->get(QString::fromUtf8("/api/threads"), query));
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_array())
        co_return;
    // A list asked for before a local change (a new, renamed or deleted thread) would undo it.
    if (edits != m_threadListEdits)
        co_return;
    // The list is built aside and moved in only once every element has been read. One bad element
    // leaves the old threads in place and shows a banner.
    std::vector<Thread> loaded;
    try {
        for (const auto& t : (*reply)->get_array()) {
            if (!t.is_object())
                throw MalformedJson("threads", "a list of objects");
            loaded.push_back(Thread::fromJson(t.get_object()));
        }
    } catch (const std::exception& e) {
        setBanner(QString::fromUtf8(e.what()));
        co_return;
    }
    threads = std::move(loaded);
    notify(Topic::Threads);
}

// ---- opening a thread and rebuilding its history ------------------------------------------------

namespace {

// Folds one stored entry into a message that may be new or already hold earlier entries. Text and
// steps are added, so "A" and then "B" become two paragraphs; the first run id and category stay;
// later feedback and follow-ups replace earlier ones. toolCalls and ui may be null.
void mergeAssistantEntry(ChatMessage& m, const boost::json::object& entry, const QString& content,
                         const boost::json::array* toolCalls, const boost::json::array* ui)
{
    if (!content.trimmed().isEmpty())
        m.text = m.text.trimmed().isEmpty() ? content : m.text + QStringLiteral("\n\n") + content;
    if (!m.runId)
        m.runId = JsonRead::optText(entry, "run_id");
    if (ui && !ui->empty())
        m.applyHistoryUi(*ui);
    if (const auto* feedback = JsonRead::objectOrNone(entry, "feedback")) {
        m.rating = JsonRead::optText(*feedback, "rating");
        m.comment = JsonRead::optText(*feedback, "comment");
    }
    if (toolCalls) {
        for (const auto& item : *toolCalls) {
            const auto& call = JsonRead::elementObject(item, "tool_calls");
            const QString name = JsonRead::optAsText(call, "name").value_or(QString());
            QString label = JsonRead::optText(call, "label").value_or(QString());
            // Only an absent or null label is derived from the name: "web_search" becomes "web
            // search". An empty text label is kept as it is.
            if (!call.contains("label") || call.at("label").is_null()) {
                label = name;
                label.replace(u'_', u' ');
                label = label.toLower();
            }
            StepItem step(label, name, JsonRead::text(call, "detail"), true);
            step.ok = true;
            m.steps.push_back(std::move(step));
            // Asked for each call but never overwritten, so a category set by an earlier call or
            // entry stays.
            if (!m.category)
                m.category = AppState::categoryForTool(name);
        }
    }
    // An empty or absent list leaves the earlier suggestions alone; a filled one replaces them
    // instead of adding to them.
    if (const auto* followups = JsonRead::optList(entry, "followups"); followups && !followups->empty()) {
        m.followups.clear();
        for (const auto& f : *followups) {
            if (!f.is_object())
                continue;
            const auto& o = f.get_object();
            m.followups.push_back(Followup{JsonRead::optAsText(o, "label").value_or(QString()),
                                           JsonRead::optAsText(o, "prompt").value_or(QString())});
        }
    }
    m.touch();
}

}  // namespace

// Turns stored entries into messages, joining assistant entries that follow one another into a
// single answer: user, assistant, assistant, user gives three messages. Entries of other roles are
// passed over and do not break such a run. skipped may be null; otherwise it receives the number
// of entries that threw.
std::vector<std::shared_ptr<ChatMessage>> AppState::messagesFromHistory(const boost::json::array& entries, int* skipped)
{
    std::vector<std::shared_ptr<ChatMessage>> out;
    out.reserve(entries.size());
    int bad = 0;
    for (const auto& item : entries) {
        // The try sits inside the loop so that a throw costs one entry and the loop goes on with
        // the next.
        try {
            const auto& entry = JsonRead::elementObject(item, "messages");
            const QString role = JsonRead::optText(entry, "role").value_or(QString());
            const auto* content = JsonRead::present(entry, "content");
            const QString text = content ? JsonRead::asText(*content) : QString();
            if (role == u"user") {
                auto m = ChatMessage::user(text);
                if (const auto* files = JsonRead::optList(entry, "attachments")) {
                    for (const auto& f : *files)
                        if (f.is_object())
                            m->attachments.push_back(f.get_object());
                }
                out.push_back(std::move(m));
                continue;
            }
            if (role != u"assistant")
                continue;
            const auto* toolCalls = JsonRead::optList(entry, "tool_calls");
            const auto* ui = JsonRead::optList(entry, "ui");
            // Without text, tool calls or ui there is nothing to show, and the entry would
            // otherwise become an empty answer.
            if (text.trimmed().isEmpty() && (!toolCalls || toolCalls->empty()) && (!ui || ui->empty()))
                continue;
            // Looks at the last message produced, not the last entry read, so entries skipped in
            // between make no difference.
            if (!out.empty() && out.back()->role == Role::Assistant) {
                mergeAssistantEntry(*out.back(), entry, text, toolCalls, ui);
                continue;
            }
            auto m = ChatMessage::assistant();
            // The same factory makes the answers of live runs, so a stored one has to be marked as
            // finished here.
            m->streaming = false;
            m->status = QStringLiteral("done");
            m->runEventsBefore.reset();  // the history does not say how many events its run had
            mergeAssistantEntry(*m, entry, text, toolCalls, ui);
            out.push_back(std::move(m));
        } catch (const std::exception&) {
            ++bad;  // one unreadable entry must not hide the rest of the chat
        }
    }
    if (skipped)
        *skipped = bad;
    return out;
}

QCoro::Task<> AppState::openThread(Thread thread)
{
    // The old chat is let go and the view emptied before the request is made, so the switch shows
    // at once and the history fills in later.
    letGo();
    // Raised before the snapshot below. An earlier openThread still waiting then sees a different
    // number and gives up; with the snapshot taken first, this call would discard its own reply.
    ++m_threadGeneration;
    currentThread = thread;
    messages.clear();
    selectedText.reset();  // the selected text went with its chat
    notify(Topic::Messages);
    checkStreaming();

    const quint64 session = m_sessionGeneration;
    const quint64 chat = m_threadGeneration;
    const QString id = thread.id;
    auto load =
        guard(getPath([id] { return QStringLiteral("/api/threads/") + pathSegment(id) + QStringLiteral("/history"); }));
    const auto reply = co_await std::move(load);
    if (session != m_sessionGeneration || chat != m_threadGeneration)
        co_return;  // another chat is open now
    if (!reply || !*reply || !(*reply)->is_object())
        co_return;
    const auto& history = (*reply)->get_object();
    int skipped = 0;
    try {
        // A lasting empty array lets the choice below bind to a reference; a history without
        // messages then opens as an empty chat, not as an error.
        static const boost::json::array none;
        const auto* list = JsonRead::optList(history, "messages");
        messages = messagesFromHistory(list ? *list : none, &skipped);
    } catch (const std::exception& e) {
        setBanner(QStringLiteral("This chat's history could not be read"));
        co_return;
    }
    if (skipped > 0)
        setBanner(QStringLiteral("Some messages of this chat could not be read"));
    // A run that is still active is not complete in the stored messages, so an answer is added for
    // it and filled by replaying the run. It goes into the list before the run is attached, so
    // that there is a message to fill or, if starting throws, to mark as failed.
    const auto* active = JsonRead::present(history, "active_run_id");
    if (active && active->is_string()) {
        auto live = ChatMessage::assistant();
        live->runId = JsonRead::toQString(active->get_string());
        messages.push_back(live);
        notify(Topic::Messages);
        AttachOptions options;
        options.threadId = id;
        try {
            attachRun(m_api->replayRun(id, *live->runId, 0), live, std::move(options));
        } catch (const std::exception& e) {
            failReply(live, QString::fromUtf8(e.what()));
        }
    } else {
        notify(Topic::Messages);
    }
    // Called a second time because the streaming state may differ now that the history and perhaps
    // a live run are in.
    checkStreaming();
}

// ---- thread operations -------------------------------------------------------------------------

QCoro::Task<> AppState::deleteThread(Thread thread)
{
    const QString id = thread.id;
    const quint64 session = m_sessionGeneration;
    co_await guard(delPath(id));
    if (session != m_sessionGeneration)
        co_return;
    // Raised before the list changes, so a loadThreads still waiting for its reply drops it and
    // does not bring the deleted thread back.
    ++m_threadListEdits;
    std::erase_if(threads, [&](const Thread& t) { return t.id == id; });
    // If the deleted thread is the open one, a new chat takes its place, so later messages are not
    // sent to a thread that is gone.
    if (currentThread && currentThread->id == id)
        co_await newThread();
    notify(Topic::Threads);
}

// The id is taken by value so that it lives in the coroutine's frame while the request runs; a
// reference could dangle once the caller has moved on. patchThread does the same.
QCoro::Task<std::optional<LumaqApi::Json>> AppState::delPath(QString threadId)
{
    co_return co_await m_api->del(QStringLiteral("/api/threads/") + pathSegment(threadId));
}

QCoro::Task<> AppState::renameThread(Thread thread, QString title)
{
    const QString id = thread.id;
    const quint64 session = m_sessionGeneration;
    boost::json::object body;
    body["title"] = JsonRead::toJsonString(title);
    const auto reply = co_await guard(patchThread(id, std::move(body)));
    if (session != m_sessionGeneration || !reply || !*reply || !(*reply)->is_object())
        co_return;
    // The title comes from the reply, not from the text that was typed, so the list shows what the
    // service stored. Nothing local changes until it has been read.
    std::optional<QString> newTitle;
    try {
        newTitle = JsonRead::optText((*reply)->get_object(), "title");
    } catch (const std::exception& e) {
        setBanner(QString::fromUtf8(e.what()));
        co_return;
    }
    ++m_threadListEdits;
    // The open thread is a separate copy of its list entry, so both have to be changed.
    for (Thread& t : threads)
        if (t.id == id)
            t.title = newTitle;
    if (currentThread && currentThread->id == id)
        currentThread->title = newTitle;
    notify(Topic::Threads);
}

QCoro::Task<std::optional<LumaqApi::Json>> AppState::patchThread(QString threadId, boost::json::object body)
{
    co_return co_await m_api->patch(QStringLiteral("/api/threads/") + pathSegment(threadId),
                                    LumaqApi::Json(std::move(body)));
}

// Prefers the address in the reply and builds one from the token only when there is none. A token
// "abc" gives the service's origin with path "/" and the query share=abc. An empty result means no
// link; with neither address nor token a banner says so.
QCoro::Task<std::optional<QString>> AppState::shareThread(Thread thread)
{
    const auto reply = co_await guard(m_api->shareThread(thread.id));
    if (!reply)
        co_return std::nullopt;
    const QString url = JsonRead::optAsText(*reply, "url").value_or(QString());
    if (!url.isEmpty())
        co_return url;
    const QString token = JsonRead::optAsText(*reply, "token").value_or(QString());
    if (token.isEmpty()) {
        setBanner(QStringLiteral("Could not create a share link for this chat"));
        co_return std::nullopt;
    }
    // A desktop process has no web address of its own: the link opens on the service's origin.
    QUrl link(m_api->baseUrl);
    // Path, query and fragment of the base address are all overwritten, so a path it carries does
    // not end up in the link.
    link.setPath(QStringLiteral("/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("share"), token);
    link.setQuery(query);
    // A null string removes the fragment altogether; an empty but non-null one would leave a
    // trailing "#".
    link.setFragment(QString());
    co_return link.toString(QUrl::FullyEncoded);
}

// Each run of characters outside the set becomes one hyphen, so "Trip: Rome & Milan" with an id
// ending in 9f3c21 gives "Trip-Rome-Milan-9f3c21.md". The end of the id helps to tell chats with
// the same title apart.
QString AppState::exportFileName(const Thread& thread)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString name = thread.title.value_or(QString());
    if (name.isEmpty())
        name = QStringLiteral("chat");
    name.replace(outside, QStringLiteral("-"));
    if (name.isEmpty())
        name = QStringLiteral("chat");
    return name + QLatin1Char('-') + thread.id.right(6) + QStringLiteral(".md");
}

QCoro::Task<> AppState::downloadChat(Thread thread)
{
    // The object may be destroyed while the export or the save dialogue is pending. The pointer
    // then turns null, and it has to be tested after each wait before any member is used.
    QPointer<AppState> self(this);
    QString text;
    try {
        // The whole text is fetched before the save begins, so a failed export never reaches the
        // desktop service.
        text = co_await exportText(thread.id);
    } catch (const ApiException& e) {
        if (self)
            setBanner(e.detail());
        co_return;
    } catch (const std::exception& e) {
        if (self)
            setBanner(isNetworkError(e) ? networkText() : QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || !m_services.desktop)
        co_return;
    const SaveOutcome saved = co_await m_services.desktop->saveText(exportFileName(thread), text);
    if (!self)
        co_return;
    // Any other outcome ends without a message.
    if (saved.kind == SaveOutcome::Saved)
        emit notice(QStringLiteral("Chat downloaded as Markdown"));
    else if (saved.kind == SaveOutcome::Failed)
        setBanner(saved.error);
}

QCoro::Task<QString> AppState::exportText(QString threadId)
{
    co_return co_await m_api->getText(QStringLiteral("/api/threads/") + pathSegment(threadId) +
                                      QStringLiteral("/export.md"));
}

// Returns no result: a failed request leaves currentThread empty, so callers must test it
// afterwards, as uploadPending does.
QCoro::Task<> AppState::ensureThread()
{
    if (currentThread)
        co_return;
    const quint64 session = m_sessionGeneration;
    const quint64 chat = m_threadGeneration;
    auto create = guard(m_api->post(QStringLiteral("/api/threads"), LumaqApi::Json(boost::json::object{})));
    const auto reply = co_await std::move(create);
    // currentThread is tested again because another chat may have been opened or created during
    // the wait, and it must not be replaced.
    if (session != m_sessionGeneration || chat != m_threadGeneration || currentThread)
        co_return;
    if (!reply || !*reply || !(*reply)->is_object())
        co_return;
    try {
        currentThread = Thread::fromJson((*reply)->get_object());
    } catch (const std::exception& e) {
        setBanner(QString::fromUtf8(e.what()));
        co_return;
    }
    // A list requested earlier does not hold the new thread and would drop it again, so the
    // counter makes loadThreads ignore that reply.
    ++m_threadListEdits;
    threads.insert(threads.begin(), *currentThread);
    notify(Topic::Threads);
}

// Errors other than the service's own are thrown on to the caller here, while attachFile reports
// them itself. The lambda copies name and bytes because the upload starts only after a thread has
// been ensured.
QCoro::Task<> AppState::attach(QString name, QByteArray bytes, std::optional<QString> mimeType)
{
    std::exception_ptr other;
    // A named function, not a temporary inside the co_await: GCC 12 mishandles those.
    std::function<QCoro::Task<boost::json::object>(QString)> upload = [this, name, bytes, mimeType](QString threadId) {
        return m_api->uploadFile(threadId, name, bytes, mimeType);
    };
    co_await uploadPending(std::move(upload), &other);
    if (other)
        std::rethrow_exception(other);
}

QCoro::Task<bool> AppState::attachFile(QString path, QString name, std::optional<QString> mimeType)
{
    std::exception_ptr other;
    std::function<QCoro::Task<boost::json::object>(QString)> upload = [this, path, name, mimeType](QString threadId) {
        return m_api->uploadFileFrom(threadId, path, name, mimeType);
    };
    // True only if the file is now among the pending attachments.
    const bool ok = co_await uploadPending(std::move(upload), &other);
    if (other) {
        // A file of a pick that fails is told on its own; the next file still goes.
        try {
            std::rethrow_exception(other);
        } catch (const FileReadError& e) {
            setBanner(e.text());
        } catch (...) {
            reportFailure(std::current_exception(), m_sessionGeneration);
        }
    }
    co_return ok;
}

// The shared path of both attach methods; they differ only in the upload they pass in. other must
// not be null and is filled only by failures that are not an ApiException. False with other
// untouched means there was no thread, the service refused, or the session changed meanwhile.
QCoro::Task<bool> AppState::uploadPending(std::function<QCoro::Task<boost::json::object>(QString)> upload,
                                          std::exception_ptr* other)
{
    // An upload needs a thread id, so in a new chat the thread is created by the first file, not
    // by the first message.
    co_await ensureThread();
    if (!currentThread)
        co_return false;
    const quint64 session = m_sessionGeneration;
    // Copied, because currentThread may change or be reset while the upload runs.
    const QString threadId = currentThread->id;
    uploading = true;
    emit composerChanged();
    scheduleChanged();
    bool ok = false;
    try {
        boost::json::object reply = co_await upload(threadId);
        if (session == m_sessionGeneration) {
            pendingAttachments.push_back(std::move(reply));
            ok = true;
        }
    } catch (const ApiException& e) {
        if (session == m_sessionGeneration)
            setBanner(e.detail());
    } catch (...) {
        *other = std::current_exception();
    }
    // Reached after a failed upload too, since the handlers above do not rethrow; otherwise the
    // composer would stay in its uploading state.
    uploading = false;
    emit composerChanged();
    scheduleChanged();
    co_return ok;
}

void AppState::removePending(const QString& attachmentId)
{
    std::erase_if(pendingAttachments, [&](const boost::json::object& a) {
        // An attachment without an id compares as empty text, so a normal id never matches it.
        // Only the local list changes; no request is sent.
        return JsonRead::optAsText(a, "id").value_or(QString()) == attachmentId;
    });
    emit composerChanged();
    scheduleChanged();
}

// ---- re-runs -----------------------------------------------------------------------------------

std::shared_ptr<ChatMessage> AppState::promptFor(const std::shared_ptr<ChatMessage>& message) const
{
    const auto it = std::find(messages.begin(), messages.end(), message);
    if (it == messages.end())
        return nullptr;
    // A reverse iterator made from it refers to the element before it, so the search starts just
    // ahead of the message. In U1, A1, U2, A2, asking for A2 starts at U2 and returns it. For the
    // first message the loop does not run and the result is null.
    for (auto back = std::make_reverse_iterator(it); back != messages.rend(); ++back)
        if ((*back)->role == Role::User)
            return *back;
    return nullptr;
}

// Puts a new answer directly after userMessage and starts a run for it; messages further down
// stay. oldAnswer may be null, in which case nothing is removed. It does not test whether a run is
// streaming, so callers must do that first, as editAndResend and regenerate do.
QCoro::Task<> AppState::resend(std::shared_ptr<ChatMessage> userMessage, std::shared_ptr<ChatMessage> oldAnswer,
                               bool edited)
{
    if (std::find(messages.begin(), messages.end(), userMessage) == messages.end() || !currentThread)
        co_return;
    if (oldAnswer) {
        // Released before the message leaves the list, so that nothing goes on following an answer
        // that is no longer shown.
        if (auto f = followerOf(oldAnswer.get()))
            releaseFollower(f);
        std::erase(messages, oldAnswer);
    }
    auto answer = ChatMessage::assistant();
    answer->category = oldAnswer ? oldAnswer->category : std::nullopt;
    // Searched again because the erase may have moved the elements. The message is still there: it
    // was found above and only the old answer was taken out.
    const auto at = std::find(messages.begin(), messages.end(), userMessage);
    messages.insert(at + 1, answer);
    notify(Topic::Messages);
    QStringList ids;
    for (const auto& a : userMessage->attachments)
        ids << JsonRead::optAsText(a, "id").value_or(QString());
    AttachOptions options;
    options.threadId = currentThread->id;
    try {
        // Only an error thrown while the run is being started arrives here; it marks the new
        // answer as failed, and that answer stays in the list.
        attachRun(m_api->streamRun(currentThread->id, userMessage->text, ids, clientContext(), mind, deviceTz(), true,
                                   edited),
                  answer, std::move(options));
    } catch (const std::exception& e) {
        failReply(answer, QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<> AppState::editAndResend(std::shared_ptr<ChatMessage> userMessage, QString text)
{
    const QString trimmed = text.trimmed();
    // These tests come before any change, so a refused edit leaves the message as it was.
    if (trimmed.isEmpty() || !currentThread || streaming())
        co_return;
    const auto it = std::find(messages.begin(), messages.end(), userMessage);
    if (it == messages.end() || userMessage->role != Role::User)
        co_return;
    // The message is changed in place, because resend reads the text to send from it.
    userMessage->text = trimmed;
    userMessage->edited = true;
    userMessage->touch();
    emit messageUpdated(userMessage);
    std::shared_ptr<ChatMessage> old;
    // Only an answer directly after the message is replaced. If a user message or nothing follows,
    // old stays null and the new answer is simply inserted.
    if (it + 1 != messages.end() && (*(it + 1))->role == Role::Assistant)
        old = *(it + 1);
    co_await resend(userMessage, old, true);
}

QCoro::Task<> AppState::regenerate(std::shared_ptr<ChatMessage> answer)
{
    // Also null when the answer is no longer in the list, so a late request for a chat that has
    // been left does nothing.
    const auto prompt = promptFor(answer);
    if (!prompt || !currentThread || streaming())
        co_return;
    co_await resend(prompt, answer, false);
}

void AppState::askFromDashboard(const QString& question)
{
    // Neither task is awaited, so the caller returns without the answer. The new chat is started
    // first because the question belongs in it and not in the chat that was open.
    detach(newThread(), "new chat for a dashboard question");
    detach(send(question), "dashboard question");
}
