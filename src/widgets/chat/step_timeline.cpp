#include "widgets/chat/step_timeline.h"

#include "api/clock.h"
#include "widgets/common/icons.h"
#include "widgets/chat/chat_style.h"
#include "widgets/chat/persona.h"
#include "widgets/common/spinner.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace steptext {

QString duration(qint64 s)
{
    if (s < 0)
        s = 0;
    if (s < 60)
        return QString::number(s) + u's';
    return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

QString seconds(double x)
{
    if (x >= 60)
        return duration(qint64(std::round(x)));
    // A value that rounds up to 10 is shown as the whole seconds it has become.
    if (x < 10 && std::round(x * 10) < 100)
        return QString::number(std::round(x * 10) / 10, 'f', 1) + u's';
    return QString::number(qint64(std::round(x))) + u's';
}

QString tokens(qint64 n)
{
    if (n < 1000)
        return QString::number(n);
    const double k = n / 1000.0;
    if (k < 10)
        return QString::number(std::round(k * 10) / 10, 'f', 1) + u'k';
    return QString::number(qint64(std::round(k))) + u'k';
}

QString phase(qint64 s)
{
    if (s < 8)
        return QStringLiteral("Thinking…");
    if (s < 30)
        return QStringLiteral("Working through it…");
    if (s < 75)
        return QStringLiteral("Still working…");
    return QStringLiteral("Almost there…");
}

QString stepCount(qint64 n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" step") : QStringLiteral(" steps"));
}

}  // namespace steptext

std::vector<StepItem> sortStepsForDisplay(const std::vector<StepItem>& steps)
{
    std::vector<std::pair<size_t, const StepItem*>> order;
    for (size_t i = 0; i < steps.size(); ++i)
        order.emplace_back(i, &steps[i]);
    auto timeOf = [](const StepItem& s) -> std::optional<QDateTime> {
        if (s.done)
            return s.finishedAt;
        if (s.startedAt.isValid())
            return s.startedAt;
        return std::nullopt;
    };
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.second->done != b.second->done)
            return a.second->done;
        const auto ta = timeOf(*a.second), tb = timeOf(*b.second);
        if (ta && tb && *ta != *tb)
            return *ta < *tb;
        return a.first < b.first;
    });
    std::vector<StepItem> out;
    out.reserve(steps.size());
    for (const auto& [i, s] : order)
        out.push_back(*s);
    return out;
}

// ---- ElidedLine

ElidedLine::ElidedLine(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLine::set(const QString& main, const QFont& mainFont, const QColor& mainColor, const QString& detail,
                     const QColor& detailColor)
{
    m_main = main;
    m_mainFont = mainFont;
    m_mainColor = mainColor;
    m_detail = detail;
    m_detailFont = mainFont;
    m_detailFont.setPixelSize(qMax(1, mainFont.pixelSize() - 1));
    m_detailFont.setWeight(QFont::Normal);
    m_detailColor = detailColor;
    updateGeometry();
    update();
}

QSize ElidedLine::sizeHint() const
{
    const QFontMetrics fm(m_mainFont);
    int w = fm.horizontalAdvance(m_main);
    if (!m_detail.isEmpty())
        w += fm.horizontalAdvance(QStringLiteral("  ")) + QFontMetrics(m_detailFont).horizontalAdvance(m_detail);
    return QSize(w + 2, fm.height() + 2);
}

void ElidedLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(m_mainFont);
    const int base = (height() - fm.height()) / 2 + fm.ascent();
    p.setFont(m_mainFont);
    p.setPen(m_mainColor);
    const QString main = fm.elidedText(m_main, Qt::ElideRight, width());
    p.drawText(0, base, main);
    if (m_detail.isEmpty() || main != m_main)
        return;
    const int x = fm.horizontalAdvance(m_main + QStringLiteral("  "));
    if (x >= width())
        return;
    const QFontMetrics dm(m_detailFont);
    p.setFont(m_detailFont);
    p.setPen(m_detailColor);
    p.drawText(x, base, dm.elidedText(m_detail, Qt::ElideRight, width() - x));
}

// ---- ExecutionSteps

namespace {

QFont px(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(qRound(size));
    f.setWeight(weight);
    return f;
}

QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = px(12);
    f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, tokens().subtleText);
    l->setPalette(pal);
    return l;
}

class IconMark : public QWidget {
public:
    IconMark(Icon icon, QColor color, int size, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Icons::paint(p, m_icon, QRectF(rect()), m_color);
    }

private:
    Icon m_icon;
    QColor m_color;
};

std::optional<double> stepDurationSeconds(const StepItem& s, const QDateTime& now)
{
    if (s.done) {
        if (s.elapsedSeconds)
            return *s.elapsedSeconds;
        if (s.finishedAt && s.startedAt.isValid())
            return s.startedAt.msecsTo(*s.finishedAt) / 1000.0;
        return std::nullopt;
    }
    if (!s.startedAt.isValid())
        return std::nullopt;
    return s.startedAt.msecsTo(now) / 1000.0;
}

}  // namespace

ExecutionSteps::ExecutionSteps(bool* expanded, QWidget* parent)
    : QWidget(parent), m_expanded(expanded ? expanded : &m_ownExpanded), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 2, 0, 6);
    m_layout->setSpacing(4);
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &ExecutionSteps::rebuild);
    setCursor(Qt::PointingHandCursor);
}

bool ExecutionSteps::expanded() const
{
    return *m_expanded;
}

void ExecutionSteps::setExpanded(bool expanded)
{
    *m_expanded = expanded;
    rebuild();
}

void ExecutionSteps::setInputs(const std::vector<StepItem>& steps, const std::optional<QDateTime>& replyStartedAt,
                               qint64 streamedChars)
{
    m_steps = steps;
    m_started = replyStartedAt;
    m_chars = streamedChars;
    if (m_started && !m_ticker.isActive())
        m_ticker.start();
    else if (!m_started)
        m_ticker.stop();
    rebuild();
}

void ExecutionSteps::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setExpanded(!expanded());
}

void ExecutionSteps::clear()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget()) {
                    inner->widget()->hide();
                    inner->widget()->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    m_lines.clear();
}

QStringList ExecutionSteps::lines() const
{
    return m_lines;
}

void ExecutionSteps::rebuild()
{
    clear();
    const LumaqTokens& t = tokens();
    if (m_steps.empty() && !m_started) {
        updateGeometry();
        return;
    }
    const QDateTime now = Clock::now();
    const std::vector<StepItem> sorted = sortStepsForDisplay(m_steps);
    const qint64 doneCount = std::count_if(sorted.begin(), sorted.end(), [](const StepItem& s) { return s.done; });
    const qint64 elapsed = m_started ? qMax<qint64>(0, m_started->msecsTo(now) / 1000) : 0;
    const StepItem* current = nullptr;
    for (const StepItem& s : sorted)
        if (!s.done)
            current = &s;
    if (!current && !sorted.empty())
        current = &sorted.back();
    QStringList meta;
    if (m_started)
        meta << steptext::duration(elapsed);
    if (!sorted.empty())
        meta << steptext::stepCount(qint64(sorted.size()));

    if (!expanded()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new Spinner(12, [] { return tokens().subtleText; }, this));
        auto* line = new ElidedLine(this);
        const QString label = current ? current->label : steptext::phase(elapsed);
        const QString detail = current ? current->detail : QString();
        line->set(label, px(13.5, QFont::Medium), t.text, detail, t.subtleText);
        row->addWidget(line, 1);
        QString text = line->text();
        if (!meta.isEmpty()) {
            row->addWidget(smallLabel(meta.join(QStringLiteral(" · ")), this));
            text += u'|' + meta.join(QStringLiteral(" · "));
        }
        row->addWidget(new IconMark(Icon::ChevronDown, t.subtleText, 16, this));
        m_layout->addLayout(row);
        m_lines << text;
        showNewChildren(this);
        updateGeometry();
        return;
    }

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconMark(Icon::Sparkles, t.accent, 14, this));
    auto* title = new QLabel(QStringLiteral("Working on it"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(px(13.5, QFont::Medium));
    header->addWidget(title);
    QString headText = QStringLiteral("Working on it");
    if (!sorted.empty()) {
        const QString count = QStringLiteral("%1/%2").arg(doneCount).arg(sorted.size());
        header->addWidget(smallLabel(count, this));
        headText += u'|' + count;
    }
    header->addStretch(1);
    header->addWidget(new IconMark(Icon::ChevronUp, t.subtleText, 16, this));
    m_layout->addLayout(header);
    m_lines << headText;

    for (const StepItem& s : sorted) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (s.done)
            row->addWidget(new IconMark(s.ok ? Icon::CheckCircle : Icon::Error,
                                        s.ok ? t.accent : t.warning, 16, this));
        else {
            auto* holder = new QWidget(this);
            holder->setFixedSize(16, 16);
            auto* spin = new Spinner(12, [] { return tokens().subtleText; }, holder);
            spin->move(2, 2);
            row->addWidget(holder);
        }
        auto* line = new ElidedLine(this);
        line->set(s.label, px(13.5, s.done ? QFont::Normal : QFont::Medium), s.done ? t.mutedText : t.text, s.detail,
                  t.subtleText);
        row->addWidget(line, 1);
        QString text = QString(s.done ? (s.ok ? "✓ " : "! ") : "… ") + line->text();
        const std::optional<double> d = stepDurationSeconds(s, now);
        if (d && *d >= 0.5) {
            const QString shown = steptext::seconds(*d);
            row->addWidget(smallLabel(shown, this));
            text += u'|' + shown;
        }
        m_layout->addLayout(row);
        m_lines << text;
    }

    if (m_started) {
        QStringList parts;
        parts << steptext::phase(elapsed) << steptext::duration(elapsed);
        const qint64 estimate = qint64(std::round(m_chars / 4.0));
        if (estimate > 0)
            parts << steptext::tokens(estimate) + QStringLiteral(" tokens out");
        if (!sorted.empty())
            parts << steptext::stepCount(qint64(sorted.size()));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new PulsingDot(t.accent, this));
        auto* line = new ElidedLine(this);
        QFont f = px(12);
        line->set(parts.join(QStringLiteral(" · ")), f, t.subtleText);
        row->addWidget(line, 1);
        m_layout->addLayout(row);
        m_lines << line->text();
    }
    showNewChildren(this);
    updateGeometry();
}
