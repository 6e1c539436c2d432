// The comment check against the demo server through FreeTDS: a comment's line number is the one
// the procedure's source window shows, whose header is rewritten on two lines, and the jump
// from the list lands the caret on that comment.
#include "editor/sqlmemo/qvmemo.h"
#include "sql/memo_frame.h"
#include "tables/define_frame.h"
#include "tools/comment/comment_window.h"
#include "tools_e2e_helper.h"

#include <QAction>
#include <QTableWidget>

using namespace qvtest;
using namespace qv;

namespace {

struct CommentE2E : ToolsE2E {};

} // namespace

TEST_F(CommentE2E, TheListedLineIsTheLineTheSourceWindowShows)
{
    Select("PROCEDURE", {"GetCustomerOrders"});
    TriggerObjectCommand("actComment");
    auto* w = Child<TfrmComment>();
    ASSERT_TRUE(w) << Faults().toStdString();
    QCoreApplication::processEvents();
    const QString comment = "    -- one customer's orders, oldest first";
    ASSERT_GE(w->grdComment->rowCount(), 1) << Faults().toStdString();
    auto cell = [&](int c) { return w->grdComment->item(0, c) ? w->grdComment->item(0, c)->text() : QString(); };
    EXPECT_EQ(cell(0), "GetCustomerOrders");
    EXPECT_EQ(cell(3), comment);
    // "use", "go", the rewritten header's two lines, then the comment: line 5.
    EXPECT_EQ(cell(2), "5");
    // The comment column takes what the other three leave.
    const int rest = w->grdComment->viewport()->width() - 150 - 100 - 50 - 3;
    EXPECT_GT(rest, 100);
    EXPECT_EQ(w->grdComment->columnWidth(3), rest);
    Shot(w, "tools_comment_line");

    w->grdComment->setCurrentCell(0, 2);
    w->mnuSource->trigger();
    auto* source = Child<TfrmDefine>();
    ASSERT_TRUE(source && source->fraMemo && source->fraMemo->txtSQL) << Faults().toStdString();
    TqvMemo* memo = source->fraMemo->txtSQL;
    const QStringList lines = memo->Lines().ToStringList();
    EXPECT_EQ(lines.value(2), "CREATE PROCEDURE [dbo].[GetCustomerOrders]") << lines.join('\n').toStdString();
    EXPECT_EQ(memo->Row() + 1, cell(2).toInt()) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.value(memo->Row()), comment) << lines.join('\n').toStdString();
    EXPECT_TRUE(watch.texts.isEmpty() && errors.isEmpty()) << Faults().toStdString();
    ExpectNoUnanswered();
}
