/*
 * Builds the left panel and keeps it in step with AppState. Change signals of the state lead to
 * separate updates for categories, chats and account, and each update reads the state afresh. The
 * category update is the centre: the filter text, the key of the open tile, the pinned list and
 * the revision counters feed it, and it reuses, creates or deletes tiles to match. Taps and typing
 * change those members and run the same update again. When the conversation moves to another
 * category, its tile opens on a later turn of the event loop and is scrolled to on a further one.
 */
#include "widgets/panel/left_panel.h"

#include "widgets/common/labels.h"
#include "api/async.h"
#include "state/app_state.h"
#include "widgets/brand/orivel_lockup.h"
#include "widgets/avatar/user_avatar.h"
#include "widgets/common/plain_text.h"
#include "widgets/panel/category_tile.h"
#include "widgets/common/icons.h"
#include "widgets/panel/panel_logic.h"
#include "widgets/panel/recent_chats.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"
#include "widgets/topbar/bar_buttons.h"
#include "widgets/common/typed_text.h"

#include <QAction>
#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Length of the scroll to a followed tile in milliseconds, shared by all panels. Zero or less
// makes scrollToTile jump there at once, without an animation.
int LeftPanel::scrollAnimationMs = 350;

namespace {

// Returns a label without a parent, so the caller must put it in a layout or parent it. The colour
// is taken from the theme once; a caller that wants it to follow theme changes adds the label to
// m_labels, which styleParts goes through.
QLabel* panelLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, tokens().subtleText);
    label->setPalette(pal);
    label->setContentsMargins(10, 6, 10, 4);
    return label;
}

// The button shows no text, so the tip doubles as its accessible name. The icon is drawn in the
// current theme's colour and has to be set again after a theme change, as styleParts does.
QToolButton* iconButton(Icon icon, const QString& tip, int size)
{
    auto* button = new QToolButton;
    button->setIcon(Icons::icon(icon, tokens().mutedText, size));
    button->setIconSize(QSize(size, size));
    setPlainToolTip(button, tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

LeftPanel::LeftPanel(AppState& state, std::function<void()> onNavigate, std::function<void()> onCollapse,
                     QWidget* parent)
    : QWidget(parent), m_state(state), m_onNavigate(std::move(onNavigate)), m_onCollapse(std::move(onCollapse))
{
    setObjectName(QStringLiteral("leftPanel"));
    const auto& t = tokens();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildHeader());

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no background of its own, the viewport lets the colour from the panel's paintEvent show
    // through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("panelList"));
    m_content->setAutoFillBackground(false);
    // Lets eventFilter count the layout requests that reach the list.
    m_content->installEventFilter(this);
    auto* list = new QVBoxLayout(m_content);
    list->setContentsMargins(10, 10, 10, 12);
    list->setSpacing(4);

    // The filter.
    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("panelFilter"));
    m_filter->setPlaceholderText(QStringLiteral("What can I do for you"));
    m_filter->setAccessibleName(m_filter->placeholderText());
    TypedText::filtersAsTyped(m_filter);
    // The clear button and the search action must both exist before the loop below, which finds
    // their buttons as children of the field and tells them apart by their default action.
    m_filter->setClearButtonEnabled(true);
    m_searchAction = m_filter->addAction(Icons::icon(Icon::Search, t.subtleText, 16), QLineEdit::LeadingPosition);
    // The buttons Qt adds for the two icons have no text of their own.
    for (QToolButton* button : m_filter->findChildren<QToolButton*>())
        button->setAccessibleName(button->defaultAction() == m_searchAction ? QStringLiteral("Search")
                                                                            : QStringLiteral("Clear"));
    m_filter->setFixedHeight(38);
    setFilledField(m_filter);
    connect(m_filter, &QLineEdit::textChanged, this, &LeftPanel::setQuery);
    list->addWidget(m_filter);
    list->addSpacing(4);

    // "New chat".
    auto* newChat = new QPushButton(QStringLiteral("New chat"));
    newChat->setFixedHeight(40);
    newChat->setCursor(Qt::PointingHandCursor);
    connect(newChat, &QPushButton::clicked, this, [this] {
        detach(m_state.newThread(), "starting a new chat");
        navigated();
    });
    m_newChat = newChat;
    list->addWidget(newChat);
    list->addSpacing(8);

    // The categories.
    m_categoriesBox = new QWidget;
    m_categoriesLayout = new QVBoxLayout(m_categoriesBox);
    m_categoriesLayout->setContentsMargins(0, 0, 0, 0);
    m_categoriesLayout->setSpacing(2);
    m_pinnedLabel = panelLabel(QStringLiteral("PINNED"));
    m_labels.push_back(m_pinnedLabel);
    // The label and the gap belong to the box but stay out of its layout and hidden until
    // updateCategories finds pinned categories and places them.
    m_pinnedLabel->setParent(m_categoriesBox);
    m_pinnedLabel->hide();
    m_pinnedGap = new QWidget(m_categoriesBox);
    m_pinnedGap->setFixedHeight(6);
    m_pinnedGap->hide();
    list->addWidget(m_categoriesBox);

    m_nothing = new QLabel;
    m_nothing->setObjectName(QStringLiteral("nothingMatches"));
    // The text the user typed into the filter is quoted in this label; as plain text, any markup
    // in it is shown literally.
    m_nothing->setTextFormat(Qt::PlainText);
    m_nothing->setWordWrap(true);
    m_nothing->setContentsMargins(10, 6, 10, 6);
    m_nothing->hide();
    list->addWidget(m_nothing);
    list->addSpacing(12);

    // "RECENT CHATS".
    auto* recentHeader = new QHBoxLayout;
    recentHeader->setContentsMargins(0, 0, 0, 0);
    auto* recentLabel = panelLabel(QStringLiteral("RECENT CHATS"));
    m_labels.push_back(recentLabel);
    recentHeader->addWidget(recentLabel, 1);
    m_refresh = iconButton(Icon::Refresh, QStringLiteral("Refresh"), 14);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { detach(m_state.loadThreads(), "loading the chats"); });
    recentHeader->addWidget(m_refresh);
    list->addLayout(recentHeader);
    m_noThreads = new QLabel(QStringLiteral("No conversations yet."));
    m_noThreads->setTextFormat(Qt::PlainText);
    m_noThreads->setContentsMargins(10, 4, 10, 4);
    list->addWidget(m_noThreads);
    m_recent = new RecentChats(m_state, this);
    list->addWidget(m_recent);
    // Takes up the spare height, so a short list stays at the top of the viewport.
    list->addStretch(1);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false);  // setWidget turns it on; the panel paints its own colour
    outer->addWidget(m_scroll, 1);

    m_divider = new QWidget;
    m_divider->setFixedHeight(1);
    m_divider->setObjectName(QStringLiteral("panelDivider"));
    m_divider->setAutoFillBackground(true);
    outer->addWidget(m_divider);
    outer->addWidget(buildAccountTile());

    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);

    // The counters are part of each tile's inputs. A tile that gets the same category as before
    // can still tell from a higher number that a list it reads has changed.
    connect(&m_state, &AppState::connectorsChanged, this, [this] {
        ++m_categoriesRevision;
        updateCategories();
    });
    // No counter goes up here, since the active category and topic are themselves tile inputs. The
    // tiles are marked first; followConversation then decides whether one has to be opened.
    connect(&m_state, &AppState::categoryChanged, this, [this] {
        updateCategories();
        followConversation();
    });
    connect(&m_state, &AppState::dashboardsChanged, this, [this] {
        ++m_dashboardsRevision;
        updateCategories();
    });
    connect(&m_state, &AppState::workChanged, this, [this] {
        ++m_workRevision;
        updateCategories();
    });
    connect(&m_state, &AppState::threadsChanged, this, &LeftPanel::updateThreads);
    // The open chat changes with the messages; most message changes (streaming) leave it alone.
    connect(&m_state, &AppState::messagesChanged, this, [this] {
        const std::optional<QString> open =
            m_state.currentThread ? std::optional(m_state.currentThread->id) : std::nullopt;
        if (open != m_openThread)
            updateThreads();
    });
    connect(&m_state, &AppState::meChanged, this, [this] {
        updateAccount();
        updateThreads();  // sharing is offered once the account record says so
    });
    connect(&m_state, &AppState::sessionChanged, this, &LeftPanel::updateAccount);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, &LeftPanel::applyTheme);

    // The signals above report later changes only, so the present state is drawn here. styleParts
    // uses the search action, both hint labels, the divider and the account tile's icon label
    // without a null check, so it can run only once all of them are built.
    styleParts();
    updateCategories();
    updateThreads();
    updateAccount();
    followConversation();
}

LeftPanel::~LeftPanel() = default;

// Sets again whatever holds a fixed colour: icons, palettes and the style sheet text. It changes
// existing widgets only, so it can run any number of times; tiles and chat rows are left to
// applyTheme.
void LeftPanel::styleParts()
{
    const auto& t = tokens();
    m_searchAction->setIcon(Icons::icon(Icon::Search, t.subtleText, 16));
    auto* newChat = static_cast<QPushButton*>(m_newChat);
    newChat->setIcon(Icons::icon(Icon::Add, t.text, 16));
    // The radius of 20 is half the button's fixed height of 40, which gives fully round ends;
    // change the two together.
    newChat->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:20px;"
                                          "font-weight:600;}QPushButton:hover{background:%4;}")
                               .arg(t.surface.name(), t.text.name(), t.border.name(), t.secondSurface.name()));
    for (QLabel* label : {m_nothing, m_noThreads}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, t.mutedText);
        label->setPalette(pal);
    }
    for (QLabel* label : m_labels) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, t.subtleText);
        label->setPalette(pal);
    }
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, t.border);
    m_divider->setPalette(line);
    if (auto* refresh = qobject_cast<QToolButton*>(m_refresh))
        refresh->setIcon(Icons::icon(Icon::Refresh, t.mutedText, 14));
    // The collapse button is built only when a collapse callback was given, hence the check.
    if (auto* collapse = qobject_cast<QToolButton*>(m_collapse))
        collapse->setIcon(Icons::icon(Icon::Sidebar, t.mutedText, 20));
    // The account tile's label is created empty and gets its icon only here.
    m_accountMore->setPixmap(Icons::icon(Icon::More, t.mutedText, 18).pixmap(18, 18));
    if (auto* tile = qobject_cast<PanelRow*>(m_accountTile))
        tile->setHoverBackground(t.secondSurface);
}

void LeftPanel::applyTheme()
{
    // Rare: everything is drawn again in the new colours, the tiles and rows built anew.
    styleParts();
    for (auto& [key, tile] : m_tiles)
        delete tile;
    m_tiles.clear();
    // This has to be cleared with the tiles. It still holds their deleted pointers, which tileKeys
    // would follow, and a new tile might get an old address, so that updateCategories would see an
    // unchanged order and not add it to the layout. m_expanded and m_query are kept, so the same
    // tiles open again.
    m_categoryOrder.clear();
    updateCategories();
    m_recent->rebuild();
    update();
}

QWidget* LeftPanel::buildHeader()
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("panelHeader"));
    // paintEvent draws the border at y = 51, the last pixel row of this height. Both numbers have
    // to change together.
    header->setFixedHeight(52);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 11, 8, 11);
    row->addWidget(new OrivelLockup(30));
    row->addStretch(1);
    if (m_onCollapse) {
        auto* collapse = iconButton(Icon::Search, QStringLiteral("Close sidebar"), 20);
        collapse->setIcon(Icons::icon(Icon::Sidebar, tokens().mutedText, 20));
        connect(collapse, &QAbstractButton::clicked, this, [this] {
            if (m_onCollapse)
                m_onCollapse();
        });
        m_collapse = collapse;
        row->addWidget(collapse);
    }
    return header;
}

// Returns a holder that adds a 6 pixel margin, while m_accountTile is the row inside it.
// openAccountMenu measures that inner row, so the margin does not count as part of the tile.
QWidget* LeftPanel::buildAccountTile()
{
    auto* tile = new PanelRow;
    tile->setObjectName(QStringLiteral("accountTile"));
    tile->setAccessibleName(QStringLiteral("Account"));
    tile->setHoverBackground(tokens().secondSurface);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(10);
    m_avatar = new UserAvatar(16);
    row->addWidget(m_avatar);
    m_accountName = new ElidedLabel;
    QFont f = m_accountName->font();
    f.setPixelSize(14);
    f.setBold(true);
    m_accountName->setFont(f);
    row->addWidget(m_accountName, 1);
    m_accountMore = new QLabel;
    row->addWidget(m_accountMore);
    connect(tile, &QAbstractButton::clicked, this, &LeftPanel::openAccountMenu);
    m_accountTile = tile;
    auto* holder = new QWidget;
    auto* pad = new QVBoxLayout(holder);
    pad->setContentsMargins(6, 6, 6, 6);
    pad->addWidget(tile);
    return holder;
}

void LeftPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().sidePanel);
    // The header's bottom border.
    p.fillRect(QRect(0, 51, width(), 1), tokens().border);
}

// Only counts; the event is passed on to the base class, so the content widget still handles it.
bool LeftPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        ++m_layoutRequests;
    return QWidget::eventFilter(watched, event);
}

// ---- pages and navigation

void LeftPanel::openDashboard(const QString& category)
{
    // A connected listener gets the request and decides how to show the page; with none, the panel
    // navigates through the state itself. The two methods below choose in the same way.
    if (isSignalConnected(QMetaMethod::fromSignal(&LeftPanel::dashboardRequested)))
        emit dashboardRequested(category);
    else
        m_state.navigate(QStringLiteral("dashboard"), category);
}

void LeftPanel::openWork(int tab)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&LeftPanel::workRequested)))
        emit workRequested(tab);
    else
        m_state.navigate(QStringLiteral("work"), QString::number(tab));
}

void LeftPanel::openIntegrations(const QString& query, const QString& tab, const QString& category)
{
    // The state's navigation gets the tab alone; the query and the category travel only with the
    // signal.
    if (isSignalConnected(QMetaMethod::fromSignal(&LeftPanel::integrationsRequested)))
        emit integrationsRequested(query, tab, category);
    else
        m_state.navigate(QStringLiteral("integrations"), tab);
}

void LeftPanel::navigated()
{
    if (m_onNavigate)
        m_onNavigate();
}

// ---- categories

void LeftPanel::setQuery(const QString& text)
{
    if (text == m_query)
        return;
    m_query = text;
    updateCategories();
}

// One key is remembered, so opening a tile closes the one before, and toggling the open one leaves
// none. A pinned category has two keys, such as "pin:mail" and "mail", so its two tiles open
// independently.
void LeftPanel::toggle(const QString& key)
{
    if (m_expanded == key)
        m_expanded.reset();
    else
        m_expanded = key;
    updateCategories();
}

// Asks whether the label is shown relative to its box, so the answer holds even while the panel
// itself is not on screen.
bool LeftPanel::pinnedShown() const
{
    return m_pinnedLabel->isVisibleTo(m_categoriesBox);
}

QStringList LeftPanel::tileKeys() const
{
    QStringList keys;
    // The order also holds the "PINNED" label and the gap; the cast skips them.
    for (QWidget* w : m_categoryOrder)
        if (auto* tile = qobject_cast<CategoryTile*>(w))
            keys << tile->tileKey();
    return keys;
}

// Returns null for a key without a tile at present, for instance one the filter has removed.
CategoryTile* LeftPanel::tile(const QString& key) const
{
    const auto it = m_tiles.find(key);
    return it == m_tiles.end() ? nullptr : it->second;
}

// Works out the wanted tiles, reuses those whose key already exists, hands each its inputs, and
// touches the layout only if the row of widgets differs. With pinned A and categories A and B, the
// keys are "pin:A", "A", "B" and the order is label, pin:A, gap, A, B. A filter drops the pinned
// section and searches the categories alone.
void LeftPanel::updateCategories()
{
    // One counter for the category, chat and account updates together.
    ++m_updates;
    std::vector<std::pair<QString, const CategoryInfo*>> wanted;
    bool pinned = false;
    if (!m_query.isEmpty()) {
        for (const CategoryInfo* c : PanelLogic::filtered(m_state.categories, m_query))
            wanted.emplace_back(c->id, c);
        m_pinned.clear();
    } else {
        m_pinned = m_state.pinnedCategories();
        pinned = !m_pinned.empty();
        // wanted keeps pointers into m_pinned and m_state.categories, so neither list may change
        // before the loop below is done.
        for (const auto& c : m_pinned)
            wanted.emplace_back(QStringLiteral("pin:") + c.id, &c);
        for (const auto& c : m_state.categories)
            wanted.emplace_back(c.id, &c);
    }

    std::vector<QWidget*> order;
    order.reserve(wanted.size() + 2);
    if (pinned)
        order.push_back(m_pinnedLabel);
    std::map<QString, CategoryTile*> kept;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const auto& [key, category] = wanted[i];
        if (kept.count(key))
            continue;  // a repeated id shows once
        CategoryTile* tile = nullptr;
        if (auto it = m_tiles.find(key); it != m_tiles.end()) {
            tile = it->second;
            m_tiles.erase(it);
        } else {
            tile = new CategoryTile(m_state, this, key, m_categoriesBox);
            connect(tile, &CategoryTile::toggled, this, &LeftPanel::toggle);
        }
        kept[key] = tile;
        CategoryTile::Inputs inputs;
        inputs.active = m_state.activeCategory && *m_state.activeCategory == category->id;
        // Inactive tiles get no topic, so moving to another topic changes the inputs of the active
        // category's tiles only.
        inputs.activeTopic = inputs.active ? m_state.activeTopic : std::nullopt;
        // A filter opens every match. m_expanded is left as it was, so clearing the filter brings
        // back the single open tile.
        inputs.expanded = !m_query.isEmpty() || m_expanded == key;
        inputs.query = m_query;
        inputs.categoriesRevision = m_categoriesRevision;
        inputs.dashboardsRevision = m_dashboardsRevision;
        inputs.workRevision = m_workRevision;
        tile->setInputs(*category, inputs);
        order.push_back(tile);
        if (pinned && i + 1 < wanted.size() && !wanted[i + 1].first.startsWith(QLatin1String("pin:")) &&
            key.startsWith(QLatin1String("pin:")))
            order.push_back(m_pinnedGap);
    }
    // Reused tiles were taken out of m_tiles, so what remains is no longer wanted. Deleting it
    // after the loop matters: a new tile cannot get the address of a leftover one and make the
    // order below look unchanged.
    for (auto& [key, tile] : m_tiles)
        delete tile;
    m_tiles = std::move(kept);

    if (order != m_categoryOrder) {
        // Reordered while hidden and shown once: one layout pass instead of one per tile.
        const bool shown = m_categoriesBox->isVisible();
        m_categoriesBox->hide();
        // Only the layout items are deleted; the widgets stay children of the box and are added
        // again below.
        while (QLayoutItem* item = m_categoriesLayout->takeAt(0))
            delete item;
        for (QWidget* w : order)
            m_categoriesLayout->addWidget(w);
        m_pinnedLabel->setVisible(pinned);
        m_pinnedGap->setVisible(pinned);
        for (QWidget* w : order)
            w->setVisible(true);
        m_categoryOrder = std::move(order);
        // After hide() the box counts as hidden relative to the panel, so it is shown again even
        // if the panel was not yet on screen, as in the call from the constructor.
        if (shown || !m_categoriesBox->isVisibleTo(this))
            m_categoriesBox->show();
    }

    // An empty list without a filter gets no message.
    const bool nothing = !m_query.isEmpty() && m_tiles.empty();
    if (nothing)
        m_nothing->setText(QStringLiteral("Nothing matches \"") + m_query +
                           QStringLiteral("\". Just ask in the chat."));
    m_nothing->setVisible(nothing);
}

// ---- following the conversation

void LeftPanel::followConversation()
{
    // The serial makes each change of category count once: later signals with the same serial do
    // not reopen a tile the user has closed since.
    if (m_state.activeCategorySerial == m_followed)
        return;
    // Returns before the serial is recorded, so a category that arrives under the same serial is
    // still followed.
    if (!m_state.activeCategory)
        return;
    m_followed = m_state.activeCategorySerial;
    const QString id = *m_state.activeCategory;
    bool isPinned = false;
    for (const auto& c : m_state.pinnedCategories())
        isPinned = isPinned || c.id == id;
    // A pinned category has two tiles; the one in the pinned section is chosen.
    const QString key = isPinned ? QStringLiteral("pin:") + id : id;
    // After this frame: open the tile; after the next one, when it is built, scroll to it.
    QPointer<LeftPanel> self(this);
    QTimer::singleShot(0, this, [this, key] {
        m_expanded = key;
        updateCategories();
        QTimer::singleShot(0, this, [this, key] { scrollToTile(key); });
    });
}

void LeftPanel::scrollToTile(const QString& key)
{
    CategoryTile* target = tile(key);
    if (!target)
        return;  // filtered out: opened, not scrolled to
    // Lay the list out now so the tile's place and the scroll range are current.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The tile's position and the bar's range are read just below, and both would be out of date
    // without this.
    m_content->layout()->activate();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int top = target->mapTo(m_content, QPoint(0, 0)).y();
    // Leaves a tenth of the viewport above the tile, within the bar's range. With a viewport of
    // 600 and a tile at 500, the value is 440; a tile at 30 gives -30, which is raised to the
    // bar's minimum.
    const int value = std::clamp(top - m_scroll->viewport()->height() / 10, bar->minimum(), bar->maximum());
    // A scroll still under way would go on writing to the bar and override the new position.
    m_scrollAnimation->stop();
    if (scrollAnimationMs <= 0) {
        bar->setValue(value);
        return;
    }
    m_scrollAnimation->setDuration(scrollAnimationMs);
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(value);
    m_scrollAnimation->start();
}

// ---- chats

void LeftPanel::updateThreads()
{
    ++m_updates;
    // Remembers the chat now drawn as open; the messagesChanged handler compares against it and
    // skips the refresh while it stays the same.
    m_openThread = m_state.currentThread ? std::optional(m_state.currentThread->id) : std::nullopt;
    m_noThreads->setVisible(m_state.threads.empty());
    m_recent->refresh();
}

// ---- account

QString LeftPanel::accountName() const
{
    return m_accountName->text();
}

void LeftPanel::updateAccount()
{
    ++m_updates;
    const QString name = PanelLogic::shownName(m_state.me, m_state.email, m_state.userId);
    m_accountName->setText(name);
    // Stays empty without an account record or when its "avatar" is not a string. The initial of
    // the shown name is passed along in either case.
    std::optional<QString> avatar;
    if (m_state.me)
        if (const auto* a = m_state.me->if_contains("avatar"); a && a->is_string())
            avatar = QString::fromUtf8(a->get_string().data(), qsizetype(a->get_string().size()));
    m_avatar->set(avatar, PanelLogic::initialOf(name));
}

// Turns the tile's place into distances from the window's edges. They enclose an area 420 high
// that ends at the tile's top, as wide as the tile and moved 8 to the right. For a tile at (6,
// 700), 268 wide, in a window of 1200 by 760, the margins are left 14, top 280, right 918 and
// bottom 60.
QMargins LeftPanel::accountMenuMargins(const QPoint& tileTopLeft, int tileWidth, const QSize& window)
{
    const int x = tileTopLeft.x(), y = tileTopLeft.y();
    return {x + 8, y - 420, window.width() - x - tileWidth - 8, window.height() - y};
}

void LeftPanel::openAccountMenu()
{
    QWidget* window = this->window();
    // The margins are measured from the window's edges, so the tile's corner is needed in window
    // coordinates, not those of its parent.
    const QPoint topLeft = m_accountTile->mapTo(window, QPoint(0, 0));
    emit accountMenuRequested(accountMenuMargins(topLeft, m_accountTile->width(), window->size()));
}
