#include "tables/table_alter.h"

#include "services/qvstrings.h"
#include "tables/define_text.h"

#include <optional>

namespace qv::table {

namespace {

bool IsIdentityCapable(const QString& type)
{
    static const QStringList types{QStringLiteral("BIGINT"), QStringLiteral("DECIMAL"), QStringLiteral("INT"),
                                   QStringLiteral("NUMERIC"), QStringLiteral("SMALLINT"), QStringLiteral("TINYINT")};
    return types.contains(type.toUpper());
}

bool SameColumn(const TableColumn& a, const TableColumn& b)
{
    return a.name == b.name && a.type == b.type && a.length == b.length && a.notNull == b.notNull &&
           a.defaultValue == b.defaultValue && a.collation == b.collation && a.mask == b.mask &&
           a.comment == b.comment && a.primary == b.primary && a.loadedRow == b.loadedRow;
}

QString AlterColumnPadded(const QString& quoted)
{
    return quoted.size() < 31 ? quoted.leftJustified(31, u' ') : quoted;
}

// The snapshot row at the same grid position, or an empty column beyond it.
TableColumn SavedAt(const TableModel& m, int i)
{
    return i < m.saved.size() ? m.saved.at(i) : TableColumn{};
}

// The ALTER script changes the column with ALTER COLUMN.
bool AltersColumn(const TableColumn& c, const TableColumn& s)
{
    return c.type != s.type || c.length != s.length || c.notNull != s.notNull || c.collation != s.collation;
}

} // namespace

bool GridChanged(const TableModel& m)
{
    if (m.columns.size() != m.saved.size())
        return true;
    for (int i = 0; i < m.columns.size(); ++i)
        if (!SameColumn(m.columns.at(i), m.saved.at(i)))
            return true;
    return false;
}

bool MustRecreate(const TableModel& m, const RecreateFacts& f)
{
    if (m.isNew || f.scriptMode || f.sourcePage || f.storageChanged)
        return true;
    if (!GridChanged(m))
        return false;
    const int rows = int(m.columns.size());
    bool hasKey = false;
    int k = 0;
    for (int i = 0; i < rows; ++i) {
        const TableColumn& c = m.columns.at(i);
        if (c.primary)
            hasKey = true;
        if (IsIdentityCapable(c.type) && (c.defaultValue.toUpper().contains(u"IDENTITY") ||
                                          SavedAt(m, i).defaultValue.toUpper().contains(u"IDENTITY")))
            return true;
        if (c.loadedRow > 0 || !c.defaultValue.isEmpty()) {
            ++k;
            if (c.loadedRow != k)
                return true; // a loaded column moved, or a new column with a default
        } else if (i < rows - 1) {
            return true; // a new column that is not the last one
        }
    }
    if (k < m.saved.size())
        return true; // a loaded column was deleted
    if (f.azure && (f.loadedPrimary.trimmed().isEmpty() || !hasKey))
        return true;
    // ALTER COLUMN of a column that something depends on fails on the server (5074, 4922).
    std::optional<QStringList> depended;
    for (int i = 0; i < rows; ++i) {
        const TableColumn& c = m.columns.at(i);
        if (c.loadedRow <= 0 || c.name.isEmpty())
            continue;
        const TableColumn s = SavedAt(m, i);
        if (!AltersColumn(c, s))
            continue;
        if (!s.defaultValue.isEmpty() || s.primary)
            return true;
        if (!depended)
            depended = f.dependedColumns ? f.dependedColumns() : QStringList();
        if (depended->contains(s.name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString DependedColumnsQuery(int version, const QString& database)
{
    const QString use = DatabaseSwitchLine(database) + QStringLiteral("\r\n");
    const QString table = QStringLiteral("object_id(quotename(:OWNER) + '.' + quotename(:NAME))");
    if (version < 9)
        return use + QStringLiteral("select c.name from syscolumns c where c.id = %1 and ("
                                    "exists (select * from sysindexkeys k where k.id = c.id and k.colid = c.colid)"
                                    " or exists (select * from sysforeignkeys f where (f.fkeyid = c.id and f.fkey = c.colid)"
                                    " or (f.rkeyid = c.id and f.rkey = c.colid))"
                                    " or exists (select * from sysconstraints s where s.id = c.id and s.colid = c.colid)"
                                    " or exists (select * from sysdepends d inner join sysobjects o on o.id = d.id"
                                    " and o.xtype = 'C' where d.depid = c.id and d.depnumber = c.colid))"
                                    " order by c.colid")
                         .arg(table);
    // A CHECK on the table (no column of its own) names its columns in the expression
    // dependencies from version 10, as does a computed column (the table's own column
    // referencing it); in version 9 a computed column's are in sys.sql_dependencies.
    const QString tableCheck =
        version >= 10 ? QStringLiteral(" or exists (select * from sys.check_constraints k inner join"
                                       " sys.sql_expression_dependencies d on d.referencing_id = k.object_id"
                                       " where k.parent_object_id = c.object_id and d.referenced_id = c.object_id"
                                       " and d.referenced_minor_id = c.column_id)"
                                       " or exists (select * from sys.sql_expression_dependencies e"
                                       " where e.referencing_id = c.object_id and e.referencing_minor_id > 0"
                                       " and e.referenced_id = c.object_id and e.referenced_minor_id = c.column_id)")
                      : QStringLiteral(" or exists (select * from sys.sql_dependencies e where e.object_id = c.object_id"
                                       " and e.column_id > 0 and e.referenced_major_id = c.object_id"
                                       " and e.referenced_minor_id = c.column_id)");
    return use + QStringLiteral("select c.name from sys.columns c where c.object_id = %1 and ("
                                "exists (select * from sys.index_columns i where i.object_id = c.object_id"
                                " and i.column_id = c.column_id)"
                                " or exists (select * from sys.foreign_key_columns f where (f.parent_object_id = c.object_id"
                                " and f.parent_column_id = c.column_id) or (f.referenced_object_id = c.object_id"
                                " and f.referenced_column_id = c.column_id))"
                                " or exists (select * from sys.default_constraints d where d.parent_object_id = c.object_id"
                                " and d.parent_column_id = c.column_id)"
                                " or exists (select * from sys.check_constraints k where k.parent_object_id = c.object_id"
                                " and k.parent_column_id = c.column_id)%2)"
                                " order by c.column_id")
                     .arg(table, tableCheck);
}

QString CurrentDefaultQuery(bool azure)
{
    if (azure)
        return QStringLiteral("select a.name from sys.default_constraints a inner join syscolumns b"
                              " on a.parent_object_id = b.id and parent_column_id = b.colid"
                              " where a.parent_object_id = object_id(:TABLE) and b.name = :COL");
    return QStringLiteral("select object_name(a.constid) from sysconstraints a inner join syscolumns b"
                          " on a.colid = b.colid and a.id = b.id inner join sysobjects c on a.constid = c.id"
                          " and c.xtype = 'D' where a.id = object_id(:TABLE) and b.name = :COL");
}

QString OtherClusteredIndexQuery(int version, const QString& keyName)
{
    if (version < 9)
        return QStringLiteral("select * from sysindexes where id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))"
                              " and name <> N%1 and indid = 1").arg(QuoteLiteral(keyName));
    return QStringLiteral("select * from sys.indexes where object_id = object_id(quotename(:OWNER) + '.' + quotename(:NAME))"
                          " and name <> N%1 and type = 1").arg(QuoteLiteral(keyName));
}

namespace {
// The comment statements of an ALTER: the table's comment dropped, added or updated, then each
// column's the same way.
void AppendCommentChanges(QStringList& lines, const TableModel& m, const DdlOptions& o)
{
    const int rows = int(m.columns.size());
    const QString type = QuoteNLiteral(CommentLevelType(o.version));
    const QString target = type + QStringLiteral(", ") + QuoteNLiteral(m.schema) + QStringLiteral(", N'table', ") + QuoteNLiteral(m.name);
    if (m.comment.isEmpty() && !m.loadedComment.isEmpty())
        lines << QStringLiteral("EXEC sp_dropextendedproperty N'MS_Description', ") + target << QStringLiteral("go");
    else if (!m.comment.isEmpty() && m.comment != m.loadedComment)
        lines << (m.loadedComment.isEmpty() ? QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', ")
                                            : QStringLiteral("EXEC sp_updateextendedproperty N'MS_Description', ")) +
                     QuoteNLiteral(m.comment) + QStringLiteral(", ") + target
              << QStringLiteral("go");
    for (int i = 0; i < rows; ++i) {
        const TableColumn& c = m.columns.at(i);
        if (c.name.isEmpty())
            continue;
        const QString saved = c.loadedRow > 0 ? SavedAt(m, i).comment : QString();
        const QString column = QStringLiteral(", N'column', ") + QuoteNLiteral(c.name);
        if (!c.comment.isEmpty() && c.comment != saved) {
            if (saved.isEmpty())
                lines << QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', ") + QuoteNLiteral(c.comment) +
                             QStringLiteral(" , ") + target + column
                      << QStringLiteral("go");
            else
                lines << QStringLiteral("EXEC sp_updateextendedproperty N'MS_Description', ") + QuoteNLiteral(c.comment) +
                             QStringLiteral(", ") + target + column
                      << QStringLiteral("go");
        } else if (c.comment.isEmpty() && !saved.isEmpty()) {
            lines << QStringLiteral("EXEC sp_dropextendedproperty N'MS_Description', ") + target + column
                  << QStringLiteral("go");
        }
    }
}
} // namespace

void AppendAlterScript(QStringList& lines, const TableModel& m, const DdlOptions& o, const AlterLookups& look)
{
    const qsizetype startMark = lines.size();
    const QString use = DatabaseSwitchLine(m.database);
    const QString table = QuoteIdentifier(m.schema) + u'.' + QuoteIdentifier(m.name);
    const QString prefix = o.schemaPrefix.isEmpty() ? QuoteIdentifier(m.schema) + u'.' : o.schemaPrefix;
    const bool masks = o.version >= 13 && !o.azure;
    QStringList side;
    const int rows = int(m.columns.size());

    for (int i = 0; i < rows; ++i) {
        const TableColumn& c = m.columns.at(i);
        if (c.name.isEmpty())
            continue;
        if (c.loadedRow > 0) {
            const TableColumn s = SavedAt(m, i);
            if (c.name != s.name)
                side << use << QStringLiteral("go")
                     << QStringLiteral("Exec dbo.sp_rename @objname=N") +
                            QuoteLiteral(table + u'.' + QuoteIdentifier(s.name)) + QStringLiteral(", @newname=N") +
                            QuoteLiteral(c.name) + QStringLiteral(", @objtype=N'COLUMN'")
                     << QStringLiteral("go");
            if (AltersColumn(c, s)) {
                QString def = QStringLiteral("ALTER COLUMN  ") + AlterColumnPadded(QuoteIdentifier(c.name)) + u' ' + c.type;
                if (!c.length.isEmpty())
                    def += u'(' + c.length + u')';
                if (!c.collation.isEmpty())
                    def += QStringLiteral(" COLLATE ") + c.collation;
                def += c.notNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
                side << use << QStringLiteral("go") << QStringLiteral("ALTER TABLE ") + table << def
                     << QStringLiteral("go");
            }
            // A mask is set (or its function changed) by its own ALTER COLUMN … ADD MASKED: the
            // type form of ALTER COLUMN takes no mask.
            if (masks && c.mask != s.mask && !c.mask.isEmpty())
                side << QStringLiteral("ALTER TABLE ") + table
                     << QStringLiteral(" ALTER COLUMN ") + QuoteIdentifier(c.name) +
                            QStringLiteral(" ADD MASKED WITH (FUNCTION = ") + QuoteLiteral(c.mask) + u')'
                     << QStringLiteral("go");
            if (c.defaultValue != s.defaultValue) {
                QString constraint;
                if (!s.defaultValue.isEmpty()) {
                    for (const DefaultColumn& d : m.defaultColumns)
                        if (d.ColumnName == s.name) {
                            constraint = d.DefaultName;
                            break;
                        }
                    // The name before a rename: the lookup runs before the rename does.
                    const QString current = look.currentDefaultName ? look.currentDefaultName(s.name) : QString();
                    if (!current.isEmpty())
                        side << QStringLiteral("ALTER TABLE ") + table
                             << QStringLiteral(" DROP CONSTRAINT ") + QuoteIdentifier(current) << QStringLiteral("go");
                }
                if (!c.defaultValue.isEmpty()) {
                    const QString value = DefaultValueText(c.defaultValue, c.type);
                    side << QStringLiteral("ALTER TABLE ") + table
                         << (constraint.isEmpty() ? QStringLiteral("  ADD DEFAULT ")
                                                  : QStringLiteral("  ADD CONSTRAINT ") + QuoteIdentifier(constraint) +
                                                        QStringLiteral(" DEFAULT ")) +
                                value + QStringLiteral(" FOR ") + QuoteIdentifier(c.name)
                         << QStringLiteral("go");
                }
            }
        } else {
            QString def = QStringLiteral("ADD ") + AlterColumnPadded(QuoteIdentifier(c.name)) + u' ' + c.type;
            if (!c.length.isEmpty())
                def += u'(' + c.length + u')';
            if (!c.collation.isEmpty())
                def += QStringLiteral(" COLLATE ") + c.collation + u' ';
            if (!c.defaultValue.isEmpty())
                def += QStringLiteral(" DEFAULT ") + DefaultValueText(c.defaultValue, c.type);
            def += c.notNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
            side << use << QStringLiteral("ALTER TABLE ") + QuoteIdentifier(m.database, true) + u'.' + table << def
                 << QStringLiteral("go");
        }
    }
    if (masks)
        for (int i = 0; i < rows; ++i) {
            const TableColumn& c = m.columns.at(i);
            if (c.name.isEmpty() || c.loadedRow <= 0)
                continue;
            if (c.mask.isEmpty() && !SavedAt(m, i).mask.isEmpty())
                side << QStringLiteral("ALTER TABLE ") + table
                     << QStringLiteral(" ALTER COLUMN ") + QuoteIdentifier(c.name) + QStringLiteral(" DROP MASKED")
                     << QStringLiteral("go");
        }
    lines << side;

    // The key: dropped first (before every statement above), added last.
    bool keyChanged = false;
    QStringList keys;
    for (int i = 0; i < rows; ++i) {
        const TableColumn& c = m.columns.at(i);
        if (c.name.isEmpty())
            continue;
        if ((c.loadedRow > 0 && c.primary != SavedAt(m, i).primary) || (c.loadedRow <= 0 && c.primary))
            keyChanged = true;
        if (c.primary)
            keys << QuoteIdentifier(c.name);
    }
    if (keyChanged) {
        QString keyName = m.serverKey.name;
        if (!m.serverKey.columns.isEmpty() && !keyName.isEmpty()) {
            lines.insert(startMark, QStringLiteral("go"));
            lines.insert(startMark, QStringLiteral("ALTER TABLE ") + prefix + QuoteIdentifier(m.name) +
                                        QStringLiteral(" DROP CONSTRAINT ") + QuoteIdentifier(keyName));
        } else {
            keyName = QStringLiteral("PK_") + m.name;
        }
        if (!keys.isEmpty()) {
            const bool nonClustered = look.otherClusteredIndex && look.otherClusteredIndex(keyName);
            lines << QStringLiteral("ALTER TABLE ") + prefix + QuoteIdentifier(m.name) + QStringLiteral(" ADD CONSTRAINT ") +
                         QuoteIdentifier(keyName)
                  << (nonClustered ? QStringLiteral("PRIMARY KEY NONCLUSTERED (") : QStringLiteral("PRIMARY KEY (")) +
                         keys.join(QStringLiteral(", ")) + u')';
            if (!o.azure && o.writeStorage && !m.storageClause.isEmpty())
                lines << m.storageClause;
            lines << QStringLiteral("go");
        }
    }

    AppendCommentChanges(lines, m, o);
}

} // namespace qv::table
