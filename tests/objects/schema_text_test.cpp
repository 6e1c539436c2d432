// The schema statements without a window: the database-switch rules of the window and of
// written scripts, the owner statement, the delete line and the catalog reads.
#include "objects/schema_text.h"
#include "objects/principal_script.h"

#include "services/options.h"

#include "support/name_answers.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::schema;

namespace {
TextInput Input(bool script, int option, bool azure, const QString& connectionDb = "master")
{
    TextInput in;
    in.database = "sales";
    in.schema = "s1";
    in.owner = "dbo";
    in.scriptMode = script;
    in.databaseOption = option;
    in.azure = azure;
    in.connectionDatabase = connectionDb;
    return in;
}
const QStringList Switch{"use [sales]", "go"};
} // namespace

TEST(SchemaText, DatabaseSwitchRules)
{
    const QStringList create{"CREATE SCHEMA [s1] AUTHORIZATION [dbo]", "go"};
    const QStringList drop{"DROP SCHEMA [s1]", "go"};
    const struct {
        bool script;
        int option;
        bool azure;
        QString connectionDb;
        bool createSwitch;
        bool dropSwitch;
    } cases[] = {
        {false, qmNever, false, "master", true, true},   // the window: always
        {false, qmNever, true, "master", true, true},
        {true, qmAlways, false, "master", true, true},
        {true, qmAlways, true, "master", false, true},   // Azure: CREATE without, DROP with
        {true, qmDiffLogin, false, "master", true, true},
        {true, qmDiffLogin, false, "sales", false, false},
        {true, qmDiffLogin, true, "master", false, true},
        {true, qmDiffOwner, false, "master", false, false},
        {true, qmNever, false, "master", false, false},
    };
    for (const auto& c : cases) {
        const TextInput in = Input(c.script, c.option, c.azure, c.connectionDb);
        EXPECT_EQ(CreateText(in), c.createSwitch ? Switch + create : create) << c.option << c.azure;
        EXPECT_EQ(DropText(in), c.dropSwitch ? Switch + drop : drop) << c.option << c.azure;
    }
}

TEST(SchemaText, AlterAlwaysSwitches)
{
    EXPECT_EQ(AlterText(Input(true, qmNever, true)),
              QStringList({"use [sales]", "go", "ALTER AUTHORIZATION ON SCHEMA::[s1] TO [dbo]", "go"}));
}

TEST(SchemaText, NamesAreData)
{
    TextInput in = Input(false, qmNever, false);
    in.database = "sa]les";
    in.schema = "a]b";
    in.owner = "[dbo]";
    EXPECT_EQ(CreateText(in), QStringList({"use [sa]]les]", "go", "CREATE SCHEMA [a]]b] AUTHORIZATION [[dbo]]]", "go"}));
    EXPECT_EQ(DeleteStatement("sa]les", "a]b"), "USE [sa]]les] DROP SCHEMA [a]]b]");
    in.owner = " ";
    EXPECT_EQ(CreateText(in), QStringList({"use [sa]]les]", "go", "CREATE SCHEMA [a]]b]", "go"})); // no owner: the creator's
    EXPECT_EQ(OwnerQuery("sa]les"),
              "use [sa]]les]\r\nSELECT ow.name from sys.schemas sc\r\ninner join sys.database_principals ow\r\n"
              "on sc.principal_id = ow.principal_id\r\nwhere sc.name = :NAME");
    EXPECT_EQ(OwnerListQuery("sales"), "use [sales] select name from sysusers order by name");
}

// A schema's owner is what its script names; without AUTHORIZATION the creator owns it.
TEST(SchemaText, AScriptNamesTheOwnerOfItsSchema)
{
    struct Case {
        QStringList script;
        bool states;
    };
    const Case cases[] = {
        {{"use [sales]", "go", "CREATE SCHEMA [Reports] AUTHORIZATION [Tanaka]", "go"}, true},
        {{"create schema reports", "go"}, false},
        {{"CREATE SCHEMA [Reports]", "go", "ALTER AUTHORIZATION ON SCHEMA::[Reports] TO [Tanaka]"}, true},
        {{"CREATE SCHEMA AUTHORIZATION [Reports]"}, true}, // a schema named after its owner
        {{"CREATE SCHEMA [Other] AUTHORIZATION [dbo]", "go", "CREATE SCHEMA [Reports]"}, false},
        {{"CREATE SCHEMA [Reports]", "ALTER AUTHORIZATION ON SCHEMA::[Other] TO [dbo]"}, false},
        {{"CREATE SCHEMA [Reports] -- AUTHORIZATION [dbo]"}, false},
        {{"CREATE ROLE [Reports] AUTHORIZATION [dbo]", "CREATE SCHEMA [Reports]"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return principal::StatesOwner(principal::ScriptTokens(c.script), u"schema", "Reports", n); }), c.states)
            << c.script.join("\n").toStdString();
}

// The schema a source page's script creates, as the server reads its name: quotes off with their
// doubled closers made single, the blanks at its end dropped (one at its start kept), a change of
// letter case kept; the owner's name where the script names no schema; inside EXEC ('…'); words in
// comments and strings count for nothing.
TEST(SchemaText, TheSchemaAScriptCreates)
{
    const struct {
        const char* what;
        QStringList script;
        std::optional<QString> created;
    } cases[] = {
        {"the window's own text", {"use [SalesDemo]", "go", "CREATE SCHEMA [Reports] AUTHORIZATION [dbo]", "go"}, "Reports"},
        {"a case-only twin", {"create schema reports authorization dbo"}, "reports"},
        {"a blank at the start, a bracket, an apostrophe", {"CREATE SCHEMA [ Re]]port's ] AUTHORIZATION [dbo]"}, " Re]port's"},
        {"a dot, a double quote, %1 and Japanese", {"CREATE SCHEMA \"帳票.x\"\"%1\""}, QString::fromUtf8("帳票.x\"%1")},
        {"named after its owner", {"CREATE SCHEMA AUTHORIZATION [Tanaka]"}, "Tanaka"},
        {"a schema called AUTHORIZATION", {"CREATE SCHEMA [AUTHORIZATION] AUTHORIZATION dbo"}, "AUTHORIZATION"},
        {"run as a string of its own", {"EXEC (N'CREATE SCHEMA [Re''ports] AUTHORIZATION [dbo]')"}, "Re'ports"},
        {"a comment and a string before it",
         {"-- CREATE SCHEMA [x]", "select 'CREATE SCHEMA [y]'", "go", "/* create schema z */ create schema [Sales]"},
         "Sales"},
        {"no schema created", {"DROP SCHEMA [Reports]", "go", "CREATE TABLE [Reports].[t] (a int)"}, std::nullopt},
        {"nothing after CREATE SCHEMA", {"CREATE SCHEMA"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreatedName(c.script), c.created) << c.what;
}
