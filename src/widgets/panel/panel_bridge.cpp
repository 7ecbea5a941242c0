/*
 * Turns the panel's chat actions into changes of the shared AppState and requests under
 * /api/threads/. Renaming and deleting send their request and then reload the thread list, so
 * their outcome arrives through the state, while sharing hands its link back to the caller.
 */
#include "widgets/panel/panel_bridge.h"

#include "api/api_path.h"
#include "api/async.h"
#include "state/app_state.h"

// Stand-ins until the state's own conversation operations arrive.
namespace PanelBridge {

void send(AppState& state, const QString& text)
{
    Q_UNUSED(state);
    Q_UNUSED(text);
}

void newThread(AppState& state)
{
    detach(state.newThread(), "starting a new chat");
}

void openThread(AppState& state, const Thread& thread)
{
    // Stored before the signal, because directly connected slots run inside the emit and would
    // otherwise read the previous thread.
    state.currentThread = thread;
    emit state.threadsChanged();
}

QCoro::Task<> renameThread(AppState& state, Thread thread, QString title)
{
    boost::json::object body;
    body["title"] = title.toStdString();
    co_await state.guard(state.api().patch(QStringLiteral("/api/threads/") + pathSegment(thread.id), std::move(body)));
    co_await state.loadThreads();
}

QCoro::Task<> deleteThread(AppState& state, Thread thread)
{
    co_await state.guard(state.api().del(QStringLiteral("/api/threads/") + pathSegment(thread.id)));
    co_await state.loadThreads();
}

QCoro::Task<std::optional<QString>> shareThread(AppState& state, Thread thread)
{
    const auto reply = co_await state.guard(state.api().post(QStringLiteral("/api/threads/") + pathSegment(thread.id) +
                                                             QStringLiteral("/share")));
    // The object check has to come before get_object. A missing reply, another JSON type or a url
    // that is no string all end in nullopt.
    if (!reply || !*reply || !(*reply)->is_object())
        co_return std::nullopt;
    const auto* url = (*reply)->get_object().if_contains("url");
    if (url && url->is_string())
        co_return QString::fromStdString(std::string(url->get_string()));
    co_return std::nullopt;
}

QCoro::Task<> downloadChat(AppState& state, Thread thread)
{
    Q_UNUSED(state);
    Q_UNUSED(thread);
    co_return;
}

}  // namespace PanelBridge
