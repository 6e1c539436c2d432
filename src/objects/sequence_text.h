#pragma once
// The statements and decisions of the sequence window, without any window: the type defaults,
// the NoMinValue/NoMaxValue decision of a loaded sequence, the definition query, CREATE, ALTER
// and DROP SEQUENCE text, the add and reset statements and the value a re-created sequence
// restarts with. Names are bracket-quoted ("]" doubled); numbers come from the numeric fields.
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::principal {
class NameRule;
}

namespace qv::seq {

// Defaults of a data type for a new sequence ("" for a type not in the table).
struct TypeDefaults {
    QString precision, minimum, maximum;
};
TypeDefaults DefaultsFor(const QString& type);
// tinyint, smallint, int, bigint: the precision field stays disabled for them.
bool IsIntegerType(const QString& type);
// The lowest and highest value of a system type id (48, 52, 56, 127, 106, 108); false for
// any other id.
bool TypeLimits(int systemTypeId, QString& lowest, QString& highest);

// The numeric fields take no decimal point: the text without any ".".
QString WithoutPoints(const QString& text);

enum class Cache { Default, Specified, None };

// What the definition page holds.
struct Definition {
    QString type = QStringLiteral("bigint");
    QString precision;
    QString start, increment, minimum, maximum;
    bool noMin = true, noMax = true, cycle = false;
    Cache cache = Cache::Default;
    QString cacheSize;
};

// The definition read: the "use" line, then the query with :OWNER and :NAME. Result columns:
// 0 current value, 1 minimum, 2 maximum, 3 increment, 4 is cached, 5 cache size, 6 type name,
// 7 precision, 8 is cycling, 9 start value, 10 system type id.
QString DefinitionQuery(const QString& database);

// A sequence as the catalog holds it: the current value, the definition and the system type id.
struct CatalogSequence {
    QString current;
    Definition def;
    int systemTypeId = 0;
};
// The row of DefinitionQuery as texts (a NULL cell as ""), each trimmed: the cache is None when
// "is cached" is not set (db::FlagText), Specified with a cache size, else Default; NoMinValue
// and NoMaxValue are set exactly when the minimum and maximum are the type's limits (TypeLimits;
// neither for another type id).
CatalogSequence SequenceFromCatalog(const QStringList& row);

// CREATE SEQUENCE: the switch pair when `switchDatabase` is not empty, the CREATE line with the
// schema prefix as the caller computed it ("[s]." or ""), one clause a line, "go".
QStringList CreateText(const QString& switchDatabase, const QString& schemaPrefix, const QString& name,
                       const Definition& d);
// ALTER SEQUENCE [s].[n] with a clause for each field that differs from the loaded one, "go";
// empty when nothing differs.
QStringList AlterText(const QString& schema, const QString& name, const Definition& now, const Definition& loaded);
// "use [db]", "DROP SEQUENCE [s].[n]", "go".
QStringList DropText(const QString& database, const QString& schema, const QString& name);
// One statement of the delete action: "use [db]" and DROP SEQUENCE.
QString DeleteStatement(const QString& database, const QString& schema, const QString& name);
// The add action: "use [db]" and SELECT NEXT VALUE FOR [s].[n].
QString NextValueStatement(const QString& database, const QString& schema, const QString& name);
// The reset action: "use [db]" and ALTER SEQUENCE [s].[n] RESTART WITH start. The switch
// comes first, so the statement never acts in another database the shared session is in.
QString ResetStatement(const QString& database, const QString& schema, const QString& name, const QString& start);

// Integer text (as the server writes sequence values, up to 38 digits); nullopt otherwise.
std::optional<__int128> ParseInteger(const QString& text);
QString IntegerText(__int128 value);

// The value NEXT VALUE FOR gives after `current` (the sequence's current value): current plus
// the increment; past a bound, a cycling sequence goes on at the other bound (minimum for a
// positive increment, maximum for a negative one); a sequence that is not cycling has no next
// value (nullopt), nor has one whose values are not integers.
std::optional<QString> NextValue(const QString& current, const QString& increment, const QString& minimum,
                                 const QString& maximum, bool cycle);
// Where a sequence stands beyond its current value: the "use" line, then (with :OWNER and :NAME)
// is_exhausted and, from version 14, whether it ever handed out a value (1 or 0: last_used_value
// is NULL until it does; NULL before version 14, where the server does not say).
QString StandingQuery(int version, const QString& database);
struct Standing {
    QString current;
    bool exhausted = false;
    std::optional<bool> used; // unknown before version 14
};
// The row of StandingQuery as texts with the current value read.
Standing StandingFromCatalog(const QString& current, const QStringList& row);
// Whether the server cannot say if the current value was handed out: a current value equal to
// the start (a sequence never used reports its start value), not exhausted, use unknown.
bool UseUnknown(const Standing& s, const QString& start);
// The batches that put a re-created sequence where the dropped one stood: nothing for a sequence
// that never handed out a value (the script's START WITH is its next value) or whose current
// value is not a whole number; otherwise "ALTER SEQUENCE [s].[n] RESTART WITH <current>", "go"
// and the current value taken once ("DECLARE @last numeric(38, 0)", "SELECT @last = NEXT VALUE
// FOR [s].[n]", "go"): the server then reads the current value and the last value used as the
// dropped sequence had them (after a RESTART alone it reads the restart value as current and no
// value used), the next value is the current one plus the increment the script states, and a
// sequence that had no value left (exhausted) has none again.
QStringList RestartText(const QString& schema, const QString& name, const Standing& standing);

// What a CREATE SEQUENCE of the lines states for the sequence called `name` (its last name part,
// compared by `names`: the database's collation), read by the T-SQL tokens, with what it leaves out as
// the server takes it: the type bigint, INCREMENT BY 1, MINVALUE and MAXVALUE the type's limits
// (also for NO MINVALUE / NO MAXVALUE; a decimal or numeric of precision p: ±(10^p - 1), p 18
// when not written), START WITH the minimum counting up and the maximum counting down, NO CYCLE.
// Whole numbers as IntegerText writes them. nullopt when the lines hold no CREATE SEQUENCE of
// that name, a value is not a whole number, the increment is 0, or the type is one of a schema's
// own (its limits are not in the script).
struct Stated {
    QString start, increment, minimum, maximum;
    bool cycle = false;
};
std::optional<Stated> StatedDefinition(const QStringList& lines, const QString& name, const principal::NameRule& names);
// Whether `value` lies between the stated minimum and maximum (true when a value is not a
// whole number: the server decides).
bool WithinBounds(const Stated& d, const QString& value);
// Whether two texts are the same whole number (the same text where either is none).
bool SameNumber(const QString& a, const QString& b);

} // namespace qv::seq
