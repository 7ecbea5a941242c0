#pragma once
// The "data" section: what the user decides about their data. Model improvement and the shared
// location are settings ("data_controls"), the marketing e-mails are the "notifications" lists;
// everything else goes straight to the back end: shared links and archived chats in list
// dialogs, archiving or deleting every chat, and the export of the whole account as a JSON file
// that only its owner may read.

#include "settings/settings_section.h"

#include <QDate>

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

class QPushButton;
class SettingsRow;
class ValueLink;

class DataControlsSection : public SettingsSection {
    Q_OBJECT
public:
    explicit DataControlsSection(AppState& state, QWidget* parent = nullptr);

    // "velmotide-export-2026-03-05.json" for that day.
    static QString exportFileName(const QDate& day);
    // The value as JSON indented with two spaces, keys in the order they came.
    static QString exportText(const boost::json::value& value);
    // The text under "Location" for the stored "data_controls.location" (any shape).
    static QString locationText(const boost::json::value* location);
    // A marketing list as a switch saves it: "push" always, "email" when on.
    static boost::json::array channelList(bool emailOn);
    // Whether the stored "notifications" list under `key` holds "email".
    static bool emailChosen(const AppState& state, const char* key);

    bool isLocating() const { return m_locating; }

private:
    void sync();
    bool locationEnabled() const;
    QCoro::Task<> improve();
    QCoro::Task<> turnOnLocation();
    QCoro::Task<> turnOffLocation();
    QCoro::Task<> sharedLinks();
    QCoro::Task<> archivedChats();
    QCoro::Task<> archiveAll();
    QCoro::Task<> deleteAll();
    QCoro::Task<> clearHistory(QString path, std::optional<boost::json::value> body, std::string countKey,
                               QString done);
    QCoro::Task<> exportData();
    QCoro::Task<> marketing();

    ValueLink* m_improve;
    SettingsRow* m_location;
    QPushButton* m_locationButton;
    bool m_locating = false;
};
