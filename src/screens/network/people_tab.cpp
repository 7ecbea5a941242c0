/*
 * Searches the user's contacts and lists them. A question, a seniority chip and the waiting chip
 * feed query(); search() sends it and stores the reply or an error object in m_data, and redraw()
 * shows that. Rows are made in batches as the list scrolls, with m_made counting how many of
 * m_contacts have one. Searches may overlap: m_serial tells the newest, whose reply alone is
 * shown, and m_loading counts those still running for the spinner.
 */
#include "screens/network/people_tab.h"

#include "screens/network/network_tabs.h"
#include "screens/network/person_row.h"
#include "screens/network/person_sheet.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/chip.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"
#include "widgets/common/typed_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Rows are made this many at a time, and again when the list is scrolled near its end.
constexpr int kRowBatch = 25;

// The first of each pair is the value sent as the "seniority" filter and the chip's key, the
// second its label.
const std::pair<const char*, const char*> kSeniorities[] = {
    {"c_level", "C-level"}, {"vp", "VP"}, {"director", "Director"}, {"manager", "Manager"}};

}  // namespace

PeopleTab::PeopleTab(NetworkContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("peopleTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(6);

    m_question = new QLineEdit;
    m_question->setObjectName(QStringLiteral("peopleQuestion"));
    m_question->setPlaceholderText(QStringLiteral("Ask: founders in fintech I know in Singapore"));
    m_question->setAccessibleName(QStringLiteral("Search people"));
    auto* glass = m_question->addAction(Icons::icon(Icon::Search, tokens().subtleText, 16), QLineEdit::LeadingPosition);
    // QLineEdit shows the action through a tool button it creates itself, so the button has to be
    // looked up to be named.
    for (QToolButton* button : m_question->findChildren<QToolButton*>())
        button->setAccessibleName(QStringLiteral("Search"));
    // The icon is drawn in a theme colour, so it must be drawn again when the theme changes.
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this,
                [glass] { glass->setIcon(Icons::icon(Icon::Search, tokens().subtleText, 16)); });
    m_spinner = addFieldEndSpinner(m_question);
    connect(m_question, &QLineEdit::returnPressed, this, [this] { detach(search(), "searching people"); });
    connect(m_question, &QLineEdit::textChanged, this, [this] { updateReadAs(); });
    column->addWidget(m_question);

    // The chips: a strip 44 high that scrolls sideways when the tab is narrow.
    auto* strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("peopleChips"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setFixedHeight(44);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 6, 0, 6);
    chipRow->setSpacing(8);
    const auto addChip = [&](const QString& key, const QString& label) {
        auto* chip = new Chip(label);
        chip->setFilter(true);
        chip->setAccessibleName(label);
        // Uses clicked, which setChecked() does not emit, so chipToggled() can switch the other
        // chips off without starting further searches.
        connect(chip, &QAbstractButton::clicked, this, [this, key](bool on) { chipToggled(key, on); });
        chipRow->addWidget(chip);
        m_chips.emplace_back(key, chip);
    };
    for (const auto& [key, label] : kSeniorities)
        addChip(QString::fromLatin1(key), QString::fromLatin1(label));
    addChip(QStringLiteral("reply_owed"), QStringLiteral("Waiting for my reply"));
    chipRow->addStretch(1);
    strip->setWidget(chips);
    column->addWidget(strip);

    m_readAs = new ToneLabel(QString(), &LumaqTokens::subtleText, 12);
    m_readAs->setObjectName(QStringLiteral("peopleReadAs"));
    m_readAs->setWordWrap(true);
    column->addWidget(m_readAs);

    m_error = new ToneLabel(QString(), &LumaqTokens::danger, 13);
    m_error->setObjectName(QStringLiteral("peopleError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    // The error and the list both have stretch 1; redraw() shows one and hides the other, so the
    // visible one fills the tab.
    column->addWidget(m_error, 1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("peopleList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 12);
    m_rowsLayout->setSpacing(0);
    m_count = new ToneLabel(QStringLiteral("0 people"), &LumaqTokens::subtleText, 12);
    m_count->setObjectName(QStringLiteral("peopleCount"));
    m_count->setAlignment(Qt::AlignHCenter);
    m_count->setContentsMargins(0, 10, 0, 10);
    m_rowsLayout->addWidget(m_count);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rows);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeMoreRowsIfNeeded(); });
    // The range changes once new rows are laid out or the tab is resized, so batches keep coming
    // until the list reaches well past the visible part, even if nobody scrolls.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { makeMoreRowsIfNeeded(); });
    column->addWidget(m_scroll, 1);

    // With no reply yet this hides the error and the read-as line and leaves the list at "0
    // people".
    redraw();
    detach(search(), "searching people");
}

// Conditions that are not set are left out. "  fintech " with the VP chip on gives q=fintech,
// seniority=vp and limit=100.
LumaqApi::Query PeopleTab::query(const QString& question, const std::optional<QString>& seniority, bool waiting)
{
    LumaqApi::Query q;
    if (const QString trimmed = question.trimmed(); !trimmed.isEmpty())
        q.insert(QStringLiteral("q"), trimmed);
    if (seniority)
        q.insert(QStringLiteral("seniority"), *seniority);
    if (waiting)
        q.insert(QStringLiteral("reply_owed"), QStringLiteral("true"));
    q.insert(QStringLiteral("limit"), QStringLiteral("100"));
    return q;
}

// Lists are joined with slashes: a "seniority" of ["vp", "director"] and a "city" of "Oslo" give
// "Read as: seniority vp/director · city Oslo". An empty object gives no text.
QString PeopleTab::readAsText(const boost::json::object& filters)
{
    QStringList entries;
    for (const auto& [key, value] : filters) {
        QString shown;
        if (value.is_array()) {
            QStringList parts;
            for (const auto& item : value.get_array())
                parts << JsonRead::asText(item);
            shown = parts.join(u'/');
        } else {
            shown = JsonRead::asText(value);
        }
        entries << JsonRead::toQString(std::string_view(key)) + u' ' + shown;
    }
    return entries.isEmpty() ? QString() : QStringLiteral("Read as: ") + entries.join(QString::fromUtf8(" \u00B7 "));
}

Chip* PeopleTab::chip(const QString& key) const
{
    for (const auto& [k, chip] : m_chips)
        if (k == key)
            return chip;
    return nullptr;
}

// The waiting chip combines with a seniority, while the seniorities replace one another: clicking
// VP while Director is on leaves VP alone. Switching the active one off clears the filter, and
// then no seniority chip matches.
void PeopleTab::chipToggled(const QString& key, bool on)
{
    if (key == QStringLiteral("reply_owed")) {
        m_waiting = on;
    } else {
        m_seniority = on ? std::optional<QString>(key) : std::nullopt;
        // One seniority at a time: the others go off.
        for (const auto& [k, chip] : m_chips)
            if (k != QStringLiteral("reply_owed"))
                chip->setChecked(m_seniority == k);
    }
    detach(search(), "searching people");
}

QCoro::Task<> PeopleTab::search()
{
    const Alive alive(this);
    AppState* state = m_context.state;
    if (!state)
        co_return;
    // Counted after the check for a missing state, so that early return leaves the count
    // untouched.
    ++m_loading;
    const quint64 serial = ++m_serial;
    m_spinner->setVisible(true);
    // The field and chips are read before the wait, so changes made meanwhile belong to the next
    // search.
    const LumaqApi::Query q = query(m_question->text(), m_seniority, m_waiting);
    TypedText::queryRan(m_question);
    std::optional<boost::json::object> data;
    try {
        auto call = state->api().get(QStringLiteral("/api/network/contacts"), q);
        const auto reply = co_await std::move(call);
        if (!alive)
            co_return;
        if (!reply || !reply->is_object())
            throw std::runtime_error("The reply is not a JSON object");
        data = reply->get_object();
    } catch (...) {
        const auto failure = std::current_exception();
        // The tab may have been destroyed during the wait, and then neither the count nor the
        // widgets may be touched.
        if (!alive)
            co_return;
        data = boost::json::object{{"error", JsonRead::toJsonString(failureText(failure))}};
    }
    // Lowered before the serial check, so replaced searches are counted off as well. If the second
    // of two replies comes first, it is shown with the spinner still on; the first then brings the
    // count to 0 and hides it.
    --m_loading;
    // A reply to a search that a newer one replaced is dropped: the newest question's results
    // stay, whatever order the replies come back in.
    if (serial != m_serial) {
        m_spinner->setVisible(m_loading > 0);
        co_return;
    }
    m_data = std::move(data);
    redraw();
    emit searched();
}

bool PeopleTab::showsProgress() const
{
    // Asks whether the spinner was hidden itself, so the answer also holds while the tab is not on
    // screen.
    return !m_spinner->isHidden();
}

QString PeopleTab::readAsLine() const
{
    return m_readAs->isHidden() ? QString() : m_readAs->text();
}

QString PeopleTab::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString PeopleTab::countText() const
{
    return m_count->text();
}

QList<PersonRow*> PeopleTab::rows() const
{
    return m_rows->findChildren<PersonRow*>(QString(), Qt::FindDirectChildrenOnly);
}

// Runs on edits as well as on replies: clearing the question hides the line at once, although the
// last reply still has its filters.
void PeopleTab::updateReadAs()
{
    const auto* filters = m_data ? JsonRead::objectOrNone(*m_data, "filters") : nullptr;
    const bool shows = filters && !filters->empty() && !m_question->text().trimmed().isEmpty();
    m_readAs->setText(shows ? readAsText(*filters) : QString());
    m_readAs->setVisible(shows);
}

void PeopleTab::redraw()
{
    m_spinner->setVisible(m_loading > 0);
    updateReadAs();
    const auto* error = m_data ? m_data->if_contains("error") : nullptr;
    m_error->setText(error ? JsonRead::asText(*error) : QString());
    m_error->setVisible(error != nullptr);
    m_scroll->setVisible(error == nullptr);
    // Before the first reply the list stays as it is; an error also removes the old contacts and
    // rows.
    if (!m_data || error) {
        if (error) {
            m_contacts.clear();
            for (PersonRow* row : rows())
                delete row;
            m_made = 0;
        }
        return;
    }
    // A new reply: its rows are made afresh.
    for (PersonRow* row : rows())
        delete row;
    // Must go back to 0 together with the deletion of the rows, since it is also the layout
    // position of the next one.
    m_made = 0;
    m_contacts.clear();
    if (const auto* contacts = JsonRead::listOrNone(*m_data, "contacts"))
        for (const auto& contact : *contacts)
            if (contact.is_object())
                m_contacts.push_back(contact.get_object());
    // The total comes from the reply and may differ from the number of contacts it lists.
    const qint64 total = JsonRead::wholeIfNumber(*m_data, "total").value_or(0);
    m_count->setText(QString::number(total) + QStringLiteral(" people"));
    // Moving the bar can itself call makeMoreRowsIfNeeded(), so m_contacts and m_made must already
    // describe the new reply.
    m_scroll->verticalScrollBar()->setValue(0);
    makeRowsUpTo(kRowBatch);
}

// The argument is the total number of rows wanted, not how many to add, so asking twice for the
// same total adds nothing. With 60 contacts the batches end at 25, 50 and 60.
void PeopleTab::makeRowsUpTo(int count)
{
    const int upTo = qMin(count, int(m_contacts.size()));
    while (m_made < upTo) {
        const boost::json::object& contact = m_contacts[size_t(m_made)];
        // The row's callback keeps its own copy of the id, as m_contacts is replaced by the next
        // reply.
        const QString id = JsonRead::optAsText(contact, "id").value_or(QString());
        auto* row = new PersonRow(contact, std::nullopt, nullptr, [this, id] {
            if (m_context.state)
                showPerson(*m_context.state, this, id);
        });
        // Before the count row, which stays last.
        m_rowsLayout->insertWidget(m_made, row);
        ++m_made;
    }
}

void PeopleTab::makeMoreRowsIfNeeded()
{
    if (m_made >= int(m_contacts.size()))
        return;
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // Near the end (or nothing to scroll yet): the next batch.
    if (bar->maximum() - bar->value() < m_scroll->viewport()->height())
        makeRowsUpTo(m_made + kRowBatch);
}

QWidget* makePeopleTab(const NetworkContext& ctx)
{
    return new PeopleTab(ctx);
}
