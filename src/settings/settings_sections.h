#pragma once
// The fifteen sections of the settings window, in the order of their rows, and the search over
// them. The first entry also stands for an id that is not in the table.

#include "widgets/common/icons.h"

#include <QString>

#include <functional>
#include <vector>

class AppState;
class QWidget;

struct SettingsSectionDef {
    QString id;
    QString title;
    Icon icon;
    QString keywords;  // lower-case words, one blank apart, searched as one text
    std::function<QWidget*(AppState&)> build;
};

namespace SettingsSections {
const std::vector<SettingsSectionDef>& all();
// The entry with this id, else the first (General).
const SettingsSectionDef& byId(const QString& id);
bool exists(const QString& id);
// The sections whose title or keywords hold the query (trimmed, lower-cased) as a substring, in
// table order; every section for an empty query.
std::vector<const SettingsSectionDef*> visible(const QString& query);
}  // namespace SettingsSections
