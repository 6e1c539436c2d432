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
    return {recreate::Scope::Object, cmbDatabase->currentText().trimmed(), cmbSchema->currentText().trimmed(),
            MemberTable()};
}

QStringList TfrmTableMember::RecreateLeaveOut() const
{
    using recreate::Whole;
    // A heap becomes a clustered index and back. A default constraint names its column in its
    // own row (compared as the constraint): the column's default_name follows the member, which
    // may come back under another name or on another column.
    QStringList out = Whole(QStringLiteral("index (heap)")) << QStringLiteral("column *: default_name");
    for (const QString& n : MemberNames()) {
        if (n.isEmpty())
            continue;
        const QString q = QuoteIdentifier(n, true);
        for (const QString& member : {QStringLiteral("constraint "), QStringLiteral("foreign key ")})
            out << Whole(member + q) << Whole(member + q + QStringLiteral(" column *"));
        out << Whole(QStringLiteral("index ") + q + QStringLiteral(" column *"))
            << Whole(QStringLiteral("statistics ") + q + QStringLiteral(" column *"))
            << QStringLiteral("object ") + q + QStringLiteral(": type")
            << QStringLiteral("index ") + q + QStringLiteral(" partition *: rows");
        // The member renamed or taken away goes with all it had.
        out << QStringLiteral("index ") + q << QStringLiteral("statistics ") + q << QStringLiteral("object ") + q;
        if (SourcePageActive()) {
            out << Whole(QStringLiteral("index ") + q) << Whole(QStringLiteral("statistics ") + q);
            continue;
        }
        for (const QString& p : {QStringLiteral("type"), QStringLiteral("type_desc"), QStringLiteral("is_unique"),
                                 QStringLiteral("fill_factor"), QStringLiteral("is_padded"), QStringLiteral("ignore_dup_key"),
                                 QStringLiteral("allow_row_locks"), QStringLiteral("allow_page_locks"),
                                 QStringLiteral("has_filter"), QStringLiteral("filter_definition"),
                                 QStringLiteral("filegroup"), QStringLiteral("is_disabled"), QStringLiteral("is_primary_key"),
                                 QStringLiteral("is_unique_constraint"), QStringLiteral("status"), QStringLiteral("IsClustered"),
                                 QStringLiteral("IsUnique"), QStringLiteral("IsPadIndex")})
            out << QStringLiteral("index ") + q + QStringLiteral(": ") + p;
        for (const QString& p : {QStringLiteral("no_recompute"), QStringLiteral("has_filter"),
                                 QStringLiteral("filter_definition")})
            out << QStringLiteral("statistics ") + q + QStringLiteral(": ") + p;
    }
    return out;
}

QStringList TfrmTableMember::ScriptText(bool isDrop) { return isDrop ? GetSourceDrop() : GetSourceCreate(); }

} // namespace qv
