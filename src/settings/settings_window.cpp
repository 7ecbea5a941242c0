#include "settings/settings_window.h"

#include "api/async.h"
#include "settings/settings_sections.h"
#include "state/app_state.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/theme.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// Fills `pane` with `colour`; in the dialog, the corners on the dialog's `side` are the card's
// rounded ones (a square fill there would stand out over the scrim).
void fillPane(QWidget* pane, const QColor& colour, std::optional<Qt::Edge> side)
{
    QPainter p(pane);
    if (!side) {
        p.fillRect(pane->rect(), colour);
        return;
    }
    const int r = ThemeMetrics::dialogRadius;
    // A rounded rectangle reaching past the inner edge keeps the inner corners square.
    const QRectF shape =
        QRectF(pane->rect()).adjusted(*side == Qt::LeftEdge ? 0 : -r, 0, *side == Qt::LeftEdge ? r : 0, 0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(pane->rect());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(shape, r, r);
}

// The navigation pane's background: the side-panel colour, with a line along its right edge
// when it stands beside the sections (in the dialog, whose left corners it rounds).
class NavigationPane : public QWidget {
public:
    explicit NavigationPane(bool edge) : m_edge(edge)
    {
        setObjectName(QStringLiteral("settingsNavigation"));
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        fillPane(this, tokens().sidePanel, m_edge ? std::optional(Qt::LeftEdge) : std::nullopt);
        if (m_edge)
            QPainter(this).fillRect(QRect(width() - 1, 0, 1, height()), tokens().border);
    }

private:
    bool m_edge;
};

// The section pane's background; in the dialog it rounds the dialog's right corners.
class SurfacePane : public QWidget {
public:
    explicit SurfacePane(bool inDialog) : m_inDialog(inDialog)
    {
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        fillPane(this, tokens().surface, m_inDialog ? std::optional(Qt::RightEdge) : std::nullopt);
    }

private:
    bool m_inDialog;
};

// Text typed into the sections and not saved yet, kept for the session: closing the settings or
// showing another section keeps it, and the section shows it again, still unsaved, when it is
// shown next. Another session (a sign-out, another account) never sees it.
class SectionDrafts : public QObject {
public:
    static SectionDrafts& of(AppState& state)
    {
        static const QString name = QStringLiteral("settingsSectionDrafts");
        if (auto* kept = state.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            return *static_cast<SectionDrafts*>(kept);
        auto* drafts = new SectionDrafts(state);
        drafts->setObjectName(name);
        return *drafts;
    }

    void keep(quint64 session, const QString& section, QList<TypedText::Draft> drafts)
    {
        forgetOtherSessions(session);
        if (drafts.isEmpty())
            m_drafts.remove(section);
        else
            m_drafts.insert(section, std::move(drafts));
    }

    QList<TypedText::Draft> take(quint64 session, const QString& section)
    {
        forgetOtherSessions(session);
        return m_drafts.take(section);
    }

private:
    explicit SectionDrafts(AppState& state) : QObject(&state)
    {
        connect(&state, &AppState::sessionChanged, this,
                [this, &state] { forgetOtherSessions(state.sessionGeneration()); });
    }

    void forgetOtherSessions(quint64 session)
    {
        if (session == m_session)
            return;
        m_session = session;
        m_drafts.clear();
    }

    quint64 m_session = 0;
    QHash<QString, QList<TypedText::Draft>> m_drafts;
};

QScrollArea* scrollArea()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QString());
    scroll->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

SettingsWindow::SettingsWindow(AppState& state, const QString& section, bool compact, QWidget* parent)
    : Page(parent), m_state(state), m_alive(&state), m_session(state.sessionGeneration()), m_compact(compact),
      m_sectionId(section), m_showList(compact)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setAccessibleName(QStringLiteral("Settings"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navigation = buildNavigation();
    m_sectionPane = buildSectionPane();
    if (m_compact) {
        m_compactStack = new QStackedWidget;
        m_compactStack->addWidget(m_navigation);
        m_compactStack->addWidget(m_sectionPane);
        layout->addWidget(m_compactStack);
    } else {
        m_navigation->setFixedWidth(260);
        layout->addWidget(m_navigation);
        layout->addWidget(m_sectionPane, 1);
    }
    // The window never waits for these: the sections show what the state holds meanwhile and
    // follow it when the replies arrive.
    if (m_state.settings.empty())
        detach(m_state.loadPrefs(), "loading the settings");
    detach(m_state.loadMe(), "loading the account");
    showSection();
    showList(m_showList);
    refreshSelection();
}

SettingsWindow::~SettingsWindow()
{
    // However the settings close (Close, Escape with nothing typed, the window going), what was
    // typed in the section shown stays for the next time it is shown.
    keepTypedText();
}

void SettingsWindow::keepTypedText()
{
    if (!m_alive || !m_view)
        return;
    SectionDrafts::of(m_state).keep(m_session, m_viewSection, TypedText::draftsWithin(m_view));
}

void SettingsWindow::sayTypedTextKept()
{
    if (!m_view || !TypedText::heldWithin(m_view))
        return;
    toast(this, QStringLiteral("Your typed text in ") + SettingsSections::byId(m_viewSection).title +
                    QStringLiteral(" is kept but not saved."));
}

QWidget* SettingsWindow::buildNavigation()
{
    auto* pane = new NavigationPane(!m_compact);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    auto* close = new IconButton(Icon::Close, QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("settingsClose"));
    connect(close, &QToolButton::clicked, this, [this] {
        sayTypedTextKept();
        back();
    });
    top->addWidget(close);
    top->addStretch(1);
    column->addLayout(top);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("settingsSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search settings"));
    m_search->setAccessibleName(QStringLiteral("Search settings"));
    TypedText::filtersAsTyped(m_search);
    m_search->setClearButtonEnabled(true);
    auto* glass = m_search->addAction(Icons::icon(Icon::Search, tokens().subtleText, 16), QLineEdit::LeadingPosition);
    // The glyph is a button of the field's own: screen readers read it by this name.
    glass->setText(QStringLiteral("Search"));
    // The clear button Qt adds has no text of its own either.
    for (QToolButton* button : m_search->findChildren<QToolButton*>())
        if (button->defaultAction() != glass)
            button->setAccessibleName(QStringLiteral("Clear search"));
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, glass,
                [glass] { glass->setIcon(Icons::icon(Icon::Search, tokens().subtleText, 16)); });
    connect(m_search, &QLineEdit::textChanged, this, &SettingsWindow::applySearch);
    column->addWidget(m_search);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    rows->setAlignment(Qt::AlignTop);
    for (const SettingsSectionDef& def : SettingsSections::all()) {
        auto* row = new ClickableRow(def.title);
        row->setObjectName(QStringLiteral("settingsNav_") + def.id);
        row->setAccessibleName(def.title);
        row->setGlyph(def.icon, &LumaqTokens::text, 20);
        row->setPadding(12, 9, 12, 9);
        row->titleLabel()->setFont(Tone::font(15));
        const QString id = def.id;
        row->setAction([this, id] { openSection(id); });
        m_rows.insert(def.id, row);
        rows->addWidget(row);
    }
    m_nothing = new ToneLabel({}, &LumaqTokens::subtleText, 14);
    m_nothing->setObjectName(QStringLiteral("settingsNothing"));
    m_nothing->setWordWrap(true);
    m_nothing->setContentsMargins(12, 8, 12, 8);
    m_nothing->hide();
    rows->addWidget(m_nothing);
    auto* scroll = scrollArea();
    scroll->setWidget(list);
    // The list stands on the pane's colour: setWidget turned its own filling on.
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return pane;
}

QWidget* SettingsWindow::buildSectionPane()
{
    auto* pane = new SurfacePane(!m_compact);
    pane->setObjectName(QStringLiteral("settingsSectionPane"));
    auto* column = new QVBoxLayout(pane);
    // In the dialog the section scrolls to a little above the card's bottom, as the list beside
    // it does: its scroll bar, scrolled to the end, would otherwise run over the rounded corner.
    column->setContentsMargins(0, 0, 0, m_compact ? 0 : 12);
    column->setSpacing(0);
    if (m_compact) {
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(8, 8, 12, 4);
        bar->setSpacing(6);
        auto* backButton = new IconButton(Icon::ArrowBack, QStringLiteral("Back to the list"));
        backButton->setObjectName(QStringLiteral("settingsListBack"));
        connect(backButton, &QToolButton::clicked, this, [this] { showList(true); });
        m_compactTitle = new ToneLabel({}, &LumaqTokens::text, 17, QFont::DemiBold);
        bar->addWidget(backButton);
        bar->addWidget(m_compactTitle, 1);
        column->addLayout(bar);
    }
    m_scroll = scrollArea();
    m_scroll->setObjectName(QStringLiteral("settingsSectionScroll"));
    column->addWidget(m_scroll, 1);
    return pane;
}

const SettingsSectionDef& SettingsWindow::shownSection() const
{
    return SettingsSections::byId(m_sectionId);
}

void SettingsWindow::openSection(const QString& id)
{
    const bool same = id == m_sectionId && m_view;
    m_sectionId = id;
    if (!same)
        showSection();
    showList(false);
    refreshSelection();
}

void SettingsWindow::showSection()
{
    const SettingsSectionDef& def = shownSection();
    // A new section starts at its top with fresh state: the old view goes, a new one is built.
    // Only what was typed in the old one and not saved is kept, and shows again with it.
    sayTypedTextKept();
    keepTypedText();
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_view = def.build(m_state);
    m_viewSection = def.id;
    m_scroll->setWidget(m_view);
    TypedText::putBack(m_view, SectionDrafts::of(m_state).take(m_session, def.id));
    // The section stands on the pane, whose corners are round in the dialog: setWidget turned
    // the section's own (square) filling on.
    m_view->setAutoFillBackground(false);
    if (m_compactTitle)
        m_compactTitle->setText(def.title);
}

void SettingsWindow::showList(bool list)
{
    m_showList = m_compact && list;
    if (m_compactStack)
        m_compactStack->setCurrentWidget(m_showList ? m_navigation : m_sectionPane);
}

void SettingsWindow::refreshSelection()
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const bool selected = !m_compact && it.key() == m_sectionId;
        it.value()->setSelected(selected);
        it.value()->titleLabel()->setFont(Tone::font(15, selected ? QFont::DemiBold : QFont::Normal));
    }
}

void SettingsWindow::applySearch()
{
    const QString query = m_search->text();
    const auto shown = SettingsSections::visible(query);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        bool visible = false;
        for (const SettingsSectionDef* def : shown)
            visible = visible || def->id == it.key();
        it.value()->setVisible(visible);
    }
    m_nothing->setText(QStringLiteral("Nothing matches \"") + query + QStringLiteral("\""));
    m_nothing->setVisible(shown.empty());
}

QStringList SettingsWindow::visibleRows() const
{
    QStringList ids;
    for (const SettingsSectionDef& def : SettingsSections::all())
        if (!m_rows.value(def.id)->isHidden())
            ids << def.id;
    return ids;
}
