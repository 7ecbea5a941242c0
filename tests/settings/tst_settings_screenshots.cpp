#include "settings_fixture.h"
#include "../frame/shot_settle.h"
#include "screenshots.h"
#include "test_registry.h"

#include "settings/account_menu.h"
#include "settings/help_pages.h"
#include "settings/keyboard_section.h"
#include "settings/memory_editor.h"
#include "settings/profile_dialog.h"
#include "settings/settings_sections.h"
#include "widgets/common/controls.h"
#include "widgets/common/settings_blocks.h"
#include <QLineEdit>
#include <QMenu>
#include "widgets/theme/theme.h"

// With ORIVEL_SCREENSHOTS set, renders the settings window offscreen, light, dark and high
// contrast, to build/screenshots/: every section, every help page and the profile, shortcuts and
// bug report dialogs, 1280 and 800 px wide (-800 in the name); the dialogs the account,
// security, trusted contact and parental sections open; those two sections with people in them;
// the search with no match, the memory editor and the account and help menus.
class SettingsScreenshots : public QObject {
    Q_OBJECT
private slots:
    // With ORIVEL_SCREENSHOTS=0 nothing runs.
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
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        f.restore();
        auto& s = f.w.state();
        QVERIFY(ShotSettle::useRowLook(s, dark));
        for (const int width : {1280, 800}) {
            QVERIFY(ShotSettle::resizeTo(*f.w.app, {width, 820}));
            // The normal width keeps the plain names; a narrower one adds its width.
            const QString wide = width == 1280 ? QString() : QStringLiteral("-%1").arg(width);
            for (const auto& def : SettingsSections::all()) {
                const QString section = def.id;
                SettingsWindow* window = f.open(section);
                QVERIFY(window);
                // The pages that load their figures are taken once they are in.
                ShotSettle::settle(f.w.app.get());
                QVERIFY(Screenshots::save(*f.w.app, dir, QStringLiteral("settings-") + section + wide, dark));
                if (wide.isEmpty())
                    renderSectionDialogs(window, section, dark);
                if (section == u"personalization" && wide.isEmpty()) {
                    QTest::mouseClick(SettingsFixture::control<QPushButton>(window, QStringLiteral("Manage")),
                                      Qt::LeftButton);
                    QTRY_VERIFY(f.w.app->findChild<MemoryEditor*>());
                    QTest::qWait(50);
                    QVERIFY(Screenshots::save(*f.w.app, dir, QStringLiteral("settings-memory-editor"), dark));
                    InWindowDialog::topmost(f.w.shell)->reject();
                }
                if (section == u"notifications" && wide.isEmpty()) {
                    // A topic's channel menu.
                    ChoiceButton* picker = nullptr;
                    for (auto* b : window->findChildren<ChoiceButton*>())
                        if (!picker && b->objectName().startsWith(QLatin1String("channels_")))
                            picker = b;
                    QVERIFY(picker);
                    QTest::mouseClick(picker, Qt::LeftButton);
                    QTRY_VERIFY(picker->openMenu() && picker->openMenu()->isVisible());
                    QVERIFY(Screenshots::save(*picker->openMenu(), dir, QStringLiteral("channel-menu"), dark));
                    picker->openMenu()->close();
                }
                if (section == u"voice" && wide.isEmpty()) {
                    QTest::keyClicks(window->searchField(), QStringLiteral("zzz"));
                    QVERIFY(Screenshots::save(*f.w.app, dir, QStringLiteral("settings-search-nothing"), dark));
                }
                window->back();
                QTRY_VERIFY(!f.w.app->findChild<SettingsWindow*>());
            }
            // Every help page the help menu opens.
            for (const char* slug : {"help-center", "release-notes", "download", "terms", "privacy"}) {
                openHelpPage(f.w.shell, s, QString::fromUtf8(slug));
                const auto shown = [this] {
                    for (HelpPageScreen* page : f.w.app->findChildren<HelpPageScreen*>())
                        if (!page->isClosed())
                            return page;
                    return static_cast<HelpPageScreen*>(nullptr);
                };
                QTRY_VERIFY(shown() && shown()->view());
                ShotSettle::settle(f.w.app.get());
                QVERIFY(
                    Screenshots::save(*f.w.app, dir, QStringLiteral("help-") + QString::fromUtf8(slug) + wide, dark));
                shown()->back();
                QTRY_VERIFY(!shown());
            }
            // The dialogs the account and help menus open.
            const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> dialogs{
                {"profile", [&] { return showEditProfile(f.w.shell, s); }},
                {"shortcuts", [&] { return showShortcutsDialog(f.w.shell, s); }},
                {"report-bug", [&] { return showReportBug(f.w.shell, s); }},
            };
            for (const auto& [name, show] : dialogs) {
                QVERIFY(activate());
                detach(show());
                QTRY_VERIFY(InWindowDialog::topmost(f.w.shell));
                QVERIFY(keyboardIn(InWindowDialog::topmost(f.w.shell)));
                ShotSettle::settle(f.w.app.get());
                QVERIFY(
                    Screenshots::save(*f.w.app, dir, QStringLiteral("dialog-") + QString::fromUtf8(name) + wide, dark));
                InWindowDialog::topmost(f.w.shell)->reject();
                QTRY_VERIFY(!InWindowDialog::topmost(f.w.shell));
            }
        }
        f.w.app->resize(1280, 820);
        renderPeople(dark);
        // The account menu and its help menu.
        QMenu* menu = showAccountMenu(f.w.shell, s, QMargins(8, 400, 800, 60));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(Screenshots::save(*menu, dir, QStringLiteral("account-menu"), dark));
        menu->close();
        QMenu* help = showHelpMenu(f.w.shell, s, QMargins(308, 400, 500, 60));
        QTRY_VERIFY(help->isVisible());
        QVERIFY(Screenshots::save(*help, dir, QStringLiteral("help-menu"), dark));
        help->close();
    }

private:
    // The trusted contact and the parental controls with people in them: a contact, a teen this
    // account invited and an invitation from another account. They are gone again afterwards.
    void renderPeople(bool dark)
    {
        const QByteArray me = f.bearer();
        const auto login = f.server.request("POST", QStringLiteral("/api/auth/login"),
                                            boost::json::object{{"identifier", "password@orivel.dev"},
                                                                {"password", f.server.demoPassword.toStdString()}});
        QVERIFY(login.body.is_object() && login.body.as_object().contains("access_token"));
        const QByteArray other(login.body.as_object().at("access_token").as_string().c_str());
        QCOMPARE(f.server
                     .request("PUT", QStringLiteral("/api/me/trusted-contact"),
                              boost::json::object{{"name", "ana"},
                                                  {"relationship", "Sister"},
                                                  {"email", "ana@example.org"},
                                                  {"phone", nullptr},
                                                  {"over_18", true}},
                              me)
                     .status,
                 200);
        QCOMPARE(f.server
                     .request("POST", QStringLiteral("/api/me/family"),
                              boost::json::object{{"email", "pat@example.org"}, {"name", "pat"}, {"role", "teen"}}, me)
                     .status,
                 200);
        QCOMPARE(f.server
                     .request("POST", QStringLiteral("/api/me/family"),
                              boost::json::object{
                                  {"email", f.server.demoIdentifier.toStdString()}, {"name", "Kid"}, {"role", "teen"}},
                              other)
                     .status,
                 200);
        for (const char* section : {"trusted", "parental"}) {
            SettingsWindow* window = f.open(QString::fromUtf8(section));
            QVERIFY(window);
            ShotSettle::settle(f.w.app.get());
            QVERIFY(Screenshots::save(
                *f.w.app, dir, QStringLiteral("settings-") + QString::fromUtf8(section) + QStringLiteral("-people"),
                dark));
            window->back();
            QTRY_VERIFY(!f.w.app->findChild<SettingsWindow*>());
        }
        f.server.request("DELETE", QStringLiteral("/api/me/trusted-contact"), nullptr, me);
        for (const QByteArray& bearer : {me, other}) {
            const auto family = f.server.request("GET", QStringLiteral("/api/me/family"), nullptr, bearer);
            for (const auto& member : family.body.as_object().at("members").as_array())
                f.server.request("DELETE",
                                 QStringLiteral("/api/me/family/") +
                                     QString::fromUtf8(member.as_object().at("id").as_string().c_str()),
                                 nullptr, bearer);
        }
    }

    // The dialogs a section opens over itself, each taken once it shows and then dismissed:
    // section id, the accessible name of the control that opens it, the picture's name.
    void renderSectionDialogs(SettingsWindow* window, const QString& section, bool dark)
    {
        static const char* const openers[][3] = {
            {"account", "Change email", "account-change-email"},
            {"account", "Add OpenAI key", "account-model-key"},
            {"account", "Delete", "account-delete"},
            {"security", "Change password", "security-password"},
            {"security", "Remove password", "security-remove-password"},
            {"security", "Authenticator app", "security-authenticator"},
            {"security", "Show active sessions", "security-sessions"},
            {"trusted", "Add contact", "trusted-add-contact"},
            {"parental", "Add family member", "parental-add-member"},
            {"storage", "Files", "storage-files"},
            {"data", "Marketing privacy", "data-marketing"},
        };
        for (const auto& [id, control, name] : openers) {
            if (section != QLatin1String(id))
                continue;
            // A row can carry the name of its control: the innermost widget of that name is the control.
            QWidget* opener = nullptr;
            for (QWidget* candidate : window->findChildren<QWidget*>())
                if (candidate->accessibleName() == QString::fromUtf8(control) && candidate->isVisibleTo(window) &&
                    (!opener || opener->isAncestorOf(candidate)))
                    opener = candidate;
            QVERIFY2(opener, control);
            InWindowDialog* under = InWindowDialog::topmost(f.w.shell);
            QVERIFY(activate());
            QTest::mouseClick(opener, Qt::LeftButton, {}, opener->rect().center());
            QTRY_VERIFY2(InWindowDialog::topmost(f.w.shell) != under, control);
            QVERIFY2(keyboardIn(InWindowDialog::topmost(f.w.shell)), control);
            ShotSettle::settle(f.w.app.get());
            QVERIFY(Screenshots::save(*f.w.app, dir, QStringLiteral("dialog-") + QString::fromUtf8(name), dark));
            InWindowDialog::topmost(f.w.shell)->reject();
            QTRY_VERIFY(InWindowDialog::topmost(f.w.shell) == under);
        }
    }

    // The window a person looks at is the active one (its focused field shows its caret and its
    // focused border); a menu shown before takes that away here.
    bool activate()
    {
        f.w.app->activateWindow();
        return QTest::qWaitForWindowActive(f.w.app.get());
    }
    // A dialog opens with the keyboard in it (on its field, where it asks for typing).
    static bool keyboardIn(QWidget* dialog)
    {
        QWidget* focused = QApplication::focusWidget();
        return focused && (focused == dialog || dialog->isAncestorOf(focused));
    }

    SettingsFixture f;
    QString dir;
};

LUMAQ_TEST(SettingsScreenshots)
#include "tst_settings_screenshots.moc"
