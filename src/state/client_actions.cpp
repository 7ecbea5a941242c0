/*
 * Turns an action named by a run into calls on AppState and answers with what the reply should
 * show. run is the entry: it hands the action to perform, which compares the name with the known
 * ones, reads the arguments as text and either finishes with nothing or gives a line to show.
 * Names that match no branch, and pages that do not exist, end in unknown. Exceptions from perform
 * stop in run and become the same kind of "Couldn't do" line.
 */
#include "state/client_actions.h"

#include "api/async.h"
#include "api/json_read.h"
#include "api/web_address.h"
#include "state/app_state.h"

#include <QPointer>

namespace {

// An argument that cannot be read as text comes back empty, so the branches below test for empty
// text rather than for a missing key.
QString argText(const boost::json::object& args, std::string_view key)
{
    return JsonRead::optAsText(args, key).value_or(QString());
}

// "set_appearance" reads as "Couldn't do set appearance".
QString couldNotDo(const QString& name)
{
    QString spaced = name;
    spaced.replace(u'_', u' ');
    return QString::fromUtf8("Couldn't do ") + spaced;
}

// Compares exactly with lower-case names; the caller lowers the case first.
bool isPage(const QString& to)
{
    static const char16_t* const pages[] = {u"chat",     u"dashboard",    u"dashboards", u"work",
                                            u"activity", u"integrations", u"settings",   u"network"};
    for (const auto* page : pages) {
        if (to == QStringView(page))
            return true;
    }
    return false;
}

}  // namespace

QString ClientActions::unknown(const QString& name)
{
    m_state.showToast(QString::fromUtf8("This app can't do ") + name + QString::fromUtf8(" yet"));
    return couldNotDo(name);
}

QCoro::Task<std::optional<QString>> ClientActions::run(ClientAction action)
{
    // Copied before the action is moved into perform, because the failure line still needs the
    // name afterwards.
    const QString name = action.action;
    // The failure of one action must not reach the conversation that asked for it.
    try {
        co_return co_await perform(std::move(action));
    } catch (...) {
    }
    co_return couldNotDo(name);
}

QCoro::Task<std::optional<QString>> ClientActions::perform(ClientAction action)
{
    // These references stay valid across the waits below because the action was taken by value and
    // lives in the coroutine's frame.
    const QString& name = action.action;
    const boost::json::object& args = action.args;

    if (name == u"open_url") {
        // A web address is already on the reply as a link for the user to open; the client never
        // opens one on its own.
        const QString url = argText(args, "url");
        if ((url.startsWith(u"http://") || url.startsWith(u"https://")) && WebAddress::parse(url))
            co_return std::nullopt;
        co_return QString::fromUtf8("Couldn't open that link");
    }
    if (name == u"navigate") {
        const QString to = argText(args, "to").toLower();
        if (!isPage(to))
            co_return unknown(name);
        // No id means the page itself; an empty text must not be passed on as if it were an id.
        const QString id = argText(args, "id");
        m_state.navigate(to, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        co_return std::nullopt;
    }
    if (name == u"set_appearance") {
        const QString value = argText(args, "value").toLower();
        if (value != u"light" && value != u"dark" && value != u"system")
            co_return QString::fromUtf8("Couldn't set that appearance");
        co_await m_state.setAppearance(value);
        co_return std::nullopt;
    }
    if (name == u"copy_text") {
        // The state may be destroyed while the copy is awaited, so the toast goes through a
        // guarded pointer and not through m_state.
        QPointer<AppState> state(&m_state);
        co_await m_state.copyText(argText(args, "text"));
        if (state)
            state->showToast(QString::fromUtf8("Copied"));
        co_return std::nullopt;
    }
    if (name == u"download_text") {
        QString filename = argText(args, "filename");
        if (filename.isEmpty())
            filename = QString::fromUtf8("download.txt");
        // "Downloaded" is said only of a file that was written.
        const SaveOutcome saved = co_await m_state.saveText(filename, argText(args, "text"));
        switch (saved.kind) {
        case SaveOutcome::Saved: co_return QString::fromUtf8("Downloaded ") + filename;
        case SaveOutcome::Cancelled:
            co_return QString::fromUtf8("Download of ") + filename + QString::fromUtf8(" cancelled");
        case SaveOutcome::Failed: break;
        }
        // Reached for a failed save, which leaves the switch by its break. After the wait just
        // local values are read.
        co_return QString::fromUtf8("Couldn't save ") + filename;
    }
    if (name == u"highlight_category") {
        m_state.highlightCategory(argText(args, "id"));
        co_return std::nullopt;
    }
    if (name == u"read_aloud") {
        // Started without waiting, so the action counts as done while the text is still being
        // read.
        detach(m_state.readAloud(argText(args, "text")), "reading an action's text aloud");
        co_return std::nullopt;
    }
    if (name == u"scroll_to") {
        // Any target other than "top", a missing one included, scrolls to the bottom.
        m_state.scrollTo(argText(args, "target") == u"top" ? QString::fromUtf8("top") : QString::fromUtf8("bottom"));
        co_return std::nullopt;
    }
    if (name == u"show_toast") {
        m_state.showToast(argText(args, "text"));
        co_return std::nullopt;
    }
    co_return unknown(name);
}
