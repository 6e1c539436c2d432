// The data page's conditions on TEXT and NTEXT columns, end to end: logged on to the TDS test
// server through the FreeTDS ODBC driver, the table window of a table with such columns takes
// "＝" and "＜＞" conditions whose values hold LIKE wildcards. The statement the server receives
// has plain T-SQL ESCAPE clauses with the literal as typed (no driver escape sequence, which the
// driver's scan would fold into the literal), and the rows come back.
#include "shell/main_window.h"
#include "connection/object_window.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/string_grid.h"
#include "platform/db/query.h"
#include "tables/data_page.h"
#include "tables/data_page_text.h"
#include "tables/table_window.h"
#include "define_window_e2e_helper.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct DataPageEscapeE2E : DefineWindowE2E {
    DataPageEscapeE2E() : DefineWindowE2E({QStringLiteral("e2e/fixtures/ntext_table")}) {}
    std::string Failures() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
};

} // namespace

TEST_F(DataPageEscapeE2E, LongTextConditionsSendPlainEscapeClauses)
{
    QWidget* opened = conn->OpenObject(ObjType::Table, "NotesDemo", "dbo", "Notes", omData, false, 0, QString());
    ASSERT_TRUE(opened) << Failures();
    main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmTable*>(opened);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabData) << Failures();
    TfraDataPage* p = w->fraDataPage;
    // Body (NTEXT) equal to a text with "%", "_" and "["; Memo (TEXT) other than one with "_".
    p->grdWhere->SetCells(datapage::wcEqual, 2, "50%_[x]");
    p->grdWhere->SetCells(datapage::wcNotEqual, 3, "a_b");
    const qsizetype from = server.logText().size();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(p->cmbWhere->lineEdit(), &enter);
    const QString log = server.logText().mid(from);
    EXPECT_TRUE(log.contains("where [Body] like N'50%%%_%[x]' ESCAPE '%' AND [Memo] not like 'a%_b' ESCAPE '%'"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("{escape")) << log.toStdString();
    ASSERT_TRUE(p->fraData->qryData->Active()) << Failures();
    EXPECT_EQ(p->fraData->qryData->RecordCount(), 1);
    EXPECT_TRUE(errors.isEmpty()) << Failures();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
