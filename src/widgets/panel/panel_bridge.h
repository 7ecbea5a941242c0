/*
 * Declares plain functions that give the caller nothing to wait for, beside coroutines whose task
 * ends with their work.
 */
#pragma once
// The conversation operations the panel calls, in one place.

#include "models/records.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;

namespace PanelBridge {
void send(AppState& state, const QString& text);
void newThread(AppState& state);
void openThread(AppState& state, const Thread& thread);
// Thread and title are copied because they are used across suspensions; state stays a reference
// and must outlive the task.
QCoro::Task<> renameThread(AppState& state, Thread thread, QString title);
QCoro::Task<> deleteThread(AppState& state, Thread thread);
QCoro::Task<std::optional<QString>> shareThread(AppState& state, Thread thread);
QCoro::Task<> downloadChat(AppState& state, Thread thread);
}  // namespace PanelBridge
