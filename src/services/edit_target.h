#pragma once
// The edit commands of the main window (undo, redo, cut, copy, paste, delete, select all)
// reach a control that handles them itself through EditTarget: the SQL editor and the list
// boxes implement it. The main window's routing to the focused control, the standard Qt
// editors and the grids included, is shell/edit_dispatch.h.
class QWidget;

namespace qv {

enum class EditCommand { Undo, Redo, Cut, Copy, Paste, Clear, SelectAll };

class EditTarget {
public:
    virtual ~EditTarget() = default;
    // Runs the command; false when the control leaves it to the standard handling.
    virtual bool handleEditCommand(EditCommand cmd) = 0;
    // Whether the control refuses changes (used by the enable rules of the SQL editor).
    virtual bool isEditReadOnly() const { return false; }
    // True for the SQL editor: its redo is a real redo and its read-only state counts.
    virtual bool isTextEditor() const { return false; }
};

// The EditTarget of w, or of the combo box that holds w; nullptr when it has none.
EditTarget* editTargetOf(QWidget* w);

// Whether w (or its combo box) is the SQL editor, and whether that editor is read-only.
bool isTextEditorTarget(QWidget* w);
bool isReadOnlyTextEditor(QWidget* w);

} // namespace qv
