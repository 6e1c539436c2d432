/*
 * Edits one string in a modal dialog with an optional NULL box and returns the result through the
 * caller's references. ShowWindow runs the whole sequence: it centres the dialog, lets a stored
 * placement override that, loads the values, runs the dialog or the hook in its place, copies the
 * values back on acceptance and stores the placement. Showing and activating the window both put
 * the caret at the end of the text.
 */
#include "controls/string_editor.h"

#include "editor/view/editor.h"
#include "platform/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qv {

namespace {
const QString kCommentKey = SettingsRootKey + QStringLiteral("\\GUI\\COMMENT");
}

void ReadCommentEditorPlacement(QWidget* dialog)
{
    TqvRegistry reg;
    if (!reg.KeyExists(kCommentKey) || !reg.OpenKeyReadOnly(kCommentKey))
        return;
    // The current geometry supplies the defaults, so a value that is not stored leaves that side
    // as it was.
    const QRect g = dialog->geometry();
    const int left = reg.GetInteger(QStringLiteral("Left"), g.left());
    const int top = reg.GetInteger(QStringLiteral("Top"), g.top());
    const int width = reg.GetInteger(QStringLiteral("Width"), g.width());
    const int height = reg.GetInteger(QStringLiteral("Height"), g.height());
    reg.CloseKey();
    // A stored size below 200 by 120 is raised to it: a width of 50 opens as 200.
    dialog->resize(std::max(width, 200), std::max(height, 120));
    dialog->move(left, top);
}

// Storing is optional: if the key cannot be opened, the placement is not kept and the caller is
// not told.
void WriteCommentEditorPlacement(const QWidget* dialog)
{
    TqvRegistry reg;
    if (!reg.OpenKey(kCommentKey, true))
        return;
    const QRect g = dialog->geometry();
    reg.WriteInteger(QStringLiteral("Left"), g.left());
    reg.WriteInteger(QStringLiteral("Top"), g.top());
    reg.WriteInteger(QStringLiteral("Width"), g.width());
    reg.WriteInteger(QStringLiteral("Height"), g.height());
    reg.CloseKey();
}

// Returned by reference so that a caller can assign a hook. While one is set, ShowWindow calls it
// instead of exec() and takes its return value as the dialog's result.
std::function<int(TfrmMemo*)>& TfrmMemo::ExecHook()
{
    static std::function<int(TfrmMemo*)> hook;
    return hook;
}

TfrmMemo::TfrmMemo(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("文字列の編集"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(520, 360);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 0);
    layout->setSpacing(0);

    txtComment = new TEditor(this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->WantTabs = true;
    txtComment->WantReturns = true;
    layout->addWidget(txtComment, 1);

    pnlButtom = new QWidget(this);
    pnlButtom->setObjectName(QStringLiteral("pnlButtom"));
    pnlButtom->setFixedHeight(37);
    auto* bottom = new QHBoxLayout(pnlButtom);
    bottom->setContentsMargins(0, 0, 0, 0);
    pnlButtons = new QWidget(pnlButtom);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    chkNull = new QCheckBox(QStringLiteral("NULL"), pnlButtons);
    chkNull->setObjectName(QStringLiteral("chkNull"));
    btnOk = new QPushButton(QStringLiteral("OK"), pnlButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Neither button may act as the default, so Enter does not trigger one of them from elsewhere
    // in the dialog.
    btnOk->setDefault(false);
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(chkNull);
    buttons->addSpacing(12);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    bottom->addStretch(1);
    bottom->addWidget(pnlButtons);
    bottom->addStretch(1);
    layout->addWidget(pnlButtom);

    // The editor takes every typed key, Esc included; Esc closes the window as Cancel does.
    txtComment->installEventFilter(this);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmMemo::EditorText() const
{
    return txtComment->Lines().GetTextStr();
}

// The handler that clears the NULL box is attached last, and the box is set after the text, so
// filling in the text cannot undo nullChecked. A hidden box still carries its value back to the
// caller.
void TfrmMemo::load(const QString& comment, bool nullChecked, bool readOnly, bool showNull)
{
    // ShowWindow tests this state again, so a read-only text is not copied back even when the hook
    // reports acceptance.
    btnOk->setEnabled(!readOnly);
    txtComment->Lines().SetTextStr(comment);
    txtComment->SetModified(false);
    chkNull->setChecked(nullChecked);
    chkNull->setVisible(showNull);
    // Typing clears the NULL box.
    txtComment->OnChange = [this](TEditor*) { chkNull->setChecked(false); };
}

void TfrmMemo::caretToEnd()
{
    txtComment->SetSelStart(txtComment->GetTextLen());
}

void TfrmMemo::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    txtComment->setFocus();
    caretToEnd();
}

bool TfrmMemo::eventFilter(QObject* o, QEvent* e)
{
    if (o == txtComment && e->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(e);
        // Esc together with Ctrl, Alt or Shift is left to the editor. Returning true keeps the
        // plain key from reaching it.
        if (ke->key() == Qt::Key_Escape && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

bool TfrmMemo::event(QEvent* e)
{
    // Coming back from another window counts too, so the caret goes to the end again rather than
    // staying where it was left.
    if (e->type() == QEvent::WindowActivate)
        caretToEnd();
    return QDialog::event(e);
}

int TfrmMemo::ShowWindow(QString& comment, bool& nullChecked, bool readOnly, bool showNull)
{
    QWidget* owner = QApplication::activeWindow();
    TfrmMemo dlg(owner);
    // Centred on the owner unless a stored placement says otherwise.
    if (owner) {
        const QRect o = owner->frameGeometry();
        dlg.move(o.center() - QPoint(dlg.width() / 2, dlg.height() / 2));
    }
    // Has to follow the centring, which would otherwise overwrite the stored position.
    ReadCommentEditorPlacement(&dlg);
    dlg.load(comment, nullChecked, readOnly, showNull);
    const int result = ExecHook() ? ExecHook()(&dlg) : dlg.exec();
    // After a cancel both references keep their old values. On acceptance the text is returned
    // even with the NULL box checked, so the caller has to look at nullChecked as well.
    if (result == QDialog::Accepted && dlg.btnOk->isEnabled()) {
        comment = dlg.EditorText();
        nullChecked = dlg.chkNull->isChecked();
    }
    // Runs after a cancel too, so moving or resizing the window is remembered either way.
    WriteCommentEditorPlacement(&dlg);
    return result;
}

} // namespace qv
