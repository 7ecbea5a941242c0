#pragma once
// The session's two tokens as the credential store keeps them: one entry that holds both, so they
// are written, replaced and removed together, and a store that fails half-way can never leave the
// access token of one session beside the refresh token of another.

#include <QString>
#include <optional>

namespace SessionEntry {
// The entry's name.
inline const QString name = QStringLiteral("lumaq.session");
// Earlier versions kept each token in an entry of its own: read once to move them into the pair,
// and removed with it.
inline const QString oldAccessName = QStringLiteral("lumaq.token");
inline const QString oldRefreshName = QStringLiteral("lumaq.refresh");

struct Tokens {
    QString access;
    std::optional<QString> refresh;

    friend bool operator==(const Tokens&, const Tokens&) = default;
};

QString encode(const Tokens& tokens);
// None when the text is not such a pair (damaged, or written by something else).
std::optional<Tokens> decode(const QString& text);
}  // namespace SessionEntry
