// Re-creates from a source page, end to end: logged on to the TDS test server through the FreeTDS
// ODBC driver, a window inside the main window gets a change of the user's on its source page and
// 作成 is clicked. The fixture answers the check's read after the CREATE as the server leaves the
// object: members under names the server makes up anew, an event the new text no longer has, an
// owner the text does not name. What the text states is no loss: the run commits, and no box names
// it; what it leaves out is rolled back and named.
#include "objects/source_window.h"
#include "boxed_recreate_e2e_helper.h"

#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct RecreateTextStatesE2E : BoxedRecreateE2E {
    RecreateTextStatesE2E() : BoxedRecreateE2E(QStringLiteral("e2e/fixtures/recreate_text_states")) {}
};

} // namespace

// A multi-statement function whose returned table has a PRIMARY KEY and a DEFAULT: its re-create
// gives both (and the key's index and statistics) new names; the function is re-created and kept.
TEST_F(RecreateTextStatesE2E, AFunctionReturningATableWithAKeyIsRecreatedFromItsSourcePage)
{
    auto* w = OpenInMain(ObjType::Function, "SalesDemo", "dbo", "fnTaxIncluded", omDefine, "");
    ASSERT_TRUE(w) << Problems();
    CommentInFrontOfSource(w);
    const QString log = Apply(w);

    EXPECT_TRUE(log.contains("returns @t table (Id int primary key, Qty int default 0)")) << log.toStdString();
    EXPECT_LT(log.indexOf("drop function [dbo].[fnTaxIncluded]"), log.lastIndexOf("returns @t table")) << log.toStdString();
    EXPECT_FALSE(shown.join("\n").contains("PK__fnTaxInc")) << Problems();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}


// The first UPDATE trigger of a table re-created from a text that fires after INSERT instead: its
// order for UPDATE is written back only where it still fires after UPDATE (the server skips it),
// the check leaves the gone event out, and the run commits.
TEST_F(RecreateTextStatesE2E, ATriggerThatNoLongerFiresAfterAStatementLosesItsOrderThereAndCommits)
{
    auto* w = OpenInMain(ObjType::Trigger, "SalesDemo", "dbo", "trCustomers_Update", omDefine, "Customers");
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
    for (QString& line : lines)
        line.replace("after update as", "after insert as");
    ASSERT_TRUE(lines.join("\n").contains("after insert as"));
    w->fraMemo->txtSQL->Lines().Assign(lines);
    w->SetModified(true);
    const QString log = Apply(w);

    EXPECT_TRUE(log.contains("after insert as")) << log.toStdString();
    EXPECT_TRUE(log.contains("IF OBJECTPROPERTY(OBJECT_ID(N'[dbo].[trCustomers_Update]'), 'ExecIsUpdateTrigger') = 1 AND "
                             "OBJECTPROPERTY(OBJECT_ID(N'[dbo].[trCustomers_Update]'), 'ExecIsInsteadOfTrigger') = 0"))
        << log.toStdString();
    EXPECT_LT(log.indexOf("after insert as"), log.indexOf("EXEC sp_settriggerorder")) << log.toStdString();
    ExpectCheckedCommit(w, log);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A schema re-created from its source page by a text without AUTHORIZATION is owned by the one who
// creates it: the run is rolled back and the box names the owner; the text that names the owner
// commits.
TEST_F(RecreateTextStatesE2E, ASchemaRecreatedWithoutItsOwnerIsRolledBackNamingTheOwner)
{
    auto* w = OpenInMain(ObjType::OwnSchema, "SalesDemo", "", "Reports", omDefine, "");
    ASSERT_TRUE(w) << Problems();
    ShowSourcePage(w);
    w->fraMemo->txtSQL->Lines().Assign(QStringList{"CREATE SCHEMA [Reports]"});
    w->SetModified(true);
    const QString log = Apply(w);

    EXPECT_TRUE(log.contains("CREATE SCHEMA [Reports]")) << log.toStdString();
    EXPECT_TRUE(ExpectCheckedRollback(w, log).contains(QString::fromUtf8("・schema: owner_name：Tanaka → dbo"))) << Problems();

    w->fraMemo->txtSQL->Lines().Assign(QStringList{"CREATE SCHEMA [Reports] AUTHORIZATION [Tanaka]"});
    const QString again = Apply(w);
    EXPECT_EQ(again.count("CREATE SCHEMA [Reports] AUTHORIZATION [Tanaka]"), 1) << again.toStdString();
    ExpectCheckedCommit(w, again);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
