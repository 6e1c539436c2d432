#pragma once
// The statements and catalog reads of the index window, without any window: the CREATE
// script (key and included columns, unique, clustered, column store, fill factor, storage
// clause, DISABLE or REBUILD tail), the guarded DROP, the delete statement, the checks of the
// fill factor and the catalog queries by server version. The index of a PRIMARY KEY or UNIQUE
// constraint is dropped and added as that constraint (ALTER TABLE … DROP / ADD CONSTRAINT): the
// server refuses DROP INDEX on it, and a CREATE INDEX would bring it back as a plain index. Every name is bracket-quoted with "]"
// doubled; names inside object_id() literals are bracketed too, so a name holding "." or "]"
// still finds its object.
#include "tables/define_text.h"
#include "tables/index_script.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace qv::index {

// The index as edited.
struct IndexDef {
    QString database;
    QString schema;       // the index's schema (its table's)
    QString name;
    QString tableOwner;   // the table's schema
    QString table;
    QStringList columns;  // key columns in key order
    QSet<QString> descending; // key columns kept in descending order
    QStringList included; // included columns
    bool unique = false;
    bool clustered = false;
    bool columnStore = false;
    bool enabled = true;
    bool fillFactorOn = false;
    QString fillFactor;   // the percent text
    bool padIndex = false; // the fill factor applies to the intermediate pages too
    QString filter;       // the WHERE condition of a filtered index (version 10 on)
    // The index enforces a PRIMARY KEY or UNIQUE constraint of its table, as the catalog holds
    // it: it goes with its constraint, never by DROP INDEX.
    bool primaryKey = false;
    bool uniqueConstraint = false;
    // What the window does not show, kept as read: IGNORE_DUP_KEY, STATISTICS_NORECOMPUTE, row
    // and page locks, OPTIMIZE_FOR_SEQUENTIAL_KEY, data compression, a column store's
    // COMPRESSION_DELAY (fill factor and padding are the fields above).
    table::IndexOptions options;
    // The index as the catalog holds it; an XML, spatial or clustered column store index, which
    // the definition page cannot show, is written back from it.
    table::CatalogIndex asRead;
    bool loaded = false; // asRead holds the catalog's index
};

// Whether the definition page models the loaded index (a new one, clustered, nonclustered or
// nonclustered column store).
bool Modelled(const IndexDef& def);
// The catalog's index of that name among the rows of table::IndexDefinitionQuery, if any.
bool FindCatalogIndex(const QList<QVariantList>& rows, const QString& name, table::CatalogIndex* found);

// The index enforces a PRIMARY KEY or UNIQUE constraint (the drop goes by ALTER TABLE).
bool EnforcesKey(const IndexDef& def);
// It does and stays unique: it is added back as that constraint. An index of a key whose unique
// flag the user took off comes back as a plain index.
bool StaysKey(const IndexDef& def);

// The foreign keys of rows (as constraint::ReferencingKeySql reads them: schema and table of the
// referencing table, key name, its column, the referenced column; one row per column) that def
// cannot carry once applied, as "schema.table.key" in the rows' order: every one when def is
// not unique or filtered (a foreign key needs an unfiltered unique index or key), else those
// whose referenced columns are not def's key columns (in any order; names compared exactly).
QStringList ForeignKeysLeftBehind(const IndexDef& def, const QList<QVariantList>& rows);

// The table's disabled nonclustered indexes other than :IDXNAME (params OWNER, TABLENAME,
// IDXNAME; from version 9): a clustered index created on the table rebuilds the others, which
// enables them, so a re-create that drops or creates the clustered one disables them again.
QString DisabledIndexSql();
// "ALTER INDEX [name] ON [schema].[table] DISABLE" for each of names.
QStringList DisableAgainStatements(const QStringList& names, const QString& schema, const QString& table);
// Whether a CREATE text makes a clustered index or key (the word CLUSTERED, NONCLUSTERED aside).
bool CreatesClustered(const QStringList& text);
// The index or key a source text makes, read by the T-SQL tokens as the server reads it (words in
// comments and strings are none; quotes taken off with their doubled closers made single, the
// blanks at a name's end dropped): of its first CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED]
// [COLUMNSTORE | XML | SPATIAL | PRIMARY XML] INDEX the name and the table after ON; of its first
// ALTER TABLE … ADD the table and the name after CONSTRAINT ("" where the ADD names none, and
// `named` false). The table's parts as the one reader of a dotted name gives them ("db..t" keeps
// its empty schema): its last, the one before ("" where none is written) and the database before
// that. Nothing when the text has neither.
struct CreatedIndex {
    QString name;
    QString table;
    bool named = true;
    QString schema;
    QString database;
};
std::optional<CreatedIndex> CreatedIndexName(const QStringList& text);
// Whether the text's index stays on the table `database`.`schema`.`table` (names as the catalog
// gives them): the table's last part is `table` and each part it writes before that is the one
// of `database`.`schema`, compared exactly (a case-only twin is another table on a server whose
// names compare by letter case). A part not written is the index's own: a one-part name is the
// table in the index's schema, as the window writes it. True when the text names no table.
bool StaysOnTable(const CreatedIndex& made, const QString& database, const QString& schema, const QString& table);

// Where the text goes and what the connection is.
struct TextContext {
    int dbVer = 15;
    bool azure = false;
    bool scriptMode = false;     // a written script (else the window's own DDL)
    int databaseOption = 3;      // ScriptOption.Database (TQualifyMode) in script mode
    QString connectionDatabase;  // the connection's current database
    QString ownerPrefix;         // "[owner]." before the table, or "" (the Owner option)
    QString storageClause;       // the storage clause line ("" for none)
    bool isCreate = true;        // the definition needs a fresh CREATE (else a REBUILD follows)
    // Lines run right after the CREATE's batch, before the DISABLE or REBUILD tail (each batch
    // with its "go"): the foreign keys of a key, added back once the key is.
    QStringList afterCreate;
    // The storage clause places the index on a partition scheme, or none is written (it stays
    // with its table). False: on one file group, where a compression read by partition names
    // partitions the index no longer has (UnpartitionedCompression).
    bool partitioned = true;
};

// "use [db]" and "go": always in the window; in a script by the Database option (0 always,
// 1 for another database than the connection's, otherwise never; never on Azure).
bool WantsDatabaseSwitch(const TextContext& ctx, const QString& database);

// The CREATE script: the switch, "CREATE [UNIQUE ][CLUSTERED ][NONCLUSTERED COLUMNSTORE ]INDEX
// [name]", "ON [owner].[table]", "(cols)", "INCLUDE(cols)", "WHERE filter", "WITH FILLFACTOR = n"
// ("WITH PAD_INDEX, FILLFACTOR = n" when padded), the storage clause, then the tail: "go", the
// lines of ctx.afterCreate, then for a disabled index "ALTER INDEX … DISABLE" with "go", for an
// enabled one from version 9 when nothing forces a re-create "ALTER INDEX … REBUILD".
// For an index that stays a key (StaysKey) the statement instead is "ALTER TABLE [owner].[table]
// ADD CONSTRAINT [name]", "PRIMARY KEY|UNIQUE CLUSTERED|NONCLUSTERED (cols)", the options
// ("WITH FILLFACTOR = n"; from version 9 a padded one "WITH (PAD_INDEX = ON[, FILLFACTOR = n])",
// a constraint before version 9 takes no PAD_INDEX), the storage clause and the same tail; a
// constraint has no included columns and no filter, and none is written.
QStringList CreateText(const IndexDef& def, const TextContext& ctx);
// The switch, "IF EXISTS (…)" and "DROP INDEX [schema].[table].[name]" (Azure: "DROP INDEX
// [name] ON [schema].[table]"), "go"; for the index of a key (EnforcesKey) "ALTER TABLE
// [schema].[table] DROP CONSTRAINT [name]" after the same IF EXISTS.
QStringList DropText(const IndexDef& def, const TextContext& ctx);
// The statement of the delete action, after the caller's "use" line: "drop index" with the target
// as DropText names it, or for the index of a PRIMARY KEY or UNIQUE constraint "ALTER TABLE
// [schema].[table] DROP CONSTRAINT [name]" (the server refuses DROP INDEX on such an index).
QString DeleteStatement(const IndexDef& def, bool azure);

// The fill factor's check: "" when it passes, else the warning ("数値を入力して下さい。" for an
// empty text, "100%以内の数値を入力して下さい。" above 100).
QString FillFactorProblem(bool checked, const QString& text);

// The index as the catalog holds it, from the rows of the reads below, as texts (a NULL cell as
// ""): indexRow the row of IndexSql, keyRows the rows of KeyColumnSql (name, descending flag),
// included the names of IncludedColumnSql. The row's layout goes by version: before 9 the
// clustered, unique and disabled cells are index properties ("1" is set), from 9 on column 2 is
// the index type ("1" clustered, "6" nonclustered column store) and unique and disabled are bits;
// padded is column 6 before version 9 and column 8 from 9 on; from version 10 column 9 is the
// filter; whether it is a primary key or unique constraint is said by columns 7 and 8 before
// version 9 (counts of the table's PK or UQ objects of the index's name), 6 and 7 from 9 on. A flag cell is read by db::FlagText ("True" or a whole number other than 0). A fill
// factor of 0 or NULL means none. Schema, name and table owner are left to the caller.
IndexDef IndexFromCatalog(int dbVer, const QStringList& indexRow, const QList<QStringList>& keyRows = {},
                          const QStringList& included = {});

// Catalog reads (parameters in order of their markers).
// The index row (NAME, OWNER): database, table, clustered/type, unique, disabled, fill factor,
// then padded (column 6 before version 9, else 8), the primary key and unique constraint flags
// (7 and 8 before version 9, else 6 and 7) and from version 10 the filter (column 9).
// With a table name the row is narrowed to that table.
QString IndexSql(int dbVer, const QString& database, const QString& tableOwner, const QString& table);
// The table's columns in column order (OWNER, NAME).
using qv::TableColumnSql;
// The key columns of an index with their descending flag (OWNER, TABLENAME, IDXNAME).
QString KeyColumnSql(int dbVer);
// The included columns of an index, version 9 on (OWNER, TABLENAME, IDXNAME).
QString IncludedColumnSql();

} // namespace qv::index
