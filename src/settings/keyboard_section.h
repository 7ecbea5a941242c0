#pragma once
// The "keyboard" section: the client's shortcuts in two groups ("Composer", "App"), each with a
// switch that turns it on or off and a chip with its keys that records a new combination, and
// "Restore defaults". The titles, groups and defaults come from the server's catalogue; every
// change is one partial save of "keyboard.shortcuts" that stores explicit keys, and the rows
// show a change only once the server took it (a refused save leaves them as they were).
//
// Embedded, without its title, it is the body of the "Keyboard shortcuts" dialog
// (showShortcutsDialog), which the frame's key binding and the help menu open.

#include "settings/settings_section.h"

#include <boost/json/object.hpp>
#include <qcoro/qcorotask.h>

class KeyboardSection : public SettingsSection {
    Q_OBJECT
public:
    explicit KeyboardSection(AppState& state, bool embedded = false, QWidget* parent = nullptr);

    // Records a new combination for one action and saves it when it differs from `keys`.
    QCoro::Task<> rebind(QString id, QString keys, bool enabled);
    void restoreDefaults();

private:
    void rebuild();
    QWidget* buildGroup(const QString& title, const char* group);
    void save(boost::json::object shortcuts);

    QWidget* m_groups = nullptr;
};

// Opens the shortcuts dialog over the window of `context`; completes when it has closed.
QCoro::Task<> showShortcutsDialog(QWidget* context, AppState& state);
