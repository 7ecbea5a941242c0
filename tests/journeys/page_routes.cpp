/*
 * Keeps a table of pages, each with a name and the textual "verb:argument" steps that lead to it
 * from the chat, and audits what the windows show. PageRoute::open() first brings the window back
 * to the chat, since the steps are written to start there, then hands them in order to doStep(),
 * which turns each into real input and stops the test at the first that fails. The second half
 * walks the shown windows for controls whose accessible names say nothing and for busy indicators;
 * it reads widgets and sends no input.
 */
#include "page_routes.h"

#include "journey_client.h"

#include "widgets/common/in_window_dialog.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <algorithm>
#include <QScrollArea>

namespace Journey {

namespace {

const QString kNetworkButton = QString::fromUtf8("Network \u2014 people, who to message today, outreach");
const QString kComputerButton = QString::fromUtf8("Computer \u2014 what the agent ran, its files");

QList<PageRoute> makeRoutes()
{
    // For "Usage" this gives "key:,", "wait:Search settings", "click:Usage". The wait matters for
    // names that also exist outside the settings: "Account" is pressed from the chat too, by the
    // help and profile routes.
    const auto settings = [](const QString& section) {
        return QStringList{QStringLiteral("key:,"), QStringLiteral("wait:Search settings"),
                           QStringLiteral("click:") + section};
    };
    // Makes one route per tab. The tab is opened by its position, so `names` must follow the order
    // of the strip: the third name of "activity" gives "activity, planned" with the steps
    // "click:Activity" and "tab:2".
    const auto tabs = [](const QString& page, const QStringList& open, const QStringList& names) {
        QList<PageRoute> out;
        for (int i = 0; i < names.size(); ++i)
            out.append({page + QStringLiteral(", ") + names[i], open + QStringList{QStringLiteral("tab:%1").arg(i)}});
        return out;
    };
    QList<PageRoute> routes;
    // No steps: open() has already come back to the chat before it runs any.
    routes.append({QStringLiteral("chat"), {}});
    routes.append({QStringLiteral("life overview"), {QStringLiteral("click:New chat")}});
    routes += tabs(QStringLiteral("activity"), {QStringLiteral("click:Activity")},
                   {QStringLiteral("what it did"), QStringLiteral("permissions"), QStringLiteral("planned")});
    routes += tabs(QStringLiteral("tasks & goals"), {QStringLiteral("click:Tasks & goals")},
                   {QStringLiteral("tasks"), QStringLiteral("goals"), QStringLiteral("watches"),
                    QStringLiteral("reminders"), QStringLiteral("notifications")});
    routes.append({QStringLiteral("ideas"), {QStringLiteral("click:Ideas")}});
    routes.append({QStringLiteral("learning"),
                   settings(QStringLiteral("Personalization")) +
                       QStringList{QStringLiteral("reach:Learned skills"), QStringLiteral("click:Learned skills")}});
    routes.append({QStringLiteral("integrations"),
                   settings(QStringLiteral("Plugins")) + QStringList{QStringLiteral("click:Browse plugins")}});
    routes += tabs(QStringLiteral("computer"), {QStringLiteral("click:") + kComputerButton},
                   {QStringLiteral("terminal"), QStringLiteral("files"), QStringLiteral("tools")});
    routes.append({QStringLiteral("dashboard"), {QStringLiteral("click:Dashboards"), QStringLiteral("menu:Shopping")}});
    routes += tabs(QStringLiteral("network"), {QStringLiteral("click:") + kNetworkButton},
                   {QStringLiteral("today"), QStringLiteral("people"), QStringLiteral("campaigns"),
                    QStringLiteral("review"), QStringLiteral("trips")});
    for (const char* section :
         {"General", "Notifications", "Personalization", "Plugins", "Voice", "Usage", "Analytics", "Data controls",
          "Storage", "Safety", "Security and login", "Parental controls", "Trusted contact", "Account", "Keyboard"})
        routes.append(
            {QStringLiteral("settings, ") + QString::fromUtf8(section), settings(QString::fromUtf8(section))});
    // Typed search fields show their clear buttons.
    routes.append({QStringLiteral("chat search"), {QStringLiteral("key:k"), QStringLiteral("type:Search chats=plan")}});
    routes.append(
        {QStringLiteral("settings search"), {QStringLiteral("key:,"), QStringLiteral("type:Search settings=dark")}});
    routes.append({QStringLiteral("panel filter"), {QStringLiteral("type:What can I do for you=bank")}});
    routes.append({QStringLiteral("integrations search"),
                   settings(QStringLiteral("Plugins")) +
                       QStringList{QStringLiteral("click:Browse plugins"), QStringLiteral("type:Search apps=mail")}});
    routes.append({QStringLiteral("help"),
                   {QStringLiteral("click:Account"), QStringLiteral("menu:Help"), QStringLiteral("menu:Help center")}});
    routes.append({QStringLiteral("profile"), {QStringLiteral("click:Account"), QStringLiteral("menu:Profile")}});
    routes.append({QStringLiteral("shortcuts"), {QStringLiteral("key:/")}});
    return routes;
}

// Says whether a widget has kept its place on screen over the last few looks.
class StillnessWatch {
public:
    explicit StillnessWatch(QWidget* widget) : m_widget(widget), m_at(widget->mapToGlobal(QPoint(0, 0))) {}
    // Each call is one look, and the third unchanged look in a row answers true. With the widget
    // at A when the watch is made, looks at A, B, B, B, B count 1, 0, 1, 2, 3, so only the last
    // one passes.
    bool still()
    {
        if (!m_widget)
            return false;
        const QPoint now = m_widget->mapToGlobal(QPoint(0, 0));
        m_looks = now == m_at ? m_looks + 1 : 0;
        m_at = now;
        return m_looks >= 3;
    }

private:
    // Turns null when the page deletes the widget during the wait; still() then answers false
    // instead of touching it.
    QPointer<QWidget> m_widget;
    QPoint m_at;
    int m_looks = 0;
};

// Performs one step. A failure inside only returns from here, so callers have to check for it, as
// open() does through J_DO.
void doStep(const QString& what)
{
    const QString verb = what.section(u':', 0, 0);
    // Everything after the first colon, so an argument may hold colons of its own.
    const QString arg = what.section(u':', 1);
    if (verb == u"click") {
        // A page that is still laying out (a section scrolling to its top, a list arriving) moves
        // its controls: the click waits until the control stays put, as a person's would.
        J_FIND(target, arg);
        StillnessWatch watch(target);
        J_WAIT(watch.still(), QStringLiteral("\"%1\" never stays put").arg(arg));
        // Looks the control up again by name, so the press goes to the one find() gives now.
        J_CLICK(arg);
    } else if (verb == u"wait") {
        J_WAIT_SHOWN(arg);
    } else if (verb == u"tab") {
        J_DO(openPageTab(arg.toInt()));
    } else if (verb == u"key") {
        // Apart from the comma and the slash, the argument must be one lower-case letter a to z:
        // "k" is 10 past 'a', which gives Qt::Key_A + 10, Qt::Key_K.
        const int code = arg == u","   ? Qt::Key_Comma
                         : arg == u"/" ? Qt::Key_Slash
                                       : Qt::Key_A + (arg[0].toLatin1() - 'a');
        J_KEY(code, Qt::ControlModifier);
    } else if (verb == u"type") {
        // Splits at the first "=": "Search chats=plan" types "plan" into "Search chats". The text
        // may contain "=", the field's name may not.
        J_TYPE(arg.section(u'=', 0, 0), arg.section(u'=', 1));
    } else if (verb == u"menu") {
        // J_MENU fails at once when the menu or its entry is not there yet, so the wait comes
        // first.
        J_WAIT(menuEntry(arg), QStringLiteral("no open menu has an entry \"%1\"").arg(arg));
        J_MENU(arg);
    } else if (verb == u"reach") {
        J_WAIT_SHOWN(arg);
        QScrollArea* area = nullptr;
        // Climbs from the control through its parents to the nearest scroll area around it.
        for (QWidget* w = find(arg); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea*>(w);
        QVERIFY2(area, qPrintable(QStringLiteral("\"%1\" does not lie in a scroll area").arg(arg)));
        // Turns the wheel towards the user, so it reaches controls further down, not those above.
        // It gives up silently after 60 turns; a "click" step that follows then fails with the
        // reason.
        for (int i = 0; i < 60 && !whyNotReachable(find(arg)).isEmpty(); ++i)
            wheel(area->viewport(), -3);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step \"%1\"").arg(what)));
    }
}

}  // namespace

// The table is built on the first call and kept, so the reference stays valid for later callers.
const QList<PageRoute>& PageRoute::all()
{
    static const QList<PageRoute> routes = makeRoutes();
    return routes;
}

void PageRoute::open(Client& client, const QStringList& steps)
{
    // Dialogs go first: "Back" is pressed with a real click, which an open dialog would catch.
    J_DO(client.closeEverything());
    J_DO(backToChat());
    for (const QString& s : steps)
        J_DO(doStep(s));
}

// Runs one step from wherever the window is, without going back to the chat first.
void PageRoute::step(const QString& what)
{
    doStep(what);
}

namespace {

// Whether `w` is a control a person presses, types into, drags or reaches with Tab.
bool isControl(QWidget* w)
{
    // Has to come before the slider test below, because a scroll bar is a QAbstractSlider too.
    if (qobject_cast<QScrollBar*>(w))
        return false;  // the scroll area's own part; a screen reader reads its role and value
    // Both text editors are scroll areas by inheritance, so they are judged before the general
    // scroll area test. A read-only one counts only when Tab reaches it.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return !edit->isReadOnly() || (edit->focusPolicy() & Qt::TabFocus);
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        return !edit->isReadOnly() || (edit->focusPolicy() & Qt::TabFocus);
    if (qobject_cast<QAbstractScrollArea*>(w))
        return false;  // a plain scrolled container: what it holds is checked one by one
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w))
        return true;
    // cursor() falls back to the parent's cursor, so without the attribute test each plain child
    // of a clickable widget would count as well.
    if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor)
        return true;
    // A line edit inside a combo box or spin box is named through its owner.
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()))
        return false;
    // A tab strip is left out here because unnamedControls() checks its tabs one by one.
    if (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QTabBar*>(w))
        return false;
    // A container that takes the keyboard for its key bindings (the frame, a dialog's layer) is
    // not a control of its own; a dialog is checked apart.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    // A widget without an accessible interface gets NoRole, which is not among the roles excluded
    // below, so it counts as a control.
    const QAccessible::Role role = face ? face->role() : QAccessible::NoRole;
    return role != QAccessible::Client && role != QAccessible::Pane && role != QAccessible::Grouping &&
           role != QAccessible::Dialog && role != QAccessible::Window;
}

// What is wrong with the name a screen reader reads for `w`: "" when it says something.
QString nameFault(QWidget* w)
{
    // One letter or digit is enough: "+1" passes, "+" does not.
    const QString name = nameOf(w);
    if (name.isEmpty())
        return QStringLiteral("without a name");
    // A glyph ("×", "…", "+") read aloud tells nothing of what the control does.
    if (std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return QStringLiteral("named only \"%1\"").arg(name);
    return {};
}

}  // namespace

// The shown, enabled controls of every window that have no name that says what they do,
// described for the message.
QStringList unnamedControls()
{
    QStringList out;
    for (QWidget* window : shownTopLevels()) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled())
                continue;
            // Tabs are not widgets, so findChildren() does not list them; each visible one needs a
            // text or an accessible name. The index in the message counts from 0.
            if (auto* bar = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < bar->count(); ++i)
                    if (bar->isTabVisible(i) && bar->tabText(i).trimmed().isEmpty() &&
                        bar->accessibleTabName(i).trimmed().isEmpty())
                        out << QStringLiteral("tab %1 of %2 without a name").arg(i).arg(describe(bar));
                continue;
            }
            // Checked before isControl(), which turns away the dialog role and would let a
            // nameless dialog pass.
            if (qobject_cast<InWindowDialog*>(w) && nameOf(w).isEmpty()) {
                out << describe(w) + QStringLiteral(" (a dialog) without a name");
                continue;
            }
            if (!isControl(w))
                continue;
            if (const QString fault = nameFault(w); !fault.isEmpty())
                out << describe(w) + u' ' + fault + QStringLiteral(" in ") + describe(w->parentWidget());
        }
    }
    // A popup whose parent lies in another shown window is met twice, under that window and as its
    // own. Faults described alike merge too, so the length is not a count of widgets.
    out.removeDuplicates();
    return out;
}

// Matches by class name through the meta-object, subclasses included. Renaming the class would not
// break the build; this would just answer false from then on.
bool anyBusyIndicator()
{
    for (QWidget* window : shownTopLevels())
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible() && w->inherits("Spinner"))
                return true;
    return false;
}

}  // namespace Journey
