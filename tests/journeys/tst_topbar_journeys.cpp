#include "journey_client.h"
#include "accent_pixels.h"
#include "test_registry.h"

#include "state/app_state.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"
#include "widgets/topbar/pickers.h"
#include "widgets/topbar/top_bar.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

using namespace Journey;

// Every button of the top bar, pressed: each opens something inside the window that can be
// closed again; the pickers' menus have entries, lie inside the window and take a choice.
class TopBarJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start({QStringLiteral("--show-network")}));  // every control of the bar
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
        J_DO(client.send(QStringLiteral("showcase")));
        J_DO(client.waitForAnswer());
    }

    void init()
    {
        J_DO(client.closeEverything());
        J_DO(backToChat());
    }

    void everyButtonOpensSomething_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        for (const char* name : {"Model", "Reply language", "Ideas", "Share chat", "Tasks & goals", "Notifications",
                                 "Activity", "Settings"})
            QTest::newRow(name) << QString::fromUtf8(name);
        // clang-format on
    }

    void everyButtonOpensSomething()
    {
        QFETCH(QString, name);
        J_FIND(button, name);
        const QWidget* before = client.openDialog();
        click(button);
        J_WAIT(openMenu() || client.openDialog() != before || find(QStringLiteral("Back")),
               QStringLiteral("\"%1\" opened nothing").arg(name));
        if (QMenu* menu = openMenu()) {
            QVERIFY2(!menuEntries().isEmpty(), qPrintable(QStringLiteral("the menu of \"%1\" is empty").arg(name)));
            const QRect frame(client.window()->mapToGlobal(QPoint(0, 0)), client.window()->size());
            QVERIFY2(frame.contains(menu->geometry()),
                     qPrintable(QStringLiteral("the menu of \"%1\" lies outside the window").arg(name)));
        }
        J_DO(client.closeEverything());
        J_DO(backToChat());
    }

    void dashboardsMenuShowsInsideTheWindow()
    {
        QWidget* button = find(QStringLiteral("Dashboards"));
        if (!button)
            button = find(QString::fromUtf8("Dashboards \u2014 none yet"));
        QVERIFY2(button, "no dashboards button is shown");
        click(button);
        J_WAIT(openMenu(), QStringLiteral("\"Dashboards\" opened no menu"));
        QMenu* menu = openMenu();
        const QRect frame(client.window()->mapToGlobal(QPoint(0, 0)), client.window()->size());
        QVERIFY2(frame.contains(menu->geometry()), "the dashboards menu hangs past the window's edge");
        // Something is written in the menu, where it shows: each dashboard's title, or the line
        // that there are none yet.
        QHash<QString, QString> titles;
        for (const auto& d : client.state().dashboardsWithData())
            titles.insert(DashboardsMenu::rowOf(d).category, DashboardsMenu::rowOf(d).title);
        const QList<QAction*> entries = menu->actions();
        QStringList allWritten;
        QCOMPARE(entries.size(), std::max<qsizetype>(1, titles.size()));
        for (QAction* entry : entries) {
            auto* action = qobject_cast<QWidgetAction*>(entry);
            QWidget* shown = action ? action->defaultWidget() : nullptr;
            QVERIFY2(shown, "an entry of the dashboards menu draws nothing of its own");
            QList<QLabel*> labels = shown->findChildren<QLabel*>();
            if (auto* label = qobject_cast<QLabel*>(shown))
                labels << label;
            QStringList written;
            for (QLabel* label : std::as_const(labels)) {
                const QRect at(label->mapTo(menu, QPoint(0, 0)), label->size());
                if (label->isVisible() && !label->text().trimmed().isEmpty() && menu->rect().contains(at))
                    written << label->text();
            }
            // (A dashboard without texts shows an empty entry, as its absent texts are empty.)
            const QString title = titles.value(entry->data().toString());
            QVERIFY2(title.isEmpty() || written.contains(title),
                     qPrintable(QStringLiteral("an entry of the dashboards menu shows \"%1\", not its title \"%2\"")
                                    .arg(written.join(QStringLiteral(" | ")), title)));
            allWritten << written;
        }
        QVERIFY2(!allWritten.isEmpty(), "the dashboards menu shows no text");
        key(Qt::Key_Escape);
        J_WAIT(!openMenu(), QStringLiteral("Escape did not close the dashboards menu"));
    }

    // In dark mode the dashboards menu is written in the dark theme's light text, and the entry a
    // person picked is not still lit when they open the menu again.
    void dashboardsMenuInDarkMode()
    {
        J_DO(client.askForAppearance(server, QStringLiteral("dark")));
        J_WAIT(ThemeManager::instance()->current().brightness == Brightness::Dark,
               QStringLiteral("the appearance did not turn dark"));
        const LumaqTokens dark = buildTheme(Brightness::Dark, QStringLiteral("default"), false).tokens;
        // The window fades from one look to the other; the menu is read once it has.
        J_WAIT(tokens() == dark, QStringLiteral("the window did not settle in the dark look"));
        J_DO(openDashboards());
        QMenu* menu = openMenu();
        const QList<QWidget*> rows = rowsOf(menu);
        QVERIFY2(!rows.isEmpty(), "the dashboards menu shows no dashboard");
        // The menu as it is drawn: each title and headline has light pixels on the dark surface.
        const QImage drawn = menu->grab().toImage();
        for (QWidget* row : rows) {
            for (const char* name : {"dashboardTitle", "dashboardHeadline", "dashboardIcon"}) {
                auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
                QVERIFY2(label, name);
                if (label->text().isEmpty())
                    continue;
                QCOMPARE(label->palette().color(QPalette::WindowText),
                         QString::fromLatin1(name) == u"dashboardHeadline" ? dark.subtleText : dark.text);
                if (QString::fromLatin1(name) == u"dashboardIcon")
                    continue;  // an emoji may be a colour picture
                const QRect at(label->mapTo(menu, QPoint(0, 0)), label->size());
                int lightest = 0;
                for (int y = at.top(); y <= at.bottom(); ++y)
                    for (int x = at.left(); x <= at.right(); ++x)
                        lightest = std::max(lightest, drawn.pixelColor(x, y).lightness());
                QVERIFY2(lightest > dark.surface.lightness() + 80,
                         qPrintable(QStringLiteral("\"%1\" is written in dark text on the dark menu").arg(label->text())));
            }
        }
        // The menu opens on its first entry, lit in the accent's outline; the pointer over the last
        // entry lights that one alone; a click opens its page; opened again, the first is lit.
        const auto lit = [](QWidget* row) {
            const QImage image = row->grab().toImage();
            return accentPixels(image, image.rect()) >= 2 * image.height();
        };
        const auto litRows = [&lit](const QList<QWidget*>& all) {
            QList<QWidget*> out;
            for (QWidget* row : all)
                if (lit(row))
                    out << row;
            return out;
        };
        J_WAIT(litRows(rows) == QList<QWidget*>{rows.first()},
               QStringLiteral("the menu does not open on its first entry"));
        QWidget* last = rows.last();
        hover(last);
        J_WAIT(litRows(rows) == QList<QWidget*>{last},
               QStringLiteral("the entry under the pointer is not the one lit"));
        click(last);
        J_WAIT(!openMenu() && find(QStringLiteral("Back")), QStringLiteral("the picked dashboard did not open"));
        J_DO(backToChat());
        J_DO(openDashboards());
        const QList<QWidget*> again = rowsOf(openMenu());
        J_WAIT(litRows(again) == QList<QWidget*>{again.first()},
               QStringLiteral("the dashboards menu opens with another entry than its first lit"));
        key(Qt::Key_Escape);
        J_WAIT(!openMenu(), QStringLiteral("Escape did not close the dashboards menu"));
        J_DO(client.askForAppearance(server, QStringLiteral("light")));
        J_WAIT(ThemeManager::instance()->current().brightness == Brightness::Light,
               QStringLiteral("the appearance did not turn light again"));
    }

    void replyLanguageIsPicked()
    {
        J_CLICK("Reply language");
        J_WAIT(openMenu(), QStringLiteral("\"Reply language\" opened no menu"));
        J_MENU("Hinglish");
        J_WAIT(!openMenu(), QStringLiteral("the language menu stayed open"));
        J_WAIT(language() == QLatin1String("hinglish"),
               QStringLiteral("the language picked was not kept (it is \"%1\")").arg(language()));
    }

    // The window narrowed step by step to the least width it takes, with every control of the bar
    // shown, a chat open and the pill's longer "Set location": the frame follows (below 960 the
    // panel gives way to the menu button), every control of the bar stays whole and pressable
    // inside the window, the title shows its start, and the last control, Settings, opens.
    void everyControlFitsAsTheWindowNarrows()
    {
        J_CLICK("Location: Pune");
        J_WAIT(openMenu(), QStringLiteral("the location pill opened no menu"));
        J_MENU("Turn off location");
        J_WAIT_SHOWN("Set your current location");
        QWidget* window = client.window();
        auto* bar = window->findChild<TopBar*>();
        QVERIFY(bar);
        for (const int width : {1280, 960, 959, 800, 700, 664, 0}) {  // 0: the least width
            window->resize(std::max(width, 1), 760);
            const int expected = width > 0 ? width : window->minimumWidth();
            J_WAIT(window->width() == expected && bar->menuButton()->isVisible() == (expected < 960),
                   QStringLiteral("asked for %1 wide, the window is %2 wide").arg(expected).arg(window->width()));
            for (QToolButton* control : bar->findChildren<QToolButton*>()) {
                if (!control->isVisible())
                    continue;
                const QString what = QStringLiteral("at %1 wide, \"%2\"").arg(expected).arg(nameOf(control));
                const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
                QVERIFY2(window->rect().contains(at), qPrintable(what + QStringLiteral(" passes the window's edge")));
                QVERIFY2(control->width() >= control->minimumSizeHint().width(),
                         qPrintable(what + QStringLiteral(" is squeezed")));
                QVERIFY2(whyNotReachable(control).isEmpty(), qPrintable(what + u' ' + whyNotReachable(control)));
            }
            const QString title = bar->findChild<ElidedLabel*>(QStringLiteral("chatTitle"))->shownText();
            QVERIFY2(title == bar->title() || (title.size() > 4 && title.endsWith(QChar(0x2026)) &&
                                               bar->title().startsWith(title.chopped(1))),
                     qPrintable(QStringLiteral("at %1 wide the title shows \"%2\"").arg(expected).arg(title)));
        }
        // At this width the settings are a page of their own over the frame.
        J_CLICK("Settings");
        J_WAIT(!bar->isVisible(), QStringLiteral("\"Settings\" opened nothing at the least width"));
        J_CLICK("Close");
        J_WAIT_SHOWN("Message");
        window->resize(1280, 820);
    }

private:
    void openDashboards()
    {
        J_CLICK("Dashboards");
        J_WAIT(openMenu(), QStringLiteral("\"Dashboards\" opened no menu"));
    }

    static QList<QWidget*> rowsOf(QMenu* menu)
    {
        QList<QWidget*> rows;
        for (QAction* entry : menu->actions())
            if (auto* action = qobject_cast<QWidgetAction*>(entry);
                action && action->defaultWidget()->objectName() == QStringLiteral("dashboardRow"))
                rows << action->defaultWidget();
        return rows;
    }

    QString language() const
    {
        const auto stored = client.state().pref(QStringLiteral("general.language"));
        return stored && stored->is_string()
                   ? QString::fromUtf8(stored->get_string().data(), int(stored->get_string().size()))
                   : QString();
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(TopBarJourneys)
#include "tst_topbar_journeys.moc"
