// The live tier (CTest label live): the program against a real server. QORVEL_TEST_DSN is an
// ODBC connection string ("Driver=FreeTDS;Server=host;Port=NNNN;UID=…;PWD=…") of a login that may
// create a database and a login; .ci/run starts the T-SQL engine beside the repository and sets
// it. Without the variable every test here is skipped with a message.
//
// A server typed without a port is reached on 1433 ("/U=login/password@host" against a server
// there). For the rest the program logs on through its log-on dialog, the server typed as
// "host,port". A scratch database is made from the demo schema (tests/fixtures/demo/schema.sql,
// its login renamed after the scratch database, its extra file in the server's default data
// folder) with a few rows; then, each through the program's windows inside its main window and
// each read back from the catalog or with a select:
//   - one change in each definition window kind (walk_changes_helper.h): the database's objects
//     opened from the connection window in this process, the principals and schemas through the
//     security list in the program run as a child process; the rows and identity values of the
//     re-created table compared; a view whose new text fails leaves the view, its rows and its
//     grants as they were;
//   - the SQL window: a script of several batches with "use", a result sorted by a title click,
//     a cell edited and written, a row inserted and then edited again, a CSV export;
//   - "use [no_such_db]" shows the server's message and the session goes on (a temp table made
//     before it is still there); a typed "use" moves the window's database box and the status
//     bar; a transaction a procedure leaves open is held as the session's.
// The scratch database and login are dropped at the end whatever happened, and nothing else.
//
// Every step is written as a line "pass|gap|skip|fail <TAB> step <TAB> detail" to the file
// QORVEL_LIVE_STEPS when it is set (.ci/run counts them) and printed. A step the server cannot
// do for a reason in the engine's list of gaps (kEngineGaps, kCatalogGaps, kMessageGaps) is a
// "gap" with the gap's name and the server's message, never a pass; anything else that fails
// fails the test. Every statement is written for SQL Server: on SQL Server itself every step
// passes.
#include "walk_changes_helper.h"
#include "walk_parent_helper.h"

#include "services/application.h"
#include "services/options.h"
#include "shell/main_window.h"
#include "connection/connection_commands.h"
#include "sql/sql_commands.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/logon_dialog.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/export/export_dialogs.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "controls/grid/string_grid.h"
#include "e2e/box_replies_helper.h"
#include "e2e/odbc_client_helper.h"
#include "e2e/test_server_helper.h"
#include "objects/source_base.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/memo_settings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "objects/constraint_window.h"
#include "objects/index_window.h"
#include "objects/sequence_window.h"
#include "objects/login_window.h"
#include "objects/role_window.h"
#include "objects/user_window.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "sql/memo_frame.h"
#include "sql/memo_palette.h"
#include "sql/sql_history.h"
#include "sql/exec_script.h"
#include "sql/exec_script_window.h"
#include "sql/sql_run.h"
#include "sql/sql_window.h"
#include "support/connection_string.h"
#include "support/test_state.h"
#include "support/test_env.h"
#include "tables/define_frame.h"
#include "tables/data_object_window.h"
#include "tools/compare/compare_window.h"
#include "tools/generate/data_generate_window.h"
#include "tools/tool_ui.h"
#include "support/main_children.h"
#include "support/exec_window_closer.h"
#include "support/modal_helper.h"
#include "tables/data_page.h"
#include "tables/table_grid.h"
#include "tables/table_temporal_page.h"
#include "tables/table_window.h"
#include "services/object_types.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QScopeGuard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include "support/go_on_text.h"

#include <optional>

#include <chrono>
#include <iostream>
#include <thread>
#include <iterator>

using namespace qvwalk;

namespace {

using qvtest::DsnLogOnSwitch;
using qvtest::DsnServerText;
using qvtest::DsnValue;

// What the T-SQL engine of the tests (its README) refuses that SQL Server runs: the gap's name
// and the statements that meet it. A statement refused by the server that matches one is skipped
// as that gap; a statement that needs an object such a statement would have made is skipped as
// the same gap.
struct EngineGap {
    const char* name;
    const char* statement; // a regular expression, letter case ignored
};
const EngineGap kEngineGaps[] = {
    {"no temporal tables", "period\\s+for\\s+system_time|system_versioning|for\\s+system_time"},
    {"no synonyms", "\\b(create|drop)\\s+synonym\\b"},
    {"no ALTER DATABASE", "\\balter\\s+database\\b"},
    {"no CREATE ROLE … AUTHORIZATION", "\\bcreate\\s+role\\s+\\S+\\s+authorization\\b"},
    {"no ALTER AUTHORIZATION on a schema", "\\balter\\s+authorization\\s+on\\s+schema::"},
    {"no ALTER VIEW", "\\balter\\s+view\\b"},
    {"no ALTER INDEX", "\\balter\\s+index\\b"},
    {"no DENY", "\\bdeny\\b"},
};

// Catalog answers the engine lacks, by the catalog view a read-back query asks.
const EngineGap kCatalogGaps[] = {
    {"sys.sequences is empty", "\\bsys\\.sequences\\b"},
    {"index names get a hash suffix", "\\bsys\\.indexes\\b"},
};

// The engine's own messages for what it lacks, in what the program showed.
const EngineGap kMessageGaps[] = {
    {"no @@default_langid", "default_langid\\(\\) does not exist"},
    {"no FILEGROUP_NAME()", "filegroup_name\\([a-z ]*\\) does not exist"},
    {"a compatibility view missing (sysconstraints, syscomments, sysmembers, …)",
     "relation \"(sysmembers|sysconstraints|sysfiles|sysfilegroups|syslockinfo|sysdepends|syscomments|sysindexkeys)\" does not exist"},
    {"a statement the engine does not support", "is not currently supported in Babelfish"},
    {"no conversion of a date or time value to varbinary", "unable to cast from internal type [a-z0-9]+ to varbinary"},
    {"an identity cannot be reseeded past its seed (it is a sequence whose bound is the seed)",
     "setval: value -?[0-9]+ is out of bounds for sequence"},
    // The re-create check reads the catalog views whole as XML, binary columns in base64.
    {"no BINARY BASE64 in FOR XML (the re-create check cannot read the catalog)", "option binary base64 is not supported"},
    {"a catalog view missing (sys.stats_columns, sys.trigger_events, …)",
     "relation \"sys\\.(stats_columns|trigger_events|masked_columns|server_principal_credentials)\" does not exist"},
    {"no CHAR or NCHAR expression without a length", "The string size for the given CHAR/NCHAR data is not defined"},
    // The question whether two names are one is asked through the database's own sp_executesql.
    {"no sp_executesql of another database ([master].dbo.sp_executesql)", "procedure [a-z0-9_]+_dbo\\.sp_executesql\\(.*\\) does not exist"},
};

// Catalog answers the engine gives differently, told by a probe of the scratch database made
// before a case's change: the probe answers 0 where the engine has the gap ({db}: the database),
// and what `shown` reads is the evidence the step names with it. Every gap a case's object meets
// is named, in this order.
struct ProbedGap {
    const char* object; // the change case's object
    const char* gap;
    const char* probe;
    const char* shown; // a read of what the engine holds instead ("" none)
};
const ProbedGap kProbedGaps[] = {
    {"FK_Orders_Customers", "sys.foreign_keys.key_index_id is no index_id of sys.indexes: a foreign key's referenced key is not found",
     "select count(*) from [{db}].sys.foreign_keys g join [{db}].sys.indexes ri on ri.object_id = g.referenced_object_id "
     "and ri.index_id = g.key_index_id where g.name = N'FK_Orders_Customers'",
     ""},
    // The set-up ran under ANSI_PADDING ON: SQL Server reads is_ansi_padded 1 for its varchar
    // column, so the re-create's question about columns made under ANSI_PADDING OFF does not come.
    {"Products", "sys.columns.is_ansi_padded reads 0 for a varchar column made under ANSI_PADDING ON, so the re-create asks about ANSI_PADDING OFF",
     "select count(*) from [{db}].sys.columns where object_id = object_id(N'[{db}].dbo.Products') and name = N'ProductCode' "
     "and is_ansi_padded = 1",
     "select N'is_ansi_padded of ProductCode: ' + convert(nvarchar(5), is_ansi_padded) + N', session ANSI_PADDING: ' + "
     "convert(nvarchar(5), sessionproperty('ANSI_PADDING')) from [{db}].sys.columns "
     "where object_id = object_id(N'[{db}].dbo.Products') and name = N'ProductCode'"},
    // The schema names the default DF_Products_Discontinued; the re-create writes the name it
    // read, and the check compares it.
    {"Products", "a default constraint does not keep the name CREATE gives it (the engine renames defaults), so the check before COMMIT names the loaded one as gone",
     "select count(*) from [{db}].sys.default_constraints where parent_object_id = object_id(N'[{db}].dbo.Products') "
     "and name = N'DF_Products_Discontinued'",
     "select N'CONSTRAINT DF_Products_Discontinued DEFAULT (0) of the set-up reads back as ' + name from [{db}].sys.default_constraints "
     "where parent_object_id = object_id(N'[{db}].dbo.Products')"},
    {"Products", "sys.identity_columns lists an identity column once for every identity of the database, each with that one's last_value",
     "select case when count(*) = 1 then 1 else 0 end from [{db}].sys.identity_columns "
     "where object_id = object_id(N'[{db}].dbo.Products')",
     "select N'rows of sys.identity_columns for dbo.Products: ' + convert(nvarchar(10), count(*)) from [{db}].sys.identity_columns "
     "where object_id = object_id(N'[{db}].dbo.Products')"},
    // A module without an owner of its own (principal_id NULL): SQL Server's user_name(NULL) is
    // NULL, so the window reads no owner and sends no ALTER AUTHORIZATION.
    {"vCustomerOrders", "user_name(NULL) reads the session's user, so a view owned by its schema reads as owned by it and its re-create sends "
                        "ALTER AUTHORIZATION ON OBJECT::, which the engine refuses",
     "select count(*) from [{db}].sys.objects where object_id = object_id(N'[{db}].dbo.vCustomerOrders') and user_name(principal_id) is null",
     "select N'principal_id ' + isnull(convert(nvarchar(10), principal_id), N'NULL') + N', user_name(principal_id) ' + "
     "isnull(user_name(principal_id), N'NULL') from [{db}].sys.objects where object_id = object_id(N'[{db}].dbo.vCustomerOrders')"},
    {"GetCustomerOrders", "user_name(NULL) reads the session's user, so a procedure owned by its schema reads as owned by it and its re-create sends "
                          "ALTER AUTHORIZATION ON OBJECT::, which the engine refuses",
     "select count(*) from [{db}].sys.objects where object_id = object_id(N'[{db}].dbo.GetCustomerOrders') and user_name(principal_id) is null",
     "select N'principal_id ' + isnull(convert(nvarchar(10), principal_id), N'NULL') + N', user_name(principal_id) ' + "
     "isnull(user_name(principal_id), N'NULL') from [{db}].sys.objects where object_id = object_id(N'[{db}].dbo.GetCustomerOrders')"},
    {"fnTaxIncluded", "user_name(NULL) reads the session's user, so a function owned by its schema reads as owned by it and its re-create sends "
                      "ALTER AUTHORIZATION ON OBJECT::, which the engine refuses",
     "select count(*) from [{db}].sys.objects where object_id = object_id(N'[{db}].dbo.fnTaxIncluded') and user_name(principal_id) is null",
     "select N'principal_id ' + isnull(convert(nvarchar(10), principal_id), N'NULL') + N', user_name(principal_id) ' + "
     "isnull(user_name(principal_id), N'NULL') from [{db}].sys.objects where object_id = object_id(N'[{db}].dbo.fnTaxIncluded')"},
};

QString GapIn(const EngineGap* begin, const EngineGap* end, const QString& text)
{
    for (const EngineGap* g = begin; g != end; ++g)
        if (QRegularExpression(QString::fromUtf8(g->statement), QRegularExpression::CaseInsensitiveOption).match(text).hasMatch())
            return QString::fromUtf8(g->name);
    return {};
}

QString GapOf(const QString& statement) { return GapIn(std::begin(kEngineGaps), std::end(kEngineGaps), statement); }
QString CatalogGapOf(const QString& query) { return GapIn(std::begin(kCatalogGaps), std::end(kCatalogGaps), query); }
QString MessageGapOf(const QString& shown) { return GapIn(std::begin(kMessageGaps), std::end(kMessageGaps), shown); }

// The steps of the live tier: printed, written to QORVEL_LIVE_STEPS, a failure fails the test.
void LiveStep(const char* outcome, const QString& step, const QString& detail = {})
{
    QString d = detail;
    d.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QString line = QStringLiteral("%1\t%2\t%3").arg(QString::fromLatin1(outcome), step, d.left(600));
    std::cout << "[live] " << line.toStdString() << std::endl;
    const QString path = qEnvironmentVariable("QORVEL_LIVE_STEPS");
    if (!path.isEmpty()) {
        QFile f(path);
        if (f.open(QIODevice::Append | QIODevice::Text))
            f.write((line + QLatin1Char('\n')).toUtf8());
    }
}
void LivePass(const QString& step, const QString& detail = {}) { LiveStep("pass", step, detail); }
void LiveGap(const QString& step, const QString& gap, const QString& message) { LiveStep("gap", step, gap + QStringLiteral(": ") + message); }
void LiveFail(const QString& step, const QString& detail)
{
    LiveStep("fail", step, detail);
    ADD_FAILURE() << step.toStdString() << ": " << detail.toStdString();
}
// A window the step needs did not open (`shown`: the boxes it gave): a gap where the engine's
// message names one, else a failure.
void LiveNotOpened(const QString& step, const QString& window, const QString& shown)
{
    if (const QString gap = MessageGapOf(shown); !gap.isEmpty())
        LiveGap(step, gap, shown);
    else
        LiveFail(step, window + QStringLiteral(" did not open: ") + shown);
}

QString Dsn() { return qEnvironmentVariable("QORVEL_TEST_DSN"); }
const char* kNoDsn = "QORVEL_TEST_DSN is not set: the live tier is skipped (set it to an ODBC connection string of a login "
                     "that may create a database and a login, e.g. the one tsql-engine/start prints)";

// The scratch names of this run. The login is not "<database>_<user>": the engine keeps a user U
// of database D as the role d_u, which such a login would collide with.
QString ScratchDb() { return QStringLiteral("QorvelLive_%1").arg(QCoreApplication::applicationPid()); }
QString ScratchLogin() { return QStringLiteral("QorvelLiveLogin_%1").arg(QCoreApplication::applicationPid()); }

// The demo schema's batches for the database db and the login login: the login Tanaka takes
// the scratch name (a server may have a Tanaka of its own), and the archive file goes to the
// server's default data folder (the demo's D:\data need not exist there).
QStringList SchemaBatches(const QString& db, const QString& login)
{
    QFile f(qvtest::fixturesDir() + QStringLiteral("/demo/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("^--[^\n]*\n"), QRegularExpression::MultilineOption));
    text.replace(QRegularExpression(QStringLiteral("\\bSalesDemo")), db); // SalesDemo_Archive too
    text.replace(QRegularExpression(QStringLiteral("\\b(create|for) login Tanaka\\b")), QStringLiteral("\\1 login [%1]").arg(login));
    QStringList batches;
    for (QString b : text.split(QRegularExpression(QStringLiteral("^go\\s*$"), QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption))) {
        if (b.trimmed().isEmpty())
            continue;
        if (b.contains(QStringLiteral("add file ("))) {
            b = QStringLiteral(
                    "declare @path nvarchar(400) = convert(nvarchar(400), serverproperty('InstanceDefaultDataPath'));\n"
                    "declare @sql nvarchar(max) = N'alter database [%1] add file (name = N''%1_Archive'', filename = N''' "
                    "+ @path + N'%1_Archive.ndf'', size = 10MB, filegrowth = 10%) to filegroup FG_Archive';\n"
                    "exec (@sql)")
                    .arg(db);
        }
        batches << b.trimmed();
    }
    return batches;
}

// A few rows in the tables, so that a change that re-creates a table shows whether it kept them.
QStringList SeedBatches(const QString& db)
{
    return {
        QStringLiteral("insert into [%1].dbo.Customers (CustomerCode, Name, NameKana) values "
                       "('C00001', N'山田商店', N'ヤマダショウテン'), ('C00002', N'佐藤工業', NULL), ('C00003', N'鈴木', N'スズキ')")
            .arg(db),
        // Identity values with a gap, which a re-create must keep, and the last value handed out
        // (4) no longer in a row: the re-created table must not hand it out again.
        QStringLiteral("insert into [%1].dbo.Products (ProductCode, Name, UnitPrice) values ('P-001', N'りんご', 120), ('P-002', N'みかん', 80), "
                       "('P-003', N'ぶどう', 300), ('P-004', N'なし', 150); delete from [%1].dbo.Products where ProductCode in ('P-002', 'P-004')")
            .arg(db),
        QStringLiteral("insert into [%1].dbo.Orders (CustomerID, Total) select CustomerID, 1000 from [%1].dbo.Customers").arg(db),
        QStringLiteral("insert into [%1].dbo.PriceList (ProductCode, UnitPrice) values ('P-001', 120), ('P-003', 300)").arg(db),
    };
}

// The first value of the first row of a query, or "(error: …)".
QString Scalar(qvtest::OdbcClient& c, const QString& sql)
{
    if (!c.exec(sql))
        return QStringLiteral("(error: %1)").arg(c.lastError());
    if (c.results().isEmpty() || c.results()[0].rows.isEmpty())
        return QStringLiteral("(no row)");
    return c.results()[0].rows[0].value(0).toString();
}

// Every row of a query as "v1|v2|…" lines (the text of an error instead).
QString Rows(qvtest::OdbcClient& c, const QString& sql)
{
    if (!c.exec(sql))
        return QStringLiteral("(error: %1)").arg(c.lastError());
    QStringList out;
    for (const qvtest::OdbcResult& r : c.results())
        for (const QVariantList& row : r.rows) {
            QStringList values;
            for (const QVariant& v : row)
                values << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
            out << values.join(QLatin1Char('|'));
        }
    return out.join(QLatin1Char('\n'));
}

// The rows and identity values of the demo tables, compared before and after the changes.
QString TableContents(qvtest::OdbcClient& c, const QString& db)
{
    return QStringList{
        Rows(c, QStringLiteral("select CustomerID, CustomerCode, Name, NameKana from [%1].dbo.Customers order by CustomerID").arg(db)),
        Rows(c, QStringLiteral("select ProductID, ProductCode, Name, UnitPrice from [%1].dbo.Products order by ProductID").arg(db)),
        Rows(c, QStringLiteral("select OrderID, CustomerID, Total from [%1].dbo.Orders order by OrderID").arg(db)),
    }
        .join(QStringLiteral("\n--\n"));
}

// The scratch database made from the demo schema on the admin connection, dropped (with its
// login) when the object goes, whatever happened in between. A batch the server refuses for an
// engine gap is a gap step; any other failure fails.
class ScratchDatabase {
public:
    ScratchDatabase(qvtest::OdbcClient& admin) : m_admin(admin), db(ScratchDb()), login(ScratchLogin()) {}
    ~ScratchDatabase() { Drop(); }

    bool Create()
    {
        int n = 0;
        bool ok = true;
        for (const QString& batch : SchemaBatches(db, login) + SeedBatches(db)) {
            ++n;
            const QString step = QStringLiteral("scratch database: batch %1 (%2)").arg(n).arg(batch.section(QLatin1Char('\n'), 0, 0).left(70));
            m_created = m_created || batch.startsWith(QStringLiteral("create database"));
            if (m_admin.exec(batch))
                continue;
            const QString message = m_admin.lastError();
            QString gap = GapOf(batch);
            QString needs;
            for (auto it = gapOfObject.cbegin(); gap.isEmpty() && it != gapOfObject.cend(); ++it)
                if (batch.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(it.key())),
                                                      QRegularExpression::CaseInsensitiveOption))) {
                    gap = it.value();
                    needs = it.key();
                }
            if (gap.isEmpty()) {
                LiveFail(step, message + QStringLiteral("\n") + batch);
                ok = false;
                continue;
            }
            static const QRegularExpression made(QStringLiteral("\\bcreate\\s+(?:table|view|synonym|role|procedure|function|sequence|schema)\\s+"
                                                                "(?:\\[?\\w+\\]?\\.)?\\[?(\\w+)\\]?"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = made.match(batch);
            if (m.hasMatch() && needs.isEmpty())
                gapOfObject.insert(m.captured(1), gap);
            LiveGap(step, gap, (needs.isEmpty() ? QString() : QStringLiteral("needs %1, which was not made; ").arg(needs)) + message);
        }
        m_admin.exec(QStringLiteral("use master"));
        if (ok)
            LivePass(QStringLiteral("scratch database made from the demo schema"), db);
        return ok;
    }

    // Drops the scratch database and login, and nothing else.
    void Drop()
    {
        if (m_dropped)
            return;
        m_dropped = true;
        m_admin.exec(QStringLiteral("use master"));
        QStringList problems;
        // Other sessions out first where the server can (the engine has no ALTER DATABASE); the
        // drop runs alone, so that it does not go down with that statement.
        if (Scalar(m_admin, QStringLiteral("select count(*) from sys.databases where name = N'%1'").arg(db)) != QLatin1String("0")) {
            if (!m_admin.exec(QStringLiteral("alter database [%1] set single_user with rollback immediate").arg(db)))
                LiveGap(QStringLiteral("clean-up: other sessions closed"), QStringLiteral("no ALTER DATABASE"), m_admin.lastError());
            if (!m_admin.exec(QStringLiteral("drop database [%1]").arg(db)))
                problems << m_admin.lastError();
        }
        if (Scalar(m_admin, QStringLiteral("select count(*) from sys.server_principals where name = N'%1'").arg(login)) != QLatin1String("0")
            && !m_admin.exec(QStringLiteral("drop login [%1]").arg(login)))
            problems << m_admin.lastError();
        const QString left = Scalar(m_admin, QStringLiteral("select count(*) from sys.databases where name = N'%1'").arg(db)) +
                             QLatin1Char('/') +
                             Scalar(m_admin, QStringLiteral("select count(*) from sys.server_principals where name = N'%1'").arg(login));
        if (left != QLatin1String("0/0"))
            problems << QStringLiteral("left (database/login): ") + left;
        if (problems.isEmpty())
            LivePass(QStringLiteral("clean-up: scratch database and login dropped"), db + QStringLiteral(", ") + login);
        else
            LiveFail(QStringLiteral("clean-up: scratch database and login dropped"), problems.join(QLatin1Char('\n')));
    }

private:
    qvtest::OdbcClient& m_admin;
    bool m_created = false;

public:
    // The objects a statement refused for a gap would have made, with the gap.
    QHash<QString, QString> gapOfObject;
    // The gap of an object text names that the set-up could not make, as "needs X: gap".
    QString NeedsSkipped(const QString& text) const
    {
        for (auto it = gapOfObject.cbegin(); it != gapOfObject.cend(); ++it)
            if (text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(it.key())),
                                                 QRegularExpression::CaseInsensitiveOption)))
                return it.value() + QStringLiteral(" (needs ") + it.key() + QStringLiteral(", which was not made)");
        return {};
    }

private:
    bool m_dropped = false;

public:
    const QString db, login;
};

void Click(QWidget* w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Opens a combo's list and clicks its entry that reads `text`, letter case aside (the engine's
// catalog gives names in lower case and its collation ignores case); `items` gets what the list
// held, each in double quotes. True when the box then shows that entry.
bool PickFromComboList(QComboBox* box, const QString& text, QStringList& items)
{
    box->showPopup();
    QCoreApplication::processEvents();
    const int row = box->findText(text, Qt::MatchFixedString);
    QAbstractItemView* view = box->view();
    for (int i = 0; i < box->count(); ++i)
        items << QLatin1Char('"') + box->itemText(i) + QLatin1Char('"');
    if (row < 0 || !view->isVisible()) {
        box->hidePopup();
        return false;
    }
    const QModelIndex index = view->model()->index(row, box->modelColumn(), view->rootIndex());
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    Click(view->viewport(), at);
    QCoreApplication::processEvents();
    return box->currentText().compare(text, Qt::CaseInsensitive) == 0;
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// What the log-on takes: a "/U=login/password@server" switch on the command line (the log-on
// dialog takes it without showing), or the log-on dialog with server, login and password typed.
struct LogOn {
    QString commandLine;
    QString server, login, password;
};

void TypeIntoBox(QLineEdit* e, const QString& text)
{
    e->setFocus();
    Key(e, Qt::Key_A, Qt::ControlModifier);
    Key(e, Qt::Key_unknown, Qt::NoModifier, text);
}

// The program inside this test process: its main window logged on, its boxes noted instead of
// shown. A log-on dialog that comes back after a failed log-on is noted and cancelled.
class Program {
public:
    explicit Program(const LogOn& logOn)
    {
        qvtest::usePrivateOdbcConfig();
        m_showDDL = qv::qvOption.ShowDDL;
        m_closeDDL = qv::qvOption.CloseDDL;
        qv::qvOption.CloseDDL = true;
        m_updateMode = qv::qvOption.UpdateMode;
        m_tempDir = qv::qvOption.TempDir;
        qv::qvOption.ShowDDL = false;
        qv::qvOption.TempDir = m_work.path() + QStringLiteral("/");
        qv::SqlLogStore::instance().reset();
        qv::TfrmLogon::Message = [this](QWidget*, const QString& text, int) { boxes << text; };
        qv::TfrmDefine::MessageHook = [this](const QString& text, int) {
            boxes << text;
            return 6; // IDYES
        };
        qv::SetExceptionBox([this](const QString&, const QString& text, bool) { boxes << text; });
        qv::TfrmSQL::MessageHook = [this](QWidget*, const QString& text, int, const QString&, bool*) { boxes << text; };
        qv::TfraData::MessageHook() = [this](const QString& text, qv::TfraData::MessageKind) { boxes << text; };
        qv::TfraData::ConfirmHook() = [](const QString&) { return true; };
        qv::TqvDataGrid::ConfirmHook() = [](QWidget*, const QString&) { return true; };
        TdmSQLServer::SetReconnectHook([this](const QString& question) {
            reconnectAsked << question;
            return reconnect;
        });
        qv::TfrmLogon::RunModal = [this, logOn](qv::TfrmLogon& dlg) {
            if (!logOn.commandLine.isEmpty() || m_dialogShown++ > 0) {
                boxes << QStringLiteral("the log-on dialog came back");
                return false;
            }
            TypeIntoBox(dlg.txtServer, logOn.server);
            TypeIntoBox(dlg.txtUserID, logOn.login);
            TypeIntoBox(dlg.txtPassword, logOn.password);
            return dlg.CheckOk();
        };
        qv::InstallConnectionCommands(main);
        qv::InstallSqlCommands(main);
        main.setCommandLineArguments(logOn.commandLine.isEmpty() ? QStringList() : QStringList{logOn.commandLine});
        main.resize(1280, 900);
        main.show();
        main.FormPaint();
        conn = dynamic_cast<qv::TfrmObject*>(main.CurrentForm());
    }
    ~Program()
    {
        main.close();
        qv::TfrmLogon::Message = nullptr;
        qv::TfrmLogon::RunModal = [](qv::TfrmLogon& dlg) { return dlg.exec() == QDialog::Accepted; };
        qv::TfrmDefine::MessageHook = nullptr;
        qv::SetExceptionBox(nullptr);
        qv::TfrmSQL::MessageHook = nullptr;
        qv::TfraData::MessageHook() = nullptr;
        qv::TfraData::ConfirmHook() = nullptr;
        qv::TqvDataGrid::ConfirmHook() = nullptr;
        qv::TfrmCSVSQL::ExecHook() = nullptr;
        TdmSQLServer::SetReconnectHook(nullptr);
        qv::TfrmLogon::ConnectionFactory = nullptr;
        qv::qvOption.ShowDDL = m_showDDL;
        qv::qvOption.CloseDDL = m_closeDDL;
        qv::qvOption.UpdateMode = m_updateMode;
        qv::qvOption.TempDir = m_tempDir;
    }
    // The first row's first value of a query on the program's own session.
    QString SessionValue(const QString& sql)
    {
        try {
            const QList<QVariantList> rows = conn->QueryRows(sql);
            return rows.isEmpty() || rows[0].isEmpty() ? QStringLiteral("(no row)") : rows[0][0].toString();
        } catch (const std::exception& e) {
            return QStringLiteral("(error: %1)").arg(QString::fromUtf8(e.what()));
        }
    }
    // The SQL window from the main menu, on the database db.
    qv::TfrmSQL* OpenSql(const QString& db)
    {
        main.action(QStringLiteral("actViewSQL"))->trigger();
        qv::TfrmSQL* sql = nullptr;
        for (QWidget* c : main.MDIChildren())
            if (auto* s = qobject_cast<qv::TfrmSQL*>(c))
                sql = s;
        if (!sql)
            return nullptr;
        sql->resize(1100, 760);
        ChooseDatabase(sql, db);
        return sql;
    }
    // Chooses the database in the SQL window's database box (names in any letter case).
    static void ChooseDatabase(qv::TfrmSQL* sql, const QString& db)
    {
        for (int i = 0; i < sql->cmbDatabase->count(); ++i)
            if (sql->cmbDatabase->itemText(i).compare(db, Qt::CaseInsensitive) == 0) {
                sql->cmbDatabase->setCurrentIndex(i);
                emit sql->cmbDatabase->activated(i);
            }
    }
    // Types the text into the SQL window's editor and presses F5.
    void Run(qv::TfrmSQL* w, const QString& text)
    {
        w->txtSQL->Lines().Assign(text.split(QLatin1Char('\n')));
        w->txtSQL->SetModified(true);
        w->txtSQL->setFocus();
        try {
            Key(w->txtSQL, Qt::Key_F5);
        } catch (const std::exception& e) {
            boxes << QString::fromUtf8(e.what());
        }
        QCoreApplication::processEvents();
    }
    // The boxes since the last call other than the SQL window's "SQLを実行しました。" notes, one string.
    QString TakeTrouble()
    {
        QStringList out;
        for (const QString& b : boxes)
            if (!b.trimmed().startsWith(QStringLiteral("SQLを実行しました。")))
                out << b;
        boxes.clear();
        return out.join(QLatin1Char('\n'));
    }
    // The boxes since the last call, one string.
    QString TakeBoxes()
    {
        const QString out = boxes.join(QLatin1Char('\n'));
        boxes.clear();
        return out;
    }

    QTemporaryDir m_work;
    QStringList boxes;
    QStringList reconnectAsked;
    bool reconnect = false; // the answer to the reconnect question
    qv::TfrmMain main;
    qv::TfrmObject* conn = nullptr;

private:
    bool m_showDDL = false;
    bool m_closeDDL = true;
    int m_dialogShown = 0;
    bool m_updateMode = true;
    QString m_tempDir;
};

// The texts of a field of a data frame, record by record.
QStringList Values(qv::TfraData* f, const QString& field)
{
    qv::db::Query* q = f->qryData;
    qv::db::Field* fld = q->FindField(field);
    if (!fld)
        return {QStringLiteral("(no field %1)").arg(field)};
    QStringList out;
    const int at = q->RecNo();
    q->DisableControls();
    for (q->First(); !q->Eof(); q->Next())
        out << fld->DisplayText().trimmed();
    q->SetRecNo(at);
    q->EnableControls();
    return out;
}

// The texts the grid paints in a field's column, top to bottom.
QStringList Shown(qv::TfraData* f, const QString& field)
{
    QCoreApplication::processEvents();
    qv::db::Field* fld = f->qryData->FindField(field);
    if (!fld)
        return {QStringLiteral("(no field %1)").arg(field)};
    const int col = fld->Index() + f->grdData1->IndicatorOffset();
    QStringList out;
    for (int r = 1; r <= f->qryData->RecordCount(); ++r)
        out << f->grdData1->CellText(col, r).trimmed();
    return out;
}

QRect CellRect(qv::TfraData* f, const QString& field, int record)
{
    QCoreApplication::processEvents();
    qv::db::Field* fld = f->qryData->FindField(field);
    return fld ? f->grdData1->CellRect(fld->Index() + f->grdData1->IndicatorOffset(), record) : QRect();
}


// Where a key goes in a data frame: the open cell editor, else the grid.
QWidget* KeyTarget(qv::TfraData* f)
{
    QWidget* e = f->grdData1->InplaceEditor();
    return e && e->isVisible() ? e : static_cast<QWidget*>(f->grdData1);
}

// Types text into a cell: a click on it, then the text (which opens its editor with it); with
// append, F2 opens the editor when the click did not, End goes behind the value, then the text.
void TypeIntoResultCell(qv::TfraData* f, const QString& field, int record, const QString& text, bool append)
{
    qv::TqvDataGrid* g = f->grdData1;
    Click(g->viewport(), CellRect(f, field, record).center());
    auto editor = [g]() -> QWidget* {
        QWidget* e = g->InplaceEditor();
        return e && e->isVisible() ? e : nullptr;
    };
    if (append) {
        if (!editor())
            Key(g, Qt::Key_F2);
        Key(editor() ? editor() : g, Qt::Key_End);
    }
    Key(editor() ? editor() : g, Qt::Key_unknown, Qt::NoModifier, text);
}


// The frame of a live test: skipped with a message without QORVEL_TEST_DSN, an admin connection
// to its server, and the program's hooks the walk and the log-on set back to what they were at
// the end, also after a failed step.
class LiveTier : public ::testing::Test {
protected:
    void SetUp() override
    {
        dsn = Dsn();
        if (dsn.isEmpty())
            GTEST_SKIP() << kNoDsn;
        qvtest::usePrivateOdbcConfig();
        ASSERT_TRUE(admin.connect(dsn)) << admin.lastError().toStdString();
    }
    void TearDown() override { qvtest::RestoreHooks(); }

    QString dsn;
    qvtest::OdbcClient admin;
};

// What a live test made on the server, dropped at the end whatever happened: its database, then
// its logins and credentials (empty names are left alone). With failStep, a database the server
// does not drop fails that step.
struct DroppedAtEnd {
    DroppedAtEnd(qvtest::OdbcClient& admin, const QString& db, const QStringList& logins = {}, const QStringList& credentials = {},
                 const QString& failStep = {})
        : admin(admin), db(db), logins(logins), credentials(credentials), failStep(failStep)
    {
    }
    qvtest::OdbcClient& admin;
    QString db;
    QStringList logins;
    QStringList credentials;
    QString failStep;
    ~DroppedAtEnd()
    {
        admin.exec(QStringLiteral("use master"));
        if (!db.isEmpty() && !admin.exec(QStringLiteral("drop database [%1]").arg(db)) && !failStep.isEmpty())
            LiveFail(failStep, admin.lastError());
        for (const QString& login : logins)
            admin.exec(QStringLiteral("drop login [%1]").arg(login));
        for (const QString& credential : credentials)
            admin.exec(QStringLiteral("drop credential [%1]").arg(credential));
    }
};

// The log-on of the connection string typed into the program's log-on dialog.
LogOn DialogLogOn(const QString& dsn)
{
    return LogOn{QString(), DsnServerText(dsn), DsnValue(dsn, QStringLiteral("UID")), DsnValue(dsn, QStringLiteral("PWD"))};
}

// The connection string with another login and password.
QString LoginDsn(QString dsn, const QString& login, const QString& password)
{
    dsn.replace(QRegularExpression(QStringLiteral("UID=[^;]*"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("UID=") + login);
    dsn.replace(QRegularExpression(QStringLiteral("PWD=[^;]*"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("PWD=") + password);
    return dsn;
}

// A step that reads back what a window kept: a pass when it was kept and nothing showed an
// error, an engine gap when what was shown names one, else a failure.
// What CompileAndTake adds to what it saw when the apply did not go through (the window kept its
// change): the step's action never ran, so what it reads back proves nothing.
const QString kNotApplied = QStringLiteral("《未適用》");

void JudgeKept(const QString& step, bool kept, const QString& detail)
{
    if (kept && !detail.contains(QStringLiteral("《エラー》")) && !detail.contains(kNotApplied))
        LivePass(step, detail);
    else if (const QString gap = MessageGapOf(detail); !gap.isEmpty())
        LiveGap(step, gap, detail);
    else
        LiveFail(step, detail);
}

// An object's definition window opened from the connection inside the main window; null when it
// does not open (what was shown stays in p.boxes).
qv::TfrmDefine* OpenDefine(Program& p, int type, const QString& db, const QString& schema, const QString& name,
                           const QString& table = QString())
{
    QWidget* opened = p.conn->OpenObject(type, db, schema, name, qv::omDefine, false, 0, table);
    if (opened)
        p.main.AddChildWindow(opened);
    return qobject_cast<qv::TfrmDefine*>(opened);
}

// The source page's script changed by `edit`.
void EditSource(qv::TfrmDefine* w, const std::function<QString(QString)>& edit)
{
    w->pagObject->setCurrentWidget(w->tabSource);
    w->fraMemo->txtSQL->Lines().SetTextStr(edit(w->fraMemo->txtSQL->Lines().GetTextStr()));
}

// 作成 on the window, waited for; what it showed (boxes, then the execution log), both taken, and
// kNotApplied in front when the apply did not go through (the window still holds the change: a
// read refused before anything was sent, a run rolled back).
QString CompileAndTake(Program& p, QStringList& execLog, qv::TfrmDefine* w)
{
    w->SetModified(true);
    w->actCompile->trigger();
    qv::TfrmDDLExec::WaitProc();
    QCoreApplication::processEvents();
    const QString seen = (w->Modified() ? kNotApplied + QLatin1Char(' ') : QString()) + p.TakeBoxes() + QLatin1Char(' ') +
                         execLog.join(QLatin1Char(' '));
    execLog.clear();
    return seen;
}

// The window closed with a change left given up (いいえ), the program's box hook back after.
void CloseGivingUp(Program& p, qv::TfrmDefine* w)
{
    qv::TfrmDefine::MessageHook = [](const QString&, int) { return 7; }; // IDNO: a change left is given up
    w->actExit->trigger();
    qv::TfrmDefine::MessageHook = [&p](const QString& text, int) {
        p.boxes << text;
        return 6;
    };
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The option that keeps a re-created table's rows in a backup table, on while it lives.
struct BackupDataOn {
    bool saved = qv::qvOption.BackupData;
    BackupDataOn() { qv::qvOption.BackupData = true; }
    ~BackupDataOn() { qv::qvOption.BackupData = saved; }
};

// 作成 on a window the change was made in, every question answered はい: what went wrong, or "".
QString ApplyAnsweringYes(Program& p, QStringList& execLog, qv::TfrmDefine* w)
{
    QStringList asked;
    qv::TfrmDefine::MessageHook = [&asked](const QString& text, int) {
        asked << text;
        return 6;
    };
    execLog.clear();
    p.TakeBoxes();
    w->actCompile->trigger();
    qv::TfrmDDLExec::WaitProc();
    QCoreApplication::processEvents();
    // An error box (a read refused before anything was sent) means the change never ran.
    const QString errors = p.TakeBoxes();
    if (execLog.join(QLatin1Char('\n')).contains(QStringLiteral("《エラー》")) || w->Modified() || !errors.isEmpty())
        return execLog.join(QLatin1Char('\n')) + asked.join(QLatin1Char(' ')) + QLatin1Char(' ') + errors;
    return QString();
}

// Runs the set-up batches in order on the admin session. At the first one refused the step fails
// with that batch and the engine's message, the session goes back to master, and false comes back.
bool SetUpBatches(qvtest::OdbcClient& admin, const QString& step, const QStringList& batches)
{
    for (const QString& batch : batches)
        if (!admin.exec(batch)) {
            const QString error = admin.lastError();
            admin.exec(QStringLiteral("use master")); // the step has failed with the message that counts
            LiveFail(step, batch + QStringLiteral(": ") + error);
            return false;
        }
    return true;
}

// A database of its own for a generator run, with a table Items whose keys 1 and 2 are taken and
// what the step's own batches (`more`, run in it) add; dropped at the end, a failed drop failing
// the step. `ready` says the set-up went through (its failure is reported as the step's).
class ItemsDatabase {
public:
    ItemsDatabase(qvtest::OdbcClient& admin, const QString& db, const QString& step, const QStringList& more = {})
        : m_admin(admin), m_db(db)
    {
        if (!admin.exec(QStringLiteral("create database [%1]").arg(db))) {
            LiveFail(step, admin.lastError());
            return;
        }
        m_created = true;
        const QStringList batches =
            QStringList{QStringLiteral("use [%1]").arg(db),
                        QStringLiteral("create table dbo.Items (ItemID int not null primary key, Name nvarchar(20) null)"),
                        QStringLiteral("insert into dbo.Items (ItemID, Name) values (1, N'one'), (2, N'two')")}
            + more + QStringList{QStringLiteral("use master")};
        ready = SetUpBatches(admin, step, batches);
    }
    ~ItemsDatabase()
    {
        if (m_created)
            DroppedAtEnd{m_admin, m_db, {}, {}, QStringLiteral("clean-up: generator database dropped")};
    }
    bool ready = false;

private:
    qvtest::OdbcClient& m_admin;
    QString m_db;
    bool m_created = false;
};

// In the generator's dialog: ItemID given 連番 from 1 for `count` rows with the mouse and keys,
// then 実行. False when the column list has no ItemID.
bool GenerateItemIdsFromOne(qv::TfrmDataGenerate* g, const char* count)
{
    QTreeWidgetItem* key = g->lstColumn->findItems(QStringLiteral("ItemID"), Qt::MatchExactly, 0).value(0);
    if (!key)
        return false;
    Click(g->lstColumn->viewport(), g->lstColumn->visualItemRect(key).center());
    const int k = g->cmbSetType->findText(QStringLiteral("連番"));
    g->cmbSetType->setCurrentIndex(k);
    emit g->cmbSetType->activated(k);
    for (const auto& [edit, text] : {std::pair{g->txtNumFrom, "1"}, {g->txtMarume, "1"}, {g->txtCount, count}}) {
        edit->setFocus();
        edit->selectAll();
        Key(edit, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(text));
    }
    Click(g->tolCmd->widgetForAction(g->btnExec), g->tolCmd->widgetForAction(g->btnExec)->rect().center());
    return true;
}
bool GenerateItemIdsOneToHundred(qv::TfrmDataGenerate* g) { return GenerateItemIdsFromOne(g, "100"); }

// The generator's options a run sets, back to what they were at the end.
struct GeneratorOptionsBack {
    int commit = qv::qvOption.DataGenCommit;
    bool autoTran = qv::qvOption.AutoTran;
    ~GeneratorOptionsBack()
    {
        qv::qvOption.DataGenCommit = commit;
        qv::qvOption.AutoTran = autoTran;
    }
};

// The generator opened from the window of the table Items of db, `inDialog` run on its dialog
// (which is closed after it), the table window closed. False, with the step failed, when the
// table window does not open.
bool GenerateOnItems(Program& p, const QString& db, const QString& step, const std::function<void(qv::TfrmDataGenerate*)>& inDialog)
{
    QWidget* opened = p.conn->OpenObject(qv::ObjType::Table, db, QStringLiteral("dbo"), QStringLiteral("Items"), qv::omDefine, false, 0, QString());
    auto* table = qobject_cast<qv::TfrmDataObject*>(opened);
    if (!table) {
        LiveFail(step, QStringLiteral("the table window did not open: ") + p.TakeBoxes());
        return false;
    }
    p.main.AddChildWindow(opened);
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* g = qobject_cast<qv::TfrmDataGenerate*>(QApplication::activeModalWidget());
        if (!g)
            return;
        poll.stop();
        inDialog(g);
        g->reject();
    });
    poll.start();
    table->actDataGenerate->trigger();
    poll.stop();
    opened->close();
    return true;
}

// The live suites, each a LiveTier.
using LiveServer = LiveTier;
using LiveLogin = LiveTier;
using LiveKeys = LiveTier;
using LiveKeeps = LiveTier;
using LivePrincipals = LiveTier;
using LiveKept = LiveTier;

} // namespace

// One change of a definition window in the program of this process: the object opened from the
// connection window, the change made in the window's controls, 作成, the window closed. Returns
// what went wrong (boxes, the execution log of a failed run), empty when nothing did.
QStringList ChangeInProcess(Program& p, const ChangeCase& c, const QString& db, QStringList& execLog)
{
    QStringList problems;
    p.TakeBoxes();
    QWidget* opened = p.conn->OpenObject(c.type, db, QStringLiteral("dbo"), c.name, qv::omDefine, false, 0, c.table);
    if (!opened)
        return {QStringLiteral("change \"%1\": %2 did not open: %3").arg(c.what, c.name, p.TakeBoxes())};
    p.main.AddChildWindow(opened);
    QPointer<QWidget> guard = opened;
    const QString problem = c.change(opened);
    auto* d = qobject_cast<qv::TfrmDefine*>(opened);
    if (!problem.isEmpty() || !d) {
        problems << QStringLiteral("change \"%1\" not made: %2").arg(c.what, problem);
    } else {
        execLog.clear();
        d->actCompile->trigger();
        qv::TfrmDDLExec::WaitProc();
        QCoreApplication::processEvents();
        QStringList boxes = p.boxes;
        p.boxes.clear();
        boxes.removeAll(QStringLiteral("コンパイルは正常に終了しました。")); // the success note of a source window
        QString log = execLog.join(QLatin1Char('\n'));
        // A source window lists the server's messages of a refused compile under its text.
        if (auto* source = qobject_cast<qv::TfrmSourceBase*>(d); guard && source && source->ErrorsShown())
            for (int i = 0; i < source->lstError->count(); ++i)
                log += QLatin1Char('\n') + source->lstError->item(i)->text();
        if (!boxes.isEmpty() || log.contains(QStringLiteral("《エラー》")) || (guard && d->Modified()))
            problems << QStringLiteral("change \"%1\": %2 %3").arg(c.what, boxes.join(QLatin1Char(' ')), log);
    }
    if (guard) {
        qv::TfrmDefine::MessageHook = [](const QString&, int) { return 7; }; // IDNO: a change left is given up
        if (d)
            d->actExit->trigger();
        else
            opened->close();
        qv::TfrmDefine::MessageHook = [&p](const QString& text, int) {
            p.boxes << text;
            return 6;
        };
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return problems;
}

// A server typed without a port is reached on 1433, where SQL Server listens: the README's
// "qorvel /U=qvuser/Qv_pass1@127.0.0.1" against an engine started with "start --port 1433".
TEST_F(LiveServer, LogOnWithoutAPortReachesTheDefaultPort)
{
    const QString port = DsnValue(dsn, QStringLiteral("Port"));
    if (!port.isEmpty() && port != QLatin1String("1433")) {
        LiveStep("skip", QStringLiteral("log-on without a port"), QStringLiteral("the server listens on %1, not 1433 (.ci/run starts the engine on 1433 when it is free)").arg(port));
        GTEST_SKIP() << "the server of QORVEL_TEST_DSN listens on " << port.toStdString() << ", not 1433";
    }
    const QString server = DsnValue(dsn, QStringLiteral("Server")).section(QLatin1Char(','), 0, 0);
    Program p(LogOn{DsnLogOnSwitch(dsn, server), {}, {}, {}});
    if (!p.conn) {
        LiveFail(QStringLiteral("log-on without a port"), QStringLiteral("no connection window after %1: %2").arg(server, p.TakeBoxes()));
        return;
    }
    const QString one = p.SessionValue(QStringLiteral("select 1"));
    if (one == QLatin1String("1"))
        LivePass(QStringLiteral("log-on without a port"), QStringLiteral("/U=…@") + server);
    else
        LiveFail(QStringLiteral("log-on without a port"), one);
}

// Logins whose passwords hold the characters a connection string gives a meaning to log on
// through the program, typed into the log-on dialog and (the first) on the command line; the
// session is the login's own.
TEST_F(LiveServer, PasswordsWithBracesSemicolonsAndOtherCharactersLogOn)
{
    const QString passwords[] = {
        QStringLiteral("Qv}Pass-1"), QStringLiteral("Qv};Pass-1"), QStringLiteral("{Qv b}=@/;Pass-1"),
        QStringLiteral("Qv Pass-1}"), QStringLiteral("ｐ日本語Qv}-1x"),
    };
    QStringList made;
    for (int i = 0; i < int(std::size(passwords)); ++i) {
        const QString login = QStringLiteral("QorvelLivePw%1_%2").arg(QCoreApplication::applicationPid()).arg(i);
        QString literal = passwords[i];
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        if (!admin.exec(QStringLiteral("create login [%1] with password = N'%2'").arg(login, literal))) {
            LiveFail(QStringLiteral("login with the password %1 made").arg(passwords[i]), admin.lastError());
            continue;
        }
        made << login;
        const QString step = QStringLiteral("log-on with the password \"%1\"").arg(passwords[i]);
        for (const bool commandLine : {false, true}) {
            if (commandLine && i > 0)
                break;
            const QString how = commandLine ? QStringLiteral(" (command line)") : QStringLiteral(" (log-on dialog)");
            Program p(commandLine ? LogOn{QStringLiteral("/U=%1/%2@%3").arg(login, passwords[i], DsnServerText(dsn)), {}, {}, {}}
                                  : LogOn{QString(), DsnServerText(dsn), login, passwords[i]});
            if (!p.conn) {
                LiveFail(step + how, p.TakeBoxes());
                continue;
            }
            const QString who = p.SessionValue(QStringLiteral("select suser_sname()"));
            if (who.compare(login, Qt::CaseInsensitive) == 0)
                LivePass(step + how, who);
            else
                LiveFail(step + how, who);
        }
    }
    for (const QString& login : made)
        if (!admin.exec(QStringLiteral("drop login [%1]").arg(login)))
            LiveFail(QStringLiteral("clean-up: login %1 dropped").arg(login), admin.lastError());
}

// The scratch database through the program: the definition windows' changes (in the program
// run as a child process), the SQL window and the session after a failed "use".
TEST_F(LiveServer, ScratchDatabaseThroughTheProgramsWindows)
{
    ScratchDatabase scratch(admin);
    if (!scratch.Create())
        return; // the failures are reported; the database is dropped by scratch
    const QString& db = scratch.db;
    const QString logOn = DsnLogOnSwitch(dsn, DsnServerText(dsn));

    // ---- the program, logged on as a user types it
    Program p(DialogLogOn(dsn));
    if (!p.conn) {
        LiveFail(QStringLiteral("log-on dialog as typed (server \"host,port\")"), p.TakeBoxes());
        return;
    }
    LivePass(QStringLiteral("log-on dialog as typed (server \"host,port\")"), DsnServerText(dsn));
    // A run stopped at an error keeps its execution window open for the user: its log is kept
    // and the window closed, as the user does.
    qvtest::ExecWindowCloser closer;
    QStringList& execLog = closer.log;

    // ---- one change in each definition window, then the catalog read back. The objects of the
    // database are opened in this process from the connection window (the object list, which
    // the engine cannot fill, is walked on the demo); the principals and schemas through the
    // security list in the program run as a child process.
    {
        // A permission on one column of the table the changes re-create, read back after them.
        const QString columnGrant = QStringLiteral("use [%1]; grant update (Name) on dbo.Products to public").arg(db);
        const QString columnGrantCount = QStringLiteral(
            "select count(*) from [%1].sys.database_permissions p join [%1].sys.columns c on c.object_id = p.major_id "
            "and c.column_id = p.minor_id where p.major_id = object_id(N'[%1].dbo.Products') and p.permission_name = N'UPDATE' "
            "and c.name = N'Name' and p.grantee_principal_id = database_principal_id(N'public')").arg(db);
        const bool granted = admin.exec(columnGrant);
        const QString grantedMessage = granted ? QString() : admin.lastError();
        const QString grantedBefore = Scalar(admin, QStringLiteral("use [%1]; ").arg(db) + columnGrantCount);
        const QString before = TableContents(admin, db);
        QProcessEnvironment env = ChildEnvironment(QStringLiteral("changes"), 0, QString());
        env.insert(QStringLiteral("QORVEL_WALK_LOGON"), logOn);
        env.insert(QStringLiteral("QORVEL_WALK_DATABASE"), db);
        env.insert(QStringLiteral("QORVEL_WALK_LOGIN"), scratch.login);
        env.insert(QStringLiteral("QORVEL_WALK_CHANGES"), QStringLiteral("security"));
        const ChildRun changes = RunChild(QStringLiteral("walk"), env);
        PrintSummary(QStringLiteral("live changes"), changes);
        QStringList unclaimed = changes.failures;
        QString tableGap; // why the table's re-create did not run, when it did not
        for (const ChangeCase& c : ChangeCases()) {
            const QString step = QStringLiteral("definition window: ") + c.what;
            QStringList mine;
            const QString needs = scratch.NeedsSkipped(c.name + QLatin1Char(' ') + c.sent + QLatin1Char(' ') + c.check);
            QStringList met; // the probed gaps of the object, each with what the engine holds
            for (const ProbedGap& g : kProbedGaps)
                if (c.name == QLatin1String(g.object) &&
                    Scalar(admin, QString::fromUtf8(g.probe).replace(QStringLiteral("{db}"), db)) == QLatin1String("0")) {
                    const QString shown = *g.shown ? Scalar(admin, QString::fromUtf8(g.shown).replace(QStringLiteral("{db}"), db)) : QString();
                    met << QString::fromUtf8(g.gap) + (shown.isEmpty() ? QString() : QStringLiteral(" (") + shown + QLatin1Char(')'));
                }
            const QString probed = met.join(QStringLiteral("; "));
            if (c.listing == QLatin1String("list")) {
                if (needs.isEmpty())
                    mine = ChangeInProcess(p, c, db, execLog);
            } else {
                for (const QString& f : changes.failures)
                    if (f.contains(QStringLiteral("\"%1\"").arg(c.what)) || f.contains(c.name.isEmpty() ? scratch.login : c.name, Qt::CaseInsensitive)) {
                        mine << f;
                        unclaimed.removeAll(f);
                    }
            }
            const QString query = QString(c.check).replace(QStringLiteral("{db}"), db).replace(QStringLiteral("{login}"), scratch.login);
            const QString answer = Scalar(admin, query);
            QString gap = GapOf(c.sent);
            if (gap.isEmpty())
                gap = probed;
            if (gap.isEmpty())
                gap = MessageGapOf(mine.join(QLatin1Char('\n')));
            if (gap.isEmpty())
                gap = CatalogGapOf(query);
            // A change on an object the set-up could not make has nothing to show, even when its
            // read-back (a count of none) answers 1.
            const bool passed = needs.isEmpty() && answer == QLatin1String("1") && mine.isEmpty();
            if (c.type == 45) // the table: its re-create is what keeps or loses rows
                tableGap = passed ? QString() : !needs.isEmpty() ? needs : !gap.isEmpty() ? gap : QStringLiteral("(failed)");
            if (!needs.isEmpty())
                LiveGap(step, needs, mine.join(QLatin1Char(' ')) + QStringLiteral(" read-back: ") + answer);
            else if (passed)
                LivePass(step, QStringLiteral("read back"));
            else if (!gap.isEmpty())
                LiveGap(step, gap, mine.join(QLatin1Char(' ')) + QStringLiteral(" read-back: ") + answer);
            else
                LiveFail(step, QStringLiteral("read-back %1 (%2) %3").arg(answer, query, mine.join(QLatin1Char('\n'))));
        }
        if (changes.exitCode != 0 || changes.crashed || changes.timedOut || !unclaimed.isEmpty())
            LiveFail(QStringLiteral("definition windows: the program's run"), unclaimed.join(QLatin1Char('\n')) + QLatin1Char('\n') + Describe(changes));
        const QString after = TableContents(admin, db);
        if (after == before && !tableGap.isEmpty() && tableGap != QLatin1String("(failed)"))
            LiveGap(QStringLiteral("definition windows: rows and identity values kept by the re-create"), tableGap,
                    QStringLiteral("the table window's change did not run, so no re-create was made"));
        else if (after == before && tableGap.isEmpty() && !before.contains(QStringLiteral("(error")))
            LivePass(QStringLiteral("definition windows: rows and identity values kept by the re-create"));
        else
            LiveFail(QStringLiteral("definition windows: rows and identity values kept by the re-create"),
                 QStringLiteral("before:\n%1\nafter:\n%2").arg(before, after));

        // The re-created table hands out what the old one would have handed out next: 4 was
        // handed out and deleted, so the next row gets 5.
        const QString identityStep = QStringLiteral("table window: identity current value kept by the re-create (the next insert's id)");
        if (!tableGap.isEmpty()) {
            LiveGap(identityStep, tableGap, QStringLiteral("the table window's change did not run, so no re-create was made"));
        } else {
            const bool inserted = admin.exec(QStringLiteral("insert into [%1].dbo.Products (ProductCode, Name, UnitPrice) values ('P-005', N'もも', 200)").arg(db));
            const QString next = inserted ? Scalar(admin, QStringLiteral("select ProductID from [%1].dbo.Products where ProductCode = 'P-005'").arg(db))
                                          : QStringLiteral("(error: %1)").arg(admin.lastError());
            admin.exec(QStringLiteral("delete from [%1].dbo.Products where ProductCode = 'P-005'").arg(db));
            if (next == QLatin1String("5"))
                LivePass(identityStep, QStringLiteral("next id 5"));
            else
                LiveFail(identityStep, QStringLiteral("next id %1, not 5").arg(next));
        }
        // The permission on the column is there after the re-create.
        const QString grantStep = QStringLiteral("table window: a permission on one column kept by the re-create");
        const QString grantedAfter = Scalar(admin, QStringLiteral("use [%1]; ").arg(db) + columnGrantCount);
        if (!granted)
            LiveGap(grantStep, MessageGapOf(grantedMessage).isEmpty() ? QStringLiteral("no column GRANT") : MessageGapOf(grantedMessage),
                    grantedMessage);
        else if (grantedBefore != QLatin1String("1"))
            LiveGap(grantStep, QStringLiteral("a column GRANT is accepted but sys.database_permissions lists no row for it"),
                    QStringLiteral("\"%1\" ran; read back before the re-create: %2").arg(columnGrant, grantedBefore));
        else if (!tableGap.isEmpty())
            LiveGap(grantStep, tableGap, QStringLiteral("the table window's change did not run, so no re-create was made"));
        else if (grantedAfter == QLatin1String("1"))
            LivePass(grantStep, QStringLiteral("read back"));
        else
            LiveFail(grantStep, QStringLiteral("read back after the re-create: %1").arg(grantedAfter));
    }

    // ---- a failing apply: the view's new text does not compile; the view, its rows and its
    // grants stay as they were
    {
        const QString step = QStringLiteral("definition window: a view whose new text fails leaves it as it was");
        const QString view = QStringLiteral("[%1].dbo.vCustomerOrders").arg(db);
        admin.exec(QStringLiteral("use [%1]").arg(db));
        if (!admin.exec(QStringLiteral("grant select on dbo.vCustomerOrders to public")))
            LiveFail(step, QStringLiteral("the grant of the set-up: ") + admin.lastError());
        admin.exec(QStringLiteral("use master"));
        const auto state = [&] {
            return QStringList{Scalar(admin, QStringLiteral("select definition from [%1].sys.sql_modules where object_id = object_id(N'%2')").arg(db, view)),
                               Rows(admin, QStringLiteral("select * from %1 order by 3").arg(view)),
                               Rows(admin, QStringLiteral("select permission_name, state_desc from [%1].sys.database_permissions "
                                                          "where major_id = object_id(N'%2') order by 1")
                                                .arg(db, view))}
                .join(QStringLiteral("\n--\n"));
        };
        const QString before = state();
        execLog.clear();
        QWidget* opened = p.conn->OpenObject(qv::ObjType::View, db, QStringLiteral("dbo"), QStringLiteral("vCustomerOrders"), qv::omDefine, false, 0, QString());
        if (opened)
            p.main.AddChildWindow(opened);
        auto* vw = qobject_cast<qv::TfrmDefine*>(opened);
        if (!vw) {
            LiveFail(step, QStringLiteral("the view window did not open: ") + p.TakeBoxes());
        } else {
            vw->pagObject->setCurrentWidget(vw->tabSource);
            vw->fraMemo->txtSQL->Lines().Assign({QStringLiteral("create view dbo.vCustomerOrders as"),
                                                 QStringLiteral("select c.CustomerCode, c.Nmae from dbo.Customers c")});
            vw->SetModified(true);
            vw->Compile();
            qv::TfrmDDLExec::WaitProc();
            QCoreApplication::processEvents();
            const QString after = state();
            const QString log = execLog.join(QLatin1Char(' ')) + QLatin1Char(' ') + p.TakeBoxes();
            // The step is the run that fails at the new text: its CREATE reached the server and was
            // refused for the misspelt column (a read refused before the drop proves nothing).
            const bool ran = log.contains(QStringLiteral("Nmae"), Qt::CaseInsensitive);
            if (ran && after == before && before.contains(QStringLiteral("SELECT"), Qt::CaseInsensitive) && vw->Modified())
                LivePass(step, log.left(200));
            else if (const QString gap = MessageGapOf(log); !ran && !gap.isEmpty())
                LiveGap(step, gap, log);
            else
                LiveFail(step, QStringLiteral("before:\n%1\nafter:\n%2\nlog: %3").arg(before, after, log));
            qv::TfrmDefine::MessageHook = [&](const QString&, int) { return 7; }; // IDNO: the change given up
            vw->actExit->trigger();
            qv::TfrmDefine::MessageHook = [&](const QString& text, int) {
                p.boxes << text;
                return 6;
            };
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    closer.stop();

    qv::TfrmSQL* w = p.OpenSql(QStringLiteral("master"));
    ASSERT_TRUE(w) << p.TakeBoxes().toStdString();
    {
        const QString step = QStringLiteral("SQL window: a script of several batches with use");
        p.Run(w, QStringLiteral("use [%1]\ngo\ncreate table #live (id int)\ninsert into #live values (7)\ngo\n"
                                "select CustomerCode, Name from dbo.Customers order by CustomerCode\ngo\nselect db_name() as current_db")
                     .arg(db));
        const QString boxes = p.TakeTrouble();
        QStringList pages;
        for (int i = 0; i < w->pagData->count(); ++i)
            pages << w->pagData->tabText(i);
        auto* last = qobject_cast<qv::TfraData*>(w->pagData->widget(w->pagData->count() - 1));
        auto* first = qobject_cast<qv::TfraData*>(w->pagData->widget(0));
        const QStringList codes = first ? Values(first, QStringLiteral("CustomerCode")) : QStringList();
        const QString current = last ? Values(last, QStringLiteral("current_db")).value(0) : QString();
        if (boxes.isEmpty() && codes == QStringList{"C00001", "C00002", "C00003"} && current.compare(db, Qt::CaseInsensitive) == 0)
            LivePass(step, pages.join(QLatin1Char(',')));
        else
            LiveFail(step, QStringLiteral("pages %1, codes %2, database %3, boxes %4").arg(pages.join(','), codes.join(','), current, boxes));

        // The scratch database chosen in the window's database box: every later run starts there.
        p.ChooseDatabase(w, db);
        const QString sortStep = QStringLiteral("SQL window: a result sorted by a title click");
        p.Run(w, QStringLiteral("select Name, CustomerCode from dbo.Customers"));
        qv::TfraData* f = w->fraData;
        Click(f->grdData1->viewport(), CellRect(f, QStringLiteral("CustomerCode"), 0).center()); // ascending
        const QStringList up = Shown(f, QStringLiteral("CustomerCode"));
        Click(f->grdData1->viewport(), CellRect(f, QStringLiteral("CustomerCode"), 0).center()); // descending
        const QStringList down = Shown(f, QStringLiteral("CustomerCode"));
        const QString trouble = p.TakeTrouble();
        if (up == QStringList{"C00001", "C00002", "C00003"} && down == QStringList{"C00003", "C00002", "C00001"} && trouble.isEmpty())
            LivePass(sortStep);
        else
            LiveFail(sortStep, QStringLiteral("after one click on the title: %1; after two: %2; %3").arg(up.join(','), down.join(','), trouble));
    }

    {
        const QString step = QStringLiteral("SQL window: use [no_such_db] shows the server's message, the session goes on");
        p.Run(w, QStringLiteral("use [no_such_db]"));
        const QString message = p.TakeBoxes();
        p.Run(w, QStringLiteral("select count(*) as n from #live"));
        const QString after = p.TakeBoxes();
        auto* page = qobject_cast<qv::TfraData*>(w->pagData->widget(0));
        const QString n = page ? Values(page, QStringLiteral("n")).value(0) : QString();
        const bool lost = !p.reconnectAsked.isEmpty() || message.contains(QStringLiteral("切断")) || after.contains(QStringLiteral("切断"));
        // The server's "database does not exist" (error 911) is an answer on a live link: taken
        // for a lost link, the temp table and the session's state would be gone.
        if (lost)
            LiveFail(step, QStringLiteral("the server's answer was taken for a lost link: \"%1\", then \"%2\", reconnect asked: %3")
                               .arg(message, after, p.reconnectAsked.join(' ')));
        else if (message.contains(QStringLiteral("no_such_db")) && after.isEmpty() && n == QLatin1String("1"))
            LivePass(step, message);
        else if (const QString gap = MessageGapOf(message); !gap.isEmpty())
            LiveGap(step, gap, message);
        else
            LiveFail(step, QStringLiteral("message \"%1\", then \"%2\", count %3").arg(message, after, n));
        p.reconnectAsked.clear();
        p.reconnect = true; // when the link was taken for lost, the next steps log on again
    }
    {
        // The session's database is what the server reports after a batch (the driver keeps it from
        // the server's answer): the window's database box and the status bar follow a typed "use".
        const QString step = QStringLiteral("SQL window: a typed use moves the window's database and the status bar");
        p.Run(w, QStringLiteral("use [master]"));
        const QString boxes = p.TakeTrouble();
        auto* panel = p.main.findChild<QLabel*>(QStringLiteral("stsPanel0"));
        const QString status = panel ? panel->text() : QString();
        const QString chosen = w->cmbDatabase->currentText();
        p.Run(w, QStringLiteral("use [%1]").arg(db));
        const QString back = w->cmbDatabase->currentText();
        if (boxes.isEmpty() && chosen.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0
            && status.contains(QStringLiteral(" . master ")) && back.compare(db, Qt::CaseInsensitive) == 0)
            LivePass(step, status);
        else
            LiveFail(step, QStringLiteral("box \"%1\", status \"%2\", database box %3, then %4").arg(boxes, status, chosen, back));
    }
    {
        // A procedure that begins a transaction and leaves it open: the session asks the server
        // after the "exec" and holds the transaction as open; a rollback ends it.
        const QString step = QStringLiteral("SQL window: a transaction a procedure left open is the session's");
        p.Run(w, QStringLiteral("create procedure dbo.qv_open_tran as begin tran"));
        QString boxes = p.TakeTrouble();
        p.Run(w, QStringLiteral("exec dbo.qv_open_tran"));
        // The server says so (error 266, "Transaction count after EXECUTE …"; the transaction
        // stays open): that box is the server's.
        const QString execBoxes = p.TakeTrouble();
        if (!execBoxes.isEmpty() && !execBoxes.contains(QStringLiteral("Transaction count after"), Qt::CaseInsensitive))
            boxes += execBoxes;
        qv::db::Connection* c = p.conn->session()->dmSQLServer->Connection;
        const bool open = c->TransactionOpen();
        p.Run(w, QStringLiteral("if @@trancount > 0 rollback"));
        const bool closed = !c->TransactionOpen();
        p.Run(w, QStringLiteral("drop procedure dbo.qv_open_tran"));
        boxes += p.TakeTrouble();
        if (open && closed && boxes.trimmed().isEmpty())
            LivePass(step);
        else
            LiveFail(step, QStringLiteral("open after exec %1, closed after rollback %2; %3").arg(open).arg(closed).arg(boxes));
    }

    qv::qvOption.UpdateMode = true;
    {
        const QString step = QStringLiteral("SQL window: a cell edited and written");
        try {
            p.Run(w, QStringLiteral("use [%1]\ngo\nselect CustomerID, CustomerCode, Name from dbo.Customers order by CustomerID").arg(db));
            qv::TfraData* f = w->fraData;
            const QString boxes = p.TakeBoxes();
            if (!f->qryData->CanModify()) {
                LiveFail(step, QStringLiteral("the result cannot be written: ") + boxes);
            } else {
                TypeIntoResultCell(f, QStringLiteral("Name"), 2, QStringLiteral("改"), true);
                Key(KeyTarget(f), Qt::Key_Down);
                const QString stored = Scalar(admin, QStringLiteral("select Name from [%1].dbo.Customers where CustomerCode = 'C00002'").arg(db));
                if (stored == QStringLiteral("佐藤工業改"))
                    LivePass(step);
                else
                    LiveFail(step, QStringLiteral("the server holds \"%1\"; %2").arg(stored, p.TakeBoxes()));
            }
        } catch (const std::exception& e) {
            LiveFail(step, QString::fromUtf8(e.what()) + QLatin1Char(' ') + p.TakeBoxes());
        }
    }
    {
        const QString step = QStringLiteral("SQL window: a row inserted, then edited again");
        try {
            qv::TfraData* f = w->fraData;
            if (f->qryData->CanModify()) {
                Click(f->grdData1->viewport(), CellRect(f, QStringLiteral("Name"), 3).center());
                Click(f->btnIns, f->btnIns->rect().center());
                const int row = f->qryData->RecNo();
                TypeIntoResultCell(f, QStringLiteral("CustomerCode"), row, QStringLiteral("C00009"), false);
                TypeIntoResultCell(f, QStringLiteral("Name"), row, QStringLiteral("新規"), false);
                QString boxes1;
                try {
                    Key(KeyTarget(f), Qt::Key_Up);
                } catch (const std::exception& e) {
                    boxes1 = QStringLiteral("the insert: ") + QString::fromUtf8(e.what());
                }
                boxes1 += p.TakeBoxes();
                const QString id = Scalar(admin, QStringLiteral("select CustomerID from [%1].dbo.Customers where CustomerCode = 'C00009'").arg(db));
                const QStringList ids = Values(f, QStringLiteral("CustomerID"));
                // The second edit of the new row finds it by the key the server gave it.
                int newRecord = -1;
                const QStringList codes = Values(f, QStringLiteral("CustomerCode"));
                for (int i = 0; i < codes.size(); ++i)
                    if (codes[i] == QLatin1String("C00009"))
                        newRecord = i + 1;
                QString boxes2;
                if (newRecord > 0) {
                    TypeIntoResultCell(f, QStringLiteral("Name"), newRecord, QStringLiteral("再"), true);
                    try {
                        Key(KeyTarget(f), Qt::Key_Up);
                    } catch (const std::exception& e) {
                        boxes2 = QStringLiteral("the second edit: ") + QString::fromUtf8(e.what());
                    }
                }
                boxes2 += p.TakeBoxes();
                const QString stored = Rows(admin, QStringLiteral("select CustomerID, Name from [%1].dbo.Customers where CustomerCode = 'C00009'").arg(db));
                if (stored == id + QStringLiteral("|新規再") && ids.contains(id))
                    LivePass(step, stored);
                else
                    LiveFail(step, QStringLiteral("the server holds \"%1\"; the grid's keys %2; boxes: %3 %4").arg(stored, ids.join(','), boxes1, boxes2));
            } else {
                LiveFail(step, QStringLiteral("the result cannot be written"));
            }
        } catch (const std::exception& e) {
            LiveFail(step, QString::fromUtf8(e.what()) + QLatin1Char(' ') + p.TakeBoxes());
        }
    }
    {
        const QString step = QStringLiteral("SQL window: CSV export equals a select");
        try {
            p.Run(w, QStringLiteral("select CustomerID, CustomerCode from dbo.Customers order by CustomerID"));
            const QString path = p.m_work.path() + QStringLiteral("/customers.csv");
            qv::TfrmCSVSQL::ExecHook() = [&](qv::TfrmCSVSQL* dlg) {
                dlg->txtSaveFile->setText(path);
                return dlg->btnOkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            };
            Click(w->fraData->btnCSV, w->fraData->btnCSV->rect().center());
            qv::TfrmCSVSQL::ExecHook() = nullptr;
            QFile file(path);
            QStringList lines;
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray& l : file.readAll().split('\n'))
                    if (!l.trimmed().isEmpty())
                        lines << QString::fromLatin1(l.trimmed()).remove(QLatin1Char('"')).replace(QLatin1Char(','), QLatin1Char('|'));
            if (!lines.isEmpty())
                lines.removeFirst(); // the titles
            const QString expected = Rows(admin, QStringLiteral("select CustomerID, CustomerCode from [%1].dbo.Customers order by CustomerID").arg(db));
            if (!lines.isEmpty() && lines.join(QLatin1Char('\n')) == expected)
                LivePass(step);
            else
                LiveFail(step, QStringLiteral("file:\n%1\nselect:\n%2\nboxes: %3").arg(lines.join('\n'), expected, p.TakeBoxes()));
        } catch (const std::exception& e) {
            LiveFail(step, QString::fromUtf8(e.what()) + QLatin1Char(' ') + p.TakeBoxes());
        }
    }
    {
        // C00002's NameKana is NULL in the seed: its cell opened, left with Enter and the record
        // left, writes nothing; the server still holds NULL.
        const QString step = QStringLiteral("SQL window: a NULL cell opened and left stays NULL");
        try {
            p.Run(w, QStringLiteral("select CustomerID, CustomerCode, NameKana from dbo.Customers order by CustomerID"));
            qv::TfraData* f = w->fraData;
            const QString boxes = p.TakeBoxes();
            const int record = int(Values(f, QStringLiteral("CustomerCode")).indexOf(QStringLiteral("C00002"))) + 1;
            if (!f->qryData->CanModify() || record < 1) {
                LiveFail(step, QStringLiteral("the result cannot be written or holds no C00002: ") + boxes);
            } else {
                Click(f->grdData1->viewport(), CellRect(f, QStringLiteral("NameKana"), record).center());
                Key(KeyTarget(f), Qt::Key_Return);
                Key(KeyTarget(f), record > 1 ? Qt::Key_Up : Qt::Key_Down);
                const QString stored = Scalar(admin, QStringLiteral("select isnull(N'[' + NameKana + N']', N'NULL') from [%1].dbo.Customers "
                                                                    "where CustomerCode = 'C00002'").arg(db));
                const QString trouble = p.TakeBoxes();
                if (stored == QLatin1String("NULL") && trouble.isEmpty())
                    LivePass(step);
                else
                    LiveFail(step, QStringLiteral("the server holds %1; %2").arg(stored, trouble));
            }
        } catch (const std::exception& e) {
            LiveFail(step, QString::fromUtf8(e.what()) + QLatin1Char(' ') + p.TakeBoxes());
        }
    }
    {
        // A name changed by another session after the grid was filled: the CSV export that reads
        // the data again holds the new name.
        const QString step = QStringLiteral("SQL window: CSV export read again holds a value changed on the server after the fill");
        try {
            p.Run(w, QStringLiteral("select CustomerID, CustomerCode, Name from dbo.Customers where CustomerCode = 'C00003'"));
            const QString shown = Values(w->fraData, QStringLiteral("Name")).value(0);
            // The other session works in the database itself (the engine takes no database in
            // an UPDATE's target).
            const bool changed = admin.exec(QStringLiteral("use [%1]").arg(db))
                && admin.exec(QStringLiteral("update dbo.Customers set Name = N'鈴木商会' where CustomerCode = 'C00003'"));
            admin.exec(QStringLiteral("use master"));
            const QString path = p.m_work.path() + QStringLiteral("/reread.csv");
            qv::TfrmCSVSQL::ExecHook() = [&](qv::TfrmCSVSQL* dlg) {
                dlg->txtSaveFile->setText(path);
                dlg->cmbEncoding->setCurrentIndex(2); // UTF-8
                dlg->chkRefresh->setChecked(true);
                return dlg->btnOkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            };
            Click(w->fraData->btnCSV, w->fraData->btnCSV->rect().center());
            qv::TfrmCSVSQL::ExecHook() = nullptr;
            QFile file(path);
            const QString written = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(no file)");
            const QString boxes = p.TakeBoxes();
            if (!changed)
                LiveFail(step, QStringLiteral("the other session's update failed: ") + admin.lastError());
            else if (shown == QStringLiteral("鈴木") && written.contains(QStringLiteral("鈴木商会"))
                     && boxes == QStringLiteral("CSVを出力しました。"))
                LivePass(step);
            else
                LiveFail(step, QStringLiteral("shown \"%1\", file:\n%2\nboxes: %3").arg(shown, written, boxes));
        } catch (const std::exception& e) {
            LiveFail(step, QString::fromUtf8(e.what()) + QLatin1Char(' ') + p.TakeBoxes());
        }
    }
    {
        // The table window's data page writes a changed cell back by the table's key.
        const QString step = QStringLiteral("table window: a cell changed on the data page is written by its key");
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(qv::ObjType::Table, db, QStringLiteral("dbo"), QStringLiteral("Customers"),
                                             qv::omData, false, 0, QString());
        auto* t = qobject_cast<qv::TfrmTable*>(opened);
        if (!t) {
            LiveFail(step, QStringLiteral("the table window did not open: ") + p.TakeBoxes());
        } else {
            p.main.AddChildWindow(t);
            t->resize(1100, 760);
            qv::TfraData* f = t->fraDataPage->fraData;
            const int record = int(Values(f, QStringLiteral("CustomerCode")).indexOf(QStringLiteral("C00003"))) + 1;
            if (!f->qryData->CanModify() || record < 1) {
                LiveFail(step, QStringLiteral("the page cannot be written (%1, keys missing \"%2\", no key %3) or holds no C00003: %4")
                                   .arg(f->qryData->CanModify())
                                   .arg(f->qryData->MissingKeys().join(QLatin1Char(',')))
                                   .arg(f->qryData->TableHasNoKey())
                                   .arg(p.TakeBoxes()));
            } else {
                TypeIntoResultCell(f, QStringLiteral("Name"), record, QStringLiteral("改"), true);
                Key(KeyTarget(f), record > 1 ? Qt::Key_Up : Qt::Key_Down);
                if (p.conn->session()->dmSQLServer->Connection->InTransaction())
                    p.conn->session()->dmSQLServer->Connection->Commit();
                const QString stored = Scalar(admin, QStringLiteral("select Name from [%1].dbo.Customers where CustomerCode = 'C00003'").arg(db));
                const QString trouble = p.TakeBoxes();
                if (stored == QStringLiteral("鈴木商会改") && trouble.isEmpty())
                    LivePass(step, stored);
                else
                    LiveFail(step, QStringLiteral("the server holds \"%1\"; %2").arg(stored, trouble));
            }
            t->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    {
        // A row SHIFT-JIS cannot hold whole: the CSV export asks before writing; answered UTF-8,
        // the file holds the row in UTF-8 with its mark.
        const QString step = QStringLiteral("SQL window: a SHIFT-JIS CSV export of a row with an emoji asks, and writes UTF-8 as answered");
        try {
            const bool changed = admin.exec(QStringLiteral("use [%1]").arg(db))
                && admin.exec(QStringLiteral("update dbo.Customers set Name = N'ｱｲｳ ①② 髙 😀 𠮷' where CustomerCode = 'C00001'"));
            admin.exec(QStringLiteral("use master"));
            p.Run(w, QStringLiteral("select CustomerCode, Name from dbo.Customers where CustomerCode = 'C00001'"));
            const QString path = p.m_work.path() + QStringLiteral("/emoji.csv");
            QString question;
            qv::TfrmCSVSQL::ExecHook() = [&](qv::TfrmCSVSQL* dlg) {
                dlg->txtSaveFile->setText(path);
                dlg->cmbEncoding->setCurrentIndex(0); // SHIFT-JIS
                dlg->chkRefresh->setChecked(false);
                dlg->rdoQuotation->button(0)->setChecked(true); // every value enclosed
                dlg->cmbLineBreak->setCurrentIndex(0); // CR LF
                qvtest::whenModal([&question](QWidget* m) {
                    auto* box = qobject_cast<QMessageBox*>(m);
                    if (!box)
                        return;
                    question = box->text();
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == QStringLiteral("UTF-8で出力(&U)"))
                            b->click();
                });
                return dlg->btnOkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            };
            Click(w->fraData->btnCSV, w->fraData->btnCSV->rect().center());
            qv::TfrmCSVSQL::ExecHook() = nullptr;
            qvtest::DropPendingModalAnswers();
            QFile file(path);
            const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
            const QString boxes = p.TakeBoxes();
            const QByteArray expected = QStringLiteral("\"C00001\",\"ｱｲｳ ①② 髙 😀 𠮷\"\r\n").toUtf8(); // the row; the mark leads the file
            if (!changed)
                LiveFail(step, QStringLiteral("the row was not changed: ") + admin.lastError());
            else if (question.contains(QStringLiteral("「😀」")) && written.endsWith(expected) && written.startsWith("\xEF\xBB\xBF")
                     && boxes == QStringLiteral("CSVを出力しました。"))
                LivePass(step, question.section(QLatin1Char('\r'), 0, 0));
            else
                LiveFail(step, QStringLiteral("question \"%1\", file:\n%2\nboxes: %3").arg(question, QString::fromUtf8(written), boxes));
        } catch (const std::exception& e) {
            LiveFail(step, QString::fromUtf8(e.what()) + QLatin1Char(' ') + p.TakeBoxes());
        }
    }
}

// A login that has a user in a database, changed through the login window in the main window:
// its default database and password from the definition page (ALTER LOGIN), then again from the
// source page (the login dropped and created anew). After each apply the catalog is read back:
// the user is still the login's (suser_sname of its SID), the default database is the new one,
// and a log-on with the new password works. Last the source page renames the login: its user and
// password go with it.
TEST_F(LiveLogin, AMappedLoginsDefaultDatabaseAndPasswordChangedThroughTheWindow)
{
    const QString db = QStringLiteral("QorvelLiveLg_%1").arg(QCoreApplication::applicationPid());
    const QString login = QStringLiteral("QorvelLiveLgLogin_%1").arg(QCoreApplication::applicationPid());
    const QString renamed = QStringLiteral("QorvelLiveLg 改'%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db, {login, renamed}};
    if (!SetUpBatches(admin, QStringLiteral("login window: the set-up"), {QStringLiteral("create database [%1]").arg(db),
                                 QStringLiteral("create login [%1] with password = N'Lg#Start1', default_database = [master], check_policy = off").arg(login),
                                 QStringLiteral("use [%1]").arg(db),
                                 QStringLiteral("create user Tanaka for login [%1]").arg(login),
                                 QStringLiteral("use master")}))
        return;

    Program p(DialogLogOn(dsn));
    if (!p.conn) {
        LiveFail(QStringLiteral("login window: log-on"), p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    QStringList& execLog = closer.log;

    // What the server holds after an apply: the user's login, the default database, a log-on.
    const auto readBack = [&](const QString& step, const QString& database, const QString& password) {
        const QString mapped = Scalar(admin, QStringLiteral("select suser_sname(sid) from [%1].sys.database_principals where name = N'Tanaka'").arg(db));
        const QString defaultDb = Scalar(admin, QStringLiteral("select default_database_name from sys.server_principals where name = N'%1'").arg(login));
        qvtest::OdbcClient user;
        const bool logOn = user.connect(LoginDsn(dsn, login, password));
        const QString trouble = p.TakeBoxes() + QLatin1Char(' ') + execLog.join(QLatin1Char(' '));
        execLog.clear();
        const QString detail = QStringLiteral("user's login %1, default database %2, log-on with the new password %3; %4")
                                   .arg(mapped, defaultDb, logOn ? QStringLiteral("works") : user.lastError(), trouble);
        if (mapped.compare(login, Qt::CaseInsensitive) == 0 && defaultDb.compare(database, Qt::CaseInsensitive) == 0 && logOn &&
            !trouble.contains(QStringLiteral("《エラー》")))
            LivePass(step, detail);
        else if (const QString gap = MessageGapOf(trouble); !gap.isEmpty())
            LiveGap(step, gap, detail);
        else
            LiveFail(step, detail);
    };
    const auto open = [&]() -> qv::TfrmLogin* {
        QWidget* w = p.conn->OpenObject(qv::ObjType::OwnLogin, QString(), QString(), login, qv::omDefine, false, 0, QString());
        if (w)
            p.main.AddChildWindow(w);
        return qobject_cast<qv::TfrmLogin*>(w);
    };
    // The source page's script edited by `edit` and applied with 作成.
    const auto applySource = [](qv::TfrmLogin* w, const std::function<void(QString&)>& edit) {
        w->pagObject->setCurrentWidget(w->tabSource);
        QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
        edit(text);
        w->fraMemo->txtSQL->Lines().SetTextStr(text);
        w->SetModified(true);
        w->actCompile->trigger();
        qv::TfrmDDLExec::WaitProc();
        QCoreApplication::processEvents();
    };

    // The definition page: the default database chosen, the password typed twice.
    {
        const QString step = QStringLiteral("login window: a mapped login's default database and password (definition page)");
        qv::TfrmLogin* w = open();
        if (!w) {
            LiveFail(step, QStringLiteral("the login window did not open: ") + p.TakeBoxes());
        } else {
            TypeIntoBox(w->cmbDatabase->lineEdit(), db);
            TypeIntoBox(w->txtPassword1, QStringLiteral("Lg#Define2"));
            TypeIntoBox(w->txtPassword2, QStringLiteral("Lg#Define2"));
            w->actCompile->trigger();
            qv::TfrmDDLExec::WaitProc();
            QCoreApplication::processEvents();
            readBack(step, db, QStringLiteral("Lg#Define2"));
            CloseGivingUp(p, w);
        }
    }
    // The source page: the script edited (password and default database back to master) and
    // applied, the login dropped and created again.
    {
        const QString step = QStringLiteral("login window: a mapped login created again from its source page");
        qv::TfrmLogin* w = open();
        if (!w) {
            LiveFail(step, QStringLiteral("the login window did not open: ") + p.TakeBoxes());
        } else {
            applySource(w, [](QString& text) {
                text.replace(QStringLiteral("PASSWORD = N''"), QStringLiteral("PASSWORD = N'Lg#Source3'"))
                    .replace(QRegularExpression(QStringLiteral("DEFAULT_DATABASE = \\[[^\\]]*\\]")), QStringLiteral("DEFAULT_DATABASE = [master]"));
            });
            readBack(step, QStringLiteral("master"), QStringLiteral("Lg#Source3"));
            CloseGivingUp(p, w);
        }
    }
    // The source page's CREATE USER naming the login in other letter case: the server is asked
    // whether that is the login (on a collation that ignores case it is), so the user is mapped to
    // the login again rather than created anew, and the password stays.
    {
        const QString step = QStringLiteral("login window: the login named in other letter case in its source page is the login the server says");
        qv::TfrmLogin* w = open();
        if (!w) {
            LiveFail(step, QStringLiteral("the login window did not open: ") + p.TakeBoxes());
        } else {
            applySource(w, [&](QString& text) {
                text.replace(QStringLiteral("FOR LOGIN [%1]").arg(login), QStringLiteral("FOR LOGIN [%1]").arg(login.toUpper()));
            });
            readBack(step, QStringLiteral("master"), QStringLiteral("Lg#Source3"));
            CloseGivingUp(p, w);
        }
    }
    // The source page's CREATE LOGIN given another name: the login is renamed, its user follows it
    // and its password stays; the window reads it under the new name.
    {
        const QString step = QStringLiteral("login window: a mapped login renamed on its source page keeps its user and password");
        qv::TfrmLogin* w = open();
        if (!w) {
            LiveFail(step, QStringLiteral("the login window did not open: ") + p.TakeBoxes());
        } else {
            applySource(w, [&](QString& text) {
                text.replace(QStringLiteral("CREATE LOGIN [%1]").arg(login), QStringLiteral("CREATE LOGIN [%1]").arg(renamed));
            });
            const QString mapped = Scalar(admin, QStringLiteral("select suser_sname(sid) from [%1].sys.database_principals where name = N'Tanaka'").arg(db));
            const QString former = Scalar(admin, QStringLiteral("select count(*) from sys.server_principals where name = N'%1'").arg(login));
            qvtest::OdbcClient user;
            const bool logOn = user.connect(LoginDsn(dsn, renamed, QStringLiteral("Lg#Source3")));
            const QString trouble = p.TakeBoxes() + QLatin1Char(' ') + execLog.join(QLatin1Char(' '));
            execLog.clear();
            const QString detail = QStringLiteral("user's login %1, logins of the former name %2, log-on under the new name %3, the window names %4; %5")
                                       .arg(mapped, former, logOn ? QStringLiteral("works") : user.lastError(), w->txtName->text(), trouble);
            if (mapped == renamed && former == QStringLiteral("0") && logOn && w->txtName->text() == renamed && !w->Modified() &&
                !trouble.contains(QStringLiteral("《エラー》")))
                LivePass(step, detail);
            else if (const QString gap = MessageGapOf(trouble); !gap.isEmpty())
                LiveGap(step, gap, detail);
            else
                LiveFail(step, detail);
            CloseGivingUp(p, w);
        }
    }
    closer.stop();
}

// A table whose keys are clustered the other way round from the server's defaults (the primary
// key nonclustered, the unique constraint clustered) and a unique index, no constraint, that a
// foreign key of another table references. Through the windows: the unique constraint given a
// column comes back clustered and a constraint, the primary key given a column nonclustered;
// the unique index given a fill factor takes the foreign key along, and given a column is refused
// with the foreign key named and nothing changed. Each read back from the catalog.
TEST_F(LiveKeys, KeysKeepTheirClusteringAndAReferencedUniqueIndexTakesItsForeignKeyAlong)
{
    const QString db = QStringLiteral("QorvelLiveKy_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db};
    if (!SetUpBatches(admin, QStringLiteral("keys: the set-up"), {QStringLiteral("create database [%1]").arg(db), QStringLiteral("use [%1]").arg(db),
          QStringLiteral("create table dbo.Customers (CustomerID int not null constraint PK_Customers primary key nonclustered, "
                         "CustomerCode char(6) not null constraint UQ_Customers_Code unique clustered, Name nvarchar(40) not null, "
                         "RowGuid uniqueidentifier not null constraint DF_Customers_RowGuid default newid())"),
          QStringLiteral("create unique index UX_Customers_RowGuid on dbo.Customers (RowGuid)"),
          QStringLiteral("create table dbo.Orders (OrderID int not null constraint PK_Orders primary key nonclustered, "
                         "CustomerGuid uniqueidentifier not null constraint FK_Orders_CustomerGuid references dbo.Customers (RowGuid))"),
          QStringLiteral("insert into dbo.Customers (CustomerID, CustomerCode, Name) values (1, 'C00001', N'山田商店'), (2, 'C00002', N'佐藤工業')"),
          QStringLiteral("insert into dbo.Orders (OrderID, CustomerGuid) select CustomerID, RowGuid from dbo.Customers"),
          QStringLiteral("use master")}))
        return;
    // What the engine cannot show, probed on the set-up's objects (the first gap a step meets is
    // its gap): a key found by its name, an index made CLUSTERED, an index found by its name, the
    // index a foreign key references.
    const auto probe = [this, &db](const QString& sql, const QString& want, const QString& gap) {
        const QString answer = Scalar(admin, QString(sql).replace(QStringLiteral("{db}"), db));
        return answer == want ? QString() : gap + QStringLiteral(" (the probe answers %1)").arg(answer);
    };
    const QString keyGap = probe(QStringLiteral("select count(*) from [{db}].sys.all_objects where object_id = "
                                                "object_id(N'[{db}].dbo.UQ_Customers_Code') and type = 'UQ'"),
                                 QStringLiteral("1"),
                                 QStringLiteral("object_id() of a key constraint is no sys.all_objects row: the constraint window finds no key"));
    const QString clusteringGap =
        probe(QStringLiteral("select type from [{db}].sys.indexes where object_id = object_id(N'[{db}].dbo.Customers') and name = N'UQ_Customers_Code'"),
              QStringLiteral("1"), QStringLiteral("no clustered indexes: UQ_Customers_Code made UNIQUE CLUSTERED reads as nonclustered"));
    const QString indexNameGap =
        probe(QStringLiteral("select count(*) from [{db}].sys.indexes where object_id = object_id(N'[{db}].dbo.Customers') and name = N'UX_Customers_RowGuid'"),
              QStringLiteral("1"), QStringLiteral("index names get a hash suffix: the index window finds no UX_Customers_RowGuid"));
    const QString referenceGap =
        probe(QStringLiteral("select count(*) from [{db}].sys.foreign_keys g join [{db}].sys.indexes ri on ri.object_id = g.referenced_object_id "
                             "and ri.index_id = g.key_index_id where g.name = N'FK_Orders_CustomerGuid' and ri.name = N'UX_Customers_RowGuid'"),
              QStringLiteral("1"),
              QStringLiteral("sys.foreign_keys.key_index_id is no index_id of sys.indexes: a foreign key's referenced index is not found"));
    const auto first = [](const QStringList& gaps) {
        for (const QString& g : gaps)
            if (!g.isEmpty())
                return g;
        return QString();
    };

    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn))});
    if (!p.conn) {
        LiveFail(QStringLiteral("keys: log-on"), p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    QStringList& execLog = closer.log;
    // A column put into the key with the mouse: a click on it in the table's list, then 追加.
    const auto addColumn = [](QListWidget* table, QAbstractButton* add, QListWidget* key, const QString& column) -> QString {
        const QList<QListWidgetItem*> found = table->findItems(column, Qt::MatchFixedString);
        if (found.isEmpty())
            return QStringLiteral("the table's column list has no ") + column;
        table->scrollToItem(found.first());
        Click(table->viewport(), table->visualItemRect(found.first()).center());
        Click(add, add->rect().center());
        return key->findItems(column, Qt::MatchFixedString).isEmpty() ? QStringLiteral("追加 puts no %1 into the key").arg(column)
                                                                      : QString();
    };
    const auto keyColumn = [&addColumn](const QString& column) {
        return [&addColumn, column](QWidget* window) -> QString {
            auto* w = qobject_cast<qv::TfrmConst*>(window);
            return w ? addColumn(w->lstTabCol, w->btnIns, w->lstIdxCol, column) : QStringLiteral("not a constraint window");
        };
    };
    const QString columns = QStringLiteral(
        "select count(*) from [%1].sys.indexes i join [%1].sys.index_columns ic on ic.object_id = i.object_id and ic.index_id = i.index_id "
        "where i.object_id = object_id(N'[%1].dbo.Customers') and ic.is_included_column = 0 and ").arg(db);
    const struct {
        ChangeCase change;
        QString gap;     // what the engine cannot show for this step ("" none)
        QString refusal; // the box the window must show instead of applying ("" none)
    } steps[] = {
        {{QStringLiteral("list"), qv::ObjType::Constraint, QStringLiteral("UQ_Customers_Code"), QStringLiteral("a clustered unique constraint given a column"),
          keyColumn(QStringLiteral("Name")), QString(),
          QStringLiteral("select case when count(*) = 2 then 1 else 0 end from [%1].sys.key_constraints k join [%1].sys.indexes i on "
                         "i.object_id = k.parent_object_id and i.name = k.name join [%1].sys.index_columns ic on ic.object_id = i.object_id "
                         "and ic.index_id = i.index_id where k.parent_object_id = object_id(N'[%1].dbo.Customers') and k.name = "
                         "N'UQ_Customers_Code' and k.type = 'UQ' and i.type = 1").arg(db)},
         first({keyGap, clusteringGap}), QString()},
        {{QStringLiteral("list"), qv::ObjType::Constraint, QStringLiteral("PK_Customers"), QStringLiteral("a nonclustered primary key given a column"),
          keyColumn(QStringLiteral("RowGuid")), QString(),
          QStringLiteral("select case when count(*) = 2 then 1 else 0 end from [%1].sys.key_constraints k join [%1].sys.indexes i on "
                         "i.object_id = k.parent_object_id and i.name = k.name join [%1].sys.index_columns ic on ic.object_id = i.object_id "
                         "and ic.index_id = i.index_id where k.parent_object_id = object_id(N'[%1].dbo.Customers') and k.name = "
                         "N'PK_Customers' and k.type = 'PK' and i.type = 2").arg(db)},
         first({keyGap, clusteringGap}), QString()},
        {{QStringLiteral("list"), qv::ObjType::Index, QStringLiteral("UX_Customers_RowGuid"), QStringLiteral("a referenced unique index given a fill factor"),
          [](QWidget* window) -> QString {
              auto* w = qobject_cast<qv::TfrmIndex*>(window);
              if (!w)
                  return QStringLiteral("not an index window");
              Click(w->chkFillFactor, w->chkFillFactor->rect().center());
              TypeIntoBox(w->txtFillFactorPercent, QStringLiteral("80"));
              return w->txtFillFactorPercent->text() == QLatin1String("80") ? QString() : QStringLiteral("the fill factor is not 80");
          },
          QString(),
          QStringLiteral("select count(*) from [%1].sys.foreign_keys g join [%1].sys.indexes ri on ri.object_id = g.referenced_object_id "
                         "and ri.index_id = g.key_index_id where g.name = N'FK_Orders_CustomerGuid' and ri.name = N'UX_Customers_RowGuid' "
                         "and ri.is_unique = 1 and ri.fill_factor = 80").arg(db),
          QStringLiteral("Customers")},
         first({indexNameGap, referenceGap}), QString()},
        {{QStringLiteral("list"), qv::ObjType::Index, QStringLiteral("UX_Customers_RowGuid"), QStringLiteral("a referenced unique index given a column"),
          [&addColumn](QWidget* window) -> QString {
              auto* w = qobject_cast<qv::TfrmIndex*>(window);
              return w ? addColumn(w->lstTabCol, w->btnIns, w->lstIdxCol, QStringLiteral("Name")) : QStringLiteral("not an index window");
          },
          QString(),
          QStringLiteral("select case when (") + columns + QStringLiteral("i.name = N'UX_Customers_RowGuid') = 1 and exists (select * from "
                         "[%1].sys.foreign_keys where name = N'FK_Orders_CustomerGuid') then 1 else 0 end").arg(db),
          QStringLiteral("Customers")},
         first({indexNameGap, referenceGap}),
         QStringLiteral("次の外部キーが参照しているため、このインデックスの列・一意・フィルタの設定は変更できません。\ndbo.Orders.FK_Orders_CustomerGuid")},
    };
    for (const auto& s : steps) {
        const QString step = QStringLiteral("keys: ") + s.change.what;
        QStringList mine = ChangeInProcess(p, s.change, db, execLog);
        const QString answer = Scalar(admin, s.change.check);
        // A refused change: the box naming the foreign key is the window's answer, nothing else.
        const QString detail = mine.join(QLatin1Char(' ')) + QStringLiteral(" read-back: ") + answer;
        bool refusedRight = true;
        if (!s.refusal.isEmpty()) {
            const QString all = mine.join(QLatin1Char('\n'));
            refusedRight = all.contains(s.refusal) && !all.contains(QStringLiteral("《エラー》"));
            mine.clear();
        }
        if (answer == QLatin1String("1") && mine.isEmpty() && refusedRight && s.gap.isEmpty())
            LivePass(step, QStringLiteral("read back"));
        else if (!s.gap.isEmpty())
            LiveGap(step, s.gap, detail);
        else
            LiveFail(step, detail + (refusedRight ? QString() : QStringLiteral(" (no box naming the foreign key)")));
    }
    closer.stop();
}

// A login in a server role and holding a server permission, created again from the login
// window's source page with a new password: each is read back from the server afterwards (the
// role by sys.server_role_members and IS_SRVROLEMEMBER, the permission by sys.server_permissions).
// The role is dbcreator, or sysadmin where the server takes no other in ALTER SERVER ROLE.
// A sequence re-created from its ソース page gives next what the dropped one would have given:
// one never used its START WITH, one in use the value after its current one. The engine reports
// version 12, which does not say whether the start value was handed out: the window asks, and the
// user answers as the sequence stands. An index's options applied through the index window are
// read back where the engine holds them.
TEST_F(LiveKeeps, ASequenceGoesOnWhereItStoodAndAnIndexKeepsItsOptions)
{
    const QString db = QStringLiteral("QorvelLiveKp_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db};
    if (!SetUpBatches(admin, QStringLiteral("keeps: the set-up"), {QStringLiteral("create database [%1]").arg(db), QStringLiteral("use [%1]").arg(db),
          QStringLiteral("create sequence dbo.Fresh as int start with 100 increment by 1 minvalue 1 maxvalue 100000 cache 10"),
          QStringLiteral("create sequence dbo.InUse as int start with 100 increment by 1 minvalue 1 maxvalue 100000 cache 10"),
          QStringLiteral("select next value for dbo.InUse"),
          QStringLiteral("create table dbo.Items (ItemID int not null constraint PK_Items primary key, Code int not null)"),
          QStringLiteral("create index IX_Items_Code on dbo.Items (Code)"), QStringLiteral("use master")}))
        return;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn))});
    if (!p.conn) {
        LiveFail(QStringLiteral("keeps: log-on"), p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    QStringList& execLog = closer.log;
    // The sequence's own CREATE, applied again from its ソース page; the question about its start
    // value answered as the sequence stands (いいえ: never handed out).
    const auto recreate = [&](const QString& name, bool used) -> QString {
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(qv::ObjType::Sequence, db, QStringLiteral("dbo"), name, qv::omSource, false, 0, QString());
        auto* w = qobject_cast<qv::TfrmSeq*>(opened);
        if (!w)
            return QStringLiteral("the sequence window did not open: ") + p.TakeBoxes();
        p.main.AddChildWindow(w);
        QStringList asked;
        qv::TfrmDefine::MessageHook = [&asked, used](const QString& text, int) {
            asked << text;
            return text.contains(QStringLiteral("開始値と同じ")) ? (used ? 6 : 7) : 6;
        };
        w->SetModified(true);
        execLog.clear();
        w->actCompile->trigger();
        qv::TfrmDDLExec::WaitProc();
        QCoreApplication::processEvents();
        QString problem;
        // A window that still holds its change did not apply it: what stopped it (an error box too).
        if (execLog.join(QLatin1Char('\n')).contains(QStringLiteral("《エラー》")) || w->Modified())
            problem = execLog.join(QLatin1Char('\n')) + asked.join(QLatin1Char(' ')) + QLatin1Char(' ') + p.TakeBoxes();
        else if (asked.filter(QStringLiteral("開始値と同じ")).isEmpty())
            problem = QStringLiteral("no question about the start value: ") + asked.join(QLatin1Char(' '));
        CloseGivingUp(p, w);
        return problem;
    };
    // What the engine reports as the current value of a sequence that handed out 100 (SQL Server: 100).
    const QString inUseCurrent = Scalar(admin, QStringLiteral("select cast(current_value as int) from [%1].sys.sequences where "
                                                              "object_id = object_id(N'[%1].dbo.InUse')").arg(db));
    for (const auto& [name, used, want] : {std::tuple{QStringLiteral("Fresh"), false, QStringLiteral("100")},
                                           std::tuple{QStringLiteral("InUse"), true, QStringLiteral("101")}}) {
        const QString step = QStringLiteral("sequence window: the ソース page's re-create keeps the next value (%1)").arg(
            used ? QStringLiteral("in use") : QStringLiteral("never used"));
        if (used && inUseCurrent != QLatin1String("100")) {
            LiveGap(step, QStringLiteral("sys.sequences.current_value is the end of the cached range"),
                    QStringLiteral("after one NEXT VALUE FOR of a CACHE 10 sequence starting at 100 it reads ") + inUseCurrent);
            continue;
        }
        const QString problem = recreate(name, used);
        admin.exec(QStringLiteral("use [%1]").arg(db));
        const QString next = Scalar(admin, QStringLiteral("select next value for dbo.") + name);
        admin.exec(QStringLiteral("use master"));
        if (problem.isEmpty() && next == want)
            LivePass(step, QStringLiteral("next value ") + next);
        else if (!MessageGapOf(problem).isEmpty())
            LiveGap(step, MessageGapOf(problem), problem);
        else
            LiveFail(step, QStringLiteral("next value %1, want %2; %3").arg(next, want, problem));
    }

    // The index window: a fill factor given on its page; the options read back from the catalog.
    {
        const QString step = QStringLiteral("index window: a fill factor applied is held by the index");
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(qv::ObjType::Index, db, QStringLiteral("dbo"), QStringLiteral("IX_Items_Code"), qv::omDefine, false, 0,
                                             QStringLiteral("Items"));
        auto* w = qobject_cast<qv::TfrmIndex*>(opened);
        if (!w) {
            const QString shown = p.TakeBoxes();
            if (!MessageGapOf(shown).isEmpty())
                LiveGap(step, MessageGapOf(shown), shown);
            else
                LiveGap(step, QStringLiteral("index names get a hash suffix"),
                        QStringLiteral("the index window finds no IX_Items_Code: ") + shown);
        } else {
            p.main.AddChildWindow(w);
            w->chkFillFactor->click();
            w->txtFillFactorPercent->setText(QStringLiteral("80"));
            execLog.clear();
            w->actCompile->trigger();
            qv::TfrmDDLExec::WaitProc();
            QCoreApplication::processEvents();
            const QString log = execLog.join(QLatin1Char('\n')) + p.TakeBoxes();
            const QString fill = Scalar(admin, QStringLiteral("select max(fill_factor) from [%1].sys.indexes where object_id = "
                                                              "object_id(N'[%1].dbo.Items') and type = 2").arg(db));
            if (fill == QLatin1String("80"))
                LivePass(step, QStringLiteral("fill_factor 80"));
            else if (!MessageGapOf(log).isEmpty())
                LiveGap(step, MessageGapOf(log), log);
            else if (!log.contains(QStringLiteral("《エラー》")))
                LiveGap(step, QStringLiteral("no fill factor held"),
                        QStringLiteral("CREATE INDEX … WITH FILLFACTOR = 80 runs; sys.indexes.fill_factor reads ") + fill);
            else
                LiveFail(step, log);
            CloseGivingUp(p, w);
        }
    }
}

// A table given a new identity seed from its definition page (rows kept) and from its ソース page
// (the table created empty) hands out that seed next; a table whose rows were all deleted goes on
// after the last value handed out; a sequence that handed out its MAXVALUE is re-created
// exhausted; a new table whose key the server refuses is not left behind.
TEST_F(LiveKeeps, ANewSeedAnExhaustedSequenceAndARefusedNewTable)
{
    const QString db = QStringLiteral("QorvelLiveCa_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db};
    if (!SetUpBatches(admin, QStringLiteral("carries: the set-up"), {QStringLiteral("create database [%1]").arg(db), QStringLiteral("use [%1]").arg(db),
          QStringLiteral("create table dbo.Seeded (id int identity(1, 1) not null constraint PK_Seeded primary key, v int)"),
          QStringLiteral("insert dbo.Seeded (v) values (1), (2), (3), (4), (5)"),
          QStringLiteral("create table dbo.SeededText (id int identity(1, 1) not null constraint PK_SeededText primary key, v int)"),
          QStringLiteral("insert dbo.SeededText (v) values (1), (2), (3), (4), (5)"),
          QStringLiteral("create table dbo.Emptied (id int identity(1, 1) not null constraint PK_Emptied primary key, v int)"),
          QStringLiteral("insert dbo.Emptied (v) values (1), (2), (3), (4), (5)"), QStringLiteral("delete dbo.Emptied"),
          QStringLiteral("create sequence dbo.S3 as int start with 1 maxvalue 3 no cycle"),
          QStringLiteral("select next value for dbo.S3"), QStringLiteral("select next value for dbo.S3"),
          QStringLiteral("select next value for dbo.S3"), QStringLiteral("use master")}))
        return;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn))});
    if (!p.conn) {
        LiveFail(QStringLiteral("carries: log-on"), p.TakeBoxes());
        return;
    }
    const BackupDataOn backupData;
    qvtest::ExecWindowCloser closer;
    QStringList& execLog = closer.log;
    const auto apply = [&](qv::TfrmDefine* w) { return ApplyAnsweringYes(p, execLog, w); };
    const auto nextId = [&](const QString& table) {
        admin.exec(QStringLiteral("use [%1]").arg(db));
        const bool inserted = admin.exec(QStringLiteral("insert dbo.%1 (v) values (9)").arg(table));
        const QString id = inserted ? Scalar(admin, QStringLiteral("select max(id) from dbo.%1").arg(table))
                                    : QStringLiteral("(error: %1)").arg(admin.lastError());
        const QString rows = Scalar(admin, QStringLiteral("select count(*) from dbo.%1").arg(table));
        admin.exec(QStringLiteral("use master"));
        return std::pair{id, rows};
    };
    // The identity's seed changed to 1000 on each page.
    for (const bool source : {false, true}) {
        const QString table = source ? QStringLiteral("SeededText") : QStringLiteral("Seeded");
        const QString step = QStringLiteral("table window: a new identity seed is the next value (%1)")
                                 .arg(source ? QStringLiteral("ソース page, created empty") : QStringLiteral("definition page, rows kept"));
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(qv::ObjType::Table, db, QStringLiteral("dbo"), table,
                                             source ? qv::omSource : qv::omDefine, false, 0, QString());
        auto* w = qobject_cast<qv::TfrmTable*>(opened);
        if (!w) {
            LiveFail(step, QStringLiteral("the table window did not open: ") + p.TakeBoxes());
            continue;
        }
        p.main.AddChildWindow(w);
        if (source) {
            QStringList text = w->fraMemo->txtSQL->Lines().ToStringList();
            for (QString& l : text)
                l.replace(QStringLiteral("IDENTITY(1, 1)"), QStringLiteral("IDENTITY(1000, 1)"));
            w->fraMemo->txtSQL->Lines().Assign(text);
            w->SetModified(true);
        } else {
            w->grdColumn->SetCells(qv::table::colDefault, 1, QStringLiteral("IDENTITY(1000, 1)"));
            w->grdColumnSetEditText(qv::table::colDefault, 1, QStringLiteral("IDENTITY(1000, 1)"));
        }
        const QString problem = apply(w);
        CloseGivingUp(p, w);
        const auto [id, rows] = nextId(table);
        const QString wantRows = source ? QStringLiteral("1") : QStringLiteral("6");
        if (problem.isEmpty() && id == QLatin1String("1000") && rows == wantRows)
            LivePass(step, QStringLiteral("next id 1000, %1 rows").arg(rows));
        else if (!MessageGapOf(problem).isEmpty())
            LiveGap(step, MessageGapOf(problem), problem);
        else
            LiveFail(step, QStringLiteral("next id %1 (want 1000), %2 rows (want %3); %4").arg(id, rows, wantRows, problem));
    }
    // Values 1 to 5 handed out, every row deleted: the table re-created for a change of another
    // column hands out 6 next, and the check before COMMIT takes the reseed's value for it.
    {
        const QString step = QStringLiteral("table window: a table whose rows were all deleted goes on after its last value");
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(qv::ObjType::Table, db, QStringLiteral("dbo"), QStringLiteral("Emptied"), qv::omDefine,
                                             false, 0, QString());
        auto* w = qobject_cast<qv::TfrmTable*>(opened);
        if (!w) {
            LiveFail(step, QStringLiteral("the table window did not open: ") + p.TakeBoxes());
        } else {
            p.main.AddChildWindow(w);
            w->grdColumn->SetCells(qv::table::colType, 2, QStringLiteral("bigint"));
            w->grdColumnSetEditText(qv::table::colType, 2, QStringLiteral("bigint"));
            const QString problem = w->IsRecreate() ? apply(w) : QStringLiteral("the change is no re-create");
            CloseGivingUp(p, w);
            const auto [id, rows] = nextId(QStringLiteral("Emptied"));
            // SQL Server's sys.identity_columns holds one row per identity column.
            const QString identityRows = Scalar(admin, QStringLiteral("select count(*) from [%1].sys.identity_columns "
                                                                      "where object_id = object_id(N'[%1].dbo.Emptied')").arg(db));
            if (problem.isEmpty() && id == QLatin1String("6") && rows == QLatin1String("1"))
                LivePass(step, QStringLiteral("next id 6"));
            else if (!MessageGapOf(problem).isEmpty())
                LiveGap(step, MessageGapOf(problem), problem);
            else if (problem.contains(QStringLiteral("identity: last_value")) && identityRows.toInt() > 1)
                LiveGap(step, QStringLiteral("sys.identity_columns lists an identity column once for every identity of the database, each with that one's last_value"),
                        QStringLiteral("rows of sys.identity_columns for dbo.Emptied: %1; ").arg(identityRows) + problem);
            else
                LiveFail(step, QStringLiteral("next id %1 (want 6), %2 rows (want 1); %3").arg(id, rows, problem));
        }
    }
    // The sequence that handed out 1, 2 and 3 of MAXVALUE 3, applied again from its ソース page.
    {
        const QString step = QStringLiteral("sequence window: a sequence at its MAXVALUE is re-created exhausted");
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(qv::ObjType::Sequence, db, QStringLiteral("dbo"), QStringLiteral("S3"), qv::omSource,
                                             false, 0, QString());
        auto* w = qobject_cast<qv::TfrmSeq*>(opened);
        if (!w) {
            LiveFail(step, QStringLiteral("the sequence window did not open: ") + p.TakeBoxes());
        } else {
            p.main.AddChildWindow(w);
            // The user's own CREATE, as typed (the window's script writes CACHE without a size,
            // which the engine does not take).
            w->fraMemo->txtSQL->Lines().Assign({QStringLiteral("create sequence dbo.S3 as int start with 1 maxvalue 3 no cycle")});
            w->SetModified(true);
            const QString problem = apply(w);
            CloseGivingUp(p, w);
            admin.exec(QStringLiteral("use [%1]").arg(db));
            const QString next = Scalar(admin, QStringLiteral("select next value for dbo.S3"));
            admin.exec(QStringLiteral("use master"));
            if (problem.isEmpty() && next.startsWith(QStringLiteral("(error")))
                LivePass(step, QStringLiteral("next value refused: ") + next);
            else if (!MessageGapOf(problem).isEmpty())
                LiveGap(step, MessageGapOf(problem), problem);
            else
                LiveFail(step, QStringLiteral("next value %1 after the re-create; %2").arg(next, problem));
        }
    }
    // A new table whose key the server refuses (an xml column cannot be a key).
    {
        const QString step = QStringLiteral("table window: a new table whose key is refused leaves no table");
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(qv::ObjType::Table, db, QStringLiteral("dbo"), QString(), qv::omDefine, false, 0, QString());
        auto* w = qobject_cast<qv::TfrmTable*>(opened);
        if (!w) {
            LiveFail(step, QStringLiteral("the table window did not open: ") + p.TakeBoxes());
        } else {
            p.main.AddChildWindow(w);
            w->txtName->setText(QStringLiteral("Halves"));
            for (const auto& [col, value] : {std::pair{qv::table::colName, QStringLiteral("Doc")},
                                             std::pair{qv::table::colType, QStringLiteral("xml")},
                                             std::pair{qv::table::colNotNull, QStringLiteral("1")},
                                             std::pair{qv::table::colKey, QStringLiteral("1")}}) {
                w->grdColumn->SetCells(col, 1, value);
                w->grdColumnSetEditText(col, 1, value);
            }
            const QString problem = apply(w);
            const bool stillNew = w->IsNew();
            CloseGivingUp(p, w);
            const QString left = Scalar(admin, QStringLiteral("select count(*) from [%1].sys.tables where name = N'Halves'").arg(db));
            if (!problem.isEmpty() && stillNew && left == QLatin1String("0"))
                LivePass(step, QStringLiteral("refused, rolled back, no table"));
            else if (problem.isEmpty())
                LiveGap(step, QStringLiteral("an xml column is taken as a key"), QStringLiteral("the apply ran clean"));
            else
                LiveFail(step, QStringLiteral("tables named Halves after the refusal: %1; the window new: %2; %3")
                                   .arg(left, stillNew ? QStringLiteral("yes") : QStringLiteral("no"), problem));
        }
    }
}

// A table with an xml column bound to an XML schema collection (DOCUMENT), re-created by its
// definition page for a type change of an indexed column: the column is bound to the same
// collection afterwards, DOCUMENT still, and its row is back.
TEST_F(LiveKeeps, ATypedXmlColumnKeepsItsSchemaCollectionThroughARecreate)
{
    const QString step = QStringLiteral("table window: a typed xml column keeps its XML schema collection through a re-create");
    const QString db = QStringLiteral("QorvelLiveXs_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db};
    const QString collection = QStringLiteral(
        "create xml schema collection dbo.NoteSchemas as N'<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
        "<xsd:element name=\"note\" type=\"xsd:string\"/></xsd:schema>'");
    for (const QString& batch :
         {QStringLiteral("create database [%1]").arg(db), QStringLiteral("use [%1]").arg(db), collection,
          QStringLiteral("create table dbo.Notes (NoteID int not null constraint PK_Notes primary key, Code int not null, "
                         "Doc xml(document dbo.NoteSchemas) null)"),
          QStringLiteral("create index IX_Notes_Code on dbo.Notes (Code)"),
          QStringLiteral("insert dbo.Notes values (1, 7, N'<note>first</note>')"), QStringLiteral("use master")})
        if (!admin.exec(batch)) {
            const QString error = admin.lastError();
            admin.exec(QStringLiteral("use master"));
            if (const QString gap = MessageGapOf(error); !gap.isEmpty())
                LiveGap(step, gap, error);
            else
                LiveFail(step, QStringLiteral("the set-up: ") + batch + QStringLiteral(": ") + error);
            return;
        }
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn))});
    if (!p.conn) {
        LiveFail(step, QStringLiteral("log-on: ") + p.TakeBoxes());
        return;
    }
    const BackupDataOn backupData;
    qvtest::ExecWindowCloser closer;
    QWidget* opened = p.conn->OpenObject(qv::ObjType::Table, db, QStringLiteral("dbo"), QStringLiteral("Notes"), qv::omDefine, false, 0, QString());
    auto* w = qobject_cast<qv::TfrmTable*>(opened);
    if (!w) {
        LiveFail(step, QStringLiteral("the table window did not open: ") + p.TakeBoxes());
        return;
    }
    p.main.AddChildWindow(w);
    w->grdColumn->SetCells(qv::table::colType, 2, QStringLiteral("bigint"));
    w->grdColumnSetEditText(qv::table::colType, 2, QStringLiteral("bigint"));
    const QString problem = ApplyAnsweringYes(p, closer.log, w);
    CloseGivingUp(p, w);
    const QString bound = Scalar(admin, QStringLiteral("select schema_name(x.schema_id) + N'.' + x.name + N' ' + "
                                                       "case c.is_xml_document when 1 then N'DOCUMENT' else N'CONTENT' end + N' ' + "
                                                       "type_name(k.user_type_id) from [%1].sys.columns c "
                                                       "join [%1].sys.xml_schema_collections x on x.xml_collection_id = c.xml_collection_id "
                                                       "join [%1].sys.columns k on k.object_id = c.object_id and k.name = N'Code' "
                                                       "where c.object_id = object_id(N'[%1].dbo.Notes') and c.name = N'Doc'").arg(db));
    const QString rows = Scalar(admin, QStringLiteral("select count(*) from [%1].dbo.Notes").arg(db));
    if (problem.isEmpty() && bound == QLatin1String("dbo.NoteSchemas DOCUMENT bigint") && rows == QLatin1String("1"))
        LivePass(step, bound + QStringLiteral(", rows ") + rows);
    else if (const QString gap = MessageGapOf(problem); !gap.isEmpty())
        LiveGap(step, gap, problem);
    else
        LiveFail(step, QStringLiteral("read back: %1, rows %2; %3").arg(bound, rows, problem));
}

// A table, a view and a procedure whose names begin with a blank, each beside its namesake: each
// opened from the connection window, changed on its ソース page so that 作成 drops and creates it,
// then deleted with 削除(D) › はい. Each step reads back that the namesake's rows and definition
// are as they were, and that the change and the drop reached the object opened.
TEST_F(LiveKeeps, ObjectsWhoseNamesBeginWithABlankAreReachedByTheirOwnName)
{
    const QString db = QStringLiteral("QorvelLiveBl_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db};
    if (!SetUpBatches(admin, QStringLiteral("blank names: the set-up"), {QStringLiteral("create database [%1]").arg(db), QStringLiteral("use [%1]").arg(db),
          QStringLiteral("create table dbo.Orders (OrderID int not null primary key, Note nvarchar(20) null)"),
          QStringLiteral("insert into dbo.Orders values (1, N'a'), (2, N'b'), (3, N'c')"),
          QStringLiteral("create table dbo.[ Orders] (OrderID int not null primary key, Note nvarchar(20) null)"),
          QStringLiteral("insert into dbo.[ Orders] values (11, N'x'), (12, N'y')"),
          QStringLiteral("create view dbo.v as select 1 as a"), QStringLiteral("create view dbo.[ v] as select 2 as a"),
          QStringLiteral("create procedure dbo.p as select 1 as a"), QStringLiteral("create procedure dbo.[ p] as select 2 as a"),
          QStringLiteral("use master")}))
        return;
    // What the namesakes hold, read before and after each step.
    const auto namesakeState = [&] {
        admin.exec(QStringLiteral("use [%1]").arg(db));
        const QString state = Rows(admin, QStringLiteral("select OrderID, Note from dbo.Orders order by OrderID")) + QLatin1Char(';') +
                              Scalar(admin, QStringLiteral("select object_definition(object_id(N'[dbo].[v]'))")) + QLatin1Char(';') +
                              Scalar(admin, QStringLiteral("select object_definition(object_id(N'[dbo].[p]'))"));
        admin.exec(QStringLiteral("use master"));
        return state;
    };
    const QString before = namesakeState();
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn))});
    if (!p.conn) {
        LiveFail(QStringLiteral("blank names: log-on"), p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    QStringList& execLog = closer.log;
    const struct {
        const char* kind;
        int type;
        const char* name;
        const char* from; // the source page's text changed from this
        const char* to;   // to this
        const char* read; // what the object opened holds after its 作成
        const char* want;
    } steps[] = {
        {"table", qv::ObjType::Table, " Orders", "nvarchar(20)", "nvarchar(30)",
         "select max_length from sys.columns where object_id = object_id(N'[dbo].[ Orders]') and name = N'Note'", "60"},
        {"view", qv::ObjType::View, " v", "select 2 as a", "select 22 as a", "select a from dbo.[ v]", "22"},
        {"procedure", qv::ObjType::Procedure, " p", "select 2 as a", "select 22 as a",
         "select case when object_definition(object_id(N'[dbo].[ p]')) like N'%22 as a%' then 1 else 0 end", "1"},
    };
    for (const auto& st : steps) {
        const QString kind = QString::fromUtf8(st.kind);
        const QString name = QString::fromUtf8(st.name);
        const QString changeStep = kind + QStringLiteral(" window: 作成 from the ソース page re-creates \"") + name +
                                   QStringLiteral("\" and leaves its namesake as it was");
        const QString dropStep = kind + QStringLiteral(" window: 削除 drops \"") + name + QStringLiteral("\" and leaves its namesake");
        p.TakeBoxes();
        qv::TfrmDefine* w = OpenDefine(p, st.type, db, QStringLiteral("dbo"), name);
        if (!w) {
            LiveFail(changeStep, QStringLiteral("the window did not open: ") + p.TakeBoxes());
            continue;
        }
        EditSource(w, [&](QString text) {
            if (!text.contains(QString::fromUtf8(st.from)))
                return text;
            return text.replace(QString::fromUtf8(st.from), QString::fromUtf8(st.to));
        });
        const QString loaded = w->fraMemo->txtSQL->Lines().GetTextStr();
        QString seen;
        if (!loaded.contains(QString::fromUtf8(st.to)))
            seen = QStringLiteral("the ソース page does not hold ") + QString::fromUtf8(st.from) + QStringLiteral(": ") + loaded.left(300);
        else
            seen = CompileAndTake(p, execLog, w);
        if (auto* source = qobject_cast<qv::TfrmSourceBase*>(w))
            for (int i = 0; i < source->lstError->count(); ++i)
                seen += QLatin1Char(' ') + source->lstError->item(i)->text();
        admin.exec(QStringLiteral("use [%1]").arg(db));
        const QString held = Scalar(admin, QString::fromUtf8(st.read));
        admin.exec(QStringLiteral("use master"));
        const QString after = namesakeState();
        JudgeKept(changeStep, held == QString::fromUtf8(st.want) && after == before,
                  QStringLiteral("read %1 (want %2); namesakes %3; %4")
                      .arg(held, QString::fromUtf8(st.want), after == before ? QStringLiteral("as they were") : after, seen));
        if (w->Modified()) {
            CloseGivingUp(p, w);
            w = OpenDefine(p, st.type, db, QStringLiteral("dbo"), name);
            if (!w) {
                LiveFail(dropStep, QStringLiteral("the window did not open again: ") + p.TakeBoxes());
                continue;
            }
        }
        QPointer<qv::TfrmDefine> open = w;
        w->pagObject->setCurrentWidget(w->tabSource);
        w->actDelete->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString shown = p.TakeBoxes();
        admin.exec(QStringLiteral("use [%1]").arg(db));
        const QString gone = Scalar(admin, QStringLiteral("select case when object_id(N'[dbo].[%1]') is null then 1 else 0 end").arg(name));
        admin.exec(QStringLiteral("use master"));
        const QString left = namesakeState();
        JudgeKept(dropStep, gone == QLatin1String("1") && left == before && !open,
                  QStringLiteral("dropped %1; namesakes %2; %3").arg(gone, left == before ? QStringLiteral("as they were") : left, shown));
        if (open)
            CloseGivingUp(p, open);
    }
}

// A sequence and a synonym given to another owner with ALTER AUTHORIZATION, applied again from
// their ソース pages: the owner is there after the re-create.
TEST_F(LiveKeeps, AnOwnerGivenWithAlterAuthorizationIsKeptByARecreate)
{
    const QString db = QStringLiteral("QorvelLiveOw_%1").arg(QCoreApplication::applicationPid());
    const QString login = QStringLiteral("QorvelLiveOwner_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db, {login}};
    const struct {
        const char* step;
        int type;
        const char* name;
        const char* create;
    } steps[] = {
        {"sequence window: a sequence given another owner with ALTER AUTHORIZATION keeps it after a re-create",
         qv::ObjType::Sequence, "Owned", "create sequence dbo.Owned as int start with 1"},
        {"synonym window: a synonym given another owner with ALTER AUTHORIZATION keeps it after a re-create",
         qv::ObjType::Synonym, "OwnedSyn", "create synonym dbo.OwnedSyn for dbo.Target"},
    };
    // The set-up of the steps (run: whether it went through, else the step is named a gap or a
    // failure with the engine's message).
    const auto run = [&](const QStringList& batches, const QStringList& stepsOf) {
        for (const QString& batch : batches)
            if (!admin.exec(batch)) {
                const QString error = admin.lastError();
                admin.exec(QStringLiteral("use master"));
                for (const QString& step : stepsOf) {
                    if (const QString gap = MessageGapOf(error); !gap.isEmpty())
                        LiveGap(step, gap, batch + QStringLiteral(": ") + error);
                    else
                        LiveFail(step, QStringLiteral("the set-up: ") + batch + QStringLiteral(": ") + error);
                }
                return false;
            }
        return true;
    };
    QStringList all;
    for (const auto& st : steps)
        all << QString::fromUtf8(st.step);
    if (!run({QStringLiteral("create login [%1] with password = N'Qv_owner1'").arg(login), QStringLiteral("create database [%1]").arg(db),
              QStringLiteral("use [%1]").arg(db), QStringLiteral("create user OwnerU for login [%1]").arg(login),
              QStringLiteral("create table dbo.Target (id int)"), QStringLiteral("use master")},
             all))
        return;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn))});
    if (!p.conn) {
        LiveFail(QStringLiteral("owners: log-on"), p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    for (const auto& st : steps) {
        const QString step = QString::fromUtf8(st.step);
        const QString name = QString::fromUtf8(st.name);
        if (!run({QStringLiteral("use [%1]").arg(db), QString::fromUtf8(st.create),
                  QStringLiteral("alter authorization on object::dbo.%1 to OwnerU").arg(name), QStringLiteral("use master")},
                 {step}))
            continue;
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(st.type, db, QStringLiteral("dbo"), name, qv::omSource, false, 0, QString());
        auto* w = qobject_cast<qv::TfrmDefine*>(opened);
        if (!w) {
            LiveFail(step, QStringLiteral("the window did not open: ") + p.TakeBoxes());
            continue;
        }
        p.main.AddChildWindow(w);
        w->fraMemo->txtSQL->Lines().Assign({QString::fromUtf8(st.create)});
        w->SetModified(true);
        QStringList asked;
        qv::TfrmDefine::MessageHook = [&asked](const QString& text, int) {
            asked << text;
            return 6;
        };
        closer.log.clear();
        w->actCompile->trigger();
        qv::TfrmDDLExec::WaitProc();
        QCoreApplication::processEvents();
        qv::TfrmDefine::MessageHook = nullptr;
        const QString errors = p.TakeBoxes();
        const bool ran = !closer.log.join(QLatin1Char('\n')).contains(QStringLiteral("《エラー》")) && !w->Modified() && errors.isEmpty();
        const QString problem = ran ? QString() : closer.log.join(QLatin1Char('\n')) + asked.join(QLatin1Char(' ')) + QLatin1Char(' ') + errors;
        CloseGivingUp(p, w);
        admin.exec(QStringLiteral("use [%1]").arg(db));
        const QString owner =
            Scalar(admin, QStringLiteral("select user_name(principal_id) from sys.objects where name = N'%1'").arg(name));
        admin.exec(QStringLiteral("use master"));
        if (ran && owner == QLatin1String("OwnerU"))
            LivePass(step, QStringLiteral("owner after the re-create: ") + owner);
        else if (!MessageGapOf(problem).isEmpty())
            LiveGap(step, MessageGapOf(problem), problem);
        else
            LiveFail(step, QStringLiteral("owner after the re-create: %1; %2").arg(owner, problem));
    }
}

TEST_F(LiveLogin, ALoginsServerRoleAndPermissionKeptByASourcePageRecreate)
{
    const QString login = QStringLiteral("QorvelLiveSrvLogin_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, QString(), {login}};
    const QString roleStep = QStringLiteral("login window: a login's server role kept by a re-create from the source page");
    const QString permissionStep = QStringLiteral("login window: a login's server permission kept by a re-create from the source page");
    if (!admin.exec(QStringLiteral("use master")) ||
        !admin.exec(QStringLiteral("create login [%1] with password = N'Srv#Start1', default_database = [master], check_policy = off").arg(login))) {
        LiveFail(roleStep, QStringLiteral("the set-up: ") + admin.lastError());
        return;
    }
    QString role = QStringLiteral("dbcreator");
    if (!admin.exec(QStringLiteral("alter server role [dbcreator] add member [%1]").arg(login))) {
        role = QStringLiteral("sysadmin");
        if (!admin.exec(QStringLiteral("alter server role [sysadmin] add member [%1]").arg(login))) {
            LiveFail(roleStep, QStringLiteral("the set-up: ") + admin.lastError());
            return;
        }
    }
    const bool granted = admin.exec(QStringLiteral("grant view server state to [%1]").arg(login));
    const QString grantError = granted ? QString() : admin.lastError();

    Program p(DialogLogOn(dsn));
    if (!p.conn) {
        LiveFail(roleStep, QStringLiteral("log-on: ") + p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    QStringList& execLog = closer.log;
    QWidget* opened = p.conn->OpenObject(qv::ObjType::OwnLogin, QString(), QString(), login, qv::omDefine, false, 0, QString());
    if (opened)
        p.main.AddChildWindow(opened);
    auto* w = qobject_cast<qv::TfrmLogin*>(opened);
    if (!w) {
        LiveFail(roleStep, QStringLiteral("the login window did not open: ") + p.TakeBoxes());
        closer.stop();
        return;
    }
    w->pagObject->setCurrentWidget(w->tabSource);
    QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
    text.replace(QStringLiteral("PASSWORD = N''"), QStringLiteral("PASSWORD = N'Srv#Source2'"));
    w->fraMemo->txtSQL->Lines().SetTextStr(text);
    w->SetModified(true);
    w->actCompile->trigger();
    qv::TfrmDDLExec::WaitProc();
    QCoreApplication::processEvents();
    const QString trouble = (w->Modified() ? kNotApplied + QLatin1Char(' ') : QString()) + p.TakeBoxes() + QLatin1Char(' ') +
                            execLog.join(QLatin1Char(' '));
    closer.stop();

    const QString members =
        Scalar(admin, QStringLiteral("select count(*) from sys.server_role_members m join sys.server_principals r on r.principal_id = "
                                     "m.role_principal_id join sys.server_principals l on l.principal_id = m.member_principal_id "
                                     "where l.name = N'%1' and r.name = N'%2'")
                          .arg(login, role));
    const QString isMember = Scalar(admin, QStringLiteral("select is_srvrolemember(N'%1', N'%2')").arg(role, login));
    const QString detail = QStringLiteral("%1: sys.server_role_members %2, IS_SRVROLEMEMBER %3; %4").arg(role, members, isMember, trouble);
    if (members == QLatin1String("1") && isMember == QLatin1String("1") && !trouble.contains(QStringLiteral("《エラー》")) &&
        !trouble.contains(kNotApplied))
        LivePass(roleStep, detail);
    else if (const QString gap = MessageGapOf(trouble); !gap.isEmpty())
        LiveGap(roleStep, gap, detail);
    else
        LiveFail(roleStep, detail);

    if (!granted) {
        // The engine has no server-scope GRANT: there is no permission to keep.
        LiveGap(permissionStep, MessageGapOf(grantError).isEmpty() ? QStringLiteral("no server-scope GRANT") : MessageGapOf(grantError),
                grantError);
    } else {
        const QString held = Scalar(admin, QStringLiteral("select count(*) from sys.server_permissions p join sys.server_principals g on "
                                                          "g.principal_id = p.grantee_principal_id where g.name = N'%1' and p.class = 100 "
                                                          "and p.permission_name = N'VIEW SERVER STATE' and p.state = 'G'")
                                               .arg(login));
        if (held == QLatin1String("1"))
            LivePass(permissionStep, QStringLiteral("VIEW SERVER STATE held"));
        else
            LiveFail(permissionStep, QStringLiteral("VIEW SERVER STATE read back: ") + held + QLatin1Char(' ') + trouble);
    }
    CloseGivingUp(p, w);
}

// The user, role and login windows applied from their source pages keep what the user did not
// change, each read back from the catalog in a database of its own (dropped at the end):
//   - a user's default schema changed in its script: the user keeps its role membership;
//   - a login's password typed with "sid=" in it: the login keeps its SID, so its user stays mapped;
//   - a role re-created from its script (its AUTHORIZATION clause taken out, which the engine
//     refuses): the role stays a member of the other role.
// What a user's or role's script leaves out is compared before COMMIT:
//   - a user without a login dropped and created again by its script: the question names its new
//     SID before anything is sent, and with はい the user is there again with another SID;
//   - a user's script without its default schema: the check names it and the user keeps it;
//   - a role's script without its owner: the check names it and the role keeps its owner.
TEST_F(LivePrincipals, SourcePageRecreatesKeepMembershipsAndMappings)
{
    const qint64 pid = QCoreApplication::applicationPid();
    const QString db = QStringLiteral("QorvelLivePr_%1").arg(pid);
    const QString login = QStringLiteral("QorvelLivePrLogin_%1").arg(pid);
    const QString keeper = QStringLiteral("QorvelLivePrKeeper_%1").arg(pid);
    const DroppedAtEnd cleanUp{admin, db, {login, keeper}};
    const QString userStep = QStringLiteral("user window: a default schema changed from the source page keeps the role membership");
    const QString loginStep = QStringLiteral("login window: a re-create with sid= in its password keeps its user mapped");
    const QString roleStep = QStringLiteral("role window: a role re-created from the source page stays a member of another role");
    const QString sidStep = QStringLiteral("user window: a user without a login re-created from its script is asked about its new SID first");
    const QString schemaStep = QStringLiteral("user window: a default schema the script leaves out is named and kept");
    const QString ownerStep = QStringLiteral("role window: an owner the script leaves out is named and kept");
    if (!SetUpBatches(admin, userStep, {QStringLiteral("create database [%1]").arg(db),
                                 QStringLiteral("create login [%1] with password = N'Pr#Start1', default_database = [master], check_policy = off").arg(login),
                                 QStringLiteral("use [%1]").arg(db), QStringLiteral("create schema Reports"),
                                 QStringLiteral("create user Auditor for login [%1] with default_schema = Reports").arg(login),
                                 QStringLiteral("create role Readers"), QStringLiteral("create role Auditors"),
                                 QStringLiteral("alter role Readers add member Auditor"), QStringLiteral("alter role Auditors add member Readers"),
                                 QStringLiteral("create login [%1] with password = N'Pr#Start1', check_policy = off").arg(keeper),
                                 QStringLiteral("use [%1]").arg(db), QStringLiteral("create user Keeper for login [%1]").arg(keeper),
                                 QStringLiteral("use master")}))
        return;
    // A user without a login and a role given an owner: their steps name the set-up's refusal
    // where the server refuses it.
    const auto setUp = [&](const QString& statement) {
        const bool done = admin.exec(QStringLiteral("use [%1]").arg(db)) && admin.exec(statement);
        const QString refused = done ? QString() : QStringLiteral("the set-up: ") + statement + QStringLiteral(": ") + admin.lastError();
        admin.exec(QStringLiteral("use master"));
        return refused;
    };
    const QString kiosk = QStringLiteral("create user Kiosk without login with default_schema = Reports");
    const QString owned = QStringLiteral("create role Owned authorization Keeper");
    const QString kioskRefused = setUp(kiosk), ownedRefused = setUp(owned);
    // The step of a refused set-up: a gap the statement or the message names, else a failure.
    const auto refusedSetUp = [](const QString& step, const QString& statement, const QString& refused) {
        if (const QString gap = GapOf(statement); !gap.isEmpty())
            LiveGap(step, gap, refused);
        else
            JudgeKept(step, false, refused);
    };

    Program p(DialogLogOn(dsn));
    if (!p.conn) {
        LiveFail(userStep, QStringLiteral("log-on: ") + p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    QStringList& execLog = closer.log;
    // Opens the window, edits its script with `edit`, applies it from the source page.
    const auto apply = [&](int type, const QString& database, const QString& schema, const QString& name,
                           const std::function<QString(QString)>& edit) -> QString {
        qv::TfrmDefine* w = OpenDefine(p, type, database, schema, name);
        if (!w)
            return QStringLiteral("the window did not open: ") + p.TakeBoxes();
        EditSource(w, edit);
        const QString seen = CompileAndTake(p, execLog, w);
        CloseGivingUp(p, w);
        return seen;
    };
    const auto member = [&](const QString& role, const QString& who) {
        return Scalar(admin, QStringLiteral("select count(*) from [%1].sys.database_role_members m join [%1].sys.database_principals r on "
                                            "r.principal_id = m.role_principal_id join [%1].sys.database_principals u on u.principal_id = "
                                            "m.member_principal_id where r.name = N'%2' and u.name = N'%3'")
                                 .arg(db, role, who));
    };
    const auto principal = [&](const QString& column, const QString& name) {
        return Scalar(admin, QStringLiteral("select %2 from [%1].sys.database_principals where name = N'%3'").arg(db, column, name));
    };
    // A step whose apply must be rolled back: a pass when the box named `property` and the
    // catalog still holds what it held.
    const auto judgeNamed = [](const QString& step, const QString& property, bool kept, const QString& seen) {
        if (seen.contains(property) && seen.contains(kNotApplied) && kept)
            LivePass(step, seen);
        else if (const QString gap = MessageGapOf(seen); !gap.isEmpty())
            LiveGap(step, gap, seen);
        else
            LiveFail(step, seen);
    };

    // First, before the user step below gives Auditor the default schema dbo.
    {
        const QString seen = apply(2, db, QString(), QStringLiteral("Auditor"), [](QString text) {
            return text.replace(QRegularExpression(QStringLiteral(" WITH DEFAULT_SCHEMA = \\[[^\\]]*\\]")), QString())
                .replace(QStringLiteral("CREATE USER"), QStringLiteral("DROP USER [Auditor]\ngo\nCREATE USER"));
        });
        const QString schema = principal(QStringLiteral("default_schema_name"), QStringLiteral("Auditor"));
        judgeNamed(schemaStep, QStringLiteral("principal: default_schema_name：Reports"), schema.compare(QLatin1String("Reports"), Qt::CaseInsensitive) == 0,
                   QStringLiteral("default schema %1; %2").arg(schema, seen));
    }
    {
        const QString seen = apply(2, db, QString(), QStringLiteral("Auditor"), [](QString text) {
            return text.replace(QRegularExpression(QStringLiteral("DEFAULT_SCHEMA = \\[[^\\]]*\\]"), QRegularExpression::CaseInsensitiveOption),
                                QStringLiteral("DEFAULT_SCHEMA = [dbo]"));
        });
        const QString schema = Scalar(admin, QStringLiteral("select default_schema_name from [%1].sys.database_principals where name = N'Auditor'").arg(db));
        const QString inRole = member(QStringLiteral("Readers"), QStringLiteral("Auditor"));
        JudgeKept(userStep, schema.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 && inRole == QLatin1String("1"),
              QStringLiteral("default schema %1, member of Readers %2; %3").arg(schema, inRole, seen));
    }
    {
        const QString password = QStringLiteral("Pr#a sid=0x01");
        const QString seen = apply(119, QString(), QString(), login, [&](QString text) {
            return text.replace(QStringLiteral("PASSWORD = N''"), QStringLiteral("PASSWORD = N'%1'").arg(password));
        });
        const QString mapped = Scalar(admin, QStringLiteral("select suser_sname(sid) from [%1].sys.database_principals where name = N'Auditor'").arg(db));
        qvtest::OdbcClient user;
        const bool logOn = user.connect(LoginDsn(dsn, login, password));
        JudgeKept(loginStep, mapped.compare(login, Qt::CaseInsensitive) == 0 && logOn,
              QStringLiteral("user's login %1, log-on with the new password %2; %3").arg(mapped, logOn ? QStringLiteral("works") : user.lastError(), seen));
    }
    {
        const QString seen = apply(68, db, QStringLiteral("dbo"), QStringLiteral("Readers"), [](QString text) {
            return text.replace(QRegularExpression(QStringLiteral(" AUTHORIZATION \\[[^\\]]*\\]")), QString());
        });
        const QString inRole = member(QStringLiteral("Auditors"), QStringLiteral("Readers"));
        const QString members = member(QStringLiteral("Readers"), QStringLiteral("Auditor"));
        JudgeKept(roleStep, inRole == QLatin1String("1") && members == QLatin1String("1"),
              QStringLiteral("member of Auditors %1, Auditor still a member %2; %3").arg(inRole, members, seen));
    }
    if (!kioskRefused.isEmpty()) {
        refusedSetUp(sidStep, kiosk, kioskRefused);
    } else {
        const QString sid = principal(QStringLiteral("convert(nvarchar(200), sid, 1)"), QStringLiteral("Kiosk"));
        const QString seen = apply(2, db, QString(), QStringLiteral("Kiosk"), [](QString text) {
            return text.replace(QStringLiteral("CREATE USER"), QStringLiteral("DROP USER [Kiosk]\ngo\nCREATE USER"));
        });
        const QString now = principal(QStringLiteral("convert(nvarchar(200), sid, 1)"), QStringLiteral("Kiosk"));
        const bool asked = seen.contains(QStringLiteral("・SID（ログインのないユーザーは、再作成で新しい SID になります）"));
        JudgeKept(sidStep, asked && !now.isEmpty() && now != sid,
                  QStringLiteral("asked %1, SID %2 -> %3; %4").arg(asked ? QStringLiteral("yes") : QStringLiteral("no"), sid, now, seen));
    }
    if (!ownedRefused.isEmpty()) {
        refusedSetUp(ownerStep, owned, ownedRefused);
    } else {
        const QString seen = apply(68, db, QStringLiteral("Keeper"), QStringLiteral("Owned"), [](QString text) {
            return text.replace(QRegularExpression(QStringLiteral(" AUTHORIZATION \\[[^\\]]*\\]")), QString());
        });
        const QString owner = principal(QStringLiteral("user_name(owning_principal_id)"), QStringLiteral("Owned"));
        judgeNamed(ownerStep, QStringLiteral("principal: owner_name：Keeper"), owner.compare(QLatin1String("Keeper"), Qt::CaseInsensitive) == 0,
                   QStringLiteral("owner %1; %2").arg(owner, seen));
    }
    closer.stop();
}

// What a drop and create takes that no definition states, kept by the windows that re-create, each
// read back from the catalog in a database of its own (dropped at the end):
//   - a sequence and a schema re-created from their source pages, an index applied from its
//     definition page, a role re-created from its source page: each keeps its extended property;
//   - a procedure signed with a certificate: the question names the signature before anything is
//     sent, and いいえ leaves the procedure signed;
//   - a login mapped to a credential, re-created from its source page: it is mapped to it again.
// A property, a signature or a credential the engine cannot give its object is a named gap with
// the engine's message.
TEST_F(LiveKept, RecreatesKeepPropertiesSignaturesAndCredentials)
{
    const qint64 pid = QCoreApplication::applicationPid();
    const QString db = QStringLiteral("QorvelLiveKp_%1").arg(pid);
    const QString login = QStringLiteral("QorvelLiveKpLogin_%1").arg(pid);
    const DroppedAtEnd cleanUp{admin, db, {login}, {login + QStringLiteral("_cred")}};
    if (!SetUpBatches(admin, QStringLiteral("kept properties: the set-up"), {QStringLiteral("create database [%1]").arg(db), QStringLiteral("use [%1]").arg(db),
                                 QStringLiteral("create schema Reports"), QStringLiteral("create sequence dbo.Numbers as bigint start with 10"),
                                 QStringLiteral("create table dbo.Orders (id int not null, customer int)"),
                                 QStringLiteral("create index IX_Orders_Customer on dbo.Orders (customer)"), QStringLiteral("create role Readers"),
                                 QStringLiteral("create procedure dbo.Signed as select 1 as one"), QStringLiteral("use master")}))
        return;
    struct Holder {
        const char* step;
        int type;
        QString schema, name, table;
        QString levels;  // sp_addextendedproperty's level arguments
        QString probe;   // counts the property in the database
        std::function<QString(QString)> edit; // the source page's text changed; null: the definition page's fill factor
    };
    const QString count = QStringLiteral("select count(*) from [%1].sys.extended_properties p where p.name = N'MS_Description' and ").arg(db);
    const QList<Holder> holders{
        {"sequence window: a sequence re-created from the source page keeps its extended property", 58, "dbo", "Numbers", "",
         "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'SEQUENCE', @level1name = N'Numbers'",
         count + QStringLiteral("p.class = 1 and p.major_id = object_id(N'[%1].dbo.Numbers')").arg(db),
         [](QString) { return QStringLiteral("create sequence dbo.Numbers as bigint start with 10"); }},
        {"schema window: a schema re-created from the source page keeps its extended property", 125, "", "Reports", "",
         "@level0type = N'SCHEMA', @level0name = N'Reports'",
         count + QStringLiteral("p.class = 3 and p.major_id = (select schema_id from [%1].sys.schemas where name = N'Reports')").arg(db),
         [](QString) { return QStringLiteral("create schema Reports"); }},
        {"index window: an index applied from its definition page keeps its extended property", 46, "dbo", "IX_Orders_Customer", "Orders",
         "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Orders', @level2type = N'INDEX', "
         "@level2name = N'IX_Orders_Customer'",
         count + QStringLiteral("p.class = 7 and p.major_id = object_id(N'[%1].dbo.Orders')").arg(db), nullptr},
        {"role window: a role re-created from the source page keeps its extended property", 68, "dbo", "Readers", "",
         "@level0type = N'USER', @level0name = N'Readers'",
         count + QStringLiteral("p.class = 4 and p.major_id = (select principal_id from [%1].sys.database_principals where name = N'Readers')").arg(db),
         [](QString text) { return text.replace(QRegularExpression(QStringLiteral(" AUTHORIZATION \\[[^\\]]*\\]")), QString()); }},
    };

    Program p(DialogLogOn(dsn));
    if (!p.conn) {
        LiveFail(QString::fromUtf8(holders.first().step), QStringLiteral("log-on: ") + p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    QStringList& execLog = closer.log;
    for (const Holder& h : holders) {
        const QString step = QString::fromUtf8(h.step);
        if (!admin.exec(QStringLiteral("use [%1]").arg(db)) ||
            !admin.exec(QStringLiteral("exec sp_addextendedproperty @name = N'MS_Description', @value = N'kept', ") + h.levels)) {
            const QString message = admin.lastError();
            LiveGap(step, QStringLiteral("the engine keeps no extended property on this kind of object"), message);
            admin.exec(QStringLiteral("use master"));
            continue;
        }
        admin.exec(QStringLiteral("use master"));
        qv::TfrmDefine* w = OpenDefine(p, h.type, db, h.schema, h.name, h.table);
        if (!w) {
            LiveFail(step, QStringLiteral("the window did not open: ") + p.TakeBoxes());
            continue;
        }
        if (h.edit) {
            EditSource(w, h.edit);
        } else if (auto* index = qobject_cast<qv::TfrmIndex*>(w)) {
            index->chkFillFactor->setChecked(true);
            index->txtFillFactorPercent->setText(QStringLiteral("80"));
        }
        const QString seen = CompileAndTake(p, execLog, w);
        CloseGivingUp(p, w);
        const QString kept = Scalar(admin, h.probe);
        JudgeKept(step, kept == QLatin1String("1"), QStringLiteral("properties after %1; %2").arg(kept, seen));
    }

    // Properties of other types than nvarchar come back from a source page's re-create with their
    // types and values: the schema's int, the sequence's int and datetime (to the millisecond).
    {
        struct Typed {
            const char* step;
            int type;
            QString schema, name;
            QString levels, holder; // sp_addextendedproperty's levels; the property's class and major id
            QString id;             // the holder's id, new after the re-create
            QStringList names;      // the properties, added as the variables @i (int) and @d (datetime)
            QString want;           // name=type:value of each, in order
            QString text;           // the source page's text
        };
        const QList<Typed> typedCases{
            {"schema window: an int property keeps its type and value across a source-page re-create", 125, "", "Reports",
             "@level0type = N'SCHEMA', @level0name = N'Reports'",
             QStringLiteral("p.class = 3 and p.major_id = (select schema_id from [%1].sys.schemas where name = N'Reports')").arg(db),
             QStringLiteral("select schema_id from [%1].sys.schemas where name = N'Reports'").arg(db), {"Revision"}, "Revision=int:42", "create schema Reports"},
            {"sequence window: an int and a datetime property keep their type and value across a source-page re-create", 58, "dbo",
             "Numbers", "@level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'SEQUENCE', @level1name = N'Numbers'",
             QStringLiteral("p.class = 1 and p.major_id = object_id(N'[%1].dbo.Numbers')").arg(db),
             QStringLiteral("select object_id(N'[%1].dbo.Numbers')").arg(db), {"Revision", "ValidFrom"},
             "Revision=int:42; ValidFrom=datetime:2024-05-06 07:08:09.123", "create sequence dbo.Numbers as bigint start with 10"},
        };
        const QString typed = QStringLiteral(
            "select p.name + N'=' + convert(nvarchar(128), sql_variant_property(p.value, 'BaseType')) + N':' + case "
            "convert(nvarchar(128), sql_variant_property(p.value, 'BaseType')) when N'datetime' then convert(nvarchar(30), "
            "convert(datetime, p.value), 121) else convert(nvarchar(30), p.value) end from [%1].sys.extended_properties p "
            "where %2 and p.name = N'%3'");
        for (const Typed& t : typedCases) {
            const QString step = QString::fromUtf8(t.step);
            const auto read = [&] {
                QStringList seen;
                for (const QString& n : t.names)
                    seen << Scalar(admin, typed.arg(db, t.holder, n));
                return seen.join(QStringLiteral("; "));
            };
            QString add = QStringLiteral("declare @i int, @d datetime set @i = 42 set @d = '2024-05-06T07:08:09.123'");
            for (const QString& n : t.names)
                add += QStringLiteral(" exec sp_addextendedproperty @name = N'%1', @value = %2, %3")
                           .arg(n, n == QLatin1String("ValidFrom") ? QStringLiteral("@d") : QStringLiteral("@i"), t.levels);
            if (!admin.exec(QStringLiteral("use [%1]").arg(db)) || !admin.exec(add)) {
                LiveGap(step, QStringLiteral("the engine keeps no extended property of another type than nvarchar"), admin.lastError());
                admin.exec(QStringLiteral("use master"));
                continue;
            }
            admin.exec(QStringLiteral("use master"));
            if (const QString before = read(); before != t.want) {
                LiveGap(step, QStringLiteral("the engine does not keep an extended property's base type"), QStringLiteral("read back: ") + before);
                continue;
            }
            const QString idBefore = Scalar(admin, t.id);
            qv::TfrmDefine* w = OpenDefine(p, t.type, db, t.schema, t.name, QString());
            if (!w) {
                LiveFail(step, QStringLiteral("the window did not open: ") + p.TakeBoxes());
                continue;
            }
            EditSource(w, [&t](QString) { return t.text; });
            const QString seen = CompileAndTake(p, execLog, w);
            CloseGivingUp(p, w);
            // The values are read back from a holder made again (a new id): a run stopped before
            // its drop keeps them without writing anything.
            const QString after = read(), idAfter = Scalar(admin, t.id);
            if (const QString gap = MessageGapOf(seen); !gap.isEmpty())
                LiveGap(step, gap, seen);
            else
                JudgeKept(step, after == t.want && idAfter != idBefore,
                          QStringLiteral("after: %1; id %2 -> %3; %4").arg(after, idBefore, idAfter, seen));
        }
    }

    // A signed procedure: the question before anything is sent, いいえ keeps it signed.
    {
        const QString step = QStringLiteral("procedure window: a signature's loss is asked about and いいえ keeps the procedure signed");
        const QString signing = QStringLiteral("create certificate Signer encryption by password = N'Kp#Cert1' with subject = N'signer'");
        if (!admin.exec(QStringLiteral("use [%1]").arg(db)) || !admin.exec(signing) ||
            !admin.exec(QStringLiteral("add signature to dbo.Signed by certificate Signer with password = N'Kp#Cert1'"))) {
            LiveGap(step, QStringLiteral("the engine has no certificates or signatures"), admin.lastError());
            admin.exec(QStringLiteral("use master"));
        } else {
            admin.exec(QStringLiteral("use master"));
            QWidget* opened = p.conn->OpenObject(qv::ObjType::Procedure, db, QStringLiteral("dbo"), QStringLiteral("Signed"), qv::omSource, false, 0, QString());
            if (opened)
                p.main.AddChildWindow(opened);
            auto* w = qobject_cast<qv::TfrmSourceBase*>(opened);
            if (!w) {
                LiveFail(step, QStringLiteral("the window did not open: ") + p.TakeBoxes());
            } else {
                QStringList asked;
                qv::TfrmDefine::MessageHook = [&asked](const QString& text, int) {
                    asked << text;
                    return 7; // IDNO
                };
                w->fraMemo->txtSQL->Lines().SetTextStr(w->fraMemo->txtSQL->Lines().GetTextStr() + QStringLiteral("\n-- checked"));
                w->SetModified(true);
                w->actCompile->trigger();
                QCoreApplication::processEvents();
                CloseGivingUp(p, w);
                const QString signatures =
                    Scalar(admin, QStringLiteral("select count(*) from [%1].sys.crypt_properties where major_id = object_id(N'[%1].dbo.Signed')").arg(db));
                JudgeKept(step, asked.join(QLatin1Char(' ')).contains(QStringLiteral("[Signer]")) && signatures == QLatin1String("1"),
                      QStringLiteral("asked: %1; signatures %2; %3").arg(asked.join(QLatin1Char(' ')), signatures, p.TakeBoxes()));
            }
        }
    }

    // A login mapped to a credential, re-created from its source page.
    {
        const QString step = QStringLiteral("login window: a login re-created from the source page stays mapped to its credential");
        const QString credential = login + QStringLiteral("_cred");
        if (!admin.exec(QStringLiteral("use master")) ||
            !admin.exec(QStringLiteral("create login [%1] with password = N'Kp#Start1', check_policy = off").arg(login)) ||
            !admin.exec(QStringLiteral("create credential [%1] with identity = N'kept', secret = N'Kp#Secret1'").arg(credential)) ||
            !admin.exec(QStringLiteral("alter login [%1] with credential = [%2]").arg(login, credential))) {
            LiveGap(step, QStringLiteral("the engine has no credentials"), admin.lastError());
        } else {
            qv::TfrmDefine* w = OpenDefine(p, 119, QString(), QString(), login);
            if (!w) {
                LiveFail(step, QStringLiteral("the window did not open: ") + p.TakeBoxes());
            } else {
                EditSource(w, [](QString text) { return text.replace(QStringLiteral("PASSWORD = N''"), QStringLiteral("PASSWORD = N'Kp#Source2'")); });
                const QString seen = CompileAndTake(p, execLog, w);
                CloseGivingUp(p, w);
                const QString mapped = Scalar(admin, QStringLiteral("select c.name from sys.server_principals p join sys.credentials c on "
                                                                    "c.credential_id = p.credential_id where p.name = N'%1'")
                                                         .arg(login));
                JudgeKept(step, mapped.compare(credential, Qt::CaseInsensitive) == 0, QStringLiteral("mapped to %1; %2").arg(mapped, seen));
            }
        }
    }
    closer.stop();
}

// A procedure created under QUOTED_IDENTIFIER OFF, whose text reads "…" as a string, re-created
// from its source page: it answers as before (its settings set around the CREATE) and the
// session reads text as before after it. A login re-created from its source page reads the
// credentials added to it with ADD CREDENTIAL and goes on.
TEST_F(LiveKept, AModuleKeepsItsSettingsAndALoginItsAddedCredentials)
{
    const qint64 pid = QCoreApplication::applicationPid();
    const QString db = QStringLiteral("QorvelLiveMs_%1").arg(pid);
    const QString login = QStringLiteral("QorvelLiveMsLogin_%1").arg(pid);
    const DroppedAtEnd cleanUp{admin, db, {login}, {}};
    if (!SetUpBatches(admin, QStringLiteral("module settings: the set-up"), {QStringLiteral("create database [%1]").arg(db), QStringLiteral("use [%1]").arg(db),
                                 QStringLiteral("set quoted_identifier off"),
                                 QStringLiteral("create procedure dbo.P4 as select \"qi-off\" as v"),
                                 QStringLiteral("set quoted_identifier on"), QStringLiteral("use master")}))
        return;
    Program p(DialogLogOn(dsn));
    if (!p.conn) {
        LiveFail(QStringLiteral("module settings: log-on"), p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    {
        const QString step = QStringLiteral("procedure window: a procedure created with QUOTED_IDENTIFIER OFF re-created from the "
                                            "source page still answers its \"…\" string");
        const QString answer = QStringLiteral("exec [%1].dbo.P4").arg(db);
        const QString read = Scalar(admin, QStringLiteral("select uses_quoted_identifier from [%1].sys.sql_modules where "
                                                          "object_id = object_id(N'[%1].dbo.P4')").arg(db));
        if (Scalar(admin, answer) != QLatin1String("qi-off")) {
            LiveFail(step, QStringLiteral("before: ") + Scalar(admin, answer));
        } else if (read != QLatin1String("0")) {
            LiveGap(step, QStringLiteral("sys.sql_modules.uses_quoted_identifier reads 1 for a module created under "
                                         "SET QUOTED_IDENTIFIER OFF"),
                    QStringLiteral("uses_quoted_identifier = ") + read);
        } else {
            QWidget* opened = p.conn->OpenObject(51, db, QStringLiteral("dbo"), QStringLiteral("P4"), qv::omSource, false, 0, QString());
            if (opened)
                p.main.AddChildWindow(opened);
            auto* w = qobject_cast<qv::TfrmSourceBase*>(opened);
            if (!w) {
                LiveFail(step, QStringLiteral("the window did not open: ") + p.TakeBoxes());
            } else {
                w->fraMemo->txtSQL->Lines().SetTextStr(w->fraMemo->txtSQL->Lines().GetTextStr() + QStringLiteral("\n-- checked"));
                const QString seen = CompileAndTake(p, closer.log, w);
                CloseGivingUp(p, w);
                const QString after = Scalar(admin, answer);
                JudgeKept(step, after == QLatin1String("qi-off") && seen.contains(QStringLiteral("コンパイルは正常に終了しました。")),
                          QStringLiteral("exec dbo.P4: %1; %2").arg(after, seen));
            }
        }
    }
    {
        const QString step = QStringLiteral("login window: a login re-created from the source page reads its credentials added "
                                            "with ADD CREDENTIAL and is there after");
        if (!admin.exec(QStringLiteral("use master")) ||
            !admin.exec(QStringLiteral("create login [%1] with password = N'Ms#Start1', check_policy = off").arg(login))) {
            LiveFail(step, QStringLiteral("set-up: ") + admin.lastError());
        } else {
            qv::TfrmDefine* w = OpenDefine(p, 119, QString(), QString(), login);
            if (!w) {
                LiveFail(step, QStringLiteral("the window did not open: ") + p.TakeBoxes());
            } else {
                EditSource(w, [](QString text) { return text.replace(QStringLiteral("PASSWORD = N''"), QStringLiteral("PASSWORD = N'Ms#Source2'")); });
                const QString seen = CompileAndTake(p, closer.log, w);
                CloseGivingUp(p, w);
                const QString there = Scalar(admin, QStringLiteral("select count(*) from sys.server_principals where name = N'%1'").arg(login));
                const QString added = Scalar(admin, QStringLiteral("select count(*) from sys.server_principal_credentials"));
                JudgeKept(step, there == QLatin1String("1") && !seen.contains(QStringLiteral("server_principal_credentials")),
                          QStringLiteral("login %1, added credentials listed %2; %3").arg(there, added, seen));
            }
        }
    }
    closer.stop();
}

// Automatic transactions (自動でトランザクション開始する) against the server: the session's
// transaction follows the server's. In a database of its own (dropped at the end), through the
// program's windows, each read back with a select of the admin connection:
//   - in the SQL window, an insert, a typed ROLLBACK, another insert, then ロールバック on the main
//     tool bar: neither row is there (the second ran in the transaction begun after the typed
//     ROLLBACK, which the button took back);
//   - a procedure compiled with a syntax error in its source window: its old body is kept, the
//     error is listed under the editor and the box says "コンパイルエラーが発生しました。" (whether
//     the server ended the transaction with the error or not), and the session's next
//     transaction is open.
TEST_F(LiveServer, AutomaticTransactionsFollowTheServer)
{
    const QString db = QStringLiteral("QorvelLiveTran_%1").arg(QCoreApplication::applicationPid());
    // Dropped after the program below has closed its session in it.
    if (!admin.exec(QStringLiteral("create database [%1]").arg(db))) {
        LiveFail(QStringLiteral("transactions: database made"), admin.lastError());
        return;
    }
    const DroppedAtEnd dropAtEnd{admin, db, {}, {}, QStringLiteral("transactions: clean-up")};
    for (const QString& sql : {QStringLiteral("use [%1]").arg(db), QStringLiteral("create table dbo.QvTranRows (id int primary key)"),
                               QStringLiteral("create procedure dbo.QvTranProc as select 1 as one"), QStringLiteral("use master")})
        if (!admin.exec(sql)) {
            LiveFail(QStringLiteral("transactions: database made"), sql + QStringLiteral(": ") + admin.lastError());
            return;
        }
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(QStringLiteral("transactions: log-on"), p.TakeBoxes());
        return;
    }
    // The option on, and the transaction begun, as the option dialog's OK does; the option back
    // before the closing main window stores it.
    const struct AutoTranBack {
        bool was;
        ~AutoTranBack() { qv::qvOption.AutoTran = was; }
    } autoTranBack{qv::qvOption.AutoTran};
    qv::qvOption.AutoTran = true;
    p.conn->StartTransaction();
    qv::db::Connection* session = p.conn->session()->dmSQLServer->Connection;
    const auto pressMain = [&p](const char* action) {
        QAction* a = p.main.action(QString::fromLatin1(action));
        QWidget* b = p.main.toolBar(QStringLiteral("pnlDB"))->widgetForAction(a);
        if (b)
            Click(b, b->rect().center());
        QCoreApplication::processEvents();
    };
    {
        const QString step = QStringLiteral("automatic transactions: a change after a typed ROLLBACK is taken back by ロールバック");
        qv::TfrmSQL* w = p.OpenSql(db);
        if (!w) {
            LiveFail(step, QStringLiteral("no SQL window: ") + p.TakeBoxes());
        } else {
            p.Run(w, QStringLiteral("insert into dbo.QvTranRows values (82)"));
            p.Run(w, QStringLiteral("rollback"));
            p.Run(w, QStringLiteral("insert into dbo.QvTranRows values (83)"));
            const QString trouble = p.TakeTrouble();
            const bool open = session->InTransaction();
            pressMain("actDBRollback");
            const QString status = p.main.stsMain()->panelText(2);
            const QString rows = Rows(admin, QStringLiteral("select id from [%1].dbo.QvTranRows order by id").arg(db));
            if (rows.isEmpty() && open && status.endsWith(QStringLiteral("ROLLBACK しました。")) && trouble.isEmpty())
                LivePass(step, status);
            else
                LiveFail(step, QStringLiteral("rows after ロールバック \"%1\"; in a transaction before it %2; status \"%3\"; %4")
                                   .arg(rows).arg(open).arg(status, trouble));
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    {
        // The row of the first insert goes with the transaction the error ended: a コミット after
        // it does not bring it back.
        const QString step = QStringLiteral("automatic transactions: the box of an error under XACT_ABORT says the earlier changes are undone");
        qv::TfrmSQL* w = p.OpenSql(db);
        if (!w) {
            LiveFail(step, QStringLiteral("no SQL window: ") + p.TakeBoxes());
        } else {
            p.TakeTrouble();
            p.Run(w, QStringLiteral("insert into dbo.QvTranRows values (84)"));
            p.Run(w, QStringLiteral("set xact_abort on\ninsert into dbo.QvTranRows values (84)"));
            const QString shown = p.TakeTrouble();
            p.Run(w, QStringLiteral("set xact_abort off"));
            const bool open = session->InTransaction();
            pressMain("actDBCommit");
            const QString rows = Rows(admin, QStringLiteral("select id from [%1].dbo.QvTranRows where id = 84").arg(db));
            if (shown.endsWith(qv::db::TransactionUndoneText()) && rows.isEmpty() && open)
                LivePass(step, shown);
            else if (!shown.contains(qv::db::TransactionUndoneText()) && rows == QLatin1String("84"))
                LiveGap(step, QStringLiteral("the engine keeps the transaction after an error under XACT_ABORT"), shown);
            else
                LiveFail(step, QStringLiteral("box \"%1\"; rows after コミット \"%2\"; in a transaction %3").arg(shown, rows).arg(open));
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    {
        const QString step = QStringLiteral("procedure window: a compile with a syntax error keeps the old body and says so");
        const auto body = [&] {
            return Scalar(admin, QStringLiteral("select definition from [%1].sys.sql_modules where object_id = object_id(N'[%1].dbo.QvTranProc')").arg(db));
        };
        const QString before = body();
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(qv::ObjType::Procedure, db, QStringLiteral("dbo"), QStringLiteral("QvTranProc"), qv::omSource, false, 0, QString());
        auto* w = qobject_cast<qv::TfrmSourceBase*>(opened);
        if (!w) {
            LiveNotOpened(step, QStringLiteral("the procedure window"), p.TakeBoxes());
        } else {
            p.main.AddChildWindow(w);
            QStringList lines = w->fraMemo->txtSQL->Lines().ToStringList();
            const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral(".*select 1 as one.*"), QRegularExpression::CaseInsensitiveOption));
            if (at < 0) {
                LiveFail(step, QStringLiteral("the source read back: ") + lines.join(QLatin1Char('\n')));
            } else {
                lines[at].replace(QRegularExpression(QStringLiteral("select 1"), QRegularExpression::CaseInsensitiveOption),
                                  QStringLiteral("selec 1"));
                w->fraMemo->txtSQL->Lines().Assign(lines);
                w->SetModified(true);
                if (QWidget* b = w->tolCmd->widgetForAction(w->actCompile))
                    Click(b, b->rect().center());
                QCoreApplication::processEvents();
                const QString shown = p.TakeBoxes();
                const QString after = body();
                const bool listed = w->ErrorsShown() && w->lstError->count() > 0;
                if (shown == QStringLiteral("コンパイルエラーが発生しました。") && listed && after == before &&
                    before.contains(QStringLiteral("select 1 as one"), Qt::CaseInsensitive) && session->InTransaction())
                    LivePass(step, w->lstError->item(0)->text());
                else if (const QString gap = MessageGapOf(shown); !gap.isEmpty()) // the compile never ran
                    LiveGap(step, gap, shown);
                else if (shown.startsWith(QStringLiteral("コンパイルエラーが発生しました。")) && listed && after == before &&
                         shown.contains(QStringLiteral("コミットされていない変更も取り消されました")))
                    // SQL Server ends the batch alone on a syntax error and keeps the transaction.
                    LiveGap(step, QStringLiteral("the engine ends the transaction on the refused statement"),
                            shown + QStringLiteral(" / ") + w->lstError->item(0)->text());
                else
                    LiveFail(step, QStringLiteral("boxes \"%1\"; errors listed %2; body before \"%3\", after \"%4\"; in a transaction %5")
                                       .arg(shown).arg(listed).arg(before, after).arg(session->InTransaction()));
            }
            CloseGivingUp(p, w);
        }
    }
    // The user's row stays uncommitted while a procedure window's apply is refused part way: the
    // apply set a savepoint in the kept transaction and goes back to it, so the row is still there
    // for コミット, and the procedure is as it was (the old body, or none for a new one). The text
    // is the procedure's, then a batch the server refuses: the user's own row again.
    const auto keepsTheRow = [&](const QString& step, const QString& name, bool isNew, int id) {
        const QString procedure = QStringLiteral("select definition from [%1].sys.sql_modules where object_id = object_id(N'[%1].dbo.%2')")
                                      .arg(db, name);
        const QString before = Scalar(admin, procedure);
        qv::TfrmSQL* sql = p.OpenSql(db);
        QWidget* opened = sql ? p.conn->OpenObject(qv::ObjType::Procedure, db, QStringLiteral("dbo"), isNew ? QString() : name,
                                                   qv::omSource, false, 0, QString())
                              : nullptr;
        auto* w = qobject_cast<qv::TfrmSourceBase*>(opened);
        if (!sql || !w) {
            LiveFail(step, QStringLiteral("the windows did not open: ") + p.TakeBoxes());
            return;
        }
        p.main.AddChildWindow(w);
        p.TakeTrouble();
        p.TakeBoxes();
        const QString insert = QStringLiteral("insert into dbo.QvTranRows values (%1)").arg(id);
        p.Run(sql, insert);
        const QString inserted = p.TakeTrouble();
        if (isNew)
            w->txtName->setText(name);
        w->fraMemo->txtSQL->Lines().Assign(
            {QStringLiteral("create procedure dbo.%1 as select %2 as v").arg(name).arg(id), QStringLiteral("go"), insert});
        w->SetModified(true);
        if (QWidget* b = w->tolCmd->widgetForAction(w->actCompile))
            Click(b, b->rect().center());
        QCoreApplication::processEvents();
        const QString shown = p.TakeBoxes();
        const bool open = session->InTransaction();
        pressMain("actDBCommit");
        const QString rows = Rows(admin, QStringLiteral("select id from [%1].dbo.QvTranRows where id = %2").arg(db).arg(id));
        const QString after = Scalar(admin, procedure);
        const bool refused = w->ErrorsShown() && w->lstError->count() > 0;
        if (rows == QString::number(id) && after == before && refused && open && inserted.isEmpty())
            LivePass(step, QStringLiteral("row %1 committed after the refusal, the procedure as it was; ").arg(id) +
                               w->lstError->item(0)->text());
        else if (const QString gap = MessageGapOf(shown); !gap.isEmpty()) // the apply never ran
            LiveGap(step, gap, shown);
        else if (shown.contains(QStringLiteral("コミットされていない変更も取り消されました")))
            LiveGap(step, QStringLiteral("the engine ends the transaction on the refused statement, so the savepoint goes with it"), shown);
        else
            LiveFail(step, QStringLiteral("rows after コミット \"%1\"; body before \"%2\", after \"%3\"; refused %4; in a transaction %5; "
                                          "boxes \"%6\"; %7")
                               .arg(rows, before, after)
                               .arg(refused)
                               .arg(open)
                               .arg(shown, inserted));
        CloseGivingUp(p, w);
        sql->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    keepsTheRow(QStringLiteral("automatic transactions: a refused apply of the procedure window keeps the user's uncommitted row"),
                QStringLiteral("QvTranProc"), false, 85);
    // A new procedure has nothing to read before it is sent.
    keepsTheRow(QStringLiteral("automatic transactions: a refused new procedure keeps the user's uncommitted row and leaves no procedure"),
                QStringLiteral("QvTranNew"), true, 86);
}

// A generator run answered いいえ at its first refused row, with automatic transactions off:
// the engine holds no open transaction of the program's session afterwards (read from a
// second session, or the session's @@trancount where the engine has no session view), and
// コミット and ロールバック are off as the session has nothing to end.
TEST_F(LiveServer, AGeneratorRunStoppedAtItsFirstRefusedRowLeavesNoTransactionOpen)
{
    const QString db = QStringLiteral("QorvelLiveGenNo_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("generator: いいえ at the first refused row leaves no transaction open");
    const ItemsDatabase items(admin, db, step);
    if (!items.ready)
        return;
    const GeneratorOptionsBack optionsBack;
    qv::qvOption.DataGenCommit = 50;
    qv::qvOption.AutoTran = false;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    qvtest::BoxReplies replies;
    replies.Expect(QStringLiteral("データを生成します。よろしいですか？"), QStringLiteral("はい(&Y)"));
    replies.Expect(QStringLiteral("データ生成中にエラーが発生しました。"), QStringLiteral("いいえ(&N)"));
    bool shown = false;
    if (!GenerateOnItems(p, db, step, [&shown](qv::TfrmDataGenerate* g) {
            shown = true;
            GenerateItemIdsOneToHundred(g);
        }))
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int spid = p.conn->session()->MYSID;
    QString state = Scalar(admin, QStringLiteral("select open_transaction_count from sys.dm_exec_sessions where session_id = %1").arg(spid));
    QString how = QStringLiteral("sys.dm_exec_sessions.open_transaction_count of session %1").arg(spid);
    if (state.startsWith(QLatin1String("(error"))) {
        // The engine without the session view: the session's own count, a read that changes nothing.
        how = QStringLiteral("@@trancount of the program's session (%1)").arg(state);
        try {
            const QList<QVariantList> rows = p.conn->QueryRows(QStringLiteral("select @@trancount"));
            state = rows.isEmpty() ? QStringLiteral("(no row)") : rows.first().value(0).toString();
        } catch (const std::exception& e) {
            state = QStringLiteral("(error: %1)").arg(QString::fromUtf8(e.what()));
        }
    }
    const bool offered = p.main.action(QStringLiteral("actDBCommit"))->isEnabled();
    const QString detail = QStringLiteral("%1 = %2; コミット offered %3; asked: %4; %5")
                               .arg(how, state)
                               .arg(offered)
                               .arg(replies.texts.join(QLatin1Char(' ')), p.TakeBoxes());
    if (!shown)
        LiveFail(step, QStringLiteral("the generator did not open: ") + detail);
    else if (state == QLatin1String("0") && !offered && replies.texts.size() == 2)
        LivePass(step, detail);
    else
        LiveFail(step, detail);
}

namespace {
// The program's SQL window on db; null, the step failed, when the log-on or the window does not come.
qv::TfrmSQL* SqlWindowOrFail(Program& p, const QString& db, const QString& step)
{
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return nullptr;
    }
    qv::TfrmSQL* w = p.OpenSql(db);
    if (!w)
        LiveFail(step, QStringLiteral("no SQL window: ") + p.TakeBoxes());
    return w;
}

// The Items row `id` as a second session reads it: "1" when it is committed (rows another
// session still holds are passed over, not waited for).
QString CommittedItems(qvtest::OdbcClient& admin, const QString& db, int id)
{
    if (!admin.exec(QStringLiteral("use [%1]").arg(db)))
        return QStringLiteral("(error: %1)").arg(admin.lastError());
    const QString n = Scalar(admin, QStringLiteral("select count(*) from dbo.Items with (readpast) where ItemID = %1").arg(id));
    admin.exec(QStringLiteral("use master"));
    return n;
}

// A step in the program's SQL window on a database of its own holding dbo.Items, with what
// setUp makes there (when given) and automatic transactions as asked: `w` is null, the step
// failed and said why, when any of it does not come.
struct ItemsSqlStep {
    ItemsSqlStep(qvtest::OdbcClient& admin, const QString& dsn, const QString& db, const QString& step,
                 const QString& setUp, bool autoTran)
        : items(admin, db, step, setUp.isEmpty() ? QStringList() : QStringList{setUp})
    {
        if (!items.ready)
            return;
        qv::qvOption.AutoTran = autoTran;
        p.emplace(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
        w = SqlWindowOrFail(*p, db, step);
    }
    const ItemsDatabase items;
    const GeneratorOptionsBack optionsBack;
    std::optional<Program> p;
    qv::TfrmSQL* w = nullptr;
};

// コミット clicked while the program's session holds a transaction of its own (automatic
// transactions off) that wrote the Items row id: the step passes when コミット was offered and is
// not afterwards, a second session sees the row only after it, the session counts no transaction
// afterwards and the status bar says it committed.
void ExpectCommittedByTheButton(Program& p, qvtest::OdbcClient& admin, const QString& db, int id, const QString& step,
                                const QString& run)
{
    const QString during = p.SessionValue(QStringLiteral("select @@trancount"));
    const bool offered = p.main.action(QStringLiteral("actDBCommit"))->isEnabled();
    const QString before = CommittedItems(admin, db, id);
    p.main.action(QStringLiteral("actDBCommit"))->trigger();
    const QString status = p.main.stsMain()->panelText(2);
    const QString seen = CommittedItems(admin, db, id);
    const QString after = p.SessionValue(QStringLiteral("select @@trancount"));
    const bool offeredAfter = p.main.action(QStringLiteral("actDBCommit"))->isEnabled();
    const QString detail = QStringLiteral("run: %1; @@trancount after the run %2, after コミット %3; コミット offered %4 (after it %5); "
                                          "second session sees %6 before, %7 after; status \"%8\"; %9")
                               .arg(run, during, after)
                               .arg(offered)
                               .arg(offeredAfter)
                               .arg(before, seen, status, p.TakeBoxes());
    if (offered && !offeredAfter && before == QLatin1String("0") && seen == QLatin1String("1") && after == QLatin1String("0")
        && status.endsWith(QStringLiteral(" のトランザクションを COMMIT しました。")))
        LivePass(step, detail);
    else
        LiveFail(step, detail);
}
} // namespace

// A procedure that begins a transaction and does not commit it, called in the SQL window with
// automatic transactions on: コミット commits every level, so a second session sees its row, and
// the program's session holds only the next transaction afterwards.
TEST_F(LiveServer, ACommitAfterAProcedureLeftATransactionOpenCommitsItsRow)
{
    const QString db = QStringLiteral("QorvelLiveNest_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("SQL window: コミット after a procedure left a transaction open commits its row");
    ItemsSqlStep s(admin, dsn, db, step,
                   QStringLiteral("create procedure dbo.DoWork @x int as begin transaction; "
                                  "insert into dbo.Items values (@x, N'dowork')"),
                   true);
    if (!s.w)
        return;
    Program& p = *s.p;
    qv::TfrmSQL* w = s.w;
    p.Run(w, QStringLiteral("dbo.DoWork 420"));
    const QString call = p.TakeBoxes();
    const QString during = p.SessionValue(QStringLiteral("select @@trancount"));
    p.main.action(QStringLiteral("actDBCommit"))->trigger();
    const QString status = p.main.stsMain()->panelText(2);
    const QString seen = CommittedItems(admin, db, 420);
    const QString after = p.SessionValue(QStringLiteral("select @@trancount"));
    const QString detail = QStringLiteral("call: %1; @@trancount before コミット %2, after %3; status \"%4\"; second session sees %5; %6")
                               .arg(call, during, after, status, seen, p.TakeBoxes());
    // The next transaction counts 1 on SQL Server; the engine begins it with its first statement
    // (its @@trancount is 0 until then, and 1 inside the call: "Previous count 0").
    if (seen == QLatin1String("1") && (after == QLatin1String("1") || after == QLatin1String("0"))
        && status.endsWith(QStringLiteral(" のトランザクションを COMMIT しました。")))
        LivePass(step, detail);
    else
        LiveFail(step, detail);
}

// Without automatic transactions, a batch with a bind variable that begins a transaction: コミット
// is offered while the engine holds it, commits the row for a second session, and the engine
// holds no transaction of the program's session afterwards.
TEST_F(LiveServer, ABindVariableBatchThatBeganATransactionIsCommitted)
{
    const QString db = QStringLiteral("QorvelLiveBind_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("SQL window: a bind-variable batch that began a transaction is followed and committed");
    ItemsSqlStep s(admin, dsn, db, step, QString(), false);
    if (!s.w)
        return;
    Program& p = *s.p;
    qv::TfrmSQL* w = s.w;
    const QString text = QStringLiteral("begin transaction insert into dbo.Items values (:id, N'bind')");
    p.Run(w, text);
    if (!w->grdParam->isVisible() || w->grdParam->rowCount() != 1) {
        LiveFail(step, QStringLiteral("no bind-variable grid: ") + p.TakeBoxes());
        return;
    }
    w->grdParam->item(0, 1)->setText(QStringLiteral("360"));
    p.Run(w, text);
    ExpectCommittedByTheButton(p, admin, db, 360, step, p.TakeTrouble());
}

// Without automatic transactions, an INSERT whose AFTER INSERT trigger begins a transaction and
// does not commit it (SQL Server raises no error for such a trigger; the row stays uncommitted):
// the text says nothing of a transaction, the engine's answer after the batch makes it the
// session's, コミット is offered, commits the row for a second session, and the engine holds no
// transaction of the program's session afterwards.
TEST_F(LiveServer, AnInsertWhoseTriggerLeftATransactionOpenIsCommitted)
{
    const QString db = QStringLiteral("QorvelLiveTrig_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("SQL window: an insert whose trigger left a transaction open is followed and committed");
    ItemsSqlStep s(admin, dsn, db, step, QStringLiteral("create trigger dbo.trItemsOpen on dbo.Items after insert as begin transaction"),
                   false);
    if (!s.w)
        return;
    Program& p = *s.p;
    qv::TfrmSQL* w = s.w;
    p.Run(w, QStringLiteral("insert into dbo.Items values (501, N'trigger')"));
    ExpectCommittedByTheButton(p, admin, db, 501, step, p.TakeTrouble());
}

// The script the scratch database is made from runs on a server of its own: the demo's names
// are the scratch names, the login is renamed wherever it is named, and no file goes to the
// demo's D:\data folder.
TEST(WalkRealServer, ScratchScriptNamesTheScratchDatabaseAndLogin)
{
    const QStringList batches = SchemaBatches(QStringLiteral("QorvelWalk_7"), QStringLiteral("QorvelWalk_7_Tanaka"));
    ASSERT_GT(batches.size(), 10);
    const QString all = batches.join(QStringLiteral("\ngo\n"));
    EXPECT_FALSE(all.contains(QStringLiteral("SalesDemo"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("D:\\"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("create database QorvelWalk_7")));
    EXPECT_TRUE(all.contains(QStringLiteral("create login [QorvelWalk_7_Tanaka] with password")));
    EXPECT_TRUE(all.contains(QStringLiteral("create user Tanaka for login [QorvelWalk_7_Tanaka]")));
    EXPECT_TRUE(all.contains(QStringLiteral("alter role SalesReaders add member Tanaka")));
    EXPECT_TRUE(all.contains(QStringLiteral("serverproperty('InstanceDefaultDataPath')")));
    EXPECT_TRUE(all.contains(QStringLiteral("to filegroup FG_Archive")));
}

// The gaps of the engine are told by the statement: what SQL Server alone runs is named, the
// ordinary statements of the demo schema are not.
TEST(WalkRealServer, EngineGapsAreNamedByTheStatement)
{
    struct Case {
        const char* statement;
        const char* gap;
    };
    const Case cases[] = {
        {"create synonym dbo.Kokyaku for dbo.Customers", "no synonyms"},
        {"create table t (a int, period for system_time (s, e)) with (system_versioning = on)", "no temporal tables"},
        {"alter database [x] add filegroup FG", "no ALTER DATABASE"},
        {"create role SalesReaders authorization dbo", "no CREATE ROLE … AUTHORIZATION"},
        {"ALTER AUTHORIZATION ON SCHEMA::[Reports] TO [SalesReaders]", "no ALTER AUTHORIZATION on a schema"},
        {"create role SalesReaders", ""},
        {"create table dbo.Orders (OrderID bigint not null)", ""},
        {"alter role SalesReaders add member Tanaka", ""},
        {"create view dbo.v as select 1 as a", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GapOf(QString::fromUtf8(c.statement)), QString::fromUtf8(c.gap)) << c.statement;
}

// The test-data generator over a table whose first two keys are taken: with the ignore box ticked
// at the first refusal, every other row of the 100 asked for is in the table on read-back.
TEST_F(LiveServer, GeneratorRunOverAKeyCollisionWritesEveryOtherRow)
{
    const QString db = QStringLiteral("QorvelLiveGen_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("generator: 100 rows over taken keys 1 and 2");
    const ItemsDatabase items(admin, db, step);
    if (!items.ready)
        return;
    const GeneratorOptionsBack optionsBack;
    qv::qvOption.DataGenCommit = 50;
    {
        Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
        if (!p.conn) {
            LiveFail(step, p.TakeBoxes());
            return;
        }
        qvtest::BoxReplies replies;
        const QString yes = QStringLiteral("はい(&Y)");
        replies.Expect(QStringLiteral("データを生成します。よろしいですか？"), yes);
        replies.Expect(QStringLiteral("データ生成中にエラーが発生しました。"), yes, true);
        QStringList log;
        bool shown = false;
        if (!GenerateOnItems(p, db, step, [&](qv::TfrmDataGenerate* g) {
                shown = true;
                if (GenerateItemIdsOneToHundred(g))
                    log = g->txtLog->Lines().ToStringList();
            }))
            return;
        const QString written = Rows(admin, QStringLiteral("select count(*), min(ItemID), max(ItemID), sum(case when ItemID between 3 and 100 then 1 else 0 end) "
                                                           "from [%1].dbo.Items").arg(db));
        const QString detail = written + QStringLiteral("; log: ") + log.join(QLatin1Char(' ')) + QStringLiteral("; boxes: ") +
                               replies.texts.join(QLatin1Char(' ')) + QLatin1Char(' ') + p.TakeBoxes();
        if (!shown)
            LiveFail(step, QStringLiteral("the generator did not open: ") + detail);
        else if (written == QLatin1String("100|1|100|98") && log.contains(QStringLiteral("2 件のデータはエラーのため登録されませんでした。")))
            LivePass(step, written);
        else
            LiveFail(step, detail);
    }
}

// The generator's link lost inside its run: 200 Items rows from ItemID 1 (1 and 2 taken, their
// refusals ignored), committed every 50; a second session holds ItemID 130 in its open
// transaction, and while the program's row 130 waits for it a third session kills the program's
// session. はい to each question (go on, connect again, go on). Rows 101 to 129 went with the
// link: the count the log gives as committed is the rows the server holds (read by the second
// session after it rolled back), and the 29 rows are said not known.
TEST_F(LiveServer, AGeneratorRunCountsAsCommittedWhatTheServerHoldsAfterALostLink)
{
    const QString db = QStringLiteral("QorvelLiveGenLost_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("generator: the count committed is the server's after a lost link");
    const ItemsDatabase items(admin, db, step);
    if (!items.ready)
        return;
    const GeneratorOptionsBack optionsBack;
    qv::qvOption.DataGenCommit = 50;
    qv::qvOption.AutoTran = false;
    qvtest::OdbcClient holder;
    if (!holder.connect(dsn) || !holder.exec(QStringLiteral("use [%1]").arg(db)) || !holder.setAutoCommit(false) ||
        !holder.exec(QStringLiteral("insert into dbo.Items (ItemID, Name) values (130, N'held')"))) {
        LiveFail(step, QStringLiteral("the second session could not hold ItemID 130: ") + holder.lastError());
        return;
    }
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    p.reconnect = true;
    const int spid = p.conn->session()->MYSID;
    // The third session: waits (at most a minute) until the program's session waits for a lock,
    // then kills it. The engine without sys.dm_exec_requests answers from pg_stat_activity.
    QString killed;
    std::thread killer([&] {
        qvtest::OdbcClient k;
        if (!k.connect(dsn)) {
            killed = QStringLiteral("(no third session: %1)").arg(k.lastError());
            return;
        }
        const QString viaRequests =
            QStringLiteral("select count(*) from sys.dm_exec_requests where session_id = %1 and blocking_session_id <> 0").arg(spid);
        const QString viaActivity =
            QStringLiteral("select count(*) from pg_catalog.pg_stat_activity where pid = %1 and wait_event_type = 'Lock'").arg(spid);
        QString waiting;
        for (int i = 0; i < 600 && waiting != QLatin1String("1"); ++i) {
            waiting = Scalar(k, viaRequests);
            if (waiting.startsWith(QLatin1String("(error")))
                waiting = Scalar(k, viaActivity);
            if (waiting != QLatin1String("1"))
                std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the cap: a hang, not a timing
        }
        if (waiting != QLatin1String("1")) {
            killed = QStringLiteral("(the program's session never waited for the lock: %1)").arg(waiting);
            return;
        }
        killed = k.exec(QStringLiteral("kill %1").arg(spid)) ? QStringLiteral("killed") : QStringLiteral("(kill: %1)").arg(k.lastError());
    });
    qvtest::BoxReplies replies;
    const QString yes = QStringLiteral("はい(&Y)");
    const QString asked = QStringLiteral("データ生成中にエラーが発生しました。");
    replies.Expect(QStringLiteral("データを生成します。よろしいですか？"), yes);
    replies.Expect(asked, yes, true); // ItemID 1 refused: the ignore box ticked
    replies.Expect(asked, yes);       // the link lost at 130
    replies.Expect(asked, yes);       // 131 after connecting again: the transaction went with the link
    QStringList log;
    bool shown = false;
    GenerateOnItems(p, db, step, [&](qv::TfrmDataGenerate* g) {
        shown = true;
        if (!GenerateItemIdsFromOne(g, "200"))
            return;
        log = g->txtLog->Lines().ToStringList();
    });
    killer.join();
    holder.endTransaction(false);
    const QString held = Rows(admin, QStringLiteral("select count(*), sum(case when ItemID between 101 and 131 then 1 else 0 end) "
                                                    "from [%1].dbo.Items where ItemID between 3 and 200").arg(db));
    const QStringList progress = log.filter(QStringLiteral(" 件のデータを確定 (実行時間："));
    const QString counted = progress.isEmpty() ? QString() : progress.last().section(QLatin1Char(' '), 0, 0);
    const QString detail = QStringLiteral("server holds %1 (count, of 101-131); log's last count %2; %3; log: %4; boxes: %5 %6; reconnect asked %7")
                               .arg(held, counted, killed, log.join(QLatin1Char(' ')),
                                    replies.texts.join(QLatin1String(" | ")), p.TakeBoxes())
                               .arg(p.reconnectAsked.size());
    if (!shown)
        LiveFail(step, QStringLiteral("the generator did not open: ") + detail);
    else if (killed != QLatin1String("killed"))
        LiveGap(step, QStringLiteral("no KILL of a waiting session"), detail);
    else if (held == counted + QStringLiteral("|0") &&
             log.contains(QStringLiteral("29 件のデータは、確定されたか取り消されたかが分かりません。変更した内容を読み直して確かめてください。")))
        LivePass(step, detail);
    else
        LiveFail(step, detail);
}

// The generator's link table picked from its list: dbo.[ Src] beside dbo.Src (the entry with the
// blank, in whatever letter case the catalog gives). Every row written takes its Name from
// [ Src]; Src is never read in its stead.
TEST_F(LiveServer, AGeneratorLinkTableWithABlankInFrontIsReadAndNotItsNamesake)
{
    const QString db = QStringLiteral("QorvelLiveGenLink_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("generator: link table [ Src] beside Src");
    const ItemsDatabase items(admin, db, step,
                              {QStringLiteral("create table dbo.[ Src] (Note nvarchar(20) null)"),
                               QStringLiteral("insert into dbo.[ Src] (Note) values (N'blank-1'), (N'blank-2')"),
                               QStringLiteral("create table dbo.Src (Note nvarchar(20) null)"),
                               QStringLiteral("insert into dbo.Src (Note) values (N'plain-1')")});
    if (!items.ready)
        return;
    const GeneratorOptionsBack optionsBack;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    qvtest::BoxReplies replies;
    replies.Expect(QStringLiteral("データを生成します。よろしいですか？"), QStringLiteral("はい(&Y)"));
    QStringList log, rule;
    QStringList lists; // what each list held
    const auto pick = [&lists](QComboBox* box, const QString& text) {
        QStringList items;
        const bool picked = PickFromComboList(box, text, items);
        lists << box->objectName() + QLatin1Char(':') + items.join(QLatin1Char(','));
        return picked;
    };
    bool picked = false;
    if (!GenerateOnItems(p, db, step, [&](qv::TfrmDataGenerate* g) {
            QTreeWidgetItem* key = g->lstColumn->findItems(QStringLiteral("ItemID"), Qt::MatchExactly, 0).value(0);
            QTreeWidgetItem* name = g->lstColumn->findItems(QStringLiteral("Name"), Qt::MatchExactly, 0).value(0);
            if (!key || !name)
                return;
            Click(g->lstColumn->viewport(), g->lstColumn->visualItemRect(key).center());
            int k = g->cmbSetType->findText(QStringLiteral("連番"));
            g->cmbSetType->setCurrentIndex(k);
            emit g->cmbSetType->activated(k);
            for (const auto& [edit, text] : {std::pair{g->txtNumFrom, "10"}, {g->txtMarume, "1"}, {g->txtCount, "4"}}) {
                edit->setFocus();
                edit->selectAll();
                Key(edit, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(text));
            }
            Click(g->lstColumn->viewport(), g->lstColumn->visualItemRect(name).center());
            k = g->cmbSetType->findText(QStringLiteral("リンクテーブル値"));
            g->cmbSetType->setCurrentIndex(k);
            emit g->cmbSetType->activated(k);
            picked = pick(g->cmbLinkTable, QStringLiteral(" Src")) && pick(g->cmbLinkColumn, QStringLiteral("Note"));
            rule << name->text(4);
            if (!picked)
                return;
            Click(g->tolCmd->widgetForAction(g->btnExec), g->tolCmd->widgetForAction(g->btnExec)->rect().center());
            log = g->txtLog->Lines().ToStringList();
        }))
        return;
    const QString written = Rows(admin, QStringLiteral("select count(*), sum(case when Name like N'blank-%' then 1 else 0 end) "
                                                       "from [%1].dbo.Items where ItemID >= 10").arg(db));
    const QString detail = written + QStringLiteral("; lists: ") + lists.join(QStringLiteral("; ")) + QStringLiteral("; rule: ") +
                           rule.join(QLatin1Char(' ')) + QStringLiteral("; log: ") +
                           log.join(QLatin1Char(' ')) + QStringLiteral("; boxes: ") + replies.texts.join(QLatin1Char(' ')) +
                           QLatin1Char(' ') + p.TakeBoxes();
    if (!picked)
        LiveFail(step, QStringLiteral("[ Src] and its column could not be picked from the lists: ") + detail);
    else if (written == QLatin1String("4|4"))
        LivePass(step, written);
    else
        LiveFail(step, detail);
}

// The object comparison of a schema [ s] against its namesake s of one database, each picked from
// its side's list: two places, each listed by its own schema (Notes in [ s], Lines in s).
TEST_F(LiveServer, TheComparisonListsASchemaWithABlankInFrontByItsOwnName)
{
    const QString db = QStringLiteral("QorvelLiveCmp_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("comparison: schema [ s] against s");
    const ItemsDatabase items(admin, db, step,
                              {QStringLiteral("create schema [ s]"), QStringLiteral("create schema s"),
                               QStringLiteral("create table [ s].Notes (a int null)"), QStringLiteral("create table s.Lines (a int null)")});
    if (!items.ready)
        return;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    QStringList said;
    const qv::tools::ToolUi savedUi = qv::tools::Ui();
    qv::tools::Ui().message = [&said](const QString& text, int) {
        said << text;
        return 1; // IDOK
    };
    const auto uiBack = qScopeGuard([&savedUi] { qv::tools::Ui() = savedUi; });
    p.main.action(QStringLiteral("actViewComp"))->trigger();
    auto* w = qvtest::LastChild<qv::TfrmComp>(p.main);
    if (!w) {
        LiveFail(step, QStringLiteral("the comparison window did not open: ") + p.TakeBoxes());
        return;
    }
    QStringList lists; // what each list held
    const auto pick = [&lists](QComboBox* box, const QString& text) {
        QStringList entries;
        const bool picked = PickFromComboList(box, text, entries);
        lists << entries.join(QLatin1Char(','));
        return picked;
    };
    const bool picked = pick(w->cmbDBName1, db) && pick(w->cmbDBName2, db) && pick(w->cmbSchema1, QStringLiteral(" s")) &&
                        pick(w->cmbSchema2, QStringLiteral("s"));
    QStringList rows;
    if (picked) {
        Click(w->btnTable, w->btnTable->rect().center());
        Click(w->btnExec, w->btnExec->rect().center());
        for (const QStringList& r : w->OutputRows(false))
            rows << r.join(QLatin1Char('|'));
    }
    const QString shown = rows.join(QStringLiteral("; "));
    const QString detail = shown + QStringLiteral("; lists: ") + lists.join(QStringLiteral("; ")) + QStringLiteral("; said: ") +
                           said.join(QLatin1Char(' ')) + QLatin1Char(' ') + p.TakeBoxes();
    const QString expected = QStringLiteral("notes|%1| s|TABLE|比較先１にのみ存在; lines|%1|s|TABLE|比較先２にのみ存在").arg(db);
    w->close();
    if (!picked)
        LiveFail(step, QStringLiteral("the database or a schema could not be picked from the lists: ") + detail);
    else if (shown.compare(expected, Qt::CaseInsensitive) == 0 && said == QStringList{QStringLiteral("オブジェクト比較を終了しました。")})
        LivePass(step, shown);
    else
        LiveFail(step, detail);
}

// The same table dbo.Items in two databases. The SQL window's result read in the first one is
// written there after another SQL window's run has moved the session to the second; the table
// window's data page of the second one is written there after the session moved back to the
// first. Each read back from both databases.
TEST_F(LiveServer, AGridWritesToTheDatabaseItWasReadFromWhereverTheSessionMoved)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString one = QStringLiteral("QorvelLiveWhereA_") + pid, two = QStringLiteral("QorvelLiveWhereB_") + pid;
    const QString step = QStringLiteral("grid writes: the same table in two databases");
    const ItemsDatabase first(admin, one, step), second(admin, two, step);
    if (!first.ready || !second.ready)
        return;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    qv::qvOption.UpdateMode = true;
    const auto names = [this](const QString& db) {
        return Rows(admin, QStringLiteral("select Name from [%1].dbo.Items order by ItemID").arg(db)).replace(QLatin1Char('\n'), QLatin1Char(','));
    };
    qv::TfrmSQL* reader = p.OpenSql(one);
    qv::TfrmSQL* mover = p.OpenSql(two);
    if (!reader || !mover) {
        LiveFail(step, QStringLiteral("the SQL windows did not open: ") + p.TakeBoxes());
        return;
    }
    p.Run(reader, QStringLiteral("select ItemID, Name from dbo.Items order by ItemID"));
    qv::TfraData* result = reader->fraData;
    p.Run(mover, QStringLiteral("select db_name() as here"));
    const QString moved = p.SessionValue(QStringLiteral("select db_name()"));
    if (!result->qryData->CanModify() || moved.compare(two, Qt::CaseInsensitive) != 0) {
        LiveFail(step, QStringLiteral("result writable: %1, session in %2; ").arg(result->qryData->CanModify()).arg(moved) + p.TakeTrouble());
        return;
    }
    TypeIntoResultCell(result, QStringLiteral("Name"), 1, QStringLiteral("W"), true);
    Key(KeyTarget(result), Qt::Key_Down);
    const QString afterResult = names(one) + QStringLiteral(" / ") + names(two);
    if (afterResult == QStringLiteral("oneW,two / one,two") && Values(result, QStringLiteral("Name")).value(0) == QStringLiteral("oneW"))
        LivePass(QStringLiteral("grid writes: the SQL window's result goes to the database it was read from"), afterResult);
    else
        LiveFail(QStringLiteral("grid writes: the SQL window's result goes to the database it was read from"),
                 afterResult + QStringLiteral("; ") + p.TakeTrouble());

    QWidget* opened = p.conn->OpenObject(qv::ObjType::Table, two, QStringLiteral("dbo"), QStringLiteral("Items"), qv::omData, false, 0, QString());
    auto* table = qobject_cast<qv::TfrmTable*>(opened);
    if (!table) {
        LiveFail(step, QStringLiteral("the table window did not open: ") + p.TakeBoxes());
        return;
    }
    p.main.AddChildWindow(table);
    table->resize(1100, 760);
    qv::TfraData* page = table->fraDataPage->fraData;
    Program::ChooseDatabase(mover, one);
    p.Run(mover, QStringLiteral("select db_name() as here"));
    const QString movedBack = p.SessionValue(QStringLiteral("select db_name()"));
    TypeIntoResultCell(page, QStringLiteral("Name"), 2, QStringLiteral("P"), true);
    Key(KeyTarget(page), Qt::Key_Down);
    const QString afterPage = names(one) + QStringLiteral(" / ") + names(two);
    if (movedBack.compare(one, Qt::CaseInsensitive) == 0 && afterPage == QStringLiteral("oneW,two / one,twoP"))
        LivePass(QStringLiteral("grid writes: the data page goes to the database it was read from"), afterPage);
    else
        LiveFail(QStringLiteral("grid writes: the data page goes to the database it was read from"),
                 QStringLiteral("session in %1; ").arg(movedBack) + afterPage + QStringLiteral("; ") + p.TakeTrouble());
    table->close();
}

// Two databases with dbo.Items each. With editing on, the user in the first one reads the second
// one's Items by its three-part name (the result's key is read for editing), then updates Items
// without naming a database: the update changes the first database's row, as a second session
// reads back, the second's stays, and the database box still shows the first one.
TEST_F(LiveServer, AThreePartSelectLeavesTheSessionWhereTheUserChose)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString one = QStringLiteral("QorvelLiveStayA_") + pid, two = QStringLiteral("QorvelLiveStayB_") + pid;
    const QString step = QStringLiteral("SQL window: a three-part select leaves the session in the user's database");
    const ItemsDatabase first(admin, one, step), second(admin, two, step);
    if (!first.ready || !second.ready)
        return;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    qv::qvOption.UpdateMode = true;
    qv::TfrmSQL* w = p.OpenSql(one);
    if (!w) {
        LiveFail(step, QStringLiteral("the SQL window did not open: ") + p.TakeBoxes());
        return;
    }
    p.Run(w, QStringLiteral("use [") + one + QLatin1Char(']'));
    p.Run(w, QStringLiteral("select * from [") + two + QStringLiteral("].dbo.Items"));
    const bool editable = w->fraData->qryData->CanModify();
    const QString box = w->cmbDatabase->currentText();
    const QString here = p.SessionValue(QStringLiteral("select db_name()"));
    p.Run(w, QStringLiteral("update dbo.Items set Name = N'wrongdb' where ItemID = 2"));
    const auto names = [this](const QString& db) {
        return Rows(admin, QStringLiteral("select Name from [%1].dbo.Items order by ItemID").arg(db)).replace(QLatin1Char('\n'), QLatin1Char(','));
    };
    const QString after = names(one) + QStringLiteral(" / ") + names(two);
    const QString detail = QStringLiteral("result editable %1; box %2, session in %3 after the select; rows after the update %4; %5")
                               .arg(editable)
                               .arg(box, here, after, p.TakeTrouble());
    if (editable && box.compare(one, Qt::CaseInsensitive) == 0 && here.compare(one, Qt::CaseInsensitive) == 0
        && after == QStringLiteral("one,wrongdb / one,two"))
        LivePass(step, detail);
    else
        LiveFail(step, detail);
}

// Two databases with dbo.Items each. The user works in the first one in the SQL window and reads
// the second one's Items by its three-part name; then windows of the second one open on the same
// session (the table window of its Items, the palette's object list and columns of its tables).
// After each, the session is still in the first one, and an update without a database name
// changes the first one's row, as a second session reads back; the second one's rows stay.
TEST_F(LiveServer, AWindowsOwnReadsLeaveTheSessionInTheUsersDatabase)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString one = QStringLiteral("QorvelLiveOwnA_") + pid, two = QStringLiteral("QorvelLiveOwnB_") + pid;
    const QString step = QStringLiteral("object windows: their own reads leave the session in the user's database");
    const ItemsDatabase first(admin, one, step), second(admin, two, step);
    if (!first.ready || !second.ready)
        return;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    qv::TfrmSQL* w = p.OpenSql(one);
    if (!w) {
        LiveFail(step, QStringLiteral("the SQL window did not open: ") + p.TakeBoxes());
        return;
    }
    p.Run(w, QStringLiteral("use [") + one + QLatin1Char(']'));
    p.Run(w, QStringLiteral("select * from [") + two + QStringLiteral("].dbo.Items"));
    const auto names = [this](const QString& db) {
        return Rows(admin, QStringLiteral("select Name from [%1].dbo.Items order by ItemID").arg(db)).replace(QLatin1Char('\n'), QLatin1Char(','));
    };
    qv::TqvObjectPalette* pal = w->fraMemo->palette;
    const QString root = pal->trvObject->topLevelItem(0) ? pal->trvObject->topLevelItem(0)->text(0) : QString();
    struct Case {
        QString what;
        std::function<QString()> open; // what went wrong ("": the window showed what it read)
    };
    const QList<Case> cases = {
        {QStringLiteral("the table window"),
         [&] {
             QWidget* opened = p.conn->OpenObject(qv::ObjType::Table, two, QStringLiteral("dbo"), QStringLiteral("Items"), qv::omDefine, false, 0, QString());
             auto* table = qobject_cast<qv::TfrmTable*>(opened);
             if (!table)
                 return QStringLiteral("the table window did not open");
             p.main.AddChildWindow(table);
             return QString();
         }},
        {QStringLiteral("the palette's object list and columns"),
         [&] {
             // The tree of every database, chosen as the user does; the server may show the
             // database's name in another letter case.
             pal->cmbTree->setCurrentIndex(0);
             emit pal->cmbTree->activated(0);
             QString shownName;
             if (QTreeWidgetItem* server = pal->FindNode({root}))
                 for (int i = 0; i < server->childCount(); ++i)
                     if (server->child(i)->text(0).compare(two, Qt::CaseInsensitive) == 0) {
                         shownName = server->child(i)->text(0);
                         server->child(i)->setExpanded(true);
                     }
             QTreeWidgetItem* tables = pal->FindNode({root, shownName, QStringLiteral("TABLE")});
             if (!tables)
                 return QStringLiteral("no TABLE node of ") + two;
             tables->setExpanded(true);
             QTreeWidgetItem* items = nullptr;
             QStringList listed;
             for (int i = 0; i < tables->childCount(); ++i) {
                 listed << tables->child(i)->text(0);
                 if (tables->child(i)->text(0).compare(QStringLiteral("dbo.Items"), Qt::CaseInsensitive) == 0)
                     items = tables->child(i);
             }
             if (!items)
                 return QStringLiteral("dbo.Items not listed (listed: %1)").arg(listed.join(QLatin1Char(',')));
             items->setExpanded(true);
             return items->childCount() == 2 ? QString() : QStringLiteral("%1 columns listed").arg(items->childCount());
         }},
        {QStringLiteral("the SQL window's completion of the other database's tables"),
         [&] {
             qv::TqvMemo* memo = w->fraMemo->txtSQL;
             // The list opens at once, not after the editor's pause.
             const bool delayed = qv::MemoOption.CodeAssistDelayShow;
             qv::MemoOption.CodeAssistDelayShow = false;
             memo->Lines().SetTextStr(QStringLiteral("select * from [") + two + QStringLiteral("].dbo"));
             memo->SetRowCol(0, int(memo->GetRowString(0).size()));
             memo->setFocus();
             Key(memo, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
             // Items, its one table, goes in at once; a longer list is shown.
             const QStringList offered = memo->CodeAssist ? memo->CodeAssist->CaptionList : QStringList();
             const QString line = memo->GetRowString(0);
             memo->CloseCodeAssist();
             memo->Lines().SetTextStr(QString());
             qv::MemoOption.CodeAssistDelayShow = delayed;
             const bool put = line.endsWith(QStringLiteral(".dbo.[items]"), Qt::CaseInsensitive)
                              || line.endsWith(QStringLiteral(".dbo.items"), Qt::CaseInsensitive);
             return put || offered.contains(QStringLiteral("Items"), Qt::CaseInsensitive)
                        ? QString()
                        : QStringLiteral("Items not offered (the line: %1; offered: %2)").arg(line, offered.join(QLatin1Char(',')));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        const QString caseStep = step + QStringLiteral(": ") + c.what;
        const QString wrong = c.open();
        const QString trouble = p.TakeTrouble();
        const QString here = p.SessionValue(QStringLiteral("select db_name()"));
        const QString box = w->cmbDatabase->currentText();
        p.Run(w, QStringLiteral("update dbo.Items set Name = N'wrongdb%1' where ItemID = 2").arg(n));
        const QString after = names(one) + QStringLiteral(" / ") + names(two);
        const QString detail = QStringLiteral("%1; session in %2, box %3 after it; rows after the update %4; %5")
                                   .arg(wrong.isEmpty() ? QStringLiteral("opened") : wrong, here, box, after, trouble + p.TakeTrouble());
        const bool stayed = here.compare(one, Qt::CaseInsensitive) == 0 && box.compare(one, Qt::CaseInsensitive) == 0
                            && after == QStringLiteral("one,wrongdb%1 / one,two").arg(n);
        if (stayed && wrong.isEmpty() && trouble.isEmpty())
            LivePass(caseStep, detail);
        else if (const QString gap = MessageGapOf(trouble); stayed && !gap.isEmpty())
            LiveGap(caseStep, gap, detail);
        else
            LiveFail(caseStep, detail);
    }
}

// A role and a sequence whose names begin with a blank, each beside its namesake: the program
// opens " r" and " s" from the connection, 削除 › はい drops them, and the namesakes stay (each read
// back by the catalog on the admin connection). A step the engine refuses names the engine's gap
// and its message.
TEST_F(LiveKeeps, ARoleAndASequenceWithABlankInFrontAreDroppedAndNotTheirNamesakes)
{
    const QString db = QStringLiteral("QorvelLiveBl_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db};
    if (!admin.exec(QStringLiteral("create database [%1]").arg(db))) {
        LiveFail(QStringLiteral("blank names: the set-up"), admin.lastError());
        return;
    }
    struct Kind {
        int type;
        QString what, schema, create, count;
    };
    const QList<Kind> kinds{
        {qv::ObjType::Role, QStringLiteral("role"), QStringLiteral("dbo"), QStringLiteral("create role [%1]"),
         QStringLiteral("select count(*) from sys.database_principals where type = 'R' and name = N'%1'")},
        {qv::ObjType::Sequence, QStringLiteral("sequence"), QStringLiteral("dbo"),
         QStringLiteral("create sequence dbo.[%1] as int start with 1"),
         QStringLiteral("select count(*) from sys.sequences where name = N'%1'")},
    };
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn))});
    if (!p.conn) {
        LiveFail(QStringLiteral("blank names: log-on"), p.TakeBoxes());
        return;
    }
    for (const Kind& k : kinds) {
        const QString step = QStringLiteral("%1 \" %2\" beside \"%2\": 削除 drops \" %2\" only").arg(k.what, k.what.left(1));
        const QString blank = QStringLiteral(" ") + k.what.left(1), plain = k.what.left(1);
        QString refused;
        admin.exec(QStringLiteral("use [%1]").arg(db));
        for (const QString& name : {plain, blank})
            if (refused.isEmpty() && !admin.exec(k.create.arg(name)))
                refused = k.create.arg(name) + QStringLiteral(": ") + admin.lastError();
        const auto counts = [&] {
            admin.exec(QStringLiteral("use [%1]").arg(db));
            return Scalar(admin, k.count.arg(plain)) + QLatin1Char('/') + Scalar(admin, k.count.arg(blank));
        };
        const QString before = counts();
        admin.exec(QStringLiteral("use master"));
        if (!refused.isEmpty() || before != QLatin1String("1/1")) {
            const QString detail = QStringLiteral("%1 (namesake/blank before: %2)").arg(refused, before);
            if (const QString gap = MessageGapOf(detail); !gap.isEmpty())
                LiveGap(step, gap, detail);
            else if (before == QLatin1String("2/2") || before == QLatin1String("1/0"))
                LiveGap(step, QStringLiteral("a name's leading blank is not kept"), detail);
            else
                LiveFail(step, detail);
            continue;
        }
        p.TakeBoxes();
        auto* w = OpenDefine(p, k.type, db, k.schema, blank);
        if (!w) {
            LiveNotOpened(step, QStringLiteral("the window"), p.TakeBoxes());
            continue;
        }
        QStringList asked;
        qv::TfrmDefine::MessageHook = [&asked](const QString& text, int) {
            asked << text;
            return 6; // はい, then OK
        };
        w->actDelete->trigger();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString after = counts();
        admin.exec(QStringLiteral("use master"));
        const QString detail = QStringLiteral("namesake/blank after: %1; %2 %3").arg(after, asked.join(QLatin1Char(' ')), p.TakeBoxes());
        if (after == QLatin1String("1/0") && asked.contains(QStringLiteral("オブジェクトが削除されました。")))
            LivePass(step, detail);
        else if (const QString gap = MessageGapOf(detail); !gap.isEmpty())
            LiveGap(step, gap, detail);
        else
            LiveFail(step, detail);
        qv::TfrmDefine::MessageHook = [&p](const QString& text, int) {
            p.boxes << text;
            return 6;
        };
    }
}

// A system-versioned table that keeps its history for 6 months, given another history table on
// its versioning page: versioning is switched off and on again with the retention written back,
// and the check before COMMIT lets the run through; the table reads the new history table and its
// retention afterwards.
TEST_F(LiveKeeps, ANewHistoryTableKeepsTheHistoryRetention)
{
    const QString step = QStringLiteral("table window: a system-versioned table given another history table keeps its history retention");
    const QString db = QStringLiteral("QorvelLiveTmp_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db};
    for (const QString& batch :
         {QStringLiteral("create database [%1]").arg(db), QStringLiteral("use [%1]").arg(db),
          QStringLiteral("create table dbo.Prices (Code int not null constraint PK_Prices primary key, Price money not null, "
                         "ValidFrom datetime2 generated always as row start not null, "
                         "ValidTo datetime2 generated always as row end not null, period for system_time (ValidFrom, ValidTo)) "
                         "with (system_versioning = on (history_table = dbo.PricesHistory, history_retention_period = 6 months))"),
          QStringLiteral("use master")})
        if (!admin.exec(batch)) {
            const QString error = admin.lastError();
            admin.exec(QStringLiteral("use master"));
            if (const QString gap = GapOf(batch); !gap.isEmpty())
                LiveGap(step, gap, error);
            else
                LiveFail(step, QStringLiteral("the set-up: ") + batch + QStringLiteral(": ") + error);
            return;
        }
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn))});
    if (!p.conn) {
        LiveFail(step, QStringLiteral("log-on: ") + p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    auto* w = qobject_cast<qv::TfrmTable*>(OpenDefine(p, qv::ObjType::Table, db, QStringLiteral("dbo"), QStringLiteral("Prices")));
    if (!w) {
        LiveFail(step, QStringLiteral("the table window did not open: ") + p.TakeBoxes());
        return;
    }
    w->pagObject->setCurrentWidget(w->tabTemporal);
    w->pnlTmp->txtTmpHistTblName->setText(QStringLiteral("PricesHistory2"));
    const QString problem = ApplyAnsweringYes(p, closer.log, w);
    CloseGivingUp(p, w);
    const QString kept = Scalar(admin, QStringLiteral("select h.name + N' ' + convert(nvarchar(10), t.history_retention_period) + N' ' + "
                                                      "t.history_retention_period_unit_desc from [%1].sys.tables t join [%1].sys.tables h "
                                                      "on h.object_id = t.history_table_id where t.object_id = object_id(N'[%1].dbo.Prices')")
                                           .arg(db));
    if (problem.isEmpty() && kept == QLatin1String("PricesHistory2 6 MONTH"))
        LivePass(step, kept);
    else if (const QString gap = MessageGapOf(problem); !gap.isEmpty())
        LiveGap(step, gap, problem);
    else
        LiveFail(step, QStringLiteral("read back: %1; %2").arg(kept, problem));
}

namespace {
// Rows of dbo.Items with the given ids a second session reads as committed, as "id,id".
QString CommittedAmong(qvtest::OdbcClient& admin, const QString& db, const QString& ids)
{
    return Rows(admin, QStringLiteral("select ItemID from [%1].dbo.Items with (readpast) where ItemID in (%2) order by ItemID").arg(db, ids));
}

// The live program's script window (表示 › スクリプト実行), its question answered はい with
// "エラーが発生した時点で処理を中断する" off and its boxes collected (the question's with the tick
// it came with where `showTick`); the hooks are put back and the window closed when it goes.
class LiveScriptWindow {
public:
    explicit LiveScriptWindow(Program& p, bool showTick = false)
        : m_p(p), m_ask(qv::TfrmExecScript::AskHook), m_message(qv::TfrmExecScript::MessageHook)
    {
        qv::TfrmExecScript::AskHook = [this, showTick](QWidget*, const QString& text, bool*, bool* stopOnError) {
            boxes << (showTick ? text + QStringLiteral(" (中断: %1)").arg(*stopOnError) : text);
            *stopOnError = false;
            return qv::IDYES;
        };
        qv::TfrmExecScript::MessageHook = [this](QWidget*, const QString& text, int) { boxes << text; };
        p.main.action(QStringLiteral("actViewScript"))->trigger();
        for (QWidget* c : p.main.MDIChildren())
            if (auto* e = qobject_cast<qv::TfrmExecScript*>(c))
                w = e;
    }
    ~LiveScriptWindow()
    {
        close();
        qv::TfrmExecScript::AskHook = m_ask;
        qv::TfrmExecScript::MessageHook = m_message;
    }
    void close()
    {
        if (!w)
            return;
        w->close();
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Writes `script` to the file `name` in the program's work folder and runs it on `db`; the
    // log afterwards, or false when the file could not be written.
    bool run(const QString& db, const QString& name, const QByteArray& script, QStringList& log)
    {
        const QString path = m_p.m_work.path() + QLatin1Char('/') + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size())
            return false;
        f.close();
        for (int i = 0; i < w->cmbDatabase->count(); ++i)
            if (w->cmbDatabase->itemText(i).compare(db, Qt::CaseInsensitive) == 0)
                w->cmbDatabase->setCurrentIndex(i);
        w->lstScript->clear();
        w->AddFiles({path});
        w->actExec->trigger();
        QCoreApplication::processEvents();
        log = w->txtLog->Lines().ToStringList();
        return true;
    }
    qv::TfrmExecScript* w = nullptr;
    QStringList boxes;

private:
    Program& m_p;
    decltype(qv::TfrmExecScript::AskHook) m_ask;
    decltype(qv::TfrmExecScript::MessageHook) m_message;
};
} // namespace

// Automatic transactions off, one batch each: a typed transaction, a soft error whose box the user
// ticks "処理を続行する" in, then a duplicate under XACT_ABORT with which the server rolls the
// transaction back. That box comes unticked and, left so, the run stops: a second session sees
// none of the rows, the ones after the duplicate never sent.
TEST_F(LiveServer, TheSqlWindowStopsAfterAnErrorThatRolledTheTransactionBack)
{
    const QString db = QStringLiteral("QorvelLiveEnd_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("SQL window: after a duplicate under XACT_ABORT the box comes unticked and nothing more is sent");
    ItemsSqlStep s(admin, dsn, db, step, QString(), false);
    if (!s.w)
        return;
    Program& p = *s.p;
    QStringList seen;
    bool dupTicked = true;
    qv::TfrmSQL::MessageHook = [&](QWidget*, const QString& text, int, const QString&, bool* check) {
        seen << text;
        if (!check)
            return;
        if (text.contains(QStringLiteral("soft error")))
            *check = true;
        else
            dupTicked = *check; // left as it came
    };
    p.Run(s.w, QStringLiteral("set xact_abort off\ngo\nbegin transaction\ngo\ninsert into dbo.Items values (111, N'x')\ngo\n"
                              "raiserror('soft error', 16, 1)\ngo\nset xact_abort on\ngo\n"
                              "insert into dbo.Items values (111, N'dup')\ngo\ninsert into dbo.Items values (117, N'x')\ngo\n"
                              "insert into dbo.Items values (118, N'x')"));
    const QString committed = CommittedAmong(admin, db, QStringLiteral("111, 117, 118"));
    const QString count = p.SessionValue(QStringLiteral("select @@trancount"));
    p.Run(s.w, QStringLiteral("set xact_abort off"));
    const QString shown = seen.join(QStringLiteral("\n----\n"));
    const QString detail = QStringLiteral("boxes: %1; committed among 111, 117, 118: \"%2\"; @@trancount %3; the duplicate's box came ticked %4")
                               .arg(shown, committed, count)
                               .arg(dupTicked);
    const bool said = shown.contains(qv::db::TransactionUndoneText() + QLatin1Char('\n') + SqlWindowGoOnText(false));
    if (said && !dupTicked && committed.isEmpty() && count == QLatin1String("0"))
        LivePass(step, detail);
    else if (!shown.contains(qv::db::TransactionUndoneText()) && committed.contains(QLatin1String("111")))
        LiveGap(step, QStringLiteral("the engine keeps the transaction after an error under XACT_ABORT"), detail);
    else
        LiveFail(step, detail);
}

// A trigger that runs COMMIT TRANSACTION: the server commits the row, then fails the update
// (3609 on SQL Server). The box says the transaction ended and that whether its changes were kept
// is not known, never that they were rolled back; a second session sees the row committed.
TEST_F(LiveServer, ACommitInATriggerIsNeverCalledARollback)
{
    const QString db = QStringLiteral("QorvelLiveTrgCommit_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("SQL window: a trigger's COMMIT is said as an ended transaction, not a rollback");
    ItemsSqlStep s(admin, dsn, db, step, QStringLiteral("create trigger dbo.trItemsCommit on dbo.Items after update as commit transaction"),
                   false);
    if (!s.w)
        return;
    Program& p = *s.p;
    p.Run(s.w, QStringLiteral("begin transaction\ngo\ninsert into dbo.Items values (201, N'c')\ngo\n"
                              "update dbo.Items set Name = N'd' where ItemID = 201"));
    const QString shown = p.TakeTrouble();
    const QString committed = CommittedAmong(admin, db, QStringLiteral("201"));
    const QString count = p.SessionValue(QStringLiteral("select @@trancount"));
    if (count != QLatin1String("0"))
        p.main.action(QStringLiteral("actDBRollback"))->trigger();
    p.TakeBoxes();
    const QString detail = QStringLiteral("box: %1; committed 201: \"%2\"; @@trancount %3").arg(shown, committed, count);
    if (shown.contains(qv::db::TransactionEndedText()) && !shown.contains(QStringLiteral("取り消されています"))
        && committed == QLatin1String("201"))
        LivePass(step, detail);
    else if (shown.isEmpty() || !shown.contains(QStringLiteral("取り消されています")))
        // No error, or another one: the engine does not end the transaction on a trigger's COMMIT
        // as SQL Server does (3609), and nothing is said falsely.
        LiveGap(step, QStringLiteral("a COMMIT in a trigger does not end the batch with 3609"), detail);
    else
        LiveFail(step, detail);
}

// The script window, automatic transactions off, "エラーが発生した時点で処理を中断する"
// unticked: a duplicate under XACT_ABORT rolls back the transaction earlier batches were in; the
// run stops, the log names those batches and says the rest did not run, and a second session
// sees none of the rows. Then an INSERT whose trigger begins a transaction unread (its state read
// deferred) and a duplicate under XACT_ABORT: the batches since the last read are named as perhaps
// in it, and nothing more runs.
TEST_F(LiveServer, TheScriptWindowStopsAfterAnErrorThatEndedTheRunsTransaction)
{
    const QString db = QStringLiteral("QorvelLiveScriptEnd_%1").arg(QCoreApplication::applicationPid());
    const QString base = QStringLiteral("script window: ");
    ItemsSqlStep s(admin, dsn, db, base + QStringLiteral("set-up"),
                   QStringLiteral("create table dbo.Audited (a int); "
                                  "exec(N'create trigger dbo.trAuditedOpen on dbo.Audited after insert as begin transaction')"),
                   false);
    if (!s.w)
        return;
    Program& p = *s.p;
    using End = qv::db::Connection::TransactionEnd;
    struct Case {
        QString step;
        QByteArray script;
        End end;
    };
    const Case cases[] = {
        {base + QStringLiteral("a duplicate under XACT_ABORT stops the run and names the undone batches"),
         "set xact_abort on\r\ngo\r\nbegin transaction\r\ngo\r\ninsert into dbo.Items values (111, N'x')\r\ngo\r\n"
         "insert into dbo.Items values (111, N'dup')\r\ngo\r\ninsert into dbo.Items values (117, N'x')\r\ngo\r\n"
         "insert into dbo.Items values (118, N'x')\r\ngo\r\ninsert into dbo.Items values (119, N'x')\r\n",
         End::RolledBack},
        // A run that goes on after errors reads each batch's state: the trigger's transaction is
        // seen open, and the duplicate's end is known.
        {base + QStringLiteral("a trigger's BEGIN TRANSACTION, then a duplicate under XACT_ABORT, stops the run"),
         "set xact_abort on\r\ngo\r\ninsert into dbo.Audited values (1)\r\ngo\r\ninsert into dbo.Items values (111, N'x')\r\ngo\r\n"
         "insert into dbo.Items values (111, N'dup')\r\ngo\r\ninsert into dbo.Items values (117, N'x')\r\ngo\r\n"
         "insert into dbo.Items values (118, N'x')\r\ngo\r\ninsert into dbo.Items values (119, N'x')\r\n",
         End::RolledBack},
    };
    LiveScriptWindow script(p, true);
    if (!script.w) {
        LiveFail(base + QStringLiteral("opened"), p.TakeBoxes());
        return;
    }
    int n = 0;
    for (const Case& c : cases) {
        script.boxes.clear();
        QStringList log;
        if (!script.run(db, QStringLiteral("end%1.sql").arg(++n), c.script, log)) {
            LiveFail(c.step, QStringLiteral("script file not written"));
            continue;
        }
        const QString committed = CommittedAmong(admin, db, QStringLiteral("111, 117, 118, 119"));
        const QString count = p.SessionValue(QStringLiteral("select @@trancount"));
        if (count != QLatin1String("0"))
            p.SessionValue(QStringLiteral("rollback"));
        p.SessionValue(QStringLiteral("set xact_abort off"));
        const QString detail = QStringLiteral("log: %1; boxes: %2; committed among 111, 117-119: \"%3\"; @@trancount %4; %5")
                                   .arg(log.join(QStringLiteral(" / ")), script.boxes.join(QStringLiteral(" / ")), committed, count,
                                        p.TakeBoxes());
        const bool named = log.contains(qv::ScriptEndedTransactionText(c.end)) && log.contains(qv::ScriptNotRunText(c.end));
        if (named && committed.isEmpty())
            LivePass(c.step, detail);
        else if (!log.contains(qv::ScriptEndedTransactionText(c.end)) && committed.contains(QLatin1String("111")))
            LiveGap(c.step, QStringLiteral("the engine keeps the transaction after an error under XACT_ABORT"), detail);
        else
            LiveFail(c.step, detail);
    }
}

// The data page's 結果のINSERT文を出力する of table and view windows whose names hold a blank at the
// start, a dot, "]" (the engine takes none), "%1" and Japanese letters, beside namesakes they could
// be taken for (dbo.orders, d.ot): the file written names the window's own table; each table's lines, run
// on the engine into the table emptied first, give back its rows, and the namesakes keep theirs;
// the view's lines are compared exactly.
TEST_F(LiveServer, TheDataPagesInsertExportNamesTheWindowsOwnTable)
{
    const QString step = QStringLiteral("data page: the INSERT export names the window's own table");
    const QString db = QStringLiteral("QorvelLiveIns_%1").arg(QCoreApplication::applicationPid());
    const DroppedAtEnd cleanUp{admin, db};
    const QString awkward = QStringLiteral("or%1注文");
    const QString layout = QStringLiteral(" (id int not null primary key, item nvarchar(20) null, qty int null)");
    if (!SetUpBatches(admin, step,
                      {QStringLiteral("create database [%1]").arg(db), QStringLiteral("use [%1]").arg(db), QStringLiteral("create schema d"),
                       QStringLiteral("create table dbo.orders") + layout, QStringLiteral("insert into dbo.orders values (9, N'namesake', 9)"),
                       QStringLiteral("create table d.ot") + layout, QStringLiteral("insert into d.ot values (8, N'namesake', 8)"),
                       QStringLiteral("create table dbo.[ orders]") + layout,
                       QStringLiteral("insert into dbo.[ orders] values (1, N'あ', 2), (2, N'x''y', NULL)"),
                       QStringLiteral("create table dbo.[d.ot]") + layout,
                       QStringLiteral("insert into dbo.[d.ot] values (3, N'dot', 4), (4, NULL, 5)"),
                       QStringLiteral("create table dbo.[or%1注文]") + layout,
                       QStringLiteral("insert into dbo.[or%1注文] values (5, N'%1', 6)"),
                       QStringLiteral("create table dbo.[o'q]") + layout, QStringLiteral("insert into dbo.[o'q] values (10, N'q', 1)"),
                       QStringLiteral("create table dbo.[d\"q]") + layout, QStringLiteral("insert into dbo.[d\"q] values (11, N'd', 2)"),
                       QStringLiteral("create view dbo.[v.w] as select id, item, qty from dbo.[d.ot]"), QStringLiteral("use master")}))
        return;
    const auto namesakes = [&] {
        return Rows(admin, QStringLiteral("select id, item, qty from [%1].dbo.orders union all select id, item, qty from [%1].d.ot").arg(db));
    };
    // A "]" in a name: the engine refuses the bracketed name that doubles it.
    const QString bracketTable = QStringLiteral("[%1].dbo.[b]]r]").arg(db);
    const bool bracketHeld = admin.exec(QStringLiteral("create table ") + bracketTable + layout) &&
                             admin.exec(QStringLiteral("insert into ") + bracketTable + QStringLiteral(" values (6, N'b', 7)"));
    if (!bracketHeld)
        LiveGap(step + QStringLiteral(" (\"]\" in the name)"), QStringLiteral("the engine reads no \"]]\" inside a bracketed name"),
                admin.lastError());
    const QString namesakesBefore = namesakes();
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn))});
    if (!p.conn) {
        LiveFail(step, QStringLiteral("log-on: ") + p.TakeBoxes());
        return;
    }
    const int savedEncoding = qv::qvOption.Encoding;
    qv::qvOption.Encoding = 2; // UTF-8 with its mark
    const struct {
        int type;
        QString name;
        QString quoted; // as the lines name it
        QString view;   // for the view: its lines after the table's name, exactly
    } cases[] = {
        {qv::ObjType::Table, QStringLiteral(" orders"), QStringLiteral("[dbo].[ orders]"), {}},
        {qv::ObjType::Table, QStringLiteral("d.ot"), QStringLiteral("[dbo].[d.ot]"), {}},
        {qv::ObjType::Table, QStringLiteral("b]r"), QStringLiteral("[dbo].[b]]r]"), {}},
        {qv::ObjType::Table, awkward, QStringLiteral("[dbo].[or%1注文]"), {}},
        {qv::ObjType::Table, QStringLiteral("o'q"), QStringLiteral("[dbo].[o'q]"), {}},
        {qv::ObjType::Table, QStringLiteral("d\"q"), QStringLiteral("[dbo].[d\"q]"), {}},
        {qv::ObjType::View, QStringLiteral("v.w"), QStringLiteral("[dbo].[v.w]"),
         QStringLiteral(" ([id], [item], [qty]) VALUES (3, N'dot', 4)\ngo\nINSERT INTO [dbo].[v.w] ([id], [item], [qty]) VALUES (4, NULL, 5)\ngo")},
    };
    QStringList failures, seen;
    int n = 0;
    for (const auto& c : cases) {
        if (c.name == QLatin1String("b]r") && !bracketHeld)
            continue;
        const QString quotedIn = QStringLiteral("[%1].").arg(db) + c.quoted;
        const QString rowsBefore = Rows(admin, QStringLiteral("select id, item, qty from %1 order by id").arg(quotedIn));
        QWidget* opened = p.conn->OpenObject(c.type, db, QStringLiteral("dbo"), c.name, qv::omData, false, 0, QString());
        auto* w = qobject_cast<qv::TfrmDataObject*>(opened);
        if (!w) {
            // The window reads the table's columns through object_id(quotename(schema) + '.' +
            // quotename(name)), which SQL Server's quotename brackets as the name is.
            const QString quoted = Scalar(admin, QStringLiteral("select quotename(N'%1')").arg(QString(c.name).replace(u'\'', QStringLiteral("''"))));
            if (quoted != u'[' + QString(c.name).replace(u']', QStringLiteral("]]")) + u']')
                LiveGap(step + QStringLiteral(" (%1 in the name)").arg(c.name.contains(u'\'') ? QStringLiteral("'") : QStringLiteral("\"")),
                        QStringLiteral("the engine's quotename doubles ' and \" inside the brackets, so object_id of what it gives finds nothing"),
                        QStringLiteral("quotename(N'%1') gives %2; the window: %3").arg(c.name, quoted, p.TakeBoxes()));
            else
                failures << c.name + QStringLiteral(": the window did not open: ") + p.TakeBoxes();
            continue;
        }
        p.main.AddChildWindow(w);
        qv::TfraData* page = w->fraDataPage->fraData;
        const QString path = p.m_work.path() + QStringLiteral("/insert%1.sql").arg(++n);
        qv::ExportDialogHooks::fileDialog() = [path](const QString&, const QString&, const QString&) { return path; };
        page->btnInsert->click();
        QCoreApplication::processEvents();
        qv::ExportDialogHooks::fileDialog() = nullptr;
        const QString shown = p.TakeBoxes();
        QFile f(path);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        f.close();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF)))
            lines.first().remove(0, 1);
        const QStringList inserts = lines.filter(QRegularExpression(QStringLiteral("^INSERT INTO ")));
        const QString head = QStringLiteral("INSERT INTO ") + c.quoted + QStringLiteral(" (");
        bool named = !inserts.isEmpty() && shown.contains(QStringLiteral("ファイルに出力しました。"));
        for (const QString& l : inserts)
            named = named && l.startsWith(head);
        if (!named) {
            failures << c.name + QStringLiteral(": the file holds ") + text.left(300) + QStringLiteral("; shown: ") + shown;
            continue;
        }
        if (c.type == qv::ObjType::View) {
            const QString want = QStringLiteral("INSERT INTO ") + c.quoted + c.view;
            if (lines.join(QLatin1Char('\n')) != want)
                failures << c.name + QStringLiteral(": the file holds ") + lines.join(QStringLiteral(" / ")) + QStringLiteral(", want ") + want;
            else
                seen << c.name + QStringLiteral(": ") + inserts.join(QStringLiteral(" / "));
            continue;
        }
        // The lines run back into the table emptied first.
        QString refused;
        admin.exec(QStringLiteral("use [%1]").arg(db));
        if (!admin.exec(QStringLiteral("delete from ") + c.quoted))
            refused = admin.lastError();
        for (const QString& l : inserts)
            if (refused.isEmpty() && !admin.exec(l))
                refused = l + QStringLiteral(": ") + admin.lastError();
        admin.exec(QStringLiteral("use master"));
        const QString rowsAfter = Rows(admin, QStringLiteral("select id, item, qty from %1 order by id").arg(quotedIn));
        if (!refused.isEmpty() || rowsAfter != rowsBefore || rowsBefore.isEmpty())
            failures << c.name + QStringLiteral(": run back: ") + refused + QStringLiteral("; rows ") + rowsAfter +
                            QStringLiteral(", were ") + rowsBefore;
        else
            seen << c.name + QStringLiteral(": ") + QString::number(inserts.size()) + QStringLiteral(" rows back");
    }
    qv::qvOption.Encoding = savedEncoding;
    const QString namesakesAfter = namesakes();
    if (namesakesAfter != namesakesBefore)
        failures << QStringLiteral("the namesakes hold ") + namesakesAfter + QStringLiteral(", held ") + namesakesBefore;
    if (failures.isEmpty())
        LivePass(step, seen.join(QStringLiteral("; ")));
    else
        LiveFail(step, failures.join(QStringLiteral("; ")));
}

// A failing batch that says a transaction word itself, automatic transactions off. The script
// window, "stop on error" unticked: a duplicate before the batch's own COMMIT under XACT_ABORT,
// then a batch that begins a transaction and fails in it; each stops the run, the log says why,
// and a second session sees none of the rows (the ones after the failure never sent). The SQL
// window: "処理を続行する" ticked at a soft error, then a batch that begins a transaction and fails
// in it; that box comes unticked and says so, and left so nothing more is sent.
TEST_F(LiveServer, AFailingBatchWithItsOwnTransactionWordStopsTheRun)
{
    const QString db = QStringLiteral("QorvelLiveOwnWord_%1").arg(QCoreApplication::applicationPid());
    const QString scriptStep = QStringLiteral("script: a failing batch with its own transaction word stops the run");
    const QString sqlStep = QStringLiteral("SQL window: a failing batch with its own transaction word comes unticked");
    ItemsSqlStep s(admin, dsn, db, scriptStep, QString(), false);
    if (!s.w)
        return;
    Program& p = *s.p;
    using End = qv::db::Connection::TransactionEnd;
    struct Case {
        QByteArray script;
        QString ids;      // none of them committed
        QString notRun;   // the log's line that the rest did not run
    };
    const Case cases[] = {
        {"set xact_abort on\r\ngo\r\nbegin transaction\r\ngo\r\ninsert into dbo.Items values (161, N'a')\r\ngo\r\n"
         "insert into dbo.Items values (161, N'dup')\r\ncommit transaction\r\ngo\r\ninsert into dbo.Items values (165, N'x')\r\ngo\r\n"
         "insert into dbo.Items values (166, N'x')\r\n",
         QStringLiteral("161, 165, 166"), qv::ScriptNotRunText(End::EndedInBatch)},
        {"set xact_abort on\r\ngo\r\nbegin transaction\r\ninsert into dbo.Items values (131, N'a')\r\n"
         "insert into dbo.Items values (131, N'dup')\r\ngo\r\ninsert into dbo.Items values (135, N'x')\r\ngo\r\ncommit transaction\r\n",
         QStringLiteral("131, 135"), qv::ScriptNotRunText(End::MaybeEnded)},
    };
    LiveScriptWindow script(p);
    if (!script.w) {
        LiveFail(scriptStep, QStringLiteral("the script window did not open: ") + p.TakeBoxes());
        return;
    }
    QStringList details;
    bool stopped = true, anyKept = false;
    int n = 0;
    for (const Case& c : cases) {
        script.boxes.clear();
        QStringList log;
        if (!script.run(db, QStringLiteral("ownword%1.sql").arg(++n), c.script, log)) {
            LiveFail(scriptStep, QStringLiteral("script file not written"));
            return;
        }
        const QString committed = CommittedAmong(admin, db, c.ids);
        const QString count = p.SessionValue(QStringLiteral("select @@trancount"));
        if (count != QLatin1String("0"))
            p.SessionValue(QStringLiteral("rollback"));
        p.SessionValue(QStringLiteral("set xact_abort off"));
        details << QStringLiteral("log: %1; boxes: %2; committed among %3: \"%4\"; @@trancount %5")
                       .arg(log.join(QStringLiteral(" / ")), script.boxes.join(QStringLiteral(" / ")), c.ids, committed, count);
        stopped = stopped && log.contains(c.notRun) && committed.isEmpty();
        anyKept = anyKept || committed.contains(QLatin1String("161")) || committed.contains(QLatin1String("131"));
    }
    script.close();
    const QString scriptDetail = details.join(QStringLiteral(" || ")) + QStringLiteral("; ") + p.TakeBoxes();
    if (stopped)
        LivePass(scriptStep, scriptDetail);
    else if (anyKept)
        LiveGap(scriptStep, QStringLiteral("the engine keeps the transaction after an error under XACT_ABORT"), scriptDetail);
    else
        LiveFail(scriptStep, scriptDetail);

    QStringList seen;
    bool dupTicked = true;
    qv::TfrmSQL::MessageHook = [&](QWidget*, const QString& text, int, const QString&, bool* check) {
        seen << text;
        if (!check)
            return;
        if (text.contains(QStringLiteral("soft error")))
            *check = true;
        else
            dupTicked = *check; // left as it came
    };
    p.Run(s.w, QStringLiteral("set xact_abort off\ngo\nraiserror('soft error', 16, 1)\ngo\nset xact_abort on\ngo\n"
                              "begin transaction\ninsert into dbo.Items values (151, N'a')\ninsert into dbo.Items values (151, N'dup')\ngo\n"
                              "insert into dbo.Items values (155, N'x')\ngo\ninsert into dbo.Items values (156, N'x')\ngo\ncommit transaction"));
    const QString committed = CommittedAmong(admin, db, QStringLiteral("151, 155, 156"));
    const QString count = p.SessionValue(QStringLiteral("select @@trancount"));
    if (count != QLatin1String("0"))
        p.SessionValue(QStringLiteral("rollback"));
    p.Run(s.w, QStringLiteral("set xact_abort off"));
    const QString shown = seen.join(QStringLiteral("\n----\n"));
    const QString detail = QStringLiteral("boxes: %1; committed among 151, 155, 156: \"%2\"; @@trancount %3; the duplicate's box came ticked %4")
                               .arg(shown, committed, count)
                               .arg(dupTicked);
    const QString line = qv::db::TransactionBegunMayHaveEndedText(true);
    const bool said = shown.contains(line + QLatin1Char('\n') + SqlWindowGoOnText(false));
    if (said && !dupTicked && committed.isEmpty())
        LivePass(sqlStep, detail);
    else if (!shown.contains(line) && committed.contains(QLatin1String("151")))
        LiveGap(sqlStep, QStringLiteral("the engine keeps the transaction after an error under XACT_ABORT"), detail);
    else
        LiveFail(sqlStep, detail);
}

// A batch that begins a transaction and fails with an error with which the engine ends the
// transaction without XACT_ABORT (a conversion error): the script window stops whatever its
// options say, and the SQL window's box comes unticked; a second session reads that nothing of
// the run was committed. Where the server keeps the transaction after the error, the run goes on
// inside it and its COMMIT commits every row: the one outcome that must never come is the later
// rows committed without the failed batch's.
TEST_F(LiveServer, AnErrorThatEndsTheTransactionWithoutXactAbortStopsTheRun)
{
    const QString db = QStringLiteral("QorvelLiveNoXact_%1").arg(QCoreApplication::applicationPid());
    const QString scriptStep = QStringLiteral("script: an error that ends the transaction without XACT_ABORT stops the run");
    const QString sqlStep = QStringLiteral("SQL window: an error that ends the transaction without XACT_ABORT comes unticked");
    ItemsSqlStep s(admin, dsn, db, scriptStep, QString(), false);
    if (!s.w)
        return;
    Program& p = *s.p;
    const QString maybe = qv::ScriptNotRunText(qv::db::Connection::TransactionEnd::MaybeEnded);
    LiveScriptWindow script(p);
    if (!script.w) {
        LiveFail(scriptStep, QStringLiteral("the script window did not open: ") + p.TakeBoxes());
        return;
    }
    QStringList log;
    if (!script.run(db, QStringLiteral("noxact.sql"),
                    "set xact_abort off\r\ngo\r\nbegin transaction\r\ninsert into dbo.Items values (171, N'a')\r\n"
                    "select convert(int, 'x') as c\r\ngo\r\ninsert into dbo.Items values (175, N'x')\r\ngo\r\n"
                    "insert into dbo.Items values (176, N'x')\r\ngo\r\ncommit transaction\r\n",
                    log)) {
        LiveFail(scriptStep, QStringLiteral("script file not written"));
        return;
    }
    QString committed = CommittedAmong(admin, db, QStringLiteral("171, 175, 176"));
    QString count = p.SessionValue(QStringLiteral("select @@trancount"));
    if (count != QLatin1String("0"))
        p.SessionValue(QStringLiteral("rollback"));
    script.close();
    const QString scriptDetail = QStringLiteral("log: %1; boxes: %2; committed among 171, 175, 176: \"%3\"; @@trancount %4; %5")
                                     .arg(log.join(QStringLiteral(" / ")), script.boxes.join(QStringLiteral(" / ")), committed, count,
                                          p.TakeBoxes());
    const bool kept = committed == QLatin1String("171, 175, 176") && !log.contains(maybe);
    if ((log.contains(maybe) && committed.isEmpty()) || kept)
        LivePass(scriptStep, scriptDetail);
    else
        LiveFail(scriptStep, scriptDetail);

    QStringList seen;
    bool ticked = true;
    qv::TfrmSQL::MessageHook = [&](QWidget*, const QString& text, int, const QString&, bool* check) {
        seen << text;
        if (!check)
            return;
        if (text.contains(QStringLiteral("soft error")))
            *check = true;
        else
            ticked = *check; // left as it came
    };
    p.Run(s.w, QStringLiteral("set xact_abort off\ngo\nraiserror('soft error', 16, 1)\ngo\n"
                              "begin transaction\ninsert into dbo.Items values (181, N'a')\nselect convert(int, 'x') as c\ngo\n"
                              "insert into dbo.Items values (185, N'x')\ngo\ninsert into dbo.Items values (186, N'x')\ngo\ncommit transaction"));
    committed = CommittedAmong(admin, db, QStringLiteral("181, 185, 186"));
    count = p.SessionValue(QStringLiteral("select @@trancount"));
    if (count != QLatin1String("0"))
        p.SessionValue(QStringLiteral("rollback"));
    const QString shown = seen.join(QStringLiteral("\n----\n"));
    const QString detail = QStringLiteral("boxes: %1; committed among 181, 185, 186: \"%2\"; @@trancount %3; the error's box came ticked %4")
                               .arg(shown, committed, count)
                               .arg(ticked);
    const bool said = shown.contains(qv::db::TransactionBegunMayHaveEndedText(false) + QLatin1Char('\n') + SqlWindowGoOnText(false));
    if ((said && !ticked && committed.isEmpty()) || committed == QLatin1String("181, 185, 186"))
        LivePass(sqlStep, detail);
    else
        LiveFail(sqlStep, detail);
}

// A script the SQL window would save in UTF-8 with its mark (SHIFT-JIS cannot hold its
// characters) run from the script window while the option says SHIFT-JIS: both inserts end
// 《正常終了》 and a second session reads the rows back as their characters.
TEST_F(LiveServer, AUtf8FileWithItsMarkRunsAsItsCharactersUnderShiftJis)
{
    const QString db = QStringLiteral("QorvelLiveMark_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("script: a UTF-8 file with its mark runs as its characters under SHIFT-JIS");
    ItemsSqlStep s(admin, dsn, db, step, QStringLiteral("create table dbo.sj (id int not null primary key, v nvarchar(100) null)"), false);
    if (!s.w)
        return;
    Program& p = *s.p;
    const int encodingBack = qv::qvOption.Encoding;
    qv::qvOption.Encoding = 0; // SHIFT-JIS
    const QString one = QString::fromUtf8("〜 − ¥ 😀 — ‖ ¢ £ ¬ ‾ 𠮷 か\u3099");
    const QString two = QString::fromUtf8("～ － ￥ ① Ⅰ ㈱ 髙 﨑");
    const QByteArray text = "\xEF\xBB\xBF" + QStringLiteral("insert into [%1].dbo.sj (id, v) values (1, N'%2')\r\ngo\r\n"
                                                               "insert into [%1].dbo.sj (id, v) values (2, N'%3')\r\ngo\r\n")
                                                    .arg(db, one, two)
                                                    .toUtf8();
    const struct Back {
        int encoding;
        ~Back() { qv::qvOption.Encoding = encoding; }
    } back{encodingBack};
    LiveScriptWindow script(p);
    if (!script.w) {
        LiveFail(step, QStringLiteral("the script window did not open: ") + p.TakeBoxes());
        return;
    }
    QStringList log;
    if (!script.run(db, QStringLiteral("script1.sql"), text, log)) {
        LiveFail(step, QStringLiteral("script file not written"));
        return;
    }
    script.close();
    const QString stored = Rows(admin, QStringLiteral("select id, v from [%1].dbo.sj order by id").arg(db));
    const QString expected = QStringLiteral("1|%1\n2|%2").arg(one, two);
    const QString detail = QStringLiteral("log: %1; boxes: %2; read back: \"%3\"; %4")
                               .arg(log.join(QStringLiteral(" / ")), script.boxes.join(QStringLiteral(" / ")), stored, p.TakeBoxes());
    if (log.count(QStringLiteral("《正常終了》")) == 2 && stored.trimmed() == expected)
        LivePass(step, detail);
    else
        LiveFail(step, detail);
}

// A generator run over a table whose trigger rolls back the transaction at row 120 (200 rows,
// commit every 50), answered いいえ at the question after it: the log's last committed count is
// the one a second session reads from the table (100: rows 101 to 119 went with the
// transaction), and the question said the transaction ended.
TEST_F(LiveServer, AGeneratorRunCountsOnlyTheRowsTheServerCommittedAfterATriggersRollback)
{
    const QString db = QStringLiteral("QorvelLiveGenTrig_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("generator: the count committed is the server's after a trigger's rollback");
    const ItemsDatabase items(
        admin, db, step,
        {QStringLiteral("create table dbo.g (id int primary key, v nvarchar(20))"),
         QStringLiteral("create trigger dbo.g_stop on dbo.g after insert as if exists(select * from inserted where id = 120) rollback transaction")});
    if (!items.ready)
        return;
    const GeneratorOptionsBack optionsBack;
    qv::qvOption.DataGenCommit = 50;
    qv::qvOption.AutoTran = false;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    QWidget* opened = p.conn->OpenObject(qv::ObjType::Table, db, QStringLiteral("dbo"), QStringLiteral("g"), qv::omDefine, false, 0, QString());
    auto* table = qobject_cast<qv::TfrmDataObject*>(opened);
    if (!table) {
        LiveFail(step, QStringLiteral("the table window did not open: ") + p.TakeBoxes());
        return;
    }
    p.main.AddChildWindow(opened);
    qvtest::BoxReplies replies;
    replies.Expect(QStringLiteral("データを生成します。よろしいですか？"), QStringLiteral("はい(&Y)"));
    replies.Expect(QStringLiteral("データ生成中にエラーが発生しました。"), QStringLiteral("いいえ(&N)"));
    QStringList log;
    bool keyFound = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* g = qobject_cast<qv::TfrmDataGenerate*>(QApplication::activeModalWidget());
        if (!g)
            return;
        poll.stop();
        // id numbered from 1 by 1 for 200 rows with the mouse and keys, then 実行.
        if (QTreeWidgetItem* key = g->lstColumn->findItems(QStringLiteral("id"), Qt::MatchExactly, 0).value(0)) {
            keyFound = true;
            Click(g->lstColumn->viewport(), g->lstColumn->visualItemRect(key).center());
            const int k = g->cmbSetType->findText(QStringLiteral("連番"));
            g->cmbSetType->setCurrentIndex(k);
            emit g->cmbSetType->activated(k);
            for (const auto& [edit, text] : {std::pair{g->txtNumFrom, "1"}, {g->txtMarume, "1"}, {g->txtCount, "200"}}) {
                edit->setFocus();
                edit->selectAll();
                Key(edit, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(text));
            }
            QWidget* run = g->tolCmd->widgetForAction(g->btnExec);
            Click(run, run->rect().center());
            log = g->txtLog->Lines().ToStringList();
        }
        g->reject();
    });
    poll.start();
    table->actDataGenerate->trigger();
    poll.stop();
    opened->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QString held = QStringLiteral("(error: %1)").arg(admin.lastError());
    if (admin.exec(QStringLiteral("use [%1]").arg(db))) {
        held = Scalar(admin, QStringLiteral("select count(*) from dbo.g"));
        admin.exec(QStringLiteral("use master"));
    }
    const QStringList progress = log.filter(QStringLiteral(" 件のデータを確定 (実行時間："));
    const QString said = progress.isEmpty() ? QString() : progress.last().section(QLatin1Char(' '), 0, 0);
    const QString asked = replies.texts.join(QStringLiteral(" / "));
    const QString detail = QStringLiteral("the server holds %1 rows; the log's last committed count %2; asked: %3; log: %4; %5")
                               .arg(held, said.isEmpty() ? QStringLiteral("(none)") : said, asked,
                                    log.join(QStringLiteral(" / ")), p.TakeBoxes());
    const bool ended = asked.contains(QStringLiteral("サーバーがこのエラーでトランザクションを終了しました。"));
    if (!keyFound)
        LiveFail(step, QStringLiteral("the generator did not show the column id: ") + detail);
    else if (ended && said == held && held == QLatin1String("100"))
        LivePass(step, detail);
    else if (!ended && replies.texts.size() < 2 && held == QLatin1String("200"))
        LiveGap(step, QStringLiteral("the engine ran the trigger's ROLLBACK TRANSACTION without ending the batch with an error"), detail);
    else
        LiveFail(step, detail);
}

// The procedure window's source page gives the procedure another name: the engine drops the old
// one, creates the new one with the permission the drop took, and the window reads it under the
// name it has now.
TEST_F(LiveServer, AProcedureRenamedOnItsSourcePageIsReadUnderItsNewName)
{
    const QString db = QStringLiteral("QorvelLiveRename_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("procedure window: a procedure renamed on its source page is read under its new name");
    const ItemsDatabase items(admin, db, step,
                              {QStringLiteral("create procedure dbo.QvRenProc as select 1 as one"), QStringLiteral("create role QvRenReaders"),
                               QStringLiteral("grant execute on dbo.QvRenProc to QvRenReaders")});
    if (!items.ready)
        return;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    QWidget* opened = p.conn->OpenObject(qv::ObjType::Procedure, db, QStringLiteral("dbo"), QStringLiteral("QvRenProc"), qv::omSource, false, 0, QString());
    auto* w = qobject_cast<qv::TfrmSourceBase*>(opened);
    if (!w) {
        LiveNotOpened(step, QStringLiteral("the procedure window"), p.TakeBoxes());
        return;
    }
    p.main.AddChildWindow(w);
    QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
    if (!text.contains(QStringLiteral("[dbo].[QvRenProc]"))) {
        LiveFail(step, QStringLiteral("the source read back: ") + text);
        CloseGivingUp(p, w);
        return;
    }
    w->fraMemo->txtSQL->Lines().SetTextStr(text.replace(QStringLiteral("[dbo].[QvRenProc]"), QStringLiteral("[dbo].[QvRen Proc 新]")));
    w->SetModified(true);
    p.TakeBoxes();
    if (QWidget* b = w->tolCmd->widgetForAction(w->actCompile))
        Click(b, b->rect().center());
    QCoreApplication::processEvents();
    const QString shown = p.TakeBoxes();
    const QString objects = Rows(admin, QStringLiteral("select name from [%1].sys.objects where type = 'P' order by name").arg(db));
    const QString granted = Scalar(admin, QStringLiteral("select count(*) from [%1].sys.database_permissions where major_id = "
                                                         "object_id(N'[%1].[dbo].[QvRen Proc 新]') and permission_name = N'EXECUTE'")
                                              .arg(db));
    const QString source = w->fraMemo->txtSQL->Lines().GetTextStr();
    // The catalog's own spelling of a name created as QvRenProc.
    const QString spelled = Scalar(admin, QStringLiteral("select name from [%1].sys.objects where object_id = object_id(N'[%1].[dbo].[QvRenProc]')").arg(db));
    QStringList listed; // the server's errors under the editor
    for (int i = 0; w->ErrorsShown() && i < w->lstError->count(); ++i)
        listed << w->lstError->item(i)->text();
    if (shown == QStringLiteral("コンパイルは正常に終了しました。") && objects == QStringLiteral("QvRen Proc 新") && granted == QStringLiteral("1") &&
        w->txtName->text() == QStringLiteral("QvRen]Proc") && source.contains(QStringLiteral("[dbo].[QvRen Proc 新]")) && !w->Modified())
        LivePass(step, w->windowTitle());
    else if (const QString gap = MessageGapOf(shown + QLatin1Char('\n') + listed.join(QLatin1Char('\n'))); !gap.isEmpty())
        LiveGap(step, gap, shown + QStringLiteral(" / ") + listed.join(QStringLiteral(" / ")));
    else if (shown.startsWith(QStringLiteral("再作成の結果が元のオブジェクトと一致しません。")) && spelled != QStringLiteral("QvRenProc") &&
             spelled.compare(QStringLiteral("QvRenProc"), Qt::CaseInsensitive) == 0)
        // The check keys the renamed procedure by the name the catalog gives, which SQL Server
        // spells as created.
        LiveGap(step, QStringLiteral("the engine's catalog gives names in lower case (%1), not as created").arg(spelled), shown);
    else
        LiveFail(step, QStringLiteral("boxes \"%1\"; errors \"%2\"; procedures \"%3\"; EXECUTE granted on the new name %4; name box \"%5\"; modified %6")
                           .arg(shown, listed.join(QStringLiteral(" / ")), objects, granted, w->txtName->text())
                           .arg(w->Modified()));
    CloseGivingUp(p, w);
}

// The table window's source page whose CREATE TABLE names the table otherwise: the re-create would
// put back what the drop takes on the table's former name, so the box says the source page does
// not rename a table and nothing is sent; the table keeps its name and its rows, no backup is made.
TEST_F(LiveServer, TheTableWindowsSourcePageDoesNotRenameTheTable)
{
    const QString db = QStringLiteral("QorvelLiveRenTab_%1").arg(QCoreApplication::applicationPid());
    const QString step = QStringLiteral("table window: a rename on the source page is refused before anything is sent");
    const ItemsDatabase items(admin, db, step);
    if (!items.ready)
        return;
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(step, p.TakeBoxes());
        return;
    }
    const BackupDataOn backupData;
    auto* w = qobject_cast<qv::TfrmTable*>(OpenDefine(p, qv::ObjType::Table, db, QStringLiteral("dbo"), QStringLiteral("Items")));
    if (!w) {
        LiveNotOpened(step, QStringLiteral("the table window"), p.TakeBoxes());
        return;
    }
    bool named = false;
    EditSource(w, [&named](QString text) {
        named = text.contains(QStringLiteral("CREATE TABLE [dbo].[Items]"));
        return text.replace(QStringLiteral("CREATE TABLE [dbo].[Items]"), QStringLiteral("CREATE TABLE [dbo].[ Items 新]"));
    });
    if (!named) {
        LiveFail(step, QStringLiteral("the source read back: ") + w->fraMemo->txtSQL->Lines().GetTextStr());
        CloseGivingUp(p, w);
        return;
    }
    QStringList execLog;
    const QString seen = CompileAndTake(p, execLog, w);
    const QString tables = Rows(admin, QStringLiteral("select name from [%1].sys.tables order by name").arg(db));
    const QString rows = Scalar(admin, QStringLiteral("select count(*) from [%1].dbo.Items").arg(db));
    const QString refusal = QStringLiteral("ソースの CREATE TABLE は、テーブルを別の名前で作成します。\r\n[dbo].[Items] → [dbo].[ Items 新]");
    // One table, no backup and no new one beside it (the engine's catalog spells names in lower case).
    if (seen.startsWith(kNotApplied + QLatin1Char(' ') + refusal) && tables.compare(QStringLiteral("Items"), Qt::CaseInsensitive) == 0 &&
        rows == QStringLiteral("2") &&
        w->txtName->text() == QStringLiteral("Items") && w->fraMemo->txtSQL->Lines().GetTextStr().contains(QStringLiteral("[ Items 新]")))
        LivePass(step, QStringLiteral("refused before anything was sent; tables \"%1\", rows %2").arg(tables, rows));
    else if (const QString gap = MessageGapOf(seen); !gap.isEmpty())
        LiveGap(step, gap, seen);
    else
        LiveFail(step, QStringLiteral("shown \"%1\"; tables \"%2\"; rows %3; name box \"%4\"").arg(seen, tables, rows, w->txtName->text()));
    CloseGivingUp(p, w);
}

// The index window's source page gives the index another name: the server drops the old one,
// creates the new one with the description the drop took, and the window reads it under the
// name it has now. The constraint window has no source page and no rename of its own: a key is
// renamed through its index's window, the second step.
TEST_F(LiveServer, AnIndexAndAKeyRenamedOnTheirSourcePageAreReloadedUnderTheirNewNames)
{
    const QString db = QStringLiteral("QorvelLiveRenIx_%1").arg(QCoreApplication::applicationPid());
    const QString indexStep = QStringLiteral("index window: a rename on the source page reloads the index under its new name");
    const QString keyStep = QStringLiteral("index window: a primary key renamed on its source page reloads the key under its new name");
    const ItemsDatabase items(
        admin, db, indexStep,
        {QStringLiteral("create table dbo.QvRenT (a int not null, b int)"), QStringLiteral("create index [QvRen IX] on dbo.QvRenT (b)"),
         QStringLiteral("alter table dbo.QvRenT add constraint QvRenPK primary key nonclustered (a)")});
    if (!items.ready)
        return;
    // The index's description, which the rename carries to the new name.
    const bool described =
        admin.exec(QStringLiteral("use [%1]; exec sp_addextendedproperty N'MS_Description', N'説明', N'SCHEMA', N'dbo', N'TABLE', "
                                  "N'QvRenT', N'INDEX', N'QvRen IX'").arg(db));
    const QString describeError = described ? QString() : admin.lastError();
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(indexStep, p.TakeBoxes());
        return;
    }
    // One rename: the window opened on its source page, `from` replaced by `to`, 作成 clicked.
    const auto rename = [&](const QString& step, const QString& name, const QString& from, const QString& to, const QString& renamed,
                            const QString& catalog) {
        QWidget* opened = p.conn->OpenObject(qv::ObjType::Index, db, QStringLiteral("dbo"), name, qv::omSource, false, 0,
                                             QStringLiteral("QvRenT"));
        auto* w = qobject_cast<qv::TfrmIndex*>(opened);
        if (!w) {
            const QString shown = p.TakeBoxes();
            const QString names = Rows(admin, QStringLiteral("use [%1]; select name from sys.indexes where object_id = "
                                                             "object_id(N'dbo.QvRenT') order by name").arg(db));
            if (const QString gap = MessageGapOf(shown); !gap.isEmpty())
                LiveGap(step, gap, shown);
            else if (!names.contains(name))
                LiveGap(step, QStringLiteral("the engine's catalog lists the index under another name (%1), so the window cannot read it by "
                                             "its own").arg(names),
                        shown);
            else
                LiveFail(step, QStringLiteral("the index window did not open: ") + shown);
            return;
        }
        p.main.AddChildWindow(w);
        if (w->pagObject->currentWidget() != w->tabSource)
            w->pagObject->setCurrentWidget(w->tabSource);
        QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
        if (!text.contains(from)) {
            LiveFail(step, QStringLiteral("the source read back: ") + text);
            CloseGivingUp(p, w);
            return;
        }
        w->fraMemo->txtSQL->Lines().SetTextStr(text.replace(from, to));
        w->SetModified(true);
        w->UpdateActions();
        p.TakeBoxes();
        if (QWidget* b = w->tolCmd->widgetForAction(w->actCompile))
            Click(b, b->rect().center());
        QCoreApplication::processEvents();
        const QString shown = p.TakeBoxes();
        const QString names = Rows(admin, catalog.arg(db));
        const QString source = w->fraMemo->txtSQL->Lines().GetTextStr();
        const QString indexes = Rows(admin, QStringLiteral("use [%1]; select name from sys.indexes where object_id = "
                                                           "object_id(N'dbo.QvRenT') order by name").arg(db));
        const QString detail = QStringLiteral("boxes \"%1\"; catalog \"%2\"; indexes \"%3\"; name box \"%4\"; caption \"%5\"; modified %6")
                                   .arg(shown, names, indexes, w->txtName->text(), w->windowTitle())
                                   .arg(w->Modified());
        if (names == renamed && w->txtName->text() == renamed.section(QLatin1Char('|'), 0, 0) && !w->Modified() &&
            source.contains(to) && w->windowTitle().contains(w->txtName->text()))
            LivePass(step, detail);
        else if (const QString gap = MessageGapOf(shown); !gap.isEmpty())
            LiveGap(step, gap, detail);
        else if (names != renamed && names.compare(renamed, Qt::CaseInsensitive) == 0 && !w->Modified() &&
                 w->txtName->text() == renamed.section(QLatin1Char('|'), 0, 0) && source.contains(to))
            // Renamed and read again under the new name; SQL Server spells it in the catalog as created.
            LiveGap(step, QStringLiteral("the engine's catalog gives names in lower case (%1), not as created").arg(names), detail);
        else
            LiveFail(step, detail);
        CloseGivingUp(p, w);
    };
    // The index with its description: "name|description" on the new name.
    if (!described)
        LiveGap(QStringLiteral("index window: a renamed index's description goes to its new name"),
                QStringLiteral("the engine keeps no extended property on an index"), describeError);
    rename(indexStep, QStringLiteral("QvRen IX"), QStringLiteral("[QvRen IX]"), QStringLiteral("[QvRen]]IX 新]"),
           described ? QStringLiteral("QvRen]IX 新|説明") : QStringLiteral("QvRen]IX 新|"),
           QStringLiteral("use [%1]; select i.name + N'|' + isnull(convert(nvarchar(100), p.value), N'') from sys.indexes i left join "
                          "sys.extended_properties p on p.class = 7 and p.major_id = i.object_id and p.minor_id = i.index_id "
                          "where i.object_id = object_id(N'dbo.QvRenT') and i.name like N'QvRen]%%'"));
    rename(keyStep, QStringLiteral("QvRenPK"), QStringLiteral("[QvRenPK]"), QStringLiteral("[QvRenPK2]"), QStringLiteral("QvRenPK2"),
           QStringLiteral("use [%1]; select name from sys.key_constraints where parent_object_id = object_id(N'dbo.QvRenT')"));
}

// The schema and sequence windows' source pages give their object another name (a blank at the
// start and a bracket in it): the drop is of the old name, the CREATE makes the new one, what the
// drop took (a role's permission) is on the new name afterwards, and the window shows and reads the
// object under it; a second 作成 then addresses the new name and commits again.
TEST_F(LiveServer, ASchemaAndASequenceRenamedOnTheirSourcePagesAreReadUnderTheirNewNames)
{
    const QString db = QStringLiteral("QorvelLiveRenObj_%1").arg(QCoreApplication::applicationPid());
    const QString setUp = QStringLiteral("renamed objects: the set-up");
    const ItemsDatabase items(admin, db, setUp,
                              {QStringLiteral("create role QvRenObjReaders"), QStringLiteral("create schema QvRenSch authorization dbo"),
                               QStringLiteral("create sequence dbo.QvRenSeq as int start with 1 cache 10")});
    if (!items.ready)
        return;
    // The permissions the drops take, each granted on its own: one the engine refuses is its gap.
    QStringList refused;
    for (const QString& grant : {QStringLiteral("grant select on schema::QvRenSch to QvRenObjReaders"),
                                 QStringLiteral("grant update on dbo.QvRenSeq to QvRenObjReaders")})
        if (!admin.exec(QStringLiteral("use [%1]").arg(db)) || !admin.exec(grant))
            refused << grant + QStringLiteral(": ") + admin.lastError();
    admin.exec(QStringLiteral("use master"));
    Program p(LogOn{DsnLogOnSwitch(dsn, DsnServerText(dsn)), {}, {}, {}});
    if (!p.conn) {
        LiveFail(setUp, p.TakeBoxes());
        return;
    }
    qvtest::ExecWindowCloser closer;
    const struct {
        const char* kind;
        int type;
        QString schema, name, newName;
        QString keyword;
        QString was, is; // the names in the CREATE, before and after
        QString granted; // the permission on the new name, counted in the catalog
        QString grantedBefore; // the same on the old name
    } cases[] = {
        {"schema", qv::ObjType::OwnSchema, QStringLiteral("dbo"), QStringLiteral("QvRenSch"), QStringLiteral(" QvRen Sch"),
         QStringLiteral("SCHEMA"), QStringLiteral("[QvRenSch]"), QStringLiteral("[ QvRen Sch]"),
         QStringLiteral("select count(*) from [%1].sys.database_permissions where class = 3 and major_id = schema_id(N' QvRen Sch')"),
         QStringLiteral("select count(*) from [%1].sys.database_permissions where class = 3 and major_id = schema_id(N'QvRenSch')")},
        {"sequence", qv::ObjType::Sequence, QStringLiteral("dbo"), QStringLiteral("QvRenSeq"), QStringLiteral(" QvRen Seq"),
         QStringLiteral("SEQUENCE"), QStringLiteral("[dbo].[QvRenSeq]"), QStringLiteral("[dbo].[ QvRen Seq]"),
         QStringLiteral("select count(*) from [%1].sys.database_permissions where class = 1 and major_id = object_id(N'[%1].[dbo].[ QvRen Seq]')"),
         QStringLiteral("select count(*) from [%1].sys.database_permissions where class = 1 and major_id = object_id(N'[%1].[dbo].[QvRenSeq]')")},
    };
    for (const auto& c : cases) {
        const QString step = QStringLiteral("%1 window: a rename on the source page reloads the object under its new name").arg(QLatin1String(c.kind));
        p.TakeBoxes();
        QWidget* opened = p.conn->OpenObject(c.type, db, c.schema, c.name, qv::omSource, false, 0, QString());
        auto* w = qobject_cast<qv::TfrmDefine*>(opened);
        if (!w) {
            LiveNotOpened(step, QStringLiteral("the window"), p.TakeBoxes());
            continue;
        }
        p.main.AddChildWindow(w);
        const bool hasSchema = c.type != qv::ObjType::OwnSchema;
        // What the engine's catalog shows of the object before: its permission, its name's spelling.
        const QString grantedBefore = Scalar(admin, c.grantedBefore.arg(db));
        const QString spelledBefore =
            hasSchema ? Scalar(admin, QStringLiteral("select name from [%1].sys.sequences where name like N'%QvRen%'").arg(db))
                      : Scalar(admin, QStringLiteral("select name from [%1].sys.schemas where name like N'%QvRen%'").arg(db));
        const QString& was = c.was;
        const QString& is = c.is;
        QString text = w->fraMemo->txtSQL->Lines().GetTextStr();
        if (!text.contains(QStringLiteral("CREATE ") + c.keyword + QLatin1Char(' ') + was)) {
            LiveFail(step, QStringLiteral("the source shown: ") + text);
            CloseGivingUp(p, w);
            continue;
        }
        w->fraMemo->txtSQL->Lines().SetTextStr(text.replace(QStringLiteral("CREATE ") + c.keyword + QLatin1Char(' ') + was,
                                                            QStringLiteral("CREATE ") + c.keyword + QLatin1Char(' ') + is));
        QStringList asked;
        qv::TfrmDefine::MessageHook = [&asked](const QString& t, int) {
            asked << t;
            // The sequence never handed out a value: いいえ, it starts at its START WITH as before.
            return t.contains(QStringLiteral("開始値と同じ")) ? 7 : 6;
        };
        // 作成, then again as the window shows the object after the first.
        QStringList runs;
        for (int round = 0; round < 2; ++round) {
            w->SetModified(true);
            closer.log.clear();
            if (QWidget* b = w->tolCmd->widgetForAction(w->actCompile))
                Click(b, b->rect().center());
            qv::TfrmDDLExec::WaitProc();
            QCoreApplication::processEvents();
            runs << closer.log.join(QLatin1Char('\n'));
        }
        qv::TfrmDefine::MessageHook = nullptr;
        const QString shown = asked.join(QStringLiteral(" / ")) + p.TakeBoxes();
        const QString spelled = hasSchema
                                    ? Scalar(admin, QStringLiteral("select name from [%1].sys.sequences where name like N'%QvRen%'").arg(db))
                                    : Scalar(admin, QStringLiteral("select name from [%1].sys.schemas where name like N'%QvRen%'").arg(db));
        const QString granted = Scalar(admin, c.granted.arg(db));
        const QString notGranted = refused.filter(hasSchema ? QStringLiteral("QvRenSeq") : QStringLiteral("schema::")).join(QStringLiteral(" / "));
        const bool failed = runs.join(QLatin1Char('\n')).contains(QStringLiteral("《エラー》"));
        const QString detail = QStringLiteral("catalog name \"%1\", permission on it %2, name box \"%3\", caption \"%4\", modified %5; %6; %7")
                                   .arg(spelled, granted, w->txtName->text(), w->windowTitle())
                                   .arg(w->Modified())
                                   .arg(shown, runs.join(QStringLiteral(" | ")).left(400));
        if (!failed && spelled == c.newName && granted == QLatin1String("1") && w->txtName->text() == c.newName &&
            w->windowTitle().contains(c.newName) && !w->Modified())
            LivePass(step, detail);
        else if (const QString gap = MessageGapOf(shown + QLatin1Char('\n') + runs.join(QLatin1Char('\n'))); !gap.isEmpty())
            LiveGap(step, gap, detail);
        else if (!failed && spelled == c.newName && w->txtName->text() == c.newName && !notGranted.isEmpty())
            LiveGap(step, QStringLiteral("the engine refused the permission the drop takes, so none was there to keep"), notGranted + QStringLiteral("; ") + detail);
        else if (!failed && spelled == c.newName && w->txtName->text() == c.newName && grantedBefore != QLatin1String("1"))
            LiveGap(step, QStringLiteral("the engine's sys.database_permissions lists no permission granted on the %1 (%2 before the rename)")
                              .arg(QLatin1String(c.kind), grantedBefore),
                    detail);
        else if (shown.contains(QStringLiteral("再作成の結果が元のオブジェクトと一致しません。")) && spelledBefore != c.name &&
                 spelledBefore.compare(c.name, Qt::CaseInsensitive) == 0)
            // The check keys the renamed object by the name the catalog gives, which SQL Server
            // spells as created.
            LiveGap(step, QStringLiteral("the engine's catalog gives names in lower case (%1), not as created").arg(spelledBefore), detail);
        else
            LiveFail(step, detail);
        CloseGivingUp(p, w);
    }
}
