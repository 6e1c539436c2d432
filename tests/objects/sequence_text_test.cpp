// The sequence window's text without a window: type defaults and limits, CREATE, ALTER and
// DROP text, the add and reset statements and where a re-created sequence goes on.
#include "objects/sequence_text.h"
#include "tables/define_text.h"

#include "support/name_answers.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::seq;

// The limits are handled as text throughout, since a decimal sequence can exceed what a 64 bit
// integer holds. A type that cannot carry a sequence, such as float, gives empty texts and no
// error.
TEST(SequenceText, TypeDefaultsAndLimits)
{
    struct Case {
        const char* type;
        const char* precision;
        const char* min;
        const char* max;
        bool integer;
    };
    // decimal and numeric start with precision 18, so their limits are eighteen nines. They do not
    // count as integer types although their sequence values are whole numbers.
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
    // TypeLimits goes by system type id, where 56 is int. For an id without limits, such as 62, it
    // returns false.
    ASSERT_TRUE(TypeLimits(56, lo, hi));
    EXPECT_EQ(lo, "-2147483648");
    EXPECT_EQ(hi, "2147483647");
    EXPECT_FALSE(TypeLimits(62, lo, hi));
    // Only the points are removed and the digits close up, without rounding: "1.5" becomes "15",
    // not "1" or "2".
    EXPECT_EQ(WithoutPoints("1.5"), "15");
    EXPECT_EQ(WithoutPoints("-1..2"), "-12");
}

TEST(SequenceText, CreateOfTheDefaultsInTheWindow)
{
    // An untouched Definition means bigint, no bounds, no cycle and the server's own cache size.
    // The empty start writes no START WITH line.
    Definition d;
    d.increment = "1";
    // The schema is passed already quoted and with its point, while the sequence's name is quoted
    // by the function. The blanks at the ends of the lines are part of the expected text.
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
    // A bound that is switched on but left empty writes neither MAXVALUE nor NO MAXVALUE, so the
    // line is missing from the expected text.
    d.noMax = false;
    d.maximum = "";
    d.cycle = true;
    d.cache = Cache::Specified;
    d.cacheSize = "50";
    // An empty database leaves out both the use line and its go, and an empty schema leaves the
    // bare name.
    EXPECT_EQ(CreateText("", "", "s]1", d),
              QStringList({"CREATE SEQUENCE [s]]1]", "AS decimal (10) ", "START WITH -5", "INCREMENT BY -1",
                           "MINVALUE -9999999999", "CYCLE ", "CACHE 50", "go"}));
    // The size "50" is still set but must not show up: the cache kind decides whether it is looked
    // at.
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
    // Edits a copy of loaded and compares the two. loaded is captured by reference, so the change
    // made to it further down applies to the calls after it.
    const auto alter = [&](const std::function<void(Definition&)>& edit) {
        Definition now = loaded;
        edit(now);
        return AlterText("DBO", "S1", now, loaded);
    };
    // With nothing changed the result is empty, not a lone ALTER SEQUENCE line, which the server
    // would refuse.
    EXPECT_TRUE(alter([](Definition&) {}).isEmpty());
    EXPECT_EQ(alter([](Definition& d) {
                  d.cache = Cache::Specified;
                  d.cacheSize = "50";
              }),
              QStringList({"ALTER SEQUENCE [DBO].[S1]", "CACHE 50", "go"}));
    // Clearing NoMinValue without editing the minimum writes no MINVALUE clause.
    EXPECT_TRUE(alter([](Definition& d) { d.noMin = false; }).isEmpty());
    // The clauses come out in a fixed order whatever the order of the edits, and a changed start
    // is written as RESTART WITH.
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
    // noMin is on in a default Definition, so it has to be off in the loaded state before
    // switching it on counts as a change.
    loaded.noMin = false;
    EXPECT_EQ(alter([](Definition& d) { d.noMin = true; }), QStringList({"ALTER SEQUENCE [DBO].[S1]", "NO MINVALUE", "go"}));
    // An emptied start value restarts nothing.
    EXPECT_TRUE(alter([](Definition& d) { d.start.clear(); }).isEmpty());
}

TEST(SequenceText, StatementsOfDropDeleteAddAndResetStartWithTheSwitch)
{
    // DropText is for a script and ends its batch with go. The statements below are sent directly,
    // and go is a word of the client tools that the server does not know, so they have none.
    EXPECT_EQ(DropText("sales", "DBO", "S1"), QStringList({"use [sales]", "DROP SEQUENCE [DBO].[S1]", "go"}));
    EXPECT_EQ(DeleteStatement("sales", "DBO", "S1"), "use [sales]\r\nDROP SEQUENCE [DBO].[S1]");
    EXPECT_EQ(NextValueStatement("sales", "DBO", "S1"), "use [sales]\r\nSELECT NEXT VALUE FOR [DBO].[S1]");
    EXPECT_EQ(ResetStatement("sa]les", "DBO", "S1", "100"), "use [sa]]les]\r\nALTER SEQUENCE [DBO].[S1] RESTART WITH 100");
}

TEST(SequenceText, SwitchRuleOfScripts)
{
    // The first argument tells a script from the window. In a script, mode 0 goes by the third
    // argument and ignores whether the databases differ; mode 1 compares the two names; modes 2
    // and 3 write no switch even for another database.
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
    // The limits themselves are still valid values, so 9223372036854775806 plus 1 is accepted.
    // Going past a limit cycles to the opposite one: 1 minus 2 is -1, below 0, so the next value
    // is 100. The values of 38 nines rule out 64 bit arithmetic. A current value that is not
    // whole, or an increment of 0, has no next value.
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
            // Stops the test before an empty optional is dereferenced.
            ASSERT_TRUE(next.has_value()) << c.current;
            EXPECT_EQ(*next, c.next) << c.current;
        } else {
            EXPECT_FALSE(next.has_value()) << c.current;
        }
    }
}

// Where a re-created sequence goes on: restarted at the dropped one's current value and that value
// taken, so that the catalog reads the current value as it did and the next value follows it,
// by the state the server reports (is_exhausted; from 2017 whether any value was handed out).
TEST(SequenceText, RestartKeepsWhereTheSequenceStood)
{
    // Builds the expected text for a value: restart at it, then take it in a batch of its own. The
    // variable is numeric(38, 0) to hold the largest value a sequence can have, and assigning to
    // it keeps the script from returning a result.
    const auto take = [](const char* current) {
        return QStringList{QStringLiteral("ALTER SEQUENCE [DBO].[S1] RESTART WITH ") + current, "go",
                           "DECLARE @last numeric(38, 0)", "SELECT @last = NEXT VALUE FOR [DBO].[S1]", "go"};
    };
    struct Case {
        const char* what;
        QStringList row; // is_exhausted, used (NULL before 2017)
        const char* current;
        QStringList lines;
    };
    // An empty second field stands for NULL, where the server cannot tell whether a value was
    // used; it is treated as in use. Only a plain "0" there leaves the lines out, since START WITH
    // then already gives the right next value.
    const QList<Case> cases = {
        // Never a RESTART at the next value: the server reads the restart value as the current one.
        {"in use", {"0", "1"}, "1001", take("1001")},
        {"in use, before 2017", {"0", ""}, "1001", take("1001")},
        {"exhausted: that value taken again, so it is exhausted again", {"1", "1"}, "3", take("3")},
        {"counting down below zero", {"0", "1"}, "-40", take("-40")},
        {"beyond 64 bits", {"0", "1"}, "99999999999999999999999999999999999998", take("99999999999999999999999999999999999998")},
        {"never used (2017 on): the script's START WITH is the next value", {"0", "0"}, "100", {}},
        {"a current value that is not a whole number", {"0", "1"}, "1.5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RestartText("DBO", "S1", StandingFromCatalog(c.current, c.row)), c.lines);
    }
    // Whether the server leaves it open if the start value was handed out: only before 2017, at the start.
    EXPECT_TRUE(UseUnknown(StandingFromCatalog("100", {"0", ""}), "100"));
    EXPECT_FALSE(UseUnknown(StandingFromCatalog("101", {"0", ""}), "100"));
    EXPECT_FALSE(UseUnknown(StandingFromCatalog("100", {"0", "1"}), "100"));
    EXPECT_FALSE(UseUnknown(StandingFromCatalog("100", {"1", ""}), "100"));
    // The names are bound as parameters and quoted on the server, so a point or bracket in them
    // does not split the name that object_id parses.
    EXPECT_EQ(StandingQuery(16, "sales"),
              "use [sales]\r\nselect a.is_exhausted, case when a.last_used_value is null then 0 else 1 end from sys.sequences a "
              "where object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
}

// What the source page's CREATE SEQUENCE states, read by the tokens, with what it leaves out as the
// server takes it: the bounds a restart must lie within and the start it otherwise goes on from.
TEST(SequenceText, TheScriptsDefinitionIsReadAsTheServerTakesIt)
{
    struct Case {
        const char* what;
        QStringList lines;
        // A null start marks a script that must be refused, and the fields after it are then not
        // looked at.
        const char* start; // nullptr: not read
        const char* increment = nullptr;
        const char* min = nullptr;
        const char* max = nullptr;
        bool cycle = false;
    };
    // What is left out depends on the type and the direction: smallint counting down starts from
    // its maximum 32767, and decimal (5, 0) has the minimum -99999. Values come back normalised,
    // "+1" as "1". Anything not fully understood, such as a variable or a user's own type, refuses
    // the whole definition instead of guessing at one part.
    const Case cases[] = {
        {"every clause", {"use [sales]", "go", "CREATE SEQUENCE [DBO].[S1]", "AS int", "START WITH 10", "INCREMENT BY -2",
                          "MINVALUE -5", "MAXVALUE 100", "CYCLE ", "CACHE 50", "go"},
         "10", "-2", "-5", "100", true},
        {"nothing but the name: bigint from its minimum", {"create sequence s1"}, "-9223372036854775808", "1",
         "-9223372036854775808", "9223372036854775807", false},
        {"counting down with no START WITH: from its maximum", {"create sequence dbo.S1 as smallint increment by -1 no cache"},
         "32767", "-1", "-32768", "32767", false},
        {"NO MINVALUE, NO MAXVALUE, NO CYCLE, CACHE alone", {"create sequence dbo.S1 as tinyint start with 3 no minvalue",
                                                              "no maxvalue no cycle cache"},
         "3", "1", "0", "255", false},
        {"decimal of its precision", {"create sequence dbo.S1 as decimal (5, 0) start with +1 maxvalue 500;"}, "1", "1",
         "-99999", "500", false},
        {"numeric without a precision", {"create sequence dbo.S1 as numeric start with 1"}, "1", "1", "-999999999999999999",
         "999999999999999999", false},
        {"comments and strings count for nothing",
         {"-- create sequence dbo.S1 as int maxvalue 5", "/* maxvalue 6 */ create sequence [dbo].[s1] as [int] /* maxvalue 7 */",
          "maxvalue 700"},
         "-2147483648", "1", "-2147483648", "700", false},
        {"another sequence's CREATE", {"create sequence dbo.S2 as int"}, nullptr},
        {"a type of the schema's own", {"create sequence dbo.S1 as dbo.Amount start with 1"}, nullptr},
        {"a value that is not a whole number", {"create sequence dbo.S1 as int start with 1.5"}, nullptr},
        {"a value the server would compute", {"create sequence dbo.S1 as int maxvalue @m"}, nullptr},
        {"an increment of 0", {"create sequence dbo.S1 increment by 0"}, nullptr},
        {"no CREATE SEQUENCE", {"select 1"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names are compared by the rule handed in, here one that ignores case, so "s1" in a
        // script is taken for S1.
        const std::optional<Stated> d = test::Answered(test::IgnoresCase, [&](const principal::NameRule& n) { return StatedDefinition(c.lines, "S1", n); });
        if (!c.start) {
            EXPECT_FALSE(d.has_value());
            continue;
        }
        ASSERT_TRUE(d.has_value());
        // Compared as one list, so a failure prints all four values together.
        EXPECT_EQ(QStringList({d->start, d->increment, d->minimum, d->maximum}),
                  QStringList({c.start, c.increment, c.min, c.max}));
        EXPECT_EQ(d->cycle, c.cycle);
    }
    // Both bounds belong to the range: -5 and 100 pass, -6 and 101 do not. "1.5" passes as well,
    // so true does not prove that the value is a whole number.
    const Stated bounded{"1", "1", "-5", "100", false};
    for (const auto& [value, within] :
         QList<std::pair<QString, bool>>{{"-5", true}, {"100", true}, {"101", false}, {"-6", false}, {"1.5", true}})
        EXPECT_EQ(WithinBounds(bounded, value), within) << value.toStdString();
    // Compares by value, not by text: a plus sign and leading zeros make no difference.
    EXPECT_TRUE(SameNumber("+0010", "10"));
    EXPECT_FALSE(SameNumber("10", "11"));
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
    // NoMinValue and NoMaxValue are judged separately, each by whether its bound equals the limit
    // of the type: the smallint row has only its minimum there. The last row names tinyint with
    // its full range of 0 to 255, yet both stay off, because the type id decides and not the name.
    // Flags are accepted as "True" or "1".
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
        // Only the current value is trimmed, " 7 " to "7"; the bounds, the increment and the start
        // are compared with the row's text as it stands.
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
