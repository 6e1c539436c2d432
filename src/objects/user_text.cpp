#include "objects/user_text.h"

#include "services/qvstrings.h"
#include "objects/principal_grants.h"
#include "tables/define_text.h"
#include "objects/principal_script.h"

namespace qv::user {

namespace {
QString UseLine(const QString& database)
{
    return QStringLiteral("use ") + QuoteIdentifier(database, true) + QStringLiteral("\r\n");
}

void Switch(QStringList& out, const TextInput& in)
{
    if (!in.database.trimmed().isEmpty())
        out << DatabaseSwitchLine(in.database) << GoLine();
}

bool ScriptSwitch(const TextInput& in)
{
    return SwitchWanted(in.scriptMode, in.databaseOption, in.azure, in.database, in.connectionDatabase);
}

QString Authorization(const QString& schema, const QString& to)
{
    return QStringLiteral("ALTER AUTHORIZATION ON SCHEMA::") + QuoteTrimmed(schema) + QStringLiteral(" TO ") + QuoteTrimmed(to);
}
} // namespace

bool IsSpecial(const QString& name)
{
    static const QStringList special{QStringLiteral("dbo"), QStringLiteral("sys"), QStringLiteral("guest"),
                                     QStringLiteral("INFORMATION_SCHEMA")};
    return special.contains(name, Qt::CaseSensitive);
}

bool LoginEditable(bool isNew, const QString& login, const QString& name)
{
    return isNew || (login.trimmed().isEmpty() && !IsSpecial(name));
}

bool DefaultSchemaEditable(bool isNew, const QString& name)
{
    return isNew || !QStringList{QStringLiteral("dbo"), QStringLiteral("sys"), QStringLiteral("INFORMATION_SCHEMA")}
                         .contains(name, Qt::CaseSensitive);
}

bool LoginRequired(const QString& name)
{
    return !QStringList{QStringLiteral("sys"), QStringLiteral("guest"), QStringLiteral("INFORMATION_SCHEMA")}.contains(
        name, Qt::CaseSensitive);
}

QStringList CreateText(const TextInput& in)
{
    QStringList out;
    if (ScriptSwitch(in))
        Switch(out, in);
    if (in.isNew || !IsSpecial(in.user)) {
        const bool noLogin = in.login.trimmed().isEmpty();
        if (in.dbVer < 9) {
            // SQL Server 2000 has no user without a login: such a user cannot be written.
            if (!noLogin)
                out << QStringLiteral("EXEC sp_grantdbaccess ") + QuoteTrimmed(in.login) + QStringLiteral(", ") + QuoteTrimmed(in.user) << GoLine();
        } else {
            QString create = QStringLiteral("CREATE USER ") + QuoteTrimmed(in.user);
            const bool mapped = !in.certificate.isEmpty() || !in.asymmetricKey.isEmpty();
            if (!in.certificate.isEmpty())
                create += QStringLiteral(" FOR CERTIFICATE ") + QuoteTrimmed(in.certificate);
            else if (!in.asymmetricKey.isEmpty())
                create += QStringLiteral(" FOR ASYMMETRIC KEY ") + QuoteTrimmed(in.asymmetricKey);
            else
                create += noLogin ? QStringLiteral(" WITHOUT LOGIN") : QStringLiteral(" FOR LOGIN ") + QuoteTrimmed(in.login);
            if (!mapped && !in.defaultSchema.trimmed().isEmpty())
                create += QStringLiteral(" WITH DEFAULT_SCHEMA = ") + QuoteTrimmed(in.defaultSchema);
            out << create << GoLine();
        }
    }
    if (in.schemaPanel)
        for (const OwnedSchema& s : in.schemas)
            if (s.ticked)
                out << Authorization(s.schema, in.user) << GoLine();
    return out;
}

QStringList AlterText(const TextInput& in)
{
    QStringList out;
    Switch(out, in);
    const qsizetype head = out.size();
    if (!in.isNew && in.loginEditable && !in.login.trimmed().isEmpty())
        out << QStringLiteral("EXEC sp_change_users_login update_one, ") + QuoteTrimmed(in.user) + QStringLiteral(", ") + QuoteTrimmed(in.login)
            << GoLine();
    if (in.dbVer >= 9 && in.defaultSchemaEditable && !in.defaultSchema.trimmed().isEmpty())
        out << QStringLiteral("ALTER USER ") + QuoteTrimmed(in.user) + QStringLiteral(" WITH DEFAULT_SCHEMA = ") + QuoteTrimmed(in.defaultSchema)
            << GoLine();
    if (in.schemaPanel)
        for (const OwnedSchema& s : in.schemas)
            if (s.ticked != s.loaded)
                out << Authorization(s.schema, s.ticked ? in.user : QStringLiteral("dbo")) << GoLine();
    if (out.size() == head)
        return {};
    return out;
}

QStringList DropText(const TextInput& in)
{
    QStringList out;
    if (ScriptSwitch(in))
        Switch(out, in);
    out << DropStatement(in.user, in.dbVer).trimmed() << GoLine();
    return out;
}

QString DropStatement(const QString& user, int dbVer)
{
    return (dbVer < 9 ? QStringLiteral(" EXEC sp_revokedbaccess ") : QStringLiteral(" DROP USER ")) + QuoteTrimmed(user);
}

QString UserQuery(const QString& database, int dbVer, bool azure)
{
    if (azure)
        return UseLine(database) + QStringLiteral("select b.name, a.default_schema_name\r\n"
                                                  "from sys.database_principals a\r\n"
                                                  "left outer join sys.sql_logins b\r\n"
                                                  "on a.sid = b.sid\r\n"
                                                  "WHERE a.type in ('U', 'S', 'G', 'C', 'K')\r\n"
                                                  "and a.name = :NAME");
    if (dbVer < 9)
        return UseLine(database) +
               QStringLiteral("SELECT suser_sname(u.sid), '' FROM sysusers AS u\r\n"
                              "WHERE (((u.issqlrole != 1 and u.isapprole != 1 ) or (u.sid=0x00))\r\n"
                              "and u.isaliased != 1 and u.hasdbaccess != 0) and u.name = :NAME");
    return UseLine(database) + QStringLiteral("select suser_sname(u.sid), u.default_schema_name\r\n"
                                              "FROM sys.database_principals AS u\r\n"
                                              "WHERE u.type in ('U', 'S', 'G', 'C', 'K')\r\n"
                                              "and u.name = :NAME");
}

QString LoginQuery(int dbVer, bool azure)
{
    if (dbVer < 9)
        return UseLine(QStringLiteral("master")) +
               QStringLiteral("select o.loginname from syslogins as o\r\n"
                              "where not o.name in (N'##MS_SQLResourceSigningCertificate##', N'##MS_SQLReplicationSigningCertificate##',\r\n"
                              "N'##MS_SQLAuthenticatorCertificate##', N'##MS_AgentSigningCertificate##')\r\n"
                              "order by o.loginname");
    if (azure)
        return QStringLiteral("select o.name\r\n"
                              "from sys.sql_logins o\r\n"
                              "where o.type in ('U', 'G', 'S', 'C', 'K')\r\n"
                              "and o.principal_id not between 101 and 255\r\n"
                              "and o.name <> N'##MS_AgentSigningCertificate##'");
    return UseLine(QStringLiteral("master")) + QStringLiteral("select o.name\r\n"
                                                              "from sys.server_principals o\r\n"
                                                              "where o.type in ('U', 'G', 'S', 'C', 'K')\r\n"
                                                              "AND o.principal_id not between 101 and 255\r\n"
                                                              "AND o.name <> N'##MS_AgentSigningCertificate##'\r\n"
                                                              "order by o.name");
}

QString MappingQuery(const QString& database)
{
    return UseLine(database) + QStringLiteral("select c.name, k.name from sys.database_principals u\r\n"
                                              "left outer join sys.certificates c on c.sid = u.sid\r\n"
                                              "left outer join sys.asymmetric_keys k on k.sid = u.sid\r\n"
                                              "where u.type in ('C', 'K') and u.name = :NAME");
}

namespace {
using principal::NameRule;
using principal::ScriptTokens;

// CREATE USER at token i: its name, how it is mapped ("LOGIN", "WITHOUT", "CERTIFICATE",
// "ASYMMETRIC KEY" or "" for none written) and to what, its default schema ("" none), whether its
// WITH holds anything else, and the index after it.
struct CreateUser {
    QString name;
    QString mapping;
    QString to;
    QString schema;
    bool otherOptions = false;
    QStringList options; // the WITH options written, upper case
    qsizetype end = 0;
};
bool ReadCreateUser(const ScriptTokens& s, qsizetype i, CreateUser& st)
{
    if (!s.IsWord(i, u"create") || !s.IsWord(i + 1, u"user") || !s.IsName(i + 2))
        return false;
    st = CreateUser{s.Value(i + 2), {}, {}, {}, false, {}, i + 3};
    qsizetype at = i + 3;
    if (s.IsWord(at, u"without") && s.IsWord(at + 1, u"login")) {
        st.mapping = QStringLiteral("WITHOUT");
        at += 2;
    } else if (s.IsWord(at, u"for") || s.IsWord(at, u"from")) {
        if (s.IsWord(at + 1, u"login") && s.IsName(at + 2)) {
            st.mapping = QStringLiteral("LOGIN");
            st.to = s.Value(at + 2);
            at += 3;
        } else if (s.IsWord(at + 1, u"certificate") && s.IsName(at + 2)) {
            st.mapping = QStringLiteral("CERTIFICATE");
            st.to = s.Value(at + 2);
            at += 3;
        } else if (s.IsWord(at + 1, u"asymmetric") && s.IsWord(at + 2, u"key") && s.IsName(at + 3)) {
            st.mapping = QStringLiteral("ASYMMETRIC KEY");
            st.to = s.Value(at + 3);
            at += 4;
        } else {
            st.otherOptions = true;
        }
    }
    if (s.IsWord(at, u"with")) {
        ++at;
        while (s.IsName(at) && s.IsSymbol(at + 1, u'=') && at + 2 < s.Size()) {
            st.options << s.Value(at).toUpper();
            if (s.IsWord(at, u"default_schema"))
                st.schema = s.Value(at + 2);
            else
                st.otherOptions = true;
            at += 3;
            if (!s.IsSymbol(at, u','))
                break;
            ++at;
        }
    }
    if (s.IsSymbol(at, u';'))
        ++at;
    st.end = at;
    return true;
}

// The mapping as loaded, in the words of CreateUser.
bool SameMapping(const CreateUser& c, const Loaded& loaded, const NameRule& names)
{
    if (!loaded.certificate.isEmpty())
        return c.mapping == QLatin1String("CERTIFICATE") && names.Same(c.to, loaded.certificate);
    if (!loaded.asymmetricKey.isEmpty())
        return c.mapping == QLatin1String("ASYMMETRIC KEY") && names.Same(c.to, loaded.asymmetricKey);
    if (loaded.login.isEmpty())
        return c.mapping == QLatin1String("WITHOUT");
    // No mapping written: the login of the user's own name.
    return (c.mapping == QLatin1String("LOGIN") && names.SameOnServer(c.to, loaded.login)) ||
           (c.mapping.isEmpty() && names.SameOnServer(c.name, loaded.login));
}
} // namespace

SourceRead ReadSource(const QStringList& script, const Loaded& loaded, const NameRule& names)
{
    const ScriptTokens s(script);
    SourceRead read;
    QList<principal::Edit> edits;
    int creates = 0;
    bool keeps = false;
    for (qsizetype i = 0; i < s.Size(); ++i) {
        CreateUser c;
        if (loaded.dbVer >= 9 && ReadCreateUser(s, i, c)) {
            ++creates;
            if (read.createdAs.isEmpty())
                read.createdAs = c.name;
            if (names.Same(c.name, loaded.user) && SameMapping(c, loaded, names) && !c.otherOptions) {
                keeps = true;
                const QString schema = c.schema.isEmpty() ? QStringLiteral("dbo") : c.schema;
                const bool mapped = !loaded.certificate.isEmpty() || !loaded.asymmetricKey.isEmpty();
                const QString loadedSchema = loaded.defaultSchema.isEmpty() ? QStringLiteral("dbo") : loaded.defaultSchema;
                edits << principal::Edit{s.At(i).begin, s.At(c.end - 1).end,
                                         !mapped && !names.Same(schema, loadedSchema)
                                             ? QStringLiteral("ALTER USER ") + QuoteTrimmed(loaded.user) +
                                                   QStringLiteral(" WITH DEFAULT_SCHEMA = ") + QuoteTrimmed(schema)
                                             : QString()};
            }
            i = c.end - 1;
            continue;
        }
        // The script's own drop of the user.
        if (s.IsWord(i, u"drop") && s.IsWord(i + 1, u"user")) {
            const qsizetype at = s.IsWord(i + 2, u"if") && s.IsWord(i + 3, u"exists") ? i + 4 : i + 2;
            read.dropsUser = read.dropsUser || (s.IsName(at) && names.Same(s.Value(at), loaded.user));
        }
        principal::Call call;
        if (principal::ReadCall(s, i, call) &&
            (call.procedure == QLatin1String("sp_revokedbaccess") || call.procedure == QLatin1String("sp_dropuser")) &&
            names.Same(call.arguments.value(0), loaded.user))
            read.dropsUser = true;
        if (loaded.dbVer < 9 && principal::ReadCall(s, i, call) && call.procedure == QLatin1String("sp_grantdbaccess")) {
            ++creates;
            const QString name = call.arguments.value(1).isEmpty() ? call.arguments.value(0) : call.arguments.value(1);
            if (read.createdAs.isEmpty())
                read.createdAs = name;
            if (names.Same(name, loaded.user) && names.SameOnServer(call.arguments.value(0), loaded.login)) {
                keeps = true;
                qsizetype end = call.end;
                if (s.IsSymbol(end, u';'))
                    ++end;
                edits << principal::Edit{s.At(i).begin, s.At(end - 1).end, {}};
            }
            continue;
        }
        // Ownership the user has already.
        if (s.IsWord(i, u"alter") && s.IsWord(i + 1, u"authorization") && s.IsWord(i + 2, u"on") && s.IsWord(i + 3, u"schema") &&
            s.IsSymbol(i + 4, u':') && s.IsSymbol(i + 5, u':') && s.IsName(i + 6) && s.IsWord(i + 7, u"to") && s.IsName(i + 8) &&
            names.Same(s.Value(i + 8), loaded.user)) {
            bool owned = false;
            for (const QString& o : loaded.ownedSchemas)
                owned = owned || names.Same(o, s.Value(i + 6));
            if (owned) {
                qsizetype end = i + 9;
                if (s.IsSymbol(end, u';'))
                    ++end;
                edits << principal::Edit{s.At(i).begin, s.At(end - 1).end, {}};
            }
        }
    }
    read.inPlace = !read.dropsUser && ((creates == 1 && keeps) || (creates == 0 && IsSpecial(loaded.user)));
    read.lines = read.inPlace ? principal::Edited(s.Text(), edits) : script;
    if (!read.inPlace)
        read.lines = script;
    return read;
}

Stated ReadStated(const QStringList& script, const Loaded& loaded, const NameRule& names)
{
    const ScriptTokens s(script);
    Stated stated;
    bool found = false, own = false;
    QStringList createOptions, options;
    for (qsizetype i = 0; i < s.Size(); ++i) {
        CreateUser c;
        principal::Call call;
        if (loaded.dbVer >= 9 && ReadCreateUser(s, i, c)) {
            if (!own && (!found || names.Same(c.name, loaded.user))) {
                found = true;
                own = names.Same(c.name, loaded.user);
                const bool keyed = !loaded.certificate.isEmpty() || !loaded.asymmetricKey.isEmpty();
                stated.otherMapping = !SameMapping(c, loaded, names);
                stated.newSid = c.mapping == QLatin1String("WITHOUT") && loaded.login.isEmpty() && !keyed;
                createOptions = c.options;
            }
            i = c.end - 1;
        } else if (loaded.dbVer < 9 && principal::ReadCall(s, i, call) && call.procedure == QLatin1String("sp_grantdbaccess")) {
            const QString name = call.arguments.value(1).isEmpty() ? call.arguments.value(0) : call.arguments.value(1);
            if (!own && (!found || names.Same(name, loaded.user))) {
                found = true;
                own = names.Same(name, loaded.user);
                stated.otherMapping = !names.SameOnServer(call.arguments.value(0), loaded.login);
            }
        } else if (s.IsWord(i, u"alter") && s.IsWord(i + 1, u"user") && s.IsName(i + 2) && names.Same(s.Value(i + 2), loaded.user) &&
                   s.IsWord(i + 3, u"with")) {
            for (qsizetype at = i + 4; s.IsName(at) && s.IsSymbol(at + 1, u'='); at += 4) {
                options << s.Value(at).toUpper();
                if (!s.IsSymbol(at + 3, u','))
                    break;
            }
        }
    }
    options += createOptions;
    stated.sid = options.contains(QLatin1String("SID"));
    stated.password = options.contains(QLatin1String("PASSWORD"));
    stated.defaultSchema = options.contains(QLatin1String("DEFAULT_SCHEMA"));
    stated.defaultLanguage = options.contains(QLatin1String("DEFAULT_LANGUAGE"));
    return stated;
}

} // namespace qv::user
