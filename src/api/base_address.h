#pragma once
// Picks the back end's address for this run: the built-in one, replaced by the stored
// preference, then by ORIVEL_BASE_URL in the environment, then by --base-url (what the user asks
// for on this run wins). Tokens travel to this address, so anything but https is accepted only
// for loopback hosts.

#include <QString>
#include <QStringList>

struct BaseAddress {
    QString url;
    QString error;  // why a requested address was refused (the built-in one is used then)

    static BaseAddress resolve(const QStringList& arguments, const QString& environment, const QString& stored = {});
    static bool acceptable(const QString& url);
};
