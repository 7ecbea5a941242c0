/*
 * Shows one contact by stacking three pages: a spinner, a failure text and a scrolled record.
 * showPerson puts the content into a bottom sheet, connects its close request and then starts
 * load, which ends on the record page or the failure page. The record page is built in one go by
 * showRecord, which also keeps a copy of the record for setOptedOut to fall back on. Both requests
 * are coroutines that can outlive the widget, so after each wait they check that it still exists
 * before touching a member. Closing goes through the closeRequested signal; the widget never
 * closes the sheet itself.
 */
#include "screens/network/person_sheet.h"

#include "screens/network/network_context.h"

#include "api/api_path.h"
#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/bottom_sheet.h"
#include "widgets/common/controls.h"
#include "widgets/common/glyph_button.h"
#include "widgets/common/tinted_box.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

// Limits the widgets made for a long conversation, since showRecord builds all its bubbles at
// once.
constexpr int kShownMessages = 15;
constexpr int kBubbleWidth = 420;

QString textOf(const boost::json::object& o, std::string_view key)
{
    return JsonRead::optAsText(o, key).value_or(QString());
}

// A count of messages or days: a number within a billion; anything else (a text, a share of
// 1e300) counts as missing.
std::optional<qint64> countOf(const boost::json::object& facts, std::string_view key)
{
    const auto* v = facts.if_contains(key);
    if (!v || !v->is_number())
        return std::nullopt;
    // Truncates toward zero, so 12.9 counts as 12. The range check has to come before the cast,
    // because converting a NaN, an infinity or a double too large for qint64 is undefined
    // behaviour.
    const double d = std::trunc(v->to_number<double>());
    if (!std::isfinite(d) || std::fabs(d) > 1e9)
        return std::nullopt;
    return qint64(d);
}

}  // namespace

QString factsLine(const boost::json::object& record)
{
    // Static, so the reference below can bind to it when the record has no facts object; the
    // lookups then simply find nothing.
    static const boost::json::object none;
    const auto* present = record.if_contains("facts");
    const boost::json::object& facts = present && present->is_object() ? present->get_object() : none;
    // Each count is at most a billion in size, so the sum cannot overflow. A missing count adds 0:
    // 3 in and 4 out with 0 days gives "7 messages · last today", while no usable count at all
    // gives "No messages yet".
    const qint64 sum = countOf(facts, "messages_in").value_or(0) + countOf(facts, "messages_out").value_or(0);
    if (sum == 0)
        return QStringLiteral("No messages yet");
    QString last;
    const auto days = countOf(facts, "days_since_contact");
    if (!days)
        last = QStringLiteral("?");
    else if (*days == 0)
        last = QStringLiteral("today");
    else
        last = QString::number(*days) + QStringLiteral(" days ago");
    QString line = QString::number(sum) + QString::fromUtf8(" messages \u00B7 last ") + last;
    const auto* wroteLast = facts.if_contains("they_wrote_last");
    if (wroteLast && wroteLast->is_bool() && wroteLast->as_bool())
        line += QString::fromUtf8(" \u00B7 they wrote last");
    return line;
}

QString roleLine(const boost::json::object& record)
{
    // Only absent values are left out: an empty one keeps its separators.
    QStringList parts;
    // Title "CTO", an empty company and city "Oslo" give "CTO ·  · Oslo"; with a null company it
    // is "CTO · Oslo". PersonRow::roleOf differs here, as it drops empty texts too.
    for (const char* key : {"title", "company", "city"})
        if (const auto* v = record.if_contains(key); v && !v->is_null())
            parts << JsonRead::asText(*v);
    return parts.join(QString::fromUtf8(" \u00B7 "));
}

// Builds the three pages and leaves the spinner in front; no request is sent until load is called.
// The opt-out switch belongs to the record page, so m_switch stays null until showRecord has run.
PersonSheet::PersonSheet(AppState& state, QWidget* context, QString contactId, QWidget* parent)
    : QWidget(parent), m_state(&state), m_context(context), m_id(std::move(contactId))
{
    setObjectName(QStringLiteral("personSheet"));
    setAccessibleName(QStringLiteral("Person"));
    m_stack = new QStackedLayout(this);

    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addStretch(1);
    waitingLayout->addWidget(new Spinner(28, [] { return tokens().accent; }), 0, Qt::AlignHCenter);
    waitingLayout->addStretch(1);
    m_stack->addWidget(waiting);

    m_failure = new ToneLabel(QString(), &LumaqTokens::danger, 14);
    m_failure->setObjectName(QStringLiteral("personFailure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setContentsMargins(24, 24, 24, 24);
    m_stack->addWidget(m_failure);

    m_scroll = new QScrollArea;
    // Lets the body follow the width of the view, which the word-wrapped labels need in order to
    // wrap instead of running past the edge.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);
    m_stack->setCurrentIndex(0);
}

QCoro::Task<> PersonSheet::load()
{
    // The sheet may be closed while the request is under way. `alive` lives in the coroutine's
    // frame, not in the widget, so it can still be asked after the wait when `this` may be gone.
    const Alive alive(this);
    AppState* state = m_state;
    try {
        const QString path = QStringLiteral("/api/network/contacts/") + pathSegment(m_id);
        auto call = state->api().get(path);
        const auto reply = co_await std::move(call);
        if (!alive)
            co_return;
        // Thrown so that a reply of the wrong shape takes the same way to the failure page as a
        // failed request. An exception out of showRecord ends there as well.
        if (!reply || !reply->is_object())
            throw std::runtime_error("The reply is not a JSON object");
        showRecord(reply->get_object());
    } catch (...) {
        const auto failure = std::current_exception();
        if (!alive)
            co_return;
        m_failure->setText(failureText(failure));
        m_stack->setCurrentWidget(m_failure);
    }
    // Sent after the record and after a failure alike, but not when the widget went away during
    // the wait.
    emit loaded();
}

QString PersonSheet::failureShown() const
{
    // Judged by the page in front, so the text counts only while the user can see it.
    return m_stack->currentWidget() == m_failure ? m_failure->text() : QString();
}

void PersonSheet::showRecord(const boost::json::object& record)
{
    // The reply ends with load's coroutine, so a copy is kept: setOptedOut reads the saved
    // opted_out value from it when a change fails.
    m_record = record;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(0);

    const QString name = textOf(record, "name");
    auto* heading = new ToneLabel(name, &LumaqTokens::text, 22, QFont::Bold);
    heading->setObjectName(QStringLiteral("personName"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addSpacing(4);
    auto* role = new ToneLabel(roleLine(record), &LumaqTokens::mutedText, 14);
    role->setObjectName(QStringLiteral("personRole"));
    role->setWordWrap(true);
    column->addWidget(role);

    // A missing or null summary leaves out the spacing along with the label, so no gap stays
    // behind.
    if (const auto* summary = record.if_contains("summary"); summary && !summary->is_null()) {
        column->addSpacing(10);
        auto* text = new ElidedLabel(JsonRead::asText(*summary), 0, &LumaqTokens::text, 14);
        text->setObjectName(QStringLiteral("personSummary"));
        text->setLineHeight(1.4);
        column->addWidget(text);
    }
    column->addSpacing(8);
    auto* facts = new ToneLabel(factsLine(record), &LumaqTokens::subtleText, 12.5);
    facts->setObjectName(QStringLiteral("personFacts"));
    column->addWidget(facts);
    column->addSpacing(14);

    auto* actions = new QWidget;
    auto* flow = new FlowLayout(actions, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* write = new GlyphButton(Icon::EditNote, QStringLiteral("Write to them"), ButtonTone::Primary);
    // The name is captured by value, because the button is clicked long after this function and
    // its locals are gone.
    connect(write, &QPushButton::clicked, this, [this, name] {
        handOver(QStringLiteral("Write a LinkedIn message to ") + name + QStringLiteral(" (contact ") + m_id +
                 QStringLiteral("). Read our conversation first and suggest what to say."));
    });
    flow->addWidget(write);
    if (const auto* profile = record.if_contains("profile_url"); profile && !profile->is_null()) {
        auto* open = new GlyphButton(Icon::OpenInNew, QStringLiteral("Profile"), ButtonTone::Outlined);
        const QString address = JsonRead::asText(*profile);
        // Opened outside only when it is an http or https address; the sheet stays open.
        connect(open, &QPushButton::clicked, this, [this, address] { m_state->openUrl(address); });
        flow->addWidget(open);
    }
    auto* intros = new GlyphButton(Icon::Hub, QStringLiteral("Intros"), ButtonTone::Outlined);
    connect(intros, &QPushButton::clicked, this, [this, name] {
        handOver(QStringLiteral("Who in my network can introduce me to people like ") + name +
                 QStringLiteral(", or who does ") + name + QStringLiteral(" know that I should meet?"));
    });
    flow->addWidget(intros);
    column->addWidget(actions);

    auto* optOut = new SettingsRow(QStringLiteral("Do not contact"), QStringLiteral("No campaign will message them"));
    optOut->setObjectName(QStringLiteral("personOptOut"));
    optOut->setDivider(false);
    optOut->setContentsMargins(0, 0, 0, 0);
    m_switch = new Switch;
    m_switch->setAccessibleName(QStringLiteral("Do not contact"));
    m_switch->setChecked(JsonRead::flag(record, "opted_out"));
    // Connected after the initial setChecked, so filling in the record's value cannot send a
    // PATCH. The slot cannot wait for the coroutine, so it is detached, and setOptedOut deals with
    // its own failure.
    connect(m_switch, &Switch::requested, this, [this](bool on) { detach(setOptedOut(on), "saving do not contact"); });
    optOut->setTrailing(m_switch);
    column->addWidget(optOut);

    const auto* thread = JsonRead::listOrNone(record, "thread");
    if (thread && !thread->empty()) {
        auto* line = new QWidget;
        line->setFixedHeight(24);
        auto* lineLayout = new QVBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->addStretch(1);
        lineLayout->addWidget(new Divider);
        lineLayout->addStretch(1);
        column->addWidget(line);
        auto* heading2 = new ToneLabel(QStringLiteral("CONVERSATION"), &LumaqTokens::subtleText, 12, QFont::DemiBold);
        heading2->setObjectName(QStringLiteral("personConversation"));
        column->addWidget(heading2);
        column->addSpacing(8);
        int shown = 0;
        // Walks from the end of the list, so the thread's last entry stands at the top. Of 20
        // entries, those at index 19 down to 5 are shown and the first five are left out.
        for (auto it = thread->rbegin(); it != thread->rend() && shown < kShownMessages; ++it, ++shown) {
            static const boost::json::object none;
            // An entry that is not an object still takes one of the places: it becomes an incoming
            // bubble with empty text.
            const boost::json::object& message = it->is_object() ? it->get_object() : none;
            const bool out = JsonRead::textEquals(message, "direction", "out");
            auto* bubble = new TintedBox(out ? &LumaqTokens::softAccent : &LumaqTokens::secondSurface, 12);
            bubble->setObjectName(out ? QStringLiteral("bubbleOut") : QStringLiteral("bubbleIn"));
            bubble->setMaximumWidth(kBubbleWidth);
            auto* inside = new QVBoxLayout(bubble);
            inside->setContentsMargins(12, 8, 12, 8);
            inside->addWidget(new ElidedLabel(textOf(message, "text"), 0, &LumaqTokens::text, 13.5));
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 6);
            // The stretch takes the free width: before the bubble it pushes an outgoing message to
            // the far end, after it it holds an incoming one at the start. Any direction other
            // than "out" counts as incoming.
            if (out)
                row->addStretch(1);
            row->addWidget(bubble, 0);
            if (!out)
                row->addStretch(1);
            column->addLayout(row);
            m_bubbles << bubble;
        }
    }
    column->addStretch(1);
    // Set only once the body has its layout and contents, as QScrollArea expects. The scroll area
    // owns the body from here on.
    m_scroll->setWidget(body);
    m_stack->setCurrentWidget(m_scroll);
}

void PersonSheet::handOver(const QString& prompt)
{
    // Both members are copied before the signal, because closing the sheet may destroy this
    // object. Nothing after the emit may touch a member. The QPointer copy turns null if the
    // context widget goes too.
    AppState* state = m_state;
    QPointer<QWidget> context = m_context;
    emit closeRequested();
    askAgentDefault(*state, context.data(), prompt);
}

QCoro::Task<> PersonSheet::setOptedOut(bool on)
{
    const Alive alive(this);
    AppState* state = m_state;
    try {
        const QString path = QStringLiteral("/api/network/contacts/") + pathSegment(m_id);
        auto call = state->api().patch(path, boost::json::object{{"opted_out", on}});
        // The reply's content is not used; the wait is there to learn whether the save failed,
        // which arrives as an exception.
        co_await std::move(call);
    } catch (...) {
        const auto failure = std::current_exception();
        if (!alive)
            co_return;
        // The switch keeps showing the record's value; the user is told the change did not hold
        // (a contact believed to be kept out of campaigns while it is not would be worse).
        m_switch->setChecked(JsonRead::flag(m_record, "opted_out"));
        // Falls back to the sheet's own content when the context widget no longer exists. The
        // sheet stays open after a failure, so the user can try again.
        sayOnNetworkPage(m_context ? m_context.data() : this, networkErrorText(failureText(failure)));
        emit saveFailed();
        co_return;
    }
    // m_record still holds the old value at this point, which does no harm as the sheet is asked
    // to close.
    if (alive)
        emit closeRequested();
}

QList<QWidget*> PersonSheet::bubbles() const
{
    return m_bubbles;
}

void showPerson(AppState& state, QWidget* context, const QString& contactId)
{
    auto* content = new PersonSheet(state, context, contactId);
    auto* sheet = BottomSheet::open(context, content, 0.85);
    if (!sheet)
        return;
    // Connected before load starts, so no close request can be missed. With the sheet as the
    // receiver, Qt drops the connection when the sheet is destroyed, and the lambda cannot run on
    // a dead pointer.
    QObject::connect(content, &PersonSheet::closeRequested, sheet, [sheet] { sheet->reject(); });
    detach(content->load(), "loading a contact");
}
