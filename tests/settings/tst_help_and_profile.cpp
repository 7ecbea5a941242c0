#include "settings_fixture.h"
#include "test_registry.h"

#include "api/api_exception.h"
#include "settings/help_pages.h"
#include "settings/profile_dialog.h"
#include "widgets/common/prefixed_field.h"
#include "services/link_opener.h"
#include "widgets/common/floating_message.h"
#include "widgets/avatar/user_avatar.h"
#include "widgets/theme/theme.h"
#include "widgets/common/typed_text.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>

// The help pages, the bug report and the profile dialog over the real back end: what each sends,
// what it shows of the reply, and how a refusal is told while what was typed stays.
class HelpAndProfileTest : public QObject {
    Q_OBJECT

    QList<boost::json::object> bodies(const char* method, const char* path)
    {
        // Compares the path without its query. A body that does not start with "{", such as an
        // upload, is kept as an empty object, so the size of the list still equals the number of
        // matching requests.
        QList<boost::json::object> out;
        for (const auto& e : f.server.requestLog()) {
            const auto& o = e.as_object();
            if (o.at("method").as_string() == method && o.at("path").as_string() == path) {
                const auto body = o.at("body").as_string();
                out << (body.starts_with("{") ? boost::json::parse(body).as_object() : boost::json::object{});
            }
        }
        return out;
    }
    // The object keeps its keys in the order they were sent, so comparing this text also fixes the
    // order of the keys.
    static QString json(const boost::json::value& v) { return QString::fromStdString(boost::json::serialize(v)); }
    // Null means either that no dialog is open or that the topmost one holds something else. The
    // tests poll for null to learn that a dialog has closed.
    template <typename T>
    T* dialogContent()
    {
        InWindowDialog* top = InWindowDialog::topmost(f.w.shell);
        return top ? qobject_cast<T*>(top->content()) : nullptr;
    }
    HelpPageScreen* openHelp(const QString& slug)
    {
        openHelpPage(f.w.shell, f.w.state(), slug);
        auto* page = f.w.app->findChild<HelpPageScreen*>();
        // Waits up to five seconds, but only while neither a document nor an error is there: once
        // the signal has been sent, waiting for it again would just use up the time.
        if (page && !page->document() && !page->error())
            QSignalSpy(page, &HelpPageScreen::loaded).wait(5000);
        return page;
    }
    // The dialog's task is detached and not awaited, so the test goes on while the dialog is open.
    // Running the pending events lets it appear before its content is asked for.
    ProfileDialog* openProfile()
    {
        detach(showEditProfile(f.w.shell, f.w.state()));
        QCoreApplication::processEvents();
        return dialogContent<ProfileDialog>();
    }
    // Gives null for a button that is not there, which the tests use to show that "Remove photo"
    // is absent.
    static QPushButton* button(QWidget* within, const char* name)
    {
        return SettingsFixture::control<QPushButton>(within, QString::fromUtf8(name));
    }
    QString meText(const char* key)
    {
        const auto& me = f.w.state().me;
        if (!me || !me->contains(key) || !me->at(key).is_string())
            return QStringLiteral("<none>");
        return QString::fromStdString(std::string(me->at(key).as_string()));
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    // The log is cleared after the restore, so neither that nor the requests of the previous
    // cleanup() are counted by bodies().
    void init()
    {
        f.restore();
        f.server.clearLog();
    }
    void cleanup()
    {
        // A page left open would be found first by the next openHelp(), which takes the first one
        // under the window. Pages that are already closed are skipped, as they can still be in the
        // widget tree.
        for (auto* page : f.w.app->findChildren<HelpPageScreen*>())
            if (!page->isClosed())
                page->back();
        // The bug report test sets an open chat, and the page named in a later report would still
        // follow it.
        f.w.state().currentThread.reset();
        // The profile back to none chosen, so each test starts from the seeded record.
        f.server.request("PATCH", QStringLiteral("/api/me/profile"),
                         boost::json::parse(R"({"display_name":"","username":""})"), f.bearer());
        f.server.request("DELETE", QStringLiteral("/api/me/avatar"), nullptr, f.bearer());
        // The two requests above go straight to the server, past the client, so the client's own
        // record has to be fetched again to match.
        awaitTask(f.w.state().loadMe());
        // With no prepared answer the next file dialog counts as cancelled.
        f.w.fileDialogs->openAnswer.clear();
    }
    void cleanupTestCase() { f.restore(); }

    // ---- help pages

    void aHelpPageShowsTheDocumentInsideTheClient()
    {
        HelpPageScreen* page = openHelp(QStringLiteral("terms"));
        QVERIFY(page && page->view());
        QCOMPARE(page->title(), QStringLiteral("Terms of Service"));
        QVERIFY(page->view()->toPlainText().contains(QStringLiteral("What you write stays yours.")));
        // A link goes to the browser through the one link opener; nothing opened by itself.
        QVERIFY(f.w.links->opened.isEmpty());
        // Emitting the signal runs the page's handler as a click on a link would, without having
        // to find the link's place on screen.
        emit page->view()->anchorClicked(QUrl(QStringLiteral("https://orivel.ai/terms")));
        QCOMPARE(f.w.links->opened, QList<QUrl>{QUrl(QStringLiteral("https://orivel.ai/terms"))});
        // The record is shared, and the next tests expect it to be empty when they start.
        f.w.links->opened.clear();
    }

    // A mail link goes to the mail program through the link opener, cut to what a mail link means;
    // a link of any other kind says it was not opened.
    void aHelpPageLinkOpensWhatItCan_data()
    {
        // clang-format off
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("mailed");   // what the mail program gets; empty: nothing
        QTest::addColumn<QString>("message");  // the floating message; empty: none
        QTest::newRow("mail address") << "mailto:help@orivel.ai" << "mailto:help@orivel.ai" << "";
        QTest::newRow("with a subject") << "mailto:help@orivel.ai?subject=Hi%20there&body=a%0Ab"
                                        << "mailto:help@orivel.ai?subject=Hi%20there&body=a%0Ab" << "";
        // Of the fields in the link the subject is kept and the attachment dropped; the rest of
        // the link stays usable.
        QTest::newRow("a file to attach") << "mailto:help@orivel.ai?attach=/etc/passwd&subject=x"
                                          << "mailto:help@orivel.ai?subject=x" << "";
        // An encoded line break is fine in a body, as in the row with a subject above, but in a
        // subject it could begin a new mail header. The whole subject is dropped then, and the
        // bare address remains.
        QTest::newRow("a header in the subject") << "mailto:help@orivel.ai?subject=x%0D%0ABcc:%20all@evil.example"
                                                 << "mailto:help@orivel.ai" << "";
        QTest::newRow("no address") << "mailto:" << ""
                                    << "This mail address could not be opened in a mail program.";
        // The message names the link's scheme, so each refused kind reads differently. The
        // relative link below has no scheme and gets a sentence of its own.
        QTest::newRow("script") << "javascript:alert(1)" << "" << "Links of the kind \"javascript:\" are not opened.";
        QTest::newRow("local file") << "file:///etc/passwd" << "" << "Links of the kind \"file:\" are not opened.";
        QTest::newRow("relative") << "other-page" << "" << "This link does not lead to a web page, so it was not opened.";
        // clang-format on
    }
    void aHelpPageLinkOpensWhatItCan()
    {
        QFETCH(QString, link);
        QFETCH(QString, mailed);
        QFETCH(QString, message);
        HelpPageScreen* page = openHelp(QStringLiteral("terms"));
        QVERIFY(page && page->view());
        f.w.links->mailed.clear();
        emit page->view()->anchorClicked(QUrl(link));
        QVERIFY(f.w.links->opened.isEmpty());
        if (mailed.isEmpty()) {
            // The record may hold the raw link, so it is passed through mailAddress() here.
            // Nothing recorded and a link that yields no address both mean that no mail program
            // gets anything.
            QVERIFY(f.w.links->mailed.isEmpty() || !LinkOpener::mailAddress(f.w.links->mailed.front()));
        } else {
            QCOMPARE(f.w.links->mailed.size(), 1);
            const auto handedOver = LinkOpener::mailAddress(f.w.links->mailed.front());
            QVERIFY(handedOver);
            // The fully encoded form keeps "%20" and "%0A" as the table has them; the default form
            // would turn some of them back into characters.
            QCOMPARE(handedOver->toString(QUrl::FullyEncoded), mailed);
        }
        auto* host = FloatingMessageHost::of(page);
        // A page without a message host counts as showing no message, which is what the rows with
        // an empty text expect.
        QTRY_COMPARE(host ? host->shownText() : QString(), message);
        // Dismissing one message can bring up another, so this goes on until none is shown and the
        // next row starts without leftovers.
        while (host && !host->shownText().isEmpty())
            host->dismissShown();
    }

    void aHelpPageWithoutATitleOrThatFails_data()
    {
        // clang-format off
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("error");  // empty: the document shows
        QTest::newRow("no title") << "privacy" << "";
        QTest::newRow("unknown slug") << "nope" << R"(There is no help page called "nope")";
        // clang-format on
    }
    void aHelpPageWithoutATitleOrThatFails()
    {
        QFETCH(QString, slug);
        QFETCH(QString, error);
        HelpPageScreen* page = openHelp(slug);
        QVERIFY(page);
        // Both rows expect an empty title: one document has none, and the other never arrives.
        QCOMPARE(page->title(), QString());
        if (error.isEmpty()) {
            // Without a separate title the heading stays in the text; compare the titled pages
            // below, where it is taken out.
            QVERIFY(page->view() && page->view()->toPlainText().contains(QStringLiteral("Privacy Policy")));
            return;
        }
        // Compared as an optional, so a missing error fails too and is not taken for an empty one.
        QCOMPARE(page->error(), std::optional<QString>(error));
        auto* label = page->findChild<QLabel*>(QStringLiteral("helpError"));
        QVERIFY(label && label->text() == error);
    }

    void aHelpDocumentSetsItsType_data()
    {
        // clang-format off
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("block");       // the text of one block of the document
        QTest::addColumn<double>("pixels");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("lineHeight");   // times the size; 0: the single line
        // The expected line height is the size times the factor: 15.5 * 1.65 = 25.575 pixels.
        QTest::newRow("paragraph") << "help-center" << "Ask Orivel anything in the chat. It plans, looks things up and acts for you."
                                   << 15.5 << int(QFont::Normal) << 1.65;
        QTest::newRow("list item") << "help-center" << "Start a new chat with the compose button."
                                   << 15.5 << int(QFont::Normal) << 1.65;
        // A heading has its own factor: 20 * 2.0 = 40 pixels.
        QTest::newRow("second-level heading") << "help-center" << "Getting started" << 20.0 << int(QFont::DemiBold)
                                              << 2.0;
        QTest::newRow("first-level heading") << "privacy" << "Privacy Policy" << 28.0 << int(QFont::Bold) << 0.0;
        // clang-format on
    }
    void aHelpDocumentSetsItsType()
    {
        QFETCH(QString, slug);
        QFETCH(QString, block);
        QFETCH(double, pixels);
        QFETCH(int, weight);
        QFETCH(double, lineHeight);
        HelpPageScreen* page = openHelp(slug);
        QVERIFY(page && page->view());
        // The document keeps font sizes in points while the table has pixels, and pixels = points
        // * dpi / 72. At 96 dpi, 11.625 points are 15.5 pixels.
        const qreal dpi = page->view()->logicalDpiY();
        QTextBlock found;
        // A block has to match with its whole text, so a changed sentence in the help document
        // makes the search come up empty, and the next check reports the text it looked for.
        for (QTextBlock b = page->view()->document()->begin(); b.isValid(); b = b.next())
            if (b.text() == block)
                found = b;
        QVERIFY2(found.isValid(), qPrintable(block));
        // The font is taken from the block's first piece of text, so it is the one the words are
        // really set in.
        const QFont font = found.begin().fragment().charFormat().font();
        // The small tolerance takes up what is lost in the conversion between pixels and points.
        QVERIFY2(qAbs(font.pointSizeF() * dpi / 72.0 - pixels) < 0.05, qPrintable(QString::number(font.pointSizeF())));
        QCOMPARE(int(font.weight()), weight);
        const QTextBlockFormat shape = found.blockFormat();
        if (lineHeight == 0) {
            QVERIFY(shape.lineHeightType() == QTextBlockFormat::SingleHeight);
        } else {
            // The size times the factor, the same on every line: not a share of the font's own
            // spacing, which is taller than its size.
            QCOMPARE(shape.lineHeightType(), int(QTextBlockFormat::FixedHeight));
            QVERIFY2(qAbs(shape.lineHeight() - pixels * lineHeight) < 0.01,
                     qPrintable(QString::number(shape.lineHeight())));
        }
    }

    // A list's items add no space of their own: its lines stand one line height apart, from one
    // item to the next as within an item.
    void aHelpPagesBulletsStandOneLineApart()
    {
        HelpPageScreen* page = openHelp(QStringLiteral("help-center"));
        QVERIFY(page && page->view());
        QTextDocument* document = page->view()->document();
        QList<qreal> tops;
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
            if (!b.textList())
                continue;
            // Asking the layout for the block's place gives its top within the document. The lines
            // below are measured from the top of their block, so the two are added.
            const QRectF place = document->documentLayout()->blockBoundingRect(b);
            for (int i = 0; i < b.layout()->lineCount(); ++i)
                tops << place.top() + b.layout()->lineAt(i).y();
        }
        // Pins the number of lines in the list. With one line or none, the loop below would
        // compare nothing and still pass.
        QCOMPARE(tops.size(), 3);
        // Neighbouring lines must stand 15.5 * 1.65 = 25.575 pixels apart, also where one item
        // ends and the next begins; extra space between items would show up there.
        for (int i = 1; i < tops.size(); ++i)
            QVERIFY2(qAbs(tops[i] - tops[i - 1] - 15.5 * 1.65) < 0.1,
                     qPrintable(QStringLiteral("%1 apart").arg(tops[i] - tops[i - 1])));
    }

    void aTitledHelpPageShowsItsTitleOnce_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("title");
        QTest::newRow("help-center") << "help-center"
                                     << "Help center";
        QTest::newRow("release-notes") << "release-notes"
                                       << "Release notes";
        QTest::newRow("download") << "download"
                                  << "Download apps";
        QTest::newRow("terms") << "terms"
                               << "Terms of Service";
    }
    void aTitledHelpPageShowsItsTitleOnce()
    {
        QFETCH(QString, slug);
        QFETCH(QString, title);
        HelpPageScreen* page = openHelp(slug);
        QVERIFY(page && page->view());
        QCOMPARE(page->title(), title);
        // The title is shown by the page itself, so the document's text must no longer contain it.
        QVERIFY(!page->view()->toPlainText().contains(title));
    }

    void aHelpDocumentNeverRunsItsMarkup()
    {
        // Raw HTML stays text and a picture is never loaded from disk.
        HelpPageScreen page(f.w.state(), QStringLiteral("terms"));
        // This page is built directly and not through openHelp(), so it has to be waited for here;
        // view() is needed by the checks that follow.
        QSignalSpy(&page, &HelpPageScreen::loaded).wait(5000);
        QVERIFY(page.view());
        // Asks the view for a local picture just as the document would. An empty variant means
        // that the document gets no data for it.
        QCOMPARE(page.view()->loadResource(QTextDocument::ImageResource,
                                           QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))),
                 QVariant());
    }

    // ---- bug report

    void aBugReportSendsWhatItShows_data()
    {
        // clang-format off
        QTest::addColumn<bool>("diagnostics");
        QTest::addColumn<QString>("thread");  // the open chat, empty for a new chat
        QTest::addColumn<QString>("page");
        QTest::newRow("new chat with diagnostics") << true << "" << "new chat";
        QTest::newRow("open chat without diagnostics") << false << "t_42" << "thread t_42";
        // clang-format on
    }
    void aBugReportSendsWhatItShows()
    {
        QFETCH(bool, diagnostics);
        QFETCH(QString, thread);
        QFETCH(QString, page);
        if (!thread.isEmpty())
            f.w.state().currentThread = Thread{thread, std::nullopt, {}};
        detach(showReportBug(f.w.shell, f.w.state()));
        QCoreApplication::processEvents();
        auto* report = dialogContent<BugReportDialog>();
        QVERIFY(report);
        QVERIFY(report->textField()->hasFocus());
        // The spaces at both ends are typed on purpose: the expected request below has the text
        // without them.
        QTest::keyClicks(report->textField(), QStringLiteral("  The list jumps  "));
        auto* box = SettingsFixture::control<QCheckBox>(report, QStringLiteral("Include diagnostics"));
        QVERIFY(box && box->isChecked());
        // A check box reacts to clicks on its box and label only, and the middle of a wide one can
        // lie beyond both. So the click goes to the left edge, at half height.
        if (!diagnostics)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), diagnostics);
        // The window's size is part of the diagnostics, so the expected text is built from the
        // real one and not from fixed numbers.
        const QSize window = f.w.app->size();
        // A second press while the first is on its way sends nothing more.
        QTest::mouseClick(button(report, "Send"), Qt::LeftButton);
        QTest::mouseClick(button(report, "Send"), Qt::LeftButton);
        QTRY_COMPARE(bodies("POST", "/api/feedback").size(), 1);
        // The first arg() call fills %1 and %2 in one pass, and the next two fill %3 and %4.
        // Without diagnostics an empty object is still sent; the key is not left out.
        const QString expected =
            diagnostics ? QStringLiteral(R"({"category":"bug","text":"The list jumps","page":"%1","diagnostics":)"
                                         R"({"api":"%2","screen":"%3x%4","mind":"auto","appearance":"system"}})")
                              .arg(page, f.server.baseUrl())
                              .arg(window.width())
                              .arg(window.height())
                        : QStringLiteral(R"({"category":"bug","text":"The list jumps","page":"%1","diagnostics":{}})")
                              .arg(page);
        QCOMPARE(json(bodies("POST", "/api/feedback").front()), expected);
        QTRY_VERIFY(!dialogContent<BugReportDialog>());
        QTRY_COMPARE(f.w.host()->shownText(), QStringLiteral("Thanks. We read every report."));
        // Counted once more after the dialog has closed, since a request from the second press
        // could have arrived later than the first.
        QCOMPARE(bodies("POST", "/api/feedback").size(), 1);
    }

    void aRefusedReportKeepsTheDialogAndTheText()
    {
        detach(showReportBug(f.w.shell, f.w.state()));
        QCoreApplication::processEvents();
        auto* report = dialogContent<BugReportDialog>();
        QVERIFY(report);
        QTest::keyClicks(report->textField(), QStringLiteral("It crashed"));
        // One failure is set, so the first Send is refused and the second reaches the real
        // handler.
        f.server.failNext(QStringLiteral("POST"), QStringLiteral("/api/feedback"), 503,
                          QStringLiteral(R"({"detail":"feedback is closed for maintenance"})"));
        QTest::mouseClick(button(report, "Send"), Qt::LeftButton);
        QTRY_VERIFY(report->error().contains(QStringLiteral("feedback is closed for maintenance")));
        QCOMPARE(report->textField()->toPlainText(), QStringLiteral("It crashed"));
        // Comparing the pointers shows that the same dialog stayed open, not that a new one
        // replaced it.
        QCOMPARE(dialogContent<BugReportDialog>(), report);
        // Sent again, it goes through; an empty text is left to the back end.
        QTest::mouseClick(button(report, "Send"), Qt::LeftButton);
        QTRY_VERIFY(!dialogContent<BugReportDialog>());
        // The refused attempt is in the log as well, hence two.
        QCOMPARE(bodies("POST", "/api/feedback").size(), 2);
    }

    // What was typed into a report stays through Escape and a click beside the dialog, which say
    // how to leave; "Cancel" throws it away. A text cut at its 5000 characters still counts as
    // typed.
    void aTypedReportStaysUntilCancel_data()
    {
        QTest::addColumn<bool>("pasted");  // past the limit, else typed
        QTest::addColumn<bool>("escape");  // else a click beside
        QTest::newRow("typed, Escape") << false << true;
        QTest::newRow("typed, a click beside") << false << false;
        QTest::newRow("pasted past the limit, Escape") << true << true;
    }
    void aTypedReportStaysUntilCancel()
    {
        QFETCH(bool, pasted);
        QFETCH(bool, escape);
        detach(showReportBug(f.w.shell, f.w.state()));
        QCoreApplication::processEvents();
        auto* report = dialogContent<BugReportDialog>();
        QVERIFY(report);
        // Inserts the text in one go, as a paste does: of 5200 characters the first 5000 stay.
        // Typing them one by one would not test the cut.
        if (pasted)
            report->textField()->insertPlainText(QString(5200, u'a'));
        else
            QTest::keyClicks(report->textField(), QStringLiteral("It crashed"));
        // The text is read back from the field, so the later comparison holds for the shortened
        // paste as well as for the ten typed characters.
        const QString typed = report->textField()->toPlainText();
        QCOMPARE(typed.size(), pasted ? 5000 : 10);
        if (escape)
            QTest::keyClick(report->textField(), Qt::Key_Escape);
        else
            QTest::mouseClick(InWindowDialog::topmost(f.w.shell), Qt::LeftButton, {}, QPoint(4, 4));
        // Lets a closing that is only queued take place before the next line checks that the
        // dialog is still there; without this the check could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(dialogContent<BugReportDialog>(), report);
        QCOMPARE(report->textField()->toPlainText(), typed);
        QCOMPARE(f.w.host()->shownText(), TypedText::keptNotice());
        QTest::mouseClick(button(report, "Cancel"), Qt::LeftButton);
        QTRY_VERIFY(!dialogContent<BugReportDialog>());
        // Neither the attempts to leave nor "Cancel" may send the report.
        QVERIFY(bodies("POST", "/api/feedback").empty());
    }

    // ---- profile

    // The photo button stands on a disc of its own at the avatar's lower right, so the glyph is
    // not drawn straight onto the picture.
    void thePhotoButtonStandsOnItsOwnDisc()
    {
        ProfileDialog* dialog = openProfile();
        QVERIFY(dialog);
        auto* camera = SettingsFixture::control<QToolButton>(dialog, QStringLiteral("Change photo"));
        QVERIFY(camera);
        // The button must be laid out and shown before its place is mapped and the dialog is
        // drawn.
        QTRY_VERIFY(camera->isVisible());
        // Inside the disc, left of the glyph, at the button's middle height.
        const QPoint inside = camera->mapTo(dialog, QPoint(4, camera->height() / 2));
        // Draws the dialog with its children, so the pixel is what is seen at that place, whether
        // disc or picture.
        const QImage drawn = dialog->grab().toImage();
        QCOMPARE(drawn.pixelColor(inside).name(), tokens().secondSurface.name());
    }

    // The keyboard starts in the name: a name typed at once, spaces and all, lands there and
    // never presses the photo button above it.
    void aNameTypedAtOnceLandsInTheNameField()
    {
        ProfileDialog* dialog = openProfile();
        QVERIFY(dialog);
        // The count of file dialogs is not reset here, so the test compares it with its value at
        // the start.
        const int picksBefore = f.w.fileDialogs->openAsked;
        QCOMPARE(f.w.app->focusWidget(), dialog->displayNameField());
        // The keys go to whatever has the focus, not to the name field directly. With the focus on
        // the photo button, the space in the name would press it.
        QTest::keyClicks(f.w.app->focusWidget(), QStringLiteral("Ada L"));
        QCOMPARE(dialog->displayNameField()->text(), QStringLiteral("Ada L"));
        // A file dialog opened by a key press might only be queued, so pending events are run
        // before the count is read.
        QCoreApplication::processEvents();
        QCOMPARE(f.w.fileDialogs->openAsked, picksBefore);
    }

    // The username's "@" stands inside its field, before the text and not part of it: the field
    // lines up with the name field above it, and the text starts after the "@".
    void theUsernamePrefixStandsInsideItsField()
    {
        ProfileDialog* dialog = openProfile();
        QVERIFY(dialog);
        auto* username = SettingsFixture::control<QLineEdit>(dialog, QStringLiteral("Username"));
        QLineEdit* name = dialog->displayNameField();
        QTRY_VERIFY(username->isVisible());
        // Both places are mapped to the dialog, because the two fields may have different parents.
        QCOMPARE(username->mapTo(dialog, QPoint()).x(), name->mapTo(dialog, QPoint()).x());
        QCOMPARE(username->width(), name->width());
        username->setText(QStringLiteral("ada_l"));
        // The text has to read back without the "@", since it is what gets saved.
        QCOMPARE(username->text(), QStringLiteral("ada_l"));
        username->setCursorPosition(0);
        const auto* field = qobject_cast<PrefixedField*>(username);
        QVERIFY(field);
        QCOMPARE(field->prefix(), QStringLiteral("@"));
        QVERIFY(field->rect().contains(field->prefixRect()));
        // With the cursor at position 0, the middle of its rectangle marks where the text begins;
        // it must not lie left of the prefix's right edge.
        QVERIFY2(username->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() >= field->prefixRect().right(),
                 "the text starts over the prefix");
        // The "@" is drawn, in a colour of its own, where the prefix stands.
        const QImage drawn = username->grab().toImage();
        bool inked = false;
        const QRect at = field->prefixRect();
        // Takes the corner pixel of the prefix's area as the background and looks for any pixel
        // that differs, stopping at the first. It does not compare the shape, so fonts may vary.
        for (int x = at.left(); x <= at.right() && !inked; ++x)
            for (int y = at.top(); y <= at.bottom() && !inked; ++y)
                inked = drawn.pixelColor(x, y) != drawn.pixelColor(at.left(), at.top());
        QVERIFY2(inked, "no prefix drawn");
    }

    void theProfileSavesBothFieldsTrimmed_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("sent");
        QTest::newRow("both") << "  Ada L  " << " ada_l " << R"({"display_name":"Ada L","username":"ada_l"})";
        // Empty fields are sent as empty strings and not left out, which is how a name that was
        // set before is taken back.
        QTest::newRow("both empty") << "" << "" << R"({"display_name":"","username":""})";
        // clang-format on
    }
    void theProfileSavesBothFieldsTrimmed()
    {
        QFETCH(QString, name);
        QFETCH(QString, username);
        QFETCH(QString, sent);
        ProfileDialog* dialog = openProfile();
        QVERIFY(dialog);
        dialog->displayNameField()->setText(name);
        SettingsFixture::control<QLineEdit>(dialog, QStringLiteral("Username"))->setText(username);
        QTest::mouseClick(button(dialog, "Save"), Qt::LeftButton);
        QTRY_VERIFY(!dialogContent<ProfileDialog>());
        // cleanup() sends the same kind of request to the server; clearing the log in init() is
        // what lets this count see the dialog's own request alone.
        QCOMPARE(bodies("PATCH", "/api/me/profile").size(), 1);
        QCOMPARE(json(bodies("PATCH", "/api/me/profile").front()), sent);
        // The record was reloaded before the dialog closed.
        QCOMPARE(meText("display_name"), name.trimmed().isEmpty() ? QStringLiteral("<none>") : name.trimmed());
    }

    void aRefusedUsernameStaysUnderTheFields()
    {
        ProfileDialog* dialog = openProfile();
        QVERIFY(dialog);
        // The name is valid and the username is not, so the test can show that a refusal also
        // keeps the valid half from being saved.
        dialog->displayNameField()->setText(QStringLiteral("Ada"));
        SettingsFixture::control<QLineEdit>(dialog, QStringLiteral("Username"))
            ->setText(QStringLiteral("ada lovelace!"));
        QTest::mouseClick(button(dialog, "Save"), Qt::LeftButton);
        QTRY_COMPARE(dialog->error(), QStringLiteral("A username holds only letters, numbers, . and _"));
        QCOMPARE(dialogContent<ProfileDialog>(), dialog);
        QCOMPARE(SettingsFixture::control<QLineEdit>(dialog, QStringLiteral("Username"))->text(),
                 QStringLiteral("ada lovelace!"));
        QCOMPARE(meText("display_name"), QStringLiteral("<none>"));
    }

    void theInitialFollowsTheTypedName()
    {
        ProfileDialog* dialog = openProfile();
        QVERIFY(dialog);
        const QString email = f.server.demoIdentifier;
        // Without a name the avatar falls back to the first letter of the address the demo user
        // signs in with, in upper case.
        QCOMPARE(dialog->avatar()->initial(), email.left(1).toUpper());
        QTest::keyClicks(dialog->displayNameField(), QStringLiteral("zed"));
        QCOMPARE(dialog->avatar()->initial(), QStringLiteral("Z"));
        // Clearing the field must bring back the fallback and not leave the last typed letter
        // standing.
        dialog->displayNameField()->clear();
        QCOMPARE(dialog->avatar()->initial(), email.left(1).toUpper());
    }

    void aPhotoIsUploadedWithItsTypeAndRemoved()
    {
        QTemporaryDir dir;
        // The ending is in upper case, and the type sent must still come out as image/jpeg.
        const QString path = dir.filePath(QStringLiteral("Me.JPG"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the first four bytes are those of a JPEG; the rest is text. That is enough, as the
        // type is judged by the start of the file.
        file.write(QByteArray("\xff\xd8\xff\xe0 not really a jpeg", 22));
        file.close();
        ProfileDialog* dialog = openProfile();
        QVERIFY(dialog);
        QVERIFY(!button(dialog, "Remove photo"));
        auto* camera = SettingsFixture::control<QAbstractButton>(dialog, QStringLiteral("Change photo"));
        QVERIFY(camera);

        // Cancelled: nothing is sent and nothing stays busy.
        QTest::mouseClick(camera, Qt::LeftButton);
        // An absolute count: the record of file dialogs has to stand at 0 when this test starts,
        // so a test placed before it must not open one.
        QTRY_COMPARE(f.w.fileDialogs->openAsked, 1);
        QVERIFY(!dialog->isBusy());
        QVERIFY(bodies("POST", "/api/me/avatar").isEmpty());

        f.w.fileDialogs->openAnswer = QStringList{path};
        QTest::mouseClick(camera, Qt::LeftButton);
        // Waits on the client's own record, so both the upload and the reload that follows it must
        // be finished.
        QTRY_VERIFY(meText("avatar").startsWith(QStringLiteral("data:image/jpeg;base64,")));
        QTRY_VERIFY(!dialog->isBusy());
        QVERIFY(dialog->avatar()->showsPicture());
        QTRY_VERIFY(button(dialog, "Remove photo"));

        // A file that cannot be read and an upload the back end refuses are told; the photo stays.
        f.w.fileDialogs->openAnswer = QStringList{dir.filePath(QStringLiteral("gone.png"))};
        QTest::mouseClick(camera, Qt::LeftButton);
        QTRY_VERIFY(dialog->error().contains(QStringLiteral("gone.png")));
        QTRY_VERIFY(!dialog->isBusy());
        QFile big(dir.filePath(QStringLiteral("big.png")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte more than 5 MB, 5,242,881 in all. The bytes are no picture either, yet the size
        // is what gets reported, so the size is checked before the type.
        big.write(QByteArray(5 * 1024 * 1024 + 1, 'x'));
        big.close();
        f.w.fileDialogs->openAnswer = QStringList{big.fileName()};
        QTest::mouseClick(camera, Qt::LeftButton);
        QTRY_COMPARE(dialog->error(), QStringLiteral("The photo is larger than 5 MB"));
        QTRY_VERIFY(!dialog->isBusy());
        // The photo button has to be usable again after a refusal, or the next picks in this test
        // could not be made.
        QVERIFY(camera->isEnabled());
        QVERIFY(meText("avatar").startsWith(QStringLiteral("data:image/jpeg;base64,")));
        // Bytes that are no picture are refused, whatever the file's name says.
        QFile words(dir.filePath(QStringLiteral("words.png")));
        QVERIFY(words.open(QIODevice::WriteOnly));
        words.write("These are words, not a picture.\n");
        words.close();
        f.w.fileDialogs->openAnswer = QStringList{words.fileName()};
        QTest::mouseClick(camera, Qt::LeftButton);
        QTRY_COMPARE(dialog->error(),
                     QStringLiteral("words.png is not a picture: choose a PNG, JPEG, GIF or WebP image"));
        QTRY_VERIFY(!dialog->isBusy());
        // The back end checks the bytes too, whatever type a client claims.
        try {
            // Calls the upload directly, past the dialog's own check, and claims a type the bytes
            // do not have.
            awaitTask(f.w.state().api().uploadToFrom(QStringLiteral("/api/me/avatar"), words.fileName(),
                                                     QStringLiteral("words.png"), QStringLiteral("image/png")));
            // Reached only when the upload did not throw; without this line an accepted file would
            // go unnoticed.
            QFAIL("the back end took words as a picture");
        } catch (const ApiException& e) {
            QCOMPARE(e.detail(), QStringLiteral("That file is not a picture: use a PNG, JPEG, GIF or WebP image"));
        }
        // After four refusals the first photo must still be the one on record.
        QVERIFY(meText("avatar").startsWith(QStringLiteral("data:image/jpeg;base64,")));

        QTest::mouseClick(button(dialog, "Remove photo"), Qt::LeftButton);
        QTRY_COMPARE(meText("avatar"), QStringLiteral("<none>"));
        // Polled, because the button goes away after the record has changed.
        QTRY_VERIFY(!button(dialog, "Remove photo"));
        QVERIFY(!dialog->avatar()->showsPicture());
    }

    // The type a photo is sent with comes from its first bytes, never from its name.
    void theContentTypeComesFromTheBytes_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("type");  // empty: not a picture
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF") << "image/jpeg";
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00") << "image/png";
        QTest::newRow("gif") << QByteArray("GIF89a\x01\x00") << "image/gif";
        // The length is given because the bytes contain zeros: a plain literal would end at the
        // first one, after five bytes, and never reach the "WEBP" mark.
        QTest::newRow("webp") << QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) << "image/webp";
        // "RIFF" starts other formats too, such as WAVE sound, so the mark at bytes 8 to 11 has to
        // decide.
        QTest::newRow("riff, not webp") << QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16) << "";
        QTest::newRow("text") << QByteArray("hello, this is text") << "";
        // SVG is markup and not one of the four accepted formats, so it yields no type.
        QTest::newRow("markup") << QByteArray("<svg onload=alert(1)>") << "";
        QTest::newRow("empty") << QByteArray() << "";
        // A PNG signature has eight bytes; the first four alone are not accepted.
        QTest::newRow("half a png signature") << QByteArray("\x89PNG") << "";
        // clang-format on
    }
    void theContentTypeComesFromTheBytes()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, type);
        // No type at all is turned into an empty string, to match the empty entries in the table.
        QCOMPARE(ProfileDialog::imageType(head).value_or(QString()), type);
    }

    // The picker offers pictures; what is picked is checked before anything is sent: a text file
    // named as a picture, a device, a folder and a photo past the limit are each told and never
    // sent.
    void aPickedFileIsCheckedBeforeItIsSent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("text named .png") << "notes.png" << QByteArray("just some notes")
                                         << "notes.png is not a picture: choose a PNG, JPEG, GIF or WebP image";
        QTest::newRow("text named .txt") << "notes.txt" << QByteArray("just some notes")
                                         << "notes.txt is not a picture: choose a PNG, JPEG, GIF or WebP image";
        // The signature is a real one, eight bytes followed by 5 MB, so the size is the one thing
        // left to refuse.
        QTest::newRow("a png past the limit")
            << "big.png" << QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(5 * 1024 * 1024, 'x')
            << "The photo is larger than 5 MB";
        // A device like this can be read without end, so it must be turned down before its content
        // is loaded. The message uses the last part of the path.
        QTest::newRow("a device") << "/dev/zero" << QByteArray() << "Could not read zero";
        // "." stands for the test's temporary folder. Its name differs on each run, so the table
        // has only the start of the message.
        QTest::newRow("a folder") << "." << QByteArray() << "Could not read ";
    }
    void aPickedFileIsCheckedBeforeItIsSent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QString path = name;
        if (name == u".")
            path = dir.path();
        else if (!name.startsWith(u'/')) {
            path = dir.filePath(name);
            // The file is closed when this block ends, which writes its bytes out before the
            // dialog reads them.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        ProfileDialog* dialog = openProfile();
        QVERIFY(dialog);
        f.w.fileDialogs->openAnswer = QStringList{path};
        QTest::mouseClick(SettingsFixture::control<QAbstractButton>(dialog, QStringLiteral("Change photo")),
                          Qt::LeftButton);
        // Compares the start only, because the folder's message ends in a name that cannot be
        // known beforehand.
        QTRY_VERIFY(dialog->error().startsWith(error));
        QTRY_VERIFY(!dialog->isBusy());
        // The filter is only an offer: the prepared answers get past it, as a typed path would, so
        // the checks after the picking have to stand alone.
        QCOMPARE(f.w.fileDialogs->lastFilters, QStringList{QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp)")});
        QVERIFY(bodies("POST", "/api/me/avatar").isEmpty());
        QCOMPARE(meText("avatar"), QStringLiteral("<none>"));
    }

private:
    SettingsFixture f;
};

LUMAQ_TEST(HelpAndProfileTest)
#include "tst_help_and_profile.moc"
