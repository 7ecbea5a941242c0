#pragma once
// The user's chats in the left panel, newest first under date headings. Today's chats always
// show; each older day is a group the user opens and closes by its heading. A row opens its chat;
// its "Chat options" menu renames, shares, downloads or deletes it. Rows and headings are kept
// by key and updated in place when the thread list changes.

#include "models/records.h"
#include "widgets/common/clickable_row.h"

#include <QSet>
#include <QWidget>
#include <map>
#include <qcoro/qcorotask.h>
#include <optional>

class AppState;
class LeftPanel;
class QMenu;
class QVBoxLayout;
class PanelRow;
class ElidedLabel;
class QLabel;
class QToolButton;

// One chat of the list: a clickable row of the kit with the title, the time and a menu button.
class ThreadRow : public ClickableSurface {
    Q_OBJECT
public:
    ThreadRow(AppState& state, QWidget* parent = nullptr);
    void set(const Thread& thread, bool selected, bool shareOffered);
    const Thread& thread() const { return m_thread; }
    bool selected() const { return isSelected(); }
    QString titleText() const;
    QString timeText() const;
    // The menu's (label, value) entries in order.
    std::vector<std::pair<QString, QString>> menuEntries() const;
    QMenu* menu() const { return m_menu; }
    QToolButton* moreButton() const { return m_more; }

signals:
    void openRequested(const Thread& thread);
    void actionChosen(const Thread& thread, const QString& value);

private:
    void openMenu();
    Thread m_thread;
    bool m_share = false;
    bool m_hasThread = false;
    ElidedLabel* m_title;
    QLabel* m_time;
    QToolButton* m_more;
    QMenu* m_menu = nullptr;
};

class RecentChats : public QWidget {
    Q_OBJECT
public:
    RecentChats(AppState& state, LeftPanel* panel);

    // Brings the rows in step with the state's threads, the open chat and the share feature.
    void refresh();
    // Builds every row and heading anew (after a theme change).
    void rebuild();

    // Read by tests.
    QStringList headings() const;
    int countFor(const QString& heading) const;
    QWidget* heading(const QString& label) const;
    ThreadRow* row(const QString& threadId) const;
    QList<ThreadRow*> rows() const;
    bool isOpen(const QString& heading) const;
    void toggleSection(const QString& heading);

    // The dialogs of a row's menu.
    void renameDialog(const Thread& thread);
    void deleteDialog(const Thread& thread);
    void act(const Thread& thread, const QString& value);

private:
    QWidget* makeHeading(const QString& label);
    AppState& m_state;
    LeftPanel* m_panel;
    QVBoxLayout* m_layout;
    QSet<QString> m_openSections;
    std::map<QString, ThreadRow*> m_rows;    // by thread id
    std::map<QString, QWidget*> m_headings;  // by heading text
    std::map<QString, int> m_counts;
    std::vector<QWidget*> m_order;
};

// Creates the share link of a chat and shows it with a copy button; a toast when no link came.
// Shows nothing when `context` is gone by the time the link arrives, and does nothing while a
// link of the same state is still being made.
QCoro::Task<> showShareDialog(QWidget* context, AppState& state, Thread thread);
