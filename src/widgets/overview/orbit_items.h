#pragma once
// The things that stand on the orbit: the centre hero, one hub per life area and one satellite
// per dashboard. Each is a small button that draws itself once into a picture (again only when
// its look changes) and is then only placed and scaled: the entrance and the loop move nothing
// but pictures. Only its disc reacts to the pointer (hover, hand cursor, delayed tooltip, tap).

#include "widgets/overview/life_areas.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>

class Chip;
class FlowLayout;
class QTimer;
class QVariantAnimation;
class UserAvatar;

namespace davi {

class OrbitItem : public QAbstractButton {
    Q_OBJECT
public:
    explicit OrbitItem(QWidget* parent = nullptr);

    // Places the item with its full-size box's top-left at `topLeft` (in the parent), scaled
    // about that box's centre by `scale` (the entrance); a scale of 0 hides it.
    void place(const QPointF& topLeft, qreal scale);
    qreal scale() const { return m_scale; }
    // The whole item fades with this (the hero during the entrance).
    void setFade(qreal opacity);
    qreal fadeOpacity() const { return m_opacity; }
    // The full-size box in the parent, whatever the entrance scale.
    QRectF baseRect() const { return QRectF(m_topLeft, baseSize()); }
    // Whether the pointer is over the disc.
    bool over() const { return m_over; }
    // What the tooltip says, as plain text (a two-line tooltip's lines joined by a line break).
    QString tipText() const { return m_twoLineTip ? m_tip + u'\n' + m_tipLine : m_tip; }
    // The disc's centre in this item's own coordinates (tests point at it).
    QPoint discCentre() const;
    // Drops the cached picture (the theme changed).
    void invalidate();
    // While set, the item paints nothing itself: its parent draws it (paintInto) together with its
    // own layer, as the orbit does during the entrance.
    void setDrawnByParent(bool drawn);
    // Draws the item as placed, scaled and faded, in the parent's coordinates. Its picture must be
    // ready (ensureSprite); safe on another thread while the GUI thread waits.
    void paintInto(QPainter& p) const;
    void ensureSprite();

signals:
    void hoverChanged(bool over);

protected:
    virtual QSizeF baseSize() const = 0;
    // The disc, in full-size coordinates.
    virtual QRectF discRect() const = 0;
    // Draws the item at full size into a box of baseSize() at the origin.
    virtual void paintBase(QPainter& p) const = 0;
    // How big the cached picture is drawn (the satellite grows while hovered).
    virtual qreal drawScale() const { return 1; }
    // The picture is drawn at up to this scale without blurring (its headroom for hover growth).
    virtual qreal spriteScale() const { return 1; }
    virtual void overChanged(bool) {}
    void setTip(const QString& text, int delayMs);
    // A two-line tooltip: the title in bold over the line.
    void setTip(const QString& title, const QString& line, int delayMs);
    void refresh();

    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setOver(bool over);
    // Full-size coordinates of a point in this widget.
    QPointF toBase(const QPointF& pos) const;

    QPointF m_topLeft;
    qreal m_scale = 1;
    qreal m_opacity = 1;
    bool m_over = false;
    // The tooltip as shown (the kit's plain form).
    QString shownTip() const;

    QString m_tip;
    QString m_tipLine;
    bool m_twoLineTip = false;
    QTimer* m_tipTimer;
    QImage m_sprite;
    bool m_spriteValid = false;
    bool m_drawnByParent = false;
};

// What the orbit shows of one area.
struct HubInfo {
    QString id;
    QString title;
    QString icon;
    QColor color;
    int lit = 0;
    int count = 0;
    int high = 0;
};

class OrbitHub : public OrbitItem {
    Q_OBJECT
public:
    OrbitHub(HubInfo info, qreal scale, QWidget* parent = nullptr);
    const HubInfo& info() const { return m_info; }
    // The same area after the data changed: drawn anew in place, keeping the pointer's hover.
    void setInfo(HubInfo info, qreal scale);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    QString status() const;
    // The full-size point of the disc's centre relative to the box's top-left.
    QPointF anchor() const;

protected:
    QSizeF baseSize() const override;
    QRectF discRect() const override;
    void paintBase(QPainter& p) const override;

private:
    void describe();
    HubInfo m_info;
    qreal m_s;
    bool m_selected = false;
};

class OrbitSatellite : public OrbitItem {
    Q_OBJECT
public:
    OrbitSatellite(Card card, qreal scale, QWidget* parent = nullptr);
    const Card& card() const { return m_card; }
    // The same dashboard after the data changed: drawn anew in place, keeping the pointer's hover.
    void setCard(Card card, qreal scale);
    // The mark at the disc's top-right: how many things need the user, a plus where nothing has
    // been recorded yet, or nothing.
    enum class Badge { None, Count, Add };
    Badge badge() const;
    qreal hoverGrowth() const { return m_grow; }
    QPointF anchor() const;

protected:
    QSizeF baseSize() const override;
    QRectF discRect() const override;
    void paintBase(QPainter& p) const override;
    qreal drawScale() const override { return m_grow; }
    // Drawn one to one at rest; with room to grow only while hovered.
    qreal spriteScale() const override { return over() || m_grow > 1 ? 1.18 : 1.0; }
    void overChanged(bool over) override;

private:
    void describe();
    Card m_card;
    qreal m_s;
    qreal m_radius;
    qreal m_grow = 1;
    QVariantAnimation* m_growth;
};

class CenterHero : public OrbitItem {
    Q_OBJECT
public:
    CenterHero(const Summary& summary, qreal scale, QWidget* parent = nullptr);
    qreal scaleFactor() const { return m_s; }
    // New figures at the same scale: drawn anew in place, keeping the pointer's hover.
    void setSummary(const Summary& summary);
    // 0 shows "Your life 360°", 1 the avatar; cross-faded while the pointer is over the ring.
    qreal fade() const { return m_fade; }
    QStringList pillTexts() const;
    // Where each counter pill stands in the full-size box, in the order of pillTexts().
    QList<QRectF> pillRects() const;
    QPointF anchor() const;

protected:
    QSizeF baseSize() const override;
    QRectF discRect() const override;
    void paintBase(QPainter& p) const override;
    void overChanged(bool over) override;

private:
    void makePills();
    QList<Chip*> pills() const;
    // The backdrop behind the counters in the full-size box; lays their rows out.
    QRectF pillBox() const;
    Summary m_summary;
    qreal m_s;
    qreal m_fade = 0;
    QVariantAnimation* m_fader;
    UserAvatar* m_avatar;
    QWidget* m_pillRow;
    FlowLayout* m_pillFlow = nullptr;
    int m_labelPixels;  // heroLabelPixels(m_s)
};

// The pixel size of the centre's "Your life" over "360°" at scale `s`: 27 × (s within 0.8 … 1)
// where the words fit inside the disc, smaller where the font draws them wider, so the ring never
// runs through them.
int heroLabelPixels(qreal s);

}  // namespace davi
