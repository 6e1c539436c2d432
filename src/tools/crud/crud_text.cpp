/*
 * Turns traced SQL statements into rows that say which tables are created or inserted into, read,
 * updated or deleted from. Two functions build the queries for the traced texts and for the table
 * list. GatherStatement brings a traced text into a plain statement or turns it away, optionally
 * masking its literals. Classifier then finds the table with ExtractName and builds rows through
 * Marks, from an execution plan row in Plan or from the text alone in Fallback. It carries state
 * between calls: m_k holds the first kind seen, m_l the table last updated or deleted from.
 */
#include "tools/crud/crud_text.h"

#include "platform/tsql_tokens.h"

#include "connection/catalog_queries.h"
#include "services/qvstrings.h"
#include "admin/session/trace_text.h"

namespace qv::crud {

// nvarchar(max) exists from version 9 on; older servers get 4000 characters, so longer statements
// arrive cut off there. isnull(Error,0) = 0 also keeps the events whose Error column is null.
QString TraceStatementsSql(const QString& path, const QString& database, int version)
{
    return QStringLiteral("select cast(TextData as ") +
           (version >= 9 ? QStringLiteral("nvarchar(max)") : QStringLiteral("nvarchar(4000)")) +
           QStringLiteral(") TextData   from ") + trace::TraceTable(path) +
           QStringLiteral("  where   DatabaseName = N") + QuoteLiteral(database) +
           QStringLiteral("   and  isnull(Error,0) = 0");
}

QString TableListSql(const QString& database, const QString& schema, int version, bool showSysObj)
{
    const QString q = QuoteIdentifier(database);
    QString sql;
    // From version 9 on, tables belong to a schema and are read from sys.objects; before that they
    // belong to a user, hence sysobjects with user_id. Both branches return the single column
    // name.
    if (version >= 9) {
        sql = QStringLiteral("select  a.name   from  ") + q + QStringLiteral(".sys.objects as a ") +
              QStringLiteral("  left outer join ") + catalog::CommentJoin(q) +
              QStringLiteral(" where  a.type in (N'S',N'U') ") +
              QStringLiteral("   and  (a.type not in(N'S',N'U') or a.object_id in (select object_id from ") + q +
              QStringLiteral(".sys.tables)) and a.schema_id =schema_id(N") + QuoteLiteral(schema) + u')';
        if (!showSysObj)
            sql += QStringLiteral("\r\n and a.type <> N'S' and a.name <> N'dtproperties' and (a.is_ms_shipped <> 1 and "
                                  "(select major_id from sys.extended_properties where major_id = a.object_id and "
                                  "minor_id = 0 and class = 1 and name = N'microsoft_database_tools_support') is null) ");
    } else {
        sql = QStringLiteral("select  a.name   from  ") + q + QStringLiteral(".dbo.sysobjects as a ") +
              QStringLiteral("  left outer join ") + catalog::CommentJoin8(q) +
              QStringLiteral(" where  a.xtype in (N'S',N'U') and uid =user_id(N") + QuoteLiteral(schema) + u')';
        if (!showSysObj)
            sql += QStringLiteral("\r\n and a.xtype <> N'S' and a.name <> N'dtproperties' and not(a.xtype in (N'V', "
                                  "N'P',N'RF',N'X', N'FN', N'IF', N'TF') and (objectproperty(a.id, N'IsMSShipped') is "
                                  "not null and objectproperty(a.id, N'IsMSShipped') = 1 or objectproperty(a.id, "
                                  "N'IsSystemTable') is not null and objectproperty(a.id, N'IsSystemTable') = 1)) ");
    }
    return sql;
}

// Returns the statement to analyse, or nothing if the text does not start with one of the five
// kinds. Leading blanks are not skipped, so such a text is turned away too.
std::optional<QString> GatherStatement(const QString& textData, bool mask)
{
    QString t = textData;
    if (t.left(7).toUpper() == QLatin1String("DECLARE")) {
        const QString upper = t.toUpper();
        // The words are tried in this order, and the first one found anywhere in the text decides
        // where the statement begins, even if another stands further left. A text with none of
        // them still starts with DECLARE and fails the test on kinds below.
        for (const char* word : {"CREATE", "INSERT", "UPDATE", "DELETE"}) {
            const qsizetype p = upper.indexOf(QLatin1String(word));
            if (p >= 0) {
                t = t.mid(p);
                break;
            }
        }
        // Cuts the trailing select @p together with the three characters before it. For an update
        // ending in a=1, then a quote, CR, LF and select @p1, what remains ends in a=1. max keeps
        // the length from going negative, for which left would return the whole text.
        const qsizetype p = t.indexOf(QLatin1String("select @p"));
        if (p >= 0)
            t = t.left(std::max<qsizetype>(0, p - 3));
    }
    // A statement carried inside a string literal has its quotes doubled: ''x'' becomes 'x' again.
    t.replace(QLatin1String("''"), QLatin1String("'"));
    static const QStringList kinds = {QStringLiteral("CREATE"), QStringLiteral("SELECT"), QStringLiteral("INSERT"),
                                      QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    if (!kinds.contains(t.left(6).toUpper()))
        return std::nullopt;
    // Without a WHERE the literals stay, so the values of a plain INSERT are kept.
    if (mask && t.toUpper().contains(QLatin1String("WHERE")))
        t = MaskLiterals(t);
    return t;
}

void AddDistinct(QStringList& list, const QString& s)
{
    if (!list.contains(s, Qt::CaseInsensitive))
        list << s;
}

// Replaces values so that statements differing in nothing else become equal: a = 123 and b = 'xy'
// turns into a = 0 and b = ''. The text shrinks in place, so each replacement has to set the
// position anew.
QString MaskLiterals(const QString& text)
{
    enum class St { Normal, Number, String, Quoted };
    QString t = text;
    St st = St::Normal;
    qsizetype start = 0;
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    // Keeps one digit position and removes the rest: a number from 4 up to, not including, 7 loses
    // two characters, position 4 becomes 0, and reading goes on at 5. The text 12.5 is two numbers
    // here and becomes 0.0.
    const auto endNumber = [&](qsizetype end) {
        t.remove(start + 1, end - start - 1);
        t[start] = u'0';
        st = St::Normal;
        return start + 1;
    };
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t.at(i);
        if (st == St::Number) {
            if (!isDigit(c)) {
                // The character that ended the number is looked at again in the normal state,
                // since it may open a string or a comment.
                i = endNumber(i);
                continue;
            }
            ++i;
            continue;
        }
        if (st == St::Normal) {
            // Comments are kept as they are, nested block comments as the server reads them.
            if (const qsizetype after = TsqlCommentEnd(t, i); after != i) {
                // A negative value means the comment is not closed; the rest of the text then
                // belongs to it.
                i = after < 0 ? t.size() : after;
                continue;
            }
        }
        // Text in double quotes is passed over unchanged, so digits and single quotes in a quoted
        // name survive.
        if (c == u'"') {
            if (st == St::Normal)
                st = St::Quoted;
            else if (st == St::Quoted)
                st = St::Normal;
        } else if (c == u'\'') {
            if (st == St::Normal) {
                st = St::String;
                start = i;
            } else if (st == St::String) {
                // Empties the string and goes on behind its closing quote. A doubled quote needs
                // no case of its own: 'it''s' is taken as two strings and becomes '''', which is
                // still one literal.
                t.remove(start + 1, i - start - 1);
                st = St::Normal;
                i = start + 2;
                continue;
            }
        } else if (isDigit(c) && st == St::Normal) {
            // A digit after a letter or another digit is part of a name, so col1 and t12 stay as
            // they are.
            const QChar prev = i > 0 ? t.at(i - 1) : QChar();
            const bool letter = (prev >= u'A' && prev <= u'Z') || (prev >= u'a' && prev <= u'z');
            if (!(isDigit(prev) || letter)) {
                st = St::Number;
                start = i;
            }
        }
        ++i;
    }
    // A number at the very end has no following character to close it.
    if (st == St::Number)
        endNumber(t.size());
    return t;
}

namespace {
QString TrimName(const QString& s)
{
    qsizetype b = 0, e = s.size();
    const auto blank = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; };
    while (b < e && blank(s.at(b)))
        ++b;
    while (e > b && blank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}
} // namespace

// Takes the word after the first occurrence of the keyword and reduces it to the bare table name:
// INSERT INTO DBO.ITEMS (A) with INTO gives DBO.ITEMS, then ITEMS.
QString ExtractName(const QString& upperStatement, const QString& keyword, const QStringList& targets,
                    const QString* reference)
{
    const qsizetype p = upperStatement.indexOf(keyword);
    QString t = TrimName(upperStatement.mid((p < 0 ? 0 : p) + keyword.size()));
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'\n' || c == u'\r' || c == u' ' || c == u'(') {
            t.truncate(i);
            break;
        }
    }
    // Two rounds remove up to two qualifiers: DB.DBO.T becomes DBO.T, then T. DB..T gives .T, then
    // T.
    for (int round = 0; round < 2; ++round) {
        const qsizetype dot = t.indexOf(u'.');
        if (dot >= 0)
            t = TrimName(t.mid(dot + 1));
    }
    if (t.startsWith(u'"')) {
        const qsizetype close = t.indexOf(u'"', 1);
        t = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    }
    // A target that appears in brackets in the reference wins over the parsed name; if several do,
    // the first in the list is taken. Without a reference the parsed name itself is searched.
    const QString& ref = reference ? *reference : t;
    for (const QString& x : targets)
        if (ref.contains(u'[' + x + u']'))
            return x.toUpper();
    return t;
}

bool Classifier::IsTarget(const QString& name) const
{
    return !name.isEmpty() && m_targets.contains(name, Qt::CaseInsensitive);
}

// Handles one row of a plan. The plan's own text serves as reference for the table name, and the
// statement supplies the fallback name.
QList<Row> Classifier::Plan(const QString& s, const PlanRow& row)
{
    // Forgets the table written by an earlier row, so that it does not suppress a read in this
    // one.
    m_l.clear();
    const QString kind = row.type;
    const QString upper = s.toUpper();
    QString keyword;
    if (kind == QLatin1String("INSERT"))
        keyword = QStringLiteral("INTO");
    else if (kind == QLatin1String("CREATE TABLE"))
        keyword = QStringLiteral("TABLE");
    else if (kind == QLatin1String("UPDATE"))
        keyword = QStringLiteral("UPDATE");
    else
        keyword = upper.contains(QLatin1String("FROM")) ? QStringLiteral("FROM") : QStringLiteral("DELETE");
    const QString t = ExtractName(upper, keyword, m_targets, &row.stmtText);
    QString readMark;
    // Reads are marked if the first kind recorded in m_k was SELECT and the row defines values: F
    // for a table scan, * for other operators.
    if (!row.definedValues.isEmpty() && m_k == QLatin1String("SELECT"))
        readMark = row.physicalOp == QLatin1String("Table Scan") ? QStringLiteral("F") : QStringLiteral("*");
    return Marks(kind, t, s, readMark);
}

// Classifies by the text alone. The order of the tests decides, as a statement may contain several
// of the words: INSERT INTO A SELECT X FROM B counts as an INSERT into A. What matches none of
// them is taken as DELETE.
QList<Row> Classifier::Fallback(const QString& s)
{
    const QString upper = s.toUpper();
    QString kind, keyword;
    if (upper.contains(QLatin1String("INSERT"))) {
        kind = QStringLiteral("INSERT");
        keyword = QStringLiteral("INTO");
    } else if (upper.contains(QLatin1String("UPDATE"))) {
        kind = keyword = QStringLiteral("UPDATE");
    } else if (upper.contains(QLatin1String("CREATE TABLE"))) {
        kind = QStringLiteral("CREATE TABLE");
        keyword = QStringLiteral("TABLE");
    } else if (upper.contains(QLatin1String("SELECT"))) {
        kind = QStringLiteral("SELECT");
        keyword = QStringLiteral("FROM");
    } else {
        kind = QStringLiteral("DELETE");
        keyword = QStringLiteral("FROM");
    }
    const QString t = ExtractName(upper, keyword, m_targets, nullptr);
    return Marks(kind, t, s, kind == QLatin1String("SELECT") ? QStringLiteral("*") : QString());
}

// The marks stand in the order create, read, update, delete between table and statement. Tables
// outside the targets give no row; a table both read and updated or deleted from gives two.
QList<Row> Classifier::Marks(const QString& kind, const QString& t, const QString& s, const QString& readMark)
{
    QList<Row> out;
    if (kind == QLatin1String("INSERT") || kind == QLatin1String("CREATE TABLE")) {
        if (IsTarget(t))
            out << Row{t, QStringLiteral("*"), {}, {}, {}, s};
    } else {
        // A read of the table held in m_l is not reported again.
        if (!readMark.isEmpty() && t != m_l && IsTarget(t))
            out << Row{t, {}, readMark, {}, {}, s};
        if ((kind == QLatin1String("UPDATE") || kind == QLatin1String("DELETE")) && IsTarget(t)) {
            m_l = t;
            out << Row{t, {}, {}, kind == QLatin1String("UPDATE") ? QStringLiteral("*") : QString(),
                       kind == QLatin1String("DELETE") ? QStringLiteral("*") : QString(), s};
        }
    }
    // Set once and then kept, so later calls still see the kind the first one had.
    if (m_k.isEmpty())
        m_k = kind;
    return out;
}

} // namespace qv::crud
