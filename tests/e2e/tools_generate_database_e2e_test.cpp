// The test-data generator of a table in another database than the one the user works in, on the
// test server through FreeTDS: the user's SQL window is in auda; the generator opens on a table
// of a database with an awkward name (a blank at its start, a dot, a bracket, quotes, "%1",
// Japanese, auda's case twin under a case-sensitive collation). Each run writes into that
// table, in that database, as the server's log says; afterwards the session, the SQL window's
// database box and the status bar are on auda again, and the user's next statement runs there.
// A run answered No at its question sends nothing.
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window_actions.h"
#include "connection/tool_window_registry.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "services/globals.h"
#include "sql/sql_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/generate/generate_rules.h"
#include "box_replies_helper.h"
#include "sql_editor_keys_e2e_helper.h"
#include "tools_e2e_helper.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QTreeWidget>

using namespace qvtest;
using namespace qv;

namespace {

const QString GdHere = QStringLiteral("auda");
const QString GdYes = QString::fromUtf8("はい(&Y)");
const QString GdNo = QString::fromUtf8("いいえ(&N)");
const QString GdInsertAsked = QString::fromUtf8("データを生成します。よろしいですか？");
const QString GdUpdateAsked = QString::fromUtf8("データを更新します。よろしいですか？");
const QString GdTestAsked = QString::fromUtf8("データ生成のテストを行い、生成されるデータを表示します。");

// The databases and their tables (the fixture's databases/<name>.json).
const QList<std::pair<QString, QString>> GdTables = {
    {" Sales", " Orders"}, {"my.db", "d.ot"},    {"b]r", "x]y"},
    {"x'y", "o'k"},        {"q\"t", "a\"b"},     {"%1", "%1"},
    {QString::fromUtf8("販売"), QString::fromUtf8("注文")},
    {"Auda", "T"}, // auda's case twin
};

QString GdBracketed(const QString& name) { return "[" + QString(name).replace("]", "]]") + "]"; }

// The statements of a logged batch ("database> text"), each with the database it ran in: the
// batch's own "use" lines move it on.
QList<std::pair<QString, QString>> GdStatements(const QString& entry)
{
    static const QRegularExpression use(QStringLiteral("^use \\[((?:[^\\]]|\\]\\])*)\\]\\s*;?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const qsizetype head = entry.indexOf("> ");
    QString db = entry.left(head);
    QList<std::pair<QString, QString>> out;
    for (const QString& line : entry.mid(head + 2).split('\n')) {
        const QRegularExpressionMatch m = use.match(line.trimmed());
        if (m.hasMatch())
            db = m.captured(1).replace("]]", "]");
        else if (!line.trimmed().isEmpty())
            out << std::pair{db, line.trimmed()};
    }
    return out;
}

struct GeneratorDatabaseE2E : ToolsE2E {
    GeneratorDatabaseE2E()
        : ToolsE2E({QStringLiteral("e2e/fixtures/generate_elsewhere")}, {QStringLiteral("--case-sensitive-names")})
    {
    }
    BoxReplies replies;
    TfrmSQL* sql = nullptr;

    void SetUp() override
    {
        ToolsE2E::SetUp();
        qApp->removeEventFilter(&watch); // the boxes are answered by `replies`
        ForgetSettings();
    }
    void TearDown() override
    {
        ForgetSettings();
        ToolsE2E::TearDown();
    }
    // No question about an earlier run's settings.
    void ForgetSettings()
    {
        for (const auto& [database, table] : GdTables)
            QFile::remove(datagen::SettingsFileName(DataDir(), conn->Server(), database, "dbo", table));
    }
    QString Said() const { return replies.texts.join("\n---\n") + "\n" + Faults(); }
    // Types the text into the SQL window's editor and presses F5.
    void RunInSqlWindow(const QString& text)
    {
        RunInSqlEditor(sql, {text}, errors);
    }
    void OpenSqlWindowIn(const QString& database)
    {
        main.action(QStringLiteral("actViewSQL"))->trigger();
        sql = Child<TfrmSQL>();
        ASSERT_TRUE(sql) << Faults().toStdString();
        sql->resize(1100, 760);
        RunInSqlWindow("use " + database);
        ASSERT_EQ(Current(), database) << Faults().toStdString();
    }
    // The generator on the table, as the table window's 生成 opens it; `inside` runs while it is up.
    void Generate(const QString& database, const QString& table, const std::function<void(TfrmDataGenerate&)>& inside)
    {
        WithModal<TfrmDataGenerate>(
            [&] {
                ToolRequest r;
                r.window = "TfrmDataGenerate";
                r.database = database;
                r.schema = "dbo";
                r.name = table;
                conn->actions()->OpenTool(r);
            },
            inside);
    }
    // The writes since `mark` into the table or the test run's copy of it, each as
    // "database> statement" with the database it ran in. The log is read as the server wrote it:
    // a database's name may begin with a blank.
    QStringList Writes(qsizetype mark, const QString& table) const
    {
        static const QRegularExpression head(QStringLiteral("^\\[\\d+\\] "), QRegularExpression::MultilineOption);
        static const QStringList verbs = {"insert into ", "UPDATE ", "select * into ", "truncate table ", "select * from ",
                                          "drop table "};
        const QString own = "[dbo]." + GdBracketed(table);
        const QString copy = "[dbo].[datagen_" + QString(table).replace("]", "]]");
        QStringList out;
        for (const QString& entry : server.logText().mid(mark).split(head, Qt::SkipEmptyParts))
            for (const auto& [db, statement] : GdStatements(entry))
                for (const QString& verb : verbs)
                    if (statement.startsWith(verb + own) || statement.startsWith(verb + copy))
                        out << db + "> " + statement;
        return out;
    }
};

} // namespace

// Every run of the generator writes into its table in the table's database, and the session
// comes back to the user's database; No at the question writes nothing and leaves the
// session where it is.
TEST_F(GeneratorDatabaseE2E, EachRunWritesInTheTablesDatabaseAndTheSessionComesBack)
{
    OpenSqlWindowIn(GdHere);
    const QString inHere = QStringLiteral("127.0.0.1,%1 . %2 に接続中").arg(QString::number(server.port()), GdHere);
    struct Run {
        const char* what;
        bool update;         // 更新 mode
        bool test;           // テスト instead of 実行
        QString asked;       // the run's question
        QString answer;      // はい or いいえ (the box has no Esc)
        QStringList written; // the statements that name the table, by their start
    };
    const QList<Run> runs = {
        {"実行", false, false, GdInsertAsked, GdYes, {"insert into", "insert into", "insert into"}},
        {"実行 › いいえ", false, false, GdInsertAsked, GdNo, {}},
        {"更新の実行", true, false, GdUpdateAsked, GdYes, {"UPDATE", "UPDATE"}},
        {"テスト",
         false,
         true,
         GdTestAsked,
         GdYes,
         {"select * into", "truncate table", "insert into", "insert into", "insert into", "select * from", "drop table"}},
        {"テスト › いいえ", false, true, GdTestAsked, GdNo, {}},
    };
    for (const auto& [database, table] : GdTables)
        for (const Run& run : runs) {
            SCOPED_TRACE(("[" + database + "].[dbo].[" + table + "] " + QString::fromUtf8(run.what)).toStdString());
            ForgetSettings();
            replies.texts.clear();
            replies.Expect(run.asked, run.answer);
            const qsizetype mark = LogSize();
            QStringList log;
            Generate(database, table, [&](TfrmDataGenerate& g) {
                if (run.update) {
                    // On the radio's mark: the button is wider than its caption.
                    clickWidget(g.rdoUpdate, QPoint(6, g.rdoUpdate->height() / 2));
                    ASSERT_TRUE(g.rdoUpdate->isChecked());
                }
                Choose(g, "name", QString::fromUtf8("固定値"));
                g.txtVariable->setFocus();
                Keys(g.txtVariable, "N'x'");
                if (!run.update) {
                    g.txtCount->setFocus();
                    g.txtCount->selectAll();
                    Keys(g.txtCount, "3");
                }
                clickWidget(g.tolCmd->widgetForAction(run.test ? g.btnTest : g.btnExec));
                log = g.txtLog->Lines().ToStringList();
            });
            // Asked once, and nothing else said.
            EXPECT_EQ(replies.texts.size(), 1) << Said().toStdString();
            EXPECT_TRUE(replies.texts.value(0).startsWith(run.asked)) << Said().toStdString();
            const QStringList written = Writes(mark, table);
            QStringList where, what;
            for (const QString& w : written) {
                where << w.left(w.indexOf("> "));
                const QString statement = w.mid(w.indexOf("> ") + 2);
                for (const QString& start : run.written)
                    if (statement.startsWith(start)) {
                        what << start;
                        break;
                    }
            }
            EXPECT_EQ(what, run.written) << written.join("\n").toStdString() << log.join("\n").toStdString();
            EXPECT_EQ(where, QStringList(run.written.size(), database)) << written.join("\n").toStdString();
            // The user's database again: the session, the box, the status bar, and the next run.
            EXPECT_EQ(Current(), GdHere) << SentSince(mark).join("\n").toStdString();
            EXPECT_EQ(sql->cmbDatabase->currentText(), GdHere);
            EXPECT_EQ(main.stsMain()->panelText(0), inHere);
            const qsizetype next = LogSize();
            RunInSqlWindow("select 1 as here");
            EXPECT_EQ(SentSince(next), (QStringList{GdHere + "> use [" + GdHere + "]", GdHere + "> select 1 as here"}));
            EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
            EXPECT_TRUE(errors.isEmpty()) << Said().toStdString();
            errors.clear();
        }
}
