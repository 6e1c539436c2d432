// The data tools' shared grid output against the demo server: an Excel file name with nothing
// before its extension is refused with the program's warning, from the object comparison
// opened from the main menu.
#include "controls/export/export_dialogs.h"
#include "tools/compare/compare_window.h"
#include "tools_e2e_helper.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QToolButton>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

struct OutputE2E : ToolsE2E {
    void TearDown() override
    {
        ExportDialogHooks::fileDialog() = nullptr;
        ToolsE2E::TearDown();
    }
};

} // namespace

TEST_F(OutputE2E, ComparisonRefusesAFileNameWithoutAName)
{
    conn->lstTree->setCurrentItem(Node("SalesDemo"));
    main.action("actViewComp")->trigger();
    auto* w = Child<TfrmComp>();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->cmbDBName1->setCurrentText("SalesDemo");
    w->cmbDBName2->setCurrentText("model");
    for (QToolButton* b : {w->btnTable, w->btnIndex, w->btnView, w->btnProc, w->btnFunc, w->btnTrigger, w->btnSequence,
                           w->btnSynonym})
        b->setChecked(true);
    w->chkOnly1->setChecked(true);
    w->btnExec->click();
    ASSERT_GT(w->lstComp->topLevelItemCount(), 0) << Faults().toStdString();
    watch.texts.clear();

    const QString folder = work.path() + "/excel/";
    QDir().mkpath(folder);
    struct Case {
        QString chosen;
        QStringList boxes;
        QStringList files;
    };
    const QList<Case> cases = {
        {folder + ".xlsx", {QString::fromUtf8("ファイル名を入力して下さい。")}, {}},
        {folder + "   .xlsx", {QString::fromUtf8("ファイル名を入力して下さい。")}, {}},
        {folder + "compare", {}, {"compare.xlsx"}},
    };
    for (const Case& c : cases) {
        ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) { return c.chosen; };
        watch.texts.clear();
        w->actExcel->trigger();
        // The finished output may end with its own note; only the refusal matters here.
        QStringList refusals;
        for (const QString& t : watch.texts)
            if (t == QString::fromUtf8("ファイル名を入力して下さい。"))
                refusals << t;
        EXPECT_EQ(refusals, c.boxes) << c.chosen.toStdString() << Faults().toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), c.files) << c.chosen.toStdString();
    }
    ExpectNoUnanswered();
}
