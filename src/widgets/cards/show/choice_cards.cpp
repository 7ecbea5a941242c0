// Product strip and choice card: shopping results that open their page, and answer buttons whose
// choice is sent into the conversation as the user's next message.

#include "api/async.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/cards/show/show_families.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ShowCards {

namespace {

// A product tile: rounded, bordered, its content clipped to the shape.
class ProductTile : public ClickableSurface {
public:
    // Both strips rely on this size: LazyStrip is given the same 180 by 250, and the scroll area
    // takes 250 as its height. Change them together.
    explicit ProductTile(QWidget* parent) : ClickableSurface(12, parent) { setFixedSize(180, 250); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before ClickableSurface paints, since a widget
            // must not have two active painters.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(tokens().border, 1));
            p.setBrush(tokens().surface);
            // The half-pixel inset puts the 1-pixel border on whole pixels: its centre runs from
            // 0.5 to 179.5 across a tile 180 wide.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
        ClickableSurface::paintEvent(event);
    }
};

QWidget* productTile(const object& item, const CardEnv& env, QWidget* parent)
{
    auto* tile = new ProductTile(parent);
    tile->setObjectName(QStringLiteral("product"));
    auto* v = new QVBoxLayout(tile);
    // One pixel all round keeps the picture from covering the border.
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    // Only the top corners of the picture are rounded, like the tile around it; the bottom edge
    // meets the text area, so a small radius there is not noticeable.
    auto* picture = new ImageBox(textOr(item, "image"), 11, Icon::Bag, tile);
    picture->setObjectName(QStringLiteral("picture"));
    // Of the 250 pixels of height, the border margins take 2 and the picture 120, which leaves 128
    // for the text area including its own margins.
    picture->setFixedHeight(120);
    picture->setPlaceholder(Icon::Bag, 32, &LumaqTokens::subtleText);
    v->addWidget(picture);
    auto* text = new QVBoxLayout;
    text->setContentsMargins(10, 10, 10, 10);
    text->setSpacing(0);
    const QString titleText = textOr(item, "title");
    auto* title = new ElidedLabel(titleText, 2, &LumaqTokens::text, 13, QFont::Medium, tile);
    // A screen reader gets the whole title even where the drawn one is cut.
    tile->setAccessibleName(titleText);
    title->setObjectName(QStringLiteral("title"));
    title->setLineHeight(1.25);
    text->addWidget(title);
    text->addSpacing(4);
    auto* priceRow = new QHBoxLayout;
    priceRow->setSpacing(3);
    auto* price = new ToneLabel(textOr(item, "price"), &LumaqTokens::text, 14, QFont::Bold, tile);
    price->setObjectName(QStringLiteral("price"));
    priceRow->addWidget(price);
    priceRow->addStretch(1);
    // Without a rating, the star is left out as well.
    if (auto rating = optText(item, "rating")) {
        auto* star = new IconView(Icon::Star, 14, &LumaqTokens::warning, tile);
        star->setObjectName(QStringLiteral("star"));
        priceRow->addWidget(star);
        auto* r = new ToneLabel(*rating, &LumaqTokens::mutedText, 12, QFont::Normal, tile);
        r->setObjectName(QStringLiteral("rating"));
        priceRow->addWidget(r);
    }
    text->addLayout(priceRow);
    // Only texts that are present are joined, so a lone source or note gets no stray dot.
    QStringList meta;
    for (const char* key : {"source", "note"})
        if (auto t = nonEmptyText(item, key))
            meta << *t;
    auto* metaLine =
        new ElidedLabel(meta.join(QStringLiteral(" · ")), 1, &LumaqTokens::subtleText, 11.5, QFont::Normal, tile);
    metaLine->setObjectName(QStringLiteral("meta"));
    metaLine->setMinimumHeight(QFontMetrics(metaLine->font()).lineSpacing());  // keeps its line when empty
    text->addWidget(metaLine);
    text->addStretch(1);
    v->addLayout(text, 1);
    // Without a usable link the tile is still shown, but offers nothing to open.
    if (const auto url = linkAt(item, "url"))
        offerLink(tile, env, *url);
    return tile;
}

// A tonal, stadium-shaped answer button.
class ChoiceButton : public QPushButton {
public:
    ChoiceButton(const QString& text, QWidget* parent) : QPushButton(parent)
    {
        // Only the label passes through shownText(); the answer to be sent is held by the click
        // handler and is not changed here.
        setText(shownText(text, 500));
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::Medium);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
        if (auto* theme = ThemeManager::instance())
            connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // 14 pixels of padding on each side and 10 above and below. Rounding up keeps the text
        // from being elided at its own hint: a text 100.4 wide gives 129, which leaves 101 for it
        // when painted.
        return {qCeil(fm.horizontalAdvance(text())) + 28, qCeil(fm.height()) + 20};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& t = tokens();
        QColor fill = t.softAccent;
        QColor ink = t.accent;
        // Tested before the hover, because a disabled button can be under the mouse too and must
        // not light up.
        if (!isEnabled()) {
            fill = t.secondSurface;
            ink = t.subtleText;
        } else if (underMouse()) {
            fill = blendOver(QColor(t.accent.red(), t.accent.green(), t.accent.blue(), 30), t.softAccent);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Qt limits a corner radius to half the side, so the ends are fully round up to a height
        // of 40.
        p.drawRoundedRect(QRectF(rect()), 20, 20);
        p.setPen(ink);
        p.setFont(font());
        const QFontMetricsF fm(font());
        // The same 28 as in sizeHint(); the text is elided only when the button gets less width
        // than it asked for.
        const qreal room = width() - 28;
        p.drawText(QRectF(rect()).adjusted(14, 0, -14, 0), Qt::AlignCenter,
                   fm.horizontalAdvance(text()) <= room ? text() : fm.elidedText(text(), Qt::ElideRight, room));
    }
};

}  // namespace

QWidget* makeProductsCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = frameFor(card, Icon::Bag, parent);
    const array* items = list(card.payload, "items");
    // Counts every entry, objects or not. A missing list goes on to the plain scroll area below,
    // which then stays empty.
    if (items && items->size() > std::size_t(kEagerRows)) {
        // A long strip builds only the tiles in view.
        const auto source = rowSource(card.payload, *items);
        // Entries that are not objects are skipped, so tile i is the i-th object rather than the
        // i-th entry. The pointers lead into source, which is why the factory captures both. The
        // vector is shared so that copies of the factory do not copy it.
        auto products = std::make_shared<std::vector<const object*>>();
        for (const value& v : *source)
            if (v.is_object())
                products->push_back(&v.get_object());
        // The factory runs on later scrolls, after this function has returned, so it holds env by
        // value.
        auto* strip = new LazyStrip(
            int(std::min<std::size_t>(products->size(), INT_MAX)), QSize(180, 250), 10,
            [source, products, env](int i, QWidget* parent) {
                return productTile(*(*products)[std::size_t(i)], env, parent);
            },
            frame);
        strip->setObjectName(QStringLiteral("strip"));
        frame->body()->addWidget(strip);
        return frame;
    }
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("strip"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The bar's height is added so that it does not cover the foot of the tiles.
    scroll->setFixedHeight(250 + scroll->horizontalScrollBar()->sizeHint().height());
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip must keep its natural width to be scrolled, so the scroll area does not resize it.
    // adjustSize() therefore has to run once all tiles are in the layout.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, as setWidget() takes ownership of it.
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const object* item : objects(card.payload, "items"))
        row->addWidget(productTile(*item, env, strip));
    row->addStretch(1);
    strip->adjustSize();
    scroll->setWidget(strip);
    // The card's surface shows through (setWidget makes the strip paint its own background).
    strip->setAutoFillBackground(false);
    rememberScroll(scroll, env.memory, QStringLiteral("scroll"));
    frame->body()->addWidget(scroll);
    return frame;
}

namespace {

// Sends the chosen answer as the user's next message, then shows the card as answered once it went.
class ChoicesView : public QWidget, public LiveInput {
public:
    ChoicesView(const CardData& card, const CardEnv& env, QWidget* parent) : QWidget(parent), m_env(env)
    {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        if (auto question = optText(card.payload, "question")) {
            auto* q = new ToneLabel(*question, &LumaqTokens::text, 15, QFont::DemiBold, this);
            q->setObjectName(QStringLiteral("question"));
            q->setWordWrap(true);
            v->addWidget(q);
            v->addSpacing(10);
        }
        auto* buttons = new FlowBox(8, 8, this);
        buttons->setObjectName(QStringLiteral("options"));
        // Sending goes through env.state, so without it the card takes no input even when it is
        // marked live.
        const bool live = card.live && env.state;
        const array* options = list(card.payload, "options");
        if (options) {
            // Answer buttons are laid out all at once: a few dozen are plenty.
            for (const value& option : *options) {
                // Options past the limit get no button; the note below the buttons counts them
                // from the full list.
                if (m_buttons.size() >= tileLimit())
                    break;
                QString label;
                QString answer;
                // An object can show one text and send another: label "Yes" with value "y" sends
                // "y". Without a value the label is sent, and a bare option serves as both.
                if (option.is_object()) {
                    label = textOr(option.get_object(), "label");
                    answer = optText(option.get_object(), "value").value_or(label);
                } else {
                    label = answer = text(option);
                }
                auto* button = new ChoiceButton(label, buttons);
                button->setEnabled(live);
                // The answer is captured by value, so a later click does not need the payload.
                connect(button, &QPushButton::clicked, this, [this, answer] { choose(answer); });
                buttons->add(button);
                m_buttons << button;
            }
        }
        v->addWidget(buttons);
        if (auto* note = leftOutNote(options ? qsizetype(options->size()) : 0, m_buttons.size(),
                                     QStringLiteral("options"), this)) {
            v->addSpacing(6);
            v->addWidget(note);
        }
        m_answered = new ToneLabel(QStringLiteral("Answered"), &LumaqTokens::subtleText, 11.5, QFont::Normal, this);
        m_answered->setObjectName(QStringLiteral("answered"));
        v->addSpacing(6);
        v->addWidget(m_answered);
        // showState() reads m_live and m_answered, so both must be set before it is called.
        m_live = live;
        showState();
    }

    void setLive(bool live) override
    {
        // m_done is left alone, so a card that was answered stays answered when it becomes live
        // again.
        m_live = live && m_env.state;
        showState();
    }

private:
    void showState()
    {
        // The one place that turns the three flags into what is shown. While an answer goes out,
        // the buttons are off and "Answered" is still hidden; it shows once the answer went, and
        // also whenever the card is not live.
        for (auto* b : m_buttons)
            b->setEnabled(m_live && !m_done && !m_sending);
        m_answered->setVisible(!m_live || m_done);
    }

    void choose(const QString& answer)
    {
        // Repeats the conditions under which showState() enables the buttons, so no more than one
        // answer is under way at a time.
        if (!m_env.state || !m_live || m_done || m_sending)
            return;
        // The buttons take no second answer while this one goes out.
        m_sending = true;
        showState();
        // Nothing waits for the coroutine: it runs on after this returns and reports its result
        // through the flags. It takes the answer by value for that reason.
        detach(send(answer), "sending a chosen answer");
    }

    // The answer becomes the user's next message (queued while a reply is live). Only an answer
    // that went out marks the card answered; one that could not be sent leaves it to choose again.
    QCoro::Task<> send(QString answer)
    {
        // The view can be deleted while the message goes out. This is set up before the wait and
        // tested right after it, before any member is touched.
        const Alive alive(this);
        auto sending = m_env.state->send(std::move(answer));
        const bool sent = co_await std::move(sending);
        if (!alive)
            co_return;
        m_sending = false;
        // A failed send leaves m_done false, so showState() enables the buttons again if the card
        // is still live.
        m_done = sent;
        showState();
    }

    CardEnv m_env;
    QList<QPushButton*> m_buttons;
    QLabel* m_answered;
    bool m_live = false;
    bool m_sending = false;
    bool m_done = false;
};

}  // namespace

QWidget* makeChoicesCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = frameFor(card, std::nullopt, parent, false);
    // The frame owns the view as its child, and the view holds all the state of the card.
    frame->body()->addWidget(new ChoicesView(card, env, frame));
    return frame;
}

}  // namespace ShowCards
