#pragma once
// Hears what the app tells assistive technology, as the platform's bridge to a screen reader
// does. Qt hands its accessibility events to an update handler only while assistive technology
// is active, which it never is on the offscreen platform the suite runs on; every event still
// reaches the platform's bridges, so a test bridge of ours (registered with the test support)
// hears them there, the event's object with the role and name it reads as at that moment.
//
//     ScreenReaderListener listener;                       // hears from here on
//     host->post(...);
//     QCOMPARE(listener.names(QAccessible::Alert, host), QStringList{"Copied"});

#include <QAccessible>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

struct HeardEvent {
    QAccessible::Event type;
    QPointer<QObject> object;
    int child;
    QAccessible::Role role;  // of the object (its child when the event names one)
    QString name;
};

class ScreenReaderListener {
public:
    ScreenReaderListener();
    ~ScreenReaderListener();
    ScreenReaderListener(const ScreenReaderListener&) = delete;
    ScreenReaderListener& operator=(const ScreenReaderListener&) = delete;

    const std::vector<HeardEvent>& events() const { return m_events; }
    // The names read by the events of `type` on `object` (on any object when null), in order.
    QStringList names(QAccessible::Event type, QObject* object = nullptr) const;
    void clear() { m_events.clear(); }

private:
    friend class ListeningBridge;
    std::vector<HeardEvent> m_events;
};
