#pragma once
// The database window end to end: SalesDemo's window opened from the database list with its 開く,
// its grids driven by clicks and keys, a failed run's window closed and its questions answered
// Yes.
#include "admin/backup/dblist_window.h"
#include "admin/database/database_window.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "define_window_e2e_helper.h"
#include "support/exec_window_closer.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <gtest/gtest.h>

namespace qvtest {

struct DatabaseFilesE2E : ToolWindowE2E<qv::TfrmDbList> {
    explicit DatabaseFilesE2E(const QStringList& folders = {}, bool foldersFirst = false)
        : ToolWindowE2E(folders, foldersFirst)
    {
    }
    ExecWindowCloser closer{ExecWindowCloser::Questions::AnsweredYes};

    // SalesDemo's window, opened from the database list.
    qv::Tfrmdb* OpenSalesDemo()
    {
        main.action("actAdminDatabase")->trigger();
        auto* list = Child<qv::TfrmDbList>();
        if (!list)
            return nullptr;
        list->lstDataBase->clearSelection();
        for (int i = 0; i < list->lstDataBase->topLevelItemCount(); ++i)
            list->lstDataBase->topLevelItem(i)->setSelected(list->lstDataBase->topLevelItem(i)->text(0) == "SalesDemo");
        list->UpdateActions();
        list->actOpen->trigger();
        main.show();
        return Child<qv::Tfrmdb>();
    }
    // A click on a cell, as the user selects it.
    static void ClickCell(qv::TqvStringGrid* grid, int c, int r)
    {
        const QRect cell = grid->CellRect(c, r);
        ASSERT_FALSE(cell.isEmpty()) << c << "," << r;
        clickWidget(grid->viewport(), cell.center());
    }
    // The cell's text editor (the grid itself while none is shown).
    static QWidget* Editor(qv::TqvStringGrid* grid)
    {
        return grid->InplaceEditor() && grid->InplaceEditor()->isVisible() ? static_cast<QWidget*>(grid->InplaceEditor())
                                                                            : static_cast<QWidget*>(grid);
    }
    // Text typed character by character where the keys of `grid` go.
    static void TypeInto(qv::TqvStringGrid* grid, const QString& text)
    {
        for (const QChar ch : text)
            pressKey(Editor(grid), ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode() : 0,
                     Qt::NoModifier, QString(ch));
    }
    // A value typed into a cell and confirmed with Enter.
    static void TypeCell(qv::TqvStringGrid* grid, int c, int r, const QString& text)
    {
        ClickCell(grid, c, r);
        TypeInto(grid, text);
        pressKey(Editor(grid), Qt::Key_Return);
    }
};

} // namespace qvtest
