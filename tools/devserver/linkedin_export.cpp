/*
 * Turns an export into connections and a message count. For an archive, the directory at its end
 * is listed first, then the wanted entries are inflated in pieces that go straight into a CSV
 * reader, which calls back with each finished row. Sizes and offsets in the archive are treated as
 * claims: reads are bounds-checked and the inflated length must match the directory. Both readers
 * keep their state between pieces and need a closing finish(), which hands on a last row without a
 * line break. Problems surface as ExportError, thrown through whatever is in progress.
 */
#include "linkedin_export.h"

#include "http_util.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace devserver {

namespace {

std::string trimCell(std::string_view s)
{
    // The byte order mark counts as blank at the front; left in place, it would keep the first
    // header cell from matching "first name".
    const auto first = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// --- ZIP --------------------------------------------------------------------------------------

std::uint32_t u16(std::string_view b, std::size_t at)
{
    // Subtracting after the first test avoids an `at + 2` that could wrap around for a huge
    // offset.
    if (at > b.size() || b.size() - at < 2)
        throw ExportError("The ZIP archive is damaged.");
    // Little-endian: bytes 34 12 (hex) give 0x1234. The unsigned casts keep bytes above 0x7F from
    // being sign-extended.
    return std::uint32_t((unsigned char)b[at]) | std::uint32_t((unsigned char)b[at + 1]) << 8;
}

std::uint32_t u32(std::string_view b, std::size_t at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

// One file as the directory describes it; nothing here is checked against the file's data until
// readEntry.
struct Entry {
    std::string name;
    std::uint32_t method = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localOffset = 0;
};

std::vector<Entry> centralDirectory(std::string_view zip)
{
    // The end record sits in the last 22 bytes plus a comment of at most 64 KB.
    const std::size_t floor = zip.size() > 22 + 65535 ? zip.size() - 22 - 65535 : 0;
    std::optional<std::size_t> end;
    // Searches backwards, so the record nearest the end wins. The decrement happens in the test:
    // for 100 bytes `at` starts at 79 and the first offset tried is 78, the last one with room for
    // 22 bytes. Shorter input skips the loop.
    for (std::size_t at = zip.size() >= 22 ? zip.size() - 22 + 1 : 0; at-- > floor;) {
        if (u32(zip, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (!end)
        throw ExportError("That file is not a ZIP archive.");
    const std::uint32_t count = u16(zip, *end + 10);
    if (count > kMaxEntries)
        throw ExportError("The ZIP archive lists too many files to be a LinkedIn export.");
    std::size_t at = u32(zip, *end + 16);
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (u32(zip, at) != 0x02014b50)
            throw ExportError("The ZIP archive is damaged.");
        Entry e;
        e.method = u16(zip, at + 10);
        e.packedSize = u32(zip, at + 20);
        e.size = u32(zip, at + 24);
        const std::uint32_t nameLength = u16(zip, at + 28);
        const std::uint32_t extra = u16(zip, at + 30);
        const std::uint32_t comment = u16(zip, at + 32);
        e.localOffset = u32(zip, at + 42);
        // Without this test substr would quietly return a shortened name.
        if (at + 46 + nameLength > zip.size())
            throw ExportError("The ZIP archive is damaged.");
        e.name = std::string(zip.substr(at + 46, nameLength));
        entries.push_back(std::move(e));
        // Records vary in length: a 15-byte name with no extra data or comment moves on by 61
        // bytes.
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

// Hands an entry's bytes to `sink` piece by piece, inflating them when they are packed. The
// entry may yield no more than its directory record says, nor more than kMaxEntryBytes, nor more
// than `budget` (what is left of the archive's kMaxInflatedBytes), which it spends.
template <typename Sink>
void readEntry(std::string_view zip, const Entry& e, std::size_t& budget, Sink sink)
{
    if (e.size > kMaxEntryBytes)
        throw ExportError("A file in the archive is too large.");
    if (e.size > budget)
        throw ExportError("The archive inflates to more than a LinkedIn export holds.");
    // The declared size is charged before any reading; the checks below keep the real output from
    // exceeding it.
    budget -= e.size;
    const std::size_t at = e.localOffset;
    if (u32(zip, at) != 0x04034b50)
        throw ExportError("The ZIP archive is damaged.");
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data's start is worked out from these.
    const std::size_t start = at + 30 + u16(zip, at + 26) + u16(zip, at + 28);
    // The order matters: `zip.size() - start` would wrap around if start lay past the end.
    if (start > zip.size() || e.packedSize > zip.size() - start)
        throw ExportError("The ZIP archive is damaged.");
    const std::string_view packed = zip.substr(start, e.packedSize);
    if (e.method == 0) {
        // Stored data is not packed, so both sizes must agree; otherwise the budget would have
        // been charged a wrong amount.
        if (e.size != e.packedSize)
            throw ExportError("The ZIP archive is damaged.");
        for (std::size_t from = 0; from < packed.size(); from += 1u << 16)
            sink(packed.substr(from, 1u << 16));
        return;
    }
    if (e.method != 8)
        throw ExportError("The ZIP archive uses a compression this import does not read.");
    z_stream z{};
    // Negative window bits select raw deflate, as ZIP entries carry no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw ExportError("The ZIP archive cannot be read.");
    // Releases zlib's state on every way out, including exceptions thrown by the sink.
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    std::array<char, 1u << 16> out;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            throw ExportError("The ZIP archive is damaged.");
        const std::size_t produced = out.size() - z.avail_out;
        // More output than the directory promised is refused rather than followed.
        if (z.total_out > e.size)
            throw ExportError("The ZIP archive is damaged.");
        // Input has run out before the stream's end; a truncated entry stops here instead of going
        // round again.
        if (produced == 0 && status != Z_STREAM_END && z.avail_in == 0)
            throw ExportError("The ZIP archive is damaged.");
        // The view covers a buffer the next round overwrites, so a sink must use or copy the bytes
        // before returning.
        sink(std::string_view(out.data(), produced));
    }
    // Output shorter than declared is refused too, though the sink has already received it by
    // then.
    if (z.total_out != e.size)
        throw ExportError("The ZIP archive is damaged.");
}

// Drops folders and case: "Export/Connections.csv" becomes "connections.csv".
std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return lower(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// --- CSV --------------------------------------------------------------------------------------

CsvReader::CsvReader(std::function<void(const Row&)> onRow) : m_onRow(std::move(onRow)) {}

void CsvReader::endField()
{
    // Fields past the limit are dropped, but the earlier ones keep their positions, so column
    // lookups stay right.
    if (m_row.size() < kMaxCsvFields)
        m_row.push_back(std::move(m_field));
    m_field.clear();
}

void CsvReader::endRow()
{
    // Blank lines produce no row, nor does the end of a file that closes with a line break. A line
    // holding only "" does count, because its quote set m_any.
    if (m_any || !m_field.empty()) {
        endField();
        m_onRow(m_row);
    }
    m_row.clear();
    m_field.clear();
    m_any = false;
}

void CsvReader::feed(std::string_view piece)
{
    const auto add = [this](char c) {
        if (m_field.size() < kMaxCsvFieldBytes)
            m_field += c;
    };
    for (const char c : piece) {
        // The flag is a member, so a CR LF pair split between two pieces still ends just one row.
        if (m_afterCr) {
            m_afterCr = false;
            if (c == '\n')
                continue;
        }
        if (m_quoted) {
            if (c == '"') {
                m_quoted = false;
                m_afterQuote = true;
            } else {
                add(c);
            }
            continue;
        }
        // Whether a quote closed the field shows only at the next character. In "a""b" the second
        // quote closes, the third adds a literal quote and reopens, giving a"b; a comma instead
        // falls through and ends the field.
        if (m_afterQuote) {
            m_afterQuote = false;
            if (c == '"') {
                add('"');
                m_quoted = true;
                continue;
            }
        }
        if (c == '"') {
            m_quoted = true;
            m_any = true;
        } else if (c == ',') {
            endField();
            m_any = true;
        } else if (c == '\n' || c == '\r') {
            m_afterCr = c == '\r';
            endRow();
        } else {
            add(c);
            m_any = true;
        }
    }
}

void CsvReader::finish()
{
    // An unclosed quote does not lose the last row: it is handed on with what was read so far.
    endRow();
    m_quoted = m_afterQuote = m_afterCr = false;
}

void ConnectionsReader::take(const CsvReader::Row& row)
{
    if (!m_header) {
        if (row.empty() || lower(trimCell(row[0])) != "first name")
            return;  // LinkedIn's notes before the header
        m_header = true;
        // Columns are found by name, so their order in the file is free. This list's order must
        // match m_columns and the fields of Connection: a header "First Name,URL" gives 0, -1,
        // 0-based 1, then -1 for the rest.
        for (const char* wanted :
             {"first name", "last name", "url", "email address", "company", "position", "connected on"}) {
            int found = -1;
            for (std::size_t i = 0; i < row.size(); ++i)
                if (lower(trimCell(row[i])) == wanted) {
                    found = int(i);
                    break;
                }
            m_columns.push_back(found);
        }
        return;
    }
    const auto cell = [&](int column) {
        // Missing columns and rows shorter than the header give empty text.
        return column >= 0 && std::size_t(column) < row.size() ? trimCell(row[std::size_t(column)]) : std::string();
    };
    Connection c{cell(m_columns[0]), cell(m_columns[1]), cell(m_columns[2]), cell(m_columns[3]),
                 cell(m_columns[4]), cell(m_columns[5]), cell(m_columns[6])};
    // A row with neither name is skipped and does not count towards the limit.
    if (c.firstName.empty() && c.lastName.empty())
        return;
    if (m_out.size() == kMaxConnections)
        throw ExportError("The file lists more connections than a LinkedIn export holds.");
    m_out.push_back(std::move(c));
}

std::vector<Connection> ConnectionsReader::finish()
{
    // Must precede both the header test and the move, since the last unterminated line may be the
    // header or a connection.
    m_csv.finish();
    if (!m_header)
        throw ExportError("That is not LinkedIn's Connections.csv: its header line is missing.");
    return std::move(m_out);
}

ExportContents readExport(std::string_view bytes, bool zip)
{
    ExportContents contents;
    if (!zip) {
        ConnectionsReader reader;
        reader.feed(bytes);
        contents.connections = reader.finish();
        return contents;
    }
    // The first file of each name is read; an archive listing one again (or pointing several
    // records at the same bytes) gets nothing more read.
    bool connections = false, messages = false;
    // Shared by both reads below, so they draw on one allowance.
    std::size_t budget = kMaxInflatedBytes;
    for (const Entry& e : centralDirectory(bytes)) {
        const std::string name = baseName(e.name);
        if (name == "connections.csv" && !connections) {
            connections = true;
            ConnectionsReader reader;
            readEntry(bytes, e, budget, [&](std::string_view piece) { reader.feed(piece); });
            contents.connections = reader.finish();
        } else if (name == "messages.csv" && !messages) {
            messages = true;
            std::size_t rows = 0;
            CsvReader reader([&](const CsvReader::Row&) { ++rows; });
            readEntry(bytes, e, budget, [&](std::string_view piece) { reader.feed(piece); });
            reader.finish();
            // The header row is not a message: 13 rows give 12. An empty file is handled apart
            // because 0 - 1 would wrap around.
            contents.messages = rows == 0 ? 0 : rows - 1;
        }
    }
    if (!connections)
        throw ExportError("The archive holds no Connections.csv. Ask LinkedIn for Connections in the export.");
    return contents;
}

}  // namespace devserver
