/*
 * Shows help documents fetched from the server and sends bug reports to it. A help page opens with
 * a spinner while load() fetches Markdown, then showDocument() or showError() replaces the body,
 * and clicked links go through followLink(). The bug report is a form that emits sent() once its
 * post has succeeded; showReportBug() hosts it in a dialog, closes the dialog on that signal and
 * thanks the user. Widgets can be destroyed during a wait, so the coroutines check a guard before
 * touching them again.
 */
#include "settings/help_pages.h"

#include "api/async.h"
#include "api/api_path.h"
#include "api/json_read.h"
#include "api/lumaq_api.h"
#include "screens/frame/navigation.h"
#include "services/browser_services.h"
#include "services/link_opener.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/line_height.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

// A Markdown view that never loads what a document names: no pictures from disk or elsewhere.
class HelpDocumentView : public QTextBrowser {
public:
    HelpDocumentView()
    {
        // With this off a click only emits anchorClicked, which showDocument() connects to
        // followLink(). Otherwise the browser would try to load the target as its own next
        // document.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setFrameShape(QFrame::NoFrame);
    }
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The help document's type: Markdown gives the structure, these sizes (logical pixels) and line
// heights (times the size) give the look. Other blocks (code, third-level headings and
// below) keep the document's defaults.
namespace HelpLook {
constexpr qreal kBodyPixels = 15.5;
constexpr qreal kBodyLineHeight = 1.65;
constexpr qreal kTitlePixels = 28;
constexpr qreal kSectionPixels = 20;
constexpr qreal kSectionLineHeight = 2.0;

// A text document sizes fonts in points at the device's resolution: 15.5 pixels has no whole
// pixel size, so it is given in points.
qreal points(qreal pixels, qreal dpi)
{
    // At 96 dpi, 15.5 pixels give 15.5 * 72 / 96 = 11.625 points. A resolution of zero or less
    // falls back to 96, which also avoids dividing by zero.
    return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
}

// Works in two passes: the first walks the blocks and notes what to change, the second applies it.
// Changing formats during the walk could split or merge the fragments being iterated. The second
// pass alters formats but no text, so the noted positions stay right.
void dress(QTextDocument* document, qreal dpi)
{
    struct Span {
        // Positions count from the start of the document, and "to" is one past the last character:
        // a fragment at 10 with length 5 is stored as 10 to 15.
        int from, to;
        QTextCharFormat format;
    };
    std::vector<std::pair<QTextBlock, LineHeight>> lineHeights;
    std::vector<Span> spans;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat shape = block.blockFormat();
        const int level = shape.headingLevel();
        qreal pixels = 0;
        int weight = 0;
        // Zero means no line height is recorded; a first-level heading keeps this and so its
        // default spacing.
        qreal lineHeight = 0;
        if (level == 1) {
            pixels = kTitlePixels;
            weight = QFont::Bold;
        } else if (level == 2) {
            pixels = kSectionPixels;
            weight = QFont::DemiBold;
            lineHeight = kSectionLineHeight;
        } else if (level == 0 && !shape.nonBreakableLines()) {  // paragraphs and list items, not code
            pixels = kBodyPixels;
            lineHeight = kBodyLineHeight;
        } else {
            continue;
        }
        // A section heading asks for 20 * 2.0 = 40 pixels a line, body text for 15.5 * 1.65, about
        // 25.6.
        if (lineHeight > 0)
            lineHeights.emplace_back(block, LineHeight{pixels, lineHeight});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment part = it.fragment();
            // Starts from the fragment's own format, because setCharFormat() below replaces the
            // whole format; italics and link targets would be lost with a fresh one.
            QTextCharFormat format = part.charFormat();
            if (format.fontFixedPitch())
                continue;  // inline code keeps its face and size
            // Markdown headings carry a relative size step, which would compete with the absolute
            // size set next.
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setFontPointSize(points(pixels, dpi));
            // Body text has weight 0 here and is left alone, so bold words inside a paragraph stay
            // bold.
            if (weight > 0)
                format.setFontWeight(weight);
            spans.push_back({part.position(), part.position() + part.length(), format});
        }
    }
    QTextCursor cursor(document);
    // Groups the edits, so the document is laid out once at the end and not after each change.
    cursor.beginEditBlock();
    for (const auto& [block, lines] : lineHeights) {
        // Read from the block and then changed, since setBlockFormat() replaces everything,
        // including heading level and indent.
        QTextBlockFormat shape = block.blockFormat();
        lines.applyTo(shape);
        // An item adds no space between itself and the next item of its list: the lines of a
        // list stand one line height apart, as a paragraph's.
        if (QTextList* list = block.textList()) {
            // In a list of three, the first item loses its bottom margin, the second both, the
            // last its top margin, so the list keeps its distance from the text around it. At
            // either end of the document the neighbour is an invalid block with a null list, which
            // never equals this one.
            if (block.previous().textList() == list)
                shape.setTopMargin(0);
            if (block.next().textList() == list)
                shape.setBottomMargin(0);
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(shape);
    }
    for (const Span& span : spans) {
        // The first call drops the previous selection and sets the anchor; the second extends the
        // selection to the end of the span.
        cursor.setPosition(span.from);
        cursor.setPosition(span.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(span.format);
    }
    cursor.endEditBlock();
}
}  // namespace HelpLook

QWidget* centred(QWidget* child)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 0);
    row->addStretch(1);
    // The stretch of 100 against 1 on each side lets the child take nearly all of a narrow window.
    // Once it reaches its maximum width, the two side stretches share the rest equally and keep it
    // in the middle.
    row->addWidget(child, 100);
    row->addStretch(1);
    return box;
}

}  // namespace

HelpPageScreen::HelpPageScreen(AppState& state, const QString& slug, QWidget* parent)
    : PageScaffold(QString(), parent), m_state(state), m_slug(slug)
{
    setObjectName(QStringLiteral("helpPage"));
    auto* loading = new QWidget;
    auto* column = new QVBoxLayout(loading);
    column->addStretch(1);
    column->addWidget(new Spinner(28, [] { return tokens().accent; }), 0, Qt::AlignCenter);
    column->addStretch(1);
    // Must come before load(): the coroutine runs at once up to its first wait, so an early
    // failure would otherwise have its message replaced by the spinner.
    setBody(loading);
    detach(load(), "loading a help page");
}

QCoro::Task<> HelpPageScreen::load()
{
    const Alive alive(this);
    AppState* state = &m_state;
    // After the try block either markdown or failure is set, and the code below relies on that
    // when it reads *markdown.
    std::optional<QString> markdown, title, failure;
    try {
        auto request = state->api().get(QStringLiteral("/api/help/") + pathSegment(m_slug));
        const auto reply = co_await std::move(request);
        const auto* o = reply && reply->is_object() ? &reply->get_object() : nullptr;
        const auto* md = o ? o->if_contains("markdown") : nullptr;
        const auto* t = o ? o->if_contains("title") : nullptr;
        // The title may be missing or null, but a title of another type rejects the whole reply:
        // {"markdown": "# A", "title": null} is shown, while "title": 5 gives the error text.
        if (!md || !md->is_string() || (t && !t->is_string() && !t->is_null()))
            failure = QStringLiteral("The help page could not be read.");
        else {
            markdown = JsonRead::toQString(md->get_string());
            if (t && t->is_string())
                title = JsonRead::toQString(t->get_string());
        }
    } catch (...) {
        failure = errText(std::current_exception());
    }
    // The page may have been closed during the request; from here on members are used, so a dead
    // page must stop first.
    if (!alive)
        co_return;
    if (failure) {
        showError(*failure);
    } else {
        setTitle(title.value_or(QString()));
        showDocument(*markdown);
    }
    // Emitted after a failure too, so it means that loading has ended, not that a document is
    // shown.
    emit loaded();
}

void HelpPageScreen::showDocument(const QString& markdown)
{
    m_document = markdown;
    m_view = new HelpDocumentView;
    m_view->setObjectName(QStringLiteral("helpDocument"));
    m_view->setAccessibleName(QStringLiteral("Help page"));
    m_view->setMaximumWidth(760);
    // The same resolution serves the default font and dress(), so both turn pixels into points
    // alike.
    const qreal dpi = m_view->logicalDpiY();
    QFont f = m_view->font();
    f.setPointSizeF(HelpLook::points(HelpLook::kBodyPixels, dpi));
    // Blocks that dress() skips take their base size from this font.
    m_view->document()->setDefaultFont(f);
    // Raw HTML in the document stays text: only Markdown shapes the page.
    m_view->document()->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                              QTextDocument::MarkdownNoHTML));
    // Has to follow setMarkdown(), which replaces the content and with it any formats set earlier.
    HelpLook::dress(m_view->document(), dpi);
    connect(m_view, &QTextBrowser::anchorClicked, this, &HelpPageScreen::followLink);
    setBody(centred(m_view));
}

void HelpPageScreen::followLink(const QUrl& url)
{
    if (url.isEmpty())
        return;
    // Mail links are handled before the web check and go to the desktop's mail program, with a
    // message if that fails.
    if (url.scheme() == QLatin1String("mailto")) {
        if (!m_state.services().desktop->openMail(url))
            toast(this, QStringLiteral("This mail address could not be opened in a mail program."));
        return;
    }
    // A web address the desktop cannot open is offered to copy (the state announces it).
    if (LinkOpener::acceptable(url)) {
        m_state.openUrl(url.toString());
        return;
    }
    // A relative link such as "intro" has no scheme and gets the first text; a refused link with a
    // scheme gets that scheme named in the second.
    toast(this, url.scheme().isEmpty() ? QStringLiteral("This link does not lead to a web page, so it was not opened.")
                                       : QStringLiteral("Links of the kind \"%1:\" are not opened.").arg(url.scheme()));
}

void HelpPageScreen::showError(const QString& text)
{
    m_error = text;
    auto* label = new ToneLabel(text, &LumaqTokens::danger, 15);
    label->setObjectName(QStringLiteral("helpError"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setBody(label);
}

// ---- the bug report ----------------------------------------------------------------------------

BugReportDialog::BugReportDialog(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("bugReport"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);
    InWindowDialog::setContentWidth(this, 480);
    column->addWidget(new ToneLabel(QStringLiteral("Report a bug"), &LumaqTokens::text, 18, QFont::DemiBold));
    column->addSpacing(16);
    m_categories =
        new SegmentedControl({{0, QStringLiteral("Bug")}, {1, QStringLiteral("Idea")}, {2, QStringLiteral("Other")}});
    m_categories->setAccessibleName(QStringLiteral("Category"));
    m_categories->setValue(0);
    connect(m_categories, &SegmentedControl::requested, this, [this](int value) {
        // The order must match the values 0, 1 and 2 given to the control above. The clamp keeps
        // the index inside the array, so a 3 would read "other".
        static const char* names[] = {"bug", "idea", "other"};
        m_category = QString::fromLatin1(names[std::clamp(value, 0, 2)]);
        m_categories->setValue(value);
    });
    column->addWidget(m_categories);
    column->addSpacing(12);
    m_text = new QPlainTextEdit;
    m_text->setAccessibleName(QStringLiteral("What happened"));
    m_text->setPlaceholderText(QStringLiteral("What happened, what you expected, and the steps to see it again"));
    growWithLines(m_text, 4, 8);
    // At most 5000 characters: what goes past is cut where it was typed or pasted, and the rest
    // still counts as typed.
    limitLength(m_text, 5000);
    column->addWidget(m_text);
    column->addSpacing(12);
    m_diagnostics = new QCheckBox(QStringLiteral("Include diagnostics"));
    m_diagnostics->setAccessibleName(QStringLiteral("Include diagnostics"));
    m_diagnostics->setChecked(true);
    column->addWidget(m_diagnostics);
    auto* note = new ToneLabel(QStringLiteral("Current chat id, API URL, screen size and browser."),
                               &LumaqTokens::subtleText, 12.5);
    note->setContentsMargins(26, 0, 0, 0);
    column->addWidget(note);
    m_footer = new DialogFooter(QStringLiteral("Send"));
    m_footer->errorLine()->setObjectName(QStringLiteral("bugReportError"));
    column->addWidget(m_footer);
    connect(m_footer->actionButton(), &QPushButton::clicked, this,
            [this] { m_footer->actionButton()->run([this] { return send(); }); });
}

QString BugReportDialog::error() const
{
    return m_footer->error();
}

boost::json::object BugReportDialog::body() const
{
    auto text = [](const QString& s) { return JsonRead::toJsonString(s); };
    const QString page =
        m_state.currentThread ? QStringLiteral("thread ") + m_state.currentThread->id : QStringLiteral("new chat");
    // Stays an empty object when the box is not ticked; the "diagnostics" key is sent either way.
    boost::json::object diagnostics;
    if (m_diagnostics->isChecked()) {
        // The top-level window that holds the form, so "screen" is the size of that window and not
        // of the monitor: for example "1280x800".
        const QWidget* w = window();
        // Logical pixels, each rounded to the nearest whole number (halves away from zero).
        const QSizeF size = w ? QSizeF(w->size()) : QSizeF();
        const QString screen =
            QStringLiteral("%1x%2").arg(qint64(std::llround(size.width()))).arg(qint64(std::llround(size.height())));
        diagnostics = boost::json::object{{"api", text(m_state.api().baseUrl)},
                                          {"screen", text(screen)},
                                          {"mind", text(m_state.mind)},
                                          {"appearance", text(m_state.appearance())}};
    }
    return boost::json::object{{"category", text(m_category)},
                               {"text", text(m_text->toPlainText().trimmed())},
                               {"page", text(page)},
                               {"diagnostics", std::move(diagnostics)}};
}

QCoro::Task<> BugReportDialog::send()
{
    const Alive alive(this);
    AppState* state = &m_state;
    try {
        // body() is read before the wait, so typing during the request does not change what is
        // sent.
        auto post = state->api().post(QStringLiteral("/api/feedback"), boost::json::value(body()));
        co_await std::move(post);
    } catch (...) {
        // A failure leaves the form and its text in place with the reason in the footer. If the
        // form is already gone, the error is dropped.
        if (alive)
            m_footer->setError(errText(std::current_exception()));
        co_return;
    }
    if (alive)
        emit sent();
}

void openHelpPage(QWidget* context, AppState& state, const QString& slug)
{
    pushPage(context, new HelpPageScreen(state, slug));
}

QCoro::Task<> showReportBug(QWidget* context, AppState& state)
{
    // Turns null if the calling widget is destroyed while the dialog is open, which the check
    // before the toast relies on.
    const QPointer<QWidget> caller(context);
    auto* content = new BugReportDialog(state);
    InWindowDialog* dialog = InWindowDialog::open(context, content, true);
    if (!dialog)
        co_return;
    content->textField()->setFocus(Qt::OtherFocusReason);
    // A successful post thus ends the dialog as accepted; closing it with another result shows no
    // thanks.
    QObject::connect(content, &BugReportDialog::sent, dialog, &ModalLayer::accept);
    // The wait is set up before control returns to the event loop, so the closing signal cannot be
    // missed.
    auto closed = awaitEmission(dialog, &ModalLayer::finished);
    const int result = co_await std::move(closed);
    if (result == ModalLayer::Accepted && caller)
        toast(caller, QStringLiteral("Thanks. We read every report."));
}
