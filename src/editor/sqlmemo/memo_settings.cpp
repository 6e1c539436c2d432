#include "editor/sqlmemo/memo_settings.h"

#include "services/editor_settings.h"
#include "services/options.h"
#include "editor/edit/editor_prop.h"
#include "editor/editor_fountain.h"
#include "editor/sqlmemo/key_macro.h"
#include "editor/sqlmemo/qvmemo.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace qv {

namespace {

// Shows the menu on the editor's context-menu request; one per editor, found by name.
class MemoPopupBinder : public QObject {
public:
    explicit MemoPopupBinder(TqvMemo* memo)
        : QObject(memo)
    {
        setObjectName(QStringLiteral("qvMemoPopupBinder"));
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(memo, &QWidget::customContextMenuRequested, this, [this, memo](const QPoint& pos) {
            if (menu)
                menu->popup(memo->viewport()->mapToGlobal(pos));
        });
    }
    QPointer<QMenu> menu;
};

// The property that marks a memo made plain by PlainLogColours.
const char* const kPlainLog = "qvPlainLog";

void ClearTokenColours(TqvMemo& memo)
{
    TEditorColors& c = memo.View().Colors();
    for (TFountainColor* colour : {static_cast<TFountainColor*>(&c.Ank()), static_cast<TFountainColor*>(&c.DBCS()),
                                   static_cast<TFountainColor*>(&c.Comment()), static_cast<TFountainColor*>(&c.Int()),
                                   static_cast<TFountainColor*>(&c.Str()), static_cast<TFountainColor*>(&c.Symbol()),
                                   &c.Reserve()})
    {
        colour->SetColor(clNone);
        colour->SetBkColor(clNone);
        colour->SetStyle(0);
    }
    memo.View().Brackets().Clear();
}

MemoPopupBinder* binderOf(const TqvMemo& memo)
{
    return memo.findChild<MemoPopupBinder*>(QStringLiteral("qvMemoPopupBinder"), Qt::FindDirectChildrenOnly);
}

} // namespace

TqvMacroList& SharedMacroList()
{
    static TqvMacroList list;
    return list;
}

void ApplyMemoSettings(TqvMemo& memo, QMenu* popup)
{
    TEditorProp prop;
    prop.AssignFromSettings(prpEditor);
    prop.AssignTo(memo);
    memo.DefaultCaretFreeCaret = memo.Caret().FreeCaret;
    MemoPopupBinder* binder = binderOf(memo);
    if (!binder)
        binder = new MemoPopupBinder(&memo);
    binder->menu = popup;
    // The popup's own keys (its jump entry's Ctrl+O) work while this editor has the focus.
    if (popup)
        for (QAction* a : popup->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            if (!a->shortcut().isEmpty() && a->shortcutContext() == Qt::WidgetShortcut && !memo.actions().contains(a))
                memo.addAction(a);
    memo.CodeAssistCallOfDot = MemoOption.CodeAssistCallOfDot;
    memo.CodeAssistDelayShow = MemoOption.CodeAssistDelayShow;
    memo.CodeAssistDelayTime = MemoOption.CodeAssistDelayTime;
    memo.SetMacroList(&SharedMacroList());
    memo.KeyDownAltKey = false;
    if (memo.property(kPlainLog).toBool())
        ClearTokenColours(memo);
    memo.viewport()->update();
}

void PlainLogColours(TqvMemo& memo)
{
    memo.setProperty(kPlainLog, true);
    ClearTokenColours(memo);
}

bool MemoSettingsApplied(const TqvMemo& memo) { return binderOf(memo) != nullptr; }

QMenu* MemoPopupMenu(const TqvMemo& memo)
{
    MemoPopupBinder* binder = binderOf(memo);
    return binder ? binder->menu.data() : nullptr;
}

} // namespace qv
