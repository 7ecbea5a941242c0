#pragma once
// The top bar's pickers: the run mode, the reply language and the dashboards menu. Each follows
// only the state topics it reads.

#include "widgets/topbar/bar_buttons.h"
#include "widgets/topbar/frame_hooks.h"

#include <boost/json/object.hpp>
#include <qcoro/qcorotask.h>
#include <vector>

class AppState;
class QMenu;

// The run mode: "auto", "fast", "smart" or "deep"; any other mode shows as "Auto".
class MindPicker : public PickerButton {
    Q_OBJECT
public:
    explicit MindPicker(AppState& state, QWidget* parent = nullptr);
    struct Mode {
        QString value, label;
    };
    static const std::vector<Mode>& modes();
    static QString labelOf(const QString& mode);
    QMenu* pickerMenu() const { return m_menu; }

private:
    void refresh();

    AppState& m_state;
    QMenu* m_menu;
};

// The language replies are written in ("general.language").
class LanguagePicker : public PickerButton {
    Q_OBJECT
public:
    explicit LanguagePicker(AppState& state, QWidget* parent = nullptr);
    struct Option {
        QString code, label;
        bool operator==(const Option&) const = default;
    };
    // The account record's "languages" when it holds a value there, else the cached list: one
    // option per map element; no list or an empty one gives English, Hindi and Hinglish.
    static std::vector<Option> optionsOf(const AppState& state);
    QMenu* pickerMenu() const { return m_menu; }

private:
    void refresh();
    QCoro::Task<> pick(Option option);

    AppState& m_state;
    QMenu* m_menu;
    std::vector<Option> m_options;
    QString m_current;
};

// The dashboards with data, each opening its page; an entry that cannot be picked when none.
class DashboardsMenu : public BadgeButton {
    Q_OBJECT
public:
    // `open` pushes the dashboard page of a category.
    DashboardsMenu(AppState& state, std::function<void(const QString& category)> open, QWidget* parent = nullptr);
    QMenu* pickerMenu() const { return m_menu; }
    // The menu's rows: title, headline and the "high" pill text ("" when none); for tests.
    struct Row {
        QString category, icon, title, headline, high;
    };
    static Row rowOf(const boost::json::object& dashboard);

private:
    void refresh();
    void fillMenu();

    AppState& m_state;
    std::function<void(const QString&)> m_open;
    QMenu* m_menu;
};
