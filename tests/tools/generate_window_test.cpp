// The generator window on the scripted session: loading the catalog, the rule editor, the runs
// with their exact statements and the test run on a scratch table.
#include "admin/session_window_helper.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "controls/export/insert_export.h"
#include "editor/sqlmemo/qvmemo.h"
#include "tools/generate/data_generate_window.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>

using namespace qv;
using qv::db::column;

namespace {

struct GenerateWindow : qvtest::SessionWindowTest {
    std::function<void(TfrmDataGenerate&)> drive;
    bool shown = false;
    int answer = IDYES;
    int escapeAt = -1;
    int escapePolls = 0;

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        TfrmDataGenerate::Seed = 11;
        TfrmDataGenerate::ShowHook = [this](TfrmDataGenerate& g) {
            shown = true;
            if (drive)
                drive(g);
        };
        TfrmDataGenerate::MessageHook = [this](const QString& text, int flags, const QString&, bool*) {
            boxes << QString::number(flags) + ":" + text;
            return answer;
        };
        TfrmDataGenerate::EscapeHook = [this] { return escapeAt >= 0 && escapePolls++ >= escapeAt; };
        Connect();
        auto& f = session->fixture();
        f.pattern("use \\[(Sales|tempdb)\\]");
        f.pattern("select schema_name\\(a\\.uid\\), object_name\\(a\\.id\\).*")
            .returns({column("", "sysname"), column("", "sysname"), column("comment", "varchar(7500)"),
                      column("seed", "numeric(38,0)"), column("inc", "numeric(38,0)")},
                     {{"dbo", "Order Lines", QVariant(), QVariant(), QVariant()}});
        const std::vector<qv::db::ColumnDesc> cols = {
            column("COLUMN_NAME", "sysname"),    column("DATA_TYPE", "nvarchar(128)"), column("CHARACTER_OCTET_LENGTH", "int"),
            column("NUMERIC_PRECISION", "int"),  column("NUMERIC_SCALE", "int"),     column("CHARACTER_MAXIMUM_LENGTH", "int"),
            column("IS_NULLABLE", "nvarchar(1)"), column("COLUMN_DEFAULT", "nvarchar(4000)"), column("comment", "varchar(7500)"),
            column("isIdentity", "int"),         column("scale", "int")};
        f.pattern("select cols\\.COLUMN_NAME.*")
            .returns(cols, {{"id", "int", QVariant(), 10, 0, QVariant(), "N", QVariant(), QVariant(), 0, 0},
                            {"code", "varchar", 10, QVariant(), QVariant(), 10, "N", QVariant(), QVariant(), 0, 0},
                            {"memo", "nvarchar", 40, QVariant(), QVariant(), 20, "Y", QVariant(), QVariant(), 0, 0},
                            {"qty", "int", QVariant(), 10, 0, QVariant(), "Y", QVariant(), QVariant(), 0, 0}});
        f.pattern("select object_name\\(a\\.constid\\).*")
            .returns({column("", "sysname"), column("xtype", "char(2)")}, {{"PK_Order", "PK"}});
        f.pattern("select b\\.name from sys\\.index_columns.*").returns({column("name", "sysname")}, {{"id"}});
        f.pattern("select d\\.name .*").returns({column("name", "sysname")}, {});
        f.pattern("use \\[Sales\\]\\s+SELECT 'X'").returns({column("", "varchar(1)")}, {{"X"}});
        f.pattern("use \\[Sales\\]\\s+SELECT nonsense").fails("Invalid column name 'nonsense'.");
        QFile::remove(TfrmDataGenerate(conn, "Sales", "dbo", "Order Lines").SettingsFile());
    }
    void TearDown() override
    {
        TfrmDataGenerate::ShowHook = nullptr;
        TfrmDataGenerate::MessageHook = nullptr;
        TfrmDataGenerate::EscapeHook = nullptr;
        TfrmDataGenerate::Seed = 0;
        SessionWindowTest::TearDown();
    }
    void Open() { TfrmDataGenerate::ShowWindow(conn, "Sales", "dbo", "Order Lines"); }

    static void Choose(TfrmDataGenerate& g, int row, const QString& kind)
    {
        g.lstColumn->setCurrentItem(g.lstColumn->topLevelItem(row));
        const int k = g.cmbSetType->findText(kind);
        ASSERT_GE(k, 0) << kind.toStdString();
        g.cmbSetType->setCurrentIndex(k);
        g.cmbSetTypeSelect();
    }
    // id: sequence from 1; code: the fixed value 'X'; memo: the list "a"; qty: no rule.
    static void PlainRules(TfrmDataGenerate& g)
    {
        Choose(g, 1, "固定値");
        g.txtVariable->Lines().Assign(QStringList{"'X'"});
        Choose(g, 2, "選択値");
        g.grdIn->setItem(0, 0, new QTableWidgetItem("a"));
        g.ApplyRule();
        Choose(g, 3, "未指定");
    }
    QStringList Log(TfrmDataGenerate& g) const { return g.txtLog->Lines().ToStringList(); }
    std::vector<qv::db::RecordedStatement> Sent(qsizetype from, const QString& prefix) const
    {
        std::vector<qv::db::RecordedStatement> out;
        const auto& all = session->recorded();
        for (size_t i = static_cast<size_t>(from); i < all.size(); ++i)
            if (all[i].sql.startsWith(prefix))
                out.push_back(all[i]);
        return out;
    }
};

TEST_F(GenerateWindow, LoadsColumnsKeysAndAutomaticRules)
{
    drive = [this](TfrmDataGenerate& g) {
        EXPECT_EQ(g.windowTitle(), "データ生成ツール");
        EXPECT_EQ(g.txtName->text(), "Order Lines");
        EXPECT_EQ(g.FPrimary, QStringList({"id"}));
        ASSERT_EQ(g.lstColumn->topLevelItemCount(), 4);
        QStringList rows;
        for (int i = 0; i < 4; ++i) {
            QTreeWidgetItem* it = g.lstColumn->topLevelItem(i);
            rows << QStringList{it->text(0), it->text(1), it->text(2), it->text(3), it->text(4)}.join('|');
        }
        EXPECT_EQ(rows, QStringList({"id|int|Y|連番|1～(1)", "code|varchar(10)|Y|乱数値(文字)|英字のみ",
                                     "memo|nvarchar(20)||乱数値(文字)|英字のみ", "qty|int||未指定|"}));
        // The key column offers no random kinds and no "未指定".
        g.lstColumn->setCurrentItem(g.lstColumn->topLevelItem(0));
        QStringList kinds;
        for (int i = 0; i < g.cmbSetType->count(); ++i)
            kinds << g.cmbSetType->itemText(i);
        EXPECT_EQ(kinds, QStringList({"連番", "固定値", "リンクテーブル値"}));
        // A fixed value with a NULL ratio shows it in the parameter text.
        Choose(g, 2, "固定値");
        g.txtVariable->Lines().Assign(QStringList{"'X'"});
        g.txtNull->setValue(25);
        EXPECT_EQ(g.lstColumn->topLevelItem(2)->text(4), "'X' NULL25%");
        g.txtCount->setText("-5");
        emit g.txtCount->textEdited("-5");
        EXPECT_EQ(g.txtCount->text(), "5");
        g.resize(936, 662);
        SavePng(&g, "generate_window");
    };
    const qsizetype mark = Mark();
    Open();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The column query names the object bracketed, so a blank or a dot in a name cannot split it.
    const auto columns = Sent(mark, "select cols.COLUMN_NAME");
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].values, QVariantList({"[dbo].[Order Lines]"}));
}

// On SQL Server 2000 (version 8) the catalog reads are those of its own catalog: user_name()
// for the owner, sysindexes for the unique indexes; nothing asks for schema_name() or the
// sys.indexes view that version lacks.
TEST_F(GenerateWindow, Version8ReadsTheVersion8Catalog)
{
    conn->session()->DBVer = 8;
    auto& f = session->fixture();
    f.pattern("select user_name\\(a\\.uid\\), object_name\\(a\\.id\\).*")
        .returns({column("", "sysname"), column("", "sysname"), column("comment", "varchar(7500)"),
                  column("seed", "numeric(38,0)"), column("inc", "numeric(38,0)")},
                 {{"dbo", "Order Lines", QVariant(), QVariant(), QVariant()}});
    f.pattern("select col\\.name      as COLUMN_NAME .*")
        .returns({column("COLUMN_NAME", "sysname"), column("DATA_TYPE", "sysname"), column("CHARACTER_OCTET_LENGTH", "int"),
                  column("NUMERIC_PRECISION", "tinyint"), column("NUMERIC_SCALE", "tinyint"),
                  column("CHARACTER_MAXIMUM_LENGTH", "int"), column("IS_NULLABLE", "nvarchar(1)"),
                  column("COLUMN_DEFAULT", "nvarchar(4000)"), column("comment", "varchar(7500)"), column("isIdentity", "int")},
                 {{"id", "int", 4, 10, 0, 10, "N", QVariant(), QVariant(), 0},
                  {"code", "varchar", 10, QVariant(), QVariant(), 10, "N", QVariant(), QVariant(), 0}});
    f.pattern("select b\\.name from sysindexes a, syscolumns b, sysindexkeys c.*").returns({column("name", "sysname")}, {{"id"}});
    QStringList columns;
    drive = [&](TfrmDataGenerate& g) {
        for (int i = 0; i < g.lstColumn->topLevelItemCount(); ++i)
            columns << g.lstColumn->topLevelItem(i)->text(0);
    };
    const qsizetype mark = Mark();
    Open();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(columns, QStringList({"id", "code"}));
    QStringList sent;
    for (size_t i = static_cast<size_t>(mark); i < session->recorded().size(); ++i)
        sent << session->recorded()[i].sql;
    for (const QString& sql : sent) {
        EXPECT_FALSE(sql.contains("schema_name(")) << sql.toStdString();
        EXPECT_FALSE(sql.contains("sys.")) << sql.toStdString();
    }
    EXPECT_TRUE(sent.join('\n').contains("user_name(b.uid)")) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.join('\n').contains("select d.name from sysindexes a inner join sysindexkeys c"))
        << sent.join('\n').toStdString();
}

TEST_F(GenerateWindow, NormalRunSendsBatchesWithCommitsAndLogsProgress)
{
    session->fixture().pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*").affects(1);
    qvOption.DataGenCommit = 2;
    qsizetype mark = 0;
    QStringList log;
    QString settings;
    drive = [&](TfrmDataGenerate& g) {
        PlainRules(g);
        g.txtCount->setText("3");
        mark = Mark();
        g.btnExec->trigger();
        log = Log(g);
        settings = g.SettingsFile();
    };
    Open();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(boxes.value(0), QString::number(MB_YESNO | MB_ICONQUESTION) + ":データを生成します。よろしいですか？");
    const auto inserts = Sent(mark, "insert");
    ASSERT_EQ(inserts.size(), 3u);
    for (size_t i = 0; i < inserts.size(); ++i) {
        EXPECT_EQ(inserts[i].sql, "insert into [dbo].[Order Lines]([id], [code], [memo], [qty]) values (?, 'X', ?, default)");
        EXPECT_EQ(inserts[i].values, QVariantList({QString::number(i + 1), "a"}));
    }
    ASSERT_EQ(log.size(), 6);
    EXPECT_EQ(log[0], "SQL 文の生成中...");
    EXPECT_EQ(log[1], "データ生成開始");
    EXPECT_TRUE(log[2].startsWith("2 件のデータを確定 (実行時間：")) << log[2].toStdString();
    EXPECT_TRUE(log[3].startsWith("3 件のデータを確定 (実行時間：")) << log[3].toStdString();
    EXPECT_EQ(log.mid(4), QStringList({"", "データ作成処理が終了しました。"}));
    EXPECT_GE(session->events().count("Commit"), 2);
    EXPECT_TRUE(QFile::exists(settings));
}

TEST_F(GenerateWindow, EscRollsBackAfterTheCommittedBatch)
{
    session->fixture().pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*").affects(1);
    qvOption.DataGenCommit = 2;
    escapeAt = 3;
    qsizetype mark = 0;
    QStringList log;
    drive = [&](TfrmDataGenerate& g) {
        PlainRules(g);
        g.txtCount->setText("10");
        mark = Mark();
        g.btnExec->trigger();
        log = Log(g);
    };
    Open();
    EXPECT_EQ(Sent(mark, "insert").size(), 2u);
    // The rows after the committed batch went into a new transaction, so Esc really undoes them.
    QStringList events; // the transaction calls, without the driver's auto-commit switches
    for (const QString& e : session->events())
        if (e == "Commit" || e == "StartTransaction" || e == "Rollback")
            events << e;
    const qsizetype commit = events.lastIndexOf("Commit");
    ASSERT_GE(commit, 0);
    EXPECT_EQ(events.mid(commit), QStringList({"Commit", "StartTransaction", "Rollback"}));
    ASSERT_EQ(log.size(), 7);
    EXPECT_TRUE(log[2].startsWith("2 件のデータを確定"));
    EXPECT_EQ(log.mid(3), QStringList({"", "処理を中断しました。", "", "データ作成処理が終了しました。"}));
}

TEST_F(GenerateWindow, FailingBatchAnsweredNoCommitsWhatWasWrittenOnce)
{
    auto& f = session->fixture();
    {
        qv::db::FixtureRule& r = f.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*");
        r.params = QVariantList{"2", "a"};
        r.fails("Violation of PRIMARY KEY constraint");
    }
    f.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*").affects(1);
    qvOption.DataGenCommit = 2;
    QStringList log;
    qsizetype mark = 0;
    drive = [&](TfrmDataGenerate& g) {
        PlainRules(g);
        g.txtCount->setText("5");
        mark = Mark();
        answer = IDYES;
        TfrmDataGenerate::MessageHook = [this](const QString& text, int flags, const QString& check, bool*) {
            boxes << QString::number(flags) + ":" + text + "|" + check;
            return text.startsWith("データ生成中") ? IDNO : IDYES;
        };
        g.btnExec->trigger();
        log = Log(g);
    };
    Open();
    EXPECT_EQ(Sent(mark, "insert").size(), 2u);
    EXPECT_TRUE(boxes.contains(QString::number(MB_YESNO | MB_ICONWARNING) +
                               ":データ生成中にエラーが発生しました。\r\n処理を継続しますか？|以降のエラーを無視する"));
    QStringList progress = log.filter("件のデータを確定");
    ASSERT_EQ(progress.size(), 1);
    EXPECT_TRUE(progress[0].startsWith("1 件"));
    EXPECT_EQ(log.last(), "データ作成処理が終了しました。");
}

namespace {
const QString TriggerEnded = "The transaction ended in the trigger. The batch has been aborted.";
// The error box's flags: いいえ is the default only where the transaction ended.
const int AskFlags = MB_YESNO | MB_ICONWARNING;
const int EndedAskFlags = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
} // namespace

// A trigger rolls back the run's transaction at row 4 (commit every 2 rows): row 3 was written
// after the last commit, so the log counts only the 2 rows the server confirmed by a commit and
// says row 3's outcome is not known; the question says the transaction ended, asks even when the
// ignore box was ticked at an earlier refusal, and only はい sends more, in a new transaction.
TEST_F(GenerateWindow, ATransactionEndedByTheServerCountsOnlyCommittedRows)
{
    struct Case {
        const char* name;
        bool refuseTwoTicked; // row 2 refused first, the ignore box ticked in its box
        int answer;           // to the question after row 4
        int inserts;
        QStringList progress; // the committed counts the progress lines give
        QString lost;         // the line for the rows of the ended transaction
    };
    const QString oneLost = "1 件のデータは、確定されたか取り消されたかが分かりません。変更した内容を読み直して確かめてください。";
    const QList<Case> cases = {
        {"いいえ stops", false, IDNO, 4, {"2", "2"}, oneLost},
        {"はい goes on in a new transaction", false, IDYES, 7, {"2", "4", "5"}, oneLost},
        {"a ticked ignore box does not answer it", true, IDNO, 4, {"1", "1"}, oneLost},
    };
    auto& g2 = session->fixture();
    const auto catalogRules = static_cast<std::ptrdiff_t>(g2.rules.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g2.rules.erase(g2.rules.begin() + catalogRules, g2.rules.end()); // the last case's inserts
        QFile::remove(TfrmDataGenerate(conn, "Sales", "dbo", "Order Lines").SettingsFile());
        if (c.refuseTwoTicked) {
            qv::db::FixtureRule& r = g2.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*");
            r.params = QVariantList{"2", "a"};
            r.fails("Violation of PRIMARY KEY constraint", "23000", 2627);
        }
        {
            qv::db::FixtureRule& r = g2.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*");
            r.params = QVariantList{"4", "a"};
            r.fails(TriggerEnded, "25000", 3609);
            r.endsTransaction = true;
        }
        g2.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*").affects(1);
        g2.exact("begin transaction"); // the driver put back in step after the server's end
        qvOption.DataGenCommit = 2;
        QStringList log, asked;
        qsizetype mark = 0;
        drive = [&](TfrmDataGenerate& g) {
            PlainRules(g);
            g.txtCount->setText("7");
            mark = Mark();
            TfrmDataGenerate::MessageHook = [&](const QString& text, int flags, const QString& check, bool* checked) -> int {
                if (!text.startsWith("データ生成中"))
                    return IDYES;
                asked << QString::number(flags) + ":" + text + "|" + check;
                if (text.contains("トランザクションを終了"))
                    return c.answer;
                *checked = true;
                return IDYES;
            };
            g.btnExec->trigger();
            log = Log(g);
        };
        Open();
        const std::string all = log.join('\n').toStdString();
        EXPECT_EQ(int(Sent(mark, "insert").size()), c.inserts) << all;
        const QString endedQuestion =
            QString::number(EndedAskFlags) +
            ":データ生成中にエラーが発生しました。\r\nサーバーがこのエラーでトランザクションを終了しました。"
            "確定していなかった 1 件のデータが確定されたか取り消されたかは分かりません。\r\n"
            "「はい」を選ぶと、残りのデータの登録を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。\r\n"
            "処理を継続しますか？|以降のエラーを無視する";
        const QString plainQuestion = QString::number(AskFlags) +
                                      ":データ生成中にエラーが発生しました。\r\n処理を継続しますか？|以降のエラーを無視する";
        EXPECT_EQ(asked, c.refuseTwoTicked ? QStringList({plainQuestion, endedQuestion}) : QStringList({endedQuestion}));
        QStringList counts;
        for (const QString& line : log.filter(" 件のデータを確定 (実行時間："))
            counts << line.section(' ', 0, 0);
        EXPECT_EQ(counts, c.progress) << all;
        EXPECT_TRUE(log.contains(c.lost)) << all;
        // The server's text says how the transaction ended.
        EXPECT_TRUE(log.contains(TriggerEnded)) << all;
        EXPECT_EQ(log.last(), "データ作成処理が終了しました。");
        // はい began the new transaction before the next row was sent.
        QStringList events;
        for (const QString& e : session->events())
            if (e == "Commit" || e == "StartTransaction" || e == "Rollback")
                events << e;
        if (c.answer == IDYES)
            EXPECT_TRUE(events.join(',').contains("StartTransaction,Commit,StartTransaction")) << events.join(',').toStdString();
    }
}

// The update run: the first key row was updated, the second one's trigger ended the transaction
// (commit every 50): nothing is said to be committed, the first row's outcome is not known.
TEST_F(GenerateWindow, AnUpdateRunWhoseTransactionTheServerEndedCommitsNothingItCannotKnow)
{
    auto& f = session->fixture();
    f.exact("SELECT [id] FROM [dbo].[Order Lines]\nWHERE qty > 0").returns({column("id", "int")}, {{1}, {2}, {3}});
    {
        qv::db::FixtureRule& r = f.pattern("UPDATE \\[dbo\\]\\.\\[Order Lines\\] SET .*WHERE \\[id\\] = '2'");
        r.fails(TriggerEnded, "25000", 3609);
        r.endsTransaction = true;
    }
    f.pattern("UPDATE \\[dbo\\]\\.\\[Order Lines\\] SET .*").affects(1);
    f.exact("begin transaction"); // the driver put back in step after the server's end
    qvOption.DataGenCommit = 50;
    QStringList log;
    qsizetype mark = 0;
    drive = [&](TfrmDataGenerate& g) {
        g.rdoUpdate->setChecked(true);
        PlainRules(g);
        g.txtWhere->Lines().Assign(QStringList{"qty > 0"});
        mark = Mark();
        TfrmDataGenerate::MessageHook = [this](const QString& text, int flags, const QString&, bool*) {
            boxes << QString::number(flags) + ":" + text;
            return text.startsWith("データ更新中") ? IDNO : IDYES;
        };
        g.btnExec->trigger();
        log = Log(g);
    };
    Open();
    const std::string all = log.join('\n').toStdString();
    EXPECT_EQ(Sent(mark, "UPDATE").size(), 2u) << all;
    EXPECT_TRUE(boxes.contains(QString::number(EndedAskFlags) +
                               ":データ更新中にエラーが発生しました。\r\nサーバーがこのエラーでトランザクションを終了しました。"
                               "確定していなかった 1 件のデータが確定されたか取り消されたかは分かりません。\r\n"
                               "「はい」を選ぶと、残りのデータの更新を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。\r\n"
                               "処理を継続しますか？"))
        << boxes.join('\n').toStdString();
    EXPECT_TRUE(log.filter("件のデータを確定").isEmpty()) << all;
    EXPECT_TRUE(log.contains("1 件のデータは、確定されたか取り消されたかが分かりません。変更した内容を読み直して確かめてください。")) << all;
    EXPECT_TRUE(log.contains("1 件のデータはエラーのため更新されませんでした。")) << all;
    EXPECT_EQ(log.last(), "データ更新処理が終了しました。");
}

namespace {
// The scripted session whose link goes at the `loseAtCommit`-th commit after it is armed.
struct LinkLosingSession : qv::db::ScriptedSession {
    int loseAtCommit = 0;
    int commits = 0;
    void commit() override
    {
        if (loseAtCommit > 0 && ++commits == loseAtCommit) {
            close();
            throw qv::EConnectionLost("[unixODBC]Communication link failure", "08S01");
        }
        ScriptedSession::commit();
    }
};

struct GenerateLinkWindow : GenerateWindow {
    std::shared_ptr<LinkLosingSession> losing = std::make_shared<LinkLosingSession>();
    void SetUp() override
    {
        session = losing;
        GenerateWindow::SetUp();
        TdmSQLServer::SetReconnectHook([](const QString&) { return true; });
    }
    void TearDown() override
    {
        TdmSQLServer::SetReconnectHook(nullptr);
        GenerateWindow::TearDown();
    }
};
} // namespace

// The shapes of a failing row in a run of 8 rows committed every 2 (ids 1 to 8): a refused row
// goes on once the ignore box is ticked; a lost link, before, in or after a COMMIT, is never a
// refused row: its question says the rows since the last confirmed commit are not known, has
// いいえ as its default, and comes whatever the ignore box says. The committed count is what a
// COMMIT the server confirmed covered, and nothing else.
TEST_F(GenerateLinkWindow, ALostLinkCountsOnlyTheRowsACommitTheServerConfirmedCovered)
{
    const QString lost = "[unixODBC]Communication link failure";
    const QString first = "データ生成中にエラーが発生しました。\r\n";
    const QString last = "\r\n処理を継続しますか？|以降のエラーを無視する";
    const QString newTransaction =
        "「はい」を選ぶと、残りのデータの登録を新しいトランザクションで行います（終了したトランザクションの変更は含まれません）。";
    const auto notKnown = [](int n) {
        return QString("このエラーの後、トランザクションは開いていません。確定していなかった %1 件のデータが確定されたか取り消されたかは分かりません。\r\n")
            .arg(n);
    };
    const QString plain = QString::number(AskFlags) + ":" + first + "処理を継続しますか？|以降のエラーを無視する";
    const QString linkQuestion = QString::number(EndedAskFlags) + ":" + first + newTransaction + last;
    struct Case {
        const char* name;
        QString refusedRow;   // a row the server refuses (ordinary), "" for none
        QString lostRow;      // the row whose statement loses the link, "" for none
        int loseAtCommit;     // the commit whose link goes, 0 for none
        int answer;           // to each question of a lost link
        QStringList questions;
        int inserts;          // statements sent
        QString lastProgress; // the committed count the last progress line gives
        QString unknownLine;  // the line for the rows of the lost transaction, "" for none
    };
    const QString unknown1 = "1 件のデータは、確定されたか取り消されたかが分かりません。変更した内容を読み直して確かめてください。";
    const QString unknown2 = "2 件のデータは、確定されたか取り消されたかが分かりません。変更した内容を読み直して確かめてください。";
    const QList<Case> cases = {
        {"a refused row goes on once ignored", "2", "", 0, IDYES, {plain}, 8, "6", ""},
        {"lost before a COMMIT, いいえ by default", "", "4", 0, IDNO,
         {QString::number(EndedAskFlags) + ":" + first + notKnown(1) + newTransaction + last}, 4, "2", unknown1},
        {"lost in a COMMIT", "", "", 2, IDNO, {QString::number(EndedAskFlags) + ":" + first + newTransaction + last}, 4, "2",
         unknown2},
        {"lost after a COMMIT, はい to each", "", "6", 0, IDYES,
         {QString::number(EndedAskFlags) + ":" + first + notKnown(1) + newTransaction + last, linkQuestion}, 7, "5", unknown1},
    };
    auto& fx = session->fixture();
    const auto catalogRules = static_cast<std::ptrdiff_t>(fx.rules.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx.rules.erase(fx.rules.begin() + catalogRules, fx.rules.end()); // the last case's inserts
        QFile::remove(TfrmDataGenerate(conn, "Sales", "dbo", "Order Lines").SettingsFile());
        if (!conn->session()->dmSQLServer->Connection->Connected())
            conn->session()->dmSQLServer->Connection->Open();
        if (!c.refusedRow.isEmpty()) {
            qv::db::FixtureRule& r = fx.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*");
            r.params = QVariantList{c.refusedRow, "a"};
            r.fails("Violation of PRIMARY KEY constraint", "23000", 2627);
            qv::db::FixtureRule& again = fx.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*");
            again.params = QVariantList{"5", "a"};
            again.fails("Violation of PRIMARY KEY constraint", "23000", 2627);
        }
        if (!c.lostRow.isEmpty()) {
            qv::db::FixtureRule& r = fx.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*");
            r.params = QVariantList{c.lostRow, "a"};
            r.fails(lost, "08S01", 0);
        }
        fx.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*").affects(1);
        qvOption.DataGenCommit = 2;
        QStringList log, asked;
        qsizetype mark = 0;
        drive = [&](TfrmDataGenerate& g) {
            PlainRules(g);
            g.txtCount->setText("8");
            mark = Mark();
            losing->commits = 0;
            losing->loseAtCommit = c.loseAtCommit;
            TfrmDataGenerate::MessageHook = [&](const QString& text, int flags, const QString& check, bool* checked) -> int {
                if (!text.startsWith("データ生成中"))
                    return IDYES;
                asked << QString::number(flags) + ":" + text + "|" + check;
                if (flags & MB_DEFBUTTON2)
                    return c.answer;
                *checked = true;
                return IDYES;
            };
            g.btnExec->trigger();
            log = Log(g);
            losing->loseAtCommit = 0;
        };
        Open();
        const std::string all = log.join('\n').toStdString();
        EXPECT_EQ(asked, c.questions) << all;
        EXPECT_EQ(int(Sent(mark, "insert").size()), c.inserts) << all;
        const QStringList progress = log.filter(" 件のデータを確定 (実行時間：");
        ASSERT_FALSE(progress.isEmpty()) << all;
        EXPECT_EQ(progress.last().section(' ', 0, 0), c.lastProgress) << all;
        if (c.unknownLine.isEmpty())
            EXPECT_TRUE(log.filter("分かりません").isEmpty()) << all;
        else
            EXPECT_TRUE(log.contains(c.unknownLine)) << all;
        EXPECT_EQ(log.last(), "データ作成処理が終了しました。");
        errors.clear();
    }
}

TEST_F(GenerateWindow, UpdateRunWritesEachKeyRowByItsKey)
{
    auto& f = session->fixture();
    f.exact("SELECT [id] FROM [dbo].[Order Lines]\nWHERE qty > 0")
        .returns({column("id", "int")}, {{1}, {2}});
    f.pattern("UPDATE \\[dbo\\]\\.\\[Order Lines\\] SET .*").affects(1);
    qvOption.DataGenCommit = 50;
    qsizetype mark = 0;
    QStringList log;
    drive = [&](TfrmDataGenerate& g) {
        g.rdoUpdate->setChecked(true);
        PlainRules(g);
        g.txtWhere->Lines().Assign(QStringList{"qty > 0"});
        mark = Mark();
        g.btnExec->trigger();
        log = Log(g);
    };
    Open();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(boxes.value(0), QString::number(MB_YESNO | MB_ICONQUESTION) + ":データを更新します。よろしいですか？");
    const auto updates = Sent(mark, "UPDATE");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].sql, "UPDATE [dbo].[Order Lines] SET [code] = 'X', [memo] = ?\r\nWHERE [id] = '1'");
    EXPECT_EQ(updates[1].sql, "UPDATE [dbo].[Order Lines] SET [code] = 'X', [memo] = ?\r\nWHERE [id] = '2'");
    EXPECT_EQ(updates[0].values, QVariantList({"a"}));
    EXPECT_EQ(log.filter("件のデータを確定").size(), 1);
    EXPECT_EQ(log.last(), "データ更新処理が終了しました。");
}

TEST_F(GenerateWindow, InputCheckStopsBeforeTheQuestion)
{
    drive = [&](TfrmDataGenerate& g) {
        PlainRules(g);
        g.txtCount->setText("0");
        g.btnExec->trigger();
        Choose(g, 1, "固定値");
        g.txtVariable->Lines().Assign(QStringList{"nonsense"});
        g.txtCount->setText("1");
        g.btnTest->trigger();
        EXPECT_EQ(g.lstColumn->currentItem(), g.lstColumn->topLevelItem(1));
    };
    Open();
    const QString warn = QString::number(MB_OK | MB_ICONWARNING) + ":";
    // The refused value's note carries the server's reason.
    ASSERT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
    EXPECT_EQ(boxes[0], warn + "作成件数を入力して下さい。");
    EXPECT_TRUE(boxes[1].startsWith(warn + "固定値として設定された値が無効です。\r\n\r\n")) << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].endsWith("Invalid column name 'nonsense'.")) << boxes[1].toStdString();
}

TEST_F(GenerateWindow, TestRunFillsAScratchCopyShowsItAndDropsIt)
{
    auto& f = session->fixture();
    const QString scratch = "\\[dbo\\]\\.\\[datagen_Order Lines\\d{10}\\]";
    f.pattern("use \\[Sales\\]\\s+select \\* into " + scratch + " from \\[dbo\\]\\.\\[Order Lines\\]").affects(0);
    f.pattern("use \\[Sales\\]\\s+truncate table " + scratch);
    f.pattern("insert into " + scratch + "\\(.*").affects(1);
    f.pattern("use \\[Sales\\]\\s+select \\* from " + scratch + ".*")
        .returns({column("id", "int"), column("code", "varchar(10)")}, {{1, "X"}, {2, "X"}});
    f.pattern("use \\[Sales\\]\\s+drop table " + scratch);
    qsizetype mark = 0;
    drive = [&](TfrmDataGenerate& g) {
        PlainRules(g);
        g.txtCount->setText("1000");
        mark = Mark();
        g.btnTest->trigger();
        EXPECT_EQ(g.pagMain->currentWidget(), g.tabResult);
        EXPECT_TRUE(g.fraData->isVisibleTo(&g));
        EXPECT_EQ(g.fraData->qryData->RecordCount(), 2);
        g.resize(936, 662);
        SavePng(&g, "generate_test_run");
    };
    Open();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(boxes.value(0).endsWith("データ生成のテストを行い、生成されるデータを表示します。\r\n"
                                        "(実際にテーブルにはデータは生成されません。)よろしいですか？"));
    const auto inserts = Sent(mark, "insert");
    ASSERT_EQ(inserts.size(), 100u);
    EXPECT_TRUE(QRegularExpression("^insert into " + scratch + "\\(\\[id\\], \\[code\\], \\[memo\\], \\[qty\\]\\) values \\(\\?, 'X', \\?, default\\)$")
                    .match(inserts[0].sql)
                    .hasMatch())
        << inserts[0].sql.toStdString();
    EXPECT_TRUE(Sent(mark, "insert into [dbo].[Order Lines]").empty()); // the real table is never written
    const QStringList sent = From(mark);
    EXPECT_TRUE(QRegularExpression("^use \\[Sales\\]\\s+drop table " + scratch + "$").match(sent.last()).hasMatch())
        << sent.last().toStdString();
}

} // namespace

// A settings file that cannot be read is named to the user, and the automatic rules apply.
TEST_F(GenerateWindow, UnreadableSettingsFileIsReportedAndTheDefaultsApply)
{
    const QString file = TfrmDataGenerate(conn, "Sales", "dbo", "Order Lines").SettingsFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no settings document");
    f.close();
    QStringList rules;
    drive = [&](TfrmDataGenerate& g) {
        for (int i = 0; i < g.lstColumn->topLevelItemCount(); ++i)
            rules << g.lstColumn->topLevelItem(i)->text(3);
    };
    Open();
    QFile::remove(file);
    ASSERT_EQ(boxes.size(), 2) << boxes.join("\n").toStdString();
    EXPECT_EQ(boxes[0], QString::number(MB_YESNO | MB_ICONQUESTION) + ":前回の設定値を読み込みますか？");
    EXPECT_EQ(boxes[1], QString::number(MB_OK | MB_ICONWARNING) + ":指定されたファイルの形式を認識できません。\r\n" + file);
    EXPECT_EQ(rules, QStringList({"連番", "乱数値(文字)", "乱数値(文字)", "未指定"}));
}

// The parent table (親テーブル) and the link table (リンクテーブル値) are read by the names in
// their boxes, each part bracketed as it stands: a blank at a name's start stays, so " Orders"
// is never read from its namesake "Orders"; a dot, a bracket, quotes, "%1", Japanese and a
// case-only twin reach the server as themselves. The parent run reads its rows from there too.
TEST_F(GenerateWindow, ParentAndLinkTablesAreReadByTheirNamesAsTheyStand)
{
    qvOption.UseLowerName = true; // every part bracketed: the expected texts are exact
    auto& f = session->fixture();
    f.pattern("use \\[ Sales\\]");
    f.pattern("select count\\(\\*\\) from .*").returns({column("", "int")}, {{2}});
    f.pattern("use \\[Sales\\]\\s+SELECT \\* FROM .*")
        .returns({column("id", "int"), column("code", "varchar(10)")}, {{7, "p7"}});
    f.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*").affects(1);
    const QList<std::pair<QString, QString>> names = {
        {" Orders", "[ Orders]"}, {"d.ot", "[d.ot]"}, {"b]r", "[b]]r]"},   {"x'y", "[x'y]"},
        {"q\"t", "[q\"t]"},       {"%1", "[%1]"},     {"注文", "[注文]"}, {"orders", "[orders]"},
    };
    QStringList faults;
    drive = [&](TfrmDataGenerate& g) {
        g.rdoMaster->click();
        // The link boxes as their lists read them from the catalog: each name beside its namesake.
        g.cmbLinkDatabase->addItems({"Sales", " Sales"});
        g.cmbLinkOwner->addItems({"dbo", " dbo"});
        for (const auto& [name, bracketed] : names)
            g.cmbLinkTable->addItems({name, name.trimmed()});
        for (const auto& [name, bracketed] : names) {
            SCOPED_TRACE(name.toStdString());
            // The parent table: its rows are counted and its columns listed by its own name.
            qsizetype mark = Mark();
            g.cmbMasterDatabase->setEditText(" Sales");
            g.cmbMasterSchema->setEditText(" dbo");
            g.cmbMasterTable->setEditText(name);
            g.cmbMasterTableSelect();
            const QString parent = "[ Sales].[ dbo]." + bracketed;
            auto counts = Sent(mark, "select count(*)");
            ASSERT_EQ(counts.size(), 1u);
            EXPECT_EQ(counts[0].sql, "select count(*) from " + parent);
            auto columns = Sent(mark, "select cols.COLUMN_NAME");
            ASSERT_EQ(columns.size(), 1u);
            EXPECT_EQ(columns[0].values, QVariantList({parent}));
            EXPECT_EQ(Sent(mark, "use [ Sales]").size(), 1u); // the column list read in its database
            // The link table of the column "code": its columns listed by its own name.
            Choose(g, 1, "リンクテーブル値");
            mark = Mark();
            g.cmbLinkDatabase->setEditText(" Sales");
            g.cmbLinkOwner->setEditText(" dbo");
            g.cmbLinkTable->setEditText(name);
            g.cmbLinkColumn->showPopup();
            g.cmbLinkColumn->hidePopup();
            counts = Sent(mark, "select count(*)");
            ASSERT_EQ(counts.size(), 1u);
            EXPECT_EQ(counts[0].sql, "select count(*) from " + parent);
            columns = Sent(mark, "select cols.COLUMN_NAME");
            ASSERT_EQ(columns.size(), 1u);
            EXPECT_EQ(columns[0].values, QVariantList({parent}));
            // The rule keeps the names as they stand.
            g.cmbLinkColumn->setEditText("id");
            g.ApplyRule();
            EXPECT_EQ(g.lstColumn->topLevelItem(1)->text(4), " Sales. dbo." + name + ".id");
        }
        // A run of the parent mode reads the parent's rows from the parent itself.
        g.cmbMasterDatabase->setEditText("Sales");
        g.cmbMasterSchema->setEditText("dbo");
        g.cmbMasterTable->setEditText(" Orders");
        g.cmbMasterTableSelect();
        Choose(g, 1, "固定値");
        g.txtVariable->Lines().Assign(QStringList{"'X'"});
        g.ApplyRule();
        g.txtCountFrom->setText("1");
        g.txtCountTo->setText("1");
        const qsizetype mark = Mark();
        g.btnExec->trigger();
        const QStringList reads = From(mark).filter("SELECT * FROM");
        ASSERT_EQ(reads.size(), 1) << From(mark).join('\n').toStdString();
        EXPECT_TRUE(reads[0].endsWith("SELECT * FROM [Sales].[dbo].[ Orders]")) << reads[0].toStdString();
        EXPECT_EQ(From(mark).filter("insert into").size(), 1) << From(mark).join('\n').toStdString();
        faults << g.txtLog->Lines().ToStringList();
    };
    Open();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString() << faults.join('\n').toStdString();
}

// A parent whose columns id and ID differ in letter case only: the parent column list shows them
// as they are, a child column takes the parent's column of its exact name, and a rule an older
// settings file stored in upper case ("CODE") still finds its one column.
TEST_F(GenerateWindow, ParentColumnsAreTakenByTheirExactNames)
{
    qvOption.UseLowerName = true; // every part bracketed
    auto& f = session->fixture();
    const std::vector<qv::db::ColumnDesc> cols = {
        column("COLUMN_NAME", "sysname"),    column("DATA_TYPE", "nvarchar(128)"), column("CHARACTER_OCTET_LENGTH", "int"),
        column("NUMERIC_PRECISION", "int"),  column("NUMERIC_SCALE", "int"),     column("CHARACTER_MAXIMUM_LENGTH", "int"),
        column("IS_NULLABLE", "nvarchar(1)"), column("COLUMN_DEFAULT", "nvarchar(4000)"), column("comment", "varchar(7500)"),
        column("isIdentity", "int"),         column("scale", "int")};
    qv::db::FixtureRule parentColumns;
    parentColumns.kind = qv::db::FixtureRule::Kind::Pattern;
    parentColumns.text = "select cols\\.COLUMN_NAME.*";
    parentColumns.params = QVariantList{"[Sales].[dbo].[P]"};
    parentColumns.returns(cols, {{"id", "int", QVariant(), 10, 0, QVariant(), "N", QVariant(), QVariant(), 0, 0},
                                 {"ID", "int", QVariant(), 10, 0, QVariant(), "N", QVariant(), QVariant(), 0, 0},
                                 {"code", "varchar", 10, QVariant(), QVariant(), 10, "N", QVariant(), QVariant(), 0, 0}});
    f.rules.insert(f.rules.begin(), parentColumns);
    f.pattern("select count\\(\\*\\) from .*").returns({column("", "int")}, {{1}});
    f.pattern("use \\[Sales\\]\\s+SELECT \\* FROM \\[Sales\\]\\.\\[dbo\\]\\.\\[P\\]")
        .returns({column("id", "int"), column("ID", "int"), column("code", "varchar(10)")}, {{100, 1, "p"}});
    f.pattern("insert into \\[dbo\\]\\.\\[Order Lines\\].*").affects(1);
    datagen::TColParams id, code;
    id.ColumnName = "id";
    id.SetType = datagen::TSetType::stMaster;
    id.LinkColumn = "id";
    code.ColumnName = "code";
    code.SetType = datagen::TSetType::stMaster;
    code.LinkColumn = "CODE";
    const QString file = TfrmDataGenerate(conn, "Sales", "dbo", "Order Lines").SettingsFile();
    ASSERT_EQ(datagen::SaveSettings(file, {1, 0, "Sales", "dbo", "P", 1, 1, {}}, {id, code}), QString());
    QStringList items;
    QString shown;
    qsizetype mark = 0;
    drive = [&](TfrmDataGenerate& g) {
        for (int i = 0; i < g.cmbColumn->count(); ++i)
            items << g.cmbColumn->itemText(i);
        g.lstColumn->setCurrentItem(g.lstColumn->topLevelItem(1));
        g.lstColumnSelectItem();
        shown = g.cmbColumn->currentText();
        mark = Mark();
        g.btnExec->trigger();
    };
    Open();
    QFile::remove(file);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(items, QStringList({"id", "ID", "code"}));
    EXPECT_EQ(shown, "code");
    const auto inserts = Sent(mark, "insert into");
    ASSERT_EQ(inserts.size(), 1u) << From(mark).join('\n').toStdString();
    EXPECT_EQ(inserts[0].values.value(0).toString(), "100");
    EXPECT_EQ(inserts[0].values.value(1).toString(), "p");
}

// The INSERT script of the test run's rows names the window's table with each part quoted where
// it needs it, so a blank, a dot or a bracket in its name keeps it one table.
TEST_F(GenerateWindow, TheInsertScriptNamesTheTableAsOneName)
{
    qvOption.UseLowerName = false; // a plain name stays bare
    const QList<std::pair<QString, QString>> names = {
        {" Orders", "dbo.[ Orders]"}, {"d.ot", "dbo.[d.ot]"}, {"b]r", "dbo.[b]]r]"}, {"x'y", "dbo.[x'y]"},
        {"q\"t", "dbo.[q\"t]"},       {"%1", "dbo.[%1]"},     {"orders", "dbo.orders"},
    };
    for (const auto& [name, quoted] : names) {
        const TfrmDataGenerate g(conn, "Sales", "dbo", name);
        EXPECT_EQ(exporting::QuoteTableName(g.FrameInsertTable()), quoted) << name.toStdString();
    }
}
