#include "api/api_path.h"

#include <QUrl>

InvalidPathId::InvalidPathId(const QString& id)
    : std::invalid_argument(id.isEmpty() ? std::string("Missing id in request path")
                                         : "Invalid id in request path: \"" + id.left(64).toStdString() + "\"")
{
}

QString pathSegment(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw InvalidPathId(id);
    // Only unreserved characters stay as they are (RFC 3986), so the segment is inert in any URL.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}
