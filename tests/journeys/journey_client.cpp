#include "journey_client.h"

#include "await_task.h"

#include "app/lumaq_app.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/session_entry.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QPointer>

namespace Journey {

Client::Client() = default;

Client::~Client()
{
    // The window goes before the event loop is left, as when the process ends.
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool Client::start(DevServer& server, QSize size)
{
    if (!m_home.isValid())
        return false;
    BrowserServices::resetForTests();
    auto files = std::make_unique<FakeFileDialogs>();
    auto links = std::make_unique<FakeLinkOpener>();
    m_files = files.get();
    m_links = links.get();
    DesktopServices platform =
        ServicesFactory::makeLinux(std::move(files), std::move(links), m_home.filePath(QStringLiteral("orivel.ini")));
    // A session an earlier journey left in the credential store would skip the sign-in page.
    for (const QString& name : {SessionEntry::name, SessionEntry::oldAccessName, SessionEntry::oldRefreshName})
        awaitTask(platform.credentials->remove(name));
    awaitTask(BrowserServices::boot(*platform.browser.notifier));
    auto state = std::make_unique<AppState>(AppServices::from(std::move(platform), std::make_unique<Speech>()));
    state->setLaunchAddress({QStringLiteral("orivel"), QStringLiteral("--base-url"), server.baseUrl()}, QString());
    m_window = std::make_unique<LumaqApp>(std::move(state));
    m_window->resize(size);
    m_window->show();
    m_window->activateWindow();
    return QTest::qWaitForWindowExposed(m_window.get()) && QTest::qWaitForWindowActive(m_window.get());
}

AppState& Client::state() const
{
    return m_window->state();
}

InWindowDialog* Client::openDialog() const
{
    return m_window ? InWindowDialog::topmost(m_window.get()) : nullptr;
}

QString Client::message() const
{
    auto* host = m_window ? m_window->findChild<FloatingMessageHost*>() : nullptr;
    return host ? host->shownText() : QString();
}

void Client::signIn(DevServer& server)
{
    J_WAIT_SHOWN("Email address");
    J_TYPE("Email address", server.demoIdentifier);
    J_KEY(Qt::Key_Return);
    J_DO(enterCode(server));
}

void Client::enterCode(DevServer& server)
{
    J_WAIT_SHOWN("6-digit code");
    J_TYPE("6-digit code", server.demoCode);
    // The frame asks once for the user's place; the demo account has none yet.
    J_WAIT_SHOWN("Type your city or town");
    J_TYPE("Type your city or town", QStringLiteral("Pune"));
    // The dialog grows by a line once the system bus says whether there is a location service; a
    // click between press and release of which it moved would miss.
    J_WAIT(state().hasLocationService.has_value(), QStringLiteral("the location service was never asked"));
    J_CLICK("Save city");
    J_WAIT_GONE("Save city");
    J_WAIT_SHOWN("Message");
}

void Client::send(const QString& text)
{
    // Enter while a reply is live keeps the text in the field (nothing is sent): a journey sends
    // once the reply before, its own or an earlier test's, has ended.
    J_WAIT(!state().streaming(), QStringLiteral("the reply before never ended"));
    J_TYPE("Message", text);
    J_KEY(Qt::Key_Return);
}

void Client::askForAppearance(DevServer& server, const QString& appearance, const std::string& answer)
{
    server.nextEvents(boost::json::array{
        boost::json::object{
            {"event", "client_action"},
            {"data", {{"action", "set_appearance"}, {"args", {{"value", appearance.toStdString()}}}}}},
        boost::json::object{{"event", "token"}, {"data", {{"content", answer}}}}});
    J_DO(send(QStringLiteral("switch to %1 mode").arg(appearance)));
    J_DO(waitForAnswer());
    // The change reaches the settings after the reply (it is saved first), and the theme then
    // fades over to it.
    const ThemeManager* theme = ThemeManager::instance();
    const Brightness brightness = appearance == u"dark" ? Brightness::Dark : Brightness::Light;
    J_WAIT(state().appearance() == appearance && theme->current().brightness == brightness &&
               theme->tokens() == theme->current().tokens,
           QStringLiteral("the %1 theme did not come").arg(appearance));
}

void Client::waitForAnswer()
{
    J_WAIT(!state().streaming() && state().queue.isEmpty() && find(QStringLiteral("Send")) && !find(QStringLiteral("Stop")),
           QStringLiteral("the reply never ended"));
}

void Client::newChat()
{
    J_CLICK("New chat");
}

void Client::closeEverything()
{
    QPointer<ModalLayer> clickedBeside;
    for (int round = 0; round < 20; ++round) {
        // The topmost layer over the page: a dialog, or a sheet risen from the bottom.
        ModalLayer* dialog = nullptr;
        for (auto* layer : m_window->findChildren<ModalLayer*>(QString(), Qt::FindDirectChildrenOnly))
            if (!layer->isFinished() && layer->isVisible())
                dialog = layer;
        const bool dismissible = dialog && dialog->dismissible();
        if (!openMenu() && !QApplication::activePopupWidget() && !dismissible)
            return;
        if (QApplication::activePopupWidget() || openMenu()) {
            key(Qt::Key_Escape);
        } else if (dialog && dialog == clickedBeside) {
            // It keeps what was typed in it: it leaves by its own "Cancel" (or "Close").
            QWidget* leave = find(QStringLiteral("Cancel"), dialog);
            if (!leave)
                leave = find(QStringLiteral("Close"), dialog);
            QVERIFY2(leave, "a dialog that keeps what was typed has neither Cancel nor Close");
            click(leave);
        } else if (dialog) {
            // What a person does when Escape does not reach it: a click on the dim area (which
            // may delete the dialog before it returns).
            clickedBeside = dialog;
            click(dialog, QPoint(4, 4));
        }
        QCoreApplication::processEvents();
    }
    QFAIL("a menu or dialog would not close");
}

}  // namespace Journey
