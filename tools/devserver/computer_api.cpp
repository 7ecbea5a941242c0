// The agent's workspace computer, simulated: nothing a request sends is ever run, and no path
// from a request reaches the disk. The shell understands a handful of commands over the
// in-memory workspace (echo, pwd, ls, cat, wc -l, true, false, exit N, sleep N as a time-out);
// anything else is "command not found". Saved tools are scripted ("sum" adds "a" and "b",
// "echo" prints its arguments back); their scripts are text only.
#include "http_util.h"
#include "router.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

namespace devserver {

namespace {

// One cap serves two places: getCommands returns this many receipts when no "limit" is given, and
// runCommand trims the stored list to it. An asked limit may be larger.
constexpr std::size_t kMaxCommands = 100;

// A workspace path as stored: segments joined by "/", no empty, "." or ".." segment, not
// absolute, no backslash or NUL. Empty text is the top folder. None when refused.
std::optional<std::string> normalisedPath(const std::string& raw, bool allowTop)
{
    // Both characters are refused anywhere in the text, before the split. The loop below knows "/"
    // as its one separator, so "a\..\b" would otherwise pass as a single ordinary segment.
    if (raw.find('\\') != std::string::npos || raw.find('\0') != std::string::npos)
        return std::nullopt;
    // This needs its own check: the split gives a leading slash an empty first segment, which the
    // loop skips, so "/notes.md" would quietly become "notes.md".
    if (!raw.empty() && raw.front() == '/')
        return std::nullopt;
    std::string out;
    std::stringstream in(raw);
    std::string part;
    while (std::getline(in, part, '/')) {
        // Empty segments are dropped, not refused: "data//sales.csv" and "data/sales.csv/" both
        // become the key "data/sales.csv".
        if (part.empty())
            continue;
        // Dot segments are refused instead of resolved, so "data/../notes.md" gives none although
        // it would end inside the workspace.
        if (part == "." || part == "..")
            return std::nullopt;
        if (!out.empty())
            out += '/';
        out += part;
    }
    if (out.empty() && !allowTop)
        return std::nullopt;
    return out;
}

// The part after the last slash, or the whole path when there is none: "data/reports/summary.txt"
// gives "summary.txt".
std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Judged by the name alone, never by the content. The last extension counts and case matters:
// "a.txt.zip" is not text, while "PHOTO.PNG" and a name without a dot are.
bool isTextName(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return true;
    const std::string ext = name.substr(dot + 1);
    for (const char* binary : {"png", "jpg", "jpeg", "gif", "pdf", "zip", "xlsx", "bin"})
        if (ext == binary)
            return false;
    return true;
}

// Folders are not stored. One exists while some file path lies under it, so it vanishes with its
// last file; the top folder exists even when the workspace is empty.
bool hasFolder(const Account& a, const std::string& folder)
{
    if (folder.empty())
        return true;
    // The slash in the prefix keeps "data" from matching "database.csv". Keys are sorted, so those
    // sharing a prefix are neighbours and checking the first key not below the prefix is enough.
    const std::string prefix = folder + "/";
    auto it = a.workspace.lower_bound(prefix);
    return it != a.workspace.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// The items right under `folder`: folders first, then files, each by name.
json::array listing(const Account& a, const std::string& folder)
{
    // The top folder needs an empty prefix, which every path matches. A bare "/" would match none,
    // because stored paths never start with a slash.
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    std::set<std::string> folders;
    json::array files;
    for (const auto& [path, content] : a.workspace) {
        if (path.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = path.substr(prefix.size());
        const auto slash = rest.find('/');
        // A slash in the rest means the file lies deeper, so just the first segment is noted. For
        // folder "data", "data/reports/summary.txt" leaves "reports/summary.txt" and adds
        // "reports"; the set merges repeats and sorts the names.
        if (slash != std::string::npos) {
            folders.insert(rest.substr(0, slash));
            continue;
        }
        // No sorting is needed for files: the workspace is walked in key order and all paths kept
        // here share the prefix.
        files.push_back(json::object{{"name", rest},
                                     {"path", path},
                                     {"dir", false},
                                     {"text", isTextName(rest)},
                                     {"size", std::int64_t(content.size())}});
    }
    json::array items;
    for (const auto& name : folders)
        items.push_back(
            json::object{{"name", name}, {"path", prefix + name}, {"dir", true}, {"text", false}, {"size", 0}});
    for (auto& file : files)
        items.push_back(std::move(file));
    return items;
}

// ---- the simulated shell

struct Outcome {
    // The defaults describe a quiet success, so code that fills an Outcome sets just what differs.
    // runCommand reports all the fields; runTool leaves out the time-out flag.
    int exitCode = 0;
    bool timedOut = false;
    std::int64_t durationMs = 4;
    std::string out, err;
};

// Splits on white space alone. Quotes have no meaning, so echo "a  b" yields the words "a and b"
// with the quote marks kept and the double space lost.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string word;
    while (in >> word)
        out.push_back(word);
    return out;
}

// Works out the result from the account without changing it; storing the receipt is left to
// runCommand. It reads the workspace directly, so the caller must hold app.mu.
Outcome simulate(const Account& a, const std::string& line)
{
    Outcome o;
    const auto w = words(line);
    // runCommand refuses an empty command, but one made of spaces gets here with no words. It ends
    // as a success without output, and w[0] below can rely on at least one word.
    if (w.empty())
        return o;
    // Pipes, redirections and substitutions are not simulated: they are "not found" like any
    // other program this workspace does not know.
    const std::string& cmd = w[0];
    // Turns word i into the path of an existing file. On failure it has already set the exit code
    // and error text, so the caller just skips its work; on success the path is a workspace key
    // and at() cannot throw.
    auto fileArg = [&](size_t i) -> std::optional<std::string> {
        if (w.size() <= i) {
            o.exitCode = 1;
            o.err = cmd + ": missing operand\n";
            return std::nullopt;
        }
        auto path = normalisedPath(w[i], false);
        // A refused path and an absent file get the same message. So does a folder, since the keys
        // are files: "cat data" fails here.
        if (!path || !a.workspace.count(*path)) {
            o.exitCode = 1;
            o.err = cmd + ": " + w[i] + ": No such file or directory\n";
            return std::nullopt;
        }
        return path;
    };
    if (cmd == "echo") {
        // Operators are ordinary words to echo: "echo a > b" prints "a > b" and writes no file.
        for (size_t i = 1; i < w.size(); ++i)
            o.out += (i > 1 ? " " : "") + w[i];
        o.out += "\n";
    } else if (cmd == "pwd") {
        o.out = "/workspace\n";
    } else if (cmd == "true") {
    } else if (cmd == "false") {
        o.exitCode = 1;
    } else if (cmd == "exit") {
        // The mask keeps the code within 0 to 255, as a shell does: "exit 256" gives 0 and "exit
        // -1" gives 255. Text that is no number counts as 0.
        o.exitCode = w.size() > 1 ? std::atoi(w[1].c_str()) & 0xff : 0;
    } else if (cmd == "sleep") {
        // Every sleep outlasts the 60-second limit here; nothing waits.
        o.exitCode = 124;
        o.timedOut = true;
        o.durationMs = 60000;
    } else if (cmd == "ls") {
        // Without an argument the top folder is listed. Options are not known, so "ls -l" looks
        // for a folder named "-l", and "ls notes.md" fails because a file is not a folder.
        const auto folder = normalisedPath(w.size() > 1 ? w[1] : std::string(), true);
        if (!folder || !hasFolder(a, *folder)) {
            o.exitCode = 2;
            o.err = "ls: cannot access '" + (w.size() > 1 ? w[1] : std::string()) + "': No such file or directory\n";
        } else {
            for (const auto& item : listing(a, *folder))
                o.out += std::string(item.as_object().at("name").as_string()) + "\n";
        }
    } else if (cmd == "cat") {
        if (auto path = fileArg(1))
            o.out = a.workspace.at(*path);
    } else if (cmd == "wc" && w.size() > 1 && w[1] == "-l") {
        // The file is word 2 because "-l" takes word 1. Newline characters are counted, so a last
        // line without one is left out: "a\nb" gives 1. Without "-l", wc ends in the "not found"
        // branch.
        if (auto path = fileArg(2)) {
            const std::string& content = a.workspace.at(*path);
            o.out = std::to_string(std::count(content.begin(), content.end(), '\n')) + " " + w[2] + "\n";
        }
    } else {
        o.exitCode = 127;
        o.err = "sh: 1: " + cmd + ": not found\n";
    }
    return o;
}

// ---- endpoints

void getComputer(Ctx& c)
{
    // The lock comes before the account lookup and is held through the reply, since the pointer
    // leads into state shared between requests. The other endpoints here keep the same order.
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // A record stored through setComputer replaces the whole reply, whatever its shape. Null, the
    // seeded value, means the reply is built from the account's own fields.
    if (!a->computerRecord.is_null())
        return replyJson(c.res, 200, a->computerRecord);
    replyJson(c.res, 200,
              json::object{{"enabled", a->computerEnabled},
                           {"files", std::int64_t(a->workspace.size())},
                           {"isolated", a->computerIsolated}});
}

void getCommands(Ctx& c)
{
    std::size_t limit = kMaxCommands;
    if (c.req.has_param("limit")) {
        // Text that is no number reads as 0 and so gets the 422 along with 0 and negative values;
        // "5x" counts as 5.
        const int asked = std::atoi(c.req.get_param_value("limit").c_str());
        if (asked < 1)
            return replyDetail(c.res, 422, "\"limit\" must be a whole number of 1 or more");
        limit = std::size_t(asked);
    }
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::array out;
    // runCommand puts new receipts at the front, so stopping at the limit keeps the latest ones.
    for (const auto& receipt : a->commands) {
        if (out.size() >= limit)
            break;
        out.push_back(receipt);
    }
    replyJson(c.res, 200, out);
}

void runCommand(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto* command = body->if_contains("command");
    if (!command || !command->is_string() || command->get_string().empty())
        return replyDetail(c.res, 422, "\"command\" must be a text");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // A refusal here comes before the simulation, so it leaves no receipt in the list.
    if (!a->computerEnabled)
        return replyDetail(c.res, 403, "The computer is turned off on this server");
    const std::string line(command->get_string());
    // A failing command is still a successful request: "false" answers 200 with "exit_code" 1 in
    // the receipt.
    const Outcome o = simulate(*a, line);
    json::object receipt{{"command", line},
                         {"source", "user"},
                         {"exit_code", o.exitCode},
                         {"timed_out", o.timedOut},
                         {"duration_ms", o.durationMs},
                         {"started_at", c.app.nowIso()},
                         {"stdout", o.out},
                         {"stderr", o.err}};
    // Inserting at the front keeps the newest-first order that getCommands relies on, and makes
    // the resize below drop the oldest receipt.
    a->commands.insert(a->commands.begin(), receipt);
    if (a->commands.size() > kMaxCommands)
        a->commands.resize(kMaxCommands);
    replyJson(c.res, 200, receipt);
}

// The "path" query as a workspace path; none (with a 400 reply set) when refused.
std::optional<std::string> queryPath(Ctx& c, bool allowTop)
{
    // An empty path passes for listFiles, which allows the top folder, and is a 400 for getFile
    // and deleteFile.
    auto path = normalisedPath(c.req.get_param_value("path"), allowTop);
    if (!path)
        replyDetail(c.res, 400, "Invalid path");
    return path;
}

void listFiles(Ctx& c)
{
    const auto folder = queryPath(c, true);
    if (!folder)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // An unknown folder gives an empty list with 200, not a 404, because hasFolder is not asked
    // here.
    replyJson(c.res, 200, json::object{{"items", listing(*a, *folder)}});
}

void getFile(Ctx& c)
{
    const auto path = queryPath(c, false);
    if (!path)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // The lookup is by exact key, so the path of a folder gives the 404 too.
    const auto it = a->workspace.find(*path);
    if (it == a->workspace.end())
        return replyDetail(c.res, 404, "No such file");
    replyJson(c.res, 200, json::object{{"path", *path}, {"content", it->second}});
}

void putFile(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto* content = body->if_contains("content");
    if (!content || !content->is_string())
        return replyDetail(c.res, 422, "\"content\" must be a text");
    const auto path = normalisedPath(textField(*body, "path"), false);
    if (!path)
        return replyDetail(c.res, 400, "Invalid path");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // While "data/sales.csv" exists, writing a file named "data" is refused; otherwise one name
    // would stand for both a file and a folder.
    if (hasFolder(*a, *path))
        return replyDetail(c.res, 409, "A folder has that name");
    // Creates the file or overwrites it. Parent folders need no step of their own, as they follow
    // from the path.
    a->workspace[*path] = std::string(content->get_string());
    replyJson(c.res, 200, json::object{});
}

void deleteFile(Ctx& c)
{
    const auto path = queryPath(c, false);
    if (!path)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    // One call serves files and folders: first the exact key goes, then everything below it. The
    // flag records whether either step found something, and the 404 depends on it.
    bool removed = a->workspace.erase(*path) > 0;
    const std::string prefix = *path + "/";
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns. It may
    // stop at the first key without the prefix, since matching keys are neighbours.
    for (auto it = a->workspace.lower_bound(prefix);
         it != a->workspace.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        it = a->workspace.erase(it);
        removed = true;
    }
    if (!removed)
        return replyDetail(c.res, 404, "No such file");
    replyJson(c.res, 200, json::object{});
}

void exportFile(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto path = normalisedPath(textField(*body, "path"), false);
    if (!path)
        return replyDetail(c.res, 400, "Invalid path");
    // The key must be present even when there is no chat: null is accepted, leaving it out is a
    // 422.
    const auto* thread = body->if_contains("thread_id");
    if (!thread || !(thread->is_null() || thread->is_string()))
        return replyDetail(c.res, 422, "\"thread_id\" must be a text or null");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    if (!a->workspace.count(*path))
        return replyDetail(c.res, 404, "No such file");
    // The chat is looked up under the signed-in user's id, and after the file, so when both are
    // unknown the reply is "No such file".
    if (thread->is_string() && !c.app.threadFor(a->userId, std::string(thread->get_string())))
        return replyDetail(c.res, 404, "Unknown chat");
    replyJson(c.res, 200, json::object{{"name", baseName(*path)}});
}

// Returns the first tool with that name, skipping entries that are not objects, which setComputer
// can store. The pointer leads into a.tools: use it under the lock and not after the array has
// changed.
json::object* findTool(Account& a, const std::string& name)
{
    for (auto& tool : a.tools)
        if (tool.is_object() && textField(tool.get_object(), "name") == name)
            return &tool.get_object();
    return nullptr;
}

void listTools(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::array out;
    for (const auto& tool : a->tools) {
        if (!tool.is_object()) {
            out.push_back(tool);  // stored as given by a test
            continue;
        }
        // A copy, so the two erasures shorten the reply and leave the stored tool whole. showTool
        // serves the fields removed here.
        json::object listed = tool.get_object();
        listed.erase("entry");
        listed.erase("script");
        out.push_back(std::move(listed));
    }
    replyJson(c.res, 200, out);
}

void showTool(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* tool = findTool(*a, c.params.at(0));
    if (!tool)
        return replyDetail(c.res, 404, "Not found");
    replyJson(c.res, 200, json::object{{"entry", textField(*tool, "entry")}, {"script", textField(*tool, "script")}});
}

// Accepts a JSON number or a text that is a number to its very end: "1.5" gives 1.5, while "1.5kg"
// gives none because strtod stops at the "k".
std::optional<double> number(const json::object& args, const char* key)
{
    const auto* v = args.if_contains(key);
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return v->to_number<double>();
    if (v->is_string()) {
        const std::string text(v->get_string());
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        // The empty text needs its own test: strtod reads nothing from it, yet the end pointer
        // then stands on the closing NUL as if all had been read.
        if (!text.empty() && end && *end == '\0')
            return d;
    }
    return std::nullopt;
}

// The default stream format keeps six significant digits and no trailing zeros: 5.0 prints as "5"
// and 1234567 as "1.23457e+06".
std::string numberText(double d)
{
    std::ostringstream out;
    out << d;
    return out.str();
}

void runTool(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    // Any JSON value will do, null included; just its absence is refused. What the value must look
    // like is decided per tool below.
    const auto* args = body->if_contains("args");
    if (!args)
        return replyDetail(c.res, 422, "\"args\" is missing");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object* tool = findTool(*a, c.params.at(0));
    if (!tool)
        return replyDetail(c.res, 404, "Not found");
    Outcome o;
    o.durationMs = 12;
    // The behaviour hangs on the name in the path, not on the stored script. The lookup above
    // still comes first, so a deleted "sum" gives 404.
    if (c.params.at(0) == "sum") {
        // Arguments that are not an object count as two missing numbers and fail with exit code 1.
        // With "a" 2 and "b" "3.5" the output is "5.5".
        const auto x = args->is_object() ? number(args->get_object(), "a") : std::nullopt;
        const auto y = args->is_object() ? number(args->get_object(), "b") : std::nullopt;
        if (x && y) {
            o.out = numberText(*x + *y) + "\n";
        } else {
            o.exitCode = 1;
            o.err = "a and b must be numbers\n";
        }
    } else {
        o.out = json::serialize(*args) + "\n";
    }
    // A count that is missing or not a whole number starts from 0; the seeded "sum" goes from 3 to
    // 4. Failed runs are counted as well, and no receipt joins the command list.
    const auto* uses = tool->if_contains("uses");
    (*tool)["uses"] = (uses && uses->is_int64() ? uses->get_int64() : 0) + 1;
    (*tool)["last_run_at"] = c.app.nowIso();
    (*tool)["last_exit_code"] = o.exitCode;
    replyJson(
        c.res, 200,
        json::object{{"exit_code", o.exitCode}, {"duration_ms", o.durationMs}, {"stdout", o.out}, {"stderr", o.err}});
}

void deleteTool(Ctx& c)
{
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    for (auto it = a->tools.begin(); it != a->tools.end(); ++it)
        if (it->is_object() && textField(it->get_object(), "name") == c.params.at(0)) {
            // The erasure invalidates the loop's iterator, so the handler must leave at once. If a
            // name occurs twice, the later entry stays.
            a->tools.erase(it);
            return replyJson(c.res, 200, json::object{});
        }
    replyDetail(c.res, 404, "Not found");
}

// POST /__dev/computer {identifier?, enabled?, isolated?, record?, commands?, files?, tools?}:
// replaces the parts given. "files" is an object of path -> content (a path that would be refused
// by the endpoints gives 400); "commands" and "tools" are stored as given.
void setComputer(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 400);
    if (!body)
        return;
    std::lock_guard lock(c.app.mu);
    Account* a = targetAccount(c, *body);
    if (!a)
        return;
    if (const auto* v = body->if_contains("files")) {
        if (!v->is_object())
            return replyDetail(c.res, 400, "\"files\" must be an object");
        // Filled aside and moved in after every entry has passed, so a bad one leaves the old
        // workspace untouched. The new set replaces the old one entirely: an empty object clears
        // it.
        std::map<std::string, std::string> files;
        for (const auto& [key, content] : v->get_object()) {
            const auto path = normalisedPath(std::string(key), false);
            if (!path || !content.is_string())
                return replyDetail(c.res, 400, "Bad file " + std::string(key));
            files[*path] = std::string(content.get_string());
        }
        a->workspace = std::move(files);
    }
    // From here on a part of the wrong type is skipped and the old value stays, unlike "files",
    // which answers 400.
    if (const auto* v = body->if_contains("enabled"); v && v->is_bool())
        a->computerEnabled = v->get_bool();
    if (const auto* v = body->if_contains("isolated"); v && v->is_bool())
        a->computerIsolated = v->get_bool();
    // Any value is taken, and sending null brings back the reply getComputer builds itself.
    if (const auto* v = body->if_contains("record"))
        a->computerRecord = *v;
    // Neither the length nor the entries are checked, so code reading these lists must cope with
    // entries that are not objects. A list over 100 is trimmed at the next run.
    if (const auto* v = body->if_contains("commands"); v && v->is_array())
        a->commands = v->get_array();
    if (const auto* v = body->if_contains("tools"); v && v->is_array())
        a->tools = v->get_array();
    replyJson(c.res, 200, json::object{{"ok", true}});
}

}  // namespace

// Sets every computer field by assignment, so calling it on a used account also discards earlier
// changes. Times are taken relative to the app's clock.
void seedComputer(Account& a, const App& app)
{
    using std::chrono::minutes;
    a.computerEnabled = true;
    a.computerIsolated = true;
    a.computerRecord = nullptr;
    // The files cover the cases the endpoints tell apart: top level, a folder, a folder within a
    // folder, and a name that does not count as text.
    a.workspace = {
        {"notes.md", "# Notes\n\nRent is due on the 5th.\n"},
        {"data/sales.csv", "month,amount\nJan,1200\nFeb,1350\nMar,990\n"},
        {"data/reports/summary.txt", "Sales rose 12% over the quarter.\n"},
        {"scripts/sum.py", "import sys\nprint(sum(float(a) for a in sys.argv[1:]))\n"},
        {"chart.png", std::string("\x89PNG\r\n\x1a\n", 8)},
    };
    // Listed newest first, 30 minutes ago before 90, to match the order runCommand keeps.
    a.commands = json::array{
        json::object{{"command", "python3 scripts/sum.py 1200 1350 990"},
                     {"source", "agent"},
                     {"exit_code", 0},
                     {"timed_out", false},
                     {"duration_ms", 48},
                     {"started_at", app.isoFromNow(minutes(-30))},
                     {"stdout", "3540.0\n"},
                     {"stderr", ""}},
        json::object{{"command", "cat data/missing.csv"},
                     {"source", "user"},
                     {"exit_code", 1},
                     {"timed_out", false},
                     {"duration_ms", 3},
                     {"started_at", app.isoFromNow(minutes(-90))},
                     {"stdout", ""},
                     {"stderr", "cat: data/missing.csv: No such file or directory\n"}},
    };
    // The name "sum" must stay as it is for runTool to add numbers. "echo" starts without
    // "last_run_at" and "last_exit_code", showing a tool never run; its first run adds both.
    a.tools = json::array{
        json::object{
            {"name", "sum"},
            {"description", "Adds two numbers"},
            {"language", "python"},
            {"uses", 3},
            {"last_run_at", app.isoFromNow(minutes(-45))},
            {"last_exit_code", 0},
            {"args", json::object{{"a", "first number"}, {"b", "second number"}}},
            {"entry", "main.py"},
            {"script", "import json, sys\nargs = json.load(sys.stdin)\nprint(float(args['a']) + float(args['b']))\n"}},
        json::object{{"name", "echo"},
                     {"description", "Prints its arguments back"},
                     {"language", "bash"},
                     {"uses", 0},
                     {"entry", "run.sh"},
                     {"script", "#!/bin/sh\ncat\n"}},
    };
}

// The "{}" part of a pattern reaches the handler as c.params.at(0), which the tool endpoints read
// as the tool's name.
void addComputerRoutes(Router& r)
{
    r.add("GET", "/api/computer", getComputer);
    r.add("GET", "/api/computer/commands", getCommands);
    r.add("POST", "/api/computer/run", runCommand);
    r.add("GET", "/api/computer/files", listFiles);
    r.add("GET", "/api/computer/file", getFile);
    r.add("PUT", "/api/computer/file", putFile);
    r.add("DELETE", "/api/computer/file", deleteFile);
    r.add("POST", "/api/computer/export", exportFile);
    r.add("GET", "/api/computer/tools", listTools);
    r.add("GET", "/api/computer/tools/{}", showTool);
    r.add("POST", "/api/computer/tools/{}/run", runTool);
    r.add("DELETE", "/api/computer/tools/{}", deleteTool);
}

void addComputerDevRoutes(Router& dev)
{
    dev.add("POST", "/__dev/computer", setComputer);
}

}  // namespace devserver
