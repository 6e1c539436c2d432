// The completion list on a database whose names compare by letter case, end to end: the SQL window
// inside the main window logged on to the TDS test server through FreeTDS, on SalesDemo, whose
// schema dbo holds the tables T (UPPER_C1, its key, and UPPER_C2) and t (lower_c1). The user types
// a table's name or an alias of the statement key by key; the list shows that table's columns
// only, with its own key marked, and the server is asked about each name as it was typed.
#include "sql_completion_e2e_helper.h"

#include "services/object_types.h"
#include "support/modal_helper.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

class CompletionTwinTablesE2E : public SqlCompletionE2E {
protected:
    CompletionTwinTablesE2E() : SqlCompletionE2E({QStringLiteral("e2e/fixtures/completion_twin_tables")}, true) {}
    void SetUp() override
    {
        SqlCompletionE2E::SetUp();
        if (HasFatalFailure())
            return;
        sql->cmbDatabase->setCurrentText(QStringLiteral("SalesDemo"));
    }
    // The open list's rows, a key column's marked "+".
    QStringList shown() const
    {
        QStringList out;
        if (!memo->CodeAssist || !memo->CodeAssist->isVisible())
            return out;
        for (int i = 0; i < memo->CodeAssist->topLevelItemCount(); ++i) {
            const bool key = size_t(i) < memo->CodeAssist->ImageListW.size() && memo->CodeAssist->ImageListW[size_t(i)] == ObjType::Index;
            out << memo->CodeAssist->topLevelItem(i)->text(0) + (key ? "+" : "");
        }
        return out;
    }
};

} // namespace

TEST_F(CompletionTwinTablesE2E, TheListOfEachCaseOnlyTwinShowsItsOwnColumns)
{
    const QString from = QStringLiteral("  from dbo.T a join dbo.t b on 1 = 1");
    const struct {
        const char* typed;   // typed key by key on the first line
        bool withFrom;       // the statement's FROM on the line below
        QStringList list;    // the list shown after the last "."; empty: none
        const char* table;   // the table whose columns were read, as the server got it; "" none
        const char* asked;   // the pair the server was asked to compare; "" none
    } cases[] = {
        {"select * from dbo.t.", false, {"*", "lower_c1"}, "t", ""},
        {"select * from dbo.T.", false, {"*", "UPPER_C1+", "UPPER_C2"}, "T", ""},
        {"select b.", true, {"*", "lower_c1"}, "t", ""},
        {"select a.", true, {"*", "UPPER_C1+", "UPPER_C2"}, "T", ""},
        {"select B.", true, {}, "", "N'b' = N'B'"},          // the server says "B" is not the alias "b"
        {"select ｂ.", true, {"*", "lower_c1"}, "t", "N'b' = N'ｂ'"}, // it ignores width: "ｂ" is "b"
        {"select c.", true, {}, "", ""},                      // no alias of the statement under any collation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        memo->CloseCodeAssist();
        memo->Lines().Assign(c.withFrom ? QStringList{QString(), from} : QStringList{QString()});
        memo->SetRowCol(0, 0);
        memo->setFocus();
        const QString typed = QString::fromUtf8(c.typed);
        type(typed.chopped(1)); // up to the last "."
        memo->CloseCodeAssist();
        const qsizetype mark = server.logText().size();
        type(QStringLiteral("."));
        EXPECT_EQ(shown(), c.list) << Trouble();
        EXPECT_EQ(line0(), typed);
        const QString sent = SentSince(mark).join(QStringLiteral("\n"));
        const QString table = QString::fromUtf8(c.table);
        const QString asked = QString::fromUtf8(c.asked);
        if (asked.isEmpty())
            EXPECT_FALSE(sent.contains(QStringLiteral("select case when"))) << sent.toStdString();
        else
            EXPECT_EQ(sent.count(QStringLiteral("select case when %1 then 1 else 0 end").arg(asked)), 1) << sent.toStdString();
        if (!table.isEmpty()) {
            // The columns and the key read by the exact name, the twin never asked for.
            EXPECT_EQ(sent.count(QStringLiteral("TABLE_SCHEMA = N'dbo' and TABLE_NAME = N'%1'").arg(table)), 2) << sent.toStdString();
            const QString twin = table == QLatin1String("t") ? QStringLiteral("T") : QStringLiteral("t");
            EXPECT_FALSE(sent.contains(QStringLiteral("N'%1'").arg(twin))) << sent.toStdString();
            if (memo->CodeAssist && memo->CodeAssist->isVisible())
                saveGrab(sql, QStringLiteral("completion_twin_tables_") + (table == QLatin1String("t") ? "lower" : "upper"));
        } else {
            EXPECT_FALSE(sent.contains(QStringLiteral("INFORMATION_SCHEMA"))) << sent.toStdString();
        }
        // Esc closes the list and sends nothing.
        const qsizetype beforeEsc = server.logText().size();
        SendKeyTo(target(), Qt::Key_Escape);
        EXPECT_FALSE(memo->CodeAssist && memo->CodeAssist->isVisible());
        EXPECT_EQ(SentSince(beforeEsc), QStringList());
        EXPECT_EQ(line0(), typed);
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
