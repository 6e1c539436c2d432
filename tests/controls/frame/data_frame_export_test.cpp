// The data frame's exports through its tool buttons: options window, refresh, headings, the file
// or clipboard written, the options kept and the closing message.
#include "services/escape_watch.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/options.h"
#include "controls/export/export_dialogs.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "controls/inputs/inputs.h"
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/xlsx/xlsx.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::db;

namespace {

// Answers the frame's questions from plain fields, so a test can play any kind of window. A reload
// is counted and then passed on to the base class, because the exports need the data really read
// again.
class ExportOwner : public TfraDataOwner {
public:
    FrameOwnerKind FrameOwnerType() const override { return kind; }
    QHash<QString, QString> FrameColumnComments() const override { return comments; }
    void FrameReload(TfraData& frame) override
    {
        ++reloads;
        TfraDataOwner::FrameReload(frame);
    }
    QWidget* FrameInsertFocus() const override { return insertFocus; }
    FrameOwnerKind kind = FrameOwnerKind::Other;
    QHash<QString, QString> comments;
    QWidget* insertFocus = nullptr;
    int reloads = 0;
};

// Presses Esc in the active window when the main window's message panel first shows progress
// from `from` records on, as a user watching the count would.
class EscAtProgress : public QObject {
public:
    // The filter works only while this object lives, since Qt drops a destroyed filter by itself.
    // A test therefore keeps it in a block around one export.
    EscAtProgress(QLabel* panel, int from) : m_panel(panel), m_from(from) { panel->installEventFilter(this); }
    bool sent = false;
    QStringList seen;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            const QString text = m_panel->text();
            // The same text can be painted many times, so it is noted only when it differs from
            // the last one. On an empty list value(-1) gives an empty string, so no check for the
            // first entry is needed.
            if (seen.value(seen.size() - 1) != text)
                seen << text;
            // Progress reads like "1024 / 5000 ...": the part before the first blank is the count.
            // Other messages give 0 from toInt or lack the slash, so they do not set off the key.
            if (!sent && text.section(' ', 0, 0).toInt() >= m_from && text.contains(" / ")) {
                sent = true;
                // Posted, not sent: the key waits in the event queue until the export next handles
                // events, instead of being handled in the middle of painting. The queue takes
                // ownership of the event.
                QCoreApplication::postEvent(QApplication::activeWindow(),
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            }
        }
        // False lets the label go on to paint itself.
        return false;
    }

private:
    QLabel* m_panel;
    int m_from;
};

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, so a missing export shows up as a failed
    // comparison of its content.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives each test a scripted server, an open connection and an owner, and builds the frame only
// when open() is called, so a test can still change options or add answers first. The messages are
// collected instead of shown. Options are copied when the fixture is constructed, before SetUp
// changes them.
struct FrameExportTest : ::testing::Test {
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    Connection conn;
    ExportOwner owner;
    std::unique_ptr<TfraData> frame;
    QStringList messages;
    TqvOption savedOption = qvOption;
    QString dir = qvtest::testHome() + "/frame_export/";

    void SetUp() override
    {
        QDir().mkpath(dir);
        qvOption.TempDir = qvtest::testHome() + "/work/";
        qvOption.AutoTran = false;
        qvOption.UpdateMode = false;
        qvOption.CSVDir = dir;
        qvOption.ExcelDir = dir;
        qvOption.FileDir = dir;
        conn.SetDriver(session);
        conn.Open();
        TfraData::MessageHook() = [this](const QString& text, TfraData::MessageKind) { messages << text; };
        // The three records cover the awkward values: a single quote, a full-width blank and a
        // null.
        session->fixture().pattern("select a, b from dbo.t1 x.*")
            .returns({column("a", "int"), column("b", "nvarchar(20)")}, {{1, "O'Brien"}, {2, "全角\u3000空白"}, {3, QVariant()}});
    }
    void TearDown() override
    {
        // The frame goes first, while the connection and owner it points to and the hooks it may
        // call are still there.
        frame.reset();
        TfraData::MessageHook() = nullptr;
        TfraData::TableNameHook() = nullptr;
        TfraData::CopyQuestionHook() = nullptr;
        TfrmCSVSQL::ExecHook() = nullptr;
        TfrmXlsSQL::ExecHook() = nullptr;
        ExportDialogHooks::fileDialog() = nullptr;
        ExportDialogHooks::message() = nullptr;
        qvOption = savedOption;
    }
    // May be called repeatedly in one test; the new frame then replaces the former one. The
    // owner's kind is set before the frame is made, and the connection and SQL before Prepare and
    // Open, which need them.
    void open(FrameOwnerKind kind, const QString& sql = "select a, b from dbo.t1 x")
    {
        owner.kind = kind;
        frame = std::make_unique<TfraData>(&owner);
        frame->resize(640, 300);
        frame->SetConnection(&conn);
        frame->SetSQL(sql);
        frame->Prepare();
        frame->Open();
        ASSERT_TRUE(frame->qryData->Active());
    }
};

} // namespace

TEST_F(FrameExportTest, CsvButtonWritesTheFileWithTheWindowsChoices)
{
    open(FrameOwnerKind::TableWindow);
    frame->SetTableName("dbo.t1");
    // Only b has a comment, so under comment headings a falls back to its column name.
    owner.comments = {{"b", QStringLiteral("氏名")}};
    QString proposed;
    // Runs in place of the window's modal loop: it sets the controls as a user would and then
    // presses OK. If btnOkClick refuses the input, the export sees a cancelled window.
    TfrmCSVSQL::ExecHook() = [&](TfrmCSVSQL* d) {
        proposed = d->txtSaveFile->text();
        d->cmbEncoding->setCurrentIndex(2);
        d->cmbLineBreak->setCurrentIndex(1);
        d->rdoTitleIndex->button(int(tmComment))->setChecked(true);
        d->rdoQuotation->button(2)->setChecked(true);
        d->chkRefresh->setChecked(true);
        return d->btnOkClick() ? QDialog::Accepted : QDialog::Rejected;
    };
    frame->btnCSV->click();
    EXPECT_EQ(proposed, dir + "dbo.t1.csv");
    // Line break choice 1 gives a bare line feed. Both headings are quoted, but of the values only
    // the one with the full-width blank is; the single quote does not call for it, and the null is
    // an empty field. No byte order mark comes first.
    EXPECT_EQ(readAll(dir + "dbo.t1.csv"),
              QByteArray("\"a\",\"氏名\"\n1,O'Brien\n2,\"全角\u3000空白\"\n3,\n"));
    EXPECT_EQ(owner.reloads, 1); // the refresh box reads the data again first
    // Once from open() and once from the refresh, so the export itself sends no further query.
    EXPECT_EQ(session->statements().count("select a, b from dbo.t1 x"), 2) << session->statements().join("\n").toStdString();
    EXPECT_EQ(messages, QStringList{"CSVを出力しました。"});
    // The choices are the next export's defaults.
    EXPECT_EQ(qvOption.CSVLineBreak, 1);
    EXPECT_EQ(qvOption.CSVQuotation, 2);
    EXPECT_EQ(qvOption.CSVTitle, tmComment);
    EXPECT_TRUE(qvOption.CSVRefresh);
    EXPECT_EQ(qvOption.Encoding, 2);
    EXPECT_EQ(qvOption.CSVDir, dir);

    // Cancel writes nothing.
    TfrmCSVSQL::ExecHook() = [](TfrmCSVSQL*) { return int(QDialog::Rejected); };
    messages.clear();
    frame->btnCSVClick();
    // The looked-for name is dbo.t1 with 01 added, the form a free name takes now that dbo.t1.csv
    // exists.
    EXPECT_FALSE(QFile::exists(dir + "dbo.t101.csv"));
    EXPECT_TRUE(messages.isEmpty());
}

// A read again that the server refuses ends the export with the server's message: no file, no
// success.
TEST_F(FrameExportTest, AReadAgainTheServerRefusesWritesNothing)
{
    // The first read uses up this answer and lets the frame open; the refresh then meets the
    // failure defined next for the same text.
    session->fixture().exact("select a from dbo.gone").once().returns({column("a", "int")}, {{1}});
    session->fixture().exact("select a from dbo.gone").fails("Invalid object name 'dbo.gone'.", "42S02", 208);
    open(FrameOwnerKind::Other, "select a from dbo.gone");
    TfrmCSVSQL::ExecHook() = [&](TfrmCSVSQL* d) {
        d->txtSaveFile->setText(dir + "gone.csv");
        d->chkRefresh->setChecked(true);
        return d->btnOkClick() ? QDialog::Accepted : QDialog::Rejected;
    };
    frame->btnCSV->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Invalid object name 'dbo.gone'.")) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(dir + "gone.csv"));
    // The failed read may leave the data set closed, and the button has to follow its state
    // whichever it is.
    EXPECT_TRUE(frame->btnCSV->isEnabled() == frame->qryData->Active());
}

TEST_F(FrameExportTest, CsvWriteFailureShowsTheSaveMessage)
{
    open(FrameOwnerKind::Other);
    QDir().mkpath(dir + "taken.csv"); // a folder in the file's place
    TfrmCSVSQL::ExecHook() = [&](TfrmCSVSQL* d) {
        d->txtSaveFile->setText(dir + "taken.csv");
        // Accepts the window directly instead of through btnOkClick, so the path goes to the
        // writer as it is and the failure arises there.
        d->accept();
        return int(QDialog::Accepted);
    };
    frame->btnCSVClick();
    ASSERT_EQ(messages.size(), 1);
    // The message names the file without its folder.
    EXPECT_TRUE(messages[0].startsWith("taken.csv の保存に失敗しました。")) << messages[0].toStdString();
}

TEST_F(FrameExportTest, ExcelButtonFillsTheWorkbookFromTheStartCell)
{
    open(FrameOwnerKind::SQLWindow);
    qvOption.ExcelTitle = tmComment; // not offered on the SQL window: the names are used
    TfrmXlsSQL::ExecHook() = [&](TfrmXlsSQL* d) {
        EXPECT_FALSE(d->rdoExcelTitle->button(int(tmComment))->isEnabled());
        EXPECT_TRUE(d->rdoExcelTitle->button(int(tmColumnName))->isChecked());
        d->txtSaveFile->setText(dir + "result.xlsx");
        // Index 2 is the third column, C, and the row box counts from 1, so the headings land in
        // C5 and D5 and the three records in rows 6 to 8. The options keep both counted from 0,
        // which is why row 5 is stored as ExcelTop 4 and column C as ExcelLeft 2.
        d->cmbColumn->setCurrentIndex(2);
        d->txtRow->setValueInt(5);
        return d->btnOkClick() ? QDialog::Accepted : QDialog::Rejected;
    };
    frame->btnExcel->click();
    EXPECT_EQ(messages, QStringList{"ファイルに出力しました。"});
    const xlsx::SheetContent s = xlsx::ReadWorkbook(dir + "result.xlsx").at(0);
    EXPECT_EQ(s.value("C5"), "a");
    EXPECT_EQ(s.value("D5"), "b");
    EXPECT_EQ(s.value("C6"), "1");
    EXPECT_EQ(s.value("D6"), "O'Brien");
    EXPECT_EQ(s.value("C8"), "3");
    EXPECT_EQ(s.value("D8"), "");
    EXPECT_EQ(qvOption.ExcelTop, 4);
    EXPECT_EQ(qvOption.ExcelLeft, 2);
    EXPECT_EQ(qvOption.ExcelDir, dir);
}

TEST_F(FrameExportTest, ExcelWithTheSaveDialogAloneAddsTheExtension)
{
    open(FrameOwnerKind::Other);
    qvOption.ExcelDialog = true;
    // Mode 1 turns the table on its side: each record fills a column. Without headings, A1 and B1
    // hold a of the first two records, and A2 holds b of the first.
    qvOption.ExcelMode = 1;
    qvOption.ExcelTitle = tmNone;
    ExportDialogHooks::fileDialog() = [&](const QString&, const QString& proposed, const QString& filter) {
        // This frame was given no table name, so the proposal is the folder and the bare
        // extension.
        EXPECT_EQ(proposed, dir + ".xlsx");
        EXPECT_EQ(filter, "Excelファイル(*.xlsx)|*.xlsx|すべてのファイル(*.*)|*.*");
        return dir + "across";
    };
    frame->btnExcelClick();
    const xlsx::SheetContent s = xlsx::ReadWorkbook(dir + "across.xlsx").at(0);
    EXPECT_EQ(s.value("A1"), "1");
    EXPECT_EQ(s.value("B1"), "2");
    EXPECT_EQ(s.value("A2"), "O'Brien");
}

TEST_F(FrameExportTest, InsertButtonWritesQuotedStatements)
{
    open(FrameOwnerKind::SQLWindow);
    qvOption.Encoding = 2;
    QString proposed;
    ExportDialogHooks::fileDialog() = [&](const QString&, const QString& p, const QString&) {
        proposed = p;
        return dir + "out.sql";
    };
    frame->btnInsert->click();
    EXPECT_EQ(proposed, dir + "insert.sql");
    const QString text = QString::fromUtf8(readAll(dir + "out.sql"));
    // The table comes from the query's text, with its alias x left out.
    EXPECT_TRUE(text.contains("INSERT INTO [dbo].[t1] ([a], [b]) VALUES (1, N'O''Brien')\r\ngo\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("VALUES (3, NULL)\r\ngo\r\n")) << text.toStdString();
    EXPECT_EQ(messages, QStringList{"ファイルに出力しました。"});
}

// A table or view window's frame names the table it was given by its schema and name, each
// quoted whole: a dot, a "]", a "'" or a blank inside either is part of it, never a separator.
TEST_F(FrameExportTest, InsertOfATableOrViewWindowNamesItsOwnSchemaAndTable)
{
    qvOption.Encoding = 2;
    const struct {
        FrameOwnerKind kind;
        const char* schema;
        const char* name;
        const char* quoted;
    } cases[] = {
        {FrameOwnerKind::TableWindow, "dbo", " orders", "[dbo].[ orders]"},
        {FrameOwnerKind::TableWindow, "dbo", "d.ot", "[dbo].[d.ot]"},
        {FrameOwnerKind::TableWindow, "d.s", "ot", "[d.s].[ot]"},
        {FrameOwnerKind::TableWindow, " s", "t", "[ s].[t]"},
        {FrameOwnerKind::TableWindow, "dbo", "o]r", "[dbo].[o]]r]"},
        {FrameOwnerKind::TableWindow, "dbo", "o'r", "[dbo].[o'r]"},
        {FrameOwnerKind::TableWindow, "dbo", "q\"d", "[dbo].[q\"d]"},
        {FrameOwnerKind::TableWindow, "dbo", "%1", "[dbo].[%1]"},
        {FrameOwnerKind::TableWindow, "dbo", "注文", "[dbo].[注文]"},
        {FrameOwnerKind::TableWindow, "dbo", "ORDERS", "[dbo].[ORDERS]"},
        {FrameOwnerKind::TableWindow, "dbo", "Orders", "[dbo].[Orders]"},
        {FrameOwnerKind::ViewWindow, "dbo", "v.w", "[dbo].[v.w]"},
        {FrameOwnerKind::ViewWindow, "v]'%1", "ビュー", "[v]]'%1].[ビュー]"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.kind);
        frame->SetTable(QString::fromUtf8(c.schema), QString::fromUtf8(c.name));
        // The joined name cannot be taken apart again: d.s with ot and d with s.ot both read
        // d.s.ot. That is why the script has to use the two parts given to SetTable and not this
        // text.
        EXPECT_EQ(frame->TableName(), QString::fromUtf8(c.schema) + "." + QString::fromUtf8(c.name)); // the files' name
        // Each case writes a file of its own, so a case that writes nothing cannot pass on the
        // content of the one before.
        const QString path = dir + QString("named%1.sql").arg(++n);
        // The lambda refers to this round's path, which is enough because it runs inside the click
        // below; the next round sets a new one before clicking again.
        ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) { return path; };
        frame->btnInsert->click();
        QString text = QString::fromUtf8(readAll(path));
        // A byte order mark left after decoding would stand before INSERT and fail the check of
        // the first line.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        const QStringList lines = text.split("\r\n");
        // Three records of two lines make six, and the line break after the last go leaves an
        // empty seventh piece.
        ASSERT_EQ(lines.size(), 7) << lines.join("\n").toStdString();
        for (int i = 0; i < 6; i += 2) {
            EXPECT_TRUE(lines[i].startsWith("INSERT INTO " + QString::fromUtf8(c.quoted) + " ([a], [b]) VALUES ("))
                << lines[i].toStdString();
            EXPECT_EQ(lines[i + 1], "go");
        }
    }
}

TEST_F(FrameExportTest, InsertAsksForTheTableOfAJoinAndCancelWritesNothing)
{
    session->fixture().pattern("select t1.a, t2.b from t1 join t2.*")
        .returns({column("a", "int"), column("b", "nvarchar(20)")}, {{1, "x"}});
    open(FrameOwnerKind::SQLWindow, "select t1.a, t2.b from t1 join t2 on t1.a = t2.a");
    int asked = 0;
    // False stands for cancel. The name is asked for before the file, so the dialog count must
    // stay 0.
    TfraData::TableNameHook() = [&](QString&) {
        ++asked;
        return false;
    };
    int dialogs = 0;
    ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) {
        ++dialogs;
        return dir + "join.sql";
    };
    frame->btnInsertClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(QFile::exists(dir + "join.sql"));

    // The answer travels back through the reference. It is typed without brackets, and the script
    // adds them because of the blank.
    TfraData::TableNameHook() = [](QString& name) {
        name = "my table";
        return true;
    };
    frame->btnInsertClick();
    EXPECT_TRUE(QString::fromUtf8(readAll(dir + "join.sql")).contains("INSERT INTO [my table] ([a], [b]) VALUES (1, N'x')\r\ngo"));
}

TEST_F(FrameExportTest, CopyButtonWithTheQuestion)
{
    open(FrameOwnerKind::Other);
    qvOption.PasteDialog = true;
    qvOption.PasteTitle = tmNone;
    qvOption.PasteColumn = 0;
    // Starts true so that the later check proves the hook ran and was handed false, the preset
    // that follows from PasteTitle being tmNone.
    bool headingOffered = true;
    TfraData::CopyQuestionHook() = [&](const QString& text, bool& heading, bool& comma) {
        EXPECT_EQ(text, "結果をクリップボードにコピーしますか？");
        headingOffered = heading;
        heading = true;
        comma = true;
        return int(IDYES);
    };
    frame->btnCopy->click();
    EXPECT_FALSE(headingOffered);
    // Clipboard text is joined without quoting, even around the full-width blank, and the null
    // leaves an empty field after its comma.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a,b\r\n1,O'Brien\r\n2,全角\u3000空白\r\n3,\r\n"));
    EXPECT_EQ(qvOption.PasteColumn, 1);
    EXPECT_EQ(qvOption.PasteTitle, tmNone); // the heading choice is not kept
    EXPECT_EQ(messages, QStringList{"クリップボードに出力しました。"});

    // A known text is put there first, so a copy made in spite of the No would be noticed.
    QApplication::clipboard()->setText("before");
    TfraData::CopyQuestionHook() = [](const QString&, bool&, bool&) { return int(IDNO); };
    frame->btnCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(FrameExportTest, EscInTheMainWindowStopsTheExportsAfterTheRecordsSoFar)
{
    std::vector<QVariantList> rows;
    for (int i = 1; i <= 5000; ++i)
        rows.push_back(QVariantList{i, QStringLiteral("r%1").arg(i)});
    session->fixture().pattern("select n, s from big.*").returns({column("n", "int"), column("s", "varchar(10)")}, rows);
    TfrmMain main;
    main.show();
    // The count appears in this window's panel and the posted Esc goes to the active window, so
    // both must be the same one before an export starts.
    QApplication::setActiveWindow(&main);
    ASSERT_EQ(QApplication::activeWindow(), &main);
    open(FrameOwnerKind::Other, "select n, s from big");
    QLabel* panel = main.stsMain()->panel(2);

    {
        // Each block has its own watcher, which starts with sent false and so presses Esc once per
        // export.
        EscAtProgress esc(panel, 1000);
        TfrmCSVSQL::ExecHook() = [&](TfrmCSVSQL* d) {
            d->txtSaveFile->setText(dir + "big.csv");
            d->rdoTitleIndex->button(int(tmColumnName))->setChecked(true);
            return d->btnOkClick() ? QDialog::Accepted : QDialog::Rejected;
        };
        frame->btnCSV->click();
        ASSERT_TRUE(esc.sent);
        EXPECT_TRUE(esc.seen.contains("1024 / 5000 [ESC]キーを押すと処理を中断します。")) << esc.seen.join('|').toStdString();
    }
    // The record whose progress was on show when Esc came is still written; the file is whole.
    const QList<QByteArray> lines = readAll(dir + "big.csv").split('\n');
    // One heading, 1025 records and the empty piece after the last line break. The split is at the
    // line feed only, so each full line keeps its carriage return. With the heading at index 0,
    // record n stands at index n.
    ASSERT_EQ(lines.size(), 1 + 1025 + 1);
    EXPECT_EQ(lines[1025], "\"1025\",\"r1025\"\r");
    EXPECT_EQ(lines.last(), "");
    EXPECT_FALSE(EscapeWatch::active()); // the idle message ended the watch

    {
        EscAtProgress esc(panel, 1000);
        qvOption.ExcelDialog = true;
        ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) { return dir + "big.xlsx"; };
        frame->btnExcel->click();
        ASSERT_TRUE(esc.sent);
    }
    const xlsx::SheetContent s = xlsx::ReadWorkbook(dir + "big.xlsx").at(0);
    // The heading takes row 1, so record n is in row n + 1: 1025 is the last one written and row
    // 1027 is empty, the same stopping point as in the CSV file.
    EXPECT_EQ(s.value(1026, 1), "1025");
    EXPECT_EQ(s.value(1027, 1), "");
    // A stopped export still closes with the usual message, since its file is complete up to the
    // record reached.
    EXPECT_EQ(messages, (QStringList{"CSVを出力しました。", "ファイルに出力しました。"}));
}

// The grid gives up the focus while the INSERT script is written: to the main window's top tool
// bar, or on the test-data generator to its database box.
TEST_F(FrameExportTest, InsertMovesTheFocusOffTheGrid)
{
    TfrmMain main;
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_EQ(QApplication::activeWindow(), &main);
    // Declared after main so that it is destroyed first and leaves its parent; otherwise main
    // would try to delete a child that lies on the stack.
    QLineEdit databaseBox(&main);
    databaseBox.show();
    for (const bool generator : {false, true}) {
        open(generator ? FrameOwnerKind::DataGenerator : FrameOwnerKind::Other);
        // Null leaves the choice to the frame, which then uses the main window's tool bar.
        owner.insertFocus = generator ? &databaseBox : nullptr;
        TfraData::TableNameHook() = [](QString& name) {
            name = "t1";
            return true;
        };
        // The frame has to sit inside the main window for the focus to pass between them. Qt hides
        // a widget when its parent changes, hence the show() that follows.
        frame->setParent(&main);
        frame->show();
        frame->grdData1->setFocus();
        // Makes sure the focus starts inside the frame; without that, the check after the click
        // could pass with no move at all.
        ASSERT_TRUE(frame->isAncestorOf(QApplication::focusWidget()));
        ExportDialogHooks::fileDialog() = [&](const QString&, const QString&, const QString&) { return dir + "focus.sql"; };
        frame->btnInsert->click();
        QWidget* expected = generator ? static_cast<QWidget*>(&databaseBox) : main.toolBar("pnlDB");
        EXPECT_EQ(QApplication::focusWidget(), expected) << generator;
        // The frame is now main's child but is owned by the fixture. It must go before main does
        // at the end of the test, or it would be deleted twice.
        frame.reset();
    }
}
