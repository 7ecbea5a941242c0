#include "scene_check.h"

#include "widgets/common/clickable_row.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QtMath>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace {

constexpr QChar kEllipsis(0x2026);

// A widget counts as shown when it and every widget between it and the root are shown and
// have an area: the content of a folded section (height 0) is not on the screen.
bool shownIn(const QWidget* w, const QWidget& root)
{
    if (!w->isVisibleTo(&root))
        return false;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->width() <= 0 || p->height() <= 0)
            return false;
        if (p == &root)
            return true;
    }
    return true;
}

// "QLabel 'emptyHint' in ChatView > QScrollArea": enough to find it in the code.
QString describe(const QWidget* w, const QWidget& root)
{
    const auto one = [](const QWidget* x) {
        QString s = QString::fromLatin1(x->metaObject()->className());
        QString name = x->objectName();
        if (name.isEmpty())
            name = x->accessibleName();
        if (name.isEmpty()) {
            if (const auto* l = qobject_cast<const QLabel*>(x))
                name = l->text().left(40);
            else if (const auto* e = qobject_cast<const ElidedLabel*>(x))
                name = e->text().left(40);
            else if (const auto* b = qobject_cast<const QAbstractButton*>(x))
                name = b->text().left(40);
        }
        if (!name.isEmpty())
            s += QStringLiteral(" '") + name + u'\'';
        return s;
    };
    QStringList path;
    for (const QWidget* p = w->parentWidget(); p && p != &root; p = p->parentWidget())
        if (!p->objectName().isEmpty() || path.size() < 2)
            path.prepend(one(p));
    return one(w) + (path.isEmpty() ? QString() : QStringLiteral(" in ") + path.join(QStringLiteral(" > ")));
}

// The part of `r` (in `w`'s coordinates) that its ancestors up to the root leave visible, in the
// root's coordinates.
QRect visiblePart(const QWidget* w, const QWidget& root, QRect r)
{
    r = r.intersected(w->rect());
    for (const QWidget* x = w; x && x != &root; x = x->parentWidget()) {
        const QWidget* p = x->parentWidget();
        if (!p)
            break;
        r = r.translated(x->pos()).intersected(p->rect());
        if (r.isEmpty())
            return {};
    }
    return r;
}

// One run of text as a widget's paint event drew it: the characters (an elided text with its
// ellipsis), where they stand in the widget and the colour they were drawn in.
struct DrawnText {
    QString text;
    QRectF box;      // from the ascent over the baseline to the descent under it
    qreal baseline;  // in the widget's coordinates
    QColor colour;
};

// A paint device that keeps the texts drawn on it and nothing else. A widget painted onto it
// says exactly which characters it drew, where and in which colour: what a pixel test can only
// guess at (an icon, a focus ring or a border beside invisible text look like text to it).
class TextLog : public QPaintDevice {
public:
    explicit TextLog(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QList<DrawnText>& texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmDepth: return 32;
        default: return 1;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override
        {
            pen = QPen();
            transform = QTransform();
            return true;
        }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyPen)
                pen = state.pen();
            if (state.state() & DirtyTransform)
                transform = state.transform();
        }
        // Every drawing but text is dropped (the defaults would call each other round).
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawRects(const QRect*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawEllipse(const QRect&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawPoints(const QPoint*, int) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            const QString text = item.text();
            if (text.trimmed().isEmpty())
                return;
            const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            QColor colour = pen.brush().style() == Qt::NoBrush ? pen.color() : pen.brush().color();
            if (pen.style() == Qt::NoPen)
                colour = Qt::transparent;
            texts << DrawnText{text, transform.mapRect(box), transform.map(at).y(), colour};
        }
        Type type() const override { return User; }
        QPen pen;
        QTransform transform;
        QList<DrawnText> texts;
    };
    QSize m_size;
    mutable Engine m_engine;
};

// What `w` itself draws as text (its children aside).
QList<DrawnText> drawnTexts(QWidget* w)
{
    TextLog log(w->size());
    w->render(&log, QPoint(), QRegion(), QWidget::RenderFlags());
    return log.texts();
}

// The colour covering most of `area` of the picture: what a text there is drawn on.
QRgb groundIn(const QImage& picture, QRect area)
{
    QHash<QRgb, int> counts;
    area = area.intersected(picture.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) & 0xFFFFFF];
    if (counts.isEmpty())
        return 0;
    return std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                            [](auto a, auto b) { return a.second < b.second; })
        ->first;
}

// How far a text's colour, laid over its ground, stands out from it: the largest difference of
// one channel (0 to 255).
int standsOut(const QColor& text, QRgb ground)
{
    const qreal a = text.alphaF();
    const auto over = [a](int fg, int bg) { return qRound(fg * a + bg * (1 - a)); };
    return std::max({std::abs(over(text.red(), qRed(ground)) - qRed(ground)),
                     std::abs(over(text.green(), qGreen(ground)) - qGreen(ground)),
                     std::abs(over(text.blue(), qBlue(ground)) - qBlue(ground))});
}

// The lines an ElidedLabel drew, top to bottom, each the runs on one baseline joined.
QStringList drawnLines(const QList<DrawnText>& texts)
{
    std::map<int, std::vector<const DrawnText*>> byBaseline;
    for (const DrawnText& t : texts)
        byBaseline[qRound(t.baseline)].push_back(&t);
    QStringList lines;
    for (auto& [baseline, runs] : byBaseline) {
        std::sort(runs.begin(), runs.end(), [](auto a, auto b) { return a->box.left() < b->box.left(); });
        QString line;
        for (const DrawnText* run : runs)
            line += run->text;
        lines << line;
    }
    return lines;
}

QString withoutBlanks(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

// A line-limited text shows the start of its text, each line a piece of one line of the text,
// and ends with an ellipsis when it leaves anything out.
QStringList lineFaults(const ElidedLabel& label, const QStringList& lines)
{
    QStringList found;
    if (lines.isEmpty())
        return found;
    const QStringList paragraphs = label.text().split(u'\n');
    for (const QString& line : lines) {
        QString piece = line.trimmed();
        if (piece.endsWith(kEllipsis))
            piece.chop(1);
        piece = piece.trimmed();
        const bool inOne =
            std::any_of(paragraphs.begin(), paragraphs.end(), [&](const QString& p) { return p.contains(piece); });
        if (!inOne) {
            found << QStringLiteral("the line '%1' runs lines of its text together").arg(line.left(60));
            break;
        }
    }
    QString shown = withoutBlanks(lines.join(QString()));
    const bool marked = lines.last().trimmed().endsWith(kEllipsis) && !label.text().trimmed().endsWith(kEllipsis);
    if (marked)
        shown.chop(1);
    if (shown.size() < withoutBlanks(label.text()).size() && !marked)
        found
            << QStringLiteral("it leaves out the end of its text with no ellipsis (%1 lines shown)").arg(lines.size());
    return found;
}

// The largest difference of one channel between two colours.
int apart(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The pixel of the picture at `p` (in the root's coordinates), or none outside it.
std::optional<QRgb> pixelAt(const QImage& picture, QPoint p, qreal ratio)
{
    const QPoint at = (QPointF(p) * ratio).toPoint();
    if (!picture.rect().contains(at))
        return std::nullopt;
    return picture.pixel(at) & 0xFFFFFF;
}

// A dialog's card is round: at each corner of its content, just inside, the picture shows what
// is around the card (the scrim over the window), not a piece of the content's own fill. The
// corner counts as square when that pixel matches the content a radius further along the edge
// and not what lies just outside.
QStringList cornerFaults(const InWindowDialog& dialog, const QWidget& root, const QImage& picture, qreal ratio)
{
    QStringList found;
    const QWidget* content = dialog.content();
    if (!content || !content->isVisible())
        return found;
    const QRect card(content->mapTo(&root, QPoint()), content->size());
    const int along = ThemeMetrics::dialogRadius + 2;
    struct Corner {
        const char* name;
        QPoint inside;
        QPoint outside;
        QPoint further;
    };
    const Corner corners[] = {
        {"top left", card.topLeft() + QPoint(1, 1), card.topLeft() + QPoint(-3, 1), card.topLeft() + QPoint(along, 1)},
        {"top right", card.topRight() + QPoint(-1, 1), card.topRight() + QPoint(3, 1),
         card.topRight() + QPoint(-along, 1)},
        {"bottom left", card.bottomLeft() + QPoint(1, -1), card.bottomLeft() + QPoint(-3, -1),
         card.bottomLeft() + QPoint(along, -1)},
        {"bottom right", card.bottomRight() + QPoint(-1, -1), card.bottomRight() + QPoint(3, -1),
         card.bottomRight() + QPoint(-along, -1)},
    };
    for (const Corner& c : corners) {
        const auto in = pixelAt(picture, c.inside, ratio);
        const auto out = pixelAt(picture, c.outside, ratio);
        const auto further = pixelAt(picture, c.further, ratio);
        if (in && out && further && apart(*in, *out) > 24 && apart(*in, *further) <= 8)
            found << QStringLiteral("its %1 corner is square: the content paints over the rounded card")
                         .arg(QLatin1String(c.name));
    }
    return found;
}

// A scroll area whose viewport is left clear shows what it stands on; content that fills its own
// background there (QScrollArea::setWidget turns that on) lays a rectangle of another colour
// over it. The scene is drawn again with the content left clear and the two grounds compared
// (whatever lies over both, a dialog's scrim, darkens both alike).
QStringList clearViewportFaults(QScrollArea& scroll, QWidget& root, const QImage& picture, qreal ratio)
{
    QWidget* content = scroll.widget();
    if (!content || scroll.viewport()->autoFillBackground() || !content->autoFillBackground() ||
        !content->isVisibleTo(&root))
        return {};
    const QRect area = visiblePart(scroll.viewport(), root, scroll.viewport()->rect());
    if (area.isEmpty())
        return {};
    const QRgb shown =
        groundIn(picture, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect());
    content->setAutoFillBackground(false);
    const QImage clear = root.grab(area).toImage();
    content->setAutoFillBackground(true);
    const QRgb under = groundIn(clear, clear.rect());
    // Two flat grounds a few steps apart already show as a rectangle.
    if (apart(shown, under) <= 2)
        return {};
    return {QStringLiteral("its content fills its background (%1 as shown) over the clear viewport, where %2 "
                           "would show")
                .arg(QColor(shown).name(), QColor(under).name())};
}

// The layout holding `w` directly, and the item that holds it there.
QLayout* holderOf(const QWidget* w, QLayoutItem** itemOut)
{
    QWidget* parent = w->parentWidget();
    if (!parent || !parent->layout())
        return nullptr;
    std::function<QLayout*(QLayout*)> search = [&](QLayout* layout) -> QLayout* {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->widget() == w) {
                *itemOut = item;
                return layout;
            }
            if (item->layout())
                if (QLayout* found = search(item->layout()))
                    return found;
        }
        return nullptr;
    };
    return search(parent->layout());
}

// The narrowest width at which `w` is as low as it gets (its text on as few lines as it can).
int widthForFewestLines(const QWidget* w)
{
    const int lowest = w->heightForWidth(QWIDGETSIZE_MAX / 2);
    int narrow = w->width(), wide = 4096;
    if (w->heightForWidth(wide) > lowest)
        return wide;
    while (wide - narrow > 1) {
        const int mid = (narrow + wide) / 2;
        (w->heightForWidth(mid) <= lowest ? wide : narrow) = mid;
    }
    return wide;
}

// A text that wraps (or is cut) in a row of widgets takes the width it needs when the row has it
// to spare: what the other items of the row were given beyond what they ask for.
QStringList roomFaults(QWidget* w, bool cut)
{
    // A text given a fixed width (a table's label column) wraps there by design; the kit's row
    // promises its trailing texts their width whatever they were given.
    const bool fixed = w->minimumWidth() == w->maximumWidth() && !qobject_cast<ClickableRow*>(w->parentWidget());
    if (w->width() <= 0 || !w->hasHeightForWidth() || fixed)
        return {};
    const bool wraps = w->heightForWidth(w->width()) > w->heightForWidth(QWIDGETSIZE_MAX / 2);
    if (!wraps && !cut)
        return {};
    QLayoutItem* own = nullptr;
    auto* row = qobject_cast<QBoxLayout*>(holderOf(w, &own));
    if (!row || (row->direction() != QBoxLayout::LeftToRight && row->direction() != QBoxLayout::RightToLeft))
        return {};
    const int needed = cut ? w->sizeHint().width() : widthForFewestLines(w);
    const int lacking = needed - w->width();
    if (lacking <= 0)
        return {};
    int spare = 0;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (item == own || item->isEmpty())
            continue;
        spare +=
            std::max(0, item->geometry().width() - std::max(item->sizeHint().width(), item->minimumSize().width()));
    }
    if (spare < lacking)
        return {};
    return {QStringLiteral("%1 at %2 px wide while its row has %3 px to spare (it needs %4)")
                .arg(cut ? QStringLiteral("its text is cut") : QStringLiteral("its text wraps"))
                .arg(w->width())
                .arg(spare)
                .arg(needed)};
}

// Whether an ElidedLabel drew an ellipsis its text does not hold.
bool drawnCut(const ElidedLabel& label, const QStringList& lines)
{
    return !lines.isEmpty() && lines.last().trimmed().endsWith(kEllipsis) &&
           !label.text().trimmed().endsWith(kEllipsis);
}

// Text fields stacked in one column that end together start together: a field pushed right by
// something in front of it (a prefix set beside the field instead of inside it) breaks the line.
QStringList fieldLineFaults(QWidget& root)
{
    QStringList found;
    QList<QLineEdit*> fields;
    for (QLineEdit* edit : root.findChildren<QLineEdit*>())
        if (shownIn(edit, root) && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) &&
            !qobject_cast<QComboBox*>(edit->parentWidget()))
            fields << edit;
    for (QLineEdit* lower : fields) {
        const QRect b(lower->mapTo(&root, QPoint()), lower->size());
        for (QLineEdit* upper : fields) {
            const QRect a(upper->mapTo(&root, QPoint()), upper->size());
            if (upper == lower || a.bottom() >= b.top() || b.top() - a.bottom() > 120)
                continue;
            const int shift = b.left() - a.left();
            if (std::abs(a.right() - b.right()) <= 1 && shift != 0 && std::abs(shift) <= 48) {
                found << QStringLiteral("%1: starts %2 px %3 of the field '%4' above it, though both end together")
                             .arg(describe(lower, root))
                             .arg(std::abs(shift))
                             .arg(shift > 0 ? QStringLiteral("right") : QStringLiteral("left"))
                             .arg(upper->accessibleName());
                break;
            }
        }
    }
    return found;
}

// A menu entry's label as drawn: its mnemonic marks gone, its shortcut (after a tab) apart.
QString entryLabel(const QAction* action)
{
    QString text = action->text();
    if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0)
        text = text.left(tab);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// Whether `w` is one of the widgets whose drawn text the check reads: buttons of every kind,
// menus, and the labels of a tooltip.
bool readsDrawnText(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QMenu*>(w) ||
           (qobject_cast<const QLabel*>(w) && w->window()->windowType() == Qt::ToolTip);
}

// The faults of the texts `w` draws: one drawn in (nearly) the colour it stands on, one running
// past the widget's edge, and a menu entry cut short. A text partly out of view (scrolled, under
// a dialog) is not read.
QStringList drawnTextFaults(QWidget* w, const QWidget& root, const QImage& picture, qreal ratio)
{
    QStringList found;
    const QList<DrawnText> texts = drawnTexts(w);
    const QPoint offset = w->mapTo(&root, QPoint());
    for (const DrawnText& t : texts) {
        const QRect box = t.box.toAlignedRect();
        // Glyphs may reach a pixel or two past their line; a button's label must stay inside it.
        if (t.box.left() < -1 || t.box.right() > w->width() + 1 || t.box.top() < -3 ||
            t.box.bottom() > w->height() + 3) {
            found << QStringLiteral("its text '%1' runs past its edge (%2 × %3 px of text in %4 × %5)")
                         .arg(t.text.left(40))
                         .arg(qCeil(t.box.width()))
                         .arg(qCeil(t.box.height()))
                         .arg(w->width())
                         .arg(w->height());
            continue;
        }
        const QRect inRoot = visiblePart(w, root, box);
        if (inRoot.isEmpty() || inRoot != box.translated(offset))
            continue;
        QWidget* top = root.childAt(inRoot.center());
        if (!top)
            top = const_cast<QWidget*>(&root);
        if (top != w && !w->isAncestorOf(top))
            continue;
        const QRect inPicture =
            QRectF(QPointF(inRoot.topLeft()) * ratio, QSizeF(inRoot.size()) * ratio).toAlignedRect();
        if (standsOut(t.colour, groundIn(picture, inPicture)) < 48)
            found << QStringLiteral("its text '%1' cannot be told from what it is drawn on").arg(t.text.left(40));
    }
    if (auto* menu = qobject_cast<QMenu*>(w)) {
        for (QAction* action : menu->actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            const QString label = entryLabel(action);
            const QRect entry = menu->actionGeometry(action);
            for (const DrawnText& t : texts)
                if (entry.contains(t.box.center().toPoint()) && t.text.endsWith(kEllipsis) &&
                    !label.endsWith(kEllipsis))
                    found << QStringLiteral("its entry '%1' is cut to '%2'").arg(label, t.text);
        }
    }
    return found;
}

// The faults of one window's content: the scene, or a menu or tooltip shown over it.
QStringList judge(QWidget& root, const QImage& picture)
{
    QStringList found;
    // A widget squeezed below what its layout needs squeezes its ancestors' too: only the
    // innermost is named.
    QList<const QWidget*> squeezed;
    QStringList squeezedFaults;
    QList<QWidget*> all = root.findChildren<QWidget*>();
    all.prepend(&root);
    const qreal ratio = picture.devicePixelRatio();
    const auto add = [&](const QWidget* w, const QStringList& faults) {
        for (const QString& fault : faults)
            found << describe(w, root) + QStringLiteral(": ") + fault;
    };
    for (QWidget* w : all) {
        if (w->isWindow() && w != &root)
            continue;
        if (!shownIn(w, root))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap() && !label->text().isEmpty()) {
            const int need = label->heightForWidth(label->width());
            if (label->height() < need)
                add(w, {QStringLiteral("%1 px high, its text needs %2 at %3 px wide")
                            .arg(label->height())
                            .arg(need)
                            .arg(label->width())});
            add(w, roomFaults(w, false));
        } else if (!w->layout() && !qobject_cast<QLabel*>(w) && w->hasHeightForWidth() && w->width() > 0) {
            // A text of the kit (or any widget) whose height follows its width.
            const int need = w->heightForWidth(w->width());
            if (w->height() < need)
                add(w, {QStringLiteral("%1 px high, its text needs %2 at %3 px wide")
                            .arg(w->height())
                            .arg(need)
                            .arg(w->width())});
        }
        if (auto* text = qobject_cast<ElidedLabel*>(w); text && !text->text().isEmpty() && text->width() > 0) {
            const QStringList lines = drawnLines(drawnTexts(w));
            add(w, lineFaults(*text, lines));
            add(w, roomFaults(w, drawnCut(*text, lines)));
        }
        if (auto* dialog = qobject_cast<InWindowDialog*>(w))
            add(w, cornerFaults(*dialog, root, picture, ratio));
        if (auto* scroll = qobject_cast<QScrollArea*>(w))
            add(w, clearViewportFaults(*scroll, root, picture, ratio));
        if (QLayout* layout = w->layout(); layout && layout->isEnabled()) {
            const int need = layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(w->width())
                                                         : layout->totalMinimumSize().height();
            if (w->height() < need) {
                squeezed << w;
                squeezedFaults << QStringLiteral("%1: %2 px high, what it holds needs %3 at %4 px wide")
                                      .arg(describe(w, root))
                                      .arg(w->height())
                                      .arg(need)
                                      .arg(w->width());
            }
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w); edit && !edit->verticalScrollBar()->isVisibleTo(edit)) {
            // A text field without a scroll bar shows all its lines or hides some for good.
            const QTextDocument* doc = edit->document();
            qreal text = doc->documentMargin();  // the last block's rectangle holds the one under it
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                text += doc->documentLayout()->blockBoundingRect(b).height();
            if (text > edit->viewport()->height() + 0.5 || edit->verticalScrollBar()->value() > 0)
                add(w, {QStringLiteral("its text is %1 px high in %2, scrolled by %3 lines, with no scroll bar")
                            .arg(qCeil(text))
                            .arg(edit->viewport()->height())
                            .arg(edit->verticalScrollBar()->value())});
        }
        if (readsDrawnText(w))
            add(w, drawnTextFaults(w, root, picture, ratio));
    }
    found << fieldLineFaults(root);
    for (qsizetype i = 0; i < squeezed.size(); ++i) {
        const bool inner = std::none_of(squeezed.begin(), squeezed.end(), [&](const QWidget* other) {
            return other != squeezed[i] && squeezed[i]->isAncestorOf(other);
        });
        if (inner)
            found << squeezedFaults[i];
    }
    return found;
}

// The menus and tooltips shown now, other than `root`: windows of their own over the scene.
QList<QWidget*> shownPopups(const QWidget& root)
{
    QList<QWidget*> popups;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &root && top->isVisible() && (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip))
            popups << top;
    return popups;
}

}  // namespace

namespace SceneCheck {

void settleLayouts()
{
    // A layout that places its widgets can ask its parent's layout for another turn, and a view
    // can place itself again on the next one.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::sendPostedEvents();
}

void finishAnimations(QWidget& root)
{
    QList<QWidget*> windows = shownPopups(root);
    windows.prepend(&root);
    // Finishing one animation can start the next (an entrance, then its loop): a few rounds.
    for (int round = 0; round < 4; ++round) {
        bool finished = false;
        for (QWidget* window : windows) {
            for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
                // An animation in a group moves with its group.
                if (animation->group() || animation->state() != QAbstractAnimation::Running)
                    continue;
                const int total = animation->totalDuration();
                if (total < 0) {
                    animation->setCurrentTime(0);
                } else {
                    animation->setCurrentTime(total);
                    finished = true;
                }
            }
        }
        settleLayouts();
        if (!finished)
            break;
    }
}

QStringList drawnTextsOf(QWidget* widget)
{
    QStringList texts;
    for (const DrawnText& drawn : drawnTexts(widget))
        texts << drawn.text;
    return texts;
}

QStringList faults(QWidget& root, const QImage& picture)
{
    QStringList found = judge(root, picture);
    for (QWidget* popup : shownPopups(root)) {
        const QImage shot = popup->grab().toImage();
        for (const QString& fault : judge(*popup, shot))
            found << QStringLiteral("shown over it, ") + fault;
    }
    return found;
}

}  // namespace SceneCheck
