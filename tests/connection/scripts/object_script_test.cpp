#include "connection/object_script.h"
#include "connection/source_text.h"

#include "services/options.h"
#include "platform/exceptions.h"
#include "platform/textcodec.h"
#include "script_session_helper.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;
using qv::db::column;

namespace {

struct OptionsGuard {
    TScriptOption script = ScriptOption;
    int encoding = qvOption.Encoding;
    ~OptionsGuard()
    {
        ScriptOption = script;
        qvOption.Encoding = encoding;
    }
};

QString Decode(const QBuffer& b) { return TextEncoding::get(TextEncoding::Utf16LE).decode(b.data()); }

// 9,000 characters over three lines, blanks at positions 3,999 to 4,001 (1-based), so the first
// syscomments piece ends with two blanks and the second starts with one.
QString LongSource()
{
    QString s = QStringLiteral("CREATE PROCEDURE dbo.LongOne AS\r\n");
    while (s.size() < 3998)
        s += QStringLiteral("select 1\r\n").left(3998 - s.size());
    s += QStringLiteral("   ");
    while (s.size() < 8998)
        s += QStringLiteral("-- x\r\n").left(8998 - s.size());
    return s + QStringLiteral("\r\n");
}

} // namespace

TEST(ObjectScript, LongSourceIsWrittenByteForByte)
{
    const QString src = LongSource();
    ASSERT_EQ(src.size(), 9000);
    ASSERT_EQ(src.mid(3998, 3), "   ");
    for (int version : {16, 8}) {
        SCOPED_TRACE(version);
        OptionsGuard g;
        ScriptOption.Database = qmNever;
        qvOption.Encoding = 2;
        ScriptSession s(version);
        s.source("dbo", "LongOne", src, /*trimmedPieces=*/version == 8);
        QTemporaryDir dir;
        QFile file(dir.filePath("p.sql"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        WriteObjectScript({&s.session}, ObjType::Procedure, "Sales", "dbo", "LongOne", &file, {}, {}, false, {});
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), src.toUtf8() + "go\r\n");
    }
}

TEST(ObjectScript, DropPassFirstAndDropOptionKept)
{
    OptionsGuard g;
    ScriptSession s(16);
    s.source("dbo", "P", "CREATE PROCEDURE dbo.P AS select 1");
    ScriptOption.Database = qmAlways;
    ScriptOption.Owner = qmAlways;
    for (bool appendDrop : {false, true}) {
        ScriptOption.Drop = true;
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        EXPECT_EQ(OutputScript({&s.session}, ObjType::Procedure, "Sales", "dbo", "P", &b, {}, {}, appendDrop, {}), QString());
        const QString create = "use [Sales]\r\ngo\r\nCREATE PROCEDURE dbo.P AS select 1\r\ngo\r\n";
        EXPECT_EQ(Decode(b), appendDrop ? "use [Sales]\r\ngo\r\nDROP PROCEDURE [dbo].[P]\r\ngo\r\n" + create : create);
        EXPECT_TRUE(ScriptOption.Drop);
    }
    // A failing routine leaves Drop set too, and its failure reaches the caller.
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_FALSE(OutputScript({&s.session}, ObjType::Procedure, "Sales", "dbo", "Gone", &b, {}, {}, true, {}).isEmpty());
    EXPECT_TRUE(ScriptOption.Drop);
}

// The catalog's script of a procedure with others numbered beside it (no connection window): the
// group follows it, each text as the catalog holds it in its own batch, the name after each
// CREATE replaced by a new one and its ";n" kept. One kept encrypted stops the script with its name.
TEST(ObjectScript, AProcedureScriptCarriesTheProceduresNumberedBesideIt)
{
    OptionsGuard g;
    ScriptOption.Database = qmNever;
    ScriptSession s(16);
    const QString group = QString(source::ProcedureGroupSourceQuery(16, false, QString())).replace(":NAME", "?");
    s.driver->fixture()
        .exact(group)
        .returns({column("", "smallint"), column("definition", "nvarchar(max)")},
                 {{2, "CREATE PROCEDURE dbo.P;2 AS select 2"}, {3, "/* three */ create proc [dbo].[P] ;3 as select 3\r\n"}})
        .params = QVariantList{"[dbo].[P]"};
    s.source("dbo", "P", "CREATE PROCEDURE dbo.P AS select 1");
    const auto script = [&](const QString& newSchema, const QString& newName) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        WriteObjectScript({&s.session}, ObjType::Procedure, "Sales", "dbo", "P", &b, newSchema, newName, false, {});
        return Decode(b);
    };
    EXPECT_EQ(script({}, {}), "CREATE PROCEDURE dbo.P AS select 1\r\ngo\r\nCREATE PROCEDURE dbo.P;2 AS select 2\r\ngo\r\n"
                              "/* three */ create proc [dbo].[P] ;3 as select 3\r\ngo\r\n");
    EXPECT_EQ(script(" s.'", "名]%1"), "CREATE PROCEDURE [ s.'].[名]]%1] AS select 1\r\ngo\r\n"
                                     "CREATE PROCEDURE [ s.'].[名]]%1];2 AS select 2\r\ngo\r\n"
                                     "/* three */ create proc [ s.'].[名]]%1] ;3 as select 3\r\ngo\r\n");

    ScriptSession v8(8);
    const QString pieces = QString(source::ProcedureGroupSourceQuery(8, false, QString())).replace(":NAME", "?");
    v8.driver->fixture()
        .exact(pieces)
        .returns({column("", "smallint"), column("text", "nvarchar(4000)"), column("", "int"), column("encrypted", "bit")},
                 {{2, "CREATE PROCEDURE dbo.P;2 AS select 2", 36, false}, {3, "\x01", 1, true}})
        .params = QVariantList{"[dbo].[P]"};
    v8.source("dbo", "P", "CREATE PROCEDURE dbo.P AS select 1");
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    try {
        WriteObjectScript({&v8.session}, ObjType::Procedure, "Sales", "dbo", "P", &b, {}, {}, false, {});
        ADD_FAILURE() << "the script went on";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), source::NumberedSourceUnreadableText("dbo", "P", 3));
    }
    EXPECT_TRUE(b.data().isEmpty());
}

TEST(ObjectScript, KindWithoutRoutineRaisesAndOutputScriptWritesNothing)
{
    ScriptSession s(16);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    try {
        WriteObjectScript({&s.session}, ObjType::Table, "Sales", "dbo", "T", &b, {}, {}, false, {});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "この種類のスクリプト出力はまだありません");
    }
    EXPECT_EQ(OutputScript({&s.session}, ObjType::Table, "Sales", "dbo", "T", &b, {}, {}, true, {}),
              "この種類のスクリプト出力はまだありません");
    EXPECT_TRUE(b.data().isEmpty());
    EXPECT_TRUE(s.sent().isEmpty());
}

TEST(ObjectScript, RegisteredRoutineTakesItsKind)
{
    ScriptSession s(16);
    RegisterScriptRoutine(ObjType::Table, [](const ScriptContext&, const ScriptRequest& r) {
        return (r.drop ? QStringLiteral("DROP ") : QStringLiteral("CREATE ")) + r.schema + "." + r.objectName +
               (r.index ? " +index" : "") + "\r\n";
    });
    ScriptOption.Index = true;
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_EQ(OutputScript({&s.session}, ObjType::Table, "Sales", "dbo", "T", &b, {}, {}, true, {}), QString());
    UnregisterScriptRoutine(ObjType::Table);
    ScriptOption.Index = false;
    EXPECT_EQ(Decode(b), "DROP dbo.T +index\r\nCREATE dbo.T +index\r\n");
    EXPECT_TRUE(FindScriptRoutine(ObjType::Table)); // the table window's own routine again
    EXPECT_TRUE(FindScriptRoutine(ObjType::View));
}

TEST(ObjectScript, NewNameReplacesTheCreateHead)
{
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"CREATE PROCEDURE dbo.P AS select 1", "CREATE PROCEDURE [s2].[N] AS select 1"},
        {"-- head\r\n/* a /* nested */ one */ create proc [dbo] . [P x]\r\nas select 1",
         "-- head\r\n/* a /* nested */ one */ create proc [s2].[N]\r\nas select 1"},
        {"CREATE OR ALTER VIEW V AS select 1", "CREATE OR ALTER VIEW [s2].[N] AS select 1"},
        {"CREATE TRIGGER \"t\" ON dbo.T after insert as select 1", "CREATE TRIGGER [s2].[N] ON dbo.T after insert as select 1"},
        {"select 1", "select 1"},
        // Read by the T-SQL tokens: a CR ends a comment, the parts may stand on lines of their own.
        {"-- head\rcreate view [dbo]\r\n.[V]\rAS select 1", "-- head\rcreate view [s2].[N]\rAS select 1"},
        {"create procedure [dbo].[open", "create procedure [dbo].[open"},
        {"create procedure dbo.", "create procedure dbo."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceCreateName(c.source, "[s2].[N]"), c.expected) << c.source;
}

TEST(OutputGrant, DatabaseSwitchRules)
{
    OptionsGuard g;
    ScriptSession s(16);
    s.grants("Other", "dbo", "T", {});
    s.grants("SALES", "dbo", "T", {});
    struct Case {
        int mode;
        const char* database;
        const char* expected;
    } cases[] = {
        {qmAlways, "Other", ""},
        {qmDiffLogin, "Other", "use [Other]\r\ngo\r\n"},
        {qmDiffLogin, "Sales", ""},
        // Under a case-sensitive collation a name in another case is another database.
        {qmDiffLogin, "SALES", "use [SALES]\r\ngo\r\n"},
        {qmNever, "Other", ""},
    };
    for (const Case& c : cases) {
        ScriptOption.Database = c.mode;
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        OutputGrant(s.session, c.database, "dbo", "T", &b, false);
        EXPECT_EQ(Decode(b), c.expected) << c.mode << c.database;
    }
}

// An object's script says which database it is in where that is not the log-on's, named
// exactly: under a case-sensitive collation "SALES" is another database than "Sales".
TEST(ObjectScript, TheUseLineNamesADatabaseOtherThanTheLogOnsExactly)
{
    OptionsGuard g;
    ScriptSession s(16);
    ScriptOption.Database = qmDiffLogin;
    EXPECT_EQ(ScriptUseLines(s.session, "Sales"), QStringList());
    EXPECT_EQ(ScriptUseLines(s.session, "SALES"), QStringList({"use [SALES]", "go"}));
    EXPECT_EQ(ScriptUseLines(s.session, "Other"), QStringList({"use [Other]", "go"}));
}

TEST(OutputGrant, DenyGrantOptionAndQuoting)
{
    OptionsGuard g;
    ScriptSession s(16);
    ScriptOption.Database = qmNever;
    ScriptOption.Owner = qmAlways;
    s.grants("Sales", "dbo", "T",
             {{"a]b", "SELECT", "YES", "T"}, {"c", "DELETE  ", "DENY", "T"}, {"d", "INSERT", "NO", "T"}, {"e", QVariant(), "NO", "T"}});
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    OutputGrant(s.session, "Sales", "dbo", "T", &b, false);
    EXPECT_EQ(Decode(b), "GRANT SELECT ON [dbo].[T] TO [a]]b] WITH GRANT OPTION\r\ngo\r\n"
                         "DENY DELETE ON [dbo].[T] TO [c]\r\ngo\r\n"
                         "GRANT INSERT ON [dbo].[T] TO [d]\r\ngo\r\n");
}

TEST(OutputGrant, DenialsAreQueriedAsDenials)
{
    // Both catalog forms tell a denial apart, so no DENY is ever written as a GRANT.
    for (int v : {8, 16})
        for (bool db : {false, true})
            EXPECT_TRUE(GrantQuery(v, db, "x").contains("then N'DENY'")) << v << db;
    EXPECT_TRUE(GrantQuery(16, false, "x").contains("object_id(quotename(:OWNER) + '.' + quotename(:NAME))"));
    // An object's permissions on the object and on all its columns, not those on single columns
    // (a grant on one column is no grant on the object): from 2005 on minor_id 0, before it the
    // column maps with their first bit set, and none.
    EXPECT_TRUE(GrantQuery(16, false, "x").contains("p.minor_id = 0"));
    EXPECT_TRUE(GrantQuery(8, false, "x").contains(
        " and (b.columns is null or convert(tinyint, substring(b.columns, 1, 1)) & 1 = 1) ORDER BY 1, 2, 3"));
    EXPECT_TRUE(GrantQuery(16, true, "x").startsWith("use [x]\r\n"));
}
