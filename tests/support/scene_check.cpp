#include "scene_check.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QtMath>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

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

// The strip across a button where its text is drawn: the middle of its line, inside any outline
// and the rounded ends; beside the indicator for check and radio buttons.
QRect textStrip(const QAbstractButton* b)
{
    QRect area = b->rect();
    if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        area = b->style()->subElementRect(
            qobject_cast<const QCheckBox*>(b) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &o, b);
    }
    const int half = std::max(2, b->fontMetrics().xHeight() / 2 + 1);
    const int c = area.center().y();
    return QRect(area.left() + 3, c - half, area.width() - 6, 2 * half);
}

bool drawsText(const QAbstractButton* b)
{
    if (b->text().trimmed().isEmpty())
        return false;
    if (const auto* t = qobject_cast<const QToolButton*>(b))
        return t->toolButtonStyle() != Qt::ToolButtonIconOnly;
    return true;
}

// Whether the strip holds any pixel that stands out from its commonest colour (the colour the
// text is drawn on): text in that very colour leaves the strip one flat colour.
bool somethingReadable(const QImage& picture, QRect strip)
{
    QHash<QRgb, int> counts;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x)
            ++counts[picture.pixel(x, y) & 0xFFFFFF];
    if (counts.isEmpty())
        return true;
    const QRgb ground = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(), [](auto a, auto b) {
                            return a.second < b.second;
                        })->first;
    for (auto it = counts.constKeyValueBegin(); it != counts.constKeyValueEnd(); ++it) {
        const QRgb c = it->first;
        const int d = std::max({std::abs(qRed(c) - qRed(ground)), std::abs(qGreen(c) - qGreen(ground)),
                                std::abs(qBlue(c) - qBlue(ground))});
        if (d >= 48)
            return true;
    }
    return false;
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

QStringList faults(QWidget& root, const QImage& picture)
{
    QStringList found;
    // A widget squeezed below what its layout needs squeezes its ancestors' too: only the
    // innermost is named.
    QList<const QWidget*> squeezed;
    QStringList squeezedFaults;
    QList<QWidget*> all = root.findChildren<QWidget*>();
    all.prepend(&root);
    const qreal ratio = picture.devicePixelRatio();
    for (QWidget* w : all) {
        if (w->isWindow() && w != &root)
            continue;
        if (!shownIn(w, root))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap() && !label->text().isEmpty()) {
            const int need = label->heightForWidth(label->width());
            if (label->height() < need)
                found << QStringLiteral("%1: %2 px high, its text needs %3 at %4 px wide")
                             .arg(describe(w, root))
                             .arg(label->height())
                             .arg(need)
                             .arg(label->width());
        }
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
                found << QStringLiteral("%1: its text is %2 px high in %3, scrolled by %4 lines, with no scroll bar")
                             .arg(describe(w, root))
                             .arg(qCeil(text))
                             .arg(edit->viewport()->height())
                             .arg(edit->verticalScrollBar()->value());
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && drawsText(button)) {
            // Only a button that shows whole is read: not one scrolled partly out of its view,
            // nor one under a dialog.
            const QRect own = textStrip(button).intersected(button->rect());
            const QRect strip = visiblePart(button, root, own);
            if (strip.isEmpty() || strip != own.translated(button->mapTo(&root, QPoint())))
                continue;
            QWidget* top = root.childAt(strip.center());
            if (top != button && !button->isAncestorOf(top))
                continue;
            const QRect inPicture =
                QRectF(QPointF(strip.topLeft()) * ratio, QSizeF(strip.size()) * ratio).toAlignedRect();
            if (!somethingReadable(picture, inPicture.intersected(picture.rect())))
                found << QStringLiteral("%1: its text cannot be told from what it is drawn on").arg(describe(w, root));
        }
    }
    for (qsizetype i = 0; i < squeezed.size(); ++i) {
        const bool inner = std::none_of(squeezed.begin(), squeezed.end(), [&](const QWidget* other) {
            return other != squeezed[i] && squeezed[i]->isAncestorOf(other);
        });
        if (inner)
            found << squeezedFaults[i];
    }
    return found;
}

}  // namespace SceneCheck
