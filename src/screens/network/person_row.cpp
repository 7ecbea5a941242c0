/*
 * Turns one contact's JSON object into a finished list row. The constructor does nearly all the
 * work: it stores the contact first, then reads name, photo, level, facts, role and place from
 * that stored copy and builds the widgets once. Nothing redraws the row afterwards, so a changed
 * contact needs a new row. The getters read the stored contact or the labels, and the static text
 * helpers work on a contact without a row.
 */
#include "screens/network/person_row.h"

#include "api/json_read.h"
#include "widgets/common/avatar.h"
#include "widgets/common/chip.h"
#include "widgets/common/labels.h"
#include "widgets/common/plain_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The texts of `keys` that are present and not empty, joined by `separator`.
QString joinPresent(const boost::json::object& o, std::initializer_list<std::string_view> keys, QStringView separator)
{
    QStringList parts;
    for (const auto key : keys) {
        if (const auto* v = JsonRead::present(o, key)) {
            // A value that turns into empty text adds no separator either: title "CTO" with
            // company "" gives "CTO", not "CTO · ".
            const QString text = JsonRead::asText(*v);
            if (!text.isEmpty())
                parts << text;
        }
    }
    return parts.join(separator);
}

}  // namespace

QString personLevel(const boost::json::object& contact)
{
    const auto* v = JsonRead::present(contact, "seniority_label");
    return v ? JsonRead::asText(*v) : QString();
}

QString PersonRow::roleOf(const boost::json::object& contact)
{
    return joinPresent(contact, {"title", "company"}, u" · ");
}

QString PersonRow::placeOf(const boost::json::object& contact)
{
    return joinPresent(contact, {"city", "country"}, u", ");
}

// The parameter is moved into m_contact before the body runs, so the body must read m_contact;
// `contact` itself no longer holds the data. The row takes over endMark, as the layout makes it a
// child.
PersonRow::PersonRow(boost::json::object contact, std::optional<QString> secondLine, QWidget* endMark,
                     std::function<void()> onClick, QWidget* parent)
    : ClickableSurface(10, parent), m_contact(std::move(contact))
{
    setObjectName(QStringLiteral("personRow"));
    const QString shownName = name();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    m_avatar = new Avatar(shownName, 40);
    // A picture address that is missing or not a string leaves the avatar with just the name it
    // was given.
    if (const auto* url = JsonRead::present(m_contact, "picture_url"); url && url->is_string())
        m_avatar->setPhoto(QUrl(JsonRead::toQString(url->get_string())));
    row->addWidget(m_avatar, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(6);
    auto* nameLabel = new ElidedLabel(shownName, 1, &LumaqTokens::text, 14.5, QFont::DemiBold);
    nameLabel->setObjectName(QStringLiteral("personName"));
    first->addWidget(nameLabel);
    if (const QString badge = level(); !badge.isEmpty()) {
        auto* chip = new Chip(badge);
        chip->setObjectName(QStringLiteral("personLevel"));
        chip->setTone(&LumaqTokens::accent);
        chip->setBadgeLook();
        chip->setInteractive(false);
        first->addWidget(chip);
    }
    // Without a facts object m_unread keeps its default of false, and no mark is made.
    if (const auto* facts = JsonRead::objectOrNone(m_contact, "facts"))
        m_unread = JsonRead::flag(*facts, "they_wrote_last");
    if (m_unread) {
        auto* mark = new IconView(Icon::Unread, 15, &LumaqTokens::warning);
        mark->setObjectName(QStringLiteral("personUnread"));
        setPlainToolTip(mark, QStringLiteral("They wrote last"));
        first->addWidget(mark);
    }
    first->addStretch(1);  // the badge and the mark follow the name, not the row's end
    texts->addLayout(first);

    QString second;
    // A given line wins even when it is empty: the label is then hidden rather than filled with
    // role and place. Only nullopt leads to the fallback.
    if (secondLine) {
        second = *secondLine;
    } else {
        // With both parts the line reads "CTO · Acme — Oslo, Norway"; with one of them empty the
        // dash goes too.
        QStringList parts;
        for (const QString& part : {roleOf(m_contact), placeOf(m_contact)})
            if (!part.isEmpty())
                parts << part;
        second = parts.join(QStringLiteral(" — "));
    }
    m_second = new ElidedLabel(second, 2, &LumaqTokens::mutedText, 12.5);
    m_second->setObjectName(QStringLiteral("personLine"));
    texts->addWidget(m_second);
    row->addLayout(texts, 1);
    // Only once it has a parent: shown before, the line would open as a window of its own (and
    // take the activation from the main window as it closes again).
    m_second->setVisible(!second.isEmpty());

    if (endMark)
        row->addWidget(endMark, 0, Qt::AlignVCenter);

    setAccessibleName(shownName);
    // An empty function is not passed on, so a row made without an action gets none set.
    if (onClick)
        setAction(std::move(onClick));
}

void PersonRow::setFlush()
{
    // Top and bottom are read back from the layout, so the constructor's vertical margins stay in
    // force here if they are changed there.
    const QMargins m = layout()->contentsMargins();
    layout()->setContentsMargins(0, m.top(), 0, m.bottom());
}

QString PersonRow::name() const
{
    const auto* v = JsonRead::present(m_contact, "name");
    return v ? JsonRead::asText(*v) : QStringLiteral("?");
}

QString PersonRow::secondLine() const
{
    return m_second->text();
}

QString PersonRow::level() const
{
    return personLevel(m_contact);
}
