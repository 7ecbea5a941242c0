#include "screens/network/campaign_editor.h"

#include "api/api_path.h"
#include "api/json_read.h"
#include "api/lumaq_api.h"
#include "screens/network/network_context.h"
#include "state/app_state.h"
#include "widgets/common/controls.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/labels.h"
#include "widgets/common/text_helpers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <boost/json/serialize.hpp>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const ChoiceButton::Options& modeOptions()
{
    static const ChoiceButton::Options options{
        {QStringLiteral("copilot"), QString::fromUtf8("Copilot \u2014 each waits for my OK")},
        {QStringLiteral("auto"), QString::fromUtf8("Auto \u2014 within daily caps (linked LinkedIn)")},
        {QStringLiteral("manual"), QString::fromUtf8("Manual \u2014 I send each on LinkedIn")},
    };
    return options;
}

// One key per campaign as typed: pressing "Create" again on the same fields finds the campaign a
// lost reply (or a failed people request) already made, while changed fields are a new campaign,
// so that what the user typed when "Create" succeeds is what is stored.
class CreateKey {
public:
    QByteArray forBody(const boost::json::object& body)
    {
        std::string sent = boost::json::serialize(body);
        if (m_key.isEmpty() || sent != m_body) {
            m_key = LumaqApi::newIdempotencyKey();
            m_body = std::move(sent);
        }
        return m_key;
    }

private:
    std::string m_body;
    QByteArray m_key;
};

// Makes the campaign (again under the same key when asked again) and adds its people.
QCoro::Task<> create(LumaqApi* api, QByteArray key, boost::json::object body, QString who)
{
    try {
        const QString path = QStringLiteral("/api/network/campaigns");
        auto made = api->postOnce(path, body, key);
        const auto reply = co_await std::move(made);
        const QString id = reply && reply->is_object() ? JsonRead::text(reply->get_object(), "id") : QString();
        if (!who.isEmpty()) {
            const QString people =
                QStringLiteral("/api/network/campaigns/") + pathSegment(id) + QStringLiteral("/people");
            const boost::json::object question{{"question", JsonRead::toJsonString(who)}};
            auto add = api->post(people, question);
            co_await std::move(add);
        }
    } catch (...) {
        // The dialog's error line shows the network page's text of the failure.
        throw std::runtime_error(networkErrorText(failureText(std::current_exception())).toStdString());
    }
}

// The steps' scroll area asks for the steps' whole height (up to its maximum), as they are now:
// QScrollArea keeps the hint its widget had when set, so a follow-up added later, or a title
// wrapped to the dialog's width, was left out and the last row showed only as a sliver of text
// at the bottom edge, just above the error line.
class StepsScrollArea : public QScrollArea {
public:
    explicit StepsScrollArea(CampaignStepsEditor* steps)
    {
        setWidget(steps);
        setWidgetResizable(true);
        steps->installEventFilter(this);
    }

    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        const QSize steps = widget()->sizeHint();
        return {steps.width() + frame, qMin(steps.height() + frame, maximumHeight())};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

CampaignStepsEditor::CampaignStepsEditor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("campaignSteps"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Never squeezed below what the steps need (their fields would shrink): past the scroll
    // area's height the steps scroll.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    auto* title =
        new ToneLabel(QString::fromUtf8("STEPS \u2014 briefs, not templates: each message is written for its reader"),
                      &LumaqTokens::mutedText, 11.5, QFont::Bold);
    title->setWordWrap(true);
    column->addWidget(title);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addLayout(m_rowsLayout);

    m_add = toneButton(QStringLiteral("Add a follow-up"), ButtonTone::Text);
    m_add->setObjectName(QStringLiteral("addFollowUp"));
    setButtonGlyph(m_add, Icon::Add, 16);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (stepCount() < kMaxSteps)
            addRow(QStringLiteral("3"));
        m_add->setVisible(stepCount() < kMaxSteps);
    });
    column->addSpacing(6);
    column->addWidget(m_add, 0, Qt::AlignLeft);

    column->addSpacing(14);
    auto* modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->addWidget(
        new ToneLabel(QStringLiteral("How messages go out"), &LumaqTokens::mutedText, 12.5, QFont::Medium));
    modeRow->addStretch(1);
    m_modeChoice = new ChoiceButton(modeOptions());
    m_modeChoice->setObjectName(QStringLiteral("campaignMode"));
    m_modeChoice->setAccessibleName(QStringLiteral("How messages go out"));
    m_modeChoice->setValue(m_mode);
    // Among the editor's fields the choice is a field: their height, not a button's.
    m_modeChoice->setFixedHeight(fieldHeight(m_modeChoice));
    connect(m_modeChoice, &ChoiceButton::requested, this, [this](const QString& value) {
        m_mode = value.isEmpty() ? QStringLiteral("copilot") : value;
        m_modeChoice->setValue(m_mode);
    });
    modeRow->addWidget(m_modeChoice);
    column->addLayout(modeRow);
    // The scroll area is at least as tall as a few steps: room left over goes below them.
    column->addStretch(1);

    addRow(QStringLiteral("0"));
}

void CampaignStepsEditor::addRow(const QString& days)
{
    const int index = stepCount();
    const bool first = index == 0;
    const QString briefLabel =
        first ? QString::fromUtf8("First message does\u2026")
              : QStringLiteral("Follow-up ") + QString::number(index) + QString::fromUtf8(" does\u2026");
    const QString daysLabel = first ? QStringLiteral("Day") : QStringLiteral("Wait days");

    auto* row = new QWidget;
    auto* grid = new QHBoxLayout(row);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setSpacing(10);
    auto* briefColumn = new QVBoxLayout;
    briefColumn->setSpacing(4);
    briefColumn->addWidget(new ToneLabel(briefLabel, &LumaqTokens::mutedText, 12.5, QFont::Medium));
    auto* brief = new QPlainTextEdit;
    brief->setObjectName(QStringLiteral("stepBrief") + QString::number(index));
    brief->setAccessibleName(briefLabel);
    brief->setTabChangesFocus(true);
    growAsField(brief, 2);  // beside the days field: one height
    briefColumn->addWidget(brief);
    briefColumn->addStretch(1);
    grid->addLayout(briefColumn, 1);

    auto* daysColumn = new QVBoxLayout;
    daysColumn->setSpacing(4);
    daysColumn->addWidget(new ToneLabel(daysLabel, &LumaqTokens::mutedText, 12.5, QFont::Medium));
    auto* daysEdit = new QLineEdit(days);
    daysEdit->setObjectName(QStringLiteral("stepDays") + QString::number(index));
    daysEdit->setAccessibleName(first ? daysLabel
                                      : daysLabel + QStringLiteral(" before follow-up ") + QString::number(index));
    daysEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    daysEdit->setFixedWidth(72);
    daysColumn->addWidget(daysEdit);
    daysColumn->addStretch(1);
    grid->addLayout(daysColumn);

    m_rowsLayout->addWidget(row);
    m_rows.push_back({brief, daysEdit});
}

std::vector<CampaignText::StepInput> CampaignStepsEditor::steps() const
{
    std::vector<CampaignText::StepInput> out;
    for (const Row& row : m_rows)
        out.push_back({row.brief->toPlainText(), row.days->text()});
    return out;
}

QCoro::Task<std::optional<bool>> showCampaignEditor(AppState& state, QWidget* over)
{
    auto* form =
        FormDialog::open(over, QStringLiteral("New campaign"),
                         {{.key = QStringLiteral("name"),
                           .label = QStringLiteral("Name"),
                           // The back end says what a campaign lacks (a name, a step): the
                           // editor sends what is typed and shows its refusal on the error line.
                           .placeholder = QStringLiteral("Reconnect with fintech founders")},
                          {.key = QStringLiteral("goal"),
                           .label = QStringLiteral("Goal"),
                           .placeholder = QStringLiteral("What you want from these people, in your words"),
                           .lines = 3,
                           .grow = true},
                          {.key = QStringLiteral("who"),
                           .label = QStringLiteral("Who (ask in plain words)"),
                           .placeholder = QStringLiteral("founders and VPs in fintech I talked to last year")}},
                         QStringLiteral("Create"));
    if (!form)
        co_return std::nullopt;
    form->setObjectName(QStringLiteral("campaignEditor"));
    form->setContentWidth(520);
    // Up to five steps may not fit a small window: they scroll inside the dialog.
    auto* steps = new CampaignStepsEditor;
    auto* scroll = new StepsScrollArea(steps);
    scroll->setObjectName(QStringLiteral("campaignStepsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(320);
    // In a short window the steps give up room and scroll (the title and a step still show),
    // so the dialog is never squeezed below what its other rows need.
    scroll->setMinimumHeight(150);
    form->addContent(scroll);

    auto key = std::make_shared<CreateKey>();
    LumaqApi* api = &state.api();
    const QPointer<CampaignStepsEditor> stepsAlive(steps);
    form->setSubmit([api, key, stepsAlive](FormDialog::Values v) -> QCoro::Task<> {
        if (!stepsAlive)
            co_return;
        auto body = CampaignText::createBody(v.value(QStringLiteral("name")), v.value(QStringLiteral("goal")),
                                             stepsAlive->mode(), stepsAlive->steps());
        const QByteArray sentUnder = key->forBody(body);
        auto creating = create(api, sentUnder, std::move(body), v.value(QStringLiteral("who")).trimmed());
        co_await std::move(creating);
    });
    auto cancelled = std::make_shared<bool>(false);
    QObject::connect(form->cancelButton(), &QPushButton::clicked, [cancelled] { *cancelled = true; });
    auto closing = form->result();
    const auto result = co_await std::move(closing);
    if (result)
        co_return true;
    if (*cancelled)
        co_return false;
    co_return std::nullopt;
}
