#pragma once
// The tables-and-columns browser without a window: its catalog statements, the type text of a
// column and the clipboard texts (names, column references, SELECT, INSERT and UPDATE
// skeletons before layout).
#include <QMap>
#include <QString>
#include <QStringList>

namespace qv::field {

// The xtype list of the chosen kinds ("'U'", "'U', 'S'" from version 10, "'V'", "'SN'").
QString KindList(bool tables, bool views, bool synonyms, int version);
// Each statement starts with the "use" line of the database.
QString TableSql(const QString& database, const QString& kinds, int version, bool azure);
QString SynonymSql(const QString& database);
QString ColumnSql(const QString& database, int version, bool azure);
QString KeySql(const QString& database, bool azure);

// DATA_TYPE with its size: "(n)" for char, nchar, binary; "(n)" or "(max)" for the varying
// kinds; "(p,s)" for numeric and decimal; "(p)" for float and real.
QString TypeText(const QString& dataType, const QString& maxLength, const QString& precision, const QString& scale,
                 int version);

// A column reference of a listed column of an object: "alias.column" (quoted) when the object has
// an alias, else the quoted column. The object and the column come apart, never cut from a
// caption at a ".", since an object's or a column's name may hold one.
QString ColumnReference(const QString& object, const QString& column, const QMap<QString, QString>& aliases);
// "SELECT cols FROM name alias, …" ("*" without columns); objects and aliases in list order.
QString SelectText(const QStringList& objects, const QStringList& aliases, const QStringList& columnRefs);
// "INSERT INTO table (cols) VALUES()".
QString InsertText(const QString& table, const QStringList& columns);
// "UPDATE table SET" CR LF "col= ," CR LF ….
QString UpdateText(const QString& table, const QStringList& columns);
// The table of INSERT and UPDATE: the quoted name, after the quoted schema when that is not the
// connection's current schema.
QString TargetTable(const QString& schema, const QString& name, const QString& currentSchema);

} // namespace qv::field
