// The processes and locks windows opened from the connection window's tree on a database whose
// name begins with a blank, beside its namesake (" Sales" and "Sales"), on the scripted session:
// each window selects that database in its box and filters its list by it, never by "Sales".
#include "admin/session/session_lock_window.h"
#include "admin/session/session_process_window.h"
#include "session_window_helper.h"

#include "connection/catalog_queries.h"
#include "controls/lists/qv_listview.h"

#include <QComboBox>

using namespace qv;
using namespace qv::db;

namespace {

// The windows read through second while the connection window uses session. With both names on the
// server, a window that trimmed the blank would quietly find the wrong database, so the tests look
// at the filter sent as well as at the box.
struct BlankLedDatabaseTools : qvtest::SessionWindowTest {
    std::shared_ptr<ScriptedSession> second = std::make_shared<ScriptedSession>();
    QStringList messages;

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        // The factory hands out this same object each time, so the test can read from it what a
        // window has sent.
        TSecondSession::DriverFactory() = [this] { return second; };
        TfrmSession::Message() = [this](const QString& text, int) {
            messages << text;
            return 6;
        };
        TfrmLock::Message() = [this](const QString& text, int) {
            messages << text;
            return 1;
        };
        // The window's own process number; it returns in the expected process query as spid <> 61.
        Answer(*second, "select @@SPID", "61");
        // The server's databases, answered before the helper's list of three.
        session->fixture().exact(catalog::DatabaseListSql(false)).returns({column("name", "sysname")},
                                                                          {{"master"}, {" Sales"}, {"Sales"}, {"tempdb"}});
    }
    void TearDown() override
    {
        // The hooks hold this and must not outlive the fixture object.
        TSecondSession::DriverFactory() = nullptr;
        TfrmSession::Message() = nullptr;
        TfrmLock::Message() = nullptr;
        SessionWindowTest::TearDown();
    }
    QWidget* OpenFromTree(const char* window, const QString& database)
    {
        ToolRequest r;
        // The window is asked for by its class name and comes back as a plain widget, so callers
        // cast it and assert the result.
        r.window = window;
        r.database = database;
        return conn->actions()->OpenTool(r);
    }
};

} // namespace

TEST_F(BlankLedDatabaseTools, TheProcessesWindowFiltersByTheDatabaseItWasOpenedOn)
{
    Connect();
    const QString head = "select spid ,status ,loginame ,case when dbid = 0 then db_name(2) else db_name(dbid) end dbname "
                         ",nt_domain ,nt_username ,hostname ,program_name ,cmd from master..sysprocesses where "
                         "status <> 'background'    and  case when dbid = 0 then db_name(2) else db_name(dbid) end = ";
    // The text has to match to the character, double blanks included, and the blank of the name
    // must stay inside the literal, as in N' Sales'.
    const QString own = head + "N' Sales'   and  spid <> 61";
    second->fixture().exact(own).returns(
        {column("spid", "smallint"), column("status", "nchar(30)"), column("loginame", "nchar(128)"),
         column("dbname", "nvarchar(128)"), column("nt_domain", "nchar(128)"), column("nt_username", "nchar(128)"),
         column("hostname", "nchar(128)"), column("program_name", "nchar(128)"), column("cmd", "nchar(16)")},
        {{57, "sleeping", "app", " Sales", "", "taro", "PC2", "app", "AWAITING COMMAND"}});
    auto* w = qobject_cast<TfrmSession*>(OpenFromTree("TfrmSession", " Sales"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Cmbdatabase->currentText(), " Sales");
    EXPECT_TRUE(second->statements().contains(own)) << second->statements().join("\n").toStdString();
    // N'Sales' does not occur within N' Sales', where a blank follows the quote, so this catches
    // only queries on the namesake.
    for (const QString& s : second->statements())
        EXPECT_FALSE(s.contains("N'Sales'")) << s.toStdString();
    ASSERT_EQ(w->lstSession->topLevelItemCount(), 1);
    EXPECT_EQ(w->lstSession->topLevelItem(0)->text(3), " Sales") << "the list names the process's database";
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(BlankLedDatabaseTools, TheLocksWindowFiltersByTheDatabaseItWasOpenedOn)
{
    Connect();
    // Here the name goes as a parameter, so the pattern looks for a literal ? and says nothing
    // about the value. No rows are needed, as the name is checked in the recorded values below.
    second->fixture().pattern("select l\\.req_spid, .* where db_name\\(rsc_dbid\\) = \\? .*")
        .returns({column("req_spid", "smallint"), column("loginname", "nvarchar(128)"), column("hostname", "nvarchar(128)"),
                  column("program_name", "nvarchar(128)"), column("cmd", "nchar(16)"), column("objectname", "nvarchar(128)"),
                  column("rsc_type", "tinyint"), column("req_mode", "tinyint"), column("blocked", "smallint"),
                  column("", "bigint"), column("", "nvarchar(128)")},
                 {});
    auto* w = qobject_cast<TfrmLock*>(OpenFromTree("TfrmLock", " Sales"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->cmbDatabase->currentText(), " Sales");
    // back() must not be called on an empty record, hence the assertion first.
    ASSERT_FALSE(second->recorded().empty());
    EXPECT_EQ(second->recorded().back().values, QVariantList{" Sales"});
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}
