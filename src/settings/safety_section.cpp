/*
 * Draws one switch from two stored values, the user's own and the linked parent's, with the
 * parent's winning while forced() holds. sync() repaints the row at the start and after each
 * settings change, and a click goes through save(), which writes the user's value alone.
 */
#include "settings/safety_section.h"

#include "api/async.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_rows.h"

namespace {

// A missing value and one that is not a boolean both count as off.
bool isTrue(const std::optional<boost::json::value>& v)
{
    return v && v->is_bool() && v->get_bool();
}

}  // namespace

bool SafetySection::forced(const AppState& state)
{
    return state.locked && isTrue(state.pref(QStringLiteral("parental.reduce_sensitive")));
}

SafetySection::SafetySection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Safety"), {}, parent)
{
    m_row = new SettingsRow(QStringLiteral("Reduce sensitive content"));
    m_row->setDivider(false);
    m_switch = new Switch;
    m_switch->setAccessibleName(QStringLiteral("Reduce sensitive content"));
    connect(m_switch, &Switch::requested, this, [this](bool on) {
        // Asked again at the click, since this is what keeps a forced account from writing a
        // value.
        if (!forced(this->state()))
            detach(save(on), "saving the safety setting");
    });
    m_row->setTrailing(m_switch);
    add(m_row);
    sync();
    connect(&state, &AppState::settingsChanged, this, &SafetySection::sync);
}

void SafetySection::sync()
{
    const bool isForced = forced(state());
    // With the parent's choice in force and the user's own value false, the switch still shows on.
    m_switch->setChecked(isForced || isTrue(state().pref(QStringLiteral("safety.reduce_sensitive"))));
    m_switch->setEnabled(!isForced);
    m_row->setDescription(isForced ? QStringLiteral("Turned on by your linked parent account.")
                                   : QStringLiteral("Add extra safeguards around sensitive topics and limit certain "
                                                    "types of content in Orivel."));
}

QCoro::Task<> SafetySection::save(bool on)
{
    const Alive alive(this);
    auto saving = state().savePrefs(boost::json::object{{"safety", boost::json::object{{"reduce_sensitive", on}}}});
    const bool taken = co_await std::move(saving);
    if (!taken && alive)
        toast(this, state().banner.value_or(QStringLiteral("Could not save the setting")));
}
