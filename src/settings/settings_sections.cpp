/*
 * Holds the fixed table of settings sections and answers lookups over it. Each entry pairs its id,
 * title, icon and search words with a function that builds the section's widget, so making the
 * table creates no widgets. The table is built on the first call of all() and then kept, which
 * lets the lookups hand out references and pointers into it. They scan it from the front, so its
 * order decides both the fallback section and the order of search results.
 */
#include "settings/settings_sections.h"

#include "settings/account_section.h"
#include "settings/analytics_section.h"
#include "settings/plugins_section.h"
#include "settings/storage_section.h"
#include "settings/usage_section.h"
#include "settings/data_controls_section.h"
#include "settings/general_section.h"
#include "settings/keyboard_section.h"
#include "settings/notifications_section.h"
#include "settings/parental_section.h"
#include "settings/personalization_section.h"
#include "settings/safety_section.h"
#include "settings/security_section.h"
#include "settings/trusted_contact_section.h"
#include "settings/settings_section.h"
#include "settings/voice_section.h"

namespace {

// Search words must be lower case, because visible() lowers the query but compares these words as
// they stand. Ids must be unique: byId() stops at the first match, so a second entry with the same
// id could not be reached through it. The build functions capture nothing and get the state when
// called; they pass no parent, so the caller has to place the new widget.
std::vector<SettingsSectionDef> makeTable()
{
    auto s = [](const char* text) { return QString::fromUtf8(text); };
    return {
        {s("general"), s("General"), Icon::Gear,
         s("appearance theme dark light contrast accent colour color language dictation"),
         [](AppState& state) -> QWidget* { return new GeneralSection(state); }},
        {s("notifications"), s("Notifications"), Icon::Bell,
         s("push email tasks goals reminders watches approvals health money family marketing tips"),
         [](AppState& state) -> QWidget* { return new NotificationsSection(state); }},
        {s("personalization"), s("Personalization"), Icon::Tune,
         s("style tone warmth enthusiasm headers lists emoji fast answers custom instructions memory nickname "
           "occupation"),
         [](AppState& state) -> QWidget* { return new PersonalizationSection(state); }},
        {s("plugins"), s("Plugins"), Icon::Puzzle,
         s("integrations connected apps permissions developer mode mcp zapier browse"),
         [](AppState& state) -> QWidget* { return new PluginsSection(state); }},
        {s("voice"), s("Voice"), Icon::SoundLevel, s("read aloud speech voices model language"),
         [](AppState& state) -> QWidget* { return new VoiceSection(state); }},
        {s("usage"), s("Usage"), Icon::DataUsage, s("limits turns tokens resets"),
         [](AppState& state) -> QWidget* { return new UsageSection(state); }},
        {s("analytics"), s("Analytics"), Icon::Insights, s("history activity tools categories charts"),
         [](AppState& state) -> QWidget* { return new AnalyticsSection(state); }},
        {s("data"), s("Data controls"), Icon::Storage,
         s("improve model location shared links archived chats archive delete export privacy"),
         [](AppState& state) -> QWidget* { return new DataControlsSection(state); }},
        {s("storage"), s("Storage"), Icon::Folder, s("files images uploads quota"),
         [](AppState& state) -> QWidget* { return new StorageSection(state); }},
        {s("safety"), s("Safety"), Icon::Shield, s("sensitive content safeguards"),
         [](AppState& state) -> QWidget* { return new SafetySection(state); }},
        {s("security"), s("Security and login"), Icon::Lock,
         s("password passkeys mfa authenticator two factor sessions devices log out"),
         [](AppState& state) -> QWidget* { return new SecuritySection(state); }},
        {s("parental"), s("Parental controls"), Icon::Family, s("teen family member link quiet hours"),
         [](AppState& state) -> QWidget* { return new ParentalSection(state); }},
        {s("trusted"), s("Trusted contact"), Icon::Lifebuoy, s("emergency contact check in"),
         [](AppState& state) -> QWidget* { return new TrustedContactSection(state); }},
        {s("account"), s("Account"), Icon::Person, s("name username email delete account keys model byok"),
         [](AppState& state) -> QWidget* { return new AccountSection(state); }},
        {s("keyboard"), s("Keyboard"), Icon::Keyboard,
         s("shortcuts hotkeys send background thinking dictation attach new chat"),
         [](AppState& state) -> QWidget* { return new KeyboardSection(state); }},
    };
}

}  // namespace

namespace SettingsSections {

const std::vector<SettingsSectionDef>& all()
{
    // Initialised once, even if several threads get here first together. The vector is const and
    // never grows, so addresses of its entries hold until the program ends.
    static const std::vector<SettingsSectionDef> table = makeTable();
    return table;
}

const SettingsSectionDef& byId(const QString& id)
{
    // The match is exact and case-sensitive: "security" finds its section, while "Security" falls
    // through to the first entry, General. The table is never empty, so front() is valid. Use
    // exists() where an unknown id must be told apart from a real one.
    for (const auto& def : all())
        if (def.id == id)
            return def;
    return all().front();
}

bool exists(const QString& id)
{
    for (const auto& def : all())
        if (def.id == id)
            return true;
    return false;
}

std::vector<const SettingsSectionDef*> visible(const QString& query)
{
    // Blanks around the query are dropped and a query of blanks alone counts as empty, which lists
    // every section. " MFA " becomes "mfa" and finds "Security and login" through its search
    // words.
    const QString q = query.trimmed().toLower();
    std::vector<const SettingsSectionDef*> out;
    // The query is matched as one piece anywhere in the title or the search words, also inside a
    // word: "key" gives Security and login ("passkeys"), Account and Keyboard, in that order. It
    // is not split, so "two factor" matches but "factor two" does not.
    for (const auto& def : all())
        if (q.isEmpty() || def.title.toLower().contains(q) || def.keywords.contains(q))
            out.push_back(&def);
    // The pointers refer to the shared table, so callers must not delete them. The list is empty
    // when nothing matches.
    return out;
}

}  // namespace SettingsSections
