#pragma once

#include <QNetworkReply>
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

// A failure below HTTP (no connection, refused, reset, TLS, time-out, a redirect that would leave
// the origin). The text is the network layer's own description; code() tells the kinds apart
// without reading the text (a transfer time-out is TimeoutError).
class NetworkError : public std::runtime_error {
public:
    explicit NetworkError(const QString& text, QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError)
        : std::runtime_error(text.toStdString()), m_code(code)
    {
    }
    QString text() const { return QString::fromUtf8(what()); }
    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

// A run stream whose bytes are not UTF-8.
class MalformedUtf8 : public std::runtime_error {
public:
    MalformedUtf8();
};

// A local file that could not be read for an upload.
class FileReadError : public std::runtime_error {
public:
    explicit FileReadError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
