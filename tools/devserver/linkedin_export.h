// Reading the data export LinkedIn e-mails to its members: the ZIP archive, or the connections
// file "Connections.csv" taken out of it. Only what the import needs is read: the connections and
// the number of messages. Bounded: an archive entry is inflated to at most kMaxEntryBytes.
#pragma once

#include <cstddef>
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

inline constexpr std::size_t kMaxEntryBytes = 64u << 20;

// The rows of a CSV text (RFC 4180: quoted fields may hold commas, quotes doubled, line breaks).
std::vector<std::vector<std::string>> parseCsv(std::string_view text);

// The connections of "Connections.csv": LinkedIn puts a few lines of notes before the header
// ("First Name,Last Name,URL,Email Address,Company,Position,Connected On"). Throws ExportError
// without that header.
std::vector<Connection> parseConnections(std::string_view csv);

// The export as sent: a ZIP archive (`zip` true) holding Connections.csv in any folder, or the
// CSV itself. Throws ExportError for an archive that cannot be read or has no connections file.
ExportContents readExport(std::string_view bytes, bool zip);

}  // namespace devserver
