/*
 * Picks an invite code out of the command-line arguments, from the first one that parses as a URL
 * and qualifies as a launch address.
 */
#include "screens/signin/launch_address.h"

#include <QUrl>
#include <QUrlQuery>

QString launchInviteCode(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--base-url")) {
            ++i;  // its value is the back end's address, not a launch address
            continue;
        }
        if (arg.startsWith(QLatin1String("--")))
            continue;
        const QUrl url(arg, QUrl::StrictMode);
        if (!url.isValid())
            continue;
        const QUrlQuery query(url);
        // Either sign is enough. An "orivel:" address without a code also ends the search, with an
        // empty result.
        if (url.scheme().compare(QLatin1String("orivel"), Qt::CaseInsensitive) != 0 &&
            !query.hasQueryItem(QStringLiteral("code")))
            continue;
        return query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed().toUpper();
    }
    return {};
}
