// What a drop and create of a login, user or role from its source page keeps, without a window:
// the script read by the T-SQL tokens (a SID or a password in a string or a comment is no
// option), the stored password carried as its hash, the user altered in place where nothing needs
// its drop, and a database principal's memberships and permissions written back.
#include "objects/login_text.h"
#include "objects/principal_keep.h"
#include "objects/principal_script.h"
#include "objects/role_text.h"
#include "objects/user_text.h"

#include "support/name_answers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Feeds short scripts to the text functions behind a drop and create and compares the lines or the
// refusal they return. What the principal had before the drop is held in a login::RecreateKeep, a
// user::Loaded or a keep::DatabaseKeep; the functions weigh it against the script and return what
// is to be sent. Where names have to be compared, test::Answered hands the lambda a
// principal::NameRule, here one that ignores letter case, so tanaka and [Tanaka] are one login.
// The tests share no state, and cases that vary a keep work on their own copy.
login::RecreateKeep Tanaka(int dbVer = 15)
{
    login::RecreateKeep keep;
    keep.name = "Tanaka";
    keep.sqlAuth = true;
    keep.dbVer = dbVer;
    keep.sid = "0x6A1E";
    keep.startDatabase = "master";
    // Dropping a login leaves its users in the databases behind. This row says that Tanaka in
    // SalesDemo is such a user, with Reports as its schema, which is why a CREATE USER for it in
    // the script can become an ALTER USER that ties it to the new login.
    keep.users = {login::MappingRow{"SalesDemo", true, "Tanaka", "Reports", true, "Tanaka", "Reports"}};
    return keep;
}

} // namespace

// The CREATE LOGIN of the login gets its old SID and, for the N'' that stands for the stored
// password, its hash: the statement is read by the tokens, so the SID goes right after its last
// option whatever follows in the batch, and "sid =" or a password in a string or comment is no
// option of it.
TEST(PrincipalRecreate, TheLoginsCreateIsReadByTheTokens)
{
    // The lines are the script as the user left it, the hash is the stored password as read from
    // the server, and the expected lines are the complete result, so a line moved or added by
    // mistake fails the case as well.
    struct Case {
        const char* what;
        QStringList lines;
        int dbVer;
        QString hash;
        QStringList expected;
    };
    // Where a line comment follows the last option, the SID goes in front of it on a new line;
    // appended behind the "--" it would be part of the comment. With dbVer 9 the hash is written
    // with both policy flags OFF, and an ALTER LOGIN before the "go" sets them ON again; a script
    // that had the policy OFF gets no such ALTER. In the last case only the real CREATE USER
    // becomes ALTER USER … WITH LOGIN, and the PRINT behind it on the same line is kept.
    const Case cases[] = {
        {"an ALTER LOGIN before the batch's end: the SID stays in the CREATE",
         {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N'Pw#1'", "    ,CHECK_POLICY     = OFF", "ALTER LOGIN [Tanaka] DISABLE", "go"}, 15, "",
         {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N'Pw#1'", "    ,CHECK_POLICY     = OFF", "    ,SID = 0x6A1E", "ALTER LOGIN [Tanaka] DISABLE",
          "go"}},
        {"sid= inside the password", {"create login Tanaka with password = N'a, sid=0x01', check_policy = off", "go"}, 15, "",
         {"create login Tanaka with password = N'a, sid=0x01', check_policy = off", "    ,SID = 0x6A1E", "go"}},
        {"sid= in a line comment and a block comment",
         {"create login Tanaka with password = N'p' -- , sid = 0x01", "/* , SID = 0x02 */", "go"}, 15, "",
         {"create login Tanaka with password = N'p'", "    ,SID = 0x6A1E -- , sid = 0x01", "/* , SID = 0x02 */", "go"}},
        {"a SID option the statement gives is kept", {"create login Tanaka with password = N'p', /* mine */ sid = 0x02", "go"}, 15, "",
         {"create login Tanaka with password = N'p', /* mine */ sid = 0x02", "go"}},
        {"the stored password carried as its hash",
         {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N''", "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = ON", "go"}, 15, "0x0200AB",
         {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = 0x0200AB HASHED", "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = ON",
          "    ,SID = 0x6A1E", "go"}},
        {"SQL Server 2005: the policy flags set after the hashed password",
         {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N''", "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = ON", "go"}, 9, "0x0100AB",
         {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = 0x0100AB HASHED", "    ,CHECK_POLICY     = OFF", "    ,CHECK_EXPIRATION = OFF",
          "    ,SID = 0x6A1E", "ALTER LOGIN [Tanaka] WITH CHECK_POLICY = ON, CHECK_EXPIRATION = ON", "go"}},
        {"SQL Server 2005 without the policy: nothing after",
         {"CREATE LOGIN [Tanaka] WITH PASSWORD = N'', CHECK_POLICY = OFF", "go"}, 9, "0x0100AB",
         {"CREATE LOGIN [Tanaka] WITH PASSWORD = 0x0100AB HASHED, CHECK_POLICY = OFF", "    ,SID = 0x6A1E", "go"}},
        {"a typed password, a non-national empty one and a hashed one stay as written",
         {"create login Tanaka with password = N'typed'", "go", "create login Tanaka with password = ''", "go",
          "create login Tanaka with password = 0x0200CD hashed", "go"},
         15, "0x0200AB",
         {"create login Tanaka with password = N'typed'", "    ,SID = 0x6A1E", "go", "create login Tanaka with password = ''", "    ,SID = 0x6A1E",
          "go", "create login Tanaka with password = 0x0200CD hashed", "    ,SID = 0x6A1E", "go"}},
        {"no hash read: the N'' stays", {"create login Tanaka with password = N''", "go"}, 15, "",
         {"create login Tanaka with password = N''", "    ,SID = 0x6A1E", "go"}},
        {"a CREATE USER in a string or comment is no statement",
         {"use [SalesDemo]", "go", "print 'CREATE USER [Tanaka] FOR LOGIN [Tanaka]'", "-- CREATE USER [Tanaka] FOR LOGIN [Tanaka]",
          "CREATE USER [Tanaka] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [Reports]; print 'after'", "go"},
         15, "",
         {"use [SalesDemo]", "go", "print 'CREATE USER [Tanaka] FOR LOGIN [Tanaka]'", "-- CREATE USER [Tanaka] FOR LOGIN [Tanaka]",
          "ALTER USER [Tanaka] WITH LOGIN = [Tanaka] print 'after'", "go"}},
    };
    for (const Case& c : cases) {
        // A new keep for each case, so a hash or version set for one case cannot reach the next.
        login::RecreateKeep keep = Tanaka(c.dbVer);
        keep.passwordHash = c.hash;
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return login::KeepUsersMapped(c.lines, keep, n); }), c.expected) << c.what;
    }
}

// A login that must change its password at the next log-on keeps MUST_CHANGE after its hash, from
// 2008 on (a hash takes the password policy there) and where the statement keeps the expiration
// MUST_CHANGE needs; a MUST_CHANGE the script writes itself is not written twice.
TEST(PrincipalRecreate, AStoredPasswordTheLoginMustChangeStaysSo)
{
    // Three cases share this script and differ only in version and in the flag read from the
    // server, so a different PASSWORD line can come from nothing else.
    const QStringList expiring{"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N''", "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = ON", "go"};
    // SQL Server accepts MUST_CHANGE only with CHECK_EXPIRATION and CHECK_POLICY on. So the word
    // is left out when the script turns the expiration OFF, and also for dbVer 9, where the CREATE
    // with the hash carries both flags OFF.
    const struct {
        const char* what;
        QStringList lines;
        int dbVer;
        bool mustChange;
        QString passwordLine; // the PASSWORD line after the edit
    } cases[] = {
        {"must change, policy and expiration on", expiring, 15, true, "    PASSWORD = 0x0200AB HASHED MUST_CHANGE"},
        {"need not change", expiring, 15, false, "    PASSWORD = 0x0200AB HASHED"},
        {"SQL Server 2005: the hash goes in without the policy, so no MUST_CHANGE", expiring, 9, true, "    PASSWORD = 0x0200AB HASHED"},
        {"the expiration switched off in the script",
         {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N''", "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = OFF", "go"}, 15, true,
         "    PASSWORD = 0x0200AB HASHED"},
        {"MUST_CHANGE written by the user",
         {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N'' MUST_CHANGE", "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = ON", "go"}, 15, true,
         "    PASSWORD = 0x0200AB HASHED MUST_CHANGE"},
    };
    for (const auto& c : cases) {
        login::RecreateKeep keep = Tanaka(c.dbVer);
        keep.passwordHash = "0x0200AB";
        keep.mustChange = c.mustChange;
        const QStringList out = test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return login::KeepUsersMapped(c.lines, keep, n); });
        EXPECT_EQ(out.value(1), c.passwordLine) << c.what << "\n" << out.join("\n").toStdString();
    }
    EXPECT_EQ(login::MustChangeQuery(), "select LOGINPROPERTY(:Name, 'IsMustChange')");
}

// Whether the statements about to be sent leave the login's password to be changed at the next
// log-on: the last PASSWORD written on the login decides; other logins, strings and comments count
// for nothing.
TEST(PrincipalRecreate, WhetherTheStatementsWriteMustChangeIsReadByTheTokens)
{
    // Order matters in both directions: N'x1!' followed by an ALTER LOGIN with MUST_CHANGE gives
    // true, and MUST_CHANGE in the CREATE followed by an ALTER LOGIN without it gives false.
    // Suzuki's MUST_CHANGE comes last in its script and still leaves Tanaka's answer at false.
    const struct {
        const char* what;
        QStringList lines;
        bool writes;
    } cases[] = {
        {"the carried hash with MUST_CHANGE", {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH", "    PASSWORD = 0x0200AB HASHED MUST_CHANGE", "go"}, true},
        {"the carried hash alone", {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = 0x0200AB HASHED", "    ,CHECK_POLICY = OFF", "go"}, false},
        {"a password as text with it, lower case", {"create login tanaka with password = N'x1!' must_change, check_expiration = on"}, true},
        {"a password as text without it", {"CREATE LOGIN [Tanaka] WITH PASSWORD = N'x1!'"}, false},
        {"set by an ALTER LOGIN after the create", {"CREATE LOGIN [Tanaka] WITH PASSWORD = N'x1!'", "ALTER LOGIN [Tanaka] WITH PASSWORD = N'y2!' MUST_CHANGE"}, true},
        {"a later password without it", {"CREATE LOGIN [Tanaka] WITH PASSWORD = N'x1!' MUST_CHANGE", "ALTER LOGIN [Tanaka] WITH PASSWORD = N'y2!'"}, false},
        {"another login's", {"CREATE LOGIN [Tanaka] WITH PASSWORD = N'x1!'", "CREATE LOGIN [Suzuki] WITH PASSWORD = N'y2!' MUST_CHANGE"}, false},
        {"in a string and a comment", {"CREATE LOGIN [Tanaka] WITH PASSWORD = N'x MUST_CHANGE' -- MUST_CHANGE"}, false},
    };
    // The login is asked for as "Tanaka", so the script that creates tanaka is found only because
    // the rule ignores letter case.
    for (const auto& c : cases)
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return login::WritesMustChange(c.lines, "Tanaka", n); }), c.writes) << c.what;
}

// The N'' of the login's own CREATE stands for its stored password; any other blank password is
// the user's and is asked about. Words in strings and comments count for nothing.
TEST(PrincipalRecreate, StoredAndBlankPasswordsAreToldApart)
{
    // The two answers are independent. A script can carry the stored password and a blank one of
    // the user's besides, as the ALTER LOGIN case does with true for both.
    struct Case {
        const char* what;
        QStringList lines;
        int dbVer;
        bool stored;
        bool blankBesides;
    };
    // The N prefix tells the two apart: N'' in Tanaka's own CREATE is the stored password, while
    // '' there is an empty password the user wrote. A password of one space, N' ', counts as blank
    // too. For dbVer 8 the password is the second argument of sp_addlogin, and the comma inside
    // N'p,w' does not split it.
    const Case cases[] = {
        {"the script as loaded", {"CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N''", "go"}, 15, true, false},
        {"a password typed", {"CREATE LOGIN [Tanaka] WITH PASSWORD = N'Pw#1'"}, 15, false, false},
        {"'' written: the user's empty password", {"CREATE LOGIN [Tanaka] WITH PASSWORD = ''"}, 15, false, true},
        {"another login's N''", {"CREATE LOGIN [Other] WITH PASSWORD = N''"}, 15, false, true},
        {"a blank ALTER LOGIN password besides", {"CREATE LOGIN [Tanaka] WITH PASSWORD = N''", "go", "ALTER LOGIN [Tanaka] WITH PASSWORD = N' '"},
         15, true, true},
        {"PASSWORD = in a comment", {"-- PASSWORD = N''", "CREATE LOGIN [Tanaka] WITH PASSWORD = N'Pw#1'"}, 15, false, false},
        {"a password with a comma and UNLOCK", {"ALTER LOGIN [Tanaka] WITH PASSWORD = N'a,b' UNLOCK"}, 15, false, false},
        {"before 2005: sp_addlogin's N''", {"EXEC sp_addlogin N'Tanaka', N'', N'master', N'us_english'"}, 8, true, false},
        {"before 2005: a password typed", {"EXEC sp_addlogin N'Tanaka', N'p,w', N'master'"}, 8, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return login::WritesStoredPassword(c.lines, c.dbVer, "Tanaka", n); }), c.stored) << c.what;
        // The login is named to the function only where its stored password is in the script, so
        // that its own N'' is not counted as blank. In the other cases no password is excepted,
        // and the N'' of [Other] is reported.
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return login::SourceHasBlankPassword(c.lines, c.dbVer, n, c.stored ? "Tanaka" : ""); }), c.blankBesides) << c.what;
    }
    // The first two lines name procedures in a comment and a string, and CREATE LOGIN is a
    // statement and no procedure, so there is no call here.
    EXPECT_FALSE(login::CallsLoginProcedure({"-- EXEC sp_addlogin N'x'", "print 'sp_password'", "CREATE LOGIN [x] WITH PASSWORD = N'p'"}));
    // A server role membership procedure counts as a login procedure as well, although it creates
    // no login.
    EXPECT_TRUE(login::CallsLoginProcedure({"EXEC sp_addsrvrolemember [x], [sysadmin]"}));
}

// The user's source page: where its one CREATE USER keeps its name and mapping, nothing needs the
// drop; a changed default schema is an ALTER USER, and ownership it has already is not given again.
TEST(PrincipalRecreate, AUsersScriptAltersItInPlaceWhereNothingNeedsTheDrop)
{
    user::Loaded auditor;
    auditor.user = "AuditL1";
    auditor.login = "AuditL1";
    auditor.defaultSchema = "reports";
    // Ownership of audit is known, so an ALTER AUTHORIZATION on it is taken out of the lines; the
    // one on sales in a later case is new and stays.
    auditor.ownedSchemas = {"audit"};
    // This user has a certificate and no login, so its mapping is compared by certificate name.
    user::Loaded signer;
    signer.user = "Signer";
    signer.certificate = "SignCert";
    // The same user on a server before 2005, where a user has no default schema; hence the cleared
    // field, and sp_grantdbaccess in the place of CREATE USER.
    user::Loaded old = auditor;
    old.dbVer = 8;
    old.defaultSchema.clear();
    const QStringList head{"use [SalesDemo]", "go"};
    // The lines are what is left to send. With inPlace false they are the script unchanged, since
    // the drop and create needs its CREATE. The createdAs name is spelled as the script spells it,
    // so "create user auditl1" gives auditl1 while the ALTER USER keeps the loaded spelling
    // [AuditL1].
    struct Case {
        const char* what;
        user::Loaded loaded;
        QStringList script;
        bool inPlace;
        QStringList lines;
        QString createdAs;
    };
    // In the first case the CREATE USER line becomes ALTER USER with the schema dbo and the ALTER
    // AUTHORIZATION on audit goes, but the "go" after each stays, which is why two stand in a row.
    // A CREATE USER without a schema is read as dbo, so against the loaded "reports" it is a
    // change. A different login, a different name or WITHOUT LOGIN in place of the certificate
    // cannot be reached this way and sets inPlace to false.
    const Case cases[] = {
        {"the default schema changed", auditor,
         head + QStringList{"CREATE USER [AuditL1] FOR LOGIN [AuditL1] WITH DEFAULT_SCHEMA = [dbo]", "go",
                            "ALTER AUTHORIZATION ON SCHEMA::[audit] TO [AuditL1]", "go"},
         true, head + QStringList{"ALTER USER [AuditL1] WITH DEFAULT_SCHEMA = [dbo]", "go", "go"}, "AuditL1"},
        {"no schema written means dbo", auditor, {"create user auditl1 for login auditl1;"}, true,
         {"ALTER USER [AuditL1] WITH DEFAULT_SCHEMA = [dbo]"}, "auditl1"},
        {"nothing changed: nothing left", auditor, head + QStringList{"CREATE USER [AuditL1] FOR LOGIN [AuditL1] WITH DEFAULT_SCHEMA = reports", "go"},
         true, head + QStringList{"go"}, "AuditL1"},
        {"ownership of another schema stays", auditor,
         {"CREATE USER [AuditL1] FOR LOGIN [AuditL1] WITH DEFAULT_SCHEMA = [reports]", "ALTER AUTHORIZATION ON SCHEMA::[sales] TO [AuditL1]"}, true,
         {"ALTER AUTHORIZATION ON SCHEMA::[sales] TO [AuditL1]"}, "AuditL1"},
        {"another login needs the drop", auditor, {"CREATE USER [AuditL1] FOR LOGIN [Other] WITH DEFAULT_SCHEMA = [reports]"}, false,
         {"CREATE USER [AuditL1] FOR LOGIN [Other] WITH DEFAULT_SCHEMA = [reports]"}, "AuditL1"},
        {"another name needs the drop", auditor, {"CREATE USER [Auditor] FOR LOGIN [AuditL1]"}, false, {"CREATE USER [Auditor] FOR LOGIN [AuditL1]"},
         "Auditor"},
        {"a certificate-mapped user kept on its certificate", signer, {"CREATE USER [Signer] FOR CERTIFICATE [SignCert]", "GRANT EXECUTE TO [Signer]"},
         true, {"GRANT EXECUTE TO [Signer]"}, "Signer"},
        {"a certificate-mapped user written WITHOUT LOGIN needs the drop", signer, {"CREATE USER [Signer] WITHOUT LOGIN"}, false,
         {"CREATE USER [Signer] WITHOUT LOGIN"}, "Signer"},
        {"a CREATE USER in a comment is none", auditor, {"-- CREATE USER [AuditL1] FOR LOGIN [AuditL1]", "CREATE USER [AuditL1] FOR LOGIN [X]"}, false,
         {"-- CREATE USER [AuditL1] FOR LOGIN [AuditL1]", "CREATE USER [AuditL1] FOR LOGIN [X]"}, "AuditL1"},
        {"before 2005: the same sp_grantdbaccess", old, {"EXEC sp_grantdbaccess [AuditL1], [AuditL1]", "go"}, true, {"go"}, "AuditL1"},
        {"dbo is never dropped", user::Loaded{"dbo", "sa", {}, {}, "dbo", {}, 15}, {"ALTER AUTHORIZATION ON SCHEMA::[x] TO [dbo]"}, true,
         {"ALTER AUTHORIZATION ON SCHEMA::[x] TO [dbo]"}, ""},
        // A script that drops the user itself keeps its CREATE: read in place, the CREATE would
        // go and the DROP stay, and the user would be gone.
        {"the script's own DROP USER", auditor,
         head + QStringList{"DROP USER [AuditL1]", "go", "CREATE USER [AuditL1] FOR LOGIN [AuditL1] WITH DEFAULT_SCHEMA = [reports]", "go"},
         false, head + QStringList{"DROP USER [AuditL1]", "go", "CREATE USER [AuditL1] FOR LOGIN [AuditL1] WITH DEFAULT_SCHEMA = [reports]", "go"},
         "AuditL1"},
        {"DROP USER IF EXISTS, unquoted, another letter case", auditor,
         {"drop user if exists auditl1;", "create user AuditL1 for login AuditL1 with default_schema = dbo"}, false,
         {"drop user if exists auditl1;", "create user AuditL1 for login AuditL1 with default_schema = dbo"}, "AuditL1"},
        {"sp_revokedbaccess of the user", auditor,
         {"EXEC sp_revokedbaccess N'AuditL1'", "go", "CREATE USER [AuditL1] FOR LOGIN [AuditL1] WITH DEFAULT_SCHEMA = [reports]"}, false,
         {"EXEC sp_revokedbaccess N'AuditL1'", "go", "CREATE USER [AuditL1] FOR LOGIN [AuditL1] WITH DEFAULT_SCHEMA = [reports]"},
         "AuditL1"},
        {"before 2005: sp_dropuser before the same sp_grantdbaccess", old,
         {"EXEC sp_dropuser [AuditL1]", "EXEC sp_grantdbaccess [AuditL1], [AuditL1]"}, false,
         {"EXEC sp_dropuser [AuditL1]", "EXEC sp_grantdbaccess [AuditL1], [AuditL1]"}, "AuditL1"},
        {"a DROP USER of another user changes nothing", auditor,
         {"DROP USER [Other]", "CREATE USER [AuditL1] FOR LOGIN [AuditL1] WITH DEFAULT_SCHEMA = [reports]"}, true,
         {"DROP USER [Other]"}, "AuditL1"},
        {"a DROP USER in a comment or a string is none", auditor,
         {"-- DROP USER [AuditL1]", "PRINT 'DROP USER [AuditL1]'", "CREATE USER [AuditL1] FOR LOGIN [AuditL1] WITH DEFAULT_SCHEMA = [reports]"},
         true, {"-- DROP USER [AuditL1]", "PRINT 'DROP USER [AuditL1]'"}, "AuditL1"},
    };
    for (const Case& c : cases) {
        // Script and loaded user go in together, because whether the CREATE can be replaced
        // depends on the difference between them.
        const user::SourceRead read = test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return user::ReadSource(c.script, c.loaded, n); });
        EXPECT_EQ(read.inPlace, c.inPlace) << c.what;
        EXPECT_EQ(read.lines, c.lines) << c.what;
        EXPECT_EQ(read.createdAs, c.createdAs) << c.what;
    }
    // Lines with nothing but USE and "go" do no work of their own. This is the shape the
    // nothing-changed case leaves behind, and the closing semicolon and missing brackets make no
    // difference.
    EXPECT_TRUE(principal::OnlySwitches(head + QStringList{"go", "use SalesDemo;"}));
    EXPECT_FALSE(principal::OnlySwitches(head + QStringList{"ALTER USER [AuditL1] WITH DEFAULT_SCHEMA = [dbo]"}));
}

// A certificate- or key-mapped user is written on its certificate or key, without a default
// schema; any other user without a login WITHOUT LOGIN.
TEST(PrincipalRecreate, AKeyMappedUsersCreateKeepsItsMapping)
{
    // One input is used three times, and the mapping of the previous step is cleared before the
    // next is set, so that exactly one decides the text.
    user::TextInput in;
    in.user = "Signer";
    // The schema stays set for all three texts but shows up only in the WITHOUT LOGIN one. SQL
    // Server does not accept DEFAULT_SCHEMA for a user mapped to a certificate or an asymmetric
    // key.
    in.defaultSchema = "dbo";
    in.certificate = "SignCert";
    EXPECT_EQ(user::CreateText(in), QStringList({"CREATE USER [Signer] FOR CERTIFICATE [SignCert]", "go"}));
    in.certificate.clear();
    in.asymmetricKey = "SignKey";
    EXPECT_EQ(user::CreateText(in), QStringList({"CREATE USER [Signer] FOR ASYMMETRIC KEY [SignKey]", "go"}));
    in.asymmetricKey.clear();
    EXPECT_EQ(user::CreateText(in), QStringList({"CREATE USER [Signer] WITHOUT LOGIN WITH DEFAULT_SCHEMA = [dbo]", "go"}));
}

// What comes back after the drop and create of a user or role: its memberships both ways and the
// permissions to it and on it, each unless the script (or the text it was loaded with) states it;
// a role's members are taken out before the drop. What cannot come back refuses the drop.
TEST(PrincipalRecreate, ADatabasePrincipalsMembershipsAndPermissionsComeBack)
{
    keep::DatabaseKeep user;
    user.principal = "AuditL1";
    user.memberOf = {"SalesReaders", "db_datareader"};
    // A row reads: state, permission, class, schema, name, column, grantee, kind of principal. The
    // class picks the ON clause, as the expected lines show: 0 none, 1 OBJECT, 3 SCHEMA, 4 USER or
    // ROLE depending on the kind, 6 TYPE. The IMPERSONATE row is a permission on AuditL1 held by
    // Tanaka; the others are held by AuditL1 itself.
    user.permissions = {{"G", "CONNECT", 0, "", "", "", "AuditL1", ""},
                        {"G", "SELECT", 1, "dbo", "Customers", "", "AuditL1", ""},
                        {"D", "UPDATE", 1, "dbo", "Customers", "Phone", "AuditL1", ""},
                        {"W", "EXECUTE", 3, "", "reports", "", "AuditL1", ""},
                        {"G", "IMPERSONATE", 4, "", "AuditL1", "", "Tanaka", "S"},
                        {"G", "ALTER", 4, "", "SalesReaders", "", "AuditL1", "R"},
                        {"G", "CREATE TABLE", 0, "", "", "", "AuditL1", ""},
                        {"G", "REFERENCES", 6, "dbo", "Phone", "", "AuditL1", ""}};
    keep::DatabaseKeep role;
    role.principal = "SalesReaders";
    role.role = true;
    role.memberOf = {"Auditors"};
    // Tanaka is named in the scripts of the role cases and DOMAIN\Sales in none, so the two can
    // end differently after the create.
    role.members = {"Tanaka", "DOMAIN\\Sales"};
    // The script is what will be sent and loaded is the text the page opened with. An item stated
    // in either is not written again: in the script the user has settled it, and if it is in
    // loaded but gone from the script, the user has removed it.
    struct Case {
        const char* what;
        keep::DatabaseKeep keep;
        QStringList script;
        QStringList loaded;
        QStringList before;
        QStringList after;
    };
    // Memberships come first, then the permissions in the order of the list. CONNECT is missing
    // because CREATE USER grants it.
    const QStringList userBack{"ALTER ROLE [SalesReaders] ADD MEMBER [AuditL1]",
                               "ALTER ROLE [db_datareader] ADD MEMBER [AuditL1]",
                               "GRANT SELECT ON OBJECT::[dbo].[Customers] TO [AuditL1]",
                               "DENY UPDATE ON OBJECT::[dbo].[Customers] ([Phone]) TO [AuditL1]",
                               "GRANT EXECUTE ON SCHEMA::[reports] TO [AuditL1] WITH GRANT OPTION",
                               "GRANT IMPERSONATE ON USER::[AuditL1] TO [Tanaka]",
                               "GRANT ALTER ON ROLE::[SalesReaders] TO [AuditL1]",
                               "GRANT CREATE TABLE TO [AuditL1]",
                               "GRANT REFERENCES ON TYPE::[dbo].[Phone] TO [AuditL1]"};
    // Only the name after the create differs. It replaces AuditL1 both as grantee and as the
    // securable of IMPERSONATE, while the grantee Tanaka is left alone.
    keep::DatabaseKeep renamed = user;
    renamed.recreatedAs = "Auditor";
    // A statement settles its item whichever way it goes. In the second case sp_addrolemember,
    // REVOKE SELECT and the GRANT of IMPERSONATE in the script, and DROP MEMBER, CREATE TABLE and
    // REFERENCES in the loaded text, take out six of the nine lines. The DENY UPDATE on the Phone
    // column stays, though the REVOKE names the same table, because it is another permission. In
    // the last case Tanaka is only in the loaded text and stays out, whereas DOMAIN\Sales is in
    // neither text and comes back.
    const Case cases[] = {
        {"a user: every membership and permission but the CONNECT its CREATE gives", user, {"CREATE USER [AuditL1] FOR LOGIN [X]"}, {}, {},
         userBack},
        {"the script states some itself",
         user,
         {"CREATE USER [AuditL1] FOR LOGIN [X]", "EXEC sp_addrolemember N'SalesReaders', N'AuditL1'", "REVOKE SELECT ON dbo.Customers FROM AuditL1",
          "grant impersonate on user::AuditL1 to Tanaka"},
         {"-- loaded", "ALTER ROLE db_datareader DROP MEMBER AuditL1", "GRANT CREATE TABLE TO [AuditL1]",
          "GRANT REFERENCES ON TYPE::dbo.Phone TO [AuditL1]"},
         {},
         {"DENY UPDATE ON OBJECT::[dbo].[Customers] ([Phone]) TO [AuditL1]", "GRANT EXECUTE ON SCHEMA::[reports] TO [AuditL1] WITH GRANT OPTION",
          "GRANT ALTER ON ROLE::[SalesReaders] TO [AuditL1]"}},
        {"a user created under another name gets them under it", renamed, {"CREATE USER [Auditor] FOR LOGIN [X]"}, {}, {},
         {"ALTER ROLE [SalesReaders] ADD MEMBER [Auditor]", "ALTER ROLE [db_datareader] ADD MEMBER [Auditor]",
          "GRANT SELECT ON OBJECT::[dbo].[Customers] TO [Auditor]", "DENY UPDATE ON OBJECT::[dbo].[Customers] ([Phone]) TO [Auditor]",
          "GRANT EXECUTE ON SCHEMA::[reports] TO [Auditor] WITH GRANT OPTION", "GRANT IMPERSONATE ON USER::[Auditor] TO [Tanaka]",
          "GRANT ALTER ON ROLE::[SalesReaders] TO [Auditor]", "GRANT CREATE TABLE TO [Auditor]",
          "GRANT REFERENCES ON TYPE::[dbo].[Phone] TO [Auditor]"}},
        {"a role: members out before the drop and back after, its own membership back",
         role,
         {"CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]", "EXEC sp_addrolemember [SalesReaders], [Tanaka]"},
         {"CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]", "EXEC sp_addrolemember [SalesReaders], [Tanaka]"},
         {"ALTER ROLE [SalesReaders] DROP MEMBER [Tanaka]", "ALTER ROLE [SalesReaders] DROP MEMBER [DOMAIN\\Sales]"},
         {"ALTER ROLE [Auditors] ADD MEMBER [SalesReaders]", "ALTER ROLE [SalesReaders] ADD MEMBER [DOMAIN\\Sales]"}},
        {"a member the user took out of the loaded script stays out", role, {"CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]"},
         {"CREATE ROLE [SalesReaders] AUTHORIZATION [dbo]", "EXEC sp_addrolemember [SalesReaders], [Tanaka]"},
         {"ALTER ROLE [SalesReaders] DROP MEMBER [Tanaka]", "ALTER ROLE [SalesReaders] DROP MEMBER [DOMAIN\\Sales]"},
         {"ALTER ROLE [Auditors] ADD MEMBER [SalesReaders]", "ALTER ROLE [SalesReaders] ADD MEMBER [DOMAIN\\Sales]"}},
    };
    for (const Case& c : cases) {
        // SQL Server refuses to drop a role that still has members, so all of them are taken out,
        // including those the script adds again. The script plays no part in this step.
        EXPECT_EQ(keep::BeforeDrop(c.keep), c.before) << c.what;
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return keep::AfterCreate(c.keep, c.script, c.loaded, n); }), c.after) << c.what;
        // These keeps hold nothing that would be lost, so there must be no refusal text; a
        // non-empty one stops the re-create.
        EXPECT_TRUE(keep::RecreateRefusal(c.keep).isEmpty()) << c.what;
    }

    // What cannot come back is named before anything is sent.
    struct Refusal {
        // Only fragments of the message are given, the names and versions the user needs to see,
        // so the rest of its wording can change without touching the cases.
        const char* what;
        keep::DatabaseKeep keep;
        QStringList named;
    };
    // SQL Server does not drop a user that owns schemas, and both schemas must be named in the
    // message.
    keep::DatabaseKeep owner = user;
    owner.ownedSchemas = {"audit", "archive"};
    // ALTER ROLE … ADD MEMBER exists from SQL Server 2012 on. At dbVer 10 that leaves the
    // membership procedures, which cannot run in the transaction of a re-create, so members and
    // memberships are both reported.
    keep::DatabaseKeep old = role;
    old.dbVer = 10;
    keep::DatabaseKeep legacy = user;
    legacy.dbVer = 8;
    // Memberships and permissions are emptied so that the count of old permissions is the only
    // thing left to refuse; 3 must appear in the text as "3 件".
    legacy.memberOf.clear();
    legacy.permissions.clear();
    legacy.legacyPermissions = 3;
    keep::DatabaseKeep certificate = user;
    // The class has no ON clause among the known ones, so the permission could not be written
    // back. The message gives the permission and the class number instead of a securable.
    certificate.permissions << keep::DatabasePermission{"G", "CONTROL", 25, "", "", "", "AuditL1", ""};
    const Refusal refusals[] = {
        {"owned schemas", owner, {"[AuditL1]", "audit, archive"}},
        {"memberships before 2012", old, {"[SalesReaders]", "Tanaka, DOMAIN\\Sales", "Auditors", "SQL Server 2012"}},
        {"permissions before 2005", legacy, {"3 件"}},
        {"a class no statement names", certificate, {"CONTROL (class 25)"}},
    };
    for (const Refusal& r : refusals)
        for (const QString& name : r.named)
            EXPECT_TRUE(keep::RecreateRefusal(r.keep).contains(name)) << r.what << ": " << keep::RecreateRefusal(r.keep).toStdString();
    // The CREATE ROLE in the comment is passed over, and a name without brackets is read as well.
    EXPECT_EQ(role::CreatedName({"-- CREATE ROLE [x]", "create role Readers authorization dbo"}), "Readers");
    // Before 2005 a role is created by sp_addrole, whose first argument is the name; the second is
    // the owner.
    EXPECT_EQ(role::CreatedName({"EXEC sp_addrole N'Old', N'dbo'"}), "Old");
}

// Membership and permission statements as the tokens read them.
TEST(PrincipalRecreate, MembershipsAndPermissionsStated)
{
    // Four ways of writing a membership, and a fifth inside a string that must not be found.
    // Adding and dropping a member both count as stating it.
    const QList<principal::Membership> m = principal::MembershipsStated(
        {"ALTER ROLE [r1] ADD MEMBER [u1]; alter server role sysadmin drop member [L]", "EXEC sys.sp_addrolemember @rolename = N'r2', @membername = u2",
         "exec sp_addsrvrolemember 'L2', 'dbcreator'", "print 'ALTER ROLE r3 ADD MEMBER u3'"});
    // ASSERT and not EXPECT, because the lines below index m[0] to m[3] and must not run on a
    // shorter list.
    ASSERT_EQ(m.size(), 4);
    // The argument order differs by procedure: sp_addrolemember takes the role first,
    // sp_addsrvrolemember the member first. So 'L2', 'dbcreator' must come out as role dbcreator
    // with member L2.
    EXPECT_EQ((QStringList{m[0].role, m[0].member, m[1].role, m[1].member, m[2].role, m[2].member, m[3].role, m[3].member}),
              (QStringList{"r1", "u1", "sysadmin", "L", "r2", "u2", "dbcreator", "L2"}));
    // The flag separates server roles from database roles of the same name; it is set by ALTER
    // SERVER ROLE and by sp_addsrvrolemember.
    EXPECT_EQ((QList<bool>{m[0].server, m[1].server, m[2].server, m[3].server}), (QList<bool>{false, true, false, true}));
    const QList<principal::PermissionStatement> p = principal::PermissionsStated(
        {"GRANT SELECT, UPDATE (a, b) ON OBJECT::dbo.T TO [u1], u2 WITH GRANT OPTION", "deny create table to u3", "REVOKE GRANT OPTION FOR EXECUTE ON SCHEMA :: s FROM u4"});
    // Stops here if a statement was missed, since p[0] to p[2] are read next.
    ASSERT_EQ(p.size(), 3);
    // The column list (a, b) belongs to UPDATE and must not be taken for further permissions,
    // although it has a comma of its own.
    EXPECT_EQ(p[0].permissions, (QStringList{"SELECT", "UPDATE"}));
    EXPECT_EQ(p[0].securableClass, "OBJECT");
    // The name comes without its schema: dbo.T gives T.
    EXPECT_EQ(p[0].securable, "T");
    EXPECT_EQ(p[0].principals, (QStringList{"u1", "u2"}));
    // A permission of two words is one entry, and it is given in capitals although the script has
    // it in lower case.
    EXPECT_EQ(p[1].permissions, (QStringList{"CREATE TABLE"}));
    EXPECT_TRUE(p[1].securable.isEmpty());
    // GRANT OPTION FOR is part of the REVOKE and neither a verb nor a permission, and blanks
    // around the "::" do not hide the class.
    EXPECT_EQ((QStringList{p[2].verb, p[2].securableClass, p[2].securable, p[2].principals.value(0)}), (QStringList{"REVOKE", "SCHEMA", "s", "u4"}));
}

// The procedures that manage users, roles, memberships and logins cannot run inside a user
// transaction, and a re-create runs in one: a drop or script that calls them is refused before
// anything is sent, the procedures named with what to write instead on that version. Calls inside
// strings and comments are no calls.
TEST(PrincipalRecreate, AProcedureTheTransactionCannotRunStopsTheRecreate)
{
    // A call is found with dbo. or sys. in front, in capitals and after EXECUTE. Each procedure is
    // named once, in lower case and in the order of its first call, so two calls of
    // sp_addrolemember give one entry. A procedure that is not one of these, my_proc, is left out.
    EXPECT_EQ(principal::ProceduresRefusedInTransaction(
                  {"-- EXEC sp_addrolemember r, m", "print 'EXEC sp_grantdbaccess x'", "EXEC dbo.SP_ADDROLEMEMBER N'r', N'm'",
                   "exec sp_addrolemember r, n", "EXECUTE sys.sp_change_users_login 'update_one', 'u', 'l'", "EXEC my_proc"}),
              QStringList({"sp_addrolemember", "sp_change_users_login"}));
    EXPECT_TRUE(principal::ProceduresRefusedInTransaction({"ALTER ROLE [r] ADD MEMBER [m]", "CREATE USER [u] FOR LOGIN [l]"}).isEmpty());
    struct Case {
        const char* what;
        int dbVer;
        QStringList lines;
        QStringList named;
    };
    // The advice depends on the version. From 2012 on a membership procedure can be replaced by
    // ALTER ROLE … ADD MEMBER, and at dbVer 10 sp_grantdbaccess by CREATE USER. At dbVer 8 the
    // drop and create are procedures themselves, so the message names the version as the limit.
    const Case cases[] = {
        {"2012 on: a membership procedure the user wrote", 15, {"CREATE ROLE [r]", "EXEC sp_addrolemember [r], [m]"},
         {"sp_addrolemember", "ALTER ROLE … ADD MEMBER"}},
        {"2005 to 2008 R2: sp_grantdbaccess", 10, {"EXEC sp_grantdbaccess [l], [u]"}, {"sp_grantdbaccess", "CREATE USER"}},
        {"before 2005: the drop and create themselves", 8, {"EXEC sp_droprole [r]", "go", "EXEC sp_addrole [r], [dbo]"},
         {"sp_droprole, sp_addrole", "SQL Server 2005 より前"}},
    };
    for (const Case& c : cases) {
        keep::DatabaseKeep k;
        k.principal = "r";
        k.role = true;
        k.dbVer = c.dbVer;
        // The procedures are found in the script first and stored in the keep. RecreateRefusal
        // gets only the keep, so leaving out this step would leave it without the calls to report.
        k.procedures = principal::ProceduresRefusedInTransaction(c.lines);
        const QString refusal = keep::RecreateRefusal(k);
        for (const QString& n : c.named)
            EXPECT_TRUE(refusal.contains(n)) << c.what << ": " << refusal.toStdString();
    }
}

// A user's or role's extended properties come back after the create on the name it is created
// under, on every version (USER is the level of a database principal); one the script adds itself is
// left to it, and a property without a value gets NULL.
TEST(PrincipalRecreate, ADatabasePrincipalsExtendedPropertiesComeBack)
{
    keep::DatabaseKeep k;
    k.principal = "AuditL1";
    // The second property has no value at all, which must be written as NULL and not as an empty
    // string.
    k.properties = {{QString("MS_Description"), QString("監査")}, {QString("Owner"), std::nullopt}};
    struct Case {
        const char* what;
        int dbVer;
        QString recreatedAs;
        QStringList script;
        QStringList expected;
    };
    // Ends in N on purpose: the quoted name is appended to it, giving N'AuditL1' or, under the new
    // name, N'Auditor'.
    const QString tail = ", @level0type = N'USER', @level0name = N";
    // The statements are the same for dbVer 15 and 8; only the name at the end follows
    // recreatedAs. In the last case the script sets MS_Description on the same user with another
    // value, and the stored one is dropped so that it neither collides with the script's nor
    // replaces it.
    const Case cases[] = {
        {"2019", 15, "", {"CREATE USER [AuditL1] FOR LOGIN [X]"},
         {"EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'監査'" + tail + "'AuditL1'",
          "EXEC sp_addextendedproperty @name = N'Owner', @value = NULL" + tail + "'AuditL1'"}},
        {"2000, created under another name", 8, "Auditor", {"EXEC sp_grantdbaccess [X], [Auditor]"},
         {"EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'監査'" + tail + "'Auditor'",
          "EXEC sp_addextendedproperty @name = N'Owner', @value = NULL" + tail + "'Auditor'"}},
        {"the script adds one itself", 15, "",
         {"CREATE USER [AuditL1] FOR LOGIN [X]", "EXEC sp_addextendedproperty @name = N'MS_Description', @value = N'新', "
                                                 "@level0type = N'USER', @level0name = N'AuditL1'"},
         {"EXEC sp_addextendedproperty @name = N'Owner', @value = NULL" + tail + "'AuditL1'"}},
    };
    for (const Case& c : cases) {
        keep::DatabaseKeep kept = k;
        kept.dbVer = c.dbVer;
        kept.recreatedAs = c.recreatedAs;
        // The loaded text is empty, so only the script can take a property out of the result.
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return keep::AfterCreate(kept, c.script, {}, n); }), c.expected) << c.what;
    }
}

// The question before a re-create whose permissions another principal granted: each permission
// once with its grantor, the connection's principal named; nothing where every grantor is the
// connection's own.
TEST(PrincipalRecreate, APermissionsGrantorThatCannotBeWrittenBackIsNamed)
{
    // The start is the same for user and login. Its ending names the connection's principal and is
    // added in each case.
    const QString intro = QString::fromUtf8("次の権限の許可者（GRANT … AS）は作成し直すと引き継がれず、");
    struct Case {
        const char* what;
        // A row is grantor, permission, grantee and the connection's own principal, in that order.
        QList<QStringList> rows;
        QString kind;
        QStringList lines; // empty: no question
    };
    // The duplicate case has three rows and two lines: Suzuki's SELECT to Tanaka appears twice in
    // the rows and once in the text, while the IMPERSONATE to Sato has its own line. Permissions
    // are shown in capitals even if the row has "select". A blank at the front of a name is part
    // of it, so " lg" must appear as [ lg].
    const Case cases[] = {
        {"none", {}, "ユーザー", {}},
        {"a row without a grantor", {{"", "SELECT", "Tanaka", "dbo"}}, "ユーザー", {}},
        {"one permission", {{"Suzuki", "select", "Tanaka", "dbo"}}, "ユーザー",
         {intro + QString::fromUtf8("現在のユーザー（[dbo]）が許可者になります。"), QString::fromUtf8("・[Tanaka] の SELECT（許可者 [Suzuki]）"),
          QString::fromUtf8("処理を続行しますか？")}},
        {"the same permission twice (object and column rows) named once, another grantee on the principal",
         {{"Suzuki", "SELECT", "Tanaka", "dbo"}, {"Suzuki", "SELECT", "Tanaka", "dbo"}, {"AuditL1", "IMPERSONATE", "Sato", "dbo"}},
         "ユーザー",
         {intro + QString::fromUtf8("現在のユーザー（[dbo]）が許可者になります。"), QString::fromUtf8("・[Tanaka] の SELECT（許可者 [Suzuki]）"),
          QString::fromUtf8("・[Sato] の IMPERSONATE（許可者 [AuditL1]）"), QString::fromUtf8("処理を続行しますか？")}},
        {"the current user named with a blank in front", {{"Suzuki", "SELECT", "Tanaka", " lg"}}, "ユーザー",
         {intro + QString::fromUtf8("現在のユーザー（[ lg]）が許可者になります。"), QString::fromUtf8("・[Tanaka] の SELECT（許可者 [Suzuki]）"),
          QString::fromUtf8("処理を続行しますか？")}},
        {"a login's server permission", {{"sa", "VIEW SERVER STATE", "Tanaka", "DEMO\\admin"}}, "ログイン",
         {intro + QString::fromUtf8("現在のログイン（[DEMO\\admin]）が許可者になります。"),
          QString::fromUtf8("・[Tanaka] の VIEW SERVER STATE（許可者 [sa]）"), QString::fromUtf8("処理を続行しますか？")}},
    };
    for (const Case& c : cases) {
        const QString text = keep::GrantorLimitText(c.rows, c.kind);
        // Splitting an empty text would give a list with one empty string, not an empty list, so
        // the case without a question is handled apart. The message separates its lines with
        // "\r\n".
        EXPECT_EQ(text.isEmpty() ? QStringList() : text.split("\r\n"), c.lines) << c.what;
    }
}

// The permissions a user or role holds, as the catalog names what they are on and to whom: a
// table " t" (a blank in front) beside t, a column " c", a grantee " u" are written back on those,
// not on their namesakes.
TEST(PrincipalKeep, PermissionsKeepTheNamesAsTheCatalogGivesThem)
{
    // Each row is one permission as text, with the class as a string and the same column order as
    // a DatabasePermission. The first and third rows differ in state and in the blank of " t", so
    // trimming a name would put GRANT and DENY on the same table.
    const QList<keep::DatabasePermission> read = keep::PermissionsFromCatalog(
        {{"G", "select", "1", "dbo", " t", "", "Tanaka", ""}, {"W", "UPDATE", "1", " s", "t", " c", " u", ""},
         {"D", "SELECT", "1", "dbo", "t", "", "Tanaka", ""}});
    // Three rows in, three permissions out; the at() calls below need them all.
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(keep::PermissionStatement(read.at(0), "Tanaka", "Tanaka", principal::NameRule()), "GRANT SELECT ON OBJECT::[dbo].[ t] TO [Tanaka]");
    // Schema, column and grantee keep their blanks within the brackets, and the state W adds WITH
    // GRANT OPTION. The grantee [ u] comes from the row and is not replaced by Tanaka.
    EXPECT_EQ(keep::PermissionStatement(read.at(1), "Tanaka", "Tanaka", principal::NameRule()),
              "GRANT UPDATE ON OBJECT::[ s].[t] ([ c]) TO [ u] WITH GRANT OPTION");
    // State D gives DENY on [t], without the blank that the first row's table has.
    EXPECT_EQ(keep::PermissionStatement(read.at(2), "Tanaka", "Tanaka", principal::NameRule()), "DENY SELECT ON OBJECT::[dbo].[t] TO [Tanaka]");
}
