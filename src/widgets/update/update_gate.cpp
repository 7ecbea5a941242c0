/*
 * Blocks the window while a required update is offered. UpdateGate follows updateChanged and owns
 * the cover: it makes, replaces or deletes it, and passes changes on through
 * UpdateGateCover::refresh(). The cover sits in the top-level window and not under the gate, so
 * its lifetime and its parent are looked after by hand. Both read the same AppState, and the cover
 * relies on the gate to refresh it only while there is an offer.
 */
#include "widgets/update/update_gate.h"

#include "api/async.h"
#include "widgets/common/page_stack.h"
#include "state/app_state.h"
#include "widgets/common/focus_trap.h"
#include "widgets/common/labels.h"
#include "widgets/common/text_helpers.h"
#include "widgets/common/tinted_box.h"
#include "widgets/common/window_layers.h"
#include "widgets/common/icons.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"
#include "widgets/update/update_views.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel* textLabel(const char* name, ColorRole role, qreal pixels, QFont::Weight weight = QFont::Normal)
{
    auto* label = new ToneLabel({}, role, pixels, weight);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}
}  // namespace

UpdateGate::UpdateGate(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("updateGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new PageStack;
    layout->addWidget(m_stack);
    connect(&m_state, &AppState::updateChanged, this, &UpdateGate::refresh);
    refresh();
}

UpdateGate::~UpdateGate()
{
    // The cover is a child of the window, so Qt would not delete it along with the gate. If the
    // window has already deleted it, the QPointer is null and this does nothing.
    delete m_cover;
}

void UpdateGate::setPage(QWidget* page)
{
    m_stack->setHome(page);
    refresh();
}

QWidget* UpdateGate::page() const
{
    return m_stack->home();
}

UpdateGateCover* UpdateGate::cover() const
{
    return m_cover;
}

void UpdateGate::refresh()
{
    const bool required = m_state.update && m_state.update->required;
    if (!required) {
        // The QPointer turns null by itself here, so the next required offer builds a new cover.
        delete m_cover;
        return;
    }
    // Over the whole window: a child of the top-level widget, in the topmost layer.
    if (!m_cover || m_cover->parentWidget() != window()) {
        // A gate without a parent is its own window(), so a cover made that early has the wrong
        // parent once the gate is placed. It is thrown away and rebuilt from the state.
        delete m_cover;
        m_cover = new UpdateGateCover(m_state, window());
    }
    m_cover->refresh();
}

UpdateGateCover::UpdateGateCover(AppState& state, QWidget* window) : ModalLayer(window, nullptr, false), m_state(state)
{
    setObjectName(QStringLiteral("updateGateCover"));
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("updateGatePanel"));
    m_panel->setMaximumWidth(420);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_badge = new QLabel;
    m_badge->setFixedSize(72, 72);
    m_badge->setAlignment(Qt::AlignCenter);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    m_title = textLabel("updateGateTitle", &LumaqTokens::text, 22, QFont::Bold);
    m_title->setText(QStringLiteral("Update required"));
    column->addWidget(m_title);
    column->addSpacing(8);
    m_body = new ElidedLabel({}, 0, &LumaqTokens::mutedText, 14);
    m_body->setObjectName(QStringLiteral("updateGateBody"));
    m_body->setHorizontalAlignment(Qt::AlignHCenter);
    m_body->setLineHeight(1.45);
    column->addWidget(m_body);
    m_notesBox = new TintedBox(&LumaqTokens::secondSurface, 12);
    auto* notesInside = new QVBoxLayout(m_notesBox);
    notesInside->setContentsMargins(12, 12, 12, 12);
    m_notes = new ElidedLabel({}, 0, &LumaqTokens::text, 13);
    m_notes->setObjectName(QStringLiteral("updateGateNotes"));
    m_notes->setLineHeight(1.4);
    notesInside->addWidget(m_notes);
    column->addSpacing(14);
    column->addWidget(m_notesBox);
    column->addSpacing(20);

    m_update = new QPushButton(literalAmpersands(UpdateText::action()));
    m_update->setObjectName(QStringLiteral("updateGateNow"));
    m_update->setMinimumHeight(42);
    setButtonTone(m_update, ButtonTone::Primary);
    m_update->setIconSize(QSize(18, 18));
    column->addWidget(m_update);
    m_downloadBox = new QWidget;
    auto* download = new QVBoxLayout(m_downloadBox);
    download->setContentsMargins(0, 0, 0, 0);
    download->setSpacing(8);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("updateGateProgress"));
    m_progress->setFixedHeight(4);
    m_progress->setTextVisible(false);
    m_download = textLabel("updateGateDownload", &LumaqTokens::subtleText, 12.5);
    download->addWidget(m_progress);
    download->addWidget(m_download);
    column->addWidget(m_downloadBox);
    column->addSpacing(10);
    m_error = textLabel("updateGateError", &LumaqTokens::danger, 12.5);
    column->addWidget(m_error);

    connect(m_update, &QPushButton::clicked, this, [this] { detach(m_state.installUpdate(), "installing an update"); });
    connect(ThemeManager::instance(), &ThemeManager::changed, this, &UpdateGateCover::paintColours);
    // Listens to the whole application, since the focus can go to a widget outside the cover. The
    // connection is kept so that the destructor can cut it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocus(now); });
    setContent(m_panel);
    paintColours();
    relayout();
    show();
    WindowLayers::setLayer(this, WindowLayers::Gate);
    raise();
    setFocus(Qt::OtherFocusReason);
}

UpdateGateCover::~UpdateGateCover()
{
    // The focus leaves the children while they are deleted; nothing may pull it back then.
    disconnect(m_focusWatch);
}

// Precondition: m_state.update is set, as it is dereferenced at once. UpdateGate::refresh() calls
// this only for a required offer.
void UpdateGateCover::refresh()
{
    const auto& offer = *m_state.update;
    const bool downloading = m_state.updateProgress.has_value();
    m_body->setText(UpdateText::gateBody(offer));
    m_notes->setText(offer.notes);
    m_notesBox->setVisible(!offer.notes.isEmpty());
    m_update->setVisible(!downloading);
    m_downloadBox->setVisible(downloading);
    if (downloading) {
        const double progress = *m_state.updateProgress;
        // A range of 0 to 0 shows a busy bar while the size is unknown. Progress 0.42 gives 420 of
        // 1000 and the text "Downloading 42%".
        m_progress->setRange(0, progress == 0 ? 0 : 1000);
        m_progress->setValue(qRound(progress * 1000));
        m_download->setText(QStringLiteral("Downloading ") + QString::number(UpdateText::percent(m_state)) +
                            QStringLiteral("% \u2014 Orivel AI restarts by itself"));
    }
    m_error->setVisible(m_state.updateError.has_value());
    m_error->setText(m_state.updateError.value_or(QString()));
    relayout();
    // The focus stays on the cover: on its button when there is one to press.
    keepFocus(QApplication::focusWidget());
}

// A null `now` (no widget has the focus) counts as outside. setFocus() raises focusChanged again;
// that nested call finds the focus inside and returns, which ends the loop.
void UpdateGateCover::keepFocus(QWidget* now)
{
    if (now && (now == this || isAncestorOf(now)))
        return;
    if (m_update->isVisible())
        m_update->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void UpdateGateCover::placeContent()
{
    // Keeps 24 pixels free on each side until the full 420 fit: a window 400 wide gives 352, one
    // 1000 wide gives 420 at x = 290.
    const int width = std::min(420, std::max(0, this->width() - 48));
    m_panel->setFixedWidth(width);
    m_panel->adjustSize();
    // Wrapped texts grow taller as the panel narrows, so the height is asked for at this width.
    // heightForWidth() is -1 when the layout has no such dependence, and the size hint serves
    // then.
    const int height =
        m_panel->heightForWidth(width) > 0 ? m_panel->heightForWidth(width) : m_panel->sizeHint().height();
    m_panel->resize(width, height);
    // Centred, but at least 24 from the top: a panel 640 high in a window of 600 would start at
    // -20 and is put at 24, which keeps its upper end in view.
    m_panel->move((this->width() - width) / 2, std::max(24, (this->height() - height) / 2));
}

void UpdateGateCover::paintColours()
{
    const auto& t = tokens();
    // The badge: a circle of the accent at 15 %, ringed at 50 %, with the update mark.
    QPixmap badge(144, 144);
    // 144 pixels at ratio 2 make 72 logical units, the size of m_badge, so the coordinates below
    // run from 0 to 72.
    badge.setDevicePixelRatio(2);
    badge.fill(Qt::transparent);
    {
        // The painter has to end before the pixmap is handed to the label, hence the inner block.
        QPainter p(&badge);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = t.accent;
        fill.setAlphaF(0.15);
        QColor ring = t.accent;
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(fill);
        // The circle runs from 1 to 71 and half the pen adds 0.75 outside it, so the ring ends at
        // 0.25 and 71.75 and is not clipped.
        p.drawEllipse(QRectF(1, 1, 70, 70));
        p.drawPixmap(QRect(22, 22, 28, 28), Icons::icon(Icon::Refresh, t.accent, 28).pixmap(28, 28));
    }
    m_badge->setPixmap(badge);
    m_update->setIcon(
        Icons::icon(Icon::Download, m_update->palette().color(QPalette::Active, QPalette::HighlightedText), 18));
    QColor veil = t.surface;
    veil.setAlphaF(0.97);
    setScrim(veil);
}

// Qt passes a key event that a widget ignores on to its parent, here the window under the cover;
// accepting it ends that.
void UpdateGateCover::keyPressEvent(QKeyEvent* event)
{
    // Escape and every other key stop here too.
    event->accept();
}
