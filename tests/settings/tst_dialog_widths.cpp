#include "account_fixture.h"
#include "test_registry.h"

#include "settings/help_pages.h"
#include "settings/profile_dialog.h"
#include "widgets/location/location_views.h"
#include "widgets/panel/recent_chats.h"

#include <QLayout>

// Every dialog states its width as its content's: the column inside the dialog's padding is as
// wide as the dialog says, whichever way it is opened.
class DialogWidthsTest : public QObject {
    Q_OBJECT

    void press(const QString& section, const QString& name)
    {
        QWidget* view = f.openSection<QWidget>(section);
        QVERIFY2(view, qPrintable(section));
        QWidget* control = nullptr;  // a button, or a value shown as a link
        QTRY_VERIFY2((control = SettingsFixture::control<QWidget>(view, name)), qPrintable(name));
        QTest::mouseClick(control, Qt::LeftButton);
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { QVERIFY(f.fresh()); }

    void contentIsAsWideAsStated_data()
    {
        // clang-format off
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");
        QTest::newRow("profile") << "profile" << "Edit profile" << 420;
        QTest::newRow("bug report") << "bug" << "Report a bug" << 480;
        QTest::newRow("trusted contact (form)") << "trusted" << "Add trusted contact" << 420;
        QTest::newRow("family invitation (form)") << "family" << "Add family member" << 420;
        QTest::newRow("MCP server") << "mcp" << "Add MCP server" << 440;
        QTest::newRow("share chat") << "share" << "Share chat" << 460;
        QTest::newRow("password") << "password" << "Add a password" << 400;
        QTest::newRow("location") << "location" << "Where are you?" << 420;
        // clang-format on
    }
    void contentIsAsWideAsStated()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        QFETCH(int, width);
        openDialog(dialog, title);
        if (QTest::currentTestFailed())
            return;
        QWidget* content = f.dialog();
        QTRY_VERIFY(content->isVisible());
        QVERIFY(content->layout());
        QTRY_VERIFY(content->layout()->geometry().width() > 0);
        // The column between the dialog's paddings, as laid out on the window.
        QCOMPARE(content->layout()->contentsRect().width(), width);
    }

    // A window narrower than a dialog's width narrows the dialog: it stays inside the window,
    // 16 from each side, and nothing in it runs past its edges.
    void aNarrowWindowNarrowsTheDialog_data()
    {
        // clang-format off
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::newRow("share chat") << "share" << "Share chat";
        QTest::newRow("location") << "location" << "Where are you?";
        QTest::newRow("profile") << "profile" << "Edit profile";
        // clang-format on
    }
    void aNarrowWindowNarrowsTheDialog()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        // A window of the client's own narrower than these dialogs (the main window keeps a width
        // that holds them while its frame shows).
        QWidget narrow;
        narrow.resize(400, 760);
        narrow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&narrow));
        openDialog(dialog, title, &narrow);
        if (QTest::currentTestFailed())
            return;
        InWindowDialog* shown = InWindowDialog::topmost(&narrow);
        QWidget* content = shown->content();
        QTRY_VERIFY(content->isVisible());
        QTRY_VERIFY(content->layout()->geometry().width() > 0);
        const QRect onWindow(content->mapTo(&narrow, QPoint()), content->size());
        QCOMPARE(onWindow.left(), 16);
        QCOMPARE(onWindow.right(), 400 - 16 - 1);
        for (QWidget* child : content->findChildren<QWidget*>())
            if (child->isVisibleTo(content)) {
                const QRect inContent(child->mapTo(content, QPoint()), child->size());
                QVERIFY2(content->rect().contains(inContent),
                         qPrintable(child->objectName() + QStringLiteral(" ") + child->metaObject()->className()));
            }
        shown->reject();
    }

private:
    // Opens the dialog of that row over the window of `anchor` (the client's own by default);
    // `title` becomes the title it shows.
    void openDialog(const QString& dialog, QString& title, QWidget* anchor = nullptr)
    {
        AppState& state = f.w.state();
        if (!anchor)
            anchor = f.w.shell;
        if (dialog == QLatin1String("profile")) {
            detach(showEditProfile(anchor, state));
        } else if (dialog == QLatin1String("bug")) {
            detach(showReportBug(f.w.shell, state));
        } else if (dialog == QLatin1String("trusted")) {
            press(QStringLiteral("trusted"), QStringLiteral("Add contact"));
        } else if (dialog == QLatin1String("family")) {
            press(QStringLiteral("parental"), QStringLiteral("Add family member"));
        } else if (dialog == QLatin1String("mcp")) {
            press(QStringLiteral("plugins"), QStringLiteral("Add MCP server"));
        } else if (dialog == QLatin1String("password")) {
            QWidget* view = f.openSection<QWidget>(QStringLiteral("security"));
            QVERIFY(view);
            QWidget* link = nullptr;
            QTRY_VERIFY((link = SettingsFixture::control<QWidget>(view, QStringLiteral("Add password"))) ||
                        (link = SettingsFixture::control<QWidget>(view, QStringLiteral("Change password"))));
            if (link->accessibleName() == QLatin1String("Change password"))
                title = QStringLiteral("Change password");
            QTest::mouseClick(link, Qt::LeftButton);
        } else if (dialog == QLatin1String("share")) {
            f.server.request("POST", QStringLiteral("/__dev/threads"),
                             boost::json::object{{"count", 1}, {"hours_apart", 0}, {"hours_ago", 0}});
            awaitTask(state.loadThreads());
            QVERIFY(!state.threads.empty());
            detach(showShareDialog(anchor, state, state.threads.front()));
        } else {
            // The frame asks with it only while no place is set; the fixture's account has one.
            QVERIFY(InWindowDialog::open(anchor, new LocationGateDialog(state), false));
        }
        QTRY_VERIFY(InWindowDialog::topmost(anchor) && InWindowDialog::topmost(anchor)->accessibleName() == title);
    }

    AccountFixture f;
};

LUMAQ_TEST(DialogWidthsTest)
#include "tst_dialog_widths.moc"
