/*
 * Runs one connector's sign-in as a single coroutine, from an optional approval question to the
 * branch its auth kind selects. Each dialog or request suspends it, and the window or the app
 * state may be destroyed meanwhile, so guarded pointers are checked after a wait before either is
 * used again. The connector is passed by value, so the coroutine frames keep their own copy across
 * those waits. Quitting a dialog ends the flow quietly, except for the last one, which leads to a
 * reload either way.
 */
#include "widgets/connect/connect_flow.h"

#include "api/async.h"
#include "state/app_state.h"
#include "widgets/connect/action_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Completes with "close", "request" or "try", or with none when the dialog was dismissed.
QCoro::Task<std::optional<QString>> askAboutApproval(QWidget* context, ConnectorInfo c)
{
    auto* dialog = new ActionDialog(c.name + QStringLiteral(" is not open to us yet"));
    dialog->setObjectName(QStringLiteral("approvalDialog"));
    dialog->addText(c.notes + QStringLiteral("\n\nYou can ask them to whitelist Orivel AI, or try the sign-in anyway "
                                             "(it will be refused until they do)."));
    dialog->addAction(QStringLiteral("Close"), QStringLiteral("close"));
    // Without an address there would be nothing to open, so the choice is left out.
    if (!c.requestUrl.isEmpty())
        dialog->addAction(QStringLiteral("Request access"), QStringLiteral("request"));
    dialog->addAction(QStringLiteral("Try anyway"), QStringLiteral("try"), ActionDialog::Style::Tonal);
    co_return co_await dialog->run(context);
}

// Completes with the trimmed token, which may be empty, or with none unless Connect was chosen.
QCoro::Task<std::optional<QString>> askForToken(QWidget* context, ConnectorInfo c)
{
    auto* dialog = new ActionDialog(QStringLiteral("Connect ") + c.name);
    dialog->setObjectName(QStringLiteral("tokenDialog"));
    if (!c.description.isEmpty())
        dialog->addText(c.description);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("tokenField"));
    field->setPlaceholderText(QStringLiteral("Connection token"));
    field->setAccessibleName(QStringLiteral("Connection token"));
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                               Qt::ImhSensitiveData);
    dialog->body()->addWidget(new QLabel(QStringLiteral("Connection token")));
    dialog->body()->addWidget(field);
    dialog->addAction(QStringLiteral("Cancel"), QStringLiteral("cancel"));
    dialog->addAction(QStringLiteral("Connect"), QStringLiteral("connect"), ActionDialog::Style::Filled);
    // The token is read before the dialog deletes itself; it only ever lives in this frame.
    auto token = std::make_shared<QString>();
    // Copied on every change because the field is gone by the time run() returns. Trimming drops
    // spaces and line breaks picked up with a paste, so a token of spaces alone becomes empty and
    // connectFlow() stops there.
    QObject::connect(field, &QLineEdit::textChanged, field, [token](const QString& text) { *token = text.trimmed(); });
    field->setFocus();
    const auto choice = co_await dialog->run(context);
    // An empty optional differs from every string, so a dismissal takes the same way out as
    // Cancel.
    if (choice != QLatin1String("connect"))
        co_return std::nullopt;
    co_return *token;
}

}  // namespace

QCoro::Task<> connectFlow(QWidget* context, AppState& state, ConnectorInfo c)
{
    // Both are taken before the first wait; the plain pointer and reference cannot tell whether
    // their object still exists.
    QPointer<QWidget> alive(context);
    QPointer<AppState> statePtr(&state);
    if (c.status == QLatin1String("awaiting_approval")) {
        const auto choice = co_await askAboutApproval(context, c);
        if (!statePtr)
            co_return;
        if (choice == QLatin1String("request")) {
            state.openUrl(c.requestUrl);
            co_return;
        }
        // Only "try" goes on to the sign-in below. The window must still exist too, because the
        // token branch opens a dialog over it.
        if (choice != QLatin1String("try") || !alive)
            co_return;
    }

    if (c.auth == QLatin1String("composio")) {
        const QString slug = AppState::integrationSlug(c);
        const auto address = co_await state.startIntegration(slug);
        if (!statePtr)
            co_return;
        // A failed request and an empty address are reported alike, and no watch is started for
        // them.
        if (!address || address->isEmpty()) {
            emit state.notice(QStringLiteral("Could not start the ") + c.name + QStringLiteral(" connection"));
            co_return;
        }
        // A page the desktop cannot open is told with its address to copy (pageNotOpened); the
        // watch runs all the same, for the user who opens it by hand.
        if (state.openUrl(*address))
            emit state.notice(QStringLiteral("Finish signing in to ") + c.name +
                              QStringLiteral(" in the new tab \u2014 I will notice when it is done"));
        // Detached, not awaited: the flow ends here while the watch goes on waiting for the user
        // to finish in the browser.
        detach(state.watchConnection(slug, c.name), "watching a connection");
        co_return;
    }

    if (c.auth == QLatin1String("token")) {
        const auto token = co_await askForToken(context, c);
        // Cancelled, dismissed and empty input all end here, so connect() is not called with an
        // empty token.
        if (!statePtr || !token || token->isEmpty())
            co_return;
        co_await state.connect(c.id, *token);
        co_return;
    }

    // "oauth" and every kind this client does not know: the back end's authorize page.
    const auto reply = co_await state.connect(c.id);
    if (!statePtr || !reply)
        co_return;
    // A reply without a text address leaves no page to open, so the flow ends without the closing
    // dialog.
    const auto* address = reply->if_contains("authorize_url");
    if (!address || !address->is_string())
        co_return;
    // The JSON string is converted by pointer and length as UTF-8. If the page does not open, the
    // dialog that speaks of a new tab is skipped.
    if (!state.openUrl(QString::fromUtf8(address->get_string().data(), qsizetype(address->get_string().size()))))
        co_return;
    if (!alive)
        co_return;
    auto* dialog = new ActionDialog(QStringLiteral("Finish in the new tab"));
    dialog->setObjectName(QStringLiteral("finishDialog"));
    dialog->addText(QStringLiteral("Sign in to ") + c.name +
                    QStringLiteral(" there. When it says Connected, come back and tap Done.") +
                    (c.notes.isEmpty() ? QString() : QStringLiteral("\n\n") + c.notes));
    dialog->addAction(QStringLiteral("Done"), QStringLiteral("done"), ActionDialog::Style::Filled);
    // The answer is ignored: the sign-in happens in the browser, so the connectors are loaded
    // again whether the user tapped Done or dismissed the dialog.
    co_await dialog->run(context);
    if (statePtr)
        co_await state.loadConnectors();
}
