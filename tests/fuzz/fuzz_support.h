#pragma once
// What the fuzz targets that build views share: an offscreen application made once, and the
// input read as a width byte followed by a JSON object.

#include "api/json_read.h"

#include <QApplication>
#include <boost/json/object.hpp>
#include <cstdint>
#include <cstdlib>
#include <optional>

// Never destroyed: libFuzzer leaves through exit(), where a static application would be torn down
// after Qt's own global caches, leaving the font engines' glyph caches behind unreachable. Kept
// alive, all it holds stays reachable to the leak check at exit.
inline void startOffscreenApplication(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
}

// The bytes after the first as a JSON object; none when they are no JSON or no object.
inline std::optional<boost::json::object> fuzzObject(const uint8_t* data, size_t size)
{
    if (size < 2)
        return std::nullopt;
    try {
        auto value = JsonRead::parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        if (value.is_object())
            return std::move(value.as_object());
    } catch (...) {
    }
    return std::nullopt;
}
