/*
 * Records key presses as a shortcut text and hands the last one to the coroutine that asked for
 * it. The capture area keeps the text, repaints itself and emits capturedChanged, which is what
 * enables Save. captureShortcut builds the dialog around the area, opens it, gives the area the
 * focus and then suspends until the dialog finishes. The result is copied out while the finished
 * signal is being delivered, as the area does not outlive the dialog.
 */
#include "settings/shortcut_capture.h"

#include "widgets/common/await_emission.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/shortcut.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ShortcutCaptureArea::ShortcutCaptureArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcutCapture"));
    setAccessibleName(QStringLiteral("New key combination"));
    setFocusPolicy(Qt::StrongFocus);
    setOwnFocusMark(this);  // the area outlines itself while it listens
    setFixedSize(360, 80);
}

bool ShortcutCaptureArea::event(QEvent* event)
{
    // Taken here, before QWidget::event: Tab and Backtab would otherwise move the focus, and an
    // accepted shortcut override keeps application shortcuts from acting on the press.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat())
            return QWidget::event(event);
        // A press that yields no text leaves the earlier recording standing, and repeating the
        // recorded combination emits nothing. A different one replaces it, so the last combination
        // pressed is what counts.
        if (const auto text = shortcutFromEvent(*key); text && text != m_captured) {
            m_captured = *text;
            update();
            emit capturedChanged(*text);
        }
        key->accept();
        return true;
    }
    return QWidget::event(event);
}

void ShortcutCaptureArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    QFont f = font();
    if (m_captured) {
        f.setPixelSize(28);
        p.setPen(t.text);
    } else {
        f.setPixelSize(14);
        p.setPen(t.mutedText);
    }
    p.setFont(f);
    const QString shown =
        m_captured ? shortcutLabel(*m_captured) : QStringLiteral("Hold a modifier (⌘ ^ ⇧ ⌥) and press a key");
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, shown);
    if (hasFocus()) {
        QColor ring = t.accent;
        ring.setAlphaF(0.5);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1-pixel pen on whole pixels: in the 360 by 80 area the
        // outline runs from 0.5 to 359.5 across, and none of it is cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
}

QCoro::Task<std::optional<QString>> captureShortcut(QWidget* anchor)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("shortcutCaptureDialog"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(
        new ToneLabel(QStringLiteral("Press the new key combination"), &LumaqTokens::text, 18, QFont::DemiBold));
    auto* area = new ShortcutCaptureArea;
    column->addWidget(area, 0, Qt::AlignHCenter);
    auto* footer = new DialogFooter(QStringLiteral("Save"));
    QPushButton* save = footer->actionButton();
    // Save stays off until something is recorded. A recording is replaced but never cleared, so
    // Save needs no turning off again, and accepting through it finds a text.
    save->setEnabled(false);
    // The buttons take no keyboard focus: every press belongs to the capture area.
    footer->cancelButton()->setFocusPolicy(Qt::NoFocus);
    save->setFocusPolicy(Qt::NoFocus);
    column->addWidget(footer);

    QObject::connect(area, &ShortcutCaptureArea::capturedChanged, save, [save] { save->setEnabled(true); });

    InWindowDialog* dialog = InWindowDialog::open(anchor, content, true);
    if (!dialog)
        co_return std::nullopt;
    QObject::connect(save, &QPushButton::clicked, dialog, &ModalLayer::accept);
    area->setFocus(Qt::OtherFocusReason);
    // Read before the dialog goes: it deletes itself (and the area) once finished.
    QPointer<ShortcutCaptureArea> watched(area);
    std::optional<QString> chosen;
    // Connected before the wait below: Qt runs slots in the order of their connection, so chosen
    // is set before the coroutine resumes. The reference stays valid because chosen lives in the
    // suspended coroutine's frame. Any result other than Accepted leaves it empty.
    QObject::connect(dialog, &ModalLayer::finished, dialog, [watched, &chosen](int result) {
        if (result == ModalLayer::Accepted && watched)
            chosen = watched->captured();
    });
    auto closed = awaitEmission(dialog, &ModalLayer::finished);
    co_await std::move(closed);
    co_return chosen;
}
