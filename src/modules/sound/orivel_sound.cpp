// orivel-sound: plays and records sound for the client in a process of its own.
//
// Qt 6.4's PulseAudio layer keeps its lock for good when the sound server goes away under a
// stream it writes to, and its FFmpeg player then hangs or ends the process that plays. Sound
// therefore goes through this small program, which the client starts for one use and ends
// (SIGKILL) when it is no longer wanted: a sound server that dies can take this process along at
// worst, never the client. It talks to the server through libpulse-simple, which reports a lost
// server or device as a failed write or read, and then it ends with kLost.
//
//   orivel-sound loop FILE        plays a PCM WAV file over and over
//   orivel-sound say RATE PITCH   reads the UTF-8 text on stdin aloud with flite (American
//                                 English); RATE and PITCH in [-1, 1], 0 the voice's own
//   orivel-sound follow           plays silence, to follow the output while another program (the
//                                 speech service) plays on it
//   orivel-sound record RATE      writes what the default input hears to stdout, mono 16-bit
//                                 little-endian samples at RATE per second
//   orivel-sound probe input      ends with 0 when there is a sound input, kNoDevice when not
//
// "loop", "say" and "follow" print "playing" on a line of its own once their sound went to the
// server: "loop" again at the start of each round, "say" and "follow" again after each further
// second of sound, so that whoever follows them sees a server that hangs (a write then blocks for
// good) as silence. "say" ends with 0 once all of it has been played. Exit statuses are the
// ExitStatus below.

#include <flite/flite.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" cst_voice* register_cmu_us_kal16(const char* voxdir);

namespace {

enum ExitStatus : int {
    kDone = 0,
    kUsage = 1,
    kNoDevice = 2,     // no sound server, or it has no device of that kind
    kUnreadable = 3,   // the file is not a PCM WAV this program reads
    kLost = 4,         // the server or the device went away while in use
    kNoSynthesis = 5,  // flite could not turn the text into sound
};

struct Wave {
    pa_sample_spec spec{};
    std::vector<char> data;
};

uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

uint16_t le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] | u[1] << 8);
}

std::optional<Wave> readWave(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < 12 || std::memcmp(all.data(), "RIFF", 4) != 0 || std::memcmp(all.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    Wave wave;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= all.size()) {
        const char* chunk = all.data() + at;
        const size_t size = le32(chunk + 4);
        const size_t body = at + 8;
        if (size > all.size() - body)
            return std::nullopt;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            const uint16_t tag = le16(chunk + 8);
            const uint16_t channels = le16(chunk + 10);
            const uint32_t rate = le32(chunk + 12);
            const uint16_t bits = le16(chunk + 22);
            // Plain PCM, or the extensible header with PCM inside.
            if (tag != 1 && !(tag == 0xFFFE && size >= 26 && le16(chunk + 32) == 1))
                return std::nullopt;
            wave.spec.channels = uint8_t(channels);
            wave.spec.rate = rate;
            switch (bits) {
            case 8: wave.spec.format = PA_SAMPLE_U8; break;
            case 16: wave.spec.format = PA_SAMPLE_S16LE; break;
            case 24: wave.spec.format = PA_SAMPLE_S24LE; break;
            case 32: wave.spec.format = PA_SAMPLE_S32LE; break;
            default: return std::nullopt;
            }
            if (channels == 0 || channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&wave.spec))
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return std::nullopt;
            const size_t frame = pa_frame_size(&wave.spec);
            wave.data.assign(all.begin() + long(body), all.begin() + long(body + size - size % frame));
            if (wave.data.empty())
                return std::nullopt;
            return wave;
        }
        at = body + size + size % 2;
    }
    return std::nullopt;
}

// Mono 16-bit little-endian samples at `rate` a second.
pa_sample_spec mono16(uint32_t rate)
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = rate;
    spec.channels = 1;
    return spec;
}

void announcePlaying()
{
    std::fputs("playing\n", stdout);
    std::fflush(stdout);
}

// Announces "playing" once the first sound went to the server and again after each further
// second of it.
class PlayingAnnouncer {
public:
    explicit PlayingAnnouncer(const pa_sample_spec& spec) : m_second(pa_usec_to_bytes(1'000'000, &spec)) {}
    void wrote(size_t bytes)
    {
        if (m_sinceLast == 0 || m_sinceLast + bytes >= m_second) {
            announcePlaying();
            m_sinceLast = 0;
        }
        m_sinceLast += bytes;
    }

private:
    size_t m_second;
    size_t m_sinceLast = 0;
};

pa_simple* connect(pa_stream_direction_t direction, const pa_sample_spec& spec, const char* stream,
                   const pa_buffer_attr* buffering = nullptr)
{
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "Orivel AI", direction, nullptr, stream, &spec, nullptr, buffering, &error);
    if (!s)
        std::fprintf(stderr, "orivel-sound: no sound %s: %s\n", direction == PA_STREAM_RECORD ? "input" : "output",
                     pa_strerror(error));
    return s;
}

int lost(int error)
{
    std::fprintf(stderr, "orivel-sound: the sound went away: %s\n", pa_strerror(error));
    return kLost;
}

int loop(const char* path)
{
    const std::optional<Wave> wave = readWave(path);
    if (!wave) {
        std::fprintf(stderr, "orivel-sound: %s is not a PCM WAV file\n", path);
        return kUnreadable;
    }
    pa_simple* out = connect(PA_STREAM_PLAYBACK, wave->spec, "Alarm");
    if (!out)
        return kNoDevice;
    // A few hundred milliseconds a write, so that a lost server is noticed soon.
    const size_t step = std::max<size_t>(pa_usec_to_bytes(200'000, &wave->spec), pa_frame_size(&wave->spec));
    for (;;) {
        for (size_t at = 0; at < wave->data.size(); at += step) {
            int error = 0;
            if (pa_simple_write(out, wave->data.data() + at, std::min(step, wave->data.size() - at), &error) < 0)
                return lost(error);
            if (at == 0)
                announcePlaying();
        }
    }
}

int follow()
{
    const pa_sample_spec spec = mono16(8000);
    pa_simple* out = connect(PA_STREAM_PLAYBACK, spec, "Read aloud");
    if (!out)
        return kNoDevice;
    const std::vector<char> silence(pa_usec_to_bytes(100'000, &spec), 0);
    PlayingAnnouncer announcer(spec);
    for (;;) {
        // Blocks while the server's buffer is full: the loop goes at the pace of the sound.
        int error = 0;
        if (pa_simple_write(out, silence.data(), silence.size(), &error) < 0)
            return lost(error);
        announcer.wrote(silence.size());
    }
}

int probeInput()
{
    pa_simple* in = connect(PA_STREAM_RECORD, mono16(16000), "Dictation");
    if (!in)
        return kNoDevice;
    pa_simple_free(in);
    return kDone;
}

struct Speaking {
    pa_simple* out = nullptr;
    std::optional<PlayingAnnouncer> announcer;
    int error = 0;
    bool failed = false;
};
Speaking speaking;

int playChunk(const cst_wave* w, int start, int size, int /*last*/, cst_audio_streaming_info* /*asi*/)
{
    if (size <= 0)
        return CST_AUDIO_STREAM_CONT;
    if (!speaking.out) {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_S16NE;
        spec.rate = uint32_t(w->sample_rate);
        spec.channels = uint8_t(w->num_channels);
        // A second of sound in the server's buffer at the most, so that the drain at the end
        // leaves no longer a silence than the announcements' own.
        pa_buffer_attr buffering{};
        buffering.maxlength = buffering.prebuf = buffering.minreq = buffering.fragsize = uint32_t(-1);
        buffering.tlength = uint32_t(pa_usec_to_bytes(1'000'000, &spec));
        speaking.out = connect(PA_STREAM_PLAYBACK, spec, "Read aloud", &buffering);
        if (!speaking.out) {
            speaking.failed = true;
            speaking.error = -1;
            return CST_AUDIO_STREAM_STOP;
        }
        speaking.announcer.emplace(spec);
    }
    const size_t bytes = size_t(size) * size_t(w->num_channels) * sizeof(short);
    if (pa_simple_write(speaking.out, w->samples + size_t(start) * size_t(w->num_channels), bytes, &speaking.error) <
        0) {
        speaking.failed = true;
        return CST_AUDIO_STREAM_STOP;
    }
    speaking.announcer->wrote(bytes);
    return CST_AUDIO_STREAM_CONT;
}

int say(double rate, double pitch)
{
    const std::string text((std::istreambuf_iterator<char>(std::cin.rdbuf())), std::istreambuf_iterator<char>());
    flite_init();
    cst_voice* voice = register_cmu_us_kal16(nullptr);
    if (!voice)
        return kNoSynthesis;
    // The speech service's mapping of its scales, so that both engines sound alike.
    rate = std::clamp(rate, -1.0, 1.0);
    pitch = std::clamp(pitch, -1.0, 1.0);
    const double stretch = rate < 0 ? 1.0 - rate * 2.0 : 1.0 - rate * (100.0 / 175.0);
    feat_set_float(voice->features, "duration_stretch", float(stretch));
    feat_set_float(voice->features, "int_f0_target_mean", float(pitch * 80.0 + 100.0));
    cst_audio_streaming_info* asi = new_audio_streaming_info();
    asi->asc = playChunk;
    feat_set(voice->features, "streaming_info", audio_streaming_info_val(asi));
    const float seconds = flite_text_to_speech(text.c_str(), voice, "none");
    if (speaking.failed)
        return speaking.out ? lost(speaking.error) : kNoDevice;
    if (!speaking.out)
        return seconds > 0 ? kDone : kNoSynthesis;  // nothing to say is said at once
    int error = 0;
    if (pa_simple_drain(speaking.out, &error) < 0)
        return lost(error);
    return kDone;
}

int record(long rate)
{
    if (rate < 1000 || rate > 192000)
        return kUsage;
    const pa_sample_spec spec = mono16(uint32_t(rate));
    // A twentieth of a second a read, as the recogniser takes it, and sent by the server as soon
    // as it is recorded: left to itself the server sends a record stream's samples about every
    // two seconds, so the words would show late and a recording that stalls could not be told
    // from one that waits for its next batch.
    std::vector<char> block(pa_usec_to_bytes(50'000, &spec));
    pa_buffer_attr buffering{};
    buffering.maxlength = buffering.tlength = buffering.prebuf = buffering.minreq = uint32_t(-1);  // the server's
    buffering.fragsize = uint32_t(block.size());
    pa_simple* in = connect(PA_STREAM_RECORD, spec, "Dictation", &buffering);
    if (!in)
        return kNoDevice;
    for (;;) {
        int error = 0;
        if (pa_simple_read(in, block.data(), block.size(), &error) < 0)
            return lost(error);
        for (size_t done = 0; done < block.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, block.data() + done, block.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return kDone;  // nobody listens any more
            done += size_t(n);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A reader that went away ends the recording through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "loop" && argc == 3)
        return loop(argv[2]);
    if (mode == "say" && argc == 4)
        return say(std::atof(argv[2]), std::atof(argv[3]));
    if (mode == "follow" && argc == 2)
        return follow();
    if (mode == "record" && argc == 3)
        return record(std::atol(argv[2]));
    if (mode == "probe" && argc == 3 && std::string(argv[2]) == "input")
        return probeInput();
    std::fputs("usage: orivel-sound loop FILE | say RATE PITCH | follow | record RATE | probe input\n", stderr);
    return kUsage;
}
