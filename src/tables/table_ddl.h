#pragma once
// CREATE and DROP script text of a table, from the table model. Lines go into a statement
// list in which a line "go" ends a batch. Every name goes through QuoteIdentifier and every
// text through QuoteLiteral.
#include "tables/table_model.h"

#include <QString>
#include <QStringList>

namespace qv::table {

struct DdlOptions {
    int version = 15;
    bool azure = false;
    bool writeUse = true;     // database switch line in front
    QString schemaPrefix;     // "[s]." in an open window; empty: taken from the model's schema
    bool noSchemaPrefix = false; // script text without the schema (Owner script option)
    bool copy = false;        // script of a copy: defaults without constraint names
    bool writeMask = true;    // open window or the MaskOutput script option
    bool writeStorage = true; // open window or the Filegroup script option
    bool recreating = false;  // the table is being re-created: no comment drops
    bool withComments = true; // the comment statements at the end of the CREATE script
};

// True when the upper-cased type is NCHAR, NVARCHAR or NTEXT and the value does not begin with
// "(N'": a Unicode column's default whose literal still needs the N prefix.
bool ChkNPrefixForDef(const QString& value, const QString& dataType);
// The default value as DDL writes it: the cell text, or, for a Unicode column whose default is
// one string literal in parentheses, that literal with the N prefix.
QString DefaultValueText(const QString& value, const QString& type);
// The table name as created: "#"/"##" in front of a temporary table's name.
QString CreateTableName(const TableModel& m);
// System versioning ticked with both period columns named: the CREATE script adds the two
// period columns with their PERIOD after the table and its key, then switches versioning on.
bool HasPeriod(const TableModel& m);
bool IsPeriodColumn(const TableModel& m, const QString& column);
// One column line of CREATE TABLE (with its trailing ",").
QString ColumnLine(const TableModel& m, int index, const DdlOptions& o);
// The start of a stored column's line: the name padded to the type's place (31 characters of
// display width), the type with its length and the collation.
QString ColumnLineHead(const TableColumn& c);
// True for an existing table whose grid ticks the key otherwise than it was loaded: a loaded row
// ticked or unticked, or a new row ticked (a deleted key row changes nothing by itself).
bool GridKeyChanged(const TableModel& m);
// The CREATE script. An existing table's key: the server's key as loaded (its name, clustering,
// index options and storage; a renamed column under its new name, a deleted one left out) while
// the grid ticks it as loaded; else the columns the grid ticks, in grid order, under the loaded
// key's name or "PK_" + table name, with the loaded clustering (a table without a key: clustered
// unless ServerKey::otherClusteredIndex), no index options but a heap's data compression, and,
// clustered, the table's storage clause; nothing when no column is ticked.
void AppendCreateScript(QStringList& lines, const TableModel& m, const DdlOptions& o);
// The comment statements of the CREATE script (each followed by "go").
void AppendCreateComments(QStringList& lines, const TableModel& m, const DdlOptions& o);
// The comment-level type word: "user" before version 9, else "schema".
QString CommentLevelType(int version);
void AppendDropScript(QStringList& lines, const TableModel& m, const DdlOptions& o);

} // namespace qv::table
