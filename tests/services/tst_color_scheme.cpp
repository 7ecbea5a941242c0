/*
 * Checks how PortalColorScheme turns the portal's number into a ColorScheme, both on its first
 * read and when a change is signalled. PortalFixture claims the portal's bus name and must be
 * serving before the scheme object is created, because that object starts its read without further
 * prompting. Both sides run in the test's thread, so replies and signals only move while
 * QSignalSpy::wait() runs the event loop. Tests that need the fixture are skipped when it cannot
 * claim the name.
 */
#include "test_registry.h"

#include "services/color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
}  // namespace

// A desktop portal's Settings interface on its own connection to the private session bus: it
// answers Read() with the scheme the test set and sends SettingChanged on request, as
// xdg-desktop-portal does.
class PortalFixture : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit PortalFixture(uint scheme, bool doubleWrapped)
        : m_name(QStringLiteral("portal-fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)), m_scheme(scheme),
          m_doubleWrapped(doubleWrapped)
    {
        // The object goes up before the name, so a caller that sees the name also finds the
        // object. If either step fails, for example because another process owns the name,
        // serving() stays false.
        m_serving = m_bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots) &&
                    m_bus.registerService(kService);
    }
    ~PortalFixture() override
    {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
        // This only drops the name from Qt's list; the connection itself closes when m_bus, the
        // last reference here, is destroyed.
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool serving() const { return m_serving; }

    void announce(const QString& group, const QString& key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        // The QDBusVariant makes the third argument a D-Bus variant; a bare uint would change the
        // signal's signature. It is wrapped once even when m_doubleWrapped is set.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public slots:
    // Q_SCRIPTABLE is required, since the constructor exports scriptable slots only.
    Q_SCRIPTABLE QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group != kAppearance || key != QLatin1String("color-scheme"))
            return QDBusVariant(QString());
        // The first portal versions wrap the value in a second variant.
        return m_doubleWrapped ? QDBusVariant(QVariant::fromValue(QDBusVariant(m_scheme))) : QDBusVariant(m_scheme);
    }

private:
    // Must stay declared before m_bus, whose initializer uses it.
    QString m_name;
    QDBusConnection m_bus;
    uint m_scheme;
    bool m_doubleWrapped;
    bool m_serving = false;
};

Q_DECLARE_METATYPE(ColorScheme)

// The desktop's light or dark preference over a real session bus.
class ColorSchemeTest : public QObject {
    Q_OBJECT
private slots:
    void readsThePreferenceAtStart_data()
    {
        // clang-format off
        QTest::addColumn<uint>("portalValue");
        QTest::addColumn<bool>("doubleWrapped");
        QTest::addColumn<ColorScheme>("expected");
        QTest::newRow("prefers dark") << 1u << false << ColorScheme::Dark;
        QTest::newRow("prefers light") << 2u << false << ColorScheme::Light;
        QTest::newRow("no preference") << 0u << false << ColorScheme::NoPreference;
        QTest::newRow("old portal, dark") << 1u << true << ColorScheme::Dark;
        // A number without a meaning here counts as no preference, the same result as 0.
        QTest::newRow("unknown number") << 7u << false << ColorScheme::NoPreference;
        // clang-format on
    }

    void readsThePreferenceAtStart()
    {
        QFETCH(uint, portalValue);
        QFETCH(bool, doubleWrapped);
        PortalFixture portal(portalValue, doubleWrapped);
        if (!portal.serving())
            QSKIP("no session bus, or another portal owns the name");
        PortalColorScheme scheme;
        // The spy is attached after construction, so the first read has to finish later, from the
        // event loop.
        QSignalSpy done(&scheme, &PortalColorScheme::firstReadDone);
        QVERIFY(done.wait(5000));
        QTEST(scheme.scheme(), "expected");
    }

    void followsTheDesktopWhileRunning()
    {
        PortalFixture portal(0, false);
        if (!portal.serving())
            QSKIP("no session bus, or another portal owns the name");
        PortalColorScheme scheme;
        QSignalSpy done(&scheme, &PortalColorScheme::firstReadDone);
        QVERIFY(done.wait(5000));
        // Created after the first read, so its count starts with the announcements below.
        QSignalSpy changed(&scheme, &ColorSchemeSource::changed);

        portal.announce(kAppearance, QStringLiteral("color-scheme"), 1);
        QVERIFY(changed.wait(5000));
        QCOMPARE(scheme.scheme(), ColorScheme::Dark);

        // Other settings of the portal change nothing; the next real change still arrives.
        portal.announce(kAppearance, QStringLiteral("accent-color"), 2);
        portal.announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2);
        portal.announce(kAppearance, QStringLiteral("color-scheme"), 2);
        QVERIFY(changed.wait(5000));
        // One change to Dark for the value 1, then one to Light for the value 2.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(scheme.scheme(), ColorScheme::Light);
    }

    void withoutAPortalThereIsNoPreference()
    {
        PortalColorScheme scheme;
        // Once settled, firstReadDone may already have been sent, and waiting for it would time
        // out.
        if (!scheme.settled()) {
            QSignalSpy done(&scheme, &PortalColorScheme::firstReadDone);
            QVERIFY(done.wait(5000));
        }
        QCOMPARE(scheme.scheme(), ColorScheme::NoPreference);
    }
};

LUMAQ_TEST(ColorSchemeTest)
#include "tst_color_scheme.moc"
