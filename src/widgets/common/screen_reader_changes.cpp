#include "widgets/common/screen_reader_changes.h"

#include <QAccessible>
#include <QHash>
#include <QObject>
#include <QScrollBar>
#include <QSet>
#include <QWidget>

#include <cstring>

namespace {

// Qt's states as one word, so that a few of them can be compared at once.
quint64 bitsOf(const QAccessible::State& state)
{
    static_assert(sizeof(QAccessible::State) == sizeof(quint64));
    quint64 bits = 0;
    std::memcpy(&bits, &state, sizeof bits);
    return bits;
}

// The roles a screen reader speaks, or takes its bearings from, as they show and hide: a notice,
// a dialog, a window, a menu, a tooltip. Every other widget shows with what holds it (a row that
// is built shows its every part), and its showing tells a screen reader nothing it acts on.
bool showsToScreenReaders(const QWidget* widget, QAccessible::Role role)
{
    if (widget->isWindow())
        return true;
    switch (role) {
    case QAccessible::AlertMessage:
    case QAccessible::Dialog:
    case QAccessible::Notification:
    case QAccessible::PopupMenu:
    case QAccessible::MenuBar:
    case QAccessible::StatusBar:
    case QAccessible::ToolTip:
    case QAccessible::Window: return true;
    default: return false;
    }
}

// What the bus was last told of one widget: its name, description and value, and those of its
// states an event has carried (`known` says which).
struct Told {
    QString name;
    QString description;
    QString value;
    bool nameKnown = false;
    bool descriptionKnown = false;
    bool valueKnown = false;
    quint64 states = 0;
    quint64 known = 0;
};

// Stands between Qt's accessibility events and the platform's bridge to the bus. Qt raises a
// name or description change on every call that sets one, the same text or not, and a row's part
// that refreshes as an answer streams would have a screen reader read it again each time; every
// widget of a row being built raises its own showing. This passes a name, a description, a value
// or a state only when it differs from what the bus was last told of that widget, and a showing
// only for what a screen reader acts on (showsToScreenReaders). Focus, text, caret, selection and
// structure events pass as they are, and so does everything about objects that are not widgets
// (the application, a painted part).
class ChangesOnly : public QObject {
public:
    static ChangesOnly& instance()
    {
        static ChangesOnly* filter = new ChangesOnly;  // lives as long as the program
        return *filter;
    }

    void install()
    {
        if (m_installed)
            return;
        m_installed = true;
        m_previous = QAccessible::installUpdateHandler(&ChangesOnly::handle);
    }

    // A screen reader reads an object only through a request it sends once it has heard of the
    // object, and the bridge names an object only once it has an interface. Such a request is
    // handled after every event posted before it, so until the queued call below has run, no
    // screen reader can have read a widget whose interface was made since: what is said of it
    // meanwhile (a row being built sets its parts' names, descriptions and states) is news to
    // nobody. It is noted as what the bus was told, and the bus hears only what changes later.
    void noteNewInterface(QObject* object)
    {
        if (!m_installed || !object->isWidgetType())
            return;
        if (m_fresh.isEmpty())
            QMetaObject::invokeMethod(this, [this] { m_fresh.clear(); }, Qt::QueuedConnection);
        m_fresh.insert(object);
    }

private:
    static void handle(QAccessibleEvent* event)
    {
        ChangesOnly& self = instance();
        if (self.passes(event))
            self.forward(event);
    }

    void forward(QAccessibleEvent* event)
    {
        if (m_previous) {
            m_previous(event);
            return;
        }
        // The Linux bridge ignores table model changes, and Qt has already applied this one to
        // the table's interface before any handler: raising it again would apply it twice.
        if (event->type() == QAccessible::TableModelChanged)
            return;
        // Qt hands an event to the platform's bridge only while no handler stands in the way.
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&ChangesOnly::handle);
    }

    bool passes(QAccessibleEvent* event)
    {
        QObject* object = event->object();
        if (!object || !object->isWidgetType() || event->child() >= 0)
            return true;
        auto* widget = static_cast<QWidget*>(object);
        QAccessibleInterface* face = event->accessibleInterface();
        if (!face || !face->isValid())
            return true;
        const bool fresh = m_fresh.contains(widget);
        switch (event->type()) {
        case QAccessible::NameChanged:
            return changed(widget, &Told::name, &Told::nameKnown, face->text(QAccessible::Name)) && !fresh;
        case QAccessible::DescriptionChanged:
            return changed(widget, &Told::description, &Told::descriptionKnown,
                           face->text(QAccessible::Description)) &&
                   !fresh;
        case QAccessible::StateChanged: {
            const QAccessible::State carried = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
            // The focus and a window's activation go as Qt sends them.
            if (carried.focused || carried.active)
                return true;
            return statesChanged(widget, bitsOf(carried), bitsOf(face->state())) && !fresh;
        }
        case QAccessible::ValueChanged: {
            // A scroll bar follows its view (a streaming answer moves it on and on); a screen
            // reader speaks a value only for the control it stands on.
            if (qobject_cast<QScrollBar*>(widget) && !widget->hasFocus())
                return false;
            QAccessibleValueInterface* valued = face->valueInterface();
            const QString value = valued ? valued->currentValue().toString() : face->text(QAccessible::Value);
            return changed(widget, &Told::value, &Told::valueKnown, value) && !fresh;
        }
        case QAccessible::ObjectShow:
        case QAccessible::ObjectHide: return showsToScreenReaders(widget, face->role());
        // Tabbing into a tab list would be heard twice, on the list and then on its tab.
        case QAccessible::Focus: return !ScreenReader::focusGoesToCurrentTab(widget);
        default: return true;
        }
    }

    Told& told(QWidget* widget)
    {
        auto it = m_told.find(widget);
        if (it == m_told.end()) {
            it = m_told.insert(widget, Told());
            // A widget that goes takes what was told of it along: a new one at the same address
            // starts afresh.
            connect(widget, &QObject::destroyed, this, [this, widget] { m_told.remove(widget); });
        }
        return it.value();
    }

    bool changed(QWidget* widget, QString Told::*text, bool Told::*known, const QString& now)
    {
        Told& was = told(widget);
        if (was.*known && was.*text == now)
            return false;
        was.*text = now;
        was.*known = true;
        return true;
    }

    bool statesChanged(QWidget* widget, quint64 carried, quint64 now)
    {
        Told& was = told(widget);
        const bool allKnown = (carried & ~was.known) == 0;
        if (allKnown && ((now ^ was.states) & carried) == 0)
            return false;
        was.states = (was.states & ~carried) | (now & carried);
        was.known |= carried;
        return true;
    }

    bool m_installed = false;
    QAccessible::UpdateHandler m_previous = nullptr;
    QHash<QWidget*, Told> m_told;
    QSet<QObject*> m_fresh;  // widgets whose interface no screen reader can have read yet
};

}  // namespace

namespace ScreenReader {

void sendOnlyChanges()
{
    ChangesOnly::instance().install();
}

void noteNewInterface(QObject* object)
{
    ChangesOnly::instance().noteNewInterface(object);
}

}  // namespace ScreenReader
