/*
 * Builds its widgets once, then shows, hides and fills them from the application state.
 * AppState::updateChanged leads to refresh(), which reads the offer, the progress and the error
 * together; the buttons call the state and alter no widget themselves. The full error text is kept
 * in m_errorText, and showError() cuts it to the current width after a refresh or a resize. A
 * theme change takes a separate path through paintColours(), which touches no text.
 */
#include "widgets/update/update_banner.h"

#include "widgets/common/labels.h"
#include "api/async.h"
#include "state/app_state.h"
#include "widgets/common/icons.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"
#include "widgets/topbar/bar_buttons.h"
#include "widgets/update/update_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using UpdateStyle::sized;

UpdateBanner::UpdateBanner(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("updateBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 9);
    row->setSpacing(12);

    m_icon = new QLabel;
    m_icon->setFixedSize(20, 20);
    row->addWidget(m_icon);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_label = new QLabel;
    m_label->setObjectName(QStringLiteral("updateLabel"));
    // Plain text, so a version that holds markup is shown as it was sent.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(sized(font(), 13, QFont::DemiBold));
    Tone::apply(m_label, &LumaqTokens::text);
    column->addWidget(m_label);

    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("updateError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(sized(font(), 12));
    Tone::apply(m_error, &LumaqTokens::danger);
    column->addWidget(m_error);

    m_progressRow = new QWidget;
    auto* progressRow = new QHBoxLayout(m_progressRow);
    progressRow->setContentsMargins(0, 4, 0, 0);
    progressRow->setSpacing(8);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("updateProgress"));
    m_progress->setFixedHeight(3);
    m_progress->setTextVisible(false);
    m_percent = new QLabel;
    m_percent->setTextFormat(Qt::PlainText);
    m_percent->setObjectName(QStringLiteral("updatePercent"));
    m_percent->setFont(sized(font(), 11.5));
    Tone::apply(m_percent, &LumaqTokens::subtleText);
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_percent);
    column->addWidget(m_progressRow);

    m_notes = new ElidedLabel;
    m_notes->setRole(&LumaqTokens::mutedText);
    m_notes->setObjectName(QStringLiteral("updateNotes"));
    m_notes->setFont(sized(font(), 12));
    column->addWidget(m_notes);
    row->addLayout(column, 1);

    m_later = new QPushButton(QStringLiteral("Later"));
    m_later->setObjectName(QStringLiteral("updateLater"));
    m_later->setFlat(true);
    m_update = new QPushButton(literalAmpersands(UpdateText::action()));
    setButtonTone(m_update, ButtonTone::Primary);
    m_update->setObjectName(QStringLiteral("updateNow"));
    row->addWidget(m_later);
    row->addWidget(m_update);

    connect(m_later, &QPushButton::clicked, &m_state, &AppState::dismissUpdate);
    connect(m_update, &QPushButton::clicked, this, [this] { detach(m_state.installUpdate(), "installing an update"); });
    connect(&m_state, &AppState::updateChanged, this, &UpdateBanner::refresh);
    connect(ThemeManager::instance(), &ThemeManager::changed, this, &UpdateBanner::paintColours);
    paintColours();
    // updateChanged may have been emitted before this banner existed, so the first state is read
    // by hand.
    refresh();
}

// Works everything out from the state each time. Below the label an error hides the progress and
// the notes, a download hides the notes, and the notes show only when they have text.
void UpdateBanner::refresh()
{
    const auto& offer = m_state.update;
    const bool shown = offer && !offer->required && !m_state.updateDismissed;
    setVisible(shown);
    // Has to come before the lines below, which dereference the offer.
    if (!shown)
        return;
    const bool downloading = m_state.updateProgress.has_value();
    m_label->setText(UpdateText::label(*offer));
    m_errorText = m_state.updateError.value_or(QString());
    const bool failed = m_state.updateError.has_value();
    m_error->setVisible(failed);
    showError();
    m_progressRow->setVisible(!failed && downloading);
    if (downloading) {
        // Exactly 0 means the size is not known yet: a bar that moves without a value.
        const double progress = *m_state.updateProgress;
        // A range of 0 to 0 puts QProgressBar in its busy state. Otherwise thousandths are used,
        // because the bar takes whole numbers: progress 0.256 gives 256 of 1000, while the label
        // beside it reads 26%.
        m_progress->setRange(0, progress == 0 ? 0 : 1000);
        m_progress->setValue(qRound(progress * 1000));
        m_percent->setText(QString::number(UpdateText::percent(m_state)) + QLatin1Char('%'));
    }
    m_notes->setVisible(!failed && !downloading && !offer->notes.isEmpty());
    m_notes->setText(offer->notes);
    m_later->setVisible(!downloading);
    m_update->setText(downloading ? QStringLiteral("Updating\u2026") : literalAmpersands(UpdateText::action()));
    m_update->setEnabled(!downloading);
}

void UpdateBanner::showError()
{
    // At most two lines, cut with an ellipsis.
    const QFontMetrics fm(m_error->font());
    const int room = std::max(40, m_error->width());
    // Two lines of width less four average characters, since word wrap leaves unused space at line
    // ends: a width of 300 with 6-pixel characters gives 2 × 300 − 24 = 576 pixels. The floor of
    // 40 above keeps a very narrow label from leaving no room at all.
    m_error->setText(fm.elidedText(m_errorText, Qt::ElideRight, room * 2 - fm.averageCharWidth() * 4));
    // Caps the label even when the wrapped words would need a third line.
    m_error->setMaximumHeight(fm.lineSpacing() * 2 + 2);
}

void UpdateBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cut depends on the width. It starts from m_errorText and not from the label's text, so a
    // wider banner brings back words that a narrow one dropped.
    showError();
}

void UpdateBanner::paintColours()
{
    const auto& t = tokens();
    // The accent is fixed in the pixmap, so a theme change needs a new one; the gradient reads
    // tokens() while painting and only needs the update() below.
    m_icon->setPixmap(Icons::icon(Icon::Rocket, t.accent, 20).pixmap(20, 20));
    update();
}

void UpdateBanner::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    QColor from = t.accent;
    from.setAlphaF(0.22);
    QColor to = t.accent;
    to.setAlphaF(0.08);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, blendOver(from, t.surface));
    gradient.setColorAt(1, blendOver(to, t.surface));
    p.fillRect(rect(), gradient);
    QColor line = t.accent;
    line.setAlphaF(0.35);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
}
