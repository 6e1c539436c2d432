/*
 * Turns the condition grid, the shown columns and the row limit into one SELECT text, and fits
 * saved rows and shown columns to a changed column list. RefillRows lays out one row per column in
 * column order and can quote typed values; BuildSelect then pairs rows with columns by position
 * and inserts the cell texts as they stand. Nothing is kept between calls: the lists come from the
 * caller, and BuildSelect and PushHistory change theirs in place. BuildSelect merely leaves out
 * TOP for an invalid row limit, so a caller that wants to reject one must ask CheckRowLimit
 * itself.
 */
#include "tables/data_page_text.h"

#include "services/qvstrings.h"

#include <algorithm>

namespace qv::datapage {

namespace {
// Reads a cell missing from a short row as empty; BuildSelect needs this because it builds the
// conditions before it pads the rows.
QString Cell(const WhereRow& row, int c) { return c < row.size() ? row.at(c) : QString(); }

// Compares the whole type text, so it must be the bare name: "varchar" matches, "varchar(50)" does
// not.
bool IsTextType(const QString& type)
{
    const QString t = type.trimmed().toUpper();
    return t == u"CHAR" || t == u"VARCHAR" || t == u"TEXT" || t == u"NCHAR" || t == u"NVARCHAR" || t == u"NTEXT";
}

bool IsUnicodeType(const QString& type)
{
    const QString t = type.trimmed().toUpper();
    return t == u"NCHAR" || t == u"NVARCHAR" || t == u"NTEXT";
}

bool IsLongText(const QString& type)
{
    const QString t = type.trimmed().toUpper();
    return t == u"TEXT" || t == u"NTEXT";
}

// Looks only at how the value begins; a value that passes is left as typed by RefillRows, which
// keeps repeated refills from quoting twice.
bool IsQuoted(const QString& value) { return value.startsWith(u'\'') || IsUnicodeLiteral(value); }

// The column of that exact name; else the first whose name differs only in letter case (a name
// kept from before a reload that renamed it so). A case-only twin beside it is another column.
const Column* FindColumn(const QList<Column>& columns, const QString& name)
{
    // The exact pass must cover the whole list before the loose one starts: with columns "id" and
    // "ID", the name "ID" finds the second, while "Id" falls to the first. The pointer returned
    // points into the caller's list.
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (const Column& c : columns)
            if (c.name.compare(name, cs) == 0)
                return &c;
    return nullptr;
}

QString TypeOf(const QList<Column>& columns, const QString& name)
{
    const Column* c = FindColumn(columns, name);
    return c ? c->type : QString();
}

} // namespace

QStringList HistoryModeItems()
{
    return {QStringLiteral("AS OF"), QStringLiteral("FROM TO"), QStringLiteral("BETWEEN AND"),
            QStringLiteral("CONTAINED IN"), QStringLiteral("ALL")};
}

Limit CheckRowLimit(const QString& text, qint64* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Limit::None;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // "100" gives Top, "-1" gives None (no limit, though value receives -1), and "0", "abc" or a
    // number too large for 64 bits gives Invalid with value untouched.
    if (!ok || v == 0)
        return Limit::Invalid;
    if (value)
        *value = v;
    return v > 0 ? Limit::Top : Limit::None;
}

// Expects a value that is not yet quoted. The N prefix is added for the Unicode types, and for
// other types as soon as one character lies above 0x7e, since a plain literal could lose such
// characters in the server's code page.
QString QuoteValue(const QString& value, const QString& type)
{
    bool ascii = true;
    for (QChar ch : value)
        if (ch.unicode() > 0x7e) {
            ascii = false;
            break;
        }
    const QString literal = QuoteLiteral(value);
    return IsUnicodeType(type) || !ascii ? u'N' + literal : literal;
}

// Makes % its own escape character, to match the ESCAPE '%' clause that BuildSelect appends. Only
// text inside quotes changes, so an N prefix is copied as is: N'5%_a' becomes N'5%%%_a'.
QString EscapeLikeLiterals(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    bool inLiteral = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        if (ch == u'\'') {
            // A doubled quote inside a literal is one quote character and stays inside.
            if (inLiteral && i + 1 < value.size() && value.at(i + 1) == u'\'') {
                out += QStringLiteral("''");
                ++i;
                continue;
            }
            inLiteral = !inLiteral;
        } else if (inLiteral && (ch == u'%' || ch == u'_' || ch == u'[')) {
            out += u'%';
        }
        out += ch;
    }
    return out;
}

// Changes rows only by padding short ones and rewriting their sort cells; the condition cells stay
// as they are.
QString BuildSelect(const SelectSpec& spec, QList<WhereRow>& rows)
{
    const bool table = spec.window == Window::Table;
    QString sql = QStringLiteral("select ");
    qint64 top = 0;
    if (CheckRowLimit(spec.rowLimit, &top) == Limit::Top)
        sql += QStringLiteral("top ") + QString::number(top) + u' ';

    QStringList list;
    for (const QString& name : spec.showFields) {
        // The casts below repeat this quoted name as alias, so the result column keeps its name.
        const QString q = QuoteForced(name);
        QString item = q;
        if (table) {
            const QString type = TypeOf(spec.columns, name).trimmed().toUpper();
            // Types the data grid cannot show are read as text.
            if (type == u"SQL_VARIANT")
                item = QStringLiteral("cast(%1 as VarChar(8000)) as %1").arg(q);
            else if (type == u"DATETIME2")
                item = QStringLiteral("cast(%1 as VarChar(30)) as %1").arg(q);
            else if (type == u"TIME")
                item = QStringLiteral("cast(%1 as VarChar(18)) as %1").arg(q);
            else if (type == u"DATETIMEOFFSET")
                item = QStringLiteral("cast(%1 as VarChar(40)) as %1").arg(q);
        }
        list << item;
    }
    sql += list.join(QStringLiteral(", "));
    sql += QStringLiteral(" from ") + QuoteForced(spec.database) + u'.' + QuoteForced(spec.schema) + u'.' + QuoteForced(spec.name);

    if (table && spec.history != History::Current) {
        sql += QStringLiteral(" FOR SYSTEM_TIME");
        const QString s = spec.start, e = spec.end;
        switch (spec.history) {
        case History::AsOf: sql += QStringLiteral(" AS OF '%1'").arg(s); break;
        case History::FromTo: sql += QStringLiteral(" FROM '%1' TO '%2'").arg(s, e); break;
        case History::BetweenAnd: sql += QStringLiteral(" BETWEEN '%1' AND '%2'").arg(s, e); break;
        case History::ContainedIn: sql += QStringLiteral(" CONTAINED IN ('%1' , '%2')").arg(s, e); break;
        case History::All: sql += QStringLiteral(" ALL"); break;
        case History::Current: break;
        }
    }

    bool where = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const WhereRow& row = rows.at(i);
        // These texts enter the SQL unchanged, so a text value must already carry its quotes here.
        const QString eq = Cell(row, wcEqual), ne = Cell(row, wcNotEqual), lower = Cell(row, wcLower),
                      upper = Cell(row, wcUpper), like = Cell(row, wcLike);
        if (eq.isEmpty() && ne.isEmpty() && lower.isEmpty() && upper.isEmpty() && like.isEmpty())
            continue;
        if (!where) {
            sql += QStringLiteral(" where ");
            where = true;
        }
        const QString c = QuoteForced(Cell(row, wcName));
        // The type is found by position, not by name, so rows must be in the order of
        // spec.columns. A row beyond the list gets an empty type and is treated as ordinary.
        const QString type = i < spec.columns.size() ? spec.columns.at(i).type : QString();
        const bool longText = table && IsLongText(type);
        const QString empty = QStringLiteral("''");
        if (!eq.isEmpty()) {
            // TEXT and NTEXT have no "=": an exact LIKE in which no character of the literals
            // acts as a wildcard.
            if (longText)
                sql += c + QStringLiteral(" like ") + EscapeLikeLiterals(eq) + QStringLiteral(" ESCAPE '%' AND ");
            else if (eq == empty && spec.incNull)
                sql += u'(' + c + QStringLiteral(" = ") + eq + QStringLiteral(" OR ") + c + QStringLiteral(" is NULL) AND ");
            else
                sql += c + QStringLiteral(" = ") + eq + QStringLiteral(" AND ");
        }
        if (!ne.isEmpty()) {
            if (longText)
                sql += c + QStringLiteral(" not like ") + EscapeLikeLiterals(ne) + QStringLiteral(" ESCAPE '%' AND ");
            else if (ne == empty && spec.incNull)
                sql += u'(' + c + QStringLiteral(" <> ") + ne + QStringLiteral(" AND ") + c +
                       QStringLiteral(" IS NOT NULL)  AND ");
            else // rows whose column is NULL differ as well
                sql += u'(' + c + QStringLiteral(" <> ") + ne + QStringLiteral(" OR ") + c + QStringLiteral(" IS NULL)  AND ");
        }
        // No ESCAPE clause here, unlike the long-text equality above: % and _ in this cell work as
        // wildcards.
        if (!like.isEmpty())
            sql += c + QStringLiteral(" like ") + like + QStringLiteral(" AND ");
        // Both bounds make one inclusive BETWEEN, and a single bound becomes >= or <=.
        if (!lower.isEmpty() && !upper.isEmpty())
            sql += c + QStringLiteral(" between ") + lower + (table ? QStringLiteral(" AND ") : QStringLiteral(" and ")) +
                   upper + QStringLiteral(" AND ");
        else if (!lower.isEmpty())
            sql += c + QStringLiteral(" >= ") + lower + QStringLiteral(" AND ");
        else if (!upper.isEmpty())
            sql += c + QStringLiteral(" <= ") + upper + QStringLiteral(" AND ");
    }
    // Every condition above must end in exactly "AND " for this cut to fit; the blank before it
    // stays.
    if (where)
        sql.chop(4); // the "AND " after the last condition

    if (!spec.freeCondition.isEmpty())
        sql += (where ? QStringLiteral(" and ") : QStringLiteral(" where ")) + spec.freeCondition;

    struct SortEntry {
        // Zero-padded to five digits so that comparing text gives numeric order up to 99999:
        // "00002" comes before "00010", where "2" would follow "10".
        QString key;
        qsizetype row;
        bool desc;
    };
    QList<SortEntry> sort;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Padding comes first because the sort cell is read and written by index below.
        WhereRow& row = rows[i];
        while (row.size() < WhereColCount)
            row << QString();
        const QString cell = row.at(wcSort).trimmed();
        if (cell.isEmpty())
            continue;
        const bool desc = cell.toLower().contains(u"desc");
        QString digits;
        for (QChar ch : cell)
            if (ch >= u'0' && ch <= u'9')
                digits += ch;
        // Cleared before the cell is judged, so text with neither a digit nor "desc", such as
        // "asc", disappears from the grid and does not sort.
        row[wcSort].clear();
        if (digits.isEmpty() && !desc)
            continue;
        bool ok = false;
        int key = digits.toInt(&ok);
        // Reached by a bare "desc", which has no digits, and by a number too large for int; key 0
        // puts the column ahead of those numbered from 1.
        if (!ok)
            key = 0;
        sort << SortEntry{QStringLiteral("%1").arg(key, 5, 10, QLatin1Char('0')), i, desc};
    }
    if (!sort.isEmpty()) {
        // Stable, so equal keys keep the grid order of their rows.
        std::stable_sort(sort.begin(), sort.end(), [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
        QStringList order;
        // Writes the ranks back without gaps: cells "10", "2 desc" and "desc" in three rows become
        // "3", "2 desc" and "1 desc". Building again from these gives the same order.
        for (qsizetype n = 0; n < sort.size(); ++n) {
            const SortEntry& e = sort.at(n);
            order << QuoteForced(rows.at(e.row).at(wcName)) + (e.desc ? QStringLiteral(" desc") : QString());
            rows[e.row][wcSort] = QString::number(n + 1) + (e.desc ? QStringLiteral(" desc") : QString());
        }
        sql += QStringLiteral(" order by ") + order.join(u',');
    }
    return sql;
}

// The result follows columns alone: a saved row that matches no column is dropped, and a new
// column starts with empty cells.
QList<WhereRow> RefillRows(const QList<WhereRow>& old, const QList<Column>& columns, bool autoQuote)
{
    QList<WhereRow> out;
    for (const Column& col : columns) {
        WhereRow row;
        row << col.name;
        // The saved row of that exact name; else one whose name differs only in letter case and
        // is no column's own (a case-only twin keeps its row).
        const auto savedRow = [&](Qt::CaseSensitivity cs) -> const WhereRow* {
            // FindColumn cannot return null here, because the names already matched loosely and
            // col is itself in columns. If it returns a column spelled exactly like the saved row,
            // that row belongs there: a saved "ID" is not given to "id" while "ID" exists, but
            // goes to "id" once "ID" is gone.
            for (const WhereRow& o : old)
                if (!o.isEmpty() && o.at(wcName).compare(col.name, cs) == 0 &&
                    (cs == Qt::CaseSensitive || FindColumn(columns, o.at(wcName))->name != o.at(wcName)))
                    return &o;
            return nullptr;
        };
        const WhereRow* saved = savedRow(Qt::CaseSensitive);
        if (!saved)
            saved = savedRow(Qt::CaseInsensitive);
        // Cells are appended after the name, so wcEqual has to be the index right after it for
        // each to land in its place.
        for (int c = wcEqual; c < WhereColCount; ++c)
            row << (saved ? Cell(*saved, c) : QString());
        if (autoQuote) {
            // Comparison values of other types, such as numbers, stay as typed.
            if (IsTextType(col.type))
                for (int c : {wcEqual, wcLower, wcUpper, wcNotEqual}) {
                    const QString v = row.at(c);
                    if (!v.isEmpty() && !IsQuoted(v))
                        row[c] = QuoteValue(v, col.type);
                }
            // Done for every column type, since a LIKE pattern is text even on a number: 40
            // becomes %40% before quoting, while 40% already has a wildcard and is only quoted.
            QString like = row.at(wcLike);
            if (!like.isEmpty() && !IsQuoted(like)) {
                if (!like.contains(u'%') && !like.contains(u'_'))
                    like = u'%' + like + u'%';
                row[wcLike] = QuoteValue(like, col.type);
            }
        }
        out << row;
    }
    return out;
}

// Kept names retain their order and their old spelling, even if the column now differs in letter
// case. Columns new to the table are not added unless nothing is left.
QStringList PruneShowFields(const QStringList& show, const QList<Column>& columns)
{
    QStringList out;
    for (const QString& name : show) {
        const bool known = std::any_of(columns.begin(), columns.end(), [&](const Column& c) {
            return c.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (known)
            out << name;
    }
    // Falls back to all columns, because an empty list would leave BuildSelect with nothing
    // between "select" and "from".
    if (out.isEmpty())
        for (const Column& c : columns)
            out << c.name;
    return out;
}

void PushHistory(QStringList& items, const QString& condition)
{
    // Removing first moves a repeated condition to the front instead of listing it twice; the
    // match is exact, including letter case and blanks.
    items.removeAll(condition);
    items.prepend(condition);
}

} // namespace qv::datapage
