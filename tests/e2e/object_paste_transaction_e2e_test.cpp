// A paste of objects with automatic transactions on (自動でトランザクション開始する), end to end
// through FreeTDS against the TDS test server: when the server refuses a pasted object's CREATE
// and ends the transaction with the error, the next paste still runs in a transaction of its own
// and ends it cleanly, so no COMMIT or ROLLBACK is refused and no error box says so. The paste
// goes the user's way: the connection window's paste command, the name typed into its dialog,
// the DDL preview's OK, the execution window's 中止 and every message box answered by a click.
#include "define_window_e2e_helper.h"

#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/object_paste.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "controls/inputs/input_dialog.h"
#include "controls/inputs/inputs.h"
#include "controls/lists/qv_treeview.h"
#include "services/options.h"
#include "support/list_rows.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>

using namespace qvtest;
using namespace qv;

namespace {

class ObjectPasteTransactionE2E : public DefineWindowE2E {
protected:
    ObjectPasteTransactionE2E()
        : DefineWindowE2E({QStringLiteral("e2e/fixtures/paste_refused"), QStringLiteral("e2e/fixtures/script_view_comments")},
                          true)
    {
    }
    void SetUp() override
    {
        // The session starts its transaction at the log-on, as the program does with the option on.
        m_saved = qvOption;
        qvOption.AutoTran = true;
        qvOption.UpdateMode = false;
        qvOption.ShowDDL = true;
        qvOption.CloseDDL = true;
        qvOption.Encoding = 2; // UTF-8
        DefineWindowE2E::SetUp();
        main.resize(1280, 860);
        main.show();
        QApplication::setActiveWindow(&main);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        CopyObjectList().clear();
        qvOption.AutoTran = m_saved.AutoTran; // before the closing main window stores its options
        DefineWindowE2E::TearDown();
        qvOption = m_saved;
    }
    std::string Trouble() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }

    // The views of SalesDemo as a click on the tree node shows them, then a click on the view.
    void Choose(const QString& name)
    {
        QTreeWidgetItem* node = ChildNamed(ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo"), "VIEW");
        ASSERT_TRUE(node) << Trouble();
        conn->lstTree->scrollToItem(node);
        clickWidget(conn->lstTree->viewport(), conn->lstTree->visualItemRect(node).center());
        QApplication::processEvents();
        QTreeWidgetItem* item = conn->lstObject->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_TRUE(item) << name.toStdString() << Trouble();
        conn->lstObject->scrollToItem(item);
        clickWidget(conn->lstObject->viewport(), conn->lstObject->visualRect(conn->lstObject->indexFromItem(item, 0)).center());
        QApplication::processEvents();
    }
    bool Run(const char* action)
    {
        emit conn->actions()->mnuObject->aboutToShow();
        QAction* a = conn->actions()->action(action);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }
    static void Type(QWidget* w, const QString& text)
    {
        w->setFocus();
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, Qt::Key_A, Qt::ControlModifier);
            QApplication::sendEvent(w, &e);
        }
        for (const QChar c : text)
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent e(type, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(w, &e);
            }
    }

    // Paste of the copied view under `name`: the user's answers to each window the paste opens,
    // given from the event loop the command waits in. Every message box's text goes to `boxes`.
    void Paste(const QString& name)
    {
        QTimer user;
        user.setInterval(0);
        bool typed = false;
        QObject::connect(&user, &QTimer::timeout, [&] {
            // Clicks are given once this answer has returned: a box they open runs its own loop.
            auto later = [](QWidget* w) {
                QTimer::singleShot(0, w, [w] { clickWidget(w); });
            };
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<InputDialog*>(modal)) {
                if (!typed) {
                    typed = true;
                    Type(d->valueEdit, name);
                    later(d->findChild<QPushButton*>(QStringLiteral("btnOK")));
                }
            } else if (auto* p = qobject_cast<TfrmDDLPreview*>(modal)) {
                if (p->btnOK->isEnabled())
                    later(p->btnOK);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (!box->property("answered").toBool()) {
                    box->setProperty("answered", true);
                    boxes << box->text();
                    QAbstractButton* b = box->button(QMessageBox::Yes);
                    if (!b)
                        b = box->button(QMessageBox::Ok);
                    if (!b)
                        b = box->defaultButton();
                    if (b)
                        later(b);
                }
            } else if (!modal) {
                // The run stopped at the refused statement: 中止.
                for (TfrmDDLExec* w : TfrmDDLExec::OpenWindows())
                    if (w->btnOK->isEnabled() && w->btnCancel->isEnabled() && !w->property("ended").toBool()) {
                        w->setProperty("ended", true);
                        later(w->btnCancel);
                    }
            }
        });
        user.start();
        if (!Run("actPaste"))
            errors << "actPaste not enabled";
        user.stop();
        QApplication::processEvents();
    }

    // What reached the server since `mark`: each statement as sent (its connection and database
    // dropped) and each of the server's transaction events, in order.
    QStringList Sent(qsizetype mark) const { return server.entriesSince(mark); }
    static qsizetype StartingWith(const QStringList& sent, const QString& text, qsizetype from = 0)
    {
        for (qsizetype i = from; i < sent.size(); ++i)
            if (sent[i].startsWith(text) || sent[i].contains("\n" + text))
                return i;
        return -1;
    }

    TqvOption m_saved;
};

} // namespace

// The first paste's CREATE is refused and the server ends the transaction with the error; the
// second paste's CREATE runs in a transaction begun after that, its commit is not refused, and
// ロールバック afterwards ends the next transaction without an error box.
TEST_F(ObjectPasteTransactionE2E, PasteAfterARefusedOneRunsInATransactionOfItsOwn)
{
    Choose("vCustomerOrders");
    CopyObjectList().clear();
    ASSERT_TRUE(Run("actCopy"));
    ASSERT_EQ(CopyObjectList().size(), 1) << Trouble();
    const qsizetype mark = server.logText().size();

    Paste("vOrdersTaken");
    ASSERT_TRUE(TfrmDDLExec::OpenWindows().isEmpty()) << Trouble();
    // 中止 asks first; the refused paste is then said with the server's message.
    ASSERT_EQ(boxes.size(), 2) << Trouble();
    EXPECT_EQ(boxes[0], QStringLiteral("処理を中断しますか？"));
    EXPECT_TRUE(boxes[1].contains("There is already an object named 'vOrdersTaken' in the database.")) << Trouble();
    boxes.clear();

    Paste("vCustomerOrders2");
    ASSERT_TRUE(TfrmDDLExec::OpenWindows().isEmpty()) << Trouble();
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();

    pressToolButton(main.action(QStringLiteral("actDBRollback")));
    QApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();
    EXPECT_TRUE(main.stsMain()->panelText(2).endsWith(QStringLiteral("のトランザクションを ROLLBACK しました。")))
        << main.stsMain()->panelText(2).toStdString();

    const QStringList sent = Sent(mark);
    const std::string all = sent.join("\n | ").toStdString();
    const qsizetype refused = StartingWith(sent, "CREATE VIEW [dbo].[vOrdersTaken]");
    ASSERT_GE(refused, 0) << all;
    EXPECT_EQ(StartingWith(sent, "CREATE VIEW [dbo].[vOrdersTaken]", refused + 1), -1) << "sent twice: " << all;
    const qsizetype created = StartingWith(sent, "CREATE VIEW [dbo].[vCustomerOrders2]", refused + 1);
    ASSERT_GT(created, refused) << all;
    // The server ended the transaction with the refusal; a transaction was begun between the
    // refused CREATE and the second one, and nothing ended it before that CREATE.
    ASSERT_EQ(sent.value(refused + 1), QStringLiteral("transaction rolled back by the server")) << all;
    qsizetype begun = -1;
    for (qsizetype i = refused + 1; i < created; ++i)
        if (sent[i] == "begin transaction" || sent[i] == "begin transaction request" || sent[i] == "rollback request")
            begun = i;
    EXPECT_GT(begun, refused) << "no transaction begun before the second paste: " << all;
    for (qsizetype i = begun + 1; i < created; ++i)
        EXPECT_FALSE(sent[i].startsWith("commit") || sent[i].startsWith("rollback")) << all;
    // The second paste's commit, then ロールバック's rollback: neither refused.
    const qsizetype commit = sent.indexOf("commit request", created);
    EXPECT_GT(commit, created) << all;
    EXPECT_GT(sent.indexOf("rollback request", commit), commit) << all;
    EXPECT_FALSE(sent.contains("refused: no transaction open")) << all;
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
