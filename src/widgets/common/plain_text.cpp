#include "widgets/common/plain_text.h"

#include "api/content_limits.h"
#include "api/web_address.h"

#include <QLocale>
#include <QTextDocument>
#include <QWidget>

namespace {

// A tooltip is a glance, not a reader: a few lines are plenty, and a tooltip lays out all it has.
constexpr qsizetype kToolTipChars = 600;

}  // namespace

QString shownText(const QString& text, qsizetype limit)
{
    if (limit < 0)
        limit = ContentLimits::current().shownChars;
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("… [%1 more characters not shown]")
                                 .arg(QLocale(QLocale::English).toString(text.size() - keep));
}

QString plainToolTip(const QString& text)
{
    const QString shown = shownText(text, kToolTipChars);
    // Qt decides with this very test whether a tooltip is rich text, so a text it would not take
    // for HTML is already shown as it is; one it would is turned into escaped markup.
    if (!Qt::mightBeRichText(shown))
        return shown;
    return Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget* widget, const QString& text)
{
    const QString tip = plainToolTip(text);
    widget->setToolTip(tip);
    // Screen readers take the tooltip as the description; markup would be read out as such.
    widget->setAccessibleDescription(tip == text ? QString() : shownText(text, kToolTipChars));
}

QString addressToolTipText(const QUrl& url)
{
    const QString host = WebAddress::shownHost(url);
    const QString address = url.toString(QUrl::FullyEncoded);
    return host.isEmpty() ? address : QStringLiteral("Opens %1\n%2").arg(host, address);
}

void setAddressToolTip(QWidget* widget, const QUrl& url)
{
    setPlainToolTip(widget, addressToolTipText(url));
}
