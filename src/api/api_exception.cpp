/*
 * Composes the what() text before the base class is constructed, since std::runtime_error takes
 * its message only there; status and detail stay readable separately.
 */
#include "api/api_exception.h"

namespace {
std::string describe(qint64 statusCode, const QString& detail)
{
    return "HTTP " + std::to_string(statusCode) + ": " + detail.toStdString();
}
}  // namespace

ApiException::ApiException(qint64 statusCode, const QString& detail)
    : std::runtime_error(describe(statusCode, detail)), m_statusCode(statusCode), m_detail(detail)
{
}

MalformedUtf8::MalformedUtf8() : std::runtime_error("Run stream is not valid UTF-8") {}
