/*
 * Stands in for the desktop's notification server on the session bus. The constructor claims the
 * bus name, incoming calls run the scriptable slots, and these store what a test then reads from
 * public fields.
 */
#include "services_test_support.h"

#include <QDBusConnectionInterface>
#include <QUuid>

namespace ServicesTest {

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

// The random suffix gives each fixture its own connection, since Qt shares connections of equal
// name. m_connectionName must stay declared before m_bus, which is initialised from it.
NotificationsFixture::NotificationsFixture(QStringList capabilities)
    : m_connectionName(QStringLiteral("notifications-fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)),
      m_capabilities(std::move(capabilities))
{
    if (!m_bus.isConnected())
        return;
    // Exporting the object first means whoever sees the name finds the object already there.
    m_serving = m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots) &&
                m_bus.registerService(serviceName);
}

NotificationsFixture::~NotificationsFixture()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterService(serviceName);
        m_bus.unregisterObject(objectPath);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QStringList NotificationsFixture::GetCapabilities()
{
    ++capabilityQueries;
    return m_capabilities;
}

uint NotificationsFixture::Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                                  const QString& body, const QStringList& actions, const QVariantMap& hints,
                                  int expireTimeout)
{
    // With replacesId 0, the first two calls get 1 and 2; replacesId 7 returns 7 and leaves the
    // counter alone.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    calls << Call{appName, replacesId, icon, summary, body, actions, hints, expireTimeout, id};
    // Emitted after the append, so a listener finds the new entry last in calls.
    emit notified();
    return id;
}

void NotificationsFixture::CloseNotification(uint) {}

QString NotificationsFixture::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("Orivel tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notifications-fixture");
}

}  // namespace ServicesTest
