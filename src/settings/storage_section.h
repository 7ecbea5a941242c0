#pragma once
// The "storage" section: how much of the quota is used and the stored files and images, each of
// which can be deleted from the dialog of its group (GET /api/me/storage, DELETE /api/files/<id>).
// The figures load each time the page is shown and again after each delete.

#include "settings/settings_section.h"

#include <boost/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class SectionLoader;

class StorageSection : public SettingsSection {
    Q_OBJECT
public:
    explicit StorageSection(AppState& state, QWidget* parent = nullptr);

    // How full the bar is: used ÷ quota clamped to 0.01..1; a quota of 0 (or less) is full.
    static double usedFraction(qint64 used, qint64 quota);
    // "1.2 MB · 3 files", "0 B · 1 image".
    static QString groupLine(qint64 bytes, qint64 count, bool images);

    SectionLoader* loader() const { return m_loader; }

private:
    QWidget* build(const boost::json::object& storage);
    QCoro::Task<> openGroup(QString title, bool images, std::vector<boost::json::object> items);

    SectionLoader* m_loader;
};
