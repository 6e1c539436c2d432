#pragma once
// The check before COMMIT of every apply that drops and creates an object again: one read of the
// catalog rows that describe the object (its snapshot) before anything is sent, the same read
// again after the re-create inside the same transaction, and the comparison of the two. Every
// row is keyed by names, never by ids, so that a property the CREATE did not give back shows as
// a difference whatever new ids the server handed out.
//
// A snapshot is a set of "property → value" pairs. A property is written
// "<member>: <column>", e.g. "index [IX_a]: fill_factor", "column [b]: collation_name",
// "permission GRANT SELECT to [u]: grantor"; every catalog row also gives its member alone
// (value "") so that a row that is gone is named even when all its columns are left out.
//
// The read (SnapshotSql) is one statement, which reads each catalog row once. From 2005 on it
// is one row per catalog view (an empty k, the view's rows as FOR XML RAW in v, every column of
// the view whatever the version has, binary columns in base64), after the rows that grow with
// an object's columns (its columns, its default constraints) as result sets of their own; SQL Server 2000 gets one row per property (k, v) from the
// older catalog (sysobjects, syscolumns, sysindexes, sysindexkeys, sysproperties, sysprotects,
// syscomments, sysusers, sysmembers, syslogins; a table's rows by count_big(*)). Columns that
// every CREATE renews (ids, dates, the highest column id used) are left out when the rows are
// decoded (RenewedColumns); where an id names something that stays (a rule, a default, an XML
// schema collection, a file group, a history table), the read gives its name beside it.
//
// What the user's change is meant to change is left out by the window: a list of patterns
// ("*" any text) over the property names, e.g. "module *: definition".
#include <QList>
#include <memory>
#include <QMap>
#include <QString>
#include <QStringList>

namespace qv::recreate {

// What a re-create drops: a schema object (table, view, procedure, function, trigger, sequence,
// synonym; an index or constraint window names its table), a database principal (user, role),
// a schema, or a login (server level).
enum class Scope { None, Object, Principal, Schema, Login };

struct Target {
    Scope scope = Scope::None;
    QString database;
    QString schema; // Object only
    QString name;
    // Object only: the object is a table whose own re-create copies its rows (before 2005 they
    // are counted, see SnapshotSql).
    bool table = false;
};

// The snapshot: property → value.
using Snapshot = QMap<QString, QString>;

// The statement that reads the snapshot (the "use" line of the database first, where there is
// one), for a server of major version dbVer (8: 2000, 9: 2005 …). Empty for Scope::None.
// On Azure SQL Database the login's read leaves out the server-level views it does not have
// (credentials, server permissions) and LOGINPROPERTY.
QString SnapshotSql(const Target& target, int dbVer, bool azure = false);

// The decoded rows of the answer: each (k, v) pair as SnapshotSql's answer gives it.
Snapshot DecodeSnapshot(const QList<QPair<QString, QString>>& rows);

// The decoded rows of a result set that gives a catalog view's rows as they are (from 2005 on an
// object's columns and default constraints, which grow with its columns: no XML is written per
// value): the column "key" names the member, every other column a property of it, in the same
// texts as the XML (a bit 1 or 0, binary in base64); a NULL cell (an invalid QVariant) gives no
// property, as the XML gives no attribute. Added to out.
void DecodeRows(Snapshot& out, const QStringList& columns, const QList<QVariantList>& rows);

// The columns dropped when rows are decoded: ids and dates every CREATE renews.
const QStringList& RenewedColumns();

// One difference: a property whose value is not what it was (`before` or `after` null when the
// property is missing on that side), or not the value the re-create was expected to leave.
struct Difference {
    QString property;
    QString before;   // isNull(): not there before
    QString after;    // isNull(): not there after
    QString expected; // isNull(): the value before was expected again
};

// A property the re-create is known to leave at another value than it read before, the object
// being the same: the properties `property` matches (wildcards as in leaveOut) that read `before`
// are compared with `after` instead of their value before (any other value, the one before
// included, is a difference). E.g. an identity reseeded in a table that gets no rows back reads
// the next value where the original read the last one handed out.
struct Expected {
    QString property;
    QString before;
    QString after;
};

// The differences of two snapshots, in the order of the property names, leaving out what
// `leaveOut` matches (wildcards: "*" any text, matched whole, letter case ignored): a pattern
// with ": " matches property names ("index [IX]: fill_factor"); one without names members
// ("trigger [t] event *"): their row, and every property of such a member the change takes
// away. A member that only the second snapshot has (no property of it in the first) is what
// the change adds, not a loss, and is not listed. A property that `expected` names is compared
// with the value it gives (leaveOut still wins).
QList<Difference> Compare(const Snapshot& before, const Snapshot& after, const QStringList& leaveOut,
                          const QList<Expected>& expected = {});

// The box that names each property that would have been lost (at most `shown` lines, then the
// count of the rest), values cut to a line.
QString LossText(const QList<Difference>& differences, int shown = 20);

// The line of the execution log that says the re-create did not keep the object (the box says
// what in detail).
QString LossLogLine(int count);

// The message of a read before the re-create that found no row of the object `target` names.
QString EmptyReadText(const Target& target);

// The patterns that leave out a member with all its properties: {member, member + ": *"}.
QStringList Whole(const QString& member);

// An object's snapshot read under `name` keyed as if read under `formerName`: the members that
// name the object itself ("object [n]", "module [n]", "trigger [n]", "extended property [n] …",
// "permission … on [n] …", the name bracketed as quotename gives it) take the former name, so
// that a renamed object is compared with the one it was; any other key stays.
Snapshot UnderFormerName(const Snapshot& after, const QString& formerName, const QString& name);

// A member of the table (an index, a key or another constraint) that the re-create leaves under
// another name: `formerName` as read before, `name` (both unquoted) as the source text makes it;
// `index`: it is an index (its rows of sys.indexes, sys.stats and their extended properties),
// `constraint`: it is a constraint (its rows of the constraint views and sys.objects and its
// extended properties); a key's index is both.
struct MemberRename {
    QString formerName;
    QString name;
    bool index = false;
    bool constraint = false;
};

// A table's snapshot read after such a re-create keyed as if the member had kept its former name:
// the members "index [n]", "statistics [n]", "extended property index [n] …" (an index) and
// "constraint [n]", "object [n]", "foreign key [n]", "extended property [n] …" (a constraint), the
// name bracketed as quotename gives it, with what follows, take the former name, and so does the
// value of their property "name"; any other key stays. So a renamed member is compared with the
// one it was, and what it lost is named as of the former one.
Snapshot MemberUnderFormerName(const Snapshot& after, const MemberRename& rename);

// The patterns a re-create from a source text leaves out: what the CREATE text of the object
// `name` (unquoted) states itself (its definition and the options written in it, with the
// collation its text is read under, its parameters, a view's or function's columns, a trigger's
// events and kind). A module's QUOTED_IDENTIFIER and ANSI_NULLS are not in the text and are
// compared, as is every other module and trigger of the object (a view's triggers, created
// again from their own scripts).
QStringList SourceTextLeaveOut(const QString& name);

// What a function's re-create from its source text leaves out besides: the members of the table a
// multi-statement function returns (its PRIMARY KEY, UNIQUE, CHECK and DEFAULT, their indexes and
// statistics) get names the server makes up at every CREATE, the table's grammar naming none, so
// one that is gone is no loss. The function's own row stays compared: its object row by the
// prefix of a made-up constraint name (PK__, UQ__, CK__, DF__).
QStringList ReturnedTableLeaveOut();

// An index of a table whose storage moves (another file group or partition scheme): its name
// (unquoted), the columns it is keyed on (unquoted), and whether the re-create writes it without
// a place of its own (it lay on the default file group), so that the server puts it where the
// table's rows go.
struct MovedIndex {
    QString name;
    QStringList keyColumns;
    bool withTheRows = false;
};

// The patterns a change of a column's definition-page row leaves out where the column stays
// (`column`, unquoted; a column renamed or taken away goes whole): what the row states, which the
// CREATE TABLE writes anew (its type, length, precision and scale, nullability, default,
// collation, mask, computed expression, place), and where `typeChanged` (another type or length,
// or computed now or no longer) what follows the type: ANSI padding, an xml column's schema
// collection and DOCUMENT, a vector's dimensions. With `identity` its IDENTITY as well (its
// identity row, before 2005 its NOT FOR REPLICATION). Whatever else the column had (ROWGUIDCOL,
// SPARSE, FILESTREAM, encryption, GENERATED ALWAYS, HIDDEN, a bound rule) and its rows in
// indexes, statistics, comments and permissions (a key's descending order) stay compared.
QStringList ChangedColumnLeaveOut(const QString& column, bool typeChanged, bool identity);

// The patterns a move of the table's storage leaves out: where its rows lie (its heap, its
// clustered index `clustered`, unquoted, "" for none), its large values, and the file group of
// every index that goes with the rows; where the table is or becomes partitioned (partitioned)
// also the partitions of those members and the rows of the partitioning columns that are not
// their key columns. An index the re-create writes ON its own file group or partition scheme
// stays compared: landing elsewhere is a loss.
QStringList StorageMoveLeaveOut(const QString& clustered, const QList<MovedIndex>& indexes, bool partitioned,
                                const QStringList& partitionColumns);

} // namespace qv::recreate

namespace qv {
class TObjectSession;
namespace db {
class Query;
}
} // namespace qv

namespace qv::recreate {

// The snapshot from the open answer to SnapshotSql's statement: every result set of it, (k, v)
// (DecodeSnapshot) or a view's rows (DecodeRows); the query is closed afterwards, also when a
// read throws.
Snapshot ReadAnswer(db::Query* answer);

// The checks' catalog reads since the program started, any thread (for figures and tests): how
// many, and the time they took.
struct ReadTotals {
    qint64 reads = 0;
    double ms = 0;
};
ReadTotals ReadsSoFar();

// One check around one re-create: the read before is taken when it is built (before anything is
// sent), After reads again and compares. Inactive for Scope::None (a new object). A read before
// that finds no row raises Exception (EmptyReadText): the object is there, so the read did not
// see it, and nothing could be compared.
class Check {
public:
    // `afterName`, `afterSchema`: the name and schema the re-create leaves the object under when
    // they are others (a source page that creates a principal or a module under a new name): the
    // read after takes them, and the name and schema are no difference (an object's members are
    // compared under its former name, UnderFormerName); "" for the target's own.
    Check(TObjectSession* session, const Target& target, const QStringList& leaveOut,
          const QList<Expected>& expected = {}, const QString& afterName = {}, const QString& afterSchema = {});
    // A member of the target table that the re-create renames: the read after is keyed under its
    // former name (MemberUnderFormerName) before it is compared.
    void RenameMember(const MemberRename& rename) { m_member = rename; }
    ~Check();
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;
    bool Active() const { return m_target.scope != Scope::None; }
    // The read after the re-create (inside its transaction) and the comparison: "" when nothing
    // but what the user's change covers differs, else the log line (LossLogLine).
    QString After();
    const QList<Difference>& Differences() const { return m_differences; }

private:
    TObjectSession* m_session;
    // The two reads' query: the read after runs the statement the read before prepared.
    std::unique_ptr<db::Query> m_read;
    Target m_target;
    QString m_afterName;
    QString m_afterSchema;
    MemberRename m_member;
    QStringList m_leaveOut;
    QList<Expected> m_expected;
    Snapshot m_before;
    QList<Difference> m_differences;
};

} // namespace qv::recreate
