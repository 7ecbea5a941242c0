/*
 * Looks up people by destination and lists them under one heading per trip. The constructor, Enter
 * and the plane icon all run load(), which hands an object reply to showTrips(). That method
 * builds the whole new set of rows first and only then swaps it into m_rows, a flat column of an
 * optional note, headings and people. note(), headings() and planButtons() read the result back
 * from the same column. m_loading counts the running loads for the ring in the field.
 */
#include "screens/network/trips_tab.h"

#include "api/async.h"
#include "api/json_read.h"
#include "screens/network/network_tabs.h"
#include "screens/network/person_row.h"
#include "screens/network/person_sheet.h"
#include "state/app_state.h"
#include "widgets/common/controls.h"
#include "widgets/common/icons.h"
#include "widgets/common/labels.h"
#include "widgets/common/spinner.h"
#include "widgets/theme/theme.h"
#include "widgets/common/typed_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {
// The number of people there, range-checked (a count too large for a whole number is the
// largest one, anything but a number none).
qint64 totalOf(const object& trip)
{
    // Decides only whether a trip gets its button; heading() prints the value itself. A missing
    // total counts as 0.
    return JsonRead::wholeIfNumber(trip, "total").value_or(0);
}

std::optional<QString> fromOn(const object& trip)
{
    const value* v = JsonRead::present(trip, "from_on");
    return v ? std::optional<QString>(JsonRead::asText(*v)) : std::nullopt;
}
}  // namespace

QWidget* makeTripsTab(const NetworkContext& ctx)
{
    return new TripsTab(ctx);
}

TripsTab::TripsTab(NetworkContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("tripsTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // No side margins here: the field, the note and the headings set their own 16, and the person
    // rows get the full width.
    column->setContentsMargins(0, 12, 0, 16);
    column->setSpacing(0);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 0, 16, 8);
    fieldRow->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("tripDestination"));
    m_field->setAccessibleName(QStringLiteral("Destination"));
    m_field->setPlaceholderText(QStringLiteral("Where are you going? (or your trips under Travel)"));
    auto* plane = m_field->addAction(Icons::icon(Icon::Flight, tokens().subtleText, 18), QLineEdit::LeadingPosition);
    plane->setText(QStringLiteral("Find people at this destination"));
    connect(plane, &QAction::triggered, this, [this] { detach(load(), "loading trips"); });
    // QLineEdit shows the action as a child tool button that exists only after addAction(), so the
    // name for screen readers is set on it here.
    for (QToolButton* button : m_field->findChildren<QToolButton*>())
        button->setAccessibleName(QStringLiteral("Find people at this destination"));
    // The icon is drawn in the colour current at that moment and would keep it after a theme
    // change if it were not made again.
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this,
                [plane] { plane->setIcon(Icons::icon(Icon::Flight, tokens().subtleText, 18)); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { detach(load(), "loading trips"); });
    fieldRow->addWidget(m_field, 1);
    m_ring = addFieldEndSpinner(m_field);
    m_ring->setAccessibleName(QStringLiteral("Loading trips"));
    column->addLayout(fieldRow);

    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addWidget(m_list);
    column->addStretch(1);
    scroll->setWidget(content);

    detach(load(), "loading trips");
}

QCoro::Task<> TripsTab::load()
{
    const Alive alive(this);
    // A count, not a flag, because searches can overlap: when a second starts during the first,
    // the end of one takes off only its own share.
    ++m_loading;
    m_ring->show();
    std::optional<LumaqApi::Query> query;
    // Read before the wait, so later typing does not alter this request. A blank field sends no
    // destination.
    const QString place = m_field->text().trimmed();
    TypedText::queryRan(m_field);
    if (!place.isEmpty())
        query = LumaqApi::Query{{QStringLiteral("destination"), place}};
    try {
        auto call = m_context.state->api().get(QStringLiteral("/api/network/trips"), query);
        const auto reply = co_await std::move(call);
        // Each reply that arrives replaces what is shown; a reply that is no object, or one that
        // cannot be read to its end, changes nothing.
        if (alive && reply && reply->is_object())
            showTrips(reply->get_object());
    } catch (...) {
        // The earlier results stay; the tab says nothing.
    }
    // Reached after replies and failures alike, since the catch block lets nothing out; with the
    // tab gone, even the counter is off limits.
    if (!alive)
        co_return;
    m_loading = std::max(0, m_loading - 1);
    m_ring->setVisible(isLoading());
    // Tells that a load ended, not that the rows changed: it also follows a failure or an unusable
    // reply.
    emit loadEnded();
}

// A trip to Lisbon with total 3 and no from_on reads "Lisbon — 3 people". A from_on follows the
// place after a middle dot, and a missing total is written as 0.
QString TripsTab::heading(const object& trip)
{
    QString text = JsonRead::text(trip, "destination");
    if (const auto date = fromOn(trip))
        text += QStringLiteral(" · ") + *date;
    const value* total = JsonRead::present(trip, "total");
    return text + QStringLiteral(" — ") + (total ? JsonRead::asText(*total) : QStringLiteral("0")) +
           QStringLiteral(" people");
}

QString TripsTab::planPrompt(const object& trip)
{
    QString text = QStringLiteral("I'm travelling to ") + JsonRead::text(trip, "destination");
    if (const auto date = fromOn(trip))
        text += QStringLiteral(" on ") + *date;
    return text + QStringLiteral(". Who should I meet there from my network, and draft a short note to each to set "
                                 "up a coffee.");
}

void TripsTab::showTrips(const object& data)
{
    // The whole reply is read into rows that are not on the page yet: a value that cannot be
    // read throws before anything shown was taken away.
    std::vector<std::unique_ptr<QWidget>> rows;
    if (const value* note = JsonRead::present(data, "note")) {
        auto label = std::make_unique<ToneLabel>(JsonRead::asText(*note), &LumaqTokens::subtleText, 13);
        label->setObjectName(QStringLiteral("tripsNote"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        label->setContentsMargins(16, 8, 16, 8);
        rows.push_back(std::move(label));
    }
    // Gives the conditional in the loop a lasting array on both sides, so the reply's list is
    // walked without being copied.
    static const array noTrips;
    const value* trips = JsonRead::present(data, "trips");
    // Copied into the click handlers, which test page first: the QPointer turns null when the page
    // is destroyed, and the click then does nothing.
    const QPointer<QWidget> page = m_context.page;
    AppState* state = m_context.state;
    for (const value& item : trips && trips->is_array() ? trips->get_array() : noTrips) {
        if (!item.is_object())
            continue;
        const object& trip = item.get_object();
        // A trip whose place is not text cannot be named or planned: only that trip is left out.
        if (const value* place = JsonRead::present(trip, "destination"); place && !place->is_string())
            continue;
        auto head = std::make_unique<QWidget>();
        head->setObjectName(QStringLiteral("tripHeading"));
        auto* row = new QHBoxLayout(head.get());
        row->setContentsMargins(16, 16, 16, 4);
        auto* title = new ToneLabel(heading(trip), &LumaqTokens::text, 15, QFont::Bold);
        title->setObjectName(QStringLiteral("tripTitle"));
        title->setWordWrap(true);
        row->addWidget(title, 1);
        // The total decides, not the contacts sent: a trip with total 5 and no contacts array
        // still gets the button.
        if (totalOf(trip) > 0) {
            const QString destination = JsonRead::text(trip, "destination");
            auto* plan = toneButton(QStringLiteral("Plan meetings"), ButtonTone::Text,
                                    QStringLiteral("Plan meetings in ") + destination);
            plan->setObjectName(QStringLiteral("planMeetings"));
            const QString prompt = planPrompt(trip);
            connect(plan, &QPushButton::clicked, this, [state, page, prompt] {
                if (page)
                    askAgentDefault(*state, page, prompt);
            });
            row->addWidget(plan);
        }
        // Added before the contacts are looked at, so a trip without a contact list keeps its
        // heading. The vector's order is the order on the page.
        rows.push_back(std::move(head));
        const value* contacts = JsonRead::present(trip, "contacts");
        if (!contacts || !contacts->is_array())
            continue;
        for (const value& c : contacts->get_array()) {
            if (!c.is_object())
                continue;
            const QString id = JsonRead::optAsText(c.get_object(), "id").value_or(QString());
            rows.push_back(std::make_unique<PersonRow>(c.get_object(), std::nullopt, nullptr, [state, page, id] {
                if (page)
                    showPerson(*state, page, id);
            }));
        }
    }

    // takeAt() hands over the layout item, which must be deleted here; its widget stays a child of
    // m_list until the event loop deletes it.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The layout puts the row under m_list, which owns it from then on, so the unique_ptr must let
    // go or the row would be deleted twice.
    for (auto& row : rows)
        m_rows->addWidget(row.release());
}

// Walks the layout instead of the children of m_list, where rows already replaced can linger for a
// while. Empty when no note is shown.
QString TripsTab::note() const
{
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto* label = qobject_cast<ToneLabel*>(m_rows->itemAt(i)->widget()))
            if (label->objectName() == u"tripsNote")
                return label->text();
    return {};
}

QStringList TripsTab::headings() const
{
    QStringList out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* w = m_rows->itemAt(i)->widget())
            if (auto* title = w->findChild<ToneLabel*>(QStringLiteral("tripTitle")))
                out << title->text();
    return out;
}

// Positions here need not match headings(): totals of 3, 0 and 5 give three headings but two
// buttons, the second belonging to the third trip.
QList<QPushButton*> TripsTab::planButtons() const
{
    QList<QPushButton*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* w = m_rows->itemAt(i)->widget())
            if (auto* plan = w->findChild<QPushButton*>(QStringLiteral("planMeetings")))
                out << plan;
    return out;
}
