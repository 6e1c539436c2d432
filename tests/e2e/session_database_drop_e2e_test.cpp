// The database list drops the database the session is in, end to end through FreeTDS against the
// TDS test server: the user works in SalesDemo in the SQL window, opens the database list and
// drops SalesDemo (削除, the real question answered with はい). The drop goes from master and the
// session stays there: no way back into the dropped database is sent, the drop is reported done,
// SalesDemo leaves the list, and the status bar says master.
#include "admin/backup/dblist_window.h"
#include "tools_e2e_helper.h"

#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "sql/sql_window.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QComboBox>
#include <QTreeWidget>

using namespace qv;

namespace {

struct SessionDatabaseDropE2E : qvtest::ToolsE2E {
    SessionDatabaseDropE2E() : ToolsE2E({QStringLiteral("e2e/fixtures/dropped_session_database")}) {}

    TfrmSQL* sql = nullptr;
    TfrmDbList* list = nullptr;

    QString Connected(const QString& database) const
    {
        return QStringLiteral("127.0.0.1,%1 . %2 に接続中").arg(QString::number(server.port()), database);
    }
    QStringList Listed() const
    {
        QStringList out;
        for (int i = 0; i < list->lstDataBase->topLevelItemCount(); ++i)
            out << list->lstDataBase->topLevelItem(i)->text(0);
        return out;
    }
    // The user works in SalesDemo in the SQL window, then opens the database list with SalesDemo
    // chosen in it.
    void WorkInSalesDemoAndChooseItInTheList()
    {
        main.action(QStringLiteral("actViewSQL"))->trigger();
        sql = Child<TfrmSQL>();
        ASSERT_TRUE(sql) << Faults().toStdString();
        sql->txtSQL->Lines().Assign(QStringList{QStringLiteral("use SalesDemo")});
        sql->txtSQL->SetModified(true);
        sql->txtSQL->setFocus();
        qvtest::pressKey(sql->txtSQL, Qt::Key_F5);
        ASSERT_EQ(Current(), "SalesDemo") << Faults().toStdString();
        ASSERT_EQ(sql->cmbDatabase->currentText(), "SalesDemo");

        main.action(QStringLiteral("actAdminDatabase"))->trigger();
        list = Child<TfrmDbList>();
        ASSERT_TRUE(list) << Faults().toStdString();
        list->resize(900, 500);
        list->show();
        QCoreApplication::processEvents();
        QTreeWidgetItem* item = list->lstDataBase->findItems(QStringLiteral("SalesDemo"), Qt::MatchExactly).value(0);
        ASSERT_TRUE(item) << Listed().join(", ").toStdString();
        list->lstDataBase->scrollToItem(item);
        qvtest::clickWidget(list->lstDataBase->viewport(), list->lstDataBase->visualItemRect(item).center());
        ASSERT_EQ(list->lstDataBase->selectedItems().value(0), item);
        list->UpdateActions();
        ASSERT_TRUE(list->actDelete->isEnabled());
    }
};

} // namespace

TEST_F(SessionDatabaseDropE2E, DroppingTheSessionsOwnDatabaseLeavesTheSessionInMaster)
{
    WorkInSalesDemoAndChooseItInTheList();
    watch.press[QString::fromUtf8("データベースを削除しますか？")] = QString::fromUtf8("はい(&Y)");
    watch.texts.clear(); // the run's own box
    const qsizetype mark = server.logText().size();
    qvtest::pressToolButton(list->actDelete);
    QCoreApplication::processEvents();

    const QStringList sent = SentSince(mark);
    ASSERT_GE(sent.size(), 2) << sent.join("\n").toStdString() << Faults().toStdString();
    EXPECT_EQ(sent.mid(0, 2), (QStringList{"SalesDemo> exec msdb.dbo.sp_delete_database_backuphistory @database_name = N'SalesDemo'",
                                           "SalesDemo> use [master]\ndrop database [SalesDemo]"}));
    // Nothing tries to go back into the database that is gone.
    for (const QString& s : sent)
        EXPECT_FALSE(s.contains("use [SalesDemo]")) << sent.join("\n").toStdString();
    // The outcome shown is the drop's.
    EXPECT_EQ(watch.texts, (QStringList{QString::fromUtf8("データベースを削除しますか？"), QString::fromUtf8("データベースが削除されました。")}))
        << Faults().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Faults().toStdString();
    EXPECT_TRUE(qv::DroppedErrors().isEmpty()) << Faults().toStdString();
    EXPECT_FALSE(Listed().contains("SalesDemo")) << Listed().join(", ").toStdString();

    // The session and the status bar say master.
    EXPECT_EQ(Current(), "master");
    EXPECT_EQ(main.stsMain()->panelText(0), Connected("master"));
    ExpectNoUnanswered();
}
