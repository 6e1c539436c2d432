#pragma once
// The re-create of an existing table with its data kept, without any window: the backup table
// (its name, the statements that fill it), the copy back into the new table, the scripts of the
// table's constraints and indexes read from the server, and the order in which the apply runs
// them. Every name goes through QuoteIdentifier, every text into a query as a literal through
// QuoteLiteral.
#include "connection/recreate_check.h"
#include "tables/index_script.h"
#include "tables/table_model.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace qv::table {

// The backup table's name: the table name's first 19 characters (a surrogate pair is never cut),
// "_" and the time as month, day, hour, minute, second (two digits each).
QString BackupTableName(const QString& table, const QDateTime& now);

// The backup on servers other than Azure: switch, "SELECT * INTO [s].[backup]", "  FROM [s].[t]", "go".
void AppendBackup(QStringList& lines, const QString& database, const QString& schema, const QString& table,
                  const QString& backup);

// Azure: the backup table is created from the server's current columns, gets the clustered
// index and is filled from the table before the table is dropped.
struct AzureColumn {
    QString name, type, maxLength, precision, scale;
    bool nullable = true;
    bool identity = false;
    QString seed, increment, definition;
};
struct AzureIndexColumn {
    QString name;
    bool included = false;
};
// Columns of the table (no parameters): name, type, maximum length, precision, scale,
// is_nullable, is_identity, seed, increment, default definition.
QString AzureColumnsQuery(const QString& schema, const QString& table);
// Columns of the clustered index: name, is_included_column.
QString AzureClusteredIndexQuery(const QString& schema, const QString& table);
AzureColumn AzureColumnFromRow(const QVariantList& row);
void AppendAzureBackup(QStringList& lines, const QString& schema, const QString& table, const QString& backup,
                       const QList<AzureColumn>& columns, const QList<AzureIndexColumn>& clustered);

// The copy back, by names: the grid row loaded as n is the column the window loaded as n
// (`m.saved`), selected from the backup under that name.
struct CopyBack {
    QStringList insertColumns; // quoted grid names
    QStringList selectColumns; // quoted names as loaded, which the server holds
    bool identity = false;     // an identity column is written: IDENTITY_INSERT around the copy
};
// "use [db]" + " select name, colid from syscolumns where id = object_id(…) ORDER BY colid" (OWNER, NAME).
QString ServerColumnsQuery(const QString& database);
// `serverColumns`: the names ServerColumnsQuery reads at apply time, the columns the backup
// gets. A loaded column the server no longer holds is not selected (ColumnsChangedSinceLoad
// stops the apply before that). Computed and row-version columns are never written; identity
// only when such a column is.
CopyBack MatchCopyBack(const TableModel& m, const QStringList& serverColumns);
// Where the server's columns at apply time (`serverColumns`, in column-id order) are not those
// the window loaded (`loaded`, in order): one line for each loaded column the server no longer
// holds ("・サーバーにない列：[c]"), each it holds that was not loaded ("・読み込んでいない列：[c]"),
// or, with the same names, their order; empty where they are the same.
QStringList ColumnsChangedSinceLoad(const QList<TableColumn>& loaded, const QStringList& serverColumns);
void AppendCopyBack(QStringList& lines, const QString& database, const QString& schema, const QString& table,
                    const QString& backup, const CopyBack& copy);

// The drop of the backup table after a clean run.
QString DropBackupStatement(const QString& database, const QString& schema, const QString& backup);

// Constraints (CHECK, FOREIGN KEY, UNIQUE) and indexes of the table as the server holds them
// (parameters OWNER, NAME; the database switch in front). Each gives rows that the matching
// routine below turns into statements, each followed by "go".
QString CheckConstraintQuery(int version, const QString& database);
QString ForeignKeyQuery(int version, const QString& database);
QString UniqueConstraintQuery(int version, const QString& database);
// A CHECK or FOREIGN KEY keeps its state: added WITH NOCHECK when it was switched off or not
// trusted (the rows are not checked again), NOT FOR REPLICATION where it had it, and switched
// off again by "NOCHECK CONSTRAINT" where it was.
// Rows: name, definition (pieces of one name are joined), disabled, not trusted, not for replication;
// the columns `renames` lists under their new names (RenameBracketedColumns).
QStringList CheckConstraintLines(const QList<QVariantList>& rows, const QString& target,
                                 const QMap<QString, QString>& renames = {});
// Rows: name, column, referenced schema, referenced table, referenced column, delete action,
// update action (0 none, 1 cascade, 2 set null, 3 set default), disabled, not trusted, not for
// replication.
QStringList ForeignKeyLines(const QList<QVariantList>& rows, const QString& target);
// The name of a copy's constraint (constraint names are unique per schema): the table's name in
// it becomes the copy's ("UQ_Customers_Code" of a copy Clients: "UQ_Clients_Code"), else the
// copy's name is appended with "_".
QString CopyConstraintName(const QString& name, const QString& table, const QString& copy);
// Rows: name, column, index type (1 clustered), descending. keys: the table's indexes as
// IndexesFromRows reads them (IndexDefinitionQuery with the keys' indexes): each constraint's
// index of the same name keeps its options (KeyOptionLines), its file group or partition scheme
// ("ON …", with writeStorage) and its disabled state (KeyAfterLines).
QStringList UniqueConstraintLines(const QList<QVariantList>& rows, const QString& target,
                                  const QList<CatalogIndex>& keys = {}, int version = 15, bool writeStorage = true);
// The data compression of a heap's partitions (parameters OWNER, NAME; the database switch in
// front; from version 10): one row, "1:PAGE,2:ROW" as CatalogIndex::options.compression reads,
// NULL for a table with a clustered index (its compression is the index's).
QString HeapCompressionQuery(const QString& database);
// Rows of IndexDefinitionQuery (index_script.h): every index written back as it stands, with its
// options, storage and disabled state. An index that cannot be written (a hash or selective XML
// index) raises Exception naming it, before anything is sent. The columns `renames` lists are
// written under their new names (RenameIndexColumns).
QStringList IndexLines(const QList<QVariantList>& rows, const QString& target, int version,
                       const QMap<QString, QString>& renames = {});

// The foreign keys of other tables that reference the table (parameters OWNER, NAME; the
// database switch in front). Rows: schema and name of the referencing table, key name, its
// column, the referenced column, delete action, update action (as ForeignKeyLines), disabled, not
// trusted, not for replication.
QString ReferencingForeignKeyQuery(int version, const QString& database);
// The statements that drop those keys before the table is dropped, and add them again (with
// their actions and state as ForeignKeyLines writes them: checked against the rows only where they
// were trusted) once the rows are back.
struct ReferencingKeys {
    QStringList drop;
    QStringList add;
};
ReferencingKeys ReferencingForeignKeyLines(const QList<QVariantList>& rows, const QString& schema, const QString& table);

// What a trigger's script does not hold, for one row of TriggerQuery (its owner and name, the
// disabled flag at 2, first and last on INSERT, UPDATE, DELETE at 8 to 13): its order
// ("EXEC sp_settriggerorder …") and "DISABLE TRIGGER" where it was switched off, each with "go".
QStringList TriggerStateLines(const QVariantList& trigger, int version, const QString& table);

// The identity's current value of the table as it stands, its increment, its seed and whether
// the table holds rows (1 or 0) (no parameters: the names are written into the query as literals,
// after the database switch): one row, the value NULL when no identity value was ever handed out
// (the next row gets the seed). From 2005 on sys.identity_columns.last_value says so; before it
// IDENT_CURRENT still at the seed in a table without rows counts as never used (the catalog cannot
// tell it from one row added and deleted).
QString IdentityCurrentQuery(int version, const QString& database, const QString& schema, const QString& table);
// An identity as a text gives it: its column (as named, unquoted; empty where the text names
// none), its seed and its increment (1 and 1 where the text writes neither).
struct IdentitySpec {
    QString column;
    qint64 seed = 1;
    qint64 increment = 1;
    bool operator==(const IdentitySpec&) const = default;
};
// The identity a grid's default cell gives ("IDENTITY", "IDENTITY(1000, -1)"); nullopt where the
// cell gives none, or a seed or increment that is no whole number in range, or an increment 0.
std::optional<IdentitySpec> IdentityOfCell(const QString& cell);
// The identity of the first CREATE TABLE in a script (comments, strings and quoted names read as
// the server reads them): the column whose definition holds IDENTITY, with its seed and
// increment; nullopt where that table has no identity column, the script no CREATE TABLE, or
// its seed or increment is no whole number in range.
std::optional<IdentitySpec> ScriptIdentity(const QString& script);
// What the check before COMMIT is to read of the identity after ReseedLines' reseed under the old
// seed and increment where the new table gets no rows back (rowsBack false: the old table was
// empty, or its rows are not kept): the server reads the reseed value, the old value + the
// increment (the value the next row gets, as it would have in the old table), as the current
// value where the old table read the old value. Nothing where rows come back (the current value
// reads as before) or nothing was handed out; values that are not whole numbers in range raise.
QList<recreate::Expected> ReseedExpected(const QString& current, const QString& seed, const QString& increment,
                                         bool rowsBack);
// The identity of the new table, once the rows are back, where it has one. Where the new table's
// identity keeps the old seed and increment (the server compares, so that a ソース page's text
// counts as the grid does), it hands out what the old one would have handed out next:
// "DBCC CHECKIDENT ('s.t', RESEED, v)" (N'[s].[t]' for names that are not plain ASCII identifiers)
// with v the old current value where rows are back (the next row gets v + increment), v +
// increment where the table is empty (a table that never held a row gives the reseed value
// itself). newIdentity: the identity the grid gives the column now ("IDENTITY(1000, 1)"; empty
// where it is not known, as on the ソース page, whose re-create copies no rows back). Where it
// has another seed or increment and rows are back, the next value is the new seed, unless the new
// increment would run from it into the kept rows (they lie between the old seed and the old
// current value): then the value after the last of them, so that no kept value is handed out
// again. An empty table starts at its new seed. Nothing for an empty current value (never used:
// the new table starts at its seed as the old one would have); values that are not whole numbers
// in range raise.
QStringList ReseedLines(const QString& current, const QString& seed, const QString& increment, const QString& schema,
                        const QString& table, const QString& newIdentity = {});

// The table's own options that CREATE TABLE does not state (no parameters: the names are literals
// after the database switch). One row: lock escalation (sys.tables.lock_escalation_desc, from
// 2008; NULL before), the text in row limit, large value types out of row (from 2005; 0 before)
// and table lock on bulk load; before 2005 the limit and the bulk load lock by OBJECTPROPERTY.
QString TableOptionsQuery(int version, const QString& database, const QString& schema, const QString& table);
// Whether a table of these columns (as the definition page gives them) has a column the text in
// row option applies to: text, ntext or image, or a type that is no system type (an alias type
// may stand for one of them).
bool HasTextColumn(const QList<TableColumn>& columns);
// Whether a table of these columns holds large values, which the server keeps in the table's
// large value file group (sys.tables.lob_data_space_id; 0, no file group, for a table without
// them): text, ntext, image, xml, json, varchar, nvarchar or varbinary of length max, geography,
// geometry, or a type that is no system type (an alias or CLR type may be one), or none given (a
// computed column's).
bool HasLargeValueColumn(const QList<TableColumn>& columns);
// The statements that give the new table [schema].[table] of `columns` the options of a row of
// TableOptionsQuery, each followed by "go", right after its CREATE TABLE: "ALTER TABLE … SET
// (LOCK_ESCALATION = AUTO|DISABLE)" from 2008, then "EXEC sp_tableoption N'[s].[t]', 'text in
// row', 'n'" (only where the new table has a text column: HasTextColumn), "… 'large value types
// out of row', 1" (from 2005) and "… 'table lock on bulk load', 1", each only where the table's
// value is not the default.
// Which of those options a script sets itself (the ソース page's text, read by the T-SQL
// tokens: comments and strings count for nothing): LOCK_ESCALATION written anywhere, an
// sp_tableoption call naming the option in a string among its arguments.
struct StatedTableOptions {
    bool lockEscalation = false;
    bool textInRow = false;
    bool largeValuesOutOfRow = false;
    bool bulkLoadLock = false;
};
StatedTableOptions TableOptionsStatedBy(const QString& script);
// `stated`: the options the user's script sets itself, which are not set again after it.
QStringList TableOptionLines(const QVariantList& row, int version, const QString& schema, const QString& table,
                             const QList<TableColumn>& columns, const StatedTableOptions& stated = {});
// The columns of the first CREATE TABLE in a script, read as the server reads the text: each
// column's name and type as written ("[dbo].[Memo]" of an alias type: schema and name joined by
// "."), a computed column (AS …) with no type and its expression as `computed`; constraints and
// indexes written among them are no columns. None where the script has no CREATE TABLE.
QList<TableColumn> ScriptColumns(const QString& script);
// What the check before COMMIT leaves out of the table's own row (sys.tables, "table: …") when
// the ソース page's CREATE TABLE text makes the table: what that text states, where its large
// values and FILESTREAM data lie (TEXTIMAGE_ON, FILESTREAM_ON), MEMORY_OPTIMIZED and DURABILITY,
// SYSTEM_VERSIONING with its history table and retention, AS FILETABLE, AS NODE or EDGE, LEDGER,
// DATA_DELETION and REMOTE_DATA_ARCHIVE; of the options no CREATE TABLE states (lock
// escalation, sp_tableoption) those `stated` by the user's script, and the text in row limit
// where the new table has no column it applies to (`textColumn` false: none is set). Everything
// else of the row stays compared: what the re-create writes back after the text.
QStringList SourceTableLeaveOut(const StatedTableOptions& stated, bool textColumn);

// What a DROP loses that the re-create does not put back (no parameters: the names are literals
// after the database switch), one row each naming it for the question before anything is sent,
// and the properties of the check before COMMIT that the loss takes (one a line, "" where the
// check reads none):
// statistics made with CREATE STATISTICS, change tracking and change data capture (from 2008),
// a full-text index (from 2005), extended properties other than the comments, rules or
// defaults bound to a column (sp_bindrule, sp_bindefault), and from 2005 what the session fixed
// at the CREATE: a table made under ANSI_NULLS OFF and character or binary columns made under
// ANSI_PADDING OFF; an index's incremental statistics (from 2014) and its persisted sample
// (from 2019); an index's suppressed duplicate key messages (from 2017, UncarriedSettings).
// On Azure SQL Database (which reports version 12) the parts of the later versions are read too.
QString LostPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table,
                            bool azure = false);

// The extended properties of what hangs on a table and goes with its DROP (no parameters: the names
// are literals after the database switch). Rows: schema and name of the table the member is on,
// the member's kind (CONSTRAINT, INDEX, TRIGGER), its name, the property's name, its value as text,
// then the columns of source::TypedValueColumns (the value written back with its own type).
// MemberPropertiesQuery: the table's constraints, indexes and triggers, and the foreign keys of
// other tables that reference it. KeyPropertiesQuery: one constraint, the index of a key and the
// foreign keys that reference the key. IndexKeyPropertiesQuery: a unique index that is no
// constraint's and the foreign keys that reference it. From 2005 on the catalog names the foreign
// keys; before it fn_listextendedproperty lists one kind of member of one table at a time, so the
// foreign keys are those named in referencing (the rows of ReferencingForeignKeyQuery,
// constraint::ReferencingKeySql or constraint::ReferencingIndexKeySql: schema, table and name of
// each key in cells 0 to 2), each listed under its own table.
QString MemberPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table,
                              const QList<QVariantList>& referencing);
QString KeyPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table,
                           const QString& constraint, const QList<QVariantList>& referencing);
QString IndexKeyPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table,
                                const QString& index, const QList<QVariantList>& referencing);
// What the re-create of an index reads before it drops the index: for the index of a PRIMARY KEY
// or UNIQUE constraint (constraint) KeyPropertiesQuery, for a unique index that foreign keys
// reference (referencing, as above) IndexKeyPropertiesQuery; for any other index nothing (empty).
QString DroppedKeyPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table,
                                  const QString& index, bool constraint, const QList<QVariantList>& referencing);
// "EXEC sp_addextendedproperty @name = …, @value = …, @level0type = N'SCHEMA' (N'USER' before
// 2005), …, @level1type = N'TABLE', …, @level2type = N'<kind>', @level2name = …" for a row of those
// queries (a value of another type than nvarchar as source::PropertyCall writes it; cells as
// texts or as read values). guarded: only where the member is there after the create (a constraint, index or
// trigger that a new script no longer has takes its properties with it) and has no such property
// yet ("IF … AND NOT EXISTS (… fn_listextendedproperty …)" on the line before).
QString MemberPropertyStatement(int version, const QVariantList& row, bool guarded);
// Each row's statement followed by "go".
QStringList MemberPropertyLines(const QList<QVariantList>& rows, int version, bool guarded);
// The guarded statements (as MemberPropertyStatement) of the rows of KeyPropertiesQuery or
// IndexKeyPropertiesQuery at the level of constraints: the key's own and those of the foreign keys
// on it, which the drop of the key or index takes with it. The rows of its index are left out (the
// index window writes those itself).
QStringList KeyConstraintPropertyStatements(const QList<QVariantList>& rows, int version);

// The parts of a re-create and the order in which they run: backup, the drop of other tables'
// keys on it, DROP, CREATE (the table and its key), copy back, the identity's current value, then what depends on the table
// (constraints, indexes, triggers, privileges), the other tables' keys and the comments. Rows are back before any trigger exists.
struct RecreateParts {
    QStringList backup;
    QStringList referencingDrop; // keys of other tables on this one: dropped before the table
    QStringList drop;
    QStringList create;
    QStringList options; // the table's options CREATE TABLE does not state, before the rows come back
    QStringList copyBack;
    QStringList reseed; // the identity's current value, once the rows are back
    QStringList dependents;
    QStringList referencingAdd; // and added again after the table's own dependents
    QStringList comments;
    QStringList properties; // the extended properties of its constraints, indexes and triggers, last
};
QStringList AssembleRecreate(const RecreateParts& parts);

// What the check leaves out of each computed column that stays computed (`loaded` and `now` by
// name, the column not among `changed`) where other columns changed: its type, length,
// precision, scale, collation and nullability are those of its expression, and follow the
// columns it names. Its definition and PERSISTED stay compared, as does the nullability of a
// persisted column loaded NOT NULL (which the server may hold as stated). None where nothing changed.
QStringList DerivedComputedLeaveOut(const QList<TableColumn>& loaded, const QList<TableColumn>& now,
                                    const QStringList& changed);

// A column the grid renames: its name as loaded → its name now (only names that changed). The
// re-create writes what it reads back from the server (keys, indexes, CHECK constraints, foreign
// keys, other tables' keys on it) under the new names.
// A column whose name differs from a renamed one's in letter case only is listed under its own
// name (kept), so that a definition's "[price]" is not taken for a renamed "Price" in a database
// that tells them apart.
using ColumnRenames = QMap<QString, QString>;
// The name `name` has now: the new name of the entry of that name, else of the one entry whose
// name differs in letter case only (a definition keeps the letter case its author wrote); a null
// string where the renames do not rename it.
QString RenamedColumn(const ColumnRenames& renames, const QString& name);
// A definition as the server stores it (a CHECK constraint's, an index's filter: every column
// name in brackets) with each bracketed name `renames` lists under its new name; string literals
// and comments stay as they are.
QString RenameBracketedColumns(const QString& definition, const ColumnRenames& renames);
// The index's columns (keys, included, partitioning column, filter) under their new names.
void RenameIndexColumns(CatalogIndex& index, const ColumnRenames& renames);
// The field `field` of each row (a column name) under its new name.
void RenameRowColumns(QList<QVariantList>& rows, int field, const ColumnRenames& renames);
// The old names of `renames` that a module's text (a trigger's) names as an identifier, bare,
// in brackets or in double quotes, letter case ignored; literals and comments are not read.
// A trigger's text is the user's own and is not rewritten: such a rename is refused before sending.
QStringList ColumnsNamedIn(const QString& text, const ColumnRenames& renames);
// What the check before COMMIT reads after a re-create whose renames rewrote what the table had:
// each CHECK's definition (rows as CheckConstraintLines reads them) and each index's filter with
// the new names, and the column of each foreign key (rows as ForeignKeyLines reads them; on the
// referenced side where the key references the table `schema`.`table` itself) and of the other
// tables' keys on it (rows as ReferencingForeignKeyLines reads them) under its new name.
QList<recreate::Expected> RenamedMemberExpected(const ColumnRenames& renames, const QList<QVariantList>& checks,
                                                const QList<QVariantList>& foreignKeys,
                                                const QList<QVariantList>& referencing,
                                                const QList<CatalogIndex>& indexes, const QString& schema,
                                                const QString& table);

// The box that refuses a ソース page's text which creates the table `schema`.`table` under another
// name or in another schema (read from the text's first CREATE TABLE as the server reads it: a
// change of letter case alone is another name; a text that names no schema keeps the table's).
// The re-create drops the table and puts its indexes, triggers, permissions, options and the
// other tables' keys on it back on the name it had, after the rows were moved to the backup: such
// a text is refused before anything is sent. The box names both tables and the ways to rename
// (the object list's F2, ALTER SCHEMA … TRANSFER for another schema). "" where the text creates
// the table under its own name or creates no table. A text that names a database other than the
// table's `database` (compared exactly), or a server, creates another table too: the box names
// both with their databases.
QString SourceRenameRefusal(const QString& script, const QString& database, const QString& schema, const QString& table);

} // namespace qv::table
