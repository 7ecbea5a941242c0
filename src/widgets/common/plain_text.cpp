#include "widgets/common/plain_text.h"

#include "api/content_limits.h"
#include "api/web_address.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QLocale>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {

// A tooltip is a glance, not a reader: a few lines are plenty, and a tooltip lays out all it has.
constexpr qsizetype kToolTipChars = 600;

}  // namespace

namespace {

QString cutNote(qsizetype more)
{
    return QStringLiteral("… [%1 more characters not shown]").arg(QLocale(QLocale::English).toString(more));
}

qsizetype limitOrDefault(qsizetype limit)
{
    return limit < 0 ? ContentLimits::current().shownChars : limit;
}

// The start of a text of `total` units followed by the note. The whole stays within `limit` (the
// note's count only shrinks as more is kept), so cutting the result again leaves it as it is.
QString cutWithNote(QStringView head, qsizetype total, qsizetype limit)
{
    qsizetype keep = qBound<qsizetype>(0, limit - cutNote(total).size(), head.size());
    if (keep > 0 && head.at(keep - 1).isHighSurrogate())
        --keep;
    return head.left(keep).toString() + cutNote(total - keep);
}

}  // namespace

QString shownText(const QString& text, qsizetype limit)
{
    limit = limitOrDefault(limit);
    if (text.size() <= limit)
        return text;
    return cutWithNote(text, text.size(), limit);
}

QString shownTextFromUtf8(std::string_view utf8, qsizetype limit)
{
    limit = limitOrDefault(limit);
    // Every UTF-16 unit takes at least one byte, so a text of at most `limit` bytes is shown whole.
    if (qsizetype(utf8.size()) <= limit)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // The text is counted, not decoded: one unit per sequence, two for a four-byte one. (A broken
    // sequence counts as Qt's replacement would, near enough for a note.)
    qsizetype total = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        total += (b & 0xC0) != 0x80;
        total += b >= 0xF0;
    }
    // A text of at most `limit` units is at most three bytes a unit; only broken sequences can
    // make it decode longer than counted, and then it is cut below.
    if (total <= limit && utf8.size() <= size_t(limit) * 3) {
        QString whole = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        if (whole.size() <= limit)
            return whole;
    }
    // A unit takes at most three bytes (a pair of them four): this much holds all that is shown.
    size_t headBytes = std::min(utf8.size(), size_t(limit) * 3 + 4);
    while (headBytes < utf8.size() && (static_cast<unsigned char>(utf8[headBytes]) & 0xC0) == 0x80)
        --headBytes;
    const QString head = QString::fromUtf8(utf8.data(), qsizetype(headBytes));
    return cutWithNote(head, std::max(total, head.size()), limit);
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

namespace {

// Eats the shortcut events a button's own text grabbed: such a button has no shortcut of its own.
class MnemonicEater : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Shortcut; }
};

}  // namespace

void ignoreMnemonics(QAbstractButton* button)
{
    static MnemonicEater eater;
    button->installEventFilter(&eater);
    button->setProperty("plainMnemonics", true);
}

void setPlainToolTip(QAction* action, const QString& text)
{
    action->setToolTip(plainToolTip(text));
}

void showPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget)
{
    QToolTip::showText(globalPos, plainToolTip(text), widget);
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
