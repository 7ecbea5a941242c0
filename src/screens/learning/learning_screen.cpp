/*
 * Shows the server's record of skill proposals and published skills, and lets the user act on
 * them. Nothing is edited locally: after a pass, a publish, a dismissal or a removal, load()
 * fetches the whole record again, stores it in m_record and lets redraw() build new content.
 * Editing a skill is the exception and reloads nothing. publish() and viewSkill() leave the
 * sending to a dialog and wait for its result. redraw() reads m_record unchecked, so load() has to
 * fill it first.
 */
#include "screens/learning/learning_screen.h"

#include "screens/learning/learning_text.h"
#include "screens/work/work_text.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/spinner.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The theme decides when there is one. Otherwise the style hint lets Qt pick another fixed-width
// font where no family called "Monospace" is installed.
QFont monospace()
{
    if (auto* manager = ThemeManager::instance())
        return manager->current().monospaceFont();
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Makes a wrapping label without a parent; the layout the caller adds it to gives it one.
ToneLabel* text(const QString& content, ColorRole role, qreal size = 14, QFont::Weight weight = QFont::Normal)
{
    auto* label = new ToneLabel(content, role, size, weight);
    label->setWordWrap(true);
    return label;
}

}  // namespace

LearningScreen::LearningScreen(AppState& state, QWidget* parent)
    : PageScaffold(QStringLiteral("Learned skills"), parent), m_state(state)
{
    setObjectName(QStringLiteral("learningPage"));
    m_learn = toneButton(QStringLiteral("Learn now"), ButtonTone::Text);
    m_learn->setIcon(Icons::icon(Icon::Sparkle, tokens().accent, 16));
    connect(m_learn, &QPushButton::clicked, this, [this] { detach(runPass(), "learning pass"); });
    addTrailing(m_learn);
    addAction(Icon::Refresh, QStringLiteral("Refresh"), [this] { detach(load(), "learning load"); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(28, [] { return tokens().accent; });
    column->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Until the first load ends only the spinner shows; redraw() swaps the two.
    m_scroll->hide();
    column->addWidget(m_scroll, 1);
    setBody(body);
    detach(load(), "learning load");
}

// Fetches the record and redraws. Unlike a load that was overtaken, which changes nothing, a
// failed one replaces the old record with an empty one.
QCoro::Task<> LearningScreen::load()
{
    const Alive alive(this);
    auto call = m_state.api().get(QStringLiteral("/api/learning"));
    // Stays empty after a failure or a reply that is no object, and an empty record draws the page
    // with its "none" texts.
    boost::json::object record;
    try {
        auto guarded = m_load.run(this, std::move(call));
        const auto reply = co_await std::move(guarded);
        if (!reply)
            co_return;  // the page is gone, or a newer load took over
        // The inner optional is tested as well, since a reply may come without any JSON.
        if (*reply && (*reply)->is_object())
            record = (*reply)->get_object();
    } catch (...) {
        if (!alive)
            co_return;
        // A failed load shows the empty texts; the refresh button tries again.
    }
    // The order counts: redraw() reads m_record, and whoever listens to loaded() finds the new
    // content in place.
    m_record = std::move(record);
    redraw();
    emit loaded();
}

// Gives the form that publish() or viewSkill() opened last.
FormDialog* LearningScreen::dialog() const
{
    return m_dialog;
}

// The flag and the button change together: m_busy turns away a second runPass(), and the disabled
// button shows why.
void LearningScreen::setPassRunning(bool busy)
{
    m_busy = busy;
    m_learn->setEnabled(!busy);
    m_learn->setText(busy ? QString::fromUtf8("Learning\u2026") : QStringLiteral("Learn now"));
}

// Runs a learning pass on the server, reports how it went and reloads. The button stays disabled
// through the reload as well, so the next pass can start only once the new record is drawn.
QCoro::Task<> LearningScreen::runPass()
{
    // Nothing is awaited between this test and setPassRunning(true), so two calls cannot both get
    // through.
    if (m_busy)
        co_return;
    const Alive alive(this);
    setPassRunning(true);
    QString failure;
    // Tells success from failure: it is set once the server has answered, even when the answer
    // holds nothing, and stays empty when the request threw.
    std::optional<boost::json::object> report;
    try {
        auto call = m_state.api().post(QStringLiteral("/api/learning/run"));
        const auto reply = co_await std::move(call);
        report = reply && reply->is_object() ? reply->get_object() : boost::json::object{};
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    if (report) {
        plainMessage(this, LearningText::passReport(*report), 4000);
        auto reload = load();
        co_await std::move(reload);
        // The reload is another wait, so the page is tested again before its button is touched.
        if (!alive)
            co_return;
    } else {
        plainMessage(this, failure, 4000);
    }
    setPassRunning(false);
}

// The proposal is taken by value, because the card it came from may be deleted by a redraw while
// the dialog is open.
QCoro::Task<> LearningScreen::publish(boost::json::object proposal)
{
    const Alive alive(this);
    QString path;
    // The path is built before the dialog opens, so nobody edits a text that could not be sent.
    try {
        path = QStringLiteral("/api/learning/proposals/") + pathSegment(WorkText::textOf(proposal, "id")) +
               QStringLiteral("/publish");
    } catch (const InvalidPathId&) {
        co_return;  // a proposal without a usable id cannot be published
    }
    // Starts with the drafted instructions. The user may change them, and what the field holds at
    // the end is what gets published.
    FormField field{.key = QStringLiteral("instructions"),
                    .label = QStringLiteral("Instructions the agent will follow"),
                    .text = WorkText::textOf(proposal, "instructions"),
                    .lines = 14,
                    .grow = true,
                    .monospace = true};
    auto* form =
        FormDialog::open(this, QStringLiteral("Publish \"") + LearningText::heading(proposal) + QLatin1Char('"'),
                         {field}, QStringLiteral("Publish"));
    if (!form)
        co_return;
    m_dialog = form;
    form->setContentWidth(640);
    form->setMessage(QStringLiteral("When: ") + WorkText::textOf(proposal, "when"));
    // The submit function captures the API and the path instead of the page, so sending does not
    // depend on the page's members.
    LumaqApi* api = &m_state.api();
    // The dialog sends the text itself and stays open with it when the back end refuses.
    form->setSubmit([api, path](FormDialog::Values values) -> QCoro::Task<> {
        auto call = api->post(
            path, boost::json::value(boost::json::object{
                      {"instructions", JsonRead::toJsonString(values.value(QStringLiteral("instructions")))}}));
        co_await std::move(call);
    });
    auto outcome = form->result();
    const auto published = co_await std::move(outcome);
    // A dialog that ended without publishing changed nothing on the server, so the reload is
    // skipped.
    if (!alive || !published)
        co_return;
    auto reload = load();
    co_await std::move(reload);
}

// The id is copied into the coroutine, since the button that supplied it may be gone before the
// reply arrives.
QCoro::Task<> LearningScreen::dismiss(QString id)
{
    const Alive alive(this);
    try {
        // The path is built inside the try, so an id that pathSegment() refuses ends as quietly as
        // a failed request.
        auto call = m_state.api().post(QStringLiteral("/api/learning/proposals/") + pathSegment(id) +
                                       QStringLiteral("/dismiss"));
        co_await std::move(call);
    } catch (...) {
        co_return;  // not reported; the page stays as it was
    }
    if (!alive)
        co_return;
    auto reload = load();
    co_await std::move(reload);
}

// Fetches the skill's text first and opens the form with it. The record is used only for names in
// this list, so the text has to be asked for on each click.
QCoro::Task<> LearningScreen::viewSkill(QString name)
{
    const Alive alive(this);
    QString path;
    boost::json::object skill;
    try {
        // Kept outside the try because the form later saves to the same path it was read from.
        path = QStringLiteral("/api/learning/skills/") + pathSegment(name);
        auto call = m_state.api().get(path);
        const auto reply = co_await std::move(call);
        if (reply && reply->is_object())
            skill = reply->get_object();
    } catch (...) {
        co_return;  // no dialog for a skill that did not load
    }
    if (!alive)
        co_return;
    FormField field{.key = QStringLiteral("content"),
                    .label = QString(),
                    .text = WorkText::textOf(skill, "content"),
                    .lines = 18,
                    .grow = true,
                    .monospace = true};
    auto* form = FormDialog::open(this, name, {field}, QStringLiteral("Save"));
    if (!form)
        co_return;
    m_dialog = form;
    form->setContentWidth(640);
    // The form serves for reading as well as editing, so leaving without a save is called "Close".
    // The accessible name is set too, so that a screen reader says the same word.
    form->cancelButton()->setText(QStringLiteral("Close"));
    form->cancelButton()->setAccessibleName(QStringLiteral("Close"));
    LumaqApi* api = &m_state.api();
    // Like the one in publish(), this captures no page pointer. The whole text is sent, not just
    // the changed part.
    form->setSubmit([api, path](FormDialog::Values values) -> QCoro::Task<> {
        auto call = api->put(path, boost::json::value(boost::json::object{
                                       {"content", JsonRead::toJsonString(values.value(QStringLiteral("content")))}}));
        co_await std::move(call);
    });
    auto outcome = form->result();
    co_await std::move(outcome);
    // Saving does not reload: the page shows only the skill's name.
}

// The row is not taken out by hand: after the server has removed the skill, the reload draws a
// list without it.
QCoro::Task<> LearningScreen::removeSkill(QString name)
{
    const Alive alive(this);
    try {
        auto call = m_state.api().del(QStringLiteral("/api/learning/skills/") + pathSegment(name));
        co_await std::move(call);
    } catch (...) {
        co_return;  // not reported; the page stays as it was
    }
    if (!alive)
        co_return;
    auto reload = load();
    co_await std::move(reload);
}

// Builds the complete content aside and swaps it in at the end, so the old content stays in place
// until the new one is ready. Widgets are not reused between redraws.
void LearningScreen::redraw()
{
    m_spinner->hide();
    m_scroll->show();
    const boost::json::object& record = *m_record;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("learningContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);

    column->addWidget(text(QStringLiteral("Every night the agent reads your finished conversations, notices work that "
                                          "repeats and drafts instructions for it. Nothing changes until you publish a "
                                          "proposal; a published skill loads on your next message and can be edited or "
                                          "removed here."),
                           &LumaqTokens::mutedText));
    // A "state" that is missing or no object gives an empty text, and the line about the last pass
    // is left out.
    const auto* state = record.if_contains("state");
    const QString last = state && state->is_object() ? LearningText::lastPass(state->get_object()) : QString();
    if (!last.isEmpty()) {
        auto* line = text(last, &LumaqTokens::subtleText, 12);
        line->setObjectName(QStringLiteral("lastPass"));
        column->addWidget(line);
    }

    column->addSpacing(12);
    column->addWidget(text(QStringLiteral("Proposals"), &LumaqTokens::text, 16, QFont::DemiBold));
    const auto proposals = LearningText::objects(record, "proposals");
    if (proposals.empty())
        column->addWidget(
            text(QStringLiteral("None waiting. Proposals appear after a few conversations of the same kind."),
                 &LumaqTokens::subtleText));
    // Each card's handlers keep copies, because the list they come from ends with this function
    // while the buttons live on.
    for (const auto& proposal : proposals) {
        auto* card = new CardFrame;
        card->setObjectName(QStringLiteral("proposalCard"));
        const QString heading = LearningText::heading(proposal);
        card->body()->addWidget(text(heading, &LumaqTokens::text, 15, QFont::DemiBold));
        const QString when = WorkText::textOf(proposal, "when");
        if (!when.isEmpty()) {
            auto* line = text(QStringLiteral("When: ") + when, &LumaqTokens::subtleText, 12);
            line->setObjectName(QStringLiteral("proposalWhen"));
            card->body()->addWidget(line);
        }
        // The card shows only a shortened text; the full instructions appear in the form that
        // publish() opens.
        auto* instructions =
            new ElidedLabel(WorkText::textOf(proposal, "instructions"), 8, &LumaqTokens::mutedText, 13);
        instructions->setObjectName(QStringLiteral("proposalInstructions"));
        card->body()->addWidget(instructions);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        // The heading goes into the button's third argument so that equal buttons on several cards
        // can be told apart; "Dismiss" does the same.
        auto* review = toneButton(QStringLiteral("Review & publish"), ButtonTone::Primary,
                                  QStringLiteral("Review & publish ") + heading);
        connect(review, &QPushButton::clicked, this,
                [this, proposal] { detach(publish(proposal), "learning publish"); });
        actions->addWidget(review);
        auto* dismissButton =
            toneButton(QStringLiteral("Dismiss"), ButtonTone::Text, QStringLiteral("Dismiss ") + heading);
        // The id is enough to dismiss, while publishing needs the whole proposal to fill its form.
        const QString id = WorkText::textOf(proposal, "id");
        connect(dismissButton, &QPushButton::clicked, this, [this, id] { detach(dismiss(id), "learning dismiss"); });
        actions->addWidget(dismissButton);
        actions->addStretch(1);
        auto* from = text(LearningText::evidenceLine(proposal), &LumaqTokens::subtleText, 12);
        // Undoes the wrapping that text() turns on, so the evidence stays on one line beside the
        // buttons.
        from->setWordWrap(false);
        from->setObjectName(QStringLiteral("proposalEvidence"));
        actions->addWidget(from);
        card->body()->addLayout(actions);
        column->addWidget(card);
    }

    column->addSpacing(12);
    column->addWidget(text(QStringLiteral("Published"), &LumaqTokens::text, 16, QFont::DemiBold));
    const auto skills = LearningText::objects(record, "published");
    if (skills.empty())
        column->addWidget(text(QStringLiteral("No learned skills yet."), &LumaqTokens::subtleText));
    for (const auto& skill : skills) {
        const QString name = WorkText::textOf(skill, "name");
        auto* row = new ClickableRow(name);
        row->setObjectName(QStringLiteral("skillRow"));
        // The row itself does not react to clicks; its two buttons carry the actions.
        row->setClickable(false);
        row->setGlyph(Icon::School, &LumaqTokens::accent);
        row->titleLabel()->setFont(monospace());
        auto* view = toneButton(QStringLiteral("View / edit"), ButtonTone::Text, QStringLiteral("View / edit ") + name);
        // The name is both the title shown and the key in the request path, so it is copied into
        // the handler.
        connect(view, &QPushButton::clicked, this, [this, name] { detach(viewSkill(name), "learning skill"); });
        row->addTrailing(view);
        auto* remove = toneButton(QStringLiteral("Remove"), ButtonTone::Danger, QStringLiteral("Remove ") + name);
        remove->setFlat(true);
        connect(remove, &QPushButton::clicked, this, [this, name] { detach(removeSkill(name), "learning remove"); });
        row->addTrailing(remove);
        column->addWidget(row);
    }

    // The heading stands for every insights object, also one that brings no line.
    const QStringList insights = LearningText::insightLines(record);
    if (!LearningText::objects(record, "insights").empty()) {
        column->addSpacing(12);
        column->addWidget(text(QStringLiteral("What it noticed"), &LumaqTokens::text, 16, QFont::DemiBold));
        for (const QString& line : insights)
            column->addWidget(text(line, &LumaqTokens::mutedText));
    }
    // Takes the spare height, so a short page keeps its content at the top.
    column->addStretch(1);

    // The old content goes with its buttons; a dialog opened from it holds copies of what it needs.
    delete m_scroll->takeWidget();
    // The scroll area owns the widget it is given. takeWidget() gave that ownership back, which is
    // why the old content was deleted by hand; on the first redraw it returns null, and deleting
    // null does nothing. The layout is complete before this call, as QScrollArea expects.
    m_scroll->setWidget(content);
    m_content = content;
}
