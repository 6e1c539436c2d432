// The parts of the live tier's connection string that log the program on reach it as written: a
// braced value whole, its ";" and "}}" included.
#include "support/connection_string.h"

#include <gtest/gtest.h>

using namespace qvtest;

TEST(ConnectionString, EachValueIsReadAsWritten)
{
    const QString dsn = QStringLiteral("Driver=FreeTDS; Server = 127.0.0.1 ;port=1433;UID=qv;PWD={a;b}}c=d};TDS_Version=7.4");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"Driver", "FreeTDS"}, {"Server", "127.0.0.1"}, {"Port", "1433"},     {"uid", "qv"},
                 {"PWD", "a;b}c=d"},   {"TDS_Version", "7.4"},  {"Database", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(DsnValue(dsn, QString::fromLatin1(c.key)), QString::fromLatin1(c.value)) << c.key;
    EXPECT_EQ(DsnServerText(dsn), "127.0.0.1,1433");
    EXPECT_EQ(DsnServerText("Server=host,1500;Port=1433"), "host,1500");
    // A value holding "%2" leaves the next one as it was.
    EXPECT_EQ(DsnLogOnSwitch("UID=u%2;PWD=p%1", "s"), "/U=u%2/p%1@s");
}
