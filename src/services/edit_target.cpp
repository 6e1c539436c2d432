#include "services/edit_target.h"

#include <QComboBox>
#include <QWidget>

namespace qv {

EditTarget* editTargetOf(QWidget* w)
{
    if (!w)
        return nullptr;
    if (auto* t = dynamic_cast<EditTarget*>(w))
        return t;
    // The line edit inside an editable combo box belongs to the combo box.
    if (auto* combo = qobject_cast<QComboBox*>(w->parentWidget()))
        return dynamic_cast<EditTarget*>(combo);
    return nullptr;
}

bool isTextEditorTarget(QWidget* w)
{
    EditTarget* t = editTargetOf(w);
    return t && t->isTextEditor();
}

bool isReadOnlyTextEditor(QWidget* w)
{
    EditTarget* t = editTargetOf(w);
    return t && t->isTextEditor() && t->isEditReadOnly();
}

} // namespace qv
