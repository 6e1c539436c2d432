#pragma once
// The index adviser's analysis without a window: name splitting, the indexes a SHOWPLAN_ALL
// plan uses, the candidate columns of the condition tokens, the proposals built from them, the
// catalog statements and the texts of the cost test. The catalog is reached through hooks so
// that the analysis runs against the scripted session or a plain fake.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv::adviser {

// ---- names -----------------------------------------------------------------------------------

// The number of "." characters in a name.
int CountDots(const QString& name);
// One trailing ";" removed; a name that starts with a double quote unquoted (the quoted part,
// inner doubled quotes made single); every "[" and "]" removed.
QString EraseStr(const QString& s);

// A table of the statement resolved to database, schema and name.
struct TableName {
    QString database, schema, name;
    int dots = 0;
    // "database.schema.name", "schema.name" or "name", by how the statement wrote it.
    QString NodeText() const;
};
// Two dots: the three parts; one dot: the chosen database, the part before, the part after;
// otherwise the chosen database, the default schema (asked only then) and the whole text.
TableName ResolveTableName(const QString& objectName, const QString& chosenDatabase,
                           const std::function<QString()>& defaultSchema);

// ---- plan -------------------------------------------------------------------------------------

struct UsedIndex {
    QString database, owner, name;
    bool operator==(const UsedIndex&) const = default;
};
// The bracketed names of a plan argument "…([a].[b].[c].[d])…", from its first "[": at most
// four, and none whose "]" lies beyond the first ")".
QStringList PlanArgumentNames(const QString& argument);
// The index a plan row reads: only for a physical operator containing "Index" and an argument
// with four names (database, schema, table, index); false otherwise.
bool PlanUsedIndex(const QString& physicalOp, const QString& argument, UsedIndex& out);

// ---- candidates and proposals -----------------------------------------------------------------

struct CandidateColumn {
    QString table;  // qualifier: alias or table name; empty when unqualified
    int indexNo = 0; // OR group
    QString column;
    bool find = false;
    // The token cannot name a column (an operator, a literal, the N of N'…', a keyword such as
    // AND or NULL): it is never looked up and never found.
    bool value = false;
};
// One entry per condition token (values, operators, AND and OR included). orCount receives
// the number of OR tokens.
QList<CandidateColumn> CandidateColumns(const QStringList& tokens, int* orCount);
// The column texts of the proposals of one group: for each start position the min(limit, n)
// columns from there, wrapping around, each through QuoteIdentifier, joined by ", ".
QStringList ProposalColumnTexts(const QStringList& columns, int limit);

// ---- result trees -----------------------------------------------------------------------------

// Sub-items of an index node.
enum IndexSubItem { siType, siParams, siState, siDatabase, siSchema, siTable, siCount };

struct IndexNode {
    QString text;
    QStringList sub; // siCount texts; empty for the "(インデックスがありません)" node
};
struct TableNode {
    QString text;
    QList<IndexNode> indexes;
};
struct AnalysisResult {
    QList<TableNode> current;  // existing indexes
    QList<TableNode> proposed; // indexes to create
};

QString NoIndexText();     // "(インデックスがありません)"
QString UsedText();        // "使用"
QString UnusedText();      // "未使用"
QString NotCreatedText();  // "未作成"
QString CreatedText();     // "作成済"

// What the analysis asks the server. Every hook raises the driver's error.
struct Catalog {
    std::function<QString(const QString& database)> defaultSchema;
    std::function<bool(const QString& database, const QString& schema, const QString& name)> isTable;
    // Rows: schema, index name, IsUnique ("1" unique).
    std::function<QList<QStringList>(const QString& database, const QString& schema, const QString& table)> indexes;
    std::function<QStringList(const QString& database, const QString& schema, const QString& table,
                              const QString& index, bool included)>
        indexColumns;
    // The column of the table the server takes `column` for, by the name it stores; none when the
    // table has no such column. Names are compared by the server's collation, so "customerid" is
    // CustomerID on a server that ignores case and no column on one that does not.
    std::function<std::optional<QString>(const QString& database, const QString& schema, const QString& table,
                                         const QString& column)>
        columnName;
    int serverVersion = 15;
};

struct StatementTable {
    QString objectName, alias;
};

// Builds the existing-index tree (when `current` is set, called step by step so that a
// failing catalog query leaves what was built) and the proposals.
void ListCurrentIndexes(const QList<StatementTable>& tables, const QString& chosenDatabase,
                        const QList<UsedIndex>& used, const Catalog& catalog, QList<TableNode>& current);
void ProposeIndexes(const QList<StatementTable>& tables, const QString& chosenDatabase, const QStringList& tokens,
                    int limit, const Catalog& catalog, const QList<TableNode>& current, QList<TableNode>& proposed);

// ---- statements -------------------------------------------------------------------------------

// "select xtype from sysobjects where …" with :OWNER and :NAME.
QString TableTypeSql(int version);
// The indexes of a table with :OWNER and :TABLENAME.
QString IndexListSql(int version, bool azure);
// Key (or included, from version 9) columns with :OWNER, :TABLENAME and the index name.
QString IndexColumnsSql(int version, bool included);
// A column of a table with :OWNER, :NAME and :COLUMN_NAME.
QString ColumnExistsSql();
// The login's default schema in the current database.
QString DefaultSchemaSql(int version);
// "use [db]" CR LF then the DROP INDEX of the connection's kind.
QString DropIndexSql(bool azure, const QString& database, const QString& schema, const QString& table,
                     const QString& index);
// The script of a proposal for the preview and run windows.
QStringList CreateIndexLines(const QString& database, const QString& schema, const QString& table,
                             const QString& index, const QString& columns);
// The index the cost test creates for its second plan.
QString TestCreateIndexSql(const QString& database, const QString& schema, const QString& table,
                           const QString& index, const QString& columns);

// ---- cost test -------------------------------------------------------------------------------

// before − after: "-" + saving, "+" + increase, " ±0" when equal (0 for a text that is no number).
QString CostDifference(const QString& before, const QString& after);
QString TestResultMessage(const QString& before, const QString& after);

} // namespace qv::adviser
