#pragma once
// Small texts that many pages show: the user-facing text of a failure, a relative time and a
// byte count.

#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>

// The text of a failure without the "HTTP <status>: " prefix of an API reply (and without a
// stray "ApiException: "): the server's detail for an ApiException, the failure's own text
// otherwise.
QString errText(const QString& errorText);
QString errText(const std::exception& error);
QString errText(std::exception_ptr error);
// The whole text of a failure, as the pages' message bar shows it: "HTTP <status>: <detail>" for
// an API reply, the transport's own text otherwise.
QString failureText(std::exception_ptr error);

// "just now", "5 min ago", "3 h ago", "12 d ago", else the local date as d/M/yyyy; the empty
// text when the value is missing or does not read as an ISO-8601 date and time.
QString agoText(const std::optional<QString>& value, const QDateTime& now);
QString agoText(const std::optional<QString>& value);  // against Clock::now()

// "1023 B", "2 KB", "1.3 MB", "1.00 GB" (steps of 1024, halves rounded away from zero).
QString bytesText(qint64 bytes);

// An ISO-8601 date and time as the server writes it (with or without a zone offset, a space
// instead of the "T", any number of fraction digits); invalid when it does not read.
QDateTime parseServerTime(const QString& text);

// A text for a button or menu entry that shows every "&" as it is: Qt would read a lone "&" as
// the mark of the next letter's keyboard shortcut and drop it.
QString literalAmpersands(QString text);
