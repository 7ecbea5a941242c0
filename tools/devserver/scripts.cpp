/*
 * Turns a folder of JSON files into shared, read-only scripts and picks one of them for a sent
 * text. Loading reads each file, checks its name and events, and files it by name; a failure in
 * one file is caught there and does not touch the others. Lookups by name or by keyword then hand
 * out shared pointers, so a run keeps its script even if the set is loaded again. Loading has to
 * come before any lookup, because it is what guarantees that a "default" script exists.
 */
#include "scripts.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace devserver {

namespace json = boost::json;

namespace {

std::shared_ptr<const Script> fallbackDefault()
{
    auto s = std::make_shared<Script>();
    s->name = "default";
    s->events.push_back({"token", json::object{{"content", "Hello from the development back end."}}, 0, {}, {}});
    return s;
}

}  // namespace

bool validScriptName(const std::string& name)
{
    // Only lower-case ASCII letters, digits, "_" and "-" pass, so a name can hold neither a dot
    // nor a path separator.
    if (name.empty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

std::vector<ScriptEvent> parseScriptEvents(const json::value& events)
{
    if (!events.is_array())
        throw std::runtime_error("\"events\" must be a list");
    std::vector<ScriptEvent> out;
    for (const auto& item : events.get_array()) {
        if (!item.is_object())
            throw std::runtime_error("every event must be an object");
        const auto& o = item.get_object();
        ScriptEvent ev;
        if (const auto* hold = o.if_contains("hold"); hold && !hold->is_null()) {
            if (!hold->is_string() || hold->get_string().empty())
                throw std::runtime_error("\"hold\" must be a gate name");
            ev.hold = std::string(hold->get_string());
        }
        const auto* type = o.if_contains("event");
        // The event name may be left out only when a gate is given and the "event" key is absent
        // altogether; an "event" that is null or empty is refused even beside a hold.
        if ((!type || !type->is_string() || type->get_string().empty()) && !(ev.hold.size() && !type))
            throw std::runtime_error("every event needs an \"event\" name");
        if (type)
            ev.type = std::string(type->get_string());
        if (const auto* data = o.if_contains("data"); data && !data->is_null()) {
            if (!data->is_object())
                throw std::runtime_error("\"data\" of " + ev.type + " must be an object");
            ev.data = data->get_object();
        }
        // Null counts as no delay. Negative values become 0 and fractions are cut off, so -5 gives
        // 0 and 12.7 gives 12.
        if (const auto* delay = o.if_contains("delay_ms"); delay && !delay->is_null()) {
            if (delay->is_int64())
                ev.delayMs = int(std::max<int64_t>(0, delay->get_int64()));
            else if (delay->is_uint64())
                ev.delayMs = int(std::min<uint64_t>(delay->get_uint64(), 600'000));
            else if (delay->is_double())
                ev.delayMs = int(std::max(0.0, delay->get_double()));
            else
                throw std::runtime_error("\"delay_ms\" must be a number");
        }
        // A value that is not a string is ignored, and the event is then emitted after either
        // decision.
        if (const auto* only = o.if_contains("if_decision"); only && only->is_string())
            ev.onlyIf = std::string(only->get_string());
        out.push_back(std::move(ev));
    }
    return out;
}

void ScriptSet::load(const std::filesystem::path& dir)
{
    m_scripts.clear();
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing, and only the built-in default remains.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const auto& path = entry.path();
        if (path.extension() != ".json" || !entry.is_regular_file())
            continue;
        try {
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const json::value doc = json::parse(text.str());
            if (!doc.is_object())
                throw std::runtime_error("not a JSON object");
            const auto& o = doc.get_object();
            auto script = std::make_shared<Script>();
            script->name = path.stem().string();
            // A "name" in the file takes precedence over the file name; whichever is used must
            // pass the check below.
            if (const auto* name = o.if_contains("name"); name && name->is_string())
                script->name = std::string(name->get_string());
            if (!validScriptName(script->name))
                throw std::runtime_error("bad script name");
            if (const auto* kws = o.if_contains("keywords"); kws && kws->is_array())
                for (const auto& k : kws->get_array())
                    if (k.is_string() && !k.get_string().empty())
                        script->keywords.push_back(lower(std::string(k.get_string())));
            const auto* events = o.if_contains("events");
            // A file without "events" passes null on, which the parser refuses, so it is reported
            // and skipped like any malformed one.
            script->events = parseScriptEvents(events ? *events : json::value());
            // Reached only after every check has passed, so a half-read script is never filed. Of
            // two files with the same name the one read last stays.
            m_scripts[script->name] = std::move(script);
        } catch (const std::exception& e) {
            std::cerr << "orivel-devserver: skipping script " << path.filename().string() << ": " << e.what() << '\n';
        }
    }
    // Lets forInput always find a script after loading, whatever the folder holds.
    if (!m_scripts.count("default"))
        m_scripts["default"] = fallbackDefault();
}

std::shared_ptr<const Script> ScriptSet::byName(const std::string& name) const
{
    const auto it = m_scripts.find(name);
    return it == m_scripts.end() ? nullptr : it->second;
}

std::shared_ptr<const Script> ScriptSet::forInput(const std::string& input) const
{
    const std::string text = lower(input);
    for (const auto& [name, script] : m_scripts)
        for (const auto& k : script->keywords)
            if (text.find(k) != std::string::npos)
                return script;
    return byName("default");
}

}  // namespace devserver
