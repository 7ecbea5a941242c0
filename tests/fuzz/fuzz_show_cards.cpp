// libFuzzer target: the card renderer (CardView) with every kind that shows, the kinds that ask
// and are drawn from their payload alone (form, input request, secret request), the kinds it
// draws itself and one it does not know (the key/value view), built from the input taken as a JSON
// payload, laid out at a width picked by the input and painted offscreen. Built in the checking build
// (build-asan/, -DORIVEL_FUZZ=ON), where the cards carry coverage instrumentation; see
// tests/fuzz/CMakeLists.txt for a longer run by hand.

#include "fuzz_support.h"
#include "api/json_read.h"
#include "models/chat_message.h"
#include "widgets/cards/card_view.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
const char* const kinds[] = {"chart",   "list",       "news",          "products",       "choices",
                             "gallery", "map",        "file",          "files",          "stats",
                             "report",  "progress",   "html",          "todos",          "scheduled",
                             "facts",   "comparison", "checklist",     "summary",        "email_draft",
                             "event",   "form",       "input_request", "secret_request", "no_such_kind"};
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int width = 1 + (data[0] * 4);  // 1 to 1021
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    boost::json::value value;
    try {
        value = JsonRead::parse(text);
    } catch (...) {
        return 0;
    }
    if (!value.is_object())
        return 0;
    for (const char* kind : kinds) {
        CardData card;
        card.kind = QString::fromLatin1(kind);
        card.payload = value.as_object();
        card.live = (data[0] & 1) != 0;
        QWidget host;
        auto* view = new CardView(card, {}, &host);
        // A kind nobody draws always ends in the key/value view.
        if (std::string_view(kind) == "no_such_kind" && !view->fallback())
            std::abort();
        const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
        view->resize(width, std::clamp(height, 1, 4000));
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
    }
    return 0;
}
