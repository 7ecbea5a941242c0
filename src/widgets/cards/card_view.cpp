#include "widgets/cards/card_view.h"

#include "state/app_state.h"
#include "widgets/cards/card_frame.h"
#include "widgets/cards/show/show_parts.h"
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
    const double whole = std::trunc(v.to_number<double>());
    if (whole >= 1048576.0)
        return QString::number(std::round(whole / 1048576.0 * 10) / 10, 'f', 1) + QStringLiteral(" MB");
    if (whole < 1024)
        return QString::number(qint64(whole)) + QStringLiteral(" B");
    return QString::number(qint64(std::round(whole / 1024.0))) + QStringLiteral(" KB");
}

std::optional<QString> resolveFileUrl(AppState* state, const boost::json::value& value)
{
    const QString text = jsonText(value.is_null() ? boost::json::value() : value);
    if (text.isEmpty() || value.is_object() || value.is_array())
        return std::nullopt;
    if (text.startsWith(u"http")) {
        // Only real web addresses pass: "httpx:…" and the like are refused.
        const QUrl url(text);
        if (url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty())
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
    return base + text;
}

namespace {

QLabel* plainLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent,
                   QFont::Weight weight = QFont::Normal)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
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
    const LumaqTokens& t = tokens();
    QString title;
    if (auto it = card.payload.find("title"); it != card.payload.end() && !it->value().is_null())
        title = jsonText(it->value());
    auto* frame = new CardFrame(title, QString(), parent);
    frame->setObjectName(QStringLiteral("keyValueCard"));
    for (const auto& entry : card.payload) {
        const QString key = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        if (key == u"title" || entry.value().is_null())
            continue;
        auto* row = new QWidget(frame);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 3, 0, 3);
        h->setSpacing(8);
        QString label = key;
        label.replace(u'_', u' ');
        auto* l = plainLabel(label, 13, t.subtleText, row);
        l->setFixedWidth(90);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* v = plainLabel(valueText(entry.value()), 14, t.text, row);
        v->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        h->addWidget(l, 0, Qt::AlignTop);
        h->addWidget(v, 1, Qt::AlignTop);
        frame->body()->addWidget(row);
    }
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
