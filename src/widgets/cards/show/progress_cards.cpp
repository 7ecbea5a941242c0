/*
 * Turns the JSON payloads of three card kinds into widgets; each make function at the end hands
 * one payload to the widget class that draws it. A progress payload is reduced to an optional
 * percentage, and ProgressView passes that to its ProgressBar together with the percentage
 * remembered for the same key, so a rebuilt card animates from its former fill. That memory is a
 * static hash shared by the progress cards of the process. Rows of steps and plan items are built
 * by index through addRows, from callbacks that hold on to the source array. Colours are looked up
 * when painting, so a theme change needs just a repaint.
 */
#include "widgets/cards/show/progress_cards.h"

#include "models/chat_message.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/cards/show/show_families.h"
#include "widgets/theme/theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace ShowCards {

std::optional<double> progressPercent(const object& payload)
{
    // The flag is tested before the number, so a finished payload that still says 40, or gives no
    // percentage, yields 100.
    if (JsonRead::flag(payload, "done"))
        return 100.0;
    const auto p = number(payload, "percent");
    if (!p)
        return std::nullopt;
    return std::clamp(*p, 0.0, 100.0);
}

QString percentText(double percent)
{
    // Rounding to a whole qint64 first keeps decimals out of the text. The bar keeps the exact
    // value: 99.6 reads "100%" while the fill is 0.996 of the width.
    return QString::number(qint64(std::round(percent))) + u'%';
}

// ---- ProgressBar --------------------------------------------------------------------------------

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

// m_target takes the new value at once while m_shown follows with the animation, so target() and
// shown() differ during a move. Fractions run from 0 to 1, not from 0 to 100.
void ProgressBar::setFraction(std::optional<double> target, std::optional<double> from, ColorRole fill)
{
    m_target = target;
    m_fill = fill;
    // The earlier animation is stopped first, or two of them would write m_shown in turn.
    // deleteLater() puts off its destruction until control is back in the event loop, so this also
    // holds when the call comes from one of its own signals.
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    // m_shown keeps its old value here; paintEvent() goes by m_target and ignores it while there
    // is no target.
    if (!target) {
        update();
        return;
    }
    if (!from || *from == *target) {
        m_shown = *target;
        update();
        return;
    }
    // A paint before the first animated value then still shows the old fill instead of jumping
    // ahead.
    m_shown = *from;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(*from);
    m_animation->setEndValue(*target);
    m_animation->setDuration(450);
    // The curve starts fast and settles slowly: from 0.25 to 0.5, half the time (225 ms) already
    // covers 0.875 of the way, which gives about 0.469.
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
    m_animation->start();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const QRectF r(rect());
    // Half the height makes the ends semicircles: a radius of 2 at the fixed height of 4.
    const qreal radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(t.secondSurface);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(t.*m_fill);
    if (m_target) {
        const qreal w = r.width() * std::clamp(m_shown, 0.0, 1.0);
        // At a fraction of 0 only the track is drawn.
        if (w > 0)
            p.drawRoundedRect(QRectF(r.left(), r.top(), w, r.height()), radius, radius);
        return;
    }
    // Indeterminate: a stripe of a third of the width sweeping from left to right.
    const qreal w = r.width() / 3;
    // The stripe starts just outside the left edge and leaves at the right. With a width of 300, w
    // is 100: phase 0 gives x = -100, phase 50 gives 100 and phase 98 gives 292.
    const qreal x = (r.width() + w) * (m_phase % 100) / 100.0 - w;
    p.setClipRect(r);
    p.drawRoundedRect(QRectF(x, r.top(), w, r.height()), radius, radius);
}

void ProgressBar::showEvent(QShowEvent*)
{
    // m_timer is 0 when no timer runs, so a repeated show event starts no second one. The timer
    // starts for a determinate bar too; its first tick ends it in timerEvent().
    if (!m_timer)
        m_timer = startTimer(33);
}

void ProgressBar::hideEvent(QHideEvent*)
{
    // A hidden bar needs no ticks. Resetting the id to 0 is what lets the next showEvent() start a
    // timer again.
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void ProgressBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // A bar with a target has no stripe to move; its fill is driven by the animation instead.
    if (m_target) {
        killTimer(m_timer);
        m_timer = 0;
        return;
    }
    // Steps of 2 every 33 ms take 50 ticks, about 1.65 s, for one sweep. The phase stays within
    // 0..98.
    m_phase = (m_phase + 2) % 100;
    update();
}

// ---- ProgressView -------------------------------------------------------------------------------

namespace {

// The percentage each progress card showed last, so a later payload of the same card moves the
// bar from there instead of jumping.
QHash<QString, double>& lastShown()
{
    // Being static, the hash outlives the widgets, which is how a card that was destroyed and
    // built again finds its former percentage. Values are in 0..100, not fractions.
    static QHash<QString, double> shown;
    return shown;
}

QWidget* stateIcon(const QString& state, QWidget* parent)
{
    if (state == u"done")
        return new IconView(Icon::CheckCircleFilled, 16, &LumaqTokens::success, parent);
    if (state == u"failed")
        return new IconView(Icon::CrossCircleFilled, 16, &LumaqTokens::danger, parent);
    if (state == u"running")
        return new IconView(Icon::Spinner, 16, &LumaqTokens::accent, parent);
    // "pending", which the step rows also use when the state is missing, and unknown states end
    // here.
    return new IconView(Icon::Circle, 16, &LumaqTokens::subtleText, parent);
}

}  // namespace

ProgressView::ProgressView(const SharedObject& shared, const QString& key, QWidget* parent) : QWidget(parent)
{
    const object& payload = shared;
    setObjectName(QStringLiteral("progress"));
    const bool done = JsonRead::flag(payload, "done");
    const auto percent = progressPercent(payload);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* icon = done ? new IconView(Icon::CheckCircleFilled, 18, &LumaqTokens::success, this)
                      : new IconView(Icon::Spinner, 18, &LumaqTokens::accent, this);
    icon->setObjectName(QStringLiteral("state"));
    heading->addWidget(icon);
    auto* title = new ToneLabel(textOr(payload, "title", QStringLiteral("Working…")), &LumaqTokens::text, 14,
                                QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    heading->addWidget(title, 1);
    // Without a percentage the label is left out and the bar below shows its moving stripe.
    if (percent) {
        auto* pct = new ToneLabel(percentText(*percent), &LumaqTokens::subtleText, 13, QFont::Normal, this);
        pct->setObjectName(QStringLiteral("percent"));
        heading->addWidget(pct);
    }
    v->addLayout(heading);
    m_bar = new ProgressBar(this);
    m_bar->setObjectName(QStringLiteral("bar"));
    std::optional<double> from;
    if (!key.isEmpty()) {
        // The old value must be read before the new one is inserted; otherwise from would equal
        // the target and the bar would jump. If the key last showed 25 and the payload now says
        // 60, from becomes 0.25, the target 0.6, and 60 is stored. A payload without a percentage
        // leaves the stored value alone, so a later one moves on from it.
        if (auto it = lastShown().constFind(key); it != lastShown().cend())
            from = *it / 100.0;
        if (percent)
            lastShown().insert(key, *percent);
    }
    m_bar->setFraction(percent ? std::optional<double>(*percent / 100.0) : std::nullopt, percent ? from : std::nullopt,
                       done ? &LumaqTokens::success : &LumaqTokens::accent);
    v->addWidget(m_bar);
    if (auto status = nonEmptyText(payload, "status")) {
        auto* s = new ElidedLabel(*status, 2, &LumaqTokens::mutedText, 13, QFont::Normal, this);
        s->setObjectName(QStringLiteral("status"));
        v->addWidget(s);
    }
    // Both branches of the conditional below are lvalues, so it yields a reference and copies no
    // array; a temporary in place of this object would force a copy.
    static const array none;
    const array* items = list(payload, "items");
    const auto source = rowSource(shared, items ? *items : none);
    auto steps = std::make_shared<std::vector<const object*>>();
    // Entries that are not objects are skipped, so row numbers count objects only: of an object, a
    // number and an object, row 1 is the third entry.
    for (const value& item : *source)
        if (item.is_object())
            steps->push_back(&item.get_object());
    // steps holds raw pointers into the array behind source. The callback captures both, so that
    // the pointers stay valid for as long as rows can be built. The count is capped because
    // addRows takes an int.
    addRows(v, this, int(std::min<std::size_t>(steps->size(), INT_MAX)), [source, steps](int i, QWidget* parent) {
        const object& step = *(*steps)[std::size_t(i)];
        const QString state = textOr(step, "state", QStringLiteral("pending"));
        auto* line = new QWidget(parent);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(stateIcon(state, line), 0, Qt::AlignTop);
        const bool pending = JsonRead::textEquals(step, "state", "pending");
        auto* text = new ElidedLabel(textOr(step, "text"), 0, pending ? &LumaqTokens::subtleText : &LumaqTokens::text,
                                     13.5, QFont::Normal, line);
        text->setObjectName(QStringLiteral("step"));
        row->addWidget(text, 1);
        return line;
    });
}

QWidget* makeProgressCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = frameFor(card, std::nullopt, parent, false);
    // The prefixes keep the two kinds of key apart, so an id cannot match a message position. The
    // fallback joins the message object's address and the card's index, and so holds while the
    // same message object is used. With neither, the key stays empty and the bar shows its target
    // at once.
    QString key;
    if (card.id)
        key = QStringLiteral("id:") + *card.id;
    else if (env.message)
        key = QStringLiteral("at:%1:%2").arg(quintptr(env.message.get())).arg(env.index);
    frame->body()->addWidget(new ProgressView(card.payload, key, frame));
    return frame;
}

// ---- TodoList -----------------------------------------------------------------------------------

TodoList::TodoList(const array& items, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plan"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);
    auto* heading = new ToneLabel(QStringLiteral("Plan"), &LumaqTokens::subtleText, 11, QFont::Bold, this);
    QFont f = heading->font();
    // font() hands out a read-only font, so the spacing is set on a copy that has to be put back
    // with setFont().
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(f);
    heading->setObjectName(QStringLiteral("heading"));
    v->addWidget(heading);
    const auto source = rowSource(items);
    // Unlike the steps of ProgressView, an item that is not an object still gets a row. The
    // callback captures source rather than the items reference, which belongs to the caller.
    addRows(v, this, int(std::min<std::size_t>(source->size(), INT_MAX)), [source](int i, QWidget* parent) {
        const value& item = (*source)[std::size_t(i)];
        Icon glyph = Icon::Circle;
        ColorRole role = &LumaqTokens::subtleText;
        QString text;
        if (item.is_object()) {
            const object& o = item.get_object();
            if (JsonRead::textEquals(o, "status", "completed")) {
                glyph = Icon::CheckCircle;
                role = &LumaqTokens::success;
            } else if (JsonRead::textEquals(o, "status", "in_progress")) {
                // Only the glyph changes for a running item; it keeps the subtle tone of an open
                // one.
                glyph = Icon::DotRing;
            }
            text = optText(o, "content").value_or(textOr(o, "title"));
        } else {
            // The qualified name is needed because the local variable text hides the function.
            text = ShowCards::text(item);
        }
        auto* line = new QWidget(parent);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* icon = new IconView(glyph, 16, role, line);
        icon->setObjectName(QStringLiteral("todo-state"));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* label = new ElidedLabel(text, 0, &LumaqTokens::mutedText, 13.5, QFont::Normal, line);
        label->setObjectName(QStringLiteral("todo"));
        row->addWidget(label, 1);
        return line;
    });
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void TodoList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().secondSurface);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- ScheduledCard ------------------------------------------------------------------------------

QString ScheduledCard::label(const QString& type)
{
    if (type == u"task")
        return QStringLiteral("Task");
    if (type == u"goal")
        return QStringLiteral("Goal");
    if (type == u"watch")
        return QStringLiteral("Watch");
    if (type == u"reminder")
        return QStringLiteral("Reminder");
    // An unknown type is shown as it came, so the card still says something about it.
    return type;
}

QString ScheduledCard::detail(const QString& type, const object& record)
{
    // A watch without a condition and a goal without a cadence leave the line out, like the
    // other types do when their value is absent.
    if (type == u"reminder")
        return textOr(record, "at");
    // A condition of "price drops" reads "when price drops"; for a goal, a cadence of "daily"
    // reads "daily check-ins".
    if (type == u"watch") {
        const auto condition = nonEmptyText(record, "condition");
        return condition ? QStringLiteral("when ") + *condition : QString();
    }
    if (type == u"goal") {
        const auto cadence = nonEmptyText(record, "cadence");
        return cadence ? *cadence + QStringLiteral(" check-ins") : QString();
    }
    return textOr(record, "status");
}

ScheduledCard::ScheduledCard(const object& item, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scheduled"));
    const QString type = textOr(item, "type");
    static const object empty;
    // The type's value doubles as the key of the record: with "type" set to "task", the details
    // are looked up under "task". If that object is missing, the empty one stands in and the lines
    // below use their fallbacks.
    const object* found = JsonRead::objectOrNone(item, JsonRead::toUtf8(type));
    const object& record = found ? *found : empty;
    Icon glyph = Icon::CalendarNote;
    if (type == u"task")
        glyph = Icon::CheckCircleFilled;
    else if (type == u"goal")
        glyph = Icon::Flag;
    else if (type == u"watch")
        glyph = Icon::Eye;
    else if (type == u"reminder")
        glyph = Icon::Alarm;
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(10);
    auto* icon = new IconView(glyph, 20, &LumaqTokens::accent, this);
    icon->setObjectName(QStringLiteral("type"));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    // trimmed() drops the space left over when one part is missing: "Task " becomes "Task".
    const QString first = (label(type) + u' ' + textOr(item, "action")).trimmed();
    auto* kind = new ToneLabel(first, &LumaqTokens::subtleText, 11.5, QFont::Normal, this);
    kind->setObjectName(QStringLiteral("kind"));
    v->addWidget(kind);
    QString second;
    // The order is the precedence: the first of the three keys that gives a text is used, and the
    // rest are not looked at.
    for (const char* key : {"title", "text", "target"})
        if (auto t = optText(record, key)) {
            second = *t;
            break;
        }
    // A default-constructed QString is null, so this holds when none of the keys gave a text. The
    // raw type then fills the main line.
    if (second.isNull())
        second = type;
    auto* main = new ElidedLabel(second, 0, &LumaqTokens::text, 14, QFont::Medium, this);
    main->setObjectName(QStringLiteral("what"));
    v->addWidget(main);
    if (const QString third = detail(type, record); !third.isEmpty()) {
        auto* d = new ElidedLabel(third, 0, &LumaqTokens::mutedText, 13, QFont::Normal, this);
        d->setObjectName(QStringLiteral("detail"));
        v->addWidget(d);
    }
    h->addLayout(v, 1);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void ScheduledCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens().border, 1));
    p.setBrush(Qt::NoBrush);
    // A pen of width 1 is centred on its path. The half-pixel inset keeps the whole stroke inside
    // the widget and on the pixel grid; without it the outer half would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace ShowCards

namespace ShowCards {

QWidget* makeTodoList(const CardData& card, const CardEnv&, QWidget* parent)
{
    static const array none;
    const array* items = list(card.payload, "items");
    return new TodoList(items ? *items : none, parent);
}

QWidget* makeScheduledCard(const CardData& card, const CardEnv&, QWidget* parent)
{
    // ScheduledCard reads the payload only in its constructor and keeps no reference to it.
    return new ScheduledCard(card.payload, parent);
}

}  // namespace ShowCards
