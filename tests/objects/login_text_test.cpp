// The login statements without a window: CREATE, ALTER and DROP text per version, the user
// mapping, password literals and the password checks.
#include "objects/login_text.h"
#include "connection/recreate_check.h"

#include "services/options.h"
#include "connection/password_mask.h"

#include "support/name_answers.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::login;

namespace {

// Baseline for the tests below: a new SQL Server login whose fields are filled in, so a test
// changes just what it is about. dbVer is left at its default, which has to give the CREATE LOGIN
// form, since the first test takes the state as it is and expects that text.
LoginState NewSqlLogin()
{
    LoginState s;
    s.name = "x";
    s.isNew = true;
    s.sqlAuth = true;
    // The quote inside the password makes the tests that write it check the doubling as well: p'w
    // has to come out as N'p''w'. Both fields are set alike because CheckPasswords reports a
    // mismatch otherwise.
    s.password1 = s.password2 = "p'w";
    s.defaultDatabase = "master";
    s.language = "us_english";
    s.policy = true;
    s.expiration = false;
    return s;
}

// Turns the baseline into a login read from a server: not new, with a version to choose the
// statement form by, and with the password fields as the window shows them before anybody types.
// Tests of AlterText start from here.
LoginState Existing(int dbVer = 15)
{
    LoginState s = NewSqlLogin();
    s.isNew = false;
    s.dbVer = dbVer;
    // Ten blanks are the placeholder of an untouched password field, not a password.
    // passwordChanged = false goes with it: the pair makes AlterText leave the PASSWORD line out,
    // and CheckPasswords refuse to unlock.
    s.password1 = s.password2 = QString(10, u' ');
    s.passwordChanged = false;
    return s;
}

// Builds a mapping row by position: first the state wanted now (mapped, user, schema), then the
// state read from the server (loaded, its user, its schema). The difference between the two halves
// decides whether a user is created, dropped, altered or left alone, so swapped arguments would
// compile and test another case.
MappingRow M(const QString& db, bool mapped, const QString& user, const QString& schema, bool loaded = false,
             const QString& loadedUser = {}, const QString& loadedSchema = {})
{
    return MappingRow{db, mapped, user, schema, loaded, loadedUser, loadedSchema};
}

} // namespace

// Fixes the layout of the CREATE LOGIN text line by line. The first option stands without a comma
// and the later ones start with one, so adding or leaving out an option has to move the comma too.
// Lines are compared exactly, padding before the equals signs included.
TEST(LoginText, NewSqlLoginOn2005AndLater)
{
    LoginState s = NewSqlLogin();
    EXPECT_EQ(CreateText(s), QStringList({"CREATE LOGIN [x] WITH", "    PASSWORD = N'p''w'",
                                          "    ,DEFAULT_DATABASE = [master]", "    ,DEFAULT_LANGUAGE = [us_english]",
                                          "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = OFF", "go"}));
    // A disabled login needs a second statement, as CREATE LOGIN has no option for it. The ALTER
    // LOGIN follows in its own batch, after the go that ends the create.
    s.deny = true;
    EXPECT_EQ(CreateText(s), QStringList({"CREATE LOGIN [x] WITH", "    PASSWORD = N'p''w'",
                                          "    ,DEFAULT_DATABASE = [master]", "    ,DEFAULT_LANGUAGE = [us_english]",
                                          "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = OFF", "go",
                                          "ALTER LOGIN [x] DISABLE", "go"}));
}

// The state still holds a password, the policy and the expiration from the baseline, and none of
// them may reach the text of a Windows login. With PASSWORD gone, DEFAULT_DATABASE becomes the
// first option and loses its leading comma; DEFAULT_LANGUAGE keeps its own.
TEST(LoginText, NewWindowsLoginHasNoPasswordAndNoCommaBeforeTheDatabase)
{
    LoginState s = NewSqlLogin();
    s.name = "DOM\\u";
    s.sqlAuth = false;
    EXPECT_EQ(CreateText(s), QStringList({"CREATE LOGIN [DOM\\u] FROM WINDOWS WITH", "    DEFAULT_DATABASE = [master]",
                                          "    ,DEFAULT_LANGUAGE = [us_english]", "go"}));
}

// For version 8 the same state is written with system procedures in place of CREATE and DROP
// LOGIN. sqlAuth chooses the procedure family, and deny chooses between the two ways a Windows
// login is entered.
TEST(LoginText, Version8Forms)
{
    LoginState s = NewSqlLogin();
    s.dbVer = 8;
    // sp_addlogin takes its values by position: name, password, default database, language. One
    // call covers all four, so no sp_defaultdb or sp_defaultlanguage follows, and the policy and
    // expiration have no place in it.
    EXPECT_EQ(CreateText(s), QStringList({"EXEC sp_addlogin N'x', N'p''w', N'master', N'us_english'", "go"}));
    s.sqlAuth = false;
    // For a Windows login sp_denylogin stands in place of sp_grantlogin, not after it. The default
    // database and language then need a procedure call each, as neither of the two takes them.
    s.deny = true;
    EXPECT_EQ(CreateText(s), QStringList({"EXEC sp_denylogin [x]", "go", "EXEC sp_defaultdb [x], [master]", "go",
                                          "EXEC sp_defaultlanguage [x], [us_english]", "go"}));
    s.deny = false;
    EXPECT_EQ(CreateText(s), QStringList({"EXEC sp_grantlogin [x]", "go", "EXEC sp_defaultdb [x], [master]", "go",
                                          "EXEC sp_defaultlanguage [x], [us_english]", "go"}));
    // DropText reads sqlAuth from the state as it is now: false here gives sp_revokelogin, and the
    // switch to true on the next line gives sp_droplogin. Mixing them up would call the procedure
    // for the other kind of login.
    EXPECT_EQ(DropText(s), QStringList({"EXEC sp_revokelogin [x]", "go"}));
    s.sqlAuth = true;
    EXPECT_EQ(DropText(s), QStringList({"EXEC sp_droplogin [x]", "go"}));
    // DeleteStatement gives one statement without a go, from name, kind and version alone, so no
    // LoginState is needed. Version 8 gives the procedures and version 9 already gives DROP LOGIN.
    EXPECT_EQ(DeleteStatement("x", true, 8), "EXEC sp_droplogin [x]");
    EXPECT_EQ(DeleteStatement("x", false, 8), "EXEC sp_revokelogin [x]");
    // A closing bracket inside a name is doubled within the brackets: a]b becomes [a]]b]. A single
    // one would end the identifier after the a.
    EXPECT_EQ(DeleteStatement("a]b", true, 9), "DROP LOGIN [a]]b]");
}

// The N prefix is what keeps the characters: without it the server converts the literal to a code
// page, and characters that page lacks are lost. The quote inside is doubled here just as in an
// ASCII password.
TEST(LoginText, NonAsciiPasswordKeepsItsCharactersInAUnicodeLiteral)
{
    EXPECT_EQ(PasswordLiteral(QString::fromUtf8("パス'ワード")), QString::fromUtf8("N'パス''ワード'"));
}

// A stored password cannot be read back, so the script of an existing login writes PASSWORD = N''.
// The same empty literal can also be a real blank password, and the checks below tell the two
// readings apart by whether a login name is given.
TEST(LoginText, ScriptOfAnExistingLoginCarriesAnEmptyPassword)
{
    LoginState s = Existing();
    s.scriptMode = true;
    s.password1 = s.password2 = "secret"; // whatever the fields hold, no password is written
    const QStringList text = CreateText(s);
    EXPECT_EQ(text, QStringList({"CREATE LOGIN [x] WITH", "    PASSWORD = N''", "    ,DEFAULT_DATABASE = [master]",
                                 "    ,DEFAULT_LANGUAGE = [us_english]", "    ,CHECK_POLICY     = ON",
                                 "    ,CHECK_EXPIRATION = OFF", "go"}));
    // Its N'' stands for the stored password: blank unless it is read so.
    EXPECT_TRUE(SourceHasBlankPassword(text, 15, principal::NameRule()));
    // Finds the N'' in the text and confirms that it belongs to the login x, so that it can be
    // read as the stored password.
    EXPECT_TRUE(WritesStoredPassword(text, 15, "x", principal::NameRule()));
    // The fourth argument names the login whose N'' counts as its stored password. The text is the
    // same as in the call without it, yet it is no longer reported as blank.
    EXPECT_FALSE(SourceHasBlankPassword(text, 15, principal::NameRule(), "x"));
    // On version 8 the empty password is the second argument of sp_addlogin instead of a PASSWORD
    // option, so the search has to know both forms. The three answers must be the same as on
    // version 15.
    s.dbVer = 8;
    EXPECT_TRUE(SourceHasBlankPassword(CreateText(s), 8, principal::NameRule()));
    EXPECT_TRUE(WritesStoredPassword(CreateText(s), 8, "x", principal::NameRule()));
    EXPECT_FALSE(SourceHasBlankPassword(CreateText(s), 8, principal::NameRule(), "x"));
    // Counter-examples with a real password, one for each form. In the second, the UNLOCK after
    // the literal must not disturb the reading of N'pw'.
    EXPECT_FALSE(SourceHasBlankPassword({"EXEC sp_addlogin N'x', N'pw', N'master', N'us_english'"}, 8, principal::NameRule()));
    EXPECT_FALSE(SourceHasBlankPassword({"    PASSWORD = N'pw' UNLOCK"}, 9, principal::NameRule()));
}

// AlterText writes the PASSWORD option when passwordChanged is set, not when the fields hold
// something: the untouched login holds ten blanks and its text starts with DEFAULT_DATABASE,
// without a comma. Once a password is written, that line takes the first place and
// DEFAULT_DATABASE gets the comma.
TEST(LoginText, AlterWritesThePasswordOnlyWhenTypedTwice)
{
    LoginState s = Existing();
    EXPECT_EQ(AlterText(s), QStringList({"ALTER LOGIN [x] WITH", "    DEFAULT_DATABASE = [master]",
                                         "    ,DEFAULT_LANGUAGE = [us_english]", "    ,CHECK_POLICY     = ON",
                                         "    ,CHECK_EXPIRATION = OFF", "go"}));
    // The password, the unlock and the switch each change the text: one case a state.
    const QStringList defaults{"    ,DEFAULT_DATABASE = [master]", "    ,DEFAULT_LANGUAGE = [us_english]",
                               "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = OFF", "go"};
    struct Case {
        const char* name;
        bool unlock, deny, denyChanged;
        QStringList expected;
    };
    // UNLOCK is no option of its own but a word after the password literal, so it can be written
    // only together with a password. DISABLE and ENABLE come after the go as a batch of their own,
    // and which one is written follows deny.
    const Case cases[] = {
        {"new password", false, false, false, QStringList{"ALTER LOGIN [x] WITH", "    PASSWORD = N'new'"} + defaults},
        {"new password, unlocked", true, false, false,
         QStringList{"ALTER LOGIN [x] WITH", "    PASSWORD = N'new' UNLOCK"} + defaults},
        {"disabled", false, true, true,
         QStringList{"ALTER LOGIN [x] WITH", "    PASSWORD = N'new'"} + defaults + QStringList{"ALTER LOGIN [x] DISABLE", "go"}},
        {"enabled", false, false, true,
         QStringList{"ALTER LOGIN [x] WITH", "    PASSWORD = N'new'"} + defaults + QStringList{"ALTER LOGIN [x] ENABLE", "go"}},
    };
    for (const Case& c : cases) {
        LoginState t = Existing();
        t.password1 = t.password2 = "new";
        t.passwordChanged = true;
        t.unlock = c.unlock;
        t.deny = c.deny;
        // denyChanged decides whether a switch is written at all, deny only which. In the first
        // case both are false and no ENABLE appears, although the login is enabled; in the fourth,
        // deny is false and denyChanged true, and ENABLE is written.
        t.denyChanged = c.denyChanged;
        // Both lists are joined to plain text so that a failure prints readable statements with
        // the case's name, instead of two lists of strings.
        EXPECT_EQ(AlterText(t).join("\n").toStdString(), c.expected.join("\n").toStdString()) << c.name;
    }

    // On version 8 the new password goes through sp_password, with NULL in place of the old one,
    // which the state does not hold. It comes first, ahead of the calls for the default database
    // and language.
    LoginState old = Existing(8);
    old.password1 = old.password2 = "n";
    old.passwordChanged = true;
    EXPECT_EQ(AlterText(old), QStringList({"EXEC sp_password NULL, N'n', [x]", "go", "EXEC sp_defaultdb [x], [master]", "go",
                                           "EXEC sp_defaultlanguage [x], [us_english]", "go"}));
}

// CheckPasswords judges the two fields before any text is written. Clearing the lockout depends on
// a password being written, because UNLOCK stands behind the literal, so with unlock set an empty
// or untouched field is refused with an answer of its own.
TEST(LoginText, ClearingTheLockoutNeedsANewPasswordTypedTwice)
{
    struct Case {
        QString p1, p2;
        bool changed;
        PasswordCheck expected;
    };
    // The first two rows give the same answer for different reasons: the fields are equal and
    // empty in one, equal but unchanged in the other. A comparison of the two fields alone would
    // let both pass. The third row shows that fields that differ are reported as a mismatch, even
    // with unlock set.
    const Case cases[] = {
        {"", "", true, PasswordCheck::UnlockNeedsNew},        // emptied by the tick: never an empty password
        {"          ", "          ", false, PasswordCheck::UnlockNeedsNew}, // the placeholder
        {"a", "", true, PasswordCheck::Mismatch},
        {"a", "a", true, PasswordCheck::Ok},
    };
    for (const Case& c : cases) {
        LoginState s = Existing();
        s.unlock = true;
        s.password1 = c.p1;
        s.password2 = c.p2;
        s.passwordChanged = c.changed;
        EXPECT_EQ(CheckPasswords(s), c.expected) << c.p1.toStdString() << "/" << c.p2.toStdString();
    }
    // A blank password for a new login has its own answer, apart from UnlockNeedsNew, so the
    // caller can ask instead of refusing.
    LoginState s = NewSqlLogin();
    s.password1 = s.password2 = "";
    EXPECT_EQ(CheckPasswords(s), PasswordCheck::Blank); // a new login may be asked about a blank one
    // The same two blank fields are in order for a Windows login, which has no password to check.
    s.sqlAuth = false;
    EXPECT_EQ(CheckPasswords(s), PasswordCheck::Ok);
}

// Follows the mapping rows into the text. A row that needs a statement brings its own use line and
// go, since a database user is made in the current database. The rows are written in list order,
// after the login itself.
TEST(LoginText, UserMappingPerDatabase)
{
    LoginState s = NewSqlLogin();
    // The hr row is neither mapped nor loaded, so it leaves no trace, not even a use line. The
    // third row puts a bracket into the database name, which has to be doubled in use [a]]b].
    s.users = {M("sales", true, "x", "dbo"), M("hr", false, "", ""), M("a]b", true, "u", "s")};
    const QStringList create = CreateText(s);
    EXPECT_EQ(create, QStringList({"CREATE LOGIN [x] WITH", "    PASSWORD = N'p''w'", "    ,DEFAULT_DATABASE = [master]",
                                   "    ,DEFAULT_LANGUAGE = [us_english]", "    ,CHECK_POLICY     = ON",
                                   "    ,CHECK_EXPIRATION = OFF", "go", "use [sales]", "go", "CREATE USER [x] FOR LOGIN [x] WITH DEFAULT_SCHEMA = [dbo]", "go",
                                   "use [a]]b]", "go", "CREATE USER [u] FOR LOGIN [x] WITH DEFAULT_SCHEMA = [s]", "go"}));

    LoginState e = Existing();
    e.users = {
        M("sales", true, "x", "dbo", false, "", ""),    // ticked
        M("hr", false, "", "", true, "old", "dbo"),     // unticked
        M("tempdb", true, "y", "s2", true, "x", "dbo"), // renamed
        M("master", true, "x", "dbo", true, "x", "dbo"), // unchanged
    };
    // Traced by row: sales is mapped but was not loaded, so its user is created. hr was loaded and
    // is no longer mapped, so DROP USER takes the loaded name old, the current one being empty.
    // tempdb has both, with x and dbo turned into y and s2, so ALTER USER addresses x and renames
    // it. master is equal in both halves and gets no use line.
    EXPECT_EQ(AlterText(e),
              QStringList({"ALTER LOGIN [x] WITH", "    DEFAULT_DATABASE = [master]", "    ,DEFAULT_LANGUAGE = [us_english]",
                           "    ,CHECK_POLICY     = ON", "    ,CHECK_EXPIRATION = OFF", "go", "use [sales]", "go", "CREATE USER [x] FOR LOGIN [x] WITH DEFAULT_SCHEMA = [dbo]", "go",
                           "use [hr]", "go", "DROP USER [old]", "go", "use [tempdb]", "go",
                           "ALTER USER [x] WITH NAME = [y], DEFAULT_SCHEMA = [s2]"}));
    // Version 8 has no ALTER USER, so the rename in tempdb becomes two steps: access is revoked
    // from the loaded user x, then granted again under y. The order matters, as the login would
    // otherwise still have its old user. sp_grantdbaccess takes the login first and the user
    // second, and no schema.
    e.dbVer = 8;
    EXPECT_EQ(AlterText(e),
              QStringList({"EXEC sp_defaultdb [x], [master]", "go", "EXEC sp_defaultlanguage [x], [us_english]", "go", "use [sales]", "go", "EXEC sp_grantdbaccess [x], [x]", "go", "use [hr]", "go",
                           "EXEC sp_revokedbaccess [old]", "go", "use [tempdb]", "go", "EXEC sp_revokedbaccess [x]", "go",
                           "EXEC sp_grantdbaccess [x], [y]", "go"}));
}

// In script mode the use lines depend on the database option instead of being written whenever a
// row needs one. The test looks for the line of the mapped database sales, while what varies
// between the cases is the login's default database, the option and azure.
TEST(LoginText, ScriptSwitchFollowsTheDatabaseOption)
{
    LoginState s = Existing();
    s.scriptMode = true;
    s.connectionDatabase = "master";
    s.users = {M("sales", true, "x", "dbo")};
    struct Case {
        int option;
        QString defaultDb;
        bool azure;
        bool switched;
    };
    // qmAlways switches whatever the default database is, except with azure set, as Azure SQL
    // Database does not let USE change the database. qmDiffLogin switches when the default
    // database differs from master, compared character by character: " master" and "Master" both
    // count as different. qmDiffOwner and qmNever write no switch here, even with sales as the
    // default.
    const Case cases[] = {{qmAlways, "master", false, true},     {qmAlways, "master", true, false},
                          {qmDiffLogin, "master", false, false}, {qmDiffLogin, "sales", false, true},
                          {qmDiffOwner, "sales", false, false},  {qmNever, "sales", false, false},
                          // Other databases than master: a blank at the start, a letter case.
                          {qmDiffLogin, " master", false, true}, {qmDiffLogin, "Master", false, true}};
    // One state serves all the cases, so the loop sets the three varying fields every time; a
    // value left over from the case before would change the answer.
    for (const Case& c : cases) {
        s.databaseOption = c.option;
        s.defaultDatabase = c.defaultDb;
        s.azure = c.azure;
        EXPECT_EQ(CreateText(s).contains("use [sales]"), c.switched) << c.option;
    }
}

// The name travels as the parameter :Name and is not pasted into the SQL, so quotes or brackets in
// it need no escaping. The leading use [master] is part of the query text itself, with a CR LF
// after it.
TEST(LoginText, QueriesSwitchToMasterAndTakeTheNameAsParameter)
{
    EXPECT_TRUE(LoginQuery(15, false).startsWith("use [master]\r\nselect case when o.type = 'G' then '0' "));
    EXPECT_TRUE(LoginQuery(15, false).endsWith("and o.name = :Name;"));
    // The version chooses the source table: syslogins for 8. The second argument moves the query
    // to sys.sql_logins, here on version 12.
    EXPECT_TRUE(LoginQuery(8, false).contains("from syslogins o, syslanguages l"));
    EXPECT_TRUE(LoginQuery(12, true).contains("from sys.sql_logins a, syslanguages b"));
    EXPECT_TRUE(LoginOptionQuery(false).contains("LOGINPROPERTY(:NAME, 'IsLocked')"));
    // A bit column may arrive as a digit or as a word, depending on how its value was turned into
    // text, so both spellings have to read as set.
    EXPECT_TRUE(FlagIsSet("true"));
    EXPECT_TRUE(FlagIsSet("1"));
    EXPECT_FALSE(FlagIsSet("0"));
}

// MaskPasswords has to know each form in which a password can stand in a statement: the PASSWORD
// option, the procedure arguments and a hash. The rest of the line must come through unchanged, or
// the log would show a statement that was not run.
TEST(LoginText, LogLinesNeverShowAPassword)
{
    // The mask has eight asterisks whatever it covers, so 'x' and 'se''cret' look alike and the
    // length is not given away. A doubled quote does not end the literal, otherwise cret' would
    // stay readable. A mask for a literal is written with N even where the source had none, and a
    // hash keeps its 0x.
    const struct {
        QString line, expected;
    } cases[] = {
        {"    PASSWORD = N'se''cret' UNLOCK", "    PASSWORD = N'********' UNLOCK"},
        {"    password='x'", "    password=N'********'"},
        {"EXEC sp_addlogin N'x', N'pw', N'master', N'us_english'", "EXEC sp_addlogin N'x', N'********', N'master', N'us_english'"},
        {"EXEC sp_password NULL, N'n', [x]", "EXEC sp_password NULL, N'********', [x]"},
        {"EXEC sp_password N'old', N'new', [x]", "EXEC sp_password N'********', N'********', [x]"},
        {"CREATE USER [x] FOR LOGIN [x]", "CREATE USER [x] FOR LOGIN [x]"},
        {"CREATE LOGIN [x] WITH PASSWORD = 0x0200AB12cd34 HASHED, SID = 0x01", "CREATE LOGIN [x] WITH PASSWORD = 0x******** HASHED, SID = 0x01"},
        {"    PASSWORD=0x0100FF HASHED MUST_CHANGE", "    PASSWORD=0x******** HASHED MUST_CHANGE"},
    };
    // In the procedure calls the position tells what is secret: the second argument of
    // sp_addlogin, and the first two of sp_password, where a NULL is left as it stands. The login
    // name, database and language stay readable.
    for (const auto& c : cases)
        EXPECT_EQ(MaskPasswords(c.line), c.expected) << c.line.toStdString();
}

// Which re-creates must run outside a transaction: the login procedures of the servers before
// 2005 (refused inside a user transaction), not CREATE, ALTER or DROP LOGIN, which take part in one.
TEST(LoginText, OnlyTheLoginProceduresKeepARecreateOutsideATransaction)
{
    struct Case {
        QStringList lines;
        bool outside;
    };
    // One procedure call is enough to take the whole script out of the transaction, even beside
    // DROP and CREATE LOGIN, as the row with sp_addsrvrolemember shows. Names match in any letter
    // case but as whole words: sp_addlogins is no sp_addlogin.
    const Case cases[] = {
        {{"drop login [x]", "go", "create login [x] with password = N'pw'", "go"}, false},
        {{"DROP LOGIN [x]", "go", "CREATE LOGIN [x] FROM WINDOWS", "go"}, false},
        {{"ALTER LOGIN [x] WITH DEFAULT_DATABASE = [master]"}, false},
        {{"EXEC sp_droplogin N'x'", "go", "EXEC sp_addlogin N'x', N'pw'"}, true},
        {{"exec SP_REVOKELOGIN N'dom\\x'", "exec sp_grantlogin N'dom\\x'"}, true},
        {{"EXEC sp_password NULL, N'pw', N'x'"}, true},
        {{"EXEC sp_defaultdb N'x', N'master'"}, true},
        {{"select 1 as sp_addlogins"}, false},
        // The server role procedures of SQL Server 2005 to 2008 R2 are refused in a transaction too.
        {{"DROP LOGIN [x]", "go", "CREATE LOGIN [x] WITH PASSWORD = N'pw'", "go", "EXEC sp_addsrvrolemember [x], [sysadmin]"}, true},
        {{"EXEC sp_dropsrvrolemember N'x', N'dbcreator'"}, true},
        {{"ALTER SERVER ROLE [sysadmin] ADD MEMBER [x]"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallsLoginProcedure(c.lines), c.outside) << c.lines.join(" / ").toStdString();
}

// The catalog rows as the window reads them: "2" alone is an SQL Server login, the flags read
// "1" or "True" (a bit's text) as set, and the lockout only "1".
TEST(LoginText, CatalogRowsDecoded)
{
    // The row's columns come in the order kind, default database, language, denied; LoginRow has
    // the same order with the two flags decoded.
    struct LoginCase {
        QStringList row;
        LoginRow expected;
    };
    // The kind is trimmed before it is compared, so " 2 " still gives an SQL Server login, while
    // "1" and "0" do not. An empty database or language is passed on as empty, not replaced by a
    // default.
    const LoginCase logins[] = {
        {{"2", "sales", "us_english", "0"}, {true, "sales", "us_english", false}},
        {{" 2 ", "master", "日本語", "True"}, {true, "master", "日本語", true}},
        {{"1", "master", "us_english", "1"}, {false, "master", "us_english", true}},
        {{"0", "", "", "False"}, {false, "", "", false}},
    };
    for (const LoginCase& c : logins)
        EXPECT_EQ(LoginFromCatalog(c.row), c.expected) << c.row.join('|').toStdString();

    struct OptionCase {
        QStringList row;
        LoginOptions expected;
    };
    // The third column follows a stricter rule than the first two. In the last row "true" sets the
    // second option, but "True" in the third leaves it false; reading all three with FlagIsSet
    // would break this row.
    const OptionCase options[] = {
        {{"True", "False", "0"}, {true, false, false}},
        {{"0", "1", "1"}, {false, true, true}},
        {{"1", "true", "True"}, {true, true, false}},
    };
    for (const OptionCase& c : options)
        EXPECT_EQ(LoginOptionsFromCatalog(c.row), c.expected) << c.row.join('|').toStdString();
}

// A login dropped and created again from its script keeps its database users: the SQL Server
// login gets its old SID, a CREATE USER of a user the login has becomes ALTER USER … WITH LOGIN
// (and DEFAULT_SCHEMA only when it changed); anything else is left as written.
TEST(LoginText, ARecreateKeepsTheLoginsUsersMapped)
{
    // Two databases where the login has a user, with the current and loaded halves equal, and
    // master where it has none. The differing schemas, Reports and dbo, let the cases show when a
    // DEFAULT_SCHEMA is written.
    const QList<MappingRow> users = {M("SalesDemo", true, "Tanaka", "Reports", true, "Tanaka", "Reports"),
                                     M("Archive", true, "tanaka_a", "dbo", true, "tanaka_a", "dbo"),
                                     M("master", false, "", "", false)};
    // The statements after the second use line are written in lower case, without brackets and
    // with a semicolon, so the rewriting has to parse the names and cannot compare text. Both
    // spellings must lead to the same form of ALTER USER.
    const QStringList script = {"DROP LOGIN [Tanaka]",
                                "go",
                                "CREATE LOGIN [Tanaka] WITH",
                                "    PASSWORD = N'New#2026'",
                                "    ,DEFAULT_DATABASE = [SalesDemo]",
                                "    ,CHECK_EXPIRATION = OFF",
                                "go",
                                "use [SalesDemo]",
                                "go",
                                "CREATE USER [Tanaka] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [Reports]",
                                "go",
                                "use [Archive]",
                                "go",
                                "create user tanaka_a for login Tanaka with default_schema = Sales;",
                                "go",
                                "use [master]",
                                "go",
                                "CREATE USER [Tanaka] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [dbo]",
                                "go"};
    struct Case {
        const char* what;
        QStringList lines;
        bool sqlAuth;
        int dbVer;
        // The old SID as a hex literal. Empty means that none was read, and then the CREATE LOGIN
        // is left without a SID option.
        QString sid;
        QStringList expected;
    };
    // In the first case SalesDemo states Reports, the schema loaded, so ALTER USER WITH LOGIN is
    // enough; Archive states Sales where dbo was loaded, so a second ALTER USER sets the schema.
    // The SID becomes a line of its own behind the last option, and a closing semicolon moves
    // behind it. A Windows login keeps its SID, so its CREATE USER is removed outright, leaving
    // two go lines in a row.
    const Case cases[] = {
        {"an SQL Server login", script, true, 15, "0x6A1E4C0B",
         {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N'New#2026'", "    ,DEFAULT_DATABASE = [SalesDemo]",
          "    ,CHECK_EXPIRATION = OFF", "    ,SID = 0x6A1E4C0B", "go", "use [SalesDemo]", "go",
          "ALTER USER [Tanaka] WITH LOGIN = [Tanaka]", "go", "use [Archive]", "go", "ALTER USER [tanaka_a] WITH LOGIN = [Tanaka]",
          "ALTER USER [tanaka_a] WITH DEFAULT_SCHEMA = [Sales]", "go", "use [master]", "go",
          // master had no user of the login: its CREATE USER stays.
          "CREATE USER [Tanaka] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [dbo]", "go"}},
        {"a one-line CREATE LOGIN ended by a semicolon",
         {"drop login [Tanaka]", "go", "create login Tanaka with password = N'p', check_policy = off;  ", "go"}, true, 15, "0x01",
         {"drop login [Tanaka]", "go", "create login Tanaka with password = N'p', check_policy = off", "    ,SID = 0x01;  ", "go"}},
        {"a SID the script gives is kept", {"drop login [Tanaka]", "go", "create login [Tanaka] with password = N'p', sid = 0x02"}, true,
         15, "0x01", {"drop login [Tanaka]", "go", "create login [Tanaka] with password = N'p', sid = 0x02"}},
        {"another login's CREATE keeps its own", {"create login [Other] with password = N'p'"}, true, 15, "0x01",
         {"create login [Other] with password = N'p'"}},
        {"no SID read", {"create login [Tanaka] with password = N'p'"}, true, 15, "", {"create login [Tanaka] with password = N'p'"}},
        {"a Windows login keeps its Windows SID",
         {"CREATE LOGIN [Tanaka] FROM WINDOWS WITH", "    DEFAULT_DATABASE = [SalesDemo]", "go", "use [SalesDemo]", "go",
          "CREATE USER [Tanaka] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [Reports]", "go"},
         false, 15, "", {"CREATE LOGIN [Tanaka] FROM WINDOWS WITH", "    DEFAULT_DATABASE = [SalesDemo]", "go", "use [SalesDemo]", "go", "go"}},
        {"before 2005 a Windows login's grant of database access goes",
         {"EXEC sp_revokelogin [Tanaka]", "go", "EXEC sp_grantlogin [Tanaka]", "go", "use [SalesDemo]", "go",
          "EXEC sp_grantdbaccess [Tanaka], [Tanaka]", "go", "use [master]", "go", "EXEC sp_grantdbaccess [Tanaka], [Tanaka]", "go"},
         false, 8, "",
         {"EXEC sp_revokelogin [Tanaka]", "go", "EXEC sp_grantlogin [Tanaka]", "go", "use [SalesDemo]", "go", "go", "use [master]", "go",
          "EXEC sp_grantdbaccess [Tanaka], [Tanaka]", "go"}},
    };
    for (const Case& c : cases) {
        RecreateKeep keep;
        keep.name = "Tanaka";
        keep.sqlAuth = c.sqlAuth;
        keep.dbVer = c.dbVer;
        keep.sid = c.sid;
        keep.startDatabase = "master";
        keep.users = users;
        // KeepUsersMapped does not decide by itself when two names are the same; it asks the
        // NameRule it is given. Answered supplies that rule, here one that ignores letter case, so
        // the test needs no server.
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return KeepUsersMapped(c.lines, keep, n); }), c.expected) << c.what;
    }
    // The list holds the databases in which the login has a user, in row order; master is in users
    // but not mapped, and so is left out.
    EXPECT_EQ(MappedDatabases(users), (QStringList{"SalesDemo", "Archive"}));
}

// A script that creates the login under another name: its SID and what its users were mapped to go
// onto the new name, whether a CREATE USER names the login's former name or its new one.
TEST(LoginText, ARenamedLoginKeepsItsSidAndItsUsersFollowIt)
{
    // The rows keep the users' own names, which do not change with the login: Tanaka and tanaka_a
    // stay, and only the login they belong to gets the new name.
    const QList<MappingRow> users = {M("SalesDemo", true, "Tanaka", "Reports", true, "Tanaka", "Reports"),
                                     M("Archive", true, "tanaka_a", "dbo", true, "tanaka_a", "dbo")};
    RecreateKeep keep;
    // The new name holds a bracket and a quote on purpose. Within brackets just the bracket is
    // doubled, giving [Tanaka]]'s]; the quote stays single, as it would be doubled only in a
    // string literal.
    keep.name = "Tanaka]'s";
    // The former name makes FOR LOGIN [Tanaka] count as this login although the script drops it.
    // The resulting ALTER USER must name the new login, because the old one no longer exists at
    // that point.
    keep.formerName = "Tanaka";
    keep.sid = "0x6A1E";
    keep.startDatabase = "master";
    keep.users = users;
    const QStringList script = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka]]'s] WITH PASSWORD = N'p'", "go",
                                "use [SalesDemo]", "go", "CREATE USER [Tanaka] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [Reports]", "go",
                                "use [Archive]", "go", "CREATE USER [tanaka_a] FOR LOGIN [Tanaka]]'s]", "go",
                                "CREATE USER [other] FOR LOGIN [Other]", "go"};
    EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return KeepUsersMapped(script, keep, n); }),
              (QStringList{"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka]]'s] WITH PASSWORD = N'p'", "    ,SID = 0x6A1E", "go",
                           "use [SalesDemo]", "go", "ALTER USER [Tanaka] WITH LOGIN = [Tanaka]]'s]", "go", "use [Archive]", "go",
                           "ALTER USER [tanaka_a] WITH LOGIN = [Tanaka]]'s]", "go", "CREATE USER [other] FOR LOGIN [Other]", "go"}));
    // Without the former name a CREATE USER naming it is another login's and stays.
    keep.formerName.clear();
    // The same script without formerName: the statement for [Tanaka] now names a login unknown to
    // the re-create and has to stay word for word, although SalesDemo is in the list of users.
    EXPECT_TRUE(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return KeepUsersMapped(script, keep, n); }).contains("CREATE USER [Tanaka] FOR LOGIN [Tanaka] WITH DEFAULT_SCHEMA = [Reports]"));
}

// A login dropped and created again from its script gets back its server roles and permissions
// right after the batch that creates it, per version, unless the script says otherwise itself.
TEST(LoginText, ARecreateWritesBackTheLoginsServerRolesAndPermissions)
{
    const QStringList script = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N'New#2026'", "go",
                                "use [SalesDemo]", "go", "ALTER USER [Tanaka] WITH LOGIN = [Tanaka]", "go"};
    // A permission is given as state, name, class and securable. W stands for a grant with the
    // grant option, and the class picks the form of the ON clause: 100 has none, 101 gives LOGIN::
    // and 105 gives ENDPOINT::, as the expected statements below show.
    const QList<ServerPermission> held = {{"G", "CONNECT SQL", 100, ""},
                                          {"G", "VIEW SERVER STATE", 100, ""},
                                          {"W", "IMPERSONATE", 101, "sa"},
                                          {"D", "ALTER ANY LOGIN", 100, ""},
                                          {"G", "CONNECT", 105, "TSQL Default TCP"}};
    // Five permissions are held but four statements come back: a granted CONNECT SQL is left out
    // because CREATE LOGIN gives it by itself. A denied one has to be written, as one of the cases
    // checks.
    const QStringList grants = {"GRANT VIEW SERVER STATE TO [Tanaka]", "GRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka] WITH GRANT OPTION",
                                "DENY ALTER ANY LOGIN TO [Tanaka]", "GRANT CONNECT ON ENDPOINT::[TSQL Default TCP] TO [Tanaka]"};
    // head and tail are the script cut in two behind the go of the CREATE LOGIN batch. What is
    // written back belongs exactly between them, so that the login exists and the script's own
    // later statements still have the last word.
    const QStringList head = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N'New#2026'", "go"};
    const QStringList tail = {"use [SalesDemo]", "go", "ALTER USER [Tanaka] WITH LOGIN = [Tanaka]", "go"};
    struct Case {
        const char* what;
        QStringList lines;
        int dbVer;
        // The database the script starts in. If it is known and is not master, a switch back to it
        // follows the added batch, so that the next statements run where they would have run
        // without it.
        QString start;
        QStringList roles;
        QList<ServerPermission> permissions;
        QStringList expected;
    };
    // Permissions bring a use [master], even when the script starts there, since server
    // permissions can be granted only in master; roles alone are added without a switch. In the
    // case where the script speaks for itself, sysadmin and SalesAuditors, the two revoked
    // permissions and IMPERSONATE on sa are all named, so just dbcreator and the endpoint's
    // CONNECT come back.
    const Case cases[] = {
        {"2012 on: ALTER SERVER ROLE and the permissions under master, then back",
         script, 15, "SalesDemo", {"sysadmin", "SalesAuditors"}, held,
         head + QStringList{"use [master]", "go", "ALTER SERVER ROLE [sysadmin] ADD MEMBER [Tanaka]",
                            "ALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]"} +
             grants + QStringList{"go", "use [SalesDemo]", "go"} + tail},
        {"2005 to 2008 R2: sp_addsrvrolemember", script, 10, "SalesDemo", {"dbcreator"}, {},
         head + QStringList{"EXEC sp_addsrvrolemember [Tanaka], [dbcreator]", "go"} + tail},
        {"started in master: no switch back", script, 11, "master", {}, held,
         head + QStringList{"use [master]", "go"} + grants + QStringList{"go"} + tail},
        {"the database not known: no switch back", script, 15, "", {}, {held.at(1)},
         head + QStringList{"use [master]", "go", "GRANT VIEW SERVER STATE TO [Tanaka]", "go"} + tail},
        {"CONNECT SQL alone, no role: nothing to write", script, 15, "SalesDemo", {}, {held.first()}, script},
        {"a DENY CONNECT SQL is kept", script, 15, "master", {}, {{"D", "CONNECT SQL", 100, ""}},
         head + QStringList{"use [master]", "go", "DENY CONNECT SQL TO [Tanaka]", "go"} + tail},
        {"before 2005: after sp_addlogin's batch",
         {"EXEC sp_droplogin [Tanaka]", "go", "EXEC sp_addlogin N'Tanaka', N'pw', N'master', N'us_english'", "go"}, 8, "master",
         {"sysadmin", "bulkadmin"}, {},
         {"EXEC sp_droplogin [Tanaka]", "go", "EXEC sp_addlogin N'Tanaka', N'pw', N'master', N'us_english'", "go",
          "EXEC sp_addsrvrolemember [Tanaka], [sysadmin]", "EXEC sp_addsrvrolemember [Tanaka], [bulkadmin]", "go"}},
        {"a create without its go at the end", {"drop login [Tanaka]", "go", "create login [Tanaka] with password = N'p'"}, 15, "master",
         {"sysadmin"}, {},
         {"drop login [Tanaka]", "go", "create login [Tanaka] with password = N'p'", "go", "ALTER SERVER ROLE [sysadmin] ADD MEMBER [Tanaka]",
          "go"}},
        {"the script states roles and permissions itself",
         script + QStringList{"alter server role sysadmin drop member Tanaka", "EXEC sp_addsrvrolemember N'Tanaka', N'SalesAuditors'",
                              "REVOKE VIEW SERVER STATE, ALTER ANY LOGIN FROM [Tanaka]",
                              "grant impersonate on login::sa to Tanaka"},
         15, "master", {"sysadmin", "SalesAuditors", "dbcreator"}, held,
         head + QStringList{"use [master]", "go", "ALTER SERVER ROLE [dbcreator] ADD MEMBER [Tanaka]",
                            "GRANT CONNECT ON ENDPOINT::[TSQL Default TCP] TO [Tanaka]", "go"} +
             tail + QStringList{"alter server role sysadmin drop member Tanaka", "EXEC sp_addsrvrolemember N'Tanaka', N'SalesAuditors'",
                                "REVOKE VIEW SERVER STATE, ALTER ANY LOGIN FROM [Tanaka]", "grant impersonate on login::sa to Tanaka"}},
        {"another login's statements are no word on this one",
         script + QStringList{"ALTER SERVER ROLE [sysadmin] ADD MEMBER [Other]", "GRANT VIEW SERVER STATE TO [Other]"}, 15, "master",
         {"sysadmin"}, {held.at(1)},
         head + QStringList{"use [master]", "go", "ALTER SERVER ROLE [sysadmin] ADD MEMBER [Tanaka]", "GRANT VIEW SERVER STATE TO [Tanaka]",
                            "go"} + tail +
             QStringList{"ALTER SERVER ROLE [sysadmin] ADD MEMBER [Other]", "GRANT VIEW SERVER STATE TO [Other]"}},
        {"what the script states covers the name it spells only: namesakes come back",
         script + QStringList{"ALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]", "GRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka]",
                              "GRANT CONNECT ON ENDPOINT::[TSQL Default TCP] TO [TANAKA]"},
         15, "master", {" SalesAuditors", "SalesAuditors", "salesauditors"},
         {{"G", "IMPERSONATE", 101, " sa"}, {"G", "IMPERSONATE", 101, "SA"}, {"G", "IMPERSONATE", 101, "sa"},
          {"G", "CONNECT", 105, "TSQL Default TCP"}},
         head + QStringList{"use [master]", "go", "ALTER SERVER ROLE [ SalesAuditors] ADD MEMBER [Tanaka]",
                            "ALTER SERVER ROLE [salesauditors] ADD MEMBER [Tanaka]", "GRANT IMPERSONATE ON LOGIN::[ sa] TO [Tanaka]",
                            "GRANT IMPERSONATE ON LOGIN::[SA] TO [Tanaka]", "GRANT CONNECT ON ENDPOINT::[TSQL Default TCP] TO [Tanaka]",
                            "go"} +
             tail +
             QStringList{"ALTER SERVER ROLE [SalesAuditors] ADD MEMBER [Tanaka]", "GRANT IMPERSONATE ON LOGIN::[sa] TO [Tanaka]",
                         "GRANT CONNECT ON ENDPOINT::[TSQL Default TCP] TO [TANAKA]"}},
        {"a script that only drops: nothing comes back", {"DROP LOGIN [Tanaka]", "go"}, 15, "master", {"sysadmin"}, held,
         {"DROP LOGIN [Tanaka]", "go"}},
        {"another login's create gets nothing", {"create login [Other] with password = N'p'", "go"}, 15, "master", {"sysadmin"}, {},
         {"create login [Other] with password = N'p'", "go"}},
    };
    // sid and users stay empty here: KeepServerLevel handles what belongs to the server, while
    // KeepUsersMapped has the SID and the database users. The two work on the same script and the
    // same kind of RecreateKeep.
    for (const Case& c : cases) {
        RecreateKeep keep;
        keep.name = "Tanaka";
        keep.dbVer = c.dbVer;
        keep.startDatabase = c.start;
        keep.serverRoles = c.roles;
        keep.permissions = c.permissions;
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return KeepServerLevel(c.lines, keep, n); }), c.expected) << c.what;
    }
}

// The drop takes the login's credential mapping: it comes back right after the create, unless a
// statement of the script on the login writes a CREDENTIAL itself (a word in a string or comment,
// or another login's statement, is no such statement).
TEST(LoginText, ARecreateMapsTheLoginToItsCredentialAgain)
{
    const QStringList head = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N'New#2026'", "go"};
    // ALTER LOGIN can run in any database, so this batch comes without the use [master] that the
    // permissions bring.
    const QStringList back = {"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [TanakaCredential]", "go"};
    struct Case {
        const char* what;
        QStringList lines;
        QStringList expected;
    };
    // The option names Other, not the credential held, and still keeps TanakaCredential from
    // coming back. A login has one mapped credential, so any CREDENTIAL = on it settles the
    // mapping; writing the old one back would overwrite the script's choice.
    const QStringList credentialOption = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH PASSWORD = N'p', CREDENTIAL = [Other]", "go"};
    const QStringList noCredential = head + QStringList{"ALTER LOGIN Tanaka WITH NO CREDENTIAL", "go"};
    // DROP CREDENTIAL counts against the mapping when it names the mapped credential, as here. The
    // two lists after this one add or drop another credential, which says nothing about the
    // mapping, so there it comes back ahead of the script's statement.
    const QStringList dropCredential = head + QStringList{"alter login [Tanaka] drop credential [TanakaCredential]", "go"};
    const QStringList addAnother = head + QStringList{"ALTER LOGIN [Tanaka] ADD CREDENTIAL [Vault]", "go"};
    const QStringList dropAnother = head + QStringList{"ALTER LOGIN [Tanaka] DROP CREDENTIAL [EkmKey]", "go"};
    // Here the word appears inside the password literal and again behind a comment sign. A plain
    // text search would find CREDENTIAL = twice and leave the login without its mapping.
    const QStringList inWords = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH PASSWORD = N'credential = x' -- CREDENTIAL = [y]",
                                 "go"};
    const QStringList another = head + QStringList{"ALTER LOGIN [Other] WITH CREDENTIAL = [OtherCredential]", "go"};
    const Case cases[] = {
        {"not written by the script: mapped again after the create", head, head + back},
        {"CREDENTIAL = in the create", credentialOption, credentialOption},
        {"NO CREDENTIAL in an ALTER LOGIN", noCredential, noCredential},
        {"DROP CREDENTIAL of the mapped one", dropCredential, dropCredential},
        {"ADD CREDENTIAL of another: mapped again", addAnother, head + back + addAnother.mid(head.size())},
        {"DROP CREDENTIAL of another: mapped again", dropAnother, head + back + dropAnother.mid(head.size())},
        {"the word in a string and a comment", inWords, inWords + back},
        {"another login's credential", another, head + back + another.mid(head.size())},
    };
    for (const Case& c : cases) {
        RecreateKeep keep;
        keep.name = "Tanaka";
        keep.dbVer = 15;
        keep.startDatabase = "master";
        keep.credential = "TanakaCredential";
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return KeepServerLevel(c.lines, keep, n); }), c.expected) << c.what;
    }
    EXPECT_EQ(CredentialIdQuery(), "select credential_id from sys.server_principals where name = :Name");
    // The mapped credential is left out of this list, as it comes back with WITH CREDENTIAL and
    // would otherwise be added a second time. The test for null is needed for a login mapped to
    // none: a comparison with null is not true in SQL, so without it such a login would show no
    // added credentials.
    EXPECT_EQ(AddedCredentialQuery(),
              "select c.name from sys.server_principal_credentials pc inner join sys.server_principals p on p.principal_id = "
              "pc.principal_id inner join sys.credentials c on c.credential_id = pc.credential_id where p.name = :Name and "
              "(p.credential_id is null or pc.credential_id <> p.credential_id) order by c.name");
    // Looks up by id what CredentialIdQuery reads, because sys.server_principals holds only the
    // number while the statement written back needs the name.
    EXPECT_EQ(CredentialNameQuery(), "select name from sys.credentials where credential_id = :ID");
}

namespace {
// What the re-create of the login Tanaka on SQL Server 2019 keeps of its credentials.
RecreateKeep TanakasCredentials(const QString& mapped, const QStringList& added)
{
    RecreateKeep keep;
    keep.name = "Tanaka";
    keep.dbVer = 15;
    keep.startDatabase = "master";
    // An empty string means that the login is mapped to no credential; then no WITH CREDENTIAL is
    // written and just the added ones come back.
    keep.credential = mapped;
    keep.addedCredentials = added;
    return keep;
}
} // namespace

// The drop also takes the credentials added to the login with ADD CREDENTIAL: each comes back
// after the create unless the script names that one on the login (ADD, DROP, CREDENTIAL =);
// another credential the script writes, or the name in a string, leaves the others to come back.
TEST(LoginText, ARecreateAddsTheLoginsFurtherCredentialsAgain)
{
    const QStringList head = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N'New#2026'", "go"};
    // The two added credentials differ in form: EkmKey can be written bare, as one of the scripts
    // does, while Key Vault needs its brackets for the blank.
    const QString ekm = "ALTER LOGIN [Tanaka] ADD CREDENTIAL [EkmKey]";
    const QString vault = "ALTER LOGIN [Tanaka] ADD CREDENTIAL [Key Vault]";
    struct Case {
        const char* what;
        QStringList lines;
        QString mapped;
        QStringList expected;
    };
    const QStringList dropped = head + QStringList{"alter login Tanaka drop credential EkmKey", "go"};
    const QStringList added = head + QStringList{"ALTER LOGIN [Tanaka] ADD CREDENTIAL [Key Vault]", "go"};
    // One option has two effects here. It settles the mapping, so the login's own Main does not
    // come back, and it names EkmKey, so that one is not added again; Key Vault alone remains.
    const QStringList option = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH PASSWORD = N'p', CREDENTIAL = [EkmKey]", "go"};
    const QStringList inWords = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH PASSWORD = N'credential EkmKey'", "go"};
    // The mapping is written first, then the added credentials in the order of the list, all in
    // one batch with a single go. In the last two rows mid(0, 3) takes the script up to its CREATE
    // LOGIN, and the go is put back by hand before the added batch.
    const Case cases[] = {
        {"none named: both come back", head, "", head + QStringList{ekm, vault, "go"}},
        {"with the mapped credential", head, "Main",
         head + QStringList{"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [Main]", ekm, vault, "go"}},
        {"one dropped by the script", dropped, "", head + QStringList{vault, "go"} + dropped.mid(head.size())},
        {"one added by the script", added, "", head + QStringList{ekm, "go"} + added.mid(head.size())},
        {"one mapped in the create", option, "Main", QStringList{option.mid(0, 3)} + QStringList{"go", vault, "go"}},
        {"the name in a string", inWords, "", QStringList{inWords.mid(0, 3)} + QStringList{"go", ekm, vault, "go"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return KeepServerLevel(c.lines, TanakasCredentials(c.mapped, {"EkmKey", "Key Vault"}), n); }), c.expected) << c.what;
}

// The login's credentials are paired by their exact names, as its roles and permissions are: a
// credential the script names with a blank in front or in other letter case is another one, so
// the mapped and added credentials of the catalog still come back after the create.
TEST(LoginText, ARecreatePairsTheCredentialsByTheirExactNames)
{
    const QStringList head = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N'New#2026'", "go"};
    struct Case {
        const char* what;
        QString mapped;
        QStringList added;
        QString statement; // of the script, after the create
        QStringList back;  // what comes back after the create
    };
    // Blanks at the end do not count, as SQL Server ignores them in comparisons: [C  ] is C. A
    // blank in front or another letter case makes a different credential, even though the NameRule
    // here ignores case. The name a]'.%1 must come out with its bracket doubled and its %1
    // untouched, so it may not pass through QString::arg as part of the pattern.
    const Case cases[] = {
        {"the mapped one named with a blank in front", "c", {}, "ALTER LOGIN [Tanaka] DROP CREDENTIAL [ c]",
         {"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [c]"}},
        {"a blank-led mapped one named without", " c", {}, "ALTER LOGIN [Tanaka] ADD CREDENTIAL [c]",
         {"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [ c]"}},
        {"the mapped one's case-only twin", "C", {}, "ALTER LOGIN [Tanaka] ADD CREDENTIAL [c]",
         {"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [C]"}},
        {"the mapped one itself, its end's blanks aside", "C", {}, "ALTER LOGIN [Tanaka] DROP CREDENTIAL [C  ]", {}},
        {"added ones' twins", "", {"K", " v", "a]'.%1"}, "ALTER LOGIN [Tanaka] DROP CREDENTIAL [k]",
         {"ALTER LOGIN [Tanaka] ADD CREDENTIAL [K]", "ALTER LOGIN [Tanaka] ADD CREDENTIAL [ v]",
          "ALTER LOGIN [Tanaka] ADD CREDENTIAL [a]]'.%1]"}},
        {"an added one itself", "", {"K", "a]'.%1"}, "ALTER LOGIN [Tanaka] DROP CREDENTIAL [a]]'.%1]",
         {"ALTER LOGIN [Tanaka] ADD CREDENTIAL [K]"}},
    };
    for (const Case& c : cases) {
        const QStringList lines = head + QStringList{c.statement, "go"};
        // An empty back means that the script settles the credential itself, and its lines must
        // then come through without even an extra go.
        const QStringList expected = c.back.isEmpty() ? lines : head + c.back + QStringList{"go"} + lines.mid(head.size());
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return KeepServerLevel(lines, TanakasCredentials(c.mapped, c.added), n); }), expected) << c.what;
        // Asks the same question a second way. StatedSettings collects what the script says about
        // the login, and MapsCredentialAnew has to be true exactly where KeepServerLevel wrote no
        // mapping back. If the two disagreed, the check before COMMIT would compare a mapping the
        // script had changed, or skip one that should be there.
        SettingsStated stated = test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return StatedSettings(lines, 15, "Tanaka", n); });
        EXPECT_EQ(MapsCredentialAnew(stated, c.mapped), !c.mapped.isEmpty() && c.back.isEmpty()) << c.what;
    }
}

// The server roles and permissions as the catalog gives them: per role a row from 2005 on, the
// fixed roles' flags of syslogins before; unknown states and classes are not written back.
TEST(LoginText, ServerRolesAndPermissionsDecoded)
{
    // A name as the catalog gives it: the blank in front is the role's (" SalesAuditors" is not
    // SalesAuditors), the blanks at the end count for nothing to the server.
    EXPECT_EQ(ServerRolesFromCatalog({{"sysadmin"}, {" SalesAuditors "}, {"SalesAuditors"}, {""}}, 15),
              (QStringList{"sysadmin", " SalesAuditors", "SalesAuditors"}));
    // Before 2005 there is one row with a flag per fixed role, and the position gives the name.
    // Flags one and seven are set here, which makes sysadmin and dbcreator by the column order
    // that ServerRoleQuery(8) selects.
    EXPECT_EQ(ServerRolesFromCatalog({{"1", "0", "0", "0", "0", "0", "1", "0"}}, 8), (QStringList{"sysadmin", "dbcreator"}));
    // No row at all gives an empty list, so the decoder may not reach for the first row without
    // looking.
    EXPECT_EQ(ServerRolesFromCatalog({}, 8), QStringList());
    // The state is trimmed, since a char column pads it ("G " is G), and the permission name is
    // put in capitals. The rows with state R and with class 108 are dropped, because there is no
    // form to write them back in.
    EXPECT_EQ(ServerPermissionsFromCatalog({{"G ", "VIEW SERVER STATE", "100", ""},
                                            {"W", "impersonate", "101", "sa"},
                                            {"D", "CONNECT", "105", "TSQL Default TCP"},
                                            {"R", "ALTER", "100", ""},
                                            {"G", "ALTER", "108", "AG1"}}),
              (QList<ServerPermission>{{"G", "VIEW SERVER STATE", 100, ""}, {"W", "IMPERSONATE", 101, "sa"},
                                       {"D", "CONNECT", 105, "TSQL Default TCP"}}));
    EXPECT_TRUE(ServerRoleQuery(15).contains(":Name"));
    // The order of the columns is part of the contract: ServerRolesFromCatalog matches the flags
    // to role names by position, so a column moved here would silently give a login other roles.
    EXPECT_TRUE(ServerRoleQuery(8).startsWith("select sysadmin, securityadmin, serveradmin, setupadmin, processadmin, diskadmin, dbcreator, bulkadmin "));
}

// A re-create's script against the login as loaded (disabled, SalesDemo, Japanese, the policy on,
// the expiration off): only what the script states otherwise is the user's change, which the
// check before COMMIT leaves out; what it leaves out or states as loaded is compared, the
// credential wherever the program writes it back (the script writes none).
TEST(LoginText, TheSettingsAScriptStatesOtherwiseThanLoadedAreTheChange)
{
    LoginState loaded = Existing(10);
    loaded.name = "Tanaka";
    loaded.defaultDatabase = "SalesDemo";
    loaded.language = "Japanese";
    loaded.deny = true;
    loaded.policy = true;
    loaded.expiration = false;
    loaded.scriptMode = true;
    // The script is made by the program's own CreateText, so the unchanged script has to give no
    // difference at all; the cases then alter single lines of it.
    const QStringList script = QStringList{"DROP LOGIN [Tanaka]", "go"} + CreateText(loaded);
    // The cases below remove or replace this line by its exact text. If CreateText worded it
    // differently, they would change nothing and test the wrong thing, so the test stops here
    // instead.
    ASSERT_TRUE(script.contains("ALTER LOGIN [Tanaka] DISABLE"));
    const auto without = [&script](const QString& line) {
        QStringList out = script;
        out.removeAll(line);
        return out;
    };
    // Replaces within each line, not by whole lines, so a case can name just the part that
    // matters, such as [SalesDemo] or CHECK_POLICY     = ON with its padding.
    const auto replaced = [&script](const QString& from, const QString& to) {
        QStringList out;
        for (const QString& l : script)
            out << QString(l).replace(from, to);
        return out;
    };
    // The same script is also held against other loaded states: an enabled login turns the
    // unchanged DISABLE into a change, and a Windows login on version 8 brings in the procedures.
    LoginState enabled = loaded;
    enabled.deny = false;
    LoginState old = loaded;
    old.dbVer = 8;
    old.sqlAuth = false;
    struct Case {
        const char* what;
        QStringList lines;
        QStringList changed;
        LoginState state;
    };
    // The last statement on a setting counts: a policy switched off and on again ends as loaded
    // and is no change. DISABLE taken out is one, since a created login is enabled, while a
    // left-out default database is not. On version 8 the last row reads sp_addlogin by position:
    // SalesDemo is as loaded, us_english is not, and the login comes back without its denial,
    // hence denylogin.
    const Case cases[] = {
        {"the script as it stands", script, {}, loaded},
        {"DISABLE taken out", without("ALTER LOGIN [Tanaka] DISABLE"), {"is_disabled"}, loaded},
        {"DISABLE written for an enabled login", script, {"is_disabled"}, enabled},
        {"ENABLE after DISABLE", script + QStringList{"ALTER LOGIN [Tanaka] ENABLE", "go"}, {"is_disabled"}, loaded},
        {"another login disabled", without("ALTER LOGIN [Tanaka] DISABLE") + QStringList{"ALTER LOGIN [Other] DISABLE"},
         {"is_disabled"}, loaded},
        {"the word in a comment", replaced("ALTER LOGIN [Tanaka] DISABLE", "-- ALTER LOGIN [Tanaka] DISABLE"), {"is_disabled"},
         loaded},
        {"another default database", replaced("[SalesDemo]", "[master]"), {"default_database_name"}, loaded},
        {"the default database in other letter case", replaced("[SalesDemo]", "[salesdemo]"), {}, loaded},
        {"a blank in front of the default database", replaced("[SalesDemo]", "[ SalesDemo]"), {"default_database_name"}, loaded},
        {"no default database written", without("    ,DEFAULT_DATABASE = [SalesDemo]"), {}, loaded},
        {"another language", replaced("[Japanese]", "[us_english]"), {"default_language_name"}, loaded},
        {"the language left out", without("    ,DEFAULT_LANGUAGE = [Japanese]"), {}, loaded},
        {"the policy off", replaced("CHECK_POLICY     = ON", "CHECK_POLICY     = OFF"), {"is_policy_checked"}, loaded},
        {"the expiration on", replaced("CHECK_EXPIRATION = OFF", "CHECK_EXPIRATION = ON"), {"is_expiration_checked"}, loaded},
        {"the policy switched off and on again",
         replaced("CHECK_POLICY     = ON", "CHECK_POLICY     = OFF") + QStringList{"ALTER LOGIN [Tanaka] WITH CHECK_POLICY = ON"},
         {}, loaded},
        {"a credential written: CredentialRowsChanged's", script + QStringList{"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [Batch]"}, {},
         loaded},
        {"a credential in a string", replaced("PASSWORD = N''", "PASSWORD = N'CREDENTIAL = [x]'"), {}, loaded},
        {"before 2005: a denied login granted", {"EXEC sp_revokelogin [Tanaka]", "go", "EXEC sp_grantlogin [Tanaka]"}, {"denylogin"},
         old},
        {"before 2005: denied again", {"EXEC sp_revokelogin [Tanaka]", "go", "EXEC sp_denylogin [Tanaka]"}, {}, old},
        {"before 2005: the defaults by procedure",
         {"EXEC sp_denylogin [Tanaka]", "EXEC sp_defaultdb [Tanaka], [master]", "EXEC sp_defaultlanguage [Tanaka], [Japanese]"},
         {"default_database_name"}, old},
        {"before 2005: a blank in front of the database by procedure",
         {"EXEC sp_denylogin [Tanaka]", "EXEC sp_defaultdb [Tanaka], [ SalesDemo]"}, {"default_database_name"}, old},
        {"before 2005: sp_addlogin's database and language",
         {"EXEC sp_addlogin N'Tanaka', N'', N'SalesDemo', N'us_english'"}, {"default_language_name", "denylogin"}, old},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return SettingsChanged(c.lines, c.state, n); }), c.changed) << c.what << "\n" << c.lines.join("\n").toStdString();
}

// From SQL Server 2012 on the check before COMMIT reads the login's credentials as rows
// ("credential [c]"), the mapped one among them. A script that writes a CREDENTIAL on the login
// changes the mapped credential's row and those of the credentials it names; one that writes none
// has the program map the login again, and the row stays compared.
TEST(LoginText, TheCredentialRowsAScriptChangesAreLeftOutOfTheCheck)
{
    LoginState loaded = Existing(15);
    loaded.name = "Tanaka";
    const QStringList head = {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH", "    PASSWORD = N''", "go"};
    const QString mapped = "TanakaCredential";
    // The key has to be spelled exactly as in the snapshot, brackets included, because it is by
    // this text that a row is left out of the comparison. A bracket in the name is doubled in the
    // key too.
    const QString mappedRow = "credential [TanakaCredential]";
    LoginState old = loaded;
    old.dbVer = 8;
    struct Case {
        const char* what;
        QStringList lines;
        QString mapped;
        QStringList left;
        LoginState state;
    };
    // The mapping shows up in two places: as this property of the login and as a credential row. A
    // script that changes it has to release both, or the check would report its own change as a
    // loss.
    const QString mapping = "login: credential_name";
    // The first two cases are used again by index after the loop, so a new case must not go in
    // front of them. In the second, the login's property, the old credential's row and the new
    // one's are left out. Where the script writes the mapped name in other letter case, the rule
    // takes the names as one and no third row is added. After NO CREDENTIAL the next line's ALTER
    // may not be read as a credential name.
    const Case cases[] = {
        {"no CREDENTIAL written: the mapped row compared", head, mapped, {}, loaded},
        {"another credential in an ALTER LOGIN", head + QStringList{"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [BatchCredential]"},
         mapped, {mapping, mappedRow, "credential [BatchCredential]"}, loaded},
        {"another credential in the CREATE, bare",
         {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH PASSWORD = N'', CREDENTIAL = BatchCredential", "go"}, mapped,
         {mapping, mappedRow, "credential [BatchCredential]"}, loaded},
        {"the mapped credential written again in other letter case",
         head + QStringList{"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [tanakacredential]"}, mapped, {mapping, mappedRow}, loaded},
        {"NO CREDENTIAL, a statement right after", head + QStringList{"ALTER LOGIN Tanaka WITH NO CREDENTIAL", "ALTER LOGIN [Tanaka] DISABLE"},
         mapped, {mapping, mappedRow}, loaded},
        // ADD and DROP of another credential leave the mapping to the program, which maps the
        // login again: the mapped credential stays compared.
        {"DROP CREDENTIAL of an added one", head + QStringList{"alter login [Tanaka] drop credential [TanakaEkmKey]"}, mapped,
         {"credential [TanakaEkmKey]"}, loaded},
        {"ADD CREDENTIAL", head + QStringList{"ALTER LOGIN [Tanaka] ADD CREDENTIAL [Vault]"}, mapped, {"credential [Vault]"}, loaded},
        {"DROP CREDENTIAL of the mapped one", head + QStringList{"alter login [Tanaka] drop credential [TanakaCredential]"}, mapped,
         {mapping, mappedRow}, loaded},
        {"a login mapped to none", head + QStringList{"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [BatchCredential]"}, "",
         {mapping, "credential [BatchCredential]"}, loaded},
        {"a bracket in the names", head + QStringList{"ALTER LOGIN [Tanaka] WITH CREDENTIAL = [b]]c]"}, "a]d",
         {mapping, "credential [a]]d]", "credential [b]]c]"}, loaded},
        {"another login's credential", head + QStringList{"ALTER LOGIN [Other] WITH CREDENTIAL = [OtherCredential]"}, mapped, {},
         loaded},
        {"the word in a string and a comment",
         {"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [Tanaka] WITH PASSWORD = N'credential = x' -- CREDENTIAL = [y]", "go"}, mapped, {},
         loaded},
        {"before 2005: no credentials", {"EXEC sp_revokelogin [Tanaka]", "go", "EXEC sp_grantlogin [Tanaka]"}, mapped, {}, old},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return CredentialRowsChanged(c.lines, c.state, c.mapped, n); }), c.left) << c.what << "\n" << c.lines.join("\n").toStdString();
    // The rows as the check decodes the server's answer: the mapped row that goes is the change
    // where the script writes another credential, a loss where it writes none.
    const auto rows = [](const QString& credential) {
        // Builds the smallest answer the check can decode: one row whose XML holds a single
        // credential key and no further properties.
        return recreate::DecodeSnapshot({{"", "<r key=\"credential [" + credential + "]\"/>"}});
    };
    // Left is what the server had before, right what it has after the re-create. The Tanaka row
    // has gone and the Batch row has come, and since the script stated both, nothing remains to
    // report.
    EXPECT_TRUE(recreate::Compare(rows("TanakaCredential"), rows("BatchCredential"), cases[1].left).isEmpty());
    // Here the row is gone and the script said nothing about it, so the list of rows to leave out
    // is empty and the loss must surface as one difference.
    const QList<recreate::Difference> lost = recreate::Compare(rows("TanakaCredential"), {}, cases[0].left);
    // Stops the test if the list is empty, because at(0) on the next line would then be out of
    // range.
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.at(0).property, mappedRow);
}

// The login a source page's script creates, as the server reads its name (the window takes it
// after a run that renamed the login).
TEST(LoginText, TheLoginAScriptCreates)
{
    // The name is decoded, not copied: the blank in front is kept, ]] becomes one bracket and %1
    // stays as it is. The DROP LOGIN before it must not be taken for the answer.
    EXPECT_EQ(CreatedName({"DROP LOGIN [Tanaka]", "go", "CREATE LOGIN [ Tanaka]] 2.%1] WITH PASSWORD = N'p'", "go"}, 15), " Tanaka] 2.%1");
    // The commented-out CREATE names another login and has to be skipped. Double quotes delimit a
    // name just as brackets do, and the single quote within them is an ordinary character.
    EXPECT_EQ(CreatedName({"-- CREATE LOGIN [Other] WITH PASSWORD = N'p'", "create login \"Tanaka's\" from windows"}, 15), "Tanaka's");
    // On version 8 the name is the first argument of sp_addlogin or sp_grantlogin, as a string
    // literal or in brackets; sp_droplogin before it creates nothing and does not count.
    EXPECT_EQ(CreatedName({"EXEC sp_droplogin N'Tanaka'", "go", "EXEC sp_addlogin N'新人', N'p', N'master'"}, 8), QString::fromUtf8("新人"));
    EXPECT_EQ(CreatedName({"EXEC sp_grantlogin [DOMAIN\\Sales]"}, 8), "DOMAIN\\Sales");
    // A script that creates no login gives an empty name, which the caller has to tell from a
    // rename.
    EXPECT_EQ(CreatedName({"ALTER LOGIN [Tanaka] DISABLE", "go"}, 15), QString());
}
