// The security list without a window: columns, listing queries, coded texts, icons, delete
// statements and the script output paths that never leave the chosen folder.
#include "objects/security_list_text.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv::seclist;

// A caption or database name becomes part of a file name, so the characters that separate path
// parts have to go before the parts are joined. The rows pair hostile names with the exact path
// they must give, for tabs with and without a database and with the type directory on and off.
TEST(SecurityListText, ScriptFilesStayInTheChosenFolder)
{
    struct Case {
        Tab tab;
        QString database, caption;
        bool dir;
        QString word, expected;
    };
    // The characters \, / and : are dropped and nothing takes their place: "..\..\x" becomes
    // "....x" and "a:b/c" becomes "abc". A caption ".." may keep its dots, since ".SQL" follows
    // and makes it the plain name "...SQL". A database ".." would be a directory of its own and
    // climb out, so it turns into "_".
    const Case cases[] = {
        {Tab::Login, "", "..\\..\\x", false, "LOGIN", "/out/....x.SQL"},
        {Tab::Login, "", "a:b/c", true, "LOGIN", "/out/LOGIN/abc.SQL"},
        {Tab::Login, "", "DOM\\user", false, "LOGIN", "/out/DOMuser.SQL"},
        {Tab::User, "sa/les", "..", true, "USER", "/out/sales/USER/...SQL"},
        {Tab::DBRole, "..", "r1", true, "ROLE", "/out/_/ROLE/r1.SQL"},
        {Tab::SRole, "", "sysadmin", true, "ROLE", "/out/ROLE/sysadmin.SQL"},
    };
    for (const Case& c : cases) {
        const QString path = ScriptFilePath("/out", c.tab, c.database, c.caption, c.dir, c.word);
        EXPECT_EQ(path, c.expected) << c.caption.toStdString();
        // cleanPath resolves ".." parts, so a path that left the folder would lose the "/out/"
        // prefix here even if the expected text above were mistaken.
        EXPECT_EQ(QDir::cleanPath(path).left(5), "/out/") << c.caption.toStdString();
    }
    EXPECT_EQ(GrantFilePath("/out", Tab::Login, "", "..\\x"), "/out/GRANT/..x.SQL");
    EXPECT_EQ(GrantFilePath("/out", Tab::User, "sales", "u"), "/out/sales/GRANT/u.SQL");
    // The last argument asks for a directory per database: sales gives "/out/sales/_GRANT.SQL"
    // with true, and the one file directly in the folder with false. A login has no database, so
    // its file stays at the top in either case.
    EXPECT_EQ(SharedGrantFilePath("/out", Tab::Login, "", true), "/out/_GRANT.SQL");
    EXPECT_EQ(SharedGrantFilePath("/out", Tab::User, "sales", true), "/out/sales/_GRANT.SQL");
    EXPECT_EQ(SharedGrantFilePath("/out", Tab::User, "sales", false), "/out/_GRANT.SQL");
}

TEST(SecurityListText, CodedColumnsAndIcons)
{
    // The name is left out of the result because it is the entry's own caption, so value(0) is the
    // row's second field. The flag "0" reads as 許可.
    EXPECT_EQ(SubItems(Tab::Login, {"x", "2", "master", "0", "2020"}),
              QStringList({QString::fromUtf8("SQLServer ログイン"), "master", QString::fromUtf8("許可"), "2020"}));
    EXPECT_EQ(SubItems(Tab::Login, {"d\\g", "0", "master", "TRUE", ""}).value(0), QString::fromUtf8("Windows グループ"));
    // The flag arrives as a bit's text, and "TRUE" must count as set just as "1" does.
    EXPECT_EQ(SubItems(Tab::Login, {"d\\g", "4", "master", "TRUE", ""}).value(2), QString::fromUtf8("拒否"));
    EXPECT_EQ(SubItems(Tab::DBRole, {"db_owner", "sales", "dbo", "0", ""}).value(2), QString::fromUtf8("固定"));
    EXPECT_EQ(SubItems(Tab::DBRole, {"r", "sales", "dbo", "1", ""}).value(2), QString::fromUtf8("ユーザー定義"));
    const Own own{"sa", "dbo", "dbo", "master"};
    EXPECT_EQ(EntryIcon(Tab::Login, "sa", "", own), 119);
    EXPECT_EQ(EntryIcon(Tab::Login, "x", "", own), 120);
    // The name alone does not decide the user's icon: dbo is marked with 3 in master, the database
    // held in own, but gets the ordinary 2 in sales.
    EXPECT_EQ(EntryIcon(Tab::User, "dbo", "master", own), 3);
    EXPECT_EQ(EntryIcon(Tab::User, "dbo", "sales", own), 2);
    EXPECT_EQ(EntryIcon(Tab::Schema, "dbo", "master", own), 125);
    EXPECT_EQ(EntryIcon(Tab::Schema, "s", "master", own), 126);
    // The column is hidden by a width of 0 and stays in the list, so the indexes of the columns
    // after it do not move.
    EXPECT_EQ(Columns(Tab::User, 15, true).at(2).width, 0);
    EXPECT_EQ(Columns(Tab::User, 8, false).size(), 4);
}

TEST(SecurityListText, DeleteStatementsPerVersion)
{
    const QString use = "use [sales]\r\n";
    // The caller passes the switch line ready made, and a blank joins it to the statement. The
    // closing bracket in the name is doubled, "u]1" to [u]]1], or it would end the quoted name
    // early.
    EXPECT_EQ(DeleteStatement(Tab::User, "u]1", use, "", 15), "use [sales]\r\n DROP USER [u]]1]");
    EXPECT_EQ(DeleteStatement(Tab::User, "u", use, "", 8), "use [sales]\r\n EXEC sp_revokedbaccess [u]");
    EXPECT_EQ(DeleteStatement(Tab::DBRole, "r", use, "", 15), "use [sales]\r\n DROP ROLE [r]");
    EXPECT_EQ(DeleteStatement(Tab::DBRole, "r", use, "", 8), "use [sales]\r\n EXEC sp_droprole [r]");
    EXPECT_EQ(DeleteStatement(Tab::Schema, "s", use, "", 15), "use [sales]\r\n DROP SCHEMA [s]");
    EXPECT_EQ(DeleteStatement(Tab::Login, "x", "", SqlLoginText(), 15), "DROP LOGIN [x]");
    // On version 8 the kind text shown in the list picks the procedure: the SQL Server login text
    // leads to sp_droplogin, the Windows one to sp_revokelogin. From the same text version 15
    // makes a DROP LOGIN.
    EXPECT_EQ(DeleteStatement(Tab::Login, "x", "", SqlLoginText(), 8), "EXEC sp_droplogin [x]");
    EXPECT_EQ(DeleteStatement(Tab::Login, "d\\u", "", QString::fromUtf8("Windows ログイン"), 8), "EXEC sp_revokelogin [d\\u]");
}

TEST(SecurityListText, ListingQueriesSwitchAsTheTabNeeds)
{
    EXPECT_TRUE(ObjectSQL(Tab::Login, "sales", 15, false).startsWith("use [master]\r\nselect o.name, case "));
    // With the last argument true no use line is written and nine hours are added to the creation
    // date.
    EXPECT_TRUE(ObjectSQL(Tab::Login, "sales", 12, true).startsWith("select o.name,"));
    EXPECT_TRUE(ObjectSQL(Tab::Login, "sales", 12, true).contains("dateadd(HOUR, 9, o.create_date)"));
    EXPECT_TRUE(ObjectSQL(Tab::Login, "", 8, false).endsWith("order by o.loginname"));
    EXPECT_TRUE(ObjectSQL(Tab::User, "s]x", 15, false).startsWith("use [s]]x]\r\nselect u.name"));
    // The database as the list names it: a blank in front is part of the name.
    for (const Tab tab : {Tab::User, Tab::Schema, Tab::DBRole})
        EXPECT_TRUE(ObjectSQL(tab, " sales", 15, false).startsWith("use [ sales]\r\n")) << int(tab);
    EXPECT_TRUE(ObjectSQL(Tab::SRole, "sales", 15, false).startsWith("select name as Rolename"));
    // The statement still has to be one the server can run, so a tab with nothing to list asks for
    // a single NULL.
    EXPECT_EQ(ObjectSQL(Tab::SRole, "sales", 12, true), "select cast(null as varchar)");
    EXPECT_TRUE(ObjectSQL(Tab::DBRole, "sales", 8, false).contains("from sysusers a"));
}

// master as the catalog names it, letter case aside (Azure's master compares so): a database
// " master" is another one, and its users are listed as any database's, without their logins.
TEST(SecurityListText, MasterIsTheDatabaseOfThatNameOnly)
{
    const struct {
        const char* database;
        bool master;
    } cases[] = {
        {"master", true},   {"MASTER", true},  {" master", false}, {"master.", false},
        {"[master]", false}, {"masters", false}, {"", false},       {"マスター", false},
    };
    for (const auto& c : cases) {
        const QString database = QString::fromUtf8(c.database);
        EXPECT_EQ(IsMasterDatabase(database), c.master) << c.database;
        // The query must take the same decision as IsMasterDatabase: the join to the logins
        // appears for "MASTER" but not for " master" or "[master]".
        EXPECT_EQ(ObjectSQL(Tab::User, database, 12, true).contains("inner join sys.sql_logins l"), c.master) << c.database;
    }
}
