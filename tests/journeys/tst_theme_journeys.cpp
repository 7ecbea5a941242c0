#include "journey_client.h"
#include "test_registry.h"

#include "state/app_state.h"
#include "widgets/theme/theme.h"

#include <QImage>
#include <QPlainTextEdit>

using namespace Journey;

// The appearance changed while the client runs (the person asks the assistant for it, which
// answers with the appearance action): the window's own painting and the stock widgets follow at
// once, to dark and back to light, without a restart.
class ThemeJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
    }

    void switchesToDarkAndBack()
    {
        J_DO(client.askForAppearance(server, QStringLiteral("dark")));
        J_DO(expectColours(Brightness::Dark));
        J_DO(client.askForAppearance(server, QStringLiteral("light")));
        J_DO(expectColours(Brightness::Light));
    }

private:
    // Samples the composer's box and the field itself in what the window draws, against the
    // tokens of the brightness asked for.
    void expectColours(Brightness brightness)
    {
        const LumaqTokens expected = buildTheme(brightness, QStringLiteral("default"), false).tokens;
        const QString which = brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        J_FIND(field, "Message");
        // The field's inside, right of any hint text, and the window's frame below the box.
        const auto sample = [&] {
            const QImage shot = client.window()->grab().toImage();
            const QPoint inField = field->mapTo(client.window(), QPoint(field->width() - 6, field->height() / 2));
            return shot.pixelColor(inField);
        };
        J_WAIT(close(sample(), expected.surface),
               QStringLiteral("after switching to %1 the composer field is drawn %2, not %3")
                   .arg(which, sample().name(), expected.surface.name()));
        // Stock widgets take the new palette as Qt delivers it, which may be a moment later.
        J_WAIT(field->palette().color(QPalette::Text) == expected.text,
               QStringLiteral("the composer field writes in %1, not %2")
                   .arg(field->palette().color(QPalette::Text).name(), expected.text.name()));
        J_WAIT(client.window()->palette().color(QPalette::Window) == expected.surface,
               QStringLiteral("the window's palette is %1, not %2")
                   .arg(client.window()->palette().color(QPalette::Window).name(), expected.surface.name()));
        // The frame itself: a corner of the window no page draws over.
        const auto corner = [&] {
            const QImage shot = client.window()->grab().toImage();
            return shot.pixelColor(shot.width() - 3, shot.height() - 3);
        };
        J_WAIT(brightness == Brightness::Dark ? corner().lightness() < 100 : corner().lightness() > 155,
               QStringLiteral("after switching to %1 the window's corner is %2").arg(which, corner().name()));
    }

    static bool close(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(ThemeJourneys)
#include "tst_theme_journeys.moc"
