#include "connection/source_text.h"
#include "connection/property_value.h"

#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "connection/catalog_queries.h"
#include "connection/object_script.h"
#include "connection/object_session.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/tsql_tokens.h"
#include "sqltext/batch_splitter.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace qv::source {

namespace {

const QString CRLF = QStringLiteral("\r\n");

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

// The keyword test of the header scanner: before it a tab, line feed, blank, double quote or
// "]" (or the end of a block comment), after it a tab, line end, blank, double quote or "[" (or
// the start of a comment).
bool StandsAsKeyword(const QString& text, qsizetype at, qsizetype length)
{
    const QChar before = at >= 1 ? text.at(at - 1) : QChar();
    const bool beforeOk = (at >= 1 && (before == u'\t' || before == u'\n' || before == u'\r' || before == u' ' ||
                                       before == u'"' || before == u']')) ||
                          (at >= 2 && QStringView(text).mid(at - 2, 2) == u"*/");
    const qsizetype after = at + length;
    const QChar a = after < text.size() ? text.at(after) : QChar();
    const QStringView a2 = after < text.size() ? QStringView(text).mid(after, 2) : QStringView();
    const bool afterOk = (after < text.size() && (a == u'\t' || a == u'\r' || a == u'\n' || a == u' ' ||
                                                  a == u'"' || a == u'[')) ||
                         a2 == u"/*" || a2 == u"--";
    return beforeOk && afterOk;
}

// First index >= from of `needle` in the upper-cased text that lies in code and, for a keyword,
// stands as one; -1 when none.
qsizetype FindInCode(const QString& upper, const QString& original, const QString& needle, qsizetype from, bool keyword)
{
    qsizetype i = upper.indexOf(needle, from);
    while (i >= 0) {
        if (IsCodeKeywordAt(original, needle, i + 1) && (!keyword || StandsAsKeyword(upper, i, needle.size())))
            return i;
        i = upper.indexOf(needle, i + 1);
    }
    return -1;
}

} // namespace

QString KindKeyword(Kind kind)
{
    switch (kind) {
    case Kind::Trigger: return QStringLiteral("TRIGGER");
    case Kind::Procedure: return QStringLiteral("PROCEDURE");
    case Kind::Function: return QStringLiteral("FUNCTION");
    case Kind::View: return QStringLiteral("VIEW");
    }
    return {};
}

qsizetype FindCreate(const QString& text)
{
    const QString upper = text.toUpper();
    qsizetype i = upper.indexOf(QLatin1String("CREATE"));
    while (i >= 0) {
        const bool wordBefore = i > 0 && IsWordChar(upper.at(i - 1));
        const bool wordAfter = i + 6 < upper.size() && IsWordChar(upper.at(i + 6));
        if (!wordBefore && !wordAfter && IsCodeKeywordAt(text, QStringLiteral("CREATE"), i + 1))
            return i;
        i = upper.indexOf(QLatin1String("CREATE"), i + 1);
    }
    return -1;
}

qsizetype FindHeaderEnd(const QString& text, Kind kind, qsizetype from)
{
    const QString upper = text.toUpper();
    QStringList marks, keywords;
    switch (kind) {
    case Kind::Trigger: keywords = {QStringLiteral("ON")}; break;
    case Kind::Procedure:
        marks = {QStringLiteral("("), QStringLiteral("@")};
        keywords = {QStringLiteral("AS"), QStringLiteral("WITH"), QStringLiteral("FOR")};
        break;
    case Kind::Function:
        marks = {QStringLiteral("(")};
        keywords = {QStringLiteral("RETURNS")};
        break;
    case Kind::View:
        marks = {QStringLiteral("(")};
        keywords = {QStringLiteral("AS"), QStringLiteral("WITH")};
        break;
    }
    qsizetype best = -1;
    const auto take = [&best](qsizetype hit) {
        if (hit > 0 && (best < 0 || hit < best))
            best = hit;
    };
    for (const QString& m : marks)
        take(FindInCode(upper, text, m, from, false));
    for (const QString& k : keywords)
        take(FindInCode(upper, text, k, from, true));
    return best;
}

QString RewriteHeader(const QString& text, Kind kind, const QString& qualifiedName, const QString& verb)
{
    const qsizetype create = FindCreate(text);
    if (create < 0)
        return text;
    const qsizetype end = FindHeaderEnd(text, kind, create + 6);
    if (end < 0 || end <= create)
        return text;
    return text.left(create) + verb + QLatin1Char(' ') + KindKeyword(kind) + QLatin1Char(' ') + qualifiedName + CRLF +
           text.mid(end);
}

namespace {
const std::initializer_list<QLatin1String> kModuleKinds = {QLatin1String("PROCEDURE"), QLatin1String("PROC"),
                                                           QLatin1String("FUNCTION"), QLatin1String("VIEW"),
                                                           QLatin1String("TRIGGER")};

// The names `created` leaves an object under that is `now`: its schema where it names none.
ModuleName NamesLeftByCreate(const std::optional<ModuleName>& created, const ModuleName& now)
{
    ModuleName after = now;
    if (created) {
        after.name = created->name;
        if (!created->schema.isEmpty())
            after.schema = created->schema;
    }
    return after;
}
} // namespace

std::optional<ModuleName> CreatedModule(const QString& text) { return CreatedObject(text, kModuleKinds); }

ModuleName NameAfterText(const QString& text, const ModuleName& now) { return NamesLeftByCreate(CreatedModule(text), now); }

ModuleName NameAfterText(const QString& text, const ModuleName& now, std::initializer_list<QLatin1String> kinds)
{
    return NamesLeftByCreate(CreatedObject(text, kinds), now);
}

NameTokens::NameTokens(const QString& text) : m_text(text)
{
    TsqlTokens(m_text, m_tokens); // a text not closed: the tokens before it are read all the same
}

bool NameTokens::Word(size_t i, QLatin1String w) const { return i < m_tokens.size() && TsqlIsWord(m_text, m_tokens[i], w); }

bool NameTokens::IsName(size_t i) const
{
    return i < m_tokens.size() && (m_tokens[i].kind == TsqlToken::Word || m_tokens[i].kind == TsqlToken::QuotedName);
}

QString NameTokens::NameAt(size_t i) const
{
    const TsqlToken& t = m_tokens[i];
    return TypedName(t.kind == TsqlToken::QuotedName ? TsqlUnquoted(m_text, t) : m_text.mid(t.begin, t.end - t.begin));
}

bool NameTokens::DotAt(size_t i) const
{
    return i < m_tokens.size() && m_tokens[i].kind == TsqlToken::Symbol && m_text.at(m_tokens[i].begin) == u'.';
}

QStringList NameTokens::DottedName(size_t& i) const
{
    if (!IsName(i))
        return {};
    // The run of names and dots from `i`, read by the one reader of a dotted name: "db..t" keeps
    // its empty part.
    const size_t first = i;
    size_t last = i++;
    while (DotAt(i)) {
        last = i++;
        if (IsName(i))
            last = i++;
    }
    const qsizetype begin = m_tokens[first].begin;
    QStringList parts = TsqlNameParts(QStringView(m_text).mid(begin, m_tokens[last].end - begin));
    for (QString& part : parts)
        part = TypedName(part);
    return parts;
}

QStringList CreatedObjectParts(const QString& text, std::initializer_list<QLatin1String> kinds)
{
    const NameTokens t(text);
    for (size_t i = 0; i < t.Size(); ++i) {
        if (!t.Word(i, QLatin1String("CREATE")))
            continue;
        size_t k = i + 1;
        if (t.Word(k, QLatin1String("OR")) && t.Word(k + 1, QLatin1String("ALTER")))
            k += 2;
        if (std::none_of(kinds.begin(), kinds.end(), [&](QLatin1String kind) { return t.Word(k, kind); }))
            continue;
        ++k;
        return t.DottedName(k);
    }
    return {};
}

std::optional<ModuleName> CreatedObject(const QString& text, std::initializer_list<QLatin1String> kinds)
{
    const QStringList parts = CreatedObjectParts(text, kinds);
    if (parts.isEmpty())
        return std::nullopt;
    return ModuleName{parts.size() > 1 ? parts.at(parts.size() - 2) : QString(), parts.constLast()};
}

QStringList TextLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(CRLF, QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

QList<Batch> Batches(const QStringList& lines)
{
    QList<Batch> out;
    int first = 0;
    const auto flush = [&](int endExclusive) {
        if (endExclusive > first) {
            const QStringList part = lines.mid(first, endExclusive - first);
            const QString text = part.join(CRLF);
            if (!TrimWhiteSpace(text).isEmpty())
                out.append(Batch{text, first});
        }
    };
    for (int i = 0; i < lines.size(); ++i) {
        if (TrimWhiteSpace(lines.at(i)).toLower() == QLatin1String("go")) {
            flush(i);
            first = i + 1;
        }
    }
    flush(static_cast<int>(lines.size()));
    return out;
}

QStringList ErrorItems(const QString& message)
{
    QString t = message;
    t.replace(CRLF, QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

QStringList NumberErrorItems(const QStringList& items, const QList<int>& lines)
{
    if (lines.size() != items.size())
        return items;
    QStringList out;
    for (qsizetype i = 0; i < items.size(); ++i)
        out << (lines.at(i) > 0 ? QStringLiteral("行番号 %1: %2").arg(lines.at(i)).arg(items.at(i)) : items.at(i));
    return out;
}

int ErrorItemLine(const QString& item)
{
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    if (colon < 4)
        return 0;
    bool ok = false;
    const int n = item.mid(3, colon - 3).trimmed().toInt(&ok);
    return ok ? n : 0;
}

QStringList MapErrorLines(const QStringList& items, int baseRow)
{
    QStringList out;
    for (const QString& item : items) {
        const int n = ErrorItemLine(item);
        if (n == 0) {
            out << item;
            continue;
        }
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        out << (item.left(3) + QString::number(n + baseRow) + item.mid(colon).trimmed()).trimmed();
    }
    return out;
}

int ErrorItemRow(const QString& item, int lastRow)
{
    int row = ErrorItemLine(item) - 1;
    if (row > lastRow)
        row = lastRow;
    if (row < 0)
        row = 0;
    return row;
}

// ---- reading -----------------------------------------------------------------------------

QString SourceQuery(int dbVer, bool azure, const QString& database)
{
    if (dbVer >= 9 || azure)
        return catalog::UseText(database) +
               QStringLiteral("select definition from sys.sql_modules where object_id = object_id(:NAME)");
    return catalog::UseText(database) +
           QStringLiteral("select text, datalength(text) / 2, encrypted from syscomments where id = object_id(:NAME) "
                          "and number < 2 order by colid");
}

namespace {
// The object's parameter: the quoted schema.name (the names taken as given).
QString QualifiedParam(const QString& schema, const QString& name)
{
    return QuoteIdentifier(schema, true) + QLatin1Char('.') + QuoteIdentifier(name, true);
}
} // namespace

namespace {
// A module's text as the catalog's rows hold it, from column `at` of each row on: the text, and
// before 2005 its stored length in characters and its encrypted flag.
struct SourcePieces {
    QString text;
    bool any = false, hidden = false, flagged = false;

    void Add(const db::DataSet& row, int at, bool pieces)
    {
        const QList<db::Field*>& fields = row.Fields();
        db::Field* f = fields.at(at);
        // Before 2005 an encrypted module's rows hold the encrypted bytes as their text: the row's
        // own flag says so, and none of it is taken.
        if (pieces && fields.size() > at + 2 && !fields.at(at + 2)->IsNull() && fields.at(at + 2)->AsBoolean()) {
            flagged = true;
            return;
        }
        if (f->IsNull()) {
            hidden = true;
            return;
        }
        any = true;
        QString piece = f->AsString();
        if (pieces && fields.size() > at + 1) {
            const int stored = fields.at(at + 1)->AsInteger();
            if (piece.size() < stored)
                piece += QString(stored - piece.size(), QLatin1Char(' '));
        }
        text += piece;
    }
    bool Readable() const { return any && !flagged; }
    bool Encrypted() const { return flagged || (!any && hidden); }
};
} // namespace

std::optional<QString> ReadSource(TObjectSession& session, const QString& database, const QString& schema,
                                  const QString& name, bool* encrypted)
{
    const bool pieces = session.DBVer < 9 && !session.IsAzure;
    SourcePieces read;
    const QString sql = SourceQuery(session.DBVer, session.IsAzure, database);
    db::ForEachRow(&session, sql, {QualifiedParam(schema, name)}, [&](const db::DataSet& row) { read.Add(row, 0, pieces); });
    if (encrypted)
        *encrypted = read.Encrypted();
    if (!read.Readable())
        return std::nullopt;
    return read.text;
}

QString EncryptedSourceText(const QString& schema, const QString& name)
{
    return QStringLiteral("%1.%2 は暗号化されているため、ソースを表示できません。").arg(schema, name);
}

// ---- what a re-create keeps ------------------------------------------------------------------

QString ModuleFactsQuery(int dbVer, bool azure, const QString& database)
{
    const QString session = QStringLiteral("sessionproperty('QUOTED_IDENTIFIER'), sessionproperty('ANSI_NULLS'), ");
    if (dbVer >= 9 || azure)
        return catalog::UseText(database) +
               QStringLiteral("select m.uses_quoted_identifier, m.uses_ansi_nulls, ") + session +
               QStringLiteral("objectproperty(o.object_id, 'ExecIsStartup'), user_name(o.principal_id) from sys.objects o "
                              "inner join sys.sql_modules m on m.object_id = o.object_id where o.object_id = object_id(:NAME)");
    return catalog::UseText(database) +
           QStringLiteral("select objectproperty(t.id, 'ExecIsQuotedIdentOn'), objectproperty(t.id, 'ExecIsAnsiNullsOn'), ") +
           session + QStringLiteral("objectproperty(t.id, 'ExecIsStartup'), NULL from (select object_id(:NAME) as id) t "
                                    "where t.id is not null");
}

ModuleFacts ModuleFactsFromCatalog(const QList<QStringList>& rows)
{
    ModuleFacts facts;
    if (rows.isEmpty())
        return facts;
    const QStringList& row = rows.first();
    const auto off = [&row](int i) { return row.value(i).trimmed() == QLatin1String("0"); };
    facts.found = true;
    facts.quotedIdentifier = !off(0);
    facts.ansiNulls = !off(1);
    facts.sessionQuotedIdentifier = !off(2);
    facts.sessionAnsiNulls = !off(3);
    facts.startup = row.value(4).trimmed() == QLatin1String("1");
    facts.owner = row.value(5).trimmed();
    return facts;
}

ModuleFacts ReadModuleFacts(TObjectSession& session, const QString& database, const QString& schema,
                            const QString& name)
{
    return ModuleFactsFromCatalog(session.OpenRows(ModuleFactsQuery(session.DBVer, session.IsAzure, database),
                                                   {QualifiedParam(schema, name)}));
}

namespace {
QString SetStatement(const char* option, bool on)
{
    return QStringLiteral("SET %1 %2").arg(QLatin1String(option), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}
QStringList Settings(const ModuleFacts& f, bool module)
{
    QStringList out;
    if (!f.found)
        return out;
    if (f.quotedIdentifier != f.sessionQuotedIdentifier)
        out << SetStatement("QUOTED_IDENTIFIER", module ? f.quotedIdentifier : f.sessionQuotedIdentifier);
    if (f.ansiNulls != f.sessionAnsiNulls)
        out << SetStatement("ANSI_NULLS", module ? f.ansiNulls : f.sessionAnsiNulls);
    return out;
}
} // namespace

QStringList ModuleSettingStatements(const ModuleFacts& facts) { return Settings(facts, true); }

QStringList SessionSettingStatements(const ModuleFacts& facts) { return Settings(facts, false); }

QString OwnerStatement(const QString& schema, const QString& name, const QString& owner)
{
    return QStringLiteral("ALTER AUTHORIZATION ON OBJECT::") + QuoteIdentifier(schema, true) + QLatin1Char('.') +
           QuoteIdentifier(name, true) + QStringLiteral(" TO ") + QuoteIdentifier(owner, true);
}

QString StartupStatement(const QString& schema, const QString& name)
{
    return QStringLiteral("EXEC sp_procoption N") + QuoteLiteral(QualifiedParam(schema, name)) +
           QStringLiteral(", 'startup', 'on'");
}

QStringList WithModuleSettings(const QStringList& lines, const ModuleFacts& facts)
{
    QStringList out;
    for (const QString& s : ModuleSettingStatements(facts))
        out << s << QStringLiteral("go");
    out << lines;
    for (const QString& s : SessionSettingStatements(facts))
        out << s << QStringLiteral("go");
    return out;
}

bool SetsTextSettings(const QStringList& lines)
{
    static const QRegularExpression set(QStringLiteral("^\\s*SET\\s+(QUOTED_IDENTIFIER|ANSI_NULLS)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : lines)
        if (set.match(line).hasMatch())
            return true;
    return false;
}

QString TextSettingsQuery()
{
    return QStringLiteral("select sessionproperty('QUOTED_IDENTIFIER'), sessionproperty('ANSI_NULLS')");
}

std::optional<TextSettings> ReadTextSettingsFor(TObjectSession& session, const QStringList& lines)
{
    if (!SetsTextSettings(lines))
        return std::nullopt;
    const QStringList row = session.OpenRows(TextSettingsQuery()).value(0);
    return TextSettings{row.value(0).trimmed() != QLatin1String("0"), row.value(1).trimmed() != QLatin1String("0")};
}

QStringList TextSettingStatements(const TextSettings& settings)
{
    return {SetStatement("QUOTED_IDENTIFIER", settings.quotedIdentifier), SetStatement("ANSI_NULLS", settings.ansiNulls)};
}

QStringList WithoutModuleSettings(QStringList lines)
{
    static const QRegularExpression set(QStringLiteral("^\\s*SET\\s+(QUOTED_IDENTIFIER|ANSI_NULLS)\\s+(ON|OFF)\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto pairAt = [&](qsizetype i) {
        return i >= 0 && i + 1 < lines.size() && set.match(lines.at(i)).hasMatch() && IsGoLine(lines.at(i + 1), GoLineRule::Exact);
    };
    while (pairAt(0))
        lines.remove(0, 2);
    while (!lines.isEmpty() && TrimWhiteSpace(lines.constLast()).isEmpty())
        lines.removeLast();
    while (pairAt(lines.size() - 2))
        lines.remove(lines.size() - 2, 2);
    return lines;
}

QStringList Keep::Statements() const
{
    QStringList out;
    if (!owner.isEmpty())
        out << owner;
    for (const QString& s : permissions)
        out << s;
    for (const QString& s : properties)
        out << s;
    if (!startup.isEmpty())
        out << startup;
    out << triggerOrder;
    if (!disableTrigger.isEmpty())
        out << disableTrigger;
    return out;
}

QString TriggerOrderQuery(const QString& database)
{
    return catalog::UseText(database) +
           QStringLiteral("select objectproperty(t.id, 'ExecIsFirstInsertTrigger'), objectproperty(t.id, 'ExecIsLastInsertTrigger'), "
                          "objectproperty(t.id, 'ExecIsFirstUpdateTrigger'), objectproperty(t.id, 'ExecIsLastUpdateTrigger'), "
                          "objectproperty(t.id, 'ExecIsFirstDeleteTrigger'), objectproperty(t.id, 'ExecIsLastDeleteTrigger') "
                          "from (select object_id(:NAME) as id) t");
}

QStringList TriggerOrderStatements(const QString& schema, const QString& name, const QStringList& row, bool whereItFires)
{
    static const char* const events[] = {"INSERT", "UPDATE", "DELETE"};
    static const char* const properties[] = {"ExecIsInsertTrigger", "ExecIsUpdateTrigger", "ExecIsDeleteTrigger"};
    QStringList out;
    const QString trigger = QuoteNLiteral(QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(name));
    for (int i = 0; i < 6; ++i) {
        if (row.value(i).trimmed() != QLatin1String("1"))
            continue;
        QString statement;
        if (whereItFires)
            statement = QStringLiteral("IF OBJECTPROPERTY(OBJECT_ID(") + trigger + QStringLiteral("), '") +
                        QString::fromLatin1(properties[i / 2]) + QStringLiteral("') = 1 AND OBJECTPROPERTY(OBJECT_ID(") +
                        trigger + QStringLiteral("), 'ExecIsInsteadOfTrigger') = 0\r\n");
        out << statement + QStringLiteral("EXEC sp_settriggerorder @triggername = ") + trigger + QStringLiteral(", @order = N'") +
                   (i % 2 == 0 ? QStringLiteral("First") : QStringLiteral("Last")) + QStringLiteral("', @stmttype = N'") +
                   QString::fromLatin1(events[i / 2]) + QLatin1Char('\'');
    }
    return out;
}

QString TriggerInfoQuery(const QString& database)
{
    return catalog::UseText(database) +
           QStringLiteral("select object_name(parent_obj), objectproperty(parent_obj, 'IsView'), "
                          "objectproperty(id, 'ExecIsTriggerDisabled') from sysobjects "
                          "where xtype = 'TR' and id = object_id(:NAME)");
}

TriggerInfo TriggerInfoFromCatalog(const QList<QStringList>& rows)
{
    TriggerInfo info;
    if (rows.isEmpty())
        return info;
    const QStringList& row = rows.first();
    info.found = true;
    info.parent = row.value(0);
    info.parentIsView = row.value(1).trimmed().toInt() == 1;
    info.disabled = row.value(2).trimmed().toInt() == 1;
    return info;
}

TriggerInfo ReadTriggerInfo(TObjectSession& session, const QString& database, const QString& schema,
                            const QString& name)
{
    return TriggerInfoFromCatalog(session.OpenRows(TriggerInfoQuery(database), {QualifiedParam(schema, name)}));
}

namespace {
QString LevelKind(Kind kind, bool parentIsView)
{
    if (kind == Kind::Trigger)
        return parentIsView ? QStringLiteral("VIEW") : QStringLiteral("TABLE");
    return KindKeyword(kind);
}
} // namespace

QString PropertyQuery(int dbVer, Kind kind, bool parentIsView, const QString& database)
{
    const QString fn = dbVer >= 9 ? QStringLiteral("sys.fn_listextendedproperty") : QStringLiteral("::fn_listextendedproperty");
    const QString level0 = dbVer >= 9 ? QStringLiteral("N'SCHEMA'") : QStringLiteral("N'USER'");
    QString args;
    if (kind == Kind::Trigger)
        args = level0 + QStringLiteral(", :OWNER, N'") + LevelKind(kind, parentIsView) +
               QStringLiteral("', :PARENT, N'TRIGGER', :NAME");
    else
        args = level0 + QStringLiteral(", :OWNER, N'") + LevelKind(kind, parentIsView) +
               QStringLiteral("', :NAME, NULL, NULL");
    return catalog::UseText(database) + QStringLiteral("select name, convert(nvarchar(4000), value)") +
           TypedValueColumns(QStringLiteral("value")) + QStringLiteral(" from ") + fn +
           QStringLiteral("(NULL, ") + args + QStringLiteral(") order by name");
}

QString AddPropertyStatement(int dbVer, Kind kind, const QString& schema, const QString& name, const QString& parent,
                             bool parentIsView, const QString& property, const PropertyValue& value)
{
    PropertyLevels at{dbVer >= 9 ? QStringLiteral("SCHEMA") : QStringLiteral("USER"), schema, LevelKind(kind, parentIsView),
                      kind == Kind::Trigger ? parent : name};
    if (kind == Kind::Trigger) {
        at.type2 = QStringLiteral("TRIGGER");
        at.name2 = name;
    }
    return AddPropertyStatement(at, property, value);
}

QString MemberPropertyQuery(int dbVer, Kind kind, const QString& database)
{
    if (kind != Kind::Procedure && kind != Kind::Function)
        return {};
    const QString fn = dbVer >= 9 ? QStringLiteral("sys.fn_listextendedproperty") : QStringLiteral("::fn_listextendedproperty");
    const QString level0 = dbVer >= 9 ? QStringLiteral("N'SCHEMA'") : QStringLiteral("N'USER'");
    const auto part = [&](const QString& level) {
        return QStringLiteral("select N'") + level + QStringLiteral("', objname, name, convert(nvarchar(4000), value)") +
               TypedValueColumns(QStringLiteral("value")) + QStringLiteral(" from ") + fn + QStringLiteral("(NULL, ") + level0 +
               QStringLiteral(", :OWNER, N'") + KindKeyword(kind) + QStringLiteral("', :NAME, N'") + level + QStringLiteral("', NULL)");
    };
    QString sql = part(QStringLiteral("PARAMETER"));
    if (kind == Kind::Function)
        sql += QStringLiteral(" union all ") + part(QStringLiteral("COLUMN"));
    return catalog::UseText(database) + sql + QStringLiteral(" order by 1, 2, 3");
}

QString AddMemberPropertyStatement(int dbVer, Kind kind, const QString& schema, const QString& name, const QString& level,
                                   const QString& member, const QString& property, const PropertyValue& value)
{
    const QString level0 = dbVer >= 9 ? QStringLiteral("SCHEMA") : QStringLiteral("USER");
    const QString fn = dbVer >= 9 ? QStringLiteral("sys.fn_listextendedproperty") : QStringLiteral("::fn_listextendedproperty");
    const QString guard =
        QStringLiteral("IF COLUMNPROPERTY(OBJECT_ID(N") + QuoteLiteral(QualifiedParam(schema, name)) + QStringLiteral("), N") +
        QuoteLiteral(member) + QStringLiteral(", 'ColumnId') IS NOT NULL AND NOT EXISTS (SELECT * FROM ") + fn +
        QStringLiteral("(N") + QuoteLiteral(property) + QStringLiteral(", N'") + level0 + QStringLiteral("', N") +
        QuoteLiteral(schema) + QStringLiteral(", N'") + KindKeyword(kind) + QStringLiteral("', N") + QuoteLiteral(name) +
        QStringLiteral(", N'") + level + QStringLiteral("', N") + QuoteLiteral(member) + QStringLiteral("))\r\n");
    return guard + AddPropertyStatement(PropertyLevels{level0, schema, KindKeyword(kind), name, level, member}, property, value);
}

QString DisableTriggerStatement(int dbVer, const QString& schema, const QString& name, const QString& parent)
{
    if (dbVer >= 9)
        return QStringLiteral("DISABLE TRIGGER ") + QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(name) +
               QStringLiteral(" ON ") + QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(parent);
    return QStringLiteral("ALTER TABLE ") + QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(parent) +
           QStringLiteral(" DISABLE TRIGGER ") + QuoteIdentifier(name);
}

Keep ReadKeep(TObjectSession& session, Kind kind, const QString& database, const QString& schema,
              const QString& name, const QString& afterSchema, const QString& afterName)
{
    Keep keep;
    const QString s = schema, n = name; // the catalog's names, exactly
    // Where the statements put it back: the object as the text leaves it.
    const QString ws = afterSchema.isEmpty() ? s : afterSchema, wn = afterName.isEmpty() ? n : afterName;
    QString parent;
    bool parentIsView = false;
    // The settings it was created under, its owner and its start-up mark.
    const ModuleFacts facts = ReadModuleFacts(session, database, s, n);
    keep.settings = ModuleSettingStatements(facts);
    keep.settingsBack = SessionSettingStatements(facts);
    if (!facts.owner.isEmpty() && kind != Kind::Trigger)
        keep.owner = OwnerStatement(ws, wn, facts.owner);
    if (facts.startup && kind == Kind::Procedure)
        keep.startup = StartupStatement(ws, wn);
    if (kind == Kind::Trigger) {
        const TriggerInfo info = ReadTriggerInfo(session, database, s, n);
        if (!info.found)
            return keep;
        parent = info.parent;
        parentIsView = info.parentIsView;
        if (info.disabled)
            keep.disableTrigger = DisableTriggerStatement(session.DBVer, ws, wn, parent);
        // Its place among the table's triggers for each statement (first or last).
        QStringList order;
        db::ForEachRow(&session, TriggerOrderQuery(database), {QualifiedParam(s, n)},
                       [&order](const db::DataSet& row) {
                           for (db::Field* f : row.Fields())
                               order << (f->IsNull() ? QString() : f->AsString());
                       });
        // The new text may no longer fire for an event, or fire INSTEAD OF it: its order there has gone.
        keep.triggerOrder = TriggerOrderStatements(ws, wn, order, true);
    } else {
        // Permissions of the object itself (a trigger has none).
        db::ForEachRow(&session, GrantQuery(session.DBVer, false, database), {s, n}, [&](const db::DataSet& grant) {
            const QList<db::Field*>& f = grant.Fields();
            const QString grantee = f.at(0)->AsString();
            const QString privilege = f.at(1)->IsNull() ? QString() : f.at(1)->AsString().trimmed();
            const QString grantable = f.at(2)->AsString();
            if (privilege.isEmpty())
                return;
            QString stmt = (grantable == QLatin1String("DENY") ? QStringLiteral("DENY ") : QStringLiteral("GRANT ")) +
                           privilege + QStringLiteral(" ON ") + QuoteIdentifier(ws) + QLatin1Char('.') +
                           QuoteIdentifier(wn) + QStringLiteral(" TO ") + QuoteIdentifier(grantee);
            if (grantable == QLatin1String("YES"))
                stmt += QStringLiteral(" WITH GRANT OPTION");
            keep.permissions << stmt;
        });
    }
    QStringList params{s};
    if (kind == Kind::Trigger)
        params << parent;
    params << n;
    const QString sql = PropertyQuery(session.DBVer, kind, parentIsView, database);
    db::ForEachRow(&session, sql, params, [&](const db::DataSet& property) {
        const QList<std::optional<QString>> cells = ExactTexts(property);
        keep.properties << AddPropertyStatement(session.DBVer, kind, ws, wn, parent, parentIsView, cells.value(0).value_or(QString()),
                                                PropertyValueAt(cells, 1, 2));
    });
    // Those of its parameters and of the columns of a table it returns.
    const QString members = MemberPropertyQuery(session.DBVer, kind, database);
    if (!members.isEmpty())
        db::ForEachRow(&session, members, {s, n}, [&](const db::DataSet& property) {
            const QList<std::optional<QString>> cells = ExactTexts(property);
            keep.properties << AddMemberPropertyStatement(session.DBVer, kind, ws, wn, cells.value(0).value_or(QString()),
                                                          cells.value(1).value_or(QString()), cells.value(2).value_or(QString()),
                                                          PropertyValueAt(cells, 3, 4));
        });
    return keep;
}

// ---- extended properties of the other kinds ------------------------------------------------

QString AddPropertyStatement(const PropertyLevels& at, const QString& property, const PropertyValue& value)
{
    const QString before = QStringLiteral("EXEC sp_addextendedproperty @name = N") + QuoteLiteral(property) + QStringLiteral(", @value = ");
    QString after;
    const QString levels[3][2] = {{at.type0, at.name0}, {at.type1, at.name1}, {at.type2, at.name2}};
    for (int i = 0; i < 3 && !levels[i][0].isEmpty(); ++i)
        after += QStringLiteral(", @level%1type = N'%2', @level%1name = N").arg(i).arg(levels[i][0]) + QuoteLiteral(levels[i][1]);
    return PropertyCall(before, value, after);
}

namespace {
const QString PropertyColumns = QStringLiteral("select p.name, convert(nvarchar(4000), p.value)");

QString ObjectKind(Holder h) { return h == Holder::Sequence ? QStringLiteral("SEQUENCE") : QStringLiteral("SYNONYM"); }
} // namespace

QString HolderPropertyQuery(int dbVer, const PropertyHolder& at, const QString& database)
{
    QString sql;
    if (dbVer >= 9) {
        const QString from = QStringLiteral(" from sys.extended_properties p where p.class = ");
        const QString typed = TypedValueColumns(QStringLiteral("p.value"));
        switch (at.holder) {
        case Holder::Index:
            sql = PropertyColumns + QStringLiteral(", objectproperty(p.major_id, 'IsView')") + typed + from +
                  QStringLiteral("7 and p.major_id = object_id(:PARENT) and p.minor_id = (select i.index_id from sys.indexes i "
                                 "where i.object_id = object_id(:PARENT) and i.name = :NAME)");
            break;
        case Holder::Sequence:
        case Holder::Synonym:
            if (at.holder == Holder::Sequence && dbVer < 11)
                return {};
            sql = PropertyColumns + typed + from + QStringLiteral("1 and p.major_id = object_id(:NAME) and p.minor_id = 0");
            break;
        case Holder::Schema: sql = PropertyColumns + typed + from + QStringLiteral("3 and p.major_id = schema_id(:NAME)"); break;
        case Holder::Principal:
            sql = PropertyColumns + typed + from + QStringLiteral("4 and p.major_id = database_principal_id(:NAME)");
            break;
        }
        sql += QStringLiteral(" order by p.name");
    } else {
        const QString columns = QStringLiteral("select name, convert(nvarchar(4000), value)");
        const QString typed = TypedValueColumns(QStringLiteral("value"));
        const QString fn = QStringLiteral(" from ::fn_listextendedproperty(NULL, N'USER', ");
        switch (at.holder) {
        case Holder::Index:
            sql = columns + QStringLiteral(", 0") + typed + fn + QStringLiteral(":OWNER, N'TABLE', :TABLE, N'INDEX', :NAME) union all ") +
                  columns + QStringLiteral(", 1") + typed + fn + QStringLiteral(":OWNER, N'VIEW', :TABLE, N'INDEX', :NAME) order by 1");
            break;
        case Holder::Principal: sql = columns + typed + fn + QStringLiteral(":NAME, NULL, NULL, NULL, NULL) order by name"); break;
        default: return {};
        }
    }
    return catalog::UseText(database) + sql;
}

QStringList HolderPropertyParams(int dbVer, const PropertyHolder& at)
{
    const QString name = at.name;
    switch (at.holder) {
    case Holder::Index:
        if (dbVer >= 9)
            return {QualifiedParam(at.schema, at.table), name};
        return {at.schema, at.table, name};
    case Holder::Sequence:
    case Holder::Synonym: return {QualifiedParam(at.schema, name)};
    case Holder::Schema:
    case Holder::Principal: return {name};
    }
    return {};
}

PropertyLevels HolderLevels(int dbVer, const PropertyHolder& at, bool tableIsView)
{
    const QString schemaLevel = dbVer >= 9 ? QStringLiteral("SCHEMA") : QStringLiteral("USER");
    switch (at.holder) {
    case Holder::Index:
        return {schemaLevel, at.schema, tableIsView ? QStringLiteral("VIEW") : QStringLiteral("TABLE"), at.table,
                QStringLiteral("INDEX"), at.name};
    case Holder::Sequence:
    case Holder::Synonym: return {QStringLiteral("SCHEMA"), at.schema, ObjectKind(at.holder), at.name};
    case Holder::Schema: return {QStringLiteral("SCHEMA"), at.name};
    case Holder::Principal: return {QStringLiteral("USER"), at.name};
    }
    return {};
}

namespace {
// The property names the script's own sp_addextendedproperty calls add (their first argument).
QStringList PropertiesAdded(const QStringList& script)
{
    const QString text = script.join(QLatin1Char('\n'));
    std::vector<TsqlToken> tokens;
    TsqlTokens(text, tokens);
    QStringList out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TsqlToken::Word)
            continue;
        QString word = text.mid(tokens[i].begin, tokens[i].end - tokens[i].begin).toLower();
        if (word != QLatin1String("sp_addextendedproperty"))
            continue;
        size_t j = i + 1;
        if (j + 1 < tokens.size() && tokens[j].kind == TsqlToken::Variable && text.at(tokens[j + 1].begin) == u'=')
            j += 2;
        if (j < tokens.size() && (tokens[j].kind == TsqlToken::String || tokens[j].kind == TsqlToken::QuotedName))
            out << TsqlUnquoted(text, tokens[j]);
    }
    return out;
}
} // namespace

QStringList PropertyStatements(int dbVer, const PropertyHolder& after, const QList<QList<std::optional<QString>>>& rows,
                               const QStringList& script)
{
    const QStringList stated = PropertiesAdded(script);
    QStringList out;
    for (const QList<std::optional<QString>>& row : rows) {
        const QString property = row.value(0).value_or(QString());
        if (property.isEmpty() || stated.contains(property))
            continue;
        // An index's rows say after the value whether its table is a view; the value's type follows.
        const bool index = after.holder == Holder::Index;
        const bool isView = index && row.size() > 2 && row.at(2).value_or(QString()).trimmed() == QLatin1String("1");
        out << AddPropertyStatement(HolderLevels(dbVer, after, isView), property, PropertyValueAt(row, 1, index ? 3 : 2));
    }
    return out;
}

PropertyRows ReadPropertyRows(TObjectSession& session, const QString& database, const PropertyHolder& at)
{
    const QString sql = HolderPropertyQuery(session.DBVer, at, database);
    PropertyRows rows;
    if (sql.isEmpty())
        return rows;
    db::ForEachRow(&session, sql, HolderPropertyParams(session.DBVer, at), [&rows](const db::DataSet& row) {
        rows << ExactTexts(row);
    });
    return rows;
}

QStringList KeepProperties(TObjectSession& session, const QString& database, const PropertyHolder& before,
                           const PropertyHolder& after, const QStringList& script)
{
    return PropertyStatements(session.DBVer, after, ReadPropertyRows(session, database, before), script);
}

QStringList AppendBatch(QStringList lines, const QStringList& statements)
{
    if (statements.isEmpty())
        return lines;
    qsizetype last = lines.size() - 1;
    while (last >= 0 && TrimWhiteSpace(lines.at(last)).isEmpty())
        --last;
    if (last < 0 || !IsGoLine(lines.at(last), GoLineRule::Exact))
        lines << QStringLiteral("go");
    return lines + statements + QStringList{QStringLiteral("go")};
}

// ---- signatures ------------------------------------------------------------------------------

QString SignerCountQuery(const QString& database)
{
    return catalog::UseText(database) +
           QStringLiteral("select (select count(*) from sys.certificates) + (select count(*) from sys.asymmetric_keys)");
}

QString SignatureQuery(const QString& database)
{
    return catalog::UseText(database) +
           QStringLiteral("select coalesce(c.name, k.name), case when cp.crypt_type like 'CP%' then 1 else 0 end "
                          "from sys.crypt_properties cp "
                          "left outer join sys.certificates c on c.thumbprint = cp.thumbprint "
                          "left outer join sys.asymmetric_keys k on k.thumbprint = cp.thumbprint "
                          "where cp.class = 1 and cp.major_id = object_id(:NAME) order by 1");
}

QString SignatureLossText(const QString& object, const QStringList& signers)
{
    return QStringLiteral("%1 には署名（%2）があります。\r\n"
                          "削除して作成し直すと署名は失われ、秘密キーのパスワードがなければ付け直すことができません。\r\n"
                          "処理を続行しますか？")
        .arg(object, signers.join(QStringLiteral(", ")));
}

QStringList ReadSigners(TObjectSession& session, const QString& database, const QString& schema, const QString& name)
{
    if (session.DBVer < 9 && !session.IsAzure)
        return {};
    if (session.OpenRows(SignerCountQuery(database)).value(0).value(0).trimmed().toLongLong() <= 0)
        return {};
    QStringList out;
    for (const QStringList& row : session.OpenRows(SignatureQuery(database), {QualifiedParam(schema, name)})) {
        const QString signer = row.value(0).trimmed().isEmpty() ? QStringLiteral("?") : QuoteIdentifier(row.value(0).trimmed());
        out << (row.value(1).trimmed() == QLatin1String("1") ? signer + QStringLiteral(" (副署名)") : signer);
    }
    return out;
}

QString ProcedureGroupQuery(int dbVer, bool azure, const QString& database)
{
    if (dbVer >= 9 || azure)
        return catalog::UseText(database) + QStringLiteral("select procedure_number from sys.numbered_procedures "
                                                           "where object_id = object_id(:NAME) order by 1");
    return catalog::UseText(database) +
           QStringLiteral("select distinct number from syscomments where id = object_id(:NAME) and number > 1 order by 1");
}

QList<int> ProcedureGroupFromCatalog(const QList<QStringList>& rows)
{
    QList<int> numbers;
    for (const QStringList& row : rows) {
        const int n = row.value(0).trimmed().toInt();
        if (n > 1 && !numbers.contains(n))
            numbers << n;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QList<int> ReadProcedureGroup(TObjectSession& session, const QString& database, const QString& schema, const QString& name)
{
    return ProcedureGroupFromCatalog(session.OpenRows(ProcedureGroupQuery(session.DBVer, session.IsAzure, database),
                                                      {QualifiedParam(schema, name)}));
}

QString ProcedureGroupSourceQuery(int dbVer, bool azure, const QString& database)
{
    if (dbVer >= 9 || azure)
        return catalog::UseText(database) + QStringLiteral("select procedure_number, definition from sys.numbered_procedures "
                                                           "where object_id = object_id(:NAME) order by 1");
    return catalog::UseText(database) +
           QStringLiteral("select number, text, datalength(text) / 2, encrypted from syscomments "
                          "where id = object_id(:NAME) and number > 1 order by number, colid");
}

QList<NumberedSource> ReadProcedureGroupSources(TObjectSession& session, const QString& database, const QString& schema,
                                                const QString& name)
{
    const bool pieces = session.DBVer < 9 && !session.IsAzure;
    QMap<int, SourcePieces> group;
    db::ForEachRow(&session, ProcedureGroupSourceQuery(session.DBVer, session.IsAzure, database), {QualifiedParam(schema, name)},
                   [&](const db::DataSet& row) { group[row.Fields().at(0)->AsInteger()].Add(row, 1, pieces); });
    QList<NumberedSource> out;
    for (auto it = group.cbegin(); it != group.cend(); ++it) {
        if (it.key() < 2)
            continue; // number 1 is the procedure itself, read by ReadSource
        if (!it.value().Readable())
            throw Exception(NumberedSourceUnreadableText(schema, name, it.key()));
        out << NumberedSource{it.key(), it.value().text};
    }
    return out;
}

QString NumberedSourceUnreadableText(const QString& schema, const QString& name, int number)
{
    return QStringLiteral("%1.%2;%3 は暗号化されているため、ソースを読めません。番号付きプロシージャのグループをスクリプトにできません。")
        .arg(schema, name, QString::number(number));
}

QString ProcedureGroupRefusal(const QString& object, const QList<int>& numbers)
{
    QStringList group{QStringLiteral(";1")};
    for (const int n : numbers)
        group << u';' + QString::number(n);
    return QStringLiteral("%1 は番号付きプロシージャのグループ（%2）です。\r\n"
                          "削除して作成し直すとグループ全体が削除されますが、ソースから作成し直せるのは番号 1 のプロシージャだけです。\r\n"
                          "何も実行していません。プロシージャは変更されていません。")
        .arg(object, group.join(QStringLiteral(", ")));
}

} // namespace qv::source
