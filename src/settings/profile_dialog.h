#pragma once
// The profile dialog: the display name, the username and the photo. The fields start from the
// account record seen when it opens; "Save" sends both (trimmed, also when empty) and closes once
// the server took them and the record was reloaded, a refusal stays under the fields with what
// was typed. The photo is uploaded or removed at once; the picture follows the reloaded record.

#include <QWidget>

#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class DialogFooter;
class IconButton;
class QLineEdit;
class QPushButton;
class UserAvatar;

class ProfileDialog : public QWidget {
    Q_OBJECT
public:
    explicit ProfileDialog(AppState& state, QWidget* parent = nullptr);

    QLineEdit* displayNameField() const { return m_displayName; }
    UserAvatar* avatar() const { return m_avatar; }
    QString error() const;
    bool isBusy() const { return m_busy; }

    // The largest photo sent; a larger one is refused before anything is read.
    static constexpr qint64 kMaxPhotoBytes = 5 * 1024 * 1024;
    // The content type of a picture by its first bytes (PNG, JPEG, GIF or WebP); none for
    // anything else, whatever its name says.
    static std::optional<QString> imageType(const QByteArray& head);

    QCoro::Task<> save();
    QCoro::Task<> choosePhoto();
    QCoro::Task<> removePhoto();

signals:
    void saved();

private:
    void refresh();
    void fail(const QString& text);
    void setBusy(bool busy);

    AppState& m_state;
    QString m_email;
    UserAvatar* m_avatar;
    IconButton* m_camera;
    QPushButton* m_removePhoto;
    QLineEdit* m_displayName;
    QLineEdit* m_username;
    DialogFooter* m_footer;
    bool m_busy = false;
};

// Opens the dialog over the window of `context`; completes when it has closed.
QCoro::Task<> showEditProfile(QWidget* context, AppState& state);
