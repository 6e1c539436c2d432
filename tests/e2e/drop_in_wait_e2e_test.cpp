// Files dropped while a statement waits, end to end through FreeTDS: the main window logs on
// through a relay in front of the TDS test server, which holds the answer of the statement under
// test. While the status bar says "[ESC]キーを押すと処理を中断します。" the user drags .sql files
// over the SQL window and over the script runner's list and drops them, twice; the drag is
// refused each time and nothing of it is loaded, listed or run. The SQL window keeps the text of
// the statement that waits and shows the server's answer to it; the script runner removes,
// with "正常終了したスクリプトをリストから削除する" ticked, only the scripts it ran to their end.
// Esc still cancels the wait, and after the wait a drop loads and lists files again.
#include "controls/frame/data_frame.h"
#include "editor/sqlmemo/qvmemo.h"
#include "linked_main_e2e_helper.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "services/escape_watch.h"
#include "services/message_box.h"
#include "sql/exec_script_window.h"
#include "stall_proxy_helper.h"
#include "support/key_helper.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// What became of one drag: whether its enter, its move and its drop were taken, and the widget
// they went to.
struct DragOutcome {
    bool entered = false, moved = false, dropped = false;
    QWidget* target = nullptr;
};

// Drags files over the middle of `over` and drops them there, as the window system delivers a
// drag: to the widget under the point that takes drops, else its nearest parent that does. The
// drop is sent also when the drag was refused (a drag that a wait began under).
DragOutcome DragAndDrop(QWidget* over, const QStringList& files)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    QWidget* top = over->window();
    const QPoint global = over->mapToGlobal(over->rect().center());
    QWidget* target = top->childAt(top->mapFromGlobal(global));
    if (!target)
        target = top;
    while (!target->acceptDrops() && !target->isWindow())
        target = target->parentWidget();
    DragOutcome out;
    out.target = target;
    const QPoint at = target->mapFromGlobal(global);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    out.entered = enter.isAccepted();
    QDragMoveEvent move(at + QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    move.setAccepted(enter.isAccepted());
    QCoreApplication::sendEvent(target, &move);
    out.moved = move.isAccepted();
    QDropEvent drop(QPointF(at + QPoint(1, 1)), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    out.dropped = drop.isAccepted();
    return out;
}

class DropInWaitE2E : public LinkedMainE2E<> {
protected:
    void SetUp() override
    {
        LinkedMainE2E::SetUp();
        qvOption.QueryTimeout = 20; // a hold that is never released ends the test sooner
        TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int, const QString&, bool*) { boxes << text; };
        TfrmExecScript::MessageHook = [this](QWidget*, const QString& text, int) { boxes << text; };
        TfrmExecScript::AskHook = [](QWidget*, const QString&, bool* removeCompleted, bool* stopOnError) {
            *removeCompleted = true;
            *stopOnError = false;
            return int(IDYES);
        };
    }

    QString Script(const QString& name, const QByteArray& text)
    {
        QFile f(work.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return QString();
        return f.fileName();
    }
    bool Waiting() const { return EscapeWatch::active() && main.stsMain()->panelText(2).contains(EscapeHintText()); }
    // Calls inside() once from the statement's wait, when the relay holds the statement's answer
    // and the status bar says how to stop the wait; `run` starts the statement. Returns whether
    // inside() was called. The cap only catches a hang.
    bool InsideTheWait(StallProxy& proxy, const std::function<void()>& run, const std::function<void()>& inside)
    {
        bool called = false;
        QElapsedTimer cap;
        cap.start();
        QTimer inWait;
        inWait.setInterval(0);
        QObject::connect(&inWait, &QTimer::timeout, [&] {
            if (cap.elapsed() > 60000) {
                inWait.stop();
                proxy.release();
                return;
            }
            if (!proxy.holding() || !Waiting())
                return;
            inWait.stop();
            called = true;
            inside();
        });
        inWait.start();
        run();
        inWait.stop();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        return called;
    }
    static QStringList Codes(TfraData* f)
    {
        QStringList out;
        db::Query* q = f ? f->qryData : nullptr;
        db::Field* code = q ? q->FindField(QStringLiteral("CustomerCode")) : nullptr;
        if (!code)
            return {QStringLiteral("(no CustomerCode)")};
        for (q->First(); !q->Eof(); q->Next())
            out << code->DisplayText().trimmed();
        return out;
    }
    std::string Trouble(const TestServer& server) const
    {
        return ("boxes: " + boxes.join(" | ") + "\nerrors: " + errors.join(" | ") + "\nlog:\n" + server.logText()).toStdString();
    }

    QStringList boxes;
};

const QStringList CustomerCodes{"C00001", "C00002", "C00003", "C00004", "C00005"};

} // namespace

// The statement runs while two files are dropped on the SQL window, one after the other: the
// drags are refused, the editor keeps the statement's own text, and the result is the server's
// answer to that statement. After the wait the same drop loads the file.
TEST_F(DropInWaitE2E, FilesDroppedOnTheSqlWindowWhileItsStatementWaitsAreRefused)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port());
    ASSERT_TRUE(proxy.ok());
    ASSERT_TRUE(LogOn(proxy.port())) << errors.join("\n").toStdString();
    TfrmSQL* sql = OpenSqlOnSalesDemo();
    ASSERT_TRUE(sql);
    const QString first = Script(QStringLiteral(" 表 ]'%1.sql"), "select * from dbo.Products\r\n");
    const QString second = Script(QStringLiteral("\"O'Brien\".sql"), "select * from dbo.Orders\r\n");
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    const QString statement = QStringLiteral("select * from dbo.Customers");
    sql->txtSQL->Lines().Assign({statement});
    sql->txtSQL->SetModified(true);
    sql->txtSQL->setFocus();
    const QString text = sql->txtSQL->Lines().GetTextStr();

    QList<DragOutcome> inWait;
    QStringList textInWait;
    proxy.holdOnRequest(statement);
    const bool waited = InsideTheWait(
        proxy, [&] { pressKey(sql->txtSQL, Qt::Key_F5); },
        [&] {
            inWait << DragAndDrop(sql->txtSQL, {first});
            QCoreApplication::processEvents();
            textInWait << sql->txtSQL->Lines().GetTextStr();
            inWait << DragAndDrop(sql->txtSQL, {second, first});
            QCoreApplication::processEvents();
            textInWait << sql->txtSQL->Lines().GetTextStr();
            proxy.release();
        });
    ASSERT_TRUE(waited) << "the statement never waited on the held answer";
    ASSERT_EQ(inWait.size(), 2);
    for (const DragOutcome& d : inWait) {
        // The editor takes drags (of the object palette's names); a file it passes to the window.
        EXPECT_EQ(d.target, sql->txtSQL->viewport()) << d.target->metaObject()->className();
        EXPECT_FALSE(d.entered || d.moved || d.dropped);
    }
    EXPECT_EQ(textInWait, QStringList(2, text));
    EXPECT_EQ(sql->txtSQL->Lines().GetTextStr(), text);
    EXPECT_EQ(Codes(sql->fraData), CustomerCodes) << Trouble(server);
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble(server);
    EXPECT_FALSE(EscapeWatch::active());
    EXPECT_FALSE(server.logText().contains(QStringLiteral("dbo.Products"))) << Trouble(server);
    EXPECT_FALSE(server.logText().contains(QStringLiteral("dbo.Orders"))) << Trouble(server);

    // After the wait the drop loads the file.
    const DragOutcome after = DragAndDrop(sql->txtSQL, {first});
    EXPECT_TRUE(after.entered && after.dropped);
    EXPECT_EQ(sql->txtSQL->Lines().GetTextStr().trimmed(), QStringLiteral("select * from dbo.Products"));
}

// Esc after a drop inside the wait cancels the statement: the server gets the cancel, the editor
// keeps the statement's text, and a second drop after the Esc is refused as well.
TEST_F(DropInWaitE2E, EscapeAfterADropStillCancelsTheStatementAndKeepsItsText)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port());
    ASSERT_TRUE(proxy.ok());
    ASSERT_TRUE(LogOn(proxy.port())) << errors.join("\n").toStdString();
    TfrmSQL* sql = OpenSqlOnSalesDemo();
    ASSERT_TRUE(sql);
    const QString dropped = Script(QStringLiteral("dropped.sql"), "select * from dbo.Products\r\n");
    ASSERT_FALSE(dropped.isEmpty());
    const QString statement = QStringLiteral("select * from dbo.Customers");
    sql->txtSQL->Lines().Assign({statement});
    sql->txtSQL->setFocus();
    const QString text = sql->txtSQL->Lines().GetTextStr();

    QList<DragOutcome> inWait;
    proxy.holdOnRequest(statement);
    const bool waited = InsideTheWait(
        proxy, [&] { pressKey(sql->txtSQL, Qt::Key_F5); },
        [&] {
            inWait << DragAndDrop(sql->txtSQL, {dropped});
            pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&main), Qt::Key_Escape);
            inWait << DragAndDrop(sql->txtSQL, {dropped});
        });
    ASSERT_TRUE(waited) << "the statement never waited on the held answer";
    for (const DragOutcome& d : inWait)
        EXPECT_FALSE(d.entered || d.moved || d.dropped);
    EXPECT_FALSE(proxy.holding()); // the cancel reached the server
    EXPECT_EQ(sql->txtSQL->Lines().GetTextStr(), text);
    ASSERT_EQ(boxes.size() + errors.size(), 1) << Trouble(server);
    EXPECT_TRUE((boxes + errors).first().startsWith(db::CancelledText())) << Trouble(server);
    EXPECT_FALSE(server.logText().contains(QStringLiteral("dbo.Products"))) << Trouble(server);
    EXPECT_FALSE(EscapeWatch::active());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The script runner's run: a file dropped on its list while a script's statement waits is
// refused (not listed, not run, not removed), and with "正常終了したスクリプトをリストから削除する"
// only the scripts that ran to their end leave the list; the failing one stays. After the run a
// drop lists the file again.
TEST_F(DropInWaitE2E, FilesDroppedOnTheScriptListDuringARunAreRefusedAndOnlyFinishedScriptsLeave)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port());
    ASSERT_TRUE(proxy.ok());
    ASSERT_TRUE(LogOn(proxy.port())) << errors.join("\n").toStdString();
    const QString a = Script(QStringLiteral("a ]'.sql"), "select * from dbo.Customers\r\n");
    const QString b = Script(QStringLiteral("b 表.sql"), "select * from dbo.Products\r\n");
    const QString c = Script(QStringLiteral("c.sql"), "select * from dbo.NoSuchTable\r\n");
    const QString late = Script(QStringLiteral("%1.sql"), "select * from dbo.Orders\r\n");
    const QString later = Script(QStringLiteral(" later.sql"), "select * from dbo.Orders\r\n");
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty() || late.isEmpty() || later.isEmpty());
    main.action(QStringLiteral("actViewScript"))->trigger();
    auto* w = Child<TfrmExecScript>();
    ASSERT_TRUE(w);
    w->cmbDatabase->setCurrentText(QStringLiteral("SalesDemo"));
    QApplication::setActiveWindow(&main);
    const DragOutcome before = DragAndDrop(w->lstScript->viewport(), {c, b, a});
    ASSERT_EQ(before.target, w) << "the script runner takes the drops";
    ASSERT_TRUE(before.dropped);
    ASSERT_EQ(w->RunList(), (QStringList{a, b, c}));

    QList<DragOutcome> inWait;
    QList<QStringList> listInWait;
    proxy.holdOnRequest(QStringLiteral("dbo.Products"));
    const bool waited = InsideTheWait(
        proxy, [&] { w->actExec->trigger(); },
        [&] {
            inWait << DragAndDrop(w->lstScript->viewport(), {late});
            listInWait << w->RunList();
            inWait << DragAndDrop(w->lstScript->viewport(), {later, late});
            listInWait << w->RunList();
            proxy.release();
        });
    ASSERT_TRUE(waited) << "the run never waited on the held answer";
    for (const DragOutcome& d : inWait)
        EXPECT_FALSE(d.entered || d.moved || d.dropped);
    EXPECT_EQ(listInWait, QList<QStringList>(2, QStringList{a, b, c}));
    EXPECT_EQ(w->RunList(), QStringList{c}) << Trouble(server);
    EXPECT_EQ(boxes, QStringList{"スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"}) << Trouble(server);
    EXPECT_EQ(server.logText().count(QStringLiteral("select * from dbo.Products")), 1) << Trouble(server);
    EXPECT_FALSE(server.logText().contains(QStringLiteral("dbo.Orders"))) << Trouble(server);

    // After the run the drop lists the file.
    EXPECT_TRUE(DragAndDrop(w->lstScript->viewport(), {late}).dropped);
    EXPECT_EQ(w->RunList(), (QStringList{c, late}));
}

// Esc in a script's wait after a drop: the statement is cancelled, the scripts before it that
// ran to their end leave the list, the one Esc stopped and those after it stay, and the dropped
// file is not listed.
TEST_F(DropInWaitE2E, EscapeInAScriptsWaitKeepsTheScriptsThatDidNotRunToTheirEnd)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    StallProxy proxy(server.port());
    ASSERT_TRUE(proxy.ok());
    ASSERT_TRUE(LogOn(proxy.port())) << errors.join("\n").toStdString();
    const QString a = Script(QStringLiteral("a.sql"), "select * from dbo.Customers\r\n");
    const QString b = Script(QStringLiteral("b.sql"), "select * from dbo.Products\r\ngo\r\nselect * from dbo.Customers\r\n");
    const QString c = Script(QStringLiteral("c.sql"), "select * from dbo.Customers\r\n");
    const QString late = Script(QStringLiteral("late.sql"), "select * from dbo.Orders\r\n");
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty() || late.isEmpty());
    main.action(QStringLiteral("actViewScript"))->trigger();
    auto* w = Child<TfrmExecScript>();
    ASSERT_TRUE(w);
    w->cmbDatabase->setCurrentText(QStringLiteral("SalesDemo"));
    QApplication::setActiveWindow(&main);
    w->AddFiles({a, b, c});

    DragOutcome inWait;
    proxy.holdOnRequest(QStringLiteral("dbo.Products"));
    const bool waited = InsideTheWait(
        proxy, [&] { w->actExec->trigger(); },
        [&] {
            inWait = DragAndDrop(w->lstScript->viewport(), {late});
            pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&main), Qt::Key_Escape);
        });
    ASSERT_TRUE(waited) << "the run never waited on the held answer";
    EXPECT_FALSE(inWait.entered || inWait.moved || inWait.dropped);
    EXPECT_FALSE(proxy.holding()); // the cancel reached the server
    EXPECT_EQ(w->RunList(), (QStringList{b, c})) << Trouble(server);
    EXPECT_EQ(server.logText().count(QStringLiteral("select * from dbo.Customers")), 1) << Trouble(server);
    EXPECT_FALSE(server.logText().contains(QStringLiteral("dbo.Orders"))) << Trouble(server);
    EXPECT_FALSE(EscapeWatch::active());
}

// Esc as soon as the run handles events, before any batch of the first script: no script ran to
// its end, and the list keeps them all.
TEST_F(DropInWaitE2E, EscapeBeforeTheFirstBatchKeepsTheWholeList)
{
    TestServer server({demoFixtures()});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(LogOn(server.port())) << errors.join("\n").toStdString();
    const QString a = Script(QStringLiteral("a.sql"), "select * from dbo.Customers\r\n");
    const QString b = Script(QStringLiteral("b.sql"), "select * from dbo.Products\r\n");
    ASSERT_FALSE(a.isEmpty() || b.isEmpty());
    main.action(QStringLiteral("actViewScript"))->trigger();
    auto* w = Child<TfrmExecScript>();
    ASSERT_TRUE(w);
    w->cmbDatabase->setCurrentText(QStringLiteral("SalesDemo"));
    QApplication::setActiveWindow(&main);
    w->AddFiles({a, b});
    QTimer::singleShot(0, w, [this] {
        pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&main), Qt::Key_Escape);
    });
    w->actExec->trigger();
    EXPECT_EQ(boxes, QStringList{"スクリプトの実行を終了しました。"}) << Trouble(server);
    EXPECT_EQ(w->RunList(), (QStringList{a, b})) << Trouble(server);
    EXPECT_FALSE(server.logText().contains(QStringLiteral("dbo.Customers"))) << Trouble(server);
}
