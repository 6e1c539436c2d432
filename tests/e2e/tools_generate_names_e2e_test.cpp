// The test-data generator on a table whose key column ID has a twin id that differs in letter
// case only, on the demo server through FreeTDS: only ID is the key, so an update run writes id
// and finds each row by ID alone.
#include "connection/object_window_actions.h"
#include "connection/tool_window_registry.h"
#include "editor/sqlmemo/qvmemo.h"
#include "services/globals.h"
#include "tools/generate/data_generate_window.h"
#include "tools/generate/generate_rules.h"
#include "tools_e2e_helper.h"

#include <QAction>
#include <QFile>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

struct GeneratorTwinsE2E : ToolsE2E {
    GeneratorTwinsE2E() : ToolsE2E({"e2e/fixtures/generate_case_twins"}) {}
    QString settings;

    void SetUp() override
    {
        ToolsE2E::SetUp();
        settings = datagen::SettingsFileName(DataDir(), conn->Server(), "SalesDemo", "dbo", "Twins");
        QFile::remove(settings);
    }
    void TearDown() override
    {
        QFile::remove(settings);
        ToolsE2E::TearDown();
    }
    static void Fixed(TfrmDataGenerate& g, const QString& column, const QString& value)
    {
        Choose(g, column, QString::fromUtf8("固定値"));
        g.txtVariable->setFocus();
        Keys(g.txtVariable, value);
    }
};

} // namespace

TEST_F(GeneratorTwinsE2E, AnUpdateWritesTheTwinAndFindsEachRowByTheKeyAlone)
{
    const QString asked = QString::fromUtf8("データを更新します。よろしいですか？");
    watch.yes << asked;
    qsizetype mark = 0;
    QStringList keyIcons;
    GenerateByName<TfrmDataGenerate>("Twins", [&](TfrmDataGenerate& g) {
        for (int i = 0; i < g.lstColumn->topLevelItemCount(); ++i)
            if (!g.lstColumn->topLevelItem(i)->icon(0).isNull())
                keyIcons << g.lstColumn->topLevelItem(i)->text(0);
        clickWidget(g.rdoUpdate, QPoint(6, g.rdoUpdate->height() / 2));
        ASSERT_TRUE(g.rdoUpdate->isChecked());
        Fixed(g, "id", "7");
        Fixed(g, "name", "N'x'");
        mark = LogSize();
        clickWidget(g.tolCmd->widgetForAction(g.btnExec));
    });
    EXPECT_EQ(keyIcons, QStringList({"ID"}));
    EXPECT_EQ(watch.texts, QStringList({asked})) << Faults().toStdString();
    const QString log = LogSince(mark);
    EXPECT_TRUE(log.contains("SELECT [ID] FROM [dbo].[Twins]")) << log.toStdString();
    // The log's lines, without the "[connection] database> " in front of a statement.
    static const QRegularExpression prefix("^\\[\\d+\\] [^>]*> ");
    QStringList updates;
    for (QString line : log.split('\n'))
        if (line.remove(prefix).startsWith("UPDATE ") || line.startsWith("WHERE "))
            updates << line;
    EXPECT_EQ(updates, QStringList({"UPDATE [dbo].[Twins] SET [id] = 7, [name] = N'x'", "WHERE [ID] = '1'",
                                    "UPDATE [dbo].[Twins] SET [id] = 7, [name] = N'x'", "WHERE [ID] = '2'"}))
        << log.toStdString();
    ExpectNoUnanswered();
}
