#include "journey_client.h"
#include "test_registry.h"

#include "state/app_state.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/topbar/pickers.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

using namespace Journey;

// Every button of the top bar, pressed: each opens something inside the window that can be
// closed again; the pickers' menus have entries, lie inside the window and take a choice.
class TopBarJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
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

    void replyLanguageIsPicked()
    {
        J_CLICK("Reply language");
        J_WAIT(openMenu(), QStringLiteral("\"Reply language\" opened no menu"));
        J_MENU("Hinglish");
        J_WAIT(!openMenu(), QStringLiteral("the language menu stayed open"));
        J_WAIT(language() == QLatin1String("hinglish"),
               QStringLiteral("the language picked was not kept (it is \"%1\")").arg(language()));
    }

private:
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
