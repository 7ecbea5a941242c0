// Reading the data export LinkedIn e-mails to its members: the ZIP archive, or the connections
// file "Connections.csv" taken out of it. Only what the import needs is read: the connections and
// the number of messages. Everything is bounded: the files an archive may list, the bytes one
// file and all files together inflate to, the fields and bytes of a CSV row (the reader holds one
// row at a time, and an archive's files are inflated piece by piece into it) and the connections.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// An export that cannot be read; the text is for the user.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Connection {
    std::string firstName;
    std::string lastName;
    std::string url;
    std::string email;
    std::string company;
    std::string position;
    std::string connectedOn;
};

struct ExportContents {
    std::vector<Connection> connections;
    std::size_t messages = 0;  // rows of messages.csv, when the archive has one
};

inline constexpr std::size_t kMaxEntryBytes = 64u << 20;      // one file of an archive, inflated
inline constexpr std::size_t kMaxInflatedBytes = 128u << 20;  // every file read from one archive
inline constexpr std::size_t kMaxEntries = 4096;              // files an archive may list
inline constexpr std::size_t kMaxCsvFields = 64;              // fields kept of a row (more are dropped)
inline constexpr std::size_t kMaxCsvFieldBytes = 4096;        // bytes kept of a field
// LinkedIn keeps at most 30,000 connections; an export listing far more is not one.
inline constexpr std::size_t kMaxConnections = 50'000;

// CSV text read piece by piece (RFC 4180: quoted fields may hold commas, quotes doubled, line
// breaks), each row handed on as it ends. Holds one row, of at most kMaxCsvFields fields of at
// most kMaxCsvFieldBytes bytes each.
class CsvReader {
public:
    using Row = std::vector<std::string>;
    explicit CsvReader(std::function<void(const Row&)> onRow);
    void feed(std::string_view piece);
    void finish();

private:
    void endField();
    void endRow();

    std::function<void(const Row&)> m_onRow;
    Row m_row;
    std::string m_field;
    bool m_quoted = false;
    bool m_afterQuote = false;  // a quote just closed a quoted part: a second one is a literal quote
    bool m_afterCr = false;     // a line ended with CR: an LF right after belongs to it
    bool m_any = false;         // the row has begun
};

// The connections of "Connections.csv", read row by row: LinkedIn puts a few lines of notes before
// the header ("First Name,Last Name,URL,Email Address,Company,Position,Connected On").
class ConnectionsReader {
public:
    ConnectionsReader() = default;
    ConnectionsReader(const ConnectionsReader&) = delete;  // its reader calls back into this object
    ConnectionsReader& operator=(const ConnectionsReader&) = delete;
    void feed(std::string_view piece) { m_csv.feed(piece); }
    // The connections; throws ExportError without the header line.
    std::vector<Connection> finish();

private:
    void take(const CsvReader::Row& row);

    CsvReader m_csv{[this](const CsvReader::Row& row) { take(row); }};
    bool m_header = false;
    std::vector<int> m_columns;  // first, last, url, email, company, position, connected on (-1: none)
    std::vector<Connection> m_out;
};

// The export as sent: a ZIP archive (`zip` true) holding Connections.csv in any folder, or the
// CSV itself. Throws ExportError for an archive that cannot be read or has no connections file.
ExportContents readExport(std::string_view bytes, bool zip);

}  // namespace devserver
