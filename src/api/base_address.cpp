/*
 * Gathers the requested addresses from the weakest source to the strongest and lets each
 * acceptable one overwrite the last, so the final valid candidate wins. A refused candidate leaves
 * the url as it was and sets the error, which a later accepted one clears.
 */
#include "api/base_address.h"

#include <QHostAddress>
#include <QUrl>

bool BaseAddress::acceptable(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

BaseAddress BaseAddress::resolve(const QStringList& arguments, const QString& environment, const QString& stored)
{
    BaseAddress out{QStringLiteral(ORIVEL_BASE_URL), {}};
    QStringList wanted;
    if (!stored.isEmpty())
        wanted << stored;
    if (!environment.isEmpty())
        wanted << environment;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // A trailing --base-url with no value after it is ignored.
        if (a == QLatin1String("--base-url") && i + 1 < arguments.size())
            wanted << arguments.at(++i);
        else if (a.startsWith(QLatin1String("--base-url=")))
            wanted << a.mid(11);
    }
    for (const QString& candidate : wanted) {
        QString trimmed = candidate.trimmed();
        while (trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1);
        if (acceptable(trimmed)) {
            out.url = trimmed;
            out.error.clear();
        } else {
            out.error =
                QStringLiteral("Refused back-end address (only https, or http on this computer): %1").arg(trimmed);
        }
    }
    return out;
}
