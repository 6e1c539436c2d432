// An extended property's value written back by a re-create with the type it had: the columns
// that read the type, and the statement for every base type a sql_variant holds, per version.
#include "connection/property_value.h"
#include "connection/source_text.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace qv;
using namespace qv::source;

// The columns after the value's text: base type, precision, scale, length, the exact bytes (none
// for nvarchar, float and real) and the float (only for float and real).
TEST(PropertyValue, TheTypeIsReadAfterTheText)
{
    EXPECT_EQ(TypedValueColumns("p.value"),
              ", convert(nvarchar(128), sql_variant_property(p.value, 'BaseType')), convert(int, sql_variant_property(p.value, "
              "'Precision')), convert(int, sql_variant_property(p.value, 'Scale')), convert(int, sql_variant_property(p.value, "
              "'MaxLength')), case when convert(nvarchar(128), sql_variant_property(p.value, 'BaseType')) in (N'float', N'real', "
              "N'nvarchar') then NULL else convert(varbinary(8000), p.value) end, case when convert(nvarchar(128), "
              "sql_variant_property(p.value, 'BaseType')) in (N'float', N'real') then convert(float, p.value) end");
}

// Every base type a property value can have is written back as that type: through a variable in
// a scope of its own (the procedure takes no expression), the bytes read converted back (a
// float or real from its double with 17 significant digits); text and NULL as before. From 2005
// under SCHEMA, before it under USER.
TEST(PropertyValue, EveryBaseTypeIsWrittenBackAsItself)
{
    struct Case {
        const char* type;
        int precision, scale, maxLength;
        const char* bytes;
        const char* number;
        const char* expression; // "": written in place
        const char* inPlace;
    };
    const Case cases[] = {
        {"int", 10, 0, 4, "0x0000002A", "", "CONVERT(int, 0x0000002A)", ""},
        {"bigint", 19, 0, 8, "0x000000012A05F200", "", "CONVERT(bigint, 0x000000012A05F200)", ""},
        {"smallint", 5, 0, 2, "0xFFFE", "", "CONVERT(smallint, 0xFFFE)", ""},
        {"tinyint", 3, 0, 1, "0xFF", "", "CONVERT(tinyint, 0xFF)", ""},
        {"bit", 1, 0, 1, "0x01", "", "CONVERT(bit, 0x01)", ""},
        {"decimal", 9, 3, 5, "0x0903010040E20100", "", "CONVERT(decimal(9,3), 0x0903010040E20100)", ""},
        {"money", 19, 4, 8, "0x000000000001E208", "", "CONVERT(money, 0x000000000001E208)", ""},
        {"float", 53, 0, 8, "", "0.1", "CONVERT(float, 1.0000000000000001E-1)", ""},
        {"real", 24, 0, 4, "", "1.2345677614212036", "CONVERT(real, 1.2345677614212036E0)", ""},
        {"datetime", 23, 3, 8, "0x0000B1A800743C6F", "", "CONVERT(datetime, 0x0000B1A800743C6F)", ""},
        {"datetime2", 27, 7, 8, "0x07B0DA6A4DBA470B", "", "CONVERT(datetime2(7), 0x07B0DA6A4DBA470B)", ""},
        {"date", 10, 0, 3, "0x2B470B", "", "CONVERT(date, 0x2B470B)", ""},
        {"time", 12, 3, 5, "0x03A0E4B401", "", "CONVERT(time(3), 0x03A0E4B401)", ""},
        {"datetimeoffset", 34, 7, 10, "0x07B0DA6A4DBA470B1C02", "", "CONVERT(datetimeoffset(7), 0x07B0DA6A4DBA470B1C02)", ""},
        {"uniqueidentifier", 0, 0, 16, "0x6F9619FF8B86D011B42D00C04FC964FF", "",
         "CONVERT(uniqueidentifier, 0x6F9619FF8B86D011B42D00C04FC964FF)", ""},
        {"varchar", 0, 0, 20, "0x616263", "", "CONVERT(varchar(20), 0x616263)", ""},
        {"char", 0, 0, 5, "0x6162202020", "", "CONVERT(char(5), 0x6162202020)", ""},
        {"nchar", 0, 0, 8, "0x6100620020002", "", "", "N'It''s'"}, // odd digits: not bytes, kept as text
        {"nchar", 0, 0, 8, "0x6100620020002000", "", "CONVERT(nchar(4), 0x6100620020002000)", ""},
        {"varbinary", 0, 0, 16, "0x0102", "", "CONVERT(varbinary(16), 0x0102)", ""},
        {"binary", 0, 0, 4, "0x00FF00FF", "", "CONVERT(binary(4), 0x00FF00FF)", ""},
        {"nvarchar", 0, 0, 8000, "", "", "", "N'It''s'"},
        {"", 0, 0, 0, "", "", "", "N'It''s'"}, // a row without the type columns
    };
    const PropertyHolder index{Holder::Index, "dbo", "Orders", "IX_1"};
    for (int dbVer : {8, 15}) {
        const QString levels = QString("@level0type = N'%1', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Orders', "
                                       "@level2type = N'INDEX', @level2name = N'IX_1'")
                                   .arg(dbVer >= 9 ? "SCHEMA" : "USER");
        for (const Case& c : cases) {
            const QList<std::optional<QString>> row{QString("It's"), QString("It's"), QString("0"),
                                                    QString(c.type), QString::number(c.precision), QString::number(c.scale),
                                                    QString::number(c.maxLength),
                                                    *c.bytes ? std::optional<QString>(c.bytes) : std::nullopt,
                                                    *c.number ? std::optional<QString>(c.number) : std::nullopt};
            const QString call = "EXEC sp_addextendedproperty @name = N'It''s', @value = ";
            QString want;
            if (*c.expression) {
                QString inner = "DECLARE @v sql_variant SET @v = " + QString(c.expression) + " " + call + "@v, " + levels;
                want = "EXEC (N'" + inner.replace("'", "''") + "')";
            } else {
                want = call + c.inPlace + ", " + levels;
            }
            EXPECT_EQ(PropertyStatements(dbVer, index, {row}, {}), QStringList{want}) << c.type << " " << dbVer;
        }
        // NULL stays NULL, whatever type columns come with it.
        const QList<std::optional<QString>> null{QString("It's"), std::nullopt, QString("0"), std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        EXPECT_EQ(PropertyStatements(dbVer, index, {null}, {}),
                  QStringList{"EXEC sp_addextendedproperty @name = N'It''s', @value = NULL, " + levels})
            << dbVer;
    }
}

// Values read as values (the table and constraint windows' rows): bytes and a double are taken
// exactly; a value longer than one Unicode constant goes to EXEC in pieces joined by "+".
TEST(PropertyValue, ReadValuesAreTakenExactly)
{
    const QVariantList floatRow{QString("0.1"), QString("float"), 53, 0, 8, QVariant(), 0.1};
    const PropertyValue f = PropertyValueAt(floatRow, 0, 1);
    EXPECT_EQ(f.number, "1.0000000000000001E-1");
    EXPECT_EQ(ValueTypeSpec(f), "float");
    const QVariantList intRow{QString("42"), QString("int"), 10, 0, 4, QByteArray::fromHex("0000002A"), QVariant()};
    EXPECT_EQ(PropertyCall("EXEC x @value = ", PropertyValueAt(intRow, 0, 1), ""),
              "EXEC (N'DECLARE @v sql_variant SET @v = CONVERT(int, 0x0000002A) EXEC x @value = @v')");

    const QByteArray big(7000, 'a');
    const QVariantList bigRow{QString(big), QString("varchar"), 0, 0, 7000, big, QVariant()};
    const QString stmt = PropertyCall("EXEC x @value = ", PropertyValueAt(bigRow, 0, 1), "");
    ASSERT_TRUE(stmt.startsWith("EXEC (N'DECLARE @v sql_variant SET @v = CONVERT(varchar(7000), 0x6161")) << stmt.left(80).toStdString();
    const QStringList pieces = stmt.mid(6, stmt.size() - 7).split(" + ");
    EXPECT_EQ(pieces.size(), 4);
    QString joined;
    for (const QString& p : pieces) {
        ASSERT_TRUE(p.startsWith("N'") && p.endsWith("'")) << p.left(20).toStdString();
        EXPECT_LE(p.size() - 3, 4000);
        joined += p.mid(2, p.size() - 3);
    }
    EXPECT_EQ(joined, "DECLARE @v sql_variant SET @v = CONVERT(varchar(7000), 0x" + QString(big.toHex().toUpper()) + ") EXEC x @value = @v");
}

// A double written as a float constant reads back as the same double.
TEST(PropertyValue, FloatConstantsReadBackExactly)
{
    for (double d : {0.1, -2.5e-7, 1.0, 0.0, 1.7976931348623157e308, 4.9406564584124654e-324, 123456789.123456789,
                     static_cast<double>(1.2345678f)}) {
        const QString text = FloatConstant(d);
        EXPECT_TRUE(text.contains('E')) << text.toStdString();
        EXPECT_EQ(std::strtod(text.toLatin1().constData(), nullptr), d) << text.toStdString();
    }
    EXPECT_EQ(FloatConstant(1.0), "1.0E0");
    EXPECT_EQ(FloatConstant(-2.5e-7), "-2.4999999999999999E-7");
}
