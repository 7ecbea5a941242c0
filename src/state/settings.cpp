// The settings document, its catalogue, the account record and the theme cache.

#include "api/json_read.h"
#include "state/app_state.h"

namespace {

// The result points into o, so it must not outlive that object or a change to it. A missing key
// and a value of another type both give null.
const boost::json::object* objectAt(const boost::json::object& o, std::string_view key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

// A setting's text, or fallback when it is absent or of another type: a settings document of
// the wrong shape must never take the client down.
QString textOr(const std::optional<boost::json::value>& v, const QString& fallback)
{
    return v && v->is_string() ? JsonRead::toQString(v->get_string()) : fallback;
}

// No conversion takes place: the text "true" or the number 1 gives fallback, just as an absent
// value does.
bool boolOr(const std::optional<boost::json::value>& v, bool fallback)
{
    return v && v->is_bool() ? v->get_bool() : fallback;
}

}  // namespace

// Both documents are replaced whole, never merged, so a key the reply lacks is gone afterwards. A
// reply without a settings object leaves an empty document, and the getters below then answer with
// their fallbacks. With withCatalogue false the catalogue of the last load stays, which is how
// savePrefs calls it.
void AppState::takeSettingsReply(const boost::json::object& reply, bool withCatalogue)
{
    const boost::json::object* s = objectAt(reply, "settings");
    settings = s ? *s : boost::json::object{};
    if (withCatalogue) {
        const boost::json::object* c = objectAt(reply, "catalogue");
        catalogue = c ? *c : boost::json::object{};
    }
    locked = JsonRead::flag(reply, "locked");
}

QCoro::Task<> AppState::loadPrefs()
{
    // Taken before the request: if the session changes while it runs, the counter no longer
    // matches and the reply for the earlier session is dropped.
    const quint64 generation = m_sessionGeneration;
    const auto reply = co_await guard(m_api->get(QString::fromUtf8("/api/settings")));
    // The order of the tests matters, since each one looks inside what the one before proved
    // present: the guarded result, the optional body, then the JSON type.
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_object())
        co_return;
    takeSettingsReply((*reply)->get_object(), true);
    settingsLoaded = true;
    // The caches are brought up to date before the notice, so a listener that reads them finds the
    // new theme.
    co_await cacheTheme();
    notify(Topic::Settings);
}

// partial holds only the nested change, such as {"voice": {"auto_read": true}}. The local document
// stays as it was until the reply arrives and replaces it, so false means that nothing was changed
// here.
QCoro::Task<bool> AppState::savePrefs(boost::json::object partial)
{
    const quint64 generation = m_sessionGeneration;
    const auto reply =
        co_await guard(m_api->patch(QString::fromUtf8("/api/settings"), boost::json::value(std::move(partial))));
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_object())
        co_return false;
    takeSettingsReply((*reply)->get_object(), false);
    co_await cacheTheme();
    notify(Topic::Settings);
    co_return true;
}

QCoro::Task<> AppState::cacheTheme()
{
    // Each getter falls back to its own cache, so a document without the setting writes the old
    // value back. With empty settings and a cached "dark", the cache stays "dark" instead of being
    // blanked.
    appearanceCache = appearance();
    accentCache = accent();
    contrastCache = contrast();
    m_services.preferences->setText(QString::fromUtf8("lumaq.theme"), appearanceCache);
    m_services.preferences->setText(QString::fromUtf8("lumaq.accent"), accentCache);
    m_services.preferences->setText(QString::fromUtf8("lumaq.contrast"), contrastCache);
    co_return;
}

// Walks one level for each part of the key. For "general.appearance" the first pass finds the
// object "general", the second finds the text inside it and sets within to null, and the text is
// returned. A further part, as in "general.appearance.x", meets that null and yields nothing.
std::optional<boost::json::value> AppState::pref(const QString& dottedKey) const
{
    const boost::json::value* current = nullptr;
    const boost::json::object* within = &settings;
    for (const QString& part : dottedKey.split(QLatin1Char('.'))) {
        if (!within)
            return std::nullopt;
        const auto it = within->find(JsonRead::toUtf8(part));
        if (it == within->end())
            return std::nullopt;
        current = &it->value();
        within = current->is_object() ? &current->get_object() : nullptr;
    }
    // A stored JSON null counts as not set, so callers use their fallback for it.
    if (!current || current->is_null())
        return std::nullopt;
    return *current;
}

// Takes one top-level name; unlike pref it does not split at dots. The caller gets a copy, so
// changing it does not alter the settings.
boost::json::object AppState::section(const QString& name) const
{
    const boost::json::object* s = objectAt(settings, JsonRead::toUtf8(name));
    return s ? *s : boost::json::object{};
}

QString AppState::appearance() const
{
    return textOr(pref(QString::fromUtf8("general.appearance")), appearanceCache);
}

QString AppState::accent() const
{
    return textOr(pref(QString::fromUtf8("general.accent")), accentCache);
}

QString AppState::contrast() const
{
    return textOr(pref(QString::fromUtf8("general.contrast")), contrastCache);
}

// Gives "dark" or "light" and nothing else: any other text, an unknown one included, follows the
// system.
QString AppState::resolvedAppearance() const
{
    const QString a = appearance();
    if (a == QLatin1String("dark") || a == QLatin1String("light"))
        return a;
    return systemDark() ? QString::fromUtf8("dark") : QString::fromUtf8("light");
}

bool AppState::systemDark() const
{
    // Without a colour scheme service the answer is the same as for a system with no preference:
    // the palette decides.
    switch (m_services.colorScheme ? m_services.colorScheme->scheme() : ColorScheme::NoPreference) {
    case ColorScheme::Dark: return true;
    case ColorScheme::Light: return false;
    case ColorScheme::NoPreference: break;
    }
    return m_paletteDark;
}

// Keeps "follow the system" as a choice of its own, where resolvedAppearance would already have
// settled it to dark or light.
AppState::ThemeMode AppState::themeMode() const
{
    const QString a = appearance();
    if (a == QLatin1String("dark"))
        return ThemeMode::Dark;
    if (a == QLatin1String("light"))
        return ThemeMode::Light;
    return ThemeMode::System;
}

bool AppState::highContrast() const
{
    return contrast() == QLatin1String("high");
}

QCoro::Task<> AppState::setAppearance(QString value)
{
    // Signed out, nothing is sent; the value goes into the cache, which appearance() returns as
    // long as the settings hold no text for it.
    if (!signedIn()) {
        appearanceCache = value;
        notify(Topic::Settings);
        co_return;
    }
    boost::json::object change{{"general", boost::json::object{{"appearance", JsonRead::toJsonString(value)}}}};
    co_await savePrefs(std::move(change));
}

// Built in two passes: the catalogue gives each shortcut a row with its defaults, then the user's
// entries are laid over those rows. With default keys "Ctrl+K" and a user entry of enabled false
// and empty keys, the row ends up disabled but still shows "Ctrl+K".
boost::json::object AppState::shortcuts() const
{
    boost::json::object table;
    if (const auto it = catalogue.find("shortcuts"); it != catalogue.end() && it->value().is_array()) {
        for (const auto& item : it->value().get_array()) {
            if (!item.is_object())
                continue;
            const auto& o = item.get_object();
            const auto id = o.find("id");
            if (id == o.end() || !id->value().is_string())
                continue;
            const boost::json::value defaults = o.contains("default_keys") ? o.at("default_keys") : nullptr;
            table[id->value().get_string()] = boost::json::object{
                {"enabled", true},
                {"keys", defaults},
                {"title", o.contains("title") ? o.at("title") : nullptr},
                {"group", o.contains("group") ? o.at("group") : nullptr},
                {"default_keys", defaults},
            };
        }
    }
    const auto chosen = pref(QString::fromUtf8("keyboard.shortcuts"));
    if (chosen && chosen->is_object()) {
        for (const auto& [id, entryValue] : chosen->get_object()) {
            if (!entryValue.is_object())
                continue;
            const auto& entry = entryValue.get_object();
            const boost::json::value entryKeys = entry.contains("keys") ? entry.at("keys") : nullptr;
            // An id the catalogue does not list gets a row here, with the id as title and the
            // user's keys as defaults. The row must exist before the next step, which needs an
            // object under that id.
            if (!table.contains(id)) {
                table[id] = boost::json::object{
                    {"title", boost::json::string(id)}, {"group", "app"}, {"default_keys", entryKeys}};
            }
            auto& row = table[id].as_object();
            const auto enabled = entry.find("enabled");
            // Absent or null means enabled; a value that is present but not a boolean, such as
            // "yes", means disabled.
            row["enabled"] = enabled == entry.end() || enabled->value().is_null()
                                 ? true
                                 : (enabled->value().is_bool() && enabled->value().get_bool());
            // Empty or non-text keys do not unbind a shortcut; they bring back its default.
            const bool keysGiven = entryKeys.is_string() && !entryKeys.get_string().empty();
            row["keys"] = keysGiven ? entryKeys : (row.contains("default_keys") ? row.at("default_keys") : nullptr);
        }
    }
    return table;
}

boost::json::array AppState::notificationChannels() const
{
    if (const auto it = catalogue.find("notification_channels");
        it != catalogue.end() && it->value().is_array() && !it->value().get_array().empty()) {
        boost::json::array channels;
        for (const auto& c : it->value().get_array())
            if (c.is_object())
                channels.push_back(c);
        // An array without a single object, such as [1, "x"], leaves channels empty and falls
        // through to the built-in list, as a missing catalogue does.
        if (!channels.empty())
            return channels;
    }
    auto channel = [](const char* id, const char* title, bool needsPhone) {
        return boost::json::object{{"id", id}, {"title", title}, {"needs_phone", needsPhone}};
    };
    return boost::json::array{channel("push", "Push", false), channel("email", "Email", false),
                              channel("whatsapp", "WhatsApp", true), channel("call", "Call", true)};
}

QSet<QString> AppState::hiddenFeatures() const
{
    QSet<QString> names;
    // A loaded account decides alone: if it has no list, nothing is hidden, even when the cache
    // names features. The cache serves only until the account is there.
    if (me) {
        if (const auto it = me->find("features_hidden"); it != me->end() && it->value().is_array())
            for (const auto& v : it->value().get_array())
                names.insert(JsonRead::asText(v));
    } else if (featuresHiddenCache) {
        for (const QString& n : *featuresHiddenCache)
            names.insert(n);
    }
    return names;
}

bool AppState::feature(const QString& name) const
{
    // With neither account nor cache it is unknown what is hidden, so every feature is off. Once
    // either exists, a name that is not listed counts as on.
    if (!me && !featuresHiddenCache)
        return false;
    return !hiddenFeatures().contains(name);
}

QCoro::Task<> AppState::loadMe()
{
    const quint64 generation = m_sessionGeneration;
    const auto reply = co_await guard(m_api->get(QString::fromUtf8("/api/me")));
    if (generation != m_sessionGeneration || !reply || !*reply || !(*reply)->is_object())
        co_return;
    me = (*reply)->get_object();
    notify(Topic::Me);
    QStringList hidden;
    if (const auto it = me->find("features_hidden"); it != me->end() && it->value().is_array())
        for (const auto& v : it->value().get_array())
            hidden << JsonRead::asText(v);
    // Stored even when the reply has no list, so an empty one replaces the old cache and features
    // hidden earlier do not stay hidden at the next start.
    featuresHiddenCache = hidden;
    m_services.preferences->setTextList(QString::fromUtf8("lumaq.featuresHidden"), hidden);
    if (const auto it = me->find("languages"); it != me->end() && it->value().is_array())
        m_services.preferences->setText(QString::fromUtf8("lumaq.languages"),
                                        JsonRead::toQString(JsonRead::serialize(it->value())));
    // Must come after me is set, because the sync gives up without an account.
    co_await syncTimeZone();
}

std::optional<QString> AppState::deviceTz() const
{
    return BrowserServices::deviceTimeZone();
}

QCoro::Task<> AppState::syncTimeZone()
{
    const auto device = deviceTz();
    if (!device || !me)
        co_return;
    const auto stored = me->find("tz");
    // A request goes out only when the zones differ; a stored zone that is missing or not text
    // counts as different.
    if (stored != me->end() && stored->value().is_string() &&
        JsonRead::toQString(stored->value().get_string()) == *device)
        co_return;
    const quint64 generation = m_sessionGeneration;
    try {
        boost::json::object body{{"tz", JsonRead::toJsonString(*device)}};
        const auto reply = co_await m_api->patch(QString::fromUtf8("/api/me/profile"), std::move(body));
        // The reply replaces the whole account, so it is taken only if the session is still the
        // one that asked.
        if (generation == m_sessionGeneration && reply && reply->is_object()) {
            me = reply->get_object();
            notify(Topic::Me);
        }
    } catch (...) {
        // The stored zone is only a hint for the back end; a failed sync changes nothing here.
    }
}

bool AppState::autoRead() const
{
    return boolOr(pref(QString::fromUtf8("voice.auto_read")), false);
}

bool AppState::dictationEnabled() const
{
    return boolOr(pref(QString::fromUtf8("general.dictation")), true);
}

bool AppState::avatarsEnabled() const
{
    return boolOr(pref(QString::fromUtf8("general.avatars")), true);
}

bool AppState::avatars3dEnabled() const
{
    // The three-dimensional persona is never drawn on this platform, whatever the setting says.
    return false;
}

QString AppState::voiceLanguage() const
{
    return textOr(pref(QString::fromUtf8("voice.language")), QString::fromUtf8("auto"));
}

QString AppState::voiceId() const
{
    return textOr(pref(QString::fromUtf8("voice.voice")), QString::fromUtf8("soleth"));
}

QCoro::Task<> AppState::toggleAutoRead()
{
    const bool next = !autoRead();
    // Speech stops before the save, so it falls silent at once instead of after the round trip,
    // and stays silent if the save fails.
    if (!next && m_services.speech)
        m_services.speech->stop();
    boost::json::object change{{"voice", boost::json::object{{"auto_read", next}}}};
    co_await savePrefs(std::move(change));
}
