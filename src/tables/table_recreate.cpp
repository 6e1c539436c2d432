#include "tables/table_recreate.h"

#include "connection/source_text.h"
#include "tables/table_queries.h"
#include "tables/index_script.h"

#include "platform/exceptions.h"
#include "platform/tsql_tokens.h"
#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "tables/define_text.h"
#include "tables/table_ddl.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>

namespace qv::table {

namespace {

const QString TableObject = QStringLiteral("object_id(quotename(:OWNER) + '.' + quotename(:NAME))");


QString Qualified(const QString& schema, const QString& table)
{
    return QuoteIdentifier(schema) + u'.' + QuoteIdentifier(table);
}

QString ObjectLiteral(const QString& schema, const QString& table)
{
    // The object as a literal for object_id(): both parts bracketed, so "." and "]" in a name stay data.
    return QuoteNLiteral(QuoteIdentifier(schema, true) + u'.' + QuoteIdentifier(table, true));
}

QString RecreateColumnPadded(const QString& quoted)
{
    return quoted.size() < 31 ? QStringLiteral("    ") + quoted.leftJustified(31, u' ')
                              : QStringLiteral("    ") + quoted + u' ';
}

// What a CHECK or FOREIGN KEY holds beyond its definition, from three row columns from `at` on:
// disabled, not trusted, NOT FOR REPLICATION.
struct KeptState {
    bool disabled = false, untrusted = false, notForReplication = false;
};
KeptState StateAt(const QVariantList& row, int at)
{
    return {RowFlag(row, at), RowFlag(row, at + 1), RowFlag(row, at + 2)};
}

// "ALTER TABLE t ADD CONSTRAINT [n]": WITH NOCHECK for a constraint that is switched off or was
// added without checking the rows, so that the rows are not checked now either (a plain ADD
// checks them and makes the constraint trusted, or fails on a row that breaks it).
QString AddConstraintHead(const QString& target, const QString& name, const KeptState& state)
{
    return QStringLiteral("ALTER TABLE ") + target +
           (state.disabled || state.untrusted ? QStringLiteral(" WITH NOCHECK ADD CONSTRAINT ")
                                              : QStringLiteral(" ADD CONSTRAINT ")) +
           QuoteIdentifier(name);
}

// The statement and its "go", and a switched-off constraint switched off again.
void AppendConstraint(QStringList& lines, const QString& statement, const QString& target, const QString& name,
                      const KeptState& state)
{
    lines << statement << QStringLiteral("go");
    if (state.disabled)
        lines << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" NOCHECK CONSTRAINT ") + QuoteIdentifier(name)
              << QStringLiteral("go");
}

// " REFERENCES [s].[t] (cols)" with the actions and NOT FOR REPLICATION of a foreign key row
// (delete action at `actions`, update action after it).
QString ReferencesText(const QString& referencedTable, const QStringList& referenced, const QVariantList& head,
                       int actions, const KeptState& state);

QString ActionText(const QString& code)
{
    switch (code.trimmed().toInt()) {
    case 1: return QStringLiteral("CASCADE");
    case 2: return QStringLiteral("SET NULL");
    case 3: return QStringLiteral("SET DEFAULT");
    default: return {};
    }
}

QString ReferencesText(const QString& referencedTable, const QStringList& referenced, const QVariantList& head,
                       int actions, const KeptState& state)
{
    QString text = QStringLiteral(" REFERENCES ") + referencedTable + QStringLiteral(" (") +
                   referenced.join(QStringLiteral(", ")) + u')';
    const QString del = ActionText(RowText(head, actions)), upd = ActionText(RowText(head, actions + 1));
    if (!del.isEmpty())
        text += QStringLiteral(" ON DELETE ") + del;
    if (!upd.isEmpty())
        text += QStringLiteral(" ON UPDATE ") + upd;
    if (state.notForReplication)
        text += QStringLiteral(" NOT FOR REPLICATION");
    return text;
}

} // namespace

QString BackupTableName(const QString& table, const QDateTime& now)
{
    QString head = table.left(19);
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    return head + u'_' + now.toString(QStringLiteral("MMddHHmmss"));
}

void AppendBackup(QStringList& lines, const QString& database, const QString& schema, const QString& table,
                  const QString& backup)
{
    lines << DatabaseSwitchLine(database) << QStringLiteral("go")
          << QStringLiteral("SELECT * INTO ") + Qualified(schema, backup) << QStringLiteral("  FROM ") + Qualified(schema, table)
          << QStringLiteral("go");
}

QString AzureColumnsQuery(const QString& schema, const QString& table)
{
    return QStringLiteral(
               "select a.name, type_name(a.system_type_id), d.CHARACTER_MAXIMUM_LENGTH, a.precision, a.scale,"
               " a.is_nullable, a.is_identity, b.seed_value, b.increment_value, c.definition from sys.columns a"
               " left outer join sys.identity_columns b on a.object_id = b.object_id and a.column_id = b.column_id"
               " left outer join sys.default_constraints c on a.object_id = c.parent_object_id"
               " and a.column_id = c.parent_column_id"
               " left outer join INFORMATION_SCHEMA.COLUMNS d on a.object_id = object_id(quotename(d.TABLE_SCHEMA)"
               " + N'.' + quotename(d.TABLE_NAME)) and a.column_id = d.ORDINAL_POSITION"
               " where a.object_id = object_id(%1) order by a.column_id")
        .arg(ObjectLiteral(schema, table));
}

QString AzureClusteredIndexQuery(const QString& schema, const QString& table)
{
    return QStringLiteral("select c.name, b.is_included_column from sys.indexes a inner join sys.index_columns b"
                          " on a.object_id = b.object_id and a.index_id = b.index_id inner join sys.columns c"
                          " on a.object_id = c.object_id and b.column_id = c.column_id"
                          " where a.type = 1 and a.object_id = object_id(%1) order by c.column_id")
        .arg(ObjectLiteral(schema, table));
}

AzureColumn AzureColumnFromRow(const QVariantList& row)
{
    AzureColumn c;
    c.name = RowText(row, 0);
    c.type = RowText(row, 1);
    c.maxLength = RowText(row, 2);
    c.precision = RowText(row, 3);
    c.scale = RowText(row, 4);
    c.nullable = RowFlag(row, 5);
    c.identity = RowFlag(row, 6);
    c.seed = RowText(row, 7);
    c.increment = RowText(row, 8);
    c.definition = RowText(row, 9);
    return c;
}

void AppendAzureBackup(QStringList& lines, const QString& schema, const QString& table, const QString& backup,
                       const QList<AzureColumn>& columns, const QList<AzureIndexColumn>& clustered)
{
    const QString target = Qualified(schema, backup);
    lines << QStringLiteral("CREATE TABLE ") + target << QStringLiteral("(");
    QStringList copied;
    bool identity = false;
    for (int i = 0; i < columns.size(); ++i) {
        const AzureColumn& c = columns.at(i);
        const QString t = c.type.toUpper();
        QString line = RecreateColumnPadded(QuoteIdentifier(c.name)) + c.type;
        if (t == u"CHAR" || t == u"NCHAR" || t == u"BINARY")
            line += u'(' + c.maxLength + u')';
        else if (t == u"VARCHAR" || t == u"NVARCHAR" || t == u"VARBINARY")
            line += c.maxLength.trimmed() == u"-1" ? QStringLiteral("(max)") : u'(' + c.maxLength + u')';
        else if (t == u"NUMERIC" || t == u"DECIMAL")
            line += u'(' + c.precision + u',' + c.scale + u')';
        else if (t == u"FLOAT")
            line += u'(' + c.precision + u')';
        line += c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
        if (c.identity)
            line += QStringLiteral(" IDENTITY(") + c.seed + QStringLiteral(", ") + c.increment + u')';
        if (!c.definition.isEmpty()) {
            QString value = c.definition;
            if (value.startsWith(u'(') && value.endsWith(u')'))
                value = value.mid(1, value.size() - 2);
            if (ChkNPrefixForDef(value, c.type))
                value = AddUnicodePrefix(value);
            line += QStringLiteral(" DEFAULT ") + value;
        }
        if (i + 1 < columns.size())
            line += u',';
        lines << line;
        if (t != u"TIMESTAMP") { // a row version is never written
            copied << QuoteIdentifier(c.name);
            identity = identity || c.identity;
        }
    }
    lines << QStringLiteral(")") << QStringLiteral("go");
    QStringList keys, included;
    for (const AzureIndexColumn& c : clustered)
        (c.included ? included : keys) << QuoteIdentifier(c.name);
    if (!keys.isEmpty()) {
        lines << QStringLiteral("CREATE CLUSTERED INDEX ") + QuoteIdentifier(QStringLiteral("IX_") + backup) +
                     QStringLiteral(" ON ") + target + u'(' + keys.join(QStringLiteral(", ")) + u')';
        if (!included.isEmpty())
            lines << QStringLiteral("INCLUDE (") + included.join(QStringLiteral(", ")) + u')';
        lines << QStringLiteral("go");
    }
    // The rows go into the backup before the table is dropped, identity values included.
    if (copied.isEmpty())
        return;
    if (identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + target + QStringLiteral(" ON") << QStringLiteral("go");
    const QString list = copied.join(QStringLiteral(", "));
    lines << QStringLiteral("INSERT INTO ") + target << QStringLiteral("  (") + list + u')'
          << QStringLiteral("  SELECT ") + list + QStringLiteral(" FROM ") + Qualified(schema, table) << QStringLiteral("go");
    if (identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + target + QStringLiteral(" OFF") << QStringLiteral("go");
}

QString ServerColumnsQuery(const QString& database)
{
    return QueryUse(database) + QStringLiteral(" select name, colid from syscolumns where id = %1 ORDER BY colid").arg(TableObject);
}

CopyBack MatchCopyBack(const TableModel& m, const QStringList& serverColumns)
{
    CopyBack copy;
    for (const TableColumn& c : m.columns) {
        if (c.loadedRow <= 0 || c.loadedRow > m.saved.size() || c.name.isEmpty() || !c.computed.isEmpty())
            continue;
        const QString t = c.type.toUpper();
        if (t == u"TIMESTAMP" || t == u"ROWVERSION")
            continue;
        const QString loaded = m.saved.at(c.loadedRow - 1).name;
        if (!serverColumns.contains(loaded))
            continue;
        copy.insertColumns << QuoteIdentifier(c.name);
        copy.selectColumns << QuoteIdentifier(loaded);
        if (c.defaultValue.toUpper().contains(u"IDENTITY"))
            copy.identity = true;
    }
    return copy;
}

QStringList ColumnsChangedSinceLoad(const QList<TableColumn>& loaded, const QStringList& serverColumns)
{
    QStringList names;
    for (const TableColumn& c : loaded)
        names << c.name;
    if (names == serverColumns)
        return {};
    QStringList lines;
    for (const QString& n : names)
        if (!serverColumns.contains(n))
            lines << QStringLiteral("・サーバーにない列：") + QuoteIdentifier(n, true);
    for (const QString& n : serverColumns)
        if (!names.contains(n))
            lines << QStringLiteral("・読み込んでいない列：") + QuoteIdentifier(n, true);
    if (lines.isEmpty())
        lines << QStringLiteral("・列の順序");
    return lines;
}

void AppendCopyBack(QStringList& lines, const QString& database, const QString& schema, const QString& table,
                    const QString& backup, const CopyBack& copy)
{
    if (copy.insertColumns.isEmpty())
        return;
    const QString target = Qualified(schema, table);
    lines << DatabaseSwitchLine(database) << QStringLiteral("go");
    if (copy.identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + target + QStringLiteral(" ON") << QStringLiteral("go");
    lines << QStringLiteral("INSERT INTO ") + target
          << QStringLiteral("  (") + copy.insertColumns.join(QStringLiteral(", ")) + u')'
          << QStringLiteral("  SELECT ") + copy.selectColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                 Qualified(schema, backup)
          << QStringLiteral("go");
    if (copy.identity)
        lines << QStringLiteral("SET IDENTITY_INSERT ") + target + QStringLiteral(" OFF") << QStringLiteral("go");
}

QString DropBackupStatement(const QString& database, const QString& schema, const QString& backup)
{
    return QueryUse(database) + QStringLiteral("DROP TABLE ") + Qualified(schema, backup);
}

QString CheckConstraintQuery(int version, const QString& database)
{
    if (version < 9)
        return QueryUse(database) +
               QStringLiteral("select o.name, c.text, OBJECTPROPERTY(o.id, 'CnstIsDisabled'),"
                              " OBJECTPROPERTY(o.id, 'CnstIsNotTrusted'), OBJECTPROPERTY(o.id, 'CnstIsNotRepl')"
                              " from sysobjects o inner join syscomments c on c.id = o.id"
                              " where o.parent_obj = %1 and o.xtype = 'C' order by o.name, c.colid").arg(TableObject);
    return QueryUse(database) + QStringLiteral("select name, definition, is_disabled, is_not_trusted, is_not_for_replication"
                                             " from sys.check_constraints where parent_object_id = %1 order by name")
                                    .arg(TableObject);
}

QString ForeignKeyQuery(int version, const QString& database)
{
    if (version < 9)
        return QueryUse(database) +
               QStringLiteral("select o.name, col_name(f.fkeyid, f.fkey), user_name(r.uid), r.name,"
                              " col_name(f.rkeyid, f.rkey), OBJECTPROPERTY(f.constid, 'CnstIsDeleteCascade'),"
                              " OBJECTPROPERTY(f.constid, 'CnstIsUpdateCascade'), OBJECTPROPERTY(f.constid, 'CnstIsDisabled'),"
                              " OBJECTPROPERTY(f.constid, 'CnstIsNotTrusted'), OBJECTPROPERTY(f.constid, 'CnstIsNotRepl')"
                              " from sysforeignkeys f"
                              " inner join sysobjects o on o.id = f.constid inner join sysobjects r on r.id = f.rkeyid"
                              " where f.fkeyid = %1 order by o.name, f.keyno").arg(TableObject);
    return QueryUse(database) +
           QStringLiteral("select fk.name, pc.name, schema_name(r.schema_id), r.name, rc.name,"
                          " fk.delete_referential_action, fk.update_referential_action, fk.is_disabled, fk.is_not_trusted,"
                          " fk.is_not_for_replication from sys.foreign_keys fk"
                          " inner join sys.foreign_key_columns fkc on fkc.constraint_object_id = fk.object_id"
                          " inner join sys.columns pc on pc.object_id = fkc.parent_object_id"
                          " and pc.column_id = fkc.parent_column_id"
                          " inner join sys.objects r on r.object_id = fkc.referenced_object_id"
                          " inner join sys.columns rc on rc.object_id = fkc.referenced_object_id"
                          " and rc.column_id = fkc.referenced_column_id"
                          " where fk.parent_object_id = %1 order by fk.name, fkc.constraint_column_id").arg(TableObject);
}

QString UniqueConstraintQuery(int version, const QString& database)
{
    if (version < 9)
        return QueryUse(database) +
               QStringLiteral("select o.name, c.name, case i.indid when 1 then 1 else 2 end,"
                              " INDEXKEY_PROPERTY(i.id, i.indid, k.keyno, 'IsDescending') from sysobjects o"
                              " inner join sysindexes i on i.id = o.parent_obj and i.name = o.name"
                              " inner join sysindexkeys k on k.id = i.id and k.indid = i.indid"
                              " inner join syscolumns c on c.id = k.id and c.colid = k.colid"
                              " where o.parent_obj = %1 and o.xtype = 'UQ' order by o.name, k.keyno").arg(TableObject);
    return QueryUse(database) +
           QStringLiteral("select k.name, c.name, i.type, ic.is_descending_key from sys.key_constraints k"
                          " inner join sys.indexes i on i.object_id = k.parent_object_id and i.index_id = k.unique_index_id"
                          " inner join sys.index_columns ic on ic.object_id = i.object_id and ic.index_id = i.index_id"
                          " inner join sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id"
                          " where k.parent_object_id = %1 and k.type = 'UQ' order by k.name, ic.key_ordinal").arg(TableObject);
}

QStringList CheckConstraintLines(const QList<QVariantList>& rows, const QString& target, const ColumnRenames& renames)
{
    QStringList lines;
    for (int i = 0; i < rows.size();) {
        const QString name = RowText(rows.at(i), 0);
        const KeptState state = StateAt(rows.at(i), 2);
        QString definition;
        for (; i < rows.size() && RowText(rows.at(i), 0) == name; ++i)
            definition += RowText(rows.at(i), 1);
        definition = RenameBracketedColumns(definition, renames);
        AppendConstraint(lines,
                         AddConstraintHead(target, name, state) +
                             (state.notForReplication ? QStringLiteral(" CHECK NOT FOR REPLICATION ") : QStringLiteral(" CHECK ")) +
                             definition,
                         target, name, state);
    }
    return lines;
}

QStringList ForeignKeyLines(const QList<QVariantList>& rows, const QString& target)
{
    QStringList lines;
    for (int i = 0; i < rows.size();) {
        const QString name = RowText(rows.at(i), 0);
        QStringList columns, referenced;
        const QVariantList& head = rows.at(i);
        for (; i < rows.size() && RowText(rows.at(i), 0) == name; ++i) {
            columns << QuoteIdentifier(RowText(rows.at(i), 1));
            referenced << QuoteIdentifier(RowText(rows.at(i), 4));
        }
        const KeptState state = StateAt(head, 7);
        AppendConstraint(lines,
                         AddConstraintHead(target, name, state) + QStringLiteral(" FOREIGN KEY (") +
                             columns.join(QStringLiteral(", ")) + u')' +
                             ReferencesText(Qualified(RowText(head, 2), RowText(head, 3)), referenced, head, 5, state),
                         target, name, state);
    }
    return lines;
}

QString CopyConstraintName(const QString& name, const QString& table, const QString& copy)
{
    const qsizetype at = name.indexOf(table, 0, Qt::CaseInsensitive);
    if (!table.isEmpty() && at >= 0)
        return name.left(at) + copy + name.mid(at + table.size());
    return name + u'_' + copy;
}

QStringList UniqueConstraintLines(const QList<QVariantList>& rows, const QString& target, const QList<CatalogIndex>& keys,
                                  int version, bool writeStorage)
{
    QStringList lines;
    for (int i = 0; i < rows.size();) {
        const QString name = RowText(rows.at(i), 0);
        const bool clustered = RowText(rows.at(i), 2).trimmed() == u"1";
        QStringList columns;
        for (; i < rows.size() && RowText(rows.at(i), 0) == name; ++i)
            columns << QuoteIdentifier(RowText(rows.at(i), 1)) + (RowFlag(rows.at(i), 3) ? QStringLiteral(" DESC") : QString());
        lines << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" ADD CONSTRAINT ") + QuoteIdentifier(name) +
                     (clustered ? QStringLiteral(" UNIQUE CLUSTERED (") : QStringLiteral(" UNIQUE NONCLUSTERED (")) +
                     columns.join(QStringLiteral(", ")) + u')';
        const auto key = std::find_if(keys.cbegin(), keys.cend(), [&name](const CatalogIndex& k) { return k.name == name; });
        if (key == keys.cend()) {
            lines << QStringLiteral("go");
            continue;
        }
        lines << KeyOptionLines(key->options, version, writeStorage && !key->partitionColumn.isEmpty());
        if (writeStorage && !StorageOn(*key).isEmpty())
            lines << StorageOn(*key);
        lines << QStringLiteral("go") << KeyAfterLines(key->options, key->disabled, target, name, version);
    }
    return lines;
}

QString HeapCompressionQuery(const QString& database)
{
    return QueryUse(database) +
           QStringLiteral("select stuff((select N',' + cast(p.partition_number as nvarchar(10)) + N':' + p.data_compression_desc"
                          " from sys.partitions p where p.object_id = %1 and p.index_id = 0 order by p.partition_number"
                          " for xml path('')), 1, 1, N'')")
               .arg(TableObject);
}

QStringList IndexLines(const QList<QVariantList>& rows, const QString& target, int version, const ColumnRenames& renames)
{
    QStringList lines;
    QList<CatalogIndex> indexes = IndexesFromRows(rows);
    for (CatalogIndex& index : indexes)
        RenameIndexColumns(index, renames);
    QStringList unscripted;
    for (const CatalogIndex& index : indexes)
        if (!CanScript(index, version))
            unscripted << QuoteIdentifier(index.name) + QStringLiteral("（") + KindName(index) + QStringLiteral("）");
    if (!unscripted.isEmpty())
        throw Exception(QStringLiteral("次のインデックスはスクリプトを作成できないため、テーブルを再作成できません。\r\n") +
                        unscripted.join(QStringLiteral("\r\n")));
    for (const CatalogIndex& index : indexes)
        lines << CreateIndexStatements(index, target, version);
    return lines;
}

QString RenamedColumn(const ColumnRenames& renames, const QString& name)
{
    const auto exact = renames.constFind(name);
    if (exact != renames.cend())
        return exact.value() == name ? QString() : exact.value();
    QString found;
    int matches = 0;
    for (auto r = renames.cbegin(); r != renames.cend(); ++r)
        if (r.key().compare(name, Qt::CaseInsensitive) == 0) {
            found = r.value() == r.key() ? QString() : r.value();
            ++matches;
        }
    return matches == 1 ? found : QString();
}

QString RenameBracketedColumns(const QString& definition, const ColumnRenames& renames)
{
    if (renames.isEmpty())
        return definition;
    std::vector<TsqlToken> tokens;
    TsqlTokens(definition, tokens); // an unclosed name or literal ends the tokens: the rest stays as it is
    QString out;
    qsizetype at = 0;
    for (const TsqlToken& t : tokens) {
        if (t.kind != TsqlToken::QuotedName || definition.at(t.begin) != u'[')
            continue;
        const QString renamed = RenamedColumn(renames, TsqlUnquoted(definition, t));
        if (renamed.isNull())
            continue;
        out += QStringView(definition).mid(at, t.begin - at);
        out += QuoteIdentifier(renamed, true);
        at = t.end;
    }
    out += QStringView(definition).mid(at);
    return out;
}

void RenameIndexColumns(CatalogIndex& index, const ColumnRenames& renames)
{
    if (renames.isEmpty())
        return;
    // Keys and included columns as IndexesFromRows writes them: quoted where a name needs it, a
    // key perhaps followed by " DESC".
    for (QStringList* list : {&index.keys, &index.included})
        for (QString& column : *list) {
            const bool descending = column.endsWith(QStringLiteral(" DESC"));
            const QString quoted = descending ? column.chopped(5) : column;
            const QString renamed = RenamedColumn(renames, StripBrackets(quoted));
            if (!renamed.isNull())
                column = QuoteIdentifier(renamed) + (descending ? QStringLiteral(" DESC") : QString());
        }
    const QString partition = RenamedColumn(renames, index.partitionColumn);
    if (!partition.isNull())
        index.partitionColumn = partition;
    index.filter = RenameBracketedColumns(index.filter, renames);
}

void RenameRowColumns(QList<QVariantList>& rows, int field, const ColumnRenames& renames)
{
    for (QVariantList& row : rows) {
        const QString renamed = row.size() > field ? RenamedColumn(renames, RowText(row, field)) : QString();
        if (!renamed.isNull())
            row[field] = renamed;
    }
}

QStringList ColumnsNamedIn(const QString& text, const ColumnRenames& renames)
{
    QStringList named;
    if (renames.isEmpty())
        return named;
    std::vector<TsqlToken> tokens;
    TsqlTokens(text, tokens); // a text the server took is closed: an unclosed rest is not code
    for (const TsqlToken& t : tokens) {
        if (t.kind != TsqlToken::Word && t.kind != TsqlToken::QuotedName)
            continue;
        const QString name = t.kind == TsqlToken::Word ? text.mid(t.begin, t.end - t.begin) : TsqlUnquoted(text, t);
        for (auto r = renames.cbegin(); r != renames.cend(); ++r)
            if (r.key() != r.value() && !named.contains(r.key()) && r.key().compare(name, Qt::CaseInsensitive) == 0)
                named << r.key();
    }
    return named;
}

QList<recreate::Expected> RenamedMemberExpected(const ColumnRenames& renames, const QList<QVariantList>& checks,
                                                const QList<QVariantList>& foreignKeys,
                                                const QList<QVariantList>& referencing,
                                                const QList<CatalogIndex>& indexes, const QString& schema,
                                                const QString& table)
{
    QList<recreate::Expected> expected;
    if (renames.isEmpty())
        return expected;
    const auto member = [](const QString& kind, const QString& name) { return kind + QuoteIdentifier(name, true); };
    for (int i = 0; i < checks.size();) {
        const QString name = RowText(checks.at(i), 0);
        QString definition;
        for (; i < checks.size() && RowText(checks.at(i), 0) == name; ++i)
            definition += RowText(checks.at(i), 1);
        const QString now = RenameBracketedColumns(definition, renames);
        if (now == definition)
            continue;
        // From 2005 on the constraint's own row; before it the text's first piece in syscomments
        // (a text of more than one piece is compared piece by piece, and not foreseen here).
        expected << recreate::Expected{member(QStringLiteral("constraint "), name) + QStringLiteral(": definition"),
                                       definition, now}
                 << recreate::Expected{member(QStringLiteral("module "), name) + QStringLiteral(": definition 1"),
                                       definition, now};
    }
    for (const CatalogIndex& index : indexes) {
        const QString now = RenameBracketedColumns(index.filter, renames);
        if (now != index.filter)
            expected << recreate::Expected{member(QStringLiteral("index "), index.name) + QStringLiteral(": filter_definition"),
                                           index.filter, now};
    }
    const auto column = [&](const QString& key, const QString& side, const QString& was) {
        const QString now = RenamedColumn(renames, was);
        if (!now.isNull())
            expected << recreate::Expected{member(QStringLiteral("foreign key "), key) + QStringLiteral(" column *: ") + side,
                                           was, now};
    };
    for (const QVariantList& r : foreignKeys) {
        column(RowText(r, 0), QStringLiteral("parent_column"), RowText(r, 1));
        if (RowText(r, 2) == schema && RowText(r, 3) == table)
            column(RowText(r, 0), QStringLiteral("referenced_column"), RowText(r, 4));
    }
    for (const QVariantList& r : referencing)
        column(RowText(r, 2), QStringLiteral("referenced_column"), RowText(r, 4));
    // Expected twice for one property (a key listing the column on both sides) is one expectation.
    QList<recreate::Expected> unique;
    for (const recreate::Expected& e : expected)
        if (std::none_of(unique.cbegin(), unique.cend(), [&e](const recreate::Expected& u) {
                return u.property == e.property && u.before == e.before;
            }))
            unique << e;
    return unique;
}

QString ReferencingForeignKeyQuery(int version, const QString& database)
{
    if (version < 9)
        return QueryUse(database) +
               QStringLiteral("select user_name(p.uid), p.name, o.name, col_name(f.fkeyid, f.fkey), col_name(f.rkeyid, f.rkey),"
                              " OBJECTPROPERTY(f.constid, 'CnstIsDeleteCascade'), OBJECTPROPERTY(f.constid, 'CnstIsUpdateCascade'),"
                              " OBJECTPROPERTY(f.constid, 'CnstIsDisabled'), OBJECTPROPERTY(f.constid, 'CnstIsNotTrusted'),"
                              " OBJECTPROPERTY(f.constid, 'CnstIsNotRepl') from sysforeignkeys f"
                              " inner join sysobjects o on o.id = f.constid inner join sysobjects p on p.id = f.fkeyid"
                              " where f.rkeyid = %1 and f.fkeyid <> f.rkeyid order by user_name(p.uid), p.name, o.name, f.keyno")
                   .arg(TableObject);
    return QueryUse(database) +
           QStringLiteral("select schema_name(p.schema_id), p.name, fk.name, pc.name, rc.name,"
                          " fk.delete_referential_action, fk.update_referential_action, fk.is_disabled, fk.is_not_trusted,"
                          " fk.is_not_for_replication from sys.foreign_keys fk"
                          " inner join sys.objects p on p.object_id = fk.parent_object_id"
                          " inner join sys.foreign_key_columns fkc on fkc.constraint_object_id = fk.object_id"
                          " inner join sys.columns pc on pc.object_id = fkc.parent_object_id"
                          " and pc.column_id = fkc.parent_column_id"
                          " inner join sys.columns rc on rc.object_id = fkc.referenced_object_id"
                          " and rc.column_id = fkc.referenced_column_id"
                          " where fk.referenced_object_id = %1 and fk.parent_object_id <> fk.referenced_object_id"
                          " order by schema_name(p.schema_id), p.name, fk.name, fkc.constraint_column_id")
               .arg(TableObject);
}

ReferencingKeys ReferencingForeignKeyLines(const QList<QVariantList>& rows, const QString& schema, const QString& table)
{
    ReferencingKeys keys;
    for (int i = 0; i < rows.size();) {
        const QVariantList& head = rows.at(i);
        const QString owner = RowText(head, 0), parent = RowText(head, 1), name = RowText(head, 2);
        QStringList columns, referenced;
        for (; i < rows.size() && RowText(rows.at(i), 0) == owner && RowText(rows.at(i), 1) == parent &&
               RowText(rows.at(i), 2) == name;
             ++i) {
            columns << QuoteIdentifier(RowText(rows.at(i), 3));
            referenced << QuoteIdentifier(RowText(rows.at(i), 4));
        }
        const QString target = Qualified(owner, parent);
        keys.drop << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" DROP CONSTRAINT ") + QuoteIdentifier(name)
                  << QStringLiteral("go");
        const KeptState state = StateAt(head, 7);
        AppendConstraint(keys.add,
                         AddConstraintHead(target, name, state) + QStringLiteral(" FOREIGN KEY (") +
                             columns.join(QStringLiteral(", ")) + u')' +
                             ReferencesText(Qualified(schema, table), referenced, head, 5, state),
                         target, name, state);
    }
    return keys;
}

QStringList TriggerStateLines(const QVariantList& trigger, int version, const QString& table)
{
    const QString schema = RowText(trigger, 0), name = RowText(trigger, 1);
    // Columns 8 to 13: first and last for INSERT, UPDATE and DELETE, as the trigger window reads them.
    QStringList order;
    for (int i = 8; i < 14; ++i)
        order << (RowFlag(trigger, i) ? QStringLiteral("1") : QStringLiteral("0"));
    QStringList lines;
    for (const QString& statement : source::TriggerOrderStatements(schema, name, order))
        lines << statement << QStringLiteral("go");
    if (RowFlag(trigger, 2))
        lines << source::DisableTriggerStatement(version, schema, name, table) << QStringLiteral("go");
    return lines;
}

QString IdentityCurrentQuery(int version, const QString& database, const QString& schema, const QString& table)
{
    const QString object = ObjectLiteral(schema, table);
    const QString used = version < 9 ? QStringLiteral("IDENT_CURRENT(%1) <> IDENT_SEED(%1) or exists (select * from sysindexes"
                                                      " where id = object_id(%1) and indid < 2 and rows > 0)")
                                     : QStringLiteral("exists (select * from sys.identity_columns where object_id = object_id(%1)"
                                                      " and last_value is not null)");
    return QueryUse(database) +
           QStringLiteral("select case when %1 then IDENT_CURRENT(%2) end, IDENT_INCR(%2), IDENT_SEED(%2), "
                          "case when exists (select * from %3) then 1 else 0 end")
               .arg(used.arg(object), object, Qualified(schema, table));
}

namespace {

// Where the identity stands: the value last handed out, the increment and the seed, as whole
// numbers; the next value after `value` must fit.
struct IdentityPosition {
    qint64 value = 0;
    qint64 step = 0;
    qint64 first = 0;
};

IdentityPosition ReadIdentityPosition(const QString& current, const QString& seed, const QString& increment)
{
    bool currentOk = false, incrementOk = false, seedOk = false;
    IdentityPosition p;
    p.value = current.trimmed().toLongLong(&currentOk);
    p.step = increment.trimmed().toLongLong(&incrementOk);
    p.first = seed.trimmed().toLongLong(&seedOk);
    if (!currentOk || !incrementOk || !seedOk || p.step == 0 ||
        (p.step > 0 ? p.value > LLONG_MAX - p.step : p.value < LLONG_MIN - p.step))
        throw Exception(QStringLiteral("IDENTITY 列の現在値 %1（シード %2、増分 %3）を読み取れませんでした。")
                            .arg(current, seed, increment));
    return p;
}

} // namespace

std::optional<IdentitySpec> IdentityOfCell(const QString& cell)
{
    static const QRegularExpression given(QStringLiteral("^\\s*IDENTITY\\s*(\\(\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*\\))?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = given.match(cell);
    if (!m.hasMatch())
        return std::nullopt;
    bool seedOk = true, incrementOk = true;
    IdentitySpec out;
    if (m.hasCaptured(2)) {
        out.seed = m.captured(2).toLongLong(&seedOk);
        out.increment = m.captured(3).toLongLong(&incrementOk);
    }
    if (!seedOk || !incrementOk || out.increment == 0)
        return std::nullopt;
    return out;
}

namespace {

// True for the first word of a CREATE TABLE item that defines no column.
bool BeginsNoColumn(const QString& script, const TsqlToken& t)
{
    static const QLatin1String words[] = {QLatin1String("CONSTRAINT"), QLatin1String("PRIMARY"), QLatin1String("UNIQUE"),
                                          QLatin1String("CHECK"),      QLatin1String("FOREIGN"), QLatin1String("INDEX"),
                                          QLatin1String("PERIOD")};
    return t.kind == TsqlToken::Word &&
           std::any_of(std::begin(words), std::end(words), [&](QLatin1String w) { return TsqlIsWord(script, t, w); });
}

// Walks the column and constraint definitions of the script's first CREATE TABLE, from the "("
// after its name: at(i, first) is called for each token of the list's own depth (first: the
// token begins an item) and returns false to stop.
template <class At>
void ForEachColumnListToken(const QString& script, const std::vector<TsqlToken>& tokens, At&& at)
{
    const auto word = [&](size_t i, QLatin1String w) { return i < tokens.size() && TsqlIsWord(script, tokens[i], w); };
    const auto symbol = [&](size_t i, QChar c) {
        return i < tokens.size() && tokens[i].kind == TsqlToken::Symbol && script.at(tokens[i].begin) == c;
    };
    size_t i = 0;
    while (i < tokens.size() && !(word(i, QLatin1String("CREATE")) && word(i + 1, QLatin1String("TABLE"))))
        ++i;
    while (i < tokens.size() && !symbol(i, u'('))
        ++i;
    int depth = 0;
    bool itemStart = false;
    for (; i < tokens.size(); ++i) {
        if (symbol(i, u'(')) {
            if (++depth == 1)
                itemStart = true;
            continue;
        }
        if (symbol(i, u')')) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        if (symbol(i, u',')) {
            itemStart = true;
            continue;
        }
        const bool first = itemStart;
        itemStart = false;
        if (!at(i, first))
            return;
    }
}

} // namespace

std::optional<IdentitySpec> ScriptIdentity(const QString& script)
{
    std::vector<TsqlToken> tokens;
    TsqlTokens(script, tokens); // an unclosed string or comment ends the reading where it starts
    const auto word = [&](size_t i, QLatin1String w) { return i < tokens.size() && TsqlIsWord(script, tokens[i], w); };
    const auto symbol = [&](size_t i, QChar c) {
        return i < tokens.size() && tokens[i].kind == TsqlToken::Symbol && script.at(tokens[i].begin) == c;
    };
    // A whole number, its sign written apart or not.
    const auto number = [&](size_t& at, qint64& value) {
        QString text;
        if (symbol(at, u'-') || symbol(at, u'+'))
            text = script.at(tokens[at++].begin);
        if (at >= tokens.size() || tokens[at].kind != TsqlToken::Number)
            return false;
        text += script.mid(tokens[at].begin, tokens[at].end - tokens[at].begin);
        ++at;
        bool ok = false;
        value = text.toLongLong(&ok);
        return ok;
    };
    QString column;
    std::optional<IdentitySpec> found;
    ForEachColumnListToken(script, tokens, [&](size_t i, bool first) {
        const TsqlToken& t = tokens[i];
        if (first) {
            column.clear();
            if (t.kind == TsqlToken::QuotedName)
                column = TsqlUnquoted(script, t);
            else if (t.kind == TsqlToken::Word && !BeginsNoColumn(script, t))
                column = script.mid(t.begin, t.end - t.begin);
            return true;
        }
        if (column.isEmpty() || !word(i, QLatin1String("IDENTITY")))
            return true;
        IdentitySpec out{column, 1, 1};
        size_t at = i + 1;
        if (symbol(at, u'(')) {
            ++at;
            if (!number(at, out.seed) || !symbol(at++, u',') || !number(at, out.increment) || !symbol(at, u')') ||
                out.increment == 0)
                return false;
        }
        found = out;
        return false;
    });
    return found;
}

QList<recreate::Expected> ReseedExpected(const QString& current, const QString& seed, const QString& increment,
                                         bool rowsBack)
{
    if (current.trimmed().isEmpty() || rowsBack)
        return {};
    const IdentityPosition p = ReadIdentityPosition(current, seed, increment);
    const QString before = QString::number(p.value), after = QString::number(p.value + p.step);
    // sys.identity_columns from 2005 on, IDENT_CURRENT before.
    return {{QStringLiteral("column * identity: last_value"), before, after},
            {QStringLiteral("identity: last_value"), before, after}};
}

QStringList ReseedLines(const QString& current, const QString& seed, const QString& increment, const QString& schema,
                        const QString& table, const QString& newIdentity)
{
    if (current.trimmed().isEmpty())
        return {};
    const auto [value, step, first] = ReadIdentityPosition(current, seed, increment);
    // The name as DBCC takes it: "s.t" where both parts are plain ASCII identifiers, else both
    // bracketed in a Unicode literal.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString name = plain.match(schema).hasMatch() && plain.match(table).hasMatch()
                             ? QuoteLiteral(schema + u'.' + table)
                             : ObjectLiteral(schema, table);
    const QString object = ObjectLiteral(schema, table), target = Qualified(schema, table);
    const auto reseed = [&name](qint64 to) -> QString {
        return QStringLiteral("DBCC CHECKIDENT (") + name + QStringLiteral(", RESEED, ") + QString::number(to) + u')';
    };
    QStringList lines{QStringLiteral("IF IDENT_CURRENT(%1) IS NOT NULL").arg(object),
                      QStringLiteral("BEGIN"),
                      QStringLiteral("    IF IDENT_SEED(%1) = %2 AND IDENT_INCR(%1) = %3").arg(object, QString::number(first), QString::number(step)),
                      QStringLiteral("    BEGIN"),
                      QStringLiteral("        IF EXISTS (SELECT * FROM ") + target + QStringLiteral(") ") + reseed(value),
                      QStringLiteral("        ELSE ") + reseed(value + step),
                      QStringLiteral("    END")};
    // The user's own seed and increment, where the grid gives them: the kept rows lie between the
    // old seed and the old current value; the next value is the new seed unless the new increment
    // would run into them from there, else the value after the last of them.
    if (const std::optional<IdentitySpec> given = IdentityOfCell(newIdentity)) {
        const qint64 newSeed = given->seed, newStep = given->increment;
        if (newSeed != first || newStep != step) {
            const qint64 low = std::min(first, value), high = std::max(first, value);
            const bool runsInto = newStep > 0 ? newSeed <= high : newSeed >= low;
            // Rows are back, so the next row gets the reseed value + the increment.
            const __int128 reseedTo = runsInto ? __int128(newStep > 0 ? high : low) : __int128(newSeed) - newStep;
            if (reseedTo < LLONG_MIN || reseedTo > LLONG_MAX)
                throw Exception(QStringLiteral("IDENTITY 列の新しいシード %1（増分 %2）から次の値を決められませんでした。")
                                    .arg(QString::number(newSeed), QString::number(newStep)));
            lines << QStringLiteral("    ELSE IF IDENT_SEED(%1) = %2 AND IDENT_INCR(%1) = %3 AND EXISTS (SELECT * FROM %4)")
                         .arg(object, QString::number(newSeed), QString::number(newStep), target)
                  << QStringLiteral("        ") + reseed(qint64(reseedTo));
        }
    }
    lines << QStringLiteral("END") << QStringLiteral("go");
    return lines;
}

QString TableOptionsQuery(int version, const QString& database, const QString& schema, const QString& table)
{
    const QString object = ObjectLiteral(schema, table);
    if (version < 9)
        return QueryUse(database) + QStringLiteral("select null, OBJECTPROPERTY(object_id(%1), 'TableTextInRowLimit'), 0,"
                                                   " OBJECTPROPERTY(object_id(%1), 'TableLockOnBulkLoad')")
                                        .arg(object);
    return QueryUse(database) +
           QStringLiteral("select %2, t.text_in_row_limit, t.large_value_types_out_of_row, t.lock_on_bulk_load"
                          " from sys.tables t where t.object_id = object_id(%1)")
               .arg(object, version >= 10 ? QStringLiteral("t.lock_escalation_desc") : QStringLiteral("null"));
}

namespace {
// A column's type as the definition page gives it, in lower case without brackets or "sys.".
QString SystemTypeName(const TableColumn& c)
{
    QString type = c.type.trimmed().toLower().remove(u'[').remove(u']');
    if (type.startsWith(QStringLiteral("sys.")))
        type = type.mid(4);
    return type;
}
} // namespace

namespace {
// The system types whose values always stay in the row.
const QSet<QString>& InRowTypes()
{
    static const QSet<QString> inRow{
        QStringLiteral("bigint"),        QStringLiteral("binary"),         QStringLiteral("bit"),
        QStringLiteral("char"),          QStringLiteral("date"),           QStringLiteral("datetime"),
        QStringLiteral("datetime2"),     QStringLiteral("datetimeoffset"), QStringLiteral("decimal"),
        QStringLiteral("float"),         QStringLiteral("hierarchyid"),    QStringLiteral("int"),
        QStringLiteral("money"),         QStringLiteral("nchar"),          QStringLiteral("numeric"),
        QStringLiteral("real"),          QStringLiteral("rowversion"),     QStringLiteral("smalldatetime"),
        QStringLiteral("smallint"),      QStringLiteral("smallmoney"),     QStringLiteral("sql_variant"),
        QStringLiteral("sysname"),       QStringLiteral("time"),           QStringLiteral("timestamp"),
        QStringLiteral("tinyint"),       QStringLiteral("uniqueidentifier"), QStringLiteral("vector")};
    return inRow;
}
} // namespace

bool HasTextColumn(const QList<TableColumn>& columns)
{
    // The system types that are neither text, ntext nor image: those kept in the row, the large
    // value types of a length (max included) and the other large value types.
    static const QSet<QString> others = InRowTypes() + QSet<QString>{QStringLiteral("geography"), QStringLiteral("geometry"),
                                                                     QStringLiteral("json"),      QStringLiteral("nvarchar"),
                                                                     QStringLiteral("varbinary"), QStringLiteral("varchar"),
                                                                     QStringLiteral("xml")};
    return std::any_of(columns.cbegin(), columns.cend(), [](const TableColumn& c) {
        const QString type = SystemTypeName(c);
        return !type.isEmpty() && !others.contains(type);
    });
}

bool HasLargeValueColumn(const QList<TableColumn>& columns)
{
    static const QSet<QString> sized{QStringLiteral("varchar"), QStringLiteral("nvarchar"), QStringLiteral("varbinary")};
    return std::any_of(columns.cbegin(), columns.cend(), [&inRow = InRowTypes()](const TableColumn& c) {
        const QString type = SystemTypeName(c);
        if (sized.contains(type))
            return c.length.trimmed().compare(QStringLiteral("max"), Qt::CaseInsensitive) == 0;
        if (type.isEmpty()) // a computed column: its type is the expression's, which may be one
            return !c.computed.trimmed().isEmpty();
        return !inRow.contains(type);
    });
}

QStringList TableOptionLines(const QVariantList& row, int version, const QString& schema, const QString& table,
                             const QList<TableColumn>& columns, const StatedTableOptions& stated)
{
    QStringList lines;
    const QString target = QuoteIdentifier(schema, true) + u'.' + QuoteIdentifier(table, true);
    const QString escalation = RowText(row, 0).trimmed().toUpper();
    if (version >= 10 && !stated.lockEscalation && (escalation == u"AUTO" || escalation == u"DISABLE"))
        lines << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" SET (LOCK_ESCALATION = ") + escalation + u')'
              << QStringLiteral("go");
    const QString object = ObjectLiteral(schema, table);
    const auto option = [&object](const QString& name, const QString& value) {
        return QStringLiteral("EXEC sp_tableoption ") + object + QStringLiteral(", '") + name + QStringLiteral("', ") + value;
    };
    bool numeric = false;
    const int limit = RowText(row, 1).trimmed().toInt(&numeric);
    // The server refuses the option on a table that has no text, ntext or image column.
    if (numeric && limit > 0 && !stated.textInRow && HasTextColumn(columns))
        lines << option(QStringLiteral("text in row"), QuoteLiteral(QString::number(limit))) << QStringLiteral("go");
    if (version >= 9 && !stated.largeValuesOutOfRow && RowFlag(row, 2))
        lines << option(QStringLiteral("large value types out of row"), QStringLiteral("1")) << QStringLiteral("go");
    if (!stated.bulkLoadLock && RowFlag(row, 3))
        lines << option(QStringLiteral("table lock on bulk load"), QStringLiteral("1")) << QStringLiteral("go");
    return lines;
}

StatedTableOptions TableOptionsStatedBy(const QString& script)
{
    std::vector<TsqlToken> tokens;
    TsqlTokens(script, tokens); // an unclosed string or comment ends the reading where it starts
    StatedTableOptions stated;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TsqlToken& t = tokens[i];
        if (TsqlIsWord(script, t, QLatin1String("LOCK_ESCALATION"))) {
            stated.lockEscalation = true;
            continue;
        }
        // The procedure, under its schema or not, bracketed or not.
        const bool named = t.kind == TsqlToken::QuotedName
                               ? TsqlUnquoted(script, t).compare(QLatin1String("sp_tableoption"), Qt::CaseInsensitive) == 0
                               : TsqlIsWord(script, t, QLatin1String("sp_tableoption"));
        if (!named)
            continue;
        // Its arguments, by position or by name: strings, numbers, variables, "," and "=".
        for (size_t a = i + 1; a < tokens.size(); ++a) {
            const TsqlToken& arg = tokens[a];
            if (arg.kind == TsqlToken::Symbol) {
                const QChar c = script.at(arg.begin);
                if (c != u',' && c != u'=')
                    break;
                continue;
            }
            if (arg.kind == TsqlToken::Word || arg.kind == TsqlToken::QuotedName)
                break;
            if (arg.kind != TsqlToken::String)
                continue;
            const QString text = TsqlUnquoted(script, arg).simplified().toLower();
            stated.textInRow = stated.textInRow || text == u"text in row";
            stated.largeValuesOutOfRow = stated.largeValuesOutOfRow || text == u"large value types out of row";
            stated.bulkLoadLock = stated.bulkLoadLock || text == u"table lock on bulk load";
        }
    }
    return stated;
}

QList<TableColumn> ScriptColumns(const QString& script)
{
    std::vector<TsqlToken> tokens;
    TsqlTokens(script, tokens);
    const auto word = [&](size_t i, QLatin1String w) { return i < tokens.size() && TsqlIsWord(script, tokens[i], w); };
    const auto symbol = [&](size_t i, QChar c) {
        return i < tokens.size() && tokens[i].kind == TsqlToken::Symbol && script.at(tokens[i].begin) == c;
    };
    const auto name = [&](size_t i) {
        const TsqlToken& t = tokens[i];
        return t.kind == TsqlToken::QuotedName ? TsqlUnquoted(script, t) : script.mid(t.begin, t.end - t.begin);
    };
    const auto isName = [&](size_t i) {
        return i < tokens.size() && (tokens[i].kind == TsqlToken::Word || tokens[i].kind == TsqlToken::QuotedName);
    };
    QList<TableColumn> columns;
    ForEachColumnListToken(script, tokens, [&](size_t i, bool first) {
        if (!first || !isName(i) || BeginsNoColumn(script, tokens[i]))
            return true;
        TableColumn c;
        c.name = name(i);
        if (word(i + 1, QLatin1String("AS"))) {
            // The expression as written, up to the item's end.
            size_t end = i + 2;
            for (int inner = 0; end < tokens.size(); ++end) {
                if (symbol(end, u'('))
                    ++inner;
                else if (symbol(end, u')') && inner-- == 0)
                    break;
                else if (symbol(end, u',') && inner == 0)
                    break;
            }
            if (i + 2 < tokens.size())
                c.computed = script.mid(tokens[i + 2].begin, tokens[std::max(end, i + 3) - 1].end - tokens[i + 2].begin);
        } else if (isName(i + 1)) {
            c.type = name(i + 1);
            if (symbol(i + 2, u'.') && isName(i + 3)) {
                c.type += u'.';
                c.type += name(i + 3);
            }
        }
        columns << c;
        return true;
    });
    return columns;
}

QStringList SourceTableLeaveOut(const StatedTableOptions& stated, bool textColumn)
{
    QStringList out;
    for (const char* property : {"lob_filegroup", "filestream_filegroup", "is_memory_optimized", "durability*", "temporal_type*",
                                 "history_*", "is_filetable", "is_node", "is_edge", "ledger_*", "is_dropped_ledger_table",
                                 "data_retention_*", "is_remote_data_archive_enabled"})
        out << QStringLiteral("table: ") + QLatin1String(property);
    if (stated.lockEscalation)
        out << QStringLiteral("table: lock_escalation*");
    if (stated.textInRow || !textColumn)
        out << QStringLiteral("table: text_in_row_limit");
    if (stated.largeValuesOutOfRow)
        out << QStringLiteral("table: large_value_types_out_of_row");
    if (stated.bulkLoadLock)
        out << QStringLiteral("table: lock_on_bulk_load");
    return out;
}

QString LostPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table, bool azure)
{
    const QString object = ObjectLiteral(schema, table);
    // Azure SQL Database reports version 12 and has what the later versions read.
    const int since = azure ? 99 : version;
    QStringList parts;
    if (version < 9) {
        parts << QStringLiteral("select N'統計 ' + i.name, N'index ' + quotename(i.name) from sysindexes i"
                                " where i.id = object_id(%1) and INDEXPROPERTY(i.id, i.name, 'IsStatistics') = 1"
                                " and INDEXPROPERTY(i.id, i.name, 'IsAutoStatistics') = 0")
              << QStringLiteral("select N'拡張プロパティ ' + cast(p.name as nvarchar(128)), N'extended property ' +"
                                " quotename(object_name(object_id(%1))) + N' * ' + quotename(cast(p.name as nvarchar(128)))"
                                " from ::fn_listextendedproperty(NULL, N'user', %2, N'table', %3, NULL, NULL) p"
                                " where p.name <> N'MS_Description'")
              << QStringLiteral("select N'列 ' + c.name + N' の拡張プロパティ ' + cast(p.name as nvarchar(128)), N'extended property ' +"
                                " quotename(object_name(object_id(%1))) + N' * ' + quotename(cast(p.name as nvarchar(128)))"
                                " from syscolumns c"
                                " cross join ::fn_listextendedproperty(NULL, N'user', %2, N'table', %3, N'column', NULL) p"
                                " where c.id = object_id(%1) and p.objname = c.name and p.name <> N'MS_Description'");
    } else {
        parts << QStringLiteral("select N'統計 ' + s.name, N'statistics ' + quotename(s.name) from sys.stats s"
                                " where s.object_id = object_id(%1) and s.user_created = 1")
              << QStringLiteral("select N'フルテキストインデックス', N'' from sys.fulltext_indexes where object_id = object_id(%1)")
              << QStringLiteral("select case e.minor_id when 0 then N'' else N'列 ' + col_name(e.major_id, e.minor_id) + N' の' end"
                                " + N'拡張プロパティ ' + e.name, N'extended property ' + quotename(object_name(e.major_id)) +"
                                " isnull(N' column ' + quotename(col_name(e.major_id, nullif(e.minor_id, 0))), N'') + N' ' +"
                                " quotename(e.name) from sys.extended_properties e where e.class = 1"
                                " and e.major_id = object_id(%1) and e.name <> N'MS_Description'");
        // What the session in force at the CREATE fixed and no statement changes afterwards: the
        // re-create runs under the connection's ANSI_NULLS and ANSI_PADDING, which are ON.
        parts << QStringLiteral("select N'テーブルの ANSI_NULLS OFF（再作成後は ON になります）', N'table: uses_ansi_nulls'"
                                " from sys.tables where object_id = object_id(%1) and uses_ansi_nulls = 0")
              << QStringLiteral("select N'列 ' + c.name + N' の ANSI_PADDING OFF（再作成後は ON になります）', N'column ' +"
                                " quotename(c.name) + N': is_ansi_padded' from sys.columns c where c.object_id = object_id(%1)"
                                " and c.is_ansi_padded = 0 and type_name(c.system_type_id) in ('char', 'varchar', 'binary',"
                                " 'varbinary', 'nchar', 'nvarchar', 'text', 'ntext', 'image', 'sql_variant')");
        // What no statement of the re-create writes: a column's ROWGUIDCOL, its storage (SPARSE, a
        // column set, FILESTREAM with the table's FILESTREAM file group), its encryption, the large
        // values' own file group (the new table keeps them with its rows), a period without
        // system versioning.
        parts << QStringLiteral("select N'列 ' + c.name + N' の ROWGUIDCOL', N'column ' + quotename(c.name) + N': is_rowguidcol'"
                                " from sys.columns c where c.object_id = object_id(%1) and c.is_rowguidcol = 1")
              << QStringLiteral("select N'テーブルの TEXTIMAGE_ON ' + quotename(d.name) + N'（再作成後は行と同じファイルグループになります）',"
                                " N'table: lob_filegroup' from sys.tables t join sys.data_spaces d on d.data_space_id = t.lob_data_space_id"
                                " where t.object_id = object_id(%1) and t.lob_data_space_id not in (select i.data_space_id"
                                " from sys.indexes i where i.object_id = t.object_id and i.index_id < 2)");
        if (version >= 10)
            parts << QStringLiteral("select N'列 ' + c.name + N' の SPARSE', N'column ' + quotename(c.name) + N': is_sparse'"
                                    " from sys.columns c where c.object_id = object_id(%1) and c.is_sparse = 1")
                  << QStringLiteral("select N'列 ' + c.name + N' の COLUMN_SET FOR ALL_SPARSE_COLUMNS', N'column ' +"
                                    " quotename(c.name) + N': is_column_set' from sys.columns c where c.object_id = object_id(%1)"
                                    " and c.is_column_set = 1")
                  << QStringLiteral("select N'列 ' + c.name + N' の FILESTREAM（FILESTREAM_ON）', N'column ' + quotename(c.name) +"
                                    " N': is_filestream' + nchar(10) + N'table: filestream_filegroup' from sys.columns c"
                                    " where c.object_id = object_id(%1) and c.is_filestream = 1");
        if (since >= 13)
            parts << QStringLiteral("select N'列 ' + c.name + N' の暗号化（ENCRYPTED WITH）', N'column ' + quotename(c.name) +"
                                    " N': encryption_*' + nchar(10) + N'column ' + quotename(c.name) + N': column_encryption_key_*'"
                                    " from sys.columns c where c.object_id = object_id(%1) and c.encryption_type is not null")
                  << QStringLiteral("select N'期間 SYSTEM_TIME（' + s.name + N', ' + e.name + N'）と列の GENERATED ALWAYS', N'column ' +"
                                    " quotename(s.name) + N': generated_always_type*' + nchar(10) + N'column ' + quotename(s.name) +"
                                    " N': is_hidden' + nchar(10) + N'column ' + quotename(e.name) + N': generated_always_type*' +"
                                    " nchar(10) + N'column ' + quotename(e.name) + N': is_hidden' from sys.periods p"
                                    " join sys.tables t on t.object_id = p.object_id"
                                    " join sys.columns s on s.object_id = p.object_id and s.column_id = p.start_column_id"
                                    " join sys.columns e on e.object_id = p.object_id and e.column_id = p.end_column_id"
                                    " where p.object_id = object_id(%1) and t.temporal_type = 0");
        // The statistics of an index (those made by hand are named whole above).
        if (version >= 12)
            parts << QStringLiteral("select N'統計 ' + s.name + N' の増分統計（INCREMENTAL）', N'statistics ' + quotename(s.name) +"
                                    " N': is_incremental' from sys.stats s where s.object_id = object_id(%1)"
                                    " and s.user_created = 0 and s.auto_created = 0 and s.is_incremental = 1");
        if (since >= 15)
            parts << QStringLiteral("select N'統計 ' + s.name + N' の保存されたサンプリング率（PERSIST_SAMPLE_PERCENT）', N'statistics ' +"
                                    " quotename(s.name) + N': has_persisted_sample' from sys.stats s where s.object_id = object_id(%1)"
                                    " and s.user_created = 0 and s.auto_created = 0 and s.has_persisted_sample = 1");
        // An index's suppressed duplicate key messages, which no statement sets (UncarriedSettings).
        if (since >= 14)
            parts << QStringLiteral("select N'インデックス ' + i.name + N' の重複キーメッセージの抑制（SUPPRESS_DUP_KEY_MESSAGES）',"
                                    " N'index ' + quotename(i.name) + N': suppress_dup_key_messages' from sys.indexes i"
                                    " where i.object_id = object_id(%1) and i.suppress_dup_key_messages = 1");
        if (version >= 10)
            parts << QStringLiteral("select N'変更の追跡', N'' from sys.change_tracking_tables where object_id = object_id(%1)")
                  << QStringLiteral("select N'変更データキャプチャ', N'table: is_tracked_by_cdc' from sys.tables"
                                    " where object_id = object_id(%1) and is_tracked_by_cdc = 1");
    }
    if (version < 9)
        parts << QStringLiteral("select N'列 ' + c.name + N' の ROWGUIDCOL', N'column ' + quotename(c.name) + N': is_rowguidcol'"
                                " from syscolumns c where c.id = object_id(%1) and columnproperty(c.id, c.name, 'IsRowGuidCol') = 1");
    // A column of an alias type (sysname among them): the definition page holds its base type,
    // which the new table gets.
    if (version < 9)
        parts << QStringLiteral("select N'列 ' + c.name + N' の別名データ型 ' + t.name + N'（再作成後は基本データ型 ' +"
                                " type_name(c.xtype) + N' になります）', N'column ' + quotename(c.name) + N': type_name'"
                                " from syscolumns c join systypes t on t.xusertype = c.xusertype"
                                " where c.id = object_id(%1) and c.xusertype <> c.xtype");
    else
        parts << QStringLiteral("select N'列 ' + c.name + N' の別名データ型 ' + quotename(schema_name(t.schema_id)) + N'.' +"
                                " quotename(t.name) + N'（再作成後は基本データ型 ' + type_name(c.system_type_id) + N' になります）',"
                                " N'column ' + quotename(c.name) + N': type_name' + nchar(10) + N'column ' + quotename(c.name) +"
                                " N': user_type_id' from sys.columns c join sys.types t on t.user_type_id = c.user_type_id"
                                " where c.object_id = object_id(%1) and c.user_type_id <> c.system_type_id"
                                " and t.is_assembly_type = 0");
    parts << QStringLiteral("select N'列 ' + c.name + N' にバインドされたルール・デフォルト', N'column ' + quotename(c.name) +"
                            " N': rule_name' + nchar(10) + N'column ' + quotename(c.name) + N': default_name'"
                            " from syscolumns c where c.id = object_id(%1)"
                            " and (c.domain <> 0 or (c.cdefault <> 0 and OBJECTPROPERTY(c.cdefault, 'IsDefaultCnst') = 0))");
    const QString joined = parts.join(QStringLiteral(" union all "));
    return QueryUse(database) +
           (version < 9 ? joined.arg(object, QuoteNLiteral(schema), QuoteNLiteral(table)) : joined.arg(object));
}

// ---- extended properties of what hangs on a table --------------------------------------------

namespace {
QString MemberPropertiesSql(const QString& objects, const QString& indexes)
{
    const QString typed = source::TypedValueColumns(QStringLiteral("e.value"));
    return QStringLiteral(
               "select schema_name(t.schema_id), t.name, case o.type when 'TR' then N'TRIGGER' else N'CONSTRAINT' end, o.name,"
               " e.name, convert(nvarchar(4000), e.value)%3 from sys.extended_properties e"
               " inner join sys.objects o on o.object_id = e.major_id inner join sys.objects t on t.object_id = o.parent_object_id"
               " where e.class = 1 and e.minor_id = 0 and o.type in ('C', 'D', 'F', 'PK', 'UQ', 'TR') and (%1)"
               " union all select schema_name(t.schema_id), t.name, N'INDEX', i.name, e.name, convert(nvarchar(4000), e.value)%3"
               " from sys.extended_properties e inner join sys.indexes i on i.object_id = e.major_id and i.index_id = e.minor_id"
               " inner join sys.objects t on t.object_id = i.object_id where e.class = 7 and (%2) order by 1, 2, 3, 4, 5")
        .arg(objects, indexes, typed);
}

// Before 2005 the properties are listed by level: one kind of member of one table at a time.
QString MemberPropertiesSql2000(const QString& schema, const QString& table, const QString& name, QStringList kinds)
{
    QStringList parts;
    for (const QString& kind : kinds)
        parts << QStringLiteral("select %1, %2, N'%3', objname, name, convert(nvarchar(4000), value)%5 from "
                                "::fn_listextendedproperty(NULL, N'USER', %1, N'TABLE', %2, N'%3', %4)")
                     .arg(QuoteNLiteral(schema), QuoteNLiteral(table), kind,
                          name.isEmpty() ? QStringLiteral("NULL") : QuoteNLiteral(name),
                          source::TypedValueColumns(QStringLiteral("value")));
    return parts.join(QStringLiteral(" union all "));
}

// Before 2005: the listing of one table's members (as MemberPropertiesSql2000), then the level of
// constraints of each foreign key named in referencing (its schema, table and name in cells 0 to
// 2, a row per column as the referencing reads give them), each listed under its own table.
QString WithReferencingSql2000(const QString& own, const QList<QVariantList>& referencing)
{
    QStringList parts{own};
    QList<QStringList> keys;
    for (const QVariantList& row : referencing) {
        const QStringList key{RowText(row, 0), RowText(row, 1), RowText(row, 2)};
        if (keys.contains(key))
            continue;
        keys << key;
        parts << MemberPropertiesSql2000(key.at(0), key.at(1), key.at(2), {QStringLiteral("CONSTRAINT")});
    }
    return parts.join(QStringLiteral(" union all "));
}
} // namespace

QString MemberPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table,
                              const QList<QVariantList>& referencing)
{
    if (version < 9)
        return QueryUse(database) +
               WithReferencingSql2000(MemberPropertiesSql2000(schema, table, QString(),
                                                              {QStringLiteral("CONSTRAINT"), QStringLiteral("INDEX"),
                                                               QStringLiteral("TRIGGER")}),
                                      referencing);
    const QString object = ObjectLiteral(schema, table);
    return QueryUse(database) +
           MemberPropertiesSql(QStringLiteral("o.parent_object_id = object_id(%1) or o.object_id in (select object_id from "
                                              "sys.foreign_keys where referenced_object_id = object_id(%1))")
                                   .arg(object),
                               QStringLiteral("i.object_id = object_id(%1)").arg(object));
}

QString KeyPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table,
                           const QString& constraint, const QList<QVariantList>& referencing)
{
    if (version < 9)
        return QueryUse(database) +
               WithReferencingSql2000(
                   MemberPropertiesSql2000(schema, table, constraint, {QStringLiteral("CONSTRAINT"), QStringLiteral("INDEX")}),
                   referencing);
    const QString object = ObjectLiteral(schema, constraint);
    return QueryUse(database) +
           MemberPropertiesSql(
               QStringLiteral("o.object_id = object_id(%1) or o.object_id in (select fk.object_id from sys.foreign_keys fk "
                              "inner join sys.key_constraints k on k.parent_object_id = fk.referenced_object_id and "
                              "k.unique_index_id = fk.key_index_id where k.object_id = object_id(%1))")
                   .arg(object),
               QStringLiteral("exists (select * from sys.key_constraints k where k.object_id = object_id(%1) and "
                              "k.parent_object_id = i.object_id and k.unique_index_id = i.index_id)")
                   .arg(object));
}

QString IndexKeyPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table,
                                const QString& index, const QList<QVariantList>& referencing)
{
    if (version < 9)
        return QueryUse(database) +
               WithReferencingSql2000(MemberPropertiesSql2000(schema, table, index, {QStringLiteral("INDEX")}), referencing);
    const QString object = ObjectLiteral(schema, table), name = QuoteNLiteral(index);
    return QueryUse(database) +
           MemberPropertiesSql(QStringLiteral("o.object_id in (select fk.object_id from sys.foreign_keys fk inner join "
                                              "sys.indexes k on k.object_id = fk.referenced_object_id and k.index_id = "
                                              "fk.key_index_id where k.object_id = object_id(%1) and k.name = %2)")
                                   .arg(object, name),
                               QStringLiteral("i.object_id = object_id(%1) and i.name = %2").arg(object, name));
}

QString DroppedKeyPropertiesQuery(int version, const QString& database, const QString& schema, const QString& table,
                                  const QString& index, bool constraint, const QList<QVariantList>& referencing)
{
    if (constraint)
        return KeyPropertiesQuery(version, database, schema, table, index, referencing);
    if (referencing.isEmpty())
        return QString();
    return IndexKeyPropertiesQuery(version, database, schema, table, index, referencing);
}

QString MemberPropertyStatement(int version, const QVariantList& row, bool guarded)
{
    const QString schema = RowText(row, 0), table = RowText(row, 1), kind = RowText(row, 2), name = RowText(row, 3),
                  property = RowText(row, 4);
    const QString level0 = version >= 9 ? QStringLiteral("SCHEMA") : QStringLiteral("USER");
    const QString add = source::PropertyCall(QStringLiteral("EXEC sp_addextendedproperty @name = %1, @value = ").arg(QuoteNLiteral(property)),
                                             source::PropertyValueAt(row, 5, 6),
                                             QStringLiteral(", @level0type = N'%1', @level0name = %2, @level1type = N'TABLE', "
                                                            "@level1name = %3, @level2type = N'%4', @level2name = %5")
                                                 .arg(level0, QuoteNLiteral(schema), QuoteNLiteral(table), kind, QuoteNLiteral(name)));
    if (!guarded)
        return add;
    const QString there = kind == QLatin1String("INDEX")
                              ? QStringLiteral("INDEXPROPERTY(OBJECT_ID(%1), %2, 'IndexID') IS NOT NULL")
                                    .arg(ObjectLiteral(schema, table), QuoteNLiteral(name))
                              : QStringLiteral("OBJECT_ID(%1) IS NOT NULL").arg(ObjectLiteral(schema, name));
    return QStringLiteral("IF %1 AND NOT EXISTS (SELECT * FROM %2(%3, N'%4', %5, N'TABLE', %6, N'%7', %8))\n")
               .arg(there, version >= 9 ? QStringLiteral("sys.fn_listextendedproperty") : QStringLiteral("::fn_listextendedproperty"),
                    QuoteNLiteral(property), level0, QuoteNLiteral(schema), QuoteNLiteral(table), kind, QuoteNLiteral(name)) +
           add;
}

QStringList MemberPropertyLines(const QList<QVariantList>& rows, int version, bool guarded)
{
    QStringList lines;
    for (const QVariantList& row : rows)
        lines << MemberPropertyStatement(version, row, guarded) << QStringLiteral("go");
    return lines;
}

QStringList KeyConstraintPropertyStatements(const QList<QVariantList>& rows, int version)
{
    QStringList statements;
    for (const QVariantList& row : rows)
        if (RowText(row, 2) == QLatin1String("CONSTRAINT"))
            statements << MemberPropertyStatement(version, row, true);
    return statements;
}

QStringList AssembleRecreate(const RecreateParts& parts)
{
    return parts.backup + parts.referencingDrop + parts.drop + parts.create + parts.options + parts.copyBack + parts.reseed +
           parts.dependents + parts.referencingAdd + parts.comments + parts.properties;
}

} // namespace qv::table

// The index statements of index_script.h.
namespace qv::table {

namespace {

// A flag cell; a missing or NULL cell is the default.
bool CellFlag(const QVariantList& row, int i, bool byDefault)
{
    return RowText(row, i).trimmed().isEmpty() ? byDefault : RowFlag(row, i);
}

// The partitions of each compression kind other than the defaults, in partition order.
QMap<QString, QStringList> CompressionByKind(const QString& compression, int* partitions)
{
    static const QRegularExpression item(QStringLiteral("(\\d+):([A-Za-z_]+)"));
    QMap<QString, QStringList> kinds;
    QStringList seen;
    for (auto it = item.globalMatch(compression); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (seen.contains(m.captured(1)))
            continue;
        seen << m.captured(1);
        kinds[m.captured(2).toUpper()] << m.captured(1);
    }
    *partitions = int(seen.size());
    return kinds;
}

// Whether the kind is written for an index of this storage (the defaults never are).
bool Writes(const QString& kind, bool columnStore)
{
    return columnStore ? kind == u"COLUMNSTORE_ARCHIVE" : (kind == u"ROW" || kind == u"PAGE");
}

// The items of an XML index: padding, fill factor and locks (no other option is allowed).
QStringList XmlItems(const IndexOptions& o)
{
    QStringList items;
    if (o.padIndex)
        items << QStringLiteral("PAD_INDEX = ON");
    if (o.fillFactor > 0)
        items << QStringLiteral("FILLFACTOR = ") + QString::number(o.fillFactor);
    if (!o.rowLocks)
        items << QStringLiteral("ALLOW_ROW_LOCKS = OFF");
    if (!o.pageLocks)
        items << QStringLiteral("ALLOW_PAGE_LOCKS = OFF");
    return items;
}

QString WithList(const QStringList& items)
{
    return items.isEmpty() ? QString() : QStringLiteral("WITH (") + items.join(QStringLiteral(", ")) + u')';
}

} // namespace

QStringList CompressionItems(const QString& compression, bool columnStore)
{
    int partitions = 0;
    const QMap<QString, QStringList> kinds = CompressionByKind(compression, &partitions);
    QStringList items;
    if (kinds.size() == 1) {
        const QString kind = kinds.firstKey();
        if (Writes(kind, columnStore))
            items << QStringLiteral("DATA_COMPRESSION = ") + kind;
        return items;
    }
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        if (Writes(it.key(), columnStore))
            items << QStringLiteral("DATA_COMPRESSION = ") + it.key() + QStringLiteral(" ON PARTITIONS (") +
                         it.value().join(QStringLiteral(", ")) + u')';
    return items;
}

QStringList ColumnStoreItems(const IndexOptions& o, int version)
{
    QStringList items = version >= 12 ? CompressionItems(o.compression, true) : QStringList();
    if (o.compressionDelay > 0) // read only where the server has it (2016 on, Azure SQL Database)
        items << QStringLiteral("COMPRESSION_DELAY = ") + QString::number(o.compressionDelay);
    return items;
}

QString UnpartitionedCompression(const QString& compression)
{
    int partitions = 0;
    const QMap<QString, QStringList> kinds = CompressionByKind(compression, &partitions);
    return kinds.size() == 1 ? QStringLiteral("1:") + kinds.firstKey() : QString();
}

QString RelationalOptions(const IndexOptions& o, int version)
{
    QStringList items;
    if (version < 9) {
        if (o.padIndex)
            items << QStringLiteral("PAD_INDEX");
        if (o.fillFactor > 0)
            items << QStringLiteral("FILLFACTOR = ") + QString::number(o.fillFactor);
        if (o.ignoreDupKey)
            items << QStringLiteral("IGNORE_DUP_KEY");
        if (o.noRecompute)
            items << QStringLiteral("STATISTICS_NORECOMPUTE");
        return items.join(QStringLiteral(", "));
    }
    if (o.padIndex)
        items << QStringLiteral("PAD_INDEX = ON");
    if (o.fillFactor > 0)
        items << QStringLiteral("FILLFACTOR = ") + QString::number(o.fillFactor);
    if (o.ignoreDupKey)
        items << QStringLiteral("IGNORE_DUP_KEY = ON");
    if (o.noRecompute)
        items << QStringLiteral("STATISTICS_NORECOMPUTE = ON");
    if (!o.rowLocks)
        items << QStringLiteral("ALLOW_ROW_LOCKS = OFF");
    if (!o.pageLocks)
        items << QStringLiteral("ALLOW_PAGE_LOCKS = OFF");
    // Set only where the server read it (2019 on, Azure SQL Database): written as read.
    if (o.optimizeForSequentialKey)
        items << QStringLiteral("OPTIMIZE_FOR_SEQUENTIAL_KEY = ON");
    if (version >= 10)
        items << CompressionItems(o.compression);
    return items.isEmpty() ? QString() : u'(' + items.join(QStringLiteral(", ")) + u')';
}

bool HasFurtherOptions(const IndexOptions& o, int version)
{
    if (version < 9) // the locks go by sp_indexoption
        return o.ignoreDupKey || o.noRecompute;
    return o.ignoreDupKey || o.noRecompute || !o.rowLocks || !o.pageLocks ||
           o.optimizeForSequentialKey || (version >= 10 && !CompressionItems(o.compression).isEmpty());
}

QStringList LockOptionCalls(const IndexOptions& o, const QString& ownerTable, const QString& name)
{
    QStringList calls;
    const QString target = QuoteNLiteral(ownerTable + u'.' + QuoteIdentifier(name));
    if (!o.rowLocks)
        calls << QStringLiteral("EXEC sp_indexoption ") + target + QStringLiteral(", N'DisAllowRowLocks', TRUE")
              << QStringLiteral("go");
    if (!o.pageLocks)
        calls << QStringLiteral("EXEC sp_indexoption ") + target + QStringLiteral(", N'DisAllowPageLocks', TRUE")
              << QStringLiteral("go");
    return calls;
}

QStringList KeyOptionLines(const IndexOptions& o, int version, bool partitioned)
{
    if (version >= 9) {
        IndexOptions target = o;
        if (!partitioned)
            target.compression = UnpartitionedCompression(o.compression);
        const QString options = RelationalOptions(target, version);
        return options.isEmpty() ? QStringList() : QStringList{QStringLiteral("WITH ") + options};
    }
    return o.fillFactor > 0 ? QStringList{QStringLiteral("WITH FILLFACTOR = ") + QString::number(o.fillFactor)} : QStringList();
}

QStringList KeyAfterLines(const IndexOptions& o, bool disabled, const QString& table, const QString& name, int version)
{
    QStringList lines;
    if (version < 9)
        lines << LockOptionCalls(o, table, name);
    // SQL Server 2000 has no disabled index (nor ALTER INDEX).
    if (disabled && version >= 9)
        lines << QStringLiteral("ALTER INDEX ") + QuoteIdentifier(name) + QStringLiteral(" ON ") + table +
                     QStringLiteral(" DISABLE")
              << QStringLiteral("go");
    return lines;
}

QList<UncarriedSetting> UncarriedSettings(const CatalogIndex& index)
{
    QList<UncarriedSetting> lost;
    if (index.options.suppressDupKeyMessages)
        lost << UncarriedSetting{QStringLiteral("インデックス ") + index.name +
                                     QStringLiteral(" の重複キーメッセージの抑制（SUPPRESS_DUP_KEY_MESSAGES）"),
                                 QStringLiteral("index ") + QuoteIdentifier(index.name, true) +
                                     QStringLiteral(": suppress_dup_key_messages")};
    return lost;
}

bool CanScript(const CatalogIndex& index, int version)
{
    switch (index.kind) {
    case ikClustered:
    case ikNonclustered: return true;
    case ikXml: return index.xmlKind < 2;
    case ikSpatial: return version >= 10 && !index.tessellation.isEmpty();
    case ikClusteredColumnStore:
    case ikColumnStore: return version >= 11;
    default: return false;
    }
}

QString KindName(const CatalogIndex& index)
{
    switch (index.kind) {
    case ikXml: return index.xmlKind >= 2 ? QStringLiteral("選択的XMLインデックス") : QStringLiteral("XMLインデックス");
    case ikSpatial: return QStringLiteral("空間インデックス");
    case ikClusteredColumnStore: return QStringLiteral("クラスタ化カラムストアインデックス");
    case ikColumnStore: return QStringLiteral("カラムストアインデックス");
    case ikHash: return QStringLiteral("ハッシュインデックス");
    case ikClustered: return QStringLiteral("クラスタ化インデックス");
    default: return QStringLiteral("インデックス");
    }
}

QString StorageOn(const CatalogIndex& index)
{
    if (index.dataSpace.isEmpty() || index.kind == ikXml)
        return QString();
    QString on = QStringLiteral("ON ") + QuoteIdentifier(index.dataSpace);
    if (!index.partitionColumn.isEmpty())
        on += u'(' + QuoteIdentifier(index.partitionColumn) + u')';
    return on;
}

QStringList CreateIndexStatements(const CatalogIndex& index, const QString& target, int version)
{
    QStringList lines;
    const QString name = QuoteIdentifier(index.name);
    const QString columns = u'(' + index.keys.join(QStringLiteral(", ")) + u')';
    QString with;
    switch (index.kind) {
    case ikXml: {
        QString column = index.keys.value(0);
        lines << (index.xmlUsing.isEmpty() ? QStringLiteral("CREATE PRIMARY XML INDEX ") : QStringLiteral("CREATE XML INDEX ")) +
                     name + QStringLiteral(" ON ") + target + QStringLiteral(" (") + column + u')';
        if (!index.xmlUsing.isEmpty())
            lines << QStringLiteral("USING XML INDEX ") + QuoteIdentifier(index.xmlUsing) +
                         (index.xmlFor.isEmpty() ? QString() : QStringLiteral(" FOR ") + index.xmlFor.toUpper());
        with = WithList(XmlItems(index.options));
        break;
    }
    case ikSpatial: {
        lines << QStringLiteral("CREATE SPATIAL INDEX ") + name + QStringLiteral(" ON ") + target + QStringLiteral(" (") +
                     index.keys.value(0) + u')';
        const QString scheme = index.tessellation.toUpper();
        lines << QStringLiteral("USING ") + scheme;
        QStringList items;
        if (scheme.startsWith(u"GEOMETRY") && index.boundingBox.size() == 4)
            items << QStringLiteral("BOUNDING_BOX = (") + index.boundingBox.join(QStringLiteral(", ")) + u')';
        if (!scheme.endsWith(u"AUTO_GRID") && index.grids.size() == 4)
            items << QStringLiteral("GRIDS = (LEVEL_1 = %1, LEVEL_2 = %2, LEVEL_3 = %3, LEVEL_4 = %4)")
                         .arg(index.grids.at(0), index.grids.at(1), index.grids.at(2), index.grids.at(3));
        if (!index.cellsPerObject.isEmpty())
            items << QStringLiteral("CELLS_PER_OBJECT = ") + index.cellsPerObject;
        IndexOptions o = index.options;
        o.ignoreDupKey = false; // a spatial index takes IGNORE_DUP_KEY = OFF only
        o.optimizeForSequentialKey = false; // nor this option of a B-tree
        if (version < 11)
            o.compression.clear();
        const QString options = RelationalOptions(o, version);
        if (!options.isEmpty())
            items << options.mid(1, options.size() - 2);
        with = WithList(items);
        break;
    }
    case ikClusteredColumnStore:
        lines << QStringLiteral("CREATE CLUSTERED COLUMNSTORE INDEX ") + name + QStringLiteral(" ON ") + target;
        with = WithList(ColumnStoreItems(index.options, version));
        break;
    case ikColumnStore: {
        QStringList all = index.keys + index.included;
        lines << QStringLiteral("CREATE NONCLUSTERED COLUMNSTORE INDEX ") + name + QStringLiteral(" ON ") + target +
                     QStringLiteral(" (") + all.join(QStringLiteral(", ")) + u')';
        if (!index.filter.isEmpty())
            lines << QStringLiteral("WHERE ") + index.filter;
        with = WithList(ColumnStoreItems(index.options, version));
        break;
    }
    default: {
        lines << QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) +
                     (index.kind == ikClustered ? QStringLiteral("CLUSTERED") : QStringLiteral("NONCLUSTERED")) +
                     QStringLiteral(" INDEX ") + name + QStringLiteral(" ON ") + target + u' ' + columns;
        if (!index.included.isEmpty())
            lines << QStringLiteral("INCLUDE (") + index.included.join(QStringLiteral(", ")) + u')';
        if (!index.filter.isEmpty())
            lines << QStringLiteral("WHERE ") + index.filter;
        const QString options = RelationalOptions(index.options, version);
        if (!options.isEmpty())
            with = QStringLiteral("WITH ") + options;
        break;
    }
    }
    if (!with.isEmpty())
        lines << with;
    const QString on = StorageOn(index);
    if (!on.isEmpty())
        lines << on;
    lines << QStringLiteral("go");
    if (version < 9 && index.kind <= ikNonclustered)
        lines << LockOptionCalls(index.options, target, index.name);
    if (index.disabled)
        lines << QStringLiteral("ALTER INDEX ") + name + QStringLiteral(" ON ") + target + QStringLiteral(" DISABLE")
              << QStringLiteral("go");
    return lines;
}

QString IndexDefinitionQuery(int version, const QString& database, bool withKeys, bool azure)
{
    if (version < 9)
        return QueryUse(database) +
               QStringLiteral("select i.name, i.indid, INDEXPROPERTY(i.id, i.name, 'IsUnique'),"
                              " case i.indid when 1 then 1 else 2 end, c.name,"
                              " INDEXKEY_PROPERTY(i.id, i.indid, k.keyno, 'IsDescending'), 0, null, 0,"
                              " INDEXPROPERTY(i.id, i.name, 'IndexFillFactor'), INDEXPROPERTY(i.id, i.name, 'IsPadIndex'),"
                              " i.status & 1, 1 - INDEXPROPERTY(i.id, i.name, 'IsRowLockDisallowed'),"
                              " 1 - INDEXPROPERTY(i.id, i.name, 'IsPageLockDisallowed'), case when i.status & 16777216 <> 0"
                              " then 1 else 0 end, null, case when i.groupid = (select groupid from sysfilegroups"
                              " where FILEGROUPPROPERTY(groupname, 'IsDefault') = 1) then null else filegroup_name(i.groupid) end"
                              " from sysindexes i"
                              " inner join sysindexkeys k on k.id = i.id and k.indid = i.indid"
                              " inner join syscolumns c on c.id = k.id and c.colid = k.colid"
                              " where i.id = %1 and i.indid between 1 and 254"
                              " and INDEXPROPERTY(i.id, i.name, 'IsStatistics') = 0"
                              " and INDEXPROPERTY(i.id, i.name, 'IsHypothetical') = 0%2"
                              " order by i.indid, k.keyno")
                   .arg(TableObject, withKeys ? QString()
                                              : QStringLiteral(" and not exists (select * from sysobjects o where"
                                                               " o.parent_obj = i.id and o.name = i.name and o.xtype in ('PK', 'UQ'))"));
    const QString filter = version >= 10 ? QStringLiteral("i.filter_definition") : QStringLiteral("null");
    const QString compression =
        version >= 10 ? QStringLiteral("stuff((select N',' + cast(p.partition_number as nvarchar(10)) + N':' +"
                                       " p.data_compression_desc from sys.partitions p where p.object_id = i.object_id"
                                       " and p.index_id = i.index_id order by p.partition_number for xml path('')), 1, 1, N'')")
                      : QStringLiteral("null");
    const QString xmlKind = version >= 11 ? QStringLiteral("xi.xml_index_type") : QStringLiteral("0");
    const QString spatial =
        version >= 10 ? QStringLiteral("sp.tessellation_scheme, sp.bounding_box_xmin, sp.bounding_box_ymin,"
                                       " sp.bounding_box_xmax, sp.bounding_box_ymax, sp.level_1_grid_desc,"
                                       " sp.level_2_grid_desc, sp.level_3_grid_desc, sp.level_4_grid_desc, sp.cells_per_object")
                      : QStringLiteral("null, null, null, null, null, null, null, null, null, null");
    // The options sys.indexes holds from 2016, 2017 and 2019 on, after the spatial ones; Azure SQL
    // Database has them all while it reports version 12.
    const int since = azure ? 99 : version;
    QString later;
    if (since >= 13)
        later += QStringLiteral(", i.compression_delay");
    if (since >= 14)
        later += QStringLiteral(", i.suppress_dup_key_messages");
    if (since >= 15)
        later += QStringLiteral(", i.optimize_for_sequential_key");
    const QString spatialJoin = version >= 10 ? QStringLiteral(" left outer join sys.spatial_index_tessellations sp"
                                                               " on sp.object_id = i.object_id and sp.index_id = i.index_id")
                                              : QString();
    return QueryUse(database) +
           QStringLiteral("select i.name, i.index_id, i.is_unique, i.type, c.name, ic.is_descending_key,"
                          " ic.is_included_column, %2, i.is_disabled, i.fill_factor, i.is_padded, i.ignore_dup_key,"
                          " i.allow_row_locks, i.allow_page_locks, st.no_recompute, %3,"
                          " case when ds.is_default = 1 then null else ds.name end,"
                          " (select pc.name from sys.index_columns pic inner join sys.columns pc on pc.object_id = pic.object_id"
                          " and pc.column_id = pic.column_id where pic.object_id = i.object_id and pic.index_id = i.index_id"
                          " and pic.partition_ordinal = 1), xu.name, xi.secondary_type_desc, %4, %5%8 from sys.indexes i"
                          " inner join sys.index_columns ic on ic.object_id = i.object_id and ic.index_id = i.index_id"
                          " inner join sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id"
                          " left outer join sys.stats st on st.object_id = i.object_id and st.stats_id = i.index_id"
                          " left outer join sys.data_spaces ds on ds.data_space_id = i.data_space_id"
                          " left outer join sys.xml_indexes xi on xi.object_id = i.object_id and xi.index_id = i.index_id"
                          " left outer join sys.indexes xu on xu.object_id = xi.object_id and xu.index_id = xi.using_xml_index_id%6"
                          " where i.object_id = %1%7 and i.is_hypothetical = 0 and i.type > 0"
                          " order by case when xi.using_xml_index_id is null then 0 else 1 end, i.index_id,"
                          " ic.is_included_column, ic.key_ordinal, ic.index_column_id")
               .arg(TableObject, filter, compression, xmlKind, spatial, spatialJoin,
                    withKeys ? QString() : QStringLiteral(" and i.is_primary_key = 0 and i.is_unique_constraint = 0"), later);
}

QList<CatalogIndex> IndexesFromRows(const QList<QVariantList>& rows)
{
    QList<CatalogIndex> indexes;
    for (int i = 0; i < rows.size();) {
        const QVariantList& head = rows.at(i);
        CatalogIndex index;
        index.name = RowText(head, 0);
        const QString id = RowText(head, 1);
        index.unique = RowFlag(head, 2);
        index.kind = RowText(head, 3).trimmed().toInt();
        for (; i < rows.size() && RowText(rows.at(i), 0) == index.name && RowText(rows.at(i), 1) == id; ++i) {
            const QString column = QuoteIdentifier(RowText(rows.at(i), 4));
            if (RowFlag(rows.at(i), 6))
                index.included << column;
            else
                index.keys << column + (RowFlag(rows.at(i), 5) ? QStringLiteral(" DESC") : QString());
        }
        index.filter = RowText(head, 7);
        index.disabled = CellFlag(head, 8, false);
        index.options.fillFactor = RowText(head, 9).trimmed().toInt();
        index.options.padIndex = CellFlag(head, 10, false);
        index.options.ignoreDupKey = CellFlag(head, 11, false);
        index.options.rowLocks = CellFlag(head, 12, true);
        index.options.pageLocks = CellFlag(head, 13, true);
        index.options.noRecompute = CellFlag(head, 14, false);
        index.options.compression = RowText(head, 15);
        index.dataSpace = RowText(head, 16);
        index.partitionColumn = RowText(head, 17);
        index.xmlUsing = RowText(head, 18);
        index.xmlFor = RowText(head, 19).trimmed();
        index.xmlKind = RowText(head, 20).trimmed().toInt();
        index.tessellation = RowText(head, 21).trimmed();
        if (!RowText(head, 22).isEmpty())
            for (int b = 22; b <= 25; ++b)
                index.boundingBox << RowText(head, b);
        if (!RowText(head, 26).isEmpty())
            for (int g = 26; g <= 29; ++g)
                index.grids << RowText(head, g).trimmed();
        index.cellsPerObject = RowText(head, 30).trimmed();
        index.options.compressionDelay = RowText(head, 31).trimmed().toInt();
        index.options.suppressDupKeyMessages = CellFlag(head, 32, false);
        index.options.optimizeForSequentialKey = CellFlag(head, 33, false);
        indexes << index;
    }
    return indexes;
}

QStringList DerivedComputedLeaveOut(const QList<TableColumn>& loaded, const QList<TableColumn>& now,
                                    const QStringList& changed)
{
    QStringList out;
    if (changed.isEmpty())
        return out;
    for (const TableColumn& c : now) {
        if (c.computed.isEmpty() || changed.contains(c.name))
            continue;
        const auto old = std::find_if(loaded.cbegin(), loaded.cend(), [&c](const TableColumn& o) { return o.name == c.name; });
        if (old == loaded.cend() || old->computed.isEmpty())
            continue;
        const QString member = QStringLiteral("column ") + QuoteIdentifier(c.name, true) + QStringLiteral(": ");
        // Before 2005 the length is "length", from 2005 "max_length".
        for (const QString& p : {QStringLiteral("system_type_id"), QStringLiteral("user_type_id"), QStringLiteral("type_name"),
                                 QStringLiteral("max_length"), QStringLiteral("length"), QStringLiteral("precision"),
                                 QStringLiteral("scale"), QStringLiteral("collation_name")})
            out << member + p;
        if (!(old->persisted && old->notNull))
            out << member + QStringLiteral("is_nullable");
    }
    return out;
}

QString SourceRenameRefusal(const QString& script, const QString& database, const QString& schema, const QString& table)
{
    const QStringList parts = source::CreatedObjectParts(script, {QLatin1String("TABLE")});
    if (parts.isEmpty())
        return {};
    const QString newName = parts.constLast();
    const QString newSchema = parts.size() > 1 && !parts.at(parts.size() - 2).isEmpty() ? parts.at(parts.size() - 2) : schema;
    // The parts in front of the schema: the database's, and a server's before it.
    const QStringList front = parts.mid(0, std::max<qsizetype>(parts.size() - 2, 0));
    const bool elsewhere = front.size() > 1 || (front.size() == 1 && !front.first().isEmpty() && front.first() != database);
    if (!elsewhere && newSchema == schema && newName == table)
        return {};
    const auto named = [elsewhere](const QStringList& in, const QString& s, const QString& n) {
        QString out;
        if (elsewhere)
            for (const QString& p : in)
                out += QuoteIdentifier(p, true) + u'.';
        return out + QuoteIdentifier(s, true) + u'.' + QuoteIdentifier(n, true);
    };
    return QStringLiteral("ソースの CREATE TABLE は、テーブルを別の名前で作成します。\r\n") + named({database}, schema, table) +
           QStringLiteral(" → ") + named(front, newSchema, newName) +
           QStringLiteral("\r\nソースからはテーブルの名前もスキーマも変更できません。CREATE TABLE の名前を元に戻してから作成してください。\r\n"
                          "テーブルの名前は、オブジェクト一覧でテーブルを選んで F2 キーを押すと変更できます。") +
           (newSchema != schema ? QStringLiteral("別のスキーマへは ALTER SCHEMA … TRANSFER で移せます。") : QString()) +
           (elsewhere ? QStringLiteral("ソースから別のデータベースにテーブルを作成することはできません。") : QString()) +
           QStringLiteral("\r\n何も実行していません。テーブルとそのデータは変更されていません。");
}

} // namespace qv::table
