// How popup menus read (see screen_reader.h): each is named by what opened it, and an entry may
// carry a description read after its name.

#include "widgets/common/screen_reader.h"

#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QStyle>

namespace {

const char* const kEntryDescription = "lumaqReaderEntryDescription";
const char* const kNamedByOpener = "lumaqReaderNamedByOpener";

// A menu entry's text as it reads: "&&" shows one "&", a lone "&" marks a shortcut letter.
QString entryName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&')
            out += text.at(i);
        else if (i + 1 < text.size() && text.at(i + 1) == u'&')
            out += text.at(++i);
    }
    return out;
}

QMenu* menuOf(const QAction* action)
{
    for (QObject* o : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            return menu;
    return nullptr;
}

// An entry of a popup menu that has a description. Qt's own entries read their text alone; this
// one reads as they do (a menu item, focused while it is the menu's active entry, pressed by its
// one action) with its description after its name.
class DescribedEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit DescribedEntryAccessible(QAction* action) : m_action(action) {}

    bool isValid() const override { return m_action && menuOf(m_action); }
    QObject* object() const override { return m_action; }
    QWindow* window() const override
    {
        QMenu* menu = m_action ? menuOf(m_action) : nullptr;
        return menu ? menu->windowHandle() : nullptr;
    }
    QRect rect() const override
    {
        QMenu* menu = m_action ? menuOf(m_action) : nullptr;
        return menu ? menu->actionGeometry(m_action).translated(menu->mapToGlobal(QPoint(0, 0))) : QRect();
    }
    QString text(QAccessible::Text t) const override
    {
        if (!m_action)
            return {};
        switch (t) {
        case QAccessible::Name: return entryName(m_action->text());
        case QAccessible::Description: return m_action->property(kEntryDescription).toString();
        case QAccessible::Accelerator: return m_action->shortcut().toString(QKeySequence::NativeText);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override
    {
        return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenu* menu = m_action ? menuOf(m_action) : nullptr;
        if (!menu)
            return s;
        s.invisible = !menu->isVisible() || !m_action->isVisible();
        s.focused = menu->activeAction() == m_action;
        s.hotTracked = menu->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, menu);
        s.disabled = m_action->isSeparator() || !m_action->isEnabled();
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        return s;
    }
    QAccessibleInterface* parent() const override
    {
        QMenu* menu = m_action ? menuOf(m_action) : nullptr;
        return menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && m_action && m_action->isEnabled())
            m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QAction> m_action;
};

QAccessibleInterface* entryInterface(const QString&, QObject* object)
{
    auto* action = qobject_cast<QAction*>(object);
    if (action && action->property(kEntryDescription).isValid())
        return new DescribedEntryAccessible(action);
    return nullptr;
}

// The name of what opened `menu`: the entry that opens a submenu, else the control it belongs
// to (the button or row it was made for), else the control that had the keyboard.
QString openerName(const QMenu* menu)
{
    QWidget* parent = menu->parentWidget();
    if (auto* above = qobject_cast<QMenu*>(parent)) {
        for (QAction* entry : above->actions())
            if (entry->menu() == menu)
                return entryName(entry->text());
        return {};
    }
    QWidget* opener = parent && !parent->isWindow() ? parent : QApplication::focusWidget();
    if (!opener || opener == menu || menu->isAncestorOf(opener))
        return {};
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(opener);
    return face ? face->text(QAccessible::Name) : QString();
}

// Names each popup menu as it opens (see nameMenusByOpener).
class MenuNames : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* menu = qobject_cast<QMenu*>(watched))
                nameByOpener(menu);
        return false;
    }

private:
    static void nameByOpener(QMenu* menu)
    {
        // A name its owner gave it stays.
        if (!menu->accessibleName().isEmpty() && !menu->property(kNamedByOpener).toBool())
            return;
        const QString name = openerName(menu);
        if (name.isEmpty() || name == menu->accessibleName())
            return;
        menu->setProperty(kNamedByOpener, true);
        menu->setAccessibleName(name);
    }
};

}  // namespace

namespace ScreenReader {

void nameMenusByOpener()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new MenuNames(qApp));
}

void describeEntry(QAction* entry, const QString& description)
{
    static const bool factory = (QAccessible::installFactory(entryInterface), true);
    Q_UNUSED(factory);
    const bool first = !entry->property(kEntryDescription).isValid();
    entry->setProperty(kEntryDescription, description);
    // An interface Qt made before would go on reading the entry without it.
    if (first)
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(entry);
            face && !dynamic_cast<DescribedEntryAccessible*>(face))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

}  // namespace ScreenReader
