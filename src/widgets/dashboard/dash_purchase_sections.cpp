// The purchase sections: where the data comes from (source banner), what is bought again
// (items), what runs out (reorder), when orders are placed (pattern), how the shops did (quality)
// and the highlight tiles (insights).
#include "widgets/common/plain_text.h"
#include "widgets/dashboard/dash_sections.h"

#include "widgets/charts/dash_charts.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/fill_bar.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/text_helpers.h"
#include "widgets/dashboard/dash_dates.h"
#include "widgets/dashboard/dash_format.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The sky blue of the source banner and of insights without a tone.
const QColor kSky(0x0E, 0xA5, 0xE9);

using dash::columnOf;
using dash::label;

// A divider indented at both ends.
QWidget* indentedDivider(int indent)
{
    // The indent lives in the margins of a holder's layout, so the divider needs no setting of its
    // own. The holder has no parent yet: the caller must put it in a layout, which then takes it
    // over.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(indent, 0, indent, 0);
    row->addWidget(new Divider);
    return holder;
}

}  // namespace

// ---- source banner

QString sourceSummary(const boost::json::object& p)
{
    // A ready sentence from the payload wins outright; when it is there, none of the other fields
    // are read for the summary.
    if (const QString text = Dash::text(p.if_contains("text")); !text.isEmpty())
        return text;
    QStringList parts;
    QStringList boxes;
    // Addresses are masked before they reach the screen, and entries without an email are skipped.
    // If none is left, the line below falls back to the bare "From your Gmail", without a trailing
    // space.
    for (const auto& box : Dash::maps(p.if_contains("mailboxes")))
        if (const QString email = Dash::text(box.if_contains("email")); !email.isEmpty())
            boxes << Dash::maskEmail(email);
    parts << (boxes.isEmpty() ? QStringLiteral("From your Gmail")
                              : QStringLiteral("From your Gmail ") + boxes.join(QStringLiteral(", ")));
    const QString from = Dash::text(p.if_contains("from"));
    const QString to = Dash::text(p.if_contains("to"));
    // A range needs both ends. With only one date the range is dropped rather than shown half
    // open.
    const bool range = !from.isEmpty() && !to.isEmpty();
    // The month count leads and the range follows in brackets; without a count the range stands
    // alone as "mails from ... to ...". With neither, the period is left out of the summary.
    if (const auto months = Dash::count(p.if_contains("months"))) {
        QString period = Dash::plural(*months, QStringLiteral("month")) + QStringLiteral(" of mails");
        if (range)
            period += QStringLiteral(" (") + Dash::shortDate(from) + QStringLiteral(" → ") + Dash::shortDate(to) + u')';
        parts << period;
    } else if (range) {
        parts << QStringLiteral("mails from ") + Dash::shortDate(from) + QStringLiteral(" to ") + Dash::shortDate(to);
    }
    if (const auto purchases = Dash::count(p.if_contains("purchases")))
        parts << Dash::plural(*purchases, QStringLiteral("purchase"));
    // A date alone reads as the start of that day, as a date-time does with its time.
    if (const QDateTime at = parseServerTime(Dash::text(p.if_contains("last_synced_at"))); at.isValid())
        parts << QStringLiteral("synced ") + Dash::agoText(at.toLocalTime());
    // Joining a list means that a missing part leaves no stray separator. The mailbox part is
    // added unconditionally, so the result is never empty.
    return parts.join(QStringLiteral(" · "));
}

SourceBanner::SourceBanner(boost::json::object payload, DashAsk ask, QWidget* parent)
    : DashSection(std::move(payload), parent), m_ask(std::move(ask))
{
    // The first build has to start here: while the base constructor runs, m_ask is not set yet and
    // a virtual call would not reach this class.
    rebuild();
}

QWidget* SourceBanner::build(bool dense)
{
    // The optional note has two forms: when dense it shrinks to an info icon beside the summary,
    // otherwise it gets a line of its own under the row. The two conditions exclude each other, so
    // it never shows twice.
    const auto& p = payload();
    auto* card = new DashCard(nullptr, QMargins(14, 12, 14, 12));
    card->setFillColor([](const LumaqTokens&) { return withAlpha(kSky, 0.10); });
    card->setBorderColor([](const LumaqTokens&) { return withAlpha(kSky, 0.30); });
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* mail = new QLabel;
    // The pixmap is drawn once in the fixed sky blue, the colour that also tints the card, so it
    // does not depend on the theme's tokens.
    mail->setPixmap(Icons::pixmap(Icon::MailRead, kSky, 18));
    row->addWidget(mail, 0, Qt::AlignTop);
    auto* run = new FlowBox(10, 6);
    // One line when it fits, wrapped at the width there is otherwise.
    auto* summary = new ElidedLabel(sourceSummary(p), 0, &LumaqTokens::text, 13);
    summary->setObjectName(QStringLiteral("sourceSummary"));
    run->add(summary);
    const QString note = Dash::text(p.if_contains("note"));
    // The icon alone tells a screen reader nothing, so the note becomes its accessible name as
    // well as its tooltip.
    if (dense && !note.isEmpty()) {
        auto* info = new IconView(Icon::Info, 16, &LumaqTokens::subtleText);
        info->setObjectName(QStringLiteral("sourceNoteIcon"));
        setPlainToolTip(info, note);
        info->setAccessibleName(note);
        run->add(info);
    }
    if (const QString more = Dash::text(p.if_contains("more_prompt")); !more.isEmpty()) {
        auto* chip = new Chip(QStringLiteral("Get more history"));
        chip->setObjectName(QStringLiteral("sourceMore"));
        chip->setGlyph(Icon::History);
        chip->setCompact(true);
        chip->setLabelRole(&LumaqTokens::accent);
        chip->setGlyphSize(14);
        chip->setLabelType(12, QFont::DemiBold);
        chip->setAccessibleName(QStringLiteral("Get more history"));
        // The click sends the payload's prompt, not the chip's own label. Both the callback and
        // the prompt are copied into the lambda, because the local string is gone by the time of
        // the click.
        connect(chip, &Chip::clicked, this, [ask = m_ask, more] { ask(more); });
        run->add(chip);
    }
    row->addWidget(run, 1);
    card->body()->addLayout(row);
    if (!dense && !note.isEmpty()) {
        auto* line = label(note, &LumaqTokens::mutedText, 12);
        line->setObjectName(QStringLiteral("sourceNote"));
        // The left margin of 28 is the mail icon's 18 plus the row's spacing of 10, so the note
        // starts under the summary text. Change it along with either of those.
        line->setContentsMargins(28, 4, 0, 0);
        card->body()->addWidget(line);
    }
    return card;
}

// ---- items

ItemsSection::ItemsSection(boost::json::object payload, DashAsk ask, QWidget* parent)
    : DashSection(std::move(payload), parent), m_ask(std::move(ask))
{
    rebuild();
}

namespace {

// Builds one row from three parts: the rank badge, a middle column that takes the spare width, and
// the money column with a chevron. The rank counts from 1, and the tap action is handed over to
// the surface, so the row itself knows nothing of questions or sections.
QWidget* itemRow(int rank, const boost::json::object& item, std::function<void()> onTap)
{
    auto* row = new ClickableSurface(10);
    row->setObjectName(QStringLiteral("itemRow"));
    const QString name = Dash::text(item.if_contains("name"));
    row->setAccessibleName(name);
    row->setAction(std::move(onTap));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 8, 6, 8);
    line->setSpacing(0);

    auto* badge = new DashCard(nullptr, QMargins());
    badge->setFixedSize(26, 26);
    // Half of the fixed size of 26, which turns the square card into a circle.
    badge->setRadius(13);
    // Ranks 1 to 3 get the accent in both the disc and the number; from rank 4 on both are muted.
    const bool top = rank <= 3;
    badge->setFillColor([top](const LumaqTokens& t) { return top ? withAlpha(t.accent, 0.14) : t.secondSurface; });
    badge->setBorderColor([](const LumaqTokens&) { return QColor(Qt::transparent); });
    auto* number =
        new ToneLabel(QString::number(rank), top ? &LumaqTokens::accent : &LumaqTokens::subtleText, 12, QFont::Bold);
    number->setAlignment(Qt::AlignCenter);
    badge->body()->addWidget(number);
    line->addWidget(badge, 0, Qt::AlignVCenter);
    line->addSpacing(10);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(2);
    middle->addWidget(new ElidedLabel(name, 1, &LumaqTokens::text, 14, QFont::DemiBold));
    QStringList counts;
    if (const auto times = Dash::count(item.if_contains("times")))
        counts << Dash::plural(*times, QStringLiteral("time"));
    if (const auto qty = Dash::count(item.if_contains("qty")))
        counts << Dash::plural(*qty, QStringLiteral("unit"));
    // The status is compared exactly, in lower case. A missing or unknown word leaves chip null,
    // and the row then shows no status at all.
    const QString status = Dash::text(item.if_contains("status"));
    ToneChip* chip = nullptr;
    if (status == u"soon")
        chip = new ToneChip(QStringLiteral("Buy soon"), &LumaqTokens::warning);
    else if (status == u"overdue")
        chip = new ToneChip(QStringLiteral("Overdue"), &LumaqTokens::danger);
    else if (status == u"ok")
        chip = new ToneChip(QStringLiteral("Stocked"), &LumaqTokens::success);
    // The second line exists only when there is a count or a chip to put in it, so a row with
    // neither keeps just its name and no empty gap below.
    if (!counts.isEmpty() || chip) {
        auto* under = new FlowBox(8, 2);
        if (!counts.isEmpty()) {
            auto* count = new ToneLabel(counts.join(QStringLiteral(" · ")), &LumaqTokens::subtleText, 12);
            count->setObjectName(QStringLiteral("itemCounts"));
            under->add(count);
        }
        if (chip) {
            chip->setObjectName(QStringLiteral("itemStatus"));
            under->add(chip);
        }
        middle->addWidget(under);
    }
    line->addLayout(middle, 1);
    line->addSpacing(8);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    auto* spent = new ToneLabel(Dash::moneyText(item, "spent"), &LumaqTokens::text, 14, QFont::Bold);
    spent->setAlignment(Qt::AlignRight);
    right->addWidget(spent);
    // The trend is nested under the average price: an item with a price_trend_pct but no avg_price
    // shows neither.
    if (const QString avg = Dash::moneyText(item, "avg_price"); !avg.isEmpty()) {
        auto* price = new QWidget;
        price->setObjectName(QStringLiteral("itemPrice"));
        auto* priceLine = new QHBoxLayout(price);
        priceLine->setContentsMargins(0, 0, 0, 0);
        priceLine->setSpacing(4);
        // The stretch pushes the price and its trend to the right edge, in line with the
        // right-aligned amount above.
        priceLine->addStretch(1);
        priceLine->addWidget(new ToneLabel(avg + QStringLiteral(" each"), &LumaqTokens::subtleText, 12));
        const auto trend = Dash::percent(item.if_contains("price_trend_pct"));
        // A missing trend and a trend of exactly 0 are treated alike: no arrow, and the tooltip
        // only explains the average price.
        if (trend && *trend != 0) {
            // The colours follow the buyer's view: a price that rose is in the danger colour, one
            // that fell in the success colour.
            auto* arrow = new ToneLabel(Dash::deltaText(*trend),
                                        *trend > 0 ? &LumaqTokens::danger : &LumaqTokens::success, 12, QFont::DemiBold);
            arrow->setObjectName(QStringLiteral("itemTrend"));
            priceLine->addWidget(arrow);
            // The direction is put in words, so the number loses its sign first: a trend of -8
            // reads "down" and passes 8 on to be rounded.
            setPlainToolTip(price, QStringLiteral("Price went ") +
                                       (*trend > 0 ? QStringLiteral("up") : QStringLiteral("down")) + u' ' +
                                       Dash::roundedPercent(std::abs(*trend)) +
                                       QStringLiteral("% since you started buying it"));
        } else {
            setPlainToolTip(price, QStringLiteral("Average price per unit"));
        }
        right->addWidget(price);
    }
    line->addLayout(right);
    line->addSpacing(4);
    line->addWidget(new IconView(Icon::ChevronRight, 16, &LumaqTokens::subtleText), 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

void ItemsSection::keepState(const QVariant& state)
{
    // An unchanged state returns early, which spares a second build of the rows. An invalid
    // QVariant reads as false, that is, as the short list.
    if (state.toBool() == m_showAll)
        return;
    // The flag must be set before rebuild(), as build() reads it to decide how many rows to make.
    m_showAll = state.toBool();
    rebuild();
}

QWidget* ItemsSection::build(bool dense)
{
    const auto& p = payload();
    const auto items = Dash::maps(p.if_contains("items"));
    if (items.empty())
        return new DashEmpty(QStringLiteral("No repeat purchases spotted yet."));
    // The limit serves three uses that must agree: the number of rows, whether the toggle appears,
    // and the number in its label. With 20 items when dense, 6 rows show above "Show all 20"; once
    // expanded, 20 rows show above "Show top 6". With 6 items or fewer there is no toggle.
    const int limit = dense ? 6 : 12;
    const int shown = m_showAll ? int(items.size()) : std::min(int(items.size()), limit);
    auto* card = new DashCard(nullptr, QMargins(8, 8, 8, 12));
    QVBoxLayout* column = card->body();
    for (int i = 0; i < shown; ++i) {
        // A divider goes before each row but the first, so none hangs at the top or the bottom of
        // the list.
        if (i > 0)
            column->addWidget(indentedDivider(8));
        // The question is made now and copied into the action, since the item list is local to
        // this call and a tap comes after it has gone.
        const QString question =
            QStringLiteral("Show my purchase history of ") + Dash::text(items[std::size_t(i)].if_contains("name"));
        column->addWidget(itemRow(i + 1, items[std::size_t(i)], [ask = m_ask, question] { ask(question); }));
    }
    if (int(items.size()) > limit) {
        const QString text =
            m_showAll ? QStringLiteral("Show top %1").arg(limit) : QStringLiteral("Show all %1").arg(items.size());
        auto* toggle = toneButton(text, ButtonTone::Text);
        toggle->setObjectName(QStringLiteral("itemsToggle"));
        // The chevron is coloured with the accent in force while build() runs; the label and the
        // direction also come from m_showAll at that moment.
        toggle->setIcon(Icons::icon(m_showAll ? Icon::ChevronUp : Icon::ChevronDown, tokens().accent, 16));
        // The handler only flips the flag. The new row count, label and chevron all come from the
        // rebuild, so nothing here edits the existing widgets.
        connect(toggle, &QPushButton::clicked, this, [this] {
            m_showAll = !m_showAll;
            rebuild();
        });
        column->addWidget(toggle, 0, Qt::AlignLeft);
    }
    if (const QString note = Dash::text(p.if_contains("unit_note")); !note.isEmpty()) {
        auto* line = label(note, &LumaqTokens::subtleText, 11.5);
        line->setContentsMargins(8, 4, 8, 0);
        column->addWidget(line);
    }
    // The card's padding is narrow for the rows' own hover margin: the note and the sentence are
    // set in by as much again, so they start with the rows' badges.
    auto* sentence = new DashSentence(Dash::text(p.if_contains("sentence")));
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(8, 0, 8, 0);
    inset->addWidget(sentence);
    column->addLayout(inset);
    return card;
}

// ---- reorder

ReorderSection::ReorderSection(boost::json::object payload, DashAsk ask, QWidget* parent)
    : DashSection(std::move(payload), parent), m_ask(std::move(ask))
{
    rebuild();
}

namespace {

QWidget* reorderRow(const boost::json::object& item)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("reorderRow"));
    auto* column = columnOf(row, 0);
    const auto left = Dash::count(item.if_contains("days_left"));
    const auto every = Dash::count(item.if_contains("every_days"));
    std::optional<double> fraction;
    // The share of the usual interval that has passed. With every_days 30 and days_left 6 it is 24
    // / 30 = 0.8; with days_left -3 it is 33 / 30 = 1.1, so above 1 means overdue. An interval
    // below 1 gives no fraction, which avoids a division by zero and leaves out the bar and its
    // text.
    if (left && every && *every >= 1)
        fraction = double(*every - *left) / double(*every);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    const QString name = Dash::text(item.if_contains("name"));
    row->setAccessibleName(name);
    top->addWidget(new ElidedLabel(name, 1, &LumaqTokens::text, 14, QFont::DemiBold), 1);
    const QString confidence = Dash::text(item.if_contains("confidence"));
    // Only doubt is pointed out: "high" and a missing confidence add nothing, "low" is a rough
    // guess, and any other word counts as a fair one.
    if (!confidence.isEmpty() && confidence != u"high") {
        auto* note = new ToneLabel(confidence == u"low" ? QStringLiteral("rough guess") : QStringLiteral("fair guess"),
                                   &LumaqTokens::subtleText, 12);
        note->setObjectName(QStringLiteral("reorderGuess"));
        top->addWidget(note);
    }
    if (left) {
        const Dash::DueLabel due = Dash::dueLabel(*left);
        // Negative days are overdue, 0 is today and positive days are still to come. The chip
        // needs only days_left, so it can appear on a row that has no bar.
        const Icon icon = *left < 0 ? Icon::Error : *left == 0 ? Icon::CalendarEvent : Icon::Clock;
        auto* chip = new ToneChip(due.text, due.role, icon);
        chip->setObjectName(QStringLiteral("reorderDue"));
        top->addWidget(chip);
    }
    column->addLayout(top);
    if (fraction) {
        column->addSpacing(6);
        // The colour uses the fraction before it is clamped, otherwise overdue could not be told
        // from due today. Days left of -1 give danger, 0 to 3 give warning, and 4 or more give
        // accent. Reading *left is valid here because a fraction exists only when days_left does.
        const ColorRole barRole = *fraction > 1 ? &LumaqTokens::danger
                                  : *left > 3   ? &LumaqTokens::accent
                                                : &LumaqTokens::warning;
        auto* bar = new FillBar(8, 4);
        bar->setObjectName(QStringLiteral("reorderBar"));
        // Overdue items would go past the end and items with more days left than the interval
        // would go below zero, so both are held at the ends of the bar.
        bar->setFraction(std::clamp(*fraction, 0.0, 1.0));
        bar->setFillRole(barRole);
        column->addWidget(bar);
        column->addSpacing(4);
        // The days are not cut at the interval, so an overdue item can read "33 of about 30 days
        // used" beside a full bar. The lower bound of 0 matches the empty bar.
        auto* used = new ToneLabel(
            QStringLiteral("%1 of about %2 days used").arg(std::clamp<qint64>(*every - *left, 0, 9999)).arg(*every),
            &LumaqTokens::subtleText, 12);
        used->setObjectName(QStringLiteral("reorderUsed"));
        column->addWidget(used);
    }
    if (const QString sentence = Dash::text(item.if_contains("sentence")); !sentence.isEmpty())
        column->addWidget(label(sentence, &LumaqTokens::mutedText, 12.5));
    return row;
}

}  // namespace

QWidget* ReorderSection::build(bool dense)
{
    const auto& p = payload();
    auto items = Dash::maps(p.if_contains("items"));
    auto merchants = Dash::maps(p.if_contains("merchants"));
    // Taking the smaller of size and cap means that resize() can only shorten the list, never pad
    // it with blank entries. When dense, 7 items become 4, the first ones in payload order. The
    // cap is above zero, so a list that had entries does not turn empty before the test below.
    items.resize(std::min<std::size_t>(items.size(), dense ? 4 : 99));
    merchants.resize(std::min<std::size_t>(merchants.size(), dense ? 3 : 99));
    if (items.empty() && merchants.empty())
        return new DashEmpty(QStringLiteral("Nothing looks like it is running out."));
    auto* card = new DashCard;
    QVBoxLayout* column = card->body();
    column->setSpacing(12);
    for (const auto& item : items)
        column->addWidget(reorderRow(item));
    // The button depends on the prompt alone, so it also shows when there are only merchants and
    // no items. It sends the prompt from the payload, not its own label.
    if (const QString prompt = Dash::text(p.if_contains("order_prompt")); !prompt.isEmpty()) {
        auto* button = toneButton(QStringLiteral("Make my shopping list"), ButtonTone::Primary);
        button->setObjectName(QStringLiteral("reorderList"));
        button->setIcon(Icons::icon(Icon::Cart, tokens().surface, 16));
        connect(button, &QPushButton::clicked, this, [ask = m_ask, prompt] { ask(prompt); });
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    if (!merchants.empty()) {
        column->addWidget(new ToneLabel(QStringLiteral("Next orders you will probably place"), &LumaqTokens::mutedText,
                                        12.5, QFont::DemiBold));
        for (const auto& m : merchants) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(new IconView(Icon::Storefront, 18, &LumaqTokens::mutedText), 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            QStringList parts;
            // The merchant and the expected date always lead; the interval and the usual amount
            // join only if present, for example "... · about every 14 days · usually ...".
            parts << Dash::text(m.if_contains("merchant")) + QStringLiteral(" order likely around ") +
                         Dash::dayDate(m.if_contains("next_on"));
            if (const auto every = Dash::count(m.if_contains("every_days")))
                parts << QStringLiteral("about every ") + QString::number(*every) +
                             (*every == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
            if (const QString avg = Dash::moneyText(m, "avg"); !avg.isEmpty())
                parts << QStringLiteral("usually ") + avg;
            auto* head = label(parts.join(QStringLiteral(" · ")), &LumaqTokens::text, 13.5);
            head->setObjectName(QStringLiteral("reorderMerchant"));
            texts->addWidget(head);
            if (const QString sentence = Dash::text(m.if_contains("sentence")); !sentence.isEmpty())
                texts->addWidget(label(sentence, &LumaqTokens::mutedText, 12.5));
            line->addLayout(texts, 1);
            column->addLayout(line);
        }
    }
    column->addWidget(new DashSentence(Dash::text(p.if_contains("sentence"))));
    return card;
}

// ---- pattern

PatternSection::PatternSection(boost::json::object payload, QWidget* parent) : DashSection(std::move(payload), parent)
{
    rebuild();
}

// Gives the index into the payload's weekdays list, not a day number, so it stays valid only for a
// list in the same order. The named peak day comes first and the order counts are the fallback.
std::optional<int> PatternSection::busiestDay(const boost::json::object& p)
{
    const auto days = Dash::maps(p.if_contains("weekdays"));
    const QString peak = Dash::text(p.if_contains("peak_day")).toLower();
    for (std::size_t i = 0; i < days.size(); ++i) {
        const QString name = Dash::text(days[i].if_contains("label")).toLower();
        // The label may be a short form: "mon" is the start of "monday", so it matches whatever
        // the case. Empty labels must be ruled out, since every string starts with the empty one.
        // An empty peak_day matches no label and leads on to the counts.
        if (!name.isEmpty() && peak.startsWith(name))
            return int(i);
    }
    qint64 most = 0;
    for (const auto& day : days)
        most = std::max(most, Dash::count(day.if_contains("orders")).value_or(0));
    // When no day has an order there is no busiest day, and the chart gets no highlight rather
    // than an arbitrary one.
    if (days.empty() || most < 1)
        return std::nullopt;
    // The first day that reaches the maximum wins a tie: counts of 2, 5, 5 give index 1.
    for (std::size_t i = 0; i < days.size(); ++i)
        if (Dash::count(days[i].if_contains("orders")).value_or(0) == most)
            return int(i);
    return std::nullopt;
}

std::optional<int> PatternSection::peakHour(const boost::json::object& p)
{
    const auto hours = Dash::maps(p.if_contains("hours"));
    std::optional<int> peak;
    qint64 most = 0;
    for (std::size_t i = 0; i < hours.size(); ++i) {
        const qint64 n = Dash::count(hours[i].if_contains("orders")).value_or(0);
        // The first band is taken whatever its count, so a non-empty list always gives an index,
        // even when all counts are 0. After that only a strictly larger count replaces it, so the
        // earlier band wins a tie: 1, 4, 4 gives index 1.
        if (!peak || n > most) {
            peak = int(i);
            most = n;
        }
    }
    return peak;
}

namespace {

// One hour band: a box of radius 10 (not the stadium of a tag), the peak tinted in the accent.
QWidget* hourChip(const QString& text, bool isPeak)
{
    auto* chip = new DashCard(nullptr, QMargins(10, 6, 10, 6));
    chip->setObjectName(isPeak ? QStringLiteral("peakHour") : QStringLiteral("hourChip"));
    chip->setRadius(10);
    if (isPeak)
        chip->setFillColor([](const LumaqTokens& t) { return withAlpha(t.accent, 0.12); });
    else
        chip->setFill(&LumaqTokens::secondSurface);
    chip->setBorderColor([](const LumaqTokens&) { return QColor(Qt::transparent); });
    // This local name hides dash::label() for the rest of the function.
    auto* label = new ToneLabel(text, isPeak ? &LumaqTokens::accent : &LumaqTokens::mutedText, 12.5, QFont::DemiBold);
    label->setObjectName(QStringLiteral("hourText"));
    chip->body()->addWidget(label);
    // With a fixed policy the chip keeps the size of its text instead of being stretched by its
    // surroundings.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

}  // namespace

QWidget* PatternSection::build(bool dense)
{
    const auto& p = payload();
    const auto days = Dash::maps(p.if_contains("weekdays"));
    const auto hours = Dash::maps(p.if_contains("hours"));
    // Either list is enough for a card; the bars and the hour chips are each built only if their
    // own list has entries.
    if (days.empty() && hours.empty())
        return new DashEmpty(QStringLiteral("Not enough orders to see a pattern yet."));
    auto* card = new DashCard;
    QVBoxLayout* column = card->body();
    if (!days.empty()) {
        WeekdayData data;
        data.highlighted = busiestDay(p);
        // Labels, counts and tooltips are filled in step, one entry per day, and highlighted is an
        // index into the same order. A day without a count must therefore stay in as 0: skipping
        // it would shift the highlight to the wrong bar.
        for (const auto& day : days) {
            const QString name = Dash::text(day.if_contains("label"));
            const qint64 n = Dash::count(day.if_contains("orders")).value_or(0);
            data.labels << name;
            data.counts.push_back(n);
            QString tip = name + QStringLiteral(" · ") + Dash::plural(n, QStringLiteral("order"));
            if (const QString spent = Dash::moneyText(day, "spent"); !spent.isEmpty())
                tip += QStringLiteral(" · ") + spent;
            data.tooltips << tip;
        }
        auto* bars = new WeekdayBars(data, dense ? 70 : 90);
        bars->setObjectName(QStringLiteral("patternBars"));
        column->addWidget(bars);
        column->addWidget(new DashCaption(
            QStringLiteral("Number of orders on each day of the week; the coloured bar is your busiest day.")));
    }
    if (!hours.empty()) {
        column->addSpacing(10);
        const auto peak = peakHour(p);
        auto* chips = new FlowBox(8, 8);
        chips->setObjectName(QStringLiteral("patternHours"));
        for (std::size_t i = 0; i < hours.size(); ++i) {
            const qint64 n = Dash::count(hours[i].if_contains("orders")).value_or(0);
            const QString text = Dash::text(hours[i].if_contains("label")) + QStringLiteral(" · ") +
                                 QString::number(n) + (n == 1 ? QStringLiteral(" order") : QStringLiteral(" orders"));
            // The peak is an optional compared with a plain index, which is false when it is
            // unset. Exactly one chip can match, as the indexes differ.
            chips->add(hourChip(text, peak == int(i)));
        }
        column->addWidget(chips);
    }
    column->addWidget(new DashSentence(Dash::text(p.if_contains("sentence"))));
    return card;
}

// ---- quality

QualitySection::QualitySection(boost::json::object payload, QWidget* parent) : DashSection(std::move(payload), parent)
{
    rebuild();
}

// Lists only the kinds of problem that occurred, then sets them against the orders. With 12
// orders, 1 refund, 2 failed and a rate of 25 it reads "1 refund, 2 failed in 12 orders (25%)".
QString QualitySection::qualityLine(const boost::json::object& m)
{
    // The order count stays optional, because an unknown total is left out of the sentence while a
    // total of 0 is stated. For the three problem counts, missing and 0 mean the same.
    const auto orders = Dash::count(m.if_contains("orders"));
    const qint64 refunds = Dash::count(m.if_contains("refunds")).value_or(0);
    const qint64 cancelled = Dash::count(m.if_contains("cancelled")).value_or(0);
    const qint64 failed = Dash::count(m.if_contains("failed")).value_or(0);
    const auto rate = Dash::percent(m.if_contains("rate_pct"));
    QStringList problems;
    if (refunds > 0)
        problems << Dash::plural(refunds, QStringLiteral("refund"));
    if (cancelled > 0)
        problems << QString::number(cancelled) + QStringLiteral(" cancelled");
    if (failed > 0)
        problems << QString::number(failed) + QStringLiteral(" failed");
    // Without problems the rate is not mentioned, even if the payload has one.
    if (problems.isEmpty())
        return orders ? QStringLiteral("No problems in ") + Dash::plural(*orders, QStringLiteral("order"))
                      : QStringLiteral("No problems");
    QString line = problems.join(QStringLiteral(", "));
    if (orders)
        line += QStringLiteral(" in ") + Dash::plural(*orders, QStringLiteral("order"));
    // The rate is taken from the payload as it is and not worked out from the counts, so it can
    // show without an order total.
    if (rate)
        line += QStringLiteral(" (") + Dash::roundedPercent(*rate) + QStringLiteral("%)");
    return line;
}

QWidget* QualitySection::build(bool dense)
{
    const auto& p = payload();
    auto merchants = Dash::maps(p.if_contains("merchants"));
    // As the list is only ever shortened, the dense card shows the first 5 merchants in payload
    // order.
    merchants.resize(std::min<std::size_t>(merchants.size(), dense ? 5 : 99));
    if (merchants.empty())
        return new DashEmpty(QStringLiteral("No refunds or cancellations to report."));
    auto* card = new DashCard(nullptr, QMargins(16, 6, 16, 12));
    QVBoxLayout* column = card->body();
    for (std::size_t i = 0; i < merchants.size(); ++i) {
        const auto& m = merchants[i];
        if (i > 0)
            column->addWidget(new Divider);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("qualityRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString name = Dash::text(m.if_contains("merchant"));
        row->setAccessibleName(name);
        texts->addWidget(new ElidedLabel(name, 1, &LumaqTokens::text, 14, QFont::DemiBold));
        auto* what = label(qualityLine(m), &LumaqTokens::mutedText, 12.5);
        what->setObjectName(QStringLiteral("qualityLine"));
        texts->addWidget(what);
        line->addLayout(texts, 1);
        const QString rating = Dash::text(m.if_contains("rating"));
        // Left without a value here because each branch below sets it, the last one covering every
        // other word.
        ToneChip* chip;
        // Ratings are matched exactly, with their capital. An unknown word is shown as it came, in
        // a neutral tone, so a new rating still appears; a missing one reads "Unrated".
        if (rating == u"Reliable")
            chip = new ToneChip(QStringLiteral("Reliable"), &LumaqTokens::success, Icon::Verified);
        else if (rating == u"Watch")
            chip = new ToneChip(QStringLiteral("Keep an eye"), &LumaqTokens::warning, Icon::Eye);
        else if (rating == u"Poor")
            chip = new ToneChip(QStringLiteral("Poor"), &LumaqTokens::danger, Icon::ThumbDown);
        else
            chip = new ToneChip(rating.isEmpty() ? QStringLiteral("Unrated") : rating, &LumaqTokens::subtleText,
                                Icon::Help);
        chip->setObjectName(QStringLiteral("qualityRating"));
        line->addWidget(chip, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    column->addWidget(new DashSentence(Dash::text(p.if_contains("sentence"))));
    return card;
}

// ---- insights

InsightsSection::InsightsSection(boost::json::object payload, QWidget* parent) : DashSection(std::move(payload), parent)
{
    rebuild();
}

// The one place that sets the breakpoints. The tile grid asks it when it is resized and when it
// works out heights, and the two must agree or the reserved height would not fit the arrangement.
// 699 gives 1 column, 700 and 999 give 2, and 1000 gives 4; there is no step of 3.
int InsightsSection::columnsFor(double width)
{
    if (width >= 1000)
        return 4;
    if (width >= 700)
        return 2;
    return 1;
}

namespace {

// The tiles in as many equal columns as the width allows, 10 apart.
class InsightTileGrid : public QWidget {
public:
    explicit InsightTileGrid(QList<QWidget*> tiles) : m_tiles(std::move(tiles))
    {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Together with hasHeightForWidth() this tells the surrounding layout to ask for a height
        // at its width, which is needed because fewer columns make a taller grid.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        // The grid widget owns the tiles from here on. The layout merely places them, which is
        // what lets arrange() throw a layout away and keep the tiles.
        for (QWidget* tile : m_tiles)
            tile->setParent(this);
        // The real width is not known yet, so it starts with one column, and resizeEvent()
        // corrects that. It also makes sure that m_grid exists before a height is asked for.
        arrange(1);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The layout can only measure the columns it has now. If the asked width would lead to
        // another count, its answer would be for the wrong arrangement, and a const query cannot
        // rearrange the tiles, so the height is estimated instead.
        return m_columns == InsightsSection::columnsFor(width) ? m_grid->totalHeightForWidth(width) : estimate(width);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        const int columns = InsightsSection::columnsFor(width());
        // The layout is replaced only when a breakpoint is crossed: going from 750 to 900 keeps
        // the two columns and just stretches them.
        if (columns != m_columns)
            arrange(columns);
        QWidget::resizeEvent(event);
    }

private:
    // The height at another column count: the tallest tile of each line at its share of the width.
    int estimate(int width) const
    {
        const int columns = InsightsSection::columnsFor(width);
        // The gaps are taken off before dividing: at 1000 wide there are 4 columns with 3 gaps, so
        // (1000 - 30) / 4 gives 242, rounded down. The 10 here and in the total below must match
        // the spacing set in arrange().
        const int tileWidth = (width - 10 * (columns - 1)) / columns;
        int total = 0;
        for (int i = 0; i < m_tiles.size(); i += columns) {
            int line = 0;
            // The last line may be short, so the end is held at the number of tiles: 5 tiles in 2
            // columns make lines of 2, 2 and 1.
            for (int j = i; j < std::min<int>(i + columns, int(m_tiles.size())); ++j)
                line = std::max(line, m_tiles[j]->hasHeightForWidth() ? m_tiles[j]->heightForWidth(tileWidth)
                                                                      : m_tiles[j]->sizeHint().height());
            // A gap is added before each line but the first. Lines of 80, 100 and 60 give 80 + 110
            // + 70 = 260.
            total += line + (i > 0 ? 10 : 0);
        }
        return total;
    }
    void arrange(int columns)
    {
        m_columns = columns;
        // The old layout has to go first, as a QWidget takes only one layout at a time and would
        // not accept the new one. Deleting it leaves the tiles alive, since they are children of
        // this widget. On the first call the pointer is null, which delete allows.
        delete m_grid;
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(10);
        // Equal stretch shares the width evenly. Because the layout is new each time, no stretch
        // is left over from a wider arrangement.
        for (int c = 0; c < columns; ++c)
            m_grid->setColumnStretch(c, 1);
        // Fills line by line in list order: with 4 columns, the tile at index 5 goes to row 1,
        // column 1.
        for (int i = 0; i < m_tiles.size(); ++i)
            m_grid->addWidget(m_tiles[i], i / columns, i % columns);
    }
    QList<QWidget*> m_tiles;
    QGridLayout* m_grid = nullptr;
    int m_columns = 0;
};

}  // namespace

QWidget* InsightsSection::build(bool dense)
{
    const auto items = Dash::maps(payload().if_contains("items"));
    if (items.empty())
        return new DashEmpty(QStringLiteral("No highlights yet."));
    QList<QWidget*> tiles;
    for (const auto& item : items) {
        const QString tone = Dash::text(item.if_contains("tone"));
        // The tone is kept as a function of the tokens rather than a fixed colour, so the fill and
        // the border can work it out from the tokens they are given. Wrapping each lambda in
        // TokenColor gives all branches one type. Unknown and missing tones get the sky blue.
        const TokenColor colour = tone == u"good"    ? TokenColor([](const LumaqTokens& t) { return t.success; })
                                  : tone == u"warn"  ? TokenColor([](const LumaqTokens& t) { return t.warning; })
                                  : tone == u"money" ? TokenColor([](const LumaqTokens& t) { return t.accent; })
                                                     : TokenColor([](const LumaqTokens&) { return kSky; });
        // The tile's own spacing, 11 all round when dense, not a card's clamped one.
        const int pad = dense ? 11 : 14;
        auto* tile = new DashCard(nullptr, QMargins(pad, pad, pad, pad));
        tile->setDensePadding(QMargins(11, 11, 11, 11));
        tile->setObjectName(QStringLiteral("insight-tile"));
        // The function is captured by value, because the tile's colour callbacks outlive this pass
        // of the loop.
        tile->setFillColor([colour](const LumaqTokens& t) { return overSurface(t, colour(t), 0.12); });
        tile->setBorderColor([colour](const LumaqTokens& t) { return withAlpha(colour(t), 0.30); });
        auto* line = new QHBoxLayout;
        line->setSpacing(dense ? 9 : 12);
        // The icon is drawn as text straight from the payload and not looked up among the app's
        // own icons. Without one, the texts start at the tile's left edge.
        if (const QString icon = Dash::text(item.if_contains("icon")); !icon.isEmpty())
            line->addWidget(new ToneLabel(icon, &LumaqTokens::text, dense ? 22 : 28), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        const QString title = Dash::text(item.if_contains("title"));
        tile->setAccessibleName(title);
        auto* heading = new ElidedLabel(title, dense ? 2 : 0, &LumaqTokens::text, dense ? 13.5 : 14.5, QFont::Bold);
        heading->setLineHeight(1.3);
        texts->addWidget(heading);
        if (const QString body = Dash::text(item.if_contains("body")); !body.isEmpty()) {
            auto* text = new ElidedLabel(body, dense ? 2 : 0, &LumaqTokens::mutedText, dense ? 12.5 : 13);
            text->setLineHeight(1.35);
            texts->addWidget(text);
        }
        // Tiles on the same line can be given the height of the tallest; the stretch takes up the
        // extra room, so the heading and body stay at the top.
        texts->addStretch(1);
        line->addLayout(texts, 1);
        tile->body()->addLayout(line);
        tiles << tile;
    }
    // The tiles have no parent until this point; the grid's constructor adopts them.
    return new InsightTileGrid(tiles);
}
