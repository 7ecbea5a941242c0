/*
 * Asks for the user's place and shows it, with AppState holding the one state that both widgets
 * read and save through. The dialog starts a save as a coroutine, locks its controls while it
 * runs, and either emits saved, which closes the window around it, or unlocks and shows the
 * failure. The pill derives its label, icon, tooltip and menu from the stored setting and from
 * whether a search is running. Both widgets redraw from a refresh method that AppState's signals
 * call, so a search started in one also shows in the other. Code after an await first checks that
 * its widget still exists.
 */
#include "widgets/location/location_views.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/spinner.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <qcoro/qcorosignal.h>

namespace {

// The stored setting: on, and the city when it is one.
struct StoredLocation {
    bool on = false;
    std::optional<QString> city;
};

// A preference that is absent or not an object reads as off with no city. The city is read
// whatever the flag says, so callers check the flag first.
StoredLocation storedLocation(const AppState& state)
{
    StoredLocation s;
    const auto v = state.pref(QStringLiteral("data_controls.location"));
    if (!v || !v->is_object())
        return s;
    const auto& o = v->get_object();
    s.on = JsonRead::flag(o, "enabled");
    if (const auto* city = JsonRead::present(o, "city"))
        s.city = JsonRead::asText(*city);
    return s;
}

}  // namespace

// "Below" and "above" follow the dialog's order: the note about a missing service stands over the
// city field, while the error label stands under it. Moving either label means changing the words
// here.
QString locationNotSharedText(LocationFallback fallback, bool noService)
{
    const bool typeCity = fallback == LocationFallback::TypeCity;
    if (noService) {
        const QString told = QStringLiteral("This computer has no location service, so it cannot tell where you are.");
        return typeCity ? told + QStringLiteral(" Type your city or town below.") : told;
    }
    // A desktop has no address bar to allow a site in: the position comes from the computer's
    // location services, which may be off or may refuse this app.
    const QString told = QStringLiteral("Your computer did not share its location. Check that location services are "
                                        "on and allowed for Orivel AI, then try again");
    return told + (typeCity ? QStringLiteral(", or type your city above.") : QStringLiteral("."));
}

QString locationNotSharedText(LocationFallback fallback, const AppState& state)
{
    // hasLocationService may still be unset, and an unset value does not equal false, so an
    // unanswered check gives the "did not share" wording, not the "no location service" one.
    return locationNotSharedText(fallback, state.hasLocationService == false);
}

// ---- the dialog

LocationGateDialog::LocationGateDialog(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("locationGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(0);
    InWindowDialog::setContentWidth(this, 420);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* pin = new IconView(Icon::PinFilled, 24, &LumaqTokens::accent);
    auto* title = new ToneLabel(QStringLiteral("Where are you?"), &LumaqTokens::text, 20, QFont::DemiBold);
    titleRow->addWidget(pin);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);
    layout->addSpacing(14);

    auto* why = new ElidedLabel(
        QString::fromUtf8(
            "Your location sets your clock and your place: what \xe2\x80\x9ctoday\xe2\x80\x9d means, when a "
            "school day or an exam is over, weather, nearby places and delivery. Nothing works right "
            "without it, so this is asked once."),
        0, &LumaqTokens::mutedText, 14);
    why->setLineHeight(1.4);
    layout->addWidget(why);
    layout->addSpacing(16);

    m_device = new QPushButton(QStringLiteral("Use my current location"));
    m_device->setObjectName(QStringLiteral("useDevice"));
    m_device->setIcon(Icons::icon(Icon::Target, Qt::white, 18));
    m_device->setMinimumHeight(40);
    m_device->setCursor(Qt::PointingHandCursor);
    setButtonTone(m_device, ButtonTone::Primary);
    // The spinner is a child of the button but in no layout, so refresh() places it by hand. Its
    // colour comes from a callback that reads the button's palette, not from a colour fixed here.
    m_spinner = new Spinner(
        16, [this] { return m_device->palette().color(QPalette::Active, QPalette::HighlightedText); }, m_device);
    m_spinner->hide();
    layout->addWidget(m_device);

    // The text is set once, for the case without a service; refresh() only shows or hides it.
    m_noSource = new ToneLabel(locationNotSharedText(LocationFallback::TypeCity, true), &LumaqTokens::mutedText, 13);
    m_noSource->setObjectName(QStringLiteral("noPositionSource"));
    m_noSource->setWordWrap(true);
    m_noSource->setContentsMargins(0, 8, 0, 0);
    m_noSource->hide();
    layout->addWidget(m_noSource);
    layout->addSpacing(14);

    auto* orRow = new QHBoxLayout;
    orRow->setSpacing(10);
    orRow->addWidget(new Divider, 1, Qt::AlignVCenter);
    orRow->addWidget(new ToneLabel(QStringLiteral("or"), &LumaqTokens::subtleText, 12));
    orRow->addWidget(new Divider, 1, Qt::AlignVCenter);
    layout->addLayout(orRow);
    layout->addSpacing(10);

    auto* fieldLabel = new ToneLabel(QStringLiteral("Type your city or town"), &LumaqTokens::mutedText, 12);
    layout->addWidget(fieldLabel);
    layout->addSpacing(4);
    m_city = new QLineEdit;
    m_city->setObjectName(QStringLiteral("cityField"));
    m_city->setPlaceholderText(QStringLiteral("e.g. Pune, Maharashtra"));
    m_city->setAccessibleName(QStringLiteral("Type your city or town"));
    m_city->setMinimumHeight(36);
    layout->addWidget(m_city);

    m_error = new ToneLabel(QString(), &LumaqTokens::danger, 13);
    m_error->setObjectName(QStringLiteral("locationError"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(0, 10, 0, 0);
    m_error->hide();
    layout->addWidget(m_error);
    layout->addSpacing(18);

    m_save = new QPushButton(QStringLiteral("Save city"));
    m_save->setObjectName(QStringLiteral("saveCity"));
    m_save->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_save, 0, Qt::AlignRight);

    // A clicked slot cannot await a coroutine, so the task is detached and reports back through
    // finish().
    connect(m_device, &QPushButton::clicked, this, [this] { detach(useDevice(), "locating the device"); });
    connect(m_save, &QPushButton::clicked, this, [this] { detach(useCity(), "saving the city"); });
    connect(m_city, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            detach(useCity(), "saving the city");
    });
    connect(&m_state, &AppState::locationChanged, this, &LocationGateDialog::refresh);
    // The target icon is drawn in a palette colour, so a theme change has to build it again.
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, &LocationGateDialog::refresh);
    refresh();
    // Whether there is a service to ask comes a moment later (the system bus answers it); until
    // then the device button is offered.
    detach(m_state.checkLocationService(), "checking the location service");
}

QString LocationGateDialog::error() const
{
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false while the dialog around it is not shown. The error can therefore be read before the
    // dialog appears.
    return m_error->isHidden() ? QString() : m_error->text();
}

void LocationGateDialog::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    // Placed again at once, at the width the dialog gives it, so nothing shows cut for a moment.
    if (auto* dialog = qobject_cast<InWindowDialog*>(parentWidget()))
        dialog->relayout();
    else
        adjustSize();
}

// Changes m_busy and refreshes in one step, so the controls cannot lag behind the flag that
// useCity() and useDevice() test.
void LocationGateDialog::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

// Derives the state of every control from m_busy and the two AppState values, so it can be called
// at any time and in any order with the signals.
void LocationGateDialog::refresh()
{
    // Unknown counts as available, which keeps the button usable until the check answers.
    const bool available = m_state.hasLocationService.value_or(true);
    // The device button spins while this dialog saves and while any search for the device's
    // position runs (the top bar's pill may have started one); only this dialog's own save holds
    // the field and "Save city".
    const bool spinning = m_busy || m_state.locating;
    m_noSource->setVisible(!available);
    m_device->setEnabled(!spinning && available);
    const QColor onAccent = m_device->palette().color(QPalette::Active, QPalette::HighlightedText);
    m_device->setIcon(spinning ? QIcon() : Icons::icon(Icon::Target, onAccent, 18));
    if (spinning) {
        // The spinner takes the icon's place, left of the centred text.
        const int textWidth = m_device->fontMetrics().horizontalAdvance(m_device->text());
        // 16 is the spinner's size and 8 the gap to the text. A button 372 wide and 40 high with
        // text 160 wide gives x = 106 - 24 = 82 and y = 12.
        m_spinner->move((m_device->width() - textWidth) / 2 - 16 - 8, (m_device->height() - 16) / 2);
    }
    m_spinner->setVisible(spinning);
    m_city->setEnabled(!m_busy);
    m_save->setEnabled(!m_busy);
}

QCoro::Task<> LocationGateDialog::useCity()
{
    // A second start while a save runs ends here without touching the error or the field.
    if (m_busy)
        co_return;
    // Spaces at the ends do not count: " A " has length 1 and is refused before the dialog turns
    // busy, so there is nothing to undo.
    if (m_city->text().trimmed().size() < 2) {
        setError(QStringLiteral("Type your city or town."));
        co_return;
    }
    setBusy(true);
    setError(QString());
    // The dialog may be deleted while the save is awaited. The guard lives in the coroutine's
    // frame, not in the dialog, so it can still be tested afterwards.
    QPointer<LocationGateDialog> self(this);
    // The text goes on as typed; the trimming above served only the length test.
    const bool ok = co_await m_state.setLocationByName(m_city->text());
    if (self)
        finish(ok, QStringLiteral("Could not save that. Try again."));
}

QCoro::Task<> LocationGateDialog::useDevice()
{
    if (m_busy)
        co_return;
    // One save at a time: while the position is sought and saved the field and "Save city" wait
    // too, so the place kept is never a race between a typed city and a position found later.
    setBusy(true);
    setError(QString());
    QPointer<LocationGateDialog> self(this);
    const bool ok = co_await m_state.useCurrentLocation();
    // Without a location service the dialog's own note says so, and what to do instead.
    if (self)
        finish(ok, m_state.hasLocationService == false ? QString()
                                                       : locationNotSharedText(LocationFallback::TypeCity, m_state));
}

// The parameter hides the signal of the same name, hence the explicit this-> when emitting.
void LocationGateDialog::finish(bool saved, const QString& failure)
{
    // On success m_busy stays true, so no further save can start while the window closes.
    if (saved) {
        emit this->saved();
        return;
    }
    // An empty failure text hides the error label, which is how useDevice() leaves the explanation
    // to the note under the button.
    setBusy(false);
    setError(failure);
}

QCoro::Task<> showLocationGate(QWidget* anchor, AppState& state)
{
    // Tested before anything is built, so a caller may await this without checking for itself.
    if (!state.needsLocation())
        co_return;
    auto* content = new LocationGateDialog(state);
    InWindowDialog* dialog = InWindowDialog::open(anchor, content, false);
    if (!dialog)
        co_return;
    // Connected before the wait begins. A save then runs from saved to accept to finished, and
    // finished resumes this coroutine.
    QObject::connect(content, &LocationGateDialog::saved, dialog, &InWindowDialog::accept);
    co_await awaitEmission(dialog, &InWindowDialog::finished);
}

// ---- the pill

LocationPill::LocationPill(AppState& state, QWidget* parent)
    : PickerButton(Icon::PinOutline, QString(), parent), m_state(state), m_menu(themedMenu(this)),
      m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("locationPill"));
    openMenuOnClick(this, m_menu);
    // One full turn of 360 degrees a second, repeated without end until refresh() stops it.
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    // Each step only asks for a repaint; the icon painter set in refresh() reads the current angle
    // itself.
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_state, &AppState::settingsChanged, this, &LocationPill::refresh);
    connect(&m_state, &AppState::locationChanged, this, &LocationPill::refresh);
    refresh();
}

// "Pune, Maharashtra" gives "Pune". No city, an empty one or ", Maharashtra" leaves nothing before
// the comma and gives "Located".
QString LocationPill::cityLabel(const std::optional<QString>& city)
{
    const QString first = city ? city->section(QLatin1Char(','), 0, 0).trimmed() : QString();
    return first.isEmpty() ? QStringLiteral("Located") : first;
}

void LocationPill::refresh()
{
    const StoredLocation s = storedLocation(m_state);
    // The tooltip carries the whole stored city, while the label shows only its first part.
    const QString tip = s.on ? QStringLiteral("Location: ") + (s.city ? *s.city : QStringLiteral("set"))
                             : QStringLiteral("Set your current location");
    setPlainToolTip(this, tip);
    // A running search takes precedence over the stored place in the label and icon; the tooltip
    // and the menu still follow the stored setting.
    if (m_state.locating) {
        setLabel(QString::fromUtf8("Locating\xe2\x80\xa6"));
        if (m_turn->state() != QAbstractAnimation::Running)
            m_turn->start();
        setIconPainter([this](QPainter& p, const QRectF& box) {
            // Centres a 14 by 14 square in the icon box: a box centred at (9, 9) gives a square
            // from (2, 2) to (16, 16).
            Spinner::paintArc(p, QRectF(box.center() - QPointF(7, 7), QSizeF(14, 14)), tokens().subtleText,
                              m_turn->currentValue().toReal());
        });
    } else {
        m_turn->stop();
        if (s.on) {
            setLabel(cityLabel(s.city));
            setGlyph(Icon::PinFilled, [] { return tokens().accent; });
        } else {
            setLabel(QStringLiteral("Set location"));
            setGlyph(Icon::PinOutline);
        }
    }
    setAccessibleName(shownText(tip));
    // The menu depends only on on or off, so a new city or an unrelated settings change leaves it
    // alone. m_shown starts at -1, which matches neither value and makes the first call build it.
    if (m_shown == int(s.on))
        return;
    m_shown = int(s.on);
    // Clearing deletes the actions the menu owns and their connections with them, so entries do
    // not pile up when the setting flips.
    m_menu->clear();
    if (s.on) {
        connect(m_menu->addAction(QStringLiteral("Update location")), &QAction::triggered, this,
                [this] { detach(useCurrent(), "updating the location"); });
        connect(m_menu->addAction(QStringLiteral("Turn off location")), &QAction::triggered, this,
                &LocationPill::turnOff);
    } else {
        connect(m_menu->addAction(QStringLiteral("Use my current location")), &QAction::triggered, this,
                [this] { detach(useCurrent(), "locating the device"); });
    }
}

QCoro::Task<> LocationPill::useCurrent()
{
    QPointer<LocationPill> self(this);
    const bool ok = co_await m_state.useCurrentLocation();
    // Success needs no message, as the pill itself shows the place. self has to be tested before
    // isVisible(), which would otherwise run on a deleted pill.
    if (ok || !self || !isVisible())
        co_return;
    if (auto* host = FloatingMessageHost::of(this))
        host->post(
            FloatingMessage{locationNotSharedText(LocationFallback::None, m_state), 420, 4000, std::nullopt, {}, {}});
}

// Sends the position and the city as explicit nulls along with the flag, rather than the flag
// alone. The pill is not changed here; it redraws when AppState signals the change.
void LocationPill::turnOff()
{
    boost::json::object off{{"enabled", false}, {"lat", nullptr}, {"lon", nullptr}, {"city", nullptr}};
    detach(m_state.savePrefs(boost::json::object{{"data_controls", boost::json::object{{"location", std::move(off)}}}}),
           "turning the location off");
}
