#include "objects/table_member_window.h"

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

QStringList TfrmTableMember::ScriptText(bool isDrop) { return isDrop ? GetSourceDrop() : GetSourceCreate(); }

} // namespace qv
