#pragma once
// The one icon set of the client: line glyphs drawn with QPainter on a 24-unit grid, in any
// colour and size, looked up by value (Icon::Refresh) or by name ("refresh"). No screen draws
// icons of its own; a glyph that is missing is added here.
//
// Usage:
//   button->setIcon(Icons::icon(Icon::Refresh, tokens().mutedText, 18));
//   Icons::paint(painter, Icon::Check, QRectF(0, 0, 16, 16), tokens().accent);
//   auto* badge = new IconView(Icon::Alarm, 20, &LumaqTokens::warning);   // follows the theme
//   if (auto icon = Icons::named(u"shield_check")) ...
//
// Below the set: the grid helpers the glyphs are drawn with (also used by the few painted views
// that draw a shape of their own, such as the brand lockup).

#include "widgets/theme/lumaq_tokens.h"

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

class QPainter;

enum class Icon {
    // actions
    Add,
    AddCircle,
    Close,
    Check,
    Compose,
    Copy,
    Edit,
    EditNote,
    Trash,
    Share,
    Download,
    Upload,
    Refresh,
    Sync,
    Search,
    More,
    Menu,
    Send,
    Stop,
    Pause,
    Play,
    Reply,
    Link,
    OpenInNew,
    NorthEast,
    ArrowBack,
    ArrowDown,
    ArrowUpDisc,
    StopDisc,
    ChevronUp,
    ChevronDown,
    ChevronLeft,
    ChevronRight,
    Sidebar,
    Logout,
    // states
    CheckCircle,
    CheckCircleFilled,
    CrossCircleFilled,
    Error,
    Info,
    Help,
    Warning,
    Verified,
    Circle,
    DotRing,
    Dot,
    NoEntry,
    Spinner,
    // things
    Alarm,
    Bag,
    BarChart,
    Bell,
    Bolt,
    BrokenImage,
    BugReport,
    Bulb,
    Calendar,
    CalendarEvent,
    CalendarNote,
    Camera,
    Cart,
    Chart,
    ChatBubble,
    Checklist,
    Clip,
    Clock,
    Code,
    DataUsage,
    Doc,
    Eye,
    EyeOff,
    FactCheck,
    Family,
    File,
    Flag,
    Flame,
    Flight,
    Folder,
    Gear,
    Globe,
    Grid,
    Head,
    History,
    Hub,
    Insights,
    Key,
    Keyboard,
    Laptop,
    Lifebuoy,
    List,
    Lock,
    Mail,
    MailRead,
    Map,
    Microphone,
    MicrophoneFilled,
    Navigation,
    News,
    Pdf,
    Person,
    PersonAdd,
    Phone,
    Picture,
    PinFilled,
    PinOutline,
    Puzzle,
    QrCode,
    RaisedHand,
    Rocket,
    School,
    Shield,
    ShieldCheck,
    SoundLevel,
    Sparkle,
    Sparkles,
    Speaker,
    Star,
    Storage,
    Storefront,
    Summary,
    Table,
    Target,
    Terminal,
    ThinkingHead,
    ThumbDown,
    ThumbDownFilled,
    ThumbUp,
    ThumbUpFilled,
    Translate,
    TrendingFlat,
    Tune,
    Unread,
    Web,
    Wrench,
};

namespace Icons {

// Draws the glyph into `box` (a square works best) in `color`.
void paint(QPainter& painter, Icon icon, const QRectF& box, const QColor& color);
// The glyph as a QIcon of `size` logical pixels, drawn for the screen's pixel ratio (cached).
QIcon icon(Icon icon, const QColor& color, int size = 18);
QPixmap pixmap(Icon icon, const QColor& color, int size = 18);
// The glyph of a name ("refresh", "add_circle", "shield_check", …; "-" and "_" alike), or none.
std::optional<Icon> named(QStringView name);
// The name of a glyph, as named() reads it.
QString nameOf(Icon icon);

// ---- grid helpers -----------------------------------------------------------------------------

// How the grid sits in a box that is not square: centred at the size of the shorter side, or
// stretched over the whole box.
enum class Fit { Centred, Stretched };

// While it lives, `painter` draws on a 24 x 24 grid mapped into `box`, antialiased, with a pen
// `stroke` grid units wide in `color` (round caps and joins) and no brush. The painter's state is
// restored when it goes.
class Grid {
public:
    Grid(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke, Fit fit = Fit::Centred);
    ~Grid();
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

private:
    QPainter& m_painter;
};

// A path through `points` joined by straight lines, closed back to the first when `closed`.
QPainterPath linePath(std::initializer_list<QPointF> points, bool closed = false);

// A filled dot with no outline; the painter's pen and brush are left as they were.
void dot(QPainter& painter, const QPointF& centre, qreal radius, const QColor& color);

// A transparent `size` x `size` pixmap at `ratio` device pixels per logical pixel, with `paint`
// drawing into the box (0, 0, size, size).
QPixmap render(int size, qreal ratio, const std::function<void(QPainter&, const QRectF&)>& paint);

}  // namespace Icons

using ColorRole = QColor LumaqTokens::*;

// A painted glyph in a colour role of the theme; repaints on a theme change. The spinner glyph
// turns while it is shown.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(Icon icon, int size, ColorRole role = &LumaqTokens::mutedText, QWidget* parent = nullptr);
    Icon icon() const { return m_icon; }
    void setIcon(Icon icon);
    ColorRole role() const { return m_role; }
    void setRole(ColorRole role);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    Icon m_icon;
    ColorRole m_role;
    int m_timer = 0;
    int m_angle = 0;
};
