#pragma once
// The "general" section: appearance, contrast, accent colour, reply language, the specialist
// avatars and dictation. Each pick is saved at once and shows once the server took it; the
// theme of the whole client follows the same settings.

#include "settings/settings_section.h"

class GeneralSection : public SettingsSection {
    Q_OBJECT
public:
    explicit GeneralSection(AppState& state, QWidget* parent = nullptr);

    // The colour of an accent's dot: subtle text for "default", else the accent in the current
    // theme's brightness.
    static QColor accentDot(const QString& id);
};
