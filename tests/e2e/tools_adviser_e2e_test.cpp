// The index adviser opened from the tool menu on the demo server through FreeTDS: completion in
// its editor, the proposal list's menu worked with the keys, and its buttons in sight.
#include "tools/adviser_tree_helper.h"
#include "services/options.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/sqlmemo/code_assist.h"
#include "tools/adviser/adviser_window.h"
#include "tools_e2e_helper.h"
#include "support/key_helper.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

struct AdviserE2E : ToolsE2E {
    explicit AdviserE2E(const QStringList& folders = {}) : ToolsE2E(folders) {}
    // The server's log lines, from `mark` on, of the analysis looking a name up as a column.
    QStringList ColumnProbes(qsizetype mark)
    {
        QStringList probes;
        for (const QString& line : LogSince(mark).split('\n'))
            if (line.contains("from syscolumns where id = object_id"))
                probes << line;
        return probes;
    }
    TMemoOption savedMemo = MemoOption;
    void TearDown() override
    {
        MemoOption = savedMemo;
        ToolsE2E::TearDown();
    }
    TfrmIndexAdviser* Open()
    {
        main.action("actToolIndexAdviser")->trigger();
        auto* w = Child<TfrmIndexAdviser>();
        if (w)
            w->cmbDatabase->setCurrentText("SalesDemo");
        return w;
    }
};

const QString Statement = "select CustomerID, Name from dbo.Customers where Email = N'a@example.com'";

struct AdviserNamesE2E : AdviserE2E {
    AdviserNamesE2E() : AdviserE2E({QStringLiteral("e2e/fixtures/adviser_names")}) {}
    static QStringList Tree(QTreeWidget* t) { return qvtest::AdviserTreeRows(t); }
};

} // namespace

// Ctrl+Space after "dbo." lists SalesDemo's objects of dbo.
TEST_F(AdviserE2E, CompletionListsTheObjectsOfTheChosenDatabase)
{
    MemoOption.CodeAssistDelayShow = false;
    TfrmIndexAdviser* w = Open();
    ASSERT_TRUE(w) << Faults().toStdString();
    const QString start = "select * from dbo.";
    w->txtSQL->Lines().Assign(QStringList{start});
    w->txtSQL->SetRowCol(0, int(start.size()));
    main.activateWindow();
    w->txtSQL->setFocus();
    QCoreApplication::processEvents();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
    QApplication::sendEvent(w->txtSQL, &press);
    qvtest::releaseModifiers(); // the key is let go again
    ASSERT_TRUE(w->txtSQL->CodeAssist) << Faults().toStdString();
    EXPECT_TRUE(w->txtSQL->CodeAssist->CaptionList.contains("Customers")) << Faults().toStdString();
    w->txtSQL->CloseCodeAssist();
    ExpectNoUnanswered();
}

// After an analysis the proposal's buttons are in the window's area as it opens, and the
// proposal list's menu keeps 作成, テスト and 名前の変更 while the user moves in it with the keys.
TEST_F(AdviserE2E, ProposalButtonsInSightAndItsMenuWorksWithTheKeys)
{
    TfrmIndexAdviser* w = Open();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->txtSQL->Lines().Assign(QStringList{Statement});
    w->actExec->trigger();
    ASSERT_GT(w->lstNewIndex->topLevelItemCount(), 0) << Faults().toStdString();
    QCoreApplication::processEvents();
    Shot(w, "tools_adviser_buttons");
    for (QPushButton* b : {w->btnCreate, w->btnTest}) {
        const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
        EXPECT_TRUE(w->visibleRegion().boundingRect().contains(r))
            << b->text().toStdString() << " at " << r.y() << "+" << r.height() << " in " << w->visibleRegion().boundingRect().height();
    }

    main.activateWindow();
    w->lstNewIndex->setFocus();
    w->lstNewIndex->setCurrentItem(w->lstNewIndex->topLevelItem(0)->child(0));
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->actCreate->isEnabled()) << Faults().toStdString();
    QStringList enabled;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(menu, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(menu, &up);
        for (QAction* a : {w->actCreate, w->actTest, w->actNameChange})
            if (a->isEnabled())
                enabled << a->text();
        menu->close();
    });
    QMenu menu;
    menu.addActions(w->lstNewIndex->actions());
    menu.exec(w->lstNewIndex->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(enabled, QStringList({QString::fromUtf8("作成"), QString::fromUtf8("テスト"), QString::fromUtf8("名前の変更")}));
    ExpectNoUnanswered();
}

// The analysis looks up as columns only the names of the condition: neither the operator nor
// the N of the Unicode literal reaches the server as a column name.
TEST_F(AdviserE2E, OnlyNamesOfTheConditionAreLookedUpAsColumns)
{
    TfrmIndexAdviser* w = Open();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->txtSQL->Lines().Assign(QStringList{Statement});
    const qsizetype mark = LogSize();
    w->actExec->trigger();
    ASSERT_GT(w->lstNewIndex->topLevelItemCount(), 0) << Faults().toStdString();
    const QStringList probes = ColumnProbes(mark);
    ASSERT_EQ(probes.size(), 1) << probes.join("\n").toStdString();
    EXPECT_TRUE(probes.at(0).contains("Email")) << probes.at(0).toStdString();
    ExpectNoUnanswered();
}

// A table whose name holds a blank, written in brackets, and its columns written in another letter
// case than the server stores them: the adviser finds the table, asks the server for each column
// as written and proposes it by the name the server answers, so the index on ProductCode is known
// as made and the column [Line No] is proposed whole.
TEST_F(AdviserNamesE2E, ABracketedTableAndColumnsWrittenInAnotherCaseAreTheServers)
{
    TfrmIndexAdviser* w = Open();
    ASSERT_TRUE(w) << Faults().toStdString();
    w->txtSQL->Lines().Assign(QStringList{"select * from dbo.[Order Lines] l where l.productcode = N'P-1' or l.[Line No] > 2"});
    const qsizetype mark = LogSize();
    w->txtSQL->setFocus();
    ToolsE2E::Key(w->txtSQL, Qt::Key_F5);
    ASSERT_GT(w->lstNewIndex->topLevelItemCount(), 0) << Faults().toStdString();
    const QStringList probes = ColumnProbes(mark);
    ASSERT_EQ(probes.size(), 2) << probes.join("\n").toStdString();
    EXPECT_TRUE(probes.at(0).endsWith("quotename(N'Order Lines'))    and name      = N'productcode'")) << probes.at(0).toStdString();
    EXPECT_TRUE(probes.at(1).endsWith("quotename(N'Order Lines'))    and name      = N'Line No'")) << probes.at(1).toStdString();
    EXPECT_EQ(Tree(w->lstIndex), (QStringList{"dbo.Order Lines", QString::fromUtf8("  IX_OrderLines_Product|NONUNIQUE INDEX|[ProductCode]|未使用")}));
    EXPECT_EQ(Tree(w->lstNewIndex),
              (QStringList{"dbo.Order Lines", QString::fromUtf8("  IX_OrderLines_Product|NONUNIQUE INDEX|[ProductCode]|作成済"),
                           QString::fromUtf8("  idx_Order Lines|NONUNIQUE INDEX|[Line No]|未作成")}));
    Shot(w, "tools_adviser_names");
    ExpectNoUnanswered();
}
