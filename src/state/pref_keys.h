#pragma once
// The server settings the client reads and writes, each declared once: its dotted key in the
// settings document ("section.key") and the value that stands while the key is absent or holds
// another type. Views read and save them through AppState and never spell a key themselves.
//
// Usage:
//   const bool on = state.prefValue(Prefs::dictation);
//   const bool taken = co_await state.savePref(Prefs::dictation, false);   // false: refused, nothing changed
//   // a new setting: one line below, then SettingsRows::toggle(state, Prefs::newKey, ...)
//
// The appearance, accent and contrast fall back on the locally cached theme, not on a constant:
// read them with AppState::appearance(), accent() and contrast(); their keys are here for saving.

#include <QString>
#include <QStringList>
#include <boost/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

template <typename T>
struct PrefKey {
    const char* key;  // "section.key" (more dots reach deeper)
    T fallback;
};

namespace Prefs {
inline const PrefKey<QString> appearance{"general.appearance", QStringLiteral("system")};
inline const PrefKey<QString> accent{"general.accent", QStringLiteral("default")};
inline const PrefKey<QString> contrast{"general.contrast", QStringLiteral("system")};
inline const PrefKey<QString> language{"general.language", QStringLiteral("en")};
inline const PrefKey<bool> dictation{"general.dictation", true};
inline const PrefKey<bool> avatars{"general.avatars", true};
inline const PrefKey<bool> autoRead{"voice.auto_read", false};
inline const PrefKey<QString> voiceLanguage{"voice.language", QStringLiteral("auto")};
inline const PrefKey<QString> voiceId{"voice.voice", QStringLiteral("soleth")};
inline const PrefKey<QString> voiceModel{"voice.model", QStringLiteral("standard")};
inline const PrefKey<bool> avatars3d{"general.avatars_3d", true};
inline const PrefKey<QString> proactivity{"notifications.proactivity", QStringLiteral("normal")};
inline const PrefKey<bool> whatsappChat{"notifications.whatsapp_chat", true};
inline const PrefKey<QString> style{"personalization.style", QStringLiteral("default")};
inline const PrefKey<QString> warmth{"personalization.warmth", QStringLiteral("default")};
inline const PrefKey<QString> enthusiasm{"personalization.enthusiasm", QStringLiteral("default")};
inline const PrefKey<QString> headersLists{"personalization.headers_lists", QStringLiteral("default")};
inline const PrefKey<QString> emoji{"personalization.emoji", QStringLiteral("default")};
inline const PrefKey<bool> fastAnswers{"personalization.fast_answers", true};
inline const PrefKey<bool> useMemory{"personalization.memory", true};
inline const PrefKey<bool> chatHistory{"personalization.chat_history", true};
inline const PrefKey<bool> improveModel{"data_controls.improve_model", true};
inline const PrefKey<QString> permissionMode{"plugins.permission_mode", QStringLiteral("allow_low_risk")};
}  // namespace Prefs

// Converting between a setting's JSON and its C++ type. A value of another type reads as none,
// so the key's fallback stands.
namespace PrefValue {
inline std::optional<bool> read(const boost::json::value& v, const bool*)
{
    return v.is_bool() ? std::optional<bool>(v.get_bool()) : std::nullopt;
}
inline std::optional<QString> read(const boost::json::value& v, const QString*)
{
    if (!v.is_string())
        return std::nullopt;
    const auto& s = v.get_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline std::optional<qint64> read(const boost::json::value& v, const qint64*)
{
    if (v.is_int64())
        return v.get_int64();
    if (v.is_uint64() && v.get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(v.get_uint64());
    if (v.is_double() && std::isfinite(v.get_double()) && v.get_double() == std::trunc(v.get_double()) &&
        std::abs(v.get_double()) < 9e15)
        return qint64(v.get_double());
    return std::nullopt;
}
inline std::optional<double> read(const boost::json::value& v, const double*)
{
    if (v.is_double())
        return v.get_double();
    if (v.is_int64())
        return double(v.get_int64());
    if (v.is_uint64())
        return double(v.get_uint64());
    return std::nullopt;
}

inline boost::json::value write(bool v)
{
    return v;
}
inline boost::json::value write(const QString& v)
{
    const QByteArray utf8 = v.toUtf8();
    return boost::json::string(utf8.constData(), size_t(utf8.size()));
}
inline boost::json::value write(qint64 v)
{
    return v;
}
inline boost::json::value write(double v)
{
    return v;
}

// The nested partial map that changes one dotted key: "a.b.c" and v give {"a": {"b": {"c": v}}}.
inline boost::json::object partial(const char* dottedKey, boost::json::value v)
{
    const QStringList parts = QString::fromUtf8(dottedKey).split(u'.');
    boost::json::value inner = std::move(v);
    for (qsizetype i = parts.size() - 1; i >= 1; --i) {
        boost::json::object level;
        level[parts.at(i).toStdString()] = std::move(inner);
        inner = std::move(level);
    }
    boost::json::object top;
    top[parts.constFirst().toStdString()] = std::move(inner);
    return top;
}
}  // namespace PrefValue
