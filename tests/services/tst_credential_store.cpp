#include "services/browser_services.h"
#include "services/keychain_credential_store.h"
#include "services_test_support.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTest>
#include <QUuid>

using ServicesTest::await;

namespace {
// What await() gives for a read that ended: a value, or nothing stored.
const std::optional<std::optional<QString>> nothingStored{std::in_place, std::nullopt};
std::optional<std::optional<QString>> stored(const QString& value)
{
    return std::optional<std::optional<QString>>(std::in_place, value);
}
}  // namespace

namespace {
// The items the Secret Service itself holds for this service and name (QtKeychain files them
// under "server" and "user").
int itemsInSecretService(const QString& service, const QString& name)
{
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), name}};
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    return int(unlocked.size() + locked.size());
}
}  // namespace

// The real Secret Service of the private session (gnome-keyring), through QtKeychain.
class KeychainCredentialStoreTest : public QObject {
    Q_OBJECT
    // Every run files its entries under its own service name: other test programs may use the
    // same keyring at the same time.
    const QString service = QStringLiteral("Orivel AI tests ") + QUuid::createUuid().toString(QUuid::WithoutBraces);

private slots:
    void init()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs the private desktop session (scripts/with-desktop-session)");
    }

    void roundTrip_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("access token") << QStringLiteral("lumaq.token") << QStringLiteral("eyJhbGciOi.x.y");
        QTest::newRow("refresh token, unicode and spaces")
            << QStringLiteral("lumaq.refresh") << QStringLiteral("r\u00e9fresh \u23f0 token with spaces");
        // clang-format on
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        KeychainCredentialStore store(service);

        QCOMPARE(await(store.read(name)), nothingStored);
        QVERIFY2(store.available(), "a missing entry is an answer, not a missing store");

        QCOMPARE(await(store.write(name, value)), std::optional<bool>(true));
        QCOMPARE(itemsInSecretService(service, name), 1);

        // A new store object reads it: the value lives in the Secret Service, not in this object.
        KeychainCredentialStore again(service);
        QCOMPARE(await(again.read(name)), stored(value));

        // Writing again replaces the value.
        QCOMPARE(await(again.write(name, value + QStringLiteral("-2"))), std::optional<bool>(true));
        QCOMPARE(await(store.read(name)), stored(value + QStringLiteral("-2")));
        QCOMPARE(itemsInSecretService(service, name), 1);

        QCOMPARE(await(store.remove(name)), std::optional<bool>(true));
        QCOMPARE(itemsInSecretService(service, name), 0);
        QCOMPARE(await(again.read(name)), nothingStored);
        QVERIFY(again.available());
        // Removing what is not there succeeds: the caller asked for "nothing stored".
        QCOMPARE(await(store.remove(name)), std::optional<bool>(true));
    }

    // Names are separate entries: removing one keeps the other.
    void namesAreSeparate()
    {
        KeychainCredentialStore store(service);
        QCOMPARE(await(store.write(QStringLiteral("lumaq.token"), QStringLiteral("a"))), std::optional<bool>(true));
        QCOMPARE(await(store.write(QStringLiteral("lumaq.refresh"), QStringLiteral("b"))), std::optional<bool>(true));
        QCOMPARE(await(store.remove(QStringLiteral("lumaq.token"))), std::optional<bool>(true));
        QCOMPARE(await(store.read(QStringLiteral("lumaq.refresh"))), stored(QStringLiteral("b")));
        QCOMPARE(await(store.remove(QStringLiteral("lumaq.refresh"))), std::optional<bool>(true));
    }
};

// With no session bus at all: the credential store reports itself unavailable (not "not found"),
// and desktop notifications are "unsupported". Runs in a child process, because a process keeps
// its first connection to the bus.
class WithoutSessionBusTest : public QObject {
    Q_OBJECT
private slots:
    void withoutSessionBus()
    {
        if (!qEnvironmentVariableIsSet("ORIVEL_TEST_NO_BUS")) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORIVEL_TEST_NO_BUS"), QStringLiteral("1"));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("-only"), QStringLiteral("WithoutSessionBusTest")});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray out = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
            QVERIFY2(out.contains("PASS   : WithoutSessionBusTest::withoutSessionBus()"), out.constData());
            return;
        }

        KeychainCredentialStore store(QStringLiteral("Orivel AI tests"));
        QVERIFY(store.available());  // nothing known yet
        QCOMPARE(await(store.write(QStringLiteral("lumaq.token"), QStringLiteral("t"))), std::optional<bool>(false));
        QVERIFY(!store.available());
        QVERIFY(!store.lastError().isEmpty());
        QCOMPARE(await(store.read(QStringLiteral("lumaq.token"))), nothingStored);
        QVERIFY(!store.available());
        QCOMPARE(await(store.remove(QStringLiteral("lumaq.token"))), std::optional<bool>(false));

        DBusDesktopNotifier notifier;  // on the session bus, which is not there
        BrowserServices::resetForTests();
        QVERIFY(ServicesTest::awaitVoid(BrowserServices::boot(notifier)));
        QCOMPARE(BrowserServices::notifyPermission(), QStringLiteral("unsupported"));
        BrowserServices::resetForTests();
    }
};

LUMAQ_TEST(KeychainCredentialStoreTest)
LUMAQ_TEST(WithoutSessionBusTest)
#include "tst_credential_store.moc"
