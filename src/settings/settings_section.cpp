/*
 * Builds the column every settings section is laid out in, and reads loosely typed JSON values for
 * the sections. The constructor ends the column with a stretch, and the add methods insert just
 * before that last item, so rows appear in the order they are added. A further page opens over the
 * current dialog if there is one, and otherwise goes onto the page stack. The SettingsValues
 * functions keep no state and turn a missing or wrongly typed value into a fallback, an empty
 * result or zero.
 */
#include "settings/settings_section.h"

#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"

#include "screens/frame/navigation.h"
#include "widgets/common/page_stack.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"

#include <QVBoxLayout>

#include <cmath>
#include <limits>

SettingsSection::SettingsSection(AppState& state, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("settingsSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(28, 24, 28, 28);
    m_column->setSpacing(0);
    // A section shown as the body of another dialog has that dialog's title and none of its own.
    if (!title.isEmpty()) {
        auto* header = new SettingsHeader(title, subtitle);
        m_column->addWidget(header);
        m_column->addSpacing(4);
    }
    // The last item, which keeps the rows at the top of a taller pane. (Aligning the layout to
    // the top would size it by its preferred height, which is too short once texts wrap on a
    // narrow window: the rows would be squeezed and cut.)
    m_column->addStretch(1);
}

SettingsSection* SettingsSection::comingSoon(AppState& state, const QString& title)
{
    // Created without a parent, so whoever receives the section has to place it in a widget tree
    // or delete it.
    auto* section = new SettingsSection(state, title);
    auto* row =
        new SettingsRow(title, QStringLiteral("This part of the settings is not in this version of the app yet."));
    row->setTrailing(new ComingSoonTag);
    row->setDivider(false);
    section->add(row);
    return section;
}

void SettingsSection::add(QWidget* widget)
{
    // count() - 1 is the index of the stretch. With a header the column starts as header, spacing,
    // stretch (count 3), so the first row goes in at 2 and the stretch moves to 3. An item
    // appended straight to the column would become the last one and break this for later rows.
    m_column->insertWidget(m_column->count() - 1, widget);
}

void SettingsSection::addLayout(QLayout* layout)
{
    m_column->insertLayout(m_column->count() - 1, layout);
}

void SettingsSection::addSpacing(int space)
{
    m_column->insertSpacing(m_column->count() - 1, space);
}

void SettingsSection::tellRefused()
{
    toast(this, m_state.banner.value_or(QStringLiteral("Could not save the setting")));
}

void SettingsSection::openAbove(Page* page)
{
    if (InWindowDialog::topmost(this)) {
        if (InWindowDialog* dialog = InWindowDialog::open(this, page, true))
            dialog->setContentSizer(settingsBox);
        // Returns even when open gave no dialog, so a page already handed to it is not pushed as
        // well.
        return;
    }
    pushPage(this, page);
}

namespace SettingsValues {

ChoiceButton::Options languages(const AppState& state, ChoiceButton::Options fallback)
{
    // The fallback stands in only for an absent or non-object entry; an empty map gives an empty
    // list. A label that is not a text is replaced by its code.
    const auto it = state.catalogue.find("languages");
    if (it == state.catalogue.end() || !it->value().is_object())
        return fallback;
    ChoiceButton::Options options;
    for (const auto& [code, label] : it->value().get_object()) {
        const QString id = JsonRead::toQString(std::string_view(code));
        options.emplace_back(id, label.is_string() ? JsonRead::toQString(label.get_string()) : id);
    }
    return options;
}

QString shownLanguage(const std::optional<QString>& stored, const ChoiceButton::Options& options)
{
    // With "de" stored and only "en" and "fr" listed, the picker shows "auto". The stored value
    // itself is left as it is.
    if (stored)
        for (const auto& option : options)
            if (option.first == *stored)
                return *stored;
    return QStringLiteral("auto");
}

std::vector<boost::json::object> catalogueList(const AppState& state, const char* key)
{
    std::vector<boost::json::object> out;
    const auto it = state.catalogue.find(key);
    if (it == state.catalogue.end() || !it->value().is_array())
        return out;
    // The objects are copied, so the result stays valid if the catalogue is replaced later.
    for (const auto& item : it->value().get_array())
        if (item.is_object())
            out.push_back(item.get_object());
    return out;
}

QString text(const boost::json::object& o, const char* key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? JsonRead::toQString(it->value().get_string()) : QString();
}

qint64 whole(const boost::json::object& o, const char* key)
{
    const auto it = o.find(key);
    if (it == o.end())
        return 0;
    const auto& v = it->value();
    if (v.is_int64())
        return v.get_int64();
    // A value above the signed maximum would turn negative in the cast, so it counts as out of
    // range.
    if (v.is_uint64())
        return v.get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(v.get_uint64());
    // The limit lies below 2^63 (about 9.22e18), because casting a double outside the range of
    // qint64 is undefined. NaN and infinity are rejected first. -2.7 gives -2.
    if (v.is_double() && std::isfinite(v.get_double()) && std::abs(v.get_double()) < 9e18)
        return qint64(std::trunc(v.get_double()));
    return 0;
}

std::vector<boost::json::object> objects(const boost::json::object& o, const char* key)
{
    std::vector<boost::json::object> out;
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_array())
        return out;
    for (const auto& item : it->value().get_array())
        if (item.is_object())
            out.push_back(item.get_object());
    return out;
}

}  // namespace SettingsValues
