// The SET options a session was given, and a new session after a lost link given them again:
// which batches count as setting options, which statement replaces which, and the order in which
// a reconnect sends the database and the options before the statement that asked for it.
#include "platform/db/connection.h"
#include "platform/db/fixture.h"
#include "platform/db/query.h"
#include "platform/db/scripted_session.h"
#include "platform/db/session_settings.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>
#include "support/qt_print.h"

using namespace qv::db;

namespace {
QStringList Texts(const std::vector<SessionSet>& sets)
{
    QStringList out;
    for (const SessionSet& s : sets)
        out << s.options + QStringLiteral(" = ") + s.text;
    return out;
}
} // namespace

TEST(SessionSettings, OnlyBatchesOfSetStatementsAloneSetOptions)
{
    struct Case {
        QString batch;
        QStringList sets; // "OPTIONS = text" per statement; empty: the batch sets nothing to follow
    };
    const QList<Case> cases = {
        {"set showplan_all on", {"SHOWPLAN_ALL = set showplan_all on"}},
        {"SET NOEXEC ON", {"NOEXEC = SET NOEXEC ON"}},
        {"  set ansi_nulls off\r\nset quoted_identifier on;\r\n",
         {"ANSI_NULLS = set ansi_nulls off", "QUOTED_IDENTIFIER = set quoted_identifier on"}},
        {"SET ANSI_NULLS, QUOTED_IDENTIFIER OFF", {"ANSI_NULLS , QUOTED_IDENTIFIER = SET ANSI_NULLS, QUOTED_IDENTIFIER OFF"}},
        {"set statistics io on", {"STATISTICS IO = set statistics io on"}},
        {"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED",
         {"TRANSACTION ISOLATION LEVEL = SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"}},
        {"SET IDENTITY_INSERT [dbo].[Order Items] ON", {"IDENTITY_INSERT [DBO] . [ORDER ITEMS] = SET IDENTITY_INSERT [dbo].[Order Items] ON"}},
        {"SET DEADLOCK_PRIORITY -5", {"DEADLOCK_PRIORITY = SET DEADLOCK_PRIORITY -5"}},
        {"SET LANGUAGE N'us_english'", {"LANGUAGE = SET LANGUAGE N'us_english'"}},
        {"SET DATEFORMAT dmy SET TEXTSIZE 2048", {"DATEFORMAT = SET DATEFORMAT dmy", "TEXTSIZE = SET TEXTSIZE 2048"}},
        {"-- plan only\r\nset noexec on /* until the end */", {"NOEXEC = set noexec on"}},
        // Anything else in the batch, or a value the new session could not be given again.
        {"set nocount on create table #t (a int) drop table #t set nocount off", {}},
        {"set ansi_nulls on select 1", {}},
        {"set dateformat dmy select 1", {}},
        {"SET TRANSACTION ISOLATION LEVEL SNAPSHOT select 1", {}},
        {"set noexec on off", {}},
        {"select 1", {}},
        {"update dbo.T set a = 1", {}},
        {"set @x = 1", {}},
        {"SET ROWCOUNT @n", {}},
        {"set nocount", {}},
        {"set language 'us_english", {}},
        {"set noexec on /* unclosed", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch.toStdString());
        EXPECT_EQ(Texts(SessionSetStatements(c.batch)), c.sets);
    }
}

TEST(SessionSettings, ALaterStatementOnTheSameOptionsReplacesTheEarlierOne)
{
    SessionSettings s;
    for (const char* batch : {"set showplan_all on", "SET NOEXEC ON", "select 1", "SET ANSI_NULLS, QUOTED_IDENTIFIER OFF",
                              "set showplan_all off", "set ansi_nulls on"})
        s.note(QString::fromUtf8(batch));
    // The list form and the single option differ: both stay, in the order they ran, which gives
    // the same end state.
    EXPECT_EQ(s.statements(), QStringList({"SET NOEXEC ON", "SET ANSI_NULLS, QUOTED_IDENTIFIER OFF", "set showplan_all off",
                                           "set ansi_nulls on"}));
    s.clear();
    EXPECT_TRUE(s.empty());
}

// A session that had a database made current and options set loses its link; the reconnect
// sends the use, then the options in the order they ran, then the statement. A session that is
// closed and opened on purpose starts with none of them.
TEST(SessionSettings, AReconnectGivesTheNewSessionTheOptionsOfTheOldOne)
{
    auto session = std::make_shared<ScriptedSession>();
    Connection conn;
    conn.SetDriver(session);
    conn.ReconnectQuery = [](Connection&) { return true; };
    session->fixture().pattern("(?i)\\s*set\\s.*").affects(-1);
    session->fixture().exact("select 1").once().fails("[FreeTDS][SQL Server]Write to the server failed", "08S01", 20006);
    session->fixture().exact("select 1").returns({column("", "int")}, {{1}});
    conn.Open();
    Query q;
    q.SetConnection(&conn);
    for (const char* sql : {"SET NOEXEC ON", "set showplan_all on", "set textsize 2048", "set showplan_all off"}) {
        q.SetSQLText(QString::fromUtf8(sql));
        ASSERT_NO_THROW(q.ExecSQL());
    }
    q.SetSQLText(QStringLiteral("select 1"));
    EXPECT_THROW(q.Open(), qv::EConnectionLost);
    session->clearRecord();
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(session->statements(),
              QStringList({"SET NOEXEC ON", "set textsize 2048", "set showplan_all off", "select 1"}));

    // Lost again right away: the options are given again, as the first session had them.
    session->fixture().exact("select 2").once().fails("[FreeTDS][SQL Server]Write to the server failed", "08S01", 20006);
    session->fixture().exact("select 2").returns({column("", "int")}, {{2}});
    q.SetSQLText(QStringLiteral("select 2"));
    EXPECT_THROW(q.Open(), qv::EConnectionLost);
    session->clearRecord();
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(session->statements(),
              QStringList({"SET NOEXEC ON", "set textsize 2048", "set showplan_all off", "select 2"}));

    // Closed and opened on purpose: a new session, nothing carried over.
    q.Close();
    conn.Close();
    conn.Open();
    session->fixture().exact("select 3").once().fails("[FreeTDS][SQL Server]Write to the server failed", "08S01", 20006);
    session->fixture().exact("select 3").returns({column("", "int")}, {{3}});
    q.SetSQLText(QStringLiteral("select 3"));
    EXPECT_THROW(q.Open(), qv::EConnectionLost);
    session->clearRecord();
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(session->statements(), QStringList({"select 3"}));
}
