/*
 * Builds a card that offers an HTML page for opening or copying and shows a note in place of the
 * page. makeHtmlCard turns the payload text into one whole document and gives that same string to
 * the open button and to both copy buttons, so what is opened and what is copied match. Opening
 * writes a new client file first and then passes its path to the application state; copying goes
 * to the application clipboard. The click handlers hold the document by value, so they need
 * nothing from the card data later.
 */
#include "widgets/cards/show/html_card.h"

#include "api/clock.h"
#include "services/client_files.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/show/show_families.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace ShowCards {

QString htmlDocumentFor(const QString& fragment)
{
    // The name must be followed by white space or ">", so "<HTML lang=en>" counts and "<htmlx>"
    // does not. The search is not tied to the start, so a doctype before the tag is fine. Being
    // static, the pattern is built once.
    static const QRegularExpression htmlTag(QStringLiteral("<html[\\s>]"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    if (htmlTag.match(fragment).hasMatch())
        return fragment;
    // The fragment goes in unescaped because it is markup itself. An empty fragment still gives a
    // complete page with an empty body.
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
               "content=\"width=device-width, initial-scale=1\"><style>:root{color-scheme:light dark}"
               "body{margin:12px;font:14px/1.5 -apple-system,BlinkMacSystemFont,\"Segoe UI\",Roboto,system-ui,"
               "sans-serif}</style></head><body>") +
           fragment + QStringLiteral("</body></html>");
}

QString openHtmlInNewTab(const CardEnv& env, const QString& document)
{
    // The clock's milliseconds are part of the name, so clicks at different times ask for
    // different files.
    const QString name = QStringLiteral("preview-%1.html").arg(Clock::now().toMSecsSinceEpoch());
    const QString path = ClientFiles::writeNew(name, document.toUtf8());
    // An empty path means the write failed; stopping here keeps the application from being asked
    // to open a file that is not there.
    if (path.isEmpty())
        return {};
    // Without a state the file is still written and its path returned; just the opening is
    // skipped.
    if (env.state)
        env.state->openLocalFile(path);
    return path;
}

namespace {

void copyText(const QString& text)
{
    // The cast gives null when there is no application or it is a plain QCoreApplication, which
    // has no clipboard; nothing is copied then.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->clipboard()->setText(text);
}

// Where a web build shows the page: a note and another way to copy it.
class HtmlFrame : public QWidget {
public:
    HtmlFrame(const QString& document, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("html-frame"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(16, 16, 16, 12);
        v->setSpacing(6);
        v->addWidget(new IconView(Icon::Web, 28, &LumaqTokens::subtleText, this), 0, Qt::AlignHCenter);
        auto* note = new ToneLabel(QStringLiteral("Preview available in the web and Mac apps"), &LumaqTokens::mutedText,
                                   13, QFont::Normal, this);
        note->setObjectName(QStringLiteral("note"));
        note->setAlignment(Qt::AlignHCenter);
        note->setWordWrap(true);
        v->addWidget(note);
        auto* copy = new TextButton(Icon::Copy, 16, QStringLiteral("Copy HTML"), this);
        copy->setObjectName(QStringLiteral("frame-copy"));
        connect(copy, &QPushButton::clicked, this, [document] { copyText(document); });
        v->addWidget(copy, 0, Qt::AlignHCenter);
        // The colours are read while painting, so a theme change needs a repaint. qOverload picks
        // the update() that takes no arguments.
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens().border, 1));
        p.setBrush(tokens().secondSurface);
        // A 1 wide pen is centred on its path, so the half-pixel inset keeps the whole outline
        // inside: a 100 wide frame is drawn from 0.5 to 99.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

}  // namespace

QWidget* makeHtmlCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = frameFor(card, std::nullopt, parent, false);
    const QString document = htmlDocumentFor(textOr(card.payload, "html"));
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new IconView(Icon::Code, 18, &LumaqTokens::accent, frame));
    auto* title = new ElidedLabel(textOr(card.payload, "title", QStringLiteral("Preview")), 1, &LumaqTokens::text, 15,
                                  QFont::DemiBold, frame);
    title->setObjectName(QStringLiteral("title"));
    heading->addWidget(title, 1, Qt::AlignVCenter);
    auto* open = new TextButton(Icon::OpenInNew, 18, QString(), frame);
    open->setObjectName(QStringLiteral("open"));
    setPlainToolTip(open, QStringLiteral("Open in new tab"));
    // The button has no text, so its tooltip is also its accessible name. It is read back here,
    // which is why the tooltip must be set first.
    open->setAccessibleName(open->toolTip());
    QObject::connect(open, &QPushButton::clicked, frame, [env, document] { openHtmlInNewTab(env, document); });
    heading->addWidget(open);
    auto* copy = new TextButton(Icon::Copy, 18, QString(), frame);
    copy->setObjectName(QStringLiteral("copy"));
    setPlainToolTip(copy, QStringLiteral("Copy HTML"));
    copy->setAccessibleName(copy->toolTip());
    QObject::connect(copy, &QPushButton::clicked, frame, [frame, document] {
        copyText(document);
        plainMessage(frame, QStringLiteral("HTML copied"), 1000);
    });
    heading->addWidget(copy);
    frame->body()->addLayout(heading);
    frame->body()->addSpacing(4);
    frame->body()->addWidget(new HtmlFrame(document, frame));
    return frame;
}

}  // namespace ShowCards
