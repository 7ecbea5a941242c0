/*
 * Keeps a list of chats in step with the application state and runs the actions offered on each
 * chat. RecentChats::refresh() sorts the state's threads, groups them by date label and reuses the
 * row and heading widgets it already holds under the same key. Rows only emit signals; RecentChats
 * answers by opening the chat or by passing the menu's value to act(), which starts a dialog or a
 * task on the state. The dialog flows are coroutines that outlive the call that starts them, so
 * they hold copies and guarded pointers and check those pointers after a wait.
 */
#include "widgets/panel/recent_chats.h"

#include "widgets/common/labels.h"
#include "api/async.h"
#include "api/clock.h"
#include "widgets/brand/date_labels.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/text_helpers.h"
#include "widgets/connect/action_dialog.h"
#include "widgets/panel/category_tile.h"
#include "widgets/panel/left_panel.h"
#include "widgets/common/icons.h"
#include "widgets/panel/panel_logic.h"
#include "widgets/theme/menu_look.h"
#include "widgets/theme/theme.h"
#include "widgets/topbar/bar_buttons.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString titleOf(const Thread& t)
{
    return t.title && !t.title->isEmpty() ? *t.title : QStringLiteral("Untitled");
}

// A heading of an older day: the date, the number of chats and a chevron; it opens and closes.
// Today's heading is only a heading: it neither folds nor takes the focus or clicks.
class SectionHeading : public PanelRow {
public:
    SectionHeading(const QString& label, bool foldable) : m_label(label), m_foldable(foldable)
    {
        // RecentChats::headings() picks the headings out of the widget order by this object name
        // and returns their accessible names, so both must stay as they are set here.
        setObjectName(QStringLiteral("sectionHeading"));
        setAccessibleName(label);
        setFixedHeight(28);
        setHoverBackground(foldable ? tokens().secondSurface : QColor(Qt::transparent));
        setRadius(8);
        if (!foldable) {
            setCursor(Qt::ArrowCursor);
            setFocusPolicy(Qt::NoFocus);
            setAttribute(Qt::WA_TransparentForMouseEvents);
            ScreenReader::setRole(this, QAccessible::Heading);
        }
    }
    void setState(int count, bool open)
    {
        // m_count starts at -1, which no real count equals, so the first call always gets through
        // and publishes the expanded state, even for a closed group.
        if (count == m_count && open == m_open)
            return;
        m_count = count;
        m_open = open;
        if (m_foldable)
            ScreenReader::setExpanded(this, open);
        update();
    }
    QSize sizeHint() const override { return {120, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        PanelRow::paintEvent(event);
        const auto& t = tokens();
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(t.mutedText);
        // The right end is kept free for the count and the chevron. In a heading 240 wide the
        // label's box ends at 200, the count is right-aligned to 212 and the chevron spans 216 to
        // 230.
        p.drawText(rect().adjusted(10, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        if (!m_foldable)
            return;
        p.setPen(t.subtleText);
        p.drawText(rect().adjusted(0, 0, -28, 0), Qt::AlignVCenter | Qt::AlignRight, QString::number(m_count));
        Icons::paint(p, m_open ? Icon::ChevronDown : Icon::ChevronRight,
                     QRectF(width() - 24, (height() - 14) / 2.0, 14, 14), t.subtleText);
    }

private:
    QString m_label;
    bool m_foldable;
    int m_count = -1;
    bool m_open = false;
};

// The chats (of a state) whose share link is being made (see showShareDialog).
using ChatKey = std::pair<const AppState*, QString>;
// One set serves every caller of showShareDialog(). The state's address is part of the key, so the
// same chat id in two states does not block either; the address is only compared, never followed.
QSet<ChatKey>& linksInTheMaking()
{
    static QSet<ChatKey> chats;
    return chats;
}

}  // namespace

// ---- ThreadRow

ThreadRow::ThreadRow(AppState&, QWidget* parent) : ClickableSurface(10, parent)
{
    setObjectName(QStringLiteral("threadRow"));
    setClickable(true);
    connect(this, &ClickableSurface::clicked, this, [this] { emit openRequested(m_thread); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 4, 5);
    row->setSpacing(4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = new ElidedLabel;
    QFont f = m_title->font();
    f.setPixelSize(13);
    m_title->setFont(f);
    m_time = new ToneLabel({}, &LumaqTokens::subtleText, 11);
    texts->addWidget(m_title);
    texts->addWidget(m_time);
    row->addLayout(texts, 1);
    m_more = new QToolButton;
    m_more->setIcon(Icons::icon(Icon::More, tokens().mutedText, 16));
    m_more->setAutoRaise(true);
    setPlainToolTip(m_more, QStringLiteral("Chat options"));
    m_more->setAccessibleName(QStringLiteral("Chat options"));
    row->addWidget(m_more);
    connect(m_more, &QToolButton::clicked, this, &ThreadRow::openMenu);
    setMenuButton(m_more);
}

void ThreadRow::set(const Thread& thread, bool selected, bool shareOffered)
{
    // The copy of the thread and the share flag are stored even when nothing visible changed,
    // because the signals send m_thread and the menu reads m_share when it opens. Only a new id,
    // title, time or selection touches the widgets. m_hasThread lets the first call through
    // whatever the thread holds.
    const bool changed = !m_hasThread || thread.id != m_thread.id || thread.title != m_thread.title ||
                         thread.updatedAt != m_thread.updatedAt || selected != isSelected();
    m_hasThread = true;
    m_thread = thread;
    m_share = shareOffered;
    if (!changed)
        return;
    setSelected(selected);
    setAccessibleName(titleOf(thread));
    QFont f = m_title->font();
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    m_title->setFont(f);
    m_title->setText(titleOf(thread));
    // Hours and minutes in the locale's own form.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Short formats of some locales carry seconds: "h:mm:ss AP" becomes "h:mm AP" and "HH.mm.ss"
    // becomes "HH.mm", while "HH:mm" is left alone.
    format.remove(QLatin1String(":ss")).remove(QLatin1String(".ss"));
    m_time->setText(QLocale().toString(thread.updatedAt.toLocalTime().time(), format));
    update();
}

QString ThreadRow::titleText() const
{
    return m_title->text();
}

QString ThreadRow::timeText() const
{
    return m_time->text();
}

// The second string of each pair is what RecentChats::act() compares against, so a new entry needs
// a branch there, and an icon in openMenu(), where a value that matches nothing gets the bin.
std::vector<std::pair<QString, QString>> ThreadRow::menuEntries() const
{
    std::vector<std::pair<QString, QString>> entries{{QStringLiteral("Rename"), QStringLiteral("rename")}};
    if (m_share)
        entries.emplace_back(QStringLiteral("Share\u2026"), QStringLiteral("share"));
    entries.emplace_back(QStringLiteral("Download chat (.md, debug)"), QStringLiteral("download"));
    entries.emplace_back(QStringLiteral("Delete"), QStringLiteral("delete"));
    return entries;
}

void ThreadRow::openMenu()
{
    // A closed menu stays alive as a child of the row until the next opening replaces it here.
    // Building it anew each time picks up the current share flag and theme colours.
    if (m_menu)
        m_menu->deleteLater();
    const auto& t = tokens();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("chatOptions"));
    for (const auto& [label, value] : menuEntries()) {
        const Icon icon = value == QLatin1String("rename")     ? Icon::Compose
                          : value == QLatin1String("share")    ? Icon::Share
                          : value == QLatin1String("download") ? Icon::Download
                                                               : Icon::Trash;
        const bool danger = value == QLatin1String("delete");
        QAction* action =
            m_menu->addAction(Icons::icon(icon, danger ? t.danger : t.mutedText, 16), literalAmpersands(label));
        if (danger)
            MenuLook::setDanger(action);
        action->setData(value);
        // The menu acts once it has closed.
        connect(action, &QAction::triggered, this, [this, value = value] {
            // The queued call belongs to the row: if the row is deleted before the call is
            // delivered, nothing is emitted. It reads m_thread on delivery, so an update in
            // between is the one sent.
            QMetaObject::invokeMethod(
                this, [this, value] { emit actionChosen(m_thread, value); }, Qt::QueuedConnection);
        });
    }
    m_menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
}

// ---- RecentChats

RecentChats::RecentChats(AppState& state, LeftPanel* panel) : m_state(state), m_panel(panel)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
}

QWidget* RecentChats::makeHeading(const QString& label)
{
    const bool foldable = label != QLatin1String("Today");
    auto* heading = new SectionHeading(label, foldable);
    if (foldable)
        connect(heading, &QAbstractButton::clicked, this, [this, label] { toggleSection(label); });
    return heading;
}

// Open groups are remembered by heading text, apart from the widgets, so they stay open across
// rebuild(). A text whose chats are all gone stays in the set and shows open if it comes back.
void RecentChats::toggleSection(const QString& heading)
{
    if (heading == QLatin1String("Today"))
        return;
    if (m_openSections.contains(heading))
        m_openSections.remove(heading);
    else
        m_openSections.insert(heading);
    refresh();
}

bool RecentChats::isOpen(const QString& heading) const
{
    return heading == QLatin1String("Today") || m_openSections.contains(heading);
}

// Widgets still wanted move from the old maps into new local ones; whatever remains in the old
// maps at the end is deleted. The sorted list points into the state's own threads, so that
// container must not change during the call.
void RecentChats::refresh()
{
    std::vector<const Thread*> sorted;
    sorted.reserve(m_state.threads.size());
    for (const auto& t : m_state.threads)
        sorted.push_back(&t);
    // The stable sort leaves chats with equal times in the state's order, so they do not swap
    // places between refreshes and force a new layout.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Thread* a, const Thread* b) { return a->updatedAt > b->updatedAt; });
    const QDateTime now = Clock::now();
    std::vector<QString> labels;
    labels.reserve(sorted.size());
    std::map<QString, int> counts;
    // Counting runs over the whole list before closed groups are skipped, so a closed heading
    // still shows how many chats it hides.
    for (const Thread* t : sorted) {
        labels.push_back(threadSectionLabel(t->updatedAt, now));
        ++counts[labels.back()];
    }
    const std::optional<QString> current =
        m_state.currentThread ? std::optional(m_state.currentThread->id) : std::nullopt;
    const bool share = m_state.feature(QStringLiteral("share"));

    std::vector<QWidget*> order;
    std::map<QString, ThreadRow*> rows;
    std::map<QString, QWidget*> headings;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const QString& label = labels[i];
        // A heading is due where the label changes: for labels A, A, B that is at indexes 0 and 2.
        // Should a label come back after another one, it is no longer in m_headings but is already
        // in headings, so no second heading is made.
        if (i == 0 || labels[i - 1] != label) {
            QWidget* heading = nullptr;
            if (auto it = m_headings.find(label); it != m_headings.end()) {
                heading = it->second;
                m_headings.erase(it);
            } else if (!headings.count(label)) {
                heading = makeHeading(label);
            }
            if (heading) {
                // The cast holds because makeHeading() is the sole source of the widgets in
                // m_headings.
                static_cast<SectionHeading*>(heading)->setState(counts[label], isOpen(label));
                headings[label] = heading;
                order.push_back(heading);
            }
        }
        // Rows of a closed group are not carried over, so they are deleted below and made again
        // when the group opens.
        if (!isOpen(label))
            continue;
        const Thread& thread = *sorted[i];
        // Without this check the second copy would get its own widget and replace the first one in
        // the map, and the first would then be out of reach of the deletes here and in rebuild().
        // The newest copy wins, as the list is sorted.
        if (rows.count(thread.id))
            continue;  // a repeated id shows once
        ThreadRow* row = nullptr;
        if (auto it = m_rows.find(thread.id); it != m_rows.end()) {
            row = it->second;
            m_rows.erase(it);
        } else {
            row = new ThreadRow(m_state, this);
            // The panel is told of the navigation straight away; the task that opens the chat is
            // not awaited.
            connect(row, &ThreadRow::openRequested, this, [this](const Thread& t) {
                detach(m_state.openThread(t), "opening a chat");
                m_panel->navigated();
            });
            connect(row, &ThreadRow::actionChosen, this, &RecentChats::act);
        }
        row->set(thread, current && *current == thread.id, share);
        rows[thread.id] = row;
        order.push_back(row);
    }
    // Deleting comes after all new widgets are made. A new widget therefore cannot take the
    // address of an old one still listed in m_order, which keeps the comparison of the two orders
    // below reliable.
    for (auto& [id, row] : m_rows)
        delete row;
    for (auto& [label, heading] : m_headings)
        delete heading;
    m_rows = std::move(rows);
    m_headings = std::move(headings);
    m_counts = std::move(counts);
    if (order != m_order) {
        // Reordered while hidden and shown once: one layout pass instead of one per row. Not
        // while a control of the list has the keyboard (a heading just opened with it): hiding
        // would send the focus on to the next control of the window.
        const bool hidden = !isAncestorOf(QApplication::focusWidget());
        if (hidden)
            hide();
        // takeAt() hands over only the layout item; deleting it leaves the widget alive to be
        // added again below.
        while (QLayoutItem* item = m_layout->takeAt(0))
            delete item;
        for (QWidget* w : order) {
            // A new heading has no parent until this call, which makes it a child of this widget.
            // A new widget always makes the order differ, so it is certain to get here.
            m_layout->addWidget(w);
            w->setVisible(true);
        }
        m_order = std::move(order);
        if (hidden)
            show();
    }
}

void RecentChats::rebuild()
{
    for (auto& [id, row] : m_rows)
        delete row;
    for (auto& [label, heading] : m_headings)
        delete heading;
    m_rows.clear();
    m_headings.clear();
    // The old widgets are already deleted, so new ones may be given their addresses. With the old
    // order kept, the two could compare equal and the new widgets would never enter the layout.
    m_order.clear();
    refresh();
}

QStringList RecentChats::headings() const
{
    QStringList out;
    for (QWidget* w : m_order)
        if (w->objectName() == QLatin1String("sectionHeading"))
            out << w->accessibleName();
    return out;
}

// Closed groups are counted too; a heading that is not in the list gives 0.
int RecentChats::countFor(const QString& heading) const
{
    const auto it = m_counts.find(heading);
    return it == m_counts.end() ? 0 : it->second;
}

QWidget* RecentChats::heading(const QString& label) const
{
    const auto it = m_headings.find(label);
    return it == m_headings.end() ? nullptr : it->second;
}

// Null also for a chat that exists but sits in a closed group, since such a chat has no row.
ThreadRow* RecentChats::row(const QString& threadId) const
{
    const auto it = m_rows.find(threadId);
    return it == m_rows.end() ? nullptr : it->second;
}

QList<ThreadRow*> RecentChats::rows() const
{
    QList<ThreadRow*> out;
    for (QWidget* w : m_order)
        if (auto* r = qobject_cast<ThreadRow*>(w))
            out << r;
    return out;
}

// The dialogs are anchored to the panel and not to the row, which a refresh may delete while a
// dialog is open. A value that matches no branch does nothing.
void RecentChats::act(const Thread& thread, const QString& value)
{
    if (value == QLatin1String("rename"))
        renameDialog(thread);
    else if (value == QLatin1String("share"))
        detach(showShareDialog(m_panel, m_state, thread), "sharing a chat");
    else if (value == QLatin1String("download"))
        detach(m_state.downloadChat(thread), "downloading a chat");
    else if (value == QLatin1String("delete"))
        deleteDialog(thread);
}

void RecentChats::renameDialog(const Thread& thread)
{
    auto* dialog = new ActionDialog(QStringLiteral("Rename chat"));
    dialog->setObjectName(QStringLiteral("renameDialog"));
    auto* field = new QLineEdit(thread.title.value_or(QString()));
    field->setObjectName(QStringLiteral("renameField"));
    field->setPlaceholderText(QStringLiteral("Chat name"));
    field->setAccessibleName(QStringLiteral("Chat name"));
    // This also cuts a longer existing title: one of 130 characters becomes 120 here, before the
    // counter and the shared text take their first values, so the counter starts at 120/120.
    field->setMaxLength(120);
    auto* counter = new ToneLabel({}, &LumaqTokens::subtleText, 12);
    counter->setObjectName(QStringLiteral("renameCounter"));
    counter->setAlignment(Qt::AlignRight);
    const auto count = [counter](const QString& text) { counter->setText(QStringLiteral("%1/120").arg(text.size())); };
    count(field->text());
    connect(field, &QLineEdit::textChanged, counter, count);
    dialog->body()->addWidget(field);
    dialog->body()->addWidget(counter);
    dialog->addAction(QStringLiteral("Cancel"), QStringLiteral("cancel"));
    dialog->addAction(QStringLiteral("Save"), QStringLiteral("save"), ActionDialog::Style::Filled);
    // The flow reads the typed name from this shared copy after the dialog has closed, so it does
    // not depend on the field still being there.
    auto text = std::make_shared<QString>(field->text());
    connect(field, &QLineEdit::textChanged, field, [text](const QString& t) { *text = t; });
    connect(field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->choose(QStringLiteral("save")); });
    QPointer<AppState> state(&m_state);
    // The lambda captures nothing on purpose: a coroutine keeps copies of its parameters, but
    // captures live in the lambda object, which is gone once this function returns. Pass anything
    // new as a parameter by value.
    auto flow = [](ActionDialog* dialog, QWidget* anchor, QPointer<AppState> state, Thread thread,
                   std::shared_ptr<QString> text) -> QCoro::Task<> {
        const auto choice = co_await dialog->run(anchor);
        const QString title = text->trimmed();
        // A name of spaces alone trims to nothing and leaves the chat as it was, as does any
        // choice but "save" or a state that went away during the wait.
        if (choice != QLatin1String("save") || title.isEmpty() || !state)
            co_return;
        co_await state->renameThread(thread, title);
    };
    detach(flow(dialog, m_panel, state, thread, text), "renaming a chat");
    // The flow has already run up to its first wait, inside the dialog's run(), so the focus is
    // set after that call.
    field->setFocus();
}

// Follows the same pattern as renameDialog(): parameters are copied into the coroutine, and only
// the "delete" choice with the state still alive goes on. The row is not removed here; it goes
// when a refresh no longer finds the thread in the state's list.
void RecentChats::deleteDialog(const Thread& thread)
{
    auto* dialog = new ActionDialog(QStringLiteral("Delete chat?"));
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    dialog->addText(QStringLiteral("Delete \"") + titleOf(thread) +
                    QStringLiteral("\"? It leaves your list; the agent's memory notes are kept."));
    dialog->addAction(QStringLiteral("Cancel"), QStringLiteral("cancel"));
    dialog->addAction(QStringLiteral("Delete"), QStringLiteral("delete"), ActionDialog::Style::Danger);
    QPointer<AppState> state(&m_state);
    auto flow = [](ActionDialog* dialog, QWidget* anchor, QPointer<AppState> state, Thread thread) -> QCoro::Task<> {
        const auto choice = co_await dialog->run(anchor);
        if (choice != QLatin1String("delete") || !state)
            co_return;
        co_await state->deleteThread(thread);
    };
    detach(flow(dialog, m_panel, state, thread), "deleting a chat");
}

QCoro::Task<> showShareDialog(QWidget* context, AppState& state, Thread thread)
{
    // The link comes first and the dialog only with it. Meanwhile another press for the same chat
    // (the top bar's button, a row's menu) does nothing: one press makes one link and one dialog.
    // Another chat's press makes its own.
    const ChatKey key{&state, thread.id};
    if (linksInTheMaking().contains(key))
        co_return;
    QPointer<QWidget> alive(context);
    QPointer<AppState> statePtr(&state);
    // Nothing is awaited between the check above and this insert, so two presses cannot both pass.
    linksInTheMaking().insert(key);
    std::optional<QString> link;
    {
        // The guard clears the key at the end of this block, also when the request throws. That is
        // before the dialog opens, so the chat can be shared again while its dialog is up.
        const auto made = qScopeGuard([key] { linksInTheMaking().remove(key); });
        link = co_await state.shareThread(thread);
    }
    // What it was opened from went away meanwhile (a closed drawer's panel, the frame of an
    // account that signed out): nothing shows. A frame that a page covers meanwhile is still
    // there: the link shows over that page at once, as the person asked for it.
    if (!alive || !stillMounted(alive) || !statePtr)
        co_return;
    if (!link) {
        toast(context, QStringLiteral("Could not create the link"));
        co_return;
    }
    const QString url = *link;
    const auto& t = tokens();
    // Its long paragraph and link take the whole of the 460 its content may have, less in a
    // narrower window.
    auto* dialog = new ActionDialog(QStringLiteral("Share chat"), 460, InWindowDialog::Width::Exactly);
    dialog->setObjectName(QStringLiteral("shareDialog"));
    // By the time the link comes another chat may be open under it, or none: the dialog says
    // which chat the link gives away (as it is called now, should it have been renamed).
    for (const Thread& known : statePtr->threads)
        if (known.id == thread.id)
            thread = known;
    // If the chat is no longer in the state's list, the title from the time of the press is shown.
    auto* chat = new ElidedLabel(titleOf(thread), 2, &LumaqTokens::text, 14, QFont::DemiBold);
    chat->setObjectName(QStringLiteral("sharedChatTitle"));
    dialog->body()->addWidget(chat);
    dialog->addText(QStringLiteral("Anyone with the link can read a snapshot of this chat. Your files, connected "
                                   "accounts and later messages stay private."));
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("shareBox"));
    // The selector by object name keeps the border and background off the widgets inside the box.
    box->setStyleSheet(QStringLiteral("QFrame#shareBox{background:%1;border:1px solid %2;border-radius:10px;}")
                           .arg(t.secondSurface.name(), t.border.name()));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 4, 4, 4);
    auto* field = new QLineEdit(url);
    field->setObjectName(QStringLiteral("shareLink"));
    field->setAccessibleName(QStringLiteral("Link"));
    field->setReadOnly(true);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("background:transparent;"));
    boxRow->addWidget(field, 1);
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("copyLinkIcon"));
    copy->setIcon(Icons::icon(Icon::Copy, t.mutedText, 16));
    setPlainToolTip(copy, QStringLiteral("Copy link"));
    copy->setAccessibleName(QStringLiteral("Copy link"));
    copy->setAutoRaise(true);
    boxRow->addWidget(copy);
    dialog->body()->addWidget(box);
    // This button copies and leaves the dialog open, so its message is shown from the button
    // itself. The state may go away while the dialog is up, hence the check on each press.
    QObject::connect(copy, &QToolButton::clicked, copy, [statePtr, copy, url] {
        if (!statePtr)
            return;
        detach(statePtr->copyText(url), "copying a link");
        toast(copy, QStringLiteral("Link copied"));
    });
    dialog->addAction(QStringLiteral("Done"), QStringLiteral("done"));
    auto* copyAction =
        dialog->addAction(QStringLiteral("Copy link"), QStringLiteral("copy"), ActionDialog::Style::Filled);
    copyAction->setIcon(Icons::icon(Icon::Copy, Qt::white, 16));
    auto chosen = dialog->run(context);  // opens it, the keyboard in the link's field
    // Taking the keyboard selected the whole address and scrolled to its tail; its start (the
    // host) is what tells the person where the link leads.
    field->setCursorPosition(0);
    // The task was started above but is awaited only here; awaiting it at once would move the
    // cursor only after the dialog had closed. A task cannot be copied, so it is moved.
    const auto choice = co_await std::move(chosen);
    if (choice == QLatin1String("copy") && statePtr) {
        co_await statePtr->copyText(url);
        // The context may have gone during the dialog or the copying, so it is checked again
        // before the message is shown on it.
        if (alive)
            toast(alive, QStringLiteral("Link copied"));
    }
}
