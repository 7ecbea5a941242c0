#include "api/sse_parser.h"

#include "api/json_read.h"

#include <cstring>

namespace {

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

boost::json::object objectOf(std::string_view data)
{
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(data, ec);
    if (ec) {
        boost::json::object raw;
        raw["raw"] = data;
        return raw;
    }
    if (v.is_object())
        return std::move(v.get_object());
    return {};
}

}  // namespace

SseParser::SseParser() = default;

std::vector<SseEvent> SseParser::feed(const QString& chunk)
{
    std::vector<SseEvent> out;
    const QByteArray utf8 = chunk.toUtf8();
    feedUtf8(utf8, out);
    return out;
}

void SseParser::feedUtf8(QByteArrayView chunk, std::vector<SseEvent>& out)
{
    if (chunk.isEmpty())
        return;
    // A CR LF pair split between two chunks folds like one inside a chunk, so that a blank line
    // written as CR LF always ends its block.
    if (!m_buffer.empty() && m_buffer.back() == '\r' && chunk.front() == '\n')
        m_buffer.pop_back();
    const size_t appendAt = m_buffer.size();
    m_buffer.append(chunk.data(), size_t(chunk.size()));
    // Fold CR LF into LF in the new bytes only; earlier bytes were folded when they came.
    if (std::memchr(m_buffer.data() + appendAt, '\r', m_buffer.size() - appendAt)) {
        size_t w = appendAt;
        for (size_t r = appendAt; r < m_buffer.size(); ++r) {
            if (m_buffer[r] == '\r' && r + 1 < m_buffer.size() && m_buffer[r + 1] == '\n')
                continue;
            m_buffer[w++] = m_buffer[r];
        }
        m_buffer.resize(w);
    }
    if (m_scanFrom > 0 && m_scanFrom > m_consumed)
        --m_scanFrom;  // the last byte seen may be the first LF of a pair
    std::string_view all(m_buffer);
    try {
        for (;;) {
            const size_t pair = all.find("\n\n", std::max(m_scanFrom, m_consumed));
            if (pair == std::string_view::npos) {
                m_scanFrom = all.size();
                break;
            }
            const std::string_view block = all.substr(m_consumed, pair - m_consumed);
            m_consumed = pair + 2;
            m_scanFrom = m_consumed;
            if (auto ev = parseBlock(block))
                out.push_back(std::move(*ev));
        }
    } catch (...) {
        m_buffer.clear();
        m_consumed = m_scanFrom = 0;
        throw;
    }
    // Compact once per chunk, and only when the consumed prefix is worth moving.
    if (m_consumed == m_buffer.size()) {
        m_buffer.clear();
        m_consumed = m_scanFrom = 0;
    } else if (m_consumed > 4096 && m_consumed * 2 > m_buffer.size()) {
        m_buffer.erase(0, m_consumed);
        m_scanFrom -= m_consumed;
        m_consumed = 0;
    }
}

std::optional<SseEvent> SseParser::parseBlock(std::string_view block)
{
    std::optional<std::string> eventType;
    std::string data;
    size_t pos = 0;
    while (pos <= block.size()) {
        size_t nl = block.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = block.size();
        std::string_view line = block.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == ':')
            continue;
        if (startsWith(line, "event:")) {
            eventType = std::string(trimmed(line.substr(6)));
        } else if (startsWith(line, "data:")) {
            std::string_view rest = line.substr(5);
            while (!rest.empty() && isSpace(rest.front()))
                rest.remove_prefix(1);
            // Lines join with one LF; an empty data line between two texts leaves a single LF
            // and one before the first text adds nothing.
            if (!data.empty() && data.back() != '\n')
                data.push_back('\n');
            data.append(rest);
        }
    }
    if (!eventType && data.empty())
        return std::nullopt;
    SseEvent ev;
    if (!data.empty())
        ev.data = objectOf(data);
    if (eventType) {
        ev.type = JsonRead::toQString(*eventType);
    } else if (auto t = JsonRead::optText(ev.data, "type")) {
        ev.type = *t;
    } else {
        ev.type = QStringLiteral("message");
    }
    return ev;
}
