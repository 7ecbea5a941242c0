/*
 * Builds a chip from an attachment's JSON object and paints the frame and the kind icon by hand,
 * while child widgets carry the name, the size and the actions. The constructor reads the fields
 * once and chooses, by whether a remove action was given, between a close button and a resolved
 * address. paintEvent() and mouseReleaseEvent() then work from the members it left. A chip made by
 * uploading() has neither state nor address, so apart from its child widgets it draws only the
 * frame, and a tap on it opens nothing.
 */
#include "widgets/composer/attachment_chip.h"

#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/cards/card_view.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/spinner.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// A missing key and a JSON null both give the fallback; a value that is not a string, such as a
// number, is turned into text by jsonText() instead of being dropped.
QString textOf(const boost::json::object& o, const char* key, const QString& fallback)
{
    const auto* v = o.if_contains(key);
    if (!v || v->is_null())
        return fallback;
    return v->is_string() ? QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size())) : jsonText(*v);
}

// The kind icon, drawn in the accent colour.
void drawKindIcon(QPainter& p, const QRectF& r, const QString& kind, const QColor& color)
{
    p.save();
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // In the 16 by 16 square that paintEvent() passes, the page is 10 wide and 14 high.
    const QRectF page = r.adjusted(3, 1, -3, -1);
    if (kind == u"image") {
        p.drawRoundedRect(r.adjusted(1, 3, -1, -3), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(r.left() + 3, r.bottom() - 5), QPointF(r.center().x() - 1, r.center().y()),
                                  QPointF(r.right() - 3, r.bottom() - 5)}));
        p.drawEllipse(QPointF(r.right() - 5, r.top() + 6.5), 1.3, 1.3);
    } else if (kind == u"sheet") {
        p.drawRect(r.adjusted(2, 3, -2, -3));
        p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
        p.drawLine(QPointF(r.center().x(), r.top() + 3), QPointF(r.center().x(), r.bottom() - 3));
    } else {
        // A kind without a drawing of its own, "file" included, ends up as just this empty page
        // with its top right corner cut.
        QPainterPath outline;
        outline.moveTo(page.topLeft());
        outline.lineTo(page.right() - 4, page.top());
        outline.lineTo(page.right(), page.top() + 4);
        outline.lineTo(page.bottomRight());
        outline.lineTo(page.bottomLeft());
        outline.closeSubpath();
        p.drawPath(outline);
        if (kind == u"pdf") {
            QFont f = p.font();
            f.setPixelSize(6);
            f.setBold(true);
            p.setFont(f);
            p.drawText(page, Qt::AlignCenter, QStringLiteral("PDF"));
        } else if (kind == u"doc" || kind == u"text") {
            const int lines = kind == u"doc" ? 3 : 4;
            for (int i = 0; i < lines; ++i) {
                // On a page 14 high, three lines stand 5, 7 and 9 below its top, and four stand 5,
                // 6.5, 8 and 9.5 below it, so both kinds stay clear of the outline.
                const qreal y = page.top() + 5 + i * (page.height() - 8) / lines;
                p.drawLine(QPointF(page.left() + 2, y), QPointF(page.right() - 2, y));
            }
        }
    }
    p.restore();
}

}  // namespace

QString AttachmentChip::iconKind(const QString& kind)
{
    static const QStringList known = {QStringLiteral("image"), QStringLiteral("pdf"), QStringLiteral("sheet"),
                                      QStringLiteral("doc"), QStringLiteral("text")};
    return known.contains(kind) ? kind : QStringLiteral("file");
}

AttachmentChip::AttachmentChip(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("attachmentChip"));
}

AttachmentChip::AttachmentChip(AppState* state, boost::json::object attachment, std::function<void()> onRemove,
                               QWidget* parent)
    : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("attachmentChip"));
    m_iconKind = iconKind(textOf(attachment, "kind", QStringLiteral("other")));
    auto* row = new QHBoxLayout(this);
    // The 30 pixels at the left leave room for the icon that paintEvent() draws from 8 to 24; no
    // widget holds that place.
    row->setContentsMargins(30, 4, onRemove ? 2 : 10, 4);
    row->setSpacing(6);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    const QString name = shownText(textOf(attachment, "name", QStringLiteral("file")));
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideRight, 220));
    setPlainToolTip(m_name, name);
    // The label may show a shortened name; the whole one is kept here, and nameText() reads it
    // back.
    m_name->setAccessibleName(name);
    const auto* size = attachment.if_contains("size");
    m_size = new QLabel(fileSizeText(size && !size->is_null() ? *size : boost::json::value(0)), this);
    m_size->setTextFormat(Qt::PlainText);
    QFont small = m_size->font();
    small.setPixelSize(11);
    m_size->setFont(small);
    QPalette pal = m_size->palette();
    pal.setColor(QPalette::WindowText, tokens().subtleText);
    m_size->setPalette(pal);
    row->addWidget(m_name);
    row->addWidget(m_size);
    // An empty std::function counts as false. With a remove action m_address stays unset, which is
    // what keeps mouseReleaseEvent() from opening the file.
    if (onRemove) {
        auto* close = new QToolButton(this);
        close->setText(QStringLiteral("\u00D7"));
        close->setAutoRaise(true);
        setPlainToolTip(close, QStringLiteral("Remove"));
        close->setAccessibleName(QStringLiteral("Remove"));
        connect(close, &QToolButton::clicked, this, [onRemove] { onRemove(); });
        row->addWidget(close);
    } else {
        const auto* url = attachment.if_contains("url");
        m_address = resolveFileUrl(state, url ? *url : boost::json::value());
        if (m_address) {
            auto* open = new QLabel(QStringLiteral("\u2197"), this);
            open->setPalette(pal);
            row->addWidget(open);
            setCursor(Qt::PointingHandCursor);
            setAddressToolTip(this, QUrl(*m_address));
        }
    }
}

AttachmentChip* AttachmentChip::uploading(QWidget* parent)
{
    auto* chip = new AttachmentChip(parent);
    chip->m_spinner = true;
    auto* row = new QHBoxLayout(chip);
    // The ring stands where the other chips draw their kind icon, the text where their name is.
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    row->addWidget(new Spinner(
        16, [] { return tokens().accent; }, chip));
    chip->m_name = new QLabel(QStringLiteral("Uploading\u2026"), chip);
    chip->m_name->setTextFormat(Qt::PlainText);
    row->addWidget(chip->m_name);
    return chip;
}

QString AttachmentChip::nameText() const
{
    // A label without an accessible name, as in uploading(), answers with its visible text; no
    // label at all gives an empty string.
    return m_name ? m_name->accessibleName().isEmpty() ? m_name->text() : m_name->accessibleName() : QString();
}

QString AttachmentChip::sizeText() const
{
    return m_size ? m_size->text() : QString();
}

void AttachmentChip::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    // The half pixel inset centres the 1 pixel pen on the pixels, so the border is neither blurred
    // nor cut at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (m_spinner)
        return;  // its ring is a spinner of its own
    drawKindIcon(p, QRectF(8, (height() - 16) / 2.0, 16, 16), m_iconKind, t.accent);
}

void AttachmentChip::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still lie inside the chip, so pressing and then dragging off it cancels the
    // tap.
    if (event->button() == Qt::LeftButton && m_address && m_state && rect().contains(event->position().toPoint()))
        m_state->openUrl(*m_address);
    QFrame::mouseReleaseEvent(event);
}
