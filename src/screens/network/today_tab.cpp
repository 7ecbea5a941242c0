/*
 * Turns one server reply into a column of suggested contacts and swaps it when new ones are asked
 * for. Each trigger ends in load(): the constructor passes false, Enter, the sparkle and F5 pass
 * true, and the shared handle passes its caller's flag. load() numbers its request, then keeps the
 * newest reply in m_data or the newest failure in m_error. From those two members redrawStatus()
 * sets the error line, the spinner and the empty message, while redraw() also rebuilds the cards.
 */
#include "screens/network/today_tab.h"

#include "screens/network/person_row.h"
#include "screens/network/person_sheet.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/controls.h"
#include "widgets/common/glyph_button.h"
#include "widgets/common/tinted_box.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"
#include "widgets/common/typed_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The fallback applies only when no text can be read under the key; a text that is there but empty
// comes back empty.
QString textOr(const boost::json::object& o, std::string_view key, const QString& fallback = {})
{
    const auto text = JsonRead::optAsText(o, key);
    return text ? *text : fallback;
}

}  // namespace

TodayTab::TodayTab(NetworkContext context, std::shared_ptr<TodayHandle> handle, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("todayTab"));
    // F5 is the desktop's "pull to refresh"; the tab takes the keyboard when clicked.
    setFocusPolicy(Qt::ClickFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);

    m_goal = new QLineEdit;
    m_goal->setObjectName(QStringLiteral("todayGoal"));
    m_goal->setPlaceholderText(QString::fromUtf8("Optional goal: hiring a CTO, raising a seed round\u2026"));
    m_goal->setAccessibleName(QStringLiteral("Goal"));
    connect(m_goal, &QLineEdit::returnPressed, this, [this] { detach(load(true), "picking again"); });
    // The sparkle sits inside the field, at its end.
    m_pickAgain = new IconButton(Icon::Sparkle, QStringLiteral("Pick again"), &LumaqTokens::accent, 16, m_goal);
    m_pickAgain->setObjectName(QStringLiteral("pickAgain"));
    // A child without a cursor of its own takes its parent's, which here is the text field's
    // I-beam.
    m_pickAgain->setCursor(Qt::ArrowCursor);
    connect(m_pickAgain, &QToolButton::clicked, this, [this] { detach(load(true), "picking again"); });
    auto* goalRow = new QHBoxLayout(m_goal);
    goalRow->setContentsMargins(0, 0, 4, 0);
    goalRow->addStretch(1);
    goalRow->addWidget(m_pickAgain, 0, Qt::AlignVCenter);
    // Keeps typed text from running under the button: the right margin equals the button's
    // preferred width.
    m_goal->setTextMargins(0, 0, m_pickAgain->sizeHint().width(), 0);
    column->addWidget(m_goal);

    m_errorLine = new ToneLabel(QString(), &LumaqTokens::danger, 13);
    m_errorLine->setObjectName(QStringLiteral("todayError"));
    m_errorLine->setWordWrap(true);
    column->addWidget(m_errorLine);

    m_spinner = new Spinner(28, [] { return tokens().accent; });
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_nobody = new ToneLabel(QStringLiteral("Nobody stands out today. Give a goal above, or check back tomorrow."),
                             &LumaqTokens::subtleText, 14);
    m_nobody->setObjectName(QStringLiteral("todayNobody"));
    m_nobody->setAlignment(Qt::AlignHCenter);
    m_nobody->setWordWrap(true);
    column->addWidget(m_nobody);

    m_cards = new QWidget;
    m_cards->setObjectName(QStringLiteral("todayCards"));
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(10);
    column->addWidget(m_cards);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    // The handle is shared and can outlive the tab, so its function holds a QPointer and does
    // nothing once the tab is destroyed.
    if (handle)
        handle->load = [tab = QPointer<TodayTab>(this)](bool refresh) {
            if (tab)
                detach(tab->load(refresh), "picking again");
        };
    redraw();
    detach(load(false), "loading today's picks");
}

// Holds only what was asked for. With refresh set and the goal " hiring a CTO " it is refresh=true
// and goal=hiring a CTO; without refresh and with only spaces typed it is empty, and load() then
// passes no query.
LumaqApi::Query TodayTab::query(bool refresh, const QString& goal)
{
    LumaqApi::Query q;
    if (refresh)
        q.insert(QStringLiteral("refresh"), QStringLiteral("true"));
    if (const QString trimmed = goal.trimmed(); !trimmed.isEmpty())
        q.insert(QStringLiteral("goal"), trimmed);
    return q;
}

// A pick with id 42, contact name Ann, why "new job" and no opener gives: Write a LinkedIn message
// to Ann (contact 42). Why now: new job.
QString TodayTab::writePrompt(const boost::json::object& pick)
{
    const auto* contact = JsonRead::objectOrNone(pick, "contact");
    const QString name =
        contact ? textOr(*contact, "name", QStringLiteral("this contact")) : QStringLiteral("this contact");
    QString prompt = QStringLiteral("Write a LinkedIn message to ") + name + QStringLiteral(" (contact ") +
                     textOr(pick, "id") + QStringLiteral(").");
    // Without a reason or an opening line the agent is asked for the message alone.
    if (const QString why = textOr(pick, "why"); !why.isEmpty())
        prompt += QStringLiteral(" Why now: ") + why + u'.';
    if (const QString opener = textOr(pick, "opener"); !opener.isEmpty())
        prompt += QStringLiteral(" Start from: \"") + opener + u'"';
    return prompt;
}

QCoro::Task<> TodayTab::load(bool refresh)
{
    const Alive alive(this);
    // The old error goes before the request starts, so a retry after a failed first load shows the
    // spinner again.
    m_error.reset();
    redrawStatus();
    AppState* state = m_context.state;
    if (!state)
        co_return;
    const LumaqApi::Query q = query(refresh, m_goal->text());
    TypedText::queryRan(m_goal);
    // Loads can overlap, so each takes the next number. If load 1 still waits when load 2 starts,
    // m_serial is 2, and reply 1 then changes neither m_data nor the screen, even when it arrives
    // first.
    const quint64 serial = ++m_serial;
    std::optional<QString> failed;
    try {
        auto call = state->api().get(QStringLiteral("/api/network/today"),
                                     q.isEmpty() ? std::nullopt : std::optional<LumaqApi::Query>(q));
        // The tab can be destroyed during this wait, so alive is checked before a member is
        // touched, here and in the catch block.
        const auto reply = co_await std::move(call);
        if (!alive)
            co_return;
        // A reply of the wrong shape takes the path of a failed request: the catch below makes it
        // the error text, and m_data keeps the earlier picks.
        if (!reply || !reply->is_object())
            throw std::runtime_error("The reply is not a JSON object");
        // The picks for the newest question stay, whatever order the replies come back in.
        if (serial == m_serial)
            m_data = reply->get_object();
    } catch (...) {
        const auto failure = std::current_exception();
        if (!alive)
            co_return;
        failed = failureText(failure);
    }
    // An outdated load stops here, so its failure cannot cover a newer result, and redrawn() is
    // not emitted for it.
    if (serial != m_serial)
        co_return;
    m_error = failed;
    if (failed)
        redrawStatus();  // the picks shown before stay as they are
    else
        redraw();
    emit redrawn();
}

// isHidden() looks at the spinner's own state, so the answer holds while the tab is off screen,
// when isVisible() would be false.
bool TodayTab::showsProgress() const
{
    return !m_spinner->isHidden();
}

bool TodayTab::showsNobody() const
{
    return !m_nobody->isHidden();
}

QList<QWidget*> TodayTab::cards() const
{
    QList<QWidget*> shown;
    for (auto* card : m_cards->findChildren<CardFrame*>(QString(), Qt::FindDirectChildrenOnly))
        shown << card;
    return shown;
}

void TodayTab::redrawStatus()
{
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    // The spinner needs both members empty: it shows until the first reply or failure, but not
    // while a refresh runs over a reply already held.
    m_spinner->setVisible(!m_data && !m_error);
    const boost::json::array* picks = m_data ? JsonRead::listOrNone(*m_data, "picks") : nullptr;
    m_nobody->setVisible(m_data && (!picks || picks->empty()));
}

void TodayTab::redraw()
{
    redrawStatus();
    const boost::json::array* picks = m_data ? JsonRead::listOrNone(*m_data, "picks") : nullptr;
    // cards() returns a separate list, so deleting during the loop does not disturb it. Deleting
    // at once, not with deleteLater(), keeps old cards from being counted beside the new ones.
    for (QWidget* card : cards())
        delete card;
    if (!picks)
        return;
    for (const auto& pick : *picks)
        if (pick.is_object())
            m_cardsLayout->addWidget(makeCard(pick.get_object()));
}

QWidget* TodayTab::makeCard(const boost::json::object& pick)
{
    auto* card = new CardFrame;
    card->setObjectName(QStringLiteral("todayPick"));
    auto* body = card->body();
    body->setSpacing(8);
    // The click handlers keep copies of the id, the prompt and the opener, because pick lives
    // inside m_data, which the next good reply replaces.
    const QString id = textOr(pick, "id");
    const auto* contact = JsonRead::objectOrNone(pick, "contact");
    const std::optional<QString> why = JsonRead::optAsText(pick, "why");
    auto* row = new PersonRow(contact ? *contact : boost::json::object(), why, nullptr,
                              [this, id] { showPerson(*m_context.state, this, id); });
    body->addWidget(row);

    const QString opener = textOr(pick, "opener");
    if (!opener.isEmpty()) {
        auto* box = new TintedBox(&LumaqTokens::secondSurface, 10);
        box->setObjectName(QStringLiteral("todayOpener"));
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(10, 10, 10, 10);
        auto* quote = new ElidedLabel(QString::fromUtf8("\u201C") + opener + QString::fromUtf8("\u201D"), 0,
                                      &LumaqTokens::text, 13.5);
        QFont italic = quote->font();
        italic.setItalic(true);
        quote->setFont(italic);
        inside->addWidget(quote);
        body->addWidget(box);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    auto* write = new GlyphButton(Icon::EditNote, QStringLiteral("Write it"), ButtonTone::Text);
    const QString prompt = writePrompt(pick);
    connect(write, &QPushButton::clicked, this, [this, prompt] { askAgentDefault(*m_context.state, this, prompt); });
    auto* copy = new GlyphButton(Icon::Copy, QStringLiteral("Copy"), ButtonTone::Text);
    connect(copy, &QPushButton::clicked, this, [this, opener] { copyOpener(opener); });
    actions->addWidget(write);
    actions->addWidget(copy);
    actions->addStretch(1);
    body->addLayout(actions);
    return card;
}

void TodayTab::copyOpener(const QString& opener)
{
    if (m_context.state)
        detach(m_context.state->copyText(opener), "copying an opening line");
    plainMessage(this, QStringLiteral("Copied"), 1000);
}

void TodayTab::keyPressEvent(QKeyEvent* event)
{
    // Keys that a focused child ignores travel up to the tab, so F5 can arrive from within it;
    // other keys go on to the base class.
    if (event->key() == Qt::Key_F5) {
        detach(load(true), "picking again");
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The tab comes back without a parent, so the caller has to place it in a widget or delete it.
QWidget* makeTodayTab(const NetworkContext& ctx, std::shared_ptr<TodayHandle> handle)
{
    return new TodayTab(ctx, std::move(handle));
}
