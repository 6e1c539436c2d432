// The sequence window's text without a window: type defaults and limits, CREATE, ALTER and
// DROP text, the add and reset statements and where a re-created sequence goes on.
#include "objects/sequence_text.h"
#include "tables/define_text.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::seq;

TEST(SequenceText, TypeDefaultsAndLimits)
{
    struct Case {
        const char* type;
        const char* precision;
        const char* min;
        const char* max;
        bool integer;
    };
    const Case cases[] = {
        {"tinyint", "3", "0", "255", true},
        {"smallint", "5", "-32768", "32767", true},
        {"int", "10", "-2147483648", "2147483647", true},
        {"bigint", "19", "-9223372036854775808", "9223372036854775807", true},
        {"decimal", "18", "-999999999999999999", "999999999999999999", false},
        {"numeric", "18", "-999999999999999999", "999999999999999999", false},
        {"float", "", "", "", false},
    };
    for (const Case& c : cases) {
        const TypeDefaults d = DefaultsFor(c.type);
        EXPECT_EQ(d.precision, c.precision) << c.type;
        EXPECT_EQ(d.minimum, c.min) << c.type;
        EXPECT_EQ(d.maximum, c.max) << c.type;
        EXPECT_EQ(IsIntegerType(c.type), c.integer) << c.type;
    }
    QString lo, hi;
    ASSERT_TRUE(TypeLimits(56, lo, hi));
    EXPECT_EQ(lo, "-2147483648");
    EXPECT_EQ(hi, "2147483647");
    EXPECT_FALSE(TypeLimits(62, lo, hi));
    EXPECT_EQ(WithoutPoints("1.5"), "15");
    EXPECT_EQ(WithoutPoints("-1..2"), "-12");
}

TEST(SequenceText, CreateOfTheDefaultsInTheWindow)
{
    Definition d;
    d.increment = "1";
    EXPECT_EQ(CreateText("sales", "[DBO].", "S1", d),
              QStringList({"use [sales]", "go", "CREATE SEQUENCE [DBO].[S1]", "AS bigint", "INCREMENT BY 1",
                           "NO MINVALUE", "NO MAXVALUE", "NO CYCLE ", "CACHE ", "go"}));
}

TEST(SequenceText, CreateWithEveryClause)
{
    Definition d;
    d.type = "decimal";
    d.precision = "10";
    d.start = "-5";
    d.increment = "-1";
    d.noMin = false;
    d.minimum = "-9999999999";
    d.noMax = false;
    d.maximum = "";
    d.cycle = true;
    d.cache = Cache::Specified;
    d.cacheSize = "50";
    EXPECT_EQ(CreateText("", "", "s]1", d),
              QStringList({"CREATE SEQUENCE [s]]1]", "AS decimal (10) ", "START WITH -5", "INCREMENT BY -1",
                           "MINVALUE -9999999999", "CYCLE ", "CACHE 50", "go"}));
    d.cache = Cache::None;
    EXPECT_EQ(CreateText("", "", "s", d),
              QStringList({"CREATE SEQUENCE [s]", "AS decimal (10) ", "START WITH -5", "INCREMENT BY -1",
                           "MINVALUE -9999999999", "CYCLE ", "NO CACHE", "go"}));
}

TEST(SequenceText, AlterWritesTheChangedClausesOnly)
{
    Definition loaded;
    loaded.start = "1";
    loaded.increment = "1";
    loaded.minimum = "-9223372036854775808";
    loaded.maximum = "9223372036854775807";
    loaded.cacheSize = "20";
    const auto alter = [&](const std::function<void(Definition&)>& edit) {
        Definition now = loaded;
        edit(now);
        return AlterText("DBO", "S1", now, loaded);
    };
    EXPECT_TRUE(alter([](Definition&) {}).isEmpty());
    EXPECT_EQ(alter([](Definition& d) {
                  d.cache = Cache::Specified;
                  d.cacheSize = "50";
              }),
              QStringList({"ALTER SEQUENCE [DBO].[S1]", "CACHE 50", "go"}));
    // Clearing NoMinValue without editing the minimum writes no MINVALUE clause.
    EXPECT_TRUE(alter([](Definition& d) { d.noMin = false; }).isEmpty());
    EXPECT_EQ(alter([](Definition& d) {
                  d.noMin = false;
                  d.minimum = "0";
                  d.noMax = false;
                  d.maximum = "100";
                  d.start = "10";
                  d.increment = "2";
                  d.cycle = true;
              }),
              QStringList({"ALTER SEQUENCE [DBO].[S1]", "RESTART WITH 10", "INCREMENT BY 2", "MINVALUE 0",
                           "MAXVALUE 100", "CYCLE ", "go"}));
    loaded.noMin = false;
    EXPECT_EQ(alter([](Definition& d) { d.noMin = true; }), QStringList({"ALTER SEQUENCE [DBO].[S1]", "NO MINVALUE", "go"}));
    // An emptied start value restarts nothing.
    EXPECT_TRUE(alter([](Definition& d) { d.start.clear(); }).isEmpty());
}

TEST(SequenceText, StatementsOfDropDeleteAddAndResetStartWithTheSwitch)
{
    EXPECT_EQ(DropText("sales", "DBO", "S1"), QStringList({"use [sales]", "DROP SEQUENCE [DBO].[S1]", "go"}));
    EXPECT_EQ(DeleteStatement("sales", "DBO", "S1"), "use [sales]\r\nDROP SEQUENCE [DBO].[S1]");
    EXPECT_EQ(NextValueStatement("sales", "DBO", "S1"), "use [sales]\r\nSELECT NEXT VALUE FOR [DBO].[S1]");
    EXPECT_EQ(ResetStatement("sa]les", "DBO", "S1", "100"), "use [sa]]les]\r\nALTER SEQUENCE [DBO].[S1] RESTART WITH 100");
}

TEST(SequenceText, SwitchRuleOfScripts)
{
    EXPECT_TRUE(SwitchWanted(false, 3, true, "sales", "master")); // the window: always
    EXPECT_TRUE(SwitchWanted(true, 0, false, "sales", "sales"));
    EXPECT_FALSE(SwitchWanted(true, 0, true, "sales", "master"));
    EXPECT_TRUE(SwitchWanted(true, 1, false, "sales", "master"));
    EXPECT_FALSE(SwitchWanted(true, 1, false, "sales", "sales"));
    EXPECT_FALSE(SwitchWanted(true, 2, false, "sales", "master"));
    EXPECT_FALSE(SwitchWanted(true, 3, false, "sales", "master"));
}

TEST(SequenceText, NextValueOfARecreatedSequence)
{
    struct Case {
        const char* current;
        const char* increment;
        const char* min;
        const char* max;
        bool cycle;
        const char* next; // nullptr: none
    };
    const Case cases[] = {
        {"1001", "1", "-9223372036854775808", "9223372036854775807", false, "1002"},
        {"10", "-3", "0", "100", false, "7"},
        {"100", "1", "0", "100", false, nullptr},  // exhausted
        {"100", "1", "0", "100", true, "0"},       // cycles to the minimum
        {"1", "-2", "0", "100", true, "100"},      // cycles to the maximum
        {"9223372036854775806", "1", "-9223372036854775808", "9223372036854775807", false, "9223372036854775807"},
        {"99999999999999999999999999999999999998", "1", "-99999999999999999999999999999999999999",
         "99999999999999999999999999999999999999", false, "99999999999999999999999999999999999999"},
        {"1.5", "1", "0", "10", false, nullptr},
        {"5", "0", "0", "10", false, nullptr},
    };
    for (const Case& c : cases) {
        const auto next = NextValue(c.current, c.increment, c.min, c.max, c.cycle);
        if (c.next) {
            ASSERT_TRUE(next.has_value()) << c.current;
            EXPECT_EQ(*next, c.next) << c.current;
        } else {
            EXPECT_FALSE(next.has_value()) << c.current;
        }
    }
}

// Where a re-created sequence goes on: the value the dropped one would have given next, by the
// state the server reports (is_exhausted; from 2017 whether any value was handed out).
TEST(SequenceText, RestartKeepsWhereTheSequenceStood)
{
    struct Case {
        const char* what;
        QStringList row; // is_exhausted, used (NULL before 2017)
        const char* current;
        const char* max;
        bool cycle;
        QStringList lines;
        const char* increment = "1";
        const char* min = "1";
    };
    const QStringList takeThree{"ALTER SEQUENCE [DBO].[S1] RESTART WITH 3", "go", "DECLARE @last numeric(38, 0)",
                                "SELECT @last = NEXT VALUE FOR [DBO].[S1]", "go"};
    const QList<Case> cases = {
        {"in use: the next value", {"0", "1"}, "1001", "2000", false, {"ALTER SEQUENCE [DBO].[S1] RESTART WITH 1002", "go"}},
        // Exhausted by its values whatever the flag says: no value is left after the current one.
        {"at MAXVALUE, not cycling, the flag 0", {"0", "1"}, "3", "3", false, takeThree},
        {"at MAXVALUE, not cycling, before 2017", {"0", ""}, "3", "3", false, takeThree},
        {"counting down at MINVALUE, not cycling, the flag 0", {"0", "1"}, "3", "10", false, takeThree, "-1", "3"},
        {"counting down, a value left", {"0", "1"}, "4", "10", false, {"ALTER SEQUENCE [DBO].[S1] RESTART WITH 3", "go"},
         "-1", "3"},
        {"a step from the current value past MAXVALUE", {"0", "1"}, "9", "10", false, {"ALTER SEQUENCE [DBO].[S1] RESTART WITH 9", "go",
         "DECLARE @last numeric(38, 0)", "SELECT @last = NEXT VALUE FOR [DBO].[S1]", "go"}, "5"},
        {"never used (2017 on): the script's START WITH is the next value", {"0", "0"}, "100", "2000", false, {}},
        {"exhausted: restarted at its last value and that value taken, so it is exhausted again",
         {"1", "1"},
         "3",
         "3",
         false,
         {"ALTER SEQUENCE [DBO].[S1] RESTART WITH 3", "go", "DECLARE @last numeric(38, 0)",
          "SELECT @last = NEXT VALUE FOR [DBO].[S1]", "go"}},
        {"at its bound, cycling: the other bound", {"0", "1"}, "2000", "2000", true, {"ALTER SEQUENCE [DBO].[S1] RESTART WITH 1", "go"}},
        {"before 2017, in use", {"0", ""}, "1001", "2000", false, {"ALTER SEQUENCE [DBO].[S1] RESTART WITH 1002", "go"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RestartText("DBO", "S1", StandingFromCatalog(c.current, c.row), c.increment, c.min, c.max, c.cycle), c.lines);
    }
    // Whether the server leaves it open if the start value was handed out: only before 2017, at the start.
    EXPECT_TRUE(UseUnknown(StandingFromCatalog("100", {"0", ""}), "100"));
    EXPECT_FALSE(UseUnknown(StandingFromCatalog("101", {"0", ""}), "100"));
    EXPECT_FALSE(UseUnknown(StandingFromCatalog("100", {"0", "1"}), "100"));
    EXPECT_FALSE(UseUnknown(StandingFromCatalog("100", {"1", ""}), "100"));
    EXPECT_EQ(StandingQuery(16, "sales"),
              "use [sales]\r\nselect a.is_exhausted, case when a.last_used_value is null then 0 else 1 end from sys.sequences a "
              "where object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
}

// The definition row as the read gives it (texts, NULL as ""): the cache kind from "is cached"
// and the size, NoMinValue/NoMaxValue from the type's limits by system type id.
TEST(SequenceText, SequenceFromCatalogRows)
{
    struct Case {
        const char* what;
        QStringList row; // current, min, max, increment, cached, cache size, type, precision, cycle, start, type id
        Cache cache;
        QString cacheSize;
        bool noMin, noMax, cycle;
    };
    const Case cases[] = {
        {"int at its limits, default cache",
         {"5", "-2147483648", "2147483647", "1", "True", "", "int", "10", "False", "1", "56"},
         Cache::Default, "", true, true, false},
        {"bigint with a cache size and its own range, cycling",
         {" 7 ", "1", "1000", "2", "True", "50", "bigint", "19", "True", "1", "127"},
         Cache::Specified, "50", false, false, true},
        {"not cached; smallint minimum only",
         {"", "-32768", "100", "1", "False", "", "smallint", "5", "0", "-32768", "52"},
         Cache::None, "", true, false, false},
        {"decimal inside its limits",
         {"1", "-999", "999", "1", "1", "", "decimal", "3", "1", "1", "106"},
         Cache::Default, "", false, false, true},
        {"a type id outside the table", {"1", "0", "255", "1", "1", "", "tinyint", "3", "0", "0", "999"},
         Cache::Default, "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CatalogSequence s = SequenceFromCatalog(c.row);
        EXPECT_EQ(s.current, c.row.at(0).trimmed());
        EXPECT_EQ(s.def.minimum, c.row.at(1));
        EXPECT_EQ(s.def.maximum, c.row.at(2));
        EXPECT_EQ(s.def.increment, c.row.at(3));
        EXPECT_EQ(s.def.cache, c.cache);
        EXPECT_EQ(s.def.cacheSize, c.cacheSize);
        EXPECT_EQ(s.def.type, c.row.at(6));
        EXPECT_EQ(s.def.precision, c.row.at(7));
        EXPECT_EQ(s.def.cycle, c.cycle);
        EXPECT_EQ(s.def.start, c.row.at(9));
        EXPECT_EQ(s.systemTypeId, c.row.at(10).toInt());
        EXPECT_EQ(s.def.noMin, c.noMin);
        EXPECT_EQ(s.def.noMax, c.noMax);
    }
}
