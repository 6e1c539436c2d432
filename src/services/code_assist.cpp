#include "services/code_assist.h"

#include "services/object_types.h"
#include "services/qvstrings.h"
#include "platform/tsql_tokens.h"
#include "sqltext/script_text.h"
#include "platform/db/connection.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>

namespace qv {

namespace {

using Rows = std::vector<QStringList>;

// Runs one catalog statement: parameters by position, every row read as texts.
Rows openRows(db::Query& q, const QString& sql, const QStringList& params = {})
{
    q.Close();
    q.SetParamCreate(true);
    q.SetSQLText(sql);
    for (int i = 0; i < params.size() && i < q.Params().Count(); ++i)
        q.Params()[i].SetAsWideString(params.at(i));
    q.Open();
    Rows rows;
    db::ForEachRow(&q, [&rows](const db::DataSet& data) {
        QStringList row;
        for (int f = 0; f < data.FieldCount(); ++f)
            row << data.Fields().at(f)->AsString();
        rows.push_back(row);
    });
    return rows;
}

enum class Part { Database, Schema, Table, Alias, Synonym, Procedure, Prefix };

struct Context {
    const CodeAssistRequest& req;
    db::Query& q;
    bool azure = false;
    QString currentDb; // Azure: the session's own database
    std::map<QString, std::unique_ptr<db::Connection>> own; // Azure: other databases' connections

    // A catalog statement about `database`. Elsewhere "use" switches the session to it first and
    // the session goes back where it was after it (the catalog functions the statements call,
    // schema_name and indexproperty among them, answer for the current database, so a three-part
    // name would not do); Azure SQL Database refuses "use", so there the statement runs as it is
    // when the database is the session's own, else on a connection of its own to that database.
    Rows rows(db::Query& query, const QString& database, const QString& sql, const QStringList& params = {})
    {
        query.SetKeepsSessionDatabase(true); // the completion's own reads
        if (!azure)
            return openRows(query, CodeAssistUse(database) + sql, params);
        // Another spelling of the session's database gets a connection of its own: the server,
        // not this side, tells whether the two names are one database.
        if (database.trimmed().isEmpty() || database == currentDb)
            return openRows(query, sql, params);
        std::unique_ptr<db::Connection>& c = own[database];
        if (!c)
            c = OpenDatabaseConnection(*query.GetConnection(), database);
        db::Query other;
        other.SetConnection(c.get());
        return openRows(other, sql, params);
    }

    QString ownerExpr(const QString& prefix = QString()) const
    {
        return req.dbVer < 9 ? QStringLiteral("user_name(%1uid)").arg(prefix)
                             : QStringLiteral("schema_name(%1uid)").arg(prefix);
    }
    QString schemaListSql() const
    {
        return req.dbVer < 9 ? QStringLiteral("select name from sysusers order by name ")
                             : QStringLiteral("select name from sys.schemas order by name ");
    }
};

} // namespace

std::function<std::shared_ptr<db::DriverConnection>(const QString&)>& CodeAssistDatabaseDriver()
{
    static std::function<std::shared_ptr<db::DriverConnection>(const QString&)> factory;
    return factory;
}

std::unique_ptr<db::Connection> OpenDatabaseConnection(const db::Connection& like, const QString& database)
{
    auto c = std::make_unique<db::Connection>();
    for (const QString& name : like.Params().names())
        c->Params().setValue(name, like.Params().value(name));
    c->Params().setValue(QStringLiteral("Database"), database);
    const QString text = c->Params().value(QStringLiteral("ConnectionString"));
    if (!text.isEmpty()) {
        // A complete connection string names its database itself.
        static const QRegularExpression key(QStringLiteral("(^|;)\\s*Database\\s*=[^;]*"),
                                            QRegularExpression::CaseInsensitiveOption);
        QString value = database;
        value.replace(QLatin1Char('}'), QLatin1String("}}"));
        const QString entry = QStringLiteral("Database={") + value + QLatin1Char('}');
        QString changed = text;
        if (changed.contains(key))
            changed.replace(key, QStringLiteral("\\1") + entry);
        else
            changed += (changed.endsWith(QLatin1Char(';')) || changed.isEmpty() ? QString() : QStringLiteral(";")) + entry;
        c->Params().setValue(QStringLiteral("ConnectionString"), changed);
    }
    if (const auto& factory = CodeAssistDatabaseDriver())
        c->SetDriver(factory(database));
    c->Open();
    return c;
}

QString CodeAssistUse(const QString& database)
{
    if (database.trimmed().isEmpty())
        return QString(); // no database to switch to: the session's current one
    return QStringLiteral("use ") + QuoteIdentifier(database, true) + QStringLiteral("\r\n");
}

namespace {

// Whether the session is on Azure SQL Database (and then its own database), asked on a query of
// its own.
void ReadServerKind(Context& ctx)
{
    db::Query test;
    test.SetConnection(ctx.q.GetConnection());
    const Rows r = openRows(test, QStringLiteral("select serverproperty('Edition')"));
    ctx.azure = !r.empty() && !r.front().isEmpty() && r.front().front().trimmed() == QLatin1String("SQL Azure");
    if (ctx.azure) {
        const Rows current = openRows(test, QStringLiteral("select db_name()"));
        ctx.currentDb = current.empty() ? QString() : current.front().value(0);
    }
}

// The name typed before the caret split at its dots: its parts, whether the last one is still
// being typed (no dot after it), and whether the databases and schemas join the list.
struct TypedParts {
    QStringList parts;
    bool unfinished = false;
    bool listDatabases = false;
    bool listSchemas = false;
};

// The text with every ";" outside quotes that ends a dotted part (a "." or the end follows) left out.
QString withoutPartEndSemicolons(const QString& text)
{
    std::vector<TsqlToken> tokens;
    // A quoted part not closed: it and what follows stay as written.
    const bool closed = TsqlTokens(text, tokens);
    const auto symbol = [&](const TsqlToken& t, QChar c) { return t.kind == TsqlToken::Symbol && text.at(t.begin) == c; };
    QString out;
    qsizetype at = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const bool last = k + 1 == tokens.size();
        if (!symbol(tokens[k], u';') || (last ? !closed : !symbol(tokens[k + 1], u'.')))
            continue;
        out += QStringView(text).mid(at, tokens[k].begin - at);
        at = tokens[k].end;
    }
    out += QStringView(text).mid(at);
    return out;
}

std::optional<TypedParts> SplitTypedName(const CodeAssistRequest& req)
{
    TypedParts t;
    QString token = req.token;
    t.unfinished = !token.endsWith(QLatin1Char('.'));
    if (!t.unfinished)
        token.chop(1);
    QStringList& parts = t.parts;
    // The parts without their quotes: a "." inside a quoted part stays in it, and a ";" that ends
    // a part outside quotes is not the name's.
    parts = TsqlNameParts(withoutPartEndSemicolons(token));
    if (parts.size() >= 5)
        return std::nullopt;
    if (!req.token.isEmpty() && parts.size() == 1 && parts[0].isEmpty()) {
        parts[0] = req.schema;
        t.listSchemas = true;
    } else if (parts.size() == 2 || parts.size() == 3) {
        if (parts[0].isEmpty())
            parts[0] = req.database;
        if (parts[1].isEmpty())
            parts[1] = req.schema;
    } else if (parts.size() == 4) {
        if (parts[0].isEmpty() && parts[1].isEmpty() && parts[2].isEmpty() && parts[3].isEmpty())
            return std::nullopt;
    }
    if (req.token.isEmpty() || t.unfinished)
        t.listDatabases = t.listSchemas = true;
    return t;
}

// What each part of the typed name is, as the catalog and the edited statements say, with what a
// synonym stands for and the table an alias names.
struct NameKinds {
    std::vector<Part> kinds;
    QString synDb, synSchema, synName; // base object of a synonym
    QString aliasTable;                // table name of an alias as written
};

// The database the session may use that `typed` names, as the server spells it; empty when there
// is none. The server compares the names by its collation: under a case-sensitive one a twin that
// differs only in case is not the database typed. From SQL Server 2005 on the catalog view is read:
// the older sysdatabases is a compatibility view, whose names a server may compare otherwise.
QString DatabaseNamed(Context& ctx, const QString& typed)
{
    const QString sql = ctx.azure            ? QStringLiteral("select name from sys.databases where name = :NAME ")
                        : ctx.req.dbVer >= 9 ? QStringLiteral("select name from sys.databases where has_dbaccess(name) = 1 and name = :NAME ")
                                             : QStringLiteral("select name from master.dbo.sysdatabases where has_dbaccess(name) = 1 and name = :NAME ");
    const Rows r = openRows(ctx.q, sql, {typed});
    return r.empty() ? QString() : r.front().value(0);
}

bool IsTableOrView(Context& ctx, const QString& database, const QString& owner, const QString& name)
{
    return !ctx.rows(ctx.q, database,
                     QStringLiteral("select name from sysobjects where xtype in (N'U', N'S', N'V') and ")
                         + ctx.ownerExpr() + QStringLiteral(" = :OWNER collate database_default and name = :NAME "),
                     {owner, name})
                .empty();
}

// A synonym's base object as database, schema and name (SQL Server 2005 on); false when
// owner.name is no synonym of a table or view.
bool ReadSynonymBase(Context& ctx, const QString& database, const QString& owner, const QString& name, NameKinds& k)
{
    if (ctx.req.dbVer <= 8)
        return false;
    const QString base = GetSynonymBaseObject(database, owner, name, [&](const QString& sql, const QList<QPair<QString, QVariant>>& params) {
        QStringList values;
        for (const auto& p : params)
            values << p.second.toString();
        // Its statement switches to the database first; the switch is made here.
        QString statement = sql;
        if (statement.startsWith(QLatin1String("use ")) && statement.contains(QLatin1String("\r\n")))
            statement = statement.mid(statement.indexOf(QLatin1String("\r\n")) + 2);
        const Rows r = ctx.rows(ctx.q, database, statement, values);
        return r.empty() ? QVariant() : QVariant(r.front().value(0));
    });
    if (base.isEmpty())
        return false;
    // One- and two-part base names live in the synonym's own database.
    const QStringList pieces = TsqlNameParts(base);
    const qsizetype n = pieces.size();
    const QString a = n >= 3 ? pieces.at(n - 3) : QString();
    k.synDb = a.isEmpty() ? database : a;
    k.synSchema = n >= 2 ? pieces.at(n - 2) : owner;
    k.synName = pieces.value(n - 1);
    return true;
}

// An alias of the edited statements and the table it stands for, both as written (the alias
// without its quotes).
struct StatementAlias {
    QString alias, table;
};

// The aliases of the edited statements, in the order they are written. Read by the tokens: a
// table is a dotted name after FROM, JOIN, UPDATE, INTO or APPLY, or after a "," of a FROM clause,
// and its alias the name after it, with or without AS (a word that goes on the statement is none).
std::vector<StatementAlias> StatementAliases(const CodeAssistRequest& req)
{
    const QString text = req.editorText.join(u'\n');
    std::vector<TsqlToken> tokens;
    TsqlTokens(text, tokens); // text still being typed: the tokens before what is open
    const auto symbol = [&](size_t k, QChar c) { return k < tokens.size() && tokens[k].kind == TsqlToken::Symbol && text.at(tokens[k].begin) == c; };
    const auto word = [&](size_t k, const char* w) { return k < tokens.size() && TsqlIsWord(text, tokens[k], QLatin1String(w)); };
    const auto wordIn = [&](size_t k, std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* w) { return word(k, w); });
    };
    const auto isName = [&](size_t k) {
        return k < tokens.size() && (tokens[k].kind == TsqlToken::Word || tokens[k].kind == TsqlToken::QuotedName);
    };
    const auto nameText = [&](size_t k) {
        return tokens[k].kind == TsqlToken::QuotedName ? TsqlUnquoted(text, tokens[k]) : text.mid(tokens[k].begin, tokens[k].end - tokens[k].begin);
    };
    std::vector<StatementAlias> out;
    bool fromClause = false;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (word(k, "from"))
            fromClause = true;
        else if (symbol(k, u';') || wordIn(k, {"where", "group", "order", "having", "union", "except", "intersect", "select",
                                               "set", "values", "option", "go"}))
            fromClause = false;
        const bool head = wordIn(k, {"from", "join", "update", "into", "apply"}) || (fromClause && symbol(k, u','));
        if (!head || !isName(k + 1))
            continue;
        // The dotted name: names and "."s ("db..t" among them).
        size_t end = k + 1;
        while (end + 1 < tokens.size() && (symbol(end + 1, u'.') || (symbol(end, u'.') && isName(end + 1))))
            ++end;
        if (symbol(end, u'.'))
            continue;
        size_t a = end + 1;
        const bool as = word(a, "as");
        if (as)
            ++a;
        if (!isName(a) || (tokens[a].kind == TsqlToken::Word && !as
                           && wordIn(a, {"where", "join", "inner", "left", "right", "full", "outer", "cross", "on", "with",
                                         "group", "order", "having", "union", "except", "intersect", "option", "for",
                                         "set", "values", "select", "from", "output", "pivot", "unpivot", "apply",
                                         "tablesample", "go", "into", "natural", "default", "exec", "execute", "when",
                                         "then", "else", "end", "begin", "use", "declare", "if", "while", "return",
                                         "insert", "update", "delete", "merge", "using"})))
            continue;
        out.push_back({nameText(a), text.mid(tokens[k + 1].begin, tokens[end].end - tokens[k + 1].begin)});
    }
    return out;
}

// The table (as written) that the typed alias stands for in the edited statements; nothing when
// no table of them has that alias. The database the statements run in compares the names, as it
// does when it binds the alias: an alias spelt as typed is the one; one that a collation may take
// for it (letter case, width, kana, accents) is asked of the server, so a case-sensitive database
// does not take "T" for "t", a case-insensitive one still does, and one that ignores width takes
// "ｂ" for "b".
std::optional<QString> AliasedTable(Context& ctx, const QString& alias)
{
    if (alias.isEmpty())
        return std::nullopt;
    const std::vector<StatementAlias> aliases = StatementAliases(ctx.req);
    for (const StatementAlias& a : aliases)
        if (a.alias == alias)
            return a.table;
    for (const StatementAlias& a : aliases) {
        if (LoosestNameFold(a.alias) != LoosestNameFold(alias))
            continue; // two names under every collation
        const Rows same = ctx.rows(ctx.q, ctx.req.database, SameNameQuestion(), {a.alias, alias});
        if (!same.empty() && same.front().value(0) == QLatin1String("1"))
            return a.table;
    }
    return std::nullopt;
}

bool IsSchema(Context& ctx, const QString& database, const QString& name)
{
    return !ctx.rows(ctx.q, database,
                     (ctx.req.dbVer < 9 ? QStringLiteral("select name from sysusers where name = :NAME ")
                                        : QStringLiteral("select name from sys.schemas where name = :NAME ")),
                     {name})
                .empty();
}

bool IsProcedureOrFunction(Context& ctx, const QString& database, const QString& owner, const QString& name)
{
    return !ctx.rows(ctx.q, database, QStringLiteral("select name from sysobjects where xtype in (N'P', N'RF', N'X', N'FN', N'IF', N'TF') and ")
                                + ctx.ownerExpr() + QStringLiteral(" = :OWNER collate database_default and name = :NAME "),
                     {owner, name})
                .empty();
}

// Each part of the typed name told apart, in this order: database, table or view, synonym, alias
// (first part only), schema, procedure or function; the last part still being typed is a prefix.
// The parts are written back as the server spells a database and without brackets. Nothing when a
// part is none of these.
std::optional<NameKinds> ClassifyParts(Context& ctx, TypedParts& t)
{
    const CodeAssistRequest& req = ctx.req;
    QStringList& parts = t.parts;
    NameKinds k;
    QString curDB = req.database;
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts[i]; // already without its quotes
        const QString owner = i == 0 ? req.schema : parts[i - 1];
        const QString& name = part;
        if (i == parts.size() - 1 && t.unfinished) {
            k.kinds.push_back(Part::Prefix);
            break;
        }
        if (const QString database = DatabaseNamed(ctx, part); !database.isEmpty()) {
            curDB = database;
            parts[i] = curDB;
            k.kinds.push_back(Part::Database);
        } else if (IsTableOrView(ctx, curDB, owner, name)) {
            k.kinds.push_back(Part::Table);
        } else if (ReadSynonymBase(ctx, curDB, owner, name, k)) {
            k.kinds.push_back(Part::Synonym);
        } else if (const std::optional<QString> table = i == 0 ? AliasedTable(ctx, part) : std::nullopt) {
            k.aliasTable = *table;
            k.kinds.push_back(Part::Alias);
        } else if (IsSchema(ctx, curDB, name)) {
            k.kinds.push_back(Part::Schema);
        } else if (IsProcedureOrFunction(ctx, curDB, owner, name)) {
            k.kinds.push_back(Part::Procedure); // no list after it
        } else {
            return std::nullopt;
        }
    }
    return k;
}

// The list the typed name asks for, and where it reads from.
enum class ListKind { None, Objects, ObjectsAndWords, Schemas, Columns };
struct ListChoice {
    ListKind list = ListKind::None;
    QString db, sch, table, prefix;
};

// The columns of the table an alias names: [database.]schema.table as written, or a bare name in
// the current schema.
void ChooseAliasedTable(const CodeAssistRequest& req, const NameKinds& k, ListChoice& c)
{
    // The parts cut by the tokens: a "." inside a quoted part stays in it.
    const QStringList parts = TsqlNameParts(k.aliasTable);
    const qsizetype n = parts.size();
    c.table = parts.value(n - 1);
    if (n >= 2) {
        c.sch = parts.value(n - 2);
        if (n >= 3 && !parts.value(n - 3).isEmpty())
            c.db = parts.value(n - 3); // database.schema.table
        if (c.sch.isEmpty())
            c.sch = req.schema;
    }
}

ListChoice ChooseList(const CodeAssistRequest& req, const QStringList& parts, const NameKinds& k)
{
    ListChoice c;
    c.db = req.database;
    c.sch = req.schema;
    const auto P = [&](int i) { return parts.value(i); };
    const auto is = [&](std::initializer_list<Part> pattern) {
        return k.kinds.size() == pattern.size() && std::equal(k.kinds.begin(), k.kinds.end(), pattern.begin());
    };
    const auto useSynonym = [&]() {
        c.list = ListKind::Columns;
        c.db = k.synDb;
        c.sch = k.synSchema;
        c.table = k.synName;
    };
    constexpr ListKind O = ListKind::Objects, S = ListKind::Schemas, C = ListKind::Columns;
    using enum Part;
    if (is({Schema})) {
        c.list = O; c.sch = P(0);
    } else if (is({Prefix})) {
        c.list = ListKind::ObjectsAndWords; c.prefix = P(0);
    } else if (is({Table})) {
        c.list = C; c.table = P(0);
    } else if (is({Alias}) || is({Alias, Prefix})) {
        c.list = C;
        ChooseAliasedTable(req, k, c);
        if (k.kinds.size() == 2)
            c.prefix = P(1);
    } else if (is({Synonym}) || is({Schema, Synonym}) || is({Database, Schema, Synonym})) {
        useSynonym();
    } else if (is({Synonym, Prefix}) || is({Schema, Synonym, Prefix}) || is({Database, Schema, Synonym, Prefix})) {
        useSynonym(); c.prefix = P(int(k.kinds.size()) - 1);
    } else if (is({Database})) {
        c.list = S; c.db = P(0);
    } else if (is({Database, Schema})) {
        c.list = O; c.db = P(0); c.sch = P(1);
    } else if (is({Schema, Prefix})) {
        c.list = O; c.sch = P(0); c.prefix = P(1);
    } else if (is({Schema, Table})) {
        c.list = C; c.sch = P(0); c.table = P(1);
    } else if (is({Table, Prefix})) {
        c.list = C; c.table = P(0); c.prefix = P(1);
    } else if (is({Database, Schema, Table})) {
        c.list = C; c.db = P(0); c.sch = P(1); c.table = P(2);
    } else if (is({Database, Schema, Prefix})) {
        c.list = O; c.db = P(0); c.sch = P(1); c.prefix = P(2);
    } else if (is({Schema, Table, Prefix})) {
        c.list = C; c.sch = P(0); c.table = P(1); c.prefix = P(2);
    } else if (is({Database, Schema, Table, Prefix})) {
        c.list = C; c.db = P(0); c.sch = P(1); c.table = P(2); c.prefix = P(3);
    }
    return c;
}

void AddSchemas(Context& ctx, const QString& database, CodeAssistList& out)
{
    for (const QStringList& row : ctx.rows(ctx.q, database, ctx.schemaListSql()))
        out.rows.push_back({row.value(0), QStringLiteral("SCHEMA"), row.value(0) == ctx.req.schema ? 3 : 2});
}

// The objects of a schema (with the databases and schemas when asked, and the reserved words
// after a bare prefix).
void ListObjects(Context& ctx, const ListChoice& c, const TypedParts& t, CodeAssistList& out)
{
    const CodeAssistRequest& req = ctx.req;
    out.kind = CodeAssistList::Objects;
    out.caption1 = QStringLiteral("オブジェクト名");
    out.caption2 = QStringLiteral("タイプ");
    if (t.listDatabases) {
        const Rows r = openRows(ctx.q, ctx.azure ? QStringLiteral("select name from sys.databases")
                                                 : QStringLiteral("select name from master.dbo.sysdatabases where has_dbaccess(name) = 1"));
        for (const QStringList& row : r)
            out.rows.push_back({row.value(0), QStringLiteral("DATABASE"),
                                row.value(0) == req.database ? ObjType::OwnDatabase : ObjType::Database});
    }
    if (t.listSchemas)
        AddSchemas(ctx, c.db, out);
    const QString owner = ctx.ownerExpr(QStringLiteral("d.")) + QStringLiteral(" = :OWNER collate database_default ");
    const QString sql = QStringLiteral("select name, xtype, case when xtype in (N'U', N'S') then 1 when xtype = N'V' then 2 "
                         "when xtype in (N'PK', N'F', N'C', N'D', N'UQ') then 4 when xtype in (N'P', N'RF', N'X') then 5 "
                         "when xtype in (N'FN', N'IF', N'TF') then 6 when xtype = N'TR' then 7 when xtype = N'SO' then 8 "
                         "when xtype = N'SN' then 9 end as Sort from sysobjects ")
        + QStringLiteral("where xtype in(N'U', N'S', N'V', N'PK', N'F', N'C', N'D', N'UQ', N'P', N'RF', N'X', N'FN', N'IF', N'TF', N'TR', N'SN', N'SO') ")
        + QStringLiteral("and ") + ctx.ownerExpr() + QStringLiteral(" = :OWNER collate database_default ")
        + QStringLiteral("union ")
        // Indexes only: not the heap (a null name on Azure, indid 0 elsewhere), the text and
        // image entry (indid 255), statistics or hypothetical indexes.
        + (ctx.azure ? QStringLiteral("select c.name, N'IX' as xtype, 3 as Sort from sys.indexes c inner join sys.sysobjects d on d.id = c.object_id "
                                      "where c.type > 0 and c.is_hypothetical = 0 and ")
                     : QStringLiteral("select c.name, N'IX' as xtype, 3 as Sort from sysindexes c inner join sysobjects d on d.id = c.id "
                                      "where c.indid between 1 and 254 and indexproperty(c.id, c.name, 'IsStatistics') = 0 "
                                      "and indexproperty(c.id, c.name, 'IsHypothetical') = 0 and "))
        + QStringLiteral("c.name not like N'_WA_Sys%' and ") + owner
        + QStringLiteral("order by Sort, name ");
    // Both owner tests take the same value; the parameters are bound by position.
    // After FROM or JOIN the name is read from: indexes and constraints, parts of a table,
    // are left out there.
    const bool readFrom = req.wordBefore.compare(QLatin1String("from"), Qt::CaseInsensitive) == 0
                       || req.wordBefore.compare(QLatin1String("join"), Qt::CaseInsensitive) == 0;
    static const QStringList tableParts{QStringLiteral("IX"), QStringLiteral("PK"), QStringLiteral("F"),
                                        QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("UQ")};
    for (const QStringList& row : ctx.rows(ctx.q, c.db, sql, {c.sch, c.sch})) {
        const QString xtype = row.value(1).trimmed();
        if (readFrom && tableParts.contains(xtype.toUpper()))
            continue;
        out.rows.push_back({row.value(0), XTypeToTypeName(xtype), int(XTypeToObjectType(xtype))});
    }
    if (c.list == ListKind::ObjectsAndWords)
        for (const QString& w : req.reservedWords)
            out.rows.push_back({w, QStringLiteral("KEYWORD"), 10});
}

// A column's data type as the list shows it, with its length or precision where the type has one
// (a row of the INFORMATION_SCHEMA.COLUMNS read below).
QString ColumnTypeText(const QStringList& c, int dbVer)
{
    const QString type = c.value(1);
    const QString upper = type.toUpper();
    QString size;
    if (upper == QLatin1String("CHAR") || upper == QLatin1String("NCHAR") || upper == QLatin1String("BINARY")) {
        size = c.value(5);
    } else if (upper == QLatin1String("VARCHAR") || upper == QLatin1String("NVARCHAR") || upper == QLatin1String("VARBINARY")) {
        size = (dbVer > 8 && c.value(5) == QLatin1String("-1")) ? QStringLiteral("max") : c.value(5);
    } else if (upper == QLatin1String("NUMERIC") || upper == QLatin1String("DECIMAL")) {
        if (!c.value(3).isEmpty())
            size = c.value(3) + QLatin1Char(',') + c.value(4);
    } else if (upper == QLatin1String("FLOAT") || upper == QLatin1String("REAL")) {
        size = c.value(3);
    }
    return size.isEmpty() ? type : type + QLatin1Char('(') + size + QLatin1Char(')');
}

// The columns of a table, "*" first and the primary key's marked; false when the table has none.
bool ListColumns(Context& ctx, const ListChoice& c, CodeAssistList& out)
{
    out.kind = CodeAssistList::Columns;
    out.caption1 = QStringLiteral("列名");
    out.caption2 = QStringLiteral("データ型");
    const Rows cols = ctx.rows(ctx.q, c.db,
                               QStringLiteral("select COLUMN_NAME, DATA_TYPE, CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, "
                                              "CHARACTER_MAXIMUM_LENGTH from INFORMATION_SCHEMA.COLUMNS "
                                              "where TABLE_SCHEMA = :OWNER and TABLE_NAME = :TABLENAME order by ORDINAL_POSITION "),
                               {c.sch, c.table});
    if (cols.empty())
        return false;
    QStringList keys;
    {
        db::Query pk;
        pk.SetConnection(ctx.q.GetConnection());
        const Rows r = ctx.rows(pk, c.db,
                                QStringLiteral("select b.COLUMN_NAME  from sysobjects a "
                                               "inner join INFORMATION_SCHEMA.KEY_COLUMN_USAGE b on a.name = b.CONSTRAINT_NAME ")
                                    + (ctx.azure ? QStringLiteral("inner join sys.indexes c on b.CONSTRAINT_NAME  = c.name ")
                                                 : QStringLiteral("inner join sysindexes c on b.CONSTRAINT_NAME  = c.name "))
                                    + QStringLiteral("where a.xtype = N'PK' and TABLE_SCHEMA = :OWNER and TABLE_NAME = :TABLENAME "),
                                {c.sch, c.table});
        for (const QStringList& row : r)
            keys << row.value(0);
    }
    out.rows.push_back({QStringLiteral("*"), QString(), -1});
    for (const QStringList& col : cols) {
        const bool key = keys.contains(col.value(0));
        out.rows.push_back({col.value(0), ColumnTypeText(col, ctx.req.dbVer), key ? ObjType::Index : -1});
    }
    return true;
}

} // namespace

std::optional<CodeAssistList> BuildCodeAssistList(const CodeAssistRequest& req)
{
    if (!req.query)
        return std::nullopt;
    Context ctx{req, *req.query, false, {}, {}};
    ReadServerKind(ctx);
    std::optional<TypedParts> typed = SplitTypedName(req);
    if (!typed)
        return std::nullopt;
    const std::optional<NameKinds> kinds = ClassifyParts(ctx, *typed);
    if (!kinds)
        return std::nullopt;
    const ListChoice choice = ChooseList(req, typed->parts, *kinds);
    if (choice.list == ListKind::None)
        return std::nullopt;

    CodeAssistList out;
    out.unfinished = typed->unfinished;
    if (typed->unfinished)
        out.buffer = choice.prefix.toUpper();
    if (choice.list == ListKind::Objects || choice.list == ListKind::ObjectsAndWords) {
        ListObjects(ctx, choice, *typed, out);
    } else if (choice.list == ListKind::Schemas) {
        out.kind = CodeAssistList::Schemas;
        out.caption1 = QStringLiteral("スキーマ名");
        out.caption2 = QStringLiteral("タイプ");
        AddSchemas(ctx, choice.db, out);
    } else if (!ListColumns(ctx, choice, out)) {
        return std::nullopt;
    }
    if (out.rows.empty())
        return std::nullopt;
    return out;
}

} // namespace qv
