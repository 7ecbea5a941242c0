/*
 * Builds and paints one foldable category of the left panel: a painted header and, while unfolded,
 * a body of dashboard, connector, topic, work and prompt rows. Data comes in through setInputs,
 * which compares the new inputs with the last ones, refreshes the header if needed and then
 * empties, keeps or rebuilds the body. Rows are made for the state of that moment and replaced
 * when it changes, except that connector rows with an equal fingerprint are carried over. Taps go
 * out to the application state or to the left panel.
 */
#include "widgets/panel/category_tile.h"

#include "widgets/common/focus_home.h"
#include "widgets/common/labels.h"

#include "api/async.h"
#include "api/clock.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/brand/brand_logo.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/text_helpers.h"
#include "widgets/connect/action_dialog.h"
#include "widgets/connect/connect_flow.h"
#include "widgets/panel/left_panel.h"
#include "widgets/common/icons.h"
#include "widgets/panel/panel_logic.h"
#include "widgets/panel/panel_logo.h"
#include "widgets/common/image_loader.h"
#include "widgets/theme/theme.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

namespace {

// A 24 by 24 rounded square holding an icon.
QWidget* iconSquare(Icon icon, const QColor& fill, const QColor& stroke)
{
    // The colours are fixed when the square is made, so after a change of theme it keeps the old
    // ones until its row is built again. The 14 px icon sits 5 px from each side of the 24 px
    // square.
    class Square : public QWidget {
    public:
        Square(Icon i, QColor f, QColor s) : m_icon(i), m_fill(f), m_stroke(s) { setFixedSize(24, 24); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
            p.drawRoundedRect(rect(), 6, 6);
            Icons::paint(p, m_icon, QRectF(5, 5, 14, 14), m_stroke);
        }

    private:
        Icon m_icon;
        QColor m_fill, m_stroke;
    };
    return new Square(icon, fill, stroke);
}

QString textOf(const boost::json::object& o, const char* key)
{
    // A missing key and a JSON null both end as an empty string, which the work list then turns
    // into a fallback title.
    const auto* v = o.if_contains(key);
    if (!v || v->is_null())
        return {};
    return JsonRead::asText(*v);
}

}  // namespace

// ---- PanelChip

PanelChip::PanelChip(const QString& label, const QColor& color, bool checkIcon, QWidget* parent)
    : QWidget(parent), m_label(label), m_color(color), m_check(checkIcon)
{
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PanelChip::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    // The width in sizeHint() follows from the label and the size policy is fixed, so the layout
    // must be told through updateGeometry(); a repaint alone would leave the old width.
    m_label = label;
    updateGeometry();
    update();
}

QSize PanelChip::sizeHint() const
{
    // These numbers must agree with paintChip(): 7 px before the text, 7 after it and 14 more for
    // the check mark. A label 40 px wide gives 54, or 68 with the mark, and paintChip() then has
    // 41 px for the text in both cases.
    return {fontMetrics().horizontalAdvance(m_label) + 14 + (m_check ? 14 : 0), 20};
}

void PanelChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    paintChip(p, rect(), m_label, m_color, m_check, m_solid);
}

// Works on the caller's painter between save() and restore(), so the caller's pen, brush and font
// survive. The opacity is left as it comes in, which is how the chip of a coming-soon connector is
// dimmed with its row. The font is set here, so callers must measure their labels in 11 px
// DemiBold.
void paintChip(QPainter& p, const QRect& box, const QString& label, const QColor& color, bool check, bool solid)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(solid ? color : withAlpha(color, 0.15));
    p.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    const QColor ink = solid ? QColor(Qt::white) : color;
    int x = box.left() + 7;
    if (check) {
        Icons::paint(p, Icon::Check, QRectF(x - 1, box.top() + (box.height() - 12) / 2.0, 12, 12), ink);
        x += 14;
    }
    QFont f = p.font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRect(x, box.top(), box.right() - x - 5, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    p.restore();
}

// ---- PanelRow

PanelRow::PanelRow(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize PanelRow::sizeHint() const
{
    // A row made of child widgets takes its size from its layout; one that paints itself has no
    // layout and gets the default.
    return layout() ? layout()->sizeHint() : QSize(100, 36);
}

void PanelRow::paintEvent(QPaintEvent*)
{
    // A hover colour with alpha 0 counts as none, so the resting background then stays under the
    // pointer.
    m_fade.setTarget(m_hover && m_hoverBackground.alpha() > 0 ? m_hoverBackground : m_background);
    const QColor bg = m_fade.current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (bg.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(rect(), m_radius, m_radius);
    }
    if (m_leftBar.alpha() > 0)
        p.fillRect(QRectF(0, 4, 2, height() - 8), m_leftBar);
}

void PanelRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The flag is set before the signal goes out, so a listener finds the row already in its new
    // state.
    m_hover = true;
    emit hoverChanged(true);
    update();
}

void PanelRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover = false;
    emit hoverChanged(false);
    update();
}

// ---- PaintedRow, TapChip

PaintedRow::PaintedRow(Look look, QWidget* parent) : PanelRow(parent), m_look(std::move(look))
{
    // The parameter has been moved into m_look by now, so the body must read the member.
    setFixedHeight(m_look.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_look.text);
}

void PaintedRow::paintEvent(QPaintEvent* event)
{
    // The base class paints the background and left bar with a painter of its own, which must be
    // finished before the next one opens on the same widget. After that x moves right past the
    // icon, right moves left past the trailing icon and chip, and the text gets the rest. In a 240
    // px row with a plain icon, a trailing icon and an 18 px chip, x ends at 31 and right at 190,
    // which leaves 159 px.
    PanelRow::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    int x = 8;
    if (m_look.icon) {
        if (m_look.iconInSquare) {
            const QRectF square(x - 2, (h - 24) / 2.0, 24, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(m_look.squareFill);
            p.drawRoundedRect(square, 6, 6);
            Icons::paint(p, Icon(*m_look.icon), square.adjusted(5, 5, -5, -5), m_look.iconColor);
            x += 30;
        } else {
            Icons::paint(p, Icon(*m_look.icon), QRectF(x, (h - 15) / 2.0, 15, 15), m_look.iconColor);
            x += 23;
        }
    } else if (!m_look.glyph.isEmpty()) {
        QFont g = font();
        g.setPixelSize(13);
        p.setFont(g);
        p.setPen(tokens().text);
        p.drawText(QRect(x, 0, 18, h), Qt::AlignCenter, m_look.glyph);
        x += 26;
    }
    int right = width() - 6;
    const bool trailing = m_look.trailingIcon && (!m_look.trailingOnHover || hovered());
    if (m_look.trailingIcon) {
        if (trailing)
            Icons::paint(p, Icon(*m_look.trailingIcon), QRectF(right - 14, (h - 14) / 2.0, 14, 14),
                         m_look.trailingColor);
        // The room is taken even while the icon waits for the pointer, so the text is not cut
        // differently when the row is hovered.
        right -= 20;
    }
    QFont f = font();
    if (!m_look.chip.isEmpty()) {
        f.setPixelSize(11);
        f.setWeight(QFont::Bold);
        // At least as wide as the chip is high, so a single digit sits in a circle: 7 px of text
        // gives 17, raised to 18.
        const int w = std::max(18, QFontMetrics(f).horizontalAdvance(m_look.chip) + 10);
        const QRectF chip(right - w, (h - 18) / 2.0, w, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.chipColor);
        p.drawRoundedRect(chip, 9, 9);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(chip, Qt::AlignCenter, m_look.chip);
        right -= w + 6;
    }
    f.setPixelSize(13);
    f.setWeight(m_look.weight);
    p.setFont(f);
    p.setPen(m_look.textColor);
    const QRect textBox(x, 0, std::max(0, right - x), h);
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(m_look.text, Qt::ElideRight, textBox.width()));
}

void TapChip::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the chip before the release is no tap, nor is one with another
    // mouse button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    PanelChip::mouseReleaseEvent(event);
}

// ---- ConnectorRow

ConnectorRow::ConnectorRow(AppState& state, const ConnectorInfo& connector, QWidget* parent)
    : QWidget(parent), m_state(state), m_connector(connector), m_fingerprint(fingerprintOf(connector))
{
    // The fingerprint taken above is what buildBody() compares with fresh data. It either keeps a
    // row as it stands or replaces it, so the button, tooltip and logo set up here need no later
    // refresh.
    setObjectName(QStringLiteral("connectorRow"));
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_connector.name);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    // A real button exists just for a connector that can be connected at once. In the other states
    // a painted chip takes its place, and chipTappable(), trailingRect(), paintEvent() and
    // activate() tell the two apart by whether m_button is set.
    if (!m_connector.builtin() && !m_connector.comingSoon() && !m_connector.connected &&
        !m_connector.awaitingApproval()) {
        m_button = new ActionButton(stateText(), ActionDialog::Style::Tonal, 28, this);
        // Several apps of a tile offer "Connect": the name says which.
        m_button->setAccessibleName(stateText() + u' ' + m_connector.name);
        m_button->resize(m_button->sizeHint());
        connect(m_button, &QPushButton::clicked, this,
                [this] { detach(connectFlow(this, m_state, m_connector), "connecting an app"); });
    }
    if (m_connector.connected && !m_connector.builtin() && !m_connector.comingSoon()) {
        const int n = int(m_connector.accounts.size());
        setPlainToolTip(this, n < 2 ? QStringLiteral("Connected") : QStringLiteral("%1 accounts connected").arg(n));
    }
    // Without an address nothing is loaded and the row is painted with an empty m_logo. The image
    // may come after the first paint, hence the update().
    if (const auto logo = BrandLogo::address(m_connector.logo, state.api().baseUrl))
        ImageLoader::instance().load(*logo, this, [this](const QImage& image) {
            m_logo = image;
            update();
        });
}

bool ConnectorRow::chipTappable() const
{
    // What passes here is a connector that is connected or awaiting approval, since one still to
    // be connected has the button. Built-in and coming-soon chips do not react.
    return !m_button && !m_connector.builtin() && !m_connector.comingSoon();
}

// Painting, the hit test and the menu's position share this rectangle, so they cannot drift apart.
// The width uses the same font and padding as paintChip(). In a 240 px row a connected label 60 px
// wide gives 60 + 14 + 14 = 88, so the chip starts at 148.
QRect ConnectorRow::trailingRect() const
{
    if (m_button)
        return m_button->geometry();
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    const int w =
        QFontMetrics(f).horizontalAdvance(stateText()) + 14 + (m_connector.connected && chipTappable() ? 14 : 0);
    return QRect(width() - 4 - w, (height() - 20) / 2, w, 20);
}

void ConnectorRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button is in no layout, so it is placed by hand whenever the row changes size, 4 px from
    // the right edge like the chip.
    if (m_button)
        m_button->move(width() - 4 - m_button->width(), (height() - m_button->height()) / 2);
}

void ConnectorRow::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity stays set for the whole paint, so logo, chip and name fade together.
    if (m_connector.comingSoon())
        p.setOpacity(0.6);
    paintConnectorLogo(p, QRectF(6, (height() - 24) / 2.0, 24, 24), m_connector.name, m_logo, 6, m_connector.builtin());
    const QRect trailing = trailingRect();
    if (!m_button) {
        // The order matters: a built-in connector that is also marked connected gets the accent
        // colour. The last case means awaiting approval, since a connector still to be connected
        // does not reach this branch.
        const QColor color = m_connector.builtin()      ? t.accent
                             : m_connector.comingSoon() ? t.subtleText
                             : m_connector.connected    ? t.success
                                                        : t.warning;
        paintChip(p, trailing, stateText(), color, m_connector.connected && chipTappable(), false);
    }
    p.setFont(font());
    p.setPen(t.mutedText);
    // 38 is the logo's 6 px inset, its 24 px and a gap of 8. With the chip at 148 the name gets
    // 148 - 8 - 38 = 102 px and is elided beyond that.
    const QRect nameBox(38, 0, std::max(0, trailing.left() - 8 - 38), height());
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_connector.name, Qt::ElideRight, nameBox.width()));
}

void ConnectorRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Just the chip reacts; a click on the logo or the name starts nothing here.
    if (event->button() == Qt::LeftButton && chipTappable() && trailingRect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

QString ConnectorRow::fingerprintOf(const ConnectorInfo& k)
{
    // Must hold whatever the row shows or acts on: a field left out would let buildBody() keep a
    // row with old data. The control character between the parts keeps "ab", "c" apart from "a",
    // "bc".
    QStringList parts{k.id,         k.name, k.auth, QString::number(k.connected), k.description, k.notes, k.status,
                      k.requestUrl, k.logo, k.slug};
    for (const auto& a : k.accounts)
        parts << a.id << a.label;
    return parts.join(QChar(2));
}

QString ConnectorRow::stateText() const
{
    // The tests run in the same order as the colours in paintEvent(), so text and colour agree. No
    // accounts and one account both read "Connected"; the number appears from two up.
    if (m_connector.builtin())
        return QStringLiteral("Built in");
    if (m_connector.comingSoon())
        return QStringLiteral("Coming soon");
    if (m_connector.connected) {
        const int n = int(m_connector.accounts.size());
        return n < 2 ? QStringLiteral("Connected") : QStringLiteral("%1 accounts").arg(n);
    }
    if (m_connector.awaitingApproval())
        return QStringLiteral("Awaiting approval");
    return QStringLiteral("Connect");
}

// Each pair is the label shown and the value that choose() understands. With two or more accounts
// each gets its own entry, such as "Disconnect work" with "off:" and the account's id. With one or
// none there is a single "off" entry, named after the account if it has a label.
std::vector<std::pair<QString, QString>> ConnectorRow::menuEntries() const
{
    std::vector<std::pair<QString, QString>> entries;
    if (m_connector.auth == QLatin1String("composio"))
        entries.emplace_back(QStringLiteral("Add another account"), QStringLiteral("add"));
    const auto& accounts = m_connector.accounts;
    if (accounts.size() >= 2) {
        for (const auto& a : accounts)
            entries.emplace_back(QStringLiteral("Disconnect ") + (a.label.isEmpty() ? a.id : a.label),
                                 QStringLiteral("off:") + a.id);
    } else {
        QString label = QStringLiteral("Disconnect");
        for (const auto& a : accounts)
            if (!a.label.isEmpty()) {
                label = QStringLiteral("Disconnect ") + a.label;
                break;
            }
        entries.emplace_back(label, QStringLiteral("off"));
    }
    return entries;
}

// mid(4) cuts off the four characters of "off:", so "off:a1" disconnects account a1, while a bare
// "off" passes no account. A value that matches none of the tests does nothing.
void ConnectorRow::choose(const QString& value)
{
    if (value == QLatin1String("add"))
        detach(connectFlow(this, m_state, m_connector), "connecting an app");
    else if (value == QLatin1String("off"))
        detach(m_state.disconnect(m_connector.id), "disconnecting an app");
    else if (value.startsWith(QLatin1String("off:")))
        detach(m_state.disconnect(m_connector.id, value.mid(4)), "disconnecting an app");
}

void ConnectorRow::openMenu()
{
    // A menu left from an earlier call is replaced rather than reused, so the entries are made
    // afresh; deleteLater() lets it finish any event it is still handling.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    // The list from menuEntries() is a temporary that ends with this loop, so each action must
    // hold its own copy of the value. QMenu reads a single & as a shortcut mark, which is why
    // labels, with account names in them, pass through literalAmpersands().
    for (const auto& [label, value] : menuEntries()) {
        QAction* action = m_menu->addAction(literalAmpersands(label));
        // The menu acts after it has closed, on the value chosen.
        connect(action, &QAction::triggered, this, [this, value = value] {
            QMetaObject::invokeMethod(
                this, [this, value] { choose(value); }, Qt::QueuedConnection);
        });
    }
    const QRect chip = trailingRect();
    // popup() returns at once, unlike exec(), so the choice arrives later through the actions'
    // signals.
    m_menu->popup(mapToGlobal(chip.bottomLeft()));
}

// Picks the row's action by its state: press the button, open the account menu when connected, or
// enter the connect flow again while approval is pending. Built-in and coming-soon connectors fail
// each test, so nothing happens.
void ConnectorRow::activate()
{
    if (m_button)
        m_button->click();
    else if (m_connector.connected && chipTappable())
        openMenu();
    else if (m_connector.awaitingApproval() && chipTappable())
        detach(connectFlow(this, m_state, m_connector), "connecting an app");
}

// ---- CategoryTile

CategoryTile::CategoryTile(AppState& state, LeftPanel* panel, QString tileKey, QWidget* parent)
    : QWidget(parent), m_state(state), m_panel(panel), m_key(std::move(tileKey))
{
    // The body starts hidden and empty until setInputs() fills it. Its left margin of 22 px leaves
    // room for the line that paintEvent() draws at 14.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    buildHeader();
    outer->addWidget(m_header);
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(22, 2, 0, 6);
    m_bodyLayout->setSpacing(2);
    m_body->hide();
    outer->addWidget(m_body);
}

void CategoryTile::paintEvent(QPaintEvent*)
{
    if (!m_body->isVisible())
        return;
    // The thin line along the open body's left edge.
    QPainter p(this);
    // The line keeps clear of the body's own margins, 2 px at the top and 6 at the bottom: a 100
    // px body gets a line of 92.
    const QRect body = m_body->geometry();
    p.fillRect(QRectF(14, body.top() + 2, 1.5, body.height() - 8), tokens().border);
}

// A click just reports the tile's key. The tile does not unfold itself: the new state takes effect
// when setInputs() is called with expanded changed.
void CategoryTile::buildHeader()
{
    m_header = new TileHeader;
    m_header->setObjectName(QStringLiteral("tileHeader"));
    connect(m_header, &QAbstractButton::clicked, this, [this] { emit toggled(m_key); });
}

// ---- TileHeader

void TileHeader::setLook(const Look& look)
{
    // An equal look stops here, so a reload that changes nothing neither repaints the header nor
    // sets the screen reader's state again.
    if (look == m_look)
        return;
    m_look = look;
    setAccessibleName(look.title);
    ScreenReader::setExpanded(this, look.expanded);
    update();
}

void TileHeader::paintEvent(QPaintEvent* event)
{
    PanelRow::paintEvent(event);
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(t.text);
    // The lower opacity is for the icon alone and is set back before the chevron and chips are
    // painted.
    if (m_look.soon)
        p.setOpacity(0.55);
    p.drawText(QRect(10, 0, 20, h), Qt::AlignCenter, m_look.icon);
    p.setOpacity(1.0);
    int right = width() - 8;
    Icons::paint(p, m_look.expanded ? Icon::ChevronUp : Icon::ChevronDown, QRectF(right - 16, (h - 16) / 2.0, 16, 16),
                 t.subtleText);
    // From here right is the free edge, and it moves left with each chip, so the count sits
    // nearest the chevron. In a 260 px header it starts at 228; a 30 px label makes a 44 px chip
    // at 184 and leaves right at 178.
    right -= 16 + 8;
    QFont chipFont = font();
    chipFont.setPixelSize(11);
    chipFont.setWeight(QFont::DemiBold);
    const QFontMetrics chipMetrics(chipFont);
    auto chip = [&](const QString& label, const QColor& color) {
        const int w = chipMetrics.horizontalAdvance(label) + 14;
        paintChip(p, QRect(right - w, (h - 20) / 2, w, 20), label, color, false, false);
        right -= w + 6;
    };
    if (!m_look.count.isEmpty())
        chip(m_look.count, t.success);
    if (m_look.admin)
        chip(QStringLiteral("Admins only"), t.warning);
    if (m_look.soon)
        chip(QStringLiteral("Coming soon"), t.subtleText);
    f.setPixelSize(14);
    f.setWeight(m_look.strong ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    p.setPen(m_look.soon ? t.subtleText : m_look.strong ? t.text : t.mutedText);
    // The 6 px gap after the last chip is given back and 4 px kept instead. With right at 178 the
    // title gets 142 px and ends at 180, just before the chip at 184.
    const QRect titleBox(38, 0, std::max(0, right + 6 - 38 - 4), h);
    p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(m_look.title, Qt::ElideRight, titleBox.width()));
}

// The goals category shows the number of work items; the others count their connected connectors,
// leaving out the built-in ones. One built-in, one connected and one unconnected connector give 1.
int CategoryTile::countFor(const CategoryInfo& category, int workCount)
{
    if (category.id == QLatin1String("goals"))
        return workCount;
    int n = 0;
    for (const auto& c : category.connectors)
        if (c.connected && !c.builtin())
            ++n;
    return n;
}

QString CategoryTile::countText() const
{
    // Read back from the header, so it is empty when the count is zero or the category is coming
    // soon.
    return m_header->look().count;
}

QString CategoryTile::fingerprint(const CategoryInfo& c)
{
    // Has to cover each category field that the header or the body reads. setInputs() takes over a
    // new category when this text differs, so a field left out would go on showing its old value.
    QStringList parts{c.id,
                      c.title,
                      c.icon,
                      c.prompts.join(QChar(1)),
                      c.moreQuery,
                      c.moreCategory,
                      QString::number(c.hasMore),
                      QString::number(c.comingSoon),
                      c.rollout};
    for (const auto& k : c.connectors)
        parts << ConnectorRow::fingerprintOf(k);
    for (const auto& t : c.topics)
        parts << t.icon << t.label << t.prompt;
    return parts.join(QChar(2));
}

// Does as little as the change allows, in a fixed order: category, dashboard, header, body. When
// workRevision alone moves, an unfolded goals tile rebuilds its body, while another unfolded tile
// refreshes its header and keeps its rows.
void CategoryTile::setInputs(const CategoryInfo& category, const Inputs& inputs)
{
    const bool first = !m_hasInputs;
    // Copied before m_inputs is overwritten, because the tests below set the old values against
    // the new.
    const Inputs before = m_inputs;
    m_hasInputs = true;
    m_inputs = inputs;
    // A reload that left this category as it was changes nothing here.
    bool categoryChanged = first;
    // The revision is the cheap test, the fingerprint the exact one. Callers must move
    // categoriesRevision when a category changes: with the same revision the category passed in is
    // not looked at.
    if (first || before.categoriesRevision != inputs.categoriesRevision) {
        QString print = fingerprint(category);
        if (print != m_fingerprint) {
            categoryChanged = true;
            m_fingerprint = std::move(print);
            m_category = category;
        }
    }
    const bool workChanged = before.workRevision != inputs.workRevision;
    // Another dashboard's change leaves this tile as it is.
    bool dashboardChanged = first || categoryChanged;
    if (first || categoryChanged || before.dashboardsRevision != inputs.dashboardsRevision) {
        // The lookup goes by m_category.id, so it must come after m_category has been replaced.
        // The result is stored for buildBody(), which does not ask the state again.
        auto dashboard = m_state.dashboardFor(m_category.id);
        if (dashboard != m_dashboard) {
            m_dashboard = std::move(dashboard);
            dashboardChanged = true;
        }
    }
    // The query is not tested because the header does not show it; work is, because the goals
    // count comes from it.
    if (first || categoryChanged || before.active != inputs.active || before.expanded != inputs.expanded ||
        before.activeTopic != inputs.activeTopic || workChanged)
        updateHeader();
    // A folded tile keeps no rows: they are deleted, not just hidden, and made anew at the next
    // unfolding.
    if (!inputs.expanded) {
        if (m_bodyLayout->count() > 0) {
            m_body->hide();
            // takeAt() hands over the layout item but leaves its widget with the parent, so both
            // have to be deleted.
            while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
        }
        return;
    }
    // The query counts because topics are filtered by it. Work counts for goals alone, the one
    // category whose body lists it.
    const bool bodyInputsSame = before.activeTopic == inputs.activeTopic && before.query == inputs.query &&
                                !dashboardChanged && (!workChanged || m_category.id != QLatin1String("goals"));
    if (!first && !categoryChanged && before.expanded && bodyInputsSame && m_bodyLayout->count() > 0)
        return;
    // Built while hidden and shown once, so the rows are laid out in one pass.
    m_body->hide();
    buildBody();
    m_body->show();
}

void CategoryTile::updateHeader()
{
    const auto& t = tokens();
    TileHeader::Look look;
    look.icon = m_category.icon.isEmpty() ? QStringLiteral("\u2022") : m_category.icon;
    look.title = m_category.title;
    look.soon = m_category.comingSoon;
    look.admin = m_category.rollout == QLatin1String("testing");
    look.strong = m_inputs.active || m_inputs.expanded;
    look.expanded = m_inputs.expanded;
    // No chip for a zero count or a coming-soon category; otherwise three items read "3 active"
    // for goals and "3 on" elsewhere.
    const int count = countFor(m_category, m_state.workCount());
    if (count > 0 && !look.soon)
        look.count = QString::number(count) +
                     (m_category.id == QLatin1String("goals") ? QStringLiteral(" active") : QStringLiteral(" on"));
    m_header->setLook(look);
    // The tint marks the active category while no topic is chosen; with a topic, that topic's row
    // in the body carries the highlight instead.
    m_header->setBackground(m_inputs.active && !m_inputs.activeTopic ? withAlpha(t.accent, 0.12)
                                                                     : QColor(Qt::transparent));
}

void CategoryTile::buildBody()
{
    ++m_bodyBuilds;
    const auto& t = tokens();
    // Connector rows that show the same connector as before are kept (their logos stay drawn).
    std::multimap<QString, ConnectorRow*> spare;
    // Kept rows leave the layout but remain children of the body, so they live on until they are
    // placed again. A multimap is needed because two connectors may have equal fingerprints, and
    // each should get a row.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (auto* row = qobject_cast<ConnectorRow*>(item->widget()))
            spare.emplace(row->fingerprint(), row);
        else
            delete item->widget();
        delete item;
    }
    const auto& dashboard = m_dashboard;
    if (dashboard)
        addDashboardRow(*dashboard);
    for (const auto& connector : m_category.connectors) {
        const QString print = ConnectorRow::fingerprintOf(connector);
        ConnectorRow* row = nullptr;
        // A match is taken out of the spares so it cannot be placed twice. If the rows were A, B,
        // C and the connectors are now A, C, D, then A and C move over, D is made and B is left
        // for deletion.
        if (auto it = spare.find(print); it != spare.end()) {
            row = it->second;
            spare.erase(it);
        } else {
            row = new ConnectorRow(m_state, connector);
        }
        m_bodyLayout->addWidget(row);
    }
    // What is left belongs to connectors that are gone or changed. Out of the layout but still
    // children of the body, these rows would otherwise stay visible on top of the others.
    for (auto& [print, row] : spare)
        delete row;
    for (const auto& topic : m_category.topics) {
        if (!PanelLogic::showTopic(m_category, topic, m_inputs.query))
            continue;
        // Topics are matched by label, so two with the same label would both be highlighted.
        const bool active = m_inputs.activeTopic && *m_inputs.activeTopic == topic.label;
        PaintedRow::Look look;
        look.glyph = topic.icon.isEmpty() ? QStringLiteral("\u2022") : topic.icon;
        look.text = topic.label;
        look.textColor = active ? t.accent : t.mutedText;
        look.weight = active ? QFont::DemiBold : QFont::Normal;
        look.trailingIcon = int(Icon::NorthEast);
        look.trailingColor = active ? t.accent : t.subtleText;
        look.trailingOnHover = !active;
        // The prompt is captured by value, so a tap does not depend on m_category still holding
        // this topic.
        PaintedRow* row =
            addRow(QStringLiteral("topicRow"), look, [this, prompt = topic.prompt] { sendPrompt(prompt); });
        row->setRadius(6);
        if (active) {
            row->setBackground(withAlpha(t.accent, 0.10));
            row->setLeftBar(t.accent);
        } else {
            row->setHoverBackground(t.secondSurface);
        }
    }
    if (m_category.hasMore) {
        // Either filter makes the link specific to the category: "Music" gives "More music apps".
        // With both empty the link speaks of all apps.
        const bool narrowed = !m_category.moreQuery.isEmpty() || !m_category.moreCategory.isEmpty();
        const QString text = narrowed ? QStringLiteral("More ") + m_category.title.toLower() + QStringLiteral(" apps")
                                      : QStringLiteral("More \u00B7 all 1,500+ apps");
        addLinkRow(text, int(Icon::Grid), [this] {
            m_panel->openIntegrations(m_category.moreQuery, QStringLiteral("all"), m_category.moreCategory);
        });
    }
    const bool goals = m_category.id == QLatin1String("goals");
    if (goals)
        addWorkList();
    // Goals is left out because addWorkList() puts in a text of its own when there is nothing to
    // list.
    if (m_category.connectors.empty() && m_category.topics.empty() && !goals && !dashboard) {
        auto* builtIn =
            new ToneLabel(QStringLiteral("Built in \u2014 just ask in chat."), &LumaqTokens::subtleText, 13);
        builtIn->setObjectName(QStringLiteral("builtInNote"));
        builtIn->setContentsMargins(8, 4, 8, 4);
        m_bodyLayout->addWidget(builtIn);
    }
    if (!m_category.prompts.isEmpty()) {
        auto* heading = new ToneLabel(QStringLiteral("TRY"), &LumaqTokens::subtleText, 11, QFont::Bold);
        QFont f = heading->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        heading->setFont(f);
        heading->setContentsMargins(8, 8, 8, 2);
        m_bodyLayout->addWidget(heading);
        for (const QString& prompt : m_category.prompts) {
            PaintedRow::Look look;
            look.icon = int(Icon::ChatBubble);
            look.iconColor = t.subtleText;
            look.text = prompt;
            look.textColor = t.mutedText;
            look.height = 28;
            PaintedRow* row = addRow(QStringLiteral("promptRow"), look, [this, prompt] { sendPrompt(prompt); });
            row->setRadius(6);
            row->setHoverBackground(t.secondSurface);
        }
    }
}

// The row is made without a parent; addWidget() gives it to the body, which then owns it. It is
// returned so that callers can set radius and backgrounds, which are not part of the look.
PaintedRow* CategoryTile::addRow(const QString& name, PaintedRow::Look look, std::function<void()> onTap)
{
    auto* row = new PaintedRow(std::move(look));
    row->setObjectName(name);
    connect(row, &QAbstractButton::clicked, this, std::move(onTap));
    m_bodyLayout->addWidget(row);
    return row;
}

void CategoryTile::addDashboardRow(const boost::json::object& dashboard)
{
    const auto& t = tokens();
    const bool hasData = JsonRead::flag(dashboard, "has_data");
    // The panel shows the dashboards as the back end sent them: a count of another type counts
    // as none rather than stopping the panel.
    const qint64 actions = JsonRead::wholeIfNumber(dashboard, "actions").value_or(0);
    const qint64 high = JsonRead::wholeIfNumber(dashboard, "high").value_or(0);
    PaintedRow::Look look;
    look.icon = int(Icon::Chart);
    look.iconColor = hasData ? t.accent : t.subtleText;
    look.text = QStringLiteral("Dashboard");
    look.textColor = hasData ? t.accent : t.mutedText;
    look.weight = QFont::DemiBold;
    // Four actions with one of them high give a "4" in the danger colour; with none high it is in
    // the accent colour. Without data or actions there is no chip.
    if (hasData && actions > 0) {
        look.chip = QString::number(actions);
        look.chipColor = high >= 1 ? t.danger : t.accent;
    }
    look.trailingIcon = int(Icon::ChevronRight);
    look.trailingColor = t.subtleText;
    // Read now and captured by value, since m_dashboard may be replaced before the row is tapped.
    const QString category = textOf(dashboard, "category");
    PaintedRow* row =
        addRow(QStringLiteral("dashboardRow"), look, [this, category] { m_panel->openDashboard(category); });
    row->setRadius(8);
    if (hasData)
        row->setBackground(withAlpha(t.accent, 0.08));
}

void CategoryTile::addLinkRow(const QString& text, int iconKind, std::function<void()> onTap)
{
    const auto& t = tokens();
    PaintedRow::Look look;
    look.icon = iconKind;
    look.iconInSquare = true;
    look.squareFill = t.secondSurface;
    look.iconColor = t.mutedText;
    look.text = text;
    look.textColor = t.accent;
    look.trailingIcon = int(Icon::ChevronRight);
    look.trailingColor = t.accent;
    look.height = 32;
    PaintedRow* row = addRow(QStringLiteral("linkRow"), look, std::move(onTap));
    row->setRadius(6);
    row->setHoverBackground(t.secondSurface);
}

// Collects goals, reminders, watches and tasks in that order into one list and shows the first
// five. The order decides what is seen: with 3 goals, 1 reminder and 4 tasks, the rows are the
// goals, the reminder and the first task.
void CategoryTile::addWorkList()
{
    const auto& t = tokens();
    struct WorkItem {
        Icon icon;
        QString title, subtitle;
        // The number handed to openWork() on a tap: 0 for tasks, 1 for goals, 2 for watches, 3 for
        // reminders.
        int tab;
        QString badge;
    };
    std::vector<WorkItem> items;
    const QDateTime now = Clock::now();
    // Returns a pointer into the state's own lists, or null if the kind is absent. It is used
    // within this call alone; what the rows need is copied into items.
    const auto listOf = [this](const char* kind) -> const std::vector<boost::json::object>* {
        for (const auto& [name, list] : m_state.work)
            if (name == QLatin1String(kind))
                return &list;
        return nullptr;
    };
    const auto orText = [](const QString& text, const char* fallback) {
        return text.isEmpty() ? QString::fromUtf8(fallback) : text;
    };
    // if_contains() gives a null pointer when there is no next check, and that is passed on, so
    // whenLabel() has to cope with null.
    if (const auto* goals = listOf("goals"))
        for (const auto& o : *goals)
            items.push_back({Icon::Flag,
                             orText(textOf(o, "title"), "Goal"),
                             PanelLogic::whenLabel(o.if_contains("next_check_at"),
                                                   textOf(o, "cadence") + QStringLiteral(" \u00B7 next "), now),
                             1,
                             {}});
    if (const auto* reminders = listOf("reminders"))
        for (const auto& o : *reminders)
            items.push_back({Icon::Alarm, orText(textOf(o, "text"), "Reminder"),
                             PanelLogic::whenLabel(o.if_contains("at"), QString(), now), 3,
                             textOf(o, "status") == QLatin1String("chasing") ? QStringLiteral("chasing") : QString()});
    if (const auto* watches = listOf("watches"))
        for (const auto& o : *watches)
            items.push_back({Icon::Eye,
                             orText(textOf(o, "target"), "Watch"),
                             QStringLiteral("when ") + textOf(o, "condition"),
                             2,
                             {}});
    if (const auto* tasks = listOf("tasks"))
        for (const auto& o : *tasks)
            items.push_back({Icon::CheckCircle, orText(textOf(o, "title"), "Task"), textOf(o, "status"), 0, {}});

    // With nothing to list, the hint stands alone: the return also skips the link row at the end.
    if (items.empty()) {
        auto* empty = new ToneLabel(
            QStringLiteral("Nothing scheduled yet \u2014 ask for a daily briefing, a reminder or a price watch."),
            &LumaqTokens::subtleText, 12);
        empty->setObjectName(QStringLiteral("workEmpty"));
        empty->setWordWrap(true);
        empty->setContentsMargins(8, 4, 8, 4);
        m_bodyLayout->addWidget(empty);
        return;
    }
    const size_t shown = std::min<size_t>(items.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        const WorkItem& item = items[i];
        // Unlike the painted rows, this one is built from child widgets, because its title may
        // wrap and its height then follows from the layout.
        auto* row = new PanelRow;
        row->setObjectName(QStringLiteral("workRow"));
        row->setRadius(6);
        row->setHoverBackground(t.secondSurface);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(8);
        layout->addWidget(iconSquare(item.icon, withAlpha(t.success, 0.12), t.success), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto* title = new ToneLabel(item.title, &LumaqTokens::text, 13);
        title->setWordWrap(true);
        // Room for two lines: a line spacing of 16 px gives 34, and a longer title is cut off
        // there.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        titleRow->addWidget(title, 1);
        if (!item.badge.isEmpty())
            titleRow->addWidget(new PanelChip(item.badge, t.warning));
        texts->addLayout(titleRow);
        if (!item.subtitle.isEmpty()) {
            auto* subtitle = new ToneLabel(item.subtitle, &LumaqTokens::subtleText, 11);
            subtitle->setObjectName(QStringLiteral("workSubtitle"));
            texts->addWidget(subtitle);
        }
        layout->addLayout(texts, 1);
        // The visible text sits in child labels, so the button needs its name set for screen
        // readers.
        row->setAccessibleName(item.title);
        connect(row, &QAbstractButton::clicked, this, [this, tab = item.tab] { m_panel->openWork(tab); });
        m_bodyLayout->addWidget(row);
    }
    // Five items fit and give "Manage schedule"; a sixth turns the link into "All 6 scheduled
    // items", counting the hidden ones too.
    const QString link = items.size() > 5 ? QStringLiteral("All %1 scheduled items").arg(items.size())
                                          : QStringLiteral("Manage schedule");
    addLinkRow(link, int(Icon::List), [this] { m_panel->openWork(0); });
}

void CategoryTile::sendPrompt(const QString& text)
{
    // The text is sent as if typed: the person goes on in the composer, as after every other
    // send that is not typed there. The keyboard goes there first, since the conversation may
    // take the panel to another category and fold this tile, row pressed and all.
    FocusHome::restore(this);
    // The send is started without waiting for its result, so the panel is told of the move right
    // away.
    detach(m_state.send(text), "sending a text");
    m_panel->navigated();
}
