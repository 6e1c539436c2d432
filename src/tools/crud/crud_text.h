#pragma once
// The table-access (CRUD) classification: which statements of a trace are analysed, the
// masking of their literal values, the table name of a statement, and the create / read /
// update / delete marks per target table from the statement's estimated plan (SHOWPLAN_ALL
// rows) or, when the server cannot plan it, from its text. Plus the statements of the
// table-access matrix window. No window here.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::crud {

// The trace read of one file: the successful statements of `database`.
QString TraceStatementsSql(const QString& path, const QString& database, int version);

// The tables of database/schema (after the caller's use line): version >= 9 or before.
QString TableListSql(const QString& database, const QString& schema, int version, bool showSysObj);

// One TextData of the trace as the statement list takes it, or nothing when it is not a
// CREATE / SELECT / INSERT / UPDATE / DELETE statement. `mask`: literal masking of statements
// with a WHERE.
std::optional<QString> GatherStatement(const QString& textData, bool mask);

// Adds `s` unless an equal text (letter case ignored) is there.
void AddDistinct(QStringList& list, const QString& s);

// Numbers become 0 and string literals '' outside comments and double-quoted names.
QString MaskLiterals(const QString& text);

// The table name of the part of an upper-cased statement after `keyword`, and the target whose
// bracketed name occurs in `reference` (the reference is the name itself when empty).
QString ExtractName(const QString& upperStatement, const QString& keyword, const QStringList& targets,
                    const QString* reference);

struct Row {
    QString table; // upper case
    QString c, r, u, d;
    QString sql;
    bool operator==(const Row&) const = default;
};

// One plan row of SHOWPLAN_ALL.
struct PlanRow {
    QString stmtText;      // column 0
    QString definedValues; // column 7
    QString type;          // column 15
    QString physicalOp;    // "PhysicalOp"
};

// The classification state of one refresh: the targets, K of the current statement and L,
// the last table marked U or D.
class Classifier {
public:
    explicit Classifier(QStringList targets) : m_targets(std::move(targets)) {}

    void BeginStatement() { m_k.clear(); }
    QList<Row> Plan(const QString& s, const PlanRow& row);
    QList<Row> Fallback(const QString& s);
    bool IsTarget(const QString& name) const;

private:
    // The rows of one statement part of `kind` on table t: C for an insert or a new table; R
    // with readMark (empty: no read) unless t was just marked U or D; U or D for an update or a
    // delete. K takes kind when it has none yet.
    QList<Row> Marks(const QString& kind, const QString& t, const QString& s, const QString& readMark);

    QStringList m_targets;
    QString m_k, m_l;
};

} // namespace qv::crud
