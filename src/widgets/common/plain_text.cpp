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
#include <cstring>

namespace {

// A tooltip is a glance, not a reader: a few lines are plenty, and a tooltip lays out all it has.
constexpr qsizetype kToolTipChars = 600;

}  // namespace

namespace {

QString cutNote(qsizetype more)
{
    return QStringLiteral("… [%1 more characters not shown]").arg(QLocale(QLocale::English).toString(more));
}

// UTF-16 units of a UTF-8 text: every byte but a continuation byte (10xxxxxx) starts one, a lead
// byte of a four-byte sequence (11110xxx and above) one more. Counted eight bytes at a time, the
// counts kept per byte lane (at most 255 words between sums, so no lane overflows): a text of
// tens of megabytes is counted in a few milliseconds, not in a tenth of a second.
// The sum of the eight byte lanes of a word (each at most 255): pairs of lanes are added into four
// 16-bit lanes first, whose sum (at most 2040) then lands in the top 16 bits.
qsizetype laneSum(quint64 lanes)
{
    constexpr quint64 evenBytes = 0x00FF00FF00FF00FFULL;
    const quint64 pairs = (lanes & evenBytes) + ((lanes >> 8) & evenBytes);
    return qsizetype((pairs * 0x0001000100010001ULL) >> 48);
}

qsizetype utf16Units(std::string_view utf8)
{
    constexpr quint64 high = 0x8080808080808080ULL;
    qsizetype units = qsizetype(utf8.size());
    size_t i = 0;
    while (i + 8 <= utf8.size()) {
        quint64 continuations = 0, fourByteLeads = 0;
        for (int words = 0; words < 255 && i + 8 <= utf8.size(); ++words, i += 8) {
            quint64 x;
            std::memcpy(&x, utf8.data() + i, 8);
            // Bit 7 of each byte, after shifting, holds that byte's bit 6, 5 or 4.
            continuations += ((x & ~(x << 1) & high) >> 7);
            fourByteLeads += ((x & (x << 1) & (x << 2) & (x << 3) & high) >> 7);
        }
        units += laneSum(fourByteLeads) - laneSum(continuations);
    }
    for (; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        units += (b >= 0xF0) - ((b & 0xC0) == 0x80);
    }
    return units;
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
    const qsizetype total = utf16Units(utf8);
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

namespace {

// Text as the characters it is made of, inside markup of our own: escaped, its line breaks kept.
QString escapedLines(const QString& text)
{
    return shownText(text, kToolTipChars).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

}  // namespace

QString plainToolTip(const QString& title, const QString& line)
{
    // Markup from the first character on, so that Qt always takes the whole for rich text: the
    // escaped texts inside then show literally, whatever they look like. No line, no break.
    const QString second = line.isEmpty() ? QString() : QStringLiteral("<br>") + escapedLines(line);
    return QStringLiteral("<p style=\"white-space:pre-wrap\"><b>%1</b>%2</p>").arg(escapedLines(title), second);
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

void showPlainToolTip(const QPoint& globalPos, const QString& title, const QString& line, QWidget* widget)
{
    QToolTip::showText(globalPos, plainToolTip(title, line), widget);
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
