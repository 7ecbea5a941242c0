#include "screens/frame/pages.h"

#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// ---- work page
Page* Pages::work(AppState&, int initialTab)
{
    return new PlaceholderPage(QStringLiteral("work"), QStringLiteral("Work"), {{QStringLiteral("initialTab"), initialTab}});
}

// ---- activity page
Page* Pages::activity(AppState&, int initialTab)
{
    return new PlaceholderPage(QStringLiteral("activity"), QStringLiteral("Activity"),
                               {{QStringLiteral("initialTab"), initialTab}});
}

// ---- workspace computer page
Page* Pages::computer(AppState&, int initialTab)
{
    return new PlaceholderPage(QStringLiteral("computer"), QStringLiteral("Computer"),
                               {{QStringLiteral("initialTab"), initialTab}});
}

// ---- network page
Page* Pages::network(AppState&, int initialTab)
{
    return new PlaceholderPage(QStringLiteral("network"), QStringLiteral("Network"),
                               {{QStringLiteral("initialTab"), initialTab}});
}

// ---- integrations catalogue
Page* Pages::integrations(AppState&, const QString& query, const QString& tab, const QString& category)
{
    return new PlaceholderPage(
        QStringLiteral("integrations"), QStringLiteral("Integrations"),
        {{QStringLiteral("query"), query}, {QStringLiteral("tab"), tab}, {QStringLiteral("category"), category}});
}

// ---- dashboard of one category
Page* Pages::dashboard(AppState&, const QString& category)
{
    return new PlaceholderPage(QStringLiteral("dashboard"), QStringLiteral("Dashboard"),
                               {{QStringLiteral("category"), category}});
}

// ---- ideas page
Page* Pages::ideas(AppState&)
{
    return new PlaceholderPage(QStringLiteral("ideas"), QStringLiteral("Ideas"), {});
}

// ---- learning page
Page* Pages::learning(AppState&)
{
    return new PlaceholderPage(QStringLiteral("learning"), QStringLiteral("Learning"), {});
}

// ---- settings window
Page* Pages::settings(AppState&, const QString& section)
{
    return new PlaceholderPage(QStringLiteral("settings"), QStringLiteral("Settings"),
                               {{QStringLiteral("section"), section}});
}

PlaceholderPage::PlaceholderPage(const QString& kind, const QString& title, QVariantMap arguments, QWidget* parent)
    : Page(parent), m_kind(kind), m_arguments(std::move(arguments))
{
    setObjectName(kind + QStringLiteral("Page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 20);
    auto* top = new QHBoxLayout;
    auto* backButton = new QPushButton(QStringLiteral("\u2190 Back"));
    backButton->setObjectName(QStringLiteral("pageBack"));
    backButton->setFlat(true);
    connect(backButton, &QPushButton::clicked, this, &Page::back);
    auto* heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    top->addWidget(backButton);
    top->addWidget(heading, 1);
    column->addLayout(top);
    QStringList lines;
    for (auto it = m_arguments.cbegin(); it != m_arguments.cend(); ++it)
        lines << it.key() + QStringLiteral(": ") + it.value().toString();
    auto* args = new QLabel(lines.isEmpty() ? QStringLiteral("Coming soon") : lines.join(QLatin1Char('\n')));
    args->setTextFormat(Qt::PlainText);
    args->setAlignment(Qt::AlignCenter);
    column->addWidget(args, 1);
}
