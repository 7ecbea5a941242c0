/*
 * Shows past command runs as cards and sends new commands to the back end. The constructor builds
 * the widgets and starts load(), which fills m_receipts; run() later appends one receipt for each
 * call that succeeds. Both then call showList(), which picks the page from m_receipts alone. The
 * list builds its rows on demand through makeReceipt(), which reads m_receipts by index, so the
 * vector has to be changed before the list gets its new count. Both coroutines test an Alive after
 * a wait, because the tab may be gone by then.
 */
#include "screens/computer/terminal_tab.h"

#include "screens/computer/computer_text.h"
#include "screens/work/work_text.h"

#include "api/async.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/icons.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// QFont takes its pixel size as a whole number, so the fraction is cut off: 12.5, as the output
// labels pass, gives 12. The style hint and the fixed pitch steer the matching towards another
// fixed-width face when the named family is not installed.
QFont mono(qreal pixelSize = 13)
{
    QFont font(monospaceFamily());
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(int(pixelSize));
    return font;
}

// Selectable plain text in the monospace family.
ToneLabel* monoText(const QString& text, ColorRole role, qreal pixelSize = 13)
{
    auto* label = new ToneLabel(text, role, pixelSize);
    label->setFont(mono(pixelSize));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

}  // namespace

TerminalTab::TerminalTab(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("terminalTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_strip = new Band(&LumaqTokens::secondSurface);
    m_strip->setObjectName(QStringLiteral("computerSummary"));
    auto* stripRow = new QHBoxLayout(m_strip);
    stripRow->setContentsMargins(16, 8, 16, 8);
    m_summary = new ToneLabel({}, &LumaqTokens::subtleText, 12);
    m_summary->setWordWrap(true);
    stripRow->addWidget(m_summary);
    m_strip->hide();
    column->addWidget(m_strip);

    auto* area = new QWidget;
    m_states = new QStackedLayout(area);
    m_spinner = new Spinner(28, [] { return tokens().accent; });
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The first page added to an empty QStackedLayout becomes the current one, so the spinner
    // shows from the start without a call to showList().
    m_states->addWidget(spinnerBox);
    m_empty = new ToneLabel(QStringLiteral("Nothing has run yet. The agent uses this computer for sums, files and "
                                           "scripts; you can run commands below."),
                            &LumaqTokens::subtleText, 14);
    m_empty->setObjectName(QStringLiteral("terminalEmpty"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(24, 24, 24, 24);
    m_states->addWidget(m_empty);
    m_list = new LazyRows(0, [this](int index, QWidget* parent) { return makeReceipt(index, parent); });
    m_list->setObjectName(QStringLiteral("receipts"));
    // A screen reader hears the receipts as a list, one item per run.
    m_list->setListName(QStringLiteral("Commands run"));
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_states->addWidget(m_list);
    column->addWidget(area, 1);

    column->addWidget(new Divider);
    auto* prompt = new QHBoxLayout;
    prompt->setContentsMargins(16, 10, 16, 12);
    prompt->setSpacing(8);
    auto* dollar = new ToneLabel(QStringLiteral("$"), &LumaqTokens::subtleText, 14);
    dollar->setFont(mono(14));
    prompt->addWidget(dollar);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("commandField"));
    m_field->setAccessibleName(QStringLiteral("Command"));
    m_field->setPlaceholderText(QStringLiteral("python3 script.py \u00b7 ls \u00b7 cat data.csv | head"));
    m_field->setFont(mono(14));
    connect(m_field, &QLineEdit::returnPressed, this, [this] { detach(run(), "terminal run"); });
    prompt->addWidget(m_field, 1);
    m_run = toneButton(QStringLiteral("Run"), ButtonTone::Primary, QStringLiteral("Run"));
    m_run->setObjectName(QStringLiteral("runCommand"));
    m_run->setIcon(Icons::icon(Icon::Play, QColor(Qt::white), 16));
    connect(m_run, &QPushButton::clicked, this, [this] { detach(run(), "terminal run"); });
    prompt->addWidget(m_run);
    column->addLayout(prompt);

    detach(load(), "terminal load");
}

// Both requests share one try block, so a failure of either shows neither: receipts that had
// already arrived are dropped along with the record. A computer reply that is not an object only
// hides the strip and leaves the receipts alone.
QCoro::Task<> TerminalTab::load()
{
    const Alive alive(this);
    std::vector<boost::json::object> receipts;
    std::optional<boost::json::object> computer;
    bool ok = true;
    try {
        // One after the other: the receipts, then the record of the computer.
        auto history = m_state.api().get(QStringLiteral("/api/computer/commands"),
                                         LumaqApi::Query{{QStringLiteral("limit"), QStringLiteral("100")}});
        const auto listed = co_await std::move(history);
        if (!alive)
            co_return;
        auto record = m_state.api().get(QStringLiteral("/api/computer"));
        const auto reply = co_await std::move(record);
        if (!alive)
            co_return;
        receipts = ComputerText::objects(listed ? &*listed : nullptr);
        std::reverse(receipts.begin(), receipts.end());  // the oldest at the top, next to nothing
        if (reply && reply->is_object())
            computer = reply->get_object();
    } catch (...) {
        ok = false;
    }
    if (!alive)
        co_return;
    if (!ok) {
        receipts.clear();
        computer.reset();
    }
    m_strip->setVisible(bool(computer));
    if (computer)
        m_summary->setText(ComputerText::summary(*computer));
    // Set even after a failure, to an empty vector: from here on showList() no longer picks the
    // spinner.
    m_receipts = std::move(receipts);
    showList();
    m_list->verticalScrollBar()->setValue(0);
    emit loaded();
}

// Unset and empty differ here: unset means that there is no answer yet and shows the spinner,
// empty means that there is nothing to list and shows the text.
void TerminalTab::showList()
{
    if (!m_receipts) {
        m_states->setCurrentWidget(m_spinner->parentWidget());
        return;
    }
    if (m_receipts->empty()) {
        m_states->setCurrentWidget(m_empty);
        return;
    }
    m_list->setCount(int(m_receipts->size()));
    m_states->setCurrentWidget(m_list);
}

// Locks the field along with the button, so the user cannot type between the sending of a command
// and the clear() that follows a success.
void TerminalTab::setBusy(bool busy)
{
    m_busy = busy;
    m_field->setEnabled(!busy);
    m_run->setEnabled(!busy);
    m_run->setText(busy ? QStringLiteral("Running\u2026") : QStringLiteral("Run"));
}

// The receipt stays unset only when the call throws, and that alone decides between the two
// endings. A reply that is not an object still counts as a run: it becomes an empty object, gets
// its own row and clears the field. Both endings release the busy state and emit ran(); if the tab
// has gone meanwhile, neither happens.
QCoro::Task<> TerminalTab::run()
{
    const QString command = m_field->text().trimmed();
    if (command.isEmpty() || m_busy)
        co_return;
    const Alive alive(this);
    setBusy(true);
    std::optional<boost::json::object> receipt;
    QString failure;
    try {
        auto call = m_state.api().post(
            QStringLiteral("/api/computer/run"),
            boost::json::value(boost::json::object{{"command", command.toStdString()}, {"timeout_s", 60}}));
        const auto reply = co_await std::move(call);
        receipt = reply && reply->is_object() ? reply->get_object() : boost::json::object{};
    } catch (...) {
        // The text is taken inside the handler, since std::current_exception() gives null once the
        // handler is left.
        failure = failureText(std::current_exception());
    }
    if (!alive)
        co_return;
    if (receipt) {
        m_field->clear();
        // A run can finish before the first load has answered, when there is no vector to append
        // to.
        if (!m_receipts)
            m_receipts.emplace();
        m_receipts->push_back(std::move(*receipt));
        showList();
        // Once the new row is laid out, the list stands at its end.
        const QPointer<LazyRows> list(m_list);
        // The row number is read when the timer fires, not now: with 5 receipts it is row 4. A
        // list that is not visible at that moment is not scrolled.
        QTimer::singleShot(0, m_list, [list] {
            if (list && list->isVisible())
                list->scrollToRow(list->count() - 1);
        });
    } else {
        plainMessage(this, failure, 4000);
    }
    setBusy(false);
    // Comes after setBusy(false), since a disabled widget does not accept the keyboard focus.
    m_field->setFocus(Qt::OtherFocusReason);
    emit ran();
}

// Called by the list when it needs a row, so the index has to lie within m_receipts; at() throws
// std::out_of_range otherwise. The labels take their texts once, and a row already built does not
// follow later changes to its receipt.
QWidget* TerminalTab::makeReceipt(int index, QWidget* parent) const
{
    const boost::json::object& receipt = m_receipts->at(size_t(index));
    // The gap under each receipt belongs to its row, so the rows sit one under the other.
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("receipt"));
    ScreenReader::setRole(row, QAccessible::ListItem);
    row->setAccessibleName(WorkText::textOf(receipt, "command") + QStringLiteral(", ") +
                           ComputerText::statusLine(receipt));
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(16, index == 0 ? 12 : 0, 16, 8);
    auto* card = new CardFrame;
    outer->addWidget(card);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    const bool byUser = WorkText::textOf(receipt, "source") == QStringLiteral("user");
    head->addWidget(new IconView(byUser ? Icon::Person : Icon::Sparkle, 16, &LumaqTokens::subtleText), 0, Qt::AlignTop);
    auto* line = monoText(QStringLiteral("$ ") + WorkText::textOf(receipt, "command"), &LumaqTokens::text);
    line->setObjectName(QStringLiteral("receiptCommand"));
    head->addWidget(line, 1);
    auto* status = new ToneLabel(ComputerText::statusLine(receipt),
                                 ComputerText::failed(receipt) ? &LumaqTokens::danger : &LumaqTokens::subtleText, 12);
    status->setObjectName(QStringLiteral("receiptStatus"));
    head->addWidget(status, 0, Qt::AlignTop);
    card->body()->addLayout(head);

    const QString out = ComputerText::shownOutput(receipt, "stdout");
    // Trimming serves the test alone: output of nothing but blanks and line breaks gets no label,
    // while other output is passed on untrimmed, so its indentation stays.
    if (!out.trimmed().isEmpty()) {
        auto* label = monoText(out, &LumaqTokens::mutedText, 12.5);
        label->setObjectName(QStringLiteral("receiptStdout"));
        card->body()->addWidget(label);
    }
    const QString err = ComputerText::shownOutput(receipt, "stderr");
    // Standard error takes the danger colour even when the run did not fail; the status above has
    // its own test for that.
    if (!err.trimmed().isEmpty()) {
        auto* label = monoText(err, &LumaqTokens::danger, 12.5);
        label->setObjectName(QStringLiteral("receiptStderr"));
        card->body()->addWidget(label);
    }
    return row;
}
