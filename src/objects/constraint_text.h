#pragma once
// The statements and catalog reads of the constraint window, without any window: the ADD
// script of the five kinds (PRIMARY KEY, UNIQUE, FOREIGN KEY with its delete action, CHECK,
// DEFAULT) with the CHECK / NOCHECK batch of an existing foreign key or check constraint, the
// guarded DROP, the delete statement and the catalog queries by server version. Every name is
// bracket-quoted with "]" doubled; names inside object_id() are bracketed too.
#include "tables/define_text.h"
#include "tables/index_script.h"

#include <QList>
#include <optional>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qv::constraint {

// The kind combo's item index.
enum Kind { PrimaryKey = 0, Unique = 1, ForeignKey = 2, Check = 3, Default = 4 };
// The delete action radio group's item index.
enum DeleteAction { Cascade = 0, SetNull = 1, NoAction = 2, SetDefault = 3 };

// The kind of the catalog's CONSTRAINT_TYPE ("C", "UQ", "PK", "F", "D"; blanks ignored); -1
// for anything else.
int KindOfType(const QString& type);
// The delete action of the catalog's DELETE_RULE ("CASCADE", "SET NULL", "SET DEFAULT", else
// no action).
DeleteAction ActionOfRule(const QString& rule);

// The constraint as edited.
struct ConstraintDef {
    QString database;     // the constraint's database (name panel)
    QString defDatabase;  // the database of the definition page
    QString schema;
    QString name;
    QString table;
    Kind kind = PrimaryKey;
    QStringList columns;                      // PRIMARY KEY, UNIQUE
    // PRIMARY KEY, UNIQUE: whether the key's index is clustered, as the catalog holds it for an
    // existing key; none for a new one (the server's default: a primary key clustered where the
    // table has no clustered index yet, a unique constraint nonclustered).
    std::optional<bool> clustered;
    QString refSchema, refTable, refIndex;    // FOREIGN KEY
    QList<QPair<QString, QString>> pairs;     // FOREIGN KEY: (referenced column, table column)
    DeleteAction deleteAction = Cascade;
    DeleteAction updateAction = NoAction;     // kept as read: " ON UPDATE …" unless no action
    QString expression;                       // CHECK, DEFAULT
    QString defColumn;                        // DEFAULT
    bool enabled = true;                      // FOREIGN KEY, CHECK
    // FOREIGN KEY, CHECK as read: added without checking the rows (not trusted), and NOT FOR
    // REPLICATION.
    bool untrusted = false;
    bool notForReplication = false;
    bool existing = false;
    // PRIMARY KEY, UNIQUE: the options of the key's index as the catalog holds them (fill
    // factor, PAD_INDEX, IGNORE_DUP_KEY, STATISTICS_NORECOMPUTE, locks, compression) and whether
    // it is disabled; none for a new key.
    std::optional<table::IndexOptions> keyOptions;
    bool keyDisabled = false;
};

struct TextContext {
    bool scriptMode = false;     // a written script (else the window's own DDL)
    int databaseOption = 3;      // ScriptOption.Database (TQualifyMode)
    bool azure = false;
    QString connectionDatabase;  // the connection's current database
    QString schemaPrefix;        // "[schema]." before the table, or "" (the Owner option)
    QString refSchemaPrefix;     // "[schema]." before the referenced table, or ""
    QString storageClause;       // PRIMARY KEY, UNIQUE: the storage clause line ("" none)
    int dbVer = 15;              // the server version the key's options are written for
    // A key's storage clause places it on a partition scheme, or none is written. False: on one
    // file group, where its compression read by partition is written as KeyOptionLines leaves it.
    bool partitioned = true;
};

// "use [db]" and "go": always in the window; in a script by the Database option (0 always,
// 1 for another database than the connection's, never otherwise or on Azure).
bool WantsDatabaseSwitch(const TextContext& ctx, const QString& database);

// The ADD script: switch, "ALTER TABLE [s].[t] ADD CONSTRAINT [n]" ("WITH NOCHECK ADD" for an
// existing foreign key or check constraint that is switched off or not trusted: its rows are not
// checked now either), the kind's line(s) ("CHECK NOT FOR REPLICATION (…)", "… ON UPDATE … NOT FOR
// REPLICATION" where it had it; a key's
// "PRIMARY KEY|UNIQUE [CLUSTERED |NONCLUSTERED ](cols)" with the clustering when it is known, then
// its index's options as read: from version 9 "WITH (…)" (table::RelationalOptions), before 9
// "WITH FILLFACTOR = n" and the lock options by sp_indexoption after the batch; a disabled key's
// index is disabled again after the batch), for an
// existing foreign key or check constraint "go" and "ALTER TABLE … CHECK|NOCHECK CONSTRAINT
// [n]", and "go".
QStringList CreateText(const ConstraintDef& def, const TextContext& ctx);
// The switch, "IF EXISTS (…)", "ALTER TABLE [db].[s].[t] DROP CONSTRAINT [n]" (without the
// database when no switch is written), "go".
QStringList DropText(const ConstraintDef& def, const TextContext& ctx);
// The delete action's statement after the caller's "use" line:
// "alter table [db].[s].[t] drop constraint [n]".
QString DeleteStatement(const ConstraintDef& def);

// The constraint as the catalog holds it, from the rows of the reads below as texts (a NULL cell
// as ""). row: the row of ConstraintSql, laid out alike in every version (the versions differ in
// the catalog views read, not in the columns): the table (column 0), the kind of CONSTRAINT_TYPE
// (column 1; an unknown type reads as PRIMARY KEY), and by kind a CHECK's expression (column 2), a
// FOREIGN KEY's referenced schema (3), key (4), table (6) and delete action (5), a DEFAULT's
// column (7) and expression (8); a FOREIGN KEY or CHECK is enabled when STATUS (9) reads "0",
// not trusted and NOT FOR REPLICATION when columns 11 and 12 read 1; the update action (10) is
// kept as read. columns: the rows of IndexColumnSql: a PRIMARY KEY's or
// UNIQUE's own columns, a FOREIGN KEY's referenced columns, each paired in order with the next
// of foreignColumns (the rows of ForeignKeyColumnSql; "" when they run out). The databases,
// schema and name are left to the caller.
ConstraintDef ConstraintFromCatalog(const QStringList& row, const QStringList& columns = {},
                                    const QStringList& foreignColumns = {});

// Catalog reads (parameters in order of their markers).
// The constraint row (OWNER, NAME): TABLE_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, R_OWNER,
// R_CONSTRAINT_NAME, DELETE_RULE, R_TABLE_NAME, DEF_COLUMN_NAME, DEF_VALUE, STATUS, UPDATE_RULE,
// NOT_TRUSTED, NOT_FOR_REPLICATION.
QString ConstraintSql(int dbVer);
// The columns of a table in column order (OWNER, NAME).
using qv::TableColumnSql;
// The key columns of an index in key order (OWNER, TABLENAME, IDXNAME).
QString IndexColumnSql(int dbVer);
// The columns of a foreign key in order (OWNER, NAME).
QString ForeignKeyColumnSql();
// The indexes of a table that a foreign key may reference (OWNER, NAME).
QString ReferenceIndexSql(bool azure);

// The foreign keys that reference a primary key or unique constraint (parameters OWNER, NAME:
// the key's schema and name), self references too. Rows as the table re-create reads them
// (ReferencingForeignKeyLines): schema and name of the referencing table, key name, its column,
// the referenced column, delete action, update action, disabled, not trusted, NOT FOR REPLICATION;
// one row per column.
QString ReferencingKeySql(int dbVer);
// The same rows for the foreign keys that reference an index of a table by its name (OWNER,
// TABLENAME, IDXNAME): a unique index that is no constraint may be referenced too.
QString ReferencingIndexKeySql(int dbVer);

} // namespace qv::constraint
