#include "journey_client.h"
#include "test_registry.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QScrollBar>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace Journey;

// Every control a person can press or type into carries a name a screen reader reads, on the
// sign-in page and on the frame with answers and every card kind shown. The journeys find
// controls by these names too.
class NameJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(client.start(server));
    }

    void signInPage()
    {
        J_WAIT_SHOWN("Email address");
        QVERIFY2(unnamed().isEmpty(),
                 qPrintable(QStringLiteral("without a name: ") + unnamed().join(QStringLiteral(", "))));
    }

    void frameWithAnswers()
    {
        J_DO(client.signIn(server));
        J_DO(client.send(QStringLiteral("showcase")));
        J_DO(client.waitForAnswer());
        J_DO(client.send(QStringLiteral("card kinds")));
        J_DO(client.waitForAnswer());
        // The conversation builds only the rows near the view: every part of both answers is
        // looked at on the way up.
        QStringList missing = unnamed();
        J_FIND(list, "Conversation");
        QScrollBar* bar = scrollBarOf(list);
        QVERIFY(bar);
        for (int turn = 0; turn < 200 && bar->value() > bar->minimum(); ++turn) {
            wheel(list, 3);
            QCoreApplication::processEvents();
            missing << unnamed();
        }
        QCOMPARE(bar->value(), bar->minimum());
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("without a name: ") + missing.join(QStringLiteral(", "))));
    }

    void settingsPage()
    {
        J_CLICK("Settings");
        J_WAIT_SHOWN("Search settings");
        const QStringList missing = unnamed();
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("without a name: ") + missing.join(QStringLiteral(", "))));
        J_DO(backToChat());
    }

private:
    // The shown, enabled controls of the window that have no name, described for the message.
    QStringList unnamed() const
    {
        QStringList out;
        for (QWidget* w : client.window()->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled())
                continue;
            const bool typed = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                               qobject_cast<QComboBox*>(w) ||
                               (qobject_cast<QPlainTextEdit*>(w) && !static_cast<QPlainTextEdit*>(w)->isReadOnly()) ||
                               (qobject_cast<QTextEdit*>(w) && !static_cast<QTextEdit*>(w)->isReadOnly());
            const bool pressed = qobject_cast<QAbstractButton*>(w) ||
                                 (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
            if ((typed || pressed) && nameOf(w).isEmpty())
                out << describe(w) + QStringLiteral(" in ") + describe(w->parentWidget());
        }
        out.removeDuplicates();
        return out;
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(NameJourneys)
#include "tst_name_journeys.moc"
