/*
 * Shows a run's browser steps as a compact strip and, when the run asks for a person, opens a
 * console that drives the remote page by hand. The strip reads a shared ChatMessage and rebuilds
 * its content only when a text signature of what it shows has changed. The console polls
 * screenshots through AppState, decodes them under size limits and lets a nested view draw them;
 * clicks, text, keys, scrolling and addresses go back through one function that allows a single
 * input at a time. Two flags, one for the input on its way and one for the screenshot request,
 * keep the coroutines in order. Each coroutine checks that the console still exists after a wait
 * before touching it.
 */
#include "widgets/cards/ask/browser_strip.h"

#include "api/async.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "api/web_address.h"
#include "models/chat_message.h"
#include "state/app_state.h"
#include "widgets/cards/ask/ask_parts.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/cards/show/zoom_view.h"
#include "widgets/chat/chat_style.h"
#include "widgets/common/labels.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/spinner.h"
#include "widgets/theme/theme.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace AskCards {

namespace {

// The expanded list stops after this many steps, counted backwards from the one before the latest.
const int kEarlierSteps = 12;

// A page picture is decoded only up to this size: a reply naming a bigger one (a bomb of a few
// bytes that unpacks to gigabytes, or a whole endless page) is refused instead.
const int kMaxShotSide = 16'384;
// The side limit alone would still let 16384 x 16384 through, about 268 million pixels. With this
// second limit a page 1280 wide may use the full 16384 height (20,971,520 pixels), while 5000 x
// 5000 is the largest square.
const qint64 kMaxShotPixels = 25'000'000;
// Counted in Base64 characters, before anything is decoded. Four characters carry three bytes, so
// at most 30 MiB of picture data gets past this.
const qint64 kMaxShotBase64 = 40 * 1024 * 1024;

// The two failures are kept apart because applyScreenshot() words them differently for the user.
enum class Shot { Ok, NotAPicture, TooLarge };

// The reply is read leniently: a key of another type must not end the polling.
std::optional<QString> shotText(const boost::json::object& reply)
{
    const auto* v = JsonRead::present(reply, "png_base64");
    if (!v || !v->is_string())
        return std::nullopt;
    return JsonRead::toQString(v->get_string());
}

// A page side in pixels; anything but a positive number of sensible size gives the fallback.
int pageSide(const boost::json::object& reply, std::string_view key, int fallback)
{
    const auto* v = JsonRead::present(reply, key);
    if (!v || !v->is_number())
        return fallback;
    const double d = v->to_number<double>();
    // The range is checked before the cast, since converting a double that does not fit an int is
    // undefined. 0.5 gives the fallback, 1280.7 gives 1280.
    if (!std::isfinite(d) || d < 1 || d > 1'000'000)
        return fallback;
    return int(d);
}

// Decodes the Base64 picture of a screenshot reply.
Shot decodeShot(const std::optional<QString>& base64, QImage& out)
{
    if (!base64 || base64->isEmpty())
        return Shot::NotAPicture;
    if (base64->size() > kMaxShotBase64)
        return Shot::TooLarge;
    // Decoding aborts on a bad character; the default would skip it and hand on damaged bytes. A
    // character outside Latin-1 becomes a question mark in toLatin1(), which is not Base64 either,
    // so it ends here too.
    const auto bytes = QByteArray::fromBase64Encoding(base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return Shot::NotAPicture;
    QByteArray data = *bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the picture's header, so an oversized one is refused before memory for
    // its pixels is taken. A format that cannot tell its size beforehand gives an invalid QSize
    // and is held only by the allocation limit below.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxShotSide || size.height() > kMaxShotSide ||
                           qint64(size.width()) * size.height() > kMaxShotPixels))
        return Shot::TooLarge;
    // The limit is in megabytes: 25,000,000 pixels at 4 bytes are 95.4 MB, cut to 95 by the
    // integer division, and the added one makes 96 so that the largest allowed picture still fits.
    reader.setAllocationLimit(int(kMaxShotPixels * 4 / (1024 * 1024)) + 1);
    QImage image = reader.read();
    // A read that fails on its data although the header gave a size is reported as too large,
    // which is how a refusal by the allocation limit shows up. Other failures, such as an unknown
    // format, count as not a picture.
    if (image.isNull())
        return reader.error() == QImageReader::InvalidDataError && size.isValid() ? Shot::TooLarge : Shot::NotAPicture;
    // Written only on success, so the caller's image is untouched after any failure.
    out = std::move(image);
    return Shot::Ok;
}

class Dots : public QWidget {
public:
    // The width follows from the drawing below: circles 10 wide start at 1, 17 and 33, so the last
    // one ends at 43.
    explicit Dots(QWidget* parent) : QWidget(parent) { setFixedSize(44, 12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor colors[] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e), QColor(0x28, 0xc8, 0x40)};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(colors[i]);
            p.drawEllipse(QRectF(i * 16 + 1, 1, 10, 10));
        }
    }
};

class Pill : public QWidget {
public:
    Pill(ColorRole role, QWidget* parent) : QWidget(parent), m_role(role) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The role is a pointer to a member of the tokens and is looked up at each paint, so the
        // pill takes the colour that is current then, not the one from its construction.
        p.setBrush(tokens().*m_role);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    ColorRole m_role;
};

// An address in a rounded pill: one muted line, cut with an ellipsis.
QWidget* addressPill(const QString& url, ColorRole fill, QWidget* parent, QLabel** labelOut = nullptr)
{
    auto* pill = new Pill(fill, parent);
    auto* h = new QHBoxLayout(pill);
    h->setContentsMargins(10, 3, 10, 3);
    h->setSpacing(6);
    h->addWidget(new IconView(Icon::Lock, 12, &LumaqTokens::subtleText, pill));
    auto* l = chatLabel(url, 12, &LumaqTokens::mutedText, pill, QFont::Normal, false);
    l->setObjectName(QStringLiteral("browserAddress"));
    l->setMinimumWidth(20);
    // With the Ignored policy the length of the text has no say in the layout, so a long address
    // is cut instead of widening the card.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(l, 1);
    if (labelOut)
        *labelOut = l;
    return pill;
}

// The live page: the picture stretched to the width at the page's proportions, the error text,
// or a spinner while there is no picture yet. Clicks on the picture report their point on it;
// clicks beside it (the view may be given more height than the picture) go nowhere.
class ScreenView : public QWidget {
public:
    // The view keeps no copy of the picture, error or page size; it reads them from the console,
    // which is also its parent. After changing any of them the console has to call refreshState().
    ScreenView(TakeoverConsole* console, QWidget* parent) : QWidget(parent), m_console(console)
    {
        setObjectName(QStringLiteral("takeoverScreen"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_spinner = new Spinner(
            22, [] { return tokens().accent; }, this);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // The error comes first because an earlier picture may still be held while an error is
        // shown. The same order applies in painting and in the click test.
        if (!m_console->error().isEmpty())
            return 200;
        if (m_console->image().isNull())
            return 300;
        return int(std::lround(pictureHeight(w)));
    }
    double pictureHeight(int w) const
    {
        // The height follows the page's size, not the picture's own pixels: a page of 1280 x 900
        // shown 640 wide is 450 high. The lower bound of 1 keeps the division away from zero.
        return m_console->pageSize().height() * (double(w) / std::max(1, m_console->pageSize().width()));
    }
    QRectF picture() const { return QRectF(0, 0, width(), pictureHeight(width())); }
    QSize sizeHint() const override { return {640, heightForWidth(640)}; }
    void refreshState()
    {
        m_spinner->setVisible(m_console->error().isEmpty() && m_console->image().isNull());
        // The preferred height depends on the state (200 for an error, 300 while waiting,
        // otherwise the page's proportions), so the layout must be asked again and not just the
        // pixels redrawn.
        updateGeometry();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_spinner->move((width() - 22) / 2, (height() - 22) / 2); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& t = tokens();
        if (!m_console->error().isEmpty()) {
            p.setPen(t.danger);
            p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap, m_console->error());
            return;
        }
        if (m_console->image().isNull())
            return;
        QPainterPath clip;
        clip.addRoundedRect(picture(), 10, 10);
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(picture(), m_console->image());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Both areas are tested: a button pressed on the view can be released outside it, and the
        // picture can be shorter or taller than the view.
        if (e->button() == Qt::LeftButton && m_console->error().isEmpty() && !m_console->image().isNull() &&
            rect().contains(e->position().toPoint()) && picture().contains(e->position()))
            m_console->clickAt(e->position());
    }

private:
    TakeoverConsole* m_console;
    Spinner* m_spinner;
};

QToolButton* smallIconButton(Icon icon, const QString& tip, QWidget* parent)
{
    return iconButton(icon, &LumaqTokens::mutedText, 16, tip, parent);
}

}  // namespace

// ---- BrowserStrip -----------------------------------------------------------------------------

BrowserStrip::BrowserStrip(AppState* state, std::shared_ptr<ChatMessage> message, QWidget* parent, CardMemory memory)
    : QWidget(parent), m_state(state), m_message(std::move(message)), m_memory(std::move(memory))
{
    setObjectName(QStringLiteral("browserStrip"));
    // The memory object outlives a single strip, so one built anew for the same card opens in the
    // state the user left. Without a memory it starts collapsed.
    m_expanded = m_memory && m_memory->value(QStringLiteral("expanded")).toBool();
    auto* v = new QVBoxLayout(this);
    // One pixel is left free on each side for the border that paintEvent() draws around the
    // content.
    v->setContentsMargins(1, 1, 1, 1);
    rebuild();
}

// A text made of what decides the content; three steps, still running and collapsed, starts with
// "3|00|0". Anything new that rebuild() shows has to be added here as well, or refresh() will not
// notice when it changes.
QString BrowserStrip::signature() const
{
    if (!m_message)
        return {};
    const ChatMessage& m = *m_message;
    QString sig = QString::number(m.browserSteps.size()) + u'|' + QString::number(m.browserDone) +
                  QString::number(m.browserFailed) + u'|' + QString::number(m_expanded);
    if (!m.browserSteps.empty()) {
        const BrowserStep& last = m.browserSteps.back();
        sig +=
            u'|' + last.url.value_or(QString()) + u'|' + last.screenshotUrl.value_or(QString()) + u'|' + last.summary;
    }
    // The whole take-over object goes in, so a change of its cleared flag alone is enough to
    // replace the button with the status.
    if (m.takeover)
        sig += u'|' + QString::fromStdString(boost::json::serialize(*m.takeover));
    return sig;
}

void BrowserStrip::refresh()
{
    if (signature() != m_shown)
        rebuild();
    // Repaints even when nothing was rebuilt, because the border is drawn by the strip itself and
    // not by its content.
    update();
}

void BrowserStrip::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    const bool running = m_message && !m_message->browserDone;
    QColor border = running ? t.accent : t.border;
    if (running)
        border.setAlphaF(0.6);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(t.surface);
    // The half pixel inset puts the one pixel pen on pixel centres, which keeps the border sharp
    // and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void BrowserStrip::toggleExpanded()
{
    if (!m_message || m_message->browserSteps.size() < 2)
        return;
    m_expanded = !m_expanded;
    if (m_memory)
        m_memory->insert(QStringLiteral("expanded"), m_expanded);
    // The click comes from a row inside the content that rebuild() replaces, and the row's own
    // action is still running. Queuing lets that handler return first, and with the strip as
    // context the call is dropped if the strip is destroyed meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void BrowserStrip::rebuild()
{
    m_shown = signature();
    // From here m_content is a new widget without a parent, and the swap's destructor puts it in
    // place on every way out. The early return for a message without steps therefore also removes
    // the old content and leaves an empty one.
    ContentSwap swap(m_content, this, static_cast<QBoxLayout*>(layout()));
    const auto& t = tokens();
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (!m_message || m_message->browserSteps.empty())
        return;
    const ChatMessage& m = *m_message;
    const BrowserStep& last = m.browserSteps.back();
    const bool running = !m.browserDone;

    // Title bar
    auto* bar = new Pill(&LumaqTokens::secondSurface, m_content);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 8, 8, 8);
    h->setSpacing(10);
    h->addWidget(new Dots(bar));
    h->addWidget(addressPill(last.url.value_or(QString()), &LumaqTokens::surface, bar), 1);
    // An open take-over request takes the place of the status; once it is cleared, the status is
    // shown again.
    const bool takeoverOpen = m.takeover && !JsonRead::flag(*m.takeover, "cleared");
    QWidget* status = nullptr;
    if (takeoverOpen) {
        auto* b =
            new QPushButton(Icons::icon(Icon::RaisedHand, t.warning, 14), QStringLiteral("Needs you · Take over"), bar);
        b->setObjectName(QStringLiteral("takeOver"));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{color:%1;font-weight:bold;border:none;padding:2px 6px;}")
                             .arg(t.warning.name()));
        // The handler holds the state weakly, so it passes null once the state is gone, and shares
        // ownership of the message, which thus stays alive for the console.
        QPointer<AppState> state(m_state);
        auto message = m_message;
        connect(b, &QPushButton::clicked, this, [this, state, message] { showTakeoverConsole(this, state, message); });
        status = b;
    } else {
        ColorRole role = &LumaqTokens::danger;
        QString text = QStringLiteral("LIVE");
        std::optional<Icon> icon;
        // A failure shows only once the browser is done; until then the strip stays at LIVE.
        if (m.browserDone && m.browserFailed) {
            text = QStringLiteral("Failed");
            icon = Icon::Error;
        } else if (m.browserDone) {
            text = QStringLiteral("Finished");
            role = &LumaqTokens::success;
            icon = Icon::CheckCircle;
        }
        auto* w = new QWidget(bar);
        auto* sh = new QHBoxLayout(w);
        sh->setContentsMargins(0, 0, 0, 0);
        sh->setSpacing(4);
        if (icon) {
            sh->addWidget(new IconView(*icon, 14, role, w));
        } else {
            sh->addWidget(new ToneLabel(QStringLiteral("●"), role, 12, QFont::Normal, w));
        }
        auto* l = chatLabel(text, 11, role, w, QFont::Bold, false);
        l->setObjectName(QStringLiteral("browserStatus"));
        if (!icon) {
            QFont f = l->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
            l->setFont(f);
        }
        sh->addWidget(l);
        status = w;
    }
    h->addWidget(status);
    // Offered only for an address the client would open, naming the host it really leads to.
    if (const auto address = last.url ? WebAddress::parse(*last.url) : std::nullopt) {
        auto* open = smallIconButton(Icon::OpenInNew, QStringLiteral("Open in your browser"), bar);
        open->setObjectName(QStringLiteral("openInBrowser"));
        open->setAccessibleName(QStringLiteral("Open in your browser"));
        setPlainToolTip(open, QStringLiteral("Open in your browser\n") + addressToolTipText(*address));
        QPointer<AppState> state(m_state);
        // Copied into the handler so that a click opens the address the tooltip names, in its
        // encoded form.
        const QString url = address->toString(QUrl::FullyEncoded);
        connect(open, &QToolButton::clicked, this, [state, url] {
            if (state)
                state->openUrl(url);
        });
        h->addWidget(open);
    }
    v->addWidget(bar);

    // Screenshot
    if (last.screenshotUrl) {
        auto* shot = new ShowCards::ImageBox(*last.screenshotUrl, 0, Icon::Globe, m_content);
        shot->setObjectName(QStringLiteral("browserShot"));
        shot->setAspect(1.6);
        // A page reads from its top: a tall page keeps its header and loses its bottom.
        shot->setCoverTop(true);
        shot->setCursor(Qt::PointingHandCursor);
        // A copy, because the last step is a reference into a vector that can reallocate as steps
        // arrive, long before the click.
        const QString url = *last.screenshotUrl;
        connect(shot, &ShowCards::ImageBox::clicked, this, [this, url] {
            auto* panel = new QWidget;
            panel->setObjectName(QStringLiteral("screenshotViewer"));
            panel->setAutoFillBackground(true);
            QPalette pal = panel->palette();
            pal.setColor(QPalette::Window, tokens().surface);
            panel->setPalette(pal);
            auto* pv = new QVBoxLayout(panel);
            pv->setContentsMargins(8, 8, 8, 8);
            pv->addWidget(new ShowCards::ZoomView(url, panel));
            // The viewer leaves 24 pixels free on each side of the window but never goes below 320
            // x 240: a window of 1000 x 700 gives 952 x 652.
            panel->setFixedSize(std::max(320, window()->width() - 48), std::max(240, window()->height() - 48));
            InWindowDialog::open(this, panel, true);
        });
        v->addWidget(shot);
    }

    // Latest step
    auto* row = new ClickableSurface(0, m_content);
    row->setObjectName(QStringLiteral("latestStep"));
    auto* rh = new QHBoxLayout(row);
    rh->setContentsMargins(12, 10, 12, 10);
    rh->setSpacing(8);
    if (running)
        rh->addWidget(new Spinner(
                          14, [] { return tokens().accent; }, row),
                      0, Qt::AlignTop);
    else
        rh->addWidget(new IconView(Icon::CheckCircle, 14, &LumaqTokens::success, row), 0, Qt::AlignTop);
    auto* summary = new ElidedLabel(last.summary, 2, &LumaqTokens::text, 13, QFont::Normal, row);
    summary->setObjectName(QStringLiteral("latestSummary"));
    rh->addWidget(summary, 1);
    // The row becomes clickable only when there is an earlier step to show; toggleExpanded()
    // checks the same condition.
    if (m.browserSteps.size() >= 2) {
        rh->addWidget(
            new IconView(m_expanded ? Icon::ChevronUp : Icon::ChevronDown, 14, &LumaqTokens::subtleText, row));
        row->setAction([this] { toggleExpanded(); });
    }
    v->addWidget(row);

    if (m_expanded) {
        int shown = 0;
        // Newest first, starting one past the latest step, which the row above already shows. With
        // 20 steps this lists the 19th down to the 8th. The early return for an empty list keeps
        // the offset valid.
        for (auto it = m.browserSteps.rbegin() + 1; it != m.browserSteps.rend() && shown < kEarlierSteps;
             ++it, ++shown) {
            auto* r = new QWidget(m_content);
            r->setObjectName(QStringLiteral("earlierStep"));
            auto* eh = new QHBoxLayout(r);
            // The left margin of 34 lines the rows up with the latest summary: its margin of 12,
            // the icon of 14 and the spacing of 8.
            eh->setContentsMargins(34, 2, 12, 4);
            eh->setSpacing(6);
            eh->addWidget(
                chatLabel(QString::number(it->step) + u'.', 12, &LumaqTokens::subtleText, r, QFont::Normal, false), 0,
                Qt::AlignTop);
            eh->addWidget(new ElidedLabel(it->summary, 2, &LumaqTokens::mutedText, 12, QFont::Normal, r), 1);
            v->addWidget(r);
        }
        v->addSpacing(6);
    }
}

// ---- TakeoverConsole --------------------------------------------------------------------------

TakeoverConsole::TakeoverConsole(AppState* state, std::shared_ptr<ChatMessage> message, QWidget* parent)
    : QWidget(parent), m_state(state), m_message(std::move(message))
{
    setObjectName(QStringLiteral("takeoverConsole"));
    if (m_message && m_message->takeover)
        m_sessionId = JsonRead::optAsText(*m_message->takeover, "session_id").value_or(QString());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokens().surface);
    setPalette(pal);
    setMaximumWidth(980);
    // The widgets must exist before the first refresh(), whose reply is written into them. That
    // refresh is made at once so the user does not wait a full timer interval for the first
    // picture.
    rebuild();
    m_timer = new QTimer(this);
    m_timer->setInterval(Timings::current().takeoverPollMs);
    connect(m_timer, &QTimer::timeout, this, &TakeoverConsole::refresh);
    m_timer->start();
    refresh();
}

TakeoverConsole::~TakeoverConsole()
{
    // The fields are children, deleted by the base class after this body, so they can still be
    // emptied here.
    if (m_type)
        m_type->clear();
    if (m_go)
        m_go->clear();
}

QString TakeoverConsole::sessionId() const
{
    return m_sessionId;
}

void TakeoverConsole::rebuild()
{
    // A widget takes only one layout, so unlike the strip's function of the same name this one can
    // run only once, from the constructor.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 16, 18, 16);
    v->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconView(Icon::RaisedHand, 18, &LumaqTokens::warning, this));
    QString reason = m_message && m_message->takeover
                         ? JsonRead::optAsText(*m_message->takeover, "reason").value_or(QString())
                         : QString();
    if (reason.isEmpty())
        reason = QStringLiteral("a human check");
    header->addWidget(chatLabel(QStringLiteral("Your turn in the browser · ") + reason, 15, &LumaqTokens::text, this,
                                QFont::DemiBold),
                      1);
    auto* refreshButton = smallIconButton(Icon::Refresh, QStringLiteral("Refresh"), this);
    connect(refreshButton, &QToolButton::clicked, this, &TakeoverConsole::refresh);
    header->addWidget(refreshButton);
    auto* close = smallIconButton(Icon::Close, QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeConsole"));
    connect(close, &QToolButton::clicked, this, &TakeoverConsole::closeRequested);
    header->addWidget(close);
    v->addLayout(header);
    v->addWidget(
        chatLabel(QStringLiteral("Click where a person would click, type if a field is focused. This is the agent's "
                                 "own browser profile, so once you clear it the agent can carry on."),
                  12.5, &LumaqTokens::mutedText, this));
    const QString startUrl = m_message && m_message->takeover
                                 ? JsonRead::optAsText(*m_message->takeover, "url").value_or(QString())
                                 : QString();
    // Shows the address from the request until a screenshot reply brings the current one; the
    // label is kept for updateScreen().
    v->addWidget(addressPill(startUrl, &LumaqTokens::secondSurface, this, &m_address));
    m_screen = new ScreenView(this, this);
    v->addWidget(m_screen);

    auto* typing = new QHBoxLayout;
    typing->setSpacing(6);
    m_type = new QLineEdit(this);
    m_type->setObjectName(QStringLiteral("typeField"));
    m_type->setPlaceholderText(QStringLiteral("Type into the focused field…"));
    m_type->installEventFilter(this);
    typing->addWidget(m_type, 1);
    auto* typeButton = askButton(QStringLiteral("Type"), false, this);
    connect(typeButton, &QPushButton::clicked, this, &TakeoverConsole::typeText);
    typing->addWidget(typeButton);
    // The handlers capture the bare pointer, which is valid for good because it points at a string
    // literal. The buttons are needed because Enter in the field sends the text and Tab moves the
    // focus in this window; neither reaches the page.
    for (const char* key : {"Enter", "Tab"}) {
        auto* b = askButton(QString::fromLatin1(key), false, this);
        connect(b, &QPushButton::clicked, this, [this, key] {
            act(boost::json::object{{"kind", "keys"}, {"keys", key}});
        });
        typing->addWidget(b);
    }
    auto* down = askButton(QString(), false, this, Icon::ArrowDown);
    down->setObjectName(QStringLiteral("scrollDown"));
    setPlainToolTip(down, QStringLiteral("Scroll down"));
    connect(down, &QPushButton::clicked, this, [this] { act(boost::json::object{{"kind", "scroll"}, {"dy", 600}}); });
    typing->addWidget(down);
    v->addLayout(typing);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    m_go = new QLineEdit(this);
    m_go->setObjectName(QStringLiteral("urlField"));
    m_go->setPlaceholderText(QStringLiteral("Go to a URL (optional)"));
    m_go->installEventFilter(this);
    bottom->addWidget(m_go, 1);
    // Created without text; updateScreen() at the end of this function sets its label and whether
    // it can be pressed.
    m_done = askButton(QString(), true, this, Icon::CheckCircle);
    m_done->setObjectName(QStringLiteral("takeoverDone"));
    connect(m_done, &QPushButton::clicked, this, &TakeoverConsole::finish);
    bottom->addWidget(m_done);
    v->addLayout(bottom);
    updateScreen();
}

void TakeoverConsole::updateScreen()
{
    const bool cleared = m_message && m_message->takeover && JsonRead::flag(*m_message->takeover, "cleared");
    if (m_done) {
        m_done->setText(cleared ? QStringLiteral("Continued") : QStringLiteral("I'm done — continue"));
        m_done->setEnabled(!m_busy && !cleared);
    }
    // A reply without an address leaves the last known one standing.
    if (m_address && m_url)
        m_address->setText(*m_url);
    // The member is a plain QWidget because the view's type is local to this source. The cast is
    // unchecked, so nothing but a ScreenView may ever be stored there.
    if (auto* screen = static_cast<ScreenView*>(m_screen))
        screen->refreshState();
}

bool TakeoverConsole::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == m_type) {
                typeText();
                // Returning true keeps the key from the field and from the widgets around it, such
                // as the dialog that holds the console.
                return true;
            }
            if (watched == m_go) {
                navigate();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QPoint TakeoverConsole::pagePoint(QPointF shown) const
{
    // Undoes the scaling of the view, with one factor for both axes because the height is derived
    // from the width. With the view 640 wide and the page 1280, the factor is 0.5 and a click at
    // (100, 50) becomes (200, 100).
    const double s = double(m_screen->width()) / std::max(1, m_pageWidth);
    return {int(std::lround(shown.x() / s)), int(std::lround(shown.y() / s))};
}

void TakeoverConsole::clickAt(QPointF shown)
{
    const QPoint p = pagePoint(shown);
    // The result is ignored, so a click made while another input is on its way is dropped and not
    // sent later.
    act(boost::json::object{{"kind", "click"}, {"x", p.x()}, {"y", p.y()}});
}

void TakeoverConsole::typeText()
{
    const QString text = m_type->text();
    if (text.isEmpty())
        return;
    // A text dropped because another input is on its way stays in the field to be sent again.
    if (act(boost::json::object{{"kind", "text"}, {"text", JsonRead::toJsonString(text)}}))
        m_type->clear();
}

void TakeoverConsole::navigate()
{
    const QString text = m_go->text().trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only complete http and https addresses go out. A host typed without its scheme is ignored
    // without a message, and the field keeps its text.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return;
    act(boost::json::object{{"kind", "navigate"}, {"url", JsonRead::toJsonString(text)}});
}

bool TakeoverConsole::act(boost::json::object input)
{
    if (m_busy || !m_state)
        return false;
    // Set before the coroutine starts, because it runs at once up to its first wait and clears the
    // flag itself when it is through. Set afterwards, the flag could stay on and block further
    // input.
    m_busy = true;
    updateScreen();
    detach(send(std::move(input)), "a take-over input");
    return true;
}

QCoro::Task<> TakeoverConsole::send(boost::json::object input)
{
    QPointer<TakeoverConsole> self(this);
    auto sending = m_state->takeoverInput(m_sessionId, std::move(input));
    const bool ok = co_await std::move(sending);
    // The console can be closed during the wait; past this point members are used again, so the
    // check has to come first.
    if (!self)
        co_return;
    m_busy = false;
    updateScreen();
    if (!ok) {
        FloatingMessage message;
        message.text = QStringLiteral("The browser did not take that action");
        message.width = 320;
        message.durationMs = 4000;
        if (auto* host = FloatingMessageHost::of(this))
            host->post(std::move(message));
    }
    // Done after a failure too, so the user sees the page as it is now without waiting for the
    // timer.
    refresh();
}

void TakeoverConsole::refresh()
{
    if (!m_state)
        return;
    // One screenshot request at a time: a late reply can never replace a newer picture.
    if (m_polling) {
        // The picture already on its way may show the page from before an input, so one more is
        // fetched after it. Several calls in the meantime collapse into that single request.
        m_pollAgain = true;
        return;
    }
    m_polling = true;
    detach(poll(), "a take-over screenshot");
}

void TakeoverConsole::applyScreenshot(const std::optional<boost::json::object>& reply)
{
    if (!reply) {
        // Only the error changes here; the last picture, address and page size are kept, and the
        // next good reply lifts the error.
        m_error = QStringLiteral("The browser session is not reachable any more (it closes after 10 idle minutes). "
                                 "Ask the agent to run the task again.");
    } else {
        m_error.clear();
        QImage decoded;
        switch (decodeShot(shotText(*reply), decoded)) {
        // Decoding into a local image means a failed one does not destroy the last good picture,
        // which stays hidden behind the error.
        case Shot::Ok: m_image = std::move(decoded); break;
        case Shot::NotAPicture: m_error = QStringLiteral("The browser sent a picture that could not be shown."); break;
        case Shot::TooLarge: m_error = QStringLiteral("The browser sent a picture too large to show."); break;
        }
        m_url = JsonRead::optAsText(*reply, "url");
        // Clicks and proportions use the page size the reply names, not the size of the picture.
        // Without usable values the page counts as 1280 x 900; a console 980 wide has 944 left for
        // the view, which then becomes 664 high.
        m_pageWidth = pageSide(*reply, "width", 1280);
        m_pageHeight = pageSide(*reply, "height", 900);
    }
    updateScreen();
    // Comes last because a receiver may close the console; poll() checks for that right after this
    // function returns.
    emit screenshotApplied();
}

QCoro::Task<> TakeoverConsole::poll()
{
    QPointer<TakeoverConsole> self(this);
    QPointer<AppState> state(m_state);
    for (;;) {
        auto asking = state->takeoverScreenshot(m_sessionId);
        const auto reply = co_await std::move(asking);
        if (!self || !state)
            co_return;
        applyScreenshot(reply);
        if (!self)
            co_return;  // closed by someone told of the picture
        if (!m_pollAgain)
            break;
        // Reset before the next request, so a refresh() during that one counts again.
        m_pollAgain = false;
    }
    // There is no wait between the test of m_pollAgain and this line, so no refresh() can slip in
    // between and be lost.
    m_polling = false;
}

void TakeoverConsole::finish()
{
    // An input still on its way has to finish first, so the run does not resume in the middle of
    // it.
    if (m_busy || !m_message || !m_message->takeover || JsonRead::flag(*m_message->takeover, "cleared") || !m_state)
        return;
    detach(finishing(), "finishing a take-over");
}

QCoro::Task<> TakeoverConsole::finishing()
{
    QPointer<TakeoverConsole> self(this);
    auto done = m_state->takeoverDone(m_message);
    // Placed between starting the call and waiting for it, so the button shows the new state
    // during the wait and cannot be pressed twice.
    updateScreen();  // cleared at once: "Continued", disabled
    co_await std::move(done);
    if (self)
        emit self->closeRequested();
}

void showTakeoverConsole(QWidget* anchor, AppState* state, std::shared_ptr<ChatMessage> message)
{
    if (!anchor || !message || !message->takeover)
        return;
    auto* console = new TakeoverConsole(state, std::move(message));
    const QSize window = anchor->window()->size();
    // Leaves 16 pixels on each side within the limits of 320 and 980: a window 800 wide gives 768,
    // one of 1200 gives 980.
    console->setFixedWidth(std::min(980, std::max(320, window.width() - 32)));
    auto* dlg = InWindowDialog::open(anchor, console, true);
    // The close button and a finished take-over both raise this signal, so the dialog ends the
    // same way for either.
    QObject::connect(console, &TakeoverConsole::closeRequested, dlg, &InWindowDialog::accept);
}

}  // namespace AskCards
