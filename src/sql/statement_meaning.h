#pragma once
// What one SELECT, INSERT, UPDATE, DELETE or CREATE VIEW statement means, as a text that two
// statements share exactly when the query builder may write one for the other. The query
// builder compares the statement the user typed with the statement its design writes before it
// lets the design replace the text.
//
// The reading is a grammar of the statements the builder shows, not a word list:
// - tables with their database and schema names and aliases, in FROM order; INNER JOIN, plain
//   JOIN and CROSS JOIN are the table list of a comma join, and the ON conditions of inner joins
//   are conditions of the WHERE clause; a statement with an outer join or APPLY keeps its joins
//   and their ON conditions where they stand, so it never equals a comma join;
// - the WHERE and HAVING conditions as a tree of AND, OR and NOT, parentheses giving the
//   grouping; the members of an AND in any order, of an OR in their order; comparisons (with
//   "<>" and "!=" the same), BETWEEN ... AND ..., [NOT] IN lists and sub-queries, LIKE, IS
//   [NOT] NULL, EXISTS and ANY/ALL/SOME;
// - select items with their aliases ("x AS y", "x y" and "y = x" the same), DISTINCT and TOP;
//   GROUP BY items in any order; ORDER BY items in their order (ASC is the default);
// - INSERT columns paired with their values, UPDATE assignments, DELETE with or without FROM.
// Names compare without brackets or double quotes and without regard to letter case, literals
// exactly, and whitespace and comments never count. A sub-query or function call compares by its
// tokens. Anything outside this grammar (UNION, INTO, table hints, OPTION, a CTE, several
// statements) is not understood.
#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

struct StatementMeaning {
    bool understood = false;
    // The meaning as text; equal texts, equal meanings. Empty when not understood.
    QString text;
    // The source texts of the conditions joined by the top-level AND of the WHERE clause (the ON
    // conditions of inner joins first, in their order), each cut from the statement as written;
    // a parenthesised AND counts as its members. Likewise for HAVING.
    QStringList whereConditions, havingConditions;
    // The tables of the statement's FROM list (or its target), name and alias as written.
    struct Table {
        QString name, alias;
    };
    QList<Table> tables;
    // The statement has an outer join, a full join or APPLY.
    bool outerJoin = false;
};

// Reads one statement (a trailing ";" allowed).
StatementMeaning ReadStatementMeaning(const QString& statement);

// Where a second statement begins in a text that starts with a SELECT, UPDATE or DELETE
// statement: a SELECT, INSERT, UPDATE or DELETE outside parentheses that no UNION, EXCEPT or
// INTERSECT leads to. -1 when there is none or the text cannot be read.
qsizetype SecondStatementStart(const QString& text);

// Whether a condition's text, as it stands, holds an OR outside parentheses: joined to others
// by AND it needs parentheses to keep its meaning.
bool HasTopLevelOr(const QString& condition);

} // namespace qv
