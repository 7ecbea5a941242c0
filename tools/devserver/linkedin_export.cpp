#include "linkedin_export.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

namespace devserver {

namespace {

std::string trimCell(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// --- ZIP --------------------------------------------------------------------------------------

std::uint32_t u16(std::string_view b, std::size_t at)
{
    if (at + 2 > b.size())
        throw ExportError("The ZIP archive is damaged.");
    return std::uint32_t((unsigned char)b[at]) | std::uint32_t((unsigned char)b[at + 1]) << 8;
}

std::uint32_t u32(std::string_view b, std::size_t at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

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
    for (std::size_t at = zip.size() >= 22 ? zip.size() - 22 + 1 : 0; at-- > floor;) {
        if (u32(zip, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (!end)
        throw ExportError("That file is not a ZIP archive.");
    const std::uint32_t count = u16(zip, *end + 10);
    std::size_t at = u32(zip, *end + 16);
    std::vector<Entry> entries;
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
        if (at + 46 + nameLength > zip.size())
            throw ExportError("The ZIP archive is damaged.");
        e.name = std::string(zip.substr(at + 46, nameLength));
        entries.push_back(std::move(e));
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

std::string inflateRaw(std::string_view packed, std::size_t expected)
{
    if (expected > kMaxEntryBytes)
        throw ExportError("A file in the archive is too large.");
    std::string out(expected, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw ExportError("The ZIP archive cannot be read.");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    const std::size_t produced = z.total_out;
    inflateEnd(&z);
    // More output than the directory promised is refused rather than followed.
    if (status != Z_STREAM_END || produced != expected)
        throw ExportError("The ZIP archive is damaged.");
    return out;
}

std::string entryBytes(std::string_view zip, const Entry& e)
{
    const std::size_t at = e.localOffset;
    if (u32(zip, at) != 0x04034b50)
        throw ExportError("The ZIP archive is damaged.");
    const std::size_t start = at + 30 + u16(zip, at + 26) + u16(zip, at + 28);
    if (start > zip.size() || e.packedSize > zip.size() - start)
        throw ExportError("The ZIP archive is damaged.");
    const std::string_view packed = zip.substr(start, e.packedSize);
    if (e.method == 0) {
        if (e.size != e.packedSize || e.size > kMaxEntryBytes)
            throw ExportError("The ZIP archive is damaged.");
        return std::string(packed);
    }
    if (e.method == 8)
        return inflateRaw(packed, e.size);
    throw ExportError("The ZIP archive uses a compression this import does not read.");
}

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return lower(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::vector<std::vector<std::string>> parseCsv(std::string_view text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (any || !field.empty()) {
                row.push_back(std::move(field));
                rows.push_back(std::move(row));
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Connection> parseConnections(std::string_view csv)
{
    const auto rows = parseCsv(csv);
    std::size_t header = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].empty() && lower(trimCell(rows[i][0])) == "first name") {
            header = i;
            break;
        }
    if (header == rows.size())
        throw ExportError("That is not LinkedIn's Connections.csv: its header line is missing.");
    const auto& names = rows[header];
    const auto column = [&](std::string_view wanted) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (lower(trimCell(names[i])) == wanted)
                return i;
        return std::nullopt;
    };
    const auto first = column("first name"), last = column("last name"), url = column("url"),
               email = column("email address"), company = column("company"), position = column("position"),
               connected = column("connected on");
    std::vector<Connection> out;
    for (std::size_t i = header + 1; i < rows.size(); ++i) {
        const auto& r = rows[i];
        const auto cell = [&](const std::optional<std::size_t>& at) {
            return at && *at < r.size() ? trimCell(r[*at]) : std::string();
        };
        Connection c{cell(first), cell(last), cell(url), cell(email), cell(company), cell(position), cell(connected)};
        if (c.firstName.empty() && c.lastName.empty())
            continue;
        out.push_back(std::move(c));
    }
    return out;
}

ExportContents readExport(std::string_view bytes, bool zip)
{
    ExportContents contents;
    if (!zip) {
        contents.connections = parseConnections(bytes);
        return contents;
    }
    bool found = false;
    for (const Entry& e : centralDirectory(bytes)) {
        const std::string name = baseName(e.name);
        if (name == "connections.csv") {
            contents.connections = parseConnections(entryBytes(bytes, e));
            found = true;
        } else if (name == "messages.csv") {
            const auto rows = parseCsv(entryBytes(bytes, e));
            contents.messages = rows.empty() ? 0 : rows.size() - 1;
        }
    }
    if (!found)
        throw ExportError("The archive holds no Connections.csv. Ask LinkedIn for Connections in the export.");
    return contents;
}

}  // namespace devserver
