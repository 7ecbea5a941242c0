// What every account starts with: the settings document and its catalogue, the notification feed,
// the reminders, and empty phone, mail and announcement records. Used at start, by /__dev/reset and
// for accounts created by sign-up.
#include "app.h"
#include "router.h"

namespace devserver {

namespace {

// Builds the "settings" half of the document that seedAccount stores in settingsDoc. Some values
// point into seededCatalogue(): the voice "soleth" is the id of an entry in "voices", and the
// general language "en" is a key of "languages". Renaming either there without changing it here
// would leave a new account with a choice that the catalogue doesn't list.
json::object seededSettings()
{
    // The voice language "auto" is not a key of the catalogue's "languages", so code that looks up
    // a label for it has to treat it as a case of its own. "shortcuts" starts as an empty object,
    // while the key combinations themselves stand in the catalogue as "default_keys".
    return json::object{
        {"general", json::object{{"appearance", "system"},
                                 {"accent", "default"},
                                 {"contrast", "system"},
                                 {"language", "en"},
                                 {"dictation", true},
                                 {"avatars", true}}},
        {"voice", json::object{{"auto_read", false}, {"language", "auto"}, {"voice", "soleth"}}},
        {"keyboard", json::object{{"shortcuts", json::object{}}}},
        {"data_controls", json::object{{"location", json::object{{"enabled", false}}}}},
    };
}

// Makes the id, title and description entry shared by the notification topics, the proactivity
// levels and the permission modes, so those three lists can be read in the same way.
json::object option(const char* id, const char* title, const char* description)
{
    return json::object{{"id", id}, {"title", title}, {"description", description}};
}

// Builds the choices that go beside the settings in settingsDoc. The local helpers fix the key
// names of each kind of entry, so a new voice, channel or shortcut can't differ in shape from its
// neighbours.
json::object seededCatalogue()
{
    auto voice = [](const char* id, const char* name, const char* tagline) {
        return json::object{{"id", id}, {"name", name}, {"tagline", tagline}};
    };
    // needsPhone is true for "whatsapp" and "call" and false for "push" and "email". seedAccount
    // resets the phone record, so a fresh account starts with two channels that ask for a number
    // it hasn't given.
    auto channel = [](const char* id, const char* title, bool needsPhone) {
        return json::object{{"id", id}, {"title", title}, {"needs_phone", needsPhone}};
    };
    // keys is one string with the parts joined by "+", the modifiers first and the key last, as in
    // "Meta+Shift+D". The last part may be punctuation, as in "Meta+," and "Meta+/".
    auto shortcut = [](const char* id, const char* title, const char* group, const char* keys) {
        return json::object{{"id", id}, {"title", title}, {"group", group}, {"default_keys", keys}};
    };
    // "languages" is an object that maps a code to its label, whereas the other members are arrays
    // whose entries carry an "id". A reader can't walk them all with the same loop.
    return json::object{
        {"languages",
         json::object{{"en", "English"}, {"hi", "Hindi"}, {"de", "German"}, {"es", "Spanish"}, {"fr", "French"}}},
        {"voices", json::array{voice("soleth", "Soleth", "Calm and clear"), voice("marin", "Marin", "Bright and quick"),
                               voice("oakley", "Oakley", "Warm and low")}},
        {"notification_topics", json::array{option("reminders", "Reminders", "When a reminder is due"),
                                            option("tasks", "Tasks", "When a background task finishes or needs you"),
                                            option("digest", "Daily digest", "A short summary every morning")}},
        {"proactivity_levels", json::array{option("quiet", "Quiet", "Only what you asked for"),
                                           option("normal", "Normal", "Occasional suggestions"),
                                           option("eager", "Eager", "Ideas whenever something looks useful")}},
        {"notification_channels", json::array{channel("push", "Push", false), channel("email", "Email", false),
                                              channel("whatsapp", "WhatsApp", true), channel("call", "Call", true)}},
        {"permission_modes",
         json::array{option("ask_always", "Always ask", "Ask before every action in an app"),
                     option("allow_low_risk", "Allow low-risk actions", "Ask only before actions that change things"),
                     option("allow_all", "Allow everything", "Never ask")}},
        {"shortcuts", json::array{shortcut("send", "Send message", "composer", "Enter"),
                                  shortcut("send_background", "Send in the background", "composer", "Meta+Enter"),
                                  shortcut("attach", "Attach a file", "composer", "Meta+U"),
                                  shortcut("dictation", "Dictate", "composer", "Meta+Shift+D"),
                                  shortcut("new_chat", "New chat", "app", "Meta+Shift+O"),
                                  shortcut("settings", "Open settings", "app", "Meta+,"),
                                  shortcut("search", "Search chats", "app", "Meta+K"),
                                  shortcut("thinking", "Switch deep thinking", "app", "Meta+Shift+T"),
                                  shortcut("voice", "Switch read-aloud", "app", "Meta+Shift+V"),
                                  shortcut("shortcuts", "Show shortcuts", "app", "Meta+/")}},
    };
}

// Makes a connector that isn't linked yet: "connected" is false, "status" is "available", and both
// the request address and the account list are empty. A connector in another state is built here
// first and then has those keys overwritten, as seededCategories() does for Slack. auth is a
// single string here, unlike the array that app() takes.
json::object connector(const char* id, const char* name, const char* auth, const char* slug, const char* description)
{
    return json::object{{"id", id},
                        {"name", name},
                        {"auth", auth},
                        {"connected", false},
                        {"status", "available"},
                        {"slug", slug},
                        {"description", description},
                        {"request_url", ""},
                        {"accounts", json::array{}}};
}

// Makes one integration with no accounts. auth and categories are taken by value so that callers
// can pass short braced lists, which are then moved into the object instead of being copied again.
json::object app(const char* slug, const char* name, const char* description, json::array auth, int tools,
                 json::array categories)
{
    // The logo path follows from the slug: "github" gives "/static/logos/github.svg". The first
    // piece has to be a std::string, because two plain character pointers can't be added. Changing
    // a slug therefore also changes the picture that is asked for.
    return json::object{{"slug", slug},
                        {"name", name},
                        {"description", description},
                        {"logo", std::string("/static/logos/") + slug + ".svg"},
                        {"auth", std::move(auth)},
                        {"tools_count", tools},
                        {"categories", std::move(categories)},
                        {"accounts", json::array{}}};
}

// The integrations catalogue. Gmail, Google Calendar and Slack are also connectors of the left
// panel, so their accounts are the connectors'. GitHub has two accounts (one without a label),
// Notion one; Hacker News has no logo and no tool count, Linear a logo that is not a picture.
json::array seededApps()
{
    // Entries that differ from what app() produces are built as locals, changed, and then moved
    // into the list below. They must not be used after that move.
    json::object github = app("github", "GitHub", "Repositories, issues and pull requests", {"oauth2", "api_key"}, 42,
                              {"Developer tools"});
    // The accounts have different ids but the same status, and the second label is an empty string
    // and not an absent key. Code that names an account needs a fallback for an empty label.
    github["accounts"] = json::array{json::object{{"id", "acc_gh_work"}, {"label", "Work"}, {"status", "active"}},
                                     json::object{{"id", "acc_gh_home"}, {"label", ""}, {"status", "active"}}};
    json::object notion = app("notion", "Notion", "Pages, databases and notes", {"oauth2"}, 18, {"Productivity"});
    notion["accounts"] = json::array{json::object{{"id", "acc_notion"}, {"label", "Team space"}, {"status", "active"}}};
    json::object hackernews = app("hackernews", "Hacker News", "Top stories and comments", {"no_auth"}, 4, {"News"});
    // app() writes both keys for every entry, so they are taken out afterwards. The result has no
    // such keys at all, which is different from an empty path or a count of 0, and the 4 passed
    // above is dropped.
    hackernews.erase("logo");
    hackernews.erase("tools_count");
    json::object linear =
        app("linear", "Linear", "Issues, cycles and projects", {"oauth2", "api_key"}, 23, {"Developer tools"});
    // Replaces the path "/static/logos/linear.svg" that app() built from the slug.
    linear["logo"] = "/static/logos/missing.png";
    // The slugs "gmail", "googlecalendar" and "slack" are the same as the connector slugs in
    // seededCategories(). Their account lists stay empty here, so a slug changed in one place has
    // to change in the other.
    return json::array{
        app("gmail", "Gmail", "Read, sort and answer your mail", {"oauth2"}, 31, {"Email", "Inbox", "Productivity"}),
        app("googlecalendar", "Google Calendar", "Events, invitations and free time", {"oauth2"}, 24, {"Productivity"}),
        app("slack", "Slack", "Channels, messages and huddles", {"oauth2"}, 36, {"Communication"}),
        std::move(github),
        std::move(notion),
        std::move(linear),
        app("trello", "Trello", "Boards, lists and cards", {"oauth1"}, 20, {"Productivity"}),
        app("todoist", "Todoist", "Tasks and projects", {"oauth2", "bearer_token"}, 15, {"Productivity"}),
        app("stripe", "Stripe", "Payments, invoices and business finance", {"api_key"}, 50, {"Finance", "Wealth"}),
        app("hubspot", "HubSpot", "Contacts, deals and tickets", {"oauth2"}, 60, {"CRM"}),
        app("dropbox", "Dropbox", "Files and shared folders", {"oauth2"}, 12, {"Storage"}),
        app("googledrive", "Google Drive", "Documents, sheets and files", {"oauth2"}, 28, {"Storage", "Productivity"}),
        app("outlook", "Outlook", "Mail and calendar at work", {"oauth2"}, 33, {"Email", "Inbox"}),
        app("zoom", "Zoom", "Meetings and recordings", {"oauth2"}, 14, {"Communication"}),
        app("jira", "Jira", "Issues and sprints", {"basic", "api_key"}, 38, {"Developer tools"}),
        app("openweathermap", "OpenWeatherMap", "Forecasts and current weather", {"api_key"}, 3, {"Data"}),
        std::move(hackernews),
    };
}

json::object topic(const char* icon, const char* label, const char* prompt)
{
    return json::object{{"icon", icon}, {"label", label}, {"prompt", prompt}};
}

// order is a number stored with the group; the three seeded groups use 1, 2 and 3, in the same
// sequence as their categories.
json::object group(const char* id, const char* title, const char* icon, int order)
{
    return json::object{{"id", id}, {"title", title}, {"icon", icon}, {"order", order}};
}

// The left panel's categories with a connector of every sign-in kind: "oauth" (Gmail), "token"
// (Bank), "composio" integrations (Google Calendar; Slack waiting for approval) and one kind the
// client does not know ("device", Fitbit).
json::array seededCategories()
{
    // The id carries the prefix "composio:" while the slug is the bare "slack", so the two can't
    // be used in place of each other. For Gmail the id and the slug happen to be equal.
    json::object slack = connector("composio:slack", "Slack", "composio", "slack", "Messages from your team");
    // Overwrites the "available" set by connector(). "connected" stays false, so waiting for
    // approval is told apart from an unlinked connector by this status alone.
    slack["status"] = "awaiting_approval";
    // The braces are stored as literal text. A reply that sent this value without replacing
    // {{base}} would hand out an unusable link.
    slack["request_url"] = "{{base}}/dev/request-access/slack";  // the reply puts the address in
    // The "category" under "more" is lower case, while seededApps() writes "Inbox" and "Wealth",
    // so the two match only if case is ignored. "Inbox" is on Gmail and Outlook, "Wealth" on
    // Stripe, and no seeded app has a health category.
    return json::array{
        json::object{
            {"id", "inbox"},
            {"title", "Inbox"},
            {"icon", "✉"},
            {"prompts", json::array{"What needs my reply today?"}},
            {"connectors", json::array{connector("gmail", "Gmail", "oauth", "gmail", "Read and answer your mail"),
                                       connector("composio:googlecalendar", "Google Calendar", "composio",
                                                 "googlecalendar", "Your events and free time"),
                                       std::move(slack)}},
            {"topics", json::array{topic("✉", "Unread", "Summarise my unread mail"),
                                   topic("📅", "Today", "What is on my calendar today?")}},
            {"more", json::object{{"query", "mail"}, {"category", "inbox"}}},
            {"group", group("daily", "Daily", "☀", 1)}},
        json::object{
            {"id", "wealth"},
            {"title", "Money"},
            {"icon", "₹"},
            {"prompts", json::array{"How much did I spend this month?"}},
            {"connectors", json::array{connector("bank", "Bank", "token", "bank", "Balances and card payments")}},
            {"topics", json::array{topic("₹", "Spending", "Where did my money go this month?")}},
            {"more", json::object{{"query", "finance"}, {"category", "wealth"}}},
            {"group", group("life", "Life", "♥", 2)}},
        json::object{{"id", "health"},
                     {"title", "Health"},
                     {"icon", "♥"},
                     {"prompts", json::array{"How did I sleep this week?"}},
                     {"connectors", json::array{connector("fitbit", "Fitbit", "device", "fitbit", "Steps and sleep")}},
                     {"topics", json::array{topic("😴", "Sleep", "How did I sleep this week?")}},
                     {"more", json::object{{"query", "health"}, {"category", "health"}}},
                     {"group", group("health", "Health", "❤️", 3)}},
    };
}

}  // namespace

// Fills the account by assigning or clearing whole fields and not by appending, so a second run
// doesn't double the lists. A field that isn't touched here keeps its old value, so new account
// state that a reset should undo needs a line here. Most times are offsets from the moment of the
// call, which keeps a reminder due in an hour true whenever the server starts.
void App::seedAccount(Account& a)
{
    using std::chrono::minutes;
    a.tz.reset();
    // 24 * 40 is 960 hours, so the account looks 40 days old, older than the seeded items dated
    // relative to now below.
    a.createdAt = isoFromNow(std::chrono::hours(-24 * 40));
    // The list names what is hidden, so the test reads backwards: with showNetwork set it is
    // empty, otherwise it holds "network".
    a.featuresHidden = options.showNetwork ? json::array{} : json::array{"network"};
    // The reply languages as the picker reads them: one object per language, code and label.
    auto language = [](const char* code, const char* label) { return json::object{{"code", code}, {"label", label}}; };
    // This list is separate from the catalogue's "languages" and doesn't hold the same codes:
    // "hinglish" and "ta" are here only, "de", "es" and "fr" there only. Codes can also be longer
    // than two letters.
    a.languages = json::array{language("en", "English"), language("hi", "\u0939\u093f\u0928\u094d\u0926\u0940"),
                              language("hinglish", "Hinglish"), language("ta", "Tamil")};
    a.settingsDoc = json::object{{"settings", seededSettings()}, {"catalogue", seededCatalogue()}, {"locked", false}};

    // Both seeded notifications are read, so that the unread count starts at 0.
    a.notifications = json::array{
        json::object{{"id", "n_reminder"},
                     {"kind", "reminder"},
                     {"title", "Call the dentist"},
                     {"body", "Still waiting for you to confirm."},
                     {"data", json::object{{"channel", "push"}, {"reminder_id", "rem_2"}}},
                     {"read_at", isoFromNow(minutes(-5))},
                     {"created_at", isoFromNow(minutes(-10))}},
        json::object{{"id", "n_welcome"},
                     {"kind", "announcement"},
                     {"title", "Welcome to Orivel AI"},
                     {"body", "This is the development back end."},
                     {"read_at", isoFromNow(minutes(-5))},
                     {"created_at", isoFromNow(minutes(-60))}},
    };
    // The welcome entry above has the kind "announcement" but lives in the notification feed; this
    // list is a different one and starts empty.
    a.announcements = json::array{};

    // Both reminders carry the same keys, with null where there is no value. rem_1 is due in 60
    // minutes and untouched. rem_2 was due 30 minutes ago, has had 2 attempts, is tried again in
    // 10 minutes and has its deadline in 90. The notification n_reminder points to it by
    // "reminder_id" and names the same channel, "push", so the id must match in both places.
    a.reminders = json::array{
        json::object{{"id", "rem_1"},
                     {"text", "Stretch your legs"},
                     {"at", isoFromNow(minutes(60))},
                     {"status", "pending"},
                     {"chase", "normal"},
                     {"deadline_at", nullptr},
                     {"attempts", 0},
                     {"next_attempt_at", nullptr},
                     {"last_channel", nullptr},
                     {"repeat", nullptr},
                     {"thread_id", nullptr}},
        json::object{{"id", "rem_2"},
                     {"text", "Call the dentist"},
                     {"at", isoFromNow(minutes(-30))},
                     {"status", "chasing"},
                     {"chase", "hard"},
                     {"deadline_at", isoFromNow(minutes(90))},
                     {"attempts", 2},
                     {"next_attempt_at", isoFromNow(minutes(10))},
                     {"last_channel", "push"},
                     {"repeat", nullptr},
                     {"thread_id", nullptr}},
    };

    // Assigning a new value replaces the whole record, so nothing from a number entered before a
    // reset remains.
    a.phone = Phone{};

    // Data, usage and plugins: nothing linked, a 1 GiB quota and a small library.
    a.mcpServers.clear();
    a.zapierConnected = false;
    // 1 << 30 is 1,073,741,824 bytes. The cast makes the shift 64 bits wide, so a larger quota
    // such as 1 << 32 would not overflow an int.
    a.quotaBytes = int64_t(1) << 30;
    // Null and not an empty document, here and for analytics, so code that reads either has to
    // deal with null before looking inside.
    a.usage = nullptr;
    a.analytics = nullptr;
    // size is in bytes. hoursAgo is given as a positive number and negated here, so 30 means
    // created 30 hours ago and a negative argument would give a time in the future.
    auto item = [this](const char* id, const char* name, int64_t size, const char* mime, int hoursAgo) {
        return json::object{{"id", id},
                            {"name", name},
                            {"size", size},
                            {"mime", mime},
                            {"created_at", isoFromNow(std::chrono::hours(-hoursAgo))}};
    };
    // The three sizes add up to 4,069,376 bytes, under half a percent of the quota. The entries
    // are 30, 75 and 5 hours old, so they are sorted neither by date nor by size, and a list shown
    // in order must have been sorted somewhere else.
    a.library = json::array{item("f_lib_report", "Quarterly report.pdf", 2'411'520, "application/pdf", 30),
                            item("f_lib_budget", "Budget 2026.xlsx", 84'992, "application/vnd.ms-excel", 75),
                            item("f_lib_beach", "beach.jpg", 1'572'864, "image/jpeg", 5)};
    // Agrees with the Gmail connector from seededCategories(), which also starts with "connected"
    // false. The two are stored apart, so a seed that links Gmail has to change both.
    a.gmailConnected = false;
    a.lastSyncedAt = nullptr;

    // "next_check_at" is a fixed time, unlike the offsets used elsewhere in this function, so it
    // doesn't move with the clock.
    a.goals = json::array{json::object{{"id", "goal_1"},
                                       {"title", "Run 5 km"},
                                       {"status", "active"},
                                       {"cadence", "weekly"},
                                       {"next_check_at", "2030-01-06T08:00:00Z"}}};
    // The last value of 949 is still above the limit of 900, so the condition isn't met at the
    // start. Both are text with the currency in it and not numbers. The cadence of 360 minutes is
    // 6 hours.
    a.watches = json::array{json::object{{"id", "watch_1"},
                                         {"target", "Laptop price"},
                                         {"status", "active"},
                                         {"condition", "below 900 EUR"},
                                         {"cadence_minutes", 360},
                                         {"last_value", "949 EUR"}}};
    // "question" is present on the task that waits for input and absent from the running one, so
    // it has to be read as an optional key.
    a.tasks = json::array{
        json::object{{"id", "task_1"}, {"title", "Compare flight prices"}, {"status", "running"}},
        json::object{{"id", "task_2"},
                     {"title", "Book a table"},
                     {"status", "waiting_input"},
                     {"question", "Which evening suits you?"}},
    };
    // One idea that is sent to the chat when taken up, one that starts a task.
    a.ideas = json::array{
        json::object{{"id", "idea_1"},
                     {"status", "new"},
                     {"title", "Plan a weekend trip"},
                     {"send", "Plan a weekend trip for me"}},
        json::object{{"id", "idea_2"}, {"status", "new"}, {"title", "Track the laptop price daily"}},
    };
    // Newest first: 3, 40 and 90 minutes ago. The web search has no "decision" key, so readers
    // can't assume that one is there. The other two tools are the ones named in the grants below.
    a.activity = json::array{
        json::object{{"ts", isoFromNow(minutes(-3))},
                     {"decision", "granted"},
                     {"tool", "calendar.create_event"},
                     {"result_summary", "Created \"Dentist\" on Friday 10:00"}},
        json::object{{"ts", isoFromNow(minutes(-40))},
                     {"decision", "approved"},
                     {"tool", "mail.send"},
                     {"result_summary", "Sent the reply to Priya"}},
        json::object{{"ts", isoFromNow(minutes(-90))}, {"tool", "web.search"}, {"result_summary", "8 results"}},
    };
    // The grants differ in their optional keys. The "always" grant has a description and no
    // "expires_at"; the "24h" grant has no description and ends in 60 * 20 = 1200 minutes, or 20
    // hours, as if given 4 hours ago. That covers the mail sent 40 minutes ago in the activity
    // list.
    a.grants = json::array{
        json::object{{"id", "grant_1"},
                     {"tool", "calendar.create_event"},
                     {"description", "Add events to your calendar"},
                     {"scope", "always"},
                     {"uses", 4}},
        json::object{{"id", "grant_2"},
                     {"tool", "mail.send"},
                     {"scope", "24h"},
                     {"expires_at", isoFromNow(minutes(60 * 20))},
                     {"uses", 1}},
    };
    // "instructions" is a single string whose steps are separated by line breaks, and "evidence"
    // is a list of thread ids, not of texts.
    a.proposals = json::array{json::object{
        {"id", "prop_1"},
        {"title", "Weekly expense summary"},
        {"name", "weekly-expenses"},
        {"when", "The user asks where the money went this week"},
        {"instructions", "1. Read the week's bank alerts.\n2. Group them by category.\n3. Answer with a short table."},
        {"evidence", json::array{"thread_a", "thread_b", "thread_c"}}}};
    a.skills = json::array{json::object{{"name", "trip-planner"},
                                        {"content", "When planning a trip, ask for dates first, then the budget."}}};
    // The key is nested on purpose of shape: the array holds objects, and each such object has its
    // own "insights" array of sentences. Storing the sentences directly would change what readers
    // have to unwrap.
    a.insights = json::array{json::object{{"insights", json::array{"You plan trips on Sunday evenings."}}}};
    // Close to a proposal in shape but without the "when" key. The id continues from prop_1, so
    // the two lists don't share an id.
    a.learnable = json::array{json::object{{"id", "prop_2"},
                                           {"title", "Morning briefing"},
                                           {"name", "morning-briefing"},
                                           {"instructions", "Start with the weather, then the calendar."},
                                           {"evidence", json::array{"thread_d", "thread_e"}}}};
    // The last run was 600 minutes, or 10 hours, ago. "1 proposal" is fixed text and isn't counted
    // from the list, so it has to be edited by hand if the number of seeded proposals changes.
    a.learningState = json::object{{"last_run_at", isoFromNow(minutes(-600))}, {"last_result", "1 proposal"}};
    // The two helpers take their arguments in opposite order: the app comes first here, the
    // account first in the next call.
    seedDashboards(*this, a);
    seedComputer(a, *this);
    // Both lists are built anew for each account, so linking a connector in one account doesn't
    // alter another's, and a reset puts Slack back to waiting for approval.
    a.categories = seededCategories();
    a.apps = seededApps();
    // Sign-ins begun before a reset belong to the connector and app lists that were just replaced,
    // so they are dropped with them.
    a.pendingSignIns.clear();

    auto fact = [](const char* id, const char* text, const char* source, int recalls) {
        return json::object{{"id", id}, {"text", text}, {"source", source}, {"recalls", recalls}};
    };
    a.memories = json::array{fact("mem_1", "User prefers morning appointments", "chat", 3),
                             fact("mem_2", "User drives a Swift", "chat", 0)};
    // Has to stay above the highest number used in the seeded ids. With mem_1 and mem_2 the next
    // is 3; a third seeded fact would need 4 here, or a new memory could repeat its id.
    a.nextMemoryId = 3;
    // One string with a heading and then one dated note per line. It ends with a line break, so
    // text appended to it starts on a line of its own.
    a.notesFile = "# Notes\n2026-01-04 User likes short answers\n2026-01-09 Daughter is in class 4\n";
}

}  // namespace devserver
