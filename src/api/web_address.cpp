/*
 * Filters addresses in two stages: parse() checks the raw text, then leaves scheme, host and user
 * info to acceptable(), which also serves callers that already hold a QUrl. The host helpers stand
 * apart from that filter and change nothing in it.
 */
#include "api/web_address.h"

#include <QHostAddress>

namespace WebAddress {

namespace {

bool hasForbiddenCharacters(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'\\')
            return true;
    }
    return false;
}

}  // namespace

bool acceptable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    // An empty user name ("http://@host/") still marks user info in the authority.
    return url.userInfo().isEmpty() && !url.authority().contains(u'@');
}

std::optional<QUrl> parse(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    // Must come before QUrl, whose tolerant parsing may re-encode such characters.
    if (trimmed.isEmpty() || hasForbiddenCharacters(trimmed))
        return std::nullopt;
    const QUrl url(trimmed.toString());
    if (!acceptable(url))
        return std::nullopt;
    return url;
}

QString shownHost(const QUrl& url)
{
    return url.host(QUrl::EncodeUnicode);
}

bool isLoopbackHost(const QString& host)
{
    QString name = host.toLower();
    // A fully qualified name may end in a dot: "localhost." counts as "localhost".
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(name);
    if (address.isNull())
        return false;
    if (address.isLoopback())
        return true;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped && (v4 >> 24) == 127)
        return true;
    return address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 || (mapped && v4 == 0);
}

}  // namespace WebAddress
