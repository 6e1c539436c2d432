// The trigger window and the procedure/function source window on the scripted session, opened
// through the connection window: the loaded text with its rewritten header, the own compile in
// one transaction (the exact statements, commit or rollback, the error lines under the editor),
// what a re-create keeps (permissions, extended properties, a disabled trigger), the templates
// and header renames of new objects, the script routine, run, save, the sample viewer and the
// rendering.
#include "objects/sample_window.h"
#include "connection/source_text.h"
#include "objects/source_window.h"
#include "objects/trigger_window.h"

#include "services/globals.h"
#include "platform/exceptions.h"
#include "editor/editor_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/registry.h"
#include "platform/textcodec.h"
#include "services/options.h"
#include "sql/exec_proc_window.h"
#include "sql/memo_frame.h"
#include "support/modal_helper.h"
#include "support/test_env.h"
#include "tables/define_script.h"
#include "tables/define_session_helper.h"
#include "tables/privileges_frame.h"
#include "tables/cross_ref_frame.h"
#include "connection/catalog_queries.h"
#include "connection/object_script.h"
#include "services/qvstrings.h"

#include <QApplication>
#include <QBuffer>
#include <QFocusEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::db;
using namespace qvtest;

namespace {

const QString ModuleSelect = QStringLiteral("select definition from sys.sql_modules where object_id = object_id(?)");
// Before 2005: a module's pieces, their stored length and whether they are encrypted.
const QString CommentsSelect = QStringLiteral(
    "select text, datalength(text) / 2, encrypted from syscomments where id = object_id(?) and number < 2 order by colid");
const QString TriggerInfoSelect =
    QStringLiteral("select object_name(parent_obj), objectproperty(parent_obj, 'IsView'), "
                   "objectproperty(id, 'ExecIsTriggerDisabled') from sysobjects where xtype = 'TR' and id = object_id(?)");
const QString TriggerOrderSelect = QStringLiteral(
    "select objectproperty(t.id, 'ExecIsFirstInsertTrigger'), objectproperty(t.id, 'ExecIsLastInsertTrigger'), "
    "objectproperty(t.id, 'ExecIsFirstUpdateTrigger'), objectproperty(t.id, 'ExecIsLastUpdateTrigger'), "
    "objectproperty(t.id, 'ExecIsFirstDeleteTrigger'), objectproperty(t.id, 'ExecIsLastDeleteTrigger') "
    "from (select object_id(?) as id) t");
const QString TriggerPropSelect =
    QStringLiteral("select name, convert(nvarchar(4000), value)") + qv::source::TypedValueColumns("value") +
    QStringLiteral(" from sys.fn_listextendedproperty(NULL, N'SCHEMA', ?, N'TABLE', ?, N'TRIGGER', ?) order by name");
const QString ProcGrantSelect =
    QStringLiteral("select d.name, p.permission_name, case p.state_desc when N'GRANT_WITH_GRANT_OPTION' then N'YES' when N'DENY' then N'DENY' else N'NO' end, "
                   "a.name from sys.objects as a inner join sys.database_permissions as p on p.major_id = a.object_id and "
                   "p.minor_id = 0 and p.class = 1 inner join sys.database_principals as g on g.principal_id = "
                   "p.grantor_principal_id inner join sys.database_principals as d on d.principal_id = "
                   "p.grantee_principal_id where a.object_id = object_id(quotename(?) + '.' + quotename(?)) ORDER BY 1, 2, 3");
// Whether the database has a certificate or asymmetric key a module could be signed with.
const QString SignerCount =
    QStringLiteral("use [sales]\nselect (select count(*) from sys.certificates) + (select count(*) from sys.asymmetric_keys)");
const QString ProcPropSelect =
    QStringLiteral("select name, convert(nvarchar(4000), value)") + qv::source::TypedValueColumns("value") +
    QStringLiteral(" from sys.fn_listextendedproperty(NULL, N'SCHEMA', ?, N'PROCEDURE', ?, NULL, NULL) order by name");

// The procedures numbered beside the procedure.
const QString NumberedSelect =
    QStringLiteral("select procedure_number from sys.numbered_procedures where object_id = object_id(?) order by 1");
// The texts of the procedures numbered beside it, for its script.
const QString GroupSourcesSelect =
    QStringLiteral("select procedure_number, definition from sys.numbered_procedures where object_id = object_id(?) order by 1");
// The settings the module was created under, its owner and its start-up mark.
const QString FactsSelect = QStringLiteral(
    "select m.uses_quoted_identifier, m.uses_ansi_nulls, sessionproperty('QUOTED_IDENTIFIER'), sessionproperty('ANSI_NULLS'), "
    "objectproperty(o.object_id, 'ExecIsStartup'), user_name(o.principal_id) from sys.objects o inner join sys.sql_modules m "
    "on m.object_id = o.object_id where o.object_id = object_id(?)");
// The properties of the procedure's parameters.
const QString ProcParamSelect =
    QStringLiteral("select N'PARAMETER', objname, name, convert(nvarchar(4000), value)") + qv::source::TypedValueColumns("value") +
    QStringLiteral(" from sys.fn_listextendedproperty(NULL, N'SCHEMA', ?, N'PROCEDURE', ?, N'PARAMETER', NULL) order by 1, 2, 3");

struct SourceWindows : DefineSession {
    void SetUp() override
    {
        DefineSession::SetUp();
        Connect();
        for (const char* s : {"use [sales]", "USE [sales]"})
            session->fixture().exact(s);
    }
    void Rule(const QString& sql, const QVariantList& params, const std::vector<ColumnDesc>& cols,
              std::vector<QVariantList> rows)
    {
        FixtureRule& r = session->fixture().exact(sql);
        r.params = params;
        r.returns(cols, std::move(rows));
    }
    void Module(const QString& qualified, const QString& text)
    {
        Rule(ModuleSelect, {qualified}, {column("definition", "nvarchar(max)")}, {{text}});
        // No procedure numbered beside it (a procedure's script reads them).
        Rule(GroupSourcesSelect, {qualified}, {column("", "smallint"), column("definition", "nvarchar(max)")}, {});
    }
    // The trigger dbo.t_x on dbo.T; disabled and with one extended property when asked.
    void Trigger(const QString& text, bool disabled, bool property)
    {
        Module("[dbo].[t_x]", text);
        Rule(TriggerInfoSelect, {"[dbo].[t_x]"}, {column("", "sysname"), column("", "int"), column("", "int")},
             {{"T", 0, disabled ? 1 : 0}});
        std::vector<QVariantList> props;
        if (property)
            props.push_back({"MS_Description", "audit"});
        Rule(TriggerPropSelect, {"dbo", "T", "t_x"}, {column("name", "sysname"), column("", "nvarchar(4000)")},
             std::move(props));
    }
    // The procedure dbo.p with EXECUTE granted to u1.
    void ProcedureKeeps(const QString& grantee)
    {
        FixtureRule& g = session->fixture().pattern("select d\\.name, .* ORDER BY 1, 2, 3");
        g.params = QVariantList{"dbo", "p"};
        std::vector<QVariantList> rows;
        if (!grantee.isEmpty())
            rows.push_back({grantee, "EXECUTE", "NO", "p"});
        g.returns({column("", "sysname"), column("", "nvarchar(60)"), column("", "nvarchar(10)"), column("", "sysname")},
                  std::move(rows));
        Rule(ProcPropSelect, {"dbo", "p"}, {column("name", "sysname"), column("", "nvarchar(4000)")}, {});
    }
    QStringList Editor(TfrmSourceBase* w) const { return w->fraMemo->txtSQL->Lines().ToStringList(); }
    QStringList Errors(TfrmSourceBase* w) const
    {
        QStringList out;
        for (int i = 0; i < w->lstError->count(); ++i)
            out << w->lstError->item(i)->text();
        return out;
    }
    // Raw texts (line ends and blanks as sent) from position `from` on.
    QStringList RawFrom(qsizetype from) const
    {
        QStringList out;
        const auto& rec = session->recorded();
        for (size_t i = static_cast<size_t>(from); i < rec.size(); ++i)
            out << rec[i].sql;
        return out;
    }
    TfrmTrigger* OpenTrigger(const QString& name, TOpenMode mode = omSource)
    {
        return qobject_cast<TfrmTrigger*>(Open(ObjType::Trigger, "sales", "dbo", name, mode));
    }
    TfrmSource* OpenSource(int type, const QString& name, TOpenMode mode = omSource)
    {
        return qobject_cast<TfrmSource*>(Open(type, "sales", "dbo", name, mode));
    }
};

} // namespace

TEST_F(SourceWindows, TriggerLoadsWithTheHeaderRewrittenAndRecompilesKeepingItsStateInOneTransaction)
{
    Trigger("create   trigger dbo.t_x on dbo.T for insert as select ':x'", true, true);
    TfrmTrigger* w = OpenTrigger("t_x");
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << session->statements().join("\n---\n").toStdString();
    EXPECT_EQ(w->windowTitle(), "TRIGGER - sales.dbo.t_x @ srv.master");
    EXPECT_EQ(Editor(w), QStringList({"use [sales]", "go", "CREATE TRIGGER [dbo].[t_x]",
                                      "on dbo.T for insert as select ':x'", "go"}));
    EXPECT_EQ(w->TblName, "T");
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource);
    EXPECT_EQ(w->pagObject->indexOf(w->tabDefine), -1); // no definition page

    session->fixture().exact("use [sales]\ndrop trigger [dbo].[t_x]");
    session->fixture().exact("CREATE TRIGGER [dbo].[t_x]\non dbo.T for insert as select ':x'");
    const QString addProperty = "EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'audit', "
                                "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', "
                                "@level1name = N'T', @level2type = N'TRIGGER', @level2name = N't_x'";
    session->fixture().exact(addProperty);
    session->fixture().exact("DISABLE TRIGGER [dbo].[t_x] ON [dbo].[T]");
    const qsizetype mark = Mark();
    const qsizetype events = session->events().size();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString() << StatementsFrom(mark).join("\n---\n").toStdString();
    EXPECT_EQ(boxes, QStringList({"64:" + QString::fromUtf8("コンパイルは正常に終了しました。")}));
    EXPECT_EQ(StatementsFrom(mark),
              QStringList({// what the re-create must keep or ask about, read first
                           SignerCount, "use [sales]", FactsSelect, "use [sales]", TriggerInfoSelect, "use [sales]", TriggerOrderSelect, "use [sales]", TriggerPropSelect,
                           // inside the transaction
                           "use [sales]\ndrop trigger [dbo].[t_x]", "use [sales]",
                           "CREATE TRIGGER [dbo].[t_x]\non dbo.T for insert as select ':x'", "use [sales]", addProperty,
                           "DISABLE TRIGGER [dbo].[t_x] ON [dbo].[T]",
                           // the reload
                           "use [sales]", ModuleSelect, "use [sales]", TriggerInfoSelect}));
    EXPECT_EQ(session->events().mid(events), QStringList({"StartTransaction", "Commit", "AutoCommit"}));
    // ":x" reached the session as written, the batch exactly as the editor held it.
    EXPECT_EQ(RawFrom(mark).filter("CREATE TRIGGER"),
              QStringList({"CREATE TRIGGER [dbo].[t_x]\r\non dbo.T for insert as select ':x'"}));
    EXPECT_FALSE(w->ErrorsShown());
}

TEST_F(SourceWindows, ACompileErrorRollsEverythingBackAndListsTheEditorLines)
{
    Trigger("CREATE TRIGGER [dbo].[t_x]\r\nON [dbo].[T] FOR INSERT AS\r\nBEGIN\r\n  SELECT 1\r\nEND", false, false);
    TfrmTrigger* w = OpenTrigger("t_x");
    ASSERT_TRUE(w);
    w->resize(700, 500);
    QStringList lines = Editor(w);
    lines.insert(5, "  SELEC 2"); // the fourth line of the CREATE batch
    lines.insert(2, "insert into dbo.Log values (1)");
    lines.insert(3, "go");
    w->fraMemo->txtSQL->Lines().Assign(lines);
    EXPECT_TRUE(w->Modified());
    session->fixture().exact("use [sales]\ndrop trigger [dbo].[t_x]");
    session->fixture().exact("insert into dbo.Log values (1)").affects(1);
    // An error item naming line 4 of the batch.
    session->fixture()
        .pattern("CREATE TRIGGER .*")
        .fails(QString::fromUtf8("行番号 4: 'SELEC' 付近に不適切な構文があります。\r\nステートメントは準備できませんでした。"));
    const qsizetype mark = Mark();
    const qsizetype events = session->events().size();
    w->Compile();
    // The drop and the first batch ran; the failing second batch ended the run.
    EXPECT_EQ(StatementsFrom(mark),
              QStringList({SignerCount, "use [sales]", FactsSelect, "use [sales]", TriggerInfoSelect, "use [sales]", TriggerOrderSelect, "use [sales]", TriggerPropSelect,
                           "use [sales]\ndrop trigger [dbo].[t_x]", "use [sales]", "insert into dbo.Log values (1)",
                           "CREATE TRIGGER [dbo].[t_x]\nON [dbo].[T] FOR INSERT AS\nBEGIN\n  SELEC 2\n  SELECT 1\nEND"}));
    EXPECT_EQ(session->events().mid(events), QStringList({"StartTransaction", "Rollback", "AutoCommit"}));
    EXPECT_EQ(boxes, QStringList({"48:" + QString::fromUtf8("コンパイルエラーが発生しました。")}));
    ASSERT_TRUE(w->ErrorsShown());
    // The CREATE batch starts on editor row 4: the server's line 4 is the editor's line 8.
    EXPECT_EQ(Errors(w), QStringList({QString::fromUtf8("行番号8: 'SELEC' 付近に不適切な構文があります。"),
                                      QString::fromUtf8("ステートメントは準備できませんでした。")}));
    EXPECT_EQ(Editor(w), QStringList({"use [sales]", "go", "insert into dbo.Log values (1)", "go", "CREATE TRIGGER [dbo].[t_x]",
                                      "ON [dbo].[T] FOR INSERT AS", "BEGIN", "  SELEC 2", "  SELECT 1", "END", "go"}));
    EXPECT_TRUE(w->Modified()); // the text stays as typed
    EXPECT_FALSE(w->IsNew());
    EXPECT_GT(w->lstError->height(), 0);
    saveGrab(w, "trigger_window_errors");
    // Double-click: the caret goes to that line; an item without a number goes to the first.
    w->lstError->setCurrentRow(0);
    w->lstErrorDblClick();
    EXPECT_EQ(w->fraMemo->txtSQL->Row(), 7);
    w->lstError->setCurrentRow(1);
    w->lstErrorDblClick();
    EXPECT_EQ(w->fraMemo->txtSQL->Row(), 0);
}

TEST_F(SourceWindows, NewTriggerTemplatesAndHeaderRenames)
{
    // With the table: the template at once.
    auto* w = new TfrmTrigger(conn, "sales", "dbo", "", omSource, "T");
    main->AddChildWindow(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("TRIGGER - 新規"));
    EXPECT_TRUE(w->pnlName->isEnabled());
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabCross)));
    EXPECT_EQ(Editor(w), QStringList({"CREATE TRIGGER [dbo].[]", "ON [dbo].[T]",
                                      "FOR INSERT             /* FOR or AFTER *//* INSERT or UPDATE or DELETE */",
                                      "AS", "BEGIN", QString::fromUtf8("  /* 実行するSQL */"), "  SELECT 1 ;", "END",
                                      "go"}));
    // A blank editor: leaving the name writes the template without a table.
    auto* blank = new TfrmTrigger(conn, "sales", "dbo", "", omSource);
    main->AddChildWindow(blank);
    blank->txtName->setText("t1");
    blank->txtNameExit(blank->txtName);
    // The template of a trigger without a table, a line of the user's own among its body.
    const auto blankTemplate = [](const QString& schema, const QString& name, const QStringList& body) {
        return QStringList({"CREATE TRIGGER [" + schema + "].[" + name + "]",
                            QString::fromUtf8("ON [%1].[/*参照先テーブル*/]").arg(schema),
                            "FOR INSERT             /* FOR or AFTER *//* INSERT or UPDATE or DELETE */", "AS", "BEGIN"}) +
               body + QStringList({QString::fromUtf8("  /* 実行するSQL */"), "  SELECT 1 ;", "END", "go"});
    };
    QStringList lines = Editor(blank);
    EXPECT_EQ(lines, blankTemplate("dbo", "t1", {}));
    // A schema change renames the CREATE and ON lines only; a body line keeps its prefix.
    lines.insert(5, "  SELECT * FROM [dbo].X ;");
    blank->fraMemo->txtSQL->Lines().Assign(lines);
    blank->cmbSchema->Save();
    blank->cmbSchema->setEditText("hr");
    blank->txtNameExit(blank->cmbSchema);
    const QStringList own{"  SELECT * FROM [dbo].X ;"};
    EXPECT_EQ(Editor(blank), blankTemplate("hr", "t1", own));
    blank->txtName->Save();
    blank->txtName->setText("t2");
    blank->txtNameExit(blank->txtName);
    EXPECT_EQ(Editor(blank), blankTemplate("hr", "t2", own));
    // Through the focus: a schema picked from the drop-down list still renames on leaving.
    const auto focus = [](QWidget* w, QEvent::Type type, Qt::FocusReason reason) {
        QFocusEvent e(type, reason);
        QApplication::sendEvent(w, &e);
    };
    focus(blank->cmbSchema, QEvent::FocusIn, Qt::TabFocusReason);
    focus(blank->cmbSchema, QEvent::FocusOut, Qt::PopupFocusReason);
    focus(blank->cmbSchema, QEvent::FocusIn, Qt::PopupFocusReason);
    blank->cmbSchema->setEditText("sales2");
    focus(blank->cmbSchema, QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(Editor(blank), blankTemplate("sales2", "t2", own));
    // Its case-only twin Sales2 is another schema: a line naming both keeps the twin.
    blank->fraMemo->txtSQL->Lines().Assign(
        {"CREATE TRIGGER [sales2].[t2] ON [Sales2].[T] FOR INSERT AS SELECT * FROM [sales2].[U]", "go"});
    focus(blank->cmbSchema, QEvent::FocusIn, Qt::TabFocusReason);
    blank->cmbSchema->setEditText("hr");
    focus(blank->cmbSchema, QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(Editor(blank),
              QStringList({"CREATE TRIGGER [hr].[t2] ON [Sales2].[T] FOR INSERT AS SELECT * FROM [hr].[U]", "go"}));
    // A new object that compiles nothing stays new.
    auto* empty = new TfrmTrigger(conn, "sales", "dbo", "", omSource);
    main->AddChildWindow(empty);
    empty->txtName->setText("t3");
    empty->fraMemo->txtSQL->Lines().Assign({"  "});
    const qsizetype mark = Mark();
    empty->Compile();
    EXPECT_EQ(boxes.last(), "48:" + QString::fromUtf8("変更箇所が見つかりませんでした。"));
    EXPECT_TRUE(empty->IsNew());
    EXPECT_EQ(Mark(), mark);
}

TEST_F(SourceWindows, ScriptRoutinesWriteTheCopyHeaderAndTheDrop)
{
    Trigger("create trigger dbo.t_x on dbo.T for insert as select 1", false, false);
    Module("[dbo].[p]", "CREATE PROC dbo.p @a int AS select @a");
    ScriptOption.Database = qmAlways;
    ScriptOption.Owner = qmAlways;
    const auto script = [&](auto routine, const DefineScriptRequest& r, bool drop) {
        ScriptOption.Drop = drop;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        try {
            routine(conn, r, buffer);
        } catch (const EAbort&) {
        }
        ScriptOption.Drop = false;
        const QByteArray& b = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
    };
    DefineScriptRequest t;
    t.objectType = ObjType::Trigger;
    t.database = "sales";
    t.schema = "dbo";
    t.name = "t_x";
    EXPECT_EQ(script(&TfrmTrigger::GetScript, t, false),
              "use [sales]\r\ngo\r\nCREATE TRIGGER [dbo].[t_x]\r\non dbo.T for insert as select 1\r\ngo\r\n");
    DefineScriptRequest copy;
    copy.objectType = ObjType::Procedure;
    copy.database = "sales";
    copy.schema = "dbo";
    copy.name = "p";
    copy.newSchema = "hr";
    copy.newName = "p2";
    EXPECT_EQ(script(&TfrmSource::GetScript, copy, false),
              "use [sales]\r\ngo\r\nCREATE PROCEDURE [hr].[p2]\r\n@a int AS select @a\r\ngo\r\n");
    // The DROP variant names the object itself, the name inside the literal bracketed.
    EXPECT_EQ(script(&TfrmSource::GetScript, copy, true),
              "use [sales]\r\ngo\r\nIF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[p]'))\r\n"
              "DROP PROCEDURE [dbo].[p]\r\ngo\r\n");
    // The log-on's database goes without a "use" line; under a case-sensitive collation a
    // database named in another case is another one and is named.
    ScriptOption.Database = qmDiffLogin;
    copy.database = "master";
    const QString here = script(&TfrmSource::GetScript, copy, true);
    EXPECT_TRUE(here.startsWith("IF EXISTS")) << here.toStdString();
    copy.database = "MASTER";
    const QString there = script(&TfrmSource::GetScript, copy, true);
    EXPECT_TRUE(there.startsWith("use [MASTER]\r\ngo\r\nIF EXISTS")) << there.toStdString();
}

// A procedure whose text the server keeps encrypted (its module row without a definition) is
// said to be encrypted where it was opened; one the server does not have is not found.
TEST_F(SourceWindows, AnEncryptedProcedureIsSaidToBeEncrypted)
{
    Rule(ModuleSelect, {"[dbo].[ p'x]]]"}, {column("definition", "nvarchar(max)")}, {{QVariant()}});
    Rule(ModuleSelect, {"[dbo].[gone]"}, {column("definition", "nvarchar(max)")}, {});
    const qsizetype windows = main->MDIChildren().size();
    EXPECT_EQ(OpenSource(ObjType::Procedure, " p'x]"), nullptr);
    EXPECT_EQ(OpenSource(ObjType::Procedure, "gone"), nullptr);
    EXPECT_EQ(main->MDIChildren().size(), windows);
    EXPECT_EQ(boxes, QStringList({"16:dbo. p'x] は暗号化されているため、ソースを表示できません。",
                                  "16:オブジェクトが見つからないか、参照できませんでした。"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// Before 2005 the server hands back an encrypted module's pieces with its encrypted bytes as
// their text, each flagged encrypted: the window says it is encrypted and shows none of them, on
// the source page as in the script of it; a module whose pieces are not flagged opens.
TEST_F(SourceWindows, BelowVersion9AFlaggedModuleIsSaidToBeEncryptedAndNothingOfItIsShown)
{
    conn->session()->DBVer = 8;
    const QString garbage = QString::fromUtf8("\x01\u00e9\u6f22\u00ff CREATE PROCEDURE");
    for (const QString& name : {QStringLiteral(" p'x]"), QString::fromUtf8("暗号"), QStringLiteral("a.b%1\"")}) {
        SCOPED_TRACE(name.toStdString());
        const QString qualified = "[dbo]." + qv::QuoteIdentifier(name, true);
        // Answered whether the flag is asked for or not: a read without it takes the bytes for text.
        FixtureRule& r = session->fixture().pattern(
            "select text, datalength\\(text\\) / 2(, encrypted)? from syscomments where id = object_id\\(\\?\\) "
            "and number < 2 order by colid");
        r.params = {qualified};
        r.returns({column("text", "nvarchar(4000)"), column("", "int"), column("encrypted", "bit")},
                  {{garbage, 4000, true}, {garbage.left(8), 8, true}});
        boxes.clear();
        const qsizetype windows = main->MDIChildren().size();
        EXPECT_EQ(OpenSource(ObjType::Procedure, name), nullptr);
        EXPECT_EQ(main->MDIChildren().size(), windows);
        EXPECT_EQ(boxes, QStringList({"16:dbo." + name + QString::fromUtf8(" は暗号化されているため、ソースを表示できません。")}));
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        // The script of it: no text, the reason given.
        try {
            qv::ReadObjectSource(*conn->session(), "sales", "dbo", name);
            ADD_FAILURE() << "an encrypted module gave a text";
        } catch (const qv::Exception& e) {
            EXPECT_EQ(e.message(), "dbo." + name + QString::fromUtf8(" のソースを読めません（存在しないか、暗号化されています）。"));
        }
        bool encrypted = false;
        EXPECT_EQ(qv::source::ReadSource(*conn->session(), "sales", "dbo", name, &encrypted), std::nullopt);
        EXPECT_TRUE(encrypted);
    }
    Rule(CommentsSelect, {"[dbo].[plain]"}, {column("text", "nvarchar(4000)"), column("", "int"), column("encrypted", "bit")},
         {{"CREATE PROCEDURE [dbo].[plain] AS select 1", 41, false}});
    bool encrypted = true;
    EXPECT_EQ(qv::source::ReadSource(*conn->session(), "sales", "dbo", "plain", &encrypted),
              std::optional<QString>("CREATE PROCEDURE [dbo].[plain] AS select 1"));
    EXPECT_FALSE(encrypted);
}

TEST_F(SourceWindows, ProcedureRecompilesByteForByteAndKeepsItsExecutePermission)
{
    // 9,000 characters with blanks on both sides of the 4,000-character boundaries.
    QString body = "CREATE PROCEDURE [dbo].[p]\r\nAS\r\nselect ':x' as c -- ";
    while (body.size() < 9000)
        body += QStringLiteral("word  \t ");
    body.truncate(8999);
    for (int at : {3998, 3999, 4000, 4001, 7999, 8000})
        body[at] = QLatin1Char(' ');
    body += "x"; // a loaded text is trimmed at its ends
    Module("[dbo].[p]", body);
    TfrmSource* w = OpenSource(ObjType::Procedure, "p");
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    EXPECT_EQ(w->windowTitle(), "PROCEDURE - sales.dbo.p @ srv.master");
    EXPECT_EQ(Editor(w), QStringList({"use [sales]", "go"}) + body.split("\r\n") + QStringList({"go"}));
    EXPECT_TRUE(w->actExec->isEnabled());

    ProcedureKeeps("u1");
    session->fixture().exact("use [sales]\ndrop procedure [dbo].[p]");
    session->fixture().pattern("CREATE PROCEDURE .*");
    session->fixture().exact("GRANT EXECUTE ON [dbo].[p] TO [u1]");
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // the numbered ones, the signers, the grant read, the property read, drop, switch, the body, the grant, the reload
    EXPECT_EQ(StatementsFrom(mark),
              QStringList({"use [sales]", NumberedSelect, SignerCount, "use [sales]", FactsSelect, "use [sales]", ProcGrantSelect, "use [sales]", ProcPropSelect,
                           "use [sales]", ProcParamSelect,
                           "use [sales]\ndrop procedure [dbo].[p]", "use [sales]", QString(body).replace("\r\n", "\n"),
                           "use [sales]", "GRANT EXECUTE ON [dbo].[p] TO [u1]", "use [sales]", ModuleSelect}));
    EXPECT_EQ(RawFrom(mark).filter("CREATE PROCEDURE"), QStringList({body})); // byte for byte
}

// A procedure created under QUOTED_IDENTIFIER OFF with an owner, a property on a parameter and
// the start-up mark: its text runs under its setting and the session's comes back after it (also
// after a refused text); the owner comes first, before the permission, the start-up mark last.
// Before 2005 the settings and the mark are read with OBJECTPROPERTY.
TEST_F(SourceWindows, AProcedureIsCompiledUnderItsOwnSettingsAndGetsItsOwnerMarkAndParameterPropertyBack)
{
    auto& rules = session->fixture().rules;
    const auto front = [&rules](const QString& pattern) -> FixtureRule& {
        rules.insert(rules.begin(), FixtureRule{});
        rules.front().kind = FixtureRule::Kind::Pattern;
        rules.front().text = pattern;
        return rules.front();
    };
    const std::vector<ColumnDesc> factColumns{column("", "int"), column("", "int"), column("", "int"),
                                              column("", "int"), column("", "int"), column("", "sysname")};
    front("select m\\.uses_quoted_identifier, .*").returns(factColumns, {{0, 1, 1, 1, 1, "Tanaka"}});
    front("select objectproperty\\(t\\.id, 'ExecIsQuotedIdentOn'\\), .*").returns(factColumns, {{1, 0, 1, 1, 0, QVariant()}});
    std::vector<ColumnDesc> memberColumns{column("", "nvarchar(9)"), column("objname", "sysname"), column("name", "sysname"),
                                          column("", "nvarchar(4000)")};
    front("select N'PARAMETER', objname, .*").returns(memberColumns, {{"PARAMETER", "@a", "MS_Description", "件数"}});
    front("(SET (QUOTED_IDENTIFIER|ANSI_NULLS) (ON|OFF)|ALTER AUTHORIZATION .*|EXEC sp_procoption .*|IF COLUMNPROPERTY.*)").affects(0);
    const QString text = "CREATE PROCEDURE [dbo].[p]\r\n@a int AS select \"x\" as v";
    Module("[dbo].[p]", text);
    TfrmSource* w = OpenSource(ObjType::Procedure, "p");
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    ProcedureKeeps("u1");
    session->fixture().exact("use [sales]\ndrop procedure [dbo].[p]");
    FixtureRule& create = session->fixture().exact(QString(text).replace("\r\n", "\n"));
    create.fails("Invalid column name 'x'.").once();
    session->fixture().pattern("CREATE PROCEDURE .*");
    session->fixture().exact("GRANT EXECUTE ON [dbo].[p] TO [u1]");

    // Refused: the session's own setting comes back, the run is rolled back.
    w->SetModified(true);
    qsizetype mark = Mark();
    w->Compile();
    EXPECT_EQ(Errors(w), QStringList({"Invalid column name 'x'."}));
    QStringList sent = StatementsFrom(mark);
    const qsizetype drop = sent.indexOf("use [sales]\ndrop procedure [dbo].[p]");
    ASSERT_GE(drop, 0) << sent.join("\n---\n").toStdString();
    EXPECT_EQ(sent.mid(drop + 1, 4),
              QStringList({"SET QUOTED_IDENTIFIER OFF", "use [sales]", QString(text).replace("\r\n", "\n"), "SET QUOTED_IDENTIFIER ON"}))
        << sent.join("\n---\n").toStdString();
    EXPECT_TRUE(sent.filter("ALTER AUTHORIZATION").isEmpty());

    // Accepted: the setting around the text, then the owner, the permission, the properties, the mark.
    mark = Mark();
    w->Compile();
    EXPECT_FALSE(w->ErrorsShown()) << Errors(w).join("\n").toStdString();
    sent = StatementsFrom(mark);
    const qsizetype again = sent.indexOf("use [sales]\ndrop procedure [dbo].[p]");
    ASSERT_GE(again, 0) << sent.join("\n---\n").toStdString();
    EXPECT_EQ(sent.mid(again + 1, 9),
              QStringList({"SET QUOTED_IDENTIFIER OFF", "use [sales]", QString(text).replace("\r\n", "\n"), "SET QUOTED_IDENTIFIER ON", "use [sales]",
                           "ALTER AUTHORIZATION ON OBJECT::[dbo].[p] TO [Tanaka]", "GRANT EXECUTE ON [dbo].[p] TO [u1]",
                           "IF COLUMNPROPERTY(OBJECT_ID(N'[dbo].[p]'), N'@a', 'ColumnId') IS NOT NULL AND NOT EXISTS (SELECT * FROM "
                           "sys.fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'PROCEDURE', N'p', N'PARAMETER', N'@a'))\n"
                           "EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'件数', @level0type = N'SCHEMA', "
                           "@level0name = N'dbo', @level1type = N'PROCEDURE', @level1name = N'p', @level2type = N'PARAMETER', "
                           "@level2name = N'@a'",
                           "EXEC sp_procoption N'[dbo].[p]', 'startup', 'on'"}))
        << sent.join("\n---\n").toStdString();
    EXPECT_EQ(boxes.last(), "64:コンパイルは正常に終了しました。");

    // Its script carries the setting around its CREATE.
    DefineScriptRequest req;
    req.objectType = ObjType::Procedure;
    req.database = "sales";
    req.schema = "dbo";
    req.name = "p";
    ScriptOption.Database = 3;
    ScriptOption.Owner = qmAlways;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_THROW(TfrmSource::GetScript(conn, req, buffer), EAbort);
    const QByteArray& bytes = buffer.data();
    const QString script = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(script.startsWith("SET QUOTED_IDENTIFIER OFF\r\ngo\r\nCREATE PROCEDURE [dbo].[p]\r\n@a int AS select \"x\" as v\r\ngo\r\n"
                                  "SET QUOTED_IDENTIFIER ON\r\ngo\r\n"))
        << script.toStdString();
}

// A procedure with others numbered beside it, on a server of each generation: the group is read
// where that generation keeps it, the box names its numbers, and nothing is dropped.
TEST_F(SourceWindows, AProcedureGroupIsReadWhereEachVersionKeepsItAndNothingIsDropped)
{
    Module("[dbo].[p]", "CREATE PROCEDURE [dbo].[p] AS select 1");
    TfrmSource* w = OpenSource(ObjType::Procedure, "p");
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    session->fixture().exact("use [sales]\ndrop procedure [dbo].[p]");
    session->fixture().pattern("CREATE PROCEDURE .*");
    const struct {
        int version;
        QString read;
    } cases[] = {
        {15, NumberedSelect},
        {8, "select distinct number from syscomments where id = object_id(?) and number > 1 order by 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        conn->session()->DBVer = c.version;
        auto& rules = session->fixture().rules;
        rules.insert(rules.begin(), FixtureRule{});
        rules.front().kind = FixtureRule::Kind::Exact;
        rules.front().text = c.read;
        rules.front().params = QVariantList{"[dbo].[p]"};
        rules.front().returns({column("", "smallint")}, {{2}, {5}});
        w->fraMemo->txtSQL->Lines().Assign({"CREATE PROCEDURE [dbo].[p] AS select 2"});
        w->SetModified(true);
        boxes.clear();
        const qsizetype mark = Mark();
        w->Compile();
        const QStringList sent = StatementsFrom(mark);
        EXPECT_EQ(sent, QStringList({"use [sales]", c.read})) << sent.join("\n---\n").toStdString();
        EXPECT_EQ(boxes, QStringList({QString::fromUtf8("48:[dbo].[p] は番号付きプロシージャのグループ（;1, ;2, ;5）です。\r\n"
                                                        "削除して作成し直すとグループ全体が削除されますが、ソースから作成し直せるのは番号 1 の"
                                                        "プロシージャだけです。\r\n何も実行していません。プロシージャは変更されていません。")}));
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(Editor(w), QStringList({"CREATE PROCEDURE [dbo].[p] AS select 2"}));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

// The script of a procedure with others numbered beside it (an output, a paste, a comparison)
// carries the group, each under the script's name with its own number, inside the settings of its
// CREATE: its DROP drops them all. Before 2005 each number's syscomments pieces are joined at their
// stored length. A numbered one whose text the server keeps encrypted stops the script with its
// name; a script without it would lose it.
TEST_F(SourceWindows, AProcedureScriptCarriesTheProceduresNumberedBesideIt)
{
    ScriptOption.Database = 3;
    ScriptOption.Owner = qmAlways;
    const auto script = [&](const QString& newName) {
        DefineScriptRequest r;
        r.objectType = ObjType::Procedure;
        r.database = "sales";
        r.schema = "dbo";
        r.name = "p";
        if (!newName.isEmpty()) {
            r.newSchema = "dbo";
            r.newName = newName;
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        try {
            TfrmSource::GetScript(conn, r, buffer);
        } catch (const EAbort&) {
        }
        const QByteArray& b = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
    };
    auto& rules = session->fixture().rules;
    const auto front = [&rules](const QString& sql) -> FixtureRule& {
        rules.insert(rules.begin(), FixtureRule{});
        rules.front().kind = FixtureRule::Kind::Exact;
        rules.front().text = sql;
        rules.front().params = QVariantList{"[dbo].[p]"};
        return rules.front();
    };
    // From 2005: one row a number.
    Module("[dbo].[p]", "CREATE PROCEDURE dbo.p AS select 1");
    front(GroupSourcesSelect)
        .returns({column("", "smallint"), column("definition", "nvarchar(max)")},
                 {{2, "CREATE PROCEDURE dbo.p;2 @b int AS select 2"}, {5, "create proc [dbo].[p] ;5 as select 5"}});
    for (const char* name : {"", " q'x]", "名前.%1"}) {
        SCOPED_TRACE(name);
        const QString header = QStringLiteral("CREATE PROCEDURE [dbo].") + QuoteIdentifier(*name ? QString::fromUtf8(name) : "p", true);
        EXPECT_EQ(script(QString::fromUtf8(name)), header + "\r\nAS select 1\r\ngo\r\n" + header + ";2\r\n@b int AS select 2\r\ngo\r\n" +
                                                      header + ";5\r\nas select 5\r\ngo\r\n");
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    // Before 2005: the number beside each row of pieces, each piece at its stored length.
    conn->session()->DBVer = 8;
    Rule(CommentsSelect, {"[dbo].[p]"}, {column("text", "nvarchar(4000)"), column("", "int"), column("encrypted", "bit")},
         {{"CREATE PROCEDURE dbo.p AS select 1", 34, false}});
    front("select number, text, datalength(text) / 2, encrypted from syscomments where id = object_id(?) "
          "and number > 1 order by number, colid")
        .returns({column("", "smallint"), column("text", "nvarchar(4000)"), column("", "int"), column("encrypted", "bit")},
                 {{2, "CREATE PROCEDURE dbo.p;2 AS select", 36, false}, {2, "2", 1, false}, {3, "CREATE PROCEDURE dbo.p;3 AS select 3", 36, false}});
    EXPECT_EQ(script(QString()), "CREATE PROCEDURE [dbo].[p]\r\nAS select 1\r\ngo\r\nCREATE PROCEDURE [dbo].[p];2\r\nAS select  2\r\ngo\r\n"
                                 "CREATE PROCEDURE [dbo].[p];3\r\nAS select 3\r\ngo\r\n");

    // ;3 kept encrypted: nothing of the script, its name said.
    front("select number, text, datalength(text) / 2, encrypted from syscomments where id = object_id(?) "
          "and number > 1 order by number, colid")
        .returns({column("", "smallint"), column("text", "nvarchar(4000)"), column("", "int"), column("encrypted", "bit")},
                 {{2, "CREATE PROCEDURE dbo.p;2 AS select 2", 36, false}, {3, "\x01\x02", 2, true}});
    DefineScriptRequest r;
    r.objectType = ObjType::Procedure;
    r.database = "sales";
    r.schema = "dbo";
    r.name = "p";
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        TfrmSource::GetScript(conn, r, buffer);
        ADD_FAILURE() << "the script went on";
    } catch (const EAbort&) {
        ADD_FAILURE() << "the script ended as if whole";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("dbo.p;3 は暗号化されているため、ソースを読めません。番号付きプロシージャのグループをスクリプトにできません。"));
    }
    EXPECT_TRUE(buffer.data().isEmpty());
}

// A read of what the re-create keeps that the server refuses stops the compile before anything is
// sent: the server's message with the line that nothing was changed.
TEST_F(SourceWindows, ARefusedReadBeforeTheRecreateSaysNothingWasChanged)
{
    Module("[dbo].[p]", "CREATE PROCEDURE [dbo].[p] AS select 1");
    TfrmSource* w = OpenSource(ObjType::Procedure, "p");
    ASSERT_TRUE(w);
    auto& rules = session->fixture().rules;
    rules.insert(rules.begin(), FixtureRule{});
    rules.front().kind = FixtureRule::Kind::Pattern;
    rules.front().text = "select d\\.name, .* ORDER BY 1, 2, 3";
    rules.front().fails("The SELECT permission was denied on the object 'database_permissions'.");
    w->SetModified(true);
    const qsizetype mark = Mark();
    w->Compile();
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_EQ(errors.first(), "The SELECT permission was denied on the object 'database_permissions'.\nオブジェクトは変更されていません。");
    EXPECT_TRUE(StatementsFrom(mark).filter("drop procedure").isEmpty());
    EXPECT_TRUE(w->Modified());
}

TEST_F(SourceWindows, SourcesBelowVersion9AreJoinedFromTheirStoredPieces)
{
    // A server that hands back each syscomments row without its trailing blanks: the stored
    // length puts them back.
    QString body = "CREATE PROCEDURE [dbo].[p]\r\nAS\r\n";
    while (body.size() < 8200)
        body += QStringLiteral("select 1    ");
    body += "select 2";
    std::vector<QVariantList> rows;
    for (qsizetype at = 0; at < body.size(); at += 4000) {
        const QString piece = body.mid(at, 4000);
        QString shown = piece;
        while (shown.endsWith(' '))
            shown.chop(1);
        rows.push_back({shown, static_cast<int>(piece.size()), false});
    }
    ASSERT_EQ(rows.size(), 3u);
    conn->session()->DBVer = 8;
    Rule(CommentsSelect, {"[dbo].[p]"}, {column("text", "nvarchar(4000)"), column("", "int"), column("encrypted", "bit")}, rows);
    TfrmSource* w = OpenSource(ObjType::Procedure, "p");
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    EXPECT_EQ(Editor(w), QStringList({"use [sales]", "go"}) + body.split("\r\n") + QStringList({"go"}));
}

TEST_F(SourceWindows, RunIsOfferedOnlyForACleanCompiledObjectAndOpensTheRunner)
{
    Module("[dbo].[p]", "CREATE PROCEDURE [dbo].[p] AS select 1");
    TfrmSource* w = OpenSource(ObjType::Procedure, "p");
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->actExec->isEnabled());
    w->fraMemo->txtSQL->Lines().Assign({"CREATE PROCEDURE [dbo].[p] AS selec 1"});
    EXPECT_FALSE(w->actExec->isEnabled()); // modified
    ProcedureKeeps("");
    session->fixture().exact("use [sales]\ndrop procedure [dbo].[p]");
    session->fixture().exact("CREATE PROCEDURE [dbo].[p] AS selec 1").fails("bad");
    w->Compile();
    EXPECT_TRUE(w->ErrorsShown());
    EXPECT_EQ(Errors(w), QStringList({"bad"}));
    w->SetModified(false);
    w->UpdateSourceActions();
    EXPECT_FALSE(w->actExec->isEnabled()); // errors listed
    w->fraMemo->txtSQL->Lines().Assign({"CREATE PROCEDURE [dbo].[p] AS select 1"});
    session->fixture().exact("CREATE PROCEDURE [dbo].[p] AS select 1");
    w->Compile();
    EXPECT_FALSE(w->ErrorsShown());
    EXPECT_TRUE(w->actExec->isEnabled());
    session->fixture().pattern("select type from sys\\.objects .*").returns({column("type", "char(2)")}, {{"P "}});
    session->fixture().pattern("select param\\.parameter_id .* order by 1").returns(
        {column("", "int"), column("", "sysname"), column("", "sysname"), column("", "int"), column("", "int"),
         column("", "int"), column("", "sysname"), column("", "char(1)"), column("", "bit")},
        {{0, "", "int", 0, 0, 0, "", " ", false}});
    QWidget* runner = w->actExecExecute();
    ASSERT_TRUE(qobject_cast<TfrmExecProc*>(runner)) << errors.join("\n").toStdString();
    EXPECT_EQ(qobject_cast<TfrmExecProc*>(runner)->txtName->text(), "p");
}

TEST_F(SourceWindows, NewFunctionTemplateAndSave)
{
    TfrmSource* w = OpenSource(ObjType::Function, "");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("FUNCTION - 新規"));
    EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabGrant)));
    EXPECT_FALSE(w->actSave->isEnabled());
    w->txtNameExit(w->txtName); // left without a name: the template with an empty bracketed name
    EXPECT_EQ(Editor(w), QStringList({QString::fromUtf8("CREATE FUNCTION [dbo].[] (/*@引数, @引数...*/)"),
                                      QString::fromUtf8("RETURNS int -- 戻り値のデータ型"), "AS", "BEGIN",
                                      "  DECLARE @variable int;", "  RETURN @variable;", "END", "go"}));

    Module("[dbo].[f]", "CREATE FUNCTION dbo.f(@a int) RETURNS int AS BEGIN RETURN @a END");
    TfrmSource* f = OpenSource(ObjType::Function, "f");
    ASSERT_TRUE(f);
    EXPECT_EQ(Editor(f), QStringList({"use [sales]", "go", "CREATE FUNCTION [dbo].[f]",
                                      "(@a int) RETURNS int AS BEGIN RETURN @a END", "go"}));
    QTemporaryDir dir;
    qvOption.FileDir = dir.path() + "/";
    QFile existing(dir.path() + "/dbo.f.sql");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QString proposed;
    TfrmSource::SaveDialogHook = [&](const QString&, const QString& p, const QString&) {
        proposed = p;
        return dir.path() + "/out";
    };
    qvOption.Encoding = 2;
    f->actSaveExecute();
    TfrmSource::SaveDialogHook = nullptr;
    EXPECT_EQ(proposed, dir.path() + "/dbo.f01.sql");
    QFile saved(dir.path() + "/out.sql");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_EQ(bytes, QByteArray("use [sales]\r\ngo\r\nCREATE FUNCTION [dbo].[f]\r\n"
                                "(@a int) RETURNS int AS BEGIN RETURN @a END\r\ngo\r\n"));
    EXPECT_EQ(boxes.last(), "64:" + QString::fromUtf8("スクリプトが出力されました。"));
    f->resize(760, 420);
    saveGrab(f, "source_window");
}

TEST_F(SourceWindows, SampleViewerIsOnePerWindowAndFollowsTheConnectionKind)
{
    EXPECT_EQ(SampleFileName(false, 51), "sample/procedure.sql");
    EXPECT_EQ(SampleFileName(true, 51), "sample/procedure_azure.sql");
    EXPECT_EQ(SampleFileName(false, 52), "sample/function.sql");
    EXPECT_EQ(SampleFileName(true, 52), "sample/function_azure.sql");

    const QString folder = DataDir() + "sample/";
    QDir().mkpath(folder);
    const QString file = folder + "procedure.sql";
    QFile::remove(file);
    QStringList warnings;
    TfrmSample::WarningHook = [&](const QString& text) { warnings << text; };
    Module("[dbo].[p]", "CREATE PROCEDURE [dbo].[p] AS select 1");
    TfrmSource* w = OpenSource(ObjType::Procedure, "p");
    ASSERT_TRUE(w);
    if (!QFile::exists(SampleFilePath(false, 51))) {
        // Neither the data folder nor the program folder has it: warning, no viewer.
        w->actSampleExecute();
        EXPECT_EQ(warnings, QStringList({QString::fromUtf8("ファイルが見つかりません。")}));
        EXPECT_TRUE(w->SampleWindow.isNull());
    }
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("-- first\r\nCREATE PROCEDURE dbo.sample AS select 1\r\n");
    }
    w->actSampleExecute();
    ASSERT_FALSE(w->SampleWindow.isNull());
    TfrmSample* viewer = w->SampleWindow;
    EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("PROCEDURE - サンプル"));
    EXPECT_TRUE(viewer->txtSample->ReadOnly());
    EXPECT_EQ(viewer->txtSample->Lines().ToStringList(), QStringList({"-- first", "CREATE PROCEDURE dbo.sample AS select 1"}));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("-- second\r\n");
    }
    w->actSampleExecute(); // the same viewer, reloaded
    EXPECT_EQ(w->SampleWindow.data(), viewer);
    EXPECT_EQ(viewer->txtSample->Lines().ToStringList(), QStringList({"-- second"}));
    viewer->resize(480, 300);
    saveGrab(viewer, "sample_viewer");
    // Closing the source window destroys its viewer, which writes its settings.
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Velmora\\QVS22\\GUI\\SAMPLE", true));
    reg.WriteInteger("Width", 1);
    QPointer<TfrmSample> watch(viewer);
    delete w;
    EXPECT_TRUE(watch.isNull());
    TqvRegistry after;
    ASSERT_TRUE(after.OpenKey("\\Software\\Velmora\\QVS22\\GUI\\SAMPLE", true));
    EXPECT_EQ(after.GetInteger("Width", 0), 480);
    TfrmSample::WarningHook = nullptr;
    QFile::remove(file);
}

// The sample viewer reads its file as its bytes say: a file with the UTF-8 mark shows its
// characters while the option says SHIFT-JIS, and a SHIFT-JIS file with bytes that decode to no
// character says so with its line.
TEST_F(SourceWindows, SampleViewerReadsTheMarkFirstAndNamesBytesThatDoNotDecode)
{
    const QString folder = DataDir() + "sample/";
    QDir().mkpath(folder);
    const QString file = folder + "procedure.sql";
    const int encoding = qvOption.Encoding;
    qvOption.Encoding = 0; // SHIFT-JIS
    QStringList warnings;
    TfrmSample::WarningHook = [&](const QString& text) { warnings << text; };
    Module("[dbo].[p]", "CREATE PROCEDURE [dbo].[p] AS select 1");
    TfrmSource* w = OpenSource(ObjType::Procedure, "p");
    ASSERT_TRUE(w);
    const QString line = QString::fromUtf8("-- 〜 − ¥ 😀 ～ － ￥ ① 髙 﨑 𠮷 か\u3099");
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList shown;
        QStringList warned;
    } cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + line.toUtf8() + "\r\nselect 1\r\n", {line, "select 1"}, {}},
        {"UTF-16 (BE) with its mark", "\xFE\xFF" + TextEncoding::get(TextEncoding::Utf16BE).encode(line), {line}, {}},
        {"SHIFT-JIS with 85 40", "select 1\r\n-- \x85\x40\r\n", {"select 1", QString::fromUtf8("-- \uFFFD@")},
         {QString::fromUtf8("ファイル \"%1\" の 2 行目から、SHIFT-JIS として読めないバイトがあります。\n"
                            "読めない部分は置き換えて表示しています。")
              .arg(QDir::toNativeSeparators(file))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.clear();
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        w->actSampleExecute();
        ASSERT_FALSE(w->SampleWindow.isNull());
        EXPECT_EQ(w->SampleWindow->txtSample->Lines().ToStringList(), c.shown);
        EXPECT_EQ(warnings, c.warned);
    }
    delete w;
    TfrmSample::WarningHook = nullptr;
    qvOption.Encoding = encoding;
    QFile::remove(file);
}

TEST_F(SourceWindows, PrivilegesPageAppliesThroughTheDefinitionRoad)
{
    Module("[dbo].[p]", "CREATE PROCEDURE [dbo].[p] AS select 1");
    session->fixture()
        .exact(catalog::UserListSql({15, false}, "sales", true))
        .returns({column("name", "sysname")}, {{"u1"}, {"public"}});
    session->fixture().exact("select issqluser from sysusers where name = ?").returns({column("issqluser", "int")}, {{1}});
    FixtureRule& perms = session->fixture().pattern("select d\\.name GRANTEE.*");
    perms.params = QVariantList{"sales", "dbo", "p"};
    perms.returns({column("GRANTEE", "sysname"), column("PRIVILEGE", "varchar(30)"), column("PRIVTYPE", "int")},
                  {{"u1", "EXECUTE", 205}});
    TfrmSource* w = OpenSource(ObjType::Procedure, "p", omGrant);
    ASSERT_TRUE(w) << errors.join("\n").toStdString();
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabGrant);
    ASSERT_EQ(w->fraGrant->lstGrant->topLevelItemCount(), 1);
    w->fraGrant->SelectPrincipals({"u1"});
    w->fraGrant->ClickBox(3, grants::ColDeny); // EXECUTE
    EXPECT_TRUE(w->Modified());
    EXPECT_FALSE(w->actExec->isEnabled());
    session->fixture().exact("DENY EXECUTE ON [dbo].[p] TO [u1]");
    const qsizetype mark = Mark();
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    // What the apply sent, whole, up to the reload that follows it.
    const QStringList sent = StatementsFrom(mark);
    // The reload reads the module's text after its own use line.
    const qsizetype reload = sent.indexOf(ModuleSelect) - 1;
    ASSERT_GE(reload, 0) << sent.join("\n---\n").toStdString();
    EXPECT_EQ(sent.mid(0, reload), QStringList({"use [sales]", "DENY EXECUTE ON [dbo].[p] TO [u1]"}));
    EXPECT_FALSE(w->Modified());
    w->resize(760, 460);
    saveGrab(w, "source_window_privileges");
}

// With the source history options on, a compile keeps the source before and after it.
TEST_F(SourceWindows, CompileKeepsTheSourceBeforeAndAfter)
{
    const TqvOption savedQv = qvOption;
    QTemporaryDir before, after;
    qvOption.SaveBeforeSrc = true;
    qvOption.SaveBeforeSrcDir = before.path();
    qvOption.SaveAfterSrc = true;
    qvOption.SaveAfterSrcDir = after.path();
    ScriptOption.NameTable.clear();
    Module("[dbo].[p]", "CREATE PROCEDURE [dbo].[p] AS select 1");
    TfrmSource* w = OpenSource(ObjType::Procedure, "p");
    ASSERT_TRUE(w);
    ProcedureKeeps("");
    session->fixture().exact("use [sales]\ndrop procedure [dbo].[p]");
    session->fixture().exact("CREATE PROCEDURE [dbo].[p]\nAS select 1");
    w->Compile();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    for (const QString& root : {before.path(), after.path()}) {
        QDirIterator it(root, {"*.sql"}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(it.hasNext()) << root.toStdString();
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The procedure window's script, named by the schema option (dbo is the owner's schema).
        EXPECT_EQ(text, QByteArray("CREATE PROCEDURE [p]\r\nAS select 1\r\ngo\r\n"));
    }
    qvOption = savedQv;
}

TEST_F(SourceWindows, DependencyPageShowsWhatTheTriggerReferences)
{
    Trigger("CREATE TRIGGER dbo.t_x ON dbo.T FOR INSERT AS select 1 from dbo.Log", false, false);
    session->fixture().pattern("select xtype from sysobjects where id = object_id\\(quotename.*")
        .returns({column("xtype", "char(2)")}, {{"TR"}});
    session->fixture()
        .pattern("(use \\[sales\\]\n)?select schema_name\\(b\\.uid\\), object_name\\(a\\.parent_obj\\).*N'\\[dbo\\]\\.\\[t_x\\]'.*")
        .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)"), column("", "sysname")},
                 {{"dbo", "Log", "U ", "sales"}});
    session->fixture()
        .pattern("(use \\[sales\\]\n)?select schema_name\\(b\\.uid\\), object_name\\(a\\.parent_obj\\).*")
        .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)"), column("", "sysname")}, {});
    session->fixture()
        .pattern("(use \\[sales\\]\n)?select distinct schema_name\\(b\\.uid\\).*")
        .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)"), column("", "sysname")}, {});
    session->fixture()
        .pattern("(use \\[sales\\]\n)?select distinct schema_name\\(b\\.uid\\), object_name\\(a\\.id\\).*")
        .returns({column("", "sysname"), column("", "sysname"), column("", "char(2)")}, {});
    session->fixture().pattern("use \\[sales\\]\nselect \\* from \\(select object_name.*")
        .returns({column("object_name", "sysname"), column("schema_name", "sysname"),
                  column("referenced_database_name", "sysname"), column("referenced_schema_name", "sysname"),
                  column("referenced_entity_name", "sysname"), column("type", "char(2)")},
                 {});
    TfrmTrigger* w = OpenTrigger("t_x", omCross);
    ASSERT_TRUE(w) << errors.join("\n").toStdString() << boxes.join("\n").toStdString()
                   << session->statements().join("\n---\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabCross);
    EXPECT_TRUE(w->fraCross->TreeLines(1).join("\n").contains("Log")) << w->fraCross->TreeLines(1).join("\n").toStdString();
    // The source is loaded all the same.
    EXPECT_EQ(Editor(w), QStringList({"use [sales]", "go", "CREATE TRIGGER [dbo].[t_x]",
                                      "ON dbo.T FOR INSERT AS select 1 from dbo.Log", "go"}));
    w->resize(760, 460);
    saveGrab(w, "trigger_window_dependencies");
}
