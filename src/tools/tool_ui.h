#pragma once
// The message boxes and the Esc poll of the data-tool windows (comparison, matrix, grant), in
// one place so that tests can answer them; the pieces the tool windows build their commands
// from.
#include "connection/list_window_actions.h"
#include "services/message_box.h"

#include <QList>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace qv::db {
class Query;
}

namespace qv::tools {

struct ToolUi {
    std::function<int(const QString& text, int flags)> message;
    std::function<int(const QString& text, int flags, const CheckList& checks)> check;
    std::function<bool()> escape;
};
// Empty members fall back to ShowMessageBox, ShowCheckMessageBox and EscapePressed.
ToolUi& Ui();

int Message(const QString& text, int flags);
int CheckMessage(const QString& text, int flags, const CheckList& checks);
bool Escape();

// A slot that runs window's member fn; an exception it raises goes to HandleException.
template <class W>
auto Guarded(W* window, void (W::*fn)())
{
    return [window, fn] { RunGuarded([window, fn] { (window->*fn)(); }); };
}

// The one-line text question: hook when set (the tests answer there), else the input dialog on
// parent. value seeds the answer and receives it; false when cancelled.
using TextInput = std::function<bool(const QString& caption, const QString& prompt, QString& value)>;
bool InputText(QWidget* parent, const TextInput& hook, const QString& caption, const QString& prompt, QString& value);

// Runs sql on q, its :name parameters taking params in order as wide strings, and answers every
// row as texts (NULL: empty); q is closed again.
QList<QStringList> OpenTextRows(db::Query& q, const QString& sql, const QStringList& params = {});

// The output button of bar: output's button, text beside the icon and at least 78 wide, that
// drops menu (excel and copy) when pressed.
QToolButton* AddOutputButton(QToolBar* bar, QAction* output, QMenu* menu, QAction* excel, QAction* copy);

} // namespace qv::tools
