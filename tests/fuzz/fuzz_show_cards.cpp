// libFuzzer target: every card kind that shows, built from the input taken as a JSON payload,
// laid out at a width picked by the input and painted offscreen. Built only with clang and
// -DORIVEL_FUZZ=ON; for coverage of the cards themselves configure the whole tree with
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DORIVEL_FUZZ=ON \
//     -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
// then run build-fuzz/tests/fuzz/fuzz_show_cards [corpus-dir].

#include "api/json_read.h"
#include "models/chat_message.h"
#include "widgets/cards/card_kinds.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
const char* const kinds[] = {"chart", "list", "news", "products", "choices", "gallery", "map", "file",
                             "files", "stats", "report", "progress", "html", "todos", "scheduled"};
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(*argc, *argv);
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
        QWidget* view = makeShowCard(card, {}, &host);
        if (!view)
            std::abort();
        const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
        view->resize(width, std::clamp(height, 1, 4000));
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
    }
    return 0;
}
