#pragma once
// The "notifications" section: how proactive the assistant may be, the phone that WhatsApp
// messages and calls go to (with its verification), chatting on WhatsApp, and the channels that
// carry each topic of notification. The topic rows are built again only when the catalogue's
// list of topics changes; every control follows the settings and the phone record in place.

#include "settings/settings_section.h"

#include <QMap>

class QPushButton;
class QVBoxLayout;
class ToneLabel;
class EmptyBox;

class NotificationsSection : public SettingsSection {
    Q_OBJECT
public:
    explicit NotificationsSection(AppState& state, QWidget* parent = nullptr);

    // The channel picker of a topic (tests read and press it).
    ChoiceButton* channelPicker(const QString& topic) const { return m_pickers.value(topic); }

    // The label of a topic's picker: "Off" for none, else the channels' titles in the order stored.
    static QString channelsLabel(const QStringList& selected, const boost::json::array& channels);

private:
    void syncLevels();
    void syncPhone();
    void syncTopics();
    void syncPickers();
    QStringList storedChannels(const QString& topic) const;
    QCoro::Task<> pickChannel(QString topic, QString channel);

    SettingsRow* m_proactive = nullptr;
    SettingsRow* m_phoneRow = nullptr;
    ToneLabel* m_phoneNote = nullptr;
    QPushButton* m_phoneButton = nullptr;
    QWidget* m_topics = nullptr;
    QVBoxLayout* m_topicColumn = nullptr;
    EmptyBox* m_loading = nullptr;
    std::string m_topicsShown;  // the catalogue's topic list the rows were built from
    QMap<QString, ChoiceButton*> m_pickers;
};
