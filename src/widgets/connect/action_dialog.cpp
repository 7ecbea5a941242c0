#include "widgets/connect/action_dialog.h"

#include "widgets/common/in_window_dialog.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

ActionDialog::ActionDialog(const QString& title, int maxWidth, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("actionDialog"));
    setMaximumWidth(maxWidth);
    setMinimumWidth(std::min(maxWidth, 320));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(14);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    outer->addWidget(heading);
    m_body = new QVBoxLayout;
    m_body->setSpacing(10);
    outer->addLayout(m_body);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    m_actions->addStretch();
    outer->addLayout(m_actions);
}

QLabel* ActionDialog::addText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, tokens().mutedText);
    label->setPalette(pal);
    m_body->addWidget(label);
    return label;
}

QPushButton* ActionDialog::addAction(const QString& label, const QString& value, Style style)
{
    auto* button = new QPushButton(QString(label).replace(QLatin1Char('&'), QLatin1String("&&")));
    button->setProperty("actionValue", value);
    styleActionButton(button, style);
    connect(button, &QPushButton::clicked, this, [this, value] { choose(value); });
    m_actions->addWidget(button);
    return button;
}

QPushButton* ActionDialog::action(const QString& value) const
{
    for (auto* b : findChildren<QPushButton*>())
        if (b->property("actionValue").toString() == value)
            return b;
    return nullptr;
}

void ActionDialog::choose(const QString& value)
{
    *m_result = value;
    if (m_dialog)
        m_dialog->accept();
}

QCoro::Task<std::optional<QString>> ActionDialog::run(QWidget* anchor, bool dismissible)
{
    // The result outlives the dialog, which deletes itself (and this content) once finished.
    const auto result = m_result;
    QPointer<InWindowDialog> dialog = InWindowDialog::open(anchor, this, dismissible);
    m_dialog = dialog;
    if (!dialog)
        co_return std::nullopt;
    co_await qCoro(dialog.data(), &InWindowDialog::finished);
    co_return *result;
}

void ActionDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surface);
    p.drawRoundedRect(rect(), ThemeMetrics::dialogRadius, ThemeMetrics::dialogRadius);
}

void styleActionButton(QPushButton* button, ActionDialog::Style style, int height)
{
    const auto& t = tokens();
    QString bg = QStringLiteral("transparent"), fg = t.accent.name(), border = QStringLiteral("none");
    switch (style) {
    case ActionDialog::Style::Filled:
        bg = t.accent.name();
        fg = QStringLiteral("#ffffff");
        break;
    case ActionDialog::Style::Tonal:
        bg = t.softAccent.name();
        fg = t.accent.name();
        break;
    case ActionDialog::Style::Danger:
        fg = t.danger.name();
        break;
    case ActionDialog::Style::Text:
        break;
    }
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(height);
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:%3;border-radius:%4px;"
                                         "padding:0 14px;font-weight:600;}")
                              .arg(bg, fg, border)
                              .arg(height / 2));
}
