#pragma once
// Building cards from JSON text and reading back what they show.

#include "api/json_read.h"
#include "models/chat_message.h"
#include "widgets/cards/card_kinds.h"
#include "widgets/cards/show/show_parts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QWidget>
#include <memory>

inline CardData cardOf(const QString& kind, const char* json, std::optional<QString> id = std::nullopt)
{
    CardData card;
    card.kind = kind;
    card.payload = JsonRead::parse(std::string_view(json)).as_object();
    card.id = id;
    if (id)
        card.payload["id"] = JsonRead::toJsonString(*id);
    return card;
}

// The card in a top-level host of a given width, laid out (and shown offscreen).
struct Built {
    std::unique_ptr<QWidget> host;
    QWidget* card = nullptr;
};

inline Built buildCard(const CardData& card, const CardEnv& env = {}, int width = 560)
{
    Built b;
    b.host = std::make_unique<QWidget>();
    b.card = makeShowCard(card, env, b.host.get());
    if (b.card) {
        b.card->setParent(b.host.get());
        const int h = b.card->hasHeightForWidth() ? b.card->heightForWidth(width) : b.card->sizeHint().height();
        b.host->resize(width, std::max(h, b.card->minimumSizeHint().height()));
        b.card->setGeometry(0, 0, width, b.host->height());
        b.host->show();
        b.host->layout();
        QCoreApplication::processEvents();
    }
    return b;
}

// The text a widget shows, when it shows one.
inline std::optional<QString> shownText(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* c = qobject_cast<const ElidedLabel*>(w))
        return c->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        return b->text();
    return std::nullopt;
}

// Every text shown under root, in widget order, hidden widgets left out.
inline QStringList allTexts(const QWidget* root)
{
    QStringList out;
    for (const QObject* o : root->children()) {
        auto* w = qobject_cast<const QWidget*>(o);
        if (!w || w->isHidden())
            continue;
        if (auto t = shownText(w))
            out << *t;
        out << allTexts(w);
    }
    return out;
}

// The texts of the visible widgets with that object name.
inline QStringList textsNamed(const QWidget* root, const QString& name)
{
    QStringList out;
    for (const QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisibleTo(root))
            if (auto t = shownText(w))
                out << *t;
    return out;
}

inline QColor textColor(const QWidget* w)
{
    return w->palette().color(QPalette::WindowText);
}
