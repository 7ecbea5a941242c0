#pragma once
// The side panel of the signed-in frame: the product lockup, a filter, "New chat", the user's
// categories (the pinned ones first), the recent chats by date and the account tile. It follows
// the conversation: whenever the state marks a category active it opens that tile and scrolls to
// it. It listens only to the topics it shows (categories, active category, dashboards, work,
// threads, account) and updates in place; streaming replies never reach it.

#include "models/records.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class AppState;
class CategoryTile;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;
class RecentChats;
class UserAvatar;
class ElidedLabel;

class LeftPanel : public QWidget {
    Q_OBJECT
public:
    // onNavigate runs after the panel opened a chat, started one or sent a text (the frame closes
    // its drawer); onCollapse, when given, adds the "Close sidebar" button.
    LeftPanel(AppState& state, std::function<void()> onNavigate, std::function<void()> onCollapse = {},
              QWidget* parent = nullptr);
    ~LeftPanel() override;

    // Pages the rows open. The frame connects the signals below; without a listener the request
    // goes to the state's navigation stream.
    void openDashboard(const QString& category);
    void openWork(int tab);
    void openIntegrations(const QString& query, const QString& tab, const QString& category);
    // Called after a chat was opened or started or a text was sent.
    void navigated();

    // The position of the account menu as distances from the window's edges (left, top, right,
    // bottom), from the tile's top-left corner in window coordinates, its width and the window size.
    static QMargins accountMenuMargins(const QPoint& tileTopLeft, int tileWidth, const QSize& window);

    // Read by tests and benchmarks.
    QLineEdit* filterField() const { return m_filter; }
    QAbstractButton* newChatButton() const { return m_newChat; }
    QAbstractButton* refreshButton() const { return m_refresh; }
    QAbstractButton* collapseButton() const { return m_collapse; }
    QAbstractButton* accountTile() const { return m_accountTile; }
    QString accountName() const;
    UserAvatar* avatar() const { return m_avatar; }
    QScrollArea* scrollArea() const { return m_scroll; }
    RecentChats* recentChats() const { return m_recent; }
    QLabel* nothingMatches() const { return m_nothing; }
    QLabel* noThreads() const { return m_noThreads; }
    bool pinnedShown() const;
    // The tile keys in the order shown ("pin:<id>" for the pinned copies).
    QStringList tileKeys() const;
    CategoryTile* tile(const QString& key) const;
    std::optional<QString> expandedKey() const { return m_expanded; }
    // How often the panel updated a part of itself, and how many layout passes its list asked for.
    int updates() const { return m_updates; }
    int layoutRequests() const { return m_layoutRequests; }
    // The scroll animation's length (tests may shorten it).
    static int scrollAnimationMs;

signals:
    void dashboardRequested(const QString& category);
    void workRequested(int tab);
    void integrationsRequested(const QString& query, const QString& tab, const QString& category);
    // The account tile was pressed: the frame opens the account menu at these distances from the
    // window's edges.
    void accountMenuRequested(const QMargins& fromEdges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    void styleParts();
    void applyTheme();
    QWidget* buildAccountTile();
    void setQuery(const QString& text);
    void toggle(const QString& key);
    void updateCategories();
    void updateThreads();
    void updateAccount();
    void followConversation();
    void scrollToTile(const QString& key);
    void openAccountMenu();

    AppState& m_state;
    std::function<void()> m_onNavigate;
    std::function<void()> m_onCollapse;

    QString m_query;
    std::optional<QString> m_expanded;
    std::optional<QString> m_openThread;  // the chat shown as selected
    qint64 m_followed = 0;
    quint64 m_categoriesRevision = 1;
    quint64 m_dashboardsRevision = 1;
    quint64 m_workRevision = 1;
    int m_updates = 0;
    int m_layoutRequests = 0;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLineEdit* m_filter = nullptr;
    QAbstractButton* m_newChat = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QAbstractButton* m_collapse = nullptr;
    QWidget* m_categoriesBox = nullptr;
    QVBoxLayout* m_categoriesLayout = nullptr;
    QLabel* m_pinnedLabel = nullptr;
    QWidget* m_pinnedGap = nullptr;
    QLabel* m_nothing = nullptr;
    QLabel* m_noThreads = nullptr;
    RecentChats* m_recent = nullptr;
    QAbstractButton* m_accountTile = nullptr;
    UserAvatar* m_avatar = nullptr;
    ElidedLabel* m_accountName = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    class QAction* m_searchAction = nullptr;
    QWidget* m_divider = nullptr;
    QLabel* m_accountMore = nullptr;
    std::vector<QLabel*> m_labels;  // the small headings

    std::vector<CategoryInfo> m_pinned;        // the pinned copies the tiles were last given
    std::map<QString, CategoryTile*> m_tiles;  // by tile key
    std::vector<QWidget*> m_categoryOrder;     // what the categories box holds, in order
};
