// The help pages (Markdown by slug) and the feedback the client sends from its bug report.
#include "http_util.h"
#include "router.h"

namespace devserver {

namespace {

struct HelpPage {
    const char* slug;
    const char* title;     // null: the reply carries no title
    const char* markdown;  // starts with the title as a heading only when there is no title: the
                           // client shows the title in the page's bar
};

constexpr HelpPage kPages[] = {
    {"help-center", "Help center",
     "Ask Orivel anything in the chat. It plans, looks things up and acts for you.\n\n"
     "## Getting started\n\n- Start a new chat with the compose button.\n- Connect your apps under "
     "[Integrations](https://orivel.ai/integrations).\n- Write to us at [support](mailto:support@orivel.ai).\n"},
    {"release-notes", "Release notes",
     "## 0.1\n\n- Keyboard shortcuts you can change.\n- Help pages inside the app.\n"},
    {"download", "Download apps", "Orivel runs on [the web](https://orivel.ai), on Windows, macOS and Linux.\n"},
    {"terms", "Terms of Service",
     "By using Orivel you agree to these terms.\n\n## Your content\n\nWhat you write stays "
     "yours.\n"},
    {"privacy", nullptr,
     "# Privacy Policy\n\nWe keep only what the assistant needs to help you. See "
     "[our policy](https://orivel.ai/privacy).\n"},
};

void getHelp(Ctx& c)
{
    const std::string& slug = c.params.at(0);
    for (const HelpPage& page : kPages)
        if (slug == page.slug) {
            json::object reply{{"markdown", page.markdown}};
            if (page.title)
                reply["title"] = page.title;
            return replyJson(c.res, 200, reply);
        }
    replyDetail(c.res, 404, "There is no help page called \"" + slug + "\"");
}

// POST /api/feedback: "category" ("bug", "idea" or "other"), "text" (a text), "page" (a text) and
// "diagnostics" (an object); the record is kept as sent, with an id.
void postFeedback(Ctx& c)
{
    auto body = bodyObject(c.req, c.res, 422);
    if (!body)
        return;
    const auto* category = body->if_contains("category");
    if (!category || !category->is_string() ||
        (category->get_string() != "bug" && category->get_string() != "idea" && category->get_string() != "other"))
        return replyDetail(c.res, 422, "\"category\" must be bug, idea or other");
    const auto* text = body->if_contains("text");
    if (!text || !text->is_string())
        return replyDetail(c.res, 422, "\"text\" must be a text");
    const auto* diagnostics = body->if_contains("diagnostics");
    if (diagnostics && !diagnostics->is_object())
        return replyDetail(c.res, 422, "\"diagnostics\" must be an object");
    std::lock_guard lock(c.app.mu);
    Account* a = signedInAccount(c);
    if (!a)
        return;
    json::object record = *body;
    record["id"] = c.app.newId("fb_");
    a->feedback.push_back(record);
    replyJson(c.res, 200, json::object{{"id", record["id"]}, {"ok", true}});
}

}  // namespace

void addHelpRoutes(Router& r)
{
    r.add("GET", "/api/help/{}", getHelp);
    r.add("POST", "/api/feedback", postFeedback);
}

}  // namespace devserver
