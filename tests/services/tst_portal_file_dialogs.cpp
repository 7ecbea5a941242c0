#include "services/fakes.h"
#include "services/portal_file_dialogs.h"
#include "services_test_support.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>
#include <QUuid>

namespace {

// Stands in for the desktop portal's file chooser, which this machine does not run: it owns
// org.freedesktop.portal.Desktop on its own connection to the session bus, records each call and
// answers on the request object as the portal does, with the response and addresses the test set.
class FileChooserStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    // One call as it came off the bus. Nested option values such as the filters stay packed in a
    // QDBusArgument until a test reads them.
    struct Call {
        QString method;
        QString parentWindow;
        QString title;
        QVariantMap options;
    };

    FileChooserStandIn()
        : m_name(QStringLiteral("portal-stand-in-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
        // Stops at the first step that fails. The object is registered before the name is claimed,
        // so a client that sees the name also finds the object behind it.
        m_serving = m_bus.isConnected() &&
                    m_bus.registerObject(QString::fromLatin1(PortalFileDialogs::path), this,
                                         QDBusConnection::ExportScriptableSlots) &&
                    m_bus.registerService(QString::fromLatin1(PortalFileDialogs::service));
    }
    ~FileChooserStandIn() override
    {
        m_bus.unregisterService(QString::fromLatin1(PortalFileDialogs::service));
        m_bus.unregisterObject(QString::fromLatin1(PortalFileDialogs::path));
        QDBusConnection::disconnectFromBus(m_name);
    }
    // False without a bus connection, and also when another process, such as a real portal,
    // already owns the name.
    bool isServing() const { return m_serving; }

    // 0 means that files were chosen; the rows use 1 for cancelled and 2 for ended otherwise.
    uint response = 0;
    QStringList uris;
    // Makes each call end in a D-Bus error instead of a handle; no Response follows.
    bool failWithError = false;
    QList<Call> calls;

public slots:
    // Qt fills in the trailing QDBusMessage itself. It is not part of the D-Bus signature, so
    // callers pass just the parent window, title and options.
    Q_SCRIPTABLE QDBusObjectPath OpenFile(const QString& parent, const QString& title, const QVariantMap& options,
                                          const QDBusMessage& message)
    {
        return answer(QStringLiteral("OpenFile"), parent, title, options, message);
    }
    Q_SCRIPTABLE QDBusObjectPath SaveFile(const QString& parent, const QString& title, const QVariantMap& options,
                                          const QDBusMessage& message)
    {
        return answer(QStringLiteral("SaveFile"), parent, title, options, message);
    }

private:
    // Both methods end here: the call is recorded, then either refused with an error or given a
    // handle, with the Response queued behind it.
    QDBusObjectPath answer(const QString& method, const QString& parent, const QString& title,
                           const QVariantMap& options, const QDBusMessage& message)
    {
        // Recorded before the error branch, so refused calls count too; the fallback test relies
        // on that.
        calls.append({method, parent, title, options});
        if (failWithError) {
            // Tells Qt not to send the return value as a reply; otherwise the caller would get a
            // second reply after the error.
            message.setDelayedReply(true);
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                                QStringLiteral("No chooser")));
            return {};
        }
        // The caller's unique name goes into the handle without its colon and with underscores for
        // dots, which an object path does not allow: ":1.42" becomes "1_42".
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        // With the token "abc" the sender above gives a path ending in "request/1_42/abc". The
        // caller knows both parts, so it can work out the path and listen there before the reply
        // comes.
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
                               options.value(QStringLiteral("handle_token")).toString();
        // The user's answer comes after the call's reply, as from a real dialog.
        QMetaObject::invokeMethod(
            this,
            [this, handle] {
                QDBusMessage signal = QDBusMessage::createSignal(
                    handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
                // The addresses are sent whatever the response code is, so a client has to look at
                // the code first. Both fields are read when this runs, not when the call came in.
                signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
                m_bus.send(signal);
            },
            Qt::QueuedConnection);
        // Returned before the queued lambda runs, which is why the lambda holds its own copy of
        // the handle.
        return QDBusObjectPath(handle);
    }

    // Has to stay declared before m_bus, because members are initialised in this order and the
    // connection is opened under this name.
    QString m_name;
    QDBusConnection m_bus;
    bool m_serving = false;
};

}  // namespace

// The file dialogs through the desktop portal on the tests' session bus, against a stand-in for
// the portal; without one the fallback dialogs ask.
class PortalFileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // A failure here keeps the cases from running: unlike a skip, a missing session bus counts as
    // an error.
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void openGivesTheChosenLocalFiles_data()
    {
        QTest::addColumn<uint>("response");
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QStringList>("paths");
        // Percent escapes are decoded on the way: "b%20c.jpg" has to come out as "b c.jpg".
        QTest::newRow("two files") << 0u << QStringList{"file:///home/me/a.png", "file:///tmp/b%20c.jpg"}
                                   << QStringList{"/home/me/a.png", "/tmp/b c.jpg"};
        // Carries an address on purpose: the response code 1 alone must make the result empty.
        QTest::newRow("cancelled") << 1u << QStringList{"file:///home/me/a.png"} << QStringList();
        QTest::newRow("ended otherwise") << 2u << QStringList() << QStringList();
        QTest::newRow("only local files") << 0u
                                          << QStringList{"https://example.com/x.png", "file://otherhost/x.png",
                                                         "smb://nas/share/y.png", "file:///home/me/ok.png", "not a uri"}
                                          << QStringList{"/home/me/ok.png"};
    }
    void openGivesTheChosenLocalFiles()
    {
        QFETCH(uint, response);
        QFETCH(QStringList, uris);
        QFETCH(QStringList, paths);
        FileChooserStandIn portal;
        QVERIFY(portal.isServing());
        portal.response = response;
        portal.uris = uris;
        auto fallback = std::make_shared<FakeFileDialogs>();
        PortalFileDialogs dialogs(QDBusConnection::sessionBus(), fallback);
        const auto chosen = ServicesTest::await(
            dialogs.askOpenPaths(QStringLiteral("Attach files"), {QStringLiteral("Images (*.png *.jpg)")}));
        // The outer optional tells whether the task ended at all; a cancelled dialog still ends,
        // with an empty list.
        QVERIFY(chosen);
        QCOMPARE(*chosen, paths);
        // Holds for the cancelled rows as well: a user who closes the portal's dialog must not be
        // met by a second one.
        QCOMPARE(fallback->openAsked, 0);
        QCOMPARE(portal.calls.size(), 1);
        const auto& call = portal.calls.constFirst();
        QCOMPARE(call.method, QStringLiteral("OpenFile"));
        QCOMPARE(call.title, QStringLiteral("Attach files"));
        QVERIFY(call.options.value(QStringLiteral("multiple")).toBool());
        QVERIFY(!call.options.value(QStringLiteral("handle_token")).toString().isEmpty());
        QVERIFY(call.options.contains(QStringLiteral("filters")));
    }

    void saveGivesTheChosenPath_data()
    {
        QTest::addColumn<uint>("response");
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QString>("path");  // empty: none
        // The address has three slashes, an empty host and then the absolute path, so the path
        // keeps its leading slash.
        QTest::newRow("chosen") << 0u << QStringList{"file:///home/me/export.json"} << "/home/me/export.json";
        QTest::newRow("cancelled") << 1u << QStringList() << "";
        // The portal reports success, but there is no local path to write to, so the result is the
        // same as for a cancelled dialog.
        QTest::newRow("not a local file") << 0u << QStringList{"sftp://host/export.json"} << "";
    }
    void saveGivesTheChosenPath()
    {
        QFETCH(uint, response);
        QFETCH(QStringList, uris);
        QFETCH(QString, path);
        FileChooserStandIn portal;
        QVERIFY(portal.isServing());
        portal.response = response;
        portal.uris = uris;
        auto fallback = std::make_shared<FakeFileDialogs>();
        PortalFileDialogs dialogs(QDBusConnection::sessionBus(), fallback);
        const auto chosen =
            ServicesTest::await(dialogs.askSavePath(QStringLiteral("Export"), QStringLiteral("export.json")));
        QVERIFY(chosen);
        // Two optionals are nested here: the outer says that the task ended, the inner whether
        // there is a path. value_or() would hide an empty path behind none, so the next line
        // checks has_value() as well.
        QCOMPARE(chosen->value_or(QString()), path);
        QCOMPARE(chosen->has_value(), !path.isEmpty());
        QCOMPARE(fallback->asked, 0);
        QCOMPARE(portal.calls.size(), 1);
        QCOMPARE(portal.calls.constFirst().method, QStringLiteral("SaveFile"));
        QCOMPARE(portal.calls.constFirst().options.value(QStringLiteral("current_name")).toString(),
                 QStringLiteral("export.json"));
    }

    // No portal on the bus, a portal that fails, or no bus at all: the fallback dialogs ask.
    void withoutAPortalTheFallbackAsks_data()
    {
        QTest::addColumn<QString>("portal");  // none, failing, no bus
        QTest::newRow("no portal") << "none";
        QTest::newRow("portal answers with an error") << "failing";
        QTest::newRow("no session bus") << "no bus";
    }
    void withoutAPortalTheFallbackAsks()
    {
        QFETCH(QString, portal);
        // A QObject can be neither copied nor moved, so emplace() builds it in place, and only in
        // the row that needs a portal.
        std::optional<FileChooserStandIn> standIn;
        if (portal == u"failing") {
            standIn.emplace();
            QVERIFY(standIn->isServing());
            standIn->failWithError = true;
        }
        // Nothing was ever connected under this name, so Qt gives a connection object that reports
        // itself as not connected.
        const QDBusConnection bus =
            portal == u"no bus" ? QDBusConnection(QStringLiteral("not-connected")) : QDBusConnection::sessionBus();
        auto fallback = std::make_shared<FakeFileDialogs>();
        fallback->answer = QStringLiteral("/home/me/from-fallback.json");
        fallback->openAnswer = {QStringLiteral("/home/me/picked.png")};
        PortalFileDialogs dialogs(bus, fallback);
        const auto saved =
            ServicesTest::await(dialogs.askSavePath(QStringLiteral("Export"), QStringLiteral("export.json")));
        QVERIFY(saved);
        QCOMPARE(saved->value_or(QString()), QStringLiteral("/home/me/from-fallback.json"));
        QCOMPARE(fallback->asked, 1);
        QCOMPARE(fallback->lastSuggestedName, QStringLiteral("export.json"));
        // Asks through the same object again, to see that open requests fall back as save requests
        // do, with the filters passed on in their original text.
        const auto opened =
            ServicesTest::await(dialogs.askOpenPaths(QStringLiteral("Import"), {QStringLiteral("JSON (*.json)")}));
        QVERIFY(opened);
        QCOMPARE(*opened, QStringList{QStringLiteral("/home/me/picked.png")});
        QCOMPARE(fallback->openAsked, 1);
        QCOMPARE(fallback->lastFilters, QStringList{QStringLiteral("JSON (*.json)")});
        // Two calls, one for the save and one for the open: an earlier error does not stop the
        // portal from being tried again.
        if (standIn)
            QCOMPARE(standIn->calls.size(), 2);
    }

    void filtersInThePortalsForm()
    {
        // a(sa(us)): each name with its globs; a filter without a pattern list is its own glob.
        FileChooserStandIn portal;
        QVERIFY(portal.isServing());
        // Response 0 with one address lets the dialog end normally; the test looks only at the
        // options that were sent.
        portal.uris = {QStringLiteral("file:///x.png")};
        PortalFileDialogs dialogs(QDBusConnection::sessionBus(), std::make_shared<FakeFileDialogs>());
        QVERIFY(ServicesTest::await(dialogs.askOpenPaths(
            QStringLiteral("Pick"), {QStringLiteral("Images (*.png *.jpg)"), QStringLiteral("*.txt")})));
        // The stand-in reads the filters back off the bus.
        const QDBusArgument arg =
            portal.calls.constFirst().options.value(QStringLiteral("filters")).value<QDBusArgument>();
        // Checked before reading, since the loops below extract by exactly this shape.
        QCOMPARE(arg.currentSignature(), QStringLiteral("a(sa(us))"));
        QStringList read;
        // The argument is const, which picks the reading overloads of these calls. Each begin
        // needs its matching end, or the next read starts at the wrong level.
        arg.beginArray();
        while (!arg.atEnd()) {
            QString name;
            arg.beginStructure();
            arg >> name;
            QStringList globs;
            arg.beginArray();
            while (!arg.atEnd()) {
                // Starts at a value that the expected text does not contain, so a kind that was
                // not read shows up in the comparison as "9:".
                uint kind = 9;
                QString glob;
                arg.beginStructure();
                arg >> kind >> glob;
                arg.endStructure();
                globs << QString::number(kind) + QLatin1Char(':') + glob;
            }
            arg.endArray();
            arg.endStructure();
            // Flattens a filter to one line of text: the name, then kind and glob pairs joined by
            // commas.
            read << name + QLatin1Char('=') + globs.join(QLatin1Char(','));
        }
        arg.endArray();
        // The pattern list in brackets is split at the space and taken off the name, so "Images
        // (*.png *.jpg)" gives the name "Images" with two globs of kind 0.
        QCOMPARE(read, (QStringList{QStringLiteral("Images=0:*.png,0:*.jpg"), QStringLiteral("*.txt=0:*.txt")}));
    }
};

LUMAQ_TEST(PortalFileDialogsTest)
#include "tst_portal_file_dialogs.moc"
