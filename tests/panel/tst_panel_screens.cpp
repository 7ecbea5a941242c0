/*
 * Fills a development server with fixed data, shows the panel in a test window and writes three
 * pictures for each look: the whole panel, the panel under a filter, and a chat's menu. The set-up
 * starts the server only when pictures are wanted, and an empty folder name tells the test to
 * skip. Within a row the order matters, because the theme is applied before the panel is built and
 * the data is loaded before anything is drawn.
 */
#include "panel_harness.h"
#include "screenshots.h"
#include "test_registry.h"

#include "widgets/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QToolButton>

// Renders the panel offscreen, light, dark and high contrast (written to build/screenshots when
// ORIVEL_SCREENSHOTS is set).
class PanelScreensTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // (A skip in initTestCase would also skip the classes run after this one.)
        if (!Screenshots::wanted())
            return;
        m_dir = Screenshots::folder();
        QVERIFY(!m_dir.isEmpty());
        QVERIFY(server.start());
    }

    void panel_data()
    {
        // clang-format off
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
        QTest::newRow("high contrast") << false;
        // clang-format on
    }
    void panel()
    {
        // This comes before any use of the server, which was not started in this case.
        if (m_dir.isEmpty())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        // The look is told by the row's name, not by a column. If the row were renamed alone, it
        // would be drawn as plain light and overwrite the light pictures.
        const bool contrast = qstrcmp(QTest::currentDataTag(), "high contrast") == 0;
        const QString look = contrast ? QStringLiteral("contrast")
                             : dark   ? QStringLiteral("dark")
                                      : QStringLiteral("light");
        server.reset();
        server.request("POST", QStringLiteral("/__dev/mail-status"), boost::json::object{{"gmail_connected", true}});
        server.request("POST", QStringLiteral("/__dev/threads"),
                       boost::json::object{{"count", 30}, {"hours_apart", 9}});
        ThemeManager* theme = ThemeManager::instance();
        // A manager that already exists is borrowed; otherwise one is made here. It is declared
        // ahead of the harness so that it is destroyed after it.
        std::unique_ptr<ThemeManager> made;
        if (!theme) {
            made = std::make_unique<ThemeManager>();
            theme = made.get();
        }
        // Without a transition the new colours are in place at once, so no picture catches them
        // halfway.
        theme->setTransitionMs(0);
        theme->select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"), contrast);
        theme->apply(*qApp);
        PanelHarness h(server, [] {});
        awaitTask(h.state().loadConnectors());
        awaitTask(h.state().loadThreads());
        h.window.resize(320, 1100);
        h.state().setActiveCategory(QStringLiteral("wealth"), QStringLiteral("Spending"));
        // The category may open a little after the state changes, so this waits for it.
        QTRY_VERIFY(h.panel->expandedKey().has_value());
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("left-panel-") + look + QStringLiteral(".png");
        QVERIFY(Screenshots::write(h.window, QDir(m_dir).filePath(name)));

        h.panel->filterField()->setText(QStringLiteral("mail"));
        QCoreApplication::processEvents();
        const QString filtered = QStringLiteral("left-panel-filter-") + look + QStringLiteral(".png");
        QVERIFY(Screenshots::write(h.window, QDir(m_dir).filePath(filtered)));

        // A chat's menu.
        h.panel->filterField()->clear();
        QCoreApplication::processEvents();
        // value(0) gives null for an empty list, so a missing chat fails the next check and does
        // not crash.
        ThreadRow* row = h.panel->recentChats()->rows().value(0);
        QVERIFY(row);
        row->moreButton()->click();
        QTRY_VERIFY(row->menu()->isVisible());
        const QString menu = QStringLiteral("chat-options-") + look + QStringLiteral(".png");
        // The menu is a popup with its own window, so it is written by itself and not as part of
        // the panel's.
        QVERIFY(Screenshots::write(*row->menu(), QDir(m_dir).filePath(menu)));
        row->menu()->close();
    }

private:
    DevServer server;
    // Stays empty when pictures are not wanted.
    QString m_dir;
};

LUMAQ_TEST(PanelScreensTest)
#include "tst_panel_screens.moc"
