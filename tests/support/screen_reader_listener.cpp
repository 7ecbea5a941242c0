// The bridge is a static plugin of the test executables: Qt finds it among the platform's
// accessibility bridges at its first event.
#define QT_STATICPLUGIN

#include "screen_reader_listener.h"

#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QtPlugin>

namespace {
ScreenReaderListener*& current()
{
    static ScreenReaderListener* listener = nullptr;
    return listener;
}
}  // namespace

class ListeningBridge : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface*) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* event) override
    {
        ScreenReaderListener* listener = current();
        if (!listener)
            return;
        QAccessibleInterface* face = event->accessibleInterface();
        listener->m_events.push_back({event->type(), event->object(), event->child(),
                                      face ? face->role() : QAccessible::NoRole,
                                      face ? face->text(QAccessible::Name) : QString()});
    }
};

class ListeningBridgePlugin : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "screen_reader_listener.json")
public:
    // Qt never deletes the bridges it loads, so the one bridge lives as long as the program.
    QAccessibleBridge* create(const QString&) override
    {
        static ListeningBridge bridge;
        return &bridge;
    }
};

ScreenReaderListener::ScreenReaderListener()
{
    current() = this;
}

ScreenReaderListener::~ScreenReaderListener()
{
    if (current() == this)
        current() = nullptr;
}

QStringList ScreenReaderListener::names(QAccessible::Event type, QObject* object) const
{
    QStringList out;
    for (const HeardEvent& e : m_events)
        if (e.type == type && (!object || e.object == object))
            out << e.name;
    return out;
}

#include "screen_reader_listener.moc"

Q_IMPORT_PLUGIN(ListeningBridgePlugin)
