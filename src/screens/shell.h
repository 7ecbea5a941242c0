#pragma once
// The frame of a signed-in user: the update banner, the banner line of the state (with
// "Dismiss"), the left panel (or the narrow rail when it is folded away; a drawer below 960
// wide), the top bar and the conversation. It turns the state's notices, toasts and alarms into
// floating messages and its navigation requests into goTo(). Every other page is pushed above
// the frame (screens/frame/navigation.h).
//
// ---- Where the other views plug in -------------------------------------------------------
// Each slot of the frame is made by one factory in screens/frame/shell_slots.cpp, which returns
// a placeholder with the slot's object name until the real view exists. Plugging a view in is a
// one-line change of that factory's body (plus its #include just above it), for example
//     QWidget* Shell::makeLeftPanel(bool inDrawer) { return new LeftPanel(*this, inDrawer); }
//   makeLeftPanel(inDrawer)  "leftPanelSlot": the left panel, in the row (300 wide) on wide
//                            windows, inside the drawer (320 wide) on narrow ones; made afresh
//                            each time it appears. Its "Close sidebar" calls setCollapsed(true)
//                            (wide only: inDrawer is false); picking something calls
//                            panelNavigated(), which closes the drawer.
//   makeRail()               "railSlot": the 56-wide rail shown instead of the panel while
//                            collapsed on a wide window; its "Open sidebar" calls
//                            setCollapsed(false).
//   makeTopBar()             "topBarSlot": above the conversation; made once. It follows
//                            isWide() / wideChanged() and its menu button calls openDrawer().
//   makeChatArea()           "chatSlot": the conversation under the top bar; made once.
//   installKeyBindings()     the frame's key bindings; they and the bars call the frame through
//                            hooks() (goTo, the drawer, the chat search, pages).
//   showLocationGate()       the "where are you" dialog, asked for at most once per frame.
// The views reach the state through state() and the frame through the public members below.

#include "widgets/topbar/frame_hooks.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class AppState;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
struct AppNotification;
struct NavRequest;
class FrameDrawer;
class FrameKeyBindings;
class Page;

class Shell : public QWidget {
    Q_OBJECT
public:
    // Below this width the panel moves into a drawer.
    static constexpr int wideFrom = 960;
    static constexpr int panelWidth = 300;
    static constexpr int railWidth = 56;
    static constexpr int drawerWidth = 320;

    explicit Shell(AppState& state, QWidget* parent = nullptr);
    ~Shell() override;

    AppState& state() { return m_state; }
    bool isWide() const { return m_wide; }
    // On wide windows: the panel folded into the rail. Kept while narrow; applies when wide again.
    bool collapsed() const { return m_collapsed; }
    bool drawerOpen() const;

    // The widgets in the slots now (tests and the views that talk to each other read them).
    QWidget* sidePanel() const { return m_side; }  // panel or rail on wide windows, else null
    QWidget* topBar() const { return m_topBar; }
    QWidget* chatArea() const { return m_chat; }
    QWidget* drawerPanel() const;  // the panel inside the open drawer, else null
    // What the top bar, the rail and the key bindings call on the frame.
    FrameHooks* hooks() { return &m_hooks; }
    FrameKeyBindings* keyBindings() const { return m_keys; }

public slots:
    void setCollapsed(bool collapsed);
    // The top bar's menu button (narrow windows only; does nothing on wide ones).
    void openDrawer();
    void closeDrawer();
    // The panel's choice of a chat or place: on narrow windows the drawer closes.
    void panelNavigated();
    // A one-word answer of a key binding: 260 wide, for a second.
    void snack(const QString& text);
    void goTo(const QString& to, const std::optional<QString>& id = std::nullopt);
    void showChatSearch();
    // Pushes a page over what is shown, recording `screen` while it is open.
    void pushPage(Page* page);

signals:
    void wideChanged(bool wide);
    void collapsedChanged(bool collapsed);
    void drawerChanged(bool open);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // ---- slot factories (screens/frame/shell_slots.cpp)
    QWidget* makeLeftPanel(bool inDrawer);
    QWidget* makeRail();
    QWidget* makeTopBar();
    QWidget* makeChatArea();
    QWidget* makeUpdateBanner();
    void installKeyBindings();
    void showLocationGate();

    void layOut();
    void fillHooks();
    void showBannerLine();
    void paintColours();
    void showAlarm(const AppNotification& notification);
    void maybeGate();
    bool locationNeeded() const;

    AppState& m_state;
    bool m_wide = false;
    bool m_collapsed = false;
    bool m_laidOut = false;
    bool m_gateShown = false;
    bool m_focusedOnce = false;
    QWidget* m_bannerLine;
    QLabel* m_bannerText;
    QPushButton* m_bannerDismiss;
    QHBoxLayout* m_row;
    QWidget* m_sideBox;
    QWidget* m_side = nullptr;
    QWidget* m_divider;
    QWidget* m_topBar;
    QWidget* m_chat;
    FrameDrawer* m_drawer;
    FrameHooks m_hooks;
    FrameKeyBindings* m_keys = nullptr;
};
