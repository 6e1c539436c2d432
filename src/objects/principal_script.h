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

#include <utility>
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

// Two names the server is asked about: whether its "=" takes them for one name, by the collation
// of `scope` ("" the server's, which is master's: logins, databases; else the database whose
// users, roles, schemas or objects they name). The names are TypedName'd, in a fixed order.
struct NamePair {
    QString scope;
    QString a;
    QString b;
    bool operator==(const NamePair&) const = default;
};

// Names compared as the server compares them, by its word. Two names alike after TypedName (the
// server's "=" ignores trailing blanks) are one name; two that differ even under the loosest
// fold a collation applies (letter case, accents, kana, width, trailing blanks) are two. A pair
// in between (a near twin: "Bob" and "bob", "ＢＯＢ" and "BOB", "ア" and "あ", "é" and "e") is
// the server's to answer: the rule holds the answers it was given, and a pair it has none for is
// recorded as asked (each pair once) and taken as two names for this reading. The window asks
// the server for what was asked, gives the answers and reads again, until nothing new is asked.
class NameRule {
public:
    enum class Likeness { Same, Twins, Different };
    // How two names compare before the server is asked.
    static Likeness Compare(const QString& a, const QString& b);

    // `scope` is the scope of Same: "" the server, else a database.
    explicit NameRule(QString scope = {});
    const QString& Scope() const { return m_scope; }
    // The names in the rule's scope / in the server's / in the database `scope` ("" the server).
    bool Same(const QString& a, const QString& b) const { return SameIn(m_scope, a, b); }
    bool SameOnServer(const QString& a, const QString& b) const { return SameIn(QString(), a, b); }
    bool SameIn(const QString& scope, const QString& a, const QString& b) const;
    // The pair as asked (either order).
    static NamePair Pair(const QString& scope, const QString& a, const QString& b);
    void Answer(const NamePair& pair, bool same);
    // The pairs asked without an answer since the last take, each once.
    QList<NamePair> TakeAsked();

private:
    QString m_scope;
    QList<std::pair<NamePair, bool>> m_answers;
    mutable QList<NamePair> m_asked;
};

// True when the script names the owner of the `kind` ("role", "schema") `name`: "CREATE [SERVER]
// <kind> [name] AUTHORIZATION [o]", "CREATE SCHEMA AUTHORIZATION [name]" (a schema named after its
// owner), "ALTER AUTHORIZATION ON [SERVER] <kind>::[name] TO [o]". The names compare by `names`.
bool StatesOwner(const ScriptTokens& s, QStringView kind, const QString& name, const NameRule& names);

} // namespace qv::principal
