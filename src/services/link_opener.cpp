/*
 * Decides which addresses may leave the client and gives the mail and local-file ways out a
 * default that refuses. Web addresses are left to WebAddress::acceptable, while a mailto: link is
 * taken apart and rebuilt from the parts that pass, so nothing unchecked is carried over.
 */
#include "services/link_opener.h"

#include "api/web_address.h"

#include <QStringList>
#include <QUrlQuery>

#include <algorithm>

bool LinkOpener::acceptable(const QUrl& url)
{
    return WebAddress::acceptable(url);
}

bool LinkOpener::openLocalFile(const QString&)
{
    return false;
}

bool LinkOpener::openMail(const QUrl&)
{
    return false;
}

std::optional<QUrl> LinkOpener::mailAddress(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("mailto"))
        return std::nullopt;
    const QString to = url.path(QUrl::FullyDecoded);
    const auto hasControl = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    };
    if (hasControl(to))
        return std::nullopt;
    QStringList kept;
    bool hasTo = !to.trimmed().isEmpty();
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        static const QStringList fields{QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc"),
                                        QStringLiteral("subject"), QStringLiteral("body")};
        const QString field = key.toLower();
        // A body may hold line breaks; an address or subject may not (they would add headers).
        if (!fields.contains(field) || (field != QLatin1String("body") && hasControl(value)))
            continue;
        hasTo = hasTo || (field == QLatin1String("to") && !value.trimmed().isEmpty());
        // The value was fully decoded, so it is encoded again: "a&cc=b" in a subject becomes
        // "a%26cc%3Db" and cannot start a field of its own.
        kept << field + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    if (!hasTo)
        return std::nullopt;
    QUrl out;
    out.setScheme(QStringLiteral("mailto"));
    out.setPath(to);
    if (!kept.isEmpty())
        out.setQuery(kept.join(u'&'), QUrl::StrictMode);
    return out;
}
