// The table window and its neighbours on the demo server, as a user drives them: the table
// window's pages in their order and its privileges and dependencies pages opened directly, the
// apply button after every kind of column change, a new foreign key's actions, and a new view's
// schema list before any database is chosen. Only the demo folder answers; the server's record
// of unanswered statements stays empty.
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/ddl_exec.h"
#include "connection/object_window.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "objects/constraint_window.h"
#include "tables/cross_ref_frame.h"
#include "tables/privileges_frame.h"
#include "tables/privileges_text.h"
#include "tables/table_window.h"
#include "tables/view_window.h"
#include "define_window_e2e_helper.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct TablePagesE2E : DefineWindowE2E {
    TablePagesE2E() : DefineWindowE2E({}) {}
    template <class W>
    W* Open(int type, const QString& database, const QString& name, TOpenMode mode, const QString& table = {})
    {
        QWidget* w = conn->OpenObject(type, database, "dbo", name, mode, false, 0, table);
        if (w)
            main.AddChildWindow(w);
        return qobject_cast<W*>(w);
    }
    std::string Failures() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
};

QStringList TabNames(const QTabWidget* tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->widget(i)->objectName() + "=" + tabs->tabText(i);
    return out;
}

} // namespace

// The pages in their order, and the open modes of the privileges and dependencies pages: each
// opens on its page with the table's principals or references read.
TEST_F(TablePagesE2E, TableWindowOpensOnPrivilegesAndDependencies)
{
    auto* w = Open<TfrmTable>(45, "SalesDemo", "Orders", omGrant);
    ASSERT_TRUE(w) << Failures();
    EXPECT_EQ(TabNames(w->pagObject),
              QStringList({QString::fromUtf8("tabDefine=定義情報"), QString::fromUtf8("tabSource=ソース"),
                           QString::fromUtf8("tabData=データ"), QString::fromUtf8("tabStorage=領域情報"),
                           QString::fromUtf8("tabGrant=権限"), QString::fromUtf8("tabCross=依存関係"),
                           QString::fromUtf8("tabTemporal=テンポラル")}));
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabGrant);
    ASSERT_TRUE(w->fraGrant);
    EXPECT_EQ(w->fraGrant->Database(), "SalesDemo");
    w->fraGrant->rdoShowAll->click();
    EXPECT_GT(w->fraGrant->lstGrant->topLevelItemCount(), 0) << Failures();
    // A permission given on the page is applied as a GRANT, not as a change of the table.
    w->fraGrant->SelectPrincipals({"Tanaka"});
    w->fraGrant->ClickBox(4, grants::ColGrant); // INSERT
    EXPECT_TRUE(w->Modified());
    const qsizetype from = server.logText().size();
    w->Compile();
    const QString applied = server.logText().mid(from);
    EXPECT_TRUE(applied.contains("GRANT INSERT ON [dbo].[Orders] TO [Tanaka]")) << applied.toStdString();
    EXPECT_FALSE(applied.contains("CREATE TABLE") || applied.contains("ALTER TABLE")) << applied.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Failures();
    EXPECT_FALSE(w->Modified()) << Failures();
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabGrant);
    EXPECT_TRUE(CloseWithoutApplying(w));

    // Every SalesDemo table opens on either page with what the server holds.
    for (const char* name : {"Customers", "Orders", "PriceList", "PriceListHistory", "Products"}) {
        SCOPED_TRACE(name);
        for (const TOpenMode mode : {omGrant, omCross}) {
            auto* x = Open<TfrmTable>(45, "SalesDemo", name, mode);
            ASSERT_TRUE(x) << Failures();
            EXPECT_EQ(x->pagObject->currentWidget(), mode == omGrant ? x->tabGrant : x->tabCross);
            EXPECT_TRUE(errors.isEmpty()) << Failures();
            if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty()) {
                main.resize(1280, 860);
                main.show();
                QCoreApplication::processEvents();
                main.grab().save(dir + "/table_" + name + (mode == omGrant ? "_grant" : "_cross") + ".png");
            }
            EXPECT_TRUE(CloseWithoutApplying(x));
        }
    }

    // A new table has neither page.
    auto* n = Open<TfrmTable>(45, "SalesDemo", "", omDefine);
    ASSERT_TRUE(n) << Failures();
    EXPECT_FALSE(n->pagObject->isTabVisible(n->pagObject->indexOf(n->tabGrant)));
    EXPECT_FALSE(n->pagObject->isTabVisible(n->pagObject->indexOf(n->tabCross)));
    EXPECT_TRUE(CloseWithoutApplying(n));
    EXPECT_TRUE(errors.isEmpty()) << Failures();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// "作成" follows every change of the column grid: moving a column, deleting one and editing a
// cell each enable it; the revert disables it again.
TEST_F(TablePagesE2E, ApplyButtonFollowsColumnChanges)
{
    struct Step {
        const char* what;
        std::function<void(TfrmTable*)> change;
    };
    const Step steps[] = {
        {"move down", [](TfrmTable* w) {
             w->grdColumn->SetRow(4);
             QCoreApplication::processEvents(); // the row's actions follow the selected cell
             w->actColDown->trigger();
         }},
        {"move up", [](TfrmTable* w) {
             w->grdColumn->SetRow(4);
             QCoreApplication::processEvents(); // the row's actions follow the selected cell
             w->actColUp->trigger();
         }},
        {"delete", [](TfrmTable* w) {
             w->grdColumn->SetRow(4);
             QCoreApplication::processEvents(); // the row's actions follow the selected cell
             w->btnColDelete->trigger();
         }},
        {"edit", [](TfrmTable* w) {
             w->grdColumn->SetCol(3);
             w->grdColumn->SetRow(4);
             w->grdColumn->SetCells(3, 4, "20");
             w->grdColumnSetEditText(3, 4, "20");
         }},
    };
    auto* w = Open<TfrmTable>(45, "SalesDemo", "Orders", omDefine);
    ASSERT_TRUE(w) << Failures();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_FALSE(w->actCompile->isEnabled());
        s.change(w);
        EXPECT_TRUE(w->Modified());
        EXPECT_TRUE(w->actCompile->isEnabled());
        TfrmDefine::MessageHook = [this](const QString& text, int) {
            boxes << text;
            return IDYES; // all changes undone
        };
        w->Reload();
        EXPECT_FALSE(w->Modified());
    }
    EXPECT_TRUE(CloseWithoutApplying(w));
    EXPECT_TRUE(errors.isEmpty()) << Failures();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A new foreign key starts on NO ACTION, the server's own default: nothing cascades unasked.
TEST_F(TablePagesE2E, NewForeignKeyStartsOnNoAction)
{
    auto* w = Open<TfrmConst>(66, "SalesDemo", "", omDefine, "Orders");
    ASSERT_TRUE(w) << Failures();
    w->cmbConstType->setCurrentIndex(constraint::ForeignKey);
    EXPECT_EQ(w->DeleteActionIndex(), constraint::NoAction);
    EXPECT_TRUE(w->grpDeleteAction->button(constraint::NoAction)->isChecked());
    EXPECT_TRUE(CloseWithoutApplying(w));
    EXPECT_TRUE(errors.isEmpty()) << Failures();
}

// A new view before any database is chosen: its schema list is read from the current database,
// never with "use []", which the server refuses.
TEST_F(TablePagesE2E, SchemaListWithoutDatabaseSendsNoEmptyUse)
{
    auto* w = Open<TfrmView>(47, "SalesDemo", "", omDefine);
    ASSERT_TRUE(w) << Failures();
    w->cmbDatabase->setEditText("");
    const qsizetype from = server.logText().size();
    w->cmbSchema->OnDropDown();
    const QString log = server.logText().mid(from);
    EXPECT_FALSE(log.contains("use []")) << log.toStdString();
    EXPECT_TRUE(log.contains("SELECT sc.name from sys.schemas sc")) << log.toStdString();
    EXPECT_GT(w->cmbSchema->count(), 0) << Failures();
    EXPECT_TRUE(errors.isEmpty()) << Failures();
    EXPECT_TRUE(CloseWithoutApplying(w));
}

// A double click on the 型 cell steps to the next type of its list; Esc puts the type back
// (a typed text stays, as the grid's mode keeps it).
TEST_F(TablePagesE2E, EscUndoesTheTypeADoubleClickSteppedTo)
{
    main.resize(1280, 900);
    main.show();
    auto* w = Open<TfrmTable>(45, "SalesDemo", "Customers", omDefine);
    ASSERT_TRUE(w) << Failures();
    TqvStringGrid* g = w->grdColumn;
    const int typeCol = 2, row = 2; // CustomerCode char(6)
    const QString type = g->Cells(typeCol, row);
    ASSERT_FALSE(type.isEmpty());
    QCoreApplication::processEvents();
    const auto send = [](QWidget* target, QEvent::Type t, QPoint at) {
        QMouseEvent e(t, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    const QPoint at = g->CellRect(typeCol, row).center();
    send(g->viewport(), QEvent::MouseButtonPress, at);
    send(g->viewport(), QEvent::MouseButtonRelease, at);
    if (!g->InplaceEditor() || !g->InplaceEditor()->isVisible()) {
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(g, &f2);
    }
    QWidget* editor = g->InplaceEditor();
    ASSERT_TRUE(editor && editor->isVisible());
    const QPoint inside = editor->rect().center() - QPoint(editor->width() / 4, 0);
    send(editor, QEvent::MouseButtonDblClick, inside);
    send(editor, QEvent::MouseButtonRelease, inside);
    const QString stepped = g->Cells(typeCol, row);
    ASSERT_NE(stepped, type);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &esc);
    EXPECT_EQ(g->Cells(typeCol, row), type);
    EXPECT_TRUE(errors.isEmpty()) << Failures();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
    EXPECT_TRUE(CloseWithoutApplying(w));
}
