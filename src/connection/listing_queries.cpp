/*
 * Builds the T-SQL that lists a database's objects, the columns the list shows for it, and the
 * entry made from a returned row. ChooseLayout picks the shape of a listing; Statement, Columns
 * and MakeEntry then work from that shape and meet only by position: the select's first column
 * gives the image, the second the caption, the rest the sub-items. A change to one select
 * therefore touches its Azure and older-server variants and the other two functions. Before SQL
 * Server 2005 the fragmentation figures come from a temporary table that has to exist on the
 * connection first.
 */
#include "connection/listing_queries.h"

#include "services/object_types.h"
#include "services/qvstrings.h"

#include <algorithm>
#include <string_view>

namespace qv::listing {

using catalog::ServerKind;
using catalog::UseText;
using catalog::VerStr;
using catalog::CommentJoin;
using catalog::CommentJoin8;

namespace {

// Azure SQL Database keeps its dates in UTC, so the query itself moves them nine hours forward:
// 20:00 arrives as 05:00 of the next day. The argument goes in unchanged and has to be valid in
// the select around it. The statements for other servers select the date as stored.
QString AzureDate(const QString& e)
{
    return QStringLiteral("dateadd(HOUR, 9, ") + e + QStringLiteral(")");
}

// Captions that several layouts share in Columns(). kCreated is also a mark there: the column
// whose caption has this text gets the last flag of Column set.
const char* const kName = "オブジェクト名";
const char* const kDatabase = "データベース名";
const char* const kOwner = "所有者";
const char* const kType = "タイプ";
const char* const kCreated = "作成日時";
const char* const kFileGroup = "ファイルグループ名";
const char* const kComment = "コメント";
const char* const kTable = "テーブル名";
const char* const kFragment = "断片化割合";
const char* const kPages = "ページ数";
// An N'' literal: a plain one reads as question marks on a database of a non-Japanese collation.
const char* const kNoPermission = "N'(権限がありません)' frg_per, '0' page_count, ";

// The fragmentation figures of each index once: the function gives a row per partition and
// allocation unit; the in-row data of all partitions counts, its fragmentation weighted by pages.
const QString PhysicalStatsPerIndex = QStringLiteral(
    "(select object_id, index_id, case when sum(page_count) > 0 then sum(avg_fragmentation_in_percent * page_count) / "
    "sum(page_count) else max(avg_fragmentation_in_percent) end avg_fragmentation_in_percent, sum(page_count) "
    "page_count from sys.dm_db_index_physical_stats(@dbid, null, null, null, null) where alloc_unit_type_desc = "
    "N'IN_ROW_DATA' group by object_id, index_id)");

// Statistics and hypothetical indexes are rows of sysindexes too.
QString RealIndexes(const QString& alias)
{
    // arg() puts the alias in at each %1. indexproperty gives null when it finds no such index,
    // and null = 0 is not true, so such a row drops out as well. The text begins with "and", so it
    // has to follow an open condition.
    return QStringLiteral(" and indexproperty(%1.id, %1.name, 'IsStatistics') = 0 and indexproperty(%1.id, %1.name, "
                          "'IsHypothetical') = 0 ").arg(alias);
}

// The index listings without the indexes of system tables (and, before 2005, of dtproperties):
// `alias` names the table the index belongs to.
QString UserTablesOnly(int version, const QString& alias)
{
    // Begins with "and" and is placed right after an inner join, where it narrows the join's
    // condition. It therefore has to be added before the next join or the where clause.
    return VerStr(version, 9, QStringLiteral("and %1.type not in (N'S', N'IT') ").arg(alias),
                  QStringLiteral("and %1.xtype not in (N'S', N'IT') and %1.name <> N'dtproperties' ").arg(alias));
}

// The subquery looks for the mark the database diagram tools leave on their own objects: class 1
// with minor_id 0 is the object itself, not one of its columns. "is null" means the mark was not
// found, so the object stays. Needs the alias a on sys.objects.
const QString SysFilter9 = QStringLiteral(
    " and a.type <> N'S' and a.name <> N'dtproperties' and (a.is_ms_shipped <> 1 and (select major_id from "
    "sys.extended_properties where major_id = a.object_id and minor_id = 0 and class = 1 and name = "
    "N'microsoft_database_tools_support') is null) ");
// The "is not null" tests matter because of the not(...) around them: objectproperty gives null
// for an object it cannot judge, and not(null = 1) is unknown, which would drop the row. With the
// test the inner part is false and the row stays. Tables are outside the type list, so the
// property tests never remove them.
const QString SysFilter8 = QStringLiteral(
    " and a.xtype <> N'S' and a.name <> N'dtproperties' and not(a.xtype in (N'V', N'P',N'RF',N'X', N'FN', N'IF', "
    "N'TF') and (objectproperty(a.id, N'IsMSShipped') is not null and objectproperty(a.id, N'IsMSShipped') = 1 or "
    "objectproperty(a.id, N'IsSystemTable') is not null and objectproperty(a.id, N'IsSystemTable') = 1)) ");

// Lists tables with file group, comment and, where the server has them, temporal relations. TYPES
// goes into "in (...)" unchecked, so the request's type has to be one TypeCodes knows; an empty
// list would be a syntax error.
QStringList TableStatement(const Request& r, const QString& DBLIT, const QString& PAT, const QString& TYPES)
{
    const int v = r.kind.version;
    const QString USE = UseText(r.database);
    if (r.kind.azure) {
        const QString joins = QStringLiteral(" from dbo.sysobjects as a") +
                              QStringLiteral(" left outer join sys.indexes as c on c.object_id = a.id and c.index_id < 2") +
                              QStringLiteral(" left outer join sys.tables as e on e.object_id = a.id") +
                              QStringLiteral(" where a.name like N") + PAT;
        QString line = USE + QStringLiteral("select distinct xtype, a.name, N") + DBLIT +
                       QStringLiteral(", schema_name(a.uid) owner, a.xtype, ") + AzureDate(QStringLiteral("crdate"));
        // SourceStatement also hands Azure's table listing to this function, with its own layout.
        // Only with Layout::Table do the codes from TypeCodes count, which include system tables
        // when showSysObj is on; otherwise just type U is listed.
        if (r.layout == Layout::Table)
            line += QStringLiteral(" , N'(NONE)', '' as comment") + joins + QStringLiteral(" and a.xtype in (") + TYPES +
                    QStringLiteral(") ");
        else
            line += QStringLiteral(", N'(NONE)', '' as comment") + joins + QStringLiteral(" and a.xtype in ('U') ");
        return {line};
    }
    // Temporal tables came with SQL Server 2016, version 13. Columns adds its eighth column under
    // the same condition (version > 12); the two have to change together.
    const bool temporal = v >= 13;
    // distinct is needed because the join to sysindexes below gives a row per index and statistic.
    // A table with a clustered index and three others comes back four times; from 2005 on the file
    // group is taken from the one data space first, so the four rows are equal and fold into one.
    QString line = USE + QStringLiteral("select distinct a.xtype, a.name, N") + DBLIT + QStringLiteral(", ") +
                   VerStr(v, 9, QStringLiteral("schema_name(a.uid)"), QStringLiteral("user_name(a.uid)")) +
                   QStringLiteral(" owner, a.xtype, a.crdate, ") +
                   VerStr(v, 9,
                          QStringLiteral("case when d.name is not null then d.name when filegroup_name(f.groupid) is not "
                                         "null then filegroup_name(f.groupid) else N'(NONE)' end, "),
                          QStringLiteral("isnull(filegroup_name(f.groupid), N'(NONE)') , ")) +
                   QStringLiteral(" cast(b.value as nvarchar(4000)) as comment ");
    // temporal_type 1 is a history table, shown with the name of the table it keeps the history
    // of; 2 is a system-versioned table, shown with the name of its history table. Other tables
    // get an empty text, so the row keeps its width.
    if (temporal)
        line += S(", case when e.temporal_type = 1 then N'履歴(' + temptbl.name + ')' when e.temporal_type = 2 then "
                  "N'システムバージョン管理(' + histtbl.name + ')' else '' end ");
    // index_id < 2 picks the heap (0) or the clustered index (1). A table has exactly one of them,
    // so this join adds no rows and d is the data space the table's own rows are in.
    line += QStringLiteral("from dbo.sysobjects as a ") +
            VerStr(v, 9,
                   QStringLiteral("left outer join sys.extended_properties as b on b.name = N'MS_Description' and "
                                  "b.major_id = a.id and b.minor_id = 0 left outer join sys.indexes as c on c.object_id "
                                  "= a.id and c.index_id < 2 left outer join sys.data_spaces as d on d.data_space_id = "
                                  "c.data_space_id left outer join sys.tables as e on e.object_id = a.id "),
                   QStringLiteral("left outer join dbo.sysproperties as b on b.name = N'MS_Description' and b.id = a.id "
                                  "and b.smallid = 0 "));
    // The two joins look in opposite directions: temptbl is the table that names this one as its
    // history, histtbl the one this table names. Both use the alias e, so they have to come after
    // the join to sys.tables above.
    if (temporal)
        line += QStringLiteral("left outer join sys.tables as temptbl ON temptbl.history_table_id = e.object_id left "
                               "outer join sys.tables as histtbl ON histtbl.object_id = e.history_table_id ");
    // The where clause closes this piece so that the system-object condition, which begins with
    // "and", can follow it.
    line += QStringLiteral("left outer join dbo.sysindexes as f on f.id = a.id ") + QStringLiteral("where a.name like N") +
            PAT + QStringLiteral(" and a.xtype in (") + TYPES + QStringLiteral(") ");
    QStringList lines{line};
    if (!r.showSysObj)
        lines << VerStr(v, 9,
                        QStringLiteral(" and (select major_id from sys.extended_properties where major_id = a.id and "
                                       "minor_id = 0 and class = 1 and name = N'microsoft_database_tools_support') is "
                                       "null "),
                        QStringLiteral(" and a.name <> N'dtproperties'"));
    return lines;
}

// The first and fifth columns are the constant N'PK', so constraints of each kind get the same
// image and type name in MakeEntry; the real kind (primary key, unique, foreign key, check,
// default) is in the sixth column and the table in the seventh.
QStringList ConstraintStatement(const Request& r, const QString& DBLIT, const QString& PAT)
{
    const QString USE = UseText(r.database);
    if (r.kind.azure)
        return {USE + QStringLiteral("select N'PK', object_name(a.object_id), N") + DBLIT + QStringLiteral(", ") +
                QStringLiteral("schema_name(a.schema_id) owner, N'PK' XTYPE, A.TYPE, object_name(a.parent_object_id)") +
                QStringLiteral("from sys.all_objects as a ") +
                QStringLiteral("where a.type in(N'PK',N'UQ',N'F',N'C', 'D') and a.name like N") + PAT +
                QStringLiteral("order by type, name")};
    QStringList lines{USE + QStringLiteral("select N'PK', object_name(a.constid), N") + DBLIT + QStringLiteral(", ") +
                      VerStr(r.kind.version, 9, QStringLiteral("schema_name(b.uid)"), QStringLiteral("user_name(b.uid)")) +
                      QStringLiteral(" owner, N'PK' xtype, b.xtype, object_name(a.id) ") +
                      QStringLiteral("from dbo.sysconstraints as a") +
                      QStringLiteral(" inner join dbo.sysobjects as b on b.id = a.constid")};
    // The system-object filter is a join to the table that owns the constraint, not a condition on
    // the constraint, so it has to come before the where clause.
    if (!r.showSysObj)
        lines << QStringLiteral(" inner join sysobjects as c on c.id = a.id and c.xtype = N'U' and c.name <> N'dtproperties'");
    lines << QStringLiteral("where b.name like N") + PAT;
    return lines;
}

// Lists objects of one type, or of all types for "%". Each select joined by union has to give the
// same eight columns: the eighth is the table of an index and a null elsewhere. Columns gives it
// no column of its own, but MakeEntry still keeps it as the last sub-item.
QStringList SourceStatement(const Request& r, const QString& DB, const QString& DBLIT, const QString& PAT,
                            const QString& TYPES)
{
    const int v = r.kind.version;
    const bool azure = r.kind.azure;
    const QString USE = UseText(r.database);
    // r.type is compared here and below as it stands, while TypeCodes ignores case, so a request
    // has to carry its type in capitals.
    if (azure && r.type == QLatin1String("TABLE"))
        return TableStatement(r, DBLIT, PAT, TYPES);
    QStringList lines;
    if (azure) {
        lines << USE + QStringLiteral("select a.type, a.name, N") + DBLIT +
                     QStringLiteral(", schema_name(a.schema_id) owner, a.type, ") + AzureDate(QStringLiteral("a.create_date")) +
                     QStringLiteral(", '' as comment ") + QStringLiteral(" , cast(null as varchar) ") + QStringLiteral("from ") +
                     DB + QStringLiteral(".sys.objects as a ") + QStringLiteral("where a.name like ") + PAT +
                     QStringLiteral("and (a.type not in(N'S',N'U') or a.object_id in (select object_id from ") + DB +
                     QStringLiteral(".sys.tables)) ");
    } else {
        // Rows of type S or U have to be in sys.tables too, which leaves out the system base
        // tables that sys.objects also lists. Objects of other types pass without that check.
        const QString s9 = QStringLiteral("select a.type, a.name, N") + DBLIT +
                           QStringLiteral(", schema_name(a.schema_id) owner, a.type, a.create_date, cast(b.value as "
                                          "nvarchar(4000)) as comment ") +
                           QStringLiteral(" , cast(null as varchar) ") + QStringLiteral("from ") + DB +
                           QStringLiteral(".sys.objects as a ") + QStringLiteral("left outer join ") + CommentJoin(DB) +
                           QStringLiteral("where a.name like N") + PAT +
                           QStringLiteral("and (a.type not in(N'S',N'U') or a.object_id in (select object_id from ") + DB +
                           QStringLiteral(".sys.tables)) ");
        // Before 2005 there is no sys schema: owners are users and the dates and types come from
        // sysobjects. The columns stay in the order of the newer select.
        const QString s8 = QStringLiteral("select a.xtype, a.name, N") + DBLIT +
                           QStringLiteral(", user_name(a.uid) owner, a.xtype, a.crdate, cast(b.value as nvarchar(4000)) "
                                          "as comment ") +
                           QStringLiteral(" , cast(null as varchar) ") + QStringLiteral("from ") + DB +
                           QStringLiteral(".dbo.sysobjects as a ") + QStringLiteral("left outer join ") + CommentJoin8(DB) +
                           QStringLiteral("where a.name like N") + PAT;
        lines << USE + VerStr(v, 9, s9, s8);
    }
    // The type and system-object conditions extend the where clause of the first select, so they
    // have to be added before a union starts the next one. For "%" TypeCodes gives nothing and the
    // types stay open.
    if (!TYPES.isEmpty())
        lines << VerStr(v, 9, QStringLiteral(" and a.type in ("), QStringLiteral(" and a.xtype in (")) + TYPES +
                     QStringLiteral(")");
    if (!r.showSysObj)
        lines << (azure ? QStringLiteral("and a.type <> N'S' and a.name <> N'dtproperties'") : VerStr(v, 9, SysFilter9, SysFilter8));
    const bool all = r.type == QLatin1String("%");
    // Indexes are not rows of the object views, so the listing of all types fetches them with a
    // select of their own. They have no creation date in the catalog; the date shown is that of
    // their table.
    if (all) {
        // Added between the inner join and the where clause, where it becomes part of the join's
        // condition on the index's table d.
        const QString filter = QStringLiteral(" and d.xtype not in (N'S', N'IT') and d.name <> N'dtproperties' ");
        if (azure) {
            lines << QStringLiteral(" union select N'IX' xtype, c.name, N") + DBLIT +
                         QStringLiteral(", schema_name(d.uid) owner, N'IX' object_type, ") + AzureDate(QStringLiteral("d.crdate")) +
                         QStringLiteral(", '' comment ") + QStringLiteral(" ,object_name(object_id )") +
                         QStringLiteral("from sys.indexes c ") + QStringLiteral("inner join sys.sysobjects d on c.object_id = d.id");
            if (!r.showSysObj)
                lines << filter;
            // Index id 0 is a heap and 255 the row that stands for text and image data; neither is
            // an index. Names that begin with _WA_Sys are statistics the server made by itself.
            lines << QStringLiteral("where c.name like N") + PAT << QStringLiteral("  and c.name not like N'_WA_Sys%' ")
                  << QStringLiteral("  and c.index_id > 0 and c.index_id <> 255 ");
        } else {
            lines << QStringLiteral(" union select N'IX' xtype , c.name, N") + DBLIT + QStringLiteral(",") +
                         VerStr(v, 9, QStringLiteral("schema_name(d.uid)"), QStringLiteral("user_name(d.uid)")) +
                         QStringLiteral(" owner, N'IX' object_type, d.crdate, '' comment ") +
                         QStringLiteral(" ,object_name(c.id) ") + QStringLiteral(" from ") + DB +
                         QStringLiteral(".dbo.sysindexes c ") + QStringLiteral("inner join ") + DB +
                         QStringLiteral(".dbo.sysobjects d on d.id = c.id and c.indid > 0 ");
            if (!r.showSysObj)
                lines << filter;
            lines << QStringLiteral("where c.name like N") + PAT << QStringLiteral("  and c.name not like N'_WA_Sys%' ")
                  << QStringLiteral("  and c.indid > 0 and c.indid <> 255 ") + RealIndexes(QStringLiteral("c"));
        }
    }
    // sys.all_views adds the system views that sys.objects leaves out. It holds the user's views
    // as well, which the first select has found already; union (not union all) folds the equal
    // rows, so both selects have to give a view the same values.
    if ((all || r.type == QLatin1String("VIEW")) && v >= 9 && r.showSysObj) {
        if (azure)
            lines << QStringLiteral(" union select a.type, a.name, N") + DBLIT +
                         QStringLiteral(", schema_name(a.schema_id) owner, a.type, ") + AzureDate(QStringLiteral("a.create_date")) +
                         QStringLiteral(", '' as comment , cast(null as varchar)") + QStringLiteral("from ") + DB +
                         QStringLiteral(".sys.all_views as a ") + QStringLiteral("where a.name like N") + PAT;
        else
            lines << QStringLiteral(" union select a.type, a.name, N") + DBLIT +
                         QStringLiteral(", schema_name(a.schema_id) owner, a.type, a.create_date, cast(b.value as "
                                        "nvarchar(4000)) as comment , cast(null as varchar)") +
                         QStringLiteral("from ") + DB + QStringLiteral(".sys.all_views as a ") +
                         QStringLiteral("left outer join ") + CommentJoin(DB) +
                         QStringLiteral("where a.name like N") + PAT;
    }
    return lines;
}

// Takes the data space's own name first, as that also covers partition schemes, for which
// filegroup_name gives null. Needs the aliases a for sys.indexes and c for sys.data_spaces, and
// ends without a comma because it is the last column.
const QString FG9 = QStringLiteral(
    "case when c.name is not null then c.name when filegroup_name(a.data_space_id) is not null then "
    "filegroup_name(a.data_space_id) else N'(NONE)' end ");

// The pieces have to stay in this order: select and inner join, the filter on the table b that
// narrows that join, the left join for the figures, then the where clause.
QStringList IndexStatement(const Request& r, const QString& DBLIT, const QString& PAT)
{
    const int v = r.kind.version;
    const bool shown = r.fragmentShown && !r.kind.azure;
    const QString USE = UseText(r.database);
    QStringList lines;
    if (r.kind.azure) {
        lines << USE + QStringLiteral("select N'IX', a.name, N") + DBLIT +
                     QStringLiteral(", schema_name(b.schema_id) owner, N'IX' xtype, object_name(a.object_id), N'(NONE)'") +
                     QStringLiteral("from sys.indexes as a ") +
                     QStringLiteral("inner join sys.objects as b on b.object_id = a.object_id");
    } else {
        // The third argument of round cuts off instead of rounding: 37.89 percent becomes 0.37.
        // The page count is divided as a float, so 1234 pages give 12.34 and not 12. An index
        // without statistics in the left join shows 0 for both.
        const QString frag9 = QStringLiteral(
            "case when avg_fragmentation_in_percent is null then N'0' else round(avg_fragmentation_in_percent / 100, "
            "2, 1) end frg_per, case when page_count is null then N'0' else round(cast(page_count as float) / 100, 2) "
            "end page_count, ");
        // Scan density runs the other way, with 100 meaning no fragmentation, so it is turned
        // round: 85 gives 0.15. The page count comes from sysindexes itself, not from the
        // temporary table.
        const QString frag8 = QStringLiteral(
            "case when scandensity = 100 then N'0' when scandensity is null then N'0' else round((100 - scandensity) "
            "/ 100, 2, 1) end frg_per, case when dpages is null then N'0' else round(cast(dpages as float) / 100 ,2) "
            "end page_count, ");
        // Without the figures two constants take their places, so the columns after them keep
        // their positions and MakeEntry can still leave out the seventh and eighth by number.
        const QString figures9 = shown ? frag9 : S(kNoPermission);
        const QString figures8 = shown ? frag8 : S(kNoPermission);
        const QString i9 = QStringLiteral("select N'IX', a.name, N") + DBLIT +
                           QStringLiteral(", schema_name(b.schema_id) owner, N'IX' xtype, object_name(a.object_id), ") +
                           figures9 + FG9 + QStringLiteral("from sys.indexes as a ") +
                           QStringLiteral("left outer join sys.data_spaces as c on c.data_space_id = a.data_space_id ") +
                           QStringLiteral("inner join sys.objects as b on b.object_id = a.object_id ");
        const QString i8 = QStringLiteral("select N'IX', a.name, N") + DBLIT +
                           QStringLiteral(", user_name(b.uid) owner, N'IX' xtype, object_name(a.id), ") + figures8 +
                           QStringLiteral("isnull(filegroup_name(a.groupid), N'(NONE)') ") +
                           QStringLiteral("from dbo.sysindexes as a ") +
                           QStringLiteral("inner join dbo.sysobjects as b on b.id = a.id ") +
                           QStringLiteral(" and a.indid > 0 and a.indid <> 255");
        // PhysicalStatsPerIndex reads @dbid, so the variable has to be declared in the same batch
        // whenever that subquery is joined.
        const QString declare = shown ? QStringLiteral("declare @dbid smallint \r\nset @dbid = (select db_id()) \r\n") : QString();
        lines << USE + VerStr(v, 9, declare + i9, i8);
    }
    if (!r.showSysObj)
        lines << UserTablesOnly(v, QStringLiteral("b"));
    // Left joins, so an index without figures is still listed. The older branch needs #temp_idx
    // filled beforehand on this connection (see NeedsContiguityReport).
    if (shown)
        lines << VerStr(v, 9,
                        QStringLiteral("left outer join ") + PhysicalStatsPerIndex +
                            QStringLiteral(" as e on a.index_id = e.index_id and a.object_id = e.object_id"),
                        QStringLiteral("left outer join #temp_idx as c on a.id = c.objectid and a.indid = c.indexid"));
    // A heap has a null name in sys.indexes, so the like condition drops it without a test on the
    // index id. The property check is only for sysindexes; sys.indexes holds no statistics.
    lines << QStringLiteral("where a.name like N") + PAT << QStringLiteral("and a.name not like N'_WA_Sys%' ") +
                 (r.kind.version < 9 && !r.kind.azure ? RealIndexes(QStringLiteral("a")) : QString());
    return lines;
}

// The index listing with the creation date and a comment column in place of the file group. It
// reads sysindexes on all servers but Azure, whatever their version.
QStringList Index2Statement(const Request& r, const QString& DB, const QString& DBLIT, const QString& PAT)
{
    const int v = r.kind.version;
    const QString USE = UseText(r.database);
    if (r.kind.azure) {
        QStringList lines{USE + QStringLiteral("select N'IX', a.name, N") + DBLIT +
                          QStringLiteral(", schema_name(b.schema_id) owner, N'IX' xtype, object_name(a.object_id), ") +
                          AzureDate(QStringLiteral("B.CREATE_DATE")) + QStringLiteral(", N'' comment ") +
                          QStringLiteral("from sys.indexes as a ") +
                          QStringLiteral("inner join sys.objects as b on b.object_id = a.object_id ") +
                          QStringLiteral("where a.name like N") + PAT + QStringLiteral("and a.name not like N'_WA_Sys%' ")};
        if (!r.showSysObj)
            lines << QStringLiteral("and b.type not in (N'S', N'IT') ");
        return lines;
    }
    const bool shown = r.fragmentShown;
    QStringList lines;
    // @dbid is declared in each case, also when no figures are joined and nothing reads it.
    lines << USE + QStringLiteral("declare @dbid smallint \r\nset @dbid = (select db_id()) \r\n") +
                 QStringLiteral("select N'IX' xtype , c.name, N") + DBLIT + QStringLiteral(",") +
                 VerStr(v, 9, QStringLiteral("schema_name(d.uid)"), QStringLiteral("user_name(d.uid)")) +
                 QStringLiteral(" owner, N'IX' object_type, d.name table_name,");
    if (shown)
        lines << VerStr(v, 9,
                        QStringLiteral("case when avg_fragmentation_in_percent is null then N'0' else "
                                       "round(avg_fragmentation_in_percent / 100, 2, 1) end frg_per, case when page_count "
                                       "is null then N'0' else round(page_count / 100, 2) end page_count, d.crdate, '' "
                                       "comment "),
                        QStringLiteral("case when scandensity = 100 then N'0' when scandensity is null then N'0' else "
                                       "round((100 - scandensity) / 100, 2, 1) end frg_per, case when dpages is null then "
                                       "N'0' else round(cast(dpages as float) / 100 ,2) end page_count, d.crdate, ' ' "
                                       "comment "));
    else
        lines << S(kNoPermission) + VerStr(v, 9, QStringLiteral("d.crdate, '' comment "), QStringLiteral("d.crdate, ' ' comment "));
    // d is the table the index belongs to: it gives the owner, the table name and the date, so the
    // date shown is the table's. The conditions on indid are part of the join, and UserTablesOnly
    // extends them.
    lines << QStringLiteral(" from ") + DB + QStringLiteral(".dbo.sysindexes c ") + QStringLiteral("inner join ") + DB +
                 QStringLiteral(".dbo.sysobjects d on d.id = c.id and c.indid > 0 and c.indid <> 255");
    if (!r.showSysObj)
        lines << UserTablesOnly(v, QStringLiteral("d"));
    // On older servers a name that begins with # is found in the session's temporary tables
    // whatever stands before it, so this is the same table TempIdxCreateSql makes.
    if (shown)
        lines << VerStr(v, 9,
                        QStringLiteral("left outer join ") + PhysicalStatsPerIndex +
                            QStringLiteral(" as e on c.indid = e.index_id and d.id = e.object_id"),
                        QStringLiteral("left outer join tempdb.dbo.#temp_idx as e on d.id = e.objectid and c.indid = "
                                       "e.indexid"));
    // Unlike in IndexStatement the property check applies to each version, since this select
    // always reads sysindexes, where statistics are rows too.
    lines << QStringLiteral("where c.name like N") + PAT << QStringLiteral("and c.name not like N'_WA_Sys%' ") + RealIndexes(QStringLiteral("c"));
    return lines;
}
} // namespace

// Maps a type to the shape of its listing, ignoring case. Constraints have one shape; indexes have
// two, by treeData; tables and synonyms have their own only with treeData. What is left, "%"
// included, uses the source layout.
Layout ChooseLayout(const QString& type, bool treeData)
{
    const QString t = type.toUpper();
    if (t == QLatin1String("INDEX"))
        return treeData ? Layout::Index : Layout::Index2;
    if (t == QLatin1String("CONSTRAINT"))
        return Layout::Constraint;
    if (treeData && t == QLatin1String("TABLE"))
        return Layout::Table;
    if (treeData && t == QLatin1String("SYNONYM"))
        return Layout::Synonym;
    return Layout::Source;
}

// Both index layouts share one name here, although Columns gives them different id prefixes. A
// value outside the enum gives a null string.
QString ViewType(Layout layout)
{
    switch (layout) {
    case Layout::Table: return QStringLiteral("TABLE");
    case Layout::Synonym: return QStringLiteral("SYNONYM");
    case Layout::Constraint: return QStringLiteral("CONSTRAINT");
    case Layout::Source: return QStringLiteral("SOURCE");
    case Layout::Index:
    case Layout::Index2: return QStringLiteral("INDEX");
    }
    return QString();
}

// The columns follow the select from its second column on: the first is the caption, the next ones
// the sub-items. In a constraint listing, for example, the select's seventh column, the table, is
// the sixth here. A select may give more values than there are columns, as Azure's table listing
// does with its file group and comment.
std::vector<Column> Columns(Layout layout, const ServerKind& kind, bool fragmentDown)
{
    // The Azure index statements select no fragmentation figures, so the option has no effect on
    // the columns there.
    const bool down = fragmentDown && !kind.azure;
    // The id is the layout's prefix and a number, such as TABLE4. string_view compares the
    // caption's text, not its address, so the flag does not depend on how equal literals are
    // stored.
    auto col = [](const char* caption, const QString& prefix, int n, int width) {
        return Column{S(caption), prefix + QString::number(n), width, std::string_view(caption) == kCreated};
    };
    std::vector<Column> c;
    switch (layout) {
    case Layout::Table: {
        const QString p = QStringLiteral("TABLE");
        c = {col(kName, p, 0, 200), col(kDatabase, p, 1, 120), col(kOwner, p, 2, 120), col(kType, p, 3, 100),
             col(kCreated, p, 4, 150)};
        if (!kind.azure) {
            c.push_back(col(kFileGroup, p, 5, 160));
            c.push_back(col(kComment, p, 6, 140));
            if (kind.version > 12)
                c.push_back(col("テンポラル", p, 7, 200));
        }
        break;
    }
    case Layout::Synonym: {
        const QString p = QStringLiteral("SYNONYM");
        c = {col(kName, p, 0, 200), col(kDatabase, p, 1, 120), col(kOwner, p, 2, 120), col(kType, p, 3, 100),
             col("親オブジェクト名", p, 4, 300)};
        break;
    }
    case Layout::Constraint: {
        const QString p = QStringLiteral("CONSTRAINT");
        c = {col(kName, p, 0, 200), col(kDatabase, p, 1, 120), col(kOwner, p, 2, 120), col(kType, p, 3, 100),
             col("制約タイプ", p, 4, 90), col(kTable, p, 5, 140)};
        break;
    }
    case Layout::Source: {
        const QString p = QStringLiteral("SOURCE");
        c = {col(kName, p, 0, 200), col(kDatabase, p, 1, 120), col(kOwner, p, 2, 100), col(kType, p, 3, 140),
             col(kCreated, p, 4, 160)};
        if (!kind.azure)
            c.push_back(col(kComment, p, 5, 200));
        break;
    }
    case Layout::Index: {
        const QString p = QStringLiteral("INDEX");
        c = {col(kName, p, 0, 200), col(kDatabase, p, 1, 120), col(kOwner, p, 2, 120), col(kType, p, 3, 100),
             col(kTable, p, 4, 160)};
        if (!kind.azure) {
            if (down) {
                c.push_back(col(kFragment, p, 5, 100));
                c.push_back(col(kPages, p, 6, 80));
            }
            // Keeps number 7 also when 5 and 6 are left out, so the id of this column does not
            // change with the fragmentation option.
            c.push_back(col(kFileGroup, p, 7, 100));
        }
        break;
    }
    case Layout::Index2: {
        // The underscore keeps these ids apart from those of the Index layout, whose third column
        // is already INDEX2.
        const QString p = QStringLiteral("INDEX2_");
        c = {col(kName, p, 0, 200), col(kDatabase, p, 1, 120), col(kOwner, p, 2, 120), col(kType, p, 3, 100),
             col(kTable, p, 4, 160)};
        if (kind.azure) {
            c.push_back(col(kCreated, p, 6, 160));
        } else {
            if (down) {
                c.push_back(col(kFragment, p, 5, 100));
                c.push_back(col(kPages, p, 6, 80));
            }
            c.push_back(col(kCreated, p, 7, 160));
            c.push_back(col(kComment, p, 8, 200));
        }
        break;
    }
    }
    return c;
}

// Gives the quoted codes for an "in (...)" list, without the brackets. An unknown type, "%" among
// them, gives a null string, which SourceStatement takes as no limit on the type.
QString TypeCodes(const QString& type, bool showSysObj)
{
    const QString t = type.toUpper();
    if (t == QLatin1String("TABLE"))
        return showSysObj ? QStringLiteral("N'S',N'U'") : QStringLiteral("N'U'");
    if (t == QLatin1String("INDEX")) return QStringLiteral("N'IX'");
    if (t == QLatin1String("VIEW")) return QStringLiteral("N'V'");
    if (t == QLatin1String("CONSTRAINT")) return QStringLiteral("N'PK',N'F',N'C',N'D', N'UQ'");
    if (t == QLatin1String("PROCEDURE")) return QStringLiteral("N'P',N'RF',N'X'");
    if (t == QLatin1String("FUNCTION")) return QStringLiteral("N'FN',N'IF',N'TF'");
    if (t == QLatin1String("TRIGGER")) return QStringLiteral("N'TR'");
    if (t == QLatin1String("SEQUENCE")) return QStringLiteral("N'SO'");
    if (t == QLatin1String("SYNONYM")) return QStringLiteral("N'SN'");
    return QString();
}

// The pattern for the statement's like condition. With the option off, an empty text or isGrep it
// is "%", which matches each name that is not null.
QString NamePattern(bool findOption, const QString& findText, bool findAuto, bool isGrep)
{
    const QString text = findText.trimmed();
    if (!findOption || text.isEmpty() || isGrep)
        return QStringLiteral("%");
    // With findAuto " order " becomes "%order%", while "ord%" stays as typed because it has a
    // wildcard of its own. Without findAuto "order" has to match the whole name. The other
    // wildcards of like, such as the underscore, keep their meaning in both cases.
    if (findAuto && !text.contains(QLatin1Char('%')))
        return QStringLiteral("%") + text + QStringLiteral("%");
    return text;
}

// A plain search that respects case: "Ord" keeps "OrderLines" but not "orders", and a percent sign
// stands for itself. A text of blanks only keeps each row.
bool KeepRow(const QString& name, const QString& findTextInUse)
{
    const QString t = findTextInUse.trimmed();
    return t.isEmpty() || name.contains(t, Qt::CaseSensitive);
}

// Decides by disp only while the filter is "%": 0 lists each database, 2 the configured ones. With
// another filter, or another disp, only a database of exactly the filter's name is listed.
bool DatabaseListed(const QString& name, int disp, const QString& filter, const QStringList& configured)
{
    const bool all = filter == QLatin1String("%");
    if (disp == 0 && all)
        return true;
    if (name == filter)
        return true;
    // Names of configured databases match without regard to case, unlike the comparison with the
    // filter above.
    return disp == 2 && all && configured.contains(name, Qt::CaseInsensitive);
}

// Returns the pieces of one statement in order. Some end and begin without a space, for example
// "a.object_id" followed by "and b.type", so they need white space between them when joined. They
// have to be sent as one batch, because a declared variable does not outlive it.
QStringList Statement(const Request& r)
{
    // The database name is needed in two forms: as an identifier in front of the catalog views and
    // as a literal that fills the database column of each row.
    const QString DB = QuoteIdentifier(r.database, true);
    const QString DBLIT = QuoteLiteral(r.database);
    const QString PAT = QuoteLiteral(r.pattern);
    const QString TYPES = TypeCodes(r.type, r.showSysObj);
    const QString USE = UseText(r.database);
    switch (r.layout) {
    case Layout::Table: return TableStatement(r, DBLIT, PAT, TYPES);
    case Layout::Synonym:
        return {USE + QStringLiteral("select N'SN', name, N") + DBLIT +
                QStringLiteral(", schema_name(schema_id), N'SN' xtype, base_object_name ") +
                QStringLiteral("  from sys.synonyms ") + QStringLiteral("where name like N") + PAT};
    case Layout::Constraint: return ConstraintStatement(r, DBLIT, PAT);
    case Layout::Source: return SourceStatement(r, DB, DBLIT, PAT, TYPES);
    case Layout::Index: return IndexStatement(r, DBLIT, PAT);
    case Layout::Index2: return Index2Statement(r, DB, DBLIT, PAT);
    }
    return {};
}

// From 2005 on one field answers for the permission itself; before that three fields tell whether
// the login is in a role that may run the report. FragmentPermitted reads this row and has to know
// the number of fields.
QString FragmentPermissionSql(const ServerKind& kind, const QString& database)
{
    return UseText(database) +
           VerStr(kind.version, 9,
                  QStringLiteral("select has_perms_by_name(N") + QuoteLiteral(database) +
                      QStringLiteral(", 'DATABASE', 'VIEW DATABASE STATE')"),
                  QStringLiteral("select is_srvrolemember('sysadmin'), is_member('db_owner'), is_member('db_ddladmin')"));
}

// One field with 1 is enough. A role function gives null for a role it cannot check; that reads as
// an empty text and counts as no. An empty row gives false.
bool FragmentPermitted(const ServerKind& kind, const QVariantList& row)
{
    const int fields = kind.version >= 9 ? 1 : 3;
    for (int i = 0; i < fields && i < row.size(); ++i)
        if (row.at(i).toString() == QLatin1String("1"))
            return true;
    return false;
}

// Tells whether #temp_idx has to be created and filled before the statement runs. From 2005 on the
// figures come from a server function inside the statement, so no table is needed.
bool NeedsContiguityReport(Layout layout, const ServerKind& kind, bool fragmentDown, bool permitted)
{
    if (kind.azure || kind.version >= 9 || !fragmentDown)
        return false;
    if (layout == Layout::Index)
        return permitted;
    // The Index2 layout asks for the report on fragmentDown alone; the permission counts only for
    // the Index layout.
    return layout == Layout::Index2;
}

// The fill has no column list, so the twenty columns have to match the report's in number and
// order. The listings read only objectid, indexid and scandensity. The table belongs to the
// session, and creating it again while it exists fails.
QString TempIdxCreateSql(const QString& database)
{
    return UseText(database) +
           QStringLiteral("create table #temp_idx(objectname varchar(8000), objectid int, indexname varchar(8000), "
                          "indexid int, level int, ") +
           QStringLiteral("pages int, rows int, minimumrecordsize int, maximumrecordsize int, averagerecordsize int, "
                          "forwardedrecords decimal(10, 3), ") +
           QStringLiteral("extents int, extentswitches int, averagefreebytes decimal(10, 3), averagepagedensity "
                          "decimal(10, 3), scandensity decimal(10, 3), ") +
           QStringLiteral("bestcount int, actualcount int, logicalfragmentation decimal(10, 3), extentfragmentation "
                          "decimal(10, 3))");
}

// Runs after TempIdxCreateSql on the same connection. The report goes through exec because insert
// takes rows from a command only in that form; it covers the database that is current at that
// moment.
QString TempIdxFillSql(const QString& database)
{
    return UseText(database) + QStringLiteral("insert into #temp_idx exec('dbcc showcontig with tableresults, all_indexes')");
}

// value() gives an empty text for a missing column, so a short row makes an incomplete entry
// instead of reading past its end.
Entry MakeEntry(const QStringList& row, Layout layout, bool fragmentDown)
{
    Entry e;
    e.caption = row.value(1);
    e.image = XTypeToObjectType(row.value(0));
    const bool index = layout == Layout::Index || layout == Layout::Index2;
    // Sized to what it holds: a listing keeps one such list per entry.
    qsizetype kept = std::max<qsizetype>(0, row.size() - 2);
    if (index && !fragmentDown)
        kept -= std::clamp<qsizetype>(row.size() - 6, 0, 2); // the seventh and eighth columns left out
    // The same count as the loop below arrives at: an index row of nine columns without the
    // figures keeps 7 - 2 = 5, one of seven columns 5 - 1 = 4.
    e.subItems.reserve(kept);
    for (qsizetype i = 2; i < row.size(); ++i) {
        if (index && !fragmentDown && (i == 6 || i == 7))
            continue;
        // The fifth column is the type code in each layout; it is shown as a name. The image comes
        // from the first column, which can differ from it in meaning but not in position.
        e.subItems << (i == 4 ? XTypeToTypeName(row.at(i)) : row.at(i));
    }
    return e;
}

// The same mapping for rows of variants. The positions it leaves out and translates have to stay
// the same as in the function above, or the same listing would look different by the way its rows
// were read.
Entry MakeEntry(const QVariantList& row, Layout layout, bool fragmentDown)
{
    Entry e;
    e.caption = row.value(1).toString();
    e.image = XTypeToObjectType(row.value(0).toString());
    const bool index = layout == Layout::Index || layout == Layout::Index2;
    for (int i = 2; i < row.size(); ++i) {
        if (index && !fragmentDown && (i == 6 || i == 7))
            continue;
        // Only the fifth column is translated; a database null in the others becomes a null
        // string, which the list shows as an empty cell.
        if (i == 4)
            e.subItems << XTypeToTypeName(row.at(i).toString());
        else
            e.subItems << (row.at(i).isNull() ? QString() : row.at(i).toString());
    }
    return e;
}

} // namespace qv::listing
