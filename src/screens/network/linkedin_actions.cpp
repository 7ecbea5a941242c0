/*
 * Runs the network page's LinkedIn account actions as coroutines: linking, syncing, unlinking,
 * importing an export file and editing the message preferences. An action calls the back end,
 * tells the outcome through the page's say() and, where the figures may have changed, loads the
 * page again. link() and sync() share syncNow(), and importExport() hands the picked file to
 * importFile(). The page and this object can go away during a wait, so guards are tested after it,
 * and ended() carries the name of the action that finished.
 */
#include "screens/network/linkedin_actions.h"

#include "api/api_exception.h"
#include "api/json_read.h"
#include "screens/network/network_context.h"
#include "screens/network/network_screen.h"
#include "screens/network/network_tabs.h"
#include "state/app_state.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/text_helpers.h"

#include <QFileInfo>

using boost::json::object;
using boost::json::value;

namespace {

const QString kImportPath = QStringLiteral("/api/network/import");

// A reply that must be a JSON object.
object requireObject(const std::optional<value>& reply)
{
    // link() calls this inside its try block, so the exception ends up in fail() and its text is
    // shown on the page.
    if (!reply || !reply->is_object())
        throw std::runtime_error("The server sent an unexpected reply.");
    return reply->get_object();
}

// A reply read leniently: anything but an object counts as an empty one.
object objectOrEmpty(const std::optional<value>& reply)
{
    // syncNow() relies on this: an empty reply is reported as 0 connections and 0 new messages and
    // not as a failure.
    return reply && reply->is_object() ? reply->get_object() : object{};
}

// A figure of a reply as text, "0" when absent.
QString figure(const object& reply, std::string_view key)
{
    const value* v = JsonRead::present(reply, key);
    return v ? JsonRead::asText(*v) : QStringLiteral("0");
}

// Connections 120, messages 45 and to_enrich 30 give "Imported 120 connections and 45 messages.
// Still reading 30 profiles in the background." With to_enrich absent or 0 the second sentence is
// left out.
QString importMessage(const object& reply)
{
    QString text = QStringLiteral("Imported ") + figure(reply, "connections") + QStringLiteral(" connections and ") +
                   figure(reply, "messages") + QStringLiteral(" messages. ");
    const value* reading = JsonRead::present(reply, "to_enrich");
    if (reading && reading->is_number() && reading->to_number<double>() > 0)
        text += QStringLiteral("Still reading ") + JsonRead::asText(*reading) +
                QStringLiteral(" profiles in the background.");
    return text;
}

// The preferences as the back end takes them: only the fields that hold something.
QCoro::Task<> savePreferences(LumaqApi* api, FormDialog::Values values)
{
    // A blank link with the name " Ann " sends {"my_name": "Ann"}. Two blank fields still send a
    // request, with an empty object.
    object body;
    const QString link = values.value(QStringLiteral("meeting_link")).trimmed();
    const QString name = values.value(QStringLiteral("my_name")).trimmed();
    if (!link.isEmpty())
        body["meeting_link"] = JsonRead::toJsonString(link);
    if (!name.isEmpty())
        body["my_name"] = JsonRead::toJsonString(name);
    try {
        co_await api->put(QStringLiteral("/api/network/prefs"), value(std::move(body)));
    } catch (...) {
        // The dialog shows this text under its fields: the detail, as every network action does.
        throw std::runtime_error(networkErrorText(failureText(std::current_exception())).toStdString());
    }
}

}  // namespace

// As a child of the page this object is deleted with it, so a coroutine that resumes later must
// test its guard before using a member.
LinkedInActions::LinkedInActions(NetworkScreen& page) : QObject(&page), m_page(&page) {}

std::optional<QString> LinkedInActions::importType(const QString& fileName)
{
    // The type comes from the ending alone, in either case, and the content is not looked at:
    // "Export.ZIP" gives application/zip, while "data.csv.txt" gives nothing.
    const QString lower = fileName.toLower();
    if (lower.endsWith(QStringLiteral(".zip")))
        return QStringLiteral("application/zip");
    if (lower.endsWith(QStringLiteral(".csv")))
        return QStringLiteral("text/csv");
    return std::nullopt;
}

void LinkedInActions::fail(std::exception_ptr error)
{
    // Taking an exception_ptr lets a catch (...) block pass on whatever was thrown. With the page
    // gone there is nowhere to show it.
    if (m_page)
        m_page->say(networkErrorText(failureText(error)));
}

QCoro::Task<> LinkedInActions::link()
{
    const Alive alive(this);
    AppState& state = m_page->state();
    try {
        const auto asked = co_await state.api().post(QStringLiteral("/api/network/linkedin/link"), value(object{}));
        const object reply = requireObject(asked);
        const QString url = JsonRead::text(reply, "url");
        // this may be gone after the wait, so ended() is emitted only while alive holds.
        if (!alive || !m_page || url.isEmpty()) {
            if (alive)
                emit ended(QStringLiteral("link"));
            co_return;
        }
        if (!state.openUrl(url)) {
            m_page->say(QStringLiteral("Couldn't open the LinkedIn sign-in page."));
            emit ended(QStringLiteral("link"));
            co_return;
        }
        const bool signedIn = co_await confirmDialog(
            m_page,
            QStringLiteral("Sign in to LinkedIn in the page that opened. Come back here when it says your "
                           "account is connected."),
            QStringLiteral("Link LinkedIn"), {.action = QStringLiteral("I have signed in"), .danger = false});
        // Declining the dialog ends the action here, without the confirm request.
        if (!alive || !m_page || !signedIn) {
            if (alive)
                emit ended(QStringLiteral("link"));
            co_return;
        }
        const auto confirmed = co_await state.api().post(QStringLiteral("/api/network/linkedin/confirm"));
        const object answer = requireObject(confirmed);
        if (!alive || !m_page)
            co_return;
        const bool linked = JsonRead::flag(answer, "linked");
        if (linked) {
            m_page->say(QStringLiteral("LinkedIn is linked. Syncing your connections and messages."));
            // syncNow() and not sync(), which would emit ended("sync") in the middle of linking.
            co_await syncNow();
            if (!alive || !m_page)
                co_return;
        } else {
            // When the account is not connected yet, the server's own note is preferred to the
            // fixed text.
            const value* note = JsonRead::present(answer, "note");
            m_page->say(note ? JsonRead::asText(*note) : QStringLiteral("Not linked yet."));
        }
        // syncNow() reports its own errors and does not load the page after a failed sync, so this
        // load is what shows the new link in that case.
        co_await m_page->load();
    } catch (...) {
        if (alive)
            fail(std::current_exception());
    }
    // Placed after the catch block, so success and failure both end the action.
    if (alive)
        emit ended(QStringLiteral("link"));
}

QCoro::Task<> LinkedInActions::sync()
{
    const Alive alive(this);
    co_await syncNow();
    if (alive)
        emit ended(QStringLiteral("sync"));
}

// Emits no ended(), because link() uses it as one of its steps; the caller reports the end.
QCoro::Task<> LinkedInActions::syncNow()
{
    const Alive alive(this);
    // A local guard for the page, which can still be tested when this object, and m_page with it,
    // is gone.
    const Alive<NetworkScreen> page(m_page.data());
    if (!page)
        co_return;
    page->holdBusy(true);
    try {
        const auto synced = co_await page->state().api().post(QStringLiteral("/api/network/sync"));
        const object reply = objectOrEmpty(synced);
        if (page) {
            page->say(QStringLiteral("Synced: ") + figure(reply, "relations") + QStringLiteral(" connections, ") +
                      figure(reply, "messages") + QStringLiteral(" new messages."));
            co_await page->load();
        }
    } catch (...) {
        if (alive)
            fail(std::current_exception());
    }
    // Reached after success and failure alike, so the hold taken above is released once, after the
    // page has loaded again.
    if (page)
        page->holdBusy(false);
}

QCoro::Task<> LinkedInActions::unlink()
{
    const Alive alive(this);
    try {
        co_await m_page->state().api().del(QStringLiteral("/api/network/linkedin"));
        // Inside the try block, so a failed reload is reported as well as a failed request. When
        // the request fails, the page is not loaded again.
        if (alive && m_page)
            co_await m_page->load();
    } catch (...) {
        // Said, so that a link that is still there is not taken for gone.
        if (alive)
            fail(std::current_exception());
    }
    if (alive)
        emit ended(QStringLiteral("unlink"));
}

QCoro::Task<> LinkedInActions::importExport()
{
    const Alive alive(this);
    const QStringList picked =
        co_await m_page->state().services().desktop->pickFiles(QStringLiteral("Import LinkedIn export"));
    if (!alive || !m_page)
        co_return;
    // An empty list means that nothing was picked. The action still ends, but nothing is said.
    if (picked.isEmpty()) {
        emit ended(QStringLiteral("import"));
        co_return;
    }
    // Just the first file is used. importFile() emits ended() itself, so it is not emitted here as
    // well.
    co_await importFile(picked.first());
}

// The path is taken by value because the coroutine still needs it after the caller's string may be
// gone. File name and size are tested before a request is made.
QCoro::Task<> LinkedInActions::importFile(QString path)
{
    const Alive alive(this);
    const Alive<NetworkScreen> page(m_page.data());
    if (!page)
        co_return;
    const QFileInfo file(path);
    const QString name = file.fileName();
    const auto type = importType(name);
    if (!type) {
        page->say(QStringLiteral("Pick the ZIP LinkedIn sent you (or Connections.csv)."));
        emit ended(QStringLiteral("import"));
        co_return;
    }
    // A file of exactly the cap passes. The message shows the cap in whole megabytes, so 52428800
    // bytes would read as 50.
    if (file.size() > importCapBytes) {
        page->say(QStringLiteral("That file is larger than %1 MB, more than a LinkedIn export holds. Pick the ZIP "
                                 "LinkedIn sent you (or Connections.csv).")
                      .arg(importCapBytes / (1024 * 1024)));
        emit ended(QStringLiteral("import"));
        co_return;
    }
    // Taken only after the checks above, so their early returns have no hold to release.
    page->holdBusy(true);
    try {
        // Read from disk while it is sent: the export is never held whole in memory.
        const object reply =
            co_await page->state().api().uploadToFrom(kImportPath, file.absoluteFilePath(), name, *type);
        if (page) {
            page->say(importMessage(reply));
            co_await page->load();
        }
        // Tested again because the page may have closed while it was loading.
        if (page) {
            const auto today = page->todayHandle();
            // The handle may be absent and its load function unset, so both are tested before the
            // call.
            if (today && today->load)
                today->load(true);
        }
    } catch (...) {
        if (alive)
            fail(std::current_exception());
    }
    if (page)
        page->holdBusy(false);
    if (alive)
        emit ended(QStringLiteral("import"));
}

QCoro::Task<> LinkedInActions::editPreferences()
{
    const Alive alive(this);
    if (!m_page)
        co_return;
    auto* form = FormDialog::open(m_page, QStringLiteral("Booking link & signature"),
                                  {{.key = QStringLiteral("meeting_link"),
                                    .label = QStringLiteral("Booking link (Calendly or similar)"),
                                    .placeholder = QStringLiteral("https://calendly.com/your-name/30min")},
                                   {.key = QStringLiteral("my_name"), .label = QStringLiteral("Sign messages as")}},
                                  QStringLiteral("Save"));
    // No form means there is nothing to wait for, so the action ends at once.
    if (!form) {
        emit ended(QStringLiteral("prefs"));
        co_return;
    }
    form->setObjectName(QStringLiteral("networkPreferences"));
    LumaqApi* api = &m_page->state().api();
    // The function captures the api pointer and not this, so submitting does not depend on this
    // object. Errors thrown by savePreferences() are left to the dialog.
    form->setSubmit([api](FormDialog::Values values) { return savePreferences(api, std::move(values)); });
    const auto saved = co_await form->result();
    if (!alive)
        co_return;
    // Closing the form without saving says nothing, but the action still ends below.
    if (saved && m_page)
        m_page->say(QStringLiteral("Saved."));
    emit ended(QStringLiteral("prefs"));
}
