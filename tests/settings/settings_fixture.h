#pragma once
// The real root window signed in over the development back end with the settings window open on
// it, and the small moves the settings tests make: find a control by its accessible name, pick
// from a drop-down, set the stored settings on the back end, restore them after each test.

#include "menu_choice.h"
#include "../frame/frame_fixture.h"

#include "api/async.h"
#include "screens/frame/navigation.h"
#include "settings/settings_window.h"
#include "widgets/common/controls.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/settings_rows.h"

#include <QAbstractButton>
#include <QMenu>

struct SettingsFixture {
    bool start(QSize size = {1300, 900})
    {
        if (!server.start() || !w.open(server, size))
            return false;
        const auto reply = server.request("GET", QStringLiteral("/api/settings"), nullptr, bearer());
        if (reply.status != 200 || !reply.body.is_object())
            return false;
        seeded = reply.body.as_object();
        return true;
    }

    QByteArray bearer() { return w.state().api().accessToken.value_or(QString()).toUtf8(); }

    // Back to the seeded document, loaded into the state, with no window or dialog left open.
    void restore()
    {
        for (int i = 0; i < 5 && InWindowDialog::topmost(w.shell); ++i) {
            InWindowDialog::topmost(w.shell)->reject();
            QCoreApplication::processEvents();
        }
        awaitTask(goTo(w.shell, w.state(), QStringLiteral("chat")));
        // What a test typed in a section and left unsaved is kept for the session: it goes too,
        // once the window that keeps it has gone.
        (void)QTest::qWaitFor([this] { return !w.app->findChild<SettingsWindow*>(); });
        delete w.state().findChild<QObject*>(QStringLiteral("settingsSectionDrafts"));
        // Messages an earlier test left waiting would stand before the next test's own.
        for (int i = 0; i < 20 && w.host()->shown(); ++i)
            w.host()->dismissShown();
        w.app->resize(1300, 900);
        setDocument(seeded);
        w.state().clearBanner();
    }

    // Replaces the stored document (settings, catalogue, locked) and loads it into the state.
    void setDocument(const boost::json::object& doc)
    {
        server.request("POST", QStringLiteral("/__dev/settings"), doc);
        awaitTask(w.state().loadPrefs());
    }
    // The seeded document with a change of its "settings" (merged) or of its "catalogue" (keys
    // replaced; a null value removes the key).
    void setSettings(const char* settingsJson, const char* catalogueJson = "{}")
    {
        boost::json::object doc = seeded;
        mergeInto(doc["settings"].as_object(), boost::json::parse(settingsJson).as_object());
        auto& catalogue = doc["catalogue"].as_object();
        // Held in a named value: a range over a temporary's member would outlive the temporary.
        const boost::json::value changes = boost::json::parse(catalogueJson);
        for (const auto& [k, v] : changes.as_object()) {
            if (v.is_null())
                catalogue.erase(k);
            else
                catalogue[k] = v;
        }
        setDocument(doc);
    }
    static void mergeInto(boost::json::object& into, const boost::json::object& patch)
    {
        for (const auto& [k, v] : patch) {
            if (v.is_object() && into.contains(k) && into.at(k).is_object())
                mergeInto(into.at(k).as_object(), v.as_object());
            else
                into[k] = v;
        }
    }

    // Opens the settings as the frame does and gives the window (dialog or page).
    SettingsWindow* open(const QString& section = QStringLiteral("general"))
    {
        detach(showSettings(w.shell, w.state(), section));
        QCoreApplication::processEvents();
        return w.app->findChild<SettingsWindow*>();
    }

    // The control of that accessible name inside `within`.
    template <typename T = QWidget>
    static T* control(QWidget* within, const QString& name)
    {
        for (T* widget : within->findChildren<T*>())
            if (widget->accessibleName() == name && widget->isVisibleTo(within))
                return widget;
        return nullptr;
    }

    // Picks the option labelled `label` from the drop-down.
    static bool pick(ChoiceButton* button, const QString& label) { return chooseFromMenu(button, label); }
    static QStringList menuLabels(ChoiceButton* button)
    {
        QStringList labels;
        for (const auto& option : button->options())
            labels << option.second;
        return labels;
    }

    QString stored(const QString& dottedKey)
    {
        const auto v = w.state().pref(dottedKey);
        if (!v)
            return QStringLiteral("<absent>");
        return QString::fromStdString(boost::json::serialize(*v));
    }

    DevServer server;
    SignedInWindow w;
    boost::json::object seeded;
};
