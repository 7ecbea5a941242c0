/*
 * Builds three drop-down buttons from the application state and keeps them in step with its
 * signals. Picking a mode or a language only writes to the state; the button's label is set in
 * refresh() alone, from what the state then holds. The mode menu is filled once and afterwards
 * only re-ticked, while the language and dashboard menus are cleared and filled again because
 * their entries come from data. Dashboard entries are widget actions whose rows paint their own
 * highlight and trigger the action themselves. Each constructor ends with a refresh(), since the
 * signals tell only of later changes.
 */
#include "widgets/topbar/pickers.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QActionGroup>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// A missing key gives a null string, which isEmpty() cannot tell from empty text. Callers that
// must know the difference ask JsonRead::present first, as optionsOf does for the label.
QString textAt(const boost::json::object& o, std::string_view key)
{
    const auto* v = JsonRead::present(o, key);
    return v ? JsonRead::asText(*v) : QString();
}

}  // namespace

// ---- MindPicker

MindPicker::MindPicker(AppState& state, QWidget* parent)
    : PickerButton(Icon::Head, QStringLiteral("Model"), parent), m_state(state), m_menu(themedMenu(this))
{
    setObjectName(QStringLiteral("mindPicker"));
    ScreenReader::setRole(this, QAccessible::ComboBox);
    openMenuOnClick(this, m_menu);
    // An action group is exclusive by default, so picking one mode unticks the one before it.
    auto* group = new QActionGroup(m_menu);
    for (const Mode& mode : modes()) {
        QAction* a = m_menu->addAction(literalAmpersands(mode.label));
        a->setCheckable(true);
        a->setData(mode.value);
        group->addAction(a);  // no text
        connect(a, &QAction::triggered, this, [this, value = mode.value] { m_state.setMind(value); });
    }
    connect(&m_state, &AppState::mindChanged, this, &MindPicker::refresh);
    // Comes after the loop because refresh() walks the menu's actions: they must exist before one
    // can be ticked.
    refresh();
}

const std::vector<MindPicker::Mode>& MindPicker::modes()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order here is the order in the menu.
    static const std::vector<Mode> table{{QStringLiteral("auto"), QStringLiteral("Auto")},
                                         {QStringLiteral("fast"), QStringLiteral("Fast")},
                                         {QStringLiteral("smart"), QStringLiteral("Smart")},
                                         {QStringLiteral("deep"), QStringLiteral("Deep")}};
    return table;
}

QString MindPicker::labelOf(const QString& mode)
{
    for (const Mode& m : modes())
        if (m.value == mode)
            return m.label;
    return QStringLiteral("Auto");
}

// The label falls back to "Auto" but the tick does not: a mode outside the table, say "turbo",
// shows "Auto" on the button and leaves every entry unticked.
void MindPicker::refresh()
{
    setLabel(labelOf(m_state.mind));
    for (QAction* a : m_menu->actions())
        a->setChecked(a->data().toString() == m_state.mind);
}

// ---- LanguagePicker

LanguagePicker::LanguagePicker(AppState& state, QWidget* parent)
    : PickerButton(Icon::Translate, QStringLiteral("Reply language"), parent), m_state(state), m_menu(themedMenu(this))
{
    setObjectName(QStringLiteral("languagePicker"));
    ScreenReader::setRole(this, QAccessible::ComboBox);
    openMenuOnClick(this, m_menu);
    connect(&m_state, &AppState::settingsChanged, this, &LanguagePicker::refresh);
    connect(&m_state, &AppState::meChanged, this, &LanguagePicker::refresh);
    connect(&m_state, &AppState::sessionChanged, this, &LanguagePicker::refresh);
    refresh();
}

// Tries the account record, then the cache, then the built-in three. The cache is asked only when
// the record gives no value at all, so a record value that is not an array, or is an empty one,
// leads straight to the built-in list.
std::vector<LanguagePicker::Option> LanguagePicker::optionsOf(const AppState& state)
{
    const boost::json::value* source = nullptr;
    if (state.me)
        source = JsonRead::present(*state.me, "languages");
    // Declared outside the block below because source points into this copy until the loop has
    // ended.
    boost::json::value cached;
    if (!source && state.languagesCache) {
        cached = *state.languagesCache;
        source = &cached;
    }
    if (source && source->is_array() && !source->get_array().empty()) {
        std::vector<Option> options;
        // Elements that are not objects are skipped. An array holding nothing else gives an empty
        // result, not the built-in list, as that choice was made on the array's own size.
        for (const auto& item : source->get_array()) {
            if (!item.is_object())
                continue;
            const auto& o = item.get_object();
            const QString code = textAt(o, "code");
            QString label;
            // Chosen by presence, not by content: {"code":"ta","name":"Tamil"} shows "Tamil" and
            // {"code":"ta"} shows "ta", while a label that is present but empty is kept as it is.
            if (JsonRead::present(o, "label"))
                label = textAt(o, "label");
            else if (JsonRead::present(o, "name"))
                label = textAt(o, "name");
            else
                label = code;
            options.push_back({code, label});
        }
        return options;
    }
    return {{QStringLiteral("en"), QStringLiteral("English")},
            {QStringLiteral("hi"),
             QString::fromUtf8("\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80")},
            {QStringLiteral("hinglish"), QStringLiteral("Hinglish")}};
}

void LanguagePicker::refresh()
{
    const auto stored = m_state.pref(QStringLiteral("general.language"));
    const QString current = stored && stored->is_string() ? JsonRead::toQString(stored->get_string()) : QString();
    auto options = optionsOf(m_state);
    // Stays when nothing is stored or the stored code is not on offer: "fr" with the built-in list
    // shows "Language" and ticks no entry.
    QString label = QStringLiteral("Language");
    for (const Option& o : options)
        if (stored && o.code == current)
            label = o.label;
    setLabel(label);
    // Three signals lead here, and many of their changes touch neither the list nor the choice.
    // Returning early then keeps the present entries, so an open menu is not emptied under the
    // pointer. The label is set before this test and so is renewed in either case.
    if (options == m_options && current == m_current && !m_menu->isEmpty() == !options.empty())
        return;
    m_options = std::move(options);
    m_current = current;
    m_menu->clear();
    auto* group = new QActionGroup(m_menu);
    for (const Option& o : m_options) {
        // Menu text takes a single ampersand as a mnemonic mark, and these labels come from data,
        // so they go through literalAmpersands first.
        QAction* a = m_menu->addAction(literalAmpersands(o.label));
        a->setCheckable(true);
        a->setChecked(stored && o.code == current);
        a->setData(o.code);
        group->addAction(a);  // no text
        connect(a, &QAction::triggered, this, [this, o] { detach(pick(o), "saving the reply language"); });
    }
}

// The option is taken by value so that it lives in the coroutine's frame: a refresh() during the
// save may clear the menu, and with it the action and the lambda that held the original.
QCoro::Task<> LanguagePicker::pick(Option option)
{
    // The picker can be destroyed while the save is awaited. After the co_await no member may be
    // touched until this pointer has been tested; a picker that is hidden by then posts no message
    // either.
    QPointer<LanguagePicker> self(this);
    boost::json::object change{{"general", boost::json::object{{"language", JsonRead::toJsonString(option.code)}}}};
    const bool saved = co_await m_state.savePrefs(std::move(change));
    if (!self || !isVisible())
        co_return;
    if (auto* host = FloatingMessageHost::of(this))
        host->post(FloatingMessage{saved ? QStringLiteral("Replies will be in ") + option.label +
                                               QStringLiteral(" from now on")
                                         : QStringLiteral("Could not save the language"),
                                   300,
                                   2000,
                                   std::nullopt,
                                   {},
                                   {}});
}

// ---- DashboardsMenu

namespace {

// One dashboard in the menu: icon, title over headline, and the count of high items. Its colours
// follow the theme while the menu lives; it is lit, as any menu entry is, while it is the menu's
// active entry (under the pointer, or where the keys moved).
class DashboardRow : public QWidget {
public:
    DashboardRow(const DashboardsMenu::Row& row, QAction* action) : m_action(action)
    {
        setObjectName(QStringLiteral("dashboardRow"));
        setFixedWidth(300);
        setCursor(Qt::PointingHandCursor);
        setMouseTracking(true);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(10);
        // An emoji drawn as text (a symbol without a colour picture of its own) takes the text colour.
        auto* icon = new ToneLabel(row.icon, &LumaqTokens::text, 18);
        icon->setObjectName(QStringLiteral("dashboardIcon"));
        // One column for every glyph, narrow (a text heart) or wide, so that the titles line up.
        icon->setFixedWidth(24);
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = new ToneLabel(row.title, &LumaqTokens::text, 14, QFont::DemiBold);
        title->setObjectName(QStringLiteral("dashboardTitle"));
        auto* headline = new ToneLabel(QString(), &LumaqTokens::subtleText, 12);
        headline->setObjectName(QStringLiteral("dashboardHeadline"));
        // The row's width is fixed, so the headline is cut once, here: 300 less two margins of 12,
        // the icon column of 24 and the spacing of 10 leaves 242, or 202 when 40 is kept back for
        // the pill. Changing the margins, the spacing or the icon's width means changing this sum
        // too.
        const int textWidth = 300 - 24 - 24 - 10 - (row.high.isEmpty() ? 0 : 40);  // margins, icon column
        const QString headlineText = shownText(row.headline);
        headline->setText(QFontMetrics(headline->font()).elidedText(headlineText, Qt::ElideRight, textWidth));
        // Holds the whole headline, since the label may show only its beginning.
        setPlainToolTip(headline, headlineText);
        texts->addWidget(title);
        texts->addWidget(headline);
        layout->addLayout(texts, 1);
        if (!row.high.isEmpty()) {
            auto* pill = new QLabel(row.high);
            pill->setObjectName(QStringLiteral("dashboardHigh"));
            pill->setTextFormat(Qt::PlainText);
            pill->setAlignment(Qt::AlignCenter);
            QFont pf = pill->font();
            pf.setPixelSize(11);
            pf.setBold(true);
            pill->setFont(pf);
            // The colours go into the style sheet as text, so a new theme needs the sheet written
            // again; hence one call now and one for each theme change. The background is named in
            // the form with alpha, as the plain form would lose the 0.15 and fill the pill solid.
            const auto dress = [pill] {
                const QColor danger = tokens().danger;
                QColor bg = danger;
                bg.setAlphaF(0.15);
                // Two above and below the number: the pill is then more than twice its corner
                // radius high, which a style sheet needs to round its corners at all.
                pill->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:8px;padding:2px 7px;}")
                                        .arg(danger.name(), bg.name(QColor::HexArgb)));
            };
            dress();
            followTheme(pill, dress);
            // The pill hugs its number, centred on the row's height.
            layout->addWidget(pill, 0, Qt::AlignVCenter);
        }
        followTheme(this, [this] { update(); });
    }

protected:
    // Acts on the release, and only inside the row, so a press can still be called off by dragging
    // away. The row takes the mouse itself, so it has to trigger the action by hand.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_action->trigger();
    }
    // The pointer and the keys move one lit entry: the menu's active one.
    void enterEvent(QEnterEvent*) override
    {
        if (QMenu* owner = menu())
            owner->setActiveAction(m_action);
    }
    void leaveEvent(QEvent*) override
    {
        QMenu* owner = menu();
        // The keys may already have moved the light to another entry, which must not be cleared
        // from here. A leave that arrives with the pointer still over the row changes nothing
        // either.
        if (owner && owner->activeAction() == m_action && !rect().contains(mapFromGlobal(QCursor::pos())))
            owner->setActiveAction(nullptr);
    }
    void showEvent(QShowEvent*) override
    {
        // The menu says when its active entry moves (QMenu::hovered, from the keys too); every row
        // then repaints, the one that was lit and the one now lit.
        if (QMenu* owner = menu(); owner && !m_following) {
            // A row is shown each time the menu opens; the flag keeps the connections from piling
            // up. They cannot be made in the constructor, where the row has no parent yet.
            m_following = true;
            connect(owner, &QMenu::hovered, this, qOverload<>(&QWidget::update));
            connect(owner, &QMenu::aboutToHide, this, qOverload<>(&QWidget::update));
        }
    }
    // Paints only the highlight; the labels are child widgets and are drawn on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QMenu* owner = menu();
        if (!owner || owner->activeAction() != m_action)
            return;
        QPainter p(this);
        LumaqStyle::paintMenuHighlight(p, QRectF(rect()).adjusted(2, 1, -2, -1));
    }

private:
    // The menu becomes the row's parent once the action is added to it. Before that this is null,
    // so callers test it.
    QMenu* menu() const { return qobject_cast<QMenu*>(parentWidget()); }
    QAction* m_action;
    bool m_following = false;
};

}  // namespace

DashboardsMenu::DashboardsMenu(AppState& state, std::function<void(const QString&)> open, QWidget* parent)
    : BadgeButton(Icon::Chart, QStringLiteral("Dashboards"), parent), m_state(state), m_open(std::move(open)),
      m_menu(themedMenu(this))
{
    setObjectName(QStringLiteral("dashboardsMenu"));
    openMenuOnClick(this, m_menu);
    connect(&m_state, &AppState::dashboardsChanged, this, &DashboardsMenu::refresh);
    connect(&m_state, &AppState::sessionChanged, this, &DashboardsMenu::refresh);
    refresh();
}

// A "high" that is missing, not a number, zero or negative leaves the pill text empty, and the row
// then has no pill; 3 gives "3".
DashboardsMenu::Row DashboardsMenu::rowOf(const boost::json::object& d)
{
    // Filled by position, so the order must match the fields of Row in the header: all are
    // strings, and a swap would still compile.
    Row row{textAt(d, "category"), textAt(d, "icon"), textAt(d, "title"), textAt(d, "headline"), QString()};
    // Clamped to the whole numbers there are: a huge real must not overflow the conversion.
    if (const qint64 n = JsonRead::wholeIfNumber(d, "high").value_or(0); n > 0)
        row.high = QString::number(n);
    return row;
}

void DashboardsMenu::refresh()
{
    const bool any = !m_state.dashboardsWithData().empty();
    const QString tip = any ? QStringLiteral("Dashboards") : QString::fromUtf8("Dashboards \xe2\x80\x94 none yet");
    setPlainToolTip(this, tip);
    setAccessibleName(tip);
    fillMenu();
}

void DashboardsMenu::fillMenu()
{
    // Clearing deletes the actions the menu owns, and a widget action takes its row widget with
    // it. That is why each action below is made with the menu as its parent.
    m_menu->clear();
    const auto dashboards = m_state.dashboardsWithData();
    if (dashboards.empty()) {
        // A plain menu entry cannot wrap its text, so the sentence sits in a label of fixed width.
        // The action is disabled so that it cannot be picked.
        auto* action = new QWidgetAction(m_menu);
        auto* label = new QLabel(QString::fromUtf8(
            "No dashboards yet \xe2\x80\x94 upload a statement or a policy, or add a record in any section."));
        label->setObjectName(QStringLiteral("dashboardsEmpty"));
        label->setWordWrap(true);
        label->setFixedWidth(300);
        label->setContentsMargins(12, 8, 12, 8);
        Tone::apply(label, &LumaqTokens::subtleText);
        action->setDefaultWidget(label);
        action->setEnabled(false);
        m_menu->addAction(action);  // no text
        return;
    }
    for (const auto& d : dashboards) {
        const Row row = rowOf(d);
        auto* action = new QWidgetAction(m_menu);
        // The row widget draws the title itself; this text is what the entry is called by whatever
        // reads the action instead, such as a screen reader.
        action->setText(literalAmpersands(row.title));
        action->setData(row.category);
        action->setDefaultWidget(new DashboardRow(row, action));
        // The headline under the title is read after it, as it is seen under it.
        if (!row.headline.isEmpty())
            ScreenReader::describeEntry(action, shownText(row.headline));
        connect(action, &QAction::triggered, this, [this, category = row.category] {
            // A trigger that comes from the row's own mouse handling does not close the menu, so
            // it is closed here, before the page opens.
            m_menu->close();
            if (m_open)
                m_open(category);
        });
        m_menu->addAction(action);  // no text
    }
}
