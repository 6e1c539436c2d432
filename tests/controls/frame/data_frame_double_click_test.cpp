// A double click on a cell of the data frame's grid as the mouse gives it: the first click makes
// the cell current and brings the in-place editor over it, the double click then lands on that
// editor. It still opens the string editor of a text cell and the calendar of a date-time cell.
#include "services/options.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "controls/string_editor.h"
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

class TableOwner : public TfraDataOwner {
public:
    FrameOwnerKind FrameOwnerType() const override { return FrameOwnerKind::TableWindow; }
};

ColumnDesc tableColumn(const QString& name, const QString& type)
{
    ColumnDesc c = column(name, type, true);
    c.baseSchema = "dbo";
    c.baseTable = "T";
    c.baseColumn = name;
    return c;
}

// The event reaches the deepest widget under the point, as the window system delivers it.
void Mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    QWidget* top = w->window();
    const QPoint global = w->mapToGlobal(at);
    QWidget* target = top->childAt(top->mapFromGlobal(global));
    if (!target)
        target = w;
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent e(type, local, QPointF(global), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void Click(QWidget* w, QPoint at)
{
    Mouse(w, QEvent::MouseButtonPress, at);
    Mouse(w, QEvent::MouseButtonRelease, at);
}

void DoubleClick(QWidget* w, QPoint at)
{
    Click(w, at);
    Mouse(w, QEvent::MouseButtonDblClick, at);
    Mouse(w, QEvent::MouseButtonRelease, at);
}

} // namespace

TEST(DataFrameDoubleClick, OpensTheStringEditorOrTheCalendarThroughTheCellEditor)
{
    const TqvOption saved = qvOption;
    qvOption.TempDir = qvtest::testHome() + "/work/";
    qvOption.AutoTran = false;
    qvOption.UpdateMode = true;
    auto session = std::make_shared<ScriptedSession>();
    session->fixture().keys.insert("dbo.t", {"a"});
    session->fixture().exact("select a, name, at from T")
        .returns({tableColumn("a", "int"), tableColumn("name", "nvarchar(40)"), tableColumn("at", "datetime2(3)")},
                 {{1, "山田 太郎", "2024-01-31 10:20:30.123"}, {2, "佐藤 花子", "2024-02-01 08:00:00.000"}});
    Connection conn;
    conn.SetDriver(session);
    conn.Open();
    QStringList shown;
    TfrmMemo::ExecHook() = [&](TfrmMemo* memo) {
        shown << memo->EditorText();
        return int(QDialog::Rejected);
    };
    TableOwner owner;
    {
        TfraData frame(&owner);
        frame.resize(640, 300);
        frame.SetConnection(&conn);
        frame.SetSQL("select a, name, at from T");
        frame.Prepare();
        frame.Open();
        frame.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(frame.qryData->CanModify());
        TqvDataGrid* grid = frame.grdData1;
        struct Case {
            int field, row;
            QStringList memo; // what the string editor showed
            bool calendar;
        } const cases[] = {
            {1, 2, {"佐藤 花子"}, false},
            {2, 1, {}, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.field);
            shown.clear();
            frame.dtpInputDateCloseUp();
            const QRect cell = grid->GetCellRect(grid->IndicatorOffset() + c.field, grid->TitleOffset() + c.row - 1);
            ASSERT_FALSE(cell.isEmpty());
            Click(grid->viewport(), cell.center());
            ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->isVisible()) << "the editor lies over the cell";
            DoubleClick(grid->viewport(), cell.center());
            EXPECT_EQ(shown, c.memo);
            EXPECT_EQ(frame.dtpInputDate->isVisible(), c.calendar);
        }
        frame.dtpInputDateCloseUp();
        if (frame.qryData->State() != dsBrowse)
            frame.qryData->Cancel();
    }
    TfrmMemo::ExecHook() = nullptr;
    qvOption = saved;
}
