/*
 * Turns loosely typed JSON payloads into display text, numbers and links, and supplies the painted
 * widgets and titled frame that cards are built from. The readers build on one another: a key is
 * looked up, missing or null values become an empty optional, and what remains goes through one
 * text conversion. Pictures arrive through a callback that stores the result and repaints, so
 * painting works from whatever state is there at that moment. Both painted widgets read theme
 * colours while painting and repaint when the theme changes.
 */
#include "widgets/cards/show/show_parts.h"

#include "widgets/cards/card_view.h"

#include "api/content_limits.h"
#include "api/json_read.h"
#include "api/web_address.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/icons.h"
#include "widgets/common/image_loader.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/focus_visible.h"
#include "widgets/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimerEvent>
#include <QtMath>
#include <cmath>

namespace ShowCards {

// ---- payload reading ----------------------------------------------------------------------------

QString text(const value& v)
{
    if (v.is_double()) {
        const double d = v.get_double();
        // JSON text has no form for NaN or infinity, so such a value becomes the empty text.
        if (!std::isfinite(d))
            return {};
        // The shortest form that reads back as the same double: 0.1 stays "0.1", 4.0 comes out as
        // "4" and gets its ".0" below, and 1e+20 is left alone because of its "e".
        QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
        if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i'))
            s += QStringLiteral(".0");
        return s;
    }
    // A text far longer than anything a card shows is decoded only as far as it is shown (with
    // the note saying how much was left out): decoding a hostile 16 MB title whole held the
    // window for half a second, a 1 MB one for 35 ms. Up to 64 KB a text is taken whole, as it
    // came (what is shown of it is cut later, where it is shown).
    constexpr size_t kWholeTextBytes = 64 * 1024;
    // The limit counts UTF-8 bytes, not characters, and a text of exactly 64 KB still goes the
    // whole way.
    if (v.is_string() && v.get_string().size() > kWholeTextBytes) {
        const auto& s = v.get_string();
        return shownTextFromUtf8(std::string_view(s.data(), s.size()));
    }
    return JsonRead::asText(v);
}

std::optional<QString> optText(const object& o, std::string_view key)
{
    const value* v = JsonRead::present(o, key);
    if (!v)
        return std::nullopt;
    return text(*v);
}

// The fallback replaces only an absent or null key; an empty text that is present stays empty.
QString textOr(const object& o, std::string_view key, const QString& fallback)
{
    return optText(o, key).value_or(fallback);
}

std::optional<QString> nonEmptyText(const object& o, std::string_view key)
{
    auto t = optText(o, key);
    if (!t || t->isEmpty())
        return std::nullopt;
    return t;
}

std::optional<double> number(const object& o, std::string_view key)
{
    const value* v = JsonRead::present(o, key);
    // Booleans and numeric texts such as "5" are not numbers here, while integers are accepted and
    // widened to double.
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->to_number<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

const array* list(const object& o, std::string_view key)
{
    return JsonRead::listOrNone(o, key);
}

// The pointers lead into the payload itself, so they hold only while that payload lives and its
// list is unchanged.
std::vector<const object*> objects(const object& o, std::string_view key)
{
    std::vector<const object*> out;
    if (const array* a = list(o, key))
        for (const value& item : *a)
            if (item.is_object())
                out.push_back(&item.get_object());
    return out;
}

QString fileSizeText(const value* v)
{
    // The leading :: is needed: inside this namespace the plain name finds this pointer version
    // first. A null pointer is passed on as JSON null.
    return ::fileSizeText(v ? *v : value());
}

std::optional<QString> resolveFileUrl(const CardEnv& env, const value* v)
{
    return ::resolveFileUrl(env.state, v ? *v : value());
}

bool openLink(const CardEnv& env, const QString& url)
{
    return env.state && env.state->openUrl(url);
}

std::optional<QUrl> linkAt(const object& o, std::string_view key)
{
    const value* v = JsonRead::present(o, key);
    // Only a real text may be an address; without this check text() would turn numbers or lists
    // into one to parse.
    if (!v || !v->is_string())
        return std::nullopt;
    return WebAddress::parse(text(*v));
}

void offerLink(ClickableSurface* area, const CardEnv& env, const QUrl& url)
{
    setAddressToolTip(area, url);
    const QString address = url.toString(QUrl::FullyEncoded);
    // The action runs long after this call, so it holds its own copies of env and the address
    // rather than the caller's references.
    area->setAction([env, address] { openLink(env, address); });
}

// ---- ImageBox -----------------------------------------------------------------------------------

ImageBox::ImageBox(const QString& url, qreal radius, Icon placeholder, QWidget* parent)
    : QWidget(parent), m_url(QUrl(url)), m_radius(radius), m_glyph(placeholder)
{
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    // Without an address nothing is loaded: the box counts as failed at once and settled() is not
    // emitted, so a listener should check failed() first.
    if (url.isEmpty()) {
        m_failed = true;
        return;
    }
    // The picture may arrive after the box is gone; the guarded pointer is then null and the
    // result is dropped.
    QPointer<ImageBox> self(this);
    ImageLoader::instance().load(m_url, this, [self](const QImage& image) {
        if (!self)
            return;
        self->m_image = image;
        self->m_failed = image.isNull();
        self->update();
        emit self->settled();
    });
}

// Switches the box from a fixed size to a height that follows its width, which layouts honour only
// with the height-for-width flag in the size policy.
void ImageBox::setAspect(qreal widthOverHeight)
{
    m_aspect = widthOverHeight;
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    updateGeometry();
}

void ImageBox::setPlaceholder(Icon glyph, int iconSize, ColorRole iconRole, QColor fill)
{
    m_glyph = glyph;
    m_iconSize = iconSize;
    m_iconRole = iconRole;
    m_fill = fill;
}

int ImageBox::heightForWidth(int width) const
{
    // With an aspect of 1.6 a width of 320 gives a height of 200; without an aspect the present
    // height stands.
    return m_aspect > 0 ? qRound(width / m_aspect) : height();
}

QSize ImageBox::sizeHint() const
{
    if (m_aspect > 0)
        return {240, qRound(240 / m_aspect)};
    return size();
}

void ImageBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    QPainterPath clip;
    clip.addRoundedRect(r, m_radius, m_radius);
    const auto& t = tokens();
    if (!m_image.isNull()) {
        // The whole picture is centred and may leave empty bands; this path returns before the
        // rounded clip is set.
        if (m_fit) {
            QSizeF s = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()),
                        m_image);
            return;
        }
        p.setClipPath(clip);
        // Crop: scale to cover the box, centred across; down, centred or from the top.
        const QSizeF cover = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        // Source pixels per box pixel. A 200x400 picture in a 100x100 box covers it at 100x200, so
        // both factors are 2; centred, top is 50 and the source starts at y 100, with m_coverTop
        // at 0, and is 200x200 either way.
        const qreal sx = m_image.width() / cover.width();
        const qreal sy = m_image.height() / cover.height();
        const qreal top = m_coverTop ? 0 : (cover.height() - r.height()) / 2;
        const QRectF source((cover.width() - r.width()) / 2 * sx, top * sy, r.width() * sx, r.height() * sy);
        p.drawImage(r, m_image, source);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill.isValid() ? m_fill : t.secondSurface);
    p.drawPath(clip);
    // While loading only the filled box shows; the icon waits for failure. It takes at most 60% of
    // the shorter side, so a 24 px icon in a 30 px box shrinks to 18.
    if (!m_plain && m_failed) {
        const qreal s = std::min<qreal>(m_iconSize, std::min(r.width(), r.height()) * 0.6);
        Icons::paint(p, m_glyph, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), t.*m_iconRole);
    }
}

void ImageBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the box before letting go cancels the click. The base call follows the signal,
    // so a slot must not delete the box directly; deleteLater is fine.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

// ---- TextButton ---------------------------------------------------------------------------------

TextButton::TextButton(Icon glyph, int iconSize, const QString& label, QWidget* parent)
    : QPushButton(parent), m_glyph(glyph), m_iconSize(iconSize)
{
    if (label.isEmpty())
        m_iconRole = &LumaqTokens::subtleText;
    setText(label);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    setFont(f);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void TextButton::setGlyph(Icon glyph)
{
    m_glyph = glyph;
    update();
}

void TextButton::setIconRole(ColorRole role)
{
    m_iconRole = role;
    update();
}

void TextButton::setFlushStart()
{
    m_lead = 0;
    updateGeometry();
    update();
}

// With a lead of 8, a 16 px icon and a 50 px text the width is 8 + 16 + 6 + 50 + 12 = 92. An icon
// alone ignores the lead and is a square.
QSize TextButton::sizeHint() const
{
    if (text().isEmpty())
        return {m_iconSize + 12, m_iconSize + 12};
    const QFontMetricsF fm(font());
    return {m_lead + m_iconSize + 6 + qCeil(fm.horizontalAdvance(text())) + 12,
            std::max(m_iconSize, qCeil(fm.height())) + 12};
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const bool keyboardFocus = FocusVisible::shows(this);
    if (underMouse() || isDown() || keyboardFocus) {
        QColor hover = t.text;
        hover.setAlphaF(isDown() ? 0.10 : 0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QColor ink = isEnabled() ? t.accent : t.subtleText;
    if (text().isEmpty()) {
        const qreal s = m_iconSize;
        Icons::paint(p, m_glyph, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                     isEnabled() ? t.*m_iconRole : t.subtleText);
        return;
    }
    const qreal s = m_iconSize;
    Icons::paint(p, m_glyph, QRectF(m_lead, (height() - s) / 2, s, s), isEnabled() ? t.*m_iconRole : t.subtleText);
    p.setPen(ink);
    p.setFont(font());
    const QFontMetricsF fm(font());
    // At the 92 px of the sizeHint example this leaves 56 for a 50 px text, so elision starts only
    // when the button is squeezed below its hint.
    const qreal room = width() - m_lead - s - 12;
    p.drawText(QRectF(m_lead + s + 6, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.horizontalAdvance(text()) <= room ? text() : fm.elidedText(text(), Qt::ElideRight, room));
}

// ---- left-out note ----------------------------------------------------------------------------

ToneLabel* leftOutNote(qsizetype total, qsizetype shown, const QString& what, QWidget* parent)
{
    // Callers must expect null here. With 1254 entries and 20 shown the note counts 1,234.
    if (total <= shown)
        return nullptr;
    auto* note = new ToneLabel(
        QStringLiteral("%1 more %2 not shown").arg(QLocale(QLocale::English).toString(total - shown), what),
        &LumaqTokens::subtleText, 12, QFont::Normal, parent);
    note->setObjectName(QStringLiteral("leftOut"));
    return note;
}

qsizetype tileLimit()
{
    return ContentLimits::current().cardTiles;
}

// ---- frame --------------------------------------------------------------------------------------

CardFrame* frameFor(const CardData& card, std::optional<Icon> icon, QWidget* parent, bool titleRow)
{
    auto* frame = new CardFrame(parent);
    frame->setObjectName(QStringLiteral("card-") + card.kind);
    const auto title = titleRow ? optText(card.payload, "title") : std::nullopt;
    // The icon belongs to the title row, so a card without a title shows no icon even when one is
    // passed.
    if (title) {
        frame->setTitle(*title);
        QFont f = frame->titleLabel()->font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        frame->titleLabel()->setFont(f);
        if (icon) {
            // The header row is the title's parent; the painted kind icon goes first in it.
            if (auto* header = qobject_cast<QHBoxLayout*>(frame->titleLabel()->parentWidget()->layout())) {
                auto* view = new IconView(*icon, 16, &LumaqTokens::accent, frame->titleLabel()->parentWidget());
                header->insertWidget(0, view);
                header->setSpacing(8);
            }
        }
    }
    return frame;
}

}  // namespace ShowCards
