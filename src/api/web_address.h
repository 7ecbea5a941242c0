#pragma once
// Which outside addresses the client takes as web addresses, and how it shows one.
//
// Addresses come from the server and from the agent. Only http and https with a host count; one
// that carries a user name or password ("https://accounts.example.com@evil.example/") is refused,
// because what a reader takes for the host is not where it leads. Everything that opens, fetches
// or offers an outside address asks here.

#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace WebAddress {

// The address when the text is an http(s) address with a host and without user info, control
// characters or backslashes (which browsers read differently from QUrl); none otherwise.
// Surrounding white space is ignored.
std::optional<QUrl> parse(QStringView text);
// The same rules on an address already parsed.
bool acceptable(const QUrl& url);

// The host as a user should read it: in its ASCII form, so that look-alike letters from other
// scripts show as the "xn--" name they really are.
QString shownHost(const QUrl& url);

// Loopback names and addresses: localhost (and names under it), 127.0.0.0/8, ::1, the IPv4
// loopback mapped into IPv6, and the unspecified addresses 0.0.0.0 and ::, which reach this
// computer too.
bool isLoopbackHost(const QString& host);

}  // namespace WebAddress
