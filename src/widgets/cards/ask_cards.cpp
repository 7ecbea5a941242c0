/*
 * Turns a card of a reply into the widget that asks the user for an approval, an answer, a form or
 * a password, or that shows browser steps. makeAskCard() looks up the card's kind and calls its
 * maker; a null result means that nothing was made. Forms take the most work: formKey() finds the
 * name under which a form's answer is kept in the shared formMemory(), recoverSentForm() fills in
 * an answer that the chat already holds, and signing out clears the memory.
 */
#include "widgets/cards/card_kinds.h"

#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/cards/ask/approval_card.h"
#include "widgets/cards/ask/browser_strip.h"
#include "widgets/cards/ask/form_card.h"
#include "widgets/cards/ask/input_request_card.h"
#include "widgets/cards/ask/secret_request_card.h"
#include "widgets/cards/show/show_parts.h"

#include <QHash>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Form answers belong to the account that typed them: they go when it signs out.
void forgetFormsAtSignOut(AppState* state)
{
    // formCard() calls this for each form it makes. The property on the state records that the
    // connection exists; without it every form would add another handler.
    if (!state || state->property("lumaqFormsWatched").toBool())
        return;
    state->setProperty("lumaqFormsWatched", true);
    QObject::connect(state, &AppState::sessionChanged, state, [state] {
        if (!state->signedIn())
            AskCards::formMemory().clear();
    });
}

// A plain coroutine (not a lambda): its arguments live in its own frame.
QCoro::Task<bool> sendThrough(QPointer<AppState> state, QString text)
{
    // A form may be submitted long after its card was made, so the state is checked at that
    // moment. If it has gone, the form gets false.
    if (!state)
        co_return false;
    auto sending = state->send(std::move(text));
    co_return co_await std::move(sending);
}

QString formKey(const CardData& card, const CardEnv& env)
{
    // The card's own id comes first, then the payload's id, then its title.
    if (card.id)
        return *card.id;
    for (const char* key : {"id", "title"})
        if (const auto* v = JsonRead::present(card.payload, key))
            return JsonRead::asText(*v);
    // Neither id nor title: the form is told apart by the message that holds it and its place.
    if (env.message)
        return QStringLiteral("form@%1#%2").arg(quintptr(env.message.get())).arg(env.index);
    return QStringLiteral("form");
}

// A form that was sent before its chat was opened again (or before the client started) is known
// by the message that sent it: the user message right after the form's reply.
void recoverSentForm(const CardData& card, const CardEnv& env, const QString& key)
{
    // A form already marked as submitted keeps its stored answer, and the chat is not searched.
    if (!env.state || !env.message || AskCards::formMemory().value(key).submitted)
        return;
    const auto& messages = env.state->messages;
    const auto at = std::find(messages.begin(), messages.end(), env.message);
    // Only the message directly after the form's own counts, and only if the user sent it. A form
    // in the last message has no successor to learn from.
    if (at == messages.end() || std::next(at) == messages.end() || (*std::next(at))->role != Role::User)
        return;
    const std::vector<const boost::json::object*> fields = ShowCards::objects(card.payload, "fields");
    const QString title = JsonRead::present(card.payload, "title")
                              ? JsonRead::optAsText(card.payload, "title").value_or(QString())
                              : QStringLiteral("Form");
    // The memory is written only when the text is recognised as an answer to this form; another
    // user message leaves it unchanged.
    if (auto answer = AskCards::formAnswerFromMessage(title, fields, (*std::next(at))->text))
        AskCards::formMemory()[key] = std::move(*answer);
}

QWidget* approvalCard(const CardData&, const CardEnv& env, QWidget* parent)
{
    // The approval is read from the message, not from the card's payload, so without one there is
    // nothing to draw.
    if (!env.message || !env.message->approval)
        return nullptr;
    return new AskCards::ApprovalCard(env.state, env.message, env.allowInput, parent);
}

QWidget* inputRequestCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    const auto& p = card.payload;
    // Missing fields get a default, so a sparse payload still makes a card. The empty braces stand
    // for onAnswered, which the card then skips.
    return new AskCards::InputRequestCard(env.state, JsonRead::optAsText(p, "task_id").value_or(QString()),
                                          JsonRead::optAsText(p, "title").value_or(QStringLiteral("Task")),
                                          JsonRead::optAsText(p, "question").value_or(QString()),
                                          JsonRead::flag(p, "answered"), {}, parent);
}

QWidget* formCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    forgetFormsAtSignOut(env.state);
    AskCards::FormCard::Submit submit;
    // Without a state, submit stays an empty function. Otherwise it holds a QPointer and not the
    // bare pointer, so that sendThrough() can tell when the state has gone.
    if (env.state) {
        QPointer<AppState> state(env.state);
        submit = [state](QString text) { return sendThrough(state, std::move(text)); };
    }
    const QString key = formKey(card, env);
    // Done before the FormCard is made with the same key, so that a recovered answer is already in
    // the memory by then.
    recoverSentForm(card, env, key);
    CardFrame* frame = ShowCards::frameFor(card, Icon::EditNote, parent);
    frame->body()->addWidget(new AskCards::FormCard(card.payload, card.live, std::move(submit), key, frame));
    return frame;
}

QWidget* browserStrip(const CardData&, const CardEnv& env, QWidget* parent)
{
    if (!env.message || env.message->browserSteps.empty())
        return nullptr;
    return new AskCards::BrowserStrip(env.state, env.message, parent, env.memory);
}

QWidget* secretRequestCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = ShowCards::frameFor(card, std::nullopt, parent);
    frame->body()->addWidget(new AskCards::SecretRequestCard(env.state, card.payload, frame));
    return frame;
}

}  // namespace

QWidget* makeAskCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    using Maker = QWidget* (*)(const CardData&, const CardEnv&, QWidget*);
    static const QHash<QString, Maker> makers{
        {QStringLiteral("approval"), &approvalCard},
        {QStringLiteral("input_request"), &inputRequestCard},
        {QStringLiteral("form"), &formCard},
        {QStringLiteral("browser"), &browserStrip},
        {QStringLiteral("secret_request"), &secretRequestCard},
    };
    // An unknown kind gives a null function pointer, which the next line turns into a null widget.
    const Maker maker = makers.value(card.kind);
    return maker ? maker(card, env, parent) : nullptr;
}
