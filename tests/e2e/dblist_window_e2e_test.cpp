// The database list end to end: logged on to the TDS test server through the FreeTDS ODBC
// driver, the list shows the server's databases as SQL Server describes them (creation time as
// datetime, state and collation as sql_variant), in the user's collation, with each database's
// SQL users counted; then SalesDemo is shrunk, its free space read from sp_spaceused (two
// results) before and after. The server answers from the demo fixtures only (which keep no
// state: the free space read after the shrink is the one before), and records anything they
// leave unanswered.
#include "admin/backup/dblist_window.h"
#include "admin/database/database_window.h"
#include "define_window_e2e_helper.h"

#include <QAction>
#include <QLocale>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct DbListE2E : ToolWindowE2E<TfrmDbList> {
    DbListE2E() : ToolWindowE2E(QStringList()) {}
    void SetUp() override
    {
        ToolWindowE2E::SetUp();
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    }
    void TearDown() override
    {
        QLocale::setDefault(savedLocale);
        ToolWindowE2E::TearDown();
    }
    QLocale savedLocale;
};

QStringList Column(TfrmDbList* w, int c)
{
    QStringList out;
    for (int i = 0; i < w->lstDataBase->topLevelItemCount(); ++i)
        out << w->lstDataBase->topLevelItem(i)->text(c);
    return out;
}

} // namespace

TEST_F(DbListE2E, ListsTheServerAndShrinksADatabase)
{
    main.action("actAdminDatabase")->trigger();
    auto* w = Child<TfrmDbList>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    ASSERT_TRUE(errors.isEmpty() && boxes.isEmpty()) << errors.join("\n").toStdString() << boxes.join("\n").toStdString();
    EXPECT_EQ(Column(w, 0), QStringList({"master", "model", "msdb", "SalesDemo", "tempdb"}));
    EXPECT_EQ(Column(w, 2), QStringList({"2003-04-08 09:13:36.390", "2003-04-08 09:13:36.390", "2019-09-24 14:21:42.270",
                                         "2026-11-02 09:12:44.000", "2026-12-10 08:00:12.317"}));
    EXPECT_EQ(Column(w, 3), QStringList(5, "ONLINE"));
    EXPECT_EQ(Column(w, 4), QStringList({"4", "4", "4", "5", "4"}));
    EXPECT_EQ(Column(w, 5), QStringList(5, "Japanese_CI_AS"));

    w->lstDataBase->clearSelection();
    w->lstDataBase->topLevelItem(3)->setSelected(true);
    w->UpdateActions();
    w->actShrink->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(boxes, QStringList({QString::fromUtf8("最適サイズに縮小しますか？\r\n\r\n(現在の空き領域：9.31 MB)"),
                                  QString::fromUtf8("データベースを縮小しました。\r\n\r\n(空き領域：9.31 MB → 9.31 MB)")}));
    // Listed again afterwards, from SalesDemo.
    EXPECT_EQ(Column(w, 0), QStringList({"master", "model", "msdb", "SalesDemo", "tempdb"}));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_TRUE(server.logText().contains("dbcc shrinkdatabase (N'SalesDemo') with no_infomsgs"));
}

// The list over the demo with one error injected: model's database window cannot be read
// (tests/admin/failures/dblist_open).
struct DbListFailureE2E : ToolWindowE2E<TfrmDbList> {
    DbListFailureE2E() : ToolWindowE2E({"admin/failures/dblist_open"}) {}
};

// Open over two databases: model's window fails on its first catalog query, so the server's own
// message is shown, not the rights text, and the loop goes on to msdb, whose window opens.
TEST_F(DbListFailureE2E, OpenShowsTheServersMessageAndGoesOnToTheNextDatabase)
{
    main.action("actAdminDatabase")->trigger();
    auto* w = Child<TfrmDbList>();
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << Unmatched().toStdString();
    w->lstDataBase->clearSelection();
    for (int i = 0; i < w->lstDataBase->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = w->lstDataBase->topLevelItem(i);
        item->setSelected(item->text(0) == "model" || item->text(0) == "msdb");
    }
    w->UpdateActions();
    w->actOpen->trigger();
    // Said once, by the window that could not load (the error box) or by the list (a box).
    const QStringList shown = boxes + errors;
    ASSERT_EQ(shown.size(), 1) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown[0].contains("Database 'model' cannot be opened. It has been marked SUSPECT by recovery."))
        << shown[0].toStdString();
    auto* db = Child<Tfrmdb>();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->txtName->text(), "msdb");
    EXPECT_TRUE(w->lstDataBase->selectedItems().isEmpty()); // both rows handled
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
