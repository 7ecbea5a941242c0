// Agent runs are scripts: JSON files of timed events, picked by a keyword of the sent text.
#pragma once

#include <boost/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace devserver {

struct ScriptEvent {
    std::string type;
    boost::json::object data;
    int delayMs = 0;
    std::string onlyIf;  // "approve" or "reject": emitted only after that decision; empty: always
    std::string hold;    // non-empty: the run waits here until POST /__dev/release names this gate
};

struct Script {
    std::string name;
    std::vector<std::string> keywords;  // lower case
    std::vector<ScriptEvent> events;
    // The server announces the run with its own "metadata" event first; a script that plays a
    // back end which names its run later (or only in its "result") turns that off.
    bool metadata = true;
};

// A script name is also a file name, so it is held to a safe alphabet.
bool validScriptName(const std::string& name);

// Reads a list of {"event","data"?,"delay_ms"?,"if_decision"?,"hold"?} objects ("event" may be
// left out of a hold); throws std::runtime_error
// with a readable message when the list is malformed.
std::vector<ScriptEvent> parseScriptEvents(const boost::json::value& events);

class ScriptSet {
public:
    // Loads every *.json of the folder; a malformed file is reported on stderr and skipped.
    void load(const std::filesystem::path& dir);

    std::shared_ptr<const Script> byName(const std::string& name) const;
    // The first script (in name order) one of whose keywords occurs in the input, else "default".
    std::shared_ptr<const Script> forInput(const std::string& input) const;

private:
    std::map<std::string, std::shared_ptr<const Script>> m_scripts;
};

}  // namespace devserver
