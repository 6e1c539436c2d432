// The versioning page of the system-versioned PriceList, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, the user changes a period column's HIDDEN flag, or
// swaps the period columns. A HIDDEN flag changes in place (ALTER COLUMN … DROP HIDDEN): the
// table stays versioned and its period columns keep their values. A change of the period
// columns runs in one transaction: when the server refuses the ADD of the new columns, one
// rollback follows, nothing after it reaches the server, the table is as it was, and the next
// try starts again from what the server holds.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "platform/db/connection.h"
#include "tables/table_temporal_page.h"
#include "tables/table_window.h"
#include "define_window_e2e_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct TemporalApplyE2E : DefineWindowE2E {
    explicit TemporalApplyE2E(const QStringList& folders = {}) : DefineWindowE2E(folders, true) {}
    ExecWindowCloser exec{ExecWindowCloser::Questions::AnsweredYes, &boxes};
    std::string Problems() const
    {
        return (errors.join("\n") + "\n" + boxes.join("\n") + "\n" + Unmatched() + "\n" + exec.log.join("\n")).toStdString();
    }
    // PriceList's window on its versioning page, shown by a click on the tab.
    TfrmTable* OpenPriceList()
    {
        QWidget* w = conn->OpenObject(ObjType::Table, "SalesDemo", "dbo", "PriceList", omDefine, false, 0, QString());
        if (w)
            main.AddChildWindow(w);
        auto* t = qobject_cast<TfrmTable*>(w);
        if (t) {
            QTabBar* tabs = t->pagObject->tabBar();
            clickWidget(tabs, tabs->tabRect(t->pagObject->indexOf(t->tabTemporal)).center());
        }
        return t;
    }
    // The statements of the run: from its transaction to the end of the log.
    QString RunFrom(qsizetype from) const
    {
        const QString log = server.logText().mid(from);
        const qsizetype begin = log.indexOf("[1] begin transaction request\n");
        return begin < 0 ? "(no transaction)\n" + log : log.mid(begin);
    }
};

void TypeInto(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent k(type, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(e, &k);
    }
}

} // namespace

// Unticking 隠し項目(HIDDEN) of SysEnd: one ALTER COLUMN in a transaction, committed; the table is
// neither switched off nor stripped of its period columns.
TEST_F(TemporalApplyE2E, AHiddenFlagChangesInPlace)
{
    const auto restore = qScopeGuard([saved = qvOption.AutoTran] { qvOption.AutoTran = saved; });
    qvOption.AutoTran = false;
    db::Connection* connection = conn->session()->dmSQLServer->Connection;
    if (connection->InTransaction())
        connection->Commit();
    TfrmTable* w = OpenPriceList();
    ASSERT_TRUE(w) << Problems();
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabTemporal);
    ASSERT_TRUE(w->pnlTmp->chkTmpHistEndColHidden->isChecked());
    clickWidget(w->pnlTmp->chkTmpHistEndColHidden);
    ASSERT_FALSE(w->pnlTmp->chkTmpHistEndColHidden->isChecked());
    boxes.clear();
    const qsizetype from = server.logText().size();
    w->actCompile->trigger();
    TfrmDDLExec::WaitProc();
    const QString run = RunFrom(from);
    EXPECT_TRUE(run.startsWith("[1] begin transaction request\n"
                               "[1] master> use [SalesDemo]\n"
                               "[1] SalesDemo> ALTER TABLE [dbo].[PriceList] ALTER COLUMN [SysEnd] DROP HIDDEN\n"
                               "[1] commit request\n"))
        << run.toStdString();
    EXPECT_FALSE(run.contains("SYSTEM_VERSIONING")) << run.toStdString();
    EXPECT_FALSE(run.contains("DROP COLUMN")) << run.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << Problems(); // nothing is dropped: no question
    EXPECT_FALSE(w->Modified()) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

struct TemporalRefusedE2E : TemporalApplyE2E {
    TemporalRefusedE2E() : TemporalApplyE2E({QStringLiteral("e2e/fixtures/temporal_refused")}) {}
};

// The period columns swapped (SysEnd as start, SysStart as end), the question answered Yes; the
// server refuses the ADD. Twice: each try begins, switches versioning off, drops the period and
// the columns, meets the refused ADD and is rolled back once; nothing follows it.
TEST_F(TemporalRefusedE2E, ARefusedPeriodChangeIsRolledBackWhole)
{
    const auto restore = qScopeGuard([saved = qvOption.AutoTran] { qvOption.AutoTran = saved; });
    qvOption.AutoTran = false;
    db::Connection* connection = conn->session()->dmSQLServer->Connection;
    if (connection->InTransaction())
        connection->Commit();
    TfrmTable* w = OpenPriceList();
    ASSERT_TRUE(w) << Problems();
    TypeInto(w->pnlTmp->cmbTmpHistStartCol->lineEdit(), "SysEnd");
    TypeInto(w->pnlTmp->cmbTmpHistEndCol->lineEdit(), "SysStart");
    ASSERT_EQ(w->pnlTmp->cmbTmpHistStartCol->currentText(), "SysEnd");
    ASSERT_EQ(w->pnlTmp->cmbTmpHistEndCol->currentText(), "SysStart");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        boxes.clear();
        exec.log.clear();
        const qsizetype from = server.logText().size();
        w->actCompile->trigger();
        TfrmDDLExec::WaitProc();
        const QString run = RunFrom(from);
        const qsizetype off = run.indexOf("> ALTER TABLE [dbo].[PriceList] SET (SYSTEM_VERSIONING = OFF)\n");
        const qsizetype period = run.indexOf("> ALTER TABLE [dbo].[PriceList] DROP PERIOD FOR SYSTEM_TIME\n", off);
        const qsizetype drop = run.indexOf("> ALTER TABLE [dbo].[PriceList] DROP COLUMN [SysStart], [SysEnd]\n", period);
        const qsizetype add = run.indexOf("> ALTER TABLE [dbo].[PriceList] ADD \n", drop);
        EXPECT_TRUE(run.startsWith("[1] begin transaction request\n")) << run.toStdString();
        EXPECT_TRUE(0 < off && off < period && period < drop && drop < add) << run.toStdString();
        // After the refused ADD: the question whether a transaction is open, one rollback (the
        // driver's return to autocommit ends the empty one it began with a second), nothing else.
        const QString after = run.mid(run.indexOf('\n', run.indexOf("PERIOD FOR SYSTEM_TIME ([SysEnd],[SysStart])", add)) + 1);
        // Then the way back to master, where the session was: each attempt begins there.
        EXPECT_EQ(after, "[1] rollback request\n[1] rollback request\n[1] SalesDemo> use [master]\n") << run.toStdString();
        EXPECT_FALSE(run.contains("commit request")) << run.toStdString();
        EXPECT_TRUE(exec.log.join("\n").contains(QString::fromUtf8("エラーが発生したため、トランザクションをロールバックしました。")))
            << Problems();
        EXPECT_TRUE(w->Modified()); // the change stays for another try
        EXPECT_TRUE(errors.isEmpty()) << Problems();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_TRUE(CloseWithoutApplying(w));
}
