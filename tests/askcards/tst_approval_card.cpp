// The approval card on a real application state over the development back end: every way of
// deciding resumes the scripted run with exactly the entries the user chose, and an edit that is
// cancelled or not JSON sends nothing.

#include "../engine/engine_support.h"
#include "app_look.h"
#include "popup_checks.h"
#include "test_registry.h"

#include "widgets/cards/ask/approval_card.h"
#include "widgets/cards/card_kinds.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/theme/theme.h"

#include "widgets/common/screen_reader.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace engine;

namespace {

// Searches the whole subtree for a button with exactly this text and passes over hidden ones, so a
// non-null result also means the button can be seen. Because the match is exact, "Approve" does
// not find "Approve and allow". Null means no such button is showing; the tests rely on that in
// their negated checks.
QPushButton* buttonIn(QWidget* root, const QString& text)
{
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// Collects the text of the labels below `root`, leaving out empty ones. Unlike buttonIn it does
// not look at visibility, so labels that are folded away are in the list too.
QStringList labelsIn(QWidget* root)
{
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// A window holding the approval card of a reply, as the message row builds it.
struct CardWindow {
    // Builds the card through makeAskCard, as a child of `window`, and shows it at once. The card
    // is placed by hand because the window has no layout, and the events are run so that showing
    // and layout are done before a test clicks.
    CardWindow(Engine& f, const std::shared_ptr<ChatMessage>& m)
    {
        window.resize(720, 640);
        CardData card{QStringLiteral("approval"), {}, std::nullopt, true};
        card_ = makeAskCard(card, CardEnv{f.state.get(), m, -1, true}, &window);
        card_->setGeometry(10, 10, 680, 600);
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget* card() const { return card_; }
    InWindowDialog* dialog() { return InWindowDialog::topmost(&window); }
    // "Edit" pressed in the active window: the edit dialog, or null.
    InWindowDialog* openEdit()
    {
        // The tests that call this go on to check keyboard focus, and a widget has the focus only
        // while its window is the active one.
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return nullptr;
        QTest::mouseClick(buttonIn(card_, QStringLiteral("Edit")), Qt::LeftButton);
        // Waits for the dialog instead of expecting it right after the click, and gives null when
        // it does not appear, so the caller can fail with its own check.
        return QTest::qWaitFor([&] { return dialog() != nullptr; }) ? dialog() : nullptr;
    }
    // Held by value and the parent of the card, so the card is deleted together with this struct
    // and `card_` needs no cleanup.
    QWidget window;
    QWidget* card_ = nullptr;
};

// An approval card asking for the one action `request`, 600 square in `host`, shown.
AskCards::ApprovalCard* cardAsking(const ActionRequest& request, QWidget& host)
{
    // The card gets no application state here, which is enough for tests that look at it and work
    // its controls without sending a decision. `host` owns the card and has to outlive the
    // returned pointer.
    auto m = ChatMessage::assistant();
    Approval a;
    a.actionRequests.push_back(request);
    m->approval = a;
    auto* card = new AskCards::ApprovalCard(nullptr, m, true, &host);
    host.resize(600, 600);
    card->resize(600, 600);
    host.show();
    return card;
}

}  // namespace

// Drives the approval card from both ends. The simpler tests put a hand-made request on a card
// without application state and read its labels, buttons and grant list. The others let
// askForApproval run a scripted reply on the development server until it stops for approval, show
// it in a CardWindow, press what a user would press, and then read the requests the server
// received. One server is shared by the whole class: it is started once and reset before each
// test, while each of those tests makes its own Engine on it.
class ApprovalCardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure here keeps the whole class from running, as no test below can do without the
        // server.
        QVERIFY(server.start());
        // What the running program has done by the time a card shows: its kit widgets made the
        // screen reader's reading of them (and of named drop-downs) the one in force.
        ScreenReader::install();
    }
    // Qt Test calls this before each data row as well as before each plain test, so rows do not
    // build on one another.
    void init() { server.reset(); }

    void readableNames_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pretty");
        // Two leading words go here, "calendar" and "create", while the next row loses just "web".
        QTest::newRow("prefix words") << "calendar_create_event" << "event";
        QTest::newRow("one prefix") << "web_search" << "search";
        // Capitals are turned to small letters and underscores to spaces, but the first word is
        // kept.
        QTest::newRow("upper case") << "Send_Mail" << "send mail";
        // A first word with a digit in it is kept as part of the name.
        QTest::newRow("digit stops") << "s3_upload" << "s3 upload";
        QTest::newRow("upper tool") << "GMAIL_SEND_EMAIL" << "gmail send email";
        // clang-format on
    }
    void readableNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, pretty);
        QCOMPARE(AskCards::prettyToolName(name), pretty);
    }

    // The scope of a grant is picked from a list that opens with its entries to read, in the
    // application's own style.
    void theGrantScopeListShowsItsEntries()
    {
        // Declared first and so destroyed last, after the host and the theme made below it.
        TestLook::Restore look;
        ThemeManager theme;
        // With no transition time the colours are final at once, so the list is not judged halfway
        // through a change of theme.
        theme.setTransitionMs(0);
        theme.apply(*qApp);
        ActionRequest r;
        r.name = QStringLiteral("mail_send");
        r.scopes = {{QStringLiteral("always"), QStringLiteral("Always")},
                    {QStringLiteral("session"), QStringLiteral("For this chat")}};
        r.target = QStringLiteral("inbox");
        QWidget host;
        QWidget* card = cardAsking(r, host);
        // The helper answers with a description of what is wrong, or an empty string when the list
        // is in order, so the description can serve as the failure message.
        const QString problem =
            PopupChecks::comboListProblem(card->findChild<QComboBox*>(QStringLiteral("grantScope")));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The grant's drop-down is named by its question ("Allow …"), which its label stands for, and
    // reads the reach chosen as its value; Up and Down step the reach with the keyboard staying
    // on it, and the approve button says what it will do.
    void theGrantScopeIsNamedByItsQuestionAndStepsWithArrows()
    {
        ActionRequest r;
        r.name = QStringLiteral("mail_send");
        r.description = QStringLiteral("sending mail");
        // No target is set, so the entry reads just "Always"; with a target the card words it
        // differently, as argumentsAreListedAsPlainText shows.
        r.scopes = {{QStringLiteral("always"), QStringLiteral("Always")}};
        QWidget host;
        auto* card = cardAsking(r, host);
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        // Without an active window QApplication::focusWidget() would be null and the focus checks
        // below could not pass.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        auto* combo = card->findChild<QComboBox*>(QStringLiteral("grantScope"));
        QVERIFY(combo);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(combo);
        // The accessible name is the label's question without its colon; the label itself is
        // looked up below with the colon.
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Allow sending mail"));
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("just this once"));
        QLabel* question = nullptr;
        // The label is found by its text; if the wording changes, `question` stays null and the
        // check after the loop fails.
        for (auto* l : card->findChildren<QLabel*>())
            if (l->text() == u"Allow sending mail:")
                question = l;
        QVERIFY(question);
        // The buddy is what ties a QLabel to the control it names, for the keyboard as well as for
        // assistive tools.
        QCOMPARE(question->buddy(), combo);
        combo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(combo, Qt::Key_Down);
        // Lets work queued by the key press run before the focus is checked, so that a later
        // update of the card that took the focus away would show up here.
        QCoreApplication::processEvents();
        // The same combo box must still be there with the focus: a card that rebuilt its controls
        // on each change of scope would break stepping with the arrows.
        QCOMPARE(QApplication::focusWidget(), combo);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("Always"));
        // A lasting scope changes the button's text, and going back to the first entry brings the
        // plain "Approve" back.
        QVERIFY(buttonIn(card, QStringLiteral("Approve and allow")));
        QTest::keyClick(combo, Qt::Key_Up);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), combo);
        // scope() gives the key of the choice, "once", and not the text the list shows for it,
        // "just this once".
        QCOMPARE(card->scope(), QStringLiteral("once"));
        QVERIFY(buttonIn(card, QStringLiteral("Approve")));
    }

    // In a narrow column the buttons wrap onto another line: the card keeps the column's width
    // and every button stays inside it.
    void buttonsWrapInANarrowColumn()
    {
        auto m = ChatMessage::assistant();
        Approval a;
        ActionRequest r;
        r.name = QStringLiteral("mail_send");
        a.actionRequests.push_back(r);
        // All three decisions are allowed, since two buttons alone might fit on one line and leave
        // nothing to wrap.
        a.allowedDecisions = {QStringLiteral("approve"), QStringLiteral("edit"), QStringLiteral("reject")};
        m->approval = a;
        QWidget column;
        column.setFixedWidth(260);
        auto* v = new QVBoxLayout(&column);
        v->setContentsMargins(0, 0, 0, 0);
        auto* card = new AskCards::ApprovalCard(nullptr, m, true, &column);
        v->addWidget(card);
        // The stretch takes the height left over, so the card is not pulled taller to fill the
        // column.
        v->addStretch(1);
        column.resize(260, 600);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // Checked apart from the real width: a minimum above 260 would mean that the card cannot
        // really be laid out in this column, even if it was forced into it.
        QVERIFY(card->minimumSizeHint().width() <= 260);
        QCOMPARE(card->width(), 260);
        QList<QRect> shown;
        for (const char* name : {"approveButton", "editButton", "rejectButton"}) {
            auto* b = card->findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY(b && b->isVisible());
            // Mapped into the card's coordinates, because a button's own position is relative to
            // its direct parent, which need not be the card.
            shown << QRect(b->mapTo(card, QPoint()), b->size());
            QVERIFY2(card->rect().contains(shown.back()), name);
        }
        // It is enough that the last button lies wholly below the first one; on which of the lines
        // the middle one ends up is left open.
        QVERIFY(shown.last().top() > shown.first().bottom());
    }

    // Covers how argument values are written out, which ones are left out or folded away, and the
    // texts around a grant.
    void argumentsAreListedAsPlainText()
    {
        auto m = ChatMessage::assistant();
        Approval a;
        ActionRequest r;
        r.name = QStringLiteral("mail_send");
        // Thirteen arguments of different kinds. The null and the empty string get no value row,
        // which leaves n, list, html and k1 to k8, eleven in all: eight are shown at first and
        // three wait behind the "more" button.
        r.args = boost::json::parse(R"({"a":null,"b":"","n":5,"list":[1,"x"],"html":"<b>bold</b>",
            "k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8})")
                     .as_object();
        r.scopes = {{QStringLiteral("always"), QStringLiteral("Always")}};
        r.target = QStringLiteral("inbox");
        a.actionRequests.push_back(r);
        a.tainted = true;
        m->approval = a;
        QWidget host;
        auto* card = new AskCards::ApprovalCard(nullptr, m, true, &host);
        host.resize(600, 600);
        card->resize(600, 600);
        host.show();
        const QStringList shown = labelsIn(card);
        QVERIFY(shown.contains(QStringLiteral("5")));
        // Lists are shown as compact JSON, with no spaces and the quotes kept.
        QVERIFY(shown.contains(QStringLiteral("[1,\"x\"]")));
        QVERIFY(shown.contains(QStringLiteral("<b>bold</b>")));
        QVERIFY(!shown.contains(QStringLiteral("a")));
        auto* more = card->findChild<QPushButton*>(QStringLiteral("moreArguments"));
        QVERIFY(more);
        QCOMPARE(more->text(), QStringLiteral("… 3 more"));
        auto visibleValues = [card] {
            int n = 0;
            // isVisibleTo(card) asks whether a label would be seen if the card were, so the count
            // depends on what the card folds away and not on the state of the window. Each true
            // adds one.
            for (auto* l : card->findChildren<QLabel*>(QStringLiteral("argumentValue")))
                n += l->isVisibleTo(card);
            return n;
        };
        // Eight before the click and eleven after it, which agrees with the "3 more" on the
        // button.
        QCOMPARE(visibleValues(), 8);
        QTest::mouseClick(more, Qt::LeftButton);
        QCOMPARE(visibleValues(), 11);
        // The approval was marked tainted above, and the card then has a label that starts with
        // this prefix.
        QVERIFY(std::any_of(shown.begin(), shown.end(), [](const QString& s) { return s.startsWith(u"Zurevude:"); }));
        // A QLabel by default guesses whether its text is rich text and would draw "<b>bold</b>"
        // as bold. Arguments come from outside the interface, so no label of the card may
        // interpret markup, the ones just unfolded included.
        for (auto* l : card->findChildren<QLabel*>())
            QCOMPARE(l->textFormat(), Qt::PlainText);
        auto* combo = card->findChild<QComboBox*>(QStringLiteral("grantScope"));
        QVERIFY(combo);
        // The first entry does not come from the request: the card puts the one-time choice before
        // the offered scopes, so scope number 0 of the request sits at index 1.
        QCOMPARE(combo->itemText(0), QStringLiteral("just this once"));
        // With the target "inbox" the scope is worded with what it reaches, instead of its bare
        // label "Always".
        QCOMPARE(combo->itemText(1), QStringLiteral("always, for inbox"));
        // The default decisions: no Edit.
        QVERIFY(buttonIn(card, QStringLiteral("Approve")));
        QVERIFY(buttonIn(card, QStringLiteral("Reject")));
        QVERIFY(!buttonIn(card, QStringLiteral("Edit")));
        // A known key is replaced by its label, an unknown one is shown as it is, and without a
        // grant there is no suffix at all.
        QCOMPARE(AskCards::grantSuffix(QStringLiteral("always"), r.scopes), QStringLiteral(" · allowed Always"));
        QCOMPARE(AskCards::grantSuffix(QStringLiteral("other"), r.scopes), QStringLiteral(" · allowed other"));
        QCOMPARE(AskCards::grantSuffix(std::nullopt, r.scopes), QString());
    }

    // `how` picks the branch of the test, `input` is what gets typed into the dialog, `sent` is
    // the exact JSON of the decisions, and `answer` is a piece of text the resumed reply has to
    // contain.
    void decidingResumesTheRun_data()
    {
        // clang-format off
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("answer");
        QTest::newRow("approve once") << "approve" << "" << R"([{"type":"approve"}])" << "You approved this"
                                      << "Sent";
        // The scope's key is what travels as "grant", while the heading shows its label.
        QTest::newRow("approve always")
            << "always" << "" << R"([{"type":"approve","grant":"GMAIL_SEND_EMAIL:anna@example.com"}])"
            << "You approved this · allowed Always allow emails to Anna" << "Sent";
        // An edit sends the action's name along with the new arguments, and these replace the old
        // ones as a whole.
        QTest::newRow("edit")
            << "edit" << R"({"to":"bob@example.com"})"
            << R"([{"type":"edit","edited_action":{"name":"GMAIL_SEND_EMAIL","args":{"to":"bob@example.com"}}}])"
            << "You edited and approved this" << "Sent";
        // The spaces around the reason are trimmed before it is sent.
        QTest::newRow("reject with a reason") << "reject" << "  not to Anna  "
                                              << R"([{"type":"reject","message":"not to Anna"}])"
                                              << "You rejected this" << "did not send";
        // A reason of nothing but spaces counts as none, and the run then gets a standard message
        // telling it not to try again.
        QTest::newRow("reject without a reason")
            << "reject" << "   "
            << R"([{"type":"reject","message":"The user declined this action. Do not retry it."}])"
            << "You rejected this" << "did not send";
        // clang-format on
    }
    // Takes one decision from the click to the resumed reply: stop at the approval, decide, wait
    // for the new message, then compare the request the server saw with the row.
    void decidingResumesTheRun()
    {
        QFETCH(QString, how);
        QFETCH(QString, input);
        QFETCH(QString, sent);
        QFETCH(QString, heading);
        QFETCH(QString, answer);
        Engine f(server);
        const auto asking = askForApproval(f);
        QVERIFY(asking);
        CardWindow w(f, asking);
        QVERIFY(w.card());
        QCOMPARE(w.card()->findChild<QLabel*>(QStringLiteral("approvalHeading"))->text(),
                 QStringLiteral("Needs your approval"));
        if (how == u"always") {
            auto* combo = w.card()->findChild<QComboBox*>(QStringLiteral("grantScope"));
            QVERIFY(combo);
            // Index 1 is the first scope offered, after the one-time entry. Setting the index in
            // code does not emit activated(), which Qt keeps for a choice by the user, so the
            // signal is sent by hand on the next line.
            combo->setCurrentIndex(1);
            emit combo->activated(1);
            // The button is waited for under its new text before it is clicked, as clicking a
            // button that was not found would fail on a null pointer.
            QTRY_VERIFY(buttonIn(w.card(), QStringLiteral("Approve and allow")));
            QTest::mouseClick(buttonIn(w.card(), QStringLiteral("Approve and allow")), Qt::LeftButton);
        } else if (how == u"approve") {
            QTest::mouseClick(buttonIn(w.card(), QStringLiteral("Approve")), Qt::LeftButton);
        } else if (how == u"edit") {
            QTest::mouseClick(buttonIn(w.card(), QStringLiteral("Edit")), Qt::LeftButton);
            QTRY_VERIFY(w.dialog());
            auto* field = w.dialog()->findChild<QPlainTextEdit*>();
            // The field starts with the current arguments as indented JSON, one to a line with two
            // spaces, so there is something readable to edit.
            QVERIFY(field->toPlainText().contains(QStringLiteral("\n  \"to\": \"anna@example.com\"")));
            field->setPlainText(input);
            QTest::mouseClick(buttonIn(w.dialog(), QStringLiteral("Approve edited")), Qt::LeftButton);
        } else {
            QTest::mouseClick(buttonIn(w.card(), QStringLiteral("Reject")), Qt::LeftButton);
            QTRY_VERIFY(w.dialog());
            w.dialog()->findChild<QPlainTextEdit*>()->setPlainText(input);
            // Found by object name, because the button in the dialog carries the same text,
            // "Reject", as the one on the card that opened it.
            QTest::mouseClick(w.dialog()->findChild<QPushButton*>(QStringLiteral("confirmReject")), Qt::LeftButton);
        }
        // The third message is the resumed reply; the user's request and the reply that asked are
        // the first two.
        QTRY_COMPARE(f.state->messages.size(), size_t(3));
        const auto resumed = f.last();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(resumed), 10'000);
        QVERIFY2(resumed->text.contains(answer), qPrintable(resumed->text));
        const auto resumes =
            requests(server, "POST",
                     QStringLiteral("/api/threads/%1/runs/%2/resume").arg(f.threadId(), asking->approval->runId));
        // Exactly one resume for this run: a decision sent twice would pass the checks on the text
        // but not this one.
        QCOMPARE(resumes.size(), size_t(1));
        // Compared as text, so the order of the keys counts too; boost::json keeps the order in
        // which they were written.
        QCOMPARE(QString::fromStdString(boost::json::serialize(bodyOf(resumes.front()).at("decisions"))), sent);
        // The label is looked up afresh on each try, so the check holds whether the card changes
        // its heading or builds a new one.
        QTRY_COMPARE(w.card()->findChild<QLabel*>(QStringLiteral("approvalHeading"))->text(), heading);
        // Once decided, the card must offer no second decision.
        QVERIFY(!buttonIn(w.card(), QStringLiteral("Reject")));
    }

    // The card's dialogs end in the kit's footer: "Cancel" in the text tone, the action filled
    // (red for a rejection).
    void dialogsEndInTheKitsFooter_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("action");
        // Passed as an int, so the enum need not be made known to Qt's meta-type system for the
        // data table.
        QTest::addColumn<int>("tone");  // a ButtonTone
        QTest::newRow("edit") << "Edit"
                              << "Approve edited" << int(ButtonTone::Primary);
        QTest::newRow("reject") << "Reject"
                                << "Reject" << int(ButtonTone::DangerFilled);
    }
    void dialogsEndInTheKitsFooter()
    {
        QFETCH(QString, opener);
        QFETCH(QString, action);
        QFETCH(int, tone);
        Engine f(server);
        const auto asking = askForApproval(f);
        QVERIFY(asking);
        CardWindow w(f, asking);
        QTest::mouseClick(buttonIn(w.card(), opener), Qt::LeftButton);
        QTRY_VERIFY(w.dialog());
        // A QPointer turns null when its dialog is deleted, so the wait further down is for the
        // dialog to be really gone and not just hidden.
        QPointer<InWindowDialog> dlg = w.dialog();
        auto* footer = dlg->findChild<DialogFooter*>();
        QVERIFY(footer);
        QCOMPARE(footer->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(int(buttonTone(footer->cancelButton())), int(ButtonTone::Text));
        QCOMPARE(footer->actionButton()->text(), action);
        QCOMPARE(int(buttonTone(footer->actionButton())), tone);
        // The footer's buttons are the dialog's only ones.
        QCOMPARE(dlg->findChildren<QPushButton*>().size(), 2);
        // "Cancel" closes the dialog and sends nothing.
        QTest::mouseClick(footer->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!dlg);
        // `decision` is still empty, so the approval stays open and can be answered later.
        QVERIFY(!asking->approval->decision);
    }

    // An edit left by "Cancel" (what was typed thrown away) or by Escape (nothing typed) sends
    // nothing, and can be started again.
    void abandonedEditsSendNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("typed, then Cancel") << false;
        QTest::newRow("nothing typed, then Escape") << true;
    }
    void abandonedEditsSendNothing()
    {
        QFETCH(bool, escape);
        Engine f(server);
        const auto asking = askForApproval(f);
        QVERIFY(asking);
        CardWindow w(f, asking);
        // Opened through openEdit and not by a bare click, because the window has to be active for
        // the focus check and the typing that follow.
        QPointer<InWindowDialog> dlg = w.openEdit();
        QVERIFY(dlg);
        auto* field = dlg->findChild<QPlainTextEdit*>();
        // Nothing in the test sets the focus: the dialog must put it in the field by itself.
        QTRY_VERIFY(field->hasFocus());
        if (escape) {
            // Sent to the field, which has the focus, so the key has to find its way from there to
            // the dialog.
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            QTest::keyClicks(field, QStringLiteral("{}"));
            QTest::mouseClick(buttonIn(dlg, QStringLiteral("Cancel")), Qt::LeftButton);
        }
        QTRY_VERIFY(!dlg);
        // Gives anything queued by the closing dialog a chance to run, so that the checks for
        // "nothing sent" are not made too early.
        QCoreApplication::processEvents();
        QVERIFY(!asking->approval->decision);
        // Still the user's message and the reply that asks; a resumed run would have added a
        // third.
        QCOMPARE(f.state->messages.size(), size_t(2));
        QVERIFY(requests(server, "POST",
                         QStringLiteral("/api/threads/%1/runs/%2/resume").arg(f.threadId(), asking->approval->runId))
                    .empty());
        QVERIFY(buttonIn(w.card(), QStringLiteral("Edit")));
        // The edit can be started again.
        QTest::mouseClick(buttonIn(w.card(), QStringLiteral("Edit")), Qt::LeftButton);
        QTRY_VERIFY(w.dialog());
        // Closes the second dialog before the window and the engine are destroyed at the end of
        // the test.
        w.dialog()->reject();
    }

    // A typing slip that leaves the arguments no JSON loses nothing: "Approve edited" keeps the
    // dialog open with what was typed and says why under it, sending nothing; Escape and a click
    // beside it keep it too. Mended, the edit goes once.
    void aSlipInAnEditKeepsTheDialogWithWhatWasTyped()
    {
        Engine f(server);
        const auto asking = askForApproval(f);
        QVERIFY(asking);
        CardWindow w(f, asking);
        QPointer<InWindowDialog> dlg = w.openEdit();
        QVERIFY(dlg);
        auto* field = dlg->findChild<QPlainTextEdit*>();
        auto* footer = dlg->findChild<DialogFooter*>();
        QTRY_VERIFY(field->hasFocus());
        // The keyboard starts after the arguments: the stray quote lands at their end.
        const QString original = field->toPlainText();
        QTest::keyClicks(field, QStringLiteral("\""));
        // Shows that typing went to the end of the text, which the single Backspace later depends
        // on to restore the original.
        QCOMPARE(field->toPlainText(), original + u'"');
        QTest::mouseClick(buttonIn(dlg, QStringLiteral("Approve edited")), Qt::LeftButton);
        QCoreApplication::processEvents();
        // Both halves are needed: a dialog may have been deleted, or be finished and still waiting
        // for its deletion.
        QVERIFY2(dlg && !dlg->isFinished(), "the slip threw the edit away");
        QCOMPARE(footer->error(), QStringLiteral("That is not valid JSON."));
        QCOMPARE(field->toPlainText(), original + u'"');
        // With unsaved typing Escape leaves the dialog open, whereas in abandonedEditsSendNothing
        // it closes a dialog in which nothing was typed.
        QTest::keyClick(field, Qt::Key_Escape);
        // Aimed at the corner of the dialog widget itself, beside the panel that holds the field.
        QTest::mouseClick(dlg, Qt::LeftButton, {}, QPoint(4, 4));
        QCoreApplication::processEvents();
        QVERIFY(dlg && !dlg->isFinished());
        QVERIFY(!asking->approval->decision);
        QVERIFY(requests(server, "POST",
                         QStringLiteral("/api/threads/%1/runs/%2/resume").arg(f.threadId(), asking->approval->runId))
                    .empty());

        // Mended: the error goes as the text changes, and the edit is sent once.
        QTest::keyClick(field, Qt::Key_Backspace);
        // Checked without waiting: the error has to go with the very change of the text, before
        // the edit is sent again.
        QCOMPARE(footer->error(), QString());
        QTest::mouseClick(buttonIn(dlg, QStringLiteral("Approve edited")), Qt::LeftButton);
        QTRY_VERIFY(!dlg);
        // The dialog may be gone before the request has reached the server, so the count is polled
        // until it is one.
        QTRY_COMPARE(
            requests(server, "POST",
                     QStringLiteral("/api/threads/%1/runs/%2/resume").arg(f.threadId(), asking->approval->runId))
                .size(),
            size_t(1));
    }

    // Approvals the card cannot fully use still resume the run with what can be answered, or
    // say that nothing can.
    void oddApprovals_data()
    {
        // clang-format off
        QTest::addColumn<QString>("approval");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("sent");  // empty: nothing can be sent
        // The allowed decisions come through although there is no action to decide on, and the
        // resume then carries an empty list, one entry for each of zero actions.
        QTest::newRow("no requests") << R"({"review_configs":[{"allowed_decisions":["approve","reject"]}]})"
                                     << QStringList{"Approve", "Reject"} << "[]";
        // With no review settings the card offers approve and reject. The grant option is a number
        // and not an object, and is passed over, so no scope list appears.
        QTest::newRow("empty requests, odd grant options") << R"({"action_requests":[],"grant_options":[7]})"
                                              << QStringList{"Approve", "Reject"} << "[]";
        // Kinds the card does not know are dropped one by one, leaving the known "approve" usable.
        QTest::newRow("unknown kinds beside known ones")
            << R"({"action_requests":[{"name":"web_search","args":{"q":"x"}}],
                   "review_configs":[{"allowed_decisions":["respond","approve","escalate"]}]})"
            << QStringList{"Approve"} << R"([{"type":"approve"}])";
        // Here nothing known is left, and the card does not fall back to approve and reject, since
        // the run did not allow them.
        QTest::newRow("only unknown kinds")
            << R"({"action_requests":[{"name":"web_search","args":{}}],
                   "review_configs":[{"allowed_decisions":["respond"]}]})"
            << QStringList{} << "";
        // clang-format on
    }
    void oddApprovals()
    {
        QFETCH(QString, approval);
        QFETCH(QStringList, buttons);
        QFETCH(QString, sent);
        Engine f(server);
        // The approval comes first; the text after it is tied to the "approve" decision through
        // "if_decision".
        boost::json::array script{
            boost::json::object{{"event", "approval_required"}, {"data", boost::json::parse(approval.toStdString())}},
            boost::json::object{{"event", "token"}, {"data", {{"content", "Done."}}}, {"if_decision", "approve"}},
        };
        // Queued before the message is sent, since sending is what starts the run that uses it.
        server.nextEvents(script);
        awaitTask(f.state->send(QStringLiteral("Go ahead")));
        const auto asking = f.last();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(asking), 10'000);
        QVERIFY(asking->approval);
        CardWindow w(f, asking);
        QStringList shown;
        // The names of the decision buttons end in "Button", which keeps others, such as
        // "moreArguments", out of the comparison.
        for (auto* b : w.card()->findChildren<QPushButton*>())
            if (b->isVisible() && b->objectName().endsWith(u"Button"))
                shown << b->text();
        QCOMPARE(shown, buttons);
        QCOMPARE(int(w.card()->findChildren<QWidget*>(QStringLiteral("actionRequest")).size()),
                 int(asking->approval->actionRequests.size()));
        QVERIFY(!w.card()->findChild<QComboBox*>(QStringLiteral("grantScope")));
        auto* none = w.card()->findChild<QLabel*>(QStringLiteral("noAnswers"));
        // The notice and the buttons exclude each other: the label exists exactly when no decision
        // can be offered.
        QCOMPARE(none != nullptr, buttons.isEmpty());
        // Rows with nothing to send end here. The label can be read without a further check,
        // because in these rows the button list is empty too and the comparison above has found
        // the label.
        if (sent.isEmpty()) {
            QCOMPARE(none->text(), QStringLiteral("This request cannot be answered here."));
            return;
        }
        QTest::mouseClick(buttonIn(w.card(), QStringLiteral("Approve")), Qt::LeftButton);
        QTRY_COMPARE(f.state->messages.size(), size_t(3));
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(f.last()), 10'000);
        QCOMPARE(f.last()->text, QStringLiteral("Done."));
        const auto resumes =
            requests(server, "POST",
                     QStringLiteral("/api/threads/%1/runs/%2/resume").arg(f.threadId(), asking->approval->runId));
        QCOMPARE(resumes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(boost::json::serialize(bodyOf(resumes.front()).at("decisions"))), sent);
        QTRY_COMPARE(w.card()->findChild<QLabel*>(QStringLiteral("approvalHeading"))->text(),
                     QStringLiteral("You approved this"));
    }

private:
    // Sends a message that makes the scripted run ask for approval, and returns that reply once it
    // has settled. Null means that it did not settle in ten seconds or settled without an
    // approval, so callers check the result first. Qt's QVERIFY leaves with a bare return and
    // cannot be used in a function that returns a value.
    std::shared_ptr<ChatMessage> askForApproval(Engine& f)
    {
        server.nextScript(QStringLiteral("approval"));
        awaitTask(f.state->send(QStringLiteral("Please send an email to Anna")));
        const auto asking = f.last();
        if (!QTest::qWaitFor([&] { return f.settled(asking); }, 10'000) || !asking->approval)
            return nullptr;
        return asking;
    }

    // Outlives the engines, which are local to the tests, so none of them is left talking to a
    // server that is already destroyed.
    DevServer server;
};

LUMAQ_TEST(ApprovalCardTest)

#include "tst_approval_card.moc"
