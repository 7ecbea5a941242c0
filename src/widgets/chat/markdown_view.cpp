#include "widgets/chat/markdown_view.h"

#include "widgets/common/icons.h"
#include "widgets/chat/text_block.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/image_loader.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

struct Fence {
    QChar ch;
    int length = 0;
};

// "```python" and "~~~" open a fence when indented by at most three blanks.
std::optional<std::pair<Fence, QString>> fenceOpen(QStringView line)
{
    int i = 0;
    while (i < line.size() && i < 4 && line[i] == u' ')
        ++i;
    if (i > 3 || i >= line.size())
        return std::nullopt;
    const QChar ch = line[i];
    if (ch != u'`' && ch != u'~')
        return std::nullopt;
    int n = 0;
    while (i + n < line.size() && line[i + n] == ch)
        ++n;
    if (n < 3)
        return std::nullopt;
    const QString info = line.mid(i + n).trimmed().toString();
    if (ch == u'`' && info.contains(u'`'))
        return std::nullopt;
    return std::make_pair(Fence{ch, n}, info.section(u' ', 0, 0, QString::SectionSkipEmpty));
}

bool fenceCloses(QStringView line, const Fence& fence)
{
    int i = 0;
    while (i < line.size() && i < 4 && line[i] == u' ')
        ++i;
    if (i > 3)
        return false;
    int n = 0;
    while (i + n < line.size() && line[i + n] == fence.ch)
        ++n;
    return n >= fence.length && line.mid(i + n).trimmed().isEmpty();
}

// A line that starts a block of its own after a blank line: not indented, not a list item (a
// list may go on after a blank line) and not a table row.
bool startsNewBlock(QStringView line)
{
    if (line.isEmpty() || line[0].isSpace())
        return false;
    static const QRegularExpression listItem(QStringLiteral("^([-*+]|\\d{1,9}[.)])(\\s|\\z)"));
    return !listItem.match(line.toString()).hasMatch();
}

QString trimTrailingBlankLines(const QStringList& lines)
{
    qsizetype end = lines.size();
    while (end > 0 && lines[end - 1].trimmed().isEmpty())
        --end;
    qsizetype begin = 0;
    while (begin < end && lines[begin].trimmed().isEmpty())
        ++begin;
    return lines.mid(begin, end - begin).join(u'\n');
}

QFont pixelFont(const QFont& base, qreal px)
{
    QFont f = base;
    f.setPixelSize(qMax(1, qRound(px)));
    return f;
}

// Prose documents take http(s) pictures from the image loader and nothing else (no files, no
// relative paths).
class ProseDocument : public QTextDocument {
public:
    ProseDocument(TextBlock* view) : QTextDocument(view), m_view(view) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource || !ImageLoader::acceptable(name))
            return {};
        const QImage cached = ImageLoader::instance().cached(name);
        if (!cached.isNull())
            return fitted(cached);
        QPointer<TextBlock> view = m_view;
        ImageLoader::instance().load(name, m_view, [this, view, name](const QImage& image) {
            if (!view || image.isNull())
                return;
            addResource(QTextDocument::ImageResource, name, fitted(image));
            markContentsDirty(0, characterCount());
            view->contentChanged();
        });
        return {};
    }

private:
    static QImage fitted(const QImage& image)
    {
        return image.width() > 720 ? image.scaledToWidth(720, Qt::SmoothTransformation) : image;
    }
    TextBlock* m_view;
};

}  // namespace

std::vector<MarkdownSegment> splitMarkdown(const QString& markdown)
{
    std::vector<MarkdownSegment> out;
    const QStringList lines = markdown.split(u'\n');
    QStringList prose;
    auto flushProse = [&] {
        const QString text = trimTrailingBlankLines(prose);
        if (!text.isEmpty())
            out.push_back({MarkdownSegment::Prose, text, {}});
        prose.clear();
    };
    qsizetype i = 0;
    bool afterBlank = false;
    while (i < lines.size()) {
        const QString& line = lines[i];
        if (auto open = fenceOpen(line)) {
            flushProse();
            QStringList code;
            ++i;
            while (i < lines.size() && !fenceCloses(lines[i], open->first))
                code.append(lines[i++]);
            ++i;  // the closing fence
            out.push_back({MarkdownSegment::Code, code.join(u'\n'), open->second});
            afterBlank = false;
            continue;
        }
        if (line.trimmed().isEmpty()) {
            afterBlank = true;
            prose.append(line);
        } else {
            if (afterBlank && startsNewBlock(line))
                flushProse();
            afterBlank = false;
            prose.append(line);
        }
        ++i;
    }
    flushProse();
    return out;
}

MarkdownView::MarkdownView(QWidget* parent, MarkdownStyle style)
    : QWidget(parent), m_style(style), m_layout(new QVBoxLayout(this)), m_builder(defaultCodeBlockBuilder())
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MarkdownView::setMarkdown(const QString& markdown)
{
    if (markdown == m_source)
        return;
    m_source = markdown;
    const std::vector<MarkdownSegment> segments = splitMarkdown(markdown);
    size_t i = 0;
    // Blocks that did not change stay as they are; the first changed one is updated in place
    // when its kind allows, and what follows is rebuilt.
    for (; i < segments.size() && i < m_blocks.size(); ++i) {
        if (m_blocks[i].segment == segments[i])
            continue;
        if (m_blocks[i].segment.kind == segments[i].kind) {
            updateBlock(m_blocks[i], segments[i]);
            continue;
        }
        break;
    }
    while (m_blocks.size() > i) {
        QWidget* w = m_blocks.back().widget;
        m_layout->removeWidget(w);
        w->hide();
        w->deleteLater();
        m_blocks.pop_back();
    }
    for (; i < segments.size(); ++i) {
        Block b{segments[i], makeBlock(segments[i])};
        m_layout->addWidget(b.widget);
        b.widget->show();
        m_blocks.push_back(b);
    }
    m_layout->invalidate();
    updateGeometry();
}

QWidget* MarkdownView::makeBlock(const MarkdownSegment& segment)
{
    if (segment.kind == MarkdownSegment::Code)
        return m_builder(segment.text, segment.language, this);
    auto* view = new TextBlock(this);
    view->setDocument(new ProseDocument(view));
    view->setQuoteRule(tokens().border);
    view->setLinkHandler([this](const QString& href) {
        const QUrl url(href);
        if (m_style.linksOpen && m_onLink && (url.scheme() == u"http" || url.scheme() == u"https"))
            m_onLink(href);
    });
    Block tmp{segment, view};
    updateBlock(tmp, segment);
    return view;
}

void MarkdownView::updateBlock(Block& block, const MarkdownSegment& segment)
{
    block.segment = segment;
    if (segment.kind == MarkdownSegment::Code) {
        if (auto* code = qobject_cast<CodeBlockView*>(block.widget))
            code->setCode(segment.text, segment.language);
        else {
            QWidget* fresh = m_builder(segment.text, segment.language, this);
            m_layout->replaceWidget(block.widget, fresh);
            fresh->show();
            block.widget->hide();
            block.widget->deleteLater();
            block.widget = fresh;
        }
        return;
    }
    auto* view = static_cast<TextBlock*>(block.widget);
    QTextDocument* doc = view->document();
    doc->setDefaultFont(pixelFont(QApplication::font(), m_style.bodyPixelSize));
    doc->setMarkdown(segment.text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                   QTextDocument::MarkdownNoHTML));
    styleDocument(doc, m_style);
    ++m_built;
    view->contentChanged();
}

void MarkdownView::styleDocument(QTextDocument* doc, const MarkdownStyle& style)
{
    const LumaqTokens& t = tokens();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        QTextBlockFormat bf = b.blockFormat();
        bf.setLineHeight(style.lineHeightPercent, QTextBlockFormat::ProportionalHeight);
        if (bf.hasProperty(QTextFormat::BlockCodeFence) || bf.nonBreakableLines())
            bf.setBackground(t.secondSurface);
        if (bf.intProperty(QTextFormat::BlockQuoteLevel) > 0)
            bf.setLeftMargin(qMax<qreal>(bf.leftMargin(), 16));
        c.setBlockFormat(bf);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            QTextCharFormat cf = frag.charFormat();
            bool changed = false;
            if (cf.fontFixedPitch() || cf.fontFamilies().toStringList().contains(QStringLiteral("monospace"))) {
                cf.setFontFamilies({monospaceFamily()});
                cf.setFontFixedPitch(true);
                cf.setProperty(QTextFormat::FontPixelSize, 14);
                cf.setBackground(t.secondSurface);
                cf.setForeground(t.text);
                changed = true;
            }
            if (cf.isAnchor()) {
                cf.setForeground(t.accent);
                cf.setFontUnderline(true);
                changed = true;
            }
            if (changed) {
                QTextCursor fc(doc);
                fc.setPosition(frag.position());
                fc.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
                fc.setCharFormat(cf);
            }
        }
    }
    cursor.endEditBlock();
}

QString MarkdownView::plainText() const
{
    QStringList parts;
    for (const Block& b : m_blocks) {
        if (b.segment.kind == MarkdownSegment::Code)
            parts << b.segment.text;
        else
            parts << static_cast<TextBlock*>(b.widget)->document()->toPlainText();
    }
    return parts.join(u'\n');
}

void MarkdownView::restyle()
{
    for (Block& b : m_blocks) {
        if (b.segment.kind == MarkdownSegment::Prose) {
            static_cast<TextBlock*>(b.widget)->setQuoteRule(tokens().border);
            updateBlock(b, b.segment);
        }
    }
}

// ---- code blocks

CodeBlockBuilder defaultCodeBlockBuilder()
{
    return [](const QString& code, const QString& language, QWidget* parent) -> QWidget* {
        return new CodeBlockView(code, language, parent);
    };
}

CodeBlockView::CodeBlockView(const QString& code, const QString& language, QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not a keyboard stop: a click in the code must leave Page Up/Down, Home and End to the
    // conversation, which a focused scroll area would swallow.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QString());
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    m_text = new TextBlock(holder);
    m_text->setWrapping(false);
    m_text->move(12, 12);
    m_scroll->setWidget(holder);
    holder->setAutoFillBackground(false);  // the scroll area turns it on

    m_overlay = new QWidget(this);
    auto* row = new QHBoxLayout(m_overlay);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_langLabel = new QLabel(m_overlay);
    m_langLabel->setTextFormat(Qt::PlainText);
    m_langLabel->setFont(pixelFont(font(), 11));
    m_copy = new QToolButton(m_overlay);
    m_copy->setAutoRaise(true);
    m_copy->setToolTip(QStringLiteral("Copy code"));
    m_copy->setIconSize(QSize(15, 15));
    m_copy->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_langLabel);
    row->addWidget(m_copy);
    m_fade = new QGraphicsOpacityEffect(m_overlay);
    m_fade->setOpacity(0);
    m_overlay->setGraphicsEffect(m_fade);
    m_fadeAnim = new QPropertyAnimation(m_fade, "opacity", this);
    m_fadeAnim->setDuration(120);
    connect(m_copy, &QToolButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_code);
        toast(this, QStringLiteral("Copied"));
    });
    auto restyle = [this] {
        const LumaqTokens& t = tokens();
        QPalette pal = m_langLabel->palette();
        pal.setColor(QPalette::WindowText, t.subtleText);
        m_langLabel->setPalette(pal);
        m_copy->setIcon(Icons::icon(Icon::Copy, t.subtleText, 15));
        update();
    };
    restyle();
    if (ThemeManager::instance())
        connect(ThemeManager::instance(), &ThemeManager::changed, this, restyle);
    setCode(code, language);
}

void CodeBlockView::setCode(const QString& code, const QString& language)
{
    if (code == m_code && language == m_language && !m_code.isNull())
        return;
    m_code = code;
    m_language = language;
    QTextDocument* doc = m_text->document();
    doc->setDefaultFont(pixelFont(QFont(monospaceFamily()), 13.5));
    doc->setPlainText(code);
    QTextCursor c(doc);
    c.select(QTextCursor::Document);
    QTextBlockFormat bf;
    bf.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    c.mergeBlockFormat(bf);
    m_text->contentChanged();
    const QSize ideal = m_text->sizeHint();
    m_text->resize(ideal);
    m_scroll->widget()->resize(ideal.width() + 56, ideal.height() + 24);
    m_langLabel->setText(language);
    m_langLabel->setVisible(!language.isEmpty());
    m_overlay->adjustSize();
    placeOverlay();
    updateGeometry();
}

int CodeBlockView::heightForWidth(int width) const
{
    const QSize inner = m_scroll->widget()->size();
    int h = inner.height();
    if (inner.width() > width)
        h += m_scroll->horizontalScrollBar()->sizeHint().height();
    return h;
}

QSize CodeBlockView::sizeHint() const
{
    return QSize(400, heightForWidth(width() > 0 ? width() : 400));
}

void CodeBlockView::resizeEvent(QResizeEvent*)
{
    m_scroll->setGeometry(rect());
    placeOverlay();
    updateOverlay(false);
}

void CodeBlockView::placeOverlay()
{
    m_overlay->adjustSize();
    m_overlay->move(width() - m_overlay->width() - 4, 4);
    m_overlay->raise();
}

qreal CodeBlockView::overlayOpacity() const
{
    return m_fade->opacity();
}

void CodeBlockView::updateOverlay(bool animate)
{
    const bool narrow = window() && window()->width() < 600;
    const qreal target = (m_hover || narrow) ? 1.0 : 0.0;
    if (!animate) {
        m_fadeAnim->stop();
        m_fade->setOpacity(target);
        return;
    }
    if (qFuzzyCompare(m_fade->opacity() + 1, target + 1))
        return;
    m_fadeAnim->stop();
    m_fadeAnim->setStartValue(m_fade->opacity());
    m_fadeAnim->setEndValue(target);
    m_fadeAnim->start();
}

void CodeBlockView::enterEvent(QEnterEvent*)
{
    m_hover = true;
    updateOverlay(true);
}

void CodeBlockView::leaveEvent(QEvent*)
{
    m_hover = false;
    updateOverlay(true);
}

bool CodeBlockView::event(QEvent* event)
{
    if (event->type() == QEvent::Show)
        updateOverlay(false);
    return QWidget::event(event);
}

void CodeBlockView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().secondSurface);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
