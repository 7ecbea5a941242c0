#pragma once
// The row of one contact in every list of people of the network page: a round avatar (the photo
// over the initial), the name with the seniority badge and, when the contact wrote last, the
// unread mark; under it a given line or the contact's role and place; an optional mark at the
// end. A click runs the given action; without one the row takes no clicks.

#include "widgets/common/clickable_row.h"

#include <boost/json.hpp>

#include <functional>
#include <optional>

class Avatar;
class ElidedLabel;

// The contact's seniority label ("seniority_label" as text), or the empty text.
QString personLevel(const boost::json::object& contact);

class PersonRow : public ClickableSurface {
    Q_OBJECT
public:
    PersonRow(boost::json::object contact, std::optional<QString> secondLine = std::nullopt, QWidget* endMark = nullptr,
              std::function<void()> onClick = {}, QWidget* parent = nullptr);

    // The name as shown: "name", or "?" when absent.
    QString name() const;
    // The second line as shown (the given one, else role and place).
    QString secondLine() const;
    QString level() const;
    bool showsUnreadMark() const { return m_unread; }
    const boost::json::object& contact() const { return m_contact; }
    Avatar* avatar() const { return m_avatar; }
    // Stands flush with what is above and below it, without a list row's inset at its sides: for
    // a row that takes no clicks and is one part of a card.
    void setFlush();

    // The role ("title" and "company", those present and not empty, joined by " · ") and the
    // place ("city" and "country" joined by ", ").
    static QString roleOf(const boost::json::object& contact);
    static QString placeOf(const boost::json::object& contact);

private:
    boost::json::object m_contact;
    Avatar* m_avatar;
    ElidedLabel* m_second;
    bool m_unread = false;
};
