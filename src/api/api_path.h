#pragma once
// Builds request paths. Every id that comes from outside (the server, a run event, the user)
// goes through pathSegment, so that no id can change which endpoint a request reaches.

#include <QString>
#include <stdexcept>

class InvalidPathId : public std::invalid_argument {
public:
    explicit InvalidPathId(const QString& id);
};

// The id percent-encoded as exactly one path segment: "/", "?", "#", "%" and every other
// reserved character are encoded. An empty id, "." and ".." are refused with InvalidPathId.
QString pathSegment(const QString& id);
