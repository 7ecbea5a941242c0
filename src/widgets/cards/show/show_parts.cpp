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
#include "widgets/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimerEvent>
#include <cmath>

namespace ShowCards {

// ---- payload reading ----------------------------------------------------------------------------

QString text(const value& v)
{
    if (v.is_double()) {
        const double d = v.get_double();
        if (!std::isfinite(d))
            return {};
        QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
        if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i'))
            s += QStringLiteral(".0");
        return s;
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
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->to_number<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

const array* list(const object& o, std::string_view key)
{
    const value* v = JsonRead::present(o, key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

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
    if (!v || !v->is_string())
        return std::nullopt;
    return WebAddress::parse(text(*v));
}

void offerLink(TapArea* area, const CardEnv& env, const QUrl& url)
{
    setAddressToolTip(area, url);
    const QString address = url.toString(QUrl::FullyEncoded);
    area->setAction([env, address] { openLink(env, address); });
}

// ---- ToneLabel ----------------------------------------------------------------------------------

ToneLabel::ToneLabel(const QString& t, ColorRole role, qreal pixelSize, QFont::Weight weight, QWidget* parent)
    : QLabel(parent), m_role(role)
{
    setTextFormat(Qt::PlainText);
    setText(shownText(t));
    QFont f = font();
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    setFont(f);
    applyColor();
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, &ToneLabel::applyColor);
}

void ToneLabel::setRole(ColorRole role)
{
    m_role = role;
    applyColor();
}

void ToneLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && palette().color(QPalette::WindowText) != tokens().*m_role)
        applyColor();
}

void ToneLabel::applyColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, tokens().*m_role);
    pal.setColor(QPalette::Text, tokens().*m_role);
    setPalette(pal);
}

// ---- ClampedText --------------------------------------------------------------------------------

ClampedText::ClampedText(const QString& t, int maxLines, ColorRole role, qreal pixelSize, QFont::Weight weight,
                         QWidget* parent)
    : QWidget(parent), m_text(shownText(t)), m_maxLines(maxLines), m_role(role)
{
    QFont f = font();
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    setFont(f);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void ClampedText::setRole(ColorRole role)
{
    m_role = role;
    update();
}

QStringList ClampedText::layoutLines(int width) const
{
    for (const auto& [w, lines] : m_cache)
        if (w == width)
            return lines;
    QStringList lines = computeLines(width);
    if (m_cache.size() >= 3)
        m_cache.erase(m_cache.begin());
    m_cache.emplace_back(width, lines);
    return lines;
}

QStringList ClampedText::computeLines(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetricsF fm(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Text without a limit still stops somewhere: a few hundred lines of a card's title or
        // note is already far past anything readable, and a narrow column must not lay out
        // thousands.
        const int limit = m_maxLines > 0 ? m_maxLines : 400;
        if (lines.size() == limit - 1) {
            // The last allowed line takes the rest of the text, cut with an ellipsis.
            QString rest = m_text.mid(line.textStart());
            rest.replace(u'\n', u' ');
            const bool more = layout.createLine().isValid() || fm.horizontalAdvance(rest) > width;
            lines << (more ? fm.elidedText(rest, Qt::ElideRight, width) : rest);
            break;
        }
        lines << m_text.mid(line.textStart(), line.textLength()).remove(u'\n');
    }
    layout.endLayout();
    return lines;
}

void ClampedText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_cache.clear();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

QColor ClampedText::color() const
{
    return tokens().*m_role;
}

QStringList ClampedText::shownLines() const
{
    return layoutLines(width());
}

int ClampedText::heightForWidth(int width) const
{
    const int n = int(layoutLines(width).size());
    return qCeil(QFontMetricsF(font()).lineSpacing() * n);
}

QSize ClampedText::sizeHint() const
{
    const QFontMetricsF fm(font());
    const int w = std::min(400, qCeil(fm.horizontalAdvance(m_text)) + 1);
    return {w, heightForWidth(std::max(w, 1))};
}

QSize ClampedText::minimumSizeHint() const
{
    return {10, m_text.isEmpty() ? 0 : qCeil(QFontMetricsF(font()).lineSpacing())};
}

void ClampedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(tokens().*m_role);
    p.setFont(font());
    const QFontMetricsF fm(font());
    qreal y = 0;
    for (const QString& line : layoutLines(width())) {
        p.drawText(QPointF(0, y + fm.ascent()), line);
        y += fm.lineSpacing();
    }
}

// ---- glyphs -------------------------------------------------------------------------------------

void paintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color)
{
    const Icons::Grid grid(p, box, color, 2);
    auto fill = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    };
    auto page = [&] {
        p.drawPath(Icons::linePath({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}, true));
        p.drawLine(QPointF(14, 3), QPointF(14, 8));
        p.drawLine(QPointF(14, 8), QPointF(19, 8));
    };
    switch (glyph) {
    case Glyph::BarChart:
    case Glyph::Insights:
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        fill();
        p.drawRoundedRect(QRectF(5, 12, 3.5, 7), 1.2, 1.2);
        p.drawRoundedRect(QRectF(10.25, 6, 3.5, 13), 1.2, 1.2);
        p.drawRoundedRect(QRectF(15.5, 9, 3.5, 10), 1.2, 1.2);
        if (glyph == Glyph::Insights)
            p.drawEllipse(QPointF(19, 4), 2, 2);
        break;
    case Glyph::Bag:
        p.drawRoundedRect(QRectF(4, 8, 16, 13), 2, 2);
        p.drawArc(QRectF(8, 3, 8, 9), 0, 180 * 16);
        break;
    case Glyph::Photos:
    case Glyph::Picture:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawPolyline(QPolygonF{QPointF(3, 17), QPointF(9, 11), QPointF(14, 16), QPointF(17, 13), QPointF(21, 17)});
        fill();
        p.drawEllipse(QPointF(16, 8.5), 1.7, 1.7);
        break;
    case Glyph::BrokenImage:
        p.drawPolyline(QPolygonF{QPointF(12, 4), QPointF(3, 4), QPointF(3, 20), QPointF(10, 20)});
        p.drawPolyline(QPolygonF{QPointF(14, 20), QPointF(21, 20), QPointF(21, 4), QPointF(16, 4)});
        p.drawPolyline(QPolygonF{QPointF(12, 4), QPointF(10, 10), QPointF(14, 14), QPointF(12, 20)});
        break;
    case Glyph::Map:
        p.drawPolygon(QPolygonF{QPointF(3, 6), QPointF(9, 3), QPointF(15, 6), QPointF(21, 3), QPointF(21, 18),
                                QPointF(15, 21), QPointF(9, 18), QPointF(3, 21)});
        p.drawLine(QPointF(9, 3), QPointF(9, 18));
        p.drawLine(QPointF(15, 6), QPointF(15, 21));
        break;
    case Glyph::Clip: {
        QPainterPath path;
        path.moveTo(16, 7);
        path.lineTo(16, 16);
        path.arcTo(QRectF(8, 12, 8, 8), 0, -180);
        path.lineTo(8, 6);
        path.arcTo(QRectF(8, 2, 6, 6), 180, -180);
        path.lineTo(14, 15);
        p.drawPath(path);
        break;
    }
    case Glyph::Folder:
        p.drawPolygon(QPolygonF{QPointF(3, 6), QPointF(9, 6), QPointF(11, 8), QPointF(21, 8), QPointF(21, 19),
                                QPointF(3, 19)});
        p.drawLine(QPointF(3, 11), QPointF(21, 11));
        break;
    case Glyph::External:
        p.drawPolyline(QPolygonF{QPointF(11, 4), QPointF(4, 4), QPointF(4, 20), QPointF(20, 20), QPointF(20, 13)});
        p.drawLine(QPointF(13, 11), QPointF(20, 4));
        p.drawPolyline(QPolygonF{QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)});
        break;
    case Glyph::Star: {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 ? 4.2 : 9.5;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
        }
        fill();
        p.drawPolygon(star);
        break;
    }
    case Glyph::CheckCircle:
        fill();
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)});
        break;
    case Glyph::CrossCircle:
        fill();
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
        break;
    case Glyph::Circle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        break;
    case Glyph::DotRing:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        fill();
        p.drawEllipse(QPointF(12, 12), 4, 4);
        break;
    case Glyph::Flag:
        p.drawLine(QPointF(5, 21), QPointF(5, 3));
        p.drawPolygon(QPolygonF{QPointF(5, 4), QPointF(19, 4), QPointF(16, 8.5), QPointF(19, 13), QPointF(5, 13)});
        break;
    case Glyph::Eye:
        p.drawEllipse(QRectF(2, 6, 20, 12));
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    case Glyph::Alarm:
        p.drawEllipse(QPointF(12, 13), 7.5, 7.5);
        p.drawPolyline(QPolygonF{QPointF(12, 9), QPointF(12, 13), QPointF(14.5, 15)});
        p.drawLine(QPointF(3, 6), QPointF(6, 3));
        p.drawLine(QPointF(21, 6), QPointF(18, 3));
        break;
    case Glyph::CalendarNote:
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        p.drawLine(QPointF(7, 14), QPointF(17, 14));
        p.drawLine(QPointF(7, 17.5), QPointF(13, 17.5));
        break;
    case Glyph::Code:
        p.drawPolyline(QPolygonF{QPointF(8, 6), QPointF(2, 12), QPointF(8, 18)});
        p.drawPolyline(QPolygonF{QPointF(16, 6), QPointF(22, 12), QPointF(16, 18)});
        p.drawLine(QPointF(14, 4), QPointF(10, 20));
        break;
    case Glyph::Copy:
        p.drawRoundedRect(QRectF(8, 8, 13, 13), 2, 2);
        p.drawPolyline(QPolygonF{QPointF(16, 5), QPointF(16, 3), QPointF(3, 3), QPointF(3, 16), QPointF(5, 16)});
        break;
    case Glyph::Web:
        p.drawRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
        p.drawLine(QPointF(2, 9), QPointF(22, 9));
        fill();
        p.drawEllipse(QPointF(5, 6.5), 0.9, 0.9);
        p.drawEllipse(QPointF(8, 6.5), 0.9, 0.9);
        break;
    case Glyph::Pdf:
        page();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(4, 12, 13, 6), 1, 1);
        break;
    case Glyph::Table:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 9.5), QPointF(21, 9.5));
        p.drawLine(QPointF(3, 15), QPointF(21, 15));
        p.drawLine(QPointF(9.5, 4), QPointF(9.5, 20));
        break;
    case Glyph::Doc:
        page();
        p.drawLine(QPointF(9, 12), QPointF(16, 12));
        p.drawLine(QPointF(9, 16), QPointF(16, 16));
        break;
    case Glyph::File:
        page();
        break;
    case Glyph::Upload:
        p.drawPolyline(QPolygonF{QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)});
        p.drawLine(QPointF(12, 16), QPointF(12, 4));
        p.drawPolyline(QPolygonF{QPointF(7, 9), QPointF(12, 4), QPointF(17, 9)});
        break;
    case Glyph::Navigation:
        p.drawPolygon(QPolygonF{QPointF(20, 4), QPointF(4, 11), QPointF(11, 13), QPointF(13, 20)});
        break;
    case Glyph::Globe:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawEllipse(QRectF(8, 2.5, 8, 19));
        p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
        break;
    case Glyph::ChevronUp:
        Icons::chevron(p, Icons::Direction::Up, 6);
        break;
    case Glyph::ChevronDown:
        Icons::chevron(p, Icons::Direction::Down, 6);
        break;
    case Glyph::Summary:
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        p.drawLine(QPointF(8, 8), QPointF(16, 8));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawLine(QPointF(8, 16), QPointF(13, 16));
        break;
    case Glyph::List:
        for (qreal y : {6.0, 12.0, 18.0}) {
            p.drawLine(QPointF(9, y), QPointF(21, y));
            p.drawPoint(QPointF(4, y));
        }
        break;
    case Glyph::News:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawRect(QRectF(6, 8, 5, 5));
        p.drawLine(QPointF(14, 8), QPointF(18, 8));
        p.drawLine(QPointF(14, 12), QPointF(18, 12));
        p.drawLine(QPointF(6, 16), QPointF(18, 16));
        break;
    case Glyph::Spinner:
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(4, 4, 16, 16), 90 * 16, -270 * 16);
        break;
    case Glyph::FactCheck:
        // A sheet of lines with a tick beside the first.
        p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 2, 2);
        p.drawPolyline(QPolygonF{QPointF(5.5, 9.5), QPointF(7, 11), QPointF(10, 8)});
        p.drawLine(QPointF(12.5, 9.5), QPointF(18.5, 9.5));
        p.drawLine(QPointF(5.5, 15.5), QPointF(18.5, 15.5));
        break;
    case Glyph::Checklist:
        for (qreal y : {7.0, 16.0}) {
            p.drawPolyline(QPolygonF{QPointF(3, y), QPointF(5, y + 2), QPointF(8.5, y - 2)});
            p.drawLine(QPointF(12, y), QPointF(21, y));
        }
        break;
    case Glyph::Mail:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawPolyline(QPolygonF{QPointF(3.5, 6.5), QPointF(12, 13), QPointF(20.5, 6.5)});
        break;
    case Glyph::CalendarEvent:
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        fill();
        p.drawRoundedRect(QRectF(13, 13.5, 4.5, 4.5), 1, 1);
        break;
    case Glyph::EditNote:
        p.drawLine(QPointF(3, 6), QPointF(15, 6));
        p.drawLine(QPointF(3, 11), QPointF(15, 11));
        p.drawLine(QPointF(3, 16), QPointF(9, 16));
        p.drawPolygon(QPolygonF{QPointF(12, 20), QPointF(12.5, 17.5), QPointF(19, 11), QPointF(21, 13),
                                QPointF(14.5, 19.5)});
        break;
    }
}

// ---- IconView -----------------------------------------------------------------------------------

IconView::IconView(Glyph glyph, int size, ColorRole role, QWidget* parent) : QWidget(parent), m_glyph(glyph), m_role(role)
{
    setFixedSize(size, size);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void IconView::setRole(ColorRole role)
{
    m_role = role;
    update();
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_glyph == Glyph::Spinner) {
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(m_angle);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    paintGlyph(p, m_glyph, QRectF(rect()), tokens().*m_role);
}

void IconView::showEvent(QShowEvent*)
{
    if (m_glyph == Glyph::Spinner && !m_timer)
        m_timer = startTimer(33);
}

void IconView::hideEvent(QHideEvent*)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void IconView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    m_angle = (m_angle + 12) % 360;
    update();
}

// ---- ImageBox -----------------------------------------------------------------------------------

ImageBox::ImageBox(const QString& url, qreal radius, Glyph placeholder, QWidget* parent)
    : QWidget(parent), m_url(QUrl(url)), m_radius(radius), m_glyph(placeholder)
{
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    if (url.isEmpty()) {
        m_failed = true;
        return;
    }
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

void ImageBox::setAspect(qreal widthOverHeight)
{
    m_aspect = widthOverHeight;
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    updateGeometry();
}

void ImageBox::setPlaceholder(Glyph glyph, int iconSize, ColorRole iconRole, QColor fill)
{
    m_glyph = glyph;
    m_iconSize = iconSize;
    m_iconRole = iconRole;
    m_fill = fill;
}

int ImageBox::heightForWidth(int width) const
{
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
        if (m_fit) {
            QSizeF s = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()),
                        m_image);
            return;
        }
        p.setClipPath(clip);
        // Crop: scale to cover the box, centred.
        const QSizeF cover = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        const qreal sx = m_image.width() / cover.width();
        const qreal sy = m_image.height() / cover.height();
        const QRectF source((cover.width() - r.width()) / 2 * sx, (cover.height() - r.height()) / 2 * sy,
                            r.width() * sx, r.height() * sy);
        p.drawImage(r, m_image, source);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill.isValid() ? m_fill : t.secondSurface);
    p.drawPath(clip);
    if (!m_plain && m_failed) {
        const qreal s = std::min<qreal>(m_iconSize, std::min(r.width(), r.height()) * 0.6);
        paintGlyph(p, m_glyph, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), t.*m_iconRole);
    }
}

void ImageBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

// ---- TapArea ------------------------------------------------------------------------------------

TapArea::TapArea(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    setAttribute(Qt::WA_Hover);
}

void TapArea::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_action ? Qt::TabFocus : Qt::NoFocus);
}

void TapArea::trigger()
{
    if (m_action)
        m_action();
}

void TapArea::paintEvent(QPaintEvent*)
{
    if (!m_hover || !m_action)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor c = tokens().text;
    c.setAlphaF(0.05);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

void TapArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        trigger();
    QWidget::mouseReleaseEvent(event);
}

void TapArea::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void TapArea::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// ---- TextButton ---------------------------------------------------------------------------------

TextButton::TextButton(Glyph glyph, int iconSize, const QString& label, QWidget* parent)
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

void TextButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void TextButton::setIconRole(ColorRole role)
{
    m_iconRole = role;
    update();
}

QSize TextButton::sizeHint() const
{
    if (text().isEmpty())
        return {m_iconSize + 12, m_iconSize + 12};
    const QFontMetricsF fm(font());
    return {m_iconSize + 6 + qCeil(fm.horizontalAdvance(text())) + 20, std::max(m_iconSize, qCeil(fm.height())) + 12};
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const bool keyboardFocus = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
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
        paintGlyph(p, m_glyph, QRectF((width() - s) / 2, (height() - s) / 2, s, s), isEnabled() ? t.*m_iconRole : t.subtleText);
        return;
    }
    const qreal s = m_iconSize;
    paintGlyph(p, m_glyph, QRectF(8, (height() - s) / 2, s, s), isEnabled() ? t.*m_iconRole : t.subtleText);
    p.setPen(ink);
    p.setFont(font());
    const QFontMetricsF fm(font());
    const qreal room = width() - s - 20;
    p.drawText(QRectF(8 + s + 6, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.horizontalAdvance(text()) <= room ? text() : fm.elidedText(text(), Qt::ElideRight, room));
}

// ---- FlowLayoutWidget ---------------------------------------------------------------------------

FlowLayoutWidget::FlowLayoutWidget(int hSpacing, int vSpacing, QWidget* parent)
    : QWidget(parent), m_h(hSpacing), m_v(vSpacing)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void FlowLayoutWidget::add(QWidget* w)
{
    w->setParent(this);
    m_items.emplace_back(w);
    updateGeometry();
}

int FlowLayoutWidget::arrange(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const auto& item : m_items) {
        if (!item || item->isHidden())
            continue;
        QSize s = item->sizeHint().expandedTo(item->minimumSizeHint());
        s.setWidth(std::min(s.width(), std::max(width, 1)));
        if (item->hasHeightForWidth())
            s.setHeight(item->heightForWidth(s.width()));
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += rowHeight + m_v;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(x, y, s.width(), s.height());
        x += s.width() + m_h;
        rowHeight = std::max(rowHeight, s.height());
    }
    return y + rowHeight;
}

int FlowLayoutWidget::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize FlowLayoutWidget::sizeHint() const
{
    int w = 0;
    for (const auto& item : m_items)
        if (item && !item->isHidden())
            w += item->sizeHint().width() + m_h;
    w = std::clamp(w, 0, 560);
    return {w, heightForWidth(std::max(w, 1))};
}

QSize FlowLayoutWidget::minimumSizeHint() const
{
    return {0, 0};
}

void FlowLayoutWidget::resizeEvent(QResizeEvent*)
{
    arrange(width(), true);
}

bool FlowLayoutWidget::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

// ---- left-out note ----------------------------------------------------------------------------

ToneLabel* leftOutNote(qsizetype total, qsizetype shown, const QString& what, QWidget* parent)
{
    if (total <= shown)
        return nullptr;
    auto* note = new ToneLabel(QStringLiteral("%1 more %2 not shown").arg(QLocale(QLocale::English).toString(total - shown), what),
                               &LumaqTokens::subtleText, 12, QFont::Normal, parent);
    note->setObjectName(QStringLiteral("leftOut"));
    return note;
}

qsizetype tileLimit()
{
    return ContentLimits::current().cardTiles;
}

// ---- frame --------------------------------------------------------------------------------------

CardFrame* frameFor(const CardData& card, std::optional<Glyph> icon, QWidget* parent, bool titleRow)
{
    auto* frame = new CardFrame(parent);
    frame->setObjectName(QStringLiteral("card-") + card.kind);
    const auto title = titleRow ? optText(card.payload, "title") : std::nullopt;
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
