#include "objects/table_member_window.h"

#include "services/qvstrings.h"

namespace qv {

QStringList TfrmTableMember::GetDDL()
{
    QStringList lines;
    if (!IsNew())
        lines << GetSourceDrop();
    if (SourcePageActive())
        lines << SourceLines();
    else
        lines << GetSourceCreate();
    return lines;
}

recreate::Target TfrmTableMember::RecreateTarget()
{
    return {recreate::Scope::Object, ObjectDatabase(), ObjectSchema(),
            MemberTable()};
}

QStringList TfrmTableMember::RecreateLeaveOut() const
{
    return MemberLeaveOut({MemberNames(), SourcePageActive(), IndexStates(), ConstraintStates()});
}

QStringList MemberLeaveOut(const MemberRecreate& m)
{
    using recreate::Whole;
    // A heap becomes a clustered index and back, with its partition. A default constraint names
    // its column in its own row (compared as the constraint): the column's default_name follows
    // the member, which may come back under another name or on another column. A foreign key
    // added back under the name the server gave it is no longer counted as named by the server.
    QStringList out = Whole(QStringLiteral("index (heap)"))
                      << QStringLiteral("index (heap) partition *") << QStringLiteral("column *: default_name")
                      << QStringLiteral("foreign key *: is_system_named");
    for (const QString& n : m.names) {
        if (n.isEmpty())
            continue;
        const QString q = QuoteIdentifier(n, true);
        for (const QString& member : {QStringLiteral("constraint "), QStringLiteral("foreign key ")}) {
            // Its row whole, or what the page states of it (the member taken away goes whole).
            if (!m.constraintStates || m.sourcePage)
                out << Whole(member + q);
            else {
                out << member + q;
                for (const QString& p : *m.constraintStates)
                    out << member + q + QStringLiteral(": ") + p;
            }
            out << Whole(member + q + QStringLiteral(" column *"));
        }
        out << Whole(QStringLiteral("index ") + q + QStringLiteral(" column *"))
            << Whole(QStringLiteral("statistics ") + q + QStringLiteral(" column *"))
            << QStringLiteral("object ") + q + QStringLiteral(": type")
            << QStringLiteral("index ") + q + QStringLiteral(" partition *: rows")
            // Created by the user now, not by automatic tuning.
            << QStringLiteral("index ") + q + QStringLiteral(": auto_created");
        // The member renamed or taken away goes with all it had; of its partitions those that
        // are gone (a partitioned index on one file group), the others compared.
        out << QStringLiteral("index ") + q << QStringLiteral("statistics ") + q << QStringLiteral("object ") + q
            << QStringLiteral("index ") + q + QStringLiteral(" partition *");
        if (m.sourcePage) {
            out << Whole(QStringLiteral("index ") + q) << Whole(QStringLiteral("index ") + q + QStringLiteral(" partition *"))
                << Whole(QStringLiteral("statistics ") + q);
            continue;
        }
        for (const QString& p : m.indexStates)
            out << QStringLiteral("index ") + q + QStringLiteral(": ") + p;
        // The filter of an index is its statistics' filter as well.
        if (m.indexStates.contains(QStringLiteral("has_filter")))
            for (const QString& p : {QStringLiteral("has_filter"), QStringLiteral("filter_definition")})
                out << QStringLiteral("statistics ") + q + QStringLiteral(": ") + p;
    }
    return out;
}

QStringList TfrmTableMember::ScriptText(bool isDrop) { return isDrop ? GetSourceDrop() : GetSourceCreate(); }

} // namespace qv
