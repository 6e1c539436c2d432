#pragma once
#include <QRegularExpression>
// A connection window on the scripted session for the definition-window tests: the main
// window, the connection facts of a SQL Server 2019 session (login sa, server srv, database
// master, user dbo), message boxes recorded and answered, the DDL windows without questions.
#include "services/application.h"
#include "shell/main_window.h"
#include "services/options.h"
#include "connection/catalog_queries.h"
#include "connection/ddl_exec.h"
#include "connection/object_window.h"
#include "platform/db/scripted_session.h"
#include "tables/define_frame.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

// The columns of IndexDefinitionQuery's rows (table_recreate.h), and one row of them: the
// nonclustered index `name` (index id 2) keyed on `keyColumn`, on the partition scheme `scheme`
// (`partitionColumn`) with its partitions compressed as `compression` reads ("1:NONE,2:PAGE"),
// its other options off and its locks allowed.
inline std::vector<qv::db::ColumnDesc> IndexDefinitionColumns()
{
    std::vector<qv::db::ColumnDesc> cols;
    for (int i = 0; i < 34; ++i)
        cols.push_back(qv::db::column(QStringLiteral("c%1").arg(i), "nvarchar(4000)"));
    return cols;
}
inline QVariantList PartitionedIndexRow(const QString& name, bool unique, const QString& keyColumn, bool descending,
                                        const QString& compression, const QString& scheme, const QString& partitionColumn)
{
    QVariantList row(34);
    row[0] = name;
    row[1] = 2;
    row[2] = unique ? 1 : 0;
    row[3] = 2;
    row[4] = keyColumn;
    row[5] = descending ? 1 : 0;
    for (int i : {6, 8, 9, 10, 11, 14})
        row[i] = 0;
    row[12] = 1;
    row[13] = 1;
    row[15] = compression;
    row[16] = scheme;
    row[17] = partitionColumn;
    return row;
}

// Runs the window's "save" output action into a fresh FileDir and returns the proposed file
// name (in `folder`) and the text written; the folder stays until `folder` is destroyed.
struct SavedOutput {
    QString proposed;
    QString text;
};
inline SavedOutput SaveOutput(qv::TfrmDefine* w, const QTemporaryDir& folder)
{
    SavedOutput out;
    qv::qvOption.FileDir = folder.path();
    qv::TfrmDefine::OutputSaveDialog = [&](const QString&, const QString& p, const QString&) {
        out.proposed = p;
        return p;
    };
    w->actSave->trigger();
    qv::TfrmDefine::OutputSaveDialog = nullptr;
    QFile saved(out.proposed);
    if (saved.open(QIODevice::ReadOnly))
        out.text = QString::fromUtf8(saved.readAll());
    return out;
}

struct DefineSession : ::testing::Test {
    std::shared_ptr<qv::db::ScriptedSession> session = std::make_shared<qv::db::ScriptedSession>();
    std::unique_ptr<qv::TfrmMain> main = std::make_unique<qv::TfrmMain>();
    qv::TfrmObject* conn = nullptr;
    QStringList boxes;                 // "<flags>:<text>" of every message box
    QList<int> answers;                // answers of the next boxes (IDYES when none is left)
    QStringList errors;                // texts of the standard error box
    qv::TOpenMode savedMode = qv::qvOption.OpenMode;
    bool savedShowDDL = qv::qvOption.ShowDDL;
    bool savedCloseDDL = qv::qvOption.CloseDDL;
    int savedEncoding = qv::qvOption.Encoding;
    qv::TScriptOption savedScript = qv::ScriptOption;
    std::function<int(QWidget*, const QString&)> savedAsk = qv::TfrmDDLExec::AskHook;

    void Answer(const QString& sql, const QString& value)
    {
        session->fixture().exact(sql).returns({qv::db::column("", "nvarchar(128)")}, {{value}});
    }

    // The facts of the log-on; `azure` answers as Azure SQL Database.
    void Connect(bool azure = false, const QString& database = QStringLiteral("master"))
    {
        using namespace qv::catalog;
        const QString version = azure ? QStringLiteral("12.0.2000.8") : QStringLiteral("15.0.2000.5");
        Answer("select SERVERPROPERTY('productversion')", version);
        Answer(facts::ProductVersion, version);
        Answer(facts::Edition, azure ? QStringLiteral("SQL Azure") : QStringLiteral("Developer Edition (64-bit)"));
        Answer(facts::LoginName, "sa");
        Answer(facts::CurrentDatabase, database);
        Answer(facts::UserName, "dbo");
        Answer(facts::DefaultSchema, "dbo");
        Answer(facts::Spid, "55");
        session->fixture().pattern("set showplan.*").affects(0);
        session->fixture().exact(DatabaseListSql(azure)).returns({qv::db::column("name", "sysname")},
                                                                {{"master"}, {"sales"}, {"tempdb"}});
        // What an object holds beyond its definition, unless a test says otherwise (its rules go
        // in front): no index options but the defaults, no compressed heap, no trigger order, a sequence in use, no
        // permission on a schema.
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select i\\.name, i\\.index_id, .* where i\\.object_id = "
                     "object_id\\(quotename\\(\\?\\) \\+ '\\.' \\+ quotename\\(\\?\\)\\) and i\\.is_hypothetical = 0 .*|"
                     "(use \\[[^\\]]*\\]\r?\n)?select i\\.name, i\\.indid, .*'IsHypothetical'\\) = 0 order by .*")
            .returns({qv::db::column("name", "sysname")}, {});
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select stuff\\(\\(select N',' .* and p\\.index_id = 0 .*")
            .returns({qv::db::column("", "nvarchar(max)")}, {{QVariant()}});
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select objectproperty\\(t\\.id, 'ExecIsFirstInsertTrigger'\\).*")
            .returns({qv::db::column("", "int")}, {{0}});
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select a\\.is_exhausted, .*")
            .returns({qv::db::column("is_exhausted", "bit"), qv::db::column("", "int")}, {{false, 1}});
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select p\\.state, p\\.permission_name, u\\.name from sys\\.database_permissions p "
                     ".* where p\\.class = 3 .*")
            .returns({qv::db::column("state", "char(1)")}, {});
        // No extended property on an index, sequence, synonym, schema, user or role, no
        // certificate or asymmetric key to sign a module with, no credential for a login, no password
        // the login must change.
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select p\\.name, convert\\(nvarchar\\(4000\\), p\\.value\\).* from "
                     "sys\\.extended_properties p where p\\.class = .*|"
                     "(use \\[[^\\]]*\\]\r?\n)?select name, convert\\(nvarchar\\(4000\\), value\\)(, 0.* from .*N'INDEX'.*|.* from "
                     "::fn_listextendedproperty\\(NULL, N'USER', \\?, NULL, NULL, NULL, NULL\\).*)")
            .returns({qv::db::column("name", "sysname"), qv::db::column("value", "nvarchar(4000)")}, {});
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select \\(select count\\(\\*\\) from sys\\.certificates\\) \\+ "
                     "\\(select count\\(\\*\\) from sys\\.asymmetric_keys\\)")
            .returns({qv::db::column("", "int")}, {{0}});
        // No procedure is numbered beside the one a window re-creates.
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select (procedure_number from sys\\.numbered_procedures|distinct number from "
                     "syscomments) where .*")
            .returns({qv::db::column("", "int")}, {});
        // The re-create check's two reads of the object answer alike (one row that stands for the
        // object: a read that finds none stops the apply): nothing differs.
        session->fixture()
            .pattern("(use \\[[^\\n]*\\]\r?\n)?select /\\* re-create check \\*/ .*")
            .returns({qv::db::column("k", "nvarchar(4000)"), qv::db::column("v", "nvarchar(max)")},
                     {{QString(), QStringLiteral("<r key=\"object (set-up)\"/>")}});
        // No permission of a principal granted by another than the connection's user or login.
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select gr\\.name, p\\.permission_name, g\\.name, (user_name|suser_sname)\\(\\) "
                     "from sys\\.(database|server)_permissions p .*")
            .returns({qv::db::column("grantor", "sysname")}, {});
        // No owner given with ALTER AUTHORIZATION to a table, sequence or synonym.
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select user_name\\(o\\.principal_id\\) from sys\\.objects o where .*")
            .returns({qv::db::column("", "sysname")}, {});
        // A module created under the session's own QUOTED_IDENTIFIER and ANSI_NULLS, no owner
        // set on it, no start-up procedure, no property on its parameters or returned columns.
        session->fixture()
            .pattern("(use \\[[^\\]]*\\]\r?\n)?select (m\\.uses_quoted_identifier, m\\.uses_ansi_nulls|"
                     "objectproperty\\(t\\.id, 'ExecIsQuotedIdentOn'\\)|N'PARAMETER', objname), .*")
            .returns({qv::db::column("uses_quoted_identifier", "bit")}, {});
        session->fixture().exact("select LOGINPROPERTY(?, 'IsMustChange')").returns({qv::db::column("", "int")}, {{0}});
        session->fixture()
            .exact("select credential_id from sys.server_principals where name = ?")
            .returns({qv::db::column("credential_id", "int")}, {{QVariant()}});
        session->fixture()
            .exact("select c.name from sys.server_principal_credentials pc inner join sys.server_principals p on "
                   "p.principal_id = pc.principal_id inner join sys.credentials c on c.credential_id = pc.credential_id "
                   "where p.name = ? and (p.credential_id is null or pc.credential_id <> p.credential_id) order by c.name")
            .returns({qv::db::column("name", "sysname")}, {});
        conn = new qv::TfrmObject(nullptr, database, "sa", "pw", azure ? "x.database.windows.net" : "srv", session);
        main->AddChildWindow(conn);
    }

    void SetUp() override
    {
        qv::qvOption.ShowDDL = false;
        qv::qvOption.CloseDDL = true;
        qv::TfrmDefine::MessageHook = [this](const QString& text, int flags) {
            boxes << QString::number(flags) + ":" + text;
            return answers.isEmpty() ? 6 : answers.takeFirst();
        };
        qv::TfrmDDLExec::AskHook = [](QWidget*, const QString&) { return 6; };
        qv::SetExceptionBox([this](const QString&, const QString& text, bool) { errors << text; });
    }
    void TearDown() override
    {
        for (qv::TfrmDDLExec* w : qv::TfrmDDLExec::OpenWindows())
            w->close();
        qv::TfrmDDLExec::WaitProc();
        qv::TfrmDefine::MessageHook = nullptr;
        qv::SetExceptionBox(nullptr);
        qv::TfrmDDLExec::AskHook = savedAsk;
        qv::qvOption.OpenMode = savedMode;
        qv::qvOption.ShowDDL = savedShowDDL;
        qv::qvOption.CloseDDL = savedCloseDDL;
        qv::qvOption.Encoding = savedEncoding;
        qv::ScriptOption = savedScript;
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The statements sent from `from` on, without the re-create check's catalog reads (its own
    // tests count those: CheckReadsFrom). A read is a prepared statement, which holds no "use":
    // its "use" line goes as a batch of its own just before it, and the session goes back by a
    // "use" just after it where it was in another database; those go with the read.
    QStringList StatementsFrom(qsizetype from) const
    {
        const QStringList all = session->statements().mid(from);
        const auto isRead = [&all](qsizetype i) {
            return i >= 0 && i < all.size() && all.at(i).contains(QStringLiteral("select /* re-create check */"));
        };
        static const QRegularExpression lone(QStringLiteral("^use \\[[^\\n]*\\]$"));
        QStringList out;
        QString movedBy; // the "use" line that went just before the read
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QString line = all.at(i).trimmed();
            const bool use = lone.match(line).hasMatch();
            if (isRead(i))
                continue;
            if (use && isRead(i + 1)) {
                movedBy = line;
                continue;
            }
            const bool wayBack = use && isRead(i - 1) && !movedBy.isEmpty() && line != movedBy;
            movedBy.clear();
            if (!wayBack)
                out << all.at(i);
        }
        return out;
    }
    qsizetype CheckReadsFrom(qsizetype from) const
    {
        return session->statements().mid(from).filter(QStringLiteral("select /* re-create check */")).size();
    }
    qsizetype Mark() const { return session->statements().size(); }

    // Opens through the connection window and places the window in the main window, as the
    // object list does.
    QWidget* Open(int type, const QString& db, const QString& schema, const QString& name,
                  qv::TOpenMode mode = qv::omDefine)
    {
        QWidget* w = conn->OpenObject(type, db, schema, name, mode, false, 0, QString());
        if (w)
            main->AddChildWindow(w);
        return w;
    }
};

} // namespace qvtest
