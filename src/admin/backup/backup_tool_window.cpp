#include "admin/backup/backup_tool_window.h"

#include "connection/list_window_actions.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/textfiles.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

TBackupToolWindow::TBackupToolWindow(TfrmObject* owner, const Kind& kind) : TAdminToolWindow(owner, kind)
{
    actExec = MakeGuardedAction(this, 28, QStringLiteral("実行(&E)"), [this] { Compile(); });
    actExit = new QAction(imgMain(42), QStringLiteral("終了(&X)"), this);
    connect(actExit, &QAction::triggered, this, [this] { frame()->close(); });
    tolCmd = MakeCommandToolBar(this);
    tolCmd->addActions({actExec, actExit});
    SetToolButtonMinWidth(tolCmd);
}

QTabWidget* TBackupToolWindow::MakePages(const QString& name, QWidget*& select, QWidget*& option)
{
    auto* pages = new QTabWidget(this);
    pages->setObjectName(name);
    select = new QWidget(pages);
    option = new QWidget(pages);
    pages->addTab(select, QStringLiteral("選択"));
    pages->addTab(option, QStringLiteral("オプション"));
    return pages;
}

TBackupToolWindow::FileGrid TBackupToolWindow::MakeFileGrid(QWidget* parent, QHBoxLayout* row, const QString& name,
                                                            const QString& chooseHint)
{
    FileGrid f;
    f.grid = new QTableWidget(1, 1, parent);
    f.grid->setObjectName(name);
    f.grid->horizontalHeader()->hide();
    f.grid->horizontalHeader()->setStretchLastSection(true);
    f.grid->verticalHeader()->hide();
    f.grid->setMinimumHeight(60);
    row->addWidget(f.grid, 1);
    auto* buttons = new QVBoxLayout();
    const auto tool = [parent, buttons](int image, const QString& hint, const QString& text) {
        auto* b = new QToolButton(parent);
        if (image >= 0)
            b->setIcon(imgMain(image));
        else
            b->setText(text);
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    f.choose = tool(-1, chooseHint, QStringLiteral("..."));
    f.add = tool(39, QStringLiteral("列の追加"), QString());
    f.remove = tool(40, QStringLiteral("列の削除"), QString());
    buttons->addStretch(1);
    row->addLayout(buttons);
    return f;
}

QButtonGroup* TBackupToolWindow::MakeRadioGroup(QWidget* parent, std::initializer_list<const char*> captions,
                                                const std::function<void(QRadioButton*, int id)>& place)
{
    auto* group = new QButtonGroup(this);
    int id = 0;
    for (const char* caption : captions) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), parent);
        group->addButton(r, id);
        place(r, id++);
    }
    group->button(0)->setChecked(true);
    return group;
}

QString TBackupToolWindow::GridFileName(const QTableWidget* grid, int row, const QString& chosen,
                                        const std::function<int(const QString& text, int flags)>& message)
{
    if (chosen.isEmpty())
        return QString();
    const QString name = HasKnownFileExt(chosen) ? chosen : chosen + QStringLiteral(".bak");
    for (int r = 0; r < grid->rowCount(); ++r)
        if (r != row && CellText(grid, r, 0) == name) {
            message(QStringLiteral("同一ファイルを指定することはできません。"), MB_OK | MB_ICONINFORMATION);
            return QString();
        }
    return name;
}

QString TBackupToolWindow::CellText(const QTableWidget* grid, int row, int col)
{
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text() : QString();
}

} // namespace qv
