#pragma once
// A principal's script (the source page of the login, user and role windows) read by the T-SQL
// tokens, without any window: what its statements state (a login or user created, a role member
// added or dropped, a permission granted, denied or revoked, a database switched to), where each
// statement ends, and edits of the script at those places. Words inside strings and comments
// count for nothing; a statement ends where its own syntax ends, not at a line's end.
#include "platform/tsql_tokens.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace qv::principal {

// The script's lines joined by "\n", read into tokens.
class ScriptTokens {
public:
    explicit ScriptTokens(const QStringList& lines);
    const QString& Text() const { return m_text; }
    qsizetype Size() const { return qsizetype(m_tokens.size()); }
    const TsqlToken& At(qsizetype i) const { return m_tokens.at(size_t(i)); }
    // Token i is the word (letter case ignored) / the one-character symbol.
    bool IsWord(qsizetype i, QStringView word) const;
    bool IsSymbol(qsizetype i, QChar symbol) const;
    // Token i is a name: a word (not a variable) or a quoted name.
    bool IsName(qsizetype i) const;
    // The name or string of token i as the server reads it (quotes taken off); "" for any
    // other token.
    QString Value(qsizetype i) const;
    // The text of token i as written.
    QString Written(qsizetype i) const;
    // The name at i, with a "schema." or "sys." part before it skipped; `next` gets the index
    // after it. "" when no name is there.
    QString QualifiedName(qsizetype i, qsizetype& next) const;
    // The index of the first token at or after `i` that starts a line of its own reading "go"
    // (a batch separator), or Size().
    qsizetype BatchEnd(qsizetype i) const;
    // The line of the text that token i is on.
    qsizetype LineOf(qsizetype i) const;

private:
    QString m_text;
    std::vector<TsqlToken> m_tokens;
};

// A change of the text: [begin, end) replaced by `text`.
struct Edit {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString text;
};
// The lines of `text` with the edits made (they must not overlap). A line that an edit left
// blank, and that was not blank before, goes.
QStringList Edited(const QString& text, QList<Edit> edits);

// A procedure call "EXEC[UTE] [schema.]name arg, arg …" at token i: the procedure's name (lower
// case, without its schema), its arguments as the server reads them (a "@p =" in front is
// skipped), the index after the call. False when no call starts at i.
struct Call {
    QString procedure;
    QStringList arguments;
    qsizetype end = 0;
};
bool ReadCall(const ScriptTokens& s, qsizetype i, Call& call);

// A GRANT, DENY or REVOKE at token i: each permission (upper case, blanks single), the
// securable's class word ("" for none, "OBJECT" for a plain object name) and name (last part),
// the principals it names after TO / FROM, the index after it.
struct PermissionStatement {
    QString verb; // "GRANT", "DENY", "REVOKE"
    QStringList permissions;
    QString securableClass;
    QString securable;
    QStringList principals;
    qsizetype end = 0;
};
bool ReadPermission(const ScriptTokens& s, qsizetype i, PermissionStatement& statement);

// A role membership change a script states: "ALTER [SERVER] ROLE r ADD|DROP MEMBER m" and the
// procedures sp_addrolemember / sp_droprolemember (role, member) and sp_addsrvrolemember /
// sp_dropsrvrolemember (login, role).
struct Membership {
    QString role;
    QString member;
    bool server = false;
};
// Every membership the lines add or drop.
QList<Membership> MembershipsStated(const QStringList& lines);
// Every permission statement of the lines.
QList<PermissionStatement> PermissionsStated(const QStringList& lines);

// The system procedures the lines call that SQL Server refuses inside a user transaction (the
// membership, user, role and login procedures: sp_addrolemember, sp_grantdbaccess, sp_addrole,
// sp_addlogin …), lower case, each once, in the order of their first call.
QStringList ProceduresRefusedInTransaction(const QStringList& lines);

// True when the lines hold nothing but database switches ("use name") and batch ends ("go").
bool OnlySwitches(const QStringList& lines);

// Names compared as the server compares them by default (letter case ignored).
bool SameName(const QString& a, const QString& b);

// True when the script names the owner of the `kind` ("role", "schema") `name`: "CREATE [SERVER]
// <kind> [name] AUTHORIZATION [o]", "CREATE SCHEMA AUTHORIZATION [name]" (a schema named after its
// owner), "ALTER AUTHORIZATION ON [SERVER] <kind>::[name] TO [o]".
bool StatesOwner(const ScriptTokens& s, QStringView kind, const QString& name);

} // namespace qv::principal
