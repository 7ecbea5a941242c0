/*
 * Takes pictures of the pages pushed over the chat, one run per theme row. For both widths each
 * page is built anew, pushed, taken through its tabs, saved after the layout has settled, and
 * closed again before the next. One window and one server serve the whole run; when pictures are
 * not wanted neither is started and the rows are skipped.
 */
#include "frame_fixture.h"
#include "screenshots.h"
#include "shot_settle.h"
#include "test_registry.h"

#include "screens/frame/navigation.h"
#include "screens/frame/pages.h"
#include "widgets/common/chip.h"
#include "widgets/common/page_scaffold.h"
#include "widgets/theme/theme.h"

#include <QMenu>
#include <QTabBar>

#include <functional>
#include <optional>
#include <string_view>

// With ORIVEL_SCREENSHOTS set, renders the pages pushed over the chat in the real window with the
// demo account's content, light, dark and high contrast, 1280 and 800 px wide, to
// build/screenshots/page-<page>-<tab>[-800].png: activity (each tab), ideas, learning and the
// integrations catalogue (all and connected).
class PageScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Returning here leaves the server and the window unopened, so render must make the same
        // check before it touches either.
        if (!Screenshots::wanted())
            return;
        // Taken before the window opens, so that what it keeps is the look from before this class
        // changed anything.
        look.emplace();
        QVERIFY(server.start());
        QVERIFY(w.open(server, {1280, 820}));
        dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
    }

    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        auto& s = w.state();
        QVERIFY(ShotSettle::useRowLook(s, dark));

        struct Shot {
            const char* name;
            // A function and not a page, because each width needs a new page: the one before is
            // deleted once it has closed.
            std::function<Page*()> make;
        };
        const std::vector<Shot> shots{
            {"activity", [&s] { return Pages::activity(s, 0); }},
            {"ideas", [&s] { return Pages::ideas(s); }},
            {"learning", [&s] { return Pages::learning(s); }},
            {"integrations-all", [&s] { return Pages::integrations(s, QString(), QStringLiteral("all"), QString()); }},
            {"integrations-connected",
             [&s] { return Pages::integrations(s, QString(), QStringLiteral("connected"), QString()); }},
        };
        for (const int width : {1280, 800}) {
            QVERIFY(ShotSettle::resizeTo(*w.app, {width, 820}));
            // The wide pictures have no suffix, the narrow ones end in "-800".
            const QString wide = width == 1280 ? QString() : QStringLiteral("-%1").arg(width);
            for (const Shot& shot : shots) {
                Page* page = shot.make();
                pushPage(w.shell, page);
                QPointer<Page> alive = page;
                auto* scaffold = qobject_cast<PageScaffold*>(page);
                // A page without a tab bar, or with an empty one, counts as one tab, so it is
                // still saved once.
                const int tabs = scaffold && scaffold->tabBar() ? std::max(1, scaffold->tabBar()->count()) : 1;
                for (int tab = 0; tab < tabs; ++tab) {
                    if (tabs > 1)
                        scaffold->setCurrentTab(tab);
                    ShotSettle::settle(w.app.get());
                    // With several tabs the index joins the name: the second tab of the activity
                    // page at 800 px gives "page-activity-1-800".
                    QString name = QStringLiteral("page-") + QString::fromUtf8(shot.name);
                    if (tabs > 1)
                        name += u'-' + QString::number(tab);
                    QVERIFY(Screenshots::save(*w.app, dir, name + wide, dark));
                }
                // Compared as a string_view because == on two char pointers would compare
                // addresses, not text. The empty suffix limits the menu to the wide pass, so its
                // one file name is not written twice in a row.
                if (shot.name == std::string_view("integrations-connected") && wide.isEmpty()) {
                    // A connected app's account menu.
                    auto* status = page->findChild<Chip*>(QStringLiteral("tileStatus"));
                    QVERIFY(status);
                    QTest::mouseClick(status, Qt::LeftButton);
                    QTRY_VERIFY(status->openMenu() && status->openMenu()->isVisible());
                    QVERIFY(Screenshots::save(*status->openMenu(), dir, QStringLiteral("integrations-account-menu"), dark));
                    status->openMenu()->close();
                }
                page->back();
                // Waits until the closed page is deleted, so that it cannot appear in the next
                // picture.
                QTRY_VERIFY(!alive);
            }
        }
        // The next theme row starts from the size the window was opened with.
        w.app->resize(1280, 820);
    }

    // The window goes before the look it changed comes back.
    void cleanupTestCase()
    {
        w.app.reset();
        look.reset();
    }

private:
    // Optional so that it can be filled when pictures are wanted and emptied at a chosen moment,
    // after the window has gone.
    std::optional<TestLook::Restore> look;
    DevServer server;
    SignedInWindow w;
    QString dir;
};

LUMAQ_TEST(PageScreenshots)
#include "tst_page_screenshots.moc"
