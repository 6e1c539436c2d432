/*
 * Checks that lines split across reads are joined, even between the CR and the LF.
 */
#include <gtest/gtest.h>

#include "services/process_runner.h"

using namespace qv;

TEST(LineAssembler, JoinsPiecesAcrossReads)
{
    LineAssembler a;
    EXPECT_TRUE(a.add("ab").isEmpty());
    EXPECT_EQ(a.add("c\r"), QStringList());
    EXPECT_EQ(a.add("\nd\n\ne"), QStringList({"abc", "d", ""}));
    EXPECT_EQ(a.rest(), "e");
}
