#include "tools/tool_ui.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "services/escape_watch.h"
#include "services/message_box.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"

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

bool InputText(QWidget* parent, const TextInput& hook, const QString& caption, const QString& prompt, QString& value)
{
    if (hook)
        return hook(caption, prompt, value);
    return InputTextBox(parent, caption, prompt, value);
}

QList<QStringList> OpenTextRows(db::Query& q, const QString& sql, const QStringList& params)
{
    q.Close();
    q.SetParamCreate(true);
    q.SQL().SetText(sql);
    for (int i = 0; i < q.Params().Count() && i < params.size(); ++i)
        q.Params()[i].SetAsWideString(params.at(i));
    q.Open();
    QList<QStringList> rows;
    db::ForEachRow(&q, [&rows](const db::DataSet& data) {
        QStringList row;
        for (db::Field* f : data.Fields())
            row << (f->IsNull() ? QString() : f->AsString());
        rows << row;
    });
    return rows;
}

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
