// Runs in the SQL window inside the main window, end to end through unixODBC and FreeTDS against
// the demo server, driven by keys and mouse clicks: each result page shows the rows of its own
// statement (a title click on a procedure's page sorts that page and sends nothing), batches
// show their rows whatever their first word, a statement without rows is a success with its
// count, and a SELECT from one table with its key is written back by that key.
#include "define_window_e2e_helper.h"
#include <QPushButton>
#include <QMessageBox>
#include "platform/db/connection.h"
#include "platform/dropped_errors.h"
#include "connection/object_session.h"
#include "connection/dm_sqlserver.h"
#include "connection/ddl_exec.h"
#include "sql/memo_frame.h"
#include "tables/define_frame.h"
#include "tables/data_page.h"
#include "tables/table_window.h"
#include "objects/security_list_window.h"
#include "services/object_types.h"
#include "support/exec_window_closer.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "platform/file_write.h"
#include "platform/xlsx/xlsx.h"

#include "services/options.h"
#include "controls/export/export_dialogs.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "controls/string_editor.h"
#include "editor/view/editor.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/query.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "support/hook_table.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

#include <cerrno>
#include <unistd.h>

using namespace qvtest;
using namespace qv;

namespace {

void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                      mods);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton,
                        mods);
    QApplication::sendEvent(w, &release);
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

class SqlRunE2E : public DefineWindowE2E {
protected:
    explicit SqlRunE2E(const QStringList& folders = {}, bool foldersFirst = false) : DefineWindowE2E(folders, foldersFirst) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        qvOption.TempDir = work.path() + "/";
        m_updateMode = qvOption.UpdateMode;
        m_autoTran = qvOption.AutoTran;
        qvOption.UpdateMode = false;
        SqlLogStore::instance().reset();
        TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int icon, const QString&, bool*) {
            boxes << QString::number(icon) + ":" + text;
        };
        TfraData::MessageHook() = [this](const QString& text, TfraData::MessageKind) { boxes << "frame:" + text; };
        TfraData::ConfirmHook() = [](const QString&) { return true; };
        TqvDataGrid::ConfirmHook() = [](QWidget*, const QString&) { return true; };
        ExportDialogHooks::fileDialog() = [this](const QString&, const QString&, const QString&) {
            boxes << "save dialog";
            return QString(); // cancelled
        };
    }
    void TearDown() override
    {
        qvtest::RestoreHook(TfrmSQL::MessageHook);
        TfraData::MessageHook() = nullptr;
        TfraData::ConfirmHook() = nullptr;
        TfraData::TableNameHook() = nullptr;
        qvtest::RestoreHook(TqvDataGrid::ConfirmHook());
        ExportDialogHooks::fileDialog() = nullptr;
        qvOption.UpdateMode = m_updateMode;
        qvOption.AutoTran = m_autoTran; // before the closing main window stores its options
        DefineWindowE2E::TearDown();
    }
    std::string Trouble() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }

    // The SQL window from the main menu, on SalesDemo, large enough to show every record.
    TfrmSQL* OpenSql()
    {
        main.resize(1280, 900);
        main.show();
        main.action(QStringLiteral("actViewSQL"))->trigger();
        TfrmSQL* sql = Child<TfrmSQL>();
        if (!sql)
            return nullptr;
        sql->resize(1100, 760);
        const int i = sql->cmbDatabase->findText(QStringLiteral("SalesDemo"));
        sql->cmbDatabase->setCurrentIndex(i);
        emit sql->cmbDatabase->activated(i);
        return sql;
    }
    // Types the text and presses F5 in the editor.
    void Run(TfrmSQL* w, const QStringList& lines)
    {
        w->txtSQL->Lines().Assign(lines);
        w->txtSQL->SetModified(true);
        w->txtSQL->setFocus();
        try {
            Key(w->txtSQL, Qt::Key_F5);
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
    }
    static QStringList Pages(TfrmSQL* w)
    {
        QStringList out;
        for (int i = 0; i < w->pagData->count(); ++i)
            out << w->pagData->tabText(i);
        return out;
    }
    static TfraData* Page(TfrmSQL* w, int i) { return qobject_cast<TfraData*>(w->pagData->widget(i)); }
    // The grid's column of a field (the record-per-row grid), -1 when the result has no such field.
    static int GridColumn(TfraData* f, const QString& field)
    {
        db::Field* fld = f->qryData->FindField(field);
        return fld ? fld->Index() + f->grdData1->IndicatorOffset() : -1;
    }
    // The texts of a field, record by record (the cursor stays where it was).
    static QStringList Values(TfraData* f, const QString& field)
    {
        db::Query* q = f->qryData;
        db::Field* fld = q->FindField(field);
        if (!fld)
            return {"(no field " + field + ")"};
        QStringList out;
        const int at = q->RecNo();
        q->DisableControls();
        for (q->First(); !q->Eof(); q->Next())
            out << fld->DisplayText().trimmed();
        q->SetRecNo(at);
        q->EnableControls();
        return out;
    }
    // The texts the grid paints in a field's column, for the records in sight.
    static QStringList Shown(TfraData* f, const QString& field)
    {
        QCoreApplication::processEvents();
        QStringList out;
        const int col = GridColumn(f, field);
        if (col < 0)
            return {"(no field " + field + ")"};
        for (int r = 1; r <= f->qryData->RecordCount(); ++r)
            out << f->grdData1->CellText(col, r).trimmed();
        return out;
    }
    static void ClickTitle(TfraData* f, const QString& field)
    {
        QCoreApplication::processEvents(); // the grid lays out what it shows
        const int col = GridColumn(f, field);
        ASSERT_GE(col, 0) << field.toStdString();
        Click(f->grdData1->viewport(), f->grdData1->CellRect(col, 0).center());
    }
    static void ClickCell(TfraData* f, const QString& field, int record, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QCoreApplication::processEvents();
        const int col = GridColumn(f, field);
        ASSERT_GE(col, 0) << field.toStdString();
        Click(f->grdData1->viewport(), f->grdData1->CellRect(col, record).center(), mods);
    }
    static void ClickButton(QToolButton* b) { Click(b, b->rect().center()); }
    // Keys go where the focus is: the cell editor when it is open, else the grid.
    static QWidget* Focus(TfraData* f) { return QApplication::focusWidget() ? QApplication::focusWidget() : f->grdData1; }
    void Shot(QWidget* w, const QString& name)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QCoreApplication::applicationDirPath() + "/" + name + ".png"));
    }

    // A letter typed at the end of a record's Name and written by moving down, as the user does
    // (Qt's key codes of A to Z are their ASCII codes).
    static void AppendToName(TfraData* f, int record, char letter)
    {
        ClickCell(f, "Name", record);
        Key(Focus(f), Qt::Key_End);
        Key(Focus(f), letter, Qt::NoModifier, QString(QChar(letter)));
        Key(Focus(f), Qt::Key_Down);
    }
    // The table window of a SalesDemo table, opened on its data page.
    TfrmTable* OpenTableData(const char* table)
    {
        QWidget* opened = conn->OpenObject(ObjType::Table, "SalesDemo", "dbo", table, omData, false, 0, QString());
        if (!opened)
            return nullptr;
        main.AddChildWindow(opened);
        opened->resize(1100, 760);
        return qobject_cast<TfrmTable*>(opened);
    }
    // A new record typed into the grid and written by moving down.
    static void InsertRecord(TfraData* f)
    {
        ClickCell(f, "CustomerCode", 1);
        ClickButton(f->btnIns);
        ClickCell(f, "CustomerCode", 1);
        for (const QChar c : QStringLiteral("C00009"))
            Key(Focus(f), c.unicode(), Qt::NoModifier, QString(c));
        ClickCell(f, "Name", 1);
        for (const QChar c : QStringLiteral("NEW"))
            Key(Focus(f), c.unicode(), Qt::NoModifier, QString(c));
        Key(Focus(f), Qt::Key_Down);
    }
    // Editing of results on, automatic transactions off and none open: each written cell goes
    // in a transaction of its own. The session's connection.
    db::Connection* OneTransactionPerWrite()
    {
        qvOption.UpdateMode = true;
        qvOption.AutoTran = false;
        db::Connection* connection = conn->session()->dmSQLServer->Connection;
        if (connection->InTransaction())
            connection->Commit();
        return connection;
    }
    // The Customers in the SQL window's grid, ready to be written; null (the failure said) when
    // the window or the writing could not be reached.
    TfraData* EditableCustomers()
    {
        TfrmSQL* w = OpenSql();
        if (!w) {
            ADD_FAILURE() << "no SQL window " << Trouble();
            return nullptr;
        }
        Run(w, {"select * from dbo.Customers"});
        if (!w->fraData->qryData->CanModify()) {
            ADD_FAILURE() << "the result cannot be edited " << Trouble();
            return nullptr;
        }
        return w->fraData;
    }
    // What the server received of a write: a transaction of its own, begun, the update (a part of
    // its text), committed, with nothing refused.
    static void ExpectOwnTransaction(const QString& sent, const QString& update)
    {
        const qsizetype begin = sent.indexOf("begin transaction request");
        const qsizetype at = sent.indexOf(update);
        EXPECT_GE(begin, 0) << sent.toStdString();
        EXPECT_GT(at, begin) << sent.toStdString();
        EXPECT_GT(sent.indexOf("commit request"), at) << sent.toStdString();
        EXPECT_FALSE(sent.contains("refused: no transaction open")) << sent.toStdString();
    }

private:
    bool m_updateMode = false;
    bool m_autoTran = false;
};

} // namespace

// A procedure's page holds the procedure's rows and keeps them: a title click sorts them in
// memory and sends nothing, and the INSERT export asks for the table instead of naming the
// statement run before.
TEST_F(SqlRunE2E, AProceduresPageSortsItsOwnRowsAndRunsNothingElse)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select * from dbo.Customers"});
    ASSERT_EQ(Values(w->fraData, "Name").size(), 5) << Trouble();
    Run(w, {"exec dbo.GetCustomerOrders 1"});
    ASSERT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_EQ(Pages(w), QStringList{"結果"});
    TfraData* page = w->fraData;
    EXPECT_EQ(Shown(page, "OrderID"), (QStringList{"1001", "1003"}));

    const QString logBefore = server.logText();
    ClickTitle(page, "Total"); // ascending: as it came
    EXPECT_EQ(Shown(page, "OrderID"), (QStringList{"1001", "1003"}));
    ClickTitle(page, "Total"); // descending
    EXPECT_EQ(Shown(page, "OrderID"), (QStringList{"1003", "1001"}));
    EXPECT_EQ(Shown(page, "Total"), (QStringList{"10500", "4900"}));
    EXPECT_EQ(server.logText(), logBefore) << "a title click sent a statement";
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    // Turning editing on runs nothing either: the page cannot be written.
    ClickButton(page->btnUpdate);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:この結果セットには書き込み出来ません。")});
    EXPECT_FALSE(page->btnUpdate->isChecked());
    EXPECT_EQ(Shown(page, "OrderID"), (QStringList{"1003", "1001"}));
    EXPECT_EQ(server.logText(), logBefore) << "the edit button sent a statement";
    boxes.clear();
    Shot(w, "sql_run_procedure_sorted");

    // The aggregates ask the page's own statement (which a call cannot be part of).
    boxes.clear();
    const qsizetype mark = server.logText().size();
    page->Aggregate(AggregateKind::Count);
    const QString sent = server.logText().mid(mark);
    EXPECT_TRUE(sent.contains("select count([OrderID]) from (exec dbo.GetCustomerOrders 1")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("dbo.Customers")) << sent.toStdString();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("frame:集計情報を求めることができません。\n"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Incorrect syntax near the keyword 'exec'.")) << boxes[0].toStdString();
    boxes.clear();

    // The export's table comes from the page's own statement: a call names none, so it asks.
    QString proposed = "(not asked)";
    TfraData::TableNameHook() = [&](QString& name) {
        proposed = name;
        return false;
    };
    ClickButton(page->btnInsert);
    EXPECT_EQ(proposed, QString());
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();
}

// Batches that begin with another word than SELECT show the rows they return, and every result
// set of a batch gets its page.
TEST_F(SqlRunE2E, EveryBatchShowsTheRowsItReturns)
{
    struct Case {
        QStringList lines;
        QStringList pages;
        QList<QPair<QString, QStringList>> shown; // per page: a field and its texts
    };
    const QList<Case> cases{
        {{"declare @n int", "set @n = 3", "select @n as n"}, {"結果"}, {{"n", {"3"}}}},
        {{"sp_who"}, {"結果"}, {{"spid", {"1", "53"}}}},
        {{"set nocount on", "select CustomerCode, Name from dbo.Customers where Rank = 1"}, {"結果"},
         {{"CustomerCode", {"C00001", "C00004"}}}},
        {{"if exists (select * from dbo.Orders where Status = N'受付')", "    select OrderID, Total from dbo.Orders where Status = N'受付'"},
         {"結果"}, {{"OrderID", {"1002"}}}},
        {{"use SalesDemo", "select count(*) as Customers from dbo.Customers"}, {"結果"}, {{"Customers", {"5"}}}},
        {{"dbcc useroptions"}, {"結果"}, {{"Set Option", {"textsize", "language", "dateformat", "datefirst", "lock_timeout",
                                                          "quoted_identifier", "arithabort", "ansi_null_dflt_on", "ansi_warnings",
                                                          "ansi_padding", "ansi_nulls", "concat_null_yields_null", "isolation level"}}}},
        {{"select count(*) as Customers from dbo.Customers", "select count(*) as Orders from dbo.Orders"}, {"結果", "結果2"},
         {{"Customers", {"5"}}, {"Orders", {"3"}}}},
        // Two batches, the second with two results: three pages in order.
        {{"exec dbo.GetCustomerOrders 1", "go", "select count(*) as Customers from dbo.Customers",
          "select count(*) as Orders from dbo.Orders"},
         {"結果", "結果2", "結果3"}, {{"OrderID", {"1001", "1003"}}, {"Customers", {"5"}}, {"Orders", {"3"}}}},
    };
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(" / ").toStdString());
        Run(w, c.lines);
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
        boxes.clear();
        errors.clear();
        EXPECT_TRUE(w->ResultShown());
        EXPECT_EQ(Pages(w), c.pages);
        for (int i = 0; i < c.shown.size() && i < w->pagData->count(); ++i)
            EXPECT_EQ(Values(Page(w, i), c.shown[i].first), c.shown[i].second) << "page " << i;
    }
    Shot(w, "sql_run_batch_pages");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A query that begins with common table expressions, joins several queries or reads no table
// opens its result as any other: no reading of it fails on the way (nothing is dropped), editing
// stays off as the rows are no one table's, and the INSERT script asks which table to name.
struct SqlRunOwnTableE2E : SqlRunE2E {
    SqlRunOwnTableE2E() : SqlRunE2E({QStringLiteral("e2e/fixtures/query_without_own_table")}, true) {}
};

TEST_F(SqlRunOwnTableE2E, AQueryOfNoOneTableOpensWithoutAFailureAndItsScriptAsksTheTable)
{
    qvOption.UpdateMode = true;
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    const struct {
        QStringList lines;
        const char* field;
        QStringList values;
    } cases[] = {
        {{"with x as (select 1 as a)", "select * from x"}, "a", {"1"}},
        {{"with c as (select CustomerCode from dbo.Customers where Rank = 1)", "select * from c"}, "CustomerCode", {"C00001", "C00004"}},
        {{"select CustomerCode from dbo.Customers where Rank = 1", "union all", "select CustomerCode from dbo.Customers where Rank = 1"},
         "CustomerCode", {"C00001", "C00004", "C00001", "C00004"}},
        {{"select 1 as a order by a"}, "a", {"1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.join(" / ").toStdString());
        const qsizetype dropped = DroppedErrors().size();
        Run(w, c.lines);
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
        boxes.clear();
        if (!w->ResultShown()) {
            ADD_FAILURE() << "no result shown " << Trouble();
            continue;
        }
        EXPECT_EQ(Values(w->fraData, c.field), c.values);
        EXPECT_EQ(DroppedErrors().mid(dropped), QStringList());
        EXPECT_FALSE(w->fraData->qryData->CanModify());

        QStringList asked;
        TfraData::TableNameHook() = [&](QString& name) {
            asked << name;
            return false; // cancelled: nothing more
        };
        ClickButton(w->fraData->btnInsert);
        EXPECT_EQ(asked, QStringList{QString()});
        EXPECT_EQ(boxes, QStringList()) << Trouble(); // no save dialog after the cancel
        boxes.clear();
        TfraData::TableNameHook() = nullptr;
        EXPECT_EQ(DroppedErrors().mid(dropped), QStringList());
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// Names are read as the server reads them: a "'" inside brackets is part of the name. The join
// of [x'] and [y'] is no one table's, so its grid stays read-only (a typed cell sends nothing, no
// key of [x'] is read) and its INSERT script asks which table to name; [x'] alone is written
// back by its key, under its own name.
struct SqlRunQuotedNamesE2E : SqlRunE2E {
    SqlRunQuotedNamesE2E() : SqlRunE2E({QStringLiteral("e2e/fixtures/quoted_table_names")}, true) {}
};

TEST_F(SqlRunQuotedNamesE2E, AJoinOfNamesWithApostrophesIsNoOneTablesAndATableAloneIsWrittenUnderItsName)
{
    qvOption.UpdateMode = true;
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    const auto sentSince = [this](qsizetype from) { return server.logText().mid(from); };

    qsizetype mark = server.logText().size();
    Run(w, {"select b.code, a.id from [x'] a join [y'] b on b.id = a.id"});
    ASSERT_TRUE(w->ResultShown()) << Trouble();
    TfraData* f = w->fraData;
    EXPECT_EQ(Values(f, "code"), QStringList({"Y1", "Y2"}));
    EXPECT_FALSE(f->qryData->CanModify());
    ClickCell(f, "code", 1);
    Key(Focus(f), Qt::Key_End);
    Key(Focus(f), Qt::Key_Z, Qt::NoModifier, "Z");
    Key(Focus(f), Qt::Key_Down);
    QString sent = sentSince(mark);
    EXPECT_FALSE(sent.contains("UPDATE")) << sent.toStdString();
    EXPECT_EQ(sent.count("x'"), 1) << sent.toStdString(); // the select only
    EXPECT_EQ(Values(f, "code"), QStringList({"Y1", "Y2"}));
    QStringList asked;
    TfraData::TableNameHook() = [&](QString& name) {
        asked << name;
        return false; // cancelled: nothing more
    };
    ClickButton(f->btnInsert);
    EXPECT_EQ(asked, QStringList{QString()});
    TfraData::TableNameHook() = nullptr;
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();

    Run(w, {"select id, code from [x']"});
    ASSERT_TRUE(w->ResultShown()) << Trouble();
    ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
    mark = server.logText().size();
    ClickCell(f, "code", 1);
    Key(Focus(f), Qt::Key_End);
    Key(Focus(f), Qt::Key_Z, Qt::NoModifier, "Z");
    Key(Focus(f), Qt::Key_Down);
    sent = sentSince(mark);
    EXPECT_TRUE(sent.contains("UPDATE [SalesDemo]..[x'] SET [code] = N'X1Z' WHERE [id] = 1\n")) << sent.toStdString();
    EXPECT_EQ(sent.count("UPDATE "), 1) << sent.toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A statement without rows succeeded: the note tells its count, no error box, no page.
TEST_F(SqlRunE2E, SelectIntoIsASuccessWithItsCount)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select * into #t from dbo.Customers"});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("64: SQLを実行しました。\r\n(対象：5 レコード )")}) << Trouble();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_FALSE(w->ResultShown());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A SELECT from one table that holds the table's key is written back by that key: a changed
// cell, a cell set to NULL with Ctrl+0, a deleted record and pasted records.
TEST_F(SqlRunE2E, AResultOfOneTableWithItsKeyIsWrittenBackByTheKey)
{
    qvOption.UpdateMode = true;
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select * from dbo.Customers"});
    TfraData* f = w->fraData;
    ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
    EXPECT_TRUE(f->btnIns->isEnabled());
    EXPECT_TRUE(f->btnDel->isEnabled());

    const auto sentSince = [this](qsizetype from) { return server.logText().mid(from); };
    qsizetype mark = server.logText().size();
    // Ctrl+0 on the identity leaves it as it is: nothing is sent, nothing is refused.
    ClickCell(f, "CustomerID", 1);
    ASSERT_EQ(f->grdData1->SelectedField(), f->qryData->FindField("CustomerID"));
    Key(Focus(f), Qt::Key_0, Qt::ControlModifier);
    Key(Focus(f), Qt::Key_Down);
    EXPECT_FALSE(sentSince(mark).contains("UPDATE")) << sentSince(mark).toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();

    mark = server.logText().size();
    ClickCell(f, "Name", 2);
    Key(Focus(f), Qt::Key_End); // in the cell's editor
    Key(Focus(f), Qt::Key_A, Qt::NoModifier, "A");
    Key(Focus(f), Qt::Key_Down);
    EXPECT_TRUE(sentSince(mark).contains(QStringLiteral("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'佐藤 花子A' WHERE [CustomerID] = 2"))) << sentSince(mark).toStdString();
    EXPECT_EQ(Values(f, "Name").value(1), QStringLiteral("佐藤 花子A"));

    mark = server.logText().size();
    ClickCell(f, "Email", 4);
    Key(Focus(f), Qt::Key_0, Qt::ControlModifier);
    Key(Focus(f), Qt::Key_Down);
    EXPECT_TRUE(sentSince(mark).contains("UPDATE [SalesDemo].[dbo].[Customers] SET [Email] = NULL WHERE [CustomerID] = 4")) << sentSince(mark).toStdString();

    mark = server.logText().size();
    ClickCell(f, "Name", 5);
    Key(Focus(f), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(sentSince(mark).contains("DELETE FROM [SalesDemo].[dbo].[Customers] WHERE [CustomerID] = 5")) << sentSince(mark).toStdString();
    EXPECT_EQ(f->qryData->RecordCount(), 4);
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();

    // Pasted records are inserted; the key (an identity) comes last and is left to the server,
    // whatever the pasted text holds for it.
    Run(w, {"select CustomerCode, Name, CustomerID from dbo.Customers"});
    ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
    mark = server.logText().size();
    QApplication::clipboard()->setText(QStringLiteral("C00006\t新規 顧客\t\r\nC00007\t次の 顧客\t99\r\n"));
    ClickCell(f, "Name", 1);
    Key(Focus(f), Qt::Key_V, Qt::ControlModifier);
    for (const QString& values : {QStringLiteral("(N'C00006', N'新規 顧客')"), QStringLiteral("(N'C00007', N'次の 顧客')")})
        EXPECT_TRUE(sentSince(mark).contains("INSERT INTO [SalesDemo].[dbo].[Customers] ([CustomerCode], [Name]) VALUES " + values))
            << sentSince(mark).toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    Shot(w, "sql_run_editable_result");
}


// The table window's data page is written back by the table's key, as the SQL window's result
// is: a changed cell is one UPDATE, a new record one INSERT and a deleted one a DELETE, each by
// the key. A table without a key says why when editing is turned on.
TEST_F(SqlRunE2E, TheTableWindowsDataPageIsWrittenBackByTheKey)
{
    OneTransactionPerWrite();
    main.resize(1280, 900);
    main.show();
    TfrmTable* w = OpenTableData("Customers");
    ASSERT_TRUE(w) << Trouble();
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabData) << Trouble();
    TfraData* f = w->fraDataPage->fraData;
    ASSERT_TRUE(f->btnUpdate->isChecked());
    ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
    EXPECT_TRUE(f->btnIns->isEnabled());
    EXPECT_TRUE(f->btnDel->isEnabled());
    const auto sentSince = [this](qsizetype from) { return server.logText().mid(from); };

    qsizetype mark = server.logText().size();
    AppendToName(f, 2, 'A');
    QString sent = sentSince(mark);
    EXPECT_TRUE(sent.contains(QStringLiteral("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'佐藤 花子A' WHERE [CustomerID] = 2\n")))
        << sent.toStdString();
    EXPECT_EQ(sent.count("UPDATE "), 1) << sent.toStdString();
    EXPECT_EQ(Values(f, "Name").value(1), QStringLiteral("佐藤 花子A"));
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();

    mark = server.logText().size();
    ClickCell(f, "Name", 5);
    ClickButton(f->btnDel);
    sent = sentSince(mark);
    EXPECT_TRUE(sent.contains("DELETE FROM [SalesDemo].[dbo].[Customers] WHERE [CustomerID] = 5\n")) << sent.toStdString();
    EXPECT_EQ(sent.count("DELETE "), 1) << sent.toStdString();
    EXPECT_EQ(f->qryData->RecordCount(), 4);

    mark = server.logText().size();
    InsertRecord(f);
    sent = sentSince(mark);
    EXPECT_TRUE(sent.contains("INSERT INTO [SalesDemo].[dbo].[Customers] ([CustomerCode], [Name]) VALUES (N'C00009', N'NEW')"))
        << sent.toStdString();
    EXPECT_EQ(sent.count("INSERT "), 1) << sent.toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    saveGrab(w, "table_window_data_edited");

    // The history table of a system-versioned table has no key: its rows stay read only, and
    // turning editing on says why.
    TfrmTable* history = OpenTableData("PriceListHistory");
    ASSERT_TRUE(history) << Trouble();
    TfraData* h = history->fraDataPage->fraData;
    ASSERT_TRUE(h->qryData->Active()) << Trouble();
    EXPECT_FALSE(h->qryData->CanModify());
    if (h->btnUpdate->isChecked())
        ClickButton(h->btnUpdate);
    boxes.clear();
    ClickButton(h->btnUpdate);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:この結果セットには書き込み出来ません。\r\n"
                                                "[SalesDemo].[dbo].[PriceListHistory] には主キー（一意なキー）がありません。")});
    EXPECT_FALSE(h->btnUpdate->isChecked());
    EXPECT_FALSE(h->btnIns->isEnabled());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A table without a key opened on the table window's data page with editing on (the option's
// default) says so at once, with the pencil off: a click on a cell opens no editor, a key typed
// there changes nothing and nothing is sent.
TEST_F(SqlRunE2E, ATableWithoutAKeySaysSoWhenItsDataPageOpensWithEditingOn)
{
    const bool savedUpdateMode = qvOption.UpdateMode;
    qvOption.UpdateMode = true;
    main.resize(1280, 900);
    main.show();
    QWidget* opened = conn->OpenObject(ObjType::Table, "SalesDemo", "dbo", "PriceListHistory", omData, false, 0, QString());
    qvOption.UpdateMode = savedUpdateMode;
    ASSERT_TRUE(opened) << Trouble();
    main.AddChildWindow(opened);
    opened->resize(1100, 760);
    auto* w = qobject_cast<TfrmTable*>(opened);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabData) << Trouble();
    TfraData* f = w->fraDataPage->fraData;
    ASSERT_TRUE(f->qryData->Active()) << Trouble();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:この結果セットには書き込み出来ません。\r\n"
                                                "[SalesDemo].[dbo].[PriceListHistory] には主キー（一意なキー）がありません。")});
    EXPECT_FALSE(f->btnUpdate->isChecked());
    EXPECT_FALSE(f->btnIns->isEnabled());
    boxes.clear();

    const qsizetype mark = server.logText().size();
    const QString before = Values(f, "UnitPrice").value(0);
    ClickCell(f, "UnitPrice", 1);
    EXPECT_FALSE(f->VisibleGrid()->EditorMode());
    Key(Focus(f), Qt::Key_9, Qt::NoModifier, "9");
    Key(Focus(f), Qt::Key_Return);
    EXPECT_EQ(f->qryData->State(), db::dsBrowse);
    EXPECT_EQ(Values(f, "UnitPrice").value(0), before);
    EXPECT_FALSE(server.logText().mid(mark).contains("UPDATE")) << server.logText().mid(mark).toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    saveGrab(w, "table_window_data_keyless");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A cell whose editor the user opens and leaves as it was writes nothing: a NULL stays NULL
// after Enter, after a letter typed and taken back, after Esc; a value typed into it, a text
// emptied on purpose and Ctrl+0 are written. Each record is left upwards (Down on the last
// record would append a new one).
TEST_F(SqlRunE2E, ACellLeftAsItWasWritesNothingAndNullStaysNull)
{
    qvOption.UpdateMode = true;
    TfraData* f = EditableCustomers();
    ASSERT_TRUE(f);
    const auto type = [f](const QString& text) {
        for (const QChar c : text)
            Key(Focus(f), c.toUpper().unicode(), Qt::NoModifier, QString(c));
    };
    struct Case {
        const char* what;
        const char* field;
        int record;
        std::function<void()> keys; // in the cell's editor, before the record is left
        QString update;             // the statement sent; empty: nothing at all
        QString shown;              // the cell's text afterwards
    };
    // Enter moves to the next column: the cases go from left to right, so that the grid never
    // scrolls a column of a later case out of sight.
    const QList<Case> cases{
        {"a text cell opened and left with Enter", "Name", 2, [&] { Key(Focus(f), Qt::Key_Return); }, {}, QStringLiteral("佐藤 花子")},
        {"a NULL cell opened and left with Enter", "NameKana", 5, [&] { Key(Focus(f), Qt::Key_Return); }, {}, "(NULL)"},
        {"a letter typed into a NULL cell and given up with Esc",
         "NameKana", 5,
         [&] {
             type("x");
             Key(Focus(f), Qt::Key_Escape);
         },
         {}, "(NULL)"},
        {"a value typed into a NULL cell",
         "NameKana", 5,
         [&] {
             type("k");
             Key(Focus(f), Qt::Key_Return);
         },
         "UPDATE [SalesDemo].[dbo].[Customers] SET [NameKana] = N'k' WHERE [CustomerID] = 5", "k"},
        {"a NULL cell left with nothing typed", "Email", 3, [] {}, {}, "(NULL)"},
        {"a letter typed into a NULL cell and taken back",
         "Email", 3,
         [&] {
             type("x");
             Key(Focus(f), Qt::Key_Backspace);
             Key(Focus(f), Qt::Key_Return);
         },
         {}, "(NULL)"},
        {"a text emptied on purpose",
         "Email", 1,
         [&] {
             Key(Focus(f), Qt::Key_Delete); // the editor opens with its text selected
             Key(Focus(f), Qt::Key_Return);
         },
         "UPDATE [SalesDemo].[dbo].[Customers] SET [Email] = N'' WHERE [CustomerID] = 1", ""},
        {"a text set to NULL with Ctrl+0", "Email", 4, [&] { Key(Focus(f), Qt::Key_0, Qt::ControlModifier); },
         "UPDATE [SalesDemo].[dbo].[Customers] SET [Email] = NULL WHERE [CustomerID] = 4", "(NULL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype mark = server.logText().size();
        ClickCell(f, c.field, c.record);
        ASSERT_EQ(f->grdData1->SelectedField(), f->qryData->FindField(c.field))
            << f->grdData1->SelectedField()->FieldName().toStdString() << " " << f->qryData->RecNo();
        c.keys();
        Key(Focus(f), Qt::Key_Up);
        const QString sent = server.logText().mid(mark);
        if (c.update.isEmpty())
            EXPECT_FALSE(sent.contains("UPDATE")) << sent.toStdString();
        else
            EXPECT_TRUE(sent.contains(c.update)) << sent.toStdString();
        EXPECT_EQ(f->qryData->State(), db::dsBrowse);
        db::Query* q = f->qryData;
        const int at = q->RecNo();
        q->DisableControls();
        q->SetRecNo(c.record);
        const bool isNull = q->FieldByName(c.field)->IsNull();
        const QString text = q->FieldByName(c.field)->AsString();
        q->SetRecNo(at);
        q->EnableControls();
        EXPECT_EQ(isNull ? QStringLiteral("(NULL)") : text, c.shown);
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
// A record pasted into the grid is read back in its INSERT's batch: it shows the identity the
// server gave it, and the next edit of the record names that key (not "IS NULL").
// A result whose rows change on the server after the window showed them: the first answer of
// its statement holds a customer's old name, every later one the new name.
struct SqlRunRereadE2E : SqlRunE2E {
    SqlRunRereadE2E() : SqlRunE2E({QStringLiteral("e2e/fixtures/result_reread")}, true) {}
    static QByteArray FileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
    }
    // Answers the CSV window: the file, UTF-8, and whether to read the data again; then 開始.
    void AnswerCsv(const QString& path, bool refresh)
    {
        whenModal([path, refresh](QWidget* m) {
            auto* dlg = qobject_cast<TfrmCSVSQL*>(m);
            ASSERT_TRUE(dlg);
            dlg->txtSaveFile->setText(path);
            dlg->cmbEncoding->setCurrentIndex(2);
            dlg->chkRefresh->setChecked(refresh);
            clickWidget(dlg->btnOk);
        });
    }
    // The next message box, however long another window stays the modal one before it shows.
    static void WhenBox(const std::function<void(QMessageBox*)>& act)
    {
        whenModal([act](QWidget* m) {
            if (auto* box = qobject_cast<QMessageBox*>(m))
                act(box);
            else
                WhenBox(act);
        });
    }
    // Answers the CSV window with the file, the encoding (its list index) and the re-read; then
    // 開始, and `box` answers the message box that follows.
    void AnswerCsvThen(const QString& path, int encoding, bool refresh, const std::function<void(QMessageBox*)>& box)
    {
        whenModal([path, encoding, refresh, box](QWidget* m) {
            auto* dlg = qobject_cast<TfrmCSVSQL*>(m);
            ASSERT_TRUE(dlg);
            dlg->txtSaveFile->setText(path);
            dlg->cmbEncoding->setCurrentIndex(encoding);
            dlg->chkRefresh->setChecked(refresh);
            WhenBox(box);
            clickWidget(dlg->btnOk);
        });
    }
};

// "最新のデータを読み直してから出力する" runs the page's statement again: the file holds what
// the server has at the export, and the grid shows it too. Unticked, nothing is sent and the
// file holds the rows shown; the window given up with Esc sends and writes nothing.
TEST_F(SqlRunRereadE2E, AnExportThatReadsAgainWritesWhatTheServerHoldsNow)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select CustomerID, Name from dbo.Customers where CustomerID = 5"});
    TfraData* f = w->fraData;
    ASSERT_EQ(Values(f, "Name"), QStringList{"O'Brien Trading"}) << Trouble();
    const QString shown = work.path() + "/shown.csv", again = work.path() + "/again.csv";

    qsizetype mark = server.logText().size();
    whenModal([](QWidget* m) {
        ASSERT_TRUE(qobject_cast<TfrmCSVSQL*>(m));
        Key(m, Qt::Key_Escape);
    });
    ClickButton(f->btnCSV);
    EXPECT_EQ(server.logText().mid(mark), QString());
    EXPECT_TRUE(boxes.isEmpty()) << Trouble();

    AnswerCsv(shown, false);
    ClickButton(f->btnCSV);
    EXPECT_FALSE(server.logText().mid(mark).contains("dbo.Customers")) << server.logText().mid(mark).toStdString();
    EXPECT_TRUE(FileBytes(shown).contains("O'Brien Trading\"")) << FileBytes(shown).toStdString();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:CSVを出力しました。")});
    boxes.clear();

    mark = server.logText().size();
    AnswerCsv(again, true);
    ClickButton(f->btnCSV);
    EXPECT_TRUE(server.logText().mid(mark).contains("select CustomerID, Name from dbo.Customers where CustomerID = 5"))
        << server.logText().mid(mark).toStdString();
    EXPECT_TRUE(FileBytes(again).contains("O'Brien Trading Ltd.")) << FileBytes(again).toStdString();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:CSVを出力しました。")});
    EXPECT_EQ(Shown(f, "Name"), QStringList{"O'Brien Trading Ltd."});
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A CSV export onto a disk that fills up says so with the system's cause after the export's
// own notice, and no success; the earlier file of that name stays as it was, and nothing else is
// left in its folder. With room again the export writes the file.
TEST_F(SqlRunRereadE2E, ACsvExportOntoAFullDiskNamesTheCause)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select CustomerID, Name from dbo.Customers where CustomerID = 5"});
    TfraData* f = w->fraData;
    ASSERT_TRUE(f->qryData->Active()) << Trouble();
    QDir folder(work.path() + "/exports");
    ASSERT_TRUE(folder.mkpath("."));
    const QString path = folder.filePath("full.csv");
    const QByteArray earlier("\"CustomerID\",\"Name\"\r\n\"1\",\"an earlier export\"\r\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    // The file is there: 開始 asks whether to overwrite it, Yes.
    QString question;
    const auto exportOver = [&] {
        question.clear();
        AnswerCsvThen(path, 2, false, [&question](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        ClickButton(f->btnCSV);
        EXPECT_TRUE(question.contains(QStringLiteral("はすでに存在します。"))) << question.toStdString();
    };

    qint64 room = 10;
    SystemWriteHook() = [&room](int fd, const char* data, qint64 size) -> qint64 {
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        const qint64 n = ::write(fd, data, size_t(std::min(size, room)));
        room -= std::max<qint64>(n, 0);
        return n;
    };
    exportOver();
    ASSERT_EQ(boxes.size(), 1) << Trouble();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("frame:full.csv の保存に失敗しました。"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("\r\nディスクの空き容量が足りません。(No space left on device)")))
        << boxes[0].toStdString();
    boxes.clear();

    EXPECT_EQ(FileBytes(path), earlier);
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"full.csv"});

    SystemWriteHook() = nullptr;
    exportOver();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:CSVを出力しました。")});
    EXPECT_TRUE(FileBytes(path).contains("O'Brien Trading")) << FileBytes(path).toStdString();
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"full.csv"});
}

// An export in SHIFT-JIS of a row that SHIFT-JIS cannot hold whole asks before anything is
// written, naming the first such character with its row and column: UTF-8 writes the file in
// UTF-8 with its mark, replacements write "?" for what SHIFT-JIS cannot hold, and キャンセル
// (or Esc) writes nothing. CSV and INSERT script alike; each file read back byte for byte.
TEST_F(SqlRunRereadE2E, AnExportInSjisOfARowItCannotHoldAsksFirst)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select CustomerID, Name from dbo.Customers where CustomerID = 6"});
    TfraData* f = w->fraData;
    ASSERT_TRUE(f->qryData->Active()) << Trouble();
    const int savedEncoding = qvOption.Encoding;
    const QString name = QStringLiteral("ｱｲｳ ①② 髙 😀 𠮷");
    const QByteArray bom("\xEF\xBB\xBF");
    // ｱｲｳ ①② 髙 in CP932, then what follows them.
    const QByteArray sjis("\xB1\xB2\xB3 \x87\x40\x87\x41 \xFB\xFC ");
    const QByteArray csvHead("\"CustomerID\",\"Name\"\r\n");
    const QByteArray insertHead("SET IDENTITY_INSERT [dbo].[Customers] ON\r\ngo\r\nINSERT INTO [dbo].[Customers] ([CustomerID], [Name]) VALUES (6, N'");
    const QByteArray insertTail("')\r\ngo\r\nSET IDENTITY_INSERT [dbo].[Customers] OFF\r\ngo\r\n");
    struct Case {
        const char* what;
        bool csv;
        QString button; // empty: Esc
        QByteArray file; // empty: no file
        QStringList boxes;
    };
    const QList<Case> cases{
        {"CSV in UTF-8", true, "UTF-8で出力(&U)", bom + csvHead + "\"6\",\"" + name.toUtf8() + "\"\r\n", {"frame:CSVを出力しました。"}},
        {"CSV with replacements", true, "置き換えて出力(&R)", csvHead + "\"6\",\"" + sjis + "? ?\"\r\n", {"frame:CSVを出力しました。"}},
        {"CSV cancelled", true, "キャンセル", {}, {}},
        {"CSV given up with Esc", true, {}, {}, {}},
        {"INSERT in UTF-8", false, "UTF-8で出力(&U)", bom + insertHead + name.toUtf8() + insertTail, {"frame:ファイルに出力しました。"}},
        {"INSERT with replacements", false, "置き換えて出力(&R)", insertHead + sjis + "? ?" + insertTail, {"frame:ファイルに出力しました。"}},
        {"INSERT cancelled", false, "キャンセル", {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = work.path() + QStringLiteral("/unheld%1.%2").arg(++n).arg(c.csv ? "csv" : "sql");
        QString question;
        const auto answer = [&](QMessageBox* box) {
            question = box->text();
            if (n == 1)
                saveGrab(box, "export_unheld_question");
            answerBox(box, c.button);
        };
        qvOption.Encoding = 0; // SHIFT-JIS
        if (c.csv) {
            AnswerCsvThen(path, 0, false, answer);
            ClickButton(f->btnCSV);
        } else {
            ExportDialogHooks::fileDialog() = [path](const QString&, const QString&, const QString&) { return path; };
            WhenBox(answer);
            ClickButton(f->btnInsert);
        }
        qvOption.Encoding = savedEncoding;
        EXPECT_EQ(question, QStringLiteral("1 行目の Name 列 の「😀」(U+1F600) は SHIFT-JIS では書けません。\r\n"
                                           "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。"));
        if (c.file.isEmpty())
            EXPECT_FALSE(QFile::exists(path));
        else
            EXPECT_EQ(FileBytes(path), c.file);
        EXPECT_EQ(boxes, c.boxes) << Trouble();
        boxes.clear();
    }
    EXPECT_EQ(QDir(work.path()).entryList({"unheld*"}, QDir::Files | QDir::Hidden).size(), 4);
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The same question for characters SHIFT-JIS's converter writes as others without failing (a
// wave dash as a full-width tilde, a yen sign as a backslash …): none reaches the file changed.
TEST_F(SqlRunRereadE2E, AnExportInSjisOfCharactersItWritesAsOthersAsksFirst)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select CustomerID, Name from dbo.Customers where CustomerID = 7"});
    TfraData* f = w->fraData;
    ASSERT_TRUE(f->qryData->Active()) << Trouble();
    const int savedEncoding = qvOption.Encoding;
    const QString name = QStringLiteral("ｱ〜−—‖¥¢£¬‾髙");
    const QByteArray csvHead("\"CustomerID\",\"Name\"\r\n");
    const struct {
        const char* what;
        QString button;
        QByteArray file; // empty: no file
    } cases[] = {
        {"UTF-8", "UTF-8で出力(&U)", "\xEF\xBB\xBF" + csvHead + "\"7\",\"" + name.toUtf8() + "\"\r\n"},
        {"replacements", "置き換えて出力(&R)", csvHead + "\"7\",\"\xB1" + QByteArray(9, '?') + "\xFB\xFC\"\r\n"},
        {"キャンセル", "キャンセル", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = work.path() + QStringLiteral("/nine%1.csv").arg(++n);
        QString question;
        qvOption.Encoding = 0; // SHIFT-JIS
        AnswerCsvThen(path, 0, false, [&](QMessageBox* box) {
            question = box->text();
            answerBox(box, c.button);
        });
        ClickButton(f->btnCSV);
        qvOption.Encoding = savedEncoding;
        EXPECT_EQ(question, QStringLiteral("1 行目の Name 列 の「〜」(U+301C) は SHIFT-JIS では書けません。\r\n"
                                           "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。"));
        if (c.file.isEmpty())
            EXPECT_FALSE(QFile::exists(path));
        else
            EXPECT_EQ(FileBytes(path), c.file);
        boxes.clear();
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// "最新のデータを読み直してから出力する" with a cell edit still open asks about it first: キャンセル
// ends the export with nothing sent or written and the edit still open; いいえ drops the edit and
// reads again; はい writes it by its key, then reads again.
TEST_F(SqlRunRereadE2E, AnExportThatReadsAgainAsksAboutAnOpenEdit)
{
    OneTransactionPerWrite();
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select CustomerID, Name from dbo.Customers where CustomerID = 5"});
    TfraData* f = w->fraData;
    ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
    struct Case {
        const char* what;
        int button; // QMessageBox::StandardButton
        bool sent;  // the update
        bool read;  // the statement again, and the file
    };
    const QList<Case> cases{
        {"cancelled", QMessageBox::Cancel, false, false},
        {"dropped", QMessageBox::No, false, true},
        {"written", QMessageBox::Yes, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (f->qryData->State() == db::dsBrowse) {
            ClickCell(f, "Name", 1);
            Key(Focus(f), Qt::Key_A, Qt::ControlModifier);
            for (const QChar ch : QStringLiteral("PENDING"))
                Key(Focus(f), ch.unicode(), Qt::ShiftModifier, QString(ch));
        }
        ASSERT_EQ(f->qryData->State(), db::dsEdit) << Trouble();
        const QString path = work.path() + QStringLiteral("/open%1.csv").arg(++n);
        const qsizetype mark = server.logText().size();
        QString question;
        AnswerCsvThen(path, 2, true, [&question, &c](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::StandardButton(c.button))->click();
        });
        ClickButton(f->btnCSV);
        const QString sent = server.logText().mid(mark);
        EXPECT_TRUE(question.startsWith(QStringLiteral("編集中のレコードがあります。"))) << question.toStdString();
        EXPECT_EQ(sent.contains("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'PENDING' WHERE [CustomerID] = 5"), c.sent)
            << sent.toStdString();
        EXPECT_EQ(sent.contains("select CustomerID, Name from dbo.Customers where CustomerID = 5"), c.read)
            << sent.toStdString();
        EXPECT_EQ(QFile::exists(path), c.read);
        EXPECT_EQ(f->qryData->State(), c.read ? db::dsBrowse : db::dsEdit);
        EXPECT_EQ(boxes, c.read ? QStringList{"frame:CSVを出力しました。"} : QStringList()) << Trouble();
        boxes.clear();
    }
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
}

// The table window's data page reads its rows again the same way before an export.
TEST_F(SqlRunRereadE2E, TheTableWindowsDataPageReadsAgainBeforeAnExport)
{
    QWidget* opened = conn->OpenObject(ObjType::Table, "SalesDemo", "dbo", "Customers", omData, false, 0, QString());
    ASSERT_TRUE(opened) << Trouble();
    main.AddChildWindow(opened);
    auto* w = qobject_cast<TfrmTable*>(opened);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabData) << Trouble();
    TfraData* data = w->fraDataPage->fraData;
    ASSERT_EQ(Values(data, "Name").value(4), "O'Brien Trading") << Trouble();
    const QString path = work.path() + "/customers.csv";
    const qsizetype mark = server.logText().size();
    AnswerCsv(path, true);
    ClickButton(data->btnCSV);
    EXPECT_TRUE(server.logText().mid(mark).contains("from [SalesDemo].[dbo].[Customers]")) << server.logText().mid(mark).toStdString();
    EXPECT_TRUE(FileBytes(path).contains("O'Brien Trading Ltd.")) << FileBytes(path).toStdString();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:CSVを出力しました。")}) << Trouble();
    EXPECT_EQ(Values(data, "Name").value(4), "O'Brien Trading Ltd.");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The second result of a batch read again before an Excel export is the second result of the
// batch run again, not its first.
TEST_F(SqlRunRereadE2E, TheSecondPageOfABatchReadAgainIsItsOwnResult)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select count(*) as Customers from dbo.Customers", "select CustomerID, Name from dbo.Customers where CustomerID = 5"});
    ASSERT_EQ(Pages(w), (QStringList{"結果", "結果2"})) << Trouble();
    TfraData* page = Page(w, 1);
    ASSERT_EQ(Values(page, "Name"), QStringList{"O'Brien Trading"}) << Trouble();
    w->pagData->setCurrentIndex(1);
    const QString book = work.path() + "/again.xlsx";
    whenModal([book](QWidget* m) {
        auto* dlg = qobject_cast<TfrmXlsSQL*>(m);
        ASSERT_TRUE(dlg);
        dlg->txtSaveFile->setText(book);
        dlg->chkRefresh->setChecked(true);
        clickWidget(dlg->btnOk);
    });
    const qsizetype mark = server.logText().size();
    ClickButton(page->btnExcel);
    EXPECT_TRUE(server.logText().mid(mark).contains("select CustomerID, Name from dbo.Customers where CustomerID = 5"))
        << server.logText().mid(mark).toStdString();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:ファイルに出力しました。")}) << Trouble();
    ASSERT_TRUE(QFile::exists(book));
    const xlsx::SheetContent sheet = xlsx::ReadWorkbook(book).at(0);
    EXPECT_EQ(sheet.value("A1"), "CustomerID");
    EXPECT_EQ(sheet.value("B2"), "O'Brien Trading Ltd.");
    EXPECT_EQ(Pages(w), (QStringList{"結果", "結果2"}));
    EXPECT_EQ(Values(page, "Name"), QStringList{"O'Brien Trading Ltd."});
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A result without rows shows its titles over no record: no row of "(NULL)".
TEST_F(SqlRunRereadE2E, AnEmptyResultShowsNoRecord)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select CustomerID, Name from dbo.Customers where CustomerID = 0"});
    TfraData* f = w->fraData;
    ASSERT_TRUE(f->qryData->Active()) << Trouble();
    EXPECT_EQ(f->qryData->RecordCount(), 0);
    QCoreApplication::processEvents();
    // The grid keeps one row under its titles; nothing is painted in it, in particular not the
    // blue "(NULL)" of a NULL value.
    const QImage painted = f->grdData1->viewport()->grab().toImage();
    for (const char* field : {"CustomerID", "Name"}) {
        SCOPED_TRACE(field);
        const int col = GridColumn(f, field);
        EXPECT_EQ(f->grdData1->CellText(col, 1), QString());
        const QRect cell = f->grdData1->CellRect(col, 1) & painted.rect();
        ASSERT_FALSE(cell.isEmpty());
        int blue = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = painted.pixelColor(x, y);
                blue += c.blue() > 160 && c.red() < 120 && c.green() < 120;
            }
        EXPECT_EQ(blue, 0);
    }
    Shot(w, "sql_run_empty_result");
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

struct SqlRunInsertE2E : SqlRunE2E {
    SqlRunInsertE2E() : SqlRunE2E({QStringLiteral("e2e/fixtures/grid_insert")}) {}
};

TEST_F(SqlRunInsertE2E, AnInsertedRecordIsReadBackAndItsNextEditFindsItByItsKey)
{
    qvOption.UpdateMode = true;
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select CustomerCode, Name, CustomerID from dbo.Customers"});
    TfraData* f = w->fraData;
    ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
    qsizetype mark = server.logText().size();
    QApplication::clipboard()->setText(QStringLiteral("C00006\t新規 顧客\t\r\n"));
    ClickCell(f, "Name", 1);
    Key(Focus(f), Qt::Key_V, Qt::ControlModifier);
    const QString sent = server.logText().mid(mark);
    EXPECT_TRUE(sent.contains("WHERE [CustomerID] = SCOPE_IDENTITY()")) << sent.toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    const int record = int(Values(f, "CustomerCode").indexOf("C00006")) + 1;
    ASSERT_GT(record, 0) << Values(f, "CustomerCode").join(",").toStdString();
    EXPECT_EQ(Values(f, "CustomerID").value(record - 1), "6");
    EXPECT_EQ(Shown(f, "CustomerID").value(record - 1), "6");

    mark = server.logText().size();
    AppendToName(f, record, 'A');
    const QString update = server.logText().mid(mark);
    EXPECT_TRUE(update.contains(QStringLiteral("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'新規 顧客A' WHERE [CustomerID] = 6")))
        << update.toStdString();
    EXPECT_FALSE(update.contains("IS NULL")) << update.toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The close of the program with records edited in an open transaction: AutoTran on, a
// transaction open, the second customer's name edited in the SQL window's grid.
class SqlRunExitE2E : public SqlRunE2E {
protected:
    // The state above, with the edit sent to the server; the window, or null (the failure
    // said) when it could not be reached. The AutoTran setting before it is kept in autoTranBefore.
    TfrmSQL* EditInOpenTransaction()
    {
        qvOption.UpdateMode = true;
        autoTranBefore = qvOption.AutoTran;
        qvOption.AutoTran = true;
        db::Connection* connection = conn->session()->dmSQLServer->Connection;
        if (!connection->InTransaction())
            connection->StartTransaction();
        TfrmSQL* w = OpenSql();
        if (!w) {
            ADD_FAILURE() << "no SQL window " << Trouble();
            return nullptr;
        }
        Run(w, {"select * from dbo.Customers"});
        TfraData* f = w->fraData;
        if (!f->qryData->CanModify()) {
            ADD_FAILURE() << "the result cannot be edited " << Trouble();
            return nullptr;
        }
        AppendToName(f, 2, 'A');
        if (!server.logText().contains(QStringLiteral("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'佐藤 花子A'"))) {
            ADD_FAILURE() << "the edit was not sent " << Trouble();
            return nullptr;
        }
        return w;
    }
    // The close's commit question, answered with `button`; its texts go to `asked` (and the
    // first box, with a grab name, to a picture).
    void AnswerCommitQuestion(QStringList& asked, QMessageBox::StandardButton button, const QString& grab = {})
    {
        whenModal([&asked, button, grab](QWidget* box) {
            if (auto* m = qobject_cast<QMessageBox*>(box)) {
                asked << m->text();
                if (!grab.isEmpty())
                    saveGrab(m, grab);
                m->button(button)->click();
            }
        });
    }
    bool autoTranBefore = false;
};

// ファイル → 終了 with a transaction that holds edited records: the close still commits them
// (as it always has), but asks first; いいえ takes them back instead.
TEST_F(SqlRunExitE2E, ExitWithEditedRecordsInTheOpenTransactionAsksBeforeItCommits)
{
    ASSERT_TRUE(EditInOpenTransaction());
    const qsizetype mark = server.logText().size();
    QStringList asked;
    AnswerCommitQuestion(asked, QMessageBox::No, QStringLiteral("exit_commit_question"));
    qvOption.AutoTran = autoTranBefore; // before the closing main window stores its options
    main.action(QStringLiteral("actFileExit"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, QStringList{QStringLiteral("未確定の変更があります。コミットしますか？")});
    const QString after = server.logText().mid(mark);
    EXPECT_TRUE(after.contains("rollback request")) << after.toStdString();
    EXPECT_FALSE(after.contains("commit request")) << after.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
}

// ファイル → 終了 answered キャンセル: nothing is committed or taken back, and the SQL window
// still shows its rows (the close asks before any window lets go of its result).
TEST_F(SqlRunExitE2E, ExitCancelledKeepsTheEditedRowsAndTheTransaction)
{
    TfrmSQL* w = EditInOpenTransaction();
    ASSERT_TRUE(w);
    TfraData* f = w->fraData;
    db::Connection* connection = conn->session()->dmSQLServer->Connection;
    const QStringList rows = Values(f, "Name");
    ASSERT_FALSE(rows.isEmpty());
    const qsizetype mark = server.logText().size();
    QStringList asked;
    AnswerCommitQuestion(asked, QMessageBox::Cancel);
    main.action(QStringLiteral("actFileExit"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, QStringList{QStringLiteral("未確定の変更があります。コミットしますか？")});
    const QString after = server.logText().mid(mark);
    EXPECT_FALSE(after.contains("rollback request")) << after.toStdString();
    EXPECT_FALSE(after.contains("commit request")) << after.toStdString();
    EXPECT_TRUE(connection->PendingWrites());
    EXPECT_TRUE(f->qryData->Active());
    EXPECT_EQ(Values(f, "Name"), rows);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(errors.isEmpty()) << Trouble();

    // Asked again, いいえ takes the edit back and the program closes.
    asked.clear();
    AnswerCommitQuestion(asked, QMessageBox::No);
    qvOption.AutoTran = autoTranBefore; // before the closing main window stores its options
    main.action(QStringLiteral("actFileExit"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, QStringList{QStringLiteral("未確定の変更があります。コミットしますか？")});
    EXPECT_TRUE(server.logText().mid(mark).contains("rollback request"));
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
}

// Deleting the selected records passes over a selected new record that was given up.
TEST_F(SqlRunE2E, DeletingSelectedRecordsPassesOverANewRecordGivenUp)
{
    qvOption.UpdateMode = true;
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select * from dbo.Customers"});
    TfraData* f = w->fraData;
    ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
    ClickCell(f, "Name", 1);
    Key(Focus(f), Qt::Key_Insert);
    ASSERT_EQ(f->qryData->State(), db::dsInsert);
    ClickCell(f, "Name", 1, Qt::ControlModifier); // the new record is selected
    ClickCell(f, "Name", 4, Qt::ControlModifier); // leaving it untouched gives it up
    ASSERT_EQ(f->qryData->State(), db::dsBrowse);
    ASSERT_EQ(f->grdData1->SelectedRecords()->Count(), 2);
    const qsizetype mark = server.logText().size();
    Key(Focus(f), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_EQ(server.logText().mid(mark).count("DELETE FROM [SalesDemo].[dbo].[Customers] WHERE [CustomerID] = "), 1)
        << server.logText().mid(mark).toStdString();
    EXPECT_EQ(f->qryData->RecordCount(), 4);
}

// A new record left untouched and marked in the selection is given up by whatever goes through
// the selection: the commands pass over it (no box, nothing sent for it) and act on the records
// that remain.
TEST_F(SqlRunE2E, SelectionCommandsPassOverAnUntouchedNewRecord)
{
    struct Case {
        const char* name;
        bool otherMarked;                      // the first record Ctrl+clicked as well (which gives the new record up)
        std::function<void(TfraData*)> act;
        int records;                           // what the result holds afterwards
        QString deleted;                       // the key of the one DELETE sent, empty: none
        int selected;                          // records marked afterwards
        QString clipboard;                     // what the clipboard holds afterwards
    };
    const QString untouched = QStringLiteral("(untouched)");
    const auto mainAction = [this](const char* name) {
        return [this, name](TfraData*) { main.action(QString::fromLatin1(name))->trigger(); };
    };
    const QString first = QStringLiteral("1\tC00001\t山田 太郎\tヤマダ タロウ\ttaro@example.jp\t1\t500000\t2019-04-01\t"
                                         "2024-03-15 09:30:00.000\tTrue\t大口のお客様。請求書は月末締め。\t"
                                         "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    const QList<Case> cases{
        {"Ctrl+Del", false, [](TfraData* f) { Key(Focus(f), Qt::Key_Delete, Qt::ControlModifier); }, 5, "", 0, untouched},
        {"the delete button", false, [](TfraData* f) { ClickButton(f->btnDel); }, 5, "", 0, untouched},
        {"select all", false, mainAction("actEditSelectAll"), 5, "", 5, untouched},
        {"copy", false, [](TfraData* f) { Key(Focus(f), Qt::Key_C, Qt::ControlModifier); }, 5, "", 0, untouched},
        {"Ctrl+Del with another record", true, [](TfraData* f) { Key(Focus(f), Qt::Key_Delete, Qt::ControlModifier); }, 4, "1",
         0, untouched},
        {"copy with another record", true, mainAction("actEditCopy"), 5, "", 1, first},
    };
    qvOption.UpdateMode = true;
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(w, {"select * from dbo.Customers"});
        TfraData* f = w->fraData;
        ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
        ClickCell(f, "Name", 2);
        Key(Focus(f), Qt::Key_Insert);
        ASSERT_EQ(f->qryData->State(), db::dsInsert);
        ClickCell(f, "Name", 2, Qt::ControlModifier); // the new record is marked
        ASSERT_EQ(f->qryData->State(), db::dsInsert);
        ASSERT_EQ(f->grdData1->SelectedRecords()->Count(), 1);
        if (c.otherMarked) {
            ClickCell(f, "Name", 1, Qt::ControlModifier);
            ASSERT_EQ(f->qryData->State(), db::dsBrowse);
        }
        QApplication::clipboard()->setText(untouched);
        const qsizetype mark = server.logText().size();
        try {
            c.act(f);
        } catch (const std::exception& e) { // what the program's event handler shows in a box
            errors << QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
        boxes.clear();
        errors.clear();
        const QString sent = server.logText().mid(mark);
        EXPECT_EQ(sent.count("DELETE FROM [SalesDemo].[dbo].[Customers] WHERE [CustomerID] = "), c.deleted.isEmpty() ? 0 : 1)
            << sent.toStdString();
        if (!c.deleted.isEmpty()) {
            EXPECT_TRUE(sent.contains("DELETE FROM [SalesDemo].[dbo].[Customers] WHERE [CustomerID] = " + c.deleted + "\n"))
                << sent.toStdString();
        }
        EXPECT_FALSE(sent.contains("INSERT")) << sent.toStdString();
        EXPECT_EQ(f->qryData->State(), db::dsBrowse);
        EXPECT_EQ(f->qryData->RecordCount(), c.records);
        EXPECT_EQ(f->grdData1->SelectedRecords()->Count(), c.selected);
        EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard);
    }
}

// A click on another record while an untouched new record is current gives the new record up
// and lands on the record clicked, whether that lay below the new record or above it.
TEST_F(SqlRunE2E, AClickLeavingAnUntouchedNewRecordLandsOnTheRecordClicked)
{
    struct Case {
        const char* name;
        bool append;  // the new record comes after the last (Down on it), else before the second (Insert)
        int row;      // the grid row clicked, the new record still shown
        const char* code;
    };
    const QList<Case> cases{
        {"below an inserted record", false, 5, "C00004"},
        {"above an inserted record", false, 1, "C00001"},
        {"above an appended record", true, 4, "C00004"},
    };
    qvOption.UpdateMode = true;
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(w, {"select * from dbo.Customers"});
        TfraData* f = w->fraData;
        ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
        if (c.append) {
            ClickCell(f, "Name", 5);
            Key(Focus(f), Qt::Key_Down);
        } else {
            ClickCell(f, "Name", 2);
            Key(Focus(f), Qt::Key_Insert);
        }
        ASSERT_EQ(f->qryData->State(), db::dsInsert);
        ASSERT_EQ(f->qryData->RecordCount(), 6);
        const qsizetype mark = server.logText().size();
        ClickCell(f, "Name", c.row);
        EXPECT_EQ(f->qryData->State(), db::dsBrowse);
        EXPECT_EQ(f->qryData->RecordCount(), 5);
        EXPECT_EQ(f->qryData->FindField("CustomerCode")->AsString(), QString(c.code));
        EXPECT_EQ(server.logText().mid(mark), "");
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    }
}

// Results that are not one table with its key stay read-only: turning editing on says so, and
// why where a key decided it.
TEST_F(SqlRunE2E, OtherResultsStayReadOnly)
{
    const QString refused = QStringLiteral("frame:この結果セットには書き込み出来ません。");
    const QList<QPair<QStringList, QString>> statements{
        {{"select Name, Email from dbo.Customers"}, refused + "\r\n結果にキーの列 CustomerID がありません。"},
        {{"select * from dbo.vCustomerOrders"}, refused + "\r\n[dbo].[vCustomerOrders] には主キー（一意なキー）がありません。"},
        {{"exec dbo.GetCustomerOrders 1"}, refused}, // a call
        {{"select count(*) as Customers from dbo.Customers", // one of several results
          "select count(*) as Orders from dbo.Orders"},
         refused},
    };
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    for (const auto& [lines, said] : statements) {
        SCOPED_TRACE(lines.join(" / ").toStdString());
        Run(w, lines);
        ASSERT_TRUE(w->fraData->qryData->Active()) << Trouble();
        boxes.clear();
        ClickButton(w->fraData->btnUpdate);
        EXPECT_EQ(boxes, QStringList{said});
        EXPECT_FALSE(w->fraData->btnUpdate->isChecked());
        EXPECT_FALSE(w->fraData->qryData->CanModify());
        EXPECT_FALSE(w->fraData->btnIns->isEnabled());
        boxes.clear();
    }
    // The second page of the last batch keeps its own rows.
    ASSERT_EQ(Pages(w), (QStringList{"結果", "結果2"}));
    TfraData* second = Page(w, 1);
    ClickButton(second->btnUpdate);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:この結果セットには書き込み出来ません。")});
    EXPECT_EQ(Values(second, "Orders"), QStringList{"3"});
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// An apply whose CREATE the server refused with an error that ends the transaction itself
// (@@trancount 0 when the program asks) leaves the session in step with the server: a cell
// written in the SQL window afterwards runs in a transaction of its own as before (begun,
// written, committed), and no COMMIT goes to a server with no transaction open.
struct SqlRunAfterAbortE2E : SqlRunE2E {
    SqlRunAfterAbortE2E() : SqlRunE2E({QStringLiteral("e2e/fixtures/recreate_abort")}) {}
};

TEST_F(SqlRunAfterAbortE2E, ACellWrittenAfterTheServerEndedAnApplysTransactionIsCommittedInItsOwn)
{
    db::Connection* connection = OneTransactionPerWrite();
    {
        // The failed apply; its log window closed as the user does.
        ExecWindowCloser closer{ExecWindowCloser::Questions::AnsweredYes};
        QWidget* opened = conn->OpenObject(ObjType::View, "SalesDemo", "dbo", "vCustomerOrders", omDefine, false, 0, QString());
        if (opened)
            main.AddChildWindow(opened);
        auto* view = qobject_cast<TfrmDefine*>(opened);
        ASSERT_TRUE(view) << Trouble();
        view->pagObject->setCurrentWidget(view->tabSource);
        view->fraMemo->txtSQL->Lines().Assign({"create view dbo.vCustomerOrders as", "select c.CustomerCode, c.Nmae from dbo.Customers c"});
        view->SetModified(true);
        view->Compile();
        TfrmDDLExec::WaitProc();
        closer.stop();
        ASSERT_TRUE(server.logText().contains("transaction rolled back by the server")) << server.logText().toStdString();
        view->SetModified(false);
        view->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();

    TfraData* f = EditableCustomers();
    ASSERT_TRUE(f);
    const qsizetype mark = server.logText().size();
    AppendToName(f, 2, 'A');
    ExpectOwnTransaction(server.logText().mid(mark),
                         QStringLiteral("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'佐藤 花子A' WHERE [CustomerID] = 2"));
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_FALSE(connection->InTransaction());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A write the server ends with its transaction (a deadlock victim): the rollback after it finds
// no transaction and is refused, and the session is put in step again, so the next write runs
// in a transaction of its own (begun, written, committed) with nothing refused.
struct SqlRunAbortedWriteE2E : SqlRunE2E {
    SqlRunAbortedWriteE2E() : SqlRunE2E({QStringLiteral("e2e/fixtures/grid_write_abort")}, true) {}
};

TEST_F(SqlRunAbortedWriteE2E, TheWriteAfterOneTheServerEndedRunsInATransactionOfItsOwn)
{
    db::Connection* connection = OneTransactionPerWrite();
    TfraData* f = EditableCustomers();
    ASSERT_TRUE(f);

    qsizetype mark = server.logText().size();
    ClickCell(f, "Name", 2);
    Key(Focus(f), Qt::Key_End);
    Key(Focus(f), Qt::Key_X, Qt::NoModifier, "X");
    try {
        Key(Focus(f), Qt::Key_Down);
    } catch (const std::exception& e) {
        errors << QString::fromUtf8(e.what());
    }
    QString sent = server.logText().mid(mark);
    EXPECT_TRUE(sent.contains("transaction rolled back by the server")) << sent.toStdString();
    EXPECT_TRUE((boxes + errors).join("\n").contains("deadlock victim")) << Trouble();
    boxes.clear();
    errors.clear();
    Key(Focus(f), Qt::Key_Escape); // the edit given up
    Key(Focus(f), Qt::Key_Escape);

    mark = server.logText().size();
    AppendToName(f, 3, 'A');
    ExpectOwnTransaction(server.logText().mid(mark), QStringLiteral("WHERE [CustomerID] = 3"));
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_FALSE(connection->InTransaction());
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The shared session moved to master after the rows were read, by the SQL window's run in its
// database box's database (a window's catalog read there leaves the session where it was).
struct SqlRunMovedE2E : SqlRunE2E {
    SqlRunMovedE2E() : SqlRunE2E({QStringLiteral("e2e/fixtures/session_moved")}) {}
    TfrmSQL* mover = nullptr;
    void MoveBySqlWindow()
    {
        if (!mover) {
            main.action(QStringLiteral("actViewSQL"))->trigger();
            mover = Child<TfrmSQL>();
            ASSERT_TRUE(mover);
            const int i = mover->cmbDatabase->findText(QStringLiteral("master"));
            mover->cmbDatabase->setCurrentIndex(i);
            emit mover->cmbDatabase->activated(i);
        }
        Run(mover, {"select db_name() as here"});
        ASSERT_EQ(Values(mover->fraData, "here"), QStringList{"master"}) << Trouble();
    }
};

// Every write of the SQL window's result grid and of the table window's data page names the
// database its rows were read from, after the session has moved to master by the SQL window's
// run; nothing goes to a table of the session's database by a name without one. A re-open of the
// result reads in SalesDemo again.
TEST_F(SqlRunMovedE2E, EditsGoToTheDatabaseTheRowsWereReadFromWhereverTheSessionIs)
{
    OneTransactionPerWrite();
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"select * from dbo.Customers"});
    TfraData* result = w->fraData;
    ASSERT_TRUE(result->qryData->CanModify()) << Trouble();
    TfrmTable* table = OpenTableData("Customers");
    ASSERT_TRUE(table) << Trouble();
    TfraData* page = table->fraDataPage->fraData;
    ASSERT_TRUE(page->qryData->CanModify()) << Trouble();

    const QString inserted = "INSERT INTO [SalesDemo].[dbo].[Customers] ([CustomerCode], [Name]) VALUES (N'C00009', N'NEW')";
    const QString readBack = "FROM [SalesDemo].[dbo].[Customers] WHERE [CustomerID] = SCOPE_IDENTITY()";
    struct Case {
        const char* what;
        TfraData* grid;
        std::function<void(TfraData*)> act;
        QStringList sent;
        QString box; // the message box it shows, if any
    };
    const QList<Case> cases = {
        {"SQL window: update", result, [](TfraData* f) { AppendToName(f, 2, 'A'); },
         {QStringLiteral("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'佐藤 花子A' WHERE [CustomerID] = 2")}},
        {"SQL window: NULL", result,
         [](TfraData* f) {
             ClickCell(f, "Email", 4);
             Key(Focus(f), Qt::Key_0, Qt::ControlModifier);
             Key(Focus(f), Qt::Key_Down);
         },
         {"UPDATE [SalesDemo].[dbo].[Customers] SET [Email] = NULL WHERE [CustomerID] = 4"}},
        {"SQL window: the string editor's text", result,
         [](TfraData* f) {
             TfrmMemo::ExecHook() = [](TfrmMemo* memo) {
                 memo->txtComment->Lines().Assign(QStringList{QStringLiteral("編集")});
                 return int(QDialog::Accepted);
             };
             ClickCell(f, "Name", 3);
             const QPoint at = f->grdData1->CellRect(GridColumn(f, "Name"), 3).center();
             QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), f->grdData1->viewport()->mapToGlobal(QPointF(at)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(f->grdData1->viewport(), &twice);
             qvtest::RestoreHook(TfrmMemo::ExecHook());
             Key(Focus(f), Qt::Key_Down);
         },
         {QStringLiteral("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'編集"), "' WHERE [CustomerID] = 3"}},
        {"SQL window: delete", result,
         [](TfraData* f) {
             ClickCell(f, "Name", 5);
             Key(Focus(f), Qt::Key_Delete, Qt::ControlModifier);
         },
         {"DELETE FROM [SalesDemo].[dbo].[Customers] WHERE [CustomerID] = 5"}},
        {"SQL window: re-open by the editing switch", result,
         [](TfraData* f) {
             ClickButton(f->btnUpdate);
             ClickButton(f->btnUpdate);
         },
         {"use [SalesDemo];\nselect * from dbo.Customers"}},
        {"SQL window: the column menu's count", result,
         [](TfraData* f) {
             ClickCell(f, "CustomerID", 1);
             emit f->popColumn->aboutToShow();
             f->mnuCount->trigger();
         },
         {"use [SalesDemo];\nselect count([CustomerID]) from (select * from dbo.Customers"},
         QStringLiteral("frame:[CustomerID]列の件数 = 5")},
        {"SQL window: insert, read back", result, [](TfraData* f) { InsertRecord(f); }, {inserted, readBack}},
        {"data page: update", page, [](TfraData* f) { AppendToName(f, 2, 'B'); },
         {QStringLiteral("UPDATE [SalesDemo].[dbo].[Customers] SET [Name] = N'佐藤 花子B' WHERE [CustomerID] = 2")}},
        {"data page: delete", page,
         [](TfraData* f) {
             ClickCell(f, "Name", 5);
             ClickButton(f->btnDel);
         },
         {"DELETE FROM [SalesDemo].[dbo].[Customers] WHERE [CustomerID] = 5"}},
        {"data page: insert, read back", page, [](TfraData* f) { InsertRecord(f); }, {inserted, readBack}},
    };
    static const QRegularExpression unnamed("(UPDATE|INSERT INTO|DELETE FROM) \\[dbo\\]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveBySqlWindow();
        ASSERT_EQ(Current(), "master") << Trouble();
        const qsizetype mark = server.logText().size();
        c.act(c.grid);
        const QString sent = server.logText().mid(mark);
        for (const QString& statement : c.sent)
            EXPECT_TRUE(sent.contains(statement)) << statement.toStdString() << "\n" << sent.toStdString();
        EXPECT_FALSE(sent.contains(unnamed)) << sent.toStdString();
        EXPECT_EQ(boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box}) << Trouble();
        EXPECT_TRUE(errors.isEmpty()) << Trouble();
        boxes.clear();
        errors.clear();
    }
    EXPECT_EQ(Values(result, "Name").value(2), QStringLiteral("佐藤 花子")) << "the re-open shows SalesDemo's rows";
    saveGrab(table, "moved_session_data_page");
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A result read by a common table expression reads in its database again once the session has
// moved: the switch sent before it ends with ";", as a statement that begins with WITH needs.
TEST_F(SqlRunMovedE2E, AReopenedCommonTableExpressionReadsInItsDatabase)
{
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    const QString cte = "with c as (select CustomerID, Name from dbo.Customers) select * from c";
    Run(w, {cte});
    ASSERT_EQ(Values(w->fraData, "Name").value(1), QStringLiteral("佐藤 花子")) << Trouble();
    MoveBySqlWindow();
    ASSERT_EQ(Current(), "master") << Trouble();
    const qsizetype mark = server.logText().size();
    ClickButton(w->fraData->btnUpdate); // read again for editing, which such a result refuses
    const QString sent = server.logText().mid(mark);
    EXPECT_TRUE(sent.contains("use [SalesDemo];\n" + cte)) << sent.toStdString();
    EXPECT_EQ(Values(w->fraData, "Name").value(1), QStringLiteral("佐藤 花子")) << Trouble();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("frame:この結果セットには書き込み出来ません。")});
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

namespace {

// Two databases beside the demo: auda, where the user works, and audb, whose table k the user
// reads by its three-part name.
struct SqlRunTwoDatabasesE2E : SqlRunE2E {
    SqlRunTwoDatabasesE2E() : SqlRunE2E({QStringLiteral("e2e/fixtures/two_databases")}) {}
};

} // namespace

// No grid action moves the session: with the user in auda, opening audb.dbo.k for editing reads
// its key by audb's catalog names without a "use", a written cell names audb, and the user's next
// statement runs in auda; after the user moved the session to audb in a second window, a re-read
// and a re-sort read k in auda again and the session comes back to audb. Each window's database
// box keeps its own database: the first auda throughout, the second where the user moved it.
TEST_F(SqlRunTwoDatabasesE2E, GridActionsLeaveTheSessionInTheUsersDatabase)
{
    OneTransactionPerWrite();
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"use auda"});
    ASSERT_EQ(Current(), "auda") << Trouble();
    TfrmSQL* other = nullptr; // the user's second SQL window, where the user moves to audb
    struct Case {
        const char* what;
        QString userIn;          // where the user has the session
        std::function<void()> act;
        QStringList sent;        // what reached the server, "database> statement"
    };
    const auto result = [&] { return w->fraData; };
    const QString keyRead = "auda> select i.name, c.name from [audb].sys.indexes i join [audb].sys.index_columns ic";
    const QList<Case> cases = {
        {"open", "auda", [&] { Run(w, {"select * from audb.dbo.k"}); },
         {"auda> select * from audb.dbo.k", keyRead}},
        {"write", "auda",
         [&] {
             ClickCell(result(), "v", 1);
             Key(Focus(result()), Qt::Key_End);
             Key(Focus(result()), 'X', Qt::NoModifier, "X");
             Key(Focus(result()), Qt::Key_Down);
         },
         {"auda> UPDATE [audb].[dbo].[k] SET [v] = N'k-oneX' WHERE [id] = 1"}},
        {"the user's next statement", "auda",
         [&] { Run(w, {"update t set note = N'wrongdb' where id = 2"}); },
         {"auda> update t set note = N'wrongdb' where id = 2"}},
        {"re-read after the user moved in a second window", "audb",
         [&] {
             Run(w, {"select * from audb.dbo.k"});
             main.action(QStringLiteral("actViewSQL"))->trigger();
             other = Child<TfrmSQL>();
             ASSERT_TRUE(other && other != w) << Trouble();
             Run(other, {"use audb"});
             ASSERT_EQ(Current(), "audb");
             ClickButton(result()->btnUpdate);
         },
         {"audb> use [auda];\nselect * from audb.dbo.k", "auda> use [audb]"}},
        {"re-sort", "audb", [&] { ClickTitle(result(), "v"); },
         {"audb> use [auda];\nselect * from audb.dbo.k\n ORDER BY 2", "auda> use [audb]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype mark = server.logText().size();
        c.act();
        const QStringList sent = SentSince(mark);
        for (const QString& s : c.sent)
            EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const QString& x) { return x.startsWith(s); }))
                << s.toStdString() << "\n" << sent.join("\n").toStdString();
        for (const QString& x : sent)
            EXPECT_FALSE(x.contains("use [audb]") && c.userIn == "auda") << x.toStdString();
        EXPECT_EQ(Current(), c.userIn) << Trouble();
        EXPECT_EQ(w->cmbDatabase->currentText(), "auda");
        if (other)
            EXPECT_EQ(other->cmbDatabase->currentText(), c.userIn);
        for (const QString& b : boxes) // the note of a statement run is all the user is shown
            EXPECT_TRUE(b.contains(QStringLiteral("SQLを実行しました。"))) << Trouble();
        EXPECT_TRUE(errors.isEmpty()) << Trouble();
        boxes.clear();
        errors.clear();
    }
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A temporary table the user created in the SQL window is edited in its grid: its key is read in
// tempdb (the session stays in auda), and the changed cell is written to #t by that key.
TEST_F(SqlRunTwoDatabasesE2E, ATemporaryTableWithAPrimaryKeyIsWrittenByItsKey)
{
    OneTransactionPerWrite();
    TfrmSQL* w = OpenSql();
    ASSERT_TRUE(w) << Trouble();
    Run(w, {"use auda"});
    ASSERT_EQ(Current(), "auda") << Trouble();
    Run(w, {"create table #t (id int primary key, v nvarchar(20))"});
    Run(w, {"insert into #t values (1, N't-one')"});
    boxes.clear();
    qsizetype mark = server.logText().size();
    Run(w, {"select * from #t"});
    QStringList sent = SentSince(mark);
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const QString& x) {
        return x.startsWith("auda> select i.name, c.name from [tempdb].sys.indexes i") && x.contains("N'[tempdb]..[#t]'");
    })) << sent.join("\n").toStdString();
    EXPECT_TRUE(boxes.isEmpty() || boxes.join("").contains(QStringLiteral("SQLを実行しました。"))) << Trouble();
    mark = server.logText().size();
    ClickCell(w->fraData, "v", 1);
    Key(Focus(w->fraData), Qt::Key_End);
    Key(Focus(w->fraData), 'X', Qt::NoModifier, "X");
    Key(Focus(w->fraData), Qt::Key_Down);
    sent = SentSince(mark);
    EXPECT_TRUE(sent.contains("auda> UPDATE [#t] SET [v] = N't-oneX' WHERE [id] = 1")) << sent.join("\n").toStdString();
    EXPECT_EQ(Current(), "auda");
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
