#include "objects/alterable_window.h"

namespace qv {

bool TfrmAlterable::IsCreate() const { return IsNew() || SourceMode == smText || SourcePageActive(); }

QStringList TfrmAlterable::GetDDL()
{
    QStringList lines;
    if (!IsNew() && IsCreate())
        lines << GetSourceDrop();
    if (SourcePageActive())
        lines << SourceLines();
    else
        lines << (IsCreate() ? GetSourceCreate() : GetSourceAlter());
    return lines;
}

QStringList TfrmAlterable::ScriptText(bool isDrop) { return isDrop ? GetSourceDrop() : GetSourceCreate(); }

} // namespace qv
