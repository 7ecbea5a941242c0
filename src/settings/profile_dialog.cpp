/*
 * Builds the profile form and runs its three jobs: saving the two names, uploading a photo and
 * removing it. The text fields are filled once from the account record and then belong to the
 * user, while the picture is drawn from the record again whenever it changes. Each job sends its
 * request first and reloads the record after it, so what the dialog shows comes from the server.
 * The dialog can close during a wait, so after a co_await the Alive guard is checked before a
 * member is touched. Failures go to the footer's error line; a completed save emits saved(), on
 * which showEditProfile() closes the dialog.
 */
#include "settings/profile_dialog.h"

#include "api/async.h"
#include "api/json_read.h"
#include "api/lumaq_api.h"
#include "services/browser_services.h"
#include "state/app_state.h"
#include "widgets/avatar/user_avatar.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/prefixed_field.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Empty text stands for three cases alike: no record loaded, the key absent, or a value that is
// not a string, such as null. Callers therefore need only isEmpty().
QString recordText(const std::optional<boost::json::object>& me, const char* key)
{
    if (!me)
        return {};
    const auto it = me->find(key);
    return it != me->end() && it->value().is_string() ? JsonRead::toQString(it->value().get_string()) : QString();
}

QStringList photoFilters()
{
    return {QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp)")};
}

// The content type of the photo at `path` after the checks a pick must pass: a plain file (a
// device or pipe would never end), at most the size limit, a picture by its first bytes. Only
// those bytes are read here. Throws with the message to show.
QString checkedPhotoType(const QString& path)
{
    const QFileInfo info(path);
    // Each refusal leaves the function by exception, so the lines below a check can rely on it.
    // choosePhoto() catches it and shows the text in the dialog.
    const auto refuse = [](const QString& text) { throw std::runtime_error(text.toStdString()); };
    if (!info.exists() || !info.isFile() || !info.isReadable())
        refuse(QStringLiteral("Could not read %1").arg(info.fileName()));
    // The limit itself passes: 5,242,880 bytes are accepted, one byte more is refused.
    if (info.size() > ProfileDialog::kMaxPhotoBytes)
        refuse(QStringLiteral("The photo is larger than 5 MB"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("Could not read %1").arg(info.fileName()));
    // Sixteen bytes are enough, since the longest test in imageType() looks at the first twelve. A
    // shorter file gives fewer bytes and simply matches less.
    const std::optional<QString> type = ProfileDialog::imageType(file.read(16));
    if (!type)
        refuse(QStringLiteral("%1 is not a picture: choose a PNG, JPEG, GIF or WebP image").arg(info.fileName()));
    return *type;
}

}  // namespace

ProfileDialog::ProfileDialog(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("profileDialog"));
    // Kept for refresh(), which takes the avatar's letter from it while the name field is blank.
    m_email = recordText(state.me, "email");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);
    InWindowDialog::setContentWidth(this, 420);
    column->addWidget(new ToneLabel(QStringLiteral("Edit profile"), &LumaqTokens::text, 18, QFont::DemiBold));
    column->addSpacing(16);

    auto* picture = new QWidget;
    picture->setFixedSize(112, 112);
    m_avatar = new UserAvatar(56, picture);
    m_camera = new IconButton(Icon::Camera, QStringLiteral("Change photo"), &LumaqTokens::text, 18, picture);
    m_camera->setDisc(true);
    // No layout manages this button, so it needs an explicit size and place. Its bottom right
    // corner meets that of the 112 pixel square: a button 36 wide would start at x = 76.
    m_camera->resize(m_camera->sizeHint());
    m_camera->move(112 - m_camera->sizeHint().width(), 112 - m_camera->sizeHint().height());
    connect(m_camera, &QAbstractButton::clicked, this, [this] { detach(choosePhoto(), "choosing a photo"); });
    column->addWidget(picture, 0, Qt::AlignHCenter);
    m_removePhoto = new QPushButton(QStringLiteral("Remove photo"));
    m_removePhoto->setAccessibleName(QStringLiteral("Remove photo"));
    setButtonTone(m_removePhoto, ButtonTone::Text);
    connect(m_removePhoto, &QPushButton::clicked, this, [this] { detach(removePhoto(), "removing the photo"); });
    column->addWidget(m_removePhoto, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    column->addWidget(new ToneLabel(QStringLiteral("Display name"), &LumaqTokens::mutedText, 13));
    column->addSpacing(4);
    m_displayName = new QLineEdit(recordText(state.me, "display_name"));
    m_displayName->setAccessibleName(QStringLiteral("Display name"));
    m_displayName->setMaxLength(60);
    connect(m_displayName, &QLineEdit::textChanged, this, &ProfileDialog::refresh);
    column->addWidget(m_displayName);
    column->addSpacing(10);

    column->addWidget(new ToneLabel(QStringLiteral("Username"), &LumaqTokens::mutedText, 13));
    column->addSpacing(4);
    m_username = new PrefixedField(QStringLiteral("@"), recordText(state.me, "username"));
    m_username->setAccessibleName(QStringLiteral("Username"));
    m_username->setMaxLength(30);
    column->addWidget(m_username);
    column->addSpacing(4);
    column->addWidget(new ToneLabel(QStringLiteral("Letters, numbers, . and _"), &LumaqTokens::subtleText, 12.5));

    m_footer = new DialogFooter(QStringLiteral("Save"));
    m_footer->errorLine()->setObjectName(QStringLiteral("profileError"));
    m_footer->cancelButton()->setObjectName(QStringLiteral("profileCancel"));
    column->addWidget(m_footer);
    connect(m_footer->actionButton(), &QPushButton::clicked, this,
            [this] { m_footer->actionButton()->run([this] { return save(); }); });

    // The keyboard starts in the name, not on the photo button above it: a name typed at once
    // would otherwise press that button with its first space.
    setFocusProxy(m_displayName);

    // The photo follows the reloaded record while the dialog is open.
    connect(&state, &AppState::meChanged, this, &ProfileDialog::refresh);
    // The connections above report later changes only; this first call sets the avatar and decides
    // whether "Remove photo" shows.
    refresh();
}

QString ProfileDialog::error() const
{
    return m_footer->error();
}

std::optional<QString> ProfileDialog::imageType(const QByteArray& head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral("image/jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    // RIFF is a container shared with other formats such as WAV, so its name alone proves nothing.
    // Bytes 4 to 7 hold a length and are skipped; bytes 8 to 11 must read WEBP.
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return std::nullopt;
}

void ProfileDialog::refresh()
{
    const QString typed = m_displayName->text().trimmed();
    QString initial = QStringLiteral("U");
    if (!typed.isEmpty())
        initial = typed.left(1).toUpper();
    else if (!m_email.isEmpty())
        initial = m_email.left(1).toUpper();
    const QString photo = recordText(m_state.me, "avatar");
    m_avatar->set(photo.isEmpty() ? std::nullopt : std::optional(photo), initial);
    m_removePhoto->setVisible(!photo.isEmpty());
}

void ProfileDialog::fail(const QString& text)
{
    m_footer->setError(text);
}

void ProfileDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_camera->setEnabled(!busy);
    m_footer->actionButton()->setEnabled(!busy);
}

QCoro::Task<> ProfileDialog::save()
{
    const Alive alive(this);
    // The fields are read before the first wait, so the request carries what stood there when
    // "Save" was pressed, even if the user types on.
    boost::json::object body{{"display_name", JsonRead::toJsonString(m_displayName->text().trimmed())},
                             {"username", JsonRead::toJsonString(m_username->text().trimmed())}};
    // A local pointer, because the reload below also runs when the dialog, and m_state with it, is
    // already gone.
    AppState* state = &m_state;
    try {
        auto patch = state->api().patch(QStringLiteral("/api/me/profile"), boost::json::value(std::move(body)));
        co_await std::move(patch);
    } catch (...) {
        if (alive)
            fail(errText(std::current_exception()));
        co_return;
    }
    auto reload = state->loadMe();
    co_await std::move(reload);
    // Emitted only after the reload, so the dialog closes over a record that has been asked for
    // again. After a refused patch this point is not reached and the dialog stays open.
    if (alive)
        emit saved();
}

QCoro::Task<> ProfileDialog::choosePhoto()
{
    const Alive alive(this);
    AppState* state = &m_state;
    auto pick = state->services().desktop->pickFiles(QStringLiteral("Choose a photo"), photoFilters());
    const QStringList paths = co_await std::move(pick);
    // A cancelled pick gives an empty list. Leaving here, before setBusy(true), means there is no
    // busy state to undo.
    if (!alive || paths.isEmpty())
        co_return;
    setBusy(true);
    try {
        const QString path = paths.constFirst();
        // Called inside the try so that a refused file and a failed upload end in the same error
        // line.
        const QString type = checkedPhotoType(path);
        // Streamed from the file while it is sent: nothing holds the whole photo here.
        auto upload =
            state->api().uploadToFrom(QStringLiteral("/api/me/avatar"), path, QFileInfo(path).fileName(), type);
        co_await std::move(upload);
        auto reload = state->loadMe();
        co_await std::move(reload);
    } catch (...) {
        if (alive)
            fail(errText(std::current_exception()));
    }
    // Reached after success and failure alike; an early return above it would leave the camera and
    // "Save" buttons disabled.
    if (alive)
        setBusy(false);
}

QCoro::Task<> ProfileDialog::removePhoto()
{
    const Alive alive(this);
    AppState* state = &m_state;
    try {
        auto removal = state->api().del(QStringLiteral("/api/me/avatar"));
        co_await std::move(removal);
        // The reloaded record has to drop the photo before refresh() shows the letter and hides
        // the button; nothing is changed here by hand.
        auto reload = state->loadMe();
        co_await std::move(reload);
    } catch (...) {
        if (alive)
            fail(errText(std::current_exception()));
    }
}

QCoro::Task<> showEditProfile(QWidget* context, AppState& state)
{
    auto* content = new ProfileDialog(state);
    InWindowDialog* dialog = InWindowDialog::open(context, content, true);
    if (!dialog)
        co_return;
    // Only a completed save closes the dialog from inside; the photo jobs leave it open.
    QObject::connect(content, &ProfileDialog::saved, dialog, &ModalLayer::accept);
    auto closed = awaitEmission(dialog, &ModalLayer::finished);
    co_await std::move(closed);
}
