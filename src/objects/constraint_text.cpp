#include "objects/constraint_text.h"

#include "services/options.h"
#include "services/qvstrings.h"
#include "tables/define_text.h"

#include <QRegularExpression>

namespace qv::constraint {

namespace {
QString Joined(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << QuoteTrimmed(n);
    return out.join(QStringLiteral(", "));
}

QString OneLine(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return QString(text).replace(breaks, QStringLiteral(" "));
}

} // namespace

int KindOfType(const QString& type)
{
    const QString t = type.trimmed().toUpper();
    if (t == QLatin1String("C"))
        return Check;
    if (t == QLatin1String("UQ"))
        return Unique;
    if (t == QLatin1String("PK"))
        return PrimaryKey;
    if (t == QLatin1String("F"))
        return ForeignKey;
    if (t == QLatin1String("D"))
        return Default;
    return -1;
}

DeleteAction ActionOfRule(const QString& rule)
{
    const QString r = rule.trimmed().toUpper();
    if (r == QLatin1String("CASCADE"))
        return Cascade;
    if (r == QLatin1String("SET NULL"))
        return SetNull;
    if (r == QLatin1String("SET DEFAULT"))
        return SetDefault;
    return NoAction;
}

ConstraintDef ConstraintFromCatalog(const QStringList& row, const QStringList& columns,
                                    const QStringList& foreignColumns)
{
    ConstraintDef def;
    def.existing = true;
    def.table = row.value(0);
    const int kind = KindOfType(row.value(1));
    def.kind = kind < 0 ? PrimaryKey : Kind(kind);
    def.updateAction = ActionOfRule(row.value(10));
    switch (def.kind) {
    case PrimaryKey:
    case Unique:
        def.columns = columns;
        break;
    case ForeignKey:
        def.refSchema = row.value(3);
        def.refIndex = row.value(4);
        def.deleteAction = ActionOfRule(row.value(5));
        def.refTable = row.value(6);
        for (qsizetype i = 0; i < columns.size(); ++i)
            def.pairs.append({columns.at(i), foreignColumns.value(i)});
        break;
    case Check:
        def.expression = row.value(2);
        break;
    case Default:
        def.defColumn = row.value(7);
        def.expression = row.value(8);
        break;
    }
    if (def.kind == ForeignKey || def.kind == Check) {
        def.enabled = row.value(9).trimmed() == QLatin1String("0");
        // A bit reads "1" (or "true" as some drivers give it); an int property 1.
        const auto set = [&row](int i) {
            const QString t = row.value(i).trimmed();
            return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        };
        def.untrusted = set(11);
        def.notForReplication = set(12);
    }
    return def;
}

bool WantsDatabaseSwitch(const TextContext& ctx, const QString& database)
{
    return !database.trimmed().isEmpty() &&
           SwitchWanted(ctx.scriptMode, ctx.databaseOption, ctx.azure, database, ctx.connectionDatabase);
}

QStringList CreateText(const ConstraintDef& def, const TextContext& ctx)
{
    QStringList out;
    // The switch names the definition's database; the Database option compares the
    // constraint's own.
    if (WantsDatabaseSwitch(ctx, def.database) && !def.defDatabase.trimmed().isEmpty())
        out << DatabaseSwitchLine(def.defDatabase) << GoLine();
    const QString table = ctx.schemaPrefix + QuoteTrimmed(def.table);
    // A switched-off or untrusted foreign key or check constraint is added back without checking
    // the rows (they may well break it): otherwise the DROP would succeed and the ADD fail, or the
    // constraint come back trusted. Switched on again after it, it stays untrusted.
    const bool checkable = def.existing && (def.kind == ForeignKey || def.kind == Check);
    const bool noCheck = checkable && (!def.enabled || def.untrusted);
    const QString notForReplication = checkable && def.notForReplication ? QStringLiteral("NOT FOR REPLICATION") : QString();
    out << QStringLiteral("ALTER TABLE ") + table +
               (noCheck ? QStringLiteral(" WITH NOCHECK ADD CONSTRAINT ") : QStringLiteral(" ADD CONSTRAINT ")) +
               QuoteTrimmed(def.name);
    switch (def.kind) {
    case Check:
        out << QStringLiteral("CHECK ") + (notForReplication.isEmpty() ? QString() : notForReplication + u' ') +
                   QStringLiteral("(") + OneLine(def.expression) + QStringLiteral(")");
        break;
    case Unique:
    case PrimaryKey:
        // An existing key keeps its clustering: without the keyword a primary key comes back
        // clustered and a unique constraint nonclustered.
        out << (def.kind == Unique ? QStringLiteral("UNIQUE ") : QStringLiteral("PRIMARY KEY ")) +
                   (!def.clustered ? QString()
                    : *def.clustered ? QStringLiteral("CLUSTERED ")
                                     : QStringLiteral("NONCLUSTERED ")) +
                   QStringLiteral("(") + Joined(def.columns) + QStringLiteral(")");
        if (def.keyOptions)
            out << table::KeyOptionLines(*def.keyOptions, ctx.dbVer, ctx.partitioned);
        if (!ctx.storageClause.isEmpty())
            out << ctx.storageClause;
        break;
    case ForeignKey: {
        QStringList referenced, own;
        for (const auto& p : def.pairs) {
            referenced << p.first;
            own << p.second;
        }
        static const char* const actions[] = {" CASCADE", " SET NULL", " NO ACTION", " SET DEFAULT"};
        QString line = QStringLiteral("FOREIGN KEY (") + Joined(own) + QStringLiteral(") REFERENCES ") +
                       ctx.refSchemaPrefix + QuoteTrimmed(def.refTable) + QStringLiteral(" (") + Joined(referenced) +
                       QStringLiteral(") ON DELETE") + QString::fromLatin1(actions[def.deleteAction]);
        if (def.updateAction != NoAction)
            line += QStringLiteral(" ON UPDATE") + QString::fromLatin1(actions[def.updateAction]);
        if (!notForReplication.isEmpty())
            line += u' ' + notForReplication;
        out << line;
        break;
    }
    case Default:
        out << QStringLiteral(" DEFAULT ") + OneLine(def.expression) + QStringLiteral(" FOR ") + QuoteTrimmed(def.defColumn);
        break;
    }
    if (def.existing && (def.kind == ForeignKey || def.kind == Check))
        out << GoLine()
            << QStringLiteral("ALTER TABLE ") + table +
                   (def.enabled ? QStringLiteral(" CHECK CONSTRAINT ") : QStringLiteral(" NOCHECK CONSTRAINT ")) +
                   QuoteTrimmed(def.name);
    out << GoLine();
    if ((def.kind == PrimaryKey || def.kind == Unique) && def.keyOptions)
        out << table::KeyAfterLines(*def.keyOptions, def.keyDisabled, table, def.name, ctx.dbVer);
    return out;
}

QStringList DropText(const ConstraintDef& def, const TextContext& ctx)
{
    QStringList out;
    const bool use = WantsDatabaseSwitch(ctx, def.database);
    if (use)
        out << DatabaseSwitchLine(def.database) << GoLine();
    const QString name = ObjectIdLiteral({def.schema, def.name});
    const QString table = ObjectIdLiteral({def.schema, def.table});
    if (ctx.azure)
        out << QStringLiteral("IF EXISTS (SELECT * FROM sys.all_objects WHERE object_id = object_id(") + name +
                   QStringLiteral(") and parent_object_id = object_id(") + table + QStringLiteral("))");
    else
        out << QStringLiteral("IF EXISTS (SELECT * FROM sysconstraints WHERE constid = object_id(") + name +
                   QStringLiteral(") and id = object_id(") + table + QStringLiteral("))");
    const QString database = use && !def.defDatabase.trimmed().isEmpty()
                                 ? QuoteIdentifier(def.defDatabase) + QLatin1Char('.')
                                 : QString();
    out << QStringLiteral("ALTER TABLE ") + database + QuoteTrimmed(def.schema) + QLatin1Char('.') + QuoteTrimmed(def.table) +
               QStringLiteral(" DROP CONSTRAINT ") + QuoteTrimmed(def.name)
        << GoLine();
    return out;
}

QString DeleteStatement(const ConstraintDef& def)
{
    return QStringLiteral("alter table ") +
           QuoteIdentifier(def.defDatabase) + QLatin1Char('.') + QuoteTrimmed(def.schema) + QLatin1Char('.') +
           QuoteTrimmed(def.table) + QStringLiteral(" drop constraint ") + QuoteTrimmed(def.name);
}

QString ConstraintSql(int dbVer)
{
    if (dbVer >= 10)
        return QStringLiteral(
                   "select object_name(a.parent_object_id) as TABLE_NAME, a.type as CONSTRAINT_TYPE, "
                   "cc.definition as SEARCH_CONDITION, object_schema_name(g.referenced_object_id) as R_OWNER, "
                   "ri.name as R_CONSTRAINT_NAME, replace(g.delete_referential_action_desc, '_', ' ') as DELETE_RULE, "
                   "object_name(g.referenced_object_id) as R_TABLE_NAME, "
                   "col_name(aa.parent_object_id, aa.parent_column_id) as DEF_COLUMN_NAME, "
                   "aa.definition as DEF_VALUE, objectproperty(a.object_id, 'CnstIsDisabled') as STATUS, "
                   "replace(g.update_referential_action_desc, '_', ' ') as UPDATE_RULE, "
                   "coalesce(cc.is_not_trusted, g.is_not_trusted) as NOT_TRUSTED, "
                   "coalesce(cc.is_not_for_replication, g.is_not_for_replication) as NOT_FOR_REPLICATION "
                   "from sys.all_objects a "
                   "left outer join sys.default_constraints aa on aa.object_id = a.object_id "
                   "left outer join sys.check_constraints cc on cc.object_id = a.object_id "
                   "left outer join sys.foreign_keys g on g.object_id = a.object_id "
                   "left outer join sys.indexes ri on ri.object_id = g.referenced_object_id and ri.index_id = "
                   "g.key_index_id "
                   "where a.object_id = ") +
               ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("NAME")) + QStringLiteral(" and a.type in ('PK', 'UQ', 'C', 'F', 'D')");
    const QString owner = dbVer >= 9 ? QStringLiteral("schema_name") : QStringLiteral("user_name");
    return QStringLiteral(
               "select object_name(a.id) as TABLE_NAME, b.xtype as CONSTRAINT_TYPE, c.CHECK_CLAUSE as "
               "SEARCH_CONDITION, %1(r.uid) as R_OWNER, ri.name as R_CONSTRAINT_NAME, d.DELETE_RULE as DELETE_RULE, "
               "r.name as R_TABLE_NAME, col_name(a.id, a.colid) as DEF_COLUMN_NAME, e.COLUMN_DEFAULT as DEF_VALUE, "
               "objectproperty(a.constid, 'CnstIsDisabled') as STATUS, d.UPDATE_RULE as UPDATE_RULE, "
               "objectproperty(a.constid, 'CnstIsNotTrusted') as NOT_TRUSTED, "
               "objectproperty(a.constid, 'CnstIsNotRepl') as NOT_FOR_REPLICATION "
               "from sysconstraints a "
               "inner join sysobjects b on b.id = a.constid "
               "left outer join INFORMATION_SCHEMA.CHECK_CONSTRAINTS c on a.constid = "
               "object_id(quotename(c.CONSTRAINT_SCHEMA) + '.' + quotename(c.CONSTRAINT_NAME)) "
               "left outer join INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS d on a.constid = "
               "object_id(quotename(d.CONSTRAINT_SCHEMA) + '.' + quotename(d.CONSTRAINT_NAME)) "
               "left outer join sysreferences f on f.constid = a.constid "
               "left outer join sysobjects r on r.id = f.rkeyid "
               "left outer join sysindexes ri on ri.id = f.rkeyid and ri.indid = f.rkeyindid "
               "left outer join INFORMATION_SCHEMA.COLUMNS e on b.xtype = 'D' and a.id = "
               "object_id(quotename(e.TABLE_SCHEMA) + '.' + quotename(e.TABLE_NAME)) and e.COLUMN_NAME = "
               "col_name(a.id, a.colid) "
               "where a.constid = ")
               .arg(owner) +
           ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("NAME"));
}

namespace {
// The foreign keys on a unique index of the referenced table, one row per column in the layout
// ReferencingKeySql describes; before version 9 the index is `i` (sysindexes), from 9 on `k`.
// keyJoin: what joins the key or index in, where: the condition that names it.
QString ReferencingSql(int dbVer, const QString& keyJoin, const QString& where)
{
    if (dbVer < 9)
        return QStringLiteral(
                   "select user_name(p.uid), p.name, o.name, col_name(f.fkeyid, f.fkey), col_name(f.rkeyid, f.rkey), "
                   "OBJECTPROPERTY(f.constid, 'CnstIsDeleteCascade'), OBJECTPROPERTY(f.constid, 'CnstIsUpdateCascade'), "
                   "OBJECTPROPERTY(f.constid, 'CnstIsDisabled'), OBJECTPROPERTY(f.constid, 'CnstIsNotTrusted'), "
                   "OBJECTPROPERTY(f.constid, 'CnstIsNotRepl') from sysforeignkeys f "
                   "inner join sysreferences r on r.constid = f.constid "
                   "inner join sysindexes i on i.id = r.rkeyid and i.indid = r.rkeyindid ") +
               keyJoin +
               QStringLiteral("inner join sysobjects o on o.id = f.constid inner join sysobjects p on p.id = f.fkeyid "
                              "where ") +
               where + QStringLiteral(" order by user_name(p.uid), p.name, o.name, f.keyno");
    return QStringLiteral("select schema_name(p.schema_id), p.name, fk.name, pc.name, rc.name, "
                          "fk.delete_referential_action, fk.update_referential_action, fk.is_disabled, fk.is_not_trusted, "
                          "fk.is_not_for_replication from sys.foreign_keys fk ") +
           keyJoin +
           QStringLiteral("inner join sys.objects p on p.object_id = fk.parent_object_id "
                          "inner join sys.foreign_key_columns fkc on fkc.constraint_object_id = fk.object_id "
                          "inner join sys.columns pc on pc.object_id = fkc.parent_object_id "
                          "and pc.column_id = fkc.parent_column_id "
                          "inner join sys.columns rc on rc.object_id = fkc.referenced_object_id "
                          "and rc.column_id = fkc.referenced_column_id "
                          "where ") +
           where + QStringLiteral(" order by schema_name(p.schema_id), p.name, fk.name, fkc.constraint_column_id");
}
} // namespace

QString ReferencingKeySql(int dbVer)
{
    const QString key = ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("NAME"));
    if (dbVer < 9)
        return ReferencingSql(dbVer, QStringLiteral("inner join sysobjects k on k.parent_obj = r.rkeyid and k.name = i.name "),
                              QStringLiteral("k.id = ") + key);
    return ReferencingSql(dbVer,
                          QStringLiteral("inner join sys.key_constraints k on k.parent_object_id = fk.referenced_object_id "
                                         "and k.unique_index_id = fk.key_index_id "),
                          QStringLiteral("k.object_id = ") + key);
}

QString ReferencingIndexKeySql(int dbVer)
{
    const QString table = ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("TABLENAME"));
    if (dbVer < 9)
        return ReferencingSql(dbVer, QString(), QStringLiteral("i.id = ") + table + QStringLiteral(" and i.name = :IDXNAME"));
    return ReferencingSql(dbVer,
                          QStringLiteral("inner join sys.indexes k on k.object_id = fk.referenced_object_id "
                                         "and k.index_id = fk.key_index_id "),
                          QStringLiteral("k.object_id = ") + table + QStringLiteral(" and k.name = :IDXNAME"));
}

QString IndexColumnSql(int dbVer)
{
    if (dbVer < 9)
        return QStringLiteral("select b.name from sysindexes a, syscolumns b, sysindexkeys c where a.id = b.id and "
                              "b.id = c.id and a.indid = c.indid and b.colid = c.colid and b.id = ") +
               ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("TABLENAME")) + QStringLiteral(" and a.name = :IDXNAME order by c.keyno");
    return QStringLiteral("select b.name from sys.index_columns a, sys.columns b, sys.indexes c where a.object_id = "
                          "b.object_id and b.object_id = c.object_id and a.column_id = b.column_id and a.index_id = "
                          "c.index_id and a.object_id = ") +
           ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("TABLENAME")) + QStringLiteral(" and c.name = :IDXNAME order by a.key_ordinal");
}

QString ForeignKeyColumnSql()
{
    return QStringLiteral("select COLUMN_NAME from INFORMATION_SCHEMA.KEY_COLUMN_USAGE where CONSTRAINT_SCHEMA = :OWNER "
                          "and CONSTRAINT_NAME = :NAME order by ORDINAL_POSITION");
}

QString ReferenceIndexSql(bool azure)
{
    if (azure)
        return QStringLiteral("select name from sys.indexes where object_id = ") + ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("NAME")) +
               QStringLiteral(" and name not like N'_WA_Sys%'");
    return QStringLiteral("select name from sysindexes where id = ") + ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("NAME")) +
           QStringLiteral(" and name not like N'_WA_Sys%'");
}

} // namespace qv::constraint
