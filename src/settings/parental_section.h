#pragma once
// The "parental" section: accounts of one family link up. Anyone invites a teen or a parent by
// e-mail address and sees the invitations addressed to them; both sides see who is linked or
// invited; a parent sets five controls on a linked teen's account (quiet hours, reduced sensitive
// content, voice, image search, memory). A teen whose account a parent controls sees those values
// read-only, from the settings the back end writes. The back end applies the controls.

#include "settings/settings_section.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

// The five controls as shown, with their defaults for absent keys: quiet hours off, reduced
// sensitive content on only when true, the others off only when false.
struct FamilyControls {
    std::optional<QString> quietHours;
    bool reduceSensitive = false;
    bool voice = true;
    bool imageSearch = true;
    bool memory = true;

    static FamilyControls from(const boost::json::object& controls);
    QString quietHoursText() const { return quietHours ? *quietHours : QStringLiteral("Off"); }
};

class ParentalSection : public SettingsSection {
    Q_OBJECT
public:
    explicit ParentalSection(AppState& state, QWidget* parent = nullptr);

    // "Ana wants to link as your parent": who invites and the role they take.
    static QString invitationTitle(const boost::json::object& invitation);
    // The shown name of a member: its name, else its e-mail address.
    static QString memberName(const boost::json::object& member);
    // GET the family; the lists change only on a reply that is an object.
    QCoro::Task<> load();

private:
    void redraw();
    QCoro::Task<> invite();
    QCoro::Task<> accept(QString id);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> controls(boost::json::object member);

    QWidget* m_lists;
    QVBoxLayout* m_listColumn;
    std::optional<boost::json::object> m_family;
};
