// The source history of an apply, end to end on the demo server: the definition window opened in
// the main window, the history options on, 作成 clicked. The script routine reads the object as
// the window shows it, in the object's database, and the session stays there.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/object_window.h"
#include "connection/object_session.h"
#include "connection/dm_sqlserver.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "sql/memo_frame.h"
#include "tables/define_frame.h"
#include "define_window_e2e_helper.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct DefineHistoryE2E : DefineWindowE2E {
    DefineHistoryE2E() : DefineWindowE2E({}) {}
    TqvOption saved = qvOption;
    void TearDown() override
    {
        qvOption = saved; // before the main window stores its options
        DefineWindowE2E::TearDown();
    }
    std::string Failures() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
};

} // namespace

// A database role changed from its source page: the history before and after is the database
// role's script, read in SalesDemo (nothing read in master, no server-role member list), and the
// session is in SalesDemo afterwards.
TEST_F(DefineHistoryE2E, ADatabaseRolesHistoryIsReadAsADatabaseRole)
{
    const QString history = work.path() + "/history";
    SaveSourceHistoryInto(history);
    main.resize(1280, 900);
    main.show();
    QWidget* opened = conn->OpenObject(ObjType::Role, "SalesDemo", "dbo", "SalesReaders", omSource, false, 0, QString());
    auto* w = qobject_cast<TfrmDefine*>(opened);
    ASSERT_TRUE(w) << Failures();
    main.AddChildWindow(w);
    w->fraMemo->txtSQL->Lines().Assign({"drop role [SalesReaders]", "go", "create role [SalesReaders] authorization [dbo]"});
    w->SetModified(true);
    w->UpdateActions();
    const qsizetype from = server.logText().size();
    auto* apply = qobject_cast<QToolButton*>(w->tolCmd->widgetForAction(w->actCompile));
    ASSERT_TRUE(apply);
    {
            const QPoint at = apply->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), apply->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(apply, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), apply->mapToGlobal(QPointF(at)), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(apply, &release);
        }
    TfrmDDLExec::WaitProc();
    const QString log = server.logText().mid(from);
    EXPECT_TRUE(log.contains("create role [SalesReaders] authorization [dbo]")) << log.toStdString();
    // Nothing is read or run in master: what the server receives there is only the program's move
    // into SalesDemo (the session is in master from the log-on; a read's way back takes it there).
    static const QRegularExpression inMaster(QStringLiteral("^\\[1\\] master> (?!use \\[SalesDemo\\]$).*$"),
                                             QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    EXPECT_FALSE(inMaster.match(log).hasMatch()) << inMaster.match(log).captured(0).toStdString() << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains("server_role_members")) << log.toStdString();
    EXPECT_FALSE(log.contains("srvrolemember")) << log.toStdString();
    // The apply goes back where the session was (master, from the log-on) after its run.
    EXPECT_EQ(conn->session()->dmSQLServer->Connection->CurrentDatabase(), "master");
    const QMap<QString, QString> files = SourceHistoryFiles(history);
    EXPECT_EQ(files.size(), 2) << QStringList(files.keys()).join(", ").toStdString();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(it.key().contains("/dbo/")) << it.key().toStdString();
        EXPECT_TRUE(it.value().contains("CREATE ROLE [SalesReaders]")) << it.value().toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << Failures();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    QPointer<TfrmDefine> gone = w;
    w->actExit->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
}
