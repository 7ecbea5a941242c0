#pragma once
// The "plugins" section: what governs the agent's use of outside tools. The permission mode is
// a setting; the standing permissions and the integrations catalogue open as pages above the
// settings; the Zapier link and the user's own MCP servers go to the back end, which alone uses
// them: the client only sends an MCP server's address (and its token, once, from a masked
// field) and never connects to it or runs anything for it.

#include "settings/settings_section.h"

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

#include <vector>

class QVBoxLayout;
class SettingsRow;
class ValueLink;

class PluginsSection : public SettingsSection {
    Q_OBJECT
public:
    explicit PluginsSection(AppState& state, QWidget* parent = nullptr);

    // The host named in the Zapier row's hint.
    static constexpr const char* kZapierHost = "mcp.zapier.com";

    // The title of the catalogue mode with that id, else "Allow low-risk actions".
    static QString modeTitle(const std::vector<boost::json::object>& modes, const QString& id);
    // Connected connectors summed over the categories (one listed twice counts twice).
    static int connectedCount(const AppState& state);
    // The body of POST /api/me/mcp: name and url trimmed, the token only when one was typed.
    static boost::json::object mcpBody(const QString& name, const QString& url, const QString& token);

    bool isLoaded() const { return m_loaded; }
    const std::vector<boost::json::object>& servers() const { return m_servers; }

private:
    void sync();
    void drawServers();
    QCoro::Task<> load();
    QCoro::Task<> pickMode();
    QCoro::Task<> connectZapier();
    QCoro::Task<> disconnectZapier();
    QCoro::Task<> addMcp();
    QCoro::Task<> removeMcp(QString id);

    ValueLink* m_mode;
    SettingsRow* m_management;
    SettingsRow* m_zapier;
    QWidget* m_servers_box;
    QVBoxLayout* m_serverRows;
    std::vector<boost::json::object> m_servers;
    bool m_loaded = false;
    int m_zapierState = -1;  // the state the Zapier row shows: -1 none yet, 0 off, 1 connected
};
