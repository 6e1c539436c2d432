// Statements of the windows that the demo answers, each sent the way a user sends it: the file
// groups of a table's storage page, a grant on the synonym, the data of a table's script output
// and the job categories while the session stands in SalesDemo. Only the demo folder answers; no
// box comes up and the server's record of unanswered statements stays empty.
#include "define_window_e2e_helper.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "connection/ddl_exec.h"
#include "connection/object_script_commands.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "connection/script_output_options.h"
#include "controls/inputs/inputs.h"
#include "controls/grid/string_grid.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "services/options.h"
#include "support/exec_window_closer.h"
#include "support/list_rows.h"
#include "tables/privileges_frame.h"
#include "tables/privileges_text.h"
#include "tables/storage_frame.h"
#include "tables/table_window.h"
#include "tables/table_temporal_page.h"
#include "objects/synonym_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QKeyEvent>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct DemoAnswersE2E : DefineWindowE2E {
    DemoAnswersE2E() : DefineWindowE2E({}) {}
    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        m_savedUi = TObjectActions::ui();
        m_savedScript = ScriptOption;
        TObjectActions::ui().message = [this](const QString& text, int flags) {
            boxes << QString::number(flags) + ":" + text;
            return int(IDOK);
        };
        ListCommandHooks::MessageHook = [this](const QString& text, int flags) { boxes << QString::number(flags) + ":" + text; };
    }
    void TearDown() override
    {
        m_runs.stop();
        DefineWindowE2E::TearDown();
        ListCommandHooks::MessageHook = nullptr;
        TObjectActions::ui() = m_savedUi;
        ScriptOption = m_savedScript;
        TfrmScriptOption::ExecHook = nullptr;
    }
    template <class W>
    W* Open(int type, const QString& name, TOpenMode mode)
    {
        QWidget* w = conn->OpenObject(type, "SalesDemo", "dbo", name, mode, false, 0, QString());
        if (w)
            main.AddChildWindow(w);
        return qobject_cast<W*>(w);
    }
    std::string Failures() const
    {
        return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + m_runs.log.join("\n") + "\n" + Unmatched()).toStdString();
    }
    void ExpectAnswered()
    {
        EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
        EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty() && m_runs.log.isEmpty()) << Failures();
    }
    // The drop-down list of a combo as the user opens it: its entries.
    static QStringList DropDown(QComboBox* box)
    {
        box->showPopup();
        QCoreApplication::processEvents();
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        box->hidePopup();
        return items;
    }

private:
    // A run that stopped at a server error is closed (its log noted) instead of waiting for a click.
    ExecWindowCloser m_runs{ExecWindowCloser::Questions::AnsweredYes};
    TObjectActions::Ui m_savedUi;
    TScriptOption m_savedScript;
};

} // namespace

// The storage page's file-group list of a SalesDemo table: the database's file groups.
TEST_F(DemoAnswersE2E, TheStoragePageListsTheFileGroups)
{
    auto* w = Open<TfrmTable>(45, "Customers", omDefine);
    ASSERT_TRUE(w) << Failures();
    w->pagObject->setCurrentWidget(w->tabStorage);
    const QStringList groups = DropDown(w->fraStorage->cmbFileGroup);
    EXPECT_TRUE(groups.contains("PRIMARY") && groups.contains("FG_Archive")) << groups.join(", ").toStdString();
    ExpectAnswered();
    EXPECT_TRUE(CloseWithoutApplying(w));
}

// SELECT on the synonym granted to Tanaka on its privileges page.
TEST_F(DemoAnswersE2E, AGrantOnTheSynonymIsApplied)
{
    auto* w = Open<TfrmSynonym>(60, "Kokyaku", omGrant);
    ASSERT_TRUE(w) << Failures();
    auto* grant = w->findChild<TfraGrant*>();
    ASSERT_TRUE(grant);
    grant->rdoShowAll->click();
    grant->SelectPrincipals({"Tanaka"});
    int select = -1;
    for (int r = 1; r < grant->grdGrant->RowCount(); ++r)
        if (grant->grdGrant->Cells(0, r) == "SELECT")
            select = r;
    ASSERT_GT(select, 0);
    grant->ClickBox(select, grants::ColGrant);
    const qsizetype from = server.logText().size();
    w->Compile();
    const QString applied = server.logText().mid(from);
    EXPECT_TRUE(applied.contains("GRANT SELECT ON [dbo].[Kokyaku] TO [Tanaka]")) << applied.toStdString();
    ExpectAnswered();
}

// スクリプト出力 of Customers with its rows as INSERT statements: the rows are read and written.
TEST_F(DemoAnswersE2E, TheTableScriptWithItsRows)
{
    main.resize(1280, 860);
    main.show();
    QTreeWidgetItem* sales = nullptr;
    for (int i = 0; i < conn->lstTree->topLevelItem(0)->childCount(); ++i)
        if (conn->lstTree->topLevelItem(0)->child(i)->text(0) == "SalesDemo")
            sales = conn->lstTree->topLevelItem(0)->child(i);
    ASSERT_TRUE(sales);
    QTreeWidgetItem* tables = nullptr;
    for (int i = 0; i < sales->childCount(); ++i)
        if (sales->child(i)->text(0) == "TABLE")
            tables = sales->child(i);
    ASSERT_TRUE(tables);
    conn->lstTree->setCurrentItem(tables);
    QTreeWidgetItem* item = conn->lstObject->findItems("Customers", Qt::MatchExactly).value(0);
    ASSERT_TRUE(item) << Failures();
    conn->lstObject->clearSelection();
    conn->actions()->SetRowSelected(item, true);
    conn->lstObject->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    const QString out = work.path() + "/data_script";
    TfrmScriptOption::ExecHook = [&](TfrmScriptOption* d) {
        d->txtDir->setText(out);
        d->chkDir->setChecked(false);
        d->chkOneScript->setChecked(false);
        d->chkDrop->setChecked(false);
        d->chkInsert->setChecked(true);
        d->btnOk->click();
        return d->result();
    };
    emit conn->actions()->mnuObject->aboutToShow();
    QAction* script = conn->actions()->action("actScript");
    ASSERT_TRUE(script && script->isEnabled());
    script->trigger();
    QString text;
    for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    EXPECT_TRUE(text.contains("INSERT INTO")) << text.toStdString();
    ASSERT_EQ(boxes.size(), 1) << Failures();
    EXPECT_TRUE(boxes.first().contains(QString::fromUtf8("スクリプトが出力されました"))) << Failures();
    boxes.clear();
    ExpectAnswered();
}

// The job window's category list while the connection's session stands in SalesDemo (the
// categories are msdb's, named in full).
TEST_F(DemoAnswersE2E, TheJobCategoriesFromAnotherDatabase)
{
    conn->session()->ExecuteSQL("use [SalesDemo]");
    main.action("actAdminJob")->trigger();
    auto* list = Child<TfrmJobList>();
    ASSERT_TRUE(list) << Failures();
    list->pagJobList->setCurrentWidget(list->tabJob);
    list->UpdateActions();
    list->actNew->trigger();
    auto* job = Child<TfrmJob>();
    ASSERT_TRUE(job) << Failures();
    const QStringList categories = DropDown(job->cmbCategory);
    EXPECT_FALSE(categories.isEmpty());
    ExpectAnswered();
}

// PriceList's period columns swapped (SysEnd as the start, SysStart as the end): the window asks
// to make the columns anew, reads their defaults and sends the change (the demo answers the change
// with success).
TEST_F(DemoAnswersE2E, ThePeriodColumnsOfPriceListMadeAnew)
{
    auto* w = Open<TfrmTable>(45, "PriceList", omDefine);
    ASSERT_TRUE(w) << Failures();
    w->pagObject->setCurrentWidget(w->tabTemporal);
    const auto type = [](QLineEdit* e, const QString& text) {
        e->setFocus();
        e->selectAll();
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent k(t, Qt::Key_unknown, Qt::NoModifier, text);
            QCoreApplication::sendEvent(e, &k);
        }
    };
    type(w->pnlTmp->cmbTmpHistStartCol->lineEdit(), "SysEnd");
    type(w->pnlTmp->cmbTmpHistEndCol->lineEdit(), "SysStart");
    ASSERT_EQ(w->pnlTmp->cmbTmpHistStartCol->currentText(), "SysEnd");
    const qsizetype from = server.logText().size();
    w->actCompile->trigger();
    TfrmDDLExec::WaitProc();
    const QString sent = server.logText().mid(from);
    EXPECT_TRUE(sent.contains("DROP PERIOD FOR SYSTEM_TIME")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("values: [dbo].[PriceList], SysStart, SysEnd") || sent.contains("sysconstraints")) << sent.toStdString();
    EXPECT_EQ(boxes, QStringList{QString::fromUtf8("期間列に指定した項目を一度削除する必要があります。\r\n項目を削除して再作成しますか？")});
    boxes.clear();
    ExpectAnswered();
}
