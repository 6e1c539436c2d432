#pragma once
// Reading ":name" parameter markers out of SQL text and the kind of a statement, by the T-SQL
// tokens (platform/tsql_tokens): what is a comment, a string or a quoted name is read as the server
// reads it.
#include <QString>
#include <QStringList>
#include <vector>

namespace qv::db {

// Longest parameter name; a longer one fails the statement.
constexpr int kMaxParamNameLength = 255;

struct ParsedSql {
    QString text;               // the statement with "?" in place of every marker
    QStringList names;          // distinct names, in order of first appearance
    std::vector<int> bindings;  // for each "?", the index of its name in names
};

// Replaces ":name" markers by "?" and lists the names. A name is a quoted identifier ("…" or
// […], taken as written) or a run of ASCII letters and digits, "_", "$", "#", Unicode letters,
// the full-width digits U+FF10-U+FF19 and inner "."; it is upper-cased. A quoted name that is not
// closed runs to the text's end. String literals, quoted and bracketed identifiers, comments and
// "::" are passed over. Throws qv::EDatabaseError for a
// name of more than 255 characters.
ParsedSql parseParams(const QString& sql);

enum class StatementKind { Select, Execute, Other };
// The kind of a statement by its first token after blanks and comments ("select8" is a name).
StatementKind statementKind(const QString& sql);

// When the text starts (after blanks and comments) with a "use" line, splits it into that line
// and the rest; returns false otherwise.
bool splitLeadingUse(const QString& sql, QString& useLine, QString& rest);
// The database a "use" line names, without its quotes ("use [a]]b]" gives "a]b"); empty when the
// line names none.
QString useLineDatabase(const QString& useLine);
// Whether the word "use" stands anywhere in the text as code (not in a string, a quoted name or
// a comment).
bool saysUse(const QString& sql);
// When the text ends with a "use" line that follows other statements, splits it into what comes
// before (trailing blanks removed) and that line; returns false otherwise.
bool splitTrailingUse(const QString& sql, QString& rest, QString& useLine);

} // namespace qv::db
