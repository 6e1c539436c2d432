#include "controls/export/insert_export.h"

#include "services/qvstrings.h"
#include "sqltext/comments.h"
#include "services/textfiles.h"
#include "platform/db/dataset.h"
#include "platform/db/result_table.h"
#include "platform/textcodec.h"
#include "platform/tsql_tokens.h"

#include <algorithm>
#include <charconv>

namespace qv::exporting {

namespace {

// A part given in double quotes, without them and with doubled quotes made single.
QString unquoteDouble(const QString& part)
{
    return part.mid(1, part.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

QString quotePart(const QString& part)
{
    if (part.startsWith(u'[') && IsBracketQuoted(part))
        return part;
    if (part.size() >= 2 && part.startsWith(u'"') && part.endsWith(u'"'))
        return QuoteIdentifier(unquoteDouble(part));
    return QuoteIdentifier(part);
}

QString dateTimeLiteral(const db::Field& f, qint64 ticks)
{
    using db::FieldType;
    const db::ColumnDesc& d = f.Desc();
    const FieldType t = f.DataType();
    if (t == FieldType::Date)
        return db::formatDateTicks(ticks, t, 0);
    int digits = 7;
    if (d.typeName == QLatin1String("smalldatetime"))
        digits = 0;
    else if (d.typeName == QLatin1String("datetime"))
        digits = 3;
    QString text = db::formatDateTicks(ticks, t, digits);
    if (digits == 7) {
        // datetime2 and time: all seven digits the value holds, not fewer than the column's scale.
        const int keep = std::clamp(d.scale, 0, 7);
        int cut = 0;
        while (cut < 7 - keep && text.at(text.size() - 1 - cut) == u'0')
            ++cut;
        text.chop(cut);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // The "T" form is read the same under every language and date-format setting.
    if (t != FieldType::Time && text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    return text;
}

QString floatLiteral(const db::Field& f, double v)
{
    char buf[64];
    std::to_chars_result r;
    if (f.DataType() == db::FieldType::Single)
        r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
    else
        r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// A query whose rows are not one table's as the keyword parser reads them, told by its words
// outside parentheses: one that begins with common table expressions (WITH), one of several
// queries joined by UNION, EXCEPT or INTERSECT, one with a FOR clause (XML, JSON, BROWSE,
// SYSTEM_TIME), and a SELECT without FROM. The parser reads none of them as one table's query
// (it refuses the first three, and a clause of a SELECT without FROM); such a query names no
// table of its own.
bool namesNoOwnTable(const QString& text)
{
    std::vector<TsqlToken> tokens;
    TsqlTokens(text, tokens); // a text not closed: the tokens before what is open
    const bool select = !tokens.empty() && TsqlIsWord(text, tokens.front(), QLatin1String("select"));
    bool from = false;
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TsqlToken& t = tokens[i];
        if (t.kind == TsqlToken::Symbol) {
            const QChar c = text.at(t.begin);
            depth += c == u'(' ? 1 : (c == u')' ? -1 : 0);
            continue;
        }
        if (t.kind != TsqlToken::Word || depth != 0)
            continue;
        if (i == 0 && TsqlIsWord(text, t, QLatin1String("with")))
            return true;
        for (const char* word : {"union", "except", "intersect", "for"})
            if (TsqlIsWord(text, t, QLatin1String(word)))
                return true;
        from = from || TsqlIsWord(text, t, QLatin1String("from"));
    }
    return select && !from;
}


// The one table a SELECT's FROM clause names, read by the tokens: its name as written, each part
// with its quotes ("dbo.[my table]"), without its alias. Empty when the clause names no table or
// more than one: a derived table, a function, a variable, or a "," or a JOIN, APPLY, PIVOT or
// UNPIVOT outside parentheses before the clause ends (WHERE, GROUP, ORDER, HAVING, OPTION, ";",
// the next statement).
QString oneTableOfFrom(const QString& text)
{
    std::vector<TsqlToken> tokens;
    TsqlTokens(text, tokens); // a text not closed: the tokens before what is open
    const auto symbol = [&](const TsqlToken& t, QChar c) { return t.kind == TsqlToken::Symbol && text.at(t.begin) == c; };
    const auto wordIn = [&](const TsqlToken& t, std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (TsqlIsWord(text, t, QLatin1String(w)))
                return true;
        return false;
    };
    size_t i = 0;
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        depth += symbol(tokens[i], u'(') ? 1 : (symbol(tokens[i], u')') ? -1 : 0);
        if (depth == 0 && TsqlIsWord(text, tokens[i], QLatin1String("from")))
            break;
        if (depth == 0 && symbol(tokens[i], u';'))
            return {};
    }
    if (++i >= tokens.size())
        return {};
    // The name: words and quoted names joined by "."; "db..t" leaves its schema empty.
    QStringList parts{QString()};
    bool partRead = false;
    for (; i < tokens.size(); ++i) {
        const TsqlToken& t = tokens[i];
        if (symbol(t, u'.')) {
            parts.append(QString());
            partRead = false;
        } else if (!partRead && (t.kind == TsqlToken::Word || t.kind == TsqlToken::QuotedName)) {
            parts.last() = text.mid(t.begin, t.end - t.begin);
            partRead = true;
        } else {
            break;
        }
    }
    if (parts.last().isEmpty() || (i < tokens.size() && symbol(tokens[i], u'(')))
        return {}; // no name, or a function's call
    // The rest of the clause names no other table.
    depth = 0;
    for (; i < tokens.size(); ++i) {
        const TsqlToken& t = tokens[i];
        if (symbol(t, u'(') || symbol(t, u')')) {
            depth += symbol(t, u'(') ? 1 : -1;
            continue;
        }
        if (depth != 0)
            continue;
        if (symbol(t, u';') || wordIn(t, {"where", "group", "order", "having", "option", "select", "insert", "update",
                                          "delete", "merge", "exec", "execute", "declare", "set", "if", "go"}))
            break;
        if (symbol(t, u',') || wordIn(t, {"join", "apply", "pivot", "unpivot"}))
            return {};
    }
    return parts.join(u'.');
}

} // namespace

QStringList SplitTableName(const QString& text)
{
    return TsqlNameParts(text, TsqlNamePartsMode::AsWritten);
}

QString QuoteTableName(const QString& text)
{
    const QStringList parts = SplitTableName(text);
    QStringList out;
    for (const QString& p : parts)
        out.append(p.isEmpty() ? QString() : quotePart(p)); // "db..t" keeps its empty schema
    return out.join(u'.');
}

QString QuoteTableName(const QString& schema, const QString& name)
{
    if (schema.isEmpty())
        return QuoteIdentifier(name);
    return QuoteIdentifier(schema) + u'.' + QuoteIdentifier(name);
}

QString InsertTableFromSql(const QString& sqlText, bool* ask)
{
    if (ask)
        *ask = false;
    QStringList lines = SplitTextLines(sqlText);
    StripSQLComments(lines, true);
    bool any = false;
    for (const QString& l : lines)
        any = any || !l.trimmed().isEmpty();
    if (!any)
        return {};
    if (namesNoOwnTable(lines.join(u'\n'))) {
        if (ask)
            *ask = true;
        return {};
    }
    const QString text = lines.join(u'\n');
    TsqlToken first;
    if (!TsqlNextToken(text, 0, first) || !TsqlIsWord(text, first, QLatin1String("select")))
        return {}; // another statement kind reads no rows to write back
    const QString name = oneTableOfFrom(text);
    if (!name.isEmpty())
        return name;
    if (ask)
        *ask = true;
    return {};
}

QString SqlLiteral(const db::Field& f)
{
    using db::FieldType;
    const FieldType t = f.DataType();
    const QVariant cell = f.Cell();
    const bool null = !cell.isValid() || cell.isNull();
    if (null)
        return QStringLiteral("NULL");
    switch (t) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo:
        return QuoteLiteral(f.AsString());
    case FieldType::WideString:
    case FieldType::FixedWideChar:
    case FieldType::WideMemo:
        return QLatin1Char('N') + QuoteLiteral(f.AsString());
    case FieldType::Guid:
    case FieldType::TimeStampOffset:
        return QuoteLiteral(f.AsString());
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::TimeStamp:
        if (cell.typeId() == QMetaType::LongLong)
            return QuoteLiteral(dateTimeLiteral(f, cell.toLongLong()));
        return QuoteLiteral(f.AsString());
    case FieldType::Boolean:
        return cell.toLongLong() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Float:
    case FieldType::Single:
        return floatLiteral(f, cell.toDouble());
    case FieldType::Byte:
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Largeint:
    case FieldType::Word:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd: {
        const QString s = f.AsString();
        return s.isEmpty() ? QStringLiteral("NULL") : s;
    }
    case FieldType::Bytes:
    case FieldType::Blob:
        return QStringLiteral("0x") + QString::fromLatin1(f.AsBytes().toHex().toUpper());
    case FieldType::Unknown:
        break;
    }
    return QStringLiteral("NULL");
}

QStringList BuildInsertScript(db::DataSet& ds, const QString& quotedTable, const StopCheck& stop,
                              const ProgressFn& progress, ExportOutcome* outcome)
{
    const QList<db::Field*> fields = VisibleFields(ds);
    QStringList names;
    for (const db::Field* f : fields)
        names.append(QuoteIdentifier(f->FieldName()));
    const QString head = QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (")
                         + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (");
    // Explicit values for an identity column are refused unless IDENTITY_INSERT is on.
    const bool identity = std::any_of(fields.begin(), fields.end(), [](const db::Field* f) { return f->Desc().autoIncrement; });
    QStringList lines;
    if (identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + quotedTable + QStringLiteral(" ON") << QStringLiteral("go");
    ExportOutcome r;
    WithControlsDisabled(ds, [&] {
        r.total = FetchAllRecords(ds);
        QStringList values;
        // Walked by hand: the shown result stays open and is put back (ForEachRow would close it).
        while (!ds.Eof()) {
            if (stop && stop()) {
                r.stopped = true;
                break;
            }
            if (progress)
                progress(r.records + 1, r.total);
            values.clear();
            for (const db::Field* f : fields)
                values.append(SqlLiteral(*f));
            lines.append(head + values.join(QStringLiteral(", ")) + u')');
            lines.append(QStringLiteral("go"));
            ++r.records;
            ds.Next();
        }
    });
    if (identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + quotedTable + QStringLiteral(" OFF") << QStringLiteral("go");
    if (outcome)
        *outcome = r;
    return lines;
}

std::optional<UnheldCharacter> FindUnheldInInsertScript(db::DataSet& ds, const QStringList& lines,
                                                        const QString& quotedTable, const TextEncoding& encoding)
{
    const std::optional<UnheldCharacter> inLines = FindUnheldInLines(lines, encoding);
    if (!inLines)
        return std::nullopt;
    if (const qsizetype pos = encoding.firstUnheld(quotedTable); pos >= 0)
        return UnheldCharacter{CharacterAt(quotedTable, pos), QStringLiteral("テーブル名")};
    const QList<db::Field*> fields = VisibleFields(ds);
    for (const db::Field* f : fields)
        if (const qsizetype pos = encoding.firstUnheld(f->FieldName()); pos >= 0)
            return UnheldCharacter{CharacterAt(f->FieldName(), pos), QStringLiteral("列名 %1").arg(f->FieldName())};
    std::optional<UnheldCharacter> found;
    WithControlsDisabled(ds, [&] {
        ds.First();
        found = FindUnheldInRecords(ds, fields, {}, 1, encoding);
    });
    return found ? found : inLines;
}

void WriteInsertScript(const QString& fileName, const QStringList& lines)
{
    WriteInsertScript(fileName, lines, GetFileEncoding());
}

void WriteInsertScript(const QString& fileName, const QStringList& lines, const TextEncoding& encoding)
{
    WriteTextFileLines(fileName, lines, encoding, true);
}

} // namespace qv::exporting
