// The test server's protocol layer: type encoders, RPC parameter decoding, statement-text
// helpers, and its behaviour towards malformed input (a fuzz-style run of a few hundred
// random and truncated messages against a server in this process).
#include "fixture_responder.h"
#include "odbc_client_helper.h"
#include "test_server_helper.h"
#include "tds_raw_client_helper.h"
#include "tds_server.h"
#include "tds_sql.h"
#include "tds_types.h"

#include "platform/db/fixture.h"

#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <random>

using namespace qvtds;
using qvtest::RawTdsClient;
using qvtest::replyHasToken;
using qvtest::replyMessages;

namespace {

// Returns the bytes of the value alone, without the type description that paramBytes puts in front
// of it. A type name that fails to parse is reported but does not stop the caller, because
// EXPECT_TRUE is not fatal.
QByteArray encoded(const QString& type, const QVariant& value)
{
    ColumnType t;
    EXPECT_TRUE(parseColumnType(type, &t)) << type.toStdString();
    ByteWriter w;
    writeValue(w, t, value);
    return w.take();
}

// Names are matched whatever their case and with blanks around the parts. A length, precision or
// scale out of range makes the parse fail rather than being clamped: nvarchar stops at 4000,
// precision at 38, scale at the precision or at 7 for datetime2.
TEST(TdsTypes, ParsesTypeNamesAsWrittenInSql)
{
    struct Case { const char* text; bool ok; SqlType type; int length; int precision; int scale; };
    const Case cases[] = {
        {"int", true, SqlType::Int, 4000, 18, 0},
        {" NVarChar ( 50 ) ", true, SqlType::NVarChar, 50, 18, 0},
        {"varchar(max)", true, SqlType::VarChar, -1, 18, 0},
        {"decimal(10,2)", true, SqlType::Decimal, 4000, 10, 2},
        {"numeric", true, SqlType::Numeric, 4000, 18, 0},
        {"datetime2(3)", true, SqlType::DateTime2, 4000, 18, 3},
        {"time", true, SqlType::Time, 4000, 18, 7},
        {"float(24)", true, SqlType::Real, 4000, 18, 0},
        {"sysname", true, SqlType::NVarChar, 128, 18, 0},
        {"char(max)", false, SqlType::Int, 0, 0, 0},
        {"nvarchar(4001)", false, SqlType::Int, 0, 0, 0},
        {"decimal(39,0)", false, SqlType::Int, 0, 0, 0},
        {"decimal(5,6)", false, SqlType::Int, 0, 0, 0},
        {"datetime2(8)", false, SqlType::Int, 0, 0, 0},
        {"int(4)", false, SqlType::Int, 0, 0, 0},
        {"geography", false, SqlType::Int, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Names the type text in each failure below, since the cases share the same assertions.
        SCOPED_TRACE(c.text);
        ColumnType t;
        ASSERT_EQ(parseColumnType(QString::fromLatin1(c.text), &t), c.ok);
        // After a refused name the contents of t are not checked, so the numbers in those rows are
        // placeholders.
        if (!c.ok)
            continue;
        EXPECT_EQ(t.type, c.type);
        // Length is compared for the two variable character types only, with -1 standing for max.
        // The 4000 in the other accepted rows is never looked at.
        if (c.type == SqlType::NVarChar || c.type == SqlType::VarChar) {
            EXPECT_EQ(t.length, c.length);
        }
        if (c.type == SqlType::Decimal || c.type == SqlType::Numeric) {
            EXPECT_EQ(t.precision, c.precision);
        }
        EXPECT_EQ(t.scale, c.scale);
    }
}

// Numbers are little endian behind a length byte. For decimal(10,2), -12.34 becomes 09 (length),
// 00 (negative), then 1234 as d204. For datetime, one second is 300 ticks, 2c01, after the day
// count from 1900. A time is counted in units of its scale, so time(0) 00:01 is 60, or 3c. A max
// type has an eight-byte total, chunks with four-byte lengths and a zero chunk at the end.
TEST(TdsTypes, EncodesValuesInTheWireLayout)
{
    struct Case { const char* type; QVariant value; const char* hex; };
    const Case cases[] = {
        {"int", -2, "04feffffff"},
        {"bit", true, "0101"},
        {"decimal(10,2)", QStringLiteral("-12.34"), "0900d204000000000000"},
        {"decimal(10,2)", QStringLiteral("1.005"), "09016500000000000000"},  // rounded to the scale
        {"money", QStringLiteral("1"), "080000000010270000"},
        {"datetime", QStringLiteral("1900-01-01 00:00:01"), "08000000002c010000"},
        {"datetime", QStringLiteral("1899-12-31"), "08ffffffff00000000"},
        {"date", QStringLiteral("0001-01-02"), "03010000"},
        {"time(7)", QStringLiteral("00:00:01"), "058096980000"},
        {"time(0)", QStringLiteral("00:01"), "033c0000"},
        {"datetime2(2)", QStringLiteral("0001-01-01 00:00:00.01"), "06010000000000"},
        {"nvarchar(2)", QStringLiteral("あ"), "02004230"},
        {"varchar(4)", QStringLiteral("あ"), "020082a0"},  // code page 932
        {"nvarchar(max)", QStringLiteral("a"), "020000000000000002000000610000000000"},
        {"nvarchar(max)", QVariant(), "ffffffffffffffff"},
        {"varbinary(4)", QStringLiteral("0x0aFF"), "02000aff"},
        {"uniqueidentifier", QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "10ff19966f868b11d0b42d00c04fc964ff"},
        {"int", QVariant(), "00"},
        {"nchar(2)", QStringLiteral("a"), "040061002000"},
    };
    for (const Case& c : cases) {
        // The value is part of the trace because several types occur more than once. A null value
        // adds an empty text.
        SCOPED_TRACE(std::string(c.type) + " " + c.value.toString().toStdString());
        EXPECT_EQ(encoded(QString::fromLatin1(c.type), c.value).toHex().toStdString(), std::string(c.hex));
    }
}

// Each value breaks one limit of its type and must raise invalid_argument instead of being cut or
// wrapped. For example decimal(3,1) leaves two digits before the point, so 100 does not fit, and
// 0x123 has an odd number of hex digits.
TEST(TdsTypes, RefusesValuesThatDoNotFitTheColumn)
{
    const std::pair<const char*, QVariant> bad[] = {
        {"tinyint", 256}, {"int", QStringLiteral("abc")}, {"decimal(3,1)", QStringLiteral("100")},
        {"nvarchar(2)", QStringLiteral("abc")}, {"date", QStringLiteral("2024-02-30")},
        {"time(7)", QStringLiteral("24:00:00")}, {"bit", QStringLiteral("yes")},
        {"varbinary(4)", QStringLiteral("0x123")}, {"uniqueidentifier", QStringLiteral("xyz")},
    };
    for (const auto& [type, value] : bad) {
        SCOPED_TRACE(type);
        ColumnType t;
        // The type itself has to parse, so that the exception expected below can only come from
        // the value.
        ASSERT_TRUE(parseColumnType(QString::fromLatin1(type), &t));
        ByteWriter w;
        EXPECT_THROW(writeValue(w, t, value), std::invalid_argument);
    }
}

// Builds one RPC parameter in the order readRpcParam consumes it: name, status byte, type
// description, value. The name is fixed to @P1, which the decoding test checks.
QByteArray paramBytes(const QString& type, const QVariant& value)
{
    ColumnType t;
    EXPECT_TRUE(parseColumnType(type, &t)) << type.toStdString();
    ByteWriter w;
    w.bVarchar(QStringLiteral("@P1"));
    w.u8(0);
    writeTypeInfo(w, t);
    writeValue(w, t, value);
    return w.take();
}

// A round trip: the server's own writer makes the bytes and its reader turns them into SQL text.
// Unicode types get an N prefix and doubled quotes, so 'a' comes back as N'''a'''. Dates and
// identifiers are quoted, numbers are not, money shows four decimals, and a null gives NULL
// whatever the type.
TEST(TdsTypes, DecodesRpcParametersIntoLiterals)
{
    struct Case { const char* type; QVariant value; const char* literal; };
    const Case cases[] = {
        {"int", -1, "-1"},
        {"bigint", QStringLiteral("-9223372036854775808"), "-9223372036854775808"},
        {"bit", true, "1"},
        {"float", 1.5, "1.5"},
        {"nvarchar(10)", QStringLiteral("'a'"), "N'''a'''"},
        {"nvarchar(max)", QStringLiteral("長い"), "N'長い'"},
        {"varchar(10)", QStringLiteral("あ"), "'あ'"},
        {"decimal(10,2)", QStringLiteral("-12.34"), "-12.34"},
        {"numeric(38,0)", QStringLiteral("12345678901234567890123456789012345678"), "12345678901234567890123456789012345678"},
        {"money", QStringLiteral("-1.5"), "-1.5000"},
        {"datetime", QStringLiteral("1900-01-01 00:00:01"), "'1900-01-01 00:00:01.000'"},
        {"datetime2(7)", QStringLiteral("2024-01-01 00:10:00.1234567"), "'2024-01-01 00:10:00.1234567'"},
        {"date", QStringLiteral("2024-02-29"), "'2024-02-29'"},
        {"time(3)", QStringLiteral("23:59:59.997"), "'23:59:59.997'"},
        {"varbinary(4)", QStringLiteral("0x0aff"), "0x0AFF"},
        {"uniqueidentifier", QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
        {"nvarchar(10)", QVariant(), "NULL"},
        {"int", QVariant(), "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QByteArray bytes = paramBytes(QString::fromLatin1(c.type), c.value);
        ByteReader r(bytes);
        RpcParam p = readRpcParam(r);
        EXPECT_EQ(p.name, QStringLiteral("@P1"));
        EXPECT_EQ(p.literal, QString::fromUtf8(c.literal));
        // Nothing may be left over, because in a real call the next parameter begins at the byte
        // where this one ends.
        EXPECT_TRUE(r.atEnd());
    }
}

// Bad bytes must surface as ProtocolError, not as a read past the end or a shortened value. The
// bytes are written by hand because the encoders would not produce them.
TEST(TdsTypes, MalformedParametersAreRefused)
{
    // Most rows open with 0000, an empty name and a zero status, followed by the type byte. In the
    // first intn row 26 is the type, 04 its size and 05 the value length, which is one more than
    // the type allows. The last row announces a name of five characters with three bytes left.
    const char* const hex[] = {
        "0000",                                  // no type
        "0000260405ffffffff",                    // intn value longer than its type
        "000026040400",                          // value cut short
        "0000f0",                                // a type this server does not take
        "0000e7ffff1104d00000ffffff7f00000000",  // PLP longer than the message
        "0000e708001104d000000300610062",        // odd length of a Unicode value
        "00006a11270f0500",                      // decimal with scale above precision
        "000029080100",                          // time scale 8
        "05410000",                              // name runs past the end
    };
    for (const char* h : hex) {
        SCOPED_TRACE(h);
        QByteArray bytes = QByteArray::fromHex(h);
        ByteReader r(bytes);
        EXPECT_THROW(readRpcParam(r), ProtocolError);
    }
}

// Replacement works on whole names outside quoted text and comments. A plain text replace would
// damage string literals and turn @P10 into 1 followed by 0.
TEST(TdsSql, SubstitutesParametersOutsideLiteralsCommentsAndQuotedNames)
{
    // The key @p2 differs in case from the @P2 in the statement, so the lookup has to ignore case.
    QHash<QString, QString> values{{QStringLiteral("@P1"), QStringLiteral("1")}, {QStringLiteral("@p2"), QStringLiteral("N'x'")},
                                   {QStringLiteral("@P10"), QStringLiteral("10")}};
    // @P100 has no value and stays as it is, although @P1 and @P10 are prefixes of it. @@rowcount
    // and the @P1 inside x@P1 are not parameters either.
    EXPECT_EQ(substituteParameters(QStringLiteral("select @P1, @P2, @P10, @P100, @@rowcount, x@P1"), values),
              QStringLiteral("select 1, N'x', 10, @P100, @@rowcount, x@P1"));
    // Only the last @P1 is replaced. The doubled quote in it''s does not end the literal, and the
    // line break ends the -- comment but not the statement.
    EXPECT_EQ(substituteParameters(QStringLiteral("select '@P1', N'it''s @P1', [@P1], \"@P1\" -- @P1\n/* @P1 */ @P1"), values),
              QStringLiteral("select '@P1', N'it''s @P1', [@P1], \"@P1\" -- @P1\n/* @P1 */ 1"));
    // The question mark form is the one the fixture rules are written in, as in the rule for
    // "where id = ?" in SetUp.
    EXPECT_EQ(markParameters(QStringLiteral("where a = @P1 and b = @P2"), {QStringLiteral("@P1"), QStringLiteral("@P2")}),
              QStringLiteral("where a = ? and b = ?"));
    // Types and OUTPUT are dropped, and the comma inside decimal(10,2) must not be taken for the
    // start of another declaration.
    EXPECT_EQ(declaredParameterNames(QStringLiteral("@P1 int,@P2 nvarchar(4000) OUTPUT, @x decimal(10,2)")),
              (QStringList{QStringLiteral("@P1"), QStringLiteral("@P2"), QStringLiteral("@x")}));
    // A CR LF pair becomes one line feed, not two, and a lone CR counts as a line end as well.
    EXPECT_EQ(normaliseLineEnds(QStringLiteral("a\r\nb\rc\n")), QStringLiteral("a\nb\nc\n"));
}

// The statement has to begin with the word use followed by a name. Brackets and quotes are removed
// from the name and ]] becomes a single ], so [a]]b] names a]b. The separator after the name, a
// semicolon, blank or line break, is not part of the rest.
TEST(TdsSql, RecognisesUseLines)
{
    struct Case { const char* sql; bool ok; const char* db; const char* rest; };
    const Case cases[] = {
        {"use [Sales Demo]", true, "Sales Demo", ""},
        {"USE master;\nselect 1", true, "master", "select 1"},
        {"  use \"x y\"  \nselect 2", true, "x y", "select 2"},
        {"use [a]]b]\n", true, "a]b", ""},
        // A statement may follow the name on the same line.
        {"use [SalesDemo] select name from sysusers", true, "SalesDemo", "select name from sysusers"},
        {"use SalesDemo; select 3", true, "SalesDemo", "select 3"},
        {"use \"x y\" select 4", true, "x y", "select 4"},
        {"select 1\nuse master", false, "", ""},
        {"user_name()", false, "", ""},
        {"use", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QString db, rest;
        // Fatal on a mismatch, since db and rest are meaningful only when a line was recognised.
        ASSERT_EQ(takeUseLine(QString::fromUtf8(c.sql), &db, &rest), c.ok);
        if (c.ok) {
            EXPECT_EQ(db, QString::fromUtf8(c.db));
            EXPECT_EQ(rest, QString::fromUtf8(c.rest));
        }
    }
}

TEST(TdsServer, ListensOnlyOnLoopbackAddresses)
{
    EXPECT_TRUE(isLoopbackAddress(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(isLoopbackAddress(QStringLiteral("127.12.0.9")));
    for (const char* host : {"0.0.0.0", "10.0.0.1", "192.168.1.1", "::1", "localhost", "128.0.0.1", ""}) {
        EXPECT_FALSE(isLoopbackAddress(QString::fromLatin1(host))) << host;
        ServerConfig config;
        config.host = QString::fromLatin1(host);
        Server server(config);
        QString error;
        // The check has to hold in start itself as well as in the helper function, so that no
        // configuration can open the server to the network.
        EXPECT_FALSE(server.start(&error)) << host;
    }
}

// A server in this process with a few rules built in code.
class TdsProtocol : public ::testing::Test {
protected:
    // Sets up the rules first and starts the server last, so every connection sees the full set.
    // The ASSERT stops a test from running against a server that did not start.
    void SetUp() override
    {
        auto responder = std::make_shared<FixtureResponder>();
        qv::db::Fixture f;
        f.exact(QStringLiteral("select 1")).returns({qv::db::column(QStringLiteral("n"), QStringLiteral("int"))}, {{1}});
        f.exact(QStringLiteral("select name from t where id = ?"))
            .returns({qv::db::column(QStringLiteral("name"), QStringLiteral("nvarchar(10)"))}, {{QStringLiteral("名前")}});
        // Ties the rule added just above to the parameter value 7. It works on the last rule in
        // the list, so it must stay directly after that rule and before the next one is added.
        f.rules.back().params = QVariantList{QStringLiteral("7")};
        // 3000 rows of up to 48 characters, for example "行2999 " with its 6 characters repeated 8
        // times. Together they are far larger than one packet, yet each text fits nvarchar(100).
        std::vector<QVariantList> many;
        for (int i = 0; i < 3000; ++i)
            many.push_back({i, QStringLiteral("行%1 ").arg(i).repeated(8)});
        f.exact(QStringLiteral("select * from big")).returns({qv::db::column(QStringLiteral("n"), QStringLiteral("int")),
                                                               qv::db::column(QStringLiteral("t"), QStringLiteral("nvarchar(100)"))},
                                                              many);
        // The answer is the constant 20000, not a computed length. It shows that the pattern
        // matched the statement from its first word to its alias.
        f.pattern(QStringLiteral("select '(x+)' as long_text")).returns({qv::db::column(QStringLiteral("n"), QStringLiteral("int"))}, {{20000}});
        responder->add(f);
        ServerConfig config;
        config.responder = responder;
        // Records statements that no rule answers. The callback shares m_unmatched with the test
        // body, so both sides take m_mutex. It also captures this, so it must not run once the
        // fixture is gone.
        config.unmatched = [this](const QString&, const QString& sql) {
            std::lock_guard lock(m_mutex);
            m_unmatched << sql;
        };
        m_server = std::make_unique<Server>(config);
        QString error;
        ASSERT_TRUE(m_server->start(&error)) << error.toStdString();
    }
    // Stops the server while m_mutex and m_unmatched still exist. Members are destroyed in reverse
    // order of declaration, so m_server would otherwise outlive the two members its callback uses.
    void TearDown() override { m_server->stop(); }

    // SetUp sets no port in the configuration, so tests have to ask the running server for it.
    quint16 port() const { return m_server->port(); }

    std::unique_ptr<Server> m_server;
    std::mutex m_mutex;
    // Statements without a rule, in order of arrival. Hold m_mutex to read or change it.
    QStringList m_unmatched;
};

// Runs several requests over one connection, so it also shows that each reply is complete and
// leaves the stream ready for the next request.
TEST_F(TdsProtocol, AnswersBatchesAndParameterisedCallsAfterLogOn)
{
    RawTdsClient c;
    ASSERT_TRUE(c.connectTo(port()));
    ASSERT_TRUE(c.logOn());
    // The rule is for "select 1" without a line end, so the trailing line break must not prevent
    // the match.
    ASSERT_TRUE(c.sendPacket(1, RawTdsClient::sqlBatch(QStringLiteral("select 1\r\n"))));
    QByteArray reply = c.readReply();
    // 0x81 is the column description token. A reply that begins with it carries a result set and
    // not an error.
    EXPECT_TRUE(reply.startsWith(char(0x81))) << reply.toHex().toStdString();
    EXPECT_TRUE(replyMessages(reply).isEmpty());
    // The rule is found only if @P1 is turned into a question mark and its value 7 is passed along
    // as the parameter.
    ASSERT_TRUE(c.sendPacket(3, RawTdsClient::executeSql(QStringLiteral("select name from t where id = @P1"),
                                                          QStringLiteral("@P1 nvarchar(10)"), {QStringLiteral("7")})));
    reply = c.readReply();
    EXPECT_TRUE(reply.contains(QByteArray::fromHex("0d544d52")));  // 名前 in UTF-16 LE
    EXPECT_TRUE(replyHasToken(reply, 0x79));                      // return status
    EXPECT_TRUE(replyMessages(reply).isEmpty()) << replyMessages(reply).join(QLatin1Char('|')).toStdString();
    // There is no rule for this statement. The reply must then carry exactly one message that
    // quotes it.
    ASSERT_TRUE(c.sendPacket(1, RawTdsClient::sqlBatch(QStringLiteral("select 2"))));
    QStringList messages = replyMessages(c.readReply());
    // Has to be fatal, because the next line indexes the first message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("select 2")));
    {
        std::lock_guard lock(m_mutex);
        // Also proves that the two earlier statements were answered by rules and never reached the
        // callback.
        EXPECT_EQ(m_unmatched, QStringList{QStringLiteral("select 2")});
    }
    // An attention request is acknowledged with a DONE that carries the attention bit.
    ASSERT_TRUE(c.sendPacket(6, {}));
    // The reply is fd for DONE, the status 0x0020 as 2000, then a two-byte command and an
    // eight-byte row count, all zero: 13 bytes in all.
    EXPECT_EQ(c.readReply().toHex(), QByteArray("fd200000000000000000000000"));
}

// Uses a real ODBC driver instead of the raw client, so the splitting and joining of packets is
// checked against an independent implementation.
TEST_F(TdsProtocol, MessagesLongerThanAPacketTravelBothWays)
{
    qvtest::usePrivateOdbcConfig();
    qvtest::OdbcClient client;
    ASSERT_TRUE(client.connect(qvtest::connectionString(port()))) << client.lastError().toStdString();
    ASSERT_TRUE(client.exec(QStringLiteral("select * from big"))) << client.lastError().toStdString();
    ASSERT_EQ(client.results().size(), 1);
    const auto& rows = client.results().at(0).rows;
    ASSERT_EQ(rows.size(), 3000);
    // The last row is the one to check, since a mistake at any packet border before it would shift
    // or damage what follows.
    EXPECT_EQ(rows.at(2999).at(1).toString(), QStringLiteral("行2999 ").repeated(8));
    // A statement of 20000 characters arrives over several packets.
    ASSERT_TRUE(client.exec(QStringLiteral("select '%1' as long_text").arg(QString(20000, QLatin1Char('x')))))
        << client.lastError().left(200).toStdString();
    EXPECT_EQ(client.results().at(0).rows.at(0).at(0).toString(), QStringLiteral("20000"));
}

// Each case gets a fresh connection and breaks one rule of the protocol. The server has to end
// that connection and go on serving others.
TEST_F(TdsProtocol, MalformedInputClosesTheConnection)
{
    struct Case { const char* what; std::function<void(RawTdsClient&)> send; };
    const QByteArray login = RawTdsClient::login7(QStringLiteral("sa"), QStringLiteral("p"), QString());
    // In the first case the header gives a length of 4, less than the 8 bytes of the header
    // itself. In the second it gives 0x9000, or 36864.
    const Case cases[] = {
        {"short header", [](RawTdsClient& c) { c.sendBytes(QByteArray::fromHex("1201000400000100")); }},
        {"packet longer than the limit", [](RawTdsClient& c) { c.sendBytes(QByteArray::fromHex("12019000000001000000")); }},
        {"statement before log-on", [](RawTdsClient& c) { c.sendPacket(1, RawTdsClient::sqlBatch(QStringLiteral("select 1"))); }},
        {"unknown message type", [](RawTdsClient& c) { c.sendPacket(0x55, QByteArray(10, 'x')); }},
        {"login with absurd lengths", [login](RawTdsClient& c) {
             QByteArray l = login;
             // The field table starts at byte 36 with four bytes per field, offset then length.
             // The user name is the second field, so its length is at 42 and 43, low byte first.
             l[42] = char(0xff);  // user name of 32767 characters
             l[43] = char(0x7f);
             c.sendPacket(16, l);
         }},
        {"login longer than its message", [login](RawTdsClient& c) {
             QByteArray l = login;
             // The record begins with its own total length, low byte first. These bytes make it
             // 0x0001ffff, or 131071, far more than is sent.
             l[0] = char(0xff);
             l[1] = char(0xff);
             l[2] = char(0x01);
             c.sendPacket(16, l);
         }},
        {"login cut short", [login](RawTdsClient& c) { c.sendPacket(16, login.left(50)); }},
        {"packet type changes inside a message", [](RawTdsClient& c) {
             // Status 0 leaves the message open, so the next packet should continue type 18 but
             // says 16.
             c.sendPacket(18, QByteArray(4, '\0'), 0x00);
             c.sendPacket(16, QByteArray(4, '\0'));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RawTdsClient c;
        ASSERT_TRUE(c.connectTo(port()));
        k.send(c);
        // Closed by the server, without the client having to end its side first.
        EXPECT_TRUE(c.waitClosed(5000));
    }
    // The listener must still accept and log on a client after all the cases above.
    RawTdsClient after;
    ASSERT_TRUE(after.connectTo(port()));
    EXPECT_TRUE(after.logOn());
}

// Each round opens its own connection, sends one damaged or random message and expects the server
// to close it in time. What the server replies does not matter here.
TEST_F(TdsProtocol, SurvivesHundredsOfRandomAndTruncatedMessages)
{
    // The fixed seed gives the same messages in each run, so a failing round can be repeated.
    // Adding, removing or reordering a draw changes all the messages after it.
    std::mt19937 rng(20240229);
    auto randomBytes = [&](int n) {
        QByteArray b(n, '\0');
        for (char& ch : b)
            ch = char(rng() & 0xff);
        return b;
    };
    // Gives a number from 0 to n - 1. n must be above zero, as it is the divisor.
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    const QByteArray login = RawTdsClient::login7(QStringLiteral("sa"), QStringLiteral("pass"), QStringLiteral("db"));
    const QByteArray rpc = RawTdsClient::executeSql(QStringLiteral("select name from t where id = @P1"),
                                                    QStringLiteral("@P1 nvarchar(10)"), {QStringLiteral("7")});
    const int rounds = 300;
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE(i);
        RawTdsClient c;
        ASSERT_TRUE(c.connectTo(port()));
        const int mode = pick(8);
        // Modes 0 to 3 test the stage before log-on, 4 to 7 the requests that need a session.
        if (mode >= 4) {
            ASSERT_TRUE(c.logOn());
        }
        switch (mode) {
        case 0:  // noise
            c.sendBytes(randomBytes(1 + pick(300)));
            break;
        case 1: {  // a header whose length disagrees with what follows
            QByteArray h = QByteArray::fromHex("1201000000000100");
            // The field holds 16 bits, so a length above 65535 wraps: 66000 is sent as 464. Up to
            // 63 bytes follow, which may be fewer or more than announced.
            int len = pick(70000);
            h[2] = char((len >> 8) & 0xff);
            h[3] = char(len & 0xff);
            c.sendBytes(h + randomBytes(pick(64)));
            break;
        }
        case 2: {  // a log-on record with damaged bytes
            QByteArray l = login;
            // Overwrites one to six bytes. n is drawn once in the loop header, so the number of
            // passes is fixed before the damage starts.
            for (int k = 0, n = 1 + pick(6); k < n; ++k)
                l[pick(int(l.size()))] = char(rng() & 0xff);
            c.sendPacket(16, l);
            break;
        }
        case 3:  // a truncated log-on record
            // Keeps at most the size minus one, so at least one byte is missing, and sometimes the
            // payload is empty.
            c.sendPacket(16, login.left(pick(int(login.size()))));
            break;
        case 4: {  // a damaged or truncated RPC
            // The + 1 lets the whole call survive the cut, and with no bytes damaged below it is a
            // valid request. The isEmpty test keeps pick from being called with zero.
            QByteArray r = rpc.left(pick(int(rpc.size()) + 1));
            for (int k = 0, n = pick(4); k < n && !r.isEmpty(); ++k)
                r[pick(int(r.size()))] = char(rng() & 0xff);
            c.sendPacket(3, r);
            break;
        }
        case 5:  // random batch bytes, headers and all
            c.sendPacket(1, randomBytes(pick(200)));
            break;
        case 6:  // a random transaction-manager request
            // Correct headers come first, so the noise lands in the request itself and not in the
            // header check.
            c.sendPacket(14, RawTdsClient::allHeaders() + randomBytes(pick(20)));
            break;
        case 7:  // a random message type
            // The type can be any of the 256 values, including those the server handles.
            c.sendPacket(uint8_t(rng() & 0xff), randomBytes(pick(40)));
            break;
        }
        // Some rounds send a valid or unfinished message, after which the server may rightly wait
        // for more. Ending the sending side tells it that nothing will come, so it has to close in
        // each mode.
        c.finishSending();
        EXPECT_TRUE(c.waitClosed(5000)) << "mode " << mode;
    }
    // A full log-on and a query show that the server still works, not merely that its port is
    // open.
    RawTdsClient after;
    ASSERT_TRUE(after.connectTo(port()));
    ASSERT_TRUE(after.logOn());
    ASSERT_TRUE(after.sendPacket(1, RawTdsClient::sqlBatch(QStringLiteral("select 1"))));
    EXPECT_TRUE(after.readReply().startsWith(char(0x81)));
}

} // namespace
