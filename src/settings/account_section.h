#pragma once
// The "account" section: the account record's facts (name and username open the profile dialog,
// the e-mail address changes in two steps), the user's own model keys (added in a masked field,
// removed at once; only the provider ids ever come back) and deleting the account. It holds no
// state of its own: every part follows the account record, so each action that ends by reloading
// the record shows its result by itself.

#include "settings/settings_section.h"

#include <qcoro/qcorotask.h>

class EmptyBox;
class FlowBox;
class QVBoxLayout;
class SettingsRow;
class ToneLabel;
class ValueLink;

class AccountSection : public SettingsSection {
    Q_OBJECT
public:
    explicit AccountSection(AppState& state, QWidget* parent = nullptr);

    // The label of a model-key provider ("OpenAI"); an unknown id is its own label.
    static QString providerLabel(const QString& id);

private:
    void sync();
    void syncKeys(const QStringList& stored);
    QCoro::Task<> addKey(QString provider);
    QCoro::Task<> removeKey(QString provider);
    QCoro::Task<> deleteAccount();

    ValueLink* m_name;
    ValueLink* m_username;
    ValueLink* m_email;
    QWidget* m_keyRows;
    QVBoxLayout* m_keyColumn;
    QWidget* m_addButtons;
    FlowBox* m_addFlow = nullptr;
    ToneLabel* m_id;
    ToneLabel* m_since;
    QStringList m_keysShown;
    bool m_keysBuilt = false;
};

// The change-e-mail dialog: the new address, then (once a code was sent to it) the code. The
// address is fixed once the code was sent; a failure shows under the fields and the dialog stays
// open with what was typed.
QCoro::Task<> showChangeEmail(QWidget* anchor, AppState& state);
