// A link that drops in the middle of a run, end to end through FreeTDS: a relay between the
// driver and the test server cuts the connection at a chosen statement. The user goes on (継続 in
// the script window of a table's apply, "処理を続行する" in the SQL window) and agrees to connect
// again; every later statement must reach the server in the database the run was in, with the
// options the session had been given, or the run must stop and say that the open transaction was
// lost. The server's statement log tells the database each statement ran in.
#include "support/mouse_helper.h"
#include "services/application.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/ddl_exec.h"
#include "connection/logon_dialog.h"
#include "connection/object_session.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_window.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "editor/view/editor.h"
#include "platform/db/connection.h"
#include "platform/dropped_errors.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "tables/define_frame.h"
#include "tables/table_grid.h"
#include "tables/table_window.h"
#include "linked_main_e2e_helper.h"
#include "stall_proxy_helper.h"
#include "support/list_rows.h"
#include "test_server_helper.h"
#include "support/test_state.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace qvtest;
using namespace qv;

namespace {

void Type(QWidget* target, const QString& text)
{
    for (const QChar ch : text) {
        auto* grid = qobject_cast<TqvStringGrid*>(target);
        QWidget* to = grid && grid->InplaceEditor() && grid->InplaceEditor()->isVisible() ? grid->InplaceEditor() : target;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(to, &release);
    }
}

// Answers the boxes that come up while it lives, as a user does: a box with "処理を続行する" gets
// it ticked and OK; a question gets はい; any other box OK. Between boxes it calls `step` (to
// press a button of a window that is not modal).
class User {
public:
    explicit User(std::function<void()> step = {}) : m_step(std::move(step))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    QStringList boxes;

private:
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            if (modal == m_last)
                return;
            m_last = modal;
            answer(modal);
            return;
        }
        if (m_step)
            m_step();
    }
    void answer(QWidget* modal)
    {
        if (auto* box = qobject_cast<CheckMessageDialog*>(modal)) {
            boxes << box->message->text();
            for (QCheckBox* c : box->checkBoxes)
                if (c->text() == QStringLiteral("処理を続行する") && !c->isChecked())
                    clickControl(c);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &enter);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            QAbstractButton* b = box->button(QMessageBox::Yes);
            if (!b)
                b = box->button(QMessageBox::Ok);
            if (b)
                clickControl(b);
            else
                box->close();
            return;
        }
        boxes << modal->windowTitle();
        modal->close();
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::function<void()> m_step;
};

// "[connection] database> statement" lines of the server log, one per statement.
struct Logged {
    int connection = 0;
    QString database;
    QString sql;
};
QList<Logged> Statements(const QString& log)
{
    static const QRegularExpression head(QStringLiteral("^\\[(\\d+)\\] ([^>\\s]*)> "), QRegularExpression::MultilineOption);
    // Any other line of a connection ("[2] procedure call sp_pkeys") ends the statement before it.
    static const QRegularExpression other(QStringLiteral("^\\[\\d+\\] "), QRegularExpression::MultilineOption);
    QList<Logged> out;
    auto it = head.globalMatch(log);
    QList<QRegularExpressionMatch> heads;
    while (it.hasNext())
        heads << it.next();
    for (int i = 0; i < heads.size(); ++i) {
        const qsizetype from = heads[i].capturedEnd();
        qsizetype to = i + 1 < heads.size() ? heads[i + 1].capturedStart() : log.size();
        const QRegularExpressionMatch next = other.match(log, from);
        if (next.hasMatch() && next.capturedStart() < to)
            to = next.capturedStart();
        out.append({heads[i].captured(1).toInt(), heads[i].captured(2), log.mid(from, to - from).trimmed()});
    }
    return out;
}

// The parameter: a transaction is open when the link drops (the AutoTran option).
class ReconnectProduct : public LinkedMainE2E<::testing::TestWithParam<bool>> {
protected:
    void SetUp() override
    {
        LinkedMainE2E::SetUp();
        qvOption.ShowDDL = false;
        qvOption.CloseDDL = true;
        qvOption.AutoTran = GetParam();
    }
    // The SalesDemo table `name` opened by a double click on its entry in the object list.
    TfrmTable* OpenTable(TfrmObject* conn, const QString& name)
    {
        QTreeWidgetItem* sales = ChildNamed(conn->lstTree->topLevelItem(0), QStringLiteral("SalesDemo"));
        QTreeWidgetItem* node = ChildNamed(sales, QStringLiteral("TABLE"));
        if (!node)
            return nullptr;
        conn->lstTree->setCurrentItem(node);
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            if (conn->lstObject->topLevelItem(i)->text(0) == name)
                item = conn->lstObject->topLevelItem(i);
        if (!item)
            return nullptr;
        conn->lstObject->clearSelection();
        conn->lstObject->setCurrentItem(item);
        conn->lstObject->scrollToItem(item);
        QCoreApplication::processEvents();
        QWidget* viewport = conn->lstObject->viewport();
        const QPoint at = conn->lstObject->visualItemRect(item).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        }
        return Child<TfrmTable>();
    }
};

} // namespace

// The table window's apply of a changed table comment and a new column comment: the script
// window runs "use [SalesDemo]", the table's sp_updateextendedproperty (the link drops there) and
// would run the column's sp_addextendedproperty, all in one transaction, with or without
// automatic transactions.
TEST_P(ReconnectProduct, TheTableWindowsApplyStopsWhereTheLinkDroppedInsideItsTransaction)
{
    const bool autoTran = GetParam();
    {
        TestServer server({demoFixtures()});
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        StallProxy proxy(server.port(), 120000);
        ASSERT_TRUE(proxy.ok());
        TfrmObject* conn = LogOn(proxy.port());
        ASSERT_TRUE(conn) << errors.join("\n").toStdString() << server.logText().toStdString();
        TfrmTable* w = OpenTable(conn, QStringLiteral("Orders"));
        ASSERT_TRUE(w) << errors.join("\n").toStdString() << server.logText().toStdString();
        EXPECT_EQ(conn->session()->dmSQLServer->Connection->InTransaction(), autoTran);

        // The table's comment typed anew, and a comment for ShipTime in its grid cell.
        w->txtComment->setFocus();
        w->txtComment->selectAll();
        Type(w->txtComment, QStringLiteral("受注明細"));
        TqvStringGrid* g = w->grdColumn;
        int row = -1;
        for (int r = 1; r < g->RowCount(); ++r)
            if (g->Cells(table::colName, r) == QStringLiteral("ShipTime"))
                row = r;
        ASSERT_GT(row, 0);
        g->setFocus();
        g->MoveCurrent(table::colComment, row, true, true);
        Type(g, QStringLiteral("出荷時刻"));
        g->MoveCurrent(table::colName, row, true, true);
        ASSERT_EQ(g->Cells(table::colComment, row), QStringLiteral("出荷時刻"));

        proxy.dropOnRequest(QStringLiteral("sp_updateextendedproperty"));
        // The script window stops at the dropped batch; the user presses 継続 (and again after a
        // stop for the lost transaction), then 終了 once the run has ended.
        int continues = 0;
        QStringList runLog;
        User user([&] {
            const QList<TfrmDDLExec*> open = TfrmDDLExec::OpenWindows();
            if (open.isEmpty())
                return;
            TfrmDDLExec* exec = open.first();
            // The click comes from the event loop, not from inside this step: what it runs may
            // show a box that the step must answer.
            if (exec->EndProc() && exec->btnCancel->isEnabled() && !exec->property("closing").toBool()) {
                runLog = exec->LogLines();
                exec->setProperty("closing", true);
                QTimer::singleShot(0, exec->btnCancel, [b = exec->btnCancel] { clickControl(b); });
            } else if (exec->btnOK->isEnabled() && exec->btnOK->property("clicks").toInt() == continues && continues < 3) {
                ++continues;
                QPushButton* ok = exec->btnOK;
                QTimer::singleShot(0, ok, [ok, &continues] {
                    ok->setProperty("clicks", continues);
                    clickControl(ok);
                });
            }
        });
        w->actCompile->trigger();
        TfrmDDLExec::WaitProc();

        // The comment of the table and of its column go in one transaction: the link dropped
        // inside it, so the run stops there and says nothing was committed. No reconnect is
        // offered, and the column's comment is never sent on its own.
        EXPECT_TRUE(proxy.dropped());
        EXPECT_TRUE(user.boxes.filter(QStringLiteral("接続し直して実行しますか")).isEmpty()) << user.boxes.join("\n").toStdString();
        EXPECT_EQ(continues, 0);
        const QString logText = runLog.join(u'\n');
        EXPECT_TRUE(logText.contains(QStringLiteral("開始していたトランザクションは確定されていません。"))) << logText.toStdString();
        for (const Logged& s : Statements(server.logText()))
            EXPECT_FALSE(s.sql.contains(QStringLiteral("sp_addextendedproperty"))) << s.database.toStdString() << "> " << s.sql.toStdString();
        // The window keeps the change it could not apply; the user closes it without applying.
        w->SetModified(false);
        main.close(); // before the server and the relay go
    }
}

// A script of four batches in the SQL window on SalesDemo with "処理を続行する" ticked at the
// dropped third: the fourth runs after the reconnect in SalesDemo and with the option the first
// batch set; with a transaction open at the drop it is not run and the box says why.
TEST_P(ReconnectProduct, TheSqlWindowsScriptGoesOnInItsDatabaseWithItsOptions)
{
    const bool autoTran = GetParam();
    {
        TestServer server({demoFixtures()});
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        StallProxy proxy(server.port(), 120000);
        ASSERT_TRUE(proxy.ok());
        TfrmObject* conn = LogOn(proxy.port());
        ASSERT_TRUE(conn) << errors.join("\n").toStdString() << server.logText().toStdString();
        TfrmSQL* sql = OpenSqlOnSalesDemo();
        ASSERT_TRUE(sql);
        sql->txtSQL->Lines().Assign({QStringLiteral("set textsize 65536"), QStringLiteral("go"),
                                     QStringLiteral("select * from dbo.Customers"), QStringLiteral("go"),
                                     QStringLiteral("select * from dbo.Products"), QStringLiteral("go"),
                                     QStringLiteral("select * from dbo.Orders")});
        QApplication::setActiveWindow(&main);

        proxy.dropOnRequest(QStringLiteral("dbo.Products"));
        User user;
        sql->actExec->trigger();
        EXPECT_TRUE(proxy.dropped());

        // The lost link (continued), the question (yes), and with the transaction its loss.
        const QString all = user.boxes.join("\n---\n") + "\n===\n" + errors.join("\n") + "\n===\n" + server.logText();
        EXPECT_EQ(user.boxes.filter(QStringLiteral("Unexpected EOF from the server")).size(), 1) << all.toStdString();
        EXPECT_EQ(user.boxes.filter(QStringLiteral("接続し直して実行しますか")).size(), 1) << all.toStdString();
        EXPECT_EQ(user.boxes.filter(db::TransactionLostText()).size(), autoTran ? 1 : 0) << all.toStdString();

        // The new session: the database, then the option, then (without the lost transaction)
        // the last batch, all in SalesDemo.
        QList<Logged> after;
        int first = 0;
        for (const Logged& s : Statements(server.logText())) {
            if (!first)
                first = s.connection;
            if (s.connection != first)
                after << s;
        }
        QStringList got;
        for (const Logged& s : after)
            got << s.database + QStringLiteral("> ") + s.sql;
        QStringList want = {QStringLiteral("master> use [SalesDemo]"), QStringLiteral("SalesDemo> set textsize 65536")};
        if (!autoTran)
            want << QStringLiteral("SalesDemo> select * from dbo.Orders");
        EXPECT_EQ(got.mid(0, want.size()).join(u'\n'), want.join(u'\n'));
        bool ordersRan = false;
        for (const Logged& s : after)
            ordersRan = ordersRan || s.sql == QStringLiteral("select * from dbo.Orders");
        EXPECT_EQ(ordersRan, !autoTran) << got.join("\n").toStdString();
        main.close(); // before the server and the relay go
    }
}

// A server restart while the session waits (every link closed at once): the first run after it
// offers to connect again, and with はい the run goes on on the new link in its database: its
// statement runs there, or, with the transaction the session kept open lost, the run says so.
TEST_P(ReconnectProduct, AfterAServerRestartTheFirstRunOffersToConnectAgain)
{
    const bool autoTran = GetParam();
    {
        TestServer server({demoFixtures()});
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        StallProxy proxy(server.port(), 120000);
        ASSERT_TRUE(proxy.ok());
        TfrmObject* conn = LogOn(proxy.port());
        ASSERT_TRUE(conn) << errors.join("\n").toStdString() << server.logText().toStdString();
        TfrmSQL* sql = OpenSqlOnSalesDemo();
        ASSERT_TRUE(sql);
        sql->txtSQL->Lines().Assign({QStringLiteral("select * from dbo.Customers")});
        QApplication::setActiveWindow(&main);
        {
            User user;
            sql->actExec->trigger();
            ASSERT_EQ(user.boxes, QStringList{}) << server.logText().toStdString();
        }
        ASSERT_TRUE(proxy.cutAll());
        const int before = proxy.accepted();
        const qsizetype dropped = DroppedErrors().size();
        User user;
        sql->actExec->trigger();
        const QString all = user.boxes.join("\n---\n") + "\n===\n" + errors.join("\n") + "\n===\n" + server.logText();
        ASSERT_FALSE(user.boxes.isEmpty()) << all.toStdString();
        // The database switch that found the link gone is dropped, with its reason on record.
        EXPECT_EQ(DroppedErrors().mid(dropped).filter("sql window database switch before reconnecting: ").size(), 1)
            << DroppedErrors().join("\n").toStdString();
        EXPECT_TRUE(user.boxes[0].contains(QStringLiteral("接続し直して実行しますか"))) << all.toStdString();
        EXPECT_EQ(proxy.accepted(), before + 1) << all.toStdString();
        EXPECT_EQ(user.boxes.filter(db::TransactionLostText()).size(), autoTran ? 1 : 0) << all.toStdString();
        QStringList ran;
        for (const Logged& s : Statements(server.logText()))
            if (s.sql == QStringLiteral("select * from dbo.Customers"))
                ran << QString::number(s.connection) + QStringLiteral(" ") + s.database;
        EXPECT_EQ(ran.size(), autoTran ? 1 : 2) << all.toStdString();
        if (!autoTran)
            EXPECT_TRUE(ran.value(1).endsWith(QStringLiteral(" SalesDemo"))) << all.toStdString();
        main.close(); // before the server and the relay go
    }
}

INSTANTIATE_TEST_SUITE_P(Transaction, ReconnectProduct, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Open" : "None"; });
