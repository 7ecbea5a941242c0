/*
 * Drives both menus through one signed-in window that is started once for the whole class, so the
 * tests share the window, its back end and the session state. The settings are restored before
 * each test, and afterwards the account fields are put back and help pages closed. A test
 * typically opens a menu, picks an entry by its label and then waits for the result, because the
 * choice is acted on later from the event loop. The drawing test instead counts painted pixels in
 * a grab of the menu and compares them with glyphs drawn on their own.
 */
#include "plain_text_guard.h"
#include "settings_fixture.h"
#include "test_registry.h"

#include "settings/account_menu.h"
#include "settings/help_pages.h"
#include "settings/keyboard_section.h"
#include "settings/profile_dialog.h"
#include "settings/settings_sections.h"

#include <QMenu>
#include <QPainter>
#include <QSet>

#include "widgets/common/icons.h"
#include "widgets/theme/theme.h"

// The account menu and its help menu on the real window: the name that heads it for each shape
// of the account record, and what each entry opens once the menu has closed. Signing out is
// covered by the left panel's tests, which own the tile that opens the menu.
class AccountMenuTest : public QObject {
    Q_OBJECT

    static QStringList texts(QMenu* menu)
    {
        // Separators are kept: their text is empty, so they appear as "" in the expected lists and
        // the grouping of the entries is checked along with their order.
        QStringList out;
        for (QAction* a : menu->actions())
            out << PlainTextGuard::shown(a->text());
        return out;
    }
    // Compares with the action's raw text, so a caller must pass the label exactly as the action
    // holds it. Gives false when nothing matches, which makes the caller's QVERIFY fail at the
    // choice and not at a later wait.
    static bool choose(QMenu* menu, const QString& label)
    {
        for (QAction* a : menu->actions())
            if (a->text() == label) {
                a->trigger();
                menu->close();
                return true;
            }
        return false;
    }
    static QAction* entry(QMenu* menu, const QString& label)
    {
        for (QAction* a : menu->actions())
            if (a->text() == label)
                return a;
        return nullptr;
    }
    // How many pixel rows of `area` hold a pixel that is not the background, and how many columns.
    static QSize ink(const QImage& image, const QRect& area)
    {
        // The pixel one step in from the top left corner is taken as the background, so the caller
        // must pass an area that is plain at that point.
        const QColor background = image.pixelColor(area.left() + 1, area.top() + 1);
        QSet<int> rows, columns;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The three channel differences are added and must exceed 60, which leaves out
                // faint smoothing at the edges. On white, (235,235,235) differs by exactly 60 and
                // is still background; (234,235,235) differs by 61 and counts as ink.
                if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) >
                    60) {
                    rows.insert(y);
                    columns.insert(x);
                }
            }
        // Rows and columns that hold ink are counted, not the extent between the first and the
        // last: ink in rows 3, 4, 5 and 8 gives a height of 4.
        return {int(columns.size()), int(rows.size())};
    }
    // How many pixel rows a glyph's picture inks when drawn on `background`, measured as ink() does.
    static int onBackground(const QPixmap& glyph, const QColor& background)
    {
        // The image is one pixel larger on each side. ink() samples its background at (1,1), which
        // is the glyph's own top left pixel, so the glyph must be transparent there.
        QImage image(glyph.size() + QSize(2, 2), QImage::Format_RGB32);
        image.fill(background);
        QPainter p(&image);
        p.drawPixmap(1, 1, glyph);
        p.end();
        return ink(image, image.rect()).height();
    }
    QMenu* openAccountMenu() { return showAccountMenu(f.w.shell, f.w.state(), QMargins(8, 400, 800, 60)); }
    // Closed or hidden pages are passed over, because findChildren() returns them for as long as
    // the objects exist.
    HelpPageScreen* helpPage()
    {
        const auto pages = f.w.app->findChildren<HelpPageScreen*>();
        for (HelpPageScreen* page : pages)
            if (!page->isClosed() && page->isVisible())
                return page;
        return nullptr;
    }
    // Gives nullptr both when no dialog is open and when the topmost one holds something else, so
    // a QTRY_VERIFY around it keeps waiting through either state.
    template <typename T>
    T* dialogContent()
    {
        InWindowDialog* top = InWindowDialog::topmost(f.w.shell);
        return top ? qobject_cast<T*>(top->content()) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.start());
        // Taken after start(), since signing in is what fills the state that cleanup() later
        // returns to.
        savedMe = f.w.state().me;
        savedEmail = f.w.state().email;
        savedUserId = f.w.state().userId;
    }
    void init() { f.restore(); }
    // The header test overwrites these three fields and restore() does not assign them, so without
    // this the last row's values would leak into the next test.
    void cleanup()
    {
        f.w.state().me = savedMe;
        f.w.state().email = savedEmail;
        f.w.state().userId = savedUserId;
        // The loop ends only when no visible page is left, so back() has to close or hide the page
        // it is called on.
        while (HelpPageScreen* page = helpPage()) {
            page->back();
            QCoreApplication::processEvents();
        }
    }
    void cleanupTestCase() { f.restore(); }

    // The rows walk down the order of fallbacks: a display name that is not empty, then the
    // e-mail, then the user id, then the word "User".
    void theHeaderNamesTheUser_data()
    {
        // clang-format off
        QTest::addColumn<QString>("me");  // the account record, "" for none loaded yet
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("name");
        QTest::newRow("display name") << R"({"display_name":"Ada Lovelace"})" << "ada@example.org" << "u1" << "Ada Lovelace";
        QTest::newRow("empty display name") << R"({"display_name":""})" << "ada@example.org" << "u1" << "ada@example.org";
        // Qt menus read a single & as the mark of a shortcut letter, so the name must be escaped
        // in the action to be shown as typed.
        QTest::newRow("an ampersand") << R"({"display_name":"AT&T Labs"})" << "ada@example.org" << "u1" << "AT&T Labs";
        QTest::newRow("markup") << R"({"display_name":"<b>Ada</b> <img src=/dev/zero> &&"})" << "" << "u1" << "<b>Ada</b> <img src=/dev/zero> &&";
        QTest::newRow("not loaded yet") << "" << "ada@example.org" << "u1" << "ada@example.org";
        // "{}" is a record that is loaded but has no name, unlike the "" of the row above, which
        // stands for no record at all.
        QTest::newRow("only the user id") << "{}" << "" << "u1" << "u1";
        QTest::newRow("nothing known") << "{}" << "" << "" << "User";
        // clang-format on
    }
    void theHeaderNamesTheUser()
    {
        QFETCH(QString, me);
        QFETCH(QString, email);
        QFETCH(QString, userId);
        QFETCH(QString, name);
        auto& s = f.w.state();
        // The empty string is turned into nullopt before parsing, because it is not valid JSON and
        // parse() would throw.
        s.me = me.isEmpty() ? std::nullopt : std::optional(boost::json::parse(me.toStdString()).as_object());
        s.email = email.isEmpty() ? std::nullopt : std::optional(email);
        s.userId = userId.isEmpty() ? std::nullopt : std::optional(userId);
        QMenu* menu = openAccountMenu();
        QVERIFY(menu);
        QCOMPARE(texts(menu), QStringList({name, "", "Personalization", "Profile", "Settings", "", "Help", "Log out"}));
        QCOMPARE(PlainTextGuard::faults(menu), QStringList());
        // The limits hold for each row, so the long markup name must not stretch the menu past
        // 320.
        QVERIFY(menu->width() >= 280 && menu->width() <= 320);
        menu->close();
    }

    void theMenusDrawTheirEntriesAtTheirSizes_data()
    {
        QTest::addColumn<bool>("help");  // the help menu, else the account menu
        QTest::newRow("account menu") << false;
        QTest::newRow("help menu") << true;
    }
    void theMenusDrawTheirEntriesAtTheirSizes()
    {
        QFETCH(bool, help);
        QMenu* menu = help ? showHelpMenu(f.w.shell, f.w.state(), QMargins(300, 400, 500, 60)) : openAccountMenu();
        QVERIFY(menu);
        // The menu must be on screen before it is grabbed, so that its layout and the row geometry
        // read below are settled.
        QTRY_VERIFY(menu->isVisible());
        // The entries as they stand unlit (a menu opens on its first entry, lit in the accent).
        menu->setActiveAction(nullptr);
        const QImage image = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = menu->grab().devicePixelRatio();
        // Row geometry is in logical pixels and the image in device pixels. At a ratio of 2, a row
        // at y = 60 would start at 120 in the image and the strips below would measure the wrong
        // place.
        QCOMPARE(ratio, 1.0);
        const QStringList leadOn = help ? QStringList() : QStringList{menu->actions().front()->text(), "Help"};
        for (QAction* a : menu->actions()) {
            const QRect row = menu->actionGeometry(a);
            if (a->isSeparator()) {
                QCOMPARE(row.height(), 16);
                continue;
            }
            // Only the account menu starts with a header; the help menu's first entry is an
            // ordinary one of 44.
            const bool header = !help && a == menu->actions().front();
            QCOMPARE(row.height(), header ? 60 : 44);
            // The picture at 36, an entry's icon at 20: as tall on screen as the glyph drawn at that size.
            // The icon's column: 10 in, the picture (36) or the icon (20), then 12 before the label.
            const QRect start(row.left(), row.top(), header ? 50 : 34, row.height());
            // The strip ends 4 pixels after the picture and 8 before the label, so no letter is
            // counted: 10 + 36 + 4 = 50 where the label starts at 58, and 10 + 20 + 4 = 34 where
            // it starts at 42.
            const int shown = ink(image, start).height();
            // The round picture touches all of its 36 rows. A glyph may leave rows empty, so its
            // expected height is measured on this row's own background colour, where smoothed
            // edges meet the same threshold.
            const int drawn =
                header ? 36 : onBackground(a->icon().pixmap(20), image.pixelColor(start.topLeft() + QPoint(1, 1)));
            // One row of difference is allowed: a glyph that inks 16 rows by itself passes with 15
            // to 17 in the menu.
            QVERIFY2(std::abs(shown - drawn) <= 1,
                     qPrintable(QStringLiteral("%1: %2 rows, %3 drawn").arg(a->text()).arg(shown).arg(drawn)));
            // A chevron at the end of the header and of "Help" only.
            const QSize end = ink(image, QRect(row.right() - 36, row.top(), 30, row.height()));
            // The comparison works both ways: a missing chevron fails, and so does ink at the end
            // of an entry that should have none.
            QCOMPARE(end.height() > 0, leadOn.contains(a->text()));
        }
        // "Log out" and "Report a bug" have glyphs of their own.
        QAction* own = entry(menu, help ? QStringLiteral("Report a bug") : QStringLiteral("Log out"));
        QVERIFY(own);
        // QImage equality compares the pixels, so the shape, the text colour and the size must all
        // agree.
        QCOMPARE(own->icon().pixmap(20).toImage(),
                 Icons::pixmap(help ? Icon::BugReport : Icon::Logout, tokens().text, 20).toImage());
        menu->close();
    }

    // The header's picture is the round avatar alone: its corners show the row beneath, lit or
    // not, in every look.
    void theHeadersPictureIsRound()
    {
        QMenu* menu = openAccountMenu();
        QVERIFY(menu);
        const QImage picture = menu->actions().front()->icon().pixmap(36).toImage();
        QVERIFY(!picture.isNull());
        // Transparency is checked and not colour: a clear corner lets any row colour through, so
        // the test need not be repeated for a lit row or for another theme.
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(picture.pixel(picture.width() - 1, picture.height() - 1)), 0);
        QCOMPARE(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 255);
        menu->close();
    }

    void eachEntryOpensItsPlace_data()
    {
        // clang-format off
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("opens");  // a settings section, or "profile"
        // "<header>" is a placeholder: the header's real label depends on the account record, so
        // the test reads it from the menu's first action.
        QTest::newRow("header") << "<header>" << "profile";
        QTest::newRow("Profile") << "Profile" << "profile";
        QTest::newRow("Personalization") << "Personalization" << "personalization";
        QTest::newRow("Settings") << "Settings" << "general";
        // clang-format on
    }
    void eachEntryOpensItsPlace()
    {
        QFETCH(QString, entry);
        QFETCH(QString, opens);
        QMenu* menu = openAccountMenu();
        QVERIFY(menu);
        QVERIFY(choose(menu, entry == u"<header>" ? menu->actions().front()->text() : entry));
        // The profile is a dialog of its own and not a settings section, so these rows end here
        // and skip the section check.
        if (opens == u"profile") {
            QTRY_VERIFY(dialogContent<ProfileDialog>());
            return;
        }
        QTRY_VERIFY(f.w.app->findChild<SettingsWindow*>());
        QCOMPARE(f.w.app->findChild<SettingsWindow*>()->shownSection().id, opens);
    }

    void helpOpensTheHelpMenuFurtherRight()
    {
        // The left edge moves by 300 and the right one gives up the same amount: 8 + 300 = 308 and
        // 800 - 300 = 500. Top and bottom stay as they were.
        QCOMPARE(AccountMenu::helpMenuEdges(QMargins(8, 400, 800, 60)), QMargins(308, 400, 500, 60));
        QMenu* menu = openAccountMenu();
        QVERIFY(choose(menu, QStringLiteral("Help")));
        // Looked up by object name, because the account menu is a QMenu too and a search by type
        // alone could return it.
        QTRY_VERIFY(f.w.shell->findChild<QMenu*>(QStringLiteral("helpMenu")));
        QMenu* help = f.w.shell->findChild<QMenu*>(QStringLiteral("helpMenu"));
        QCOMPARE(texts(help), QStringList({"Help center", "Release notes", "Download apps", "Keyboard shortcuts", "",
                                           "Terms of Service", "Privacy Policy", "Report a bug"}));
        QVERIFY(help->width() >= 260);
        help->close();
    }

    // The slugs are spelled out because they do not all follow from the labels: "Download apps"
    // leads to "download".
    void helpEntriesOpenTheirPages_data()
    {
        // clang-format off
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("slug");
        QTest::newRow("Help center") << "Help center" << "help-center";
        QTest::newRow("Release notes") << "Release notes" << "release-notes";
        QTest::newRow("Download apps") << "Download apps" << "download";
        QTest::newRow("Terms of Service") << "Terms of Service" << "terms";
        QTest::newRow("Privacy Policy") << "Privacy Policy" << "privacy";
        // clang-format on
    }
    void helpEntriesOpenTheirPages()
    {
        QFETCH(QString, entry);
        QFETCH(QString, slug);
        QMenu* help = showHelpMenu(f.w.shell, f.w.state(), QMargins(300, 400, 500, 60));
        QVERIFY(choose(help, entry));
        QTRY_VERIFY(helpPage());
        QCOMPARE(helpPage()->slug(), slug);
        // A help page is a screen in the window, so no dialog may have been opened with it. This
        // is checked after the page has appeared, when the choice has already been acted on.
        QVERIFY(!InWindowDialog::topmost(f.w.shell));
    }

    void shortcutsAndTheBugReportAreNotHelpPages()
    {
        QMenu* help = showHelpMenu(f.w.shell, f.w.state(), QMargins(300, 400, 500, 60));
        QVERIFY(choose(help, QStringLiteral("Keyboard shortcuts")));
        QTRY_VERIFY(InWindowDialog::topmost(f.w.shell));
        QVERIFY(InWindowDialog::topmost(f.w.shell)->findChild<KeyboardSection*>());
        QVERIFY(!helpPage());
        InWindowDialog::topmost(f.w.shell)->reject();
        // The first dialog must be gone before the second half starts, because dialogContent()
        // looks only at the topmost dialog.
        QTRY_VERIFY(!InWindowDialog::topmost(f.w.shell));

        help = showHelpMenu(f.w.shell, f.w.state(), QMargins(300, 400, 500, 60));
        QVERIFY(choose(help, QStringLiteral("Report a bug")));
        QTRY_VERIFY(dialogContent<BugReportDialog>());
        QVERIFY(!helpPage());
    }

    void aDismissedMenuOrAGoneCallerDoesNothing()
    {
        QMenu* menu = openAccountMenu();
        QTest::keyClick(menu, Qt::Key_Escape);
        // Nothing is expected to appear, so there is nothing to wait for; running the events gives
        // a choice that was wrongly queued its chance to show before the checks.
        QCoreApplication::processEvents();
        QVERIFY(!f.w.app->findChild<SettingsWindow*>());
        QVERIFY(!InWindowDialog::topmost(f.w.shell));
        QVERIFY(f.w.state().signedIn());

        // The widget that opened the menu goes before the choice is acted on.
        auto* caller = new QWidget(f.w.shell);
        menu = showAccountMenu(caller, f.w.state(), QMargins(8, 400, 800, 60));
        QVERIFY(choose(menu, QStringLiteral("Settings")));
        // The deletion has to come after the choice and before any events run; that is the gap in
        // which the queued step still refers to the caller.
        delete caller;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!f.w.app->findChild<SettingsWindow*>());
    }

private:
    SettingsFixture f;
    // Optional like the fields they mirror, so a value that was unset at the start is put back as
    // unset and not as an empty one.
    std::optional<boost::json::object> savedMe;
    std::optional<QString> savedEmail;
    std::optional<QString> savedUserId;
};

LUMAQ_TEST(AccountMenuTest)
#include "tst_account_menu.moc"
