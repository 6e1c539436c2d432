/*
 * Turns a statement's tables, its condition tokens and its plan rows into two trees, existing
 * indexes and proposed ones, and builds the T-SQL and message texts that go with them. Names are
 * cut by the SQL tokens, resolved to database, schema and table, and then checked through the
 * Catalog hooks, so no connection is touched here. ListCurrentIndexes runs before ProposeIndexes,
 * because the proposals search its tree for taken names and for an index with the same column
 * text. Both quote and join key columns in the same way, which is what lets a plain string
 * comparison match them.
 */
#include "tools/adviser/adviser_text.h"

#include "services/qvstrings.h"
#include "platform/tsql_tokens.h"
#include "connection/catalog_queries.h"
#include "sql/explan_text.h"

#include <QRegularExpression>

#include <cmath>

namespace qv::adviser {

namespace {
const QString AdviserCrLf = QStringLiteral("\r\n");

// The parts of a name cut at its dots by the tokens (a "." inside a quoted part stays in it),
// without their quotes.
QStringList Parts(const QString& name)
{
    // The ";" is dropped before the cut, so "dbo.Orders;" gives dbo and Orders and not a last part
    // that carries the terminator.
    return TsqlNameParts(name.endsWith(QLatin1Char(';')) ? QStringView(name).chopped(1) : QStringView(name));
}

// A catalog name "schema.table" as the server quotes it, from the two parameters.
const QString ObjectIdOfParams = QStringLiteral("object_id(quotename(:OWNER) + '.' + quotename(:TABLENAME))");
} // namespace

// One less than the number of parts, so a dot inside a quoted part does not count: [a.b].c gives
// 1.
int CountDots(const QString& name)
{
    return int(Parts(name).size()) - 1;
}

QString EraseStr(const QString& s)
{
    QString t = s;
    if (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    // Only a name that opens with a double quote is unquoted here; whatever follows its closing
    // quote is dropped.
    if (t.startsWith(QLatin1Char('"'))) {
        // The quoted part, doubled quotes inside made single.
        QString out;
        for (qsizetype i = 1; i < t.size(); ++i) {
            if (t.at(i) == QLatin1Char('"')) {
                // Two quotes in a row stand for one, and the extra step keeps the second from
                // being taken for the closing quote. From "a""b" the loop collects a, one quote
                // and b, then stops at the last quote.
                if (i + 1 < t.size() && t.at(i + 1) == QLatin1Char('"')) {
                    out += QLatin1Char('"');
                    ++i;
                    continue;
                }
                break;
            }
            out += t.at(i);
        }
        t = out;
    }
    // Runs on the unquoted text as well, so brackets inside a double-quoted name go too: "a[1]"
    // gives a1.
    t.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return t;
}

// Repeats only the parts the statement wrote, although all three fields are filled. ProposeIndexes
// uses this text as the key that finds a table's node in either tree.
QString TableName::NodeText() const
{
    if (dots >= 2)
        return database + QLatin1Char('.') + schema + QLatin1Char('.') + name;
    if (dots == 1)
        return schema + QLatin1Char('.') + name;
    return name;
}

// CountDots counts the same parts that p holds, so each branch reads only entries that exist. With
// Sales as the chosen database, "dbo.Orders" becomes Sales, dbo, Orders, while "Hr.dbo.Staff"
// takes Hr in its place.
TableName ResolveTableName(const QString& objectName, const QString& chosenDatabase,
                           const std::function<QString()>& defaultSchema)
{
    TableName t;
    t.dots = CountDots(objectName);
    const QStringList p = Parts(objectName);
    t.database = chosenDatabase;
    if (t.dots >= 2) {
        t.database = p.at(0);
        t.schema = p.at(1);
        t.name = p.at(2);
    } else if (t.dots == 1) {
        t.schema = p.at(0);
        t.name = p.at(1);
    } else {
        // The hook may cost a query, which names that bring their own schema are spared. A hook
        // that is not set leaves the schema empty.
        t.schema = defaultSchema ? defaultSchema() : QString();
        t.name = p.at(0);
    }
    return t;
}

// Follows a chain of bracketed parts, one quoted token at a time. "OBJECT:([Db].[dbo].[T].[IX])"
// gives Db, dbo, T and IX and ends at the ")"; a text without "[" gives an empty list.
QStringList PlanArgumentNames(const QString& argument)
{
    QStringList names;
    // The bracketed parts read by the tokens, so a "]]", "." or ")" inside a part stays in it.
    qsizetype i = argument.indexOf(QLatin1Char('['));
    while (i >= 0 && names.size() < 4) {
        TsqlToken t;
        if (!TsqlTokenAt(argument, i, t) || t.kind != TsqlToken::QuotedName)
            break;
        names << TsqlUnquoted(argument, t);
        i = t.end;
        // The chain goes on only when "." and "[" follow directly. The bound is tested first, so
        // the next token read starts on a bracket inside the text.
        if (i + 1 >= argument.size() || argument.at(i) != QLatin1Char('.') || argument.at(i + 1) != QLatin1Char('['))
            break;
        ++i;
    }
    return names;
}

bool PlanUsedIndex(const QString& physicalOp, const QString& argument, UsedIndex& out)
{
    if (!physicalOp.contains(QLatin1String("Index")))
        return false;
    const QStringList names = PlanArgumentNames(argument);
    // A table read without an index, such as [Db].[dbo].[T], has three names and is no match. out
    // is left untouched on each false return.
    if (names.size() != 4)
        return false;
    out = {names.at(0), names.at(1), names.at(3)};
    return true;
}

namespace {
// A condition token that cannot be a column name: a comparison operator, a string or number
// literal, a parenthesised list, or a keyword of a condition. next is the token after it: an N
// right before a string literal is that literal's prefix.
bool IsValueToken(const QString& token, const QString& next)
{
    // The whole token has to be made of these characters, so <> and >= match and no name does.
    static const QRegularExpression op(QStringLiteral("^[!<=>]+$"));
    // An optional sign, then a digit or a point followed by a digit: 10, -5 and .5 match, a lone
    // "-" does not. The end is open, so 1e6 counts as well.
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d|\\.\\d)"));
    static const QStringList keywords{QStringLiteral("AND"),  QStringLiteral("OR"),      QStringLiteral("NOT"),
                                      QStringLiteral("IS"),   QStringLiteral("NULL"),    QStringLiteral("LIKE"),
                                      QStringLiteral("IN"),   QStringLiteral("BETWEEN"), QStringLiteral("EXISTS"),
                                      QStringLiteral("ESCAPE")};
    if (token.startsWith(QLatin1Char('\'')) || token.startsWith(QLatin1Char('(')) || op.match(token).hasMatch() ||
        number.match(token).hasMatch())
        return true;
    // Looking at the next token keeps a column called N usable: in N = 1 the next token is "=", so
    // N stays a candidate.
    if (token.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0 && next.startsWith(QLatin1Char('\'')))
        return true;
    return keywords.contains(token, Qt::CaseInsensitive);
}
} // namespace

// Splits the conditions into groups at each OR, since one index seldom serves both sides of it.
// The tokens a.Id, =, 1, OR, Name, =, 'x' put the first three in group 0 and the rest in group 1,
// with orCount 1.
QList<CandidateColumn> CandidateColumns(const QStringList& tokens, int* orCount)
{
    QList<CandidateColumn> list;
    int group = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens.at(i);
        // The OR token itself already carries the new group number; its value flag keeps it from
        // being looked up as a column.
        if (token.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
            ++group;
        CandidateColumn c;
        // value(i + 1) is an empty string past the end, so the last token needs no check of its
        // own.
        c.value = IsValueToken(token, tokens.value(i + 1));
        const QStringList p = Parts(token);
        // The qualifier kept is the part right before the column; schema and database are dropped.
        // dbo.Orders.Id and Sales.dbo.Orders.Id both give Orders and Id.
        switch (CountDots(token)) {
        case 0:
            c.column = p.at(0);
            break;
        case 1:
            c.table = p.at(0);
            c.column = p.at(1);
            break;
        case 2:
            c.table = p.at(1);
            c.column = p.at(2);
            break;
        default:
            c.table = p.at(2);
            c.column = p.at(3);
            break;
        }
        c.indexNo = group;
        list << c;
    }
    if (orCount)
        *orCount = group;
    return list;
}

// Columns A, B, C with limit 2 give three texts: "A, B", "B, C" and "C, A". Each column leads
// once, which matters because the leading key column decides whether an index can be searched.
QStringList ProposalColumnTexts(const QStringList& columns, int limit)
{
    QStringList out;
    const int n = int(columns.size());
    // Held between 1 and n: a limit of 0 still takes one column, and a limit of 5 with three
    // columns uses each once. With no columns the loop below does not run, so nothing is divided
    // by zero.
    const int take = std::min(std::max(limit, 1), n);
    for (int k = 0; k < n; ++k) {
        QStringList quoted;
        for (int i = 0; i < take; ++i)
            quoted << QuoteIdentifier(columns.at((k + i) % n));
        out << quoted.join(QStringLiteral(", "));
    }
    return out;
}

// These five texts serve as state too: the window compares tree cells with them to choose colours
// and to allow commands, so a change here must reach both uses.
QString NoIndexText() { return QStringLiteral("(インデックスがありません)"); }
QString UsedText() { return QStringLiteral("使用"); }
QString UnusedText() { return QStringLiteral("未使用"); }
QString NotCreatedText() { return QStringLiteral("未作成"); }
QString CreatedText() { return QStringLiteral("作成済"); }

void ListCurrentIndexes(const QList<StatementTable>& tables, const QString& chosenDatabase,
                        const QList<UsedIndex>& used, const Catalog& catalog, QList<TableNode>& current)
{
    for (const StatementTable& entry : tables) {
        const TableName t = ResolveTableName(entry.objectName, chosenDatabase,
                                             [&] { return catalog.defaultSchema(chosenDatabase); });
        // Views and names the catalog does not know get no node, while a table without indexes
        // gets one with a placeholder below it.
        if (!catalog.isTable(t.database, t.schema, t.name))
            continue;
        current << TableNode{t.NodeText(), {}};
        for (const QStringList& row : catalog.indexes(t.database, t.schema, t.name)) {
            const QString schema = row.value(0);
            const QString index = row.value(1);
            QStringList keys = catalog.indexColumns(t.database, t.schema, t.name, index, false);
            for (QString& k : keys)
                k = QuoteIdentifier(k);
            QString columns = keys.join(QStringLiteral(", "));
            // Older servers have no included columns, and IndexColumnsSql ignores the flag for
            // them, so asking would list the keys a second time. The text becomes "A, B(C)" for
            // keys A and B with C included.
            if (catalog.serverVersion >= 9) {
                const QStringList included = catalog.indexColumns(t.database, t.schema, t.name, index, true);
                if (!included.isEmpty())
                    columns += QLatin1Char('(') + included.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            if (columns.isEmpty())
                continue;
            bool isUsed = false;
            for (const UsedIndex& u : used)
                if (u.owner == schema && u.name == index)
                    isUsed = true;
            IndexNode node;
            node.text = index;
            // The order has to follow IndexSubItem, because the cells are read back by these
            // positions. A row without a third value counts as not unique.
            node.sub = {row.value(2).trimmed() == QLatin1String("1") ? QStringLiteral("UNIQUE INDEX")
                                                                      : QStringLiteral("NONUNIQUE INDEX"),
                        columns, isUsed ? UsedText() : UnusedText(), t.database, t.schema, t.name};
            current.last().indexes << node;
        }
        // The empty sub marks the placeholder, and code that walks the tree tests for it before
        // reading a sub-item.
        if (current.last().indexes.isEmpty())
            current.last().indexes << IndexNode{NoIndexText(), {}};
    }
}

namespace {
// Looks through all tables of both trees, so a proposed name is unique in the whole result and not
// just within its table.
bool NameTaken(const QString& text, const QList<TableNode>& a, const QList<TableNode>& b)
{
    for (const QList<TableNode>* list : {&a, &b})
        for (const TableNode& t : *list)
            for (const IndexNode& i : t.indexes)
                if (!i.sub.isEmpty() && i.text == text)
                    return true;
    return false;
}
} // namespace

// For each table and OR group, gathers the columns the server confirms and turns them into
// proposals. CustomerId = 1 AND Status = 2 on Orders with limit 2 gives idx_Orders on CustomerId,
// Status and idx_Orders2 on Status, CustomerId, as long as neither name is taken.
void ProposeIndexes(const QList<StatementTable>& tables, const QString& chosenDatabase, const QStringList& tokens,
                    int limit, const Catalog& catalog, const QList<TableNode>& current, QList<TableNode>& proposed)
{
    int orCount = 0;
    QList<CandidateColumn> candidates = CandidateColumns(tokens, &orCount);
    for (const StatementTable& entry : tables) {
        const TableName t = ResolveTableName(entry.objectName, chosenDatabase,
                                             [&] { return catalog.defaultSchema(chosenDatabase); });
        const QString alias = EraseStr(entry.alias);
        if (!catalog.isTable(t.database, t.schema, t.name))
            continue;
        // orCount counts the ORs and not the groups: one OR means groups 0 and 1, hence the <=.
        for (int g = 0; g <= orCount; ++g) {
            QStringList columns;
            for (CandidateColumn& c : candidates) {
                // The candidates are shared by all tables, so a column found for one table is not
                // offered to those after it.
                if (c.indexNo != g || c.find || c.value)
                    continue;
                // The column by the name the server stores for it: two spellings it takes for one
                // column propose it once, and the proposal's text is the existing index's when
                // their columns are the same.
                std::optional<QString> stored;
                // A qualifier must equal the alias, or the table name when there is no alias,
                // before the server is asked. An unqualified column is tried on the table at hand.
                if (!c.table.isEmpty() ? c.table == (alias.isEmpty() ? t.name : alias) : !c.column.isEmpty())
                    stored = catalog.columnName(t.database, t.schema, t.name, c.column);
                c.find = stored.has_value();
                if (!c.find)
                    continue;
                if (!columns.contains(*stored))
                    columns << *stored;
            }
            // No columns give no texts, so a group without a match adds nothing and a table gets
            // its node only with its first proposal.
            for (const QString& text : ProposalColumnTexts(columns, limit)) {
                const QString tableText = t.NodeText();
                qsizetype at = -1;
                for (qsizetype i = 0; i < proposed.size(); ++i)
                    if (proposed.at(i).text == tableText)
                        at = i;
                if (at < 0) {
                    proposed << TableNode{tableText, {}};
                    at = proposed.size() - 1;
                }
                QString name = QStringLiteral("idx_") + t.name;
                // Takes the first free name: idx_Orders, idx_Orders2, idx_Orders3. Earlier
                // proposals are already in the list and count as taken.
                for (int n = 2; NameTaken(name, current, proposed); ++n)
                    name = QStringLiteral("idx_") + t.name + QString::number(n);
                IndexNode node;
                node.text = name;
                node.sub = {QStringLiteral("NONUNIQUE INDEX"), text, NotCreatedText(), t.database, t.schema, t.name};
                // An existing index with the same key columns.
                for (const TableNode& have : current) {
                    if (have.text != tableText)
                        continue;
                    for (const IndexNode& i : have.indexes)
                        if (!i.sub.isEmpty() && i.sub.at(siParams) == text) {
                            // The proposal takes over the existing index's name and type, and its
                            // state then keeps the window from creating, testing or renaming it.
                            node.text = i.text;
                            node.sub[siType] = i.sub.at(siType);
                            node.sub[siState] = CreatedText();
                            break;
                        }
                    break;
                }
                proposed[at].indexes << node;
            }
        }
    }
}

// From version 9 uid is read as a schema, before that as the owning user. No row comes back for an
// unknown name.
QString TableTypeSql(int version)
{
    return QStringLiteral("select xtype from sysobjects where ") +
           (version >= 9 ? QStringLiteral("schema_name(uid)") : QStringLiteral("user_name(uid)")) +
           QStringLiteral(" = :OWNER collate database_default and name = :NAME");
}

// Both forms return schema, name and IsUnique in the same places, since ListCurrentIndexes reads
// them by position. Names beginning with _WA_Sys belong to automatic statistics, which sysindexes
// lists beside the indexes.
QString IndexListSql(int version, bool azure)
{
    if (azure)
        return QStringLiteral("select schema_name(b.uid) ,a.name, indexproperty(a.object_id, a.name, N'IsUnique'), "
                              "indexproperty(a.object_id, a.name, N'IsDisabled') from sys.indexes a inner join "
                              "sysobjects b on a.object_id = b.id where a.object_id = ") +
               ObjectIdOfParams + QStringLiteral(" and a.name not like N'_WA_Sys%' ");
    return QStringLiteral("select ") +
           (version >= 9 ? QStringLiteral("schema_name(b.uid)") : QStringLiteral("user_name(b.uid)")) +
           QStringLiteral(" , a.name, indexproperty(a.id, a.name, N'IsUnique'),  indexproperty(a.id, a.name, "
                          "N'IsDisabled') from sysindexes as a inner join sysobjects as b on b.id = a.id where a.id = ") +
           ObjectIdOfParams + QStringLiteral("   and a.name not like N'_WA_Sys%'");
}

QString IndexColumnsSql(int version, bool included)
{
    // Included columns do not exist before version 9, so the flag has no effect in this form.
    if (version < 9)
        return QStringLiteral("select b.name from dbo.sysindexes a, dbo.syscolumns b, dbo.sysindexkeys c where a.id    "
                              "= b.id  and b.id    = c.id  and a.indid = c.indid  and b.colid = c.colid  and b.id    = ") +
               ObjectIdOfParams + QStringLiteral("  and a.name  = :INDEX_NAME ");
    return QStringLiteral(" select b.name from sys.index_columns a ,sys.columns b , sys.indexes c  where a.object_id = "
                          "b.object_id    and b.object_id = c.object_id    and a.column_id = b.column_id    and "
                          "a.index_id  = c.index_id    and a.is_included_column = ") +
           (included ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("    and a.object_id = ") +
           ObjectIdOfParams + QStringLiteral("    and c.name      = :IDXNAME");
}

QString ColumnExistsSql()
{
    return QStringLiteral("select name from syscolumns where id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))"
                          "    and name      = :COLUMN_NAME");
}

// Before version 9 a schema is the same as its owner, so the current user's name serves as the
// default schema.
QString DefaultSchemaSql(int version)
{
    return version < 9 ? QStringLiteral(" select user")
                       : QStringLiteral(" select default_schema_name from sys.database_principals where name = user_name()");
}

QString DropIndexSql(bool azure, const QString& database, const QString& schema, const QString& table,
                     const QString& index)
{
    const QString use = catalog::UseText(database);
    if (azure)
        return use + QStringLiteral(" drop index ") + QuoteIdentifier(index) + QStringLiteral(" on ") +
               QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(table);
    return use + QStringLiteral(" drop index ") + QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(table) +
           QLatin1Char('.') + QuoteIdentifier(index);
}

// columns goes in unchanged and must already be quoted and joined, as ProposalColumnTexts delivers
// it. The "go" lines end the batches, so the database is switched before the index is made.
QStringList CreateIndexLines(const QString& database, const QString& schema, const QString& table,
                             const QString& index, const QString& columns)
{
    return {QStringLiteral("use ") + QuoteIdentifier(database, true), QStringLiteral("go"),
            QStringLiteral("CREATE INDEX ") + QuoteIdentifier(index),
            QStringLiteral("ON ") + QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(table) +
                QLatin1Char('(') + columns + QLatin1Char(')'),
            QStringLiteral("go")};
}

// Sent to the server as one text, so it holds no "go": that word is a separator for client tools
// and not T-SQL.
QString TestCreateIndexSql(const QString& database, const QString& schema, const QString& table,
                           const QString& index, const QString& columns)
{
    return catalog::UseText(database) + QStringLiteral("create index ") + QuoteIdentifier(index) + AdviserCrLf +
           QStringLiteral("on ") + QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(table) +
           QLatin1Char('(') + columns + QLatin1Char(')');
}

namespace {
double CostValue(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0;
}
} // namespace

QString CostDifference(const QString& before, const QString& after)
{
    const double b = CostValue(before), a = CostValue(after);
    // Costs carry six decimals: the difference is compared and written at that precision.
    const double micro = std::nearbyint((b - a) * 1e6);
    // Counting in whole millionths makes this test exact, as a rounding remainder of 1e-12 becomes
    // 0. From 0.012345 to 0.002345 micro is 10000, written as "-" and the text of 0.010000.
    if (micro == 0)
        return QStringLiteral(" ±0");
    const QString amount = plan::CostText(QString::number(std::fabs(micro) / 1e6, 'f', 6));
    return (micro > 0 ? QStringLiteral("-") : QStringLiteral("+")) + amount;
}

// Both costs are printed as they were handed over; only the last figure is calculated.
QString TestResultMessage(const QString& before, const QString& after)
{
    const QString wide = QStringLiteral("\u3000");
    return QStringLiteral("              【テスト結果】              \r\n\r\n[インデックス作成前]") + wide + wide + before +
           AdviserCrLf + QStringLiteral("[インデックス作成後]") + wide + wide + after + AdviserCrLf +
           QStringLiteral("----------------------------") + AdviserCrLf + QStringLiteral("[") + wide + QStringLiteral(" ") +
           wide + QStringLiteral(" ") + wide + QStringLiteral("結果      ") + wide + QStringLiteral("] ") + wide +
           CostDifference(before, after) + AdviserCrLf + AdviserCrLf + QStringLiteral("※単位：コスト") + wide +
           QStringLiteral("(実行計画より算出します。") + AdviserCrLf + QStringLiteral("コストが少ないほど処理時間は早くなります。)");
}

} // namespace qv::adviser
