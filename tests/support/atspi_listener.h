#pragma once
// Hears this program on the accessibility bus (at-spi2) as a screen reader does: it connects to
// the bus the session bus names (org.a11y.Bus), asks the registry for every event
// (RegisterEvent), hears the signals the program's widgets raise, and reads the objects they
// name (role, name, states) through the bus. Only what reaches the bus counts: Qt's bridge to
// the bus drops part of Qt's own events, and a test that hears an event here knows that a screen
// reader hears it too.
//
// The bridge exists only on a real display with accessibility on, so a test class that listens
// runs in a child of the test program on a private X server (LUMAQ_DESKTOP_TEST, see
// desktop_run.h); the bus itself comes from the tests' desktop session (scripts/with-desktop-
// session). The program serves the bus from its own event loop: every read here is asynchronous
// and a test waits for what it expects (the wait... calls, QTRY_*), never reads in one go.
//
//     AtSpiListener reader;                     // in a class registered with LUMAQ_DESKTOP_TEST
//     ATSPI_LISTEN(reader);                     // a failure without a bus
//     J_KEY(Qt::Key_Tab);
//     QVERIFY2(reader.waitForFocus("Send"), qPrintable(reader.heard("object:state-changed:focused")));
//     QCOMPARE(reader.focused().role, "push button");        // name, role, states as read on the bus
//     host->post(...);                                       // a floating message
//     const std::optional<AtSpiEvent> shown = reader.waitFor("object:state-changed:showing", "Copied");
//     QVERIFY2(shown && shown->source.role == u"notification", qPrintable(reader.heard()));
//     QVERIFY(reader.waitForObject(shown->path).has("showing"));   // read again, now
//     reader.waitForAncestors(reader.focused().path, 3);    // what holds it: [list item, list, …]
//     QVERIFY(reader.eventsPerSecond("object:text-changed:insert") <= 10);
//     QCOMPARE(reader.waitForText(AtSpiListener::pathOf(block)), "1. Pay the rent");
//     reader.clear();                           // hears from here on
//
// An event's source is read when the program answers, not when it raised the event: two
// changes made without the event loop running in between both read as the second (post one
// floating message, wait for it, then the next).
//
// Events are named as screen readers register them: "object:state-changed:focused",
// "object:text-changed:insert", "object:property-change:accessible-name",
// "object:children-changed:add", "window:activate", "focus:". A kind given to the calls below
// matches every event whose name starts with it ("object:state-changed" matches them all).
//
// What Qt 6.4's bridge forwards, as measured here (so what a test can expect to hear):
//   - focus moving: "object:state-changed:focused" (0 on the old, 1 on the new object) and "focus:";
//   - text typed or set: "object:text-changed:insert"/"delete" (detail1 the position, detail2 the
//     length, text the characters) and "object:text-caret-moved";
//   - of state changes only checked (detail1 the checked state as it reads: the kit's pressed
//     toggles reach the bus so), active (windows, with "window:activate"/"deactivate"), disabled
//     (as "enabled" and "sensitive") and focused; an expanded, selected, pressed or busy state
//     change is dropped, though the states read right (expandable, expanded, collapsed,
//     selectable, selected, pressed, checked). QAccessible's Selection events reach the bus as
//     "object:state-changed:selected" with the object's selected state as detail1;
//   - an object shown or hidden (QAccessible::ObjectShow/ObjectHide, raised by every show() and
//     hide()): "object:state-changed:showing" 1 or 0. A notification role object shown is what
//     screen readers speak as a notice;
//   - name and description changes: "object:property-change:accessible-name"/"-description",
//     whose data is the object, not the new text (read the source for it);
//   - what the kit raises itself where the bridge drops it (ScreenReader::Bus): an expandable
//     control's "object:state-changed:expanded" (detail1 the new state), a tab list's
//     "object:selection-changed", and the description change of a control whose value or current
//     tab it reads, whose data is the new description (text);
//   - QAccessible::Alert and announcements: nothing.
// Qt 6.4 crashes on org.freedesktop.DBus.Properties.GetAll, so this reads each property alone.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtDBus/QDBusConnection>
#include <functional>
#include <optional>
#include <vector>

class QAccessibleInterface;
class QWidget;

class QDBusMessage;

// An object as it reads on the bus.
struct AtSpiObject {
    QString path;  // its object path in the program
    QString role;  // as a screen reader says it: "push button", "list item", "notification"
    QString name;
    QString description;
    QStringList states;  // "focused", "expanded", "selected", "checked", "showing", ...
    bool read = false;   // all of the above came; false while the replies are under way or when it is gone

    bool has(const QString& state) const { return states.contains(state); }
    QString toString() const;  // push button "Inbox" [focused, expanded]
};

struct AtSpiEvent {
    QString kind;  // see above
    int detail1 = 0;
    int detail2 = 0;
    QString text;        // the event's data when it is text (what was inserted or deleted)
    QString path;        // the object that raised it
    qint64 atMs = 0;     // when it arrived, in ms since the listener started (or was cleared)
    AtSpiObject source;  // that object as it read right after the event; not read for the events
                         // that come in numbers (text, caret, children, bounds): read it with
                         // waitForObject(path) when needed
};

class AtSpiListener : public QObject {
    Q_OBJECT
public:
    // How long a wait gives the program to raise an event and answer the reads of its source:
    // a wait ends as soon as what it waits for holds, and a loaded machine (two cores running the
    // checking build's journeys beside) can take seconds for the round trips.
    static constexpr int kDefaultWaitMs = 15'000;

    AtSpiListener();
    ~AtSpiListener() override;
    AtSpiListener(const AtSpiListener&) = delete;
    AtSpiListener& operator=(const AtSpiListener&) = delete;

    // Connects, asks for every event and waits until this program's events arrive. False, with
    // problem() saying why, when the bus or the program's bridge cannot be reached.
    bool start(int timeoutMs = 15'000);
    // The same for another program, the one whose process is `pid`: hears it as a screen reader
    // in a process of its own does. That program raises the marker (an accessible-name change of
    // its application object) until it is heard; markMe() raises one.
    bool startFor(qint64 pid, int timeoutMs = 15'000);
    static void markMe();
    // Whether `e` is such a marker.
    static bool isMarkerEvent(const AtSpiEvent& e);
    QString problem() const { return m_problem; }

    // What was heard since start() or clear(), in order; `kind` as above ("" for all).
    const std::vector<AtSpiEvent>& events() const { return m_events; }
    std::vector<AtSpiEvent> events(const QString& kind) const;
    // The names the sources of the events of `kind` read, in order.
    QStringList names(const QString& kind) const;
    void clear();
    // The last events heard of `kind` ("" for all), one a line, for a failure message.
    QString heard(const QString& kind = QString()) const;

    // Waits until an event of `kind` is heard whose source reads `name` ("" for any) and has
    // been read, and gives the first such event; none when none came within the time. The events
    // whose source is not read (text, caret, children) match only without a name.
    std::optional<AtSpiEvent> waitFor(const QString& kind, const QString& name = QString(),
                                      int timeoutMs = kDefaultWaitMs);
    // The same for the first event `match` takes.
    std::optional<AtSpiEvent> waitFor(const std::function<bool(const AtSpiEvent&)>& match,
                                      int timeoutMs = kDefaultWaitMs);
    // Waits until the focus is on an object named `name`, read.
    bool waitForFocus(const QString& name, int timeoutMs = kDefaultWaitMs);
    // Waits until the focus heard is on `control` (a widget), read: on the part of it that has the
    // keyboard where its parts take the focus (a tab list's current tab, a list's current row).
    bool waitForFocusOn(QWidget* control, int timeoutMs = kDefaultWaitMs);
    // The object the last focus event named, as it read then (read is false before any, and
    // until it has been read).
    AtSpiObject focused() const { return m_focused; }
    // Reads the object at `path` anew; read is false when it did not answer within the time.
    AtSpiObject waitForObject(const QString& path, int timeoutMs = kDefaultWaitMs);
    // The objects that hold the one at `path`, its parent first, up to `levels` of them (fewer
    // at the top of the program's tree, or when one did not answer within the time).
    std::vector<AtSpiObject> waitForAncestors(const QString& path, int levels, int timeoutMs = kDefaultWaitMs);
    // The whole text of the object at `path` as its text interface reads on the bus; none when it
    // has none or did not answer within the time.
    std::optional<QString> waitForText(const QString& path, int timeoutMs = kDefaultWaitMs);
    // The path on the bus of this program's object for `object` (a widget): what events name.
    static QString pathOf(QObject* object);
    // The same for a part that is no widget of its own (a tab of a tab list).
    static QString pathOf(QAccessibleInterface* face);
    // The most events of `kind` that arrived within any one second.
    int eventsPerSecond(const QString& kind) const;

private slots:
    void onSignal(const QDBusMessage& message);

private:
    void readSource(size_t index, bool focus);
    void readObject(const QString& path, std::function<void(const AtSpiObject&)> done);
    bool isMarker(const QDBusMessage& message) const;

    QString m_connectionName;
    QDBusConnection m_bus;
    QString m_app;  // this program's name on the bus
    QString m_problem;
    QElapsedTimer m_clock;
    std::vector<AtSpiEvent> m_events;
    quint64 m_generation = 0;  // bumped by clear(): replies for events before it are dropped
    AtSpiObject m_focused;
    quint64 m_focusSerial = 0;  // counts focus events: only the last one's reading counts
    bool m_started = false;
    qint64 m_target = 0;  // the process heard: this one unless startFor() named another
    QStringList m_candidates;  // senders of the start marker whose process is being asked
};

// Starts `listener` or fails the test: what a person hears is checked on the bus, and a bus that
// cannot be heard is a failure wherever the tests run (scripts/with-desktop-session starts one),
// never a skip that lets the area pass unheard.
#define ATSPI_LISTEN(listener)                                                                                         \
    do {                                                                                                               \
        if (!(listener).start())                                                                                       \
            QFAIL(qPrintable((listener).problem()));                                                                   \
    } while (false)

// Waits until the focus heard on the bus is on the object named `name` (ATSPI_HEARS_FOCUS), or on
// the widget `control` (ATSPI_HEARS_FOCUS_ON), else fails saying what was heard.
#define ATSPI_HEARS_FOCUS(listener, name)                                                                              \
    QVERIFY2((listener).waitForFocus(name),                                                                            \
             qPrintable(QStringLiteral("the focus is not heard on \"%1\"; heard: %2")                                  \
                            .arg(QString(name), (listener).heard(QStringLiteral("object:state-changed:focused")))))
#define ATSPI_HEARS_FOCUS_ON(listener, control)                                                                        \
    QVERIFY2((listener).waitForFocusOn(control),                                                                       \
             qPrintable(QStringLiteral("the focus is not heard on %1; heard: %2")                                      \
                            .arg(AtSpiListener::pathOf(control),                                                       \
                                 (listener).heard(QStringLiteral("object:state-changed:focused")))))
