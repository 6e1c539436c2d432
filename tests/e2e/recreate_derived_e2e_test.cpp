// What a table's re-create writes again as the server keeps it, end to end: logged on to the TDS
// test server through the FreeTDS ODBC driver, the table window inside the main window re-creates
// Customers (an identity table: any change of its grid re-creates it) with 作成, every box
// answered as the user does. A default the user left alone is written as the server stores it, a
// computed column's type follows the columns it is made of, and an index automatic tuning made
// comes back as the user's: the check before COMMIT finds the table kept, and the run commits.
#include "tables/table_window.h"
#include "define_window_e2e_helper.h"
#include "boxed_recreate_e2e_helper.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

// Customers with Name nvarchar(40) CONSTRAINT DF_Customers_Name DEFAULT (''), stored as (''),
// and Label AS (([CustomerCode]+N' ')+[Name]) in its last row.
struct DerivedE2E : BoxedRecreateE2E {
    DerivedE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_derived")) {}
    BackupDataOn backupData;
    static constexpr int name = 3, email = 5, label = 13;

    TfrmTable* OpenCustomers()
    {
        auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
        if (w && (w->grdColumn->Cells(table::colDefault, name) != "('')" || w->grdColumn->Cells(table::colName, label) != "Label"))
            ADD_FAILURE() << "Customers has no Name DEFAULT ('') in row " << name << " or no Label in row " << label;
        return w;
    }
    // The cell scrolled into view, typed over with the keys and the editor left with Return.
    static void Type(TfrmTable* w, int col, int row, const QString& text)
    {
        w->grdColumn->setFocus();
        w->grdColumn->MoveCurrent(col, row, true, true);
        TypeIntoColumnCell(w, col, row, text);
        pressKey(w->grdColumn->InplaceEditor(), Qt::Key_Return);
        ASSERT_EQ(w->grdColumn->Cells(col, row), text);
    }
    void TypeApplyAndCommit(int col, int row, const QString& typed, const QString& sent);
};

struct AutoIndexE2E : BoxedRecreateE2E {
    AutoIndexE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_auto_index")) {}
    BackupDataOn backupData;
};

} // namespace

// The cell typed over, then 作成 with every box answered: the CREATE TABLE sends `sent`, never
// N'' for Name's default, and the check lets the run commit.
void DerivedE2E::TypeApplyAndCommit(int col, int row, const QString& typed, const QString& sent)
{
    TfrmTable* w = OpenCustomers();
    ASSERT_TRUE(w) << Problems();
    Type(w, col, row, typed);
    ASSERT_TRUE(w->IsRecreate());
    const QString log = Apply(w);
    const qsizetype create = log.indexOf("CREATE TABLE [dbo].[Customers]");
    ASSERT_GE(create, 0) << log.toStdString();
    EXPECT_GT(log.indexOf(sent, create), create) << sent.toStdString() << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains("DEFAULT N''")) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A comment typed on Email re-creates Customers: Name's default, which the user left alone, is
// sent as stored, ('') — an N in front would make it (N''), another definition the check would
// roll back at every try.
TEST_F(DerivedE2E, ADefaultTheUserLeftAloneIsWrittenAsStoredAndCommits)
{
    TypeApplyAndCommit(table::colComment, email, QStringLiteral("mail"),
                       QStringLiteral("CONSTRAINT [DF_Customers_Name] DEFAULT ('') NOT NULL"));
}

// A default the user types is sent with the N, as before; the check leaves out the changed
// column's default and the run commits.
TEST_F(DerivedE2E, ADefaultTheUserTypedIsWrittenWithItsNAndCommits)
{
    TypeApplyAndCommit(table::colDefault, name, QStringLiteral("('-')"),
                       QStringLiteral("CONSTRAINT [DF_Customers_Name] DEFAULT N'-' NOT NULL"));
}

// Name widened from 40 to 60 with the keys: Label is written again as its expression, and the
// server derives it nvarchar(67) now; the check leaves its derived length out (its expression and
// PERSISTED stay compared) and the run commits.
TEST_F(DerivedE2E, AComputedColumnsDerivedTypeFollowsAWidenedColumnAndCommits)
{
    TfrmTable* w = OpenCustomers();
    ASSERT_TRUE(w) << Problems();
    Type(w, table::colLength, name, QStringLiteral("60"));
    ASSERT_TRUE(w->IsRecreate());
    const QString log = Apply(w);
    const qsizetype create = log.indexOf("CREATE TABLE [dbo].[Customers]");
    ASSERT_GE(create, 0) << log.toStdString();
    EXPECT_TRUE(log.mid(create).contains(QRegularExpression("\\[Name\\]\\s+nvarchar\\(60\\)"))) << log.toStdString();
    EXPECT_TRUE(log.mid(create).contains("[Label] AS (([CustomerCode]+N' ')+[Name])")) << log.toStdString();
    EXPECT_FALSE(shown.join("\n").contains("[Label]")) << Problems();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A comment typed on Email re-creates Customers with its index that automatic tuning made: the
// index is written again, now the user's own; the check leaves that out and the run commits.
TEST_F(AutoIndexE2E, AnIndexAutomaticTuningMadeComesBackAsTheUsersAndCommits)
{
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Customers");
    ASSERT_TRUE(w) << Problems();
    DerivedE2E::Type(w, table::colComment, DerivedE2E::email, QStringLiteral("mail"));
    ASSERT_TRUE(w->IsRecreate());
    const QString log = Apply(w);
    EXPECT_TRUE(log.contains(QRegularExpression("CREATE\\s+(NONCLUSTERED\\s+)?INDEX \\[nci_wi_Customers_\\w+\\] ON \\[dbo\\]\\.\\[Customers\\]")))
        << log.toStdString();
    EXPECT_FALSE(shown.join("\n").contains("auto_created")) << Problems();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

struct ComputedDependedE2E : BoxedRecreateE2E {
    ComputedDependedE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_computed_depended")) {}
    BackupDataOn backupData;
};

} // namespace

// Orders' Total, which nothing but the computed column Label names, widened to numeric(16,2):
// SQL Server refuses an ALTER COLUMN of a column a computed column is made of (5074), so the
// change re-creates the table, Label written again from its expression, and the run commits.
TEST_F(ComputedDependedE2E, AColumnAComputedColumnIsMadeOfIsChangedByARecreate)
{
    auto* w = OpenInMain<TfrmTable>(ObjType::Table, "SalesDemo", "dbo", "Orders");
    ASSERT_TRUE(w) << Problems();
    constexpr int total = 5, label = 7;
    ASSERT_EQ(w->grdColumn->Cells(table::colName, total), "Total");
    ASSERT_EQ(w->grdColumn->Cells(table::colName, label), "Label");
    w->grdColumn->setFocus();
    w->grdColumn->MoveCurrent(table::colLength, total, true, true);
    TypeIntoColumnCell(w, table::colLength, total, QStringLiteral("16,2"));
    pressKey(w->grdColumn->InplaceEditor(), Qt::Key_Return);
    ASSERT_EQ(w->grdColumn->Cells(table::colLength, total), "16,2");
    EXPECT_TRUE(w->IsRecreate()) << "an ALTER COLUMN of Total is refused by the server";
    const QString log = Apply(w);
    EXPECT_FALSE(log.contains("ALTER COLUMN [Total]")) << log.toStdString();
    const qsizetype create = log.indexOf("CREATE TABLE [dbo].[Orders]");
    ASSERT_GE(create, 0) << log.toStdString();
    EXPECT_TRUE(log.mid(create).contains(QRegularExpression("\\[Total\\]\\s+numeric\\(16, ?2\\)"))) << log.toStdString();
    EXPECT_TRUE(log.mid(create).contains("[Label] AS (CONVERT([nvarchar](20),[Total]))")) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
