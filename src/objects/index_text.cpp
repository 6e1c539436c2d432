#include "objects/index_text.h"

#include "services/options.h"
#include "services/qvstrings.h"
#include "connection/source_text.h"
#include "platform/db/column_texts.h"
#include "tables/define_text.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <vector>

namespace qv::index {

namespace {
// The index a DROP INDEX names: "[n] <on> [s].[t]" on Azure, "[s].[t].[n]" elsewhere. `on` is the
// keyword's spelling ("ON" in scripts, "on" in the delete command's statement).
QString DropTarget(const IndexDef& def, bool azure, const QString& on)
{
    const QString table = QuoteTrimmed(def.schema) + QLatin1Char('.') + QuoteTrimmed(def.table);
    if (azure)
        return QuoteTrimmed(def.name) + QLatin1Char(' ') + on + QLatin1Char(' ') + table;
    return table + QLatin1Char('.') + QuoteTrimmed(def.name);
}

QString Joined(const QStringList& names, const QSet<QString>& descending = {})
{
    QStringList out;
    for (const QString& n : names)
        out << QuoteTrimmed(n) + (descending.contains(n) ? QStringLiteral(" DESC") : QString());
    return out.join(QStringLiteral(", "));
}

// The options as the definition now stands: fill factor and padding from the window, the rest
// as read; IGNORE_DUP_KEY only on a unique index.
table::IndexOptions Options(const IndexDef& def, bool partitioned = true)
{
    table::IndexOptions o = def.options;
    if (!partitioned)
        o.compression = table::UnpartitionedCompression(o.compression);
    o.fillFactor = def.fillFactorOn ? def.fillFactor.trimmed().toInt() : 0;
    o.padIndex = def.padIndex;
    if (!def.unique)
        o.ignoreDupKey = false;
    return o;
}

// What follows the CREATE statement: "go", the statements of ctx.afterCreate, then the DISABLE
// batch of a disabled index or, from version 9 when nothing forced a re-create, the REBUILD.
void AppendTail(QStringList& out, const IndexDef& def, const TextContext& ctx, const QString& target)
{
    out << GoLine();
    if (ctx.dbVer < 9) // locks are index options of sp_indexoption there
        out << table::LockOptionCalls(Options(def), target, def.name);
    out << ctx.afterCreate;
    if (!def.enabled) {
        out << QStringLiteral("ALTER INDEX ") + QuoteTrimmed(def.name)
            << QStringLiteral(" ON ") + target + QStringLiteral(" DISABLE") << GoLine();
    } else if (ctx.dbVer >= 9 && !ctx.isCreate) {
        // The freshly created index is rebuilt (its fill factor and other options applied).
        out << QStringLiteral("ALTER INDEX ") + QuoteTrimmed(def.name) + QStringLiteral(" ON ") + target +
                   QStringLiteral(" REBUILD");
    }
}

} // namespace

bool Modelled(const IndexDef& def)
{
    return !def.loaded || def.asRead.kind == table::ikClustered || def.asRead.kind == table::ikNonclustered ||
           def.asRead.kind == table::ikColumnStore;
}

bool FindCatalogIndex(const QList<QVariantList>& rows, const QString& name, table::CatalogIndex* found)
{
    for (const table::CatalogIndex& index : table::IndexesFromRows(rows))
        if (index.name == name) {
            *found = index;
            return true;
        }
    return false;
}

QString DisabledIndexSql()
{
    return QStringLiteral("select i.name from sys.indexes i where i.object_id = ") +
           ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("TABLENAME")) +
           QStringLiteral(" and i.index_id > 1 and i.is_disabled = 1 and i.name <> :IDXNAME order by i.index_id");
}

QStringList DisableAgainStatements(const QStringList& names, const QString& schema, const QString& table)
{
    QStringList out;
    for (const QString& n : names)
        out << QStringLiteral("ALTER INDEX ") + QuoteTrimmedForced(n) + QStringLiteral(" ON ") + QuoteTrimmedForced(schema) +
                   QLatin1Char('.') + QuoteTrimmedForced(table) + QStringLiteral(" DISABLE");
    return out;
}

bool CreatesClustered(const QStringList& text)
{
    static const QRegularExpression word(QStringLiteral("(?<![\\w@#$])CLUSTERED\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return text.join(QLatin1Char('\n')).contains(word);
}

std::optional<CreatedIndex> CreatedIndexName(const QStringList& lines)
{
    const source::NameTokens t(lines.join(QLatin1Char('\n')));
    const auto word = [&t](size_t i, QLatin1String w) { return t.Word(i, w); };
    // The table of the dotted name at `i`; `i` goes past it.
    const auto readTable = [&t](size_t& i, CreatedIndex& out) {
        const QStringList parts = t.DottedName(i);
        const qsizetype n = parts.size();
        out.table = parts.value(n - 1);
        out.schema = n >= 2 ? parts.at(n - 2) : QString();
        out.database = n >= 3 ? parts.at(n - 3) : QString();
    };
    static const QLatin1String kinds[] = {QLatin1String("UNIQUE"), QLatin1String("CLUSTERED"),
                                          QLatin1String("NONCLUSTERED"), QLatin1String("COLUMNSTORE"),
                                          QLatin1String("XML"), QLatin1String("SPATIAL"), QLatin1String("PRIMARY")};
    for (size_t i = 0; i < t.Size(); ++i) {
        if (word(i, QLatin1String("CREATE"))) {
            size_t k = i + 1;
            while (std::any_of(std::begin(kinds), std::end(kinds), [&](QLatin1String w) { return word(k, w); }))
                ++k;
            if (!word(k, QLatin1String("INDEX")) || !t.IsName(k + 1))
                continue;
            CreatedIndex out;
            out.name = t.NameAt(k + 1);
            size_t on = k + 2;
            if (word(on, QLatin1String("ON"))) {
                ++on;
                readTable(on, out);
            }
            return out;
        }
        if (word(i, QLatin1String("ALTER")) && word(i + 1, QLatin1String("TABLE"))) {
            size_t k = i + 2;
            CreatedIndex out;
            readTable(k, out);
            // WITH CHECK | NOCHECK may stand before the ADD.
            if (word(k, QLatin1String("WITH")))
                k += 2;
            if (!word(k, QLatin1String("ADD")))
                continue;
            if (word(k + 1, QLatin1String("CONSTRAINT")) && t.IsName(k + 2))
                out.name = t.NameAt(k + 2);
            else
                out.named = false;
            return out;
        }
    }
    return std::nullopt;
}

bool StaysOnTable(const CreatedIndex& made, const QString& database, const QString& schema, const QString& table)
{
    if (made.table.isEmpty())
        return true;
    return made.table == TypedName(table) && (made.schema.isEmpty() || made.schema == TypedName(schema)) &&
           (made.database.isEmpty() || made.database == TypedName(database));
}

bool EnforcesKey(const IndexDef& def) { return def.primaryKey || def.uniqueConstraint; }

bool StaysKey(const IndexDef& def) { return EnforcesKey(def) && def.unique; }

QStringList ForeignKeysLeftBehind(const IndexDef& def, const QList<QVariantList>& rows)
{
    // Both sides are the catalog's names (the key columns are picked from the table's column
    // list or read with the index): compared as the server wrote them, "Code" beside "code"
    // or " Code" is another column.
    const QSet<QString> columns(def.columns.cbegin(), def.columns.cend());
    QList<QStringList> keys;                      // in the rows' order
    QHash<QStringList, QSet<QString>> referenced; // schema, table, key → its referenced columns
    for (const QVariantList& r : rows) {
        const QStringList key{RowText(r, 0), RowText(r, 1), RowText(r, 2)};
        if (!referenced.contains(key))
            keys << key;
        referenced[key].insert(RowText(r, 4));
    }
    const bool carries = def.unique && !def.columnStore && def.filter.trimmed().isEmpty();
    QStringList left;
    for (const QStringList& key : keys)
        if (!carries || referenced.value(key) != columns)
            left << key.join(QLatin1Char('.'));
    return left;
}

bool WantsDatabaseSwitch(const TextContext& ctx, const QString& database)
{
    return !database.trimmed().isEmpty() &&
           SwitchWanted(ctx.scriptMode, ctx.databaseOption, ctx.azure, database, ctx.connectionDatabase);
}

QStringList CreateText(const IndexDef& def, const TextContext& ctx)
{
    QStringList out;
    if (WantsDatabaseSwitch(ctx, def.database))
        out << DatabaseSwitchLine(def.database) << GoLine();
    const QString target = ctx.ownerPrefix + QuoteTrimmed(def.table);
    if (StaysKey(def)) {
        out << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" ADD CONSTRAINT ") + QuoteTrimmed(def.name);
        // The clustering is always written: a primary key comes back clustered, a unique
        // constraint nonclustered, when nothing is said.
        out << (def.primaryKey ? QStringLiteral("PRIMARY KEY ") : QStringLiteral("UNIQUE ")) +
                   (def.clustered ? QStringLiteral("CLUSTERED (") : QStringLiteral("NONCLUSTERED (")) +
                   Joined(def.columns, def.descending) + QStringLiteral(")");
        const QString fill = def.fillFactorOn ? QStringLiteral("FILLFACTOR = ") + def.fillFactor.trimmed() : QString();
        const table::IndexOptions options = Options(def, ctx.partitioned);
        if (ctx.dbVer >= 9 && table::HasFurtherOptions(options, ctx.dbVer))
            out << QStringLiteral("WITH ") + table::RelationalOptions(options, ctx.dbVer);
        else if (def.padIndex && ctx.dbVer >= 9)
            out << QStringLiteral("WITH (PAD_INDEX = ON") + (fill.isEmpty() ? QString() : QStringLiteral(", ") + fill) +
                       QStringLiteral(")");
        else if (!fill.isEmpty())
            out << QStringLiteral("WITH ") + fill;
        if (!ctx.storageClause.isEmpty())
            out << ctx.storageClause;
        AppendTail(out, def, ctx, target);
        return out;
    }
    if (!Modelled(def)) {
        // Written back as it stands (with its storage and disabled state), the keys that follow it after.
        const QStringList statements = table::CreateIndexStatements(def.asRead, target, ctx.dbVer);
        const qsizetype go = statements.indexOf(QStringLiteral("go"));
        out << statements.mid(0, go + 1) << ctx.afterCreate << statements.mid(go + 1);
        return out;
    }
    QString create = QStringLiteral("CREATE ");
    if (def.unique)
        create += QStringLiteral("UNIQUE ");
    if (def.clustered)
        create += QStringLiteral("CLUSTERED ");
    if (def.columnStore)
        create += QStringLiteral("NONCLUSTERED COLUMNSTORE ");
    create += QStringLiteral("INDEX ") + QuoteTrimmed(def.name);
    out << create;
    out << QStringLiteral("ON ") + target;
    out << QStringLiteral("(") + Joined(def.columns, def.descending) + QStringLiteral(")");
    if (!def.included.isEmpty())
        out << QStringLiteral("INCLUDE(") + Joined(def.included) + QStringLiteral(")");
    if (!def.filter.trimmed().isEmpty())
        out << QStringLiteral("WHERE ") + QString(def.filter.trimmed()).replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral(" "));
    const table::IndexOptions options = Options(def, ctx.partitioned);
    if (def.columnStore) {
        // A column store index takes none of the row store options; its archive compression and
        // compression delay are kept.
        const QStringList items = table::ColumnStoreItems(options, ctx.dbVer);
        if (!items.isEmpty())
            out << QStringLiteral("WITH (") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else if (table::HasFurtherOptions(options, ctx.dbVer)) {
        out << QStringLiteral("WITH ") + table::RelationalOptions(options, ctx.dbVer);
    } else if (def.fillFactorOn)
        out << QStringLiteral("WITH ") + (def.padIndex ? QStringLiteral("PAD_INDEX, ") : QString()) +
                   QStringLiteral("FILLFACTOR = ") + def.fillFactor.trimmed();
    else if (def.padIndex)
        out << QStringLiteral("WITH PAD_INDEX");
    if (!ctx.storageClause.isEmpty())
        out << ctx.storageClause;
    AppendTail(out, def, ctx, target);
    return out;
}

QStringList DropText(const IndexDef& def, const TextContext& ctx)
{
    QStringList out;
    if (WantsDatabaseSwitch(ctx, def.database))
        out << DatabaseSwitchLine(def.database) << GoLine();
    const QString table = ObjectIdLiteral({def.schema, def.table});
    if (ctx.dbVer < 9)
        out << QStringLiteral("IF EXISTS (SELECT * FROM sysindexes WHERE name = N") + QuoteLiteral(def.name) +
                   QStringLiteral(" and id = object_id(") + table + QStringLiteral("))");
    else
        out << QStringLiteral("IF EXISTS (SELECT * FROM sys.indexes WHERE name = N") + QuoteLiteral(def.name) +
                   QStringLiteral(" and object_id = object_id(") + table + QStringLiteral("))");
    if (EnforcesKey(def))
        out << QStringLiteral("ALTER TABLE ") + QuoteTrimmed(def.schema) + QLatin1Char('.') + QuoteTrimmed(def.table) +
                   QStringLiteral(" DROP CONSTRAINT ") + QuoteTrimmed(def.name);
    else
        out << QStringLiteral("DROP INDEX ") + DropTarget(def, ctx.azure, QStringLiteral("ON"));
    out << GoLine();
    return out;
}

QString DeleteStatement(const IndexDef& def, bool azure)
{
    if (EnforcesKey(def))
        return QStringLiteral("ALTER TABLE ") + QuoteTrimmed(def.schema) + QLatin1Char('.') + QuoteTrimmed(def.table) +
               QStringLiteral(" DROP CONSTRAINT ") + QuoteTrimmed(def.name);
    return QStringLiteral("drop index ") + DropTarget(def, azure, QStringLiteral("on"));
}

QString FillFactorProblem(bool checked, const QString& text)
{
    if (!checked)
        return QString();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("数値を入力して下さい。");
    bool ok = false;
    const int value = t.toInt(&ok);
    if (ok && value > 100)
        return QStringLiteral("100%以内の数値を入力して下さい。");
    if (!ok || value < 0)
        return QStringLiteral("数値を入力して下さい。");
    return QString();
}

QString IndexSql(int dbVer, const QString& database, const QString& tableOwner, const QString& table)
{
    QString sql;
    if (dbVer < 9)
        sql = QStringLiteral("select db_name(), object_name(a.id), indexproperty(a.id, a.name, 'IsClustered'), "
                             "indexproperty(a.id, a.name, 'IsUnique'), indexproperty(a.id, a.name, 'IsDisabled'), "
                             "indexproperty(a.id, a.name, 'IndexFillFactor'), indexproperty(a.id, a.name, 'IsPadIndex'), "
                             "(select count(*) from sysobjects k where k.parent_obj = a.id and k.name = a.name and k.xtype = 'PK'), "
                             "(select count(*) from sysobjects k where k.parent_obj = a.id and k.name = a.name and k.xtype = 'UQ') from "
                             "sysindexes a inner join sysobjects b "
                             "on a.id = b.id where a.name = :NAME and b.uid = user_id(:OWNER)");
    else
        sql = QStringLiteral("select db_name(), object_name(a.object_id) , a.type , a.is_unique , a.is_disabled , "
                             "a.fill_factor, a.is_primary_key, a.is_unique_constraint, a.is_padded%1 from sys.indexes a "
                             "inner join sysobjects b on a.object_id = b.id where a.name = :NAME and b.uid = "
                             "schema_id(:OWNER)")
                  .arg(dbVer >= 10 ? QStringLiteral(", a.filter_definition") : QString());
    if (!table.trimmed().isEmpty())
        sql += (dbVer < 9 ? QStringLiteral(" and a.id = object_id(") : QStringLiteral(" and a.object_id = object_id(")) +
               ObjectIdLiteral({database, tableOwner, table}) + QStringLiteral(")");
    return sql;
}

QString KeyColumnSql(int dbVer)
{
    if (dbVer < 9)
        return QStringLiteral("select b.name, indexkey_property(a.id, a.indid, c.keyno, 'IsDescending') from sysindexes "
                              "a, syscolumns b, sysindexkeys c where a.id = b.id and b.id = c.id and a.indid = c.indid "
                              "and b.colid = c.colid and b.id = ") +
               ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("TABLENAME")) + QStringLiteral(" and a.name = :IDXNAME order by c.keyno");
    return QStringLiteral("select b.name, a.is_descending_key from sys.index_columns a, sys.columns b, sys.indexes c "
                          "where a.object_id = b.object_id and b.object_id = c.object_id and a.column_id = b.column_id "
                          "and a.index_id = c.index_id and not(a.is_included_column = 1 and c.type = 2) and "
                          "a.object_id = ") +
           ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("TABLENAME")) + QStringLiteral(" and c.name = :IDXNAME order by a.key_ordinal");
}

QString IncludedColumnSql()
{
    return QStringLiteral("select b.name from sys.index_columns a, sys.columns b, sys.indexes c where a.object_id = "
                          "b.object_id and b.object_id = c.object_id and a.column_id = b.column_id and a.index_id = "
                          "c.index_id and a.is_included_column = 1 and c.type = 2 and a.object_id = ") +
           ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("TABLENAME")) +
           QStringLiteral(" and c.name = :IDXNAME order by a.index_column_id");
}

IndexDef IndexFromCatalog(int dbVer, const QStringList& indexRow, const QList<QStringList>& keyRows,
                          const QStringList& included)
{
    IndexDef def;
    const auto cell = [&indexRow](int i) { return indexRow.value(i); };
    def.database = cell(0);
    def.table = cell(1);
    if (dbVer < 9) {
        def.clustered = cell(2).trimmed() == QLatin1String("1");
        def.unique = cell(3).trimmed() == QLatin1String("1");
        def.enabled = cell(4).trimmed() != QLatin1String("1");
        def.primaryKey = db::FlagText(cell(7));
        def.uniqueConstraint = db::FlagText(cell(8));
    } else {
        const QString type = cell(2).trimmed();
        def.clustered = type == QLatin1String("1");
        def.columnStore = type == QLatin1String("6");
        def.unique = db::FlagText(cell(3));
        def.enabled = !db::FlagText(cell(4));
        def.primaryKey = db::FlagText(cell(6));
        def.uniqueConstraint = db::FlagText(cell(7));
    }
    const int fillFactor = cell(5).trimmed().toInt();
    def.fillFactorOn = fillFactor > 0;
    if (fillFactor > 0)
        def.fillFactor = QString::number(fillFactor);
    def.padIndex = db::FlagText(cell(dbVer < 9 ? 6 : 8));
    if (dbVer >= 10)
        def.filter = cell(9);
    for (const QStringList& key : keyRows) {
        def.columns << key.value(0);
        if (db::FlagText(key.value(1)))
            def.descending.insert(key.value(0));
    }
    def.included = included;
    return def;
}

} // namespace qv::index
