// The bulk copy command lines without a window: object-list statements, the file-field
// defaults, the argument lists of import and export, credentials and the parameter file.
#include "tools/bcp/bcp_text.h"

#include "platform/textcodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::bcp;

TEST(BcpText, ObjectListStatements)
{
    EXPECT_EQ(ObjectListSql("Sales", 15, true),
              "use [Sales]\r\nselect N'Sales', schema_name(a.schema_id), a.name from [Sales].sys.objects as a "
              "left outer join [Sales].sys.extended_properties as b on b.name = N'MS_Description' and b.major_id = "
              "a.object_id and b.minor_id = 0 where a.type in (N'S',N'U',N'V') and (a.type not in(N'S',N'U') or "
              "a.object_id in (select object_id from [Sales].sys.tables)) ");
    EXPECT_TRUE(ObjectListSql("Sales", 15, false)
                    .endsWith("\r\n and a.type <> N'S' and a.name <> N'dtproperties' and (a.is_ms_shipped <> 1 and "
                              "(select major_id from sys.extended_properties where major_id = a.object_id and minor_id = "
                              "0 and class = 1 and name = N'microsoft_database_tools_support') is null) "));
    EXPECT_EQ(ObjectListSql("O'Neil]", 8, true),
              "use [O'Neil]]]\r\nselect N'O''Neil]', user_name(a.uid), a.name from [O'Neil]]].dbo.sysobjects "
              "as a left outer join [O'Neil]]].dbo.sysproperties as b on b.name = N'MS_Description' and b.id = a.id and "
              "b.smallid = 0  where a.xtype in (N'S',N'U',N'V')");
    EXPECT_TRUE(ObjectListSql("Sales", 8, false).contains("\r\n and a.xtype <> N'S' and a.name <> N'dtproperties' and not("));
    EXPECT_TRUE(SystemViewListSql("Sales", 15, false).isEmpty());
    EXPECT_TRUE(SystemViewListSql("Sales", 8, true).isEmpty());
    // A national literal keeps a database name outside the server's code page.
    EXPECT_EQ(SystemViewListSql("販売", 15, true),
              "use [販売]\r\nselect N'販売', schema_name(a.schema_id), a.name from [販売].sys.all_views as a "
              "left outer join [販売].sys.extended_properties as b on b.name = N'MS_Description' and b.major_id = "
              "a.object_id and b.minor_id = 0 ");
}

// An object as the program takes it: each part bracketed where the server would not read it
// bare, "]" doubled, so that a dot, a blank, a bracket or a quote stays inside its part; a name
// read bare stays bare. Two texts name the same object when their parts do.
TEST(BcpText, ObjectArgumentsBracketEachPartThatNeedsIt)
{
    const struct {
        QStringList parts;
        QString argument;
    } cases[] = {
        {{"auda", "dbo", "Orders"}, "auda.dbo.Orders"},
        {{"auda", "dbo", "d.ot"}, "auda.dbo.[d.ot]"},
        {{"auda", "dbo", "b]r"}, "auda.dbo.[b]]r]"},
        {{"auda", "dbo", "x'y"}, "auda.dbo.[x'y]"},
        {{"auda", "dbo", " Orders"}, "auda.dbo.[ Orders]"},
        {{"auda", "dbo", "\"q%1"}, "auda.dbo.[\"q%1]"},
        {{"my db", "s.t", "表"}, "[my db].[s.t].表"},
        {{"auda", "dbo", "ORDERS"}, "auda.dbo.ORDERS"},
        {{"auda", "dbo", "select"}, "auda.dbo.[select]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(ObjectArgument(c.parts[0], c.parts[1], c.parts[2]), c.argument);
        EXPECT_EQ(ObjectArgument(QVariantList{c.parts[0], c.parts[1], c.parts[2]}), c.argument);
    }
}

TEST(BcpText, FileFieldDefaults)
{
    const FileDefaults f = FormatFileDefaults("/x/orders.fmt", "", "", "/tmp/qv/");
    EXPECT_EQ(f.dataFile, "/x/orders.DAT");
    EXPECT_EQ(f.object, "orders");
    EXPECT_EQ(f.logFile, "/tmp/qv/orders.LOG");
    const FileDefaults kept = FormatFileDefaults("/x/orders.fmt", "Sales.dbo.o", "/l/my.log", "/tmp/qv/");
    EXPECT_TRUE(kept.object.isEmpty());
    EXPECT_TRUE(kept.logFile.isEmpty());
    EXPECT_TRUE(FormatFileDefaults(" ", "", "", "/tmp/qv/").dataFile.isEmpty());

    const FileDefaults d = DataFileDefaults("/x/items.dat", "", "", "/logs/last.log", "/tmp/qv/");
    EXPECT_EQ(d.object, "items");
    EXPECT_EQ(d.logFile, "/logs/items.LOG");
    EXPECT_EQ(DataFileDefaults("/x/items.dat", "Sales.dbo.i", "", "/logs/last.log", "/tmp/qv/").logFile,
              "/tmp/qv/items.LOG");
    EXPECT_EQ(DataFileDefaults("/x/items.dat", "", "", "", "/tmp/qv/").logFile, "/tmp/qv/items.LOG");
}

TEST(BcpText, Credentials)
{
    struct Case {
        bool specify, windowsBox, connWindows;
        const char* login;
        QStringList expected;
    };
    const Case cases[] = {
        {true, true, false, "sa", {"-T"}},
        {true, false, true, "", {"-U", "loader", "-P", "secret"}},
        {false, false, true, "", {"-T"}},
        {false, false, false, " sa ", {"-U", "sa", "-P", "pw"}},
        {false, false, false, "", {"-T"}},
    };
    for (const Case& c : cases) {
        RunFields f;
        f.specifyUser = c.specify;
        f.windowsAuth = c.windowsBox;
        f.userId = " loader ";
        f.password = "secret";
        EXPECT_EQ(CredentialSwitches(f, Logon{"srv", c.connWindows, c.login, "pw"}), c.expected);
    }
}

TEST(BcpText, ImportCommandLine)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/in put/";
    QDir().mkpath(dir);
    RunFields f;
    f.tool = "/opt/mssql-tools18/bin/bcp";
    f.object = "Sales.dbo.orders";
    f.dataFile = dir + "orders.dat";
    f.logFile = "/no/such/dir/orders.LOG"; // a folder that does not exist leaves the bare name
    f.errors = "50";
    f.bindSize = "4096";
    f.firstRow = "2";
    const Logon sql{" srv ", false, "sa", "pw"};
    Command c = ImportCommand(f, sql);
    EXPECT_EQ(c.arguments, QStringList({"Sales.dbo.orders", "in", dir + "orders.dat", "-n", "-o", "orders.LOG", "-F", "2",
                                        "-m", "50", "-a", "4096", "-S", "srv"}));
    EXPECT_EQ(c.allArguments().mid(c.arguments.size()), QStringList({"-U", "sa", "-P", "pw"}));
    EXPECT_EQ(c.recordLine(f.tool), "/opt/mssql-tools18/bin/bcp Sales.dbo.orders in \"" + dir +
                                        "orders.dat\" -n -o orders.LOG -F 2 -m 50 -a 4096 -S srv");

    f.formatFile = dir + "orders.fmt";
    f.logFile.clear();
    f.badFile = dir + "bad.txt";
    f.lastRow = "9";
    f.rows = "100";
    c = ImportCommand(f, Logon{"srv", true, "", ""});
    EXPECT_EQ(c.allArguments(), QStringList({"Sales.dbo.orders", "in", dir + "orders.dat", "-f", dir + "orders.fmt", "-e",
                                             dir + "bad.txt", "-F", "2", "-L", "9", "-m", "50", "-b", "100", "-a", "4096",
                                             "-S", "srv", "-T"}));
}

TEST(BcpText, ExportCommandsFormatFilesFirst)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    RunFields f;
    f.tool = "/usr/bin/bcp";
    f.saveDir = dir;
    f.objects = {"Sales.dbo.a", "Sales.dbo.b"};
    f.errors = "50";
    const QList<Command> cmds = ExportCommands(f, Logon{"srv", false, "sa", "pw"});
    ASSERT_EQ(cmds.size(), 4);
    EXPECT_EQ(cmds[0].allArguments(), QStringList({"Sales.dbo.a", "format", "nul", "-f", dir + "Sales.dbo.a.fmt", "-n", "-m",
                                                   "50", "-S", "srv", "-U", "sa", "-P", "pw"}));
    EXPECT_EQ(cmds[1].arguments.mid(0, 5), QStringList({"Sales.dbo.b", "format", "nul", "-f", dir + "Sales.dbo.b.fmt"}));
    EXPECT_EQ(cmds[2].arguments, QStringList({"Sales.dbo.a", "out", dir + "Sales.dbo.a.dat", "-n", "-m", "50", "-S", "srv"}));
    EXPECT_EQ(cmds[3].arguments.mid(0, 3), QStringList({"Sales.dbo.b", "out", dir + "Sales.dbo.b.dat"}));
    for (const Command& c : cmds)
        // As words: the temporary folder's random name may hold the letters "pw" or "-P".
        EXPECT_FALSE(c.recordLine(f.tool).split(' ').contains("pw") || c.recordLine(f.tool).split(' ').contains("-P"));

    f.writeFormat = false;
    f.badFile = dir + "bad.txt";
    const QList<Command> dataOnly = ExportCommands(f, Logon{"srv", true, "", ""});
    ASSERT_EQ(dataOnly.size(), 2);
    EXPECT_EQ(dataOnly[0].allArguments(), QStringList({"Sales.dbo.a", "out", dir + "Sales.dbo.a.dat", "-n", "-e",
                                                       dir + "bad.txt", "-m", "50", "-S", "srv", "-T"}));
}

TEST(BcpText, ExportFilesStayInTheFolder)
{
    // Object names come from the server and may hold path separators.
    const QString file = ExportFileName("/out/", "Sales.dbo.../../../etc/x", ".dat");
    EXPECT_TRUE(file.startsWith("/out/"));
    EXPECT_FALSE(file.mid(5).contains('/'));
    EXPECT_EQ(ExportFileName("/out/", "Sales.dbo.orders", ".fmt"), "/out/Sales.dbo.orders.fmt");
}

TEST(BcpText, ParameterFileLinesInTheAnsiCodePage)
{
    QTemporaryDir tmp;
    const QString temp = tmp.path() + "/work/";
    WriteParameterFile(temp, {"/usr/bin/bcp 販売.dbo.a out x -S srv", "second"});
    QFile f(temp + "BCP.PRM");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, TextEncoding::get(TextEncoding::Ansi).encode(u"/usr/bin/bcp 販売.dbo.a out x -S srv\r\nsecond\r\n"));
}
