// Re-creates from a source page whose catalog rows carry names the server makes up at every
// CREATE, end to end: logged on to the TDS test server through the FreeTDS ODBC driver, a window
// inside the main window gets a change of the user's on its source page and 作成 is clicked. The
// fixture answers the check's read after the CREATE with the members under their new names; the
// run commits, and no box names a member the server renamed.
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

    EXPECT_EQ(log.count("select /* re-create check */"), 2) << log.toStdString();
    EXPECT_TRUE(log.contains("returns @t table (Id int primary key, Qty int default 0)")) << log.toStdString();
    EXPECT_LT(log.indexOf("drop function [dbo].[fnTaxIncluded]"), log.lastIndexOf("returns @t table")) << log.toStdString();
    EXPECT_LT(log.lastIndexOf("select /* re-create check */"), log.indexOf("commit request")) << log.toStdString();
    EXPECT_EQ(log.count("commit request"), 1) << log.toStdString();
    EXPECT_FALSE(log.left(log.indexOf("commit request")).contains("rollback request")) << log.toStdString();
    EXPECT_FALSE(shown.join("\n").contains("PK__fnTaxInc")) << Problems();
    EXPECT_TRUE(errors.isEmpty()) << Problems();
    ExpectCommittedAndClose(w);
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

