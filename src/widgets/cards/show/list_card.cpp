// List and news cards: one row per item with an optional picture, a clamped second text, a
// meta line and, when the item has an address, an open-in-browser action.

#include "widgets/cards/card_frame.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/cards/show/show_families.h"
#include "widgets/cards/show/show_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ShowCards {

namespace {

QWidget* listItem(const object& item, const CardEnv& env, QWidget* parent)
{
    auto* row = new ClickableSurface(10, parent);
    row->setObjectName(QStringLiteral("item"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 7, 0, 7);
    h->setSpacing(12);
    const std::optional<QUrl> url = linkAt(item, "url");
    const QString image = textOr(item, "image");
    if (!image.isEmpty()) {
        auto* picture = new ImageBox(image, 8, Icon::Picture, row);
        picture->setFixedSize(56, 56);
        picture->setPlainPlaceholder();
        h->addWidget(picture, 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    const QString titleText = textOr(item, "title");
    auto* title = new ElidedLabel(titleText, 0, &LumaqTokens::text, 14.5, QFont::Medium, row);
    row->setAccessibleName(titleText);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    auto second = optText(item, "subtitle");
    if (!second)
        second = optText(item, "summary");
    if (second) {
        column->addSpacing(2);
        auto* sub = new ElidedLabel(*second, 3, &LumaqTokens::mutedText, 13, QFont::Normal, row);
        sub->setObjectName(QStringLiteral("subtitle"));
        column->addWidget(sub);
    }
    QStringList meta;
    for (const char* key : {"source", "time", "meta"})
        if (auto t = nonEmptyText(item, key))
            meta << *t;
    if (!meta.isEmpty()) {
        column->addSpacing(3);
        auto* line =
            new ElidedLabel(meta.join(QStringLiteral(" · ")), 0, &LumaqTokens::subtleText, 12, QFont::Normal, row);
        line->setObjectName(QStringLiteral("meta"));
        column->addWidget(line);
    }
    h->addLayout(column, 1);
    // Only an address the client would open is offered: anything else gets no icon and no tap.
    if (url) {
        auto* icon = new IconView(Icon::OpenInNew, 14, &LumaqTokens::subtleText, row);
        icon->setObjectName(QStringLiteral("open"));
        h->addWidget(icon, 0, Qt::AlignTop);
        offerLink(row, env, *url);
    }
    return row;
}

}  // namespace

QWidget* makeListCard(const CardData& card, const CardEnv& env, QWidget* parent)
{
    CardFrame* frame = frameFor(card, card.kind == u"news" ? Icon::News : Icon::List, parent);
    frame->body()->setSpacing(0);
    if (const array* items = list(card.payload, "items")) {
        const auto source = rowSource(card.payload, *items);
        addRows(frame->body(), frame, int(std::min<std::size_t>(source->size(), INT_MAX)),
                [source, env](int i, QWidget* parent) {
                    const value& v = (*source)[std::size_t(i)];
                    if (v.is_object())
                        return listItem(v.get_object(), env, parent);
                    // Anything that is not an object is an item titled with its text.
                    object titled;
                    titled["title"] = JsonRead::toJsonString(text(v));
                    return listItem(titled, env, parent);
                });
    }
    return frame;
}

}  // namespace ShowCards
