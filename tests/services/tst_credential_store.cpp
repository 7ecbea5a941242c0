#include "api/timings.h"
#include "services/browser_services.h"
#include "services/keychain_credential_store.h"
#include "services_test_support.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUuid>

using ServicesTest::await;

namespace {
// What await() gives for a request that ended.
const std::optional<StoredValue> nothingStored{StoredValue{StoreAnswer::Done, std::nullopt}};
std::optional<StoredValue> stored(const QString& value)
{
    return StoredValue{StoreAnswer::Done, value};
}
const std::optional<StoreAnswer> done{StoreAnswer::Done};
const std::optional<StoreAnswer> refused{StoreAnswer::Refused};
const std::optional<StoreAnswer> missing{StoreAnswer::Missing};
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

        // A missing entry is an answer, not a missing store.
        QCOMPARE(await(store.read(name)), nothingStored);

        QCOMPARE(await(store.write(name, value)), done);
        QCOMPARE(itemsInSecretService(service, name), 1);

        // A new store object reads it: the value lives in the Secret Service, not in this object.
        KeychainCredentialStore again(service);
        QCOMPARE(await(again.read(name)), stored(value));

        // Writing again replaces the value.
        QCOMPARE(await(again.write(name, value + QStringLiteral("-2"))), done);
        QCOMPARE(await(store.read(name)), stored(value + QStringLiteral("-2")));
        QCOMPARE(itemsInSecretService(service, name), 1);

        QCOMPARE(await(store.remove(name)), done);
        QCOMPARE(itemsInSecretService(service, name), 0);
        QCOMPARE(await(again.read(name)), nothingStored);
        // Removing what is not there succeeds: the caller asked for "nothing stored".
        QCOMPARE(await(store.remove(name)), done);
        QVERIFY(!store.refusedThisRun());
    }

    // Names are separate entries: removing one keeps the other.
    void namesAreSeparate()
    {
        KeychainCredentialStore store(service);
        QCOMPARE(await(store.write(QStringLiteral("lumaq.token"), QStringLiteral("a"))), done);
        QCOMPARE(await(store.write(QStringLiteral("lumaq.refresh"), QStringLiteral("b"))), done);
        QCOMPARE(await(store.remove(QStringLiteral("lumaq.token"))), done);
        QCOMPARE(await(store.read(QStringLiteral("lumaq.refresh"))), stored(QStringLiteral("b")));
        QCOMPARE(await(store.remove(QStringLiteral("lumaq.refresh"))), done);
    }
};

namespace {
// The Secret Service's transfer form of a secret: (session, parameters, value, content type).
struct PlainSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType = QStringLiteral("text/plain");
};

QDBusArgument& operator<<(QDBusArgument& out, const PlainSecret& secret)
{
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PlainSecret& secret)
{
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}
}  // namespace
Q_DECLARE_METATYPE(PlainSecret)

namespace {
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kPrompterName = QStringLiteral("org.gnome.keyring.SystemPrompter");
const QString kPrompterPath = QStringLiteral("/org/gnome/keyring/Prompter");

QDBusMessage secretsCall(const QString& path, const QString& interface, const QString& method, QVariantList args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call);
}

// A keyring collection of its own, made and unlocked with a password without any prompt (as
// gnome-keyring's own tests do), holding entries as QtKeychain files them, then locked. Only
// this collection is ever locked: the login keyring that the other test programs of the
// session share stays unlocked.
class LockedCollection {
public:
    LockedCollection(const QString& service, const QMap<QString, QString>& entries)
    {
        qDBusRegisterMetaType<PlainSecret>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        const QDBusMessage session = secretsCall(
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (session.type() != QDBusMessage::ReplyMessage)
            return;
        m_session = qdbus_cast<QDBusObjectPath>(session.arguments().at(1));
        const QDBusMessage made = secretsCall(
            QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
            QStringLiteral("CreateWithMasterPassword"),
            {QVariantMap{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Orivel locked")}},
             QVariant::fromValue(secret(m_password))});
        if (made.type() != QDBusMessage::ReplyMessage)
            return;
        m_collection = qdbus_cast<QDBusObjectPath>(made.arguments().at(0));
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            const QMap<QString, QString> attributes{{QStringLiteral("server"), service},
                                                    {QStringLiteral("user"), it.key()},
                                                    {QStringLiteral("type"), QStringLiteral("plaintext")},
                                                    {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}};
            const QVariantMap properties{
                {QStringLiteral("org.freedesktop.Secret.Item.Label"), it.key()},
                {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)}};
            const QDBusMessage item = secretsCall(
                m_collection.path(), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("CreateItem"),
                {properties, QVariant::fromValue(secret(it.value().toUtf8())), true});
            if (item.type() != QDBusMessage::ReplyMessage)
                return;
        }
        const QDBusMessage lock =
            secretsCall(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                        QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{m_collection})});
        m_ready = lock.type() == QDBusMessage::ReplyMessage;
    }

    ~LockedCollection()
    {
        if (m_collection.path().isEmpty())
            return;
        secretsCall(QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                    QStringLiteral("UnlockWithMasterPassword"),
                    {QVariant::fromValue(m_collection), QVariant::fromValue(secret(m_password))});
        secretsCall(m_collection.path(), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Delete"),
                    {});
    }

    bool isReady() const { return m_ready; }

private:
    PlainSecret secret(const QByteArray& value) const { return PlainSecret{m_session, {}, value}; }

    QByteArray m_password = QUuid::createUuid().toByteArray();
    QDBusObjectPath m_session;
    QDBusObjectPath m_collection;
    bool m_ready = false;
};

// Stands in for the desktop's keyring prompter (gcr-prompter) on the private bus: the keyring
// asks it to show each unlock prompt, and it answers "Cancel" as a person would, at once or, while
// `holding`, when the test says so (cancelHeld()).
class CancellingPrompter : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.keyring.internal.Prompter")
public:
    CancellingPrompter()
        : m_connectionName(QStringLiteral("prompter-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
    {
        if (!m_bus.isConnected())
            return;
        m_serving = m_bus.registerObject(kPrompterPath, this, QDBusConnection::ExportScriptableSlots) &&
                    m_bus.registerService(kPrompterName);
    }
    ~CancellingPrompter() override
    {
        if (m_bus.isConnected()) {
            m_bus.unregisterService(kPrompterName);
            m_bus.unregisterObject(kPrompterPath);
        }
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

    // False when another prompter serves the bus (a desktop's): the test cannot answer it.
    bool isServing() const { return m_serving; }
    // The unlock prompts shown so far.
    int shown = 0;
    // Prompts stay open until cancelHeld().
    bool holding = false;
    void cancelHeld()
    {
        for (const auto& [caller, callback] : std::exchange(m_held, {}))
            answer(caller, callback, QStringLiteral("no"));
    }

public slots:
    Q_SCRIPTABLE void BeginPrompting(const QDBusObjectPath& callback)
    {
        // Ready for the prompt's texts; the keyring sends them with PerformPrompt.
        answer(message().service(), callback, QString());
    }
    Q_SCRIPTABLE void PerformPrompt(const QDBusObjectPath& callback, const QString& type, const QVariantMap& properties,
                                    const QString& exchange)
    {
        Q_UNUSED(type)
        Q_UNUSED(properties)
        Q_UNUSED(exchange)
        ++shown;
        if (holding)
            m_held.append({message().service(), callback});
        else
            answer(message().service(), callback, QStringLiteral("no"));
    }
    Q_SCRIPTABLE void StopPrompting(const QDBusObjectPath& callback)
    {
        QDBusMessage done = QDBusMessage::createMethodCall(
            message().service(), callback.path(), QStringLiteral("org.gnome.keyring.internal.Prompter.Callback"),
            QStringLiteral("PromptDone"));
        m_bus.asyncCall(done);
    }

private:
    // After the keyring has the reply to the call that asked: it ignores an answer that comes
    // before it.
    void answer(const QString& caller, const QDBusObjectPath& callback, const QString& reply)
    {
        QDBusMessage ready = QDBusMessage::createMethodCall(
            caller, callback.path(), QStringLiteral("org.gnome.keyring.internal.Prompter.Callback"),
            QStringLiteral("PromptReady"));
        ready << reply << QVariantMap{} << QString();
        QTimer::singleShot(0, this, [this, ready] { m_bus.asyncCall(ready); });
    }

    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_serving = false;
    QList<std::pair<QString, QDBusObjectPath>> m_held;  // the open prompts: who asked, where to answer
};
}  // namespace

// A keyring that is locked: its unlock prompt is cancelled. The store says it refused (not that
// nothing is stored), and asks no more in this run: one prompt, however many requests follow.
class LockedKeyringTest : public QObject {
    Q_OBJECT
    const QString service = QStringLiteral("Orivel AI locked ") + QUuid::createUuid().toString(QUuid::WithoutBraces);

private slots:
    void init()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs the private desktop session (scripts/with-desktop-session)");
    }

    void aCancelledUnlockRefusesOnceForTheRun()
    {
        CancellingPrompter prompter;
        if (!prompter.isServing())
            QSKIP("another keyring prompter serves this bus");
        LockedCollection locked(service, {{QStringLiteral("lumaq.token"), QStringLiteral("stored-access")},
                                          {QStringLiteral("lumaq.refresh"), QStringLiteral("stored-refresh")}});
        QVERIFY(locked.isReady());
        QCOMPARE(itemsInSecretService(service, QStringLiteral("lumaq.token")), 1);

        KeychainCredentialStore store(service);
        QCOMPARE(await(store.read(QStringLiteral("lumaq.token"))),
                 std::optional(StoredValue{StoreAnswer::Refused, std::nullopt}));
        QCOMPARE(prompter.shown, 1);
        QVERIFY(store.refusedThisRun());

        // Every later request of the run is refused without a prompt.
        QCOMPARE(await(store.read(QStringLiteral("lumaq.refresh"))),
                 std::optional(StoredValue{StoreAnswer::Refused, std::nullopt}));
        QCOMPARE(await(store.write(QStringLiteral("lumaq.token"), QStringLiteral("new"))), refused);
        QCOMPARE(await(store.remove(QStringLiteral("lumaq.token"))), refused);
        QCOMPARE(prompter.shown, 1);
        // What was stored stays for a later run with the keyring unlocked.
        QCOMPARE(itemsInSecretService(service, QStringLiteral("lumaq.token")), 1);
    }

    // Requests made while the prompt is open (a sign-in storing its tokens meanwhile, another
    // secret read) wait for the person's answer, however long it takes (the keyring answers when
    // asked whether it is there): after a cancel they are refused, never prompting again.
    void requestsMadeWhileThePromptIsOpenAskNoMore()
    {
        CancellingPrompter prompter;
        if (!prompter.isServing())
            QSKIP("another keyring prompter serves this bus");
        prompter.holding = true;
        LockedCollection locked(service, {{QStringLiteral("lumaq.token"), QStringLiteral("stored-access")},
                                          {QStringLiteral("lumaq.refresh"), QStringLiteral("stored-refresh")}});
        QVERIFY(locked.isReady());
        const Timings saved = Timings::current();
        const auto restore = qScopeGuard([saved] { Timings::current() = saved; });
        Timings::current().credentialStoreCheckMs = 50;
        KeychainCredentialStore store(service);
        QCoro::Task<std::optional<StoredValue>> reading = store.patiently(store.read(QStringLiteral("lumaq.token")));
        QCoro::Task<StoredValue> readingToo = store.read(QStringLiteral("lumaq.refresh"));
        QCoro::Task<StoreAnswer> removing = store.remove(QStringLiteral("lumaq.token"));
        QTRY_COMPARE(prompter.shown, 1);
        QTRY_VERIFY(store.serviceChecks() >= 3);
        QVERIFY(!reading.isReady());

        prompter.holding = false;
        prompter.cancelHeld();
        const std::optional<StoredValue> refusedValue{StoredValue{StoreAnswer::Refused, std::nullopt}};
        QCOMPARE(await(std::move(reading)), std::optional(refusedValue));
        QCOMPARE(await(std::move(readingToo)), refusedValue);
        QCOMPARE(await(std::move(removing)), refused);
        QCOMPARE(prompter.shown, 1);
        QCOMPARE(itemsInSecretService(service, QStringLiteral("lumaq.token")), 1);
    }

    // A removal from a locked collection leaves the entry where it is (the platform reports
    // success all the same): that is a refusal.
    void aRemovalFromALockedCollectionRefuses()
    {
        CancellingPrompter prompter;
        if (!prompter.isServing())
            QSKIP("another keyring prompter serves this bus");
        LockedCollection locked(service, {{QStringLiteral("lumaq.token"), QStringLiteral("stored-access")}});
        QVERIFY(locked.isReady());
        KeychainCredentialStore store(service);
        QCOMPARE(await(store.remove(QStringLiteral("lumaq.token"))), refused);
        QVERIFY(store.refusedThisRun());
        QCOMPARE(itemsInSecretService(service, QStringLiteral("lumaq.token")), 1);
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
        QCOMPARE(await(store.write(QStringLiteral("lumaq.token"), QStringLiteral("t"))), missing);
        QVERIFY(!store.lastError().isEmpty());
        QCOMPARE(await(store.read(QStringLiteral("lumaq.token"))),
                 std::optional(StoredValue{StoreAnswer::Missing, std::nullopt}));
        QCOMPARE(await(store.remove(QStringLiteral("lumaq.token"))), missing);
        // No store is not a refusal: nothing was asked of the person, and a store that starts
        // later is used.
        QVERIFY(!store.refusedThisRun());

        DBusDesktopNotifier notifier;  // on the session bus, which is not there
        BrowserServices::resetForTests();
        QVERIFY(ServicesTest::awaitVoid(BrowserServices::boot(notifier)));
        QCOMPARE(BrowserServices::notifyPermission(), QStringLiteral("unsupported"));
        BrowserServices::resetForTests();
    }
};

// The application can end while requests wait: one for the unlock prompt, the others behind it.
// They resume after the store is gone and must end without touching it.
class CredentialStoreEndTest : public QObject {
    Q_OBJECT
private slots:
    void requestsWaitingWhenTheStoreGoesEndWithoutIt()
    {
        auto store = std::make_unique<MemoryCredentialStore>();
        store->holdAnswers(true);
        QCoro::Task<StoredValue> reading = store->read(QStringLiteral("lumaq.token"));
        QCoro::Task<StoreAnswer> writing = store->write(QStringLiteral("lumaq.token"), QStringLiteral("t"));
        QCoro::Task<StoreAnswer> removing = store->remove(QStringLiteral("lumaq.refresh"));
        QCOMPARE(store->waiting(), 1);
        store->answerHeld();  // the prompt is answered, and the store goes before anyone resumed
        store.reset();
        QCOMPARE(awaitTask(std::move(reading)).answer, StoreAnswer::Missing);
        QCOMPARE(awaitTask(std::move(writing)), StoreAnswer::Missing);
        QCOMPARE(awaitTask(std::move(removing)), StoreAnswer::Missing);
    }
};

LUMAQ_TEST(KeychainCredentialStoreTest)
LUMAQ_TEST(CredentialStoreEndTest)
LUMAQ_TEST(LockedKeyringTest)
LUMAQ_TEST(WithoutSessionBusTest)
#include "tst_credential_store.moc"
