// A quoted name reaches the object it names, end to end through unixODBC and FreeTDS against the
// TDS test server: in the SQL window inside the main window, completion reads a name typed with
// brackets or double quotes whole ("[my db].dbo." lists that database's objects, "\"customers\"."
// the table's columns, Enter puts in the chosen name), and the grid of a table whose name begins
// with a blank writes back to that table, not to its namesake without the blank.
#include "define_window_e2e_helper.h"
#include "sql_editor_keys_e2e_helper.h"

#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/memo_settings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/query.h"
#include "services/options.h"
#include "sql/memo_frame.h"
#include "sql/sql_history.h"
#include "sql/sql_window.h"
#include "support/hook_table.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

void Click(QWidget* w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class QuotedNamePartsE2E : public DefineWindowE2E, protected MemoKeys {
protected:
    QuotedNamePartsE2E() : DefineWindowE2E({QStringLiteral("e2e/fixtures/blank_led_names")}, true) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        if (HasFatalFailure())
            return;
        qvOption.TempDir = work.path() + "/";
        SqlLogStore::instance().reset();
        m_saved = qvOption;
        m_savedMemo = MemoOption;
        MemoOption.CodeAssistDelayShow = false; // the list opens at once: no waiting in tests
        TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int icon, const QString&, bool*) {
            boxes << QString::number(icon) + ":" + text;
        };
        TfraData::MessageHook() = [this](const QString& text, TfraData::MessageKind) { boxes << "frame:" + text; };
        TfraData::ConfirmHook() = [](const QString&) { return true; };
        m_savedGridConfirm = TqvDataGrid::ConfirmHook();
        TqvDataGrid::ConfirmHook() = [](QWidget*, const QString&) { return true; };
        main.resize(1280, 900);
        main.show();
        main.activateWindow();
        main.action(QStringLiteral("actViewSQL"))->trigger();
        sql = Child<TfrmSQL>();
        ASSERT_TRUE(sql);
        sql->resize(1100, 760);
        const int i = sql->cmbDatabase->findText(QStringLiteral("SalesDemo"));
        sql->cmbDatabase->setCurrentIndex(i);
        emit sql->cmbDatabase->activated(i);
        memo = sql->fraMemo->txtSQL;
        memo->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        qvOption = m_saved;
        MemoOption = m_savedMemo;
        qvtest::RestoreHook(TfrmSQL::MessageHook);
        TfraData::MessageHook() = nullptr;
        TfraData::ConfirmHook() = nullptr;
        TqvDataGrid::ConfirmHook() = m_savedGridConfirm;
        DefineWindowE2E::TearDown();
    }
    std::string Trouble() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
    TqvOption m_saved;
    TMemoOption m_savedMemo;
    std::function<bool(QWidget*, const QString&)> m_savedGridConfirm;
    TfrmSQL* sql = nullptr;
};

} // namespace

// "[my db].dbo." names the schema dbo of the database "my db": its objects are listed, read in
// that database, and Enter puts the chosen one in after the dot (in brackets: it holds a blank).
TEST_F(QuotedNamePartsE2E, ADatabaseNameWithABlankListsThatDatabasesObjects)
{
    qvOption.CodeAssist = true;
    qvOption.UseLowerName = false; // "dbo", accepted by the second ".", stays as typed
    const qsizetype mark = server.logText().size();
    typeFresh(QStringLiteral("select * from [my db].dbo."));
    EXPECT_EQ(line0(), QStringLiteral("select * from [my db].dbo."));
    ASSERT_EQ(listed(), QStringList({QStringLiteral("受注 明細"), QStringLiteral("t1")})) << Trouble();
    EXPECT_TRUE(SentSince(mark).join("\n").contains(QStringLiteral("my db> select name, xtype, case")))
        << SentSince(mark).join("\n").toStdString();
    saveGrab(&main, "sql_completion_quoted_database");
    SendKeyTo(target(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(memo->CodeAssist);
    EXPECT_EQ(line0(), QStringLiteral("select * from [my db].dbo.[受注 明細]"));
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// A table named in double quotes before "." is that table: its columns are listed (never every
// object of the database), and Enter puts the chosen column in after the dot.
TEST_F(QuotedNamePartsE2E, ATableInDoubleQuotesListsItsColumns)
{
    qvOption.CodeAssist = true;
    qvOption.UseLowerName = true;
    const struct {
        const char* typed;
        const char* first;  // the first column after "*"
        const char* chosen; // the line after Down and Enter
    } cases[] = {
        {"select \"customers\".", "CustomerID", "select \"customers\".[CustomerID]"},
        {"select \"x\"\"y\".", "quote\"d", "select \"x\"\"y\".[quote\"d]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeFresh(QString::fromUtf8(c.typed));
        const QStringList items = listed();
        ASSERT_GE(items.size(), 2) << Trouble();
        EXPECT_EQ(items.value(0), QStringLiteral("*"));
        EXPECT_EQ(items.value(1), QString::fromUtf8(c.first)) << items.join(",").toStdString();
        EXPECT_FALSE(items.contains(QStringLiteral("dbo"))) << items.join(",").toStdString();
        SendKeyTo(target(), Qt::Key_Down);
        SendKeyTo(target(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        EXPECT_FALSE(memo->CodeAssist);
        EXPECT_EQ(line0(), QString::fromUtf8(c.chosen));
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// The grid of "select id, code from [ Orders]" writes a changed cell back to " Orders", the
// table whose name begins with a blank, by its key: the server receives that UPDATE and no
// statement names the demo's Orders.
TEST_F(QuotedNamePartsE2E, TheGridOfATableWhoseNameBeginsWithABlankWritesBackToIt)
{
    qvOption.UpdateMode = true;
    memo->Lines().Assign({QStringLiteral("select id, code from [ Orders]")});
    memo->SetModified(true);
    memo->setFocus();
    SendKeyTo(memo, Qt::Key_F5);
    ASSERT_TRUE(sql->ResultShown()) << Trouble();
    TfraData* f = sql->fraData;
    ASSERT_TRUE(f->qryData->CanModify()) << Trouble();
    const qsizetype mark = server.logText().size();
    QCoreApplication::processEvents();
    db::Field* code = f->qryData->FindField(QStringLiteral("code"));
    ASSERT_TRUE(code);
    Click(f->grdData1->viewport(), f->grdData1->CellRect(code->Index() + f->grdData1->IndicatorOffset(), 1).center());
    const auto focus = [f] { return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(f->grdData1); };
    SendKeyTo(focus(), Qt::Key_End);
    SendKeyTo(focus(), Qt::Key_Z, Qt::NoModifier, QStringLiteral("Z"));
    SendKeyTo(focus(), Qt::Key_Down);
    const QString sent = SentSince(mark).join("\n");
    EXPECT_TRUE(sent.contains(QStringLiteral("UPDATE [SalesDemo]..[ Orders] SET [code] = N'B1Z' WHERE [id] = 1"))) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("[Orders]"))) << sent.toStdString();
    EXPECT_EQ(sent.count(QStringLiteral("UPDATE ")), 1) << sent.toStdString();
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

// "use [ Sales]" typed in the SQL window moves the session to " Sales", the database whose name
// begins with a blank: the database box follows it, and the next run starts there.
TEST_F(QuotedNamePartsE2E, UseOfADatabaseWhoseNameBeginsWithABlankMovesThere)
{
    memo->Lines().Assign({QStringLiteral("use [ Sales]")});
    memo->SetModified(true);
    memo->setFocus();
    SendKeyTo(memo, Qt::Key_F5);
    EXPECT_EQ(Current(), QStringLiteral(" Sales")) << Trouble();
    EXPECT_EQ(sql->cmbDatabase->currentText(), QStringLiteral(" Sales"));
    boxes.clear();
    const qsizetype mark = server.logText().size();
    memo->Lines().Assign({QStringLiteral("select db_name()")});
    memo->SetModified(true);
    SendKeyTo(memo, Qt::Key_F5);
    // The server's log: "[n] database> statement" (SentSince trims the database's blank).
    EXPECT_TRUE(server.logText().mid(mark).contains(QStringLiteral("]  Sales> select db_name()"))) << server.logText().mid(mark).toStdString();
    ASSERT_TRUE(sql->ResultShown()) << Trouble();
    EXPECT_EQ(sql->fraData->qryData->Fields().at(0)->AsString(), QStringLiteral(" Sales"));
    EXPECT_TRUE(errors.isEmpty()) << Trouble();
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}
