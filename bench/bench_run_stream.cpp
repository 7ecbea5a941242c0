// Parse + decode + fold of a run stream: UTF-8 check, SSE framing and JSON parse, then
// ChatMessage::apply for every event into one assistant message. The same ~20 MB synthetic
// stream is fed in 64 KB chunks (a fast network read) and in 1-byte chunks (the worst split).
//
//   build/bench/bench_run_stream

#include "api/sse_parser.h"
#include "api/utf8_validator.h"
#include "models/chat_message.h"

#include <benchmark/benchmark.h>
#include <QByteArray>
#include <random>
#include <string>

namespace {

constexpr size_t kStreamBytes = 20u << 20;

struct Stream {
    QByteArray bytes;
    size_t events = 0;
    size_t tokenChars = 0;  // UTF-16 units sent through "token" events
};

// Words of an answer, a few of them outside ASCII (accents, CJK, emoji) as real answers have.
const char* const kWords[] = {
    "the ",      "report ",
    "shows ",    "that ",
    "revenue ",  "grew ",
    "by ",       "12% ",
    "in ",       "Q3, ",
    "while ",    "costs ",
    "stayed ",   "flat. ",
    "**Next** ", "steps:\\n",
    "- ",        "review ",
    "the ",      "café ",
    "naïve ",    "résumé ",
    "東京 ",     "データ ",
    "😀 ",        "\\\"quoted\\\" ",
    "and ",      "then ",
    "`code` ",   "with ",
    "a ",        "table.\\n\\n",
};

const char* const kTools[] = {"web_search", "browser", "gmail_search", "calendar_list", "code_run"};

std::string tokenContent(std::mt19937& rng, size_t& units)
{
    std::string out;
    const int words = 1 + int(rng() % 4);
    for (int i = 0; i < words; ++i)
        out += kWords[rng() % std::size(kWords)];
    // UTF-16 length of what the JSON text decodes to.
    const boost::json::string decoded = boost::json::parse("\"" + out + "\"").as_string();
    units += size_t(QString::fromUtf8(decoded.data(), qsizetype(decoded.size())).size());
    return out;
}

std::string cardPayload(std::mt19937& rng)
{
    // A table card of a few KB.
    std::string p = R"({"title":"Quarterly figures","columns":["Region","Revenue","Change","Owner"],"rows":[)";
    const int rows = 20 + int(rng() % 40);
    for (int r = 0; r < rows; ++r) {
        if (r)
            p += ',';
        p += R"(["Région )" + std::to_string(r) + R"(",)" + std::to_string(10000 + rng() % 90000) + "," +
             std::to_string(int(rng() % 200) - 100) + R"(.5,"Zoë Müller"])";
    }
    p += R"(],"footnote":"Figures in €, unaudited.","source":{"url":"https://example.com/q3","fetched":true}})";
    return p;
}

// The mix follows a long agent run: per 1000 events about 930 tokens, 60 reasoning pieces,
// 5 step events (starts and their ends, sometimes nested) and 4 cards of a few KB, most of which
// update one of a few live cards in place. Cards then make up about an eighth of the bytes,
// tokens about two thirds.
[[gnu::noinline]] Stream makeStream()
{
    std::mt19937 rng(20240611);
    Stream s;
    std::string out;
    out.reserve(kStreamBytes + 64 * 1024);
    out += "event: metadata\ndata: {\"run_id\":\"run_7f3a9c\"}\n\n";
    ++s.events;
    std::vector<const char*> open;  // running steps, innermost last
    auto endStep = [&] {
        out += std::string("data: {\"type\":\"step\",\"event\":\"tool_end\",\"tool\":\"") + open.back() +
               "\",\"ok\":true,\"elapsed_s\":1.25}\n\n";
        open.pop_back();
        ++s.events;
    };
    while (out.size() < kStreamBytes) {
        const unsigned pick = rng() % 1000;
        if (pick < 930) {
            // Tokens come in both framings the back end uses.
            const std::string content = tokenContent(rng, s.tokenChars);
            if (pick % 2)
                out += "data: {\"type\":\"token\",\"content\":\"" + content + "\"}\n\n";
            else
                out += "event: token\ndata: {\"content\":\"" + content + "\"}\n\n";
        } else if (pick < 990) {
            size_t ignored = 0;
            out += "data: {\"type\":\"reasoning\",\"content\":\"" + tokenContent(rng, ignored) + "\"}\n\n";
        } else if (pick < 995) {
            if (!open.empty() && (open.size() > 2 || rng() % 2)) {
                endStep();
                continue;
            }
            open.push_back(kTools[rng() % std::size(kTools)]);
            out += std::string("data: {\"type\":\"step\",\"event\":\"tool_start\",\"tool\":\"") + open.back() +
                   "\",\"label\":\"Searching the web\",\"detail\":\"quarterly revenue by région\"}\n\n";
        } else if (pick < 999) {
            const unsigned id = rng() % 12;
            const std::string idPart = id < 8 ? "\"id\":\"card-" + std::to_string(id) + "\"," : std::string();
            out +=
                "data: {\"type\":\"card\"," + idPart + "\"kind\":\"table\",\"payload\":" + cardPayload(rng) + "}\n\n";
        } else {
            out += ": keep-alive\n\n";
            continue;
        }
        ++s.events;
    }
    while (!open.empty())
        endStep();
    out += "data: {\"type\":\"result\",\"status\":\"done\",\"final_text\":\"ignored\"}\n\n";
    ++s.events;
    s.bytes = QByteArray(out.data(), qsizetype(out.size()));
    return s;
}

const Stream& stream()
{
    static const Stream s = makeStream();
    return s;
}

void runStream(benchmark::State& state, qsizetype chunkSize)
{
    const Stream& s = stream();
    size_t events = 0;
    std::shared_ptr<ChatMessage> last;
    for (auto _ : state) {
        auto message = ChatMessage::assistant();
        Utf8Validator utf8;
        SseParser parser;
        events = 0;
        const QByteArrayView all(s.bytes);
        for (qsizetype at = 0; at < all.size(); at += chunkSize) {
            const QByteArrayView chunk = all.sliced(at, std::min(chunkSize, all.size() - at));
            if (!utf8.feed(chunk)) {
                state.SkipWithError("stream is not UTF-8");
                return;
            }
            parser.feed(chunk);
            while (auto ev = parser.next()) {
                message->apply(std::move(*ev));
                ++events;
            }
        }
        benchmark::DoNotOptimize(message->text.size());
        last = std::move(message);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.bytes.size());
    state.counters["events"] = double(events);
    if (events != s.events || !last || size_t(last->streamedChars) != s.tokenChars || last->streaming)
        state.SkipWithError("the fold did not see the whole stream");
}

void BM_RunStream64K(benchmark::State& state)
{
    runStream(state, 64 * 1024);
}

void BM_RunStream1Byte(benchmark::State& state)
{
    runStream(state, 1);
}

}  // namespace

BENCHMARK(BM_RunStream64K)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunStream1Byte)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
