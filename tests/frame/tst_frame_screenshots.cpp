#include "frame_fixture.h"
#include "test_registry.h"

#include "screens/frame/chat_search.h"
#include "widgets/theme/theme.h"
#include "widgets/update/update_gate.h"

#include <QDir>

// With ORIVEL_SCREENSHOTS set, renders the frame offscreen, light and dark, to build/screenshots/:
// wide, narrow with the drawer open, the chat search and the update gate.
class FrameScreenshots : public QObject {
    Q_OBJECT
private slots:
    // Without ORIVEL_SCREENSHOTS nothing runs. (No QSKIP in initTestCase: with Qt 6.4 a class
    // skipped there leaves the classes run after it in the same executable running nothing.)
    void initTestCase()
    {
        if (!wanted())
            return;
        QVERIFY(server.start());
        dir = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR "/../screenshots")).absolutePath();
        QVERIFY(QDir().mkpath(dir));
    }

    void render_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void render()
    {
        if (!wanted())
            return;
        QFETCH(bool, dark);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        server.reset();
        SignedInWindow w;
        QVERIFY(w.open(server, {1280, 800}));
        auto& s = w.state();
        QVERIFY(awaitTask(s.savePrefs(boost::json::object{
            {"general", boost::json::object{{"appearance", dark ? "dark" : "light"}}}})));
        auto* theme = ThemeManager::instance();
        QTRY_VERIFY(theme->tokens() == theme->current().tokens);
        boost::json::object offer{{"version", "2.4.0"}, {"notes", "Faster replies and a calmer inbox"}};
        QCOMPARE(server.request("POST", QStringLiteral("/__dev/app-update"), offer).status, 200);
        awaitTask(s.checkForUpdate());
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 503,
                        QStringLiteral(R"({"detail":"The chat list could not be loaded. Try again in a moment."})"));
        awaitTask(s.loadThreads());
        awaitTask(s.loadThreads());
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/threads"), 503,
                        QStringLiteral(R"({"detail":"The chat list could not be loaded. Try again in a moment."})"));
        awaitTask(s.loadThreads());
        emit s.notice(QStringLiteral("Gmail connected"));
        QCoreApplication::processEvents();
        QVERIFY(w.app->grab().save(dir + QStringLiteral("/frame-wide") + suffix));

        w.host()->dismissShown();
        w.app->resize(820, 760);
        QTRY_VERIFY(!w.shell->isWide());
        w.shell->openDrawer();
        QVERIFY(w.shell->drawerOpen());
        QCoreApplication::processEvents();
        QVERIFY(w.app->grab().save(dir + QStringLiteral("/frame-narrow-drawer") + suffix));
        w.shell->closeDrawer();

        w.app->resize(1280, 800);
        QTRY_VERIFY(w.shell->isWide());
        auto search = pickChat(w.shell, s.threads);
        QCoreApplication::processEvents();
        QVERIFY(w.app->grab().save(dir + QStringLiteral("/frame-chat-search") + suffix));
        w.shell->goTo(QStringLiteral("chat"));
        awaitTask(std::move(search));

        offer["required"] = true;
        QCOMPARE(server.request("POST", QStringLiteral("/__dev/app-update"), offer).status, 200);
        awaitTask(s.checkForUpdate());
        QVERIFY(w.app->findChild<UpdateGate*>()->cover());
        QCoreApplication::processEvents();
        QVERIFY(w.app->grab().save(dir + QStringLiteral("/update-gate") + suffix));
    }

private:
    static bool wanted() { return !qEnvironmentVariableIsEmpty("ORIVEL_SCREENSHOTS"); }

    DevServer server;
    QString dir;
};

LUMAQ_TEST(FrameScreenshots)
#include "tst_frame_screenshots.moc"
