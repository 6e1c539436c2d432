#include "tools/tool_ui.h"

#include "app/escape_watch.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace qv::tools {

ToolUi& Ui()
{
    static ToolUi ui;
    return ui;
}

int Message(const QString& text, int flags)
{
    return Ui().message ? Ui().message(text, flags) : ShowMessageBox(text, flags);
}

int CheckMessage(const QString& text, int flags, const CheckList& checks)
{
    return Ui().check ? Ui().check(text, flags, checks) : ShowCheckMessageBox(text, flags, checks);
}

bool Escape() { return Ui().escape ? Ui().escape() : EscapePressed(); }

QToolButton* AddOutputButton(QToolBar* bar, QAction* output, QMenu* menu, QAction* excel, QAction* copy)
{
    menu->addAction(excel);
    menu->addAction(copy);
    auto* button = new QToolButton(bar);
    button->setDefaultAction(output);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setMinimumWidth(78);
    bar->addWidget(button);
    QObject::connect(output, &QAction::triggered, button, &QToolButton::showMenu);
    return button;
}

} // namespace qv::tools
