// The login window's source-page script read by the T-SQL tokens: the password it writes, the
// login procedures it calls, and the re-create that keeps the login's SID, password, users and
// server-level roles and permissions (declared in objects/login_text.h).
#include "objects/login_text.h"
#include "objects/principal_script.h"

#include "services/qvstrings.h"
#include "tables/define_text.h"

namespace qv::login {

using principal::Call;
using principal::Edit;
using principal::ReadCall;
using principal::NameRule;
using principal::ScriptTokens;

namespace {

// One option of a CREATE or ALTER LOGIN: NAME = value [HASHED | MUST_CHANGE | UNLOCK …].
struct LoginOption {
    QString name;        // upper case
    qsizetype value = 0; // the value's token
    bool hashed = false;
    bool mustChange = false;
};

// CREATE LOGIN or ALTER LOGIN at token i: the login, whether it takes its options by WITH (a
// password login or an ALTER) rather than FROM, its options and the token after the last one.
struct LoginStatement {
    bool create = false;
    QString name;
    bool with = false;
    QList<LoginOption> options;
    qsizetype end = 0; // one past the statement's last token
};

bool ReadLoginStatement(const ScriptTokens& s, qsizetype i, LoginStatement& st)
{
    const bool create = s.IsWord(i, u"create");
    if ((!create && !s.IsWord(i, u"alter")) || !s.IsWord(i + 1, u"login") || !s.IsName(i + 2))
        return false;
    st = LoginStatement{create, s.Value(i + 2), false, {}, i + 3};
    qsizetype at = i + 3;
    if (!s.IsWord(at, u"with"))
        return true;
    st.with = true;
    ++at;
    while (s.IsName(at) && s.IsSymbol(at + 1, u'=') && at + 2 < s.Size()) {
        LoginOption o{s.Written(at).toUpper(), at + 2, false, false};
        at += 3;
        // Words after the value that belong to it (HASHED, MUST_CHANGE, UNLOCK), and the
        // OLD_PASSWORD of an ALTER's new password.
        for (;;) {
            if (s.IsWord(at, u"hashed") || s.IsWord(at, u"must_change") || s.IsWord(at, u"unlock")) {
                o.hashed = o.hashed || s.IsWord(at, u"hashed");
                o.mustChange = o.mustChange || s.IsWord(at, u"must_change");
                ++at;
            } else if (s.IsWord(at, u"old_password") && s.IsSymbol(at + 1, u'=')) {
                at += 3;
            } else {
                break;
            }
        }
        st.options << o;
        st.end = at;
        if (!s.IsSymbol(at, u','))
            break;
        ++at;
    }
    return true;
}

bool BlankString(const ScriptTokens& s, qsizetype i)
{
    return i < s.Size() && s.At(i).kind == TsqlToken::String && s.Value(i).trimmed().isEmpty();
}

// The N'' that stands for the stored password: national, empty, not HASHED.
bool StoredPlaceholder(const ScriptTokens& s, const LoginOption& o)
{
    return !o.hashed && s.At(o.value).kind == TsqlToken::String && s.At(o.value).national && s.Value(o.value).isEmpty();
}

const LoginOption* Option(const LoginStatement& st, QStringView name)
{
    for (const LoginOption& o : st.options)
        if (o.name == name)
            return &o;
    return nullptr;
}

const MappingRow* LoadedUser(const QList<MappingRow>& users, const QString& database, const QString& user, const NameRule& names)
{
    for (const MappingRow& r : users)
        if (r.loadedMapped && names.SameOnServer(r.database, database) && names.SameIn(r.database, r.loadedUser, user))
            return &r;
    return nullptr;
}

// "USE name" at token i: the database.
bool ReadUse(const ScriptTokens& s, qsizetype i, QString& database)
{
    if (!s.IsWord(i, u"use") || !s.IsName(i + 1))
        return false;
    database = s.Value(i + 1);
    return true;
}

// CREATE USER u FOR|FROM LOGIN l [WITH DEFAULT_SCHEMA = s] [;] at token i, and nothing else in
// its WITH: the user, the login, the schema ("" when none) and the index after it.
struct CreateUserStatement {
    QString user, login, schema;
    qsizetype end = 0;
};
bool ReadCreateUserForLogin(const ScriptTokens& s, qsizetype i, CreateUserStatement& st)
{
    if (!s.IsWord(i, u"create") || !s.IsWord(i + 1, u"user") || !s.IsName(i + 2) ||
        !(s.IsWord(i + 3, u"for") || s.IsWord(i + 3, u"from")) || !s.IsWord(i + 4, u"login") || !s.IsName(i + 5))
        return false;
    st = CreateUserStatement{s.Value(i + 2), s.Value(i + 5), {}, i + 6};
    qsizetype at = i + 6;
    if (s.IsWord(at, u"with")) {
        if (!s.IsWord(at + 1, u"default_schema") || !s.IsSymbol(at + 2, u'=') || !s.IsName(at + 3) || s.IsSymbol(at + 4, u','))
            return false;
        st.schema = s.Value(at + 3);
        at += 4;
    }
    if (s.IsSymbol(at, u';'))
        ++at;
    st.end = at;
    return true;
}

qsizetype EndOf(const ScriptTokens& s, qsizetype token) { return token < s.Size() ? s.At(token).end : s.Text().size(); }

} // namespace

bool WritesStoredPassword(const QStringList& lines, int dbVer, const QString& name, const NameRule& names)
{
    const ScriptTokens s(lines);
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (dbVer >= 9) {
            LoginStatement st;
            if (ReadLoginStatement(s, i, st) && st.create && names.SameOnServer(st.name, name))
                if (const LoginOption* p = Option(st, u"PASSWORD"); p && StoredPlaceholder(s, *p))
                    return true;
            continue;
        }
        Call call;
        if (ReadCall(s, i, call) && call.procedure == QLatin1String("sp_addlogin") && names.SameOnServer(call.arguments.value(0), name) &&
            call.arguments.size() >= 2 && call.arguments.at(1).isEmpty())
            return true;
    }
    return false;
}

QString CreatedName(const QStringList& lines, int dbVer)
{
    const ScriptTokens s(lines);
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (dbVer >= 9) {
            LoginStatement st;
            if (ReadLoginStatement(s, i, st) && st.create)
                return st.name;
            continue;
        }
        Call call;
        if (ReadCall(s, i, call) && !call.arguments.isEmpty() &&
            (call.procedure == QLatin1String("sp_addlogin") || call.procedure == QLatin1String("sp_grantlogin") ||
             call.procedure == QLatin1String("sp_denylogin")))
            return call.arguments.first();
    }
    return {};
}

bool SourceHasBlankPassword(const QStringList& lines, int dbVer, const NameRule& names, const QString& stored)
{
    const ScriptTokens s(lines);
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (dbVer >= 9) {
            LoginStatement st;
            if (!ReadLoginStatement(s, i, st))
                continue;
            for (const LoginOption& o : st.options) {
                if (o.name != QLatin1String("PASSWORD") || !BlankString(s, o.value))
                    continue;
                if (!stored.isEmpty() && st.create && names.SameOnServer(st.name, stored) && StoredPlaceholder(s, o))
                    continue;
                return true;
            }
            continue;
        }
        Call call;
        if (!ReadCall(s, i, call) || call.procedure != QLatin1String("sp_addlogin"))
            continue;
        if (!stored.isEmpty() && names.SameOnServer(call.arguments.value(0), stored))
            continue;
        if (call.arguments.value(1).trimmed().isEmpty())
            return true;
    }
    return false;
}

QString StoredPasswordLostText(const QString& name)
{
    return QStringLiteral("ログイン %1 の現在のパスワードをサーバーから読み取れないため、作成し直すとパスワードは空白になります。\r\n"
                          "このまま実行しますか？")
        .arg(QuoteTrimmed(name));
}

bool WritesMustChange(const QStringList& lines, const QString& name, const NameRule& names)
{
    const ScriptTokens s(lines);
    bool mustChange = false;
    for (qsizetype i = 0; i < s.Size(); ++i) {
        LoginStatement st;
        if (!ReadLoginStatement(s, i, st))
            continue;
        if (names.SameOnServer(st.name, name))
            if (const LoginOption* p = Option(st, u"PASSWORD"))
                mustChange = p->mustChange;
        i = st.end - 1;
    }
    return mustChange;
}

QString MustChangeLostText(const QString& name)
{
    return QStringLiteral("ログイン %1 は次回ログオン時のパスワード変更（MUST_CHANGE）が設定されていますが、作成し直したログインには"
                          "引き継がれません。\r\n処理を続行しますか？")
        .arg(QuoteTrimmed(name));
}

QString CredentialIdQuery() { return QStringLiteral("select credential_id from sys.server_principals where name = :Name"); }

QString CredentialNameQuery() { return QStringLiteral("select name from sys.credentials where credential_id = :ID"); }

QString AddedCredentialQuery()
{
    return QStringLiteral("select c.name from sys.server_principal_credentials pc inner join sys.server_principals p on "
                          "p.principal_id = pc.principal_id inner join sys.credentials c on c.credential_id = pc.credential_id "
                          "where p.name = :Name and (p.credential_id is null or pc.credential_id <> p.credential_id) order by c.name");
}

QString PasswordHashQuery() { return QStringLiteral("select cast(LOGINPROPERTY(:Name, 'PasswordHash') as varbinary(256))"); }

QString MustChangeQuery() { return QStringLiteral("select LOGINPROPERTY(:Name, 'IsMustChange')"); }

bool CallsLoginProcedure(const QStringList& lines) { return !principal::ProceduresRefusedInTransaction(lines).isEmpty(); }

QStringList KeepUsersMapped(const QStringList& lines, const RecreateKeep& keep, const NameRule& names)
{
    const ScriptTokens s(lines);
    QList<Edit> edits;
    const bool sidKnown = keep.sid.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && keep.sid.size() > 2;
    QString database = keep.startDatabase;
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (ReadUse(s, i, database))
            continue;
        if (keep.dbVer < 9) {
            // Before 2005 a Windows login granted again has its Windows SID: its users stay mapped.
            Call call;
            if (ReadCall(s, i, call) && call.procedure == QLatin1String("sp_grantdbaccess") && call.arguments.size() == 2 &&
                names.SameOnServer(call.arguments.at(0), keep.name) && LoadedUser(keep.users, database, call.arguments.at(1), names)) {
                qsizetype end = call.end;
                if (s.IsSymbol(end, u';'))
                    ++end;
                edits << Edit{s.At(i).begin, EndOf(s, end - 1), {}};
                i = end - 1;
            }
            continue;
        }
        LoginStatement login;
        if (ReadLoginStatement(s, i, login)) {
            if (login.create && login.with && keep.sqlAuth && names.SameOnServer(login.name, keep.name)) {
                if (const LoginOption* p = Option(login, u"PASSWORD"); p && StoredPlaceholder(s, *p) && !keep.passwordHash.isEmpty()) {
                    // SQL Server 2005 takes a hashed password only without the password policy:
                    // the flags go on right after.
                    const LoginOption* policy = Option(login, u"CHECK_POLICY");
                    const LoginOption* expiration = Option(login, u"CHECK_EXPIRATION");
                    // A password the user must change at the next log-on stays so where the
                    // statement keeps the expiration that MUST_CHANGE needs (2008 on: a hash
                    // takes the policy there).
                    const bool mustChange = keep.mustChange && keep.dbVer >= 10 && !p->mustChange && expiration &&
                                            s.IsWord(expiration->value, u"on") && (!policy || s.IsWord(policy->value, u"on"));
                    edits << Edit{s.At(p->value).begin, s.At(p->value).end,
                                  keep.passwordHash + QStringLiteral(" HASHED") + (mustChange ? QStringLiteral(" MUST_CHANGE") : QString())};
                    if (keep.dbVer == 9 && policy && s.IsWord(policy->value, u"on")) {
                        QString after = QStringLiteral("\nALTER LOGIN ") + QuoteTrimmed(keep.name) + QStringLiteral(" WITH CHECK_POLICY = ON");
                        edits << Edit{s.At(policy->value).begin, s.At(policy->value).end, QStringLiteral("OFF")};
                        if (expiration && s.IsWord(expiration->value, u"on")) {
                            edits << Edit{s.At(expiration->value).begin, s.At(expiration->value).end, QStringLiteral("OFF")};
                            after += QStringLiteral(", CHECK_EXPIRATION = ON");
                        }
                        const qsizetype at = EndOf(s, login.end - 1) + (s.IsSymbol(login.end, u';') ? 1 : 0);
                        edits << Edit{at, at, after};
                    }
                }
                if (sidKnown && !Option(login, u"SID")) {
                    const qsizetype at = EndOf(s, login.end - 1);
                    edits << Edit{at, at, QStringLiteral("\n    ,SID = ") + keep.sid};
                }
            }
            i = login.end - 1;
            continue;
        }
        CreateUserStatement user;
        // The user of a renamed login follows it: the login its CREATE USER names is gone.
        if (ReadCreateUserForLogin(s, i, user) &&
            (names.SameOnServer(user.login, keep.name) || (!keep.formerName.isEmpty() && names.SameOnServer(user.login, keep.formerName)))) {
            if (const MappingRow* loaded = LoadedUser(keep.users, database, user.user, names)) {
                QStringList instead;
                if (keep.sqlAuth)
                    instead << QStringLiteral("ALTER USER ") + QuoteTrimmed(user.user) + QStringLiteral(" WITH LOGIN = ") + QuoteTrimmed(keep.name);
                if (!user.schema.isEmpty() && !names.SameIn(loaded->database, user.schema, loaded->loadedSchema))
                    instead << QStringLiteral("ALTER USER ") + QuoteTrimmed(user.user) + QStringLiteral(" WITH DEFAULT_SCHEMA = ") +
                                   QuoteTrimmed(user.schema);
                edits << Edit{s.At(i).begin, EndOf(s, user.end - 1), instead.join(u'\n')};
            }
            i = user.end - 1;
        }
    }
    return edits.isEmpty() ? lines : principal::Edited(s.Text(), edits);
}

SettingsStated StatedSettings(const QStringList& lines, int dbVer, const QString& name, const NameRule& names)
{
    SettingsStated out;
    const ScriptTokens s(lines);
    // A name, a string or (a language's id) a number as written.
    const auto value = [&s](qsizetype i) { return s.Value(i).isEmpty() ? s.Written(i) : s.Value(i); };
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (dbVer < 9) {
            Call call;
            if (!ReadCall(s, i, call) || !names.SameOnServer(call.arguments.value(0), name))
                continue;
            const QString& p = call.procedure;
            const QString second = call.arguments.value(1).trimmed();
            if (p == QLatin1String("sp_addlogin")) {
                out.disabled = false;
                if (!call.arguments.value(2).trimmed().isEmpty())
                    out.defaultDatabase = TypedName(call.arguments.at(2));
                if (!call.arguments.value(3).trimmed().isEmpty())
                    out.language = call.arguments.at(3).trimmed();
            } else if (p == QLatin1String("sp_grantlogin") || p == QLatin1String("sp_denylogin")) {
                out.disabled = p == QLatin1String("sp_denylogin");
            } else if (p == QLatin1String("sp_defaultdb") && !second.isEmpty()) {
                out.defaultDatabase = TypedName(call.arguments.at(1));
            } else if (p == QLatin1String("sp_defaultlanguage") && !second.isEmpty()) {
                out.language = second;
            }
            continue;
        }
        LoginStatement st;
        if (!ReadLoginStatement(s, i, st) || !names.SameOnServer(st.name, name))
            continue;
        if (st.create)
            out.disabled = false;
        else if (s.IsWord(i + 3, u"disable") || s.IsWord(i + 3, u"enable"))
            out.disabled = s.IsWord(i + 3, u"disable");
        for (const LoginOption& o : st.options) {
            if (o.name == QLatin1String("DEFAULT_DATABASE"))
                out.defaultDatabase = TypedName(value(o.value)); // " sales" is another database
            else if (o.name == QLatin1String("DEFAULT_LANGUAGE"))
                out.language = value(o.value).trimmed();
            else if (o.name == QLatin1String("CHECK_POLICY"))
                out.policy = s.IsWord(o.value, u"on");
            else if (o.name == QLatin1String("CHECK_EXPIRATION"))
                out.expiration = s.IsWord(o.value, u"on");
        }
        // CREDENTIAL =, NO / ADD / DROP CREDENTIAL, up to the statement's end.
        for (qsizetype at = i + 3; at < s.BatchEnd(i); ++at) {
            if (at > i + 3 && (s.IsWord(at, u"create") || s.IsWord(at, u"alter") || s.IsWord(at, u"drop")) && !s.IsSymbol(at - 1, u','))
                break; // the next statement
            if (!s.IsWord(at, u"credential"))
                continue;
            out.credential = true;
            out.mapping = out.mapping || s.IsSymbol(at + 1, u'=') || s.IsWord(at - 1, u"no");
            // NO CREDENTIAL names none: the word after it begins the next statement.
            const qsizetype named = s.IsSymbol(at + 1, u'=') ? at + 2 : at + 1;
            if (!s.IsWord(at - 1, u"no") && named < s.Size() && s.IsName(named))
                out.credentialsNamed << TypedName(s.Value(named));
        }
    }
    return out;
}

QStringList SettingsChanged(const QStringList& lines, const LoginState& loaded, const NameRule& names)
{
    const SettingsStated stated = StatedSettings(lines, loaded.dbVer, loaded.name, names);
    QStringList out;
    if (stated.defaultDatabase && !names.SameOnServer(*stated.defaultDatabase, loaded.defaultDatabase))
        out << QStringLiteral("default_database_name");
    // A language is one of the server's fixed names (syslanguages), which it takes in any letter case.
    if (stated.language && TypedName(*stated.language).compare(TypedName(loaded.language), Qt::CaseInsensitive) != 0)
        out << QStringLiteral("default_language_name");
    if (stated.policy && *stated.policy != loaded.policy)
        out << QStringLiteral("is_policy_checked");
    if (stated.expiration && *stated.expiration != loaded.expiration)
        out << QStringLiteral("is_expiration_checked");
    if (stated.disabled && *stated.disabled != loaded.deny)
        out << (loaded.dbVer >= 9 ? QStringLiteral("is_disabled") : QStringLiteral("denylogin"));
    return out;
}

bool MapsCredentialAnew(const SettingsStated& stated, const QString& mapped)
{
    return stated.mapping || (!TypedName(mapped).isEmpty() && stated.credentialsNamed.contains(TypedName(mapped)));
}

QStringList CredentialRowsChanged(const QStringList& lines, const LoginState& loaded, const QString& mapped,
                                  const NameRule& names)
{
    const SettingsStated stated = StatedSettings(lines, loaded.dbVer, loaded.name, names);
    if (!stated.credential)
        return {};
    const bool anew = MapsCredentialAnew(stated, mapped);
    // The check's patterns ignore letter case: "C" and "c" give one pattern.
    QStringList out;
    if (anew)
        out << QStringLiteral("login: credential_name");
    for (const QString& credential : QStringList{anew ? TypedName(mapped) : QString()} + stated.credentialsNamed) {
        const QString row = QStringLiteral("credential ") + QuoteIdentifier(credential, true);
        if (!credential.isEmpty() && !out.contains(row, Qt::CaseInsensitive))
            out << row;
    }
    return out;
}

namespace {
// Names paired as the catalog gives them: " t" and "t", or "T" and "t" on a server whose names
// compare by letter case, are two principals or endpoints, and whether two spellings name one is
// the server's collation's business. A script that spells a name otherwise than the catalog only
// gets the catalog's statement again, before its own statements, which then decide.
bool SameAsCatalog(const QString& a, const QString& b) { return TypedName(a) == TypedName(b); }

// A permission as the script or the catalog names it: its name, class and securable.
QString PermissionKey(const QString& permission, int securableClass, const QString& securable)
{
    return permission.simplified().toUpper() + u'|' + QString::number(securableClass) + u'|' + TypedName(securable);
}
} // namespace

QStringList KeepServerLevel(const QStringList& lines, const RecreateKeep& keep, const NameRule& names)
{
    // What the script states itself: the roles it adds or drops the login to or from, the
    // permissions it grants, denies or revokes.
    QStringList statedRoles;
    for (const principal::Membership& m : principal::MembershipsStated(lines))
        if (m.server && SameAsCatalog(m.member, keep.name))
            statedRoles << TypedName(m.role);
    QStringList statedPermissions;
    for (const principal::PermissionStatement& p : principal::PermissionsStated(lines)) {
        bool mine = false;
        for (const QString& who : p.principals)
            mine = mine || SameAsCatalog(who, keep.name);
        const int securableClass = p.securableClass.isEmpty()                     ? 100
                                   : p.securableClass == QLatin1String("LOGIN")    ? 101
                                   : p.securableClass == QLatin1String("ENDPOINT") ? 105
                                                                                   : 0;
        if (!mine || securableClass == 0)
            continue;
        for (const QString& permission : p.permissions)
            statedPermissions << PermissionKey(permission, securableClass, securableClass == 100 ? QString() : p.securable);
    }

    QStringList statements;
    // The credential the login was mapped to, unless a statement of the script on the login maps
    // it anew (CREDENTIAL =, NO CREDENTIAL, ADD / DROP naming that one); each credential added to
    // it, unless the script names that one on the login.
    const SettingsStated stated = !TypedName(keep.credential).isEmpty() || !keep.addedCredentials.isEmpty()
                                      ? StatedSettings(lines, keep.dbVer, keep.name, names)
                                      : SettingsStated{};
    if (!TypedName(keep.credential).isEmpty() && !MapsCredentialAnew(stated, keep.credential))
        statements << QStringLiteral("ALTER LOGIN ") + QuoteTrimmed(keep.name) + QStringLiteral(" WITH CREDENTIAL = ") +
                          QuoteTrimmed(keep.credential);
    for (const QString& credential : keep.addedCredentials)
        if (!stated.credentialsNamed.contains(TypedName(credential)))
            statements << QStringLiteral("ALTER LOGIN ") + QuoteTrimmed(keep.name) + QStringLiteral(" ADD CREDENTIAL ") +
                              QuoteTrimmed(credential);
    for (const QString& role : keep.serverRoles) {
        if (statedRoles.contains(TypedName(role)))
            continue;
        statements << (keep.dbVer >= 11 ? QStringLiteral("ALTER SERVER ROLE ") + QuoteTrimmed(role) + QStringLiteral(" ADD MEMBER ") +
                                              QuoteTrimmed(keep.name)
                                        : QStringLiteral("EXEC sp_addsrvrolemember ") + QuoteTrimmed(keep.name) + QStringLiteral(", ") +
                                              QuoteTrimmed(role));
    }
    bool grants = false;
    for (const ServerPermission& p : keep.permissions) {
        // CREATE LOGIN grants CONNECT SQL to the new login.
        if (p.state == QLatin1String("G") && p.securableClass == 100 && p.permission == QLatin1String("CONNECT SQL"))
            continue;
        if (statedPermissions.contains(PermissionKey(p.permission, p.securableClass, p.securable)))
            continue;
        QString line = (p.state == QLatin1String("D") ? QStringLiteral("DENY ") : QStringLiteral("GRANT ")) + p.permission;
        if (p.securableClass == 101)
            line += QStringLiteral(" ON LOGIN::") + QuoteTrimmed(p.securable);
        else if (p.securableClass == 105)
            line += QStringLiteral(" ON ENDPOINT::") + QuoteTrimmed(p.securable);
        line += QStringLiteral(" TO ") + QuoteTrimmed(keep.name);
        if (p.state == QLatin1String("W"))
            line += QStringLiteral(" WITH GRANT OPTION");
        statements << line;
        grants = true;
    }
    // What other logins held on this one: stated when the script grants, denies or revokes it
    // on the login to that holder.
    for (const ServerPermission& p : keep.heldOn) {
        bool said = false;
        for (const principal::PermissionStatement& st : principal::PermissionsStated(lines))
            if (st.securableClass == QLatin1String("LOGIN") && SameAsCatalog(st.securable, keep.name) &&
                st.permissions.contains(p.permission))
                for (const QString& who : st.principals)
                    said = said || SameAsCatalog(who, p.securable);
        if (said)
            continue;
        statements << (p.state == QLatin1String("D") ? QStringLiteral("DENY ") : QStringLiteral("GRANT ")) + p.permission +
                          QStringLiteral(" ON LOGIN::") + QuoteTrimmed(keep.name) + QStringLiteral(" TO ") + QuoteTrimmed(p.securable) +
                          (p.state == QLatin1String("W") ? QStringLiteral(" WITH GRANT OPTION") : QString());
        grants = true;
    }
    if (statements.isEmpty())
        return lines;

    const ScriptTokens s(lines);
    QString database = keep.startDatabase;
    for (qsizetype i = 0; i < s.Size(); ++i) {
        if (ReadUse(s, i, database))
            continue;
        bool created = false;
        if (keep.dbVer >= 9) {
            LoginStatement st;
            created = ReadLoginStatement(s, i, st) && st.create && names.SameOnServer(st.name, keep.name);
        } else {
            // Before 2005 the login comes back through sp_addlogin, sp_grantlogin or sp_denylogin.
            Call call;
            created = ReadCall(s, i, call) &&
                      (call.procedure == QLatin1String("sp_addlogin") || call.procedure == QLatin1String("sp_grantlogin") ||
                       call.procedure == QLatin1String("sp_denylogin")) &&
                      names.SameOnServer(call.arguments.value(0), keep.name);
        }
        if (!created)
            continue;
        // The batch that creates the login runs to its "go" (or the script's end).
        const qsizetype go = s.BatchEnd(i);
        QStringList out;
        qsizetype rest = 0;
        if (go < s.Size()) {
            rest = s.LineOf(go) + 1;
            out = lines.mid(0, rest);
        } else {
            rest = lines.size();
            out = lines;
            out << GoLine();
        }
        // Server permissions are granted only in master; the script goes on where it was.
        if (grants)
            out << DatabaseSwitchLine(QStringLiteral("master")) << GoLine();
        out << statements << GoLine();
        if (grants && !database.trimmed().isEmpty() && !names.SameOnServer(database, QStringLiteral("master")))
            out << DatabaseSwitchLine(database) << GoLine();
        out << lines.mid(rest);
        return out;
    }
    return lines;
}

} // namespace qv::login
