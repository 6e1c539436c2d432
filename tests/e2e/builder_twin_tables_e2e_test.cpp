// The query builder on a database whose names compare by letter case, end to end: the main window
// logged on to the TDS test server through FreeTDS, the SQL window's builder shown with its button,
// the tables T (UPPER_C1, UPPER_C2) and t (lower_c1) of SalesDemo's dbo chosen in 表の選択 with
// 選択, and a column of T's box double-clicked; what the server received read in its log. Each
// table's box is read once and shows its own columns. A join on a case-only twin column, read from a
// pasted text, joins the column of its exact name.
#include "tools_e2e_helper.h"

#include "editor/sqlmemo/qvmemo.h"
#include "sql/query_design.h"
#include "sql/sql_designer.h"
#include "sql/sql_window.h"
#include "sql/table_list_window.h"
#include "support/combo_helper.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>

using namespace qv;
using namespace qvtest;

namespace {

struct BuilderTwinTablesE2E : ToolsE2E {
    BuilderTwinTablesE2E() : ToolsE2E({QStringLiteral("e2e/fixtures/builder_twin_tables")}) {}
    QPointer<TfrmSQL> shown; // a SQL window whose builder a test showed
    void TearDown() override
    {
        if (shown && shown->btnShowDesign->isChecked())
            shown->btnShowDesign->trigger(); // the next SQL window of the process opens without it
        TfrmTableList::ExecHook = nullptr;
        ToolsE2E::TearDown();
    }
    // The SQL window opened from the menu on SalesDemo, `text` pasted into it with Ctrl+V and its
    // builder shown with the tool button; null when one of the steps did not take.
    TfrmSQL* PasteAndShowTheBuilder(const QString& text)
    {
        main.action(QStringLiteral("actViewSQL"))->trigger();
        auto* sql = Child<TfrmSQL>();
        if (!sql)
            return nullptr;
        sql->resize(1100, 760);
        PickFromList(sql->cmbDatabase, "SalesDemo");
        QApplication::clipboard()->setText(text);
        sql->txtSQL->setFocus();
        pressKey(sql->txtSQL, Qt::Key_V, Qt::ControlModifier);
        if (!sql->txtSQL->Lines().GetTextStr().contains(text) || sql->btnShowDesign->isChecked())
            return nullptr;
        pressToolButton(sql->btnShowDesign);
        shown = sql;
        return sql->btnShowDesign->isChecked() ? sql : nullptr;
    }
};

// A mouse event of the left button at `pos` of `w`, as the window system delivers it.
void Mouse(QWidget* w, QEvent::Type type, QPoint pos)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A double click of the left button at `pos` of `w`: press, release, double click, release.
void DoubleClick(QWidget* w, QPoint pos)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease})
        Mouse(w, type, pos);
}

QStringList ColumnNames(const TqvSQLBuildTable& t)
{
    QStringList out;
    for (const TqvBuildColumn& c : t.Items)
        out << c.Name;
    return out;
}

} // namespace

TEST_F(BuilderTwinTablesE2E, TheBoxOfEachCaseOnlyTwinShowsItsOwnColumns)
{
    main.action(QStringLiteral("actViewSQL"))->trigger();
    auto* sql = Child<TfrmSQL>();
    ASSERT_TRUE(sql) << Faults().toStdString();
    sql->resize(1100, 760);
    PickFromList(sql->cmbDatabase, "SalesDemo");
    ASSERT_EQ(sql->cmbDatabase->currentText(), "SalesDemo");
    pressToolButton(sql->btnShowDesign);
    const auto hide = qScopeGuard([sql] {
        if (sql->btnShowDesign->isChecked())
            sql->btnShowDesign->trigger(); // the next SQL window of the process opens without it
    });
    ASSERT_TRUE(sql->btnShowDesign->isChecked());

    // 表の選択: both tables chosen, 選択 pressed.
    QStringList offered;
    TfrmTableList::ExecHook = [&](TfrmTableList* w) {
        w->show();
        QCoreApplication::processEvents();
        for (int i = 0; i < w->lstTable->count(); ++i)
            offered << w->lstTable->item(i)->text();
        for (const char* name : {"t", "T"})
            for (QListWidgetItem* item : w->lstTable->findItems(QLatin1String(name), Qt::MatchExactly | Qt::MatchCaseSensitive))
                item->setSelected(true);
        saveGrab(w, "builder_twin_tables_chooser");
        pressToolButton(w->btnOk);
        return w->result();
    };
    const qsizetype mark = LogSize();
    pressToolButton(sql->actInsTable);
    TfrmTableList::ExecHook = nullptr;
    QCoreApplication::processEvents();
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"T", "t"})) << Faults().toStdString();

    // Each table's box read once, by its own name; each box shows its own columns.
    const QString sent = LogSince(mark);
    EXPECT_EQ(sent.count("quotename(N'T')"), 2) << sent.toStdString(); // the synonym's and the columns' part of one read
    EXPECT_EQ(sent.count("quotename(N't')"), 2) << sent.toStdString();
    TqvSQLDesigner* designer = sql->pnlBuild->SQLDesign;
    const TqvSQLBuildTable* upper = nullptr;
    const TqvSQLBuildTable* lower = nullptr;
    for (const auto& t : designer->Design().Tables()) {
        if (t->TableName == "T")
            upper = t.get();
        else if (t->TableName == "t")
            lower = t.get();
    }
    ASSERT_TRUE(upper && lower) << Faults().toStdString();
    EXPECT_EQ(ColumnNames(*upper), (QStringList{"*", "UPPER_C1", "UPPER_C2"}));
    EXPECT_TRUE(upper->Items.value(1).Key);
    EXPECT_EQ(ColumnNames(*lower), (QStringList{"*", "lower_c1"}));
    EXPECT_FALSE(lower->Items.value(1).Key);
    // The formatted text writes the aliases the builder gave ("a", "b") in upper case.
    const QString alias = upper->Alias().toUpper();
    QString text = sql->txtSQL->Lines().ToStringList().join(u'\n');
    EXPECT_TRUE(text.contains("[dbo].[T] " + alias)) << text.toStdString();
    EXPECT_TRUE(text.contains("[dbo].[t] " + lower->Alias().toUpper())) << text.toStdString();
    saveGrab(sql, "builder_twin_tables");

    // A double click on UPPER_C1 in the box of T writes that column of T.
    TqvDesignSurface* surface = designer->Surface();
    const QRect item = surface->ItemRect(upper, 1);
    ASSERT_FALSE(item.isEmpty());
    const QPoint at = item.center();
    DoubleClick(surface, at);
    QCoreApplication::processEvents();
    text = sql->txtSQL->Lines().ToStringList().join(u'\n');
    EXPECT_TRUE(text.startsWith("SELECT " + alias + ".[UPPER_C1]")) << text.toStdString();
    EXPECT_FALSE(text.contains("lower_c1")) << text.toStdString();
    EXPECT_TRUE(Faults().isEmpty()) << Faults().toStdString();
    ExpectNoUnanswered();
}

// A statement pasted into the editor with Ctrl+V that joins on one of Tw's case-only twin columns,
// read into the builder when it is shown: the join line goes to the column of the exact name
// written, and the text the builder writes again joins that column, not its twin listed first.
TEST_F(BuilderTwinTablesE2E, AJoinReadFromTheTextTakesTheColumnOfItsExactName)
{
    TfrmSQL* sql = PasteAndShowTheBuilder("select A.[名前] from [dbo].[T] B, [dbo].[Tw] A where A.[id] = B.[UPPER_C1]");
    ASSERT_TRUE(sql) << Faults().toStdString();
    TqvSQLDesigner* designer = sql->pnlBuild->SQLDesign;
    ASSERT_EQ(designer->Design().Connects().size(), 1u) << Faults().toStdString();
    const TqvSQLBuildConnect& join = *designer->Design().Connects().front();
    EXPECT_EQ(join.FromTable->TableName, "Tw");
    EXPECT_EQ(join.FromColumn, "id");
    EXPECT_EQ(join.ToColumn, "UPPER_C1");
    saveGrab(sql, "builder_twin_columns_join");

    // The text written again from the design (a double click on 名前 adds it once more) keeps the join.
    const TqvSQLBuildTable* tw = join.FromTable;
    TqvDesignSurface* surface = designer->Surface();
    const QRect item = surface->ItemRect(tw, 3);
    ASSERT_FALSE(item.isEmpty());
    const QPoint at = item.center();
    DoubleClick(surface, at);
    QCoreApplication::processEvents();
    const QString text = sql->txtSQL->Lines().ToStringList().join(u'\n');
    EXPECT_TRUE(text.contains("A.[id] = B.[UPPER_C1]")) << text.toStdString();
    EXPECT_FALSE(text.contains("A.[ID]")) << text.toStdString();
    EXPECT_TRUE(Faults().isEmpty()) << Faults().toStdString();
    ExpectNoUnanswered();
}

// A join on a bracketed column whose name begins with a blank, read from the text, is drawn as a
// join of that column, and the text written again from the design keeps its name whole.
TEST_F(BuilderTwinTablesE2E, AJoinOnABracketedColumnWithABlankAtItsStartIsDrawn)
{
    TfrmSQL* sql = PasteAndShowTheBuilder("select A.[名前] from [dbo].[T] B, [dbo].[Tw] A where A.[ c] = B.[UPPER_C2]");
    ASSERT_TRUE(sql) << Faults().toStdString();
    TqvSQLDesigner* designer = sql->pnlBuild->SQLDesign;
    ASSERT_EQ(designer->Design().Connects().size(), 1u) << designer->Design().DesignToSQLLines().join(" / ").toStdString();
    const TqvSQLBuildConnect& join = *designer->Design().Connects().front();
    EXPECT_EQ(join.FromTable->TableName, "Tw");
    EXPECT_EQ(join.FromColumn, " c");
    EXPECT_EQ(join.ToColumn, "UPPER_C2");
    saveGrab(sql, "builder_blank_column_join");

    // A double click on 名前 writes the text again from the design: the join keeps [ c].
    const QRect item = designer->Surface()->ItemRect(join.FromTable, 3);
    ASSERT_FALSE(item.isEmpty());
    DoubleClick(designer->Surface(), item.center());
    QCoreApplication::processEvents();
    const QString text = sql->txtSQL->Lines().ToStringList().join(u'\n');
    EXPECT_TRUE(text.contains("A.[ c] = B.[UPPER_C2]")) << text.toStdString();
    EXPECT_TRUE(Faults().isEmpty()) << Faults().toStdString();
    ExpectNoUnanswered();
}
