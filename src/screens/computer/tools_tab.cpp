/*
 * Lists the saved tools as cards, each with buttons to run the tool, read its script or delete it.
 * load() fetches the tools into m_tools and showTools() builds the rows anew from them. The
 * constructor starts the first load, and a successful run or deletion starts another, so the list
 * changes through a fresh answer and is not patched in place. Each button hands its coroutine a
 * copy of the tool, which lets an action go on while a reload replaces m_tools and the rows.
 */
#include "screens/computer/tools_tab.h"

#include "screens/computer/computer_text.h"
#include "screens/work/work_text.h"

#include "api/api_path.h"
#include "api/async.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/text_helpers.h"
#include "widgets/common/text_view_dialog.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The name becomes one path segment and the suffix follows as it stands: report with /run gives
// /api/computer/tools/report/run. Callers have to handle the exception; show() and remove() do so
// in the try block around their request, run() before it opens its dialog.
QString toolPath(const boost::json::object& tool, const QString& suffix = {})
{
    // Throws InvalidPathId for a name that cannot be one path segment.
    return QStringLiteral("/api/computer/tools/") + pathSegment(WorkText::textOf(tool, "name")) + suffix;
}

}  // namespace

ToolsTab::ToolsTab(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("toolsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new ListStateView(QStringLiteral("No saved tools yet. When the agent writes a script worth keeping (a "
                                              "monthly report, a converter, a checker) it saves it here and reuses "
                                              "it by name."));
    m_list->setDividers(false);
    column->addWidget(m_list);
    m_list->showLoading();
    detach(load(), "tools load");
}

// The reply is nested. An empty outer value ends this load with the list untouched and no loaded()
// signal; an empty inner one is handed to ComputerText::objects() as a null pointer.
QCoro::Task<> ToolsTab::load()
{
    const Alive alive(this);
    std::vector<boost::json::object> tools;
    try {
        auto call = m_state.api().get(QStringLiteral("/api/computer/tools"));
        auto latest = m_load.run(this, std::move(call));
        const auto reply = co_await std::move(latest);
        if (!reply)
            co_return;
        tools = ComputerText::objects(*reply ? &**reply : nullptr);
    } catch (...) {
        if (!alive)
            co_return;
        // A failed load shows the empty text.
    }
    m_tools = std::move(tools);
    showTools();
    emit loaded();
}

// Needs m_tools to be set, as load() does just before the call. The rows are made without a parent
// and handed to the list in one go, even when there are none.
void ToolsTab::showTools()
{
    std::vector<QWidget*> rows;
    for (const boost::json::object& tool : *m_tools) {
        const QString name = WorkText::textOf(tool, "name");
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("toolRow"));
        auto* outer = new QVBoxLayout(box);
        outer->setContentsMargins(16, rows.empty() ? 12 : 0, 16, 8);
        auto* card = new CardFrame;
        outer->addWidget(card);
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(new IconView(Icon::Wrench, 20, &LumaqTokens::accent), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ToneLabel(name, &LumaqTokens::text, 14, QFont::DemiBold);
        QFont titleFont(monospaceFamily());
        titleFont.setStyleHint(QFont::TypeWriter);
        titleFont.setPixelSize(14);
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        title->setObjectName(QStringLiteral("toolName"));
        texts->addWidget(title);
        auto* description = new ElidedLabel(WorkText::textOf(tool, "description"), 1, &LumaqTokens::subtleText, 12);
        description->setObjectName(QStringLiteral("toolDescription"));
        texts->addWidget(description);
        auto* usage = new ToneLabel(ComputerText::toolUsage(tool), &LumaqTokens::subtleText, 12);
        usage->setObjectName(QStringLiteral("toolUsage"));
        usage->setWordWrap(true);
        texts->addWidget(usage);
        line->addLayout(texts, 1);
        auto* runButton = new IconButton(Icon::Play, QStringLiteral("Run ") + name, &LumaqTokens::mutedText);
        setPlainToolTip(runButton, QStringLiteral("Run"));
        // Captured by value, since the loop variable refers into m_tools and a reference to it
        // would dangle once the next load replaces the vector.
        connect(runButton, &QToolButton::clicked, this, [this, tool] { detach(run(tool), "tool run"); });
        line->addWidget(runButton, 0, Qt::AlignVCenter);
        auto* scriptButton = new IconButton(Icon::Code, QStringLiteral("Script of ") + name, &LumaqTokens::mutedText);
        setPlainToolTip(scriptButton, QStringLiteral("Script"));
        connect(scriptButton, &QToolButton::clicked, this, [this, tool] { detach(show(tool), "tool script"); });
        line->addWidget(scriptButton, 0, Qt::AlignVCenter);
        auto* deleteButton = new IconButton(Icon::Trash, QStringLiteral("Delete ") + name, &LumaqTokens::danger);
        setPlainToolTip(deleteButton, QStringLiteral("Delete"));
        connect(deleteButton, &QToolButton::clicked, this, [this, tool] { detach(remove(tool), "tool delete"); });
        line->addWidget(deleteButton, 0, Qt::AlignVCenter);
        card->body()->addLayout(line);
        rows.push_back(box);
    }
    m_list->setRows(std::move(rows));
}

// The tool comes by value so that it lives in the coroutine's own frame; the title still needs it
// after the wait. A reply that is not an object leaves the script empty, and the dialog still
// opens.
QCoro::Task<> ToolsTab::show(boost::json::object tool)
{
    const Alive alive(this);
    boost::json::object script;
    try {
        auto call = m_state.api().get(toolPath(tool));
        const auto reply = co_await std::move(call);
        if (reply && reply->is_object())
            script = reply->get_object();
    } catch (...) {
        co_return;  // no dialog for a script that did not load
    }
    if (!alive)
        co_return;
    auto dialog = textViewDialog(
        this, {.title = WorkText::textOf(tool, "name") + QStringLiteral(" \u00b7 ") + WorkText::textOf(script, "entry"),
               .text = WorkText::textOf(script, "script"),
               .width = 640});
    co_await std::move(dialog);
}

// Asks for the arguments, posts them, shows the output and then reloads the list. A form that
// returns no values and a failed call both end with runEnded(); a run that succeeds goes on to
// load() instead.
QCoro::Task<> ToolsTab::run(boost::json::object tool)
{
    const Alive alive(this);
    const QString name = WorkText::textOf(tool, "name");
    QString path;
    try {
        // Built before the dialog opens, so that nobody fills in arguments for a tool that has no
        // valid path.
        path = toolPath(tool, QStringLiteral("/run"));
    } catch (const InvalidPathId&) {
        co_return;  // a tool without a usable name cannot be run
    }
    const boost::json::object args = ComputerText::toolArgs(tool);
    FormField field{.key = QStringLiteral("args"),
                    .label = QStringLiteral("Arguments (JSON)"),
                    .text = ComputerText::argsSkeleton(args),
                    .lines = 8,
                    .grow = true,
                    .monospace = true};
    // Text that is not JSON is caught here: the dialog stays open with it and says why.
    field.validate = [](const QString& text) -> std::optional<QString> {
        QString error;
        if (ComputerText::parseArgs(text, &error))
            return std::nullopt;
        return error;
    };
    auto* form = FormDialog::open(this, QStringLiteral("Run ") + name, {field}, QStringLiteral("Run"));
    if (!form)
        co_return;
    m_dialog = form;
    form->setContentWidth(480);
    if (!args.empty())
        form->setMessage(ComputerText::argLines(args).join(QLatin1Char('\n')));
    auto outcome = form->result();
    const auto values = co_await std::move(outcome);
    if (!alive)
        co_return;
    if (!values) {
        emit runEnded();
        co_return;
    }
    // Parsed with the same function that validate uses on the field, which is why the value is
    // read below without a test. The key has to match the one given to the field above.
    const auto value = ComputerText::parseArgs(values->value(QStringLiteral("args")));
    boost::json::object result;
    try {
        auto call = m_state.api().post(path, boost::json::value(boost::json::object{{"args", *value}}));
        const auto reply = co_await std::move(call);
        if (reply && reply->is_object())
            result = reply->get_object();
    } catch (...) {
        // The tab may have gone while the call was out, and both the message and the signal need
        // it.
        if (alive) {
            plainMessage(this, failureText(std::current_exception()), 4000);
            emit runEnded();
        }
        co_return;
    }
    if (!alive)
        co_return;
    auto output = textViewDialog(
        this,
        {.title = ComputerText::outputTitle(name, result), .text = ComputerText::outputText(result), .width = 520});
    // The reload starts only when this dialog's task has finished; until then the rows stay as
    // they were.
    co_await std::move(output);
    if (!alive)
        co_return;
    // The use count and the last run have changed.
    auto reload = load();
    co_await std::move(reload);
}

// The row is not taken out here; it goes when the reload brings a list without the tool. A name
// that toolPath() rejects ends in the same handler as a failed call, with nothing sent.
QCoro::Task<> ToolsTab::remove(boost::json::object tool)
{
    const Alive alive(this);
    try {
        auto call = m_state.api().del(toolPath(tool));
        co_await std::move(call);
    } catch (...) {
        co_return;  // not reported; the list keeps the tool
    }
    if (!alive)
        co_return;
    auto reload = load();
    co_await std::move(reload);
}
