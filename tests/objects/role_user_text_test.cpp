// The role and user windows' statements without a window: the kind of role, CREATE /
// difference / DROP text by server version and script option, and the user's login forms.
#include "objects/role_text.h"
#include "objects/user_text.h"

#include "services/options.h"

#include "support/name_answers.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(RoleText, KindOfRole)
{
    for (const char* fixed : {"db_owner", "db_accessadmin", "db_datareader", "db_datawriter", "db_ddladmin",
                              "db_securityadmin", "db_backupoperator", "db_denydatareader", "db_denydatawriter"}) {
        EXPECT_EQ(role::DecideMode("sales", fixed, false), role::rmFixed) << fixed;
        EXPECT_EQ(role::DecideMode("dbo", fixed, false), role::rmFixed) << fixed; // owner in scripts
    }
    EXPECT_EQ(role::DecideMode("sales", "DB_DDLADMIN", false), role::rmUser); // case-sensitive
    EXPECT_EQ(role::DecideMode("sales", "db_ddl", false), role::rmUser);      // no partial match
    EXPECT_EQ(role::DecideMode("", "sysadmin", false), role::rmServer);
    EXPECT_EQ(role::DecideMode("sales", "", true), role::rmUser);
}

TEST(RoleText, FixedRoleScriptsOnlyItsMembers)
{
    role::TextInput in;
    in.roleMode = role::rmFixed;
    in.database = "sales";
    in.role = "db_ddladmin";
    in.owner = "dbo";
    in.scriptMode = true;
    in.databaseOption = qmAlways;
    in.members = {{"u1", true, true}, {"u2", false, false}};
    const QStringList text = role::CreateText(in);
    EXPECT_EQ(text, QStringList({"use [sales]", "go", "ALTER ROLE [db_ddladmin] ADD MEMBER [u1]", "go"}));
    EXPECT_FALSE(text.join("\n").contains("CREATE ROLE"));
}

TEST(RoleText, CreateByVersionAndKind)
{
    role::TextInput in;
    in.database = "sales";
    in.role = "r1";
    in.owner = "dbo";
    in.members = {{"u1", true, false}};
    in.schemaPanel = true;
    in.schemas = {{"s1", true, false}, {"s2", false, false}};
    // From SQL Server 2012 memberships are ALTER ROLE, which a re-create's transaction can run;
    // the membership procedures before (the server refuses them inside a user transaction).
    EXPECT_EQ(role::CreateText(in),
              QStringList({"use [sales]", "go", "CREATE ROLE [r1] AUTHORIZATION [dbo]", "go",
                           "ALTER ROLE [r1] ADD MEMBER [u1]", "go", "ALTER AUTHORIZATION ON SCHEMA::[s1] TO [r1]", "go"}));
    in.dbVer = 10;
    EXPECT_EQ(role::CreateText(in),
              QStringList({"use [sales]", "go", "CREATE ROLE [r1] AUTHORIZATION [dbo]", "go",
                           "EXEC sp_addrolemember [r1], [u1]", "go", "ALTER AUTHORIZATION ON SCHEMA::[s1] TO [r1]", "go"}));
    in.dbVer = 8;
    in.schemaPanel = false;
    EXPECT_EQ(role::CreateText(in), QStringList({"use [sales]", "go", "EXEC sp_addrole [r1], [dbo]", "go",
                                                 "EXEC sp_addrolemember [r1], [u1]", "go"}));
    EXPECT_EQ(role::DropText(in), QStringList({"use [sales]", "go", "EXEC sp_droprole [r1]", "go"}));
    // A server role: member procedures with the login first, never a switch pair.
    role::TextInput srv;
    srv.roleMode = role::rmServer;
    srv.role = "sysadmin";
    srv.members = {{"DOM\\a", true, false}, {"b", false, true}};
    EXPECT_EQ(role::CreateText(srv), QStringList({"ALTER SERVER ROLE [sysadmin] ADD MEMBER [DOM\\a]", "go"}));
    EXPECT_EQ(role::AlterText(srv), QStringList({"ALTER SERVER ROLE [sysadmin] ADD MEMBER [DOM\\a]", "go",
                                                 "ALTER SERVER ROLE [sysadmin] DROP MEMBER [b]", "go"}));
    EXPECT_EQ(role::DropText(srv), QStringList({"DROP ROLE [sysadmin]", "go"}));
    srv.dbVer = 10;
    EXPECT_EQ(role::CreateText(srv), QStringList({"EXEC sp_addsrvrolemember [DOM\\a], [sysadmin]", "go"}));
    EXPECT_EQ(role::AlterText(srv), QStringList({"EXEC sp_addsrvrolemember [DOM\\a], [sysadmin]", "go",
                                                 "EXEC sp_dropsrvrolemember [b], [sysadmin]", "go"}));
    // A database role's members changed on the definition page, per version.
    role::TextInput db = in;
    db.members = {{"u1", true, false}, {"u2", false, true}};
    db.schemaPanel = false;
    const std::pair<int, QStringList> alters[] = {
        {15, {"use [sales]", "go", "ALTER ROLE [r1] ADD MEMBER [u1]", "go", "ALTER ROLE [r1] DROP MEMBER [u2]", "go"}},
        {11, {"use [sales]", "go", "ALTER ROLE [r1] ADD MEMBER [u1]", "go", "ALTER ROLE [r1] DROP MEMBER [u2]", "go"}},
        {10, {"use [sales]", "go", "EXEC sp_addrolemember [r1], [u1]", "go", "EXEC sp_droprolemember [r1], [u2]", "go"}},
        {8, {"use [sales]", "go", "EXEC sp_addrolemember [r1], [u1]", "go", "EXEC sp_droprolemember [r1], [u2]", "go"}},
    };
    for (const auto& [version, expected] : alters) {
        db.dbVer = version;
        EXPECT_EQ(role::AlterText(db), expected) << version;
    }
}

TEST(RoleText, DifferenceGivesUntickedSchemasToDbo)
{
    role::TextInput in;
    in.database = "sales";
    in.role = "r]1";
    in.members = {{"u1", false, true}, {"u2", true, true}};
    in.schemaPanel = true;
    in.schemas = {{"s1", false, true}, {"s2", true, false}, {"s3", true, true}};
    EXPECT_EQ(role::AlterText(in), QStringList({"use [sales]", "go", "ALTER ROLE [r]]1] DROP MEMBER [u1]", "go",
                                                "ALTER AUTHORIZATION ON SCHEMA::[s1] TO [dbo]", "go",
                                                "ALTER AUTHORIZATION ON SCHEMA::[s2] TO [r]]1]", "go"}));
    in.members = {};
    in.schemas = {{"s3", true, true}};
    EXPECT_TRUE(role::AlterText(in).isEmpty());
}

TEST(UserText, NewUserByVersion)
{
    user::TextInput in;
    in.database = "sales";
    in.user = "u1";
    in.login = "l1";
    in.isNew = true;
    in.dbVer = 8;
    EXPECT_EQ(user::CreateText(in), QStringList({"use [sales]", "go", "EXEC sp_grantdbaccess [l1], [u1]", "go"}));
    in.dbVer = 9;
    EXPECT_EQ(user::CreateText(in), QStringList({"use [sales]", "go", "CREATE USER [u1] FOR LOGIN [l1]", "go"}));
    // A typed name loses the blanks at its end and keeps the one it begins with.
    in.defaultSchema = " s1 ";
    EXPECT_EQ(user::CreateText(in),
              QStringList({"use [sales]", "go", "CREATE USER [u1] FOR LOGIN [l1] WITH DEFAULT_SCHEMA = [ s1]", "go"}));
    // A user without a login.
    in.login.clear();
    in.isNew = false;
    EXPECT_EQ(user::CreateText(in),
              QStringList({"use [sales]", "go", "CREATE USER [u1] WITHOUT LOGIN WITH DEFAULT_SCHEMA = [ s1]", "go"}));
    in.dbVer = 8;
    EXPECT_FALSE(user::CreateText(in).join("\n").contains("[]"));
}

TEST(UserText, SpecialUsersAndDifference)
{
    user::TextInput in;
    in.database = "sales";
    in.user = "dbo";
    in.login = "sa";
    in.schemaPanel = true;
    in.schemas = {{"dbo", true, true}, {"s1", false, false}};
    in.scriptMode = true;
    in.databaseOption = qmNever;
    EXPECT_EQ(user::CreateText(in), QStringList({"ALTER AUTHORIZATION ON SCHEMA::[dbo] TO [dbo]", "go"}));

    user::TextInput u;
    u.database = "sales";
    u.user = "u1";
    u.login = "l1";
    u.loginEditable = true; // orphaned, the login chosen now
    u.defaultSchemaEditable = true;
    u.defaultSchema = "s1";
    u.schemaPanel = true;
    u.schemas = {{"s1", false, true}};
    EXPECT_EQ(user::AlterText(u), QStringList({"use [sales]", "go", "EXEC sp_change_users_login update_one, [u1], [l1]",
                                               "go", "ALTER USER [u1] WITH DEFAULT_SCHEMA = [s1]", "go",
                                               "ALTER AUTHORIZATION ON SCHEMA::[s1] TO [dbo]", "go"}));
    EXPECT_EQ(user::DropText(u), QStringList({"use [sales]", "go", "DROP USER [u1]", "go"}));
    EXPECT_EQ(user::DropStatement("u1", 8), " EXEC sp_revokedbaccess [u1]");
    for (const char* n : {"dbo", "sys", "guest", "INFORMATION_SCHEMA"})
        EXPECT_FALSE(user::LoginEditable(false, "", n)) << n;
    EXPECT_TRUE(user::LoginEditable(false, "", "u1"));
    EXPECT_FALSE(user::LoginEditable(false, "l1", "u1"));
    EXPECT_TRUE(user::DefaultSchemaEditable(false, "guest"));
    EXPECT_FALSE(user::DefaultSchemaEditable(false, "dbo"));
    EXPECT_TRUE(user::LoginRequired("dbo"));
    EXPECT_FALSE(user::LoginRequired("guest"));
}

// What a script that drops and creates a user states against the user as loaded: the change it
// covers in the check before COMMIT, and the SID a user without a login cannot keep.
TEST(UserText, WhatAScriptStatesAgainstTheLoadedUser)
{
    user::Loaded mapped;
    mapped.user = "Tanaka";
    mapped.login = "Tanaka";
    mapped.defaultSchema = "Reports";
    user::Loaded loginless = mapped;
    loginless.login.clear();
    user::Loaded keyed = loginless;
    keyed.certificate = "SignCert";
    user::Loaded old = mapped;
    old.dbVer = 8;
    struct Case {
        const char* what;
        user::Loaded loaded;
        QStringList script;
        bool otherMapping, newSid, sid, password, defaultSchema, defaultLanguage;
    };
    const Case cases[] = {
        {"the same login, no schema written", mapped, {"DROP USER [Tanaka]", "go", "CREATE USER [Tanaka] FOR LOGIN [Tanaka]"},
         false, false, false, false, false, false},
        {"another login and schema", mapped, {"CREATE USER [Tanaka] FROM LOGIN Suzuki WITH DEFAULT_SCHEMA = [Sales]"},
         true, false, false, false, true, false},
        {"no mapping written: the login of its name", mapped, {"create user tanaka;"}, false, false, false, false, false, false},
        {"a mapped user made one without a login", mapped, {"CREATE USER [Tanaka] WITHOUT LOGIN"}, true, false, false, false,
         false, false},
        {"without a login as loaded", loginless, {"DROP USER [Tanaka]", "CREATE USER [Tanaka] WITHOUT LOGIN WITH DEFAULT_SCHEMA = [Reports]"},
         false, true, false, false, true, false},
        {"without a login mapped to a login now", loginless, {"CREATE USER [Tanaka] FOR LOGIN [Tanaka]"}, true, false, false,
         false, false, false},
        {"a certificate kept", keyed, {"CREATE USER [Tanaka] FOR CERTIFICATE [SignCert]"}, false, false, false, false, false,
         false},
        {"a contained user with a password and a SID", loginless,
         {"CREATE USER [Tanaka] WITH PASSWORD = N'x,y', SID = 0x01, DEFAULT_LANGUAGE = [English]"}, true, false, true, true,
         false, true},
        {"the schema set after the CREATE", mapped,
         {"CREATE USER [Tanaka] FOR LOGIN [Tanaka]", "ALTER USER [Tanaka] WITH DEFAULT_SCHEMA = [Sales]"}, false, false, false,
         false, true, false},
        {"another user's statements count for nothing", loginless,
         {"CREATE USER [Other] FOR LOGIN [Other] WITH DEFAULT_SCHEMA = [x]", "ALTER USER [Other] WITH DEFAULT_SCHEMA = [y]",
          "CREATE USER [Tanaka] WITHOUT LOGIN"},
         false, true, false, false, false, false},
        {"words in a comment count for nothing", loginless,
         {"-- CREATE USER [Tanaka] FOR LOGIN [x] WITH DEFAULT_SCHEMA = [y]", "CREATE USER [Tanaka] WITHOUT LOGIN"}, false,
         true, false, false, false, false},
        {"before 2005: the same login", old, {"EXEC sp_grantdbaccess [Tanaka], [Tanaka]"}, false, false, false, false, false,
         false},
        {"before 2005: another login", old, {"EXEC sp_grantdbaccess [Suzuki], [Tanaka]"}, true, false, false, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const user::Stated s = test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return user::ReadStated(c.script, c.loaded, n); });
        EXPECT_EQ(s.otherMapping, c.otherMapping);
        EXPECT_EQ(s.newSid, c.newSid);
        EXPECT_EQ(s.sid, c.sid);
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.defaultSchema, c.defaultSchema);
        EXPECT_EQ(s.defaultLanguage, c.defaultLanguage);
    }
}

// A role's owner is what its script names; without AUTHORIZATION the creator owns it.
TEST(RoleText, AScriptNamesTheOwnerOfItsRole)
{
    struct Case {
        QStringList script;
        bool states;
    };
    const Case cases[] = {
        {{"CREATE ROLE [Readers] AUTHORIZATION [dbo]"}, true},
        {{"create role readers", "go"}, false},
        {{"CREATE SERVER ROLE [Readers] AUTHORIZATION [sa]"}, true},
        {{"CREATE SERVER ROLE [Readers]"}, false},
        {{"CREATE ROLE [Readers]", "ALTER AUTHORIZATION ON ROLE::[Readers] TO [Tanaka]"}, true},
        {{"CREATE SERVER ROLE [Readers]", "ALTER AUTHORIZATION ON SERVER ROLE::Readers TO [sa]"}, true},
        {{"EXEC sp_addrole [Readers], [Tanaka]"}, true},
        {{"EXEC sp_addrole [Readers]"}, false},
        {{"CREATE ROLE [Other] AUTHORIZATION [dbo]", "CREATE ROLE [Readers]"}, false},
        {{"/* CREATE ROLE [Readers] AUTHORIZATION [dbo] */ CREATE ROLE [Readers]"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return role::StatesOwner(c.script, "Readers", n); }), c.states) << c.script.join("\n").toStdString();
}
