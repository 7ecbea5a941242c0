// What every account starts with: the settings document and its catalogue, the notification feed,
// the reminders, and empty phone, mail and announcement records. Used at start, by /__dev/reset and
// for accounts created by sign-up.
#include "app.h"

namespace devserver {

namespace {

json::object seededSettings()
{
    return json::object{
        {"general",
         json::object{{"appearance", "system"},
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

json::object option(const char* id, const char* title, const char* description)
{
    return json::object{{"id", id}, {"title", title}, {"description", description}};
}

json::object seededCatalogue()
{
    auto voice = [](const char* id, const char* name, const char* tagline) {
        return json::object{{"id", id}, {"name", name}, {"tagline", tagline}};
    };
    auto channel = [](const char* id, const char* title, bool needsPhone) {
        return json::object{{"id", id}, {"title", title}, {"needs_phone", needsPhone}};
    };
    auto shortcut = [](const char* id, const char* title, const char* group, const char* keys) {
        return json::object{{"id", id}, {"title", title}, {"group", group}, {"default_keys", keys}};
    };
    return json::object{
        {"languages",
         json::object{{"en", "English"}, {"hi", "Hindi"}, {"de", "German"}, {"es", "Spanish"}, {"fr", "French"}}},
        {"voices",
         json::array{voice("soleth", "Soleth", "Calm and clear"), voice("marin", "Marin", "Bright and quick"),
                     voice("oakley", "Oakley", "Warm and low")}},
        {"notification_topics",
         json::array{option("reminders", "Reminders", "When a reminder is due"),
                     option("tasks", "Tasks", "When a background task finishes or needs you"),
                     option("digest", "Daily digest", "A short summary every morning")}},
        {"proactivity_levels",
         json::array{option("quiet", "Quiet", "Only what you asked for"),
                     option("normal", "Normal", "Occasional suggestions"),
                     option("eager", "Eager", "Ideas whenever something looks useful")}},
        {"notification_channels",
         json::array{channel("push", "Push", false), channel("email", "Email", false),
                     channel("whatsapp", "WhatsApp", true), channel("call", "Call", true)}},
        {"permission_modes",
         json::array{option("ask_always", "Always ask", "Ask before every action in an app"),
                     option("allow_low_risk", "Allow low-risk actions", "Ask only before actions that change things"),
                     option("allow_all", "Allow everything", "Never ask")}},
        {"shortcuts",
         json::array{shortcut("send", "Send message", "composer", "Enter"),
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

}  // namespace

void App::seedAccount(Account& a)
{
    using std::chrono::minutes;
    a.tz.reset();
    a.featuresHidden = json::array{"network"};
    a.languages = json::array{"en", "hi"};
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
    a.announcements = json::array{};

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

    a.phone = Phone{};
    a.gmailConnected = false;
    a.lastSyncedAt = nullptr;
}

}  // namespace devserver
