#include "widgets/cards/card_view.h"

#include "api/web_address.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/common/plain_text.h"
#include "widgets/cards/show/text_cards.h"
#include "widgets/theme/theme.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

QString jsonText(const boost::json::value& v)
{
    return ShowCards::text(v);
}

QString fileSizeText(const boost::json::value& v)
{
    if (v.is_null())
        return {};
    if (!v.is_number())
        return jsonText(v);
    // Small integers are taken as they are; everything else goes through a double.
    if (v.is_int64() && v.get_int64() < 1024)
        return QString::number(v.get_int64()) + QStringLiteral(" B");
    const double whole = std::trunc(v.to_number<double>());
    // Not a size at all: nothing rather than "nan B".
    if (!std::isfinite(whole))
        return {};
    // Every branch below stays in doubles until the value is known to fit: converting a double
    // outside the range of the integer type is undefined.
    if (whole >= 1048576.0)
        return QString::number(std::round(whole / 1048576.0 * 10) / 10, 'f', 1) + QStringLiteral(" MB");
    if (whole < 1024)
        return QString::number(whole + 0.0, 'f', 0) + QStringLiteral(" B");  // + 0.0: no "-0"
    return QString::number(qint64(std::round(whole / 1024.0))) + QStringLiteral(" KB");
}

std::optional<QString> resolveFileUrl(AppState* state, const boost::json::value& value)
{
    const QString text = jsonText(value.is_null() ? boost::json::value() : value);
    if (text.isEmpty() || value.is_object() || value.is_array())
        return std::nullopt;
    if (text.startsWith(u"http")) {
        // Only real web addresses pass: "httpx:…", user info and the like are refused.
        if (WebAddress::parse(text))
            return text;
        return std::nullopt;
    }
    // A path on the back end. Only a rooted path is joined, so that nothing after the base
    // address can change its host ("@other.host/…") or its port.
    if (!state || !text.startsWith(u'/') || text.startsWith(QStringLiteral("//")))
        return std::nullopt;
    QString base = state->api().baseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    const QString joined = base + text;
    if (!WebAddress::parse(joined))
        return std::nullopt;
    return joined;
}

void rememberScroll(QAbstractScrollArea* area, const CardMemory& memory, const QString& key)
{
    if (!area || !memory)
        return;
    QScrollBar* bar = area->horizontalScrollBar();
    auto restoring = std::make_shared<bool>(false);
    // While the area is laid out its range grows from nothing; every step puts the kept position
    // back as far as the range allows, without taking the shortened value as the user's.
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, memory, key, restoring](int, int max) {
        const auto kept = memory->constFind(key);
        if (kept == memory->cend())
            return;
        *restoring = true;
        bar->setValue(std::min(max, kept->toInt()));
        *restoring = false;
    });
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [memory, key, restoring](int value) {
        if (!*restoring)
            memory->insert(key, value);
    });
}

namespace {

QString valueText(const boost::json::value& v)
{
    if (!v.is_array())
        return jsonText(v);
    QStringList lines;
    for (const auto& e : v.get_array()) {
        if (e.is_array()) {
            QStringList inner;
            for (const auto& x : e.get_array())
                inner << jsonText(x);
            lines << inner.join(QStringLiteral(": "));
        } else {
            lines << jsonText(e);
        }
    }
    return lines.join(u'\n');
}

}  // namespace

QWidget* CardView::keyValueView(const CardData& card, QWidget* parent)
{
    const boost::json::object& payload = card.payload;
    QString title;
    if (auto it = payload.find("title"); it != payload.end() && !it->value().is_null())
        title = jsonText(it->value());
    auto* frame = new CardFrame(title, QString(), parent);
    frame->setObjectName(QStringLiteral("keyValueCard"));
    frame->body()->setSpacing(0);
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const auto& entry = payload.begin()[i];
        // A value whose text is empty shows no row at all.
        if (entry.key() == "title" || entry.value().is_null())
            continue;
        // A text is read for its length alone: converting a hundred thousand of them up front
        // would hold the window for what only the rows in view need.
        if (entry.value().is_string() ? !entry.value().get_string().empty() : !valueText(entry.value()).isEmpty())
            shown.push_back(i);
    }
    const auto source = rowSource(card.payload);
    const int count = int(std::min<std::size_t>(shown.size(), INT_MAX));
    addRows(frame->body(), frame, count, [source, shown = std::move(shown)](int i, QWidget* parent) {
        const auto& entry = source->begin()[shown[std::size_t(i)]];
        QString label = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        label.replace(u'_', u' ');
        return ShowCards::keyValueRow(label, shownText(valueText(entry.value())), false, parent);
    });
    return frame;
}

void CardView::setLive(bool live)
{
    if (auto* own = dynamic_cast<LiveInput*>(m_body))
        own->setLive(live);
    for (QWidget* w : m_body->findChildren<QWidget*>())
        if (auto* input = dynamic_cast<LiveInput*>(w))
            input->setLive(live);
}

CardView::CardView(const CardData& card, const CardEnv& env, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_body = makeShowCard(card, env, this);
    if (!m_body)
        m_body = makeAskCard(card, env, this);
    if (!m_body) {
        m_body = keyValueView(card, this);
        m_fallback = true;
    }
    layout->addWidget(m_body);
}
