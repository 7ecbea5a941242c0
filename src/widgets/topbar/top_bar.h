#pragma once
// The bar above the conversation (52 high, a border line along its bottom): on narrow windows a
// menu button for the drawer, the open chat's title, then the controls the account may hide
// (location, reply language, run mode, ideas, network, computer, dashboards, share, tasks,
// notifications, activity) and always "Settings". Each part follows only its own state topics.

#include "widgets/topbar/frame_hooks.h"

#include <QWidget>

class AppState;
class BadgeButton;
class DashboardsMenu;
class ElidedLabel;
class LanguagePicker;
class LocationPill;
class MindPicker;

class TopBar : public QWidget {
    Q_OBJECT
public:
    // The title keeps this much of the row (its first words) before a picker folds its label.
    static constexpr int titleRoom = 88;

    // `wide` as setWide().
    TopBar(AppState& state, FrameHooks hooks, bool wide = true, QWidget* parent = nullptr);

    // The window is at least 960 wide: no menu button then.
    void setWide(bool wide);
    bool wide() const { return m_wide; }

    QString title() const;
    // The controls by tooltip-free names, for the frame and tests.
    BadgeButton* menuButton() const { return m_menu; }
    LocationPill* locationPill() const { return m_location; }
    LanguagePicker* languagePicker() const { return m_language; }
    MindPicker* mindPicker() const { return m_mind; }
    BadgeButton* ideasButton() const { return m_ideas; }
    BadgeButton* networkButton() const { return m_network; }
    BadgeButton* computerButton() const { return m_computer; }
    DashboardsMenu* dashboardsMenu() const { return m_dashboards; }
    BadgeButton* shareButton() const { return m_share; }
    BadgeButton* tasksButton() const { return m_tasks; }
    BadgeButton* notificationsButton() const { return m_notifications; }
    BadgeButton* activityButton() const { return m_activity; }
    BadgeButton* settingsButton() const { return m_settings; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Folds the pickers whose whole label finds no room beside the title's first words.
    void fitLabels();
    void showTitle();
    void showFeatures();
    void showIdeas();
    void showUnread();
    void goTo(const QString& to, const std::optional<QString>& id = std::nullopt);

    AppState& m_state;
    FrameHooks m_hooks;
    bool m_wide;
    BadgeButton* m_menu;
    ElidedLabel* m_title;
    LocationPill* m_location;
    LanguagePicker* m_language;
    MindPicker* m_mind;
    BadgeButton* m_ideas;
    BadgeButton* m_network;
    BadgeButton* m_computer;
    DashboardsMenu* m_dashboards;
    BadgeButton* m_share;
    BadgeButton* m_tasks;
    BadgeButton* m_notifications;
    BadgeButton* m_activity;
    BadgeButton* m_settings;
    // Room the least width keeps for a control that may come back ("Share chat").
    int m_keptRoom = 0;
};
