/*
 * Shows one campaign and sends the requests that change it. The title, figures, steps, buttons and
 * people are drawn from the last loaded record, and redraw() replaces the whole body instead of
 * updating widgets. Launch, pause, cancel and adding people go through run(), which blocks the
 * buttons, sends the request, reports the outcome and reloads the record. The preview takes its
 * own path: it fills m_previews and leaves the record alone. The coroutines can outlast the page,
 * so members are touched after a wait only once the page is known to be there.
 */
#include "screens/network/campaign_screen.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "api/lumaq_api.h"
#include "screens/network/network_context.h"
#include "screens/network/person_row.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/controls.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/number_disc.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QWidget* sectionTitle(const QString& text)
{
    auto* title = new ToneLabel(text, &LumaqTokens::mutedText, 11.5, QFont::Bold);
    title->setWordWrap(true);
    return title;
}

// Counts the entries as they came: 12 enrollments give "Launch to 12 people?", and a missing list
// gives 0. Entries that buildPeople() leaves out are counted too.
QString launchTitle(const boost::json::object& record)
{
    const auto* list = JsonRead::present(record, "enrollments");
    const auto count = list && list->is_array() ? list->get_array().size() : 0;
    return QStringLiteral("Launch to ") + QString::number(count) + QStringLiteral(" people?");
}

// Only the exact mode "auto" gets the text about sending on schedule. Any other value, or none,
// gets the text that says messages wait for an OK.
QString launchText(const boost::json::object& record)
{
    if (JsonRead::optAsText(record, "mode").value_or(QString()) == u"auto")
        return QStringLiteral("Messages go out on schedule within the daily caps, each written for its reader. A "
                              "reply stops that person's sequence.");
    return QStringLiteral("Each message is written for its reader and waits in Review for your OK before anything is "
                          "sent.");
}

bool hasEnrollments(const boost::json::object& record)
{
    const auto* list = JsonRead::present(record, "enrollments");
    return list && list->is_array() && !list->get_array().empty();
}

}  // namespace

// The holder stays for the life of the page and only the body inside it is swapped, so its layout
// must exist before the first redraw(). That redraw comes before the load and puts the spinner up
// while there is no record.
CampaignScreen::CampaignScreen(AppState& state, QString campaignId, QWidget* parent)
    : PageScaffold(QStringLiteral("Campaign"), parent), m_state(state), m_id(std::move(campaignId))
{
    setObjectName(QStringLiteral("campaignPage"));
    m_holder = new QWidget;
    m_holderLayout = new QVBoxLayout(m_holder);
    m_holderLayout->setContentsMargins(0, 0, 0, 0);
    setBody(m_holder);
    redraw();
    detach(load(), "campaign load");
}

// Only the id goes through pathSegment(); the tail is added as it is and must bring its own slash.
// Id "c1" with "/launch" gives "/api/network/campaigns/c1/launch".
QString CampaignScreen::path(const QString& tail) const
{
    return QStringLiteral("/api/network/campaigns/") + pathSegment(m_id) + tail;
}

void CampaignScreen::say(const QString& text)
{
    sayOnNetworkPage(this, text);
}

QCoro::Task<> CampaignScreen::load()
{
    // Made before the first wait. In the catch it is tested before m_record, because reading a
    // member of a page that is gone would be undefined.
    const Alive alive(this);
    try {
        co_await reloadAfterAction();
    } catch (...) {
        // Only the first load's failure shows; a later one leaves the record shown.
        if (alive && !m_record) {
            m_loadError = failureText(std::current_exception());
            redraw();
        }
    }
}

// Loads the record; throws when the load fails (a stale or late reply changes nothing).
QCoro::Task<> CampaignScreen::reloadAfterAction()
{
    auto fetch = m_state.api().get(path());
    const auto reply = co_await m_load.run(this, std::move(fetch));
    // Without a reply to use, the function leaves before it touches any member, so it needs no
    // check of its own that the page still exists.
    if (!reply)
        co_return;
    const auto& value = *reply;
    // A reply that is not an object becomes an empty record, not an error. The page then leaves
    // the spinner and shows the title "Campaign", no action buttons and an empty people list.
    m_record = value && value->is_object() ? value->get_object() : boost::json::object();
    m_loadError.reset();
    redraw();
}

// The action is taken by value, so what it captured (path, body) lives in this coroutine until the
// request is done. The request and the reload share one try: if the reload fails, its error is
// said after the message for the finished action.
QCoro::Task<> CampaignScreen::run(Action action, QString doneText, DoneMessage message)
{
    const Alive alive(this);
    setBusy(true);
    // Kept until after the catch, so that one check of the page covers both the failed and the
    // successful way out.
    std::optional<QString> failure;
    try {
        auto request = action();
        const auto reply = co_await std::move(request);
        if (!alive)
            co_return;
        const boost::json::object* answer = reply && reply->is_object() ? &reply->get_object() : nullptr;
        // A "note" in the answer goes before both doneText and the message function. A launch
        // answered with a note shows that note instead of "Launched.".
        if (answer && JsonRead::present(*answer, "note"))
            say(JsonRead::optAsText(*answer, "note").value_or(QString()));
        else
            say(message ? message(answer ? *answer : boost::json::object()) : doneText);
        // This redraws while m_busy is still set, so the new buttons start disabled. They become
        // usable with the redraw that setBusy(false) makes at the end.
        co_await reloadAfterAction();
    } catch (...) {
        failure = networkErrorText(failureText(std::current_exception()));
    }
    if (!alive)
        co_return;
    if (failure)
        say(*failure);
    setBusy(false);
}

// Serves both "Launch" and "Resume", so a paused campaign asks the same question again. The record
// is checked first because both dialog texts read it, and nothing is posted without a yes.
QCoro::Task<> CampaignScreen::launch()
{
    if (!m_record)
        co_return;
    const Alive alive(this);
    auto asking = confirmDialog(this, launchText(*m_record), launchTitle(*m_record),
                                {.action = QStringLiteral("Launch"), .danger = false});
    const bool yes = co_await std::move(asking);
    if (!alive || !yes)
        co_return;
    // The action captures the API pointer and a finished path, not the page, so the request does
    // not depend on the page's members.
    LumaqApi* api = &m_state.api();
    auto running =
        run([api, p = path(QStringLiteral("/launch"))] { return api->post(p); }, QStringLiteral("Launched."));
    co_await std::move(running);
}

QCoro::Task<> CampaignScreen::addPeople()
{
    const Alive alive(this);
    auto asking = textEditDialog(this, {.title = QStringLiteral("Add people"),
                                        .placeholder = QStringLiteral("directors in fintech in Mumbai"),
                                        .action = QStringLiteral("Add"),
                                        .required = false});
    const auto who = co_await std::move(asking);
    // The dialog does not require text, so blank input is caught here and treated like a
    // dismissal: no request is sent.
    if (!alive || !who || who->trimmed().isEmpty())
        co_return;
    LumaqApi* api = &m_state.api();
    const boost::json::object body{{"question", JsonRead::toJsonString(who->trimmed())}};
    // The done text stays empty because the message is made from the reply, which says what was
    // added.
    auto running = run([api, p = path(QStringLiteral("/people")), body] { return api->post(p, body); }, {},
                       [](const boost::json::object& reply) { return CampaignText::addedText(reply); });
    co_await std::move(running);
}

// Does not use run(), since it has no message to show and no changed record to load. The result
// appears through the redraw in setBusy(false), which also frees the buttons after a failure.
QCoro::Task<> CampaignScreen::preview()
{
    const Alive alive(this);
    setBusy(true);
    try {
        auto request = m_state.api().post(path(QStringLiteral("/preview")));
        const auto reply = co_await std::move(request);
        if (alive) {
            // Entries that are not objects are replaced by empty ones, which keeps the order and
            // lets buildPreview() read each entry as an object. A reply without a list still
            // replaces the earlier preview: the heading then stands with no cards under it.
            boost::json::array previews;
            if (reply && reply->is_object())
                if (const auto* list = JsonRead::present(reply->get_object(), "previews"); list && list->is_array())
                    for (const auto& item : list->get_array())
                        previews.push_back(item.is_object() ? item : boost::json::object());
            m_previews = std::move(previews);
        }
    } catch (...) {
        // A failed preview keeps the earlier one; like the other settings of the page's sheets,
        // it reports nothing.
    }
    if (alive)
        setBusy(false);
}

// Buttons read m_busy only when they are made, so a change needs a full redraw. Pointers to
// buttons or other body widgets taken before this call must not be used after it.
void CampaignScreen::setBusy(bool busy)
{
    m_busy = busy;
    redraw();
}

void CampaignScreen::redraw()
{
    if (m_body) {
        // The position is read before the old body goes. The spinner and error boxes are not
        // scroll areas and leave the stored value as it was.
        if (auto* scroll = qobject_cast<QScrollArea*>(m_body))
            m_scrollValue = scroll->verticalScrollBar()->value();
        m_holderLayout->removeWidget(m_body);
        // Out of the page at once (it may hold the button whose click is being handled).
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    setTitle(m_record ? JsonRead::optAsText(*m_record, "name").value_or(QStringLiteral("Campaign"))
                      : QStringLiteral("Campaign"));
    m_body = buildBody();
    m_holderLayout->addWidget(m_body);
}

QWidget* CampaignScreen::buildBody()
{
    // Until a record exists the page has two looks: the error text once the first load has failed,
    // the spinner before that. The code below, including the build functions it calls, may rely on
    // m_record being set.
    if (!m_record) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(16, 16, 16, 16);
        if (m_loadError) {
            auto* error = new ToneLabel(*m_loadError, &LumaqTokens::danger, 14);
            error->setObjectName(QStringLiteral("campaignLoadError"));
            error->setWordWrap(true);
            error->setAlignment(Qt::AlignCenter);
            column->addWidget(error, 1, Qt::AlignCenter);
        } else {
            column->addWidget(new Spinner(28, [] { return tokens().accent; }), 1, Qt::AlignCenter);
        }
        return box;
    }
    const auto& r = *m_record;
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* goal = new ElidedLabel(JsonRead::optAsText(r, "goal").value_or(QString()), 0, &LumaqTokens::text, 14);
    goal->setObjectName(QStringLiteral("campaignGoal"));
    goal->setLineHeight(1.4);
    column->addWidget(goal);
    auto* figures = new ToneLabel(CampaignText::figuresLine(r), &LumaqTokens::subtleText, 12.5);
    figures->setObjectName(QStringLiteral("campaignFigures"));
    figures->setWordWrap(true);
    column->addWidget(figures);

    if (const auto* steps = JsonRead::present(r, "steps"); steps && steps->is_array()) {
        int index = 0;
        for (const auto& item : steps->get_array()) {
            // Both branches give a temporary (a copy when the entry is an object), and the
            // reference keeps it alive for this round. An entry that is not an object still gets a
            // row with an empty brief, so the numbers match the positions in the list.
            const auto& step = item.is_object() ? item.get_object() : boost::json::object();
            // The first step says "first" whatever its delay is. A second step with delay_days 3
            // gets the disc 2 and "after 3 days".
            const QString when = index == 0 ? QStringLiteral("first")
                                            : QStringLiteral("after ") +
                                                  JsonRead::optAsText(step, "delay_days").value_or(QString()) +
                                                  QStringLiteral(" days");
            auto* row = new ClickableRow(JsonRead::optAsText(step, "brief").value_or(QString()), when);
            row->setObjectName(QStringLiteral("campaignStep"));
            row->setLeading(new NumberDisc(QString::number(index + 1)));
            row->setPadding(0, 4, 0, 4);
            row->setClickable(false);
            column->addWidget(row);
            ++index;
        }
    }

    column->addWidget(buildButtons());
    if (m_previews)
        column->addWidget(buildPreview());
    column->addWidget(buildPeople());
    column->addStretch(1);
    // The new scroll bar has no range until the layout has run, so a value set now would be cut
    // back to 0; the queued call comes later. The scroll area is the call's context, so the call
    // is dropped if that area is deleted first.
    const int restore = m_scrollValue;
    QMetaObject::invokeMethod(
        scroll, [scroll, restore] { scroll->verticalScrollBar()->setValue(restore); }, Qt::QueuedConnection);
    return scroll;
}

// The status alone picks the set. Draft and paused offer preview, adding people, launch or resume,
// and cancel; active offers pause and cancel. Any other status, or none, leaves the box empty. The
// box is still made then, so actionButtons() finds it with no buttons.
QWidget* CampaignScreen::buildButtons()
{
    auto* box = new FlowBox(8, 8);
    box->setObjectName(QStringLiteral("campaignActions"));
    const QString status = JsonRead::optAsText(*m_record, "status").value_or(QString());
    // Returns the button so that the caller can adjust it after the common setup. The page is the
    // connection's context, so a press cannot run once the page is gone.
    auto add = [this, box](const QString& label, ButtonTone tone, std::optional<Icon> icon,
                           std::function<void()> press) {
        auto* button = toneButton(label, tone);
        if (icon)
            setButtonGlyph(button, *icon, 16);
        button->setEnabled(!m_busy);
        connect(button, &QPushButton::clicked, this, std::move(press));
        box->add(button);
        return button;
    };
    // Shared by the draft, paused and active sets. Each button keeps its own copy, so the handler
    // may outlive this function; it captures the page and no local variable.
    auto cancel = [this] {
        LumaqApi* api = &m_state.api();
        detach(run(
                   [api, p = path(QStringLiteral("/status"))] {
                       return api->post(p, boost::json::object{{"action", "cancel"}});
                   },
                   QStringLiteral("Cancelled.")),
               "campaign cancel");
    };
    if (status == u"draft" || status == u"paused") {
        add(QStringLiteral("Preview messages"), ButtonTone::Outlined, Icon::Eye,
            [this] { detach(preview(), "campaign preview"); });
        add(QStringLiteral("Add people"), ButtonTone::Outlined, Icon::PersonAdd,
            [this] { detach(addPeople(), "campaign people"); });
        // The local variable hides the method of the same name, hence the explicit this-> in the
        // handler.
        auto* launch = add(status == u"draft" ? QStringLiteral("Launch") : QStringLiteral("Resume"),
                           ButtonTone::Primary, Icon::Rocket, [this] { detach(this->launch(), "campaign launch"); });
        // Has to follow add(), which enables the button by m_busy alone. Here an empty campaign is
        // ruled out as well: with no enrollments the button stays disabled even when nothing is
        // running.
        launch->setEnabled(!m_busy && hasEnrollments(*m_record));
        add(QStringLiteral("Cancel campaign"), ButtonTone::Danger, std::nullopt, cancel)->setFlat(true);
    } else if (status == u"active") {
        add(QStringLiteral("Pause"), ButtonTone::Outlined, Icon::Pause, [this] {
            LumaqApi* api = &m_state.api();
            detach(run(
                       [api, p = path(QStringLiteral("/status"))] {
                           // Pause and cancel post to the same address and differ only in
                           // "action". The buttons are not switched here: the new set comes from
                           // the status in the reloaded record.
                           return api->post(p, boost::json::object{{"action", "pause"}});
                       },
                       QStringLiteral("Paused.")),
                   "campaign pause");
        });
        add(QStringLiteral("Cancel campaign"), ButtonTone::Danger, std::nullopt, cancel)->setFlat(true);
    }
    return box;
}

// Call it only when m_previews is set. An empty list is allowed and gives the heading alone.
QWidget* CampaignScreen::buildPreview()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("campaignPreview"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionTitle(QString::fromUtf8("PREVIEW \u2014 nothing saved or sent")));
    for (const auto& item : *m_previews) {
        // Holds for each entry because preview() stored an empty object in place of anything else.
        const auto& p = item.get_object();
        auto* card = new CardFrame;
        card->setObjectName(QStringLiteral("previewCard"));
        card->body()->setContentsMargins(12, 12, 12, 12);
        card->body()->setSpacing(6);
        card->body()->addWidget(new ToneLabel(QStringLiteral("To ") + JsonRead::optAsText(p, "to").value_or(QString()),
                                              &LumaqTokens::text, 14, QFont::DemiBold));
        // A missing text is shown as a notice in the subtler colour, so it is not taken for a
        // written message. An entry that came in the wrong form ends up here too, with nothing
        // after "To ".
        const auto text = JsonRead::optAsText(p, "text");
        auto* message = new ElidedLabel(text.value_or(QStringLiteral("(the writer is not available right now)")), 0,
                                        text ? &LumaqTokens::text : &LumaqTokens::subtleText, 14);
        message->setObjectName(QStringLiteral("previewText"));
        card->body()->addWidget(message);
        if (const auto note = JsonRead::optAsText(p, "note")) {
            auto* noteLabel = new ElidedLabel(*note, 0, &LumaqTokens::subtleText, 12);
            noteLabel->setObjectName(QStringLiteral("previewNote"));
            card->body()->addWidget(noteLabel);
        }
        column->addWidget(card);
    }
    return box;
}

// An enrollment gets a row only if it is an object with a "contact" object; others are passed over
// without a trace on the page.
QWidget* CampaignScreen::buildPeople()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("campaignPeople"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(2);
    column->addWidget(sectionTitle(QStringLiteral("PEOPLE")));
    if (const auto* list = JsonRead::present(*m_record, "enrollments"); list && list->is_array())
        for (const auto& item : list->get_array()) {
            if (!item.is_object())
                continue;
            const auto& e = item.get_object();
            const auto* contact = JsonRead::present(e, "contact");
            if (!contact || !contact->is_object())
                continue;
            QWidget* replied = nullptr;
            // Only the presence of a reply matters for the icon; its content is not read. Without
            // one the row gets a null widget.
            if (JsonRead::present(e, "reply"))
                replied = new IconView(Icon::Reply, 18, &LumaqTokens::success);
            column->addWidget(new PersonRow(contact->get_object(), CampaignText::stateLine(e), replied));
        }
    return box;
}

// Looks inside the current body, so the list is empty while the spinner or the load error is
// shown. The pointers are good only until the next redraw().
QList<QPushButton*> CampaignScreen::actionButtons() const
{
    auto* box = m_body ? m_body->findChild<FlowBox*>(QStringLiteral("campaignActions")) : nullptr;
    return box ? box->findChildren<QPushButton*>() : QList<QPushButton*>();
}

// Compares the accessible name, not the visible text, and returns the first match. Null means the
// present status has no such button, for example "Pause" on a draft.
QPushButton* CampaignScreen::actionButton(const QString& label) const
{
    for (auto* button : actionButtons())
        if (button->accessibleName() == label)
            return button;
    return nullptr;
}
