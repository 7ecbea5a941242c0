#pragma once

#include <QString>
#include <stdexcept>

// A reply whose status was 300 or more. The text is "HTTP <status>: <detail>".
class ApiException : public std::runtime_error {
public:
    ApiException(qint64 statusCode, const QString& detail);
    qint64 statusCode() const { return m_statusCode; }
    const QString& detail() const { return m_detail; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    qint64 m_statusCode;
    QString m_detail;
};

// A failure below HTTP (no connection, refused, reset, TLS, time-out). The text is the network
// layer's own description, which the request guard recognises as a network failure.
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
