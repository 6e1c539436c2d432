#include <gtest/gtest.h>

#include "sqltext/batch_splitter.h"
#include "platform/textcodec.h"

using namespace qv;

TEST(BatchSplitter, GoLineRules)
{
    const struct {
        const char* line;
        bool trimmed, exact;
    } cases[] = {
        {"go", true, true},     {"GO", true, true},      {"Go", true, true},
        {" go ", true, false},  {"go ", true, false},    {"\tgo\r", true, false},
        {"go;", false, false},  {"go 2", false, false},  {"gox", false, false},
        {"", false, false},     {"g", false, false},     {"-- go", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsGoLine(QString(c.line), GoLineRule::Trimmed), c.trimmed) << c.line;
        EXPECT_EQ(IsGoLine(QString(c.line), GoLineRule::Exact), c.exact) << c.line;
    }
}

TEST(BatchSplitter, LinesIntoBatches)
{
    const QStringList lines = {"go", "a", "b", " GO ", "go", "c", "go", "d"};
    const auto batches = SplitBatches(lines, GoLineRule::Trimmed);
    ASSERT_EQ(batches.size(), 5u);
    EXPECT_EQ(batches[0].lineCount, 0);
    EXPECT_EQ(batches[0].goLine, 0);
    EXPECT_EQ(batches[1].firstLine, 1);
    EXPECT_EQ(batches[1].lineCount, 2);
    EXPECT_EQ(batches[1].goLine, 3);
    EXPECT_EQ(batches[2].lineCount, 0); // two go lines in a row
    EXPECT_EQ(BatchText(lines, batches[3]), "c\r\n");
    EXPECT_FALSE(batches[4].endedByGo());
    EXPECT_EQ(BatchText(lines, batches[4]), "d\r\n");
    EXPECT_EQ(SplitBatchTexts(lines, GoLineRule::Trimmed), QStringList({"a\r\nb\r\n", "c\r\n", "d\r\n"}));
    // With the exact rule " GO " is part of the batch.
    EXPECT_EQ(SplitBatchTexts(lines, GoLineRule::Exact),
              QStringList({"a\r\nb\r\n GO \r\n", "c\r\n", "d\r\n"}));
    // No go line: one batch; only go lines: nothing to run; blank batches are skipped.
    EXPECT_EQ(SplitBatchTexts({"a", "b"}, GoLineRule::Trimmed), QStringList({"a\r\nb\r\n"}));
    EXPECT_TRUE(SplitBatchTexts({"go"}, GoLineRule::Exact).isEmpty());
    EXPECT_TRUE(SplitBatchTexts({" ", "go", "\t"}, GoLineRule::Trimmed).isEmpty());
    EXPECT_EQ(SplitBatches({}, GoLineRule::Trimmed).size(), 1u);
}

TEST(BatchSplitter, ItemsHoldingSeveralLinesAreCutFirst)
{
    const QStringList items = {"use [db]\r\ngo", "create table t (a int)", "go"};
    EXPECT_EQ(ExpandLineBreaks(items),
              QStringList({"use [db]", "go", "create table t (a int)", "go"}));
    EXPECT_EQ(SplitBatchTexts(ExpandLineBreaks(items), GoLineRule::Exact),
              QStringList({"use [db]\r\n", "create table t (a int)\r\n"}));
}


TEST(BatchSplitter, WholeTextWithMixedLineEnds)
{
    // A text as the windows hand it over: read into lines at CR LF, LF and a lone CR alike.
    struct Case {
        const char* text;
        GoLineRule rule;
        QStringList batches;
    };
    const Case cases[] = {
        // The cut is line-based: a "GO" line inside a literal still ends a batch.
        {"select 1\r\ngo\nselect '\r\nGO\r\n'\n  go  \r\nx", GoLineRule::Trimmed,
         {"select 1\r\n", "select '\r\n", "'\r\n", "x\r\n"}},
        {"select 1\r\ngo\nselect '\r\nGO\r\n'\n  go  \r\nx", GoLineRule::Exact,
         {"select 1\r\n", "select '\r\n", "'\r\n  go  \r\nx\r\n"}},
        // A lone CR ends a line, so a "go" after it ends the batch as the server's client would.
        {"select 1\rgo\rselect 2", GoLineRule::Exact, {"select 1\r\n", "select 2\r\n"}},
        {"a\r\ngo\r\n", GoLineRule::Exact, {"a\r\n"}},
        {"", GoLineRule::Exact, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitBatchTexts(SplitTextLines(QString::fromUtf8(c.text)), c.rule), c.batches) << c.text;
}
