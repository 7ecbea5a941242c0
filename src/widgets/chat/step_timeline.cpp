/*
 * Draws the progress of a running reply as a collapsed line or an open list of steps, with the
 * text formatting and step ordering both need. Data enters through ExecutionSteps::setInputs,
 * which stores it and calls refresh; the ticker and a press on the widget lead to refresh too.
 * That method derives everything from the stored inputs and the current time, then feeds either
 * the SwitchingLine or the step rows and the status line. Widgets are kept between refreshes and
 * changed in place, so running animations are not restarted. Each refresh also rebuilds m_lines,
 * the plain-text record of what is shown.
 */
#include "widgets/chat/step_timeline.h"

#include "api/clock.h"
#include "api/timings.h"
#include "widgets/chat/chat_style.h"
#include "widgets/chat/persona.h"
#include "widgets/common/icons.h"
#include "widgets/common/labels.h"
#include "widgets/common/spinner.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace steptext {

// Whole seconds as minutes and padded seconds: 65 gives 65 / 60 = 1 and 65 % 60 = 5, so "1m 05s".
// There is no hour unit, so 3600 reads "60m 00s". A negative span counts as zero.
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
    // NaN and infinity give an empty text, which StepRow::set treats as no duration to show.
    if (!std::isfinite(x))
        return QString();
    if (x >= 60)
        return duration(qint64(std::min(std::round(x), 9.2e18)));  // a double past qint64 must not be converted
    // A value that rounds up to 10 is shown as the whole seconds it has become.
    if (x < 10 && std::round(x * 10) < 100)
        return QString::number(std::round(x * 10) / 10, 'f', 1) + u's';
    return QString::number(qint64(std::round(x))) + u's';
}

QString tokens(qint64 n)
{
    if (n < 1000)
        return QString::number(n);
    // Divided as a double to keep the fraction: 1234 becomes 1.234, times ten rounds to 12, and
    // reads "1.2k". From 10k on the decimal is dropped, so 12345 reads "12k".
    const double k = n / 1000.0;
    if (k < 10)
        return QString::number(std::round(k * 10) / 10, 'f', 1) + u'k';
    return QString::number(qint64(std::round(k))) + u'k';
}

// Picks the waiting text by elapsed whole seconds. Each limit belongs to the next phase: 7 is
// still "Thinking…", 8 is already "Working through it…".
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

// Sorts indices instead of steps, so that refresh can match each place on screen to the row widget
// of that step. With step 0 running, step 1 finished at 10:05 and step 2 finished at 10:02, the
// result is 2, 1, 0.
std::vector<size_t> stepDisplayOrder(const std::vector<StepItem>& steps)
{
    std::vector<size_t> order(steps.size());
    for (size_t i = 0; i < steps.size(); ++i)
        order[i] = i;
    // The time a step is ordered by depends on its state: when it finished if it is done,
    // otherwise when it started. The two kinds are not compared with each other, because the
    // comparator separates done from running first.
    auto timeOf = [](const StepItem& s) -> std::optional<QDateTime> {
        if (s.done)
            return s.finishedAt;
        if (s.startedAt.isValid())
            return s.startedAt;
        return std::nullopt;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const StepItem& sa = steps[a];
        const StepItem& sb = steps[b];
        if (sa.done != sb.done)
            return sa.done;
        const auto ta = timeOf(sa), tb = timeOf(sb);
        if (ta && tb && *ta != *tb)
            return *ta < *tb;
        return a < b;
    });
    return order;
}

std::vector<StepItem> sortStepsForDisplay(const std::vector<StepItem>& steps)
{
    std::vector<StepItem> out;
    out.reserve(steps.size());
    for (size_t i : stepDisplayOrder(steps))
        out.push_back(steps[i]);
    return out;
}

// ---- ElidedLine

ElidedLine::ElidedLine(QWidget* parent) : QWidget(parent)
{
    // The line takes whatever width the layout has, since its text can be cut, but its height
    // stays at the size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLine::set(const QString& main, const QFont& mainFont, const QColor& mainColor, const QString& detail,
                     const QColor& detailColor)
{
    // Colours are left out on purpose: they need a repaint, while a change of text or font also
    // alters the size hint and so needs a new layout pass.
    const bool sizeChanged = main != m_main || detail != m_detail || mainFont != m_mainFont;
    m_main = main;
    m_mainFont = mainFont;
    m_mainColor = mainColor;
    m_detail = detail;
    m_detailFont = mainFont;
    // The detail is one pixel smaller than the main part. The lower bound matters because
    // pixelSize() is -1 for a font sized in points, and Qt does not accept a pixel size of zero or
    // less.
    m_detailFont.setPixelSize(qMax(1, mainFont.pixelSize() - 1));
    m_detailFont.setWeight(QFont::Normal);
    m_detailColor = detailColor;
    if (sizeChanged)
        updateGeometry();
    update();
}

void ElidedLine::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

// The gap of two blanks is measured in the main font, as paintEvent does when it places the
// detail; keep the two alike or the hint no longer fits the drawn text.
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
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    const QFontMetrics fm(m_mainFont);
    // Centres the main font's line box in the widget and gives both parts one baseline, so the
    // smaller detail sits level with the main text. With height 20, font height 16 and ascent 12
    // it is 2 + 12 = 14.
    const int base = (height() - fm.height()) / 2 + fm.ascent();
    p.setFont(m_mainFont);
    p.setPen(m_mainColor);
    const QString main = fm.elidedText(m_main, Qt::ElideRight, width());
    p.drawText(0, base, main);
    // The main part has priority: if it had to be cut there is no room left, and the detail is
    // dropped rather than drawn after an ellipsis.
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

// ---- SwitchingLine

SwitchingLine::SwitchingLine(QWidget* parent)
    : QWidget(parent), m_current(new ElidedLine(this)), m_switch(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_switch->setStartValue(0.0);
    m_switch->setEndValue(1.0);
    // The animation has no drawing of its own; every value it passes goes through setProgress, the
    // same entry that setLine uses to jump to the start or the end.
    connect(m_switch, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
}

bool SwitchingLine::switching() const
{
    return m_leaving != nullptr;
}

void SwitchingLine::setLine(const QString& key, const QString& main, const QFont& mainFont, const QColor& mainColor,
                            const QString& detail, const QColor& detailColor)
{
    // The first line ever set has nothing to replace, so it appears without a slide. The same key
    // updates the text in place, also in the middle of a switch, which then carries on with the
    // new text.
    if (!m_hasKey || key == m_key) {
        m_hasKey = true;
        m_key = key;
        m_current->set(main, mainFont, mainColor, detail, detailColor);
        updateGeometry();
        return;
    }
    m_key = key;
    // Stopped before the lines are exchanged, so that no value of the old run moves the new pair.
    m_switch->stop();
    // A line still leaving from an earlier switch goes at once.
    delete m_leaving;
    m_leaving = m_current;
    m_current = new ElidedLine(this);
    m_current->set(main, mainFont, mainColor, detail, detailColor);
    // A child created after its parent is already visible stays hidden until it is shown
    // explicitly.
    m_current->show();
    updateGeometry();
    const int ms = Timings::current().stepLineSwitchMs;
    // Puts both lines at their starting place and opacity before the first paint; otherwise the
    // new line could flash at full strength.
    setProgress(0);
    // With no duration, or while nobody can see it, the switch finishes at once. Going through
    // setProgress(1) also disposes of the leaving line, so none is left behind.
    if (ms <= 0 || !isVisible()) {
        setProgress(1);
        return;
    }
    m_switch->setDuration(ms);
    m_switch->start();
}

void SwitchingLine::setProgress(qreal progress)
{
    m_progress = std::clamp<qreal>(progress, 0, 1);
    // The end of a switch is handled here, whoever set the progress. The old line is hidden first
    // because deleteLater only takes effect once control returns to the event loop, and clearing
    // the pointer is what makes switching() false.
    if (m_progress >= 1 && m_leaving) {
        m_leaving->hide();
        m_leaving->deleteLater();
        m_leaving = nullptr;
    }
    place();
}

// Computes both lines from m_progress alone, so it can be called at any moment. With height 20 the
// drop is 7: at progress 0.25 the old line is at y 2 with opacity 0.5 and the new one is invisible
// at y 5; at 0.75 the roles are exactly reversed.
void SwitchingLine::place()
{
    const int h = height();
    const qreal drop = 0.35 * h;
    m_current->setGeometry(0, qRound((1 - m_progress) * drop), width(), h);
    // The old line is gone by half-way and the new one shows from there: the two texts never
    // show over each other (steps of a streaming reply follow each other quickly).
    m_current->setOpacity(m_leaving ? std::clamp<qreal>(2 * m_progress - 1, 0, 1) : m_progress);
    if (m_leaving) {
        m_leaving->setGeometry(0, qRound(m_progress * drop), width(), h);
        m_leaving->setOpacity(std::clamp<qreal>(1 - 2 * m_progress, 0, 1));
    }
}

QSize SwitchingLine::sizeHint() const
{
    return m_current->sizeHint();
}

QSize SwitchingLine::minimumSizeHint() const
{
    return m_current->minimumSizeHint();
}

void SwitchingLine::resizeEvent(QResizeEvent*)
{
    // Places the lines for the current progress, so a resize during a switch neither restarts nor
    // ends it.
    place();
}

// ---- ExecutionSteps

namespace {

// Pixel sizes are whole numbers in QFont, so a size of 13.5 becomes 14, and ElidedLine then draws
// its detail at 13.
QFont px(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(qRound(size));
    f.setWeight(weight);
    return f;
}

QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* l = new ToneLabel(text, &LumaqTokens::subtleText, 12, QFont::Normal, parent);
    QFont f = l->font();
    f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    l->setFont(f);
    return l;
}

Spinner* stepSpinner(QWidget* parent)
{
    // The unqualified tokens() is the theme's colour set, not steptext::tokens, which formats a
    // count.
    return new Spinner(
        12, [] { return tokens().subtleText; }, parent);
}

// A finished step prefers its recorded elapsed time and falls back to finish minus start; a
// running one is measured up to `now`. Without the needed times there is no value, which differs
// from a duration of zero. Milliseconds are divided by 1000.0 to keep fractions: 1500 gives 1.5.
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

// One step of the open list: its mark (a spinner while it runs), its label and detail, and how
// long it took or has been running.
class ExecutionSteps::StepRow : public QWidget {
public:
    explicit StepRow(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The holder keeps a fixed 16 by 16 place, so the label does not shift when the smaller
        // spinner gives way to an icon.
        m_markHolder = new QWidget(this);
        m_markHolder->setFixedSize(16, 16);
        row->addWidget(m_markHolder);
        m_line = new ElidedLine(this);
        row->addWidget(m_line, 1);
        m_duration = smallLabel(QString(), this);
        row->addWidget(m_duration);
    }

    // Updates the row for the step; gives the line the tests read.
    QString set(const StepItem& s, const QDateTime& now)
    {
        const LumaqTokens& t = tokens();
        const int mark = s.done ? (s.ok ? 1 : 2) : 0;
        // The mark is rebuilt only when the state changes (0 running, 1 succeeded, 2 failed), so a
        // spinner keeps turning through the ticks. m_mark starts at -1, which matches no state, so
        // the first call always builds one.
        if (mark != m_mark) {
            m_mark = mark;
            delete m_markWidget;
            if (mark == 0) {
                m_markWidget = stepSpinner(m_markHolder);
                // Centres the 12 pixel spinner in the 16 pixel holder: (16 - 12) / 2 = 2.
                m_markWidget->move(2, 2);
            } else {
                m_markWidget = new IconView(mark == 1 ? Icon::CheckCircle : Icon::Error, 16,
                                            mark == 1 ? &LumaqTokens::accent : &LumaqTokens::warning, m_markHolder);
            }
            m_markWidget->show();
        }
        m_line->set(s.label, px(13.5, s.done ? QFont::Normal : QFont::Medium), s.done ? t.mutedText : t.text, s.detail,
                    t.subtleText);
        QString text = QString(s.done ? (s.ok ? "✓ " : "! ") : "… ") + m_line->text();
        const std::optional<double> d = stepDurationSeconds(s, now);
        // Times under half a second are left out: 0.4 shows nothing, 3.42 shows "3.4s".
        const QString shown = d && *d >= 0.5 ? steptext::seconds(*d) : QString();
        if (m_duration->text() != shown)
            m_duration->setText(shown);
        m_duration->setVisible(!shown.isEmpty());
        if (!shown.isEmpty())
            text += u'|' + shown;
        return text;
    }

    QWidget* mark() const { return m_markWidget; }

private:
    QWidget* m_markHolder;
    QWidget* m_markWidget = nullptr;
    int m_mark = -1;
    ElidedLine* m_line;
    QLabel* m_duration;
};

// The flag is used through a pointer, either the caller's or the widget's own. A caller's flag
// must outlive this widget, since it is read on every refresh. Both views have to be built before
// the first refresh, which touches widgets of each.
ExecutionSteps::ExecutionSteps(bool* expanded, QWidget* parent)
    : QWidget(parent), m_expanded(expanded ? expanded : &m_ownExpanded), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 2, 0, 6);
    m_layout->setSpacing(4);
    m_ticker.setInterval(Timings::current().stepTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &ExecutionSteps::refresh);
    setCursor(Qt::PointingHandCursor);
    // A press opens or closes the list of steps.
    setAccessibleName(QStringLiteral("Steps"));
    buildCollapsed();
    buildExpanded();
    refresh();
}

// The rows are children of m_open, so Qt deletes them with the widget tree; m_rows merely points
// at them.
ExecutionSteps::~ExecutionSteps() = default;

void ExecutionSteps::buildCollapsed()
{
    m_collapsed = new QWidget(this);
    auto* row = new QHBoxLayout(m_collapsed);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_spinner = stepSpinner(m_collapsed);
    row->addWidget(m_spinner);
    m_line = new SwitchingLine(m_collapsed);
    row->addWidget(m_line, 1);
    m_meta = smallLabel(QString(), m_collapsed);
    row->addWidget(m_meta);
    row->addWidget(new IconView(Icon::ChevronDown, 16, &LumaqTokens::subtleText, m_collapsed));
    m_layout->addWidget(m_collapsed);
}

void ExecutionSteps::buildExpanded()
{
    const LumaqTokens& t = tokens();
    m_open = new QWidget(this);
    auto* v = new QVBoxLayout(m_open);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconView(Icon::Sparkles, 14, &LumaqTokens::accent, m_open));
    auto* title = new ToneLabel(QStringLiteral("Working on it"), &LumaqTokens::text, 13.5, QFont::Medium, m_open);
    header->addWidget(title);
    m_count = smallLabel(QString(), m_open);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(new IconView(Icon::ChevronUp, 16, &LumaqTokens::subtleText, m_open));
    v->addLayout(header);
    // Stays empty here; refresh adds the rows as steps arrive.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(4);
    v->addLayout(m_rowsLayout);
    m_status = new QWidget(m_open);
    auto* status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    m_pulse = new PulsingDot(t.accent, m_status);
    status->addWidget(m_pulse);
    m_statusLine = new ElidedLine(m_status);
    status->addWidget(m_statusLine, 1);
    v->addWidget(m_status);
    m_layout->addWidget(m_open);
}

bool ExecutionSteps::expanded() const
{
    return *m_expanded;
}

void ExecutionSteps::setExpanded(bool expanded)
{
    *m_expanded = expanded;
    refresh();
}

void ExecutionSteps::setInputs(const std::vector<StepItem>& steps, const std::optional<QDateTime>& replyStartedAt,
                               qint64 streamedChars)
{
    m_steps = steps;
    m_started = replyStartedAt;
    m_chars = streamedChars;
    // A ticker that already runs is left alone, because starting a QTimer again restarts its
    // interval, and a quick run of events would keep pushing the next tick away. Without a start
    // time no clock is shown for the reply, so it stops.
    if (m_started && !m_ticker.isActive())
        m_ticker.start();
    else if (!m_started)
        m_ticker.stop();
    refresh();
}

void ExecutionSteps::mousePressEvent(QMouseEvent* event)
{
    // Presses on the labels and rows arrive here too, as long as the child ignores them, which is
    // what a plain QWidget does.
    if (event->button() == Qt::LeftButton)
        setExpanded(!expanded());
}

QStringList ExecutionSteps::lines() const
{
    return m_lines;
}

QWidget* ExecutionSteps::stepRow(size_t arrivalIndex) const
{
    // Rows outlive a collapse, so the hidden state of the list has to be checked as well as the
    // index.
    return arrivalIndex < m_rows.size() && !m_open->isHidden() ? m_rows[arrivalIndex] : nullptr;
}

// Rebuilds m_lines and brings the visible view up to date. With neither steps nor a start time
// both views are hidden and the lines stay empty. Only the view that is showing gets updated; the
// other catches up in the refresh that setExpanded triggers.
void ExecutionSteps::refresh()
{
    m_lines.clear();
    const LumaqTokens& t = tokens();
    const bool nothing = m_steps.empty() && !m_started;
    const bool open = !nothing && expanded();
    m_collapsed->setVisible(!nothing && !open);
    m_open->setVisible(open);
    if (nothing) {
        updateGeometry();
        return;
    }
    const QDateTime now = Clock::now();
    const std::vector<size_t> order = stepDisplayOrder(m_steps);
    const qint64 doneCount = std::count_if(m_steps.begin(), m_steps.end(), [](const StepItem& s) { return s.done; });
    // Whole seconds, cut rather than rounded: 7900 ms counts as 7 and so is still in the first
    // phase. A start time ahead of the clock counts as zero.
    const qint64 elapsed = m_started ? qMax<qint64>(0, m_started->msecsTo(now) / 1000) : 0;
    const StepItem* current = nullptr;
    // There is no break on purpose: the last unfinished step in display order wins, which is the
    // one started latest when start times are known. If all are done, the last finished one stays
    // on the line.
    for (size_t i : order)
        if (!m_steps[i].done)
            current = &m_steps[i];
    if (!current && !order.empty())
        current = &m_steps[order.back()];
    QStringList meta;
    if (m_started)
        meta << steptext::duration(elapsed);
    if (!m_steps.empty())
        meta << steptext::stepCount(qint64(m_steps.size()));

    if (!open) {
        const QString label = current ? current->label : steptext::phase(elapsed);
        const QString detail = current ? current->detail : QString();
        // A new step (or one more) slides in; the phase of the wait only changes its text.
        const QString key =
            current ? current->tool + u'\x1f' + current->label + u'\x1f' + QString::number(m_steps.size()) : QString();
        // The key joins its fields with a separator character so that different pairs of tool and
        // label cannot run together into the same key. The step count makes a repeated call of the
        // same tool slide in as well, while a changed detail is not part of the key and just
        // replaces the text.
        m_line->setLine(key, label, px(13.5, QFont::Medium), t.text, detail, t.subtleText);
        QString text = m_line->current()->text();
        const QString metaText = meta.join(QStringLiteral(" · "));
        if (m_meta->text() != metaText)
            m_meta->setText(metaText);
        m_meta->setVisible(!metaText.isEmpty());
        if (!metaText.isEmpty())
            text += u'|' + metaText;
        m_lines << text;
        updateGeometry();
        return;
    }

    QString headText = QStringLiteral("Working on it");
    const QString count = m_steps.empty() ? QString() : QStringLiteral("%1/%2").arg(doneCount).arg(m_steps.size());
    m_count->setText(count);
    m_count->setVisible(!count.isEmpty());
    if (!count.isEmpty())
        headText += u'|' + count;
    m_lines << headText;

    // Rows belong to steps by their place in the reply's list (steps are only ever added); the
    // layout follows the display order, moving a row only when its place changed.
    while (m_rows.size() < m_steps.size())
        m_rows.push_back(new StepRow(m_open));
    // Rows beyond a shorter list are hidden, not deleted, and serve again when the list grows.
    for (size_t i = m_steps.size(); i < m_rows.size(); ++i)
        m_rows[i]->hide();
    // After each pass the places up to `pos` are final. With rows A, B, C and the order B, A, C,
    // only B is taken out and put at 0; A and C are then already right. A new row has index -1 and
    // is simply inserted.
    for (size_t pos = 0; pos < order.size(); ++pos) {
        StepRow* row = m_rows[order[pos]];
        if (m_rowsLayout->indexOf(row) != int(pos)) {
            m_rowsLayout->removeWidget(row);
            m_rowsLayout->insertWidget(int(pos), row);
        }
        m_lines << row->set(m_steps[order[pos]], now);
        row->show();
    }

    m_status->setVisible(bool(m_started));
    if (m_started) {
        QStringList parts;
        parts << steptext::phase(elapsed) << steptext::duration(elapsed);
        // A rough estimate of one token per four characters: 4936 characters give 1234, shown as
        // "1.2k tokens out". A single character rounds to 0 and the part is left out.
        const qint64 estimate = qint64(std::round(m_chars / 4.0));
        if (estimate > 0)
            parts << steptext::tokens(estimate) + QStringLiteral(" tokens out");
        if (!m_steps.empty())
            parts << steptext::stepCount(qint64(m_steps.size()));
        m_statusLine->set(parts.join(QStringLiteral(" · ")), px(12), t.subtleText);
        m_lines << m_statusLine->text();
    }
    // The number of rows and the status line may have changed the height, so the parent layout has
    // to ask for the size again.
    updateGeometry();
}
