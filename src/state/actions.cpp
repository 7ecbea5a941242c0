// The operations that carry a run's client actions to the frame (navigation, toasts, scrolling),
// to the desktop (clipboard, files, links, speech) and back onto the reply's notes.

#include "state/app_state.h"

#include "api/async.h"
#include "models/chat_message.h"
#include "services/link_opener.h"
#include "services/speech.h"
#include "state/client_actions.h"

#include <QClipboard>
#include <QGuiApplication>

std::shared_ptr<ClientActions> AppState::makeActionRunner()
{
    return std::make_shared<ClientActions>(*this);
}

void AppState::navigate(const QString& to, const std::optional<QString>& id)
{
    // The dashboards page belongs to a fresh conversation, so the chat is cleared before the
    // frame changes page.
    if (to == u"dashboards")
        detach(newThread(), "starting a new chat for the dashboards");
    emit navRequested(NavRequest{to, id});
}

void AppState::showToast(const QString& text)
{
    emit toastRequested(text);
}

QCoro::Task<> AppState::copyText(QString text)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
    co_return;
}

void AppState::downloadText(const QString& filename, const QString& text)
{
    if (m_services.desktop)
        m_services.desktop->downloadText(filename, text);
}

QCoro::Task<SaveOutcome> AppState::saveText(QString filename, QString text, bool ownerOnly)
{
    if (!m_services.desktop)
        co_return SaveOutcome{SaveOutcome::Failed, {}, QStringLiteral("Saving files is not available")};
    co_return co_await m_services.desktop->saveText(filename, text, ownerOnly);
}

void AppState::scrollTo(const QString& target)
{
    emit scrollRequested(target);
}

void AppState::highlightCategory(const QString& id)
{
    setActiveCategory(id, std::nullopt, true);
}

bool AppState::openUrl(const QString& url)
{
    if (!m_services.desktop)
        return false;
    if (m_services.desktop->openUrl(url))
        return true;
    if (LinkOpener::acceptable(QUrl(url, QUrl::StrictMode)))
        emit pageNotOpened(url);
    return false;
}

bool AppState::openLocalFile(const QString& path)
{
    return m_services.desktop && m_services.desktop->openLocalFile(path);
}

QCoro::Task<> AppState::readAloud(QString text)
{
    if (!m_services.speech)
        co_return;
    co_await m_services.speech->speak(text, voiceLanguage(), voiceId());
}

QCoro::Task<> AppState::runClientAction(std::shared_ptr<ChatMessage> message, ClientAction action)
{
    QPointer<AppState> self(this);
    const std::shared_ptr<ClientActions> runner = actionRunner;
    const std::optional<QString> result = co_await runner->run(std::move(action));
    // Whatever note is last when the action ends gets the result, even when a later action has
    // added its own note meanwhile.
    if (!self || !result || message->actionNotes.isEmpty())
        co_return;
    message->actionNotes.last() = *result;
    message->touch();
    announceMessage(message);
}
