#pragma once
// The "trusted" section: one adult the assistant may e-mail, with the user's consent, when a
// conversation shows a serious safety concern. The contact lives on the back end; the section
// loads it when shown and again after every change.

#include "settings/settings_section.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

class TrustedContactSection : public SettingsSection {
    Q_OBJECT
public:
    explicit TrustedContactSection(AppState& state, QWidget* parent = nullptr);

    // "Sister · ana@example.com · +91 …": the parts that are present and not empty.
    static QString detailLine(const boost::json::object& contact);
    const std::optional<boost::json::object>& contact() const { return m_contact; }
    bool isLoaded() const { return m_loaded; }

private:
    QCoro::Task<> load();
    QCoro::Task<> edit();
    QCoro::Task<> remove();
    void redraw();

    QWidget* m_body;
    QVBoxLayout* m_bodyColumn;
    std::optional<boost::json::object> m_contact;
    bool m_loaded = false;
};
