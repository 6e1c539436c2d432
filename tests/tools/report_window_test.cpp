// The report definition editor through its controls: opening from the tool menu, the blank
// page, the definition type and its proposed name, validation, renames, grid rows and the
// question about unsaved changes.
#include "tools/report/xls_setup_window.h"

#include "services/application.h"
#include "shell/main_window.h"
#include "services/qvdoc.h"
#include "controls/grid/string_grid.h"
#include "controls/inputs/inputs.h"
#include "support/modal_helper.h"
#include "tables/report_definition.h"
#include "support/result_print.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::report;

namespace {

struct ReportWindow : ::testing::Test {
    QStringList boxes;                          // message texts shown
    QList<QMessageBox::StandardButton> answers; // given in order; Yes when none is left
    QStringList errors;
    QTimer timer;
    QString dir = ReportDefinitionDir();

    void SetUp() override
    {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!mb || !mb->isVisible())
                return;
            boxes << mb->text();
            const auto answer = answers.isEmpty() ? QMessageBox::Yes : answers.takeFirst();
            if (QAbstractButton* b = mb->button(answer))
                b->click();
            else
                mb->close();
        });
        timer.start();
        SetExceptionBox([this](const QString&, const QString& text, bool) { errors << text; });
    }
    void TearDown() override
    {
        SetExceptionBox(nullptr);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    void Write(const QString& name, int type, QList<ReportItem> header = {})
    {
        ReportDefinition d;
        d.xlsFile = "/forms/" + name + ".xlsx";
        d.bodyTop = 3;
        d.bodyCount = 2;
        d.type = type;
        d.header = header;
        WriteReportDefinition(dir, name, d);
    }
    static QStringList Tabs(const TfrmXLSSetup& w)
    {
        QStringList out;
        for (int i = 0; i < w.tabReport->count(); ++i)
            out << w.tabReport->tabText(i);
        return out;
    }
    static QStringList Files()
    {
        return QDir(ReportDefinitionDir()).entryList({"*.def"}, QDir::Files, QDir::Name);
    }
    // Fills a valid page of the table type.
    static void FillTable(TfrmXLSSetup& w, const QString& name)
    {
        w.cmbDataType->setCurrentText("テーブル定義");
        if (!name.isEmpty()) // else the name proposed for the type stays
            w.txtName->setText(name);
        w.txtXlsFile->setText("/forms/t.xlsx");
        w.txtBodyTop->setText("5");
        w.txtBodyCount->setText("10");
        w.grdHeaderCol->SetEditText(2, 1, "テーブル名");
        w.grdHeaderCol->SetEditText(0, 1, "1");
        w.grdHeaderCol->SetEditText(1, 1, "2");
    }
};

} // namespace

TEST_F(ReportWindow, OpenedFromTheToolMenuAndTheReportMenuFollows)
{
    Write("A", rtView);
    TfrmMain main;
    QStringList seen;
    qvtest::whenModal([&](QWidget* m) {
        auto* w = qobject_cast<TfrmXLSSetup*>(m);
        if (!w) {
            m->close();
            return;
        }
        seen << w->windowTitle() << Tabs(*w);
        seen << w->cmbDataType->currentText() << w->txtXlsFile->text();
        w->actAdd->trigger();
        FillTable(*w, "");
        seen << w->txtName->text(); // proposed from the type
        w->rdoSeparateSheet->setChecked(true);
        w->resize(820, 600);
        qvtest::saveGrab(w, "report_setup");
        w->actOk->trigger();
        seen << Tabs(*w);
        w->actExit->trigger();
    });
    main.action("actToolReportSetup")->trigger();
    EXPECT_EQ(seen, QStringList({"レポート定義", "A", "ビュー定義", "/forms/A.xlsx", "テーブル定義", "A", "テーブル定義"}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(Files(), QStringList({"A.def", "テーブル定義.def"}));
    const ReportDefinition d = ReadReportDefinition(dir + "テーブル定義.def");
    EXPECT_EQ(d.type, rtTable);
    EXPECT_EQ(d.outputType, 1);
    EXPECT_EQ(d.header, QList<ReportItem>({{rtTableName, 1, 2}}));
    // The report menu was rebuilt from the folder: a sheet per object is kind 2.
    QStringList menu;
    for (QAction* a : main.menu("mnuReportMenu")->actions()) {
        if (a->isSeparator())
            break;
        menu << a->text() + ":" + QString::number(a->data().toInt());
    }
    EXPECT_EQ(menu, QStringList({"A:1", "テーブル定義:2"}));
}

TEST_F(ReportWindow, BlankPageAndTheProposedName)
{
    TfrmXLSSetup w;
    EXPECT_EQ(w.tabReport->count(), 0);
    EXPECT_TRUE(w.txtName->text().isEmpty());
    EXPECT_EQ(w.cmbDataType->currentIndex(), -1);
    EXPECT_FALSE(w.actAdd->isEnabled());
    EXPECT_FALSE(w.actOk->isEnabled());
    EXPECT_FALSE(w.rdoOutputType->isEnabled());

    Write("テーブル定義", rtTable);
    w.LoadReportList();
    w.actAdd->trigger();
    EXPECT_EQ(Tabs(w), QStringList({"テーブル定義", ""}));
    w.cmbDataType->setCurrentText("テーブル定義");
    EXPECT_EQ(w.txtName->text(), "テーブル定義1");
    EXPECT_TRUE(w.changed());
    EXPECT_TRUE(w.rdoOutputType->isEnabled());
    QStringList picks;
    w.grdBodyCol2->GetPickListItems(2, 1, picks);
    EXPECT_EQ(picks, QStringList({"連番", "制約・索引名", "制約・索引情報"}));
    w.cmbDataType->setCurrentText("オブジェクト一覧");
    EXPECT_FALSE(w.rdoOutputType->isEnabled());
    w.grdBodyCol2->GetPickListItems(2, 1, picks);
    EXPECT_TRUE(picks.isEmpty());
}

TEST_F(ReportWindow, TypeChangeEmptiesTheGridsAndUnknownItemsReadAsObjectList)
{
    Write("T", rtTable, {{rtTableName, 1, 2}, {99, 2, 3}});
    QFile::remove(dir + "T.def");
    // An unknown NAME and the index type as other writers may have stored them.
    QFile f(dir + "T.def");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<QVDOC QVDOC-VERSION=\"2\"><XLSDEF XLSFILE=\"/f/t.xls\" BODYTOP=\"2\" BODYCOUNT=\"1\" OUTPUTTYPE=\"0\" "
            "TYPE=\"INDEX\"><HEADER NAME=\"NOSUCH\" ROW=\"1\" COL=\"2\"/><BODY NAME=\"SEQ\" ROW=\"1\" COL=\"1\"/>"
            "</XLSDEF></QVDOC>");
    f.close();
    TfrmXLSSetup w;
    EXPECT_EQ(w.cmbDataType->currentIndex(), -1);
    EXPECT_EQ(w.grdHeaderCol->Cells(2, 1), "オブジェクト一覧");
    EXPECT_EQ(w.grdBodyCol1->Cells(2, 1), "連番");
    EXPECT_EQ(w.grdBodyCol1->RowCount(), 3); // heading, item, blank entry row
    EXPECT_FALSE(w.changed());
    QStringList picks{"x"};
    w.grdHeaderCol->GetPickListItems(2, 1, picks);
    EXPECT_TRUE(picks.isEmpty());

    w.cmbDataType->setCurrentText("ビュー定義");
    EXPECT_TRUE(w.changed());
    EXPECT_EQ(w.grdHeaderCol->RowCount(), 2);
    EXPECT_EQ(w.grdBodyCol1->RowCount(), 2);
    EXPECT_EQ(w.txtName->text(), "T");
}

TEST_F(ReportWindow, ChecksBeforeSaving)
{
    Write("Other", rtView); // a save over it would turn it into a table definition
    struct Case {
        const char* what;
        std::function<void(TfrmXLSSetup&)> spoil;
        QString message;
        const char* focus;
    };
    const Case cases[] = {
        {"no type", [](TfrmXLSSetup& w) { w.cmbDataType->setCurrentIndex(-1); }, "定義タイプを入力して下さい。",
         "cmbDataType"},
        {"blank name", [](TfrmXLSSetup& w) { w.txtName->setText("  "); }, "Excel定義名を入力して下さい。", "txtName"},
        {"same name", [](TfrmXLSSetup& w) { w.txtName->setText("OTHER"); }, "同じExcel定義名が既に存在しています。",
         "txtName"},
        {"same name with blanks", [](TfrmXLSSetup& w) { w.txtName->setText(" Other "); },
         "同じExcel定義名が既に存在しています。", "txtName"},
        {"no template", [](TfrmXLSSetup& w) { w.txtXlsFile->setText(" "); }, "フォームファイルを入力して下さい。",
         "txtXlsFile"},
        {"detail start 0", [](TfrmXLSSetup& w) { w.txtBodyTop->setText("0"); }, "行の指定が無効です。", "txtBodyTop"},
        {"detail count 0", [](TfrmXLSSetup& w) { w.txtBodyCount->setText("0"); }, "行の指定が無効です。",
         "txtBodyCount"},
        {"item row", [](TfrmXLSSetup& w) { w.grdHeaderCol->SetEditText(0, 1, "x"); }, "行の指定が無効です。",
         "grdHeaderCol"},
        {"item column", [](TfrmXLSSetup& w) { w.grdHeaderCol->SetEditText(1, 1, "0"); }, "桁の指定が無効です。",
         "grdHeaderCol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        TfrmXLSSetup w;
        w.show();
        w.actAdd->trigger();
        FillTable(w, "New");
        c.spoil(w);
        w.actOk->trigger();
        EXPECT_EQ(boxes, QStringList({c.message}));
        // The focus is on the field, or on the grid's cell editor inside it.
        QWidget* focus = w.focusWidget();
        while (focus && (focus->objectName().isEmpty() || focus->objectName().startsWith("qt_")))
            focus = focus->parentWidget();
        EXPECT_EQ(focus ? focus->objectName() : QString(), c.focus);
        EXPECT_EQ(Files(), QStringList({"Other.def"}));
        EXPECT_EQ(ReadReportDefinition(dir + "Other.def").type, rtView);
    }
}

TEST_F(ReportWindow, RenameLeavesOnlyTheNewFile)
{
    Write("Old", rtView, {{rtViewName, 1, 1}});
    Write("Zeta", rtTable);
    TfrmXLSSetup w;
    ASSERT_EQ(Tabs(w), QStringList({"Old", "Zeta"}));
    w.txtName->setText("New");
    w.actOk->trigger();
    EXPECT_EQ(Files(), QStringList({"New.def", "Zeta.def"}));
    EXPECT_EQ(ReadReportDefinition(dir + "New.def").header, QList<ReportItem>({{rtViewName, 1, 1}}));
    EXPECT_EQ(Tabs(w), QStringList({"New", "Zeta"}));

    // A name changed only by blanks around it is the same file: it is written, not deleted.
    ASSERT_EQ(w.tabReport->currentIndex(), 0);
    w.txtName->setText(" New ");
    w.actOk->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(Files(), QStringList({"New.def", "Zeta.def"}));
}

TEST_F(ReportWindow, GridRowsAndTheirActions)
{
    TfrmXLSSetup w;
    Write("A", rtTable);
    w.LoadReportList();
    TqvStringGrid* g = w.grdBodyCol1;
    g->SetEditText(2, 1, "カラム名");
    EXPECT_EQ(g->RowCount(), 3); // a fresh entry row appended
    g->SetEditText(0, 1, "1");
    g->SetEditText(1, 1, "2");
    g->SetEditText(2, 2, "データ型");
    g->SetEditText(0, 2, "1");
    g->SetEditText(1, 2, "3");
    // Any value typed into the blank last row appends another; this row has no item, so it is
    // neither checked nor written.
    g->SetEditText(0, 3, "x");
    EXPECT_EQ(g->RowCount(), 5);
    EXPECT_TRUE(w.changed());

    g->SetRow(1);
    EXPECT_FALSE(w.actBody1.up->isEnabled());
    EXPECT_TRUE(w.actBody1.down->isEnabled());
    g->SetRow(3);
    EXPECT_TRUE(w.actBody1.up->isEnabled());
    EXPECT_FALSE(w.actBody1.down->isEnabled());
    g->SetRow(4);
    EXPECT_FALSE(w.actBody1.up->isEnabled());
    EXPECT_FALSE(w.actBody1.add->isEnabled());
    g->SetRow(2);
    w.actBody1.up->trigger();
    EXPECT_EQ(g->Row(), 1);
    EXPECT_EQ(g->Cells(2, 1), "データ型");
    w.actBody1.add->trigger();
    EXPECT_EQ(g->RowCount(), 6);
    EXPECT_TRUE(g->Cells(2, 1).isEmpty());
    w.actBody1.del->trigger();
    EXPECT_EQ(g->RowCount(), 5);

    w.actOk->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(ReadReportDefinition(dir + "A.def").body, QList<ReportItem>({{rtDataType, 1, 3}, {rtColumnName, 1, 2}}));
}

TEST_F(ReportWindow, SwitchingTabsAsksAboutChanges)
{
    Write("A", rtTable);
    Write("B", rtView);
    TfrmXLSSetup w;
    w.txtXlsFile->setText("/forms/changed.xlsx");
    answers = {QMessageBox::Cancel};
    w.tabReport->setCurrentIndex(1);
    EXPECT_EQ(w.tabReport->currentIndex(), 0);
    EXPECT_TRUE(w.changed());

    answers = {QMessageBox::Yes};
    w.tabReport->setCurrentIndex(1);
    EXPECT_EQ(boxes, QStringList({"情報が変更されています。保存しますか？", "情報が変更されています。保存しますか？"}));
    EXPECT_EQ(w.tabReport->currentIndex(), 0); // rebuilt, first tab shown
    EXPECT_FALSE(w.changed());
    EXPECT_EQ(ReadReportDefinition(dir + "A.def").xlsFile, "/forms/changed.xlsx");

    w.txtXlsFile->setText("/forms/dropped.xlsx");
    answers = {QMessageBox::No};
    w.tabReport->setCurrentIndex(1);
    EXPECT_EQ(w.tabReport->currentIndex(), 1);
    EXPECT_EQ(w.txtName->text(), "B");
    EXPECT_EQ(ReadReportDefinition(dir + "A.def").xlsFile, "/forms/changed.xlsx");

    // Delete asks first, No as the default answer.
    boxes.clear();
    answers = {QMessageBox::Yes};
    w.actDelete->trigger();
    EXPECT_EQ(boxes, QStringList({"このレポート定義を削除しますか？"}));
    EXPECT_EQ(Files(), QStringList({"A.def"}));
}
