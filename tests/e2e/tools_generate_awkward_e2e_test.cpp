// The test-data generator of a table whose name holds a dot, on the demo server through FreeTDS:
// every catalog read names the table with its parts quoted, so the rule list shows its columns
// and its key, and 実行 asks to run instead of saying that no column has a rule.
#include "connection/object_window_actions.h"
#include "connection/tool_window_registry.h"
#include "tools/generate/data_generate_window.h"
#include "tools_e2e_helper.h"

#include <QAction>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

struct GeneratorAwkwardE2E : ToolsE2E {
    GeneratorAwkwardE2E() : ToolsE2E({"e2e/fixtures/generate_awkward_name"}) {}
};

const QString GenerateQuestion = QString::fromUtf8("データを生成します。よろしいですか？");

} // namespace

TEST_F(GeneratorAwkwardE2E, ATableWithADotInItsNameListsItsColumnsAndKey)
{
    const qsizetype mark = LogSize();
    QStringList columns, rules;
    GenerateByName<TfrmDataGenerate>("d.ot", [&](TfrmDataGenerate& g) {
        for (int i = 0; i < g.lstColumn->topLevelItemCount(); ++i) {
            columns << g.lstColumn->topLevelItem(i)->text(0);
            rules << g.lstColumn->topLevelItem(i)->text(3);
        }
        g.btnExec->trigger(); // the question is answered No by the watch
    });
    EXPECT_EQ(columns, QStringList({"id", "name"})) << Faults().toStdString();
    EXPECT_FALSE(rules.value(0).isEmpty()); // the key column has its rule
    EXPECT_EQ(watch.texts, QStringList({GenerateQuestion})) << Faults().toStdString();
    const QString log = LogSince(mark);
    EXPECT_TRUE(log.contains("quotename(cols.TABLE_SCHEMA) + N'.' + quotename(cols.TABLE_NAME)")) << log.toStdString();
    EXPECT_FALSE(log.contains("cols.TABLE_SCHEMA + N'.' + cols.TABLE_NAME")) << log.toStdString();
    ExpectNoUnanswered();
}
