#pragma once
// The small dialog that finds a chat by its title: a search field, at most 12 matching chats,
// "No chats match" when none fits. A click on a row or Enter (the first match) opens that chat.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class AppState;
class QWidget;
struct Thread;

// Opens the dialog; finishes once it closed and the chat picked (if any) has been opened.
QCoro::Task<> showChatSearch(QWidget* context, AppState& state);
// The dialog alone: gives the thread picked, or none when it was dismissed.
QCoro::Task<std::optional<Thread>> pickChat(QWidget* context, std::vector<Thread> threads);

// The threads whose title (or "Untitled") contains the query, ignoring case, in list order; at
// most `limit`. The query is not trimmed: the empty query matches every thread.
std::vector<const Thread*> chatSearchMatches(const std::vector<Thread>& threads, const QString& query, int limit = 12);
