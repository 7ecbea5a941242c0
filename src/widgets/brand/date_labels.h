#pragma once
// The date headings of the recent-chats list: "Today" for today (or a clock running ahead),
// otherwise the day with its English ordinal and the short month, plus the year when it is not
// the current one ("13th Mar", "31st Dec 2025"). Both times are taken in local time.

#include <QDateTime>
#include <QString>

QString threadSectionLabel(const QDateTime& updatedAt, const QDateTime& now);
// The same against Clock::now().
QString threadSectionLabel(const QDateTime& updatedAt);
// 1 → "1st", 12 → "12th", 22 → "22nd".
QString ordinalDay(int day);
