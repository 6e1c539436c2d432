#include "tables/table_temporal_text.h"

#include "services/qvstrings.h"
#include "tables/define_text.h"
#include "tables/table_ddl.h"

namespace qv::table {

namespace {

using Failure = TemporalCheckFailure;

Failure Fail(const QString& message, Failure::Page page = Failure::Page::Current, Failure::Focus focus = Failure::Focus::None)
{
    return Failure{message, page, focus};
}

} // namespace

bool HistoryRetentionKept(int version, bool azure) { return azure || version >= 14; }

int TemporalType(const QVariantList& row) { return RowText(row, 0).trimmed().toInt(); }

TemporalSettings TemporalFromRow(const QVariantList& row)
{
    TemporalSettings s;
    s.versioned = TemporalType(row) == 2;
    s.historySchema = RowText(row, 1);
    s.historyTable = RowText(row, 2);
    s.startColumn = RowText(row, 3);
    s.startHidden = RowFlag(row, 5);
    s.endColumn = RowText(row, 6);
    s.endHidden = RowFlag(row, 8);
    // A table that keeps its history forever reads -1 INFINITE; one without history, NULL.
    const int period = RowText(row, 9).trimmed().toInt();
    const QString unit = RowText(row, 10).trimmed().toUpper();
    if (period > 0 && !unit.isEmpty() && unit != u"INFINITE") {
        s.retentionPeriod = period;
        s.retentionUnit = unit;
    }
    return s;
}

QStringList PeriodColumnCandidates(const QList<TableColumn>& columns)
{
    QStringList names;
    for (const TableColumn& c : columns)
        if (!c.name.isEmpty() && c.type == u"datetime2" && c.notNull)
            names << c.name;
    return names;
}

std::optional<TemporalCheckFailure> CheckTemporalSettings(bool exists, bool otherPageActive, const QString& schema,
                                                          const QString& table, const TemporalSettings& s,
                                                          const QList<TableColumn>& columns)
{
    using P = Failure::Page;
    using F = Failure::Focus;
    if (exists && otherPageActive)
        return Fail(QStringLiteral("テンポラルテーブルとして作成する場合は、権限タブとテンポラルタブ以外の情報を変更できません。"));
    if (s.historySchema == schema && s.historyTable == table)
        return Fail(QStringLiteral("履歴テーブルには別のテーブルを指定してください。"), P::Temporal, F::HistoryTable);
    if (s.startColumn.isEmpty())
        return Fail(QStringLiteral("テンポラルタブの期間開始列を入力して下さい。"), P::Temporal, F::StartColumn);
    if (s.endColumn.isEmpty())
        return Fail(QStringLiteral("テンポラルタブの期間終了列を入力して下さい。"), P::Temporal, F::EndColumn);
    if (s.startColumn == s.endColumn)
        return Fail(QStringLiteral("期間開始列と期間終了列は別の項目を指定してください。"), P::Temporal, F::StartColumn);
    bool primary = false, start = false, end = false;
    for (const TableColumn& c : columns) {
        primary = primary || c.primary;
        for (const bool isStart : {true, false}) {
            if (c.name != (isStart ? s.startColumn : s.endColumn))
                continue;
            const QString word = isStart ? QStringLiteral("期間開始列") : QStringLiteral("期間終了列");
            if (c.type.trimmed().toUpper() != u"DATETIME2" || !c.notNull)
                return Fail(QStringLiteral("テンポラルテーブルとして作成する場合は、%1にデータ型が[datetime2]かつ必須の項目を指定してください。")
                                .arg(word),
                            P::Define);
            if (!c.mask.isEmpty())
                return Fail(QStringLiteral("テンポラルテーブルとして作成する場合は、%1に動的データマスクを設定した項目を指定できません。").arg(word),
                            P::Temporal, isStart ? F::StartColumn : F::EndColumn);
            (isStart ? start : end) = true;
        }
    }
    if (!primary)
        return Fail(QStringLiteral("テンポラルテーブルとして作成する場合は、主キーを設定して下さい。"), P::Define);
    if (!start)
        return Fail(QStringLiteral("期間開始列には存在する項目を設定してください。"), P::Temporal, F::StartColumn);
    if (!end)
        return Fail(QStringLiteral("期間終了列には存在する項目を設定してください。"), P::Temporal, F::EndColumn);
    return std::nullopt;
}

QString RetentionText(const TemporalSettings& s)
{
    if (s.retentionPeriod <= 0 || s.retentionUnit.isEmpty())
        return QString();
    return QString::number(s.retentionPeriod) + u' ' + s.retentionUnit + (s.retentionPeriod == 1 ? QString() : QStringLiteral("S"));
}

QString VersioningClause(const TemporalSettings& s, int version, bool azure)
{
    QStringList options;
    if (!s.historySchema.isEmpty() && !s.historyTable.isEmpty())
        options << QStringLiteral("HISTORY_TABLE = ") + QuoteIdentifier(s.historySchema) + u'.' + QuoteIdentifier(s.historyTable)
                << QStringLiteral("DATA_CONSISTENCY_CHECK = ") + (s.consistency ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (const QString retention = RetentionText(s); !retention.isEmpty() && HistoryRetentionKept(version, azure))
        options << QStringLiteral("HISTORY_RETENTION_PERIOD = ") + retention;
    if (options.isEmpty())
        return QStringLiteral("(SYSTEM_VERSIONING = ON)");
    return QStringLiteral("(SYSTEM_VERSIONING = ON (") + options.join(QStringLiteral(", ")) + QStringLiteral("))");
}

QString PeriodColumnLine(const TableColumn& c, bool start, bool hidden)
{
    QString line = ColumnLineHead(c);
    line += start ? QStringLiteral(" GENERATED ALWAYS AS ROW START") : QStringLiteral(" GENERATED ALWAYS AS ROW END");
    if (hidden)
        line += QStringLiteral(" HIDDEN");
    if (!c.defaultValue.isEmpty()) {
        if (c.defaultValue.toUpper().contains(u"IDENTITY("))
            line += u' ' + c.defaultValue;
        else
            line += QStringLiteral(" DEFAULT ") + DefaultValueText(c.defaultValue, c.type);
    }
    line += c.notNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
    return line + u',';
}

QString TemporalTypeQuery()
{
    return QStringLiteral("select temporal_type from sys.tables where object_id = object_id(quotename(:OWNER) + '.' + "
                          "quotename(:NAME))");
}

QString PeriodDefaultsQuery(bool azure)
{
    if (azure)
        return QStringLiteral("select a.name from sys.default_constraints a inner join syscolumns b on a.parent_object_id = "
                              "b.id and parent_column_id = b.colid where a.parent_object_id = object_id(:TABLE) and "
                              "(b.name = :ST_COL or b.name = :ED_COL)");
    return QStringLiteral("select object_name(a.constid) from sysconstraints a inner join syscolumns b on a.colid = "
                          "b.colid and a.id = b.id inner join sysobjects c on a.constid = c.id and c.xtype = 'D' where "
                          "a.id = object_id(:TABLE) and (b.name = :ST_COL or b.name = :ED_COL)");
}

namespace {

// The patterns that leave a column of the table out of the check before COMMIT: its property
// `property` ("*" for the whole column).
QStringList ColumnLeaveOut(const QString& column, const QString& property)
{
    const QString member = QStringLiteral("column ") + QuoteIdentifier(column, true);
    if (property == u"*")
        return {member, member + QStringLiteral(": *")};
    return {member + QStringLiteral(": ") + property};
}

// Versioning switched on or off: the table's own row says so, its history table and retention
// come or go with it.
QStringList VersioningSwitchLeaveOut()
{
    return {QStringLiteral("table: temporal_type*"), QStringLiteral("table: history_table"),
            QStringLiteral("table: history_retention_period*")};
}

} // namespace

bool AppendTemporalScript(QStringList& lines, const TemporalChange& change, const TemporalLookups& look, QStringList* leaveOut)
{
    const TemporalSettings& now = change.now;
    const TemporalSettings& was = change.loaded;
    const bool valuesSame = now.historySchema == was.historySchema && now.historyTable == was.historyTable &&
                            now.startColumn == was.startColumn && now.endColumn == was.endColumn;
    const bool boxesSame = now.versioned == was.versioned && now.startHidden == was.startHidden &&
                           now.endHidden == was.endHidden;
    if (valuesSame && boxesSame)
        return true;
    const QString a = QStringLiteral("ALTER TABLE ") + QuoteIdentifier(change.schema) + u'.' + QuoteIdentifier(change.table);
    const QString go = QStringLiteral("go");
    QStringList out{DatabaseSwitchLine(change.database), go};
    QStringList changed; // what the statements change, for leaveOut
    const auto done = [&] {
        lines << out;
        if (leaveOut)
            *leaveOut << changed;
        return true;
    };

    if (!now.versioned) {
        // Only a versioned table has versioning to stop.
        if (!was.versioned)
            return true;
        out << a + QStringLiteral(" SET (SYSTEM_VERSIONING = OFF)") << go;
        changed << VersioningSwitchLeaveOut();
        if (look.askDropPeriod && look.askDropPeriod()) {
            out << a + QStringLiteral(" DROP PERIOD FOR SYSTEM_TIME") << go;
            for (const QString& c : {was.startColumn, was.endColumn})
                changed << ColumnLeaveOut(c, QStringLiteral("generated_always_type*")) << ColumnLeaveOut(c, QStringLiteral("is_hidden"));
        }
        return done();
    }

    const bool versionedNow = look.versionedNow && look.versionedNow();
    const bool columnsSame = now.startColumn == was.startColumn && now.endColumn == was.endColumn;
    const bool hiddenSame = now.startHidden == was.startHidden && now.endHidden == was.endHidden;
    const bool hadPeriod = !was.startColumn.isEmpty() && !was.endColumn.isEmpty();
    // The HIDDEN flag of a period column changes in place (SQL Server 2016 on, versioned or not):
    // nothing is dropped, the columns keep their values.
    const auto hiddenChanges = [&] {
        if (now.startHidden != was.startHidden) {
            out << a + QStringLiteral(" ALTER COLUMN ") + QuoteIdentifier(now.startColumn) +
                       (now.startHidden ? QStringLiteral(" ADD HIDDEN") : QStringLiteral(" DROP HIDDEN"))
                << go;
            changed << ColumnLeaveOut(now.startColumn, QStringLiteral("is_hidden"));
        }
        if (now.endHidden != was.endHidden) {
            out << a + QStringLiteral(" ALTER COLUMN ") + QuoteIdentifier(now.endColumn) +
                       (now.endHidden ? QStringLiteral(" ADD HIDDEN") : QStringLiteral(" DROP HIDDEN"))
                << go;
            changed << ColumnLeaveOut(now.endColumn, QStringLiteral("is_hidden"));
        }
    };
    // A versioned table whose HIDDEN flags alone change stays versioned.
    if (versionedNow && columnsSame && hadPeriod && !hiddenSame && now.historySchema == was.historySchema &&
        now.historyTable == was.historyTable) {
        hiddenChanges();
        return done();
    }
    QString oldStart = now.startColumn, oldEnd = now.endColumn;
    if (versionedNow) {
        out << a + QStringLiteral(" SET (SYSTEM_VERSIONING = OFF)") << go;
        oldStart = was.startColumn;
        oldEnd = was.endColumn;
        if (now.historySchema != was.historySchema || now.historyTable != was.historyTable)
            changed << QStringLiteral("table: history_table");
    } else {
        changed << VersioningSwitchLeaveOut();
    }
    if (columnsSame && hadPeriod && !hiddenSame) {
        hiddenChanges();
    } else if (!columnsSame || !hiddenSame) {
        if (!look.askRecreateColumns || !look.askRecreateColumns())
            return false;
        if (versionedNow)
            out << a + QStringLiteral(" DROP PERIOD FOR SYSTEM_TIME") << go;
        const QStringList defaults = look.defaultConstraints ? look.defaultConstraints(oldStart, oldEnd) : QStringList();
        if (!defaults.isEmpty()) {
            QStringList quoted;
            for (const QString& d : defaults) {
                quoted << QuoteIdentifier(d);
                for (const QString& kind : {QStringLiteral("constraint "), QStringLiteral("object ")})
                    changed << kind + QuoteIdentifier(d, true) << kind + QuoteIdentifier(d, true) + QStringLiteral(": *");
            }
            out << a + QStringLiteral(" DROP CONSTRAINT ") << quoted.join(QStringLiteral(", ")) << go;
        }
        out << a + QStringLiteral(" DROP COLUMN ") + QuoteIdentifier(oldStart) + QStringLiteral(", ") + QuoteIdentifier(oldEnd)
            << go;
        for (const QString& c : {oldStart, oldEnd, now.startColumn, now.endColumn})
            if (!changed.contains(ColumnLeaveOut(c, QStringLiteral("*")).first()))
                changed << ColumnLeaveOut(c, QStringLiteral("*"));
        out << a + QStringLiteral(" ADD ");
        QList<const TableColumn*> period;
        for (const TableColumn& c : change.columns) {
            if (c.name.isEmpty())
                continue;
            const bool start = c.name == now.startColumn;
            if (!start && c.name != now.endColumn)
                continue;
            out << PeriodColumnLine(c, start, start ? now.startHidden : now.endHidden);
            period << &c;
        }
        out << QStringLiteral("    PERIOD FOR SYSTEM_TIME (") + QuoteIdentifier(now.startColumn) + u',' +
                   QuoteIdentifier(now.endColumn) + u')'
            << go;
        for (const TableColumn* c : period)
            if (!c->comment.isEmpty())
                out << QStringLiteral("EXEC sp_addextendedproperty N'MS_Description', N") + QuoteLiteral(c->comment) +
                           QStringLiteral(", N") + QuoteLiteral(QStringLiteral("schema")) + QStringLiteral(", N") +
                           QuoteLiteral(change.schema) + QStringLiteral(", N'table', N") + QuoteLiteral(change.table) +
                           QStringLiteral(", N'column', N") + QuoteLiteral(c->name)
                    << go;
    }
    out << a + QStringLiteral(" SET ") + VersioningClause(now, change.version, change.azure) << go;
    return done();
}

} // namespace qv::table
