#include "settings_fixture.h"
#include "screenshots.h"
#include "test_registry.h"

#include "settings/account_menu.h"
#include "settings/help_pages.h"
#include "settings/memory_editor.h"
#include "widgets/common/settings_blocks.h"
#include <QLineEdit>
#include <QMenu>
#include "widgets/theme/theme.h"

// With ORIVEL_SCREENSHOTS set, renders the settings window offscreen, light, dark and high
// contrast, to build/screenshots/: each built section, the search with no match, the compact
// page and the memory editor.
class SettingsScreenshots : public QObject {
    Q_OBJECT
private slots:
    // Without ORIVEL_SCREENSHOTS nothing runs.
    void initTestCase()
    {
        if (!Screenshots::wanted())
            return;
        QVERIFY(f.start({1280, 820}));
        dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
    }

    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS is not set");
        QFETCH(bool, dark);
        f.restore();
        auto& s = f.w.state();
        QVERIFY(awaitTask(s.savePrefs(boost::json::object{
            {"general", boost::json::object{{"appearance", dark ? "dark" : "light"},
                                            {"contrast", Screenshots::highContrastRow() ? "high" : "standard"}}}})));
        auto* theme = ThemeManager::instance();
        QTRY_VERIFY(theme->tokens() == theme->current().tokens);
        for (const char* section : {"general", "notifications", "personalization", "voice", "keyboard", "plugins",
                                    "usage", "analytics", "data", "storage"}) {
            SettingsWindow* window = f.open(QString::fromUtf8(section));
            QVERIFY(window);
            // The pages that load their figures are taken once they are in.
            const auto loading = [window] {
                for (EmptyBox* box : window->findChildren<EmptyBox*>())
                    if (box->isVisibleTo(window) && box->text() == QStringLiteral("Loading\u2026"))
                        return true;
                return false;
            };
            QTRY_VERIFY(!loading());
            QTest::qWait(0);
            QCoreApplication::processEvents();
            QVERIFY(Screenshots::save(*f.w.app, dir, QStringLiteral("settings-") + QString::fromUtf8(section), dark));
            if (qstrcmp(section, "personalization") == 0) {
                QTest::mouseClick(SettingsFixture::control<QPushButton>(window, QStringLiteral("Manage")),
                                  Qt::LeftButton);
                QTRY_VERIFY(f.w.app->findChild<MemoryEditor*>());
                QTest::qWait(50);
                QVERIFY(Screenshots::save(*f.w.app, dir, QStringLiteral("settings-memory-editor"), dark));
                InWindowDialog::topmost(f.w.shell)->reject();
            }
            if (qstrcmp(section, "voice") == 0) {
                QTest::keyClicks(window->searchField(), QStringLiteral("zzz"));
                QVERIFY(Screenshots::save(*f.w.app, dir, QStringLiteral("settings-search-nothing"), dark));
            }
            window->back();
            QTRY_VERIFY(!f.w.app->findChild<SettingsWindow*>());
        }
        // The account menu, its help menu and a help page.
        QMenu* menu = showAccountMenu(f.w.shell, s, QMargins(8, 400, 800, 60));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(Screenshots::save(*menu, dir, QStringLiteral("account-menu"), dark));
        menu->close();
        QMenu* help = showHelpMenu(f.w.shell, s, QMargins(308, 400, 500, 60));
        QTRY_VERIFY(help->isVisible());
        QVERIFY(Screenshots::save(*help, dir, QStringLiteral("help-menu"), dark));
        help->close();
        for (const char* slug : {"help-center", "release-notes"}) {
            openHelpPage(f.w.shell, s, QString::fromUtf8(slug));
            const auto shown = [this] {
                for (HelpPageScreen* page : f.w.app->findChildren<HelpPageScreen*>())
                    if (!page->isClosed())
                        return page;
                return static_cast<HelpPageScreen*>(nullptr);
            };
            QTRY_VERIFY(shown() && shown()->view());
            QCoreApplication::processEvents();
            QVERIFY(Screenshots::save(*f.w.app, dir, QStringLiteral("help-") + QString::fromUtf8(slug), dark));
            shown()->back();
            QTRY_VERIFY(!shown());
        }
    }

private:
    SettingsFixture f;
    QString dir;
};

LUMAQ_TEST(SettingsScreenshots)
#include "tst_settings_screenshots.moc"
