#include "widgets/cards/card_view.h"

#include "api/web_address.h"
#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/lazy_list.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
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

namespace {

QLabel* plainLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent,
                   QFont::Weight weight = QFont::Normal)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(shownText(text));
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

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
    QString title;
    if (auto it = card.payload.find("title"); it != card.payload.end() && !it->value().is_null())
        title = jsonText(it->value());
    auto* frame = new CardFrame(title, QString(), parent);
    frame->setObjectName(QStringLiteral("keyValueCard"));
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < card.payload.size(); ++i) {
        const auto& entry = card.payload.begin()[i];
        if (entry.key() != "title" && !entry.value().is_null())
            shown.push_back(i);
    }
    // Rows built later (a long payload) read a copy: the card's payload may be gone by then.
    std::shared_ptr<const boost::json::object> source(std::shared_ptr<void>(), &card.payload);
    if (shown.size() > std::size_t(kEagerRows))
        source = std::make_shared<const boost::json::object>(card.payload);
    const int count = int(std::min<std::size_t>(shown.size(), INT_MAX));
    addRows(frame->body(), frame, count, [source, shown = std::move(shown)](int i, QWidget* parent) {
        const LumaqTokens& t = tokens();
        const auto& entry = source->begin()[shown[std::size_t(i)]];
        auto* row = new QWidget(parent);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 3, 0, 3);
        h->setSpacing(8);
        QString label = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        label.replace(u'_', u' ');
        auto* l = plainLabel(label, 13, t.subtleText, row);
        l->setFixedWidth(90);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* v = plainLabel(valueText(entry.value()), 14, t.text, row);
        v->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        h->addWidget(l, 0, Qt::AlignTop);
        h->addWidget(v, 1, Qt::AlignTop);
        return row;
    });
    return frame;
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
