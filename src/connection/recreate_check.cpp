#include "connection/recreate_check.h"

#include "services/qvstrings.h"
#include "platform/tsql_tokens.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace qv::recreate {

namespace {

// "select N'', (<rows> for xml raw('r'), binary base64)": one catalog view's rows as XML.
QString XmlPart(const QString& rows)
{
    return QStringLiteral("select k = N'', v = (") + rows + QStringLiteral(" for xml raw('r'), binary base64)");
}

QString Joined(const QStringList& parts)
{
    return parts.join(QStringLiteral("\nunion all "));
}

QString ObjectName(const Target& t)
{
    return QuoteIdentifier(t.schema, true) + u'.' + QuoteIdentifier(t.name, true);
}

QString ObjectLiteral(const Target& t)
{
    return QuoteNLiteral(ObjectName(t));
}

// An extended property's value `x.value`: its base type and its bytes.
const QString PropertyValue = QStringLiteral(
    "base_type = convert(nvarchar(128), sql_variant_property(x.value, 'BaseType')), value_bytes = convert(varbinary(8000), x.value)");

// "not a hypothetical index's statistics and " for a row `s` of sys.stats.
QString NotHypothetical(const char* s)
{
    return QStringLiteral("not exists (select * from sys.indexes h where h.object_id = %1.object_id and "
                          "h.index_id = %1.stats_id and h.is_hypothetical = 1) and ").arg(QLatin1String(s));
}

// The "[index]" member name of a row of sys.indexes `i` (a heap has no name).
const QString IndexMember = QStringLiteral("N'index ' + isnull(quotename(i.name), N'(heap)')");

// The owner by name of a row `x` of a constraint's view (an id every CREATE renews).
const QString ConstraintOwner = QStringLiteral("owner_name = user_name(x.principal_id)");

// The column of a table's partitions that gives the table's rows as a whole: the property
// "table rows", not one of a partition's.
const QString TableRows = QStringLiteral("table_rows");

// From 2005 on, the rows of an object's catalog views that grow with its columns, as result sets
// of their own read by the program (no XML written per value): the columns (a column's bound
// rule, its default, a default constraint or one bound with sp_bindefault, and the XML schema
// collection of a typed xml column, by name) and the default constraints (their column by name).
QStringList ObjectRowSets(const Target& t)
{
    const QString o = QStringLiteral("object_id(") + ObjectLiteral(t) + u')';
    return {QStringLiteral("select [key] = N'column ' + quotename(x.name), x.*, column_order = x.column_id, "
                           "type_name = type_name(x.user_type_id), rule_name = object_name(x.rule_object_id), "
                           "default_name = object_name(x.default_object_id), "
                           "xml_collection_name = quotename(schema_name(c.schema_id)) + N'.' + quotename(c.name) "
                           "from sys.columns x left join sys.xml_schema_collections c on c.xml_collection_id = "
                           "x.xml_collection_id where x.object_id = ") + o,
            QStringLiteral("select [key] = N'constraint ' + quotename(x.name), x.*, ") + ConstraintOwner +
                QStringLiteral(", column_name = col_name(x.parent_object_id, x.parent_column_id) "
                               "from sys.default_constraints x where x.parent_object_id = ") + o};
}

QStringList ObjectParts(const Target& t, int ver)
{
    const QString o = QStringLiteral("object_id(") + ObjectLiteral(t) + u')';
    // The object and every object whose parent it is (constraints, triggers), for a column `id`
    // of a view: the object by its id, and only its children looked up in sys.objects (by their
    // parent), where a lookup of "id or parent" would scan the whole of sys.objects every time.
    const auto inFamily = [&o](const char* id) {
        return u'(' + QLatin1String(id) + QStringLiteral(" = ") + o + QStringLiteral(" or ") + QLatin1String(id) +
               QStringLiteral(" in (select f.object_id from sys.objects f where f.parent_object_id = ") + o + QStringLiteral("))");
    };
    // Of what hangs on an object only its triggers have a module and events (a constraint has
    // neither), and only they have no view that gives their object columns: those views take the
    // object and its triggers, found by their parent in sys.triggers, where sys.objects would be
    // searched for every kind of child.
    const auto withTriggers = [&o](const char* id) {
        return u'(' + QLatin1String(id) + QStringLiteral(" = ") + o + QStringLiteral(" or ") + QLatin1String(id) +
               QStringLiteral(" in (select r.object_id from sys.triggers r where r.parent_id = ") + o + QStringLiteral("))");
    };
    QStringList p;
    // The object's own row and its triggers' (sys.triggers has no schema, owner nor publishing
    // flags); a constraint's object columns come with its own view's row below.
    p << XmlPart(QStringLiteral("select [key] = N'object ' + quotename(x.name), schema_name = schema_name(x.schema_id), "
                                "owner_name = user_name(x.principal_id), x.type, x.is_ms_shipped, x.is_published, "
                                "x.is_schema_published from sys.objects x where ") + withTriggers("x.object_id"));
    // What an id of the table names, by name: the file group of its large values, of its FILESTREAM
    // data (2008 on), its history table (2016 on), its ledger view (2022 on).
    p << XmlPart(QStringLiteral("select [key] = N'table', x.*, lob_filegroup = (select d.name from sys.data_spaces d where "
                                "d.data_space_id = x.lob_data_space_id)") +
                 (ver >= 10 ? QStringLiteral(", filestream_filegroup = (select d.name from sys.data_spaces d where "
                                             "d.data_space_id = x.filestream_data_space_id)")
                            : QString()) +
                 (ver >= 13 ? QStringLiteral(", history_table = (select quotename(schema_name(h.schema_id)) + N'.' + "
                                             "quotename(h.name) from sys.tables h where h.object_id = x.history_table_id)")
                            : QString()) +
                 (ver >= 16 ? QStringLiteral(", ledger_view = (select quotename(schema_name(v.schema_id)) + N'.' + "
                                             "quotename(v.name) from sys.views v where v.object_id = x.ledger_view_id)")
                            : QString()) +
                 QStringLiteral(" from sys.tables x where x.object_id = ") + o);
    // A column's bound rule, its default (a default constraint or one bound with sp_bindefault)
    // and the XML schema collection of a typed xml column, by name.
    p << XmlPart(QStringLiteral("select [key] = N'column ' + quotename(x.name), x.definition, x.is_persisted "
                                "from sys.computed_columns x where x.object_id = ") + o);
    p << XmlPart(QStringLiteral("select [key] = N'column ' + quotename(x.name) + N' identity', "
                                "seed_value = convert(nvarchar(40), x.seed_value), "
                                "increment_value = convert(nvarchar(40), x.increment_value), "
                                "last_value = convert(nvarchar(40), x.last_value), x.is_not_for_replication "
                                "from sys.identity_columns x where x.object_id = ") + o);
    if (ver >= 13)
        p << XmlPart(QStringLiteral("select [key] = N'column ' + quotename(x.name), x.masking_function "
                                    "from sys.masked_columns x where x.object_id = ") + o);
    // A hypothetical index (one a tuning run left behind) holds no data and the re-create does
    // not write it: neither it nor its statistics are compared.
    p << XmlPart(QStringLiteral("select [key] = ") + IndexMember +
                 QStringLiteral(", i.*, filegroup = d.name from sys.indexes i left join sys.data_spaces d on "
                                "d.data_space_id = i.data_space_id where i.is_hypothetical = 0 and i.object_id = ") + o);
    p << XmlPart(QStringLiteral("select [key] = ") + IndexMember +
                 QStringLiteral(" + N' column ' + quotename(col_name(x.object_id, x.column_id)), x.key_ordinal, "
                                "x.partition_ordinal, x.is_descending_key, x.is_included_column from sys.index_columns x "
                                "join sys.indexes i on i.object_id = x.object_id and i.index_id = x.index_id "
                                "where i.is_hypothetical = 0 and x.object_id = ") + o);
    // A table's rows as a whole (TableRows), apart from its indexes' partitions: a change of the
    // key leaves those out, and a key made narrower under IGNORE_DUP_KEY would drop rows on the
    // copy. Summed over the same rows of sys.partitions, which is read once.
    p << XmlPart(QStringLiteral("select [key] = ") + IndexMember +
                 QStringLiteral(" + N' partition ' + convert(nvarchar(10), x.partition_number), x.rows") +
                 (ver >= 10 ? QStringLiteral(", x.data_compression") : QString()) +
                 (t.table ? QStringLiteral(", ") + TableRows +
                                QStringLiteral(" = sum(case when x.index_id < 2 then x.rows end) over ()")
                          : QString()) +
                 QStringLiteral(" from sys.partitions x join sys.indexes i on i.object_id = x.object_id and "
                                "i.index_id = x.index_id where i.is_hypothetical = 0 and x.object_id = ") + o);
    p << XmlPart(QStringLiteral("select [key] = N'statistics ' + quotename(x.name), x.* from sys.stats x "
                                "where x.auto_created = 0 and ") + NotHypothetical("x") + QStringLiteral("x.object_id = ") + o);
    p << XmlPart(QStringLiteral("select [key] = N'statistics ' + quotename(s.name) + N' column ' + "
                                "quotename(col_name(x.object_id, x.column_id)), x.stats_column_id from sys.stats_columns x "
                                "join sys.stats s on s.object_id = x.object_id and s.stats_id = x.stats_id "
                                "where s.auto_created = 0 and ") + NotHypothetical("s") + QStringLiteral("x.object_id = ") + o);
    // A constraint's view carries its object columns (type, schema, publishing flags), its owner
    // by name beside them. A CHECK's column is not read: its definition names its columns, and
    // the re-create adds every CHECK to the table as a whole, which keeps it whether it was
    // written beside a column or not. The defaults come as rows of their own (ObjectRowSets).
    for (const QString& view : {QStringLiteral("sys.key_constraints"), QStringLiteral("sys.check_constraints")})
        p << XmlPart(QStringLiteral("select [key] = N'constraint ' + quotename(x.name), x.*, ") + ConstraintOwner +
                     QStringLiteral(" from ") + view + QStringLiteral(" x where x.parent_object_id = ") + o);
    p << XmlPart(QStringLiteral("select [key] = N'foreign key ' + quotename(x.name), x.*, ") + ConstraintOwner +
                 QStringLiteral(", parent_table = (select quotename(schema_name(q.schema_id)) + N'.' + quotename(q.name) from sys.objects q "
                                "where q.object_id = x.parent_object_id), "
                                "referenced_table = (select quotename(schema_name(q.schema_id)) + N'.' + quotename(q.name) "
                                "from sys.objects q where q.object_id = x.referenced_object_id) from sys.foreign_keys x "
                                "where x.parent_object_id = ") + o + QStringLiteral(" or x.referenced_object_id = ") + o);
    p << XmlPart(QStringLiteral("select [key] = N'foreign key ' + quotename(object_name(x.constraint_object_id)) + "
                                "N' column ' + convert(nvarchar(10), x.constraint_column_id), "
                                "parent_column = col_name(x.parent_object_id, x.parent_column_id), "
                                "referenced_column = col_name(x.referenced_object_id, x.referenced_column_id) "
                                "from sys.foreign_key_columns x where x.parent_object_id = ") + o +
                 QStringLiteral(" or x.referenced_object_id = ") + o);
    p << XmlPart(QStringLiteral("select [key] = N'trigger ' + quotename(x.name), x.* from sys.triggers x "
                                "where x.object_id = ") + o + QStringLiteral(" or x.parent_id = ") + o);
    p << XmlPart(QStringLiteral("select [key] = N'trigger ' + quotename(object_name(x.object_id)) + N' event ' + "
                                "x.type_desc, x.is_first, x.is_last from sys.trigger_events x where ") +
                 withTriggers("x.object_id"));
    p << XmlPart(QStringLiteral("select [key] = N'module ' + quotename(object_name(x.object_id)), x.*, "
                                "execute_as = case x.execute_as_principal_id when -2 then N'OWNER' else "
                                "user_name(x.execute_as_principal_id) end from sys.sql_modules x "
                                "where ") + withTriggers("x.object_id"));
    // The procedures numbered beside a procedure (";2", ";3" …): a DROP PROCEDURE drops them with
    // it, and a re-create that does not give them back loses them. Keyed by their number alone
    // (they belong to the object read), so a rename keeps their key.
    if (!t.table)
        p << XmlPart(QStringLiteral("select [key] = N'numbered procedure ;' + convert(nvarchar(10), x.procedure_number), "
                                    "x.definition from sys.numbered_procedures x where x.object_id = ") + o);
    // A table has no parameters, is no sequence and no synonym: their views are not read for it.
    if (!t.table)
        p << XmlPart(QStringLiteral("select [key] = N'parameter ' + case x.name when N'' then N'(return)' else x.name end, "
                                    "x.parameter_id, type_name = type_name(x.user_type_id), x.max_length, x.precision, "
                                    "x.scale, x.is_output, x.is_cursor_ref, x.has_default_value, x.is_xml_document") +
                     (ver >= 10 ? QStringLiteral(", x.is_readonly") : QString()) +
                     QStringLiteral(" from sys.parameters x where x.object_id = ") + o);
    // Extended properties of the object, its columns, parameters, indexes, its constraints and
    // triggers, and of the other tables' foreign keys on it.
    p << XmlPart(
        QStringLiteral("select [key] = N'extended property ' + case x.class when 1 then quotename(object_name(x.major_id)) + "
                       "isnull(N' column ' + quotename(col_name(x.major_id, nullif(x.minor_id, 0))), N'') "
                       "when 2 then N'parameter ' + isnull((select q.name from sys.parameters q where q.object_id = "
                       "x.major_id and q.parameter_id = x.minor_id), N'') "
                       "else N'index ' + isnull((select quotename(q.name) from sys.indexes q where q.object_id = x.major_id "
                       "and q.index_id = x.minor_id), N'') end + N' ' + quotename(x.name), "
                       ) + PropertyValue + QStringLiteral(" from sys.extended_properties x "
                       "where (x.class = 1 and (") +
        inFamily("x.major_id") + QStringLiteral(" or x.major_id in (select r.object_id from sys.foreign_keys r where r.referenced_object_id = ") +
        o + QStringLiteral("))) or (x.class in (2, 7) and x.major_id = ") + o + u')');
    p << XmlPart(QStringLiteral("select [key] = N'permission ' + x.state_desc + N' ' + x.permission_name + N' on ' + "
                                "quotename(object_name(x.major_id)) + isnull(N' column ' + quotename(col_name(x.major_id, "
                                "nullif(x.minor_id, 0))), N'') + N' to ' + quotename(user_name(x.grantee_principal_id)), "
                                "grantor = user_name(x.grantor_principal_id) from sys.database_permissions x "
                                "where x.class = 1 and ") + inFamily("x.major_id"));
    if (ver >= 11 && !t.table)
        p << XmlPart(QStringLiteral("select [key] = N'sequence', start_value = convert(nvarchar(40), x.start_value), "
                                    "increment = convert(nvarchar(40), x.increment), "
                                    "minimum_value = convert(nvarchar(40), x.minimum_value), "
                                    "maximum_value = convert(nvarchar(40), x.maximum_value), "
                                    "current_value = convert(nvarchar(40), x.current_value), x.is_cycling, x.is_cached, "
                                    "x.cache_size, type_name = type_name(x.user_type_id), x.precision, x.scale, "
                                    "x.is_exhausted") +
                     (ver >= 14 ? QStringLiteral(", last_used_value = convert(nvarchar(40), x.last_used_value)") : QString()) +
                     QStringLiteral(" from sys.sequences x where x.object_id = ") + o);
    if (!t.table)
        p << XmlPart(QStringLiteral("select [key] = N'synonym', x.base_object_name from sys.synonyms x where x.object_id = ") + o);
    return p;
}

// The securable of a row `x` of sys.database_permissions, by name.
const QString Securable = QStringLiteral(
    "x.class_desc + case x.class when 0 then N'' when 1 then N' ' + quotename(schema_name((select q.schema_id from "
    "sys.objects q where q.object_id = x.major_id))) + N'.' + quotename(object_name(x.major_id)) + isnull(N' column ' + "
    "quotename(col_name(x.major_id, nullif(x.minor_id, 0))), N'') when 3 then N' ' + quotename(schema_name(x.major_id)) "
    "when 4 then N' ' + quotename(user_name(x.major_id)) else N' ' + convert(nvarchar(20), x.major_id) end");

QStringList PrincipalParts(const Target& t)
{
    const QString id = QStringLiteral("database_principal_id(") + QuoteNLiteral(t.name) + u')';
    QStringList p;
    p << XmlPart(QStringLiteral("select [key] = N'principal', x.*, owner_name = user_name(x.owning_principal_id) "
                                "from sys.database_principals x where x.principal_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'member of ' + quotename(user_name(x.role_principal_id)) "
                                "from sys.database_role_members x where x.member_principal_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'has member ' + quotename(user_name(x.member_principal_id)) "
                                "from sys.database_role_members x where x.role_principal_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'permission ' + x.state_desc + N' ' + x.permission_name + N' on ' + ") +
                 Securable + QStringLiteral(" + N' to principal', grantor = user_name(x.grantor_principal_id) "
                                            "from sys.database_permissions x where x.grantee_principal_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'permission ' + x.state_desc + N' ' + x.permission_name + "
                                "N' on principal to ' + quotename(user_name(x.grantee_principal_id)), "
                                "grantor = user_name(x.grantor_principal_id) from sys.database_permissions x "
                                "where x.class = 4 and x.major_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'owns schema ' + quotename(x.name) from sys.schemas x where x.principal_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'owns object ' + quotename(schema_name(x.schema_id)) + N'.' + quotename(x.name) "
                                "from sys.objects x where x.principal_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'owns principal ' + quotename(x.name) from sys.database_principals x "
                                "where x.owning_principal_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'extended property ' + quotename(x.name), "
                                ) + PropertyValue + QStringLiteral(" from sys.extended_properties x "
                                "where x.class = 4 and x.major_id = ") + id);
    return p;
}

QStringList SchemaParts(const Target& t)
{
    const QString id = QStringLiteral("schema_id(") + QuoteNLiteral(t.name) + u')';
    QStringList p;
    p << XmlPart(QStringLiteral("select [key] = N'schema', owner_name = user_name(x.principal_id) from sys.schemas x "
                                "where x.schema_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'permission ' + x.state_desc + N' ' + x.permission_name + N' to ' + "
                                "quotename(user_name(x.grantee_principal_id)), grantor = user_name(x.grantor_principal_id) "
                                "from sys.database_permissions x where x.class = 3 and x.major_id = ") + id);
    p << XmlPart(QStringLiteral("select [key] = N'extended property ' + quotename(x.name), "
                                ) + PropertyValue + QStringLiteral(" from sys.extended_properties x "
                                "where x.class = 3 and x.major_id = ") + id);
    return p;
}

QStringList LoginParts(const Target& t, int ver, bool azure)
{
    const QString name = QuoteNLiteral(t.name);
    const QString id = QStringLiteral("(select q.principal_id from sys.server_principals q where q.name = ") + name + u')';
    QStringList p;
    if (azure)
        p << XmlPart(QStringLiteral("select [key] = N'login', x.* from sys.server_principals x where x.name = ") + name);
    else
        p << XmlPart(QStringLiteral("select [key] = N'login', x.*, credential_name = (select c.name from sys.credentials c "
                                    "where c.credential_id = x.credential_id), must_change = convert(int, "
                                    "loginproperty(x.name, 'IsMustChange'))") +
                     // A server role's owner (2012 on) by name; a login has none.
                     (ver >= 11 ? QStringLiteral(", owner_name = suser_name(x.owning_principal_id)") : QString()) +
                     QStringLiteral(" from sys.server_principals x where x.name = ") + name);
    p << XmlPart(QStringLiteral("select [key] = N'login', x.password_hash, x.is_policy_checked, x.is_expiration_checked "
                                "from sys.sql_logins x where x.name = ") + name);
    p << XmlPart(QStringLiteral("select [key] = N'member of ' + quotename(suser_name(x.role_principal_id)) "
                                "from sys.server_role_members x where x.member_principal_id = ") + id);
    if (azure)
        return p;
    p << XmlPart(QStringLiteral("select [key] = N'permission ' + x.state_desc + N' ' + x.permission_name + N' on ' + "
                                "x.class_desc + case x.class when 101 then N' ' + quotename(suser_name(x.major_id)) "
                                "when 100 then N'' else N' ' + convert(nvarchar(20), x.major_id) end, "
                                "grantor = suser_name(x.grantor_principal_id) from sys.server_permissions x "
                                "where x.grantee_principal_id = ") + id);
    // What other logins hold on this one (IMPERSONATE, ALTER, CONTROL, VIEW DEFINITION ON LOGIN::).
    p << XmlPart(QStringLiteral("select [key] = N'permission ' + x.state_desc + N' ' + x.permission_name + "
                                "N' on login to ' + quotename(suser_name(x.grantee_principal_id)), "
                                "grantor = suser_name(x.grantor_principal_id) from sys.server_permissions x "
                                "where x.class = 101 and x.major_id = ") + id);
    if (ver >= 11)
        p << XmlPart(QStringLiteral("select [key] = N'credential ' + quotename(c.name) from sys.server_principal_credentials x "
                                    "join sys.credentials c on c.credential_id = x.credential_id where x.principal_id = ") + id);
    return p;
}

// SQL Server 2000: one row per property from the older catalog.
QString Row(const QString& key, const QString& value, const QString& from)
{
    return QStringLiteral("select k = ") + key + QStringLiteral(", v = convert(nvarchar(4000), ") + value +
           QStringLiteral(") from ") + from;
}

QStringList ObjectRows2000(const Target& t)
{
    const QString o = QStringLiteral("object_id(") + ObjectLiteral(t) + u')';
    const QString family = QStringLiteral("sysobjects f where (f.id = ") + o + QStringLiteral(" or f.parent_obj = ") + o + u')';
    const QString member = QStringLiteral("N'object ' + quotename(f.name) + N': ");
    QStringList p;
    p << Row(QStringLiteral("N'object ' + quotename(f.name)"), QStringLiteral("N''"), family);
    p << Row(member + QStringLiteral("owner_name'"), QStringLiteral("user_name(f.uid)"), family);
    p << Row(member + QStringLiteral("type'"), QStringLiteral("f.xtype"), family);
    for (const QString& flag : {QStringLiteral("ExecIsQuotedIdentOn"), QStringLiteral("ExecIsAnsiNullsOn"),
                                QStringLiteral("IsAnsiNullsOn"), QStringLiteral("CnstIsDisabled"),
                                QStringLiteral("CnstIsNotTrusted"), QStringLiteral("CnstIsNotRepl"),
                                QStringLiteral("ExecIsTriggerDisabled"), QStringLiteral("IsSchemaBound")})
        p << Row(member + flag + u'\'', QStringLiteral("objectproperty(f.id, '") + flag + QStringLiteral("')"),
                 family + QStringLiteral(" and objectproperty(f.id, '") + flag + QStringLiteral("') is not null"));
    // A trigger's order among those of a statement, keyed as the newer catalog keys its events: a
    // row only for a statement it fires after.
    for (const QString& event : {QStringLiteral("Insert"), QStringLiteral("Update"), QStringLiteral("Delete")}) {
        const QString key = QStringLiteral("N'trigger ' + quotename(f.name) + N' event ") + event.toUpper();
        const QString fires = family + QStringLiteral(" and objectproperty(f.id, 'ExecIs") + event + QStringLiteral("Trigger') = 1");
        p << Row(key + u'\'', QStringLiteral("N''"), fires);
        for (const QString& end : {QStringLiteral("First"), QStringLiteral("Last")})
            p << Row(key + QStringLiteral(": is_") + end.toLower() + u'\'',
                     QStringLiteral("objectproperty(f.id, 'ExecIs") + end + event + QStringLiteral("Trigger')"), fires);
    }
    // The text of each module (number 1 of a procedure; 0 for the other kinds), and apart from it
    // the procedures numbered beside a procedure (";2", ";3" …), which its DROP drops with it.
    const QString comments = QStringLiteral("syscomments c join sysobjects f on c.id = f.id where (f.id = ") + o +
                             QStringLiteral(" or f.parent_obj = ") + o + u')';
    p << Row(QStringLiteral("N'module ' + quotename(f.name) + N': definition ' + convert(nvarchar(10), c.colid)"),
             QStringLiteral("c.text"), comments + QStringLiteral(" and c.number < 2"));
    if (!t.table) {
        const QString numbered = QStringLiteral("syscomments c where c.id = ") + o + QStringLiteral(" and c.number > 1");
        const QString member = QStringLiteral("N'numbered procedure ;' + convert(nvarchar(10), c.number)");
        p << Row(member, QStringLiteral("N''"), numbered + QStringLiteral(" and c.colid = 1"));
        p << Row(member + QStringLiteral(" + N': definition ' + convert(nvarchar(10), c.colid)"), QStringLiteral("c.text"),
                 numbered);
    }
    const QString col = QStringLiteral("N'column ' + quotename(c.name) + N': ");
    const QString cols = QStringLiteral("syscolumns c where c.id = ") + o;
    p << Row(QStringLiteral("N'column ' + quotename(c.name)"), QStringLiteral("N''"), cols);
    for (const auto& [prop, value] : QList<QPair<QString, QString>>{
             {QStringLiteral("type_name"), QStringLiteral("type_name(c.xusertype)")},
             {QStringLiteral("length"), QStringLiteral("c.length")},
             {QStringLiteral("precision"), QStringLiteral("c.xprec")},
             {QStringLiteral("scale"), QStringLiteral("c.xscale")},
             {QStringLiteral("is_nullable"), QStringLiteral("c.isnullable")},
             {QStringLiteral("column_order"), QStringLiteral("c.colorder")},
             {QStringLiteral("collation_name"), QStringLiteral("c.collation")},
             {QStringLiteral("is_computed"), QStringLiteral("c.iscomputed")},
             {QStringLiteral("rule_name"), QStringLiteral("object_name(nullif(c.domain, 0))")},
             {QStringLiteral("default_name"), QStringLiteral("object_name(nullif(c.cdefault, 0))")},
             {QStringLiteral("is_identity"), QStringLiteral("columnproperty(c.id, c.name, 'IsIdentity')")},
             {QStringLiteral("is_not_for_replication"), QStringLiteral("columnproperty(c.id, c.name, 'IsIdNotForRepl')")},
             {QStringLiteral("is_rowguidcol"), QStringLiteral("columnproperty(c.id, c.name, 'IsRowGuidCol')")}})
        p << Row(col + prop + u'\'', value, cols);
    p << Row(QStringLiteral("N'identity: seed'"), QStringLiteral("ident_seed(") + ObjectLiteral(t) + u')',
             QStringLiteral("sysobjects f where f.id = ") + o + QStringLiteral(" and ident_seed(") + ObjectLiteral(t) +
                 QStringLiteral(") is not null"));
    p << Row(QStringLiteral("N'identity: increment'"), QStringLiteral("ident_incr(") + ObjectLiteral(t) + u')',
             QStringLiteral("sysobjects f where f.id = ") + o + QStringLiteral(" and ident_incr(") + ObjectLiteral(t) +
                 QStringLiteral(") is not null"));
    p << Row(QStringLiteral("N'identity: last_value'"), QStringLiteral("ident_current(") + ObjectLiteral(t) + u')',
             QStringLiteral("sysobjects f where f.id = ") + o + QStringLiteral(" and ident_seed(") + ObjectLiteral(t) +
                 QStringLiteral(") is not null"));
    const QString idx = QStringLiteral("N'index ' + quotename(i.name) + N': ");
    const QString indexes = QStringLiteral("sysindexes i where i.id = ") + o +
                            QStringLiteral(" and i.indid between 1 and 254 and indexproperty(i.id, i.name, 'IsAutoStatistics') = 0 "
                                          "and indexproperty(i.id, i.name, 'IsHypothetical') = 0");
    p << Row(QStringLiteral("N'index ' + quotename(i.name)"), QStringLiteral("N''"), indexes);
    p << Row(idx + QStringLiteral("status'"), QStringLiteral("i.status"), indexes);
    p << Row(idx + QStringLiteral("fill_factor'"), QStringLiteral("i.OrigFillFactor"), indexes);
    p << Row(idx + QStringLiteral("filegroup'"), QStringLiteral("filegroup_name(i.groupid)"), indexes);
    for (const QString& flag : {QStringLiteral("IsClustered"), QStringLiteral("IsUnique"), QStringLiteral("IsPadIndex"),
                                QStringLiteral("IsStatistics"), QStringLiteral("IsRowLockDisallowed"),
                                QStringLiteral("IsPageLockDisallowed")})
        p << Row(idx + flag + u'\'', QStringLiteral("indexproperty(i.id, i.name, '") + flag + QStringLiteral("')"), indexes);
    p << Row(QStringLiteral("N'index ' + quotename(i.name) + N' column ' + quotename(c.name) + N': key_ordinal'"),
             QStringLiteral("k.keyno"),
             QStringLiteral("sysindexkeys k join sysindexes i on i.id = k.id and i.indid = k.indid join syscolumns c on "
                            "c.id = k.id and c.colid = k.colid where k.id = ") + o +
                 QStringLiteral(" and indexproperty(i.id, i.name, 'IsAutoStatistics') = 0 and "
                                "indexproperty(i.id, i.name, 'IsHypothetical') = 0"));
    p << Row(QStringLiteral("N'index ' + quotename(i.name) + N' column ' + quotename(c.name) + N': is_descending_key'"),
             QStringLiteral("indexkey_property(k.id, k.indid, k.keyno, 'IsDescending')"),
             QStringLiteral("sysindexkeys k join sysindexes i on i.id = k.id and i.indid = k.indid join syscolumns c on "
                            "c.id = k.id and c.colid = k.colid where k.id = ") + o +
                 QStringLiteral(" and indexproperty(i.id, i.name, 'IsAutoStatistics') = 0 and "
                                "indexproperty(i.id, i.name, 'IsHypothetical') = 0"));
    // The table's rows counted: sysindexes.rows is brought up to date lazily (DBCC UPDATEUSAGE
    // mends it), so it may differ from one read to the other with no row lost. The re-create has
    // just copied every row, so one more scan of the table is in proportion to it.
    if (t.table)
        p << Row(QStringLiteral("N'table rows'"), QStringLiteral("count_big(*)"), ObjectName(t));
    p << Row(QStringLiteral("N'foreign key ' + quotename(object_name(r.constid))"),
             QStringLiteral("object_name(r.fkeyid) + N' -> ' + object_name(r.rkeyid)"),
             QStringLiteral("sysreferences r where r.fkeyid = ") + o + QStringLiteral(" or r.rkeyid = ") + o);
    // A column's and a parameter's properties by the name of their holder (as from 2005 on), so
    // that a column added or moved does not shift them; any other by its level and number.
    p << Row(QStringLiteral("N'extended property ' + coalesce(case x.type when 4 then quotename(object_name(x.id)) + "
                            "N' column ' + quotename(col_name(x.id, x.smallid)) when 5 then N'parameter ' + (select c.name "
                            "from syscolumns c where c.id = x.id and c.colid = x.smallid) end, quotename(object_name(x.id)) + "
                            "N' ' + convert(nvarchar(10), x.type) + N' ' + convert(nvarchar(10), x.smallid)) + N' ' + "
                            "quotename(x.name)"),
             QStringLiteral("convert(nvarchar(128), sql_variant_property(x.value, 'BaseType')) + N':' + "
                            "convert(nvarchar(3900), x.value)"),
             QStringLiteral("sysproperties x where x.id in (select f.id from ") + family +
                 QStringLiteral(") or x.id in (select r.constid from sysreferences r where r.rkeyid = ") + o + u')');
    // A permission's column map (sysprotects.columns) names columns by number: with its first bit
    // clear the columns whose bits are set (a permission on single columns), with it set every
    // column but those (a permission on all columns but some, which a REVOKE or DENY on a column
    // leaves). Each is keyed by the columns' names, as from 2005 on, so that a column added or
    // moved shifts no key: "permission 205 193 on [t] column [c] to [u]", "permission 205 193 all
    // columns on [t] to [u]" with "permission 205 193 all columns but on [t] column [c] to [u]" for
    // each column left out; a permission without a map (not on columns) by the object alone.
    const auto permission = [](const QString& kind, bool column) {
        return QStringLiteral("N'permission ' + convert(nvarchar(10), x.protecttype) + N' ' + convert(nvarchar(10), "
                              "x.action) + N'") +
               kind + QStringLiteral(" on ' + quotename(object_name(x.id)) + ") +
               (column ? QStringLiteral("N' column ' + quotename(c.name) + ") : QString()) +
               QStringLiteral("N' to ' + quotename(user_name(x.uid))");
    };
    const QString protects = QStringLiteral("sysprotects x where x.id in (select f.id from ") + family + u')';
    const QString columnProtects =
        QStringLiteral("sysprotects x join syscolumns c on c.id = x.id where x.id in (select f.id from ") + family + u')';
    const QString firstBit = QStringLiteral(" and convert(tinyint, substring(x.columns, 1, 1)) & 1 = ");
    const QString columnBit =
        QStringLiteral(" and convert(tinyint, substring(x.columns, c.colid / 8 + 1, 1)) & power(2, c.colid % 8) <> 0");
    const QString grantor = QStringLiteral("user_name(x.grantor)");
    p << Row(permission(QString(), false), grantor, protects + QStringLiteral(" and x.columns is null"));
    p << Row(permission(QStringLiteral(" all columns"), false), grantor, protects + firstBit + u'1');
    p << Row(permission(QStringLiteral(" all columns but"), true), QStringLiteral("N''"),
             columnProtects + firstBit + u'1' + columnBit);
    p << Row(permission(QString(), true), grantor, columnProtects + firstBit + u'0' + columnBit);
    return p;
}

QStringList PrincipalRows2000(const Target& t)
{
    const QString id = QStringLiteral("user_id(") + QuoteNLiteral(t.name) + u')';
    const QString users = QStringLiteral("sysusers u where u.uid = ") + id;
    QStringList p;
    p << Row(QStringLiteral("N'principal'"), QStringLiteral("N''"), users);
    for (const auto& [prop, value] : QList<QPair<QString, QString>>{
             {QStringLiteral("sid"), QStringLiteral("master.dbo.fn_varbintohexstr(u.sid)")},
             {QStringLiteral("issqlrole"), QStringLiteral("u.issqlrole")},
             {QStringLiteral("isapprole"), QStringLiteral("u.isapprole")},
             {QStringLiteral("hasdbaccess"), QStringLiteral("u.hasdbaccess")},
             {QStringLiteral("owner_name"), QStringLiteral("user_name(nullif(u.altuid, 0))")}})
        p << Row(QStringLiteral("N'principal: ") + prop + u'\'', value, users);
    p << Row(QStringLiteral("N'member of ' + quotename(user_name(m.groupuid))"), QStringLiteral("N''"),
             QStringLiteral("sysmembers m where m.memberuid = ") + id);
    p << Row(QStringLiteral("N'has member ' + quotename(user_name(m.memberuid))"), QStringLiteral("N''"),
             QStringLiteral("sysmembers m where m.groupuid = ") + id);
    p << Row(QStringLiteral("N'permission ' + convert(nvarchar(10), x.protecttype) + N' ' + convert(nvarchar(10), x.action) + "
                            "N' on ' + isnull(quotename(user_name(objectproperty(x.id, 'OwnerId'))) + N'.' + "
                            "quotename(object_name(x.id)), N'database') + N' ' + "
                            "isnull(master.dbo.fn_varbintohexstr(x.columns), N'') + N' to principal'"),
             QStringLiteral("user_name(x.grantor)"), QStringLiteral("sysprotects x where x.uid = ") + id);
    p << Row(QStringLiteral("N'owns object ' + quotename(o.name)"), QStringLiteral("N''"),
             QStringLiteral("sysobjects o where o.uid = ") + id);
    p << Row(QStringLiteral("N'extended property ' + quotename(x.name)"),
             QStringLiteral("convert(nvarchar(128), sql_variant_property(x.value, 'BaseType')) + N':' + "
                            "convert(nvarchar(3900), x.value)"),
             QStringLiteral("sysproperties x where x.type = 1 and x.id = 0 and x.smallid = ") + id);
    return p;
}

QStringList LoginRows2000(const Target& t)
{
    const QString logins = QStringLiteral("master.dbo.syslogins l where l.name = ") + QuoteNLiteral(t.name);
    QStringList p;
    p << Row(QStringLiteral("N'login'"), QStringLiteral("N''"), logins);
    for (const auto& [prop, value] : QList<QPair<QString, QString>>{
             {QStringLiteral("sid"), QStringLiteral("master.dbo.fn_varbintohexstr(l.sid)")},
             {QStringLiteral("password_hash"), QStringLiteral("master.dbo.fn_varbintohexstr(convert(varbinary(256), l.password))")},
             {QStringLiteral("default_database_name"), QStringLiteral("l.dbname")},
             {QStringLiteral("default_language_name"), QStringLiteral("l.language")},
             {QStringLiteral("denylogin"), QStringLiteral("l.denylogin")},
             {QStringLiteral("hasaccess"), QStringLiteral("l.hasaccess")},
             {QStringLiteral("sysadmin"), QStringLiteral("l.sysadmin")},
             {QStringLiteral("securityadmin"), QStringLiteral("l.securityadmin")},
             {QStringLiteral("serveradmin"), QStringLiteral("l.serveradmin")},
             {QStringLiteral("setupadmin"), QStringLiteral("l.setupadmin")},
             {QStringLiteral("processadmin"), QStringLiteral("l.processadmin")},
             {QStringLiteral("diskadmin"), QStringLiteral("l.diskadmin")},
             {QStringLiteral("dbcreator"), QStringLiteral("l.dbcreator")},
             {QStringLiteral("bulkadmin"), QStringLiteral("l.bulkadmin")}})
        p << Row(QStringLiteral("N'login: ") + prop + u'\'', value, logins);
    return p;
}

QString WildcardPattern(const QString& pattern)
{
    QString out = QStringLiteral("^");
    for (const QString& piece : pattern.split(u'*'))
        out += QRegularExpression::escape(piece) + QStringLiteral(".*");
    out.chop(2);
    return out + u'$';
}

// The member a property belongs to: the text before its last ": " (a column name never holds
// one), or the whole name of a property without a column.
QString MemberOf(const QString& property)
{
    const qsizetype at = property.lastIndexOf(QStringLiteral(": "));
    return at < 0 ? property : property.left(at);
}

// A bracketed name ("[a]]b]") at `at` of `text`: its end (after the closing bracket), or -1.
qsizetype BracketedEnd(const QString& text, qsizetype at)
{
    if (at >= text.size() || text.at(at) != u'[')
        return -1;
    return TsqlQuotedEnd(text, at);
}

// The column or parameter a member hangs on, as its own member names it ("column [c]",
// "parameter @p"), or "": an extended property of a column or a parameter
// ("extended property [v] column [c] [MS_Description]", "extended property parameter @p [x]"), a
// permission on a column ("permission GRANT SELECT on [v] column [c] to [u]").
QString HolderOf(const QString& member)
{
    static const QString property = QStringLiteral("extended property ");
    static const QString parameter = QStringLiteral("parameter ");
    static const QString column = QStringLiteral(" column ");
    qsizetype at = -1;
    if (member.startsWith(property)) {
        at = property.size();
        if (member.mid(at).startsWith(parameter)) {
            const qsizetype end = member.indexOf(u' ', at + parameter.size());
            return end < 0 ? QString() : member.mid(at, end - at); // a parameter's name has no space
        }
    } else if (member.startsWith(QStringLiteral("permission "))) {
        at = member.indexOf(QStringLiteral(" on ["));
        at = at < 0 ? -1 : at + 4;
    }
    const qsizetype object = at < 0 ? -1 : BracketedEnd(member, at);
    if (object < 0 || member.mid(object, column.size()) != column)
        return QString();
    const qsizetype end = BracketedEnd(member, object + column.size());
    return end < 0 ? QString() : member.mid(object + 1, end - object - 1);
}

QString Shown(const QString& value)
{
    if (value.isNull())
        return QStringLiteral("（なし）");
    QString line = value.simplified();
    if (line.size() > 60)
        line = line.left(57) + QStringLiteral("...");
    return line.isEmpty() ? QStringLiteral("（あり）") : line;
}

} // namespace

QString SnapshotSql(const Target& target, int dbVer, bool azure)
{
    QStringList parts;
    const bool old = dbVer < 9;
    switch (target.scope) {
    case Scope::None:
        return QString();
    case Scope::Object:
        parts = old ? ObjectRows2000(target) : ObjectParts(target, dbVer);
        break;
    case Scope::Principal:
        parts = old ? PrincipalRows2000(target) : PrincipalParts(target);
        break;
    case Scope::Schema:
        if (old) // a schema of its own exists from 2005 on
            return QString();
        parts = SchemaParts(target);
        break;
    case Scope::Login:
        parts = old ? LoginRows2000(target) : LoginParts(target, dbVer, azure);
        break;
    }
    // The rows read as they are first, then the rest as (k, v).
    const QStringList rowSets = target.scope == Scope::Object && !old ? ObjectRowSets(target) : QStringList();
    QString sql;
    if (!target.database.isEmpty() && target.scope != Scope::Login)
        sql = QStringLiteral("use ") + QuoteIdentifier(target.database, true) + u'\n';
    QString selects;
    for (const QString& rows : rowSets)
        selects += rows + u'\n';
    selects += QStringLiteral("select s.k, s.v from (\n") + Joined(parts) + QStringLiteral("\n) s where s.v is not null");
    return sql + selects.insert(6, QStringLiteral(" /* re-create check */"));
}

const QStringList& RenewedColumns()
{
    static const QStringList columns{
        QStringLiteral("object_id"), QStringLiteral("parent_object_id"), QStringLiteral("parent_id"),
        QStringLiteral("create_date"), QStringLiteral("modify_date"), QStringLiteral("index_id"),
        QStringLiteral("stats_id"), QStringLiteral("principal_id"), QStringLiteral("owning_principal_id"),
        QStringLiteral("data_space_id"), QStringLiteral("lob_data_space_id"), QStringLiteral("filestream_data_space_id"),
        QStringLiteral("column_id"), QStringLiteral("parent_column_id"), QStringLiteral("unique_index_id"),
        QStringLiteral("key_index_id"), QStringLiteral("referenced_object_id"), QStringLiteral("default_object_id"),
        QStringLiteral("rule_object_id"), QStringLiteral("xml_collection_id"), QStringLiteral("history_table_id"),
        QStringLiteral("ledger_view_id"),
        QStringLiteral("execute_as_principal_id"), QStringLiteral("credential_id"), QStringLiteral("max_column_id_used"),
        QStringLiteral("name"), QStringLiteral("key")};
    return columns;
}

namespace {

// One property of a catalog row of the member `member`: a renewed column is dropped, the
// table's rows as a whole are a property of their own.
void AddProperty(Snapshot& out, const QString& member, const QString& column, const QString& value)
{
    if (column.compare(TableRows, Qt::CaseInsensitive) == 0)
        out.insert(QStringLiteral("table rows"), value);
    else if (!RenewedColumns().contains(column, Qt::CaseInsensitive))
        out.insert(member + QStringLiteral(": ") + column, value);
}

} // namespace

void DecodeRows(Snapshot& out, const QStringList& columns, const QList<QVariantList>& rows)
{
    qsizetype key = -1;
    for (qsizetype i = 0; i < columns.size() && key < 0; ++i)
        if (columns.at(i).compare(QLatin1String("key"), Qt::CaseInsensitive) == 0)
            key = i;
    if (key < 0)
        throw std::runtime_error("the catalog's rows for the re-create check have no column \"key\"");
    for (const QVariantList& row : rows) {
        const QString member = row.value(key).toString();
        if (member.isEmpty())
            continue;
        out.insert(member, QStringLiteral(""));
        for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i)
            if (i != key && row.at(i).isValid()) // NULL: no property, as XML writes no attribute
                AddProperty(out, member, columns.at(i), row.at(i).toString());
    }
}

Snapshot DecodeSnapshot(const QList<QPair<QString, QString>>& rows)
{
    Snapshot out;
    for (const auto& [k, v] : rows) {
        if (!k.isEmpty()) {
            out.insert(k, v);
            continue;
        }
        QXmlStreamReader xml(QStringLiteral("<rows>") + v + QStringLiteral("</rows>"));
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("rows"))
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString member = attributes.value(QLatin1String("key")).toString();
            if (!member.isEmpty()) {
                out.insert(member, QStringLiteral(""));
                for (const QXmlStreamAttribute& a : attributes)
                    AddProperty(out, member, a.name().toString(), a.value().toString());
            }
            xml.skipCurrentElement();
        }
        if (xml.hasError())
            throw std::runtime_error("the catalog's answer to the re-create check is no XML: " +
                                     xml.errorString().toStdString());
    }
    return out;
}

QList<Difference> Compare(const Snapshot& before, const Snapshot& after, const QStringList& leaveOut,
                          const QList<Expected>& expected)
{
    const auto wildcard = [](const QString& p) {
        return QRegularExpression(WildcardPattern(p), QRegularExpression::CaseInsensitiveOption |
                                                          QRegularExpression::DotMatchesEverythingOption);
    };
    QList<QPair<QRegularExpression, bool>> patterns; // the pattern, whether it names members
    for (const QString& p : leaveOut)
        patterns << qMakePair(wildcard(p), !p.contains(QStringLiteral(": ")));
    QList<QPair<QRegularExpression, Expected>> expectations;
    for (const Expected& e : expected)
        expectations << qMakePair(wildcard(e.property), e);
    const auto left = [&](const QString& property) {
        const QString member = MemberOf(property);
        const QString holder = HolderOf(member);
        for (const auto& [re, ofMember] : patterns) {
            if (!ofMember && re.match(property).hasMatch())
                return true;
            // A member left out: its row, and all of it when the change takes it away.
            if (ofMember && re.match(member).hasMatch() && (property == member || !after.contains(member)))
                return true;
            // What hangs on a column or parameter the change takes away goes with it.
            if (ofMember && !holder.isEmpty() && re.match(holder).hasMatch() && !after.contains(holder))
                return true;
        }
        return false;
    };
    // A member the re-create adds (no property of it was there before) takes nothing away: it
    // is what the user's change creates, not a loss.
    QSet<QString> members;
    for (const QString& k : before.keys())
        members.insert(MemberOf(k));
    QStringList names = before.keys();
    for (const QString& k : after.keys())
        if (!before.contains(k) && members.contains(MemberOf(k)))
            names << k;
    names.sort();
    QList<Difference> out;
    for (const QString& name : names) {
        const auto b = before.constFind(name);
        const auto a = after.constFind(name);
        const QString bv = b == before.constEnd() ? QString() : *b;
        const QString av = a == after.constEnd() ? QString() : *a;
        // The value the re-create should leave: the one before, unless an expectation names it.
        QString want = bv;
        QString expectedValue;
        for (const auto& [re, e] : expectations)
            if (!bv.isNull() && bv == e.before && re.match(name).hasMatch()) {
                want = expectedValue = e.after;
                break;
            }
        if (want.isNull() == av.isNull() && want == av)
            continue;
        if (left(name))
            continue;
        out << Difference{name, bv, av, expectedValue};
    }
    return out;
}

QStringList Whole(const QString& member)
{
    return {member, member + QStringLiteral(": *")};
}

QString LossText(const QList<Difference>& differences, int shown)
{
    QStringList lines{QStringLiteral("再作成の結果が元のオブジェクトと一致しません。次のプロパティは再作成で失われるため、"
                                     "変更を取り消しました。")};
    for (qsizetype i = 0; i < differences.size() && i < shown; ++i) {
        const Difference& d = differences.at(i);
        lines << QStringLiteral("・") + d.property + QStringLiteral("：") + Shown(d.before) + QStringLiteral(" → ") +
                     Shown(d.after) +
                     (d.expected.isNull() ? QString() : QStringLiteral("（想定 ") + Shown(d.expected) + QStringLiteral("）"));
    }
    if (differences.size() > shown)
        lines << QStringLiteral("ほか %1 件").arg(differences.size() - shown);
    return lines.join(u'\n');
}

QString LossLogLine(int count)
{
    return QStringLiteral("再作成後のオブジェクトが元と %1 か所異なります。").arg(count);
}

QString EmptyReadText(const Target& target)
{
    QString object = QuoteIdentifier(target.name, true);
    if (target.scope == Scope::Object)
        object = QuoteIdentifier(target.schema, true) + u'.' + object;
    if (target.scope != Scope::Login)
        object = QuoteIdentifier(target.database, true) + u'.' + object;
    return QStringLiteral("再作成前の確認の読み取りで、オブジェクト ") + object +
           QStringLiteral(" がカタログに見つかりませんでした。再作成の前後を比較できないため、何も実行せずに中止しました。\n"
                          "オブジェクトは変更されていません。");
}

Snapshot UnderFormerName(const Snapshot& after, const QString& formerName, const QString& name)
{
    const QString now = QuoteIdentifier(name, true), former = QuoteIdentifier(formerName, true);
    Snapshot out;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        QString key = it.key();
        qsizetype at = -1;
        for (const QString& prefix : {QStringLiteral("object "), QStringLiteral("module "), QStringLiteral("trigger "),
                                      QStringLiteral("extended property ")})
            if (key.startsWith(prefix))
                at = prefix.size();
        if (key.startsWith(QStringLiteral("permission "))) {
            at = key.indexOf(QStringLiteral(" on ["));
            if (at >= 0)
                at += 4;
        }
        if (at >= 0 && BracketedEnd(key, at) == at + now.size() && QStringView(key).mid(at, now.size()) == now)
            key.replace(at, now.size(), former);
        out.insert(key, it.value());
    }
    return out;
}

Snapshot MemberUnderFormerName(const Snapshot& after, const MemberRename& rename)
{
    if (rename.name.isEmpty() || rename.name == rename.formerName)
        return after;
    const QString now = QuoteIdentifier(rename.name, true), former = QuoteIdentifier(rename.formerName, true);
    QStringList prefixes;
    if (rename.index)
        prefixes << QStringLiteral("index ") << QStringLiteral("statistics ") << QStringLiteral("extended property index ");
    if (rename.constraint)
        prefixes << QStringLiteral("constraint ") << QStringLiteral("object ") << QStringLiteral("foreign key ")
                 << QStringLiteral("extended property ");
    Snapshot out;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        QString key = it.key();
        QString value = it.value();
        for (const QString& prefix : prefixes) {
            const qsizetype at = prefix.size();
            if (!key.startsWith(prefix) || BracketedEnd(key, at) != at + now.size() ||
                QStringView(key).mid(at, now.size()) != now)
                continue;
            key.replace(at, now.size(), former);
            if (key.endsWith(QStringLiteral(": name")) && key.size() == at + former.size() + 6 && value == rename.name)
                value = rename.formerName;
            break;
        }
        out.insert(key, value);
    }
    return out;
}

QStringList SourceTextLeaveOut(const QString& name)
{
    const QString q = QuoteIdentifier(name, true);
    QStringList out;
    for (const QString& p : {QStringLiteral("definition"), QStringLiteral("definition *"), QStringLiteral("is_schema_bound"),
                             QStringLiteral("execute_as"), QStringLiteral("null_on_null_input"), QStringLiteral("is_recompiled"),
                             QStringLiteral("uses_native_compilation"), QStringLiteral("inline_type"),
                             QStringLiteral("is_inlineable"), QStringLiteral("uses_database_collation")})
        out << QStringLiteral("module ") + q + QStringLiteral(": ") + p;
    out << Whole(QStringLiteral("parameter *")) << Whole(QStringLiteral("column *"))
        << QStringLiteral("object ") + q + QStringLiteral(": type") << QStringLiteral("object ") + q + QStringLiteral(": IsSchemaBound")
        << QStringLiteral("trigger ") + q + QStringLiteral(": is_instead_of_trigger")
        << QStringLiteral("trigger ") + q + QStringLiteral(": is_not_for_replication")
        << QStringLiteral("trigger ") + q + QStringLiteral(": type*")
        // The events are in the text; the order of a trigger among an event's is not.
        << QStringLiteral("trigger ") + q + QStringLiteral(" event *");
    return out;
}

QStringList ReturnedTableLeaveOut()
{
    QStringList out;
    for (const QString& prefix : {QStringLiteral("PK"), QStringLiteral("UQ"), QStringLiteral("CK"), QStringLiteral("DF")})
        out << QStringLiteral("object [") + prefix + QStringLiteral("__*]");
    for (const QString& member : {QStringLiteral("constraint *"), QStringLiteral("index *"), QStringLiteral("index * column *"),
                                  QStringLiteral("index * partition *"), QStringLiteral("statistics *"),
                                  QStringLiteral("statistics * column *")})
        out << member;
    return out;
}

QStringList ChangedColumnLeaveOut(const QString& column, bool typeChanged, bool identity)
{
    const QString member = QStringLiteral("column ") + QuoteIdentifier(column, true);
    QStringList properties{QStringLiteral("system_type_id"), QStringLiteral("user_type_id"), QStringLiteral("type_name"),
                           QStringLiteral("max_length"), QStringLiteral("length"), QStringLiteral("precision"),
                           QStringLiteral("scale"), QStringLiteral("is_nullable"), QStringLiteral("collation_name"),
                           QStringLiteral("default_name"), QStringLiteral("is_masked"), QStringLiteral("masking_function"),
                           QStringLiteral("is_computed"), QStringLiteral("definition"), QStringLiteral("is_persisted"),
                           QStringLiteral("column_order")};
    if (typeChanged)
        properties << QStringLiteral("is_ansi_padded") << QStringLiteral("xml_collection_name")
                   << QStringLiteral("is_xml_document") << QStringLiteral("vector_dimensions")
                   << QStringLiteral("vector_base_type") << QStringLiteral("vector_base_type_desc");
    if (identity)
        properties << QStringLiteral("is_identity") << QStringLiteral("is_not_for_replication");
    QStringList out;
    for (const QString& p : properties)
        out << member + QStringLiteral(": ") + p;
    if (identity)
        out << Whole(member + QStringLiteral(" identity"));
    return out;
}

QStringList StorageMoveLeaveOut(const QString& clustered, const QList<MovedIndex>& indexes, bool partitioned,
                                const QStringList& partitionColumns)
{
    QList<MovedIndex> rows{MovedIndex{QString(), {}, true}};
    bool clusteredListed = false;
    for (const MovedIndex& index : indexes) {
        const bool holdsTheRows = !clustered.isEmpty() && index.name == clustered;
        clusteredListed = clusteredListed || holdsTheRows;
        if (index.withTheRows || holdsTheRows)
            rows << index;
    }
    if (!clustered.isEmpty() && !clusteredListed)
        rows << MovedIndex{clustered, {}, true};
    QStringList out{QStringLiteral("table: lob_filegroup")};
    for (const MovedIndex& index : rows) {
        const QString member = QStringLiteral("index ") +
                               (index.name.isEmpty() ? QStringLiteral("(heap)") : QuoteIdentifier(index.name, true));
        out << member + QStringLiteral(": filegroup");
        if (!partitioned)
            continue;
        out << Whole(member + QStringLiteral(" partition *")) << member + QStringLiteral(" column *: partition_ordinal");
        // A partitioning column that is no key column has its row only while it partitions.
        // The column's own name: " d" beside "d" is its own row.
        for (const QString& column : partitionColumns)
            if (!column.trimmed().isEmpty() && !index.keyColumns.contains(TypedName(column), Qt::CaseInsensitive))
                out << Whole(member + QStringLiteral(" column ") + QuoteIdentifier(TypedName(column), true));
    }
    out.removeDuplicates();
    return out;
}

} // namespace qv::recreate

#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "platform/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <atomic>

namespace qv::recreate {

Snapshot ReadAnswer(db::Query* answer)
{
    Snapshot out;
    try {
        do {
            const QList<db::Field*>& fields = answer->Fields();
            QStringList columns;
            for (const db::Field* f : fields)
                columns << f->FieldName();
            // (k, v): the XML of a catalog view, or one property; any other: rows as they are.
            const bool keyed = columns.size() == 2 && columns.at(0).compare(QLatin1String("k"), Qt::CaseInsensitive) == 0 &&
                               columns.at(1).compare(QLatin1String("v"), Qt::CaseInsensitive) == 0;
            QList<QPair<QString, QString>> pairs;
            QList<QVariantList> rows;
            for (answer->First(); !answer->Eof(); answer->Next()) {
                if (keyed) {
                    pairs << qMakePair(fields.at(0)->AsString(), fields.at(1)->AsString());
                    continue;
                }
                // Each value as FOR XML writes it: a bit as 1 or 0, binary in base64.
                QVariantList row;
                for (const db::Field* f : fields) {
                    if (f->IsNull())
                        row << QVariant();
                    else if (f->DataType() == db::FieldType::Boolean)
                        row << QString(f->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0"));
                    else if (f->DataType() == db::FieldType::Bytes || f->DataType() == db::FieldType::Blob)
                        row << QString::fromLatin1(f->AsBytes().toBase64());
                    else
                        row << f->AsString();
                }
                rows << row;
            }
            if (keyed)
                out.insert(DecodeSnapshot(pairs));
            else if (!columns.isEmpty())
                DecodeRows(out, columns, rows);
        } while (answer->NextResultSet());
    } catch (...) {
        answer->Close();
        throw;
    }
    answer->Close();
    return out;
}

namespace {

std::atomic<qint64> g_reads{0};
std::atomic<qint64> g_readNs{0};

// The check's query: its text goes as written (it holds no parameter), as a read of the
// program's own that leaves the session in its database, kept prepared so that the read after
// compiles nothing.
std::unique_ptr<db::Query> CheckQuery(TObjectSession* session)
{
    auto query = std::make_unique<db::Query>();
    query->SetConnection(session->dmSQLServer->Connection);
    query->SetParamCreate(false);
    query->SetOwnReads(true);
    query->SetKeepsSessionDatabase(true);
    query->SetKeepPrepared(true);
    return query;
}

// Reads a snapshot with the check's query (one statement; nothing for Scope::None). A refused
// read passes on as the server's error.
Snapshot ReadSnapshot(TObjectSession* session, db::Query& query, const Target& target)
{
    const QString sql = SnapshotSql(target, session->DBVer, session->IsAzure);
    if (sql.isEmpty())
        return {};
    QElapsedTimer timer;
    timer.start();
    const auto counted = qScopeGuard([&timer] {
        g_reads.fetch_add(1, std::memory_order_relaxed);
        g_readNs.fetch_add(timer.nsecsElapsed(), std::memory_order_relaxed);
    });
    query.Close();
    query.SetSQLText(sql);
    query.Open();
    return ReadAnswer(&query);
}

} // namespace

ReadTotals ReadsSoFar()
{
    return {g_reads.load(std::memory_order_relaxed), double(g_readNs.load(std::memory_order_relaxed)) / 1e6};
}

Check::Check(TObjectSession* session, const Target& target, const QStringList& leaveOut, const QList<Expected>& expected,
             const QString& afterName, const QString& afterSchema)
    : m_session(session), m_read(target.scope == Scope::None ? nullptr : CheckQuery(session)), m_target(target),
      m_afterName(afterName == target.name ? QString() : afterName),
      m_afterSchema(target.scope != Scope::Object || afterSchema == target.schema ? QString() : afterSchema),
      m_leaveOut(leaveOut), m_expected(expected)
{
    // The principal's own name is the change the rename makes; so are a trigger's name (its row
    // of sys.triggers holds it) and an object's schema (before 2005 its owner).
    const QString self = QStringLiteral("object ") + QuoteIdentifier(target.name, true);
    if (!m_afterName.isEmpty())
        m_leaveOut << QStringLiteral("principal: name") << QStringLiteral("login: name")
                   << QStringLiteral("trigger ") + QuoteIdentifier(target.name, true) + QStringLiteral(": name");
    if (!m_afterSchema.isEmpty()) {
        m_leaveOut << self + QStringLiteral(": schema_name");
        if (session->DBVer < 9)
            m_leaveOut << self + QStringLiteral(": owner_name");
    }
    if (!Active())
        return;
    m_before = ReadSnapshot(m_session, *m_read, m_target);
    // An object that is there reads at least its own row. A read that finds nothing did not see
    // it (another database, a name quoted otherwise), and a comparison with nothing would let any
    // loss through: the apply stops here, before anything is sent. A new object is not read.
    if (m_before.isEmpty())
        throw Exception(EmptyReadText(m_target));
}

Check::~Check() = default;

QString Check::After()
{
    if (!Active())
        return QString();
    Target after = m_target;
    if (!m_afterName.isEmpty())
        after.name = m_afterName;
    if (!m_afterSchema.isEmpty())
        after.schema = m_afterSchema;
    Snapshot read = ReadSnapshot(m_session, *m_read, after);
    if (m_target.scope == Scope::Object && !m_afterName.isEmpty())
        read = UnderFormerName(read, m_target.name, m_afterName);
    read = MemberUnderFormerName(read, m_member);
    m_differences = Compare(m_before, read, m_leaveOut, m_expected);
    return m_differences.isEmpty() ? QString() : LossLogLine(static_cast<int>(m_differences.size()));
}

} // namespace qv::recreate
