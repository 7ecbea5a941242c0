/*
 * Turns the signals one process raises on the accessibility bus into a list of events that tests
 * can search and wait on. start() finds that bus, subscribes, registers with the registry and
 * learns the process's name there. After that onSignal() records what this sender raises, and
 * readSource() fills in the raising object once its replies are in. Signals, replies and waits
 * share one event loop, so nothing moves on unless that loop runs, which the waits see to with
 * QTest::qWaitFor. Reads by path are addressed to m_app and so need a start() that succeeded.
 */
#include "atspi_listener.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>
#include <algorithm>
#include <memory>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// The signals of the event interfaces: QtDBus hears a signal only by its member's name.
const std::pair<const char*, const char*> kSignals[] = {
    {"Object",
     "PropertyChange BoundsChanged LinkSelected StateChanged ChildrenChanged VisibleDataChanged SelectionChanged "
     "ModelChanged ActiveDescendantChanged Announcement RowInserted RowReordered RowDeleted ColumnInserted "
     "ColumnReordered ColumnDeleted TextBoundsChanged TextSelectionChanged TextChanged TextAttributesChanged "
     "TextCaretMoved AttributesChanged ValueChanged"},
    {"Window",
     "PropertyChange Minimize Maximize Restore Close Create Reparent DesktopCreate DesktopDestroy Destroy Activate "
     "Deactivate Raise Lower Move Resize Shade uUshade Restyle"},
    {"Focus", "Focus"},
};

// at-spi's state types, in the order of their bits.
const char* const kStateNames =
    "invalid active armed busy checked collapsed defunct editable enabled expandable expanded focusable focused "
    "has-tooltip horizontal iconified modal multi-line multiselectable opaque pressed resizable selectable selected "
    "sensitive showing single-line stale transient vertical visible manages-descendants indeterminate required "
    "truncated animated invalid-entry supports-autocompletion selectable-text is-default visited checkable has-popup "
    "read-only";

// "StateChanged" -> "state-changed"
QString dashed(const QString& member)
{
    QString out;
    for (const QChar c : member) {
        // A capital opens a new word unless nothing has been written yet, so no name begins with a
        // dash. By the same rule "uUshade" becomes "u-ushade".
        if (c.isUpper() && !out.isEmpty())
            out += u'-';
        out += c.toLower();
    }
    return out;
}

QStringList statesFrom(const QVariant& value)
{
    QList<uint> words;
    // The array comes either still marshalled, to be streamed out of a QDBusArgument, or already
    // as a list; both ways end in `words`.
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        arg >> words;
    } else {
        words = value.value<QList<uint>>();
    }
    // Split once and kept: every object read passes through here.
    static const QStringList names = QString::fromLatin1(kStateNames).split(u' ');
    QStringList states;
    for (int word = 0; word < int(words.size()); ++word)
        for (int bit = 0; bit < 32; ++bit)
            if (words.at(word) & (1u << bit)) {
                // Bits are numbered on through the words: word 1, bit 9 is 32 + 9 = 41,
                // "checkable". The names end at 43, so bit 12 of the same word reads "state-44"
                // instead of being lost.
                const int index = word * 32 + bit;
                states << names.value(index, QStringLiteral("state-%1").arg(index));
            }
    return states;
}

// Events whose source is not read as they come: they come in numbers.
bool comesInNumbers(const QString& kind)
{
    // "object:text-" is a prefix on purpose: it takes in text changes, caret moves, selection and
    // attribute changes alike. Reading a source costs four calls on the bus, which a burst of
    // these would multiply.
    for (const char* prefix : {"object:text-", "object:children-changed", "object:bounds-changed",
                               "object:visible-data-changed", "object:active-descendant-changed"})
        if (kind.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

}  // namespace

QString AtSpiObject::toString() const
{
    // While `read` is false some fields may be filled and others not, so only the path, which is
    // known from the start, is shown.
    if (!read)
        return QStringLiteral("(%1, not read)").arg(path);
    return QStringLiteral("%1 \"%2\" [%3]").arg(role, name, states.join(QStringLiteral(", ")));
}

namespace {
QString nextConnectionName()
{
    // QtDBus keeps connections by name for the whole process. A name used twice would hand a
    // second listener the first one's connection, so each listener takes a new number.
    static int serial = 0;
    return QStringLiteral("orivel-atspi-listener-%1").arg(++serial);
}
}  // namespace

// The connection is named and unconnected until start() connects it.
AtSpiListener::AtSpiListener() : m_connectionName(nextConnectionName()), m_bus(m_connectionName)
{
    m_clock.start();
}

AtSpiListener::~AtSpiListener()
{
    // A listener whose start() never reached the bus has no connection under its name to drop.
    if (m_bus.isConnected())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool AtSpiListener::startFor(qint64 pid, int timeoutMs)
{
    // Set before start(), which takes a target of 0 to mean this process. Naming this process's
    // own pid gives the same as a plain start().
    m_target = pid;
    return start(timeoutMs);
}

void AtSpiListener::markMe()
{
    // Raised on the application object, whose path on the bus ends in "/root"; isMarker() and
    // isMarkerEvent() know the marker by that and by the name change. Static, so that the program
    // listened to can call it without a listener of its own.
    QAccessibleEvent marker(qApp, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&marker);
}

bool AtSpiListener::isMarkerEvent(const AtSpiEvent& e)
{
    // The test isMarker() makes on a raw message, made here on a recorded event: a marker raised
    // after the start is recorded like any other event, and a test may want to pass over it.
    return e.kind == u"object:property-change:accessible-name" && e.path.endsWith(QLatin1String("/root"));
}

bool AtSpiListener::start(int timeoutMs)
{
    // A second call keeps the events and the clock as they are. Only a start that got through
    // every step sets m_started.
    if (m_started)
        return true;
    const bool self = m_target == 0 || m_target == QCoreApplication::applicationPid();
    if (self)
        m_target = QCoreApplication::applicationPid();
    QElapsedTimer clock;
    clock.start();
    // All the steps share one time limit. After 15,200 ms of 15,000 the rest would be -200, and
    // QtDBus takes a negative timeout as its own default; the floor of 1 ms makes a late step fail
    // soon instead.
    const auto left = [&] { return std::max<qint64>(1, timeoutMs - clock.elapsed()); };
    const QString platform = QGuiApplication::platformName();
    // Asked only when listening to this process: the platform name says nothing about the one
    // another process runs on.
    if (self && (platform == u"offscreen" || platform == u"minimal")) {
        m_problem = QStringLiteral("the %1 platform has no accessibility bridge: register the test class with "
                                   "LUMAQ_DESKTOP_TEST, which runs it on a private X server")
                        .arg(platform);
        return false;
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        m_problem = QStringLiteral("no session bus: run the tests inside scripts/with-desktop-session");
        return false;
    }

    // The bus's address, from the session bus. Bare messages throughout: a QDBusInterface leaves an
    // allocation of Qt's D-Bus module unfreed at exit, which the checking build counts as a leak.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    QDBusPendingCallWatcher addressCall(session.asyncCall(ask, int(left())));
    const bool answered = QTest::qWaitFor([&] { return addressCall.isFinished(); }, int(left()));
    const QDBusPendingReply<QString> address = addressCall;
    // No reply in time, an error and an empty address all end here. Only the error has a text of
    // its own; the other two are told as "no answer".
    if (!answered || address.isError() || address.value().isEmpty()) {
        m_problem = QStringLiteral("no accessibility bus on the session bus (org.a11y.Bus: %1); the tests' desktop "
                                   "session starts it from at-spi2-core (scripts/install-deps)")
                        .arg(address.isError() ? address.error().message() : QStringLiteral("no answer"));
        return false;
    }
    m_bus = QDBusConnection::connectToBus(address.value(), m_connectionName);
    if (!m_bus.isConnected()) {
        m_problem = QStringLiteral("cannot connect to the accessibility bus at %1: %2")
                        .arg(address.value(), m_bus.lastError().message());
        return false;
    }
    // The empty service and path let signals from any sender and object through, since the
    // program's name on the bus is not known yet; onSignal() does the sorting. Connected before
    // the registration, so that nothing raised in answer to it is missed.
    for (const auto& [interface, members] : kSignals)
        for (const QString& member : QString::fromLatin1(members).split(u' '))
            m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.") + QLatin1String(interface),
                          member, this, SLOT(onSignal(QDBusMessage)));

    // "object:" last: the program asks the registry for the whole list each time one is added,
    // so once object events flow, the others do too.
    struct Registering {
        int answered = 0;
        QString refused;
    };
    // Shared with the reply handlers, not a plain local: a reply can come after start() has given
    // up and returned, and must still find something to write to.
    const auto registering = std::make_shared<Registering>();
    for (const char* event : {"window:", "focus:", "object:"}) {
        QDBusMessage reg = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        reg << QString::fromLatin1(event) << QStringList() << QString();
        // A child of the listener, so a listener destroyed early takes its open calls and their
        // handlers along.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(reg), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [registering, watcher] {
            if (watcher->isError())
                registering->refused = watcher->error().message();
            ++registering->answered;
            // The watcher is still emitting its signal here, so it may not be deleted on the spot.
            watcher->deleteLater();
        });
    }
    // A refusal counts as an answer too, so the wait ends when all three replies are in and only
    // then looks at whether one was refused.
    if (!QTest::qWaitFor([&] { return registering->answered == 3; }, int(left())) || !registering->refused.isEmpty()) {
        m_problem = QStringLiteral("the accessibility registry did not take the listener: %1")
                        .arg(registering->refused.isEmpty() ? QStringLiteral("no answer") : registering->refused);
        return false;
    }

    // The program's bridge connects to the bus on its own time and hears of listeners
    // asynchronously: a marker event is raised until it is heard, which also names the program
    // on the bus.
    while (m_app.isEmpty() && clock.elapsed() < timeoutMs) {
        // Only this process's marker can be raised from here; another program has to raise its own
        // while this loop waits.
        if (self)
            markMe();
        // Each round runs the event loop for up to 200 ms, which lets the marker out, its signal
        // in and the question about the sender's process be answered. With 15,000 ms that makes
        // about 75 tries at most.
        if (QTest::qWaitFor([&] { return !m_app.isEmpty(); }, 200))
            break;
    }
    if (m_app.isEmpty() && !self) {
        m_problem = QStringLiteral("process %1 was not heard on the accessibility bus").arg(m_target);
        return false;
    }
    if (m_app.isEmpty()) {
        m_problem = QStringLiteral("this program does not reach the accessibility bus (accessibility %1 on the %2 "
                                   "platform; QT_LINUX_ACCESSIBILITY_ALWAYS_ON is %3)")
                        .arg(QAccessible::isActive() ? QStringLiteral("active") : QStringLiteral("inactive"), platform,
                             qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") ? QStringLiteral("set")
                                                                                           : QStringLiteral("unset"));
        return false;
    }
    // onSignal() records nothing before this is set, so the markers of the search stay out of the
    // list. clear() then makes the events' times count from here.
    m_started = true;
    clear();
    return true;
}

bool AtSpiListener::isMarker(const QDBusMessage& message) const
{
    // Works on the raw message because it is needed before m_app is known, when no events are made
    // yet.
    return message.interface() == u"org.a11y.atspi.Event.Object" && message.member() == u"PropertyChange" &&
           message.path().endsWith(QLatin1String("/root")) && !message.arguments().isEmpty() &&
           message.arguments().constFirst().toString() == u"accessible-name";
}

void AtSpiListener::onSignal(const QDBusMessage& message)
{
    const QString sender = message.service();
    // First phase: find out which sender is the target. Nothing heard in this phase is recorded; a
    // signal serves only to bring up a sender to ask about.
    if (m_app.isEmpty()) {
        // Another program is named by any event of its process; this one by its marker.
        const bool self = m_target == QCoreApplication::applicationPid();
        // A sender is asked about once, however many signals it raises while the answer is under
        // way.
        if ((self && !isMarker(message)) || m_candidates.contains(sender))
            return;
        // Other programs on the bus raise events too: the marker counts from this process only.
        m_candidates << sender;
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        ask << sender;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sender] {
            const QDBusPendingReply<uint> pid = *watcher;
            // Two programs may both raise markers and both be asked about; only the one whose
            // process id is m_target gives m_app its name.
            if (!pid.isError() && qint64(pid.value()) == m_target)
                m_app = sender;
            watcher->deleteLater();
        });
        return;
    }
    // Second phase: signals from other programs on the bus, and those that come before start() is
    // through, are dropped.
    if (!m_started || sender != m_app)
        return;

    // The arguments are read by place: detail, detail1, detail2, data. value() gives an empty
    // variant for a missing one, so a short message reads as "" and 0.
    const QList<QVariant> args = message.arguments();
    AtSpiEvent event;
    const QString category = message.interface().section(u'.', -1).toLower();
    const QString detail = args.value(0).toString();
    // "StateChanged" of the Object interface with the detail "focused" becomes
    // "object:state-changed:focused"; without a detail no colon follows. The focus interface gets
    // its fixed name, as the general rule would make it "focus:focus".
    if (category == u"focus")
        event.kind = QStringLiteral("focus:");
    else
        event.kind = category + u':' + dashed(message.member()) + (detail.isEmpty() ? QString() : u':' + detail);
    event.detail1 = args.value(1).toInt();
    event.detail2 = args.value(2).toInt();
    // The data is a variant inside a variant. Anything but a string, such as a reference to an
    // object, leaves `text` empty.
    const QVariant data = args.value(3).value<QDBusVariant>().variant();
    if (data.typeId() == QMetaType::QString)
        event.text = data.toString();
    event.path = message.path();
    event.atMs = m_clock.elapsed();
    // The path is known at once, so an event whose source is not read, or not yet, still says
    // which object it means.
    event.source.path = event.path;
    m_events.push_back(event);
    const bool focus = event.kind == u"object:state-changed:focused" && event.detail1 == 1;
    // The old focus is forgotten at once, so that waitForFocus() cannot succeed on it while the
    // new object is being read. Only the new 1 counts; the 0 on the object left behind does not.
    if (focus) {
        m_focused = AtSpiObject();
        m_focused.path = event.path;
        ++m_focusSerial;
    }
    if (focus || !comesInNumbers(event.kind))
        readSource(m_events.size() - 1, focus);
}

void AtSpiListener::readSource(size_t index, bool focus)
{
    // Both counters are taken now and compared when the reply comes. If event 0 is being read,
    // clear() runs and another event becomes number 0, the late reply finds a different generation
    // and leaves it alone.
    const quint64 generation = m_generation;
    const quint64 focusSerial = m_focusSerial;
    // The handler keeps the index, not a reference: m_events may move its elements as it grows
    // before the reply comes.
    readObject(m_events.at(index).path, [this, generation, index, focus, focusSerial](const AtSpiObject& object) {
        if (generation == m_generation && index < m_events.size())
            m_events[index].source = object;
        // Checked apart from the generation: clear() empties the list but does not move the focus,
        // so a focus reading under way across it still counts.
        if (focus && focusSerial == m_focusSerial)
            m_focused = object;
    });
}

void AtSpiListener::readObject(const QString& path, std::function<void(const AtSpiObject&)> done)
{
    // Lives until the last of the four replies, whose order does not matter; each handler holds a
    // share of it.
    struct Reading {
        AtSpiObject object;
        // Must equal the number of call(...) lines below. Set higher, `done` would never run; set
        // lower, it would run before the object is complete.
        int pending = 4;
        bool failed = false;
        std::function<void(const AtSpiObject&)> done;
    };
    auto reading = std::make_shared<Reading>();
    reading->object.path = path;
    reading->done = std::move(done);
    // Captures by reference, which holds because it is only used before readObject() returns. The
    // handler inside it outlives that and therefore holds copies.
    const auto call = [&](const QString& interface, const QString& method, const QList<QVariant>& args,
                          std::function<void(const QVariant&)> take) {
        QDBusMessage message = QDBusMessage::createMethodCall(m_app, path, interface, method);
        message.setArguments(args);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [reading, watcher, take = std::move(take)] {
            // An error or an empty reply marks the reading as failed but is still counted off, so
            // `done` runs for an object that is gone too, with `read` false.
            const QDBusMessage reply = watcher->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                take(reply.arguments().constFirst());
            else
                reading->failed = true;
            watcher->deleteLater();
            if (--reading->pending == 0) {
                reading->object.read = !reading->failed;
                reading->done(reading->object);
            }
        });
    };
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    call(kAccessible, QStringLiteral("GetRoleName"), {},
         [reading](const QVariant& v) { reading->object.role = v.toString(); });
    call(kAccessible, QStringLiteral("GetState"), {},
         [reading](const QVariant& v) { reading->object.states = statesFrom(v); });
    // Properties.Get wraps its answer in a variant, which has to be opened first; the two methods
    // above answer with the bare value.
    call(properties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")},
         [reading](const QVariant& v) { reading->object.name = v.value<QDBusVariant>().variant().toString(); });
    call(properties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Description")},
         [reading](const QVariant& v) { reading->object.description = v.value<QDBusVariant>().variant().toString(); });
}

std::vector<AtSpiEvent> AtSpiListener::events(const QString& kind) const
{
    // Copies, so the result stays as it is when more events come or late sources are read.
    std::vector<AtSpiEvent> out;
    for (const AtSpiEvent& e : m_events)
        if (e.kind.startsWith(kind))
            out.push_back(e);
    return out;
}

QStringList AtSpiListener::names(const QString& kind) const
{
    // An event whose source is not read gives an empty name and is not left out, so the list
    // matches events(kind) place by place.
    QStringList out;
    for (const AtSpiEvent& e : m_events)
        if (e.kind.startsWith(kind))
            out << e.source.name;
    return out;
}

void AtSpiListener::clear()
{
    // m_focused stays: the focus is where it was, and focused() goes on telling it.
    m_events.clear();
    ++m_generation;
    m_clock.restart();
}

QString AtSpiListener::heard(const QString& kind) const
{
    // A failure message is cut at about a thousand characters: the last events tell most.
    constexpr int kShown = 12;
    QStringList lines;
    int earlier = 0;
    for (const AtSpiEvent& e : m_events) {
        if (!e.kind.startsWith(kind))
            continue;
        QString line = QStringLiteral("%1 ms %2 %3 %4").arg(e.atMs).arg(e.kind).arg(e.detail1).arg(e.detail2);
        if (!e.text.isEmpty())
            line += QStringLiteral(" \"%1\"").arg(e.text);
        line += u' ' + (e.source.read ? e.source.toString() : e.path);
        lines << line;
        // Keeps a sliding window of the last lines: of 15 matching events the first 3 are dropped
        // and told as "(3 earlier)", and 12 are shown.
        if (lines.size() > kShown) {
            lines.removeFirst();
            ++earlier;
        }
    }
    if (earlier > 0)
        lines.prepend(QStringLiteral("(%1 earlier)").arg(earlier));
    return QStringLiteral("heard on the accessibility bus%1:\n").arg(kind.isEmpty() ? QString() : u' ' + kind + u'…') +
           (lines.isEmpty() ? QStringLiteral("nothing") : lines.join(u'\n'));
}

std::optional<AtSpiEvent> AtSpiListener::waitFor(const QString& kind, const QString& name, int timeoutMs)
{
    // Without a name an event matches as soon as it is heard, so the source of the event returned
    // may still be unread. With a name it matches only once the reading is in.
    return waitFor(
        [&](const AtSpiEvent& e) {
            return e.kind.startsWith(kind) && (name.isEmpty() || (e.source.read && e.source.name == name));
        },
        timeoutMs);
}

std::optional<AtSpiEvent> AtSpiListener::waitFor(const std::function<bool(const AtSpiEvent&)>& match, int timeoutMs)
{
    // Searches from the oldest event each time, so one heard before the call satisfies the wait at
    // once; call clear() first to wait for a new one. Starting over also finds an event whose
    // source was read only meanwhile.
    const auto first = [&] { return std::find_if(m_events.cbegin(), m_events.cend(), match); };
    if (!QTest::qWaitFor([&] { return first() != m_events.cend(); }, timeoutMs))
        return std::nullopt;
    // Returned as a copy, which later events and clear() do not touch.
    return *first();
}

bool AtSpiListener::waitForFocus(const QString& name, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // Looks at where the focus is, not for a new event: a focus already there and read
            // ends the wait at once.
            const AtSpiObject now = focused();
            return now.read && now.name == name;
        },
        timeoutMs);
}

bool AtSpiListener::waitForFocusOn(QWidget* control, int timeoutMs)
{
    // No widget, or one without an accessible interface, fails at once instead of waiting out the
    // time.
    QAccessibleInterface* face = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
    if (!face)
        return false;
    if (QAccessibleInterface* part = face->focusChild(); part && part != face && part->isValid())
        face = part;
    // Taken once, before the wait: the part that has the keyboard at the time of the call is the
    // one waited for. The id in the path belongs to this process, so this serves a listener to
    // this program only.
    const QString path = pathOf(face);
    return QTest::qWaitFor(
        [&] {
            const AtSpiObject now = focused();
            return now.read && now.path == path;
        },
        timeoutMs);
}

AtSpiObject AtSpiListener::waitForObject(const QString& path, int timeoutMs)
{
    // Shared for the same reason as the readings: the reply may come after the wait has given up
    // and this call has returned.
    auto result = std::make_shared<std::optional<AtSpiObject>>();
    readObject(path, [result](const AtSpiObject& object) { *result = object; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs)) {
        AtSpiObject none;
        none.path = path;
        return none;
    }
    return **result;
}

std::vector<AtSpiObject> AtSpiListener::waitForAncestors(const QString& path, int levels, int timeoutMs)
{
    std::vector<AtSpiObject> ancestors;
    QString at = path;
    // The time limit holds for each wait, not for the whole climb: a level asks for the parent and
    // then reads it, so 3 levels can take up to six times timeoutMs.
    for (int level = 0; level < levels; ++level) {
        QDBusMessage ask = QDBusMessage::createMethodCall(m_app, at, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        ask << kAccessible << QStringLiteral("Parent");
        QDBusPendingCallWatcher call(m_bus.asyncCall(ask, timeoutMs));
        if (!QTest::qWaitFor([&] { return call.isFinished(); }, timeoutMs) || call.isError())
            break;
        // The parent is a reference: the program's name on the bus and the object's path.
        const QDBusArgument reference =
            call.reply().arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
        QString service;
        QDBusObjectPath parent;
        // The fields must be taken in the order they were sent, the name before the path, between
        // the two structure calls.
        reference.beginStructure();
        reference >> service >> parent;
        reference.endStructure();
        // A parent that belongs to another connection, or the null object, means the top of this
        // program's tree is reached.
        if (service != m_app || parent.path().isEmpty() || parent.path() == u"/org/a11y/atspi/null")
            break;
        at = parent.path();
        // A parent that does not answer is still added, with `read` false, and the climb goes on
        // from its path.
        ancestors.push_back(waitForObject(at, timeoutMs));
    }
    return ancestors;
}

std::optional<QString> AtSpiListener::waitForText(const QString& path, int timeoutMs)
{
    QDBusMessage ask =
        QDBusMessage::createMethodCall(m_app, path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"));
    // From the start to the end of the text: -1 as the end offset stands for the end.
    ask << 0 << -1;
    QDBusPendingCallWatcher call(m_bus.asyncCall(ask, timeoutMs));
    if (!QTest::qWaitFor([&] { return call.isFinished(); }, timeoutMs))
        return std::nullopt;
    const QDBusPendingReply<QString> text = call;
    // An object without a text interface answers with an error and gives none, while an empty text
    // gives an empty string.
    if (text.isError())
        return std::nullopt;
    return text.value();
}

QString AtSpiListener::pathOf(QObject* object)
{
    return pathOf(QAccessible::queryAccessibleInterface(object));
}

// An object without an accessible interface gives an empty path, which no event carries.
QString AtSpiListener::pathOf(QAccessibleInterface* face)
{
    // The bridge names each object by the id of its accessible interface.
    return face ? QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(face)) : QString();
}

int AtSpiListener::eventsPerSecond(const QString& kind) const
{
    // In rising order without sorting: events are appended as they arrive, and clear() empties the
    // list when it restarts the clock.
    std::vector<qint64> times;
    for (const AtSpiEvent& e : m_events)
        if (e.kind.startsWith(kind))
            times.push_back(e.atMs);
    int most = 0;
    size_t first = 0;
    for (size_t last = 0; last < times.size(); ++last) {
        // Moves the window's start until it spans less than 1000 ms. With times 0, 400, 999, 1000
        // and 1300, the event at 1000 pushes out the one at 0, and at 1300 the window holds 400 to
        // 1300, so the answer is 4. `first` cannot pass `last`, where the difference is 0.
        while (times.at(last) - times.at(first) >= 1000)
            ++first;
        most = std::max(most, int(last - first + 1));
    }
    return most;
}
