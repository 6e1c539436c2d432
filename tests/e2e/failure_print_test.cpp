// A failed comparison of texts or bytes prints them as texts in every test executable, also in a
// test that includes none of the printers itself (they come with the tests' precompiled header).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

TEST(FailurePrint, TextsAndBytesArePrintedAsTexts)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QString::fromUtf8("ファイル"), QStringLiteral("file")), "\"ファイル\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QByteArray("a,\xE6\x97\xA5\r\n"), QByteArray("a,b")), "bytes \"a,日\\r\\n\"");
}
