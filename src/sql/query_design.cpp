#include "sql/query_design.h"

#include "services/qvstrings.h"
#include "sql/statement_meaning.h"
#include "sqltext/sql_formatter.h"
#include "sqltext/comments.h"
#include "platform/dropped_errors.h"
#include "platform/tsql_tokens.h"


#include <algorithm>
#include <cstdlib>

namespace qv {

const char* const SortAscending = "昇順";
const char* const SortDescending = "降順";

const QStringList& PickGroupTypes()
{
    static const QStringList list{QString(), "GROUP BY", "HAVING", "AVG", "COUNT", "MAX", "MEDIAN", "MIN",
                                  "STDDEV", "STDDEV_POP", "STDDEV_SAMP", "SUM", "VAR_POP", "VAR_SAMP", "VARIANCE"};
    return list;
}

const QStringList& PickSortTypes()
{
    static const QStringList list{QString(), QString::fromUtf8(SortAscending), QString::fromUtf8(SortDescending)};
    return list;
}

QString BuilderParseMessage()
{
    return QString::fromUtf8("この SQL は、SQLビルダ上に表示する事は出来ません。");
}

namespace {

bool isEmptyCell(const QString& s) { return s.trimmed().isEmpty(); }

bool isSelectLike(TqvSQLType t) { return t == sqltSelect || t == sqltCreateView; }

// Text of a join's comparison as written into SQL.
const char* operatorText(TqvSQLBuildConnectType t)
{
    switch (t) {
    case ctEQ: return " = ";
    case ctGT: return " > ";
    case ctGE: return " >= ";
    case ctLT: return " < ";
    case ctLE: return " <= ";
    case ctNE: return " != ";
    }
    return " = ";
}

bool connectTypeOf(const QString& op, TqvSQLBuildConnectType& type)
{
    static const struct { const char* text; TqvSQLBuildConnectType type; } ops[] = {
        {"=", ctEQ}, {">", ctGT}, {">=", ctGE}, {"<", ctLT}, {"<=", ctLE}, {"!=", ctNE}, {"<>", ctNE}};
    for (const auto& o : ops)
        if (op == QLatin1String(o.text)) {
            type = o.type;
            return true;
        }
    return false;
}

bool isConditionOperator(const QString& op)
{
    static const QStringList ops{"=", ">", ">=", "<", "<=", "!=", "<>", "IS", "IN", "LIKE", "BETWEEN"};
    return ops.contains(op.toUpper());
}

// The outer-join kind of each table of a statement's FROM clause, in the order the parser
// lists them: 'L' for the table after LEFT [OUTER] JOIN, 'R' after RIGHT [OUTER] JOIN, else 0.
QList<char> ansiJoinKinds(const QString& text)
{
    QList<char> kinds;
    std::vector<TsqlToken> tokens;
    TsqlTokens(text, tokens); // a text not closed: the tokens before what is open
    int depth = 0;
    bool inFrom = false;
    char pending = 0;
    for (const TsqlToken& t : tokens) {
        const QChar ch = text[t.begin];
        if (t.kind == TsqlToken::Symbol) {
            if (ch == u'(')
                ++depth;
            else if (ch == u')')
                --depth;
            else if (ch == u',' && depth == 0 && inFrom)
                kinds << 0;
            continue;
        }
        if (t.kind != TsqlToken::Word || depth != 0)
            continue;
        const QString word = text.mid(t.begin, t.end - t.begin).toUpper();
        if (word == "FROM" && !inFrom) {
            inFrom = true;
            kinds << 0;
        } else if (inFrom) {
            if (word == "LEFT")
                pending = 'L';
            else if (word == "RIGHT")
                pending = 'R';
            else if (word == "JOIN") {
                kinds << pending;
                pending = 0;
            } else if (word == "WHERE" || word == "GROUP" || word == "ORDER" || word == "HAVING")
                break;
        }
    }
    return kinds;
}

// The alias and the column of a reference "alias.column", each part read whole as the server
// reads it ("a.[x.y]", "a.[ b]", "\"a\".\" b\"" keep their dots and blanks); a bare column has no alias.
void splitReference(const QString& text, QString& alias, QString& column)
{
    const QStringList parts = TsqlNameParts(text);
    column = parts.value(parts.size() - 1);
    alias = parts.size() >= 2 ? parts.value(parts.size() - 2) : QString();
}

// Whether `token` goes on the name `text` ends with: the parser hands a double-quoted part on
// its own, so "a." and "\"x\"" are one name; any other token after a "." (the "and" after
// "between 1.") stands apart.
bool JoinsName(const QString& text, const QString& token) { return text.endsWith(u'.') && token.startsWith(u'"'); }

QString oneLine(QString s)
{
    s.replace("\r\n", " ");
    return s.trimmed();
}

// A condition whose middle word is no comparison operator is one expression: all of it goes
// to the left side.
void joinUnlessOperator(QString& left, QString& op, QString& right)
{
    if (isConditionOperator(op))
        return;
    left = left + " " + op + " " + right;
    op.clear();
    right.clear();
}

// Walks the tokens of a WHERE or HAVING clause condition by condition: `token` takes each token
// of a condition and `end` follows each condition. An AND after BETWEEN is part of its range;
// any other AND ends a condition, and so does the end of the tokens.
void forEachCondition(const QStringList& clauseTokens, const std::function<void(const QString&)>& token,
                      const std::function<void()>& end)
{
    QStringList tokens = clauseTokens;
    tokens << "AND";
    bool between = false;
    for (const QString& t : tokens) {
        if (t.compare("BETWEEN", Qt::CaseInsensitive) == 0)
            between = true;
        if (t.compare("AND", Qt::CaseInsensitive) == 0) {
            if (!between) {
                end();
                continue;
            }
            between = false;
        }
        token(t);
    }
}

// A database, schema and object name from the parts of a dotted name: "schema.name" lies in
// the default database, "database.schema.name" names all three, anything else is a bare name
// in the default database and schema. The defaults are asked for only when they are used.
struct NameParts {
    QString database, schema, object;
};
NameParts resolveNameParts(const QStringList& parts, const std::function<QString()>& defaultDatabase,
                           const std::function<QString()>& defaultSchema)
{
    NameParts n;
    if (parts.size() == 2) {
        n.database = defaultDatabase();
        n.schema = parts[0];
        n.object = parts[1];
    } else if (parts.size() == 3) {
        n.database = parts[0];
        n.schema = parts[1];
        n.object = parts[2];
    } else {
        n.database = defaultDatabase();
        n.schema = defaultSchema();
        n.object = parts.value(0);
    }
    return n;
}

// Splits "db.schema.name" into its parts, brackets and double quotes allowed around each part
// (a quoted part keeps its blanks and dots; a doubled closing mark stands for one); blanks
// outside quotes do not count.
QStringList splitTableName(const QString& name)
{
    return TsqlNameParts(name);
}

// The parser's tokens of each condition, joined by "AND" tokens. A condition with an OR outside
// parentheses stays one token: split at its own ANDs it would lose its grouping.
QStringList conditionTokens(const QStringList& conditions)
{
    QStringList tokens;
    for (const QString& condition : conditions) {
        if (!tokens.isEmpty())
            tokens << "AND";
        QStringList parsed;
        bool split = !HasTopLevelOr(condition);
        if (split) {
            TqvParseList c, t, o;
            QStringList g, h;
            QString view;
            try {
                ParseSQLStatement("SELECT * FROM t WHERE " + condition, c, t, o, parsed, g, h, BuilderParseMessage(), view);
            } catch (const ESQLParseError&) {
                split = false; // the condition is kept whole as one token
            }
        }
        if (split)
            tokens << parsed;
        else
            tokens << condition;
    }
    return tokens;
}

} // namespace

// ---------------------------------------------------------------------------------------------
QString TqvSQLBuildTable::HeaderText() const
{
    if (!TableDatabase.isEmpty() && !TableSchema.isEmpty())
        return TableDatabase + "." + TableSchema + "." + TableName;
    if (!TableSchema.isEmpty())
        return TableSchema + "." + TableName;
    return TableName;
}

int TqvSQLBuildTable::IndexOfColumn(const QString& name) const
{
    // The column of that exact name; a name written in another letter case (a text typed for a
    // database that ignores case) finds the first that matches it so.
    for (int i = 0; i < Items.size(); ++i)
        if (Items[i].Name == name)
            return i;
    for (int i = 0; i < Items.size(); ++i)
        if (Items[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
TqvSQLDesign::TqvSQLDesign() { ClearGrid(); }

TqvSQLDesign::~TqvSQLDesign() { Clear(); }

TqvSQLDesign::Row TqvSQLDesign::EmptyRow()
{
    Row r;
    for (int i = 0; i < gcCount; ++i)
        r << QString();
    return r;
}

void TqvSQLDesign::ClearGrid()
{
    m_rows.clear();
    m_rows << EmptyRow();
}

void TqvSQLDesign::AppendRow(const Row& cells)
{
    Row r = cells;
    while (r.size() < gcCount)
        r << QString();
    m_rows.last() = r;
    m_rows << EmptyRow();
}

void TqvSQLDesign::SetSQLType(TqvSQLType type)
{
    if (type == m_type)
        return;
    m_type = type;
    if (!m_sync) {
        Clear();
        ClearGrid();
    }
}

void TqvSQLDesign::Clear()
{
    m_selected = nullptr;
    m_connects.clear();
    m_tables.clear();
}

QString TqvSQLDesign::NewAlias() const
{
    QString alias = "a";
    // A table is known in the statement by its alias, else by the last part of its name. The
    // server compares such names by the database's collation, letter case alike by default, and
    // the brackets or quotes around a name are not part of it: "A", "[A]" and "[a]" all take "a".
    auto used = [this](const QString& a) {
        for (const auto& t : m_tables) {
            const QStringList parts = splitTableName(t->Alias());
            if (!parts.isEmpty() && parts.last().compare(a, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    while (used(alias)) {
        if (alias.back() == QLatin1Char('z')) {
            alias.back() = QLatin1Char('a');
            alias += QLatin1Char('a');
        } else {
            alias.back() = QChar(alias.back().unicode() + 1);
        }
    }
    return alias;
}

int TqvSQLDesign::InsertGridRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return -1;
    m_rows.insert(row, EmptyRow());
    return row;
}

int TqvSQLDesign::DeleteGridRow(int row)
{
    if (row < 0 || row >= m_rows.size() - 1)
        return -1;
    m_rows.removeAt(row);
    if (row == m_rows.size() - 1)
        m_rows[row] = EmptyRow();
    return row;
}

int TqvSQLDesign::MoveGridRow(int row, int delta)
{
    const int to = row + delta;
    if (row < 0 || to < 0 || row >= m_rows.size() - 1 || to >= m_rows.size() - 1)
        return -1;
    m_rows.swapItemsAt(row, to);
    return to;
}

TqvSQLBuildTable* TqvSQLDesign::AddTable(const QString& tableName)
{
    TqvSQLBuildTable* t = AddTable(tableName, isSelectLike(m_type) ? NewAlias() : QString());
    // A table chosen by its qualified name is written with its schema (and with its database
    // when that is not the connection's).
    const QString trimmed = TrimWhiteSpace(tableName);
    if (!(trimmed.startsWith('(') && trimmed.endsWith(')')) && splitTableName(trimmed).size() > 1)
        t->WrittenParts = 2;
    return t;
}

void TqvSQLDesign::place(TqvSQLBuildTable* t)
{
    bool moved = true;
    while (moved) {
        moved = false;
        for (const auto& other : m_tables) {
            if (other.get() == t || !other->Bounds.intersects(t->Bounds))
                continue;
            t->Bounds.translate(150, 0);
            if (t->Bounds.left() > Metrics.SurfaceWidth)
                t->Bounds.moveTo(16, t->Bounds.top() + 176);
            moved = true;
            break;
        }
    }
}

TqvSQLBuildTable* TqvSQLDesign::AddTable(const QString& tableName, const QString& alias)
{
    auto box = std::make_unique<TqvSQLBuildTable>();
    auto* t = box.get();
    t->AliasText = alias;
    t->Bounds = QRect(16, 16, 120,
                      5 * Metrics.ItemHeight + Metrics.HeaderHeight + Metrics.AliasHeight + 8);
    m_tables.push_back(std::move(box));
    place(t);
    if (Catalog)
        fillTable(t, tableName);
    return t;
}

void TqvSQLDesign::fillTable(TqvSQLBuildTable* t, const QString& tableName)
{
    const QString name = TrimWhiteSpace(tableName);
    if (name.startsWith('(') && name.endsWith(')')) {
        t->TableName = name;
        if (isSelectLike(m_type))
            t->Items << TqvBuildColumn{"*", false};
        try {
            for (const auto& c : Catalog->QueryColumns(name.mid(1, name.size() - 2)))
                t->Items << TqvBuildColumn{c, false};
        } catch (const std::exception& e) {
            // A sub-query the server cannot describe stays in the design with "*" as its only column.
            DropError("builder sub-query columns", e);
        }
        return;
    }
    const QStringList parts = splitTableName(name);
    auto [database, schema, object] = resolveNameParts(
        parts, [this] { return Catalog->Database(); }, [this] { return Catalog->DefSchema(); });
    if (database.isEmpty())
        database = Catalog->Database();
    if (schema.isEmpty())
        schema = Catalog->DefSchema();
    t->TableName = object;
    t->TableSchema = schema;
    t->TableDatabase = database;
    if (isSelectLike(m_type))
        t->Items << TqvBuildColumn{"*", false};

    TqvTableCatalog info = Catalog->TableCatalog(database, schema, object, Catalog->DBVer() > 8);
    if (!info.SynonymBase.isEmpty()) {
        // The box keeps the synonym's names; keys and columns are the base object's.
        const QString& base = info.SynonymBase;
        QStringList bp;
        qsizetype pos = 0;
        while ((pos = base.indexOf('[', pos)) >= 0) {
            const auto end = base.indexOf(']', pos + 1);
            if (end < 0)
                break;
            bp << base.mid(pos + 1, end - pos - 1);
            pos = end + 1;
        }
        const NameParts b = resolveNameParts(
            bp, [this] { return Catalog->CurrentDatabase(); }, [this] { return Catalog->CurrentSchema(); });
        info = Catalog->TableCatalog(b.database, b.schema, b.object, false);
    }
    for (const auto& c : info.Columns)
        t->Items << TqvBuildColumn{c, info.Keys.contains(c)};
}

void TqvSQLDesign::RemoveTable(TqvSQLBuildTable* table)
{
    if (m_selected == table)
        m_selected = nullptr;
    std::erase_if(m_connects, [table](const auto& c) { return c->FromTable == table || c->ToTable == table; });
    const QString prefix = table->Alias() + ".";
    for (int i = m_rows.size() - 2; i >= 0; --i)
        if (TrimWhiteSpace(m_rows[i][gcItem]).startsWith(prefix))
            m_rows.removeAt(i);
    std::erase_if(m_tables, [table](const auto& t) { return t.get() == table; });
}

TqvSQLBuildConnect* TqvSQLDesign::AddConnect(TqvSQLBuildTable* from, TqvSQLBuildTable* to,
                                             const QString& fromColumn, const QString& toColumn)
{
    auto c = std::make_unique<TqvSQLBuildConnect>();
    c->FromTable = from;
    c->ToTable = to;
    c->FromColumn = fromColumn;
    c->ToColumn = toColumn;
    m_connects.push_back(std::move(c));
    return m_connects.back().get();
}

void TqvSQLDesign::RemoveConnect(TqvSQLBuildConnect* connect)
{
    std::erase_if(m_connects, [connect](const auto& c) { return c.get() == connect; });
}

TqvSQLBuildTable* TqvSQLDesign::FindTableByColumn(const QString& alias, const QString& column) const
{
    // The table of the alias as written, else of the alias in another letter case.
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        TqvSQLBuildTable* found = nullptr;
        for (const auto& t : m_tables)
            if ((alias.isEmpty() || t->Alias().compare(alias, cs) == 0) && t->IndexOfColumn(column) >= 0)
                found = t.get();
        if (found)
            return found;
    }
    return nullptr;
}

void TqvSQLDesign::RenameAlias(const QString& oldAlias, const QString& newAlias)
{
    if (oldAlias.isEmpty() || oldAlias == newAlias)
        return;
    for (int i = 0; i + 1 < m_rows.size(); ++i)
        for (int col : {int(gcItem), int(gcCondition)})
            m_rows[i][col].replace(oldAlias + ".", newAlias + ".", Qt::CaseInsensitive);
}

QStringList TqvSQLDesign::ColumnReferences(const TqvSQLBuildTable* table, const QList<int>& indexes) const
{
    QStringList out;
    for (int i : indexes) {
        const QString& c = table->Items[i].Name;
        out << GetRefName(table) + (c == "*" ? c : QuoteIdentifier(c));
    }
    return out;
}

void TqvSQLDesign::AddColumnRows(const TqvSQLBuildTable* table, const QList<int>& indexes)
{
    for (const auto& item : ColumnReferences(table, indexes)) {
        Row r = EmptyRow();
        r[gcItem] = item;
        r[gcShow] = isSelectLike(m_type) ? "1" : QString();
        AppendRow(r);
    }
}

QStringList TqvSQLDesign::PickColumns() const
{
    QStringList out;
    for (const auto& t : m_tables) {
        QList<int> all;
        for (int i = 0; i < t->Items.size(); ++i)
            all << i;
        out << ColumnReferences(t.get(), all);
    }
    return out;
}

bool TqvSQLDesign::CellApplies(int column) const
{
    switch (column) {
    case gcItem: return true;
    case gcAlias: return isSelectLike(m_type) || m_type == sqltInsert || m_type == sqltUpdate;
    case gcShow:
    case gcSort:
    case gcSortOrder:
    case gcGroup: return isSelectLike(m_type);
    case gcCondition: return isSelectLike(m_type) || m_type == sqltUpdate || m_type == sqltDelete;
    }
    return false;
}

QString TqvSQLDesign::GetDatabase(const TqvSQLBuildTable* t) const
{
    const QString db = TrimWhiteSpace(t->TableDatabase);
    if (db.isEmpty() || (t->WrittenParts < 3 && Catalog && db == Catalog->Database()))
        return {};
    return QuoteIdentifier(t->TableDatabase) + ".";
}

QString TqvSQLDesign::GetSchema(const TqvSQLBuildTable* t) const
{
    if (!GetDatabase(t).isEmpty())
        return QuoteIdentifier(t->TableSchema) + ".";
    const QString s = TrimWhiteSpace(t->TableSchema);
    // Left out only for the default schema as the server names it: a case-only twin is another schema.
    if (!s.isEmpty() && (t->WrittenParts >= 2 || !Catalog || s != Catalog->DefSchema()))
        return QuoteIdentifier(t->TableSchema) + ".";
    return {};
}

QString TqvSQLDesign::GetRefName(const TqvSQLBuildTable* t) const
{
    if (!isSelectLike(m_type) && t->AliasText.isEmpty())
        return {};
    return t->Alias() + ".";
}

QString TqvSQLDesign::TableReference(const TqvSQLBuildTable* t) const
{
    QString ref = GetDatabase(t) + GetSchema(t) + QuoteIdentifier(t->TableName);
    if (!t->AliasText.isEmpty() && t->AliasText != t->TableName)
        ref += " " + t->AliasText;
    return ref;
}

// ---------------------------------------------------------------------------------------------
QStringList TqvSQLDesign::DesignToSQLLines()
{
    QStringList lines;
    auto chopLast = [&lines](int n) {
        if (!lines.isEmpty())
            lines.last().chop(n);
    };
    const int dataRows = m_rows.size(); // the empty last row never writes anything
    auto cell = [this](int r, int c) -> const QString& { return m_rows[r][c]; };

    if (m_type == sqltCreateView)
        lines << "CREATE VIEW " + ViewName + " AS ";
    if (isSelectLike(m_type)) {
        const bool hasTable = !m_tables.empty();
        if (hasTable)
            lines << "SELECT";
        bool wrote = false;
        for (int r = 0; r < dataRows; ++r) {
            if ((isEmptyCell(cell(r, gcAlias)) && isEmptyCell(cell(r, gcItem))) || cell(r, gcShow) != "1")
                continue;
            if (lines.isEmpty())
                lines << "SELECT";
            QString expr = cell(r, gcItem);
            const QString g = cell(r, gcGroup);
            if (!isEmptyCell(g) && g != "GROUP BY" && g != "HAVING")
                expr = g + "(" + expr + ")";
            if (!isEmptyCell(cell(r, gcAlias)))
                expr += " " + cell(r, gcAlias);
            lines << "  " + expr + ",";
            wrote = true;
        }
        if (wrote)
            chopLast(1);
        if (hasTable) {
            lines << "FROM";
            for (const auto& t : m_tables)
                lines << "  " + TableReference(t.get()) + ",";
            chopLast(1);
        }
    } else if (m_type == sqltInsert) {
        if (m_tables.empty()) {
            lines << "INSERT INTO ";
        } else {
            lines << "INSERT INTO " + TableReference(m_tables.front().get());
            QStringList items, values;
            for (int r = 0; r < dataRows; ++r)
                if (!isEmptyCell(cell(r, gcAlias))) {
                    items << cell(r, gcItem);
                    values << cell(r, gcAlias);
                }
            lines << "  (" + items.join(", ") + ")";
            lines << "  VALUES(" + values.join(", ") + ")";
        }
    } else if (m_type == sqltUpdate) {
        if (!m_tables.empty()) {
            lines << "UPDATE " + TableReference(m_tables.front().get()) + " SET";
            bool wrote = false;
            for (int r = 0; r < dataRows; ++r)
                if (!isEmptyCell(cell(r, gcItem)) && !isEmptyCell(cell(r, gcAlias))) {
                    lines << "  " + cell(r, gcItem) + " = " + cell(r, gcAlias) + ",";
                    wrote = true;
                }
            if (wrote)
                chopLast(1);
        }
    } else if (m_type == sqltDelete) {
        if (!m_tables.empty())
            lines << "DELETE FROM " + TableReference(m_tables.front().get());
    }

    // The conditions of a clause joined by AND; a condition with an OR of its own is put in
    // parentheses when it has company, so that AND does not bind part of it.
    const auto writeConditions = [&lines](const char* clause, const QStringList& conditions) {
        if (conditions.isEmpty())
            return;
        lines << QString::fromLatin1(clause);
        for (const QString& c : conditions)
            lines << "  " + (conditions.size() > 1 && HasTopLevelOr(c) ? "(" + c.trimmed() + ")" : c) + " AND ";
        lines.last().chop(5);
    };
    if (m_type != sqltInsert && m_type != sqltNone) {
        QStringList conditions;
        for (const auto& c : m_connects)
            conditions << GetRefName(c->FromTable) + QuoteIdentifier(c->FromColumn) + operatorText(c->ConnectType) +
                              GetRefName(c->ToTable) + QuoteIdentifier(c->ToColumn);
        for (int r = 0; r < dataRows; ++r) {
            const QString g = cell(r, gcGroup);
            if (isEmptyCell(cell(r, gcCondition)) || g == "GROUP BY" || g == "HAVING")
                continue;
            conditions << cell(r, gcItem) + " " + cell(r, gcCondition);
        }
        writeConditions("WHERE", conditions);
    }
    if (isSelectLike(m_type)) {
        QStringList groups;
        for (int r = 0; r < dataRows; ++r)
            if (!isEmptyCell(cell(r, gcItem)) && cell(r, gcGroup) == "GROUP BY")
                groups << cell(r, gcItem);
        if (!groups.isEmpty())
            lines << "GROUP BY " + groups.join(",");
    }
    if (m_type != sqltInsert && m_type != sqltNone) {
        QStringList conditions;
        for (int r = 0; r < dataRows; ++r) {
            const QString g = cell(r, gcGroup);
            if (isEmptyCell(cell(r, gcCondition)) || (g != "GROUP BY" && g != "HAVING"))
                continue;
            conditions << cell(r, gcItem) + " " + cell(r, gcCondition);
        }
        writeConditions("HAVING", conditions);
    }
    if (isSelectLike(m_type)) {
        const QStringList order = orderByItems(dataRows);
        if (!order.isEmpty())
            lines << "ORDER BY " + order.join(",");
    }
    return lines;
}

// The ORDER BY items of the rows that have a sort or a sort order, in that order (rows without
// a number last, in grid order); the sort order column is numbered again 1, 2, … and an empty
// sort becomes ascending.
QStringList TqvSQLDesign::orderByItems(int dataRows)
{
    auto cell = [this](int r, int c) -> const QString& { return m_rows[r][c]; };
    struct Entry {
        QString key;
        int row;
    };
    std::vector<Entry> entries;
    for (int r = 0; r < dataRows; ++r) {
        if (isEmptyCell(cell(r, gcAlias)) && isEmptyCell(cell(r, gcItem)))
            continue;
        if (isEmptyCell(cell(r, gcSort)) && isEmptyCell(cell(r, gcSortOrder)))
            continue;
        QString digits;
        for (QChar ch : cell(r, gcSortOrder).trimmed())
            if (ch >= '0' && ch <= '9')
                digits += ch;
        if (!digits.isEmpty() || !isEmptyCell(cell(r, gcSort))) {
            // "%.5d": at least five digits; longer numbers keep all of theirs.
            const QString key = digits.isEmpty() ? QString("99999") : digits.rightJustified(5, QChar('0'));
            entries.push_back({key, r});
        }
        m_rows[r][gcSortOrder].clear();
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    QStringList order;
    int i = 0;
    for (const auto& e : entries) {
        ++i;
        Row& row = m_rows[e.row];
        QString text = !isEmptyCell(row[gcAlias]) ? row[gcAlias] : row[gcItem];
        if (row[gcSort] == QString::fromUtf8(SortDescending))
            text += " DESC";
        if (isEmptyCell(row[gcSort]))
            row[gcSort] = QString::fromUtf8(SortAscending);
        row[gcSortOrder] = QString::number(i);
        order << text;
    }
    return order;
}

QString TqvSQLDesign::DesignToSQL()
{
    const QStringList lines = DesignToSQLLines();
    QString text = lines.join("\r\n");
    QString out;
    FormatSQLText(text, out);
    return out;
}

// ---------------------------------------------------------------------------------------------
int TqvSQLDesign::tableIndex(const TqvSQLBuildTable* t) const
{
    for (size_t i = 0; i < m_tables.size(); ++i)
        if (m_tables[i].get() == t)
            return int(i);
    return -1;
}

int TqvSQLDesign::findRowByAliasOrItem(const QString& text) const
{
    for (int r = 0; r + 1 < m_rows.size(); ++r)
        if (!m_rows[r][gcAlias].isEmpty() && m_rows[r][gcAlias].compare(text, Qt::CaseInsensitive) == 0)
            return r;
    for (int r = 0; r + 1 < m_rows.size(); ++r)
        if (m_rows[r][gcItem].compare(text, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

TqvSQLDesign::Row& TqvSQLDesign::newRow()
{
    m_rows << EmptyRow();
    return m_rows[m_rows.size() - 2];
}

TqvSQLDesign::Row& TqvSQLDesign::newConditionRow(const QString& left, const QString& op, const QString& right)
{
    Row& row = newRow();
    if (!left.isEmpty() && !op.isEmpty() && !right.isEmpty()) {
        row[gcItem] = oneLine(left);
        row[gcCondition] = oneLine(op + " " + right);
    } else {
        row[gcCondition] = oneLine(left + " " + op + " " + right);
    }
    return row;
}

void TqvSQLDesign::whereConditions(const QStringList& whereTokens)
{
    QString left, op, right;
    bool leftOuter = false, rightOuter = false;
    auto finish = [&]() {
        if (left.isEmpty() && op.isEmpty() && right.isEmpty())
            return;
        QString la, lc, ra, rc;
        splitReference(left, la, lc);
        splitReference(right, ra, rc);
        TqvSQLBuildTable* lt = FindTableByColumn(la, lc);
        TqvSQLBuildTable* rt = FindTableByColumn(ra, rc);
        TqvSQLBuildConnectType type;
        if (lt && rt && connectTypeOf(op, type)) {
            // An ANSI outer join marks the optional side like "(+)" does.
            const char lk = m_joinKinds.value(tableIndex(lt)), rk = m_joinKinds.value(tableIndex(rt));
            if (!leftOuter && !rightOuter) {
                if (rk == 'L' || lk == 'R')
                    leftOuter = true;
                else if (lk == 'L' || rk == 'R')
                    rightOuter = true;
            }
            auto* c = AddConnect(lt, rt, lc, rc);
            c->FromColumn = lt->Items[lt->IndexOfColumn(lc)].Name;
            c->ToColumn = rt->Items[rt->IndexOfColumn(rc)].Name;
            c->ConnectType = type;
            c->JoinType = rightOuter ? jtRightOuter : leftOuter ? jtLeftOuter : jtInner;
            return;
        }
        joinUnlessOperator(left, op, right);
        const int r = findRowByAliasOrItem(oneLine(left));
        if (r >= 0 && isEmptyCell(m_rows[r][gcCondition])) {
            m_rows[r][gcCondition] = oneLine(op + " " + right);
            return;
        }
        newConditionRow(left, op, right);
    };
    const auto take = [&](const QString& token) {
        if (left.isEmpty() || left.endsWith('.')) {
            left += token;
        } else if (op.isEmpty()) {
            if (token == "(+)")
                rightOuter = true;
            else
                op = token;
        } else if (!right.isEmpty()) {
            if (token == "(+)")
                leftOuter = true;
            else
                right += (JoinsName(right, token) ? QString() : QStringLiteral(" ")) + token;
        } else {
            right = token;
        }
    };
    forEachCondition(whereTokens, take, [&] {
        finish();
        left.clear();
        op.clear();
        right.clear();
        leftOuter = rightOuter = false;
    });
}

void TqvSQLDesign::havingConditions(const QStringList& havingTokens)
{
    QString left, op, right;
    auto finish = [&]() {
        if (left.isEmpty() && op.isEmpty() && right.isEmpty())
            return;
        joinUnlessOperator(left, op, right);
        const int r = findRowByAliasOrItem(oneLine(left));
        if (r >= 0 && isEmptyCell(m_rows[r][gcCondition]) &&
            (isEmptyCell(m_rows[r][gcGroup]) || m_rows[r][gcGroup] == "GROUP BY")) {
            if (isEmptyCell(m_rows[r][gcGroup]))
                m_rows[r][gcGroup] = "HAVING";
            m_rows[r][gcCondition] = oneLine(op + " " + right);
            return;
        }
        newConditionRow(left, op, right)[gcGroup] = "HAVING";
    };
    const auto take = [&](const QString& token) {
        if (left.isEmpty() || (op.isEmpty() && JoinsName(left, token)))
            left += token;
        else if (op.isEmpty())
            op = token;
        else
            right += (right.isEmpty() || JoinsName(right, token) ? QString() : QString(" ")) + token;
    };
    forEachCondition(havingTokens, take, [&] {
        finish();
        left.clear();
        op.clear();
        right.clear();
    });
}

void TqvSQLDesign::SQLToDesign(const QString& text, const std::function<void(const QString&)>& warn)
{
    m_joinKinds.clear();
    Clear();
    ClearGrid();
    // A design left half built by a failure (a catalog error while a box is filled) holds less
    // than the text: it is whole only once it is built and checked.
    struct Built {
        bool& whole;
        bool done = false;
        ~Built()
        {
            if (!done)
                whole = false;
        }
    } built{m_whole};
    m_whole = true;
    QStringList allLines = text.split('\n');
    for (auto& l : allLines)
        if (l.endsWith('\r'))
            l.chop(1);
    TqvParseList columns, tables, orderBy;
    QStringList where, groupBy, having;
    bool parsed = false;
    int statements = 0;
    QString lastStatement;
    QStringList group;
    auto parseGroup = [&]() -> bool {
        QStringList lines = group;
        group.clear();
        QStringList uncut = lines;
        StripSQLComments(lines, true);
        StripSQLComments(uncut, false);
        QString stmt = lines.join("\r\n");
        QString whole = uncut.join("\r\n").trimmed();
        while (whole.endsWith(';'))
            whole = whole.chopped(1).trimmed();
        // The design shows one statement: text after its ";" is not in it.
        if (whole != stmt.trimmed())
            m_whole = false;
        if (stmt.trimmed().isEmpty())
            return true;
        if (++statements > 1)
            m_whole = false;
        // Two statements without a ";" or "go" between them: the design shows the first.
        if (const qsizetype second = SecondStatementStart(stmt); second > 0) {
            stmt = stmt.left(second);
            m_whole = false;
        }
        lastStatement = stmt;
        TqvParseList c, t, o;
        QStringList w, g, h;
        ViewName.clear();
        try {
            const TqvSQLType type = ParseSQLStatement(stmt, c, t, o, w, g, h, BuilderParseMessage(), ViewName);
            const bool was = m_sync;
            m_sync = true;
            SetSQLType(type);
            m_sync = was;
        } catch (const ESQLParseError& e) {
            if (warn)
                warn(QString::fromUtf8(e.what()));
            parsed = false;
            m_whole = false;
            return false;
        }
        m_joinKinds = ansiJoinKinds(stmt);
        columns = c;
        tables = t;
        orderBy = o;
        where = w;
        groupBy = g;
        having = h;
        parsed = true;
        return true;
    };
    for (int i = 0; i < allLines.size(); ++i) {
        if (allLines[i].toLower() == "go") {
            if (!parseGroup())
                return;
            continue;
        }
        group << allLines[i];
    }
    if (!group.isEmpty() && !parseGroup())
        return;
    if (!parsed) {
        built.done = true; // no statement: the empty design is the whole text
        return;
    }

    // The statement read by its grammar: an inner join's tables and ON conditions come from it (the
    // keyword parser's condition tokens run ON and WHERE together), and it is what the design's
    // own text must mean.
    const StatementMeaning typed = ReadStatementMeaning(lastStatement);
    if (typed.understood && !typed.outerJoin) {
        if (isSelectLike(m_type)) {
            tables.Clear();
            for (const auto& t : typed.tables)
                tables.Add(t.name, t.alias);
        }
        where = conditionTokens(typed.whereConditions);
        having = conditionTokens(typed.havingConditions);
    }
    addParsedTables(tables);
    addColumnRows(columns);
    addGroupBy(groupBy);
    whereConditions(where);
    havingConditions(having);
    addOrderBy(orderBy);
    m_rows.last() = EmptyRow();
    // Whatever of the statement the design does not hold, or holds in a way its text would write
    // with another meaning (a lost connective, a moved parenthesis, an outer join written as an
    // inner one), makes the design's text mean something else: such a design must not replace
    // the text.
    if (m_whole)
        m_whole = typed.understood && ReadStatementMeaning(DesignToSQL()).text == typed.text;
    built.done = true;
}

// The statement's tables as boxes, each keeping the qualifiers the statement wrote.
void TqvSQLDesign::addParsedTables(const TqvParseList& tables)
{
    for (int i = 0; i < tables.Count(); ++i) {
        // As written: the name's split reads double quotes as brackets, every character inside kept.
        const QString name = tables.ObjectName(i);
        TqvSQLBuildTable* t = AddTable(name, tables.Alias(i));
        // The qualifiers the statement wrote are written back.
        const QString trimmed = TrimWhiteSpace(name);
        if (!(trimmed.startsWith('(') && trimmed.endsWith(')')))
            t->WrittenParts = int(splitTableName(trimmed).size());
    }
}

// The select list as grid rows, an aggregate's function moved to the group column.
void TqvSQLDesign::addColumnRows(const TqvParseList& columns)
{
    const QString show = isSelectLike(m_type) ? "1" : QString();
    const QStringList& groups = PickGroupTypes();
    for (int i = 0; i < columns.Count(); ++i) {
        Row r = EmptyRow();
        r[gcItem] = columns.ObjectName(i);
        r[gcAlias] = columns.Alias(i);
        r[gcShow] = show;
        const QString upper = r[gcItem].toUpper();
        for (int g = 1; g < groups.size(); ++g) {
            const QString head = groups[g] + "(";
            if (upper.startsWith(head) && upper.endsWith(')')) {
                r[gcItem] = r[gcItem].mid(head.size(), r[gcItem].size() - head.size() - 1).trimmed();
                r[gcGroup] = groups[g];
                break;
            }
        }
        AppendRow(r);
    }
}

// The GROUP BY items: marked on their row, or added as a row of their own.
void TqvSQLDesign::addGroupBy(const QStringList& groupBy)
{
    for (const QString& item : groupBy) {
        int found = -1;
        for (int r = 0; r + 1 < m_rows.size() && found < 0; ++r)
            if (m_rows[r][gcItem].compare(item, Qt::CaseInsensitive) == 0)
                found = r;
        if (found >= 0) {
            m_rows[found][gcGroup] = "GROUP BY";
        } else {
            Row& row = newRow();
            row[gcItem] = item;
            row[gcGroup] = "GROUP BY";
        }
    }
}

// The ORDER BY items: the sort and its position on their row (by alias or item), or on a new row.
void TqvSQLDesign::addOrderBy(const TqvParseList& orderBy)
{
    for (int k = 0; k < orderBy.Count(); ++k) {
        const QString expr = orderBy.ObjectName(k);
        const QString sort = orderBy.Alias(k).compare("DESC", Qt::CaseInsensitive) == 0
                                 ? QString::fromUtf8(SortDescending)
                                 : QString::fromUtf8(SortAscending);
        const int r = findRowByAliasOrItem(expr);
        Row& row = r >= 0 ? m_rows[r] : newRow();
        if (r < 0)
            row[gcItem] = expr;
        row[gcSort] = sort;
        row[gcSortOrder] = QString::number(k + 1);
    }
}

// ---------------------------------------------------------------------------------------------
QString TqvSQLDesign::ConnectLabel(const TqvSQLBuildConnect& c)
{
    const bool toLeft = c.ToTable && c.FromTable && c.ToTable->Bounds.left() < c.FromTable->Bounds.left();
    static const char* right[] = {"=", ">", ">=", "<", "<=", "!="};
    static const char* left[] = {"=", "<", "<=", ">", ">=", "!="};
    const QString op = QString::fromLatin1(toLeft ? left[c.ConnectType] : right[c.ConnectType]);
    switch (c.JoinType) {
    case jtInner: return " " + op + " ";
    case jtLeftOuter: return toLeft ? "(+)" + op + " " : " " + op + "(+)";
    case jtRightOuter: return toLeft ? " " + op + "(+)" : "(+)" + op + " ";
    }
    return op;
}

int TqvSQLDesign::ApproxLength(int dx, int dy)
{
    dx = std::abs(dx);
    dy = std::abs(dy);
    return std::max(dx, dy) + std::min(dx, dy) / 2;
}

bool TqvSQLDesign::HitTest(const TqvSQLBuildConnect& c, QPoint p)
{
    for (int i = 0; i < 3; ++i) {
        const int dx = c.Lines[i + 1].x() - c.Lines[i].x();
        const int dy = c.Lines[i + 1].y() - c.Lines[i].y();
        const long long cross = (long long)dy * (c.Lines[i].x() - p.x()) - (long long)(c.Lines[i].y() - p.y()) * dx;
        if ((dx != 0 || dy != 0) && std::llabs(cross) < ApproxLength(dx, dy))
            return true;
    }
    return false;
}

} // namespace qv
