// Completion of a name in another database leaves the session where the SQL window has it, end to
// end through unixODBC and FreeTDS against the TDS test server (database names compared as under a
// case-sensitive collation): in the SQL window inside the main window, on database A, the user
// types "B.dbo." key by key; the list holds B's objects, read in B, and the session is back in A
// before the list shows. Enter puts the chosen object in, F5 runs the line in A with the window's
// own "use [A]" sent from A, and the database box and the status bar say A all along. Esc of the
// list sends nothing. B's names are the awkward ones: a blank at the start, a dot, a bracket,
// quotes, "%1", Japanese, and a twin of A that differs only in case.
#include "sql_completion_e2e_helper.h"

#include "controls/grid/data_grid.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/memo_settings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/object_types.h"
#include "services/options.h"
#include "tables/define_frame.h"
#include "shell/main_window.h"
#include "sql/memo_frame.h"
#include "sql/sql_window.h"
#include "support/hook_table.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

class CompletionElsewhereE2E : public SqlCompletionE2E {
protected:
    CompletionElsewhereE2E()
        : SqlCompletionE2E({QStringLiteral("e2e/fixtures/completion_elsewhere")}, true, {QStringLiteral("--case-sensitive-names")})
    {
    }
    // F5 on what the editor holds.
    void run()
    {
        memo->setFocus();
        try {
            SendKeyTo(memo, Qt::Key_F5);
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
        QCoreApplication::processEvents();
    }
    QString inDatabase(const QString& database) const
    {
        return QStringLiteral("127.0.0.1,%1 . %2 に接続中").arg(QString::number(server.port()), database);
    }
};

} // namespace

TEST_F(CompletionElsewhereE2E, AnotherDatabasesListLeavesTheSessionAndTheBoxInTheWindowsDatabase)
{
    const struct {
        const char* here;   // the window's database
        const char* there;  // the database named before ".dbo."
        const char* typed;  // how the user names it
        const char* object; // what its list holds, read there
        const char* picked; // the line after Enter
    } cases[] = {
        {"SalesDemo", "d.b", "[d.b]", "t_dot", "select * from [d.b].dbo.t_dot"},
        {"SalesDemo", "b]r", "[b]]r]", "t_bracket", "select * from [b]]r].dbo.t_bracket"},
        {"SalesDemo", "x'y", "[x'y]", "t_quote", "select * from [x'y].dbo.t_quote"},
        {"SalesDemo", "x\"y", "[x\"y]", "t_dquote", "select * from [x\"y].dbo.t_dquote"},
        {"SalesDemo", "%1db", "[%1db]", "t_percent", "select * from [%1db].dbo.t_percent"},
        {"SalesDemo", "販売", "販売", "売上", "select * from 販売.dbo.売上"},
        // Twins that differ only in case: the one typed is read, not the other.
        {"SalesDemo", "salesdemo", "salesdemo", "t_lower", "select * from salesdemo.dbo.t_lower"},
        {"salesdemo", "SalesDemo", "SalesDemo", "Customers", "select * from SalesDemo.dbo.Customers"},
        {"SalesDemo", " Sales", "[ Sales]", "t_blank", "select * from [ Sales].dbo.t_blank"},
    };
    for (const auto& c : cases) {
        const QString here = QString::fromUtf8(c.here), there = QString::fromUtf8(c.there);
        SCOPED_TRACE(std::string(c.here) + " / " + c.typed);
        // The user moves the window and its session to `here`.
        memo->Lines().Assign({"use [" + here + "]"});
        run();
        ASSERT_EQ(Current(), here) << Trouble();
        ASSERT_EQ(sql->cmbDatabase->currentText(), here);
        boxes.clear(); // the run's report

        qsizetype mark = server.logText().size();
        typeFresh(QStringLiteral("select * from ") + QString::fromUtf8(c.typed) + QStringLiteral(".dbo."));
        const QStringList items = listed();
        EXPECT_EQ(line0(), QStringLiteral("select * from ") + QString::fromUtf8(c.typed) + QStringLiteral(".dbo."));
        EXPECT_TRUE(items.contains(QString::fromUtf8(c.object))) << items.join(",").toStdString() << Trouble();
        QStringList sent = SentSince(mark);
        // The objects were read in the other database (the log's lines begin trimmed), and the
        // session went back at once.
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                                [&](const QString& s) { return s.startsWith((there + "> select name, xtype, case").trimmed()); }))
            << sent.join("\n").toStdString();
        EXPECT_EQ(Current(), here) << sent.join("\n").toStdString();
        EXPECT_EQ(sql->cmbDatabase->currentText(), here);
        EXPECT_EQ(main.stsMain()->panelText(0), inDatabase(here));

        // Esc closes the list and sends nothing.
        mark = server.logText().size();
        SendKeyTo(target(), Qt::Key_Escape);
        EXPECT_FALSE(memo->CodeAssist && memo->CodeAssist->isVisible());
        EXPECT_EQ(SentSince(mark), QStringList());

        // Typed again and picked with Enter.
        typeFresh(QStringLiteral("select * from ") + QString::fromUtf8(c.typed) + QStringLiteral(".dbo."));
        ASSERT_FALSE(listed().isEmpty()) << Trouble();
        while (memo->CodeAssist && memo->CodeAssist->currentItem()
               && memo->CodeAssist->currentItem()->text(0) != QString::fromUtf8(c.object)) {
            const QTreeWidgetItem* before = memo->CodeAssist->currentItem();
            SendKeyTo(target(), Qt::Key_Down);
            if (memo->CodeAssist->currentItem() == before)
                break;
        }
        mark = server.logText().size();
        SendKeyTo(target(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        EXPECT_FALSE(memo->CodeAssist && memo->CodeAssist->isVisible());
        EXPECT_EQ(line0(), QString::fromUtf8(c.picked));
        EXPECT_EQ(SentSince(mark), QStringList());

        // The run starts from the window's database: its own "use" finds the session there.
        mark = server.logText().size();
        run();
        sent = SentSince(mark);
        EXPECT_EQ(sent.mid(0, 2), (QStringList{here + "> use [" + here + "]", here + "> " + QString::fromUtf8(c.picked)}))
            << Trouble();
        // The grid's own reads after it (the result's key, by three-part names) go from there too.
        for (const QString& s : sent)
            EXPECT_TRUE(s.startsWith(here + "> ")) << s.toStdString();
        EXPECT_EQ(Current(), here);
        EXPECT_EQ(sql->cmbDatabase->currentText(), here);
        EXPECT_EQ(main.stsMain()->panelText(0), inDatabase(here));
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The source editor of a definition window completes on the same session: a table of another
// database named before "." lists its columns, read there with its key, and the session, the SQL
// window's box and the status bar stay in the window's database.
TEST_F(CompletionElsewhereE2E, ColumnsOfAnotherDatabasesTableInAProceduresSourceLeaveTheSessionWhereItIs)
{
    memo->Lines().Assign({QStringLiteral("use [SalesDemo]")});
    run();
    ASSERT_EQ(Current(), QStringLiteral("SalesDemo")) << Trouble();
    boxes.clear(); // the run's report
    auto* proc = OpenInMain<TfrmDefine>(ObjType::Procedure, "SalesDemo", "dbo", "GetCustomerOrders");
    ASSERT_TRUE(proc && proc->tabSource) << Trouble();
    proc->pagObject->setCurrentWidget(proc->tabSource);
    TqvMemo* source = proc->fraMemo->txtSQL;
    const struct {
        const char* there;
        const char* typed;
        const char* table;
    } cases[] = {
        {" Sales", "[ Sales]", "t_blank"}, {"d.b", "[d.b]", "t_dot"},     {"b]r", "[b]]r]", "t_bracket"},
        {"x'y", "[x'y]", "t_quote"},       {"x\"y", "[x\"y]", "t_dquote"}, {"%1db", "[%1db]", "t_percent"},
        {"販売", "販売", "売上"},          {"salesdemo", "salesdemo", "t_lower"},
    };
    for (const auto& c : cases) {
        const QString there = QString::fromUtf8(c.there);
        SCOPED_TRACE(c.typed);
        source->CloseCodeAssist();
        source->Lines().Assign({QString()});
        source->SetRowCol(0, 0);
        source->setFocus();
        const qsizetype mark = server.logText().size();
        type(QStringLiteral("select * from ") + QString::fromUtf8(c.typed) + QStringLiteral(".dbo.") + QString::fromUtf8(c.table)
             + QStringLiteral("."));
        QStringList items;
        if (source->CodeAssist && source->CodeAssist->isVisible())
            for (int i = 0; i < source->CodeAssist->topLevelItemCount(); ++i)
                items << source->CodeAssist->topLevelItem(i)->text(0);
        EXPECT_EQ(items, (QStringList{"*", "id", "note"})) << Trouble();
        const QStringList sent = SentSince(mark);
        for (const char* read : {"> select COLUMN_NAME, DATA_TYPE", "> select b.COLUMN_NAME"})
            EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const QString& s) { return s.startsWith((there + read).trimmed()); }))
                << read << "\n" << sent.join("\n").toStdString();
        EXPECT_EQ(Current(), QStringLiteral("SalesDemo")) << sent.join("\n").toStdString();
        EXPECT_EQ(sql->cmbDatabase->currentText(), QStringLiteral("SalesDemo"));
        EXPECT_EQ(main.stsMain()->panelText(0), inDatabase(QStringLiteral("SalesDemo")));
        SendKeyTo(target(), Qt::Key_Escape);
    }
    EXPECT_TRUE(CloseWithoutApplying(proc));
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
