// The schema and name a sequence's or synonym's source page script leaves the object under, and
// the rename refused before anything is sent: a new name without a schema.
#include "objects/source_renamed.h"
#include "connection/source_text.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(SourceRenamed, TheNamesAScriptLeavesTheObjectUnder)
{
    const QLatin1String seq("SEQUENCE"), syn("SYNONYM");
    const struct {
        const char* what;
        QLatin1String kind;
        QStringList script;
        QString schema, name; // after
    } cases[] = {
        {"the same names", seq, {"CREATE SEQUENCE [dbo].[OrderNumbers] AS bigint START WITH 1"}, "dbo", "OrderNumbers"},
        {"a case-only twin", seq, {"CREATE SEQUENCE [dbo].[ORDERNUMBERS] AS bigint"}, "dbo", "ORDERNUMBERS"},
        {"a blank at the start, a bracket, an apostrophe", seq, {"create sequence dbo.[ Order]]No's ] as int"}, "dbo",
         " Order]No's"},
        {"another schema, a dot, %1 and Japanese", syn, {"CREATE SYNONYM [Reports].[顧客.%1] FOR [dbo].[Customers]"},
         "Reports", QString::fromUtf8("顧客.%1")},
        {"no schema named: the window's", syn, {"CREATE SYNONYM [Kokyaku2] FOR dbo.Orders"}, "dbo", "Kokyaku2"},
        {"another kind only: the object's own", seq, {"CREATE SYNONYM [dbo].[x] FOR dbo.Orders"}, "dbo", "OrderNumbers"},
        {"in a comment only: the object's own", seq, {"-- CREATE SEQUENCE [dbo].[x]", "select 1"}, "dbo", "OrderNumbers"},
    };
    for (const auto& c : cases) {
        const QString own = c.kind == seq ? QStringLiteral("OrderNumbers") : QStringLiteral("Kokyaku");
        const source::ModuleName after = source::NameAfterText(c.script.join('\n'), {"dbo", own}, {c.kind});
        EXPECT_EQ(after.schema, c.schema) << c.what;
        EXPECT_EQ(after.name, c.kind == seq && c.name == "OrderNumbers" ? own : c.name) << c.what;
    }
}

TEST(SourceRenamed, ANewNameWithoutASchemaIsRefused)
{
    const QLatin1String seq("SEQUENCE");
    const struct {
        const char* what;
        QStringList script;
        bool refused;
    } cases[] = {
        {"a new name without a schema", {"CREATE SEQUENCE [Order]]No] AS int"}, true},
        {"a case-only twin without a schema", {"CREATE SEQUENCE ordernumbers AS int"}, true},
        {"the same name without a schema", {"CREATE SEQUENCE OrderNumbers AS int"}, false},
        {"a new name with its schema", {"CREATE SEQUENCE dbo.[Order]]No] AS int"}, false},
        {"no CREATE SEQUENCE", {"select 1"}, false},
    };
    for (const auto& c : cases) {
        QString message;
        try {
            renamed::RefuseUnqualified(" s", "OrderNumbers", c.script, seq, QString::fromUtf8("シーケンス"));
        } catch (const Exception& e) {
            message = e.message();
        }
        EXPECT_EQ(!message.isEmpty(), c.refused) << c.what;
        if (c.what == std::string("a new name without a schema"))
            EXPECT_EQ(message, QString::fromUtf8("スクリプトの CREATE SEQUENCE が新しい名前 [Order]]No] にスキーマを付けていないため、"
                                                 "シーケンスを作成するスキーマが決まりません。\r\n"
                                                 "[ s].[Order]]No] のようにスキーマを付けてください。\r\nオブジェクトは変更されていません。"));
    }
}
