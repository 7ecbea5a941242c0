#include "atspi_listener.h"
#include "desktop_run.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "widgets/cards/ask/approval_card.h"
#include "widgets/cards/card_kinds.h"
#include "widgets/common/controls.h"

#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>
#include <boost/json.hpp>

namespace {

// A window holding one closed picker as its screen makes it, the keyboard on it.
struct PickerWindow {
    QWidget window;
    QWidget* picker = nullptr;

    explicit PickerWindow(const QString& kind)
    {
        auto* column = new QVBoxLayout(&window);
        if (kind == u"appearance") {
            // As the settings row makes it: named by its title, the choice its value, a step
            // asking for the next choice, which the stored setting then shows.
            auto* pick = new ChoiceButton({{QStringLiteral("system"), QStringLiteral("System")},
                                           {QStringLiteral("light"), QStringLiteral("Light")},
                                           {QStringLiteral("dark"), QStringLiteral("Dark")}});
            pick->setAccessibleName(QStringLiteral("Appearance"));
            pick->setValue(QStringLiteral("system"));
            QObject::connect(pick, &ChoiceButton::requested, pick, &ChoiceButton::setValue);
            column->addWidget(pick);
            picker = pick;
        } else if (kind == u"scope") {
            auto message = ChatMessage::assistant();
            ActionRequest request;
            request.name = QStringLiteral("mail_send");
            request.description = QStringLiteral("sending mail");
            request.scopes = {{QStringLiteral("always"), QStringLiteral("Always")}};
            Approval approval;
            approval.actionRequests.push_back(request);
            message->approval = approval;
            auto* card = new AskCards::ApprovalCard(nullptr, message, true, &window);
            column->addWidget(card);
            picker = card->findChild<QComboBox*>(QStringLiteral("grantScope"));
        } else {
            const CardData form{QStringLiteral("form"),
                                boost::json::parse(R"({"title":"Goal","fields":[{"name":"goal","label":"Main goal",
                                    "type":"select","options":["Save money","Learn something","Get fit"]}]})")
                                    .as_object(),
                                std::nullopt, true};
            QWidget* card = makeAskCard(form, CardEnv{nullptr, nullptr, 0, true}, &window);
            column->addWidget(card);
            picker = card->findChild<QComboBox*>(QStringLiteral("select-goal"));
        }
        column->addStretch();
        window.resize(640, 600);
        window.show();
        window.activateWindow();
        if (picker)
            picker->setFocus(Qt::TabFocusReason);
    }
};

}  // namespace

// A closed picker stepped with Up and Down, heard on the accessibility bus: the value it shows is
// the control's value, read in its description, and each step is a description change that
// carries the new value (what a screen reader speaks for the focused control, and keeps).
class PickerValuesBusTest : public QObject {
    Q_OBJECT
private slots:
    void aStepIsHeardWithTheNewValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("values");  // as it opens, after Down, after Up again
        // clang-format off
        QTest::newRow("Appearance in the settings") << "appearance" << "Appearance" << QStringList{"System", "Light", "System"};
        QTest::newRow("an approval's scope") << "scope" << "Allow sending mail" << QStringList{"just this once", "Always", "just this once"};
        QTest::newRow("a form's Main goal") << "goal" << "Main goal" << QStringList{"", "Save money", "Learn something"};
        // clang-format on
    }
    void aStepIsHeardWithTheNewValue()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, values);
        PickerWindow scene(kind);
        QVERIFY(scene.picker);
        QVERIFY(QTest::qWaitForWindowActive(&scene.window));
        QTRY_VERIFY(scene.picker->hasFocus());
        AtSpiListener reader;
        ATSPI_LISTEN(reader);
        const QString path = AtSpiListener::pathOf(scene.picker);
        const AtSpiObject before = reader.waitForObject(path);
        QVERIFY2(before.read, qPrintable(before.toString()));
        QCOMPARE(before.role, QStringLiteral("combo box"));
        QCOMPARE(before.name, name);
        QCOMPARE(before.description, values.at(0));

        // A form's choice starts empty: Down takes the first, and a second Down the next.
        const int steps[] = {Qt::Key_Down, kind == u"goal" ? Qt::Key_Down : Qt::Key_Up};
        for (int step = 0; step < 2; ++step) {
            reader.clear();
            keyClickThroughTheBridge(scene.window.windowHandle(), Qt::Key(steps[step]));
            const QString expected = values.at(step + 1);
            const std::optional<AtSpiEvent> heard = reader.waitFor([&](const AtSpiEvent& e) {
                return e.kind == u"object:property-change:accessible-description" && e.path == path &&
                       e.text == expected;
            });
            QVERIFY2(heard, qPrintable(QStringLiteral("after step %1, no description change carrying \"%2\"; %3")
                                           .arg(step + 1)
                                           .arg(expected, reader.heard())));
            // Read again as a screen reader that keeps what it read would: the new value, the
            // name unchanged.
            const AtSpiObject now = reader.waitForObject(path);
            QVERIFY2(now.read, qPrintable(now.toString()));
            QCOMPARE(now.name, name);
            QCOMPARE(now.description, expected);
        }
    }
};

LUMAQ_DESKTOP_TEST(PickerValuesBusTest)

#include "tst_picker_values_bus.moc"
