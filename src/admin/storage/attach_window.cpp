#include "admin/storage/attach_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "admin/storage/attach_text.h"
#include "services/object_types.h"
#include "services/application.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/ui_helpers.h"
#include "connection/object_session.h"
#include "controls/inputs/input_dialog.h"
#include "connection/object_window.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

TfrmAttach::Ui& TfrmAttach::ui()
{
    static Ui u{[](const QString& text, int flags) { return ShowMessageBox(text, flags); },
                [](const QString& name) {
                    // The file is the server's, which may be another machine: its path is
                    // typed as the server sees it, not picked from this machine's folders.
                    QString value = name, owner;
                    if (!ShowInputDialog(S("アタッチ"), S("MDFファイル（サーバー上のパス）"), value, false, owner, {}, {}))
                        return QString();
                    return value.trimmed();
                }};
    return u;
}

TfrmAttach::TfrmAttach(TfrmObject* owner)
    : TAdminToolWindow(owner, {&staticMetaObject, S("アタッチ"), QStringLiteral("STORAGE"), true, false})
{
    setObjectName(QStringLiteral("frmAttach"));
    actExec = MakeGuardedAction(this, 28, S("実行(&E)"), [this] { actExecExecute(); });
    actExit = new QAction(imgMain(42), S("終了(&X)"), this);
    connect(actExit, &QAction::triggered, this, [this] { frame()->close(); });
    tolCmd = MakeCommandToolBar(this);
    tolCmd->addActions({actExec, actExit});
    SetToolButtonMinWidth(tolCmd);

    auto* pnlAttach = new QWidget(this);
    pnlAttach->setObjectName(QStringLiteral("pnlAttach"));
    auto* form = new QGridLayout(pnlAttach);
    txtMdfFile = new QLineEdit(pnlAttach);
    txtMdfFile->setObjectName(QStringLiteral("txtMdfFile"));
    btnMDFFile = new QToolButton(pnlAttach);
    btnMDFFile->setObjectName(QStringLiteral("btnMDFFile"));
    btnMDFFile->setText(QStringLiteral("..."));
    txtdatabase = new QLineEdit(pnlAttach);
    txtdatabase->setObjectName(QStringLiteral("txtdatabase"));
    form->addWidget(new QLabel(S("MDFファイル"), pnlAttach), 0, 0);
    form->addWidget(txtMdfFile, 0, 1);
    form->addWidget(btnMDFFile, 0, 2);
    form->addWidget(new QLabel(S("データベース名"), pnlAttach), 1, 0);
    form->addWidget(txtdatabase, 1, 1);
    form->setColumnStretch(1, 1);
    form->setColumnMinimumWidth(3, 140);

    grdFile = new QTableWidget(1, 2, this);
    grdFile->setObjectName(QStringLiteral("grdFile"));
    grdFile->setHorizontalHeaderLabels({S("ファイル名"), S("ファイルの種類")});
    grdFile->verticalHeader()->hide();
    grdFile->setColumnWidth(0, 547);
    grdFile->setColumnWidth(1, 142);
    grdFile->horizontalHeader()->setStretchLastSection(true);

    QVBoxLayout* layout = MakeMainLayout(tolCmd);
    layout->addWidget(pnlAttach);
    layout->addWidget(grdFile, 1);

    connect(btnMDFFile, &QToolButton::clicked, this, [this] { RunGuarded([this] { btnMDFFileClick(); }); });
    connect(txtMdfFile, &QLineEdit::textChanged, this, [this] { actExecUpdate(); });
    // A path typed into the field is read like a chosen one when the field is left.
    connect(txtMdfFile, &QLineEdit::editingFinished, this, [this] {
        const QString name = txtMdfFile->text().trimmed();
        if (!name.isEmpty() && name != m_readFile)
            RunGuarded([this, name] { ReadPrimaryFile(name); });
    });

    SetIcon(ObjType::Database);
    resize(720, 400);
    EnsureWindowSettings();
    FillConnections();
    UpdateCaption();
    actExecUpdate();
}

void TfrmAttach::actExecUpdate() { actExec->setEnabled(!txtMdfFile->text().isEmpty()); }

void TfrmAttach::btnMDFFileClick()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    const QString name = ui().openFile(txtMdfFile->text());
    if (name.isEmpty())
        return;
    txtMdfFile->setText(name);
    ReadPrimaryFile(name);
}

void TfrmAttach::ReadPrimaryFile(const QString& name)
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    m_readFile = name;
    TObjectSession* s = conn->session();
    if (txtdatabase->text().isEmpty())
        txtdatabase->setText(attach::DatabaseName(s->OpenRows(attach::CheckPrimaryFileSql(2), {name})));
    grdFile->clearContents();
    grdFile->setRowCount(1);
    const QList<QStringList> rows = s->OpenRows(attach::CheckPrimaryFileSql(3), {name});
    grdFile->setRowCount(std::max(1, int(rows.size())));
    // The files are the server's, as the primary file names them: the server may be another
    // machine, so whether a file exists here says nothing.
    for (int n = 0; n < rows.size(); ++n) {
        const QString file = rows.at(n).value(3).trimmed();
        grdFile->setItem(n, 0, new QTableWidgetItem(file));
        grdFile->setItem(n, 1, new QTableWidgetItem(attach::FileKind(file)));
    }
}

void TfrmAttach::actExecExecute()
{
    actExecUpdate();
    TfrmObject* conn = Connection();
    if (!conn || !actExec->isEnabled())
        return;
    ExitActiveControl(this); // a cell in edit is taken first
    // The name as typed, its end blanks dropped: " Sales" attaches as " Sales".
    const QString database = TypedName(txtdatabase->text());
    const attach::Check check = attach::CheckAttach(database, grdFile->rowCount());
    if (check != attach::Check::Ok) {
        ui().message(attach::CheckText(check), MB_OK | MB_ICONWARNING);
        (check == attach::Check::NoDatabase ? static_cast<QWidget*>(txtdatabase) : grdFile)->setFocus();
        return;
    }
    QStringList files;
    for (int r = 0; r < grdFile->rowCount(); ++r)
        files << (grdFile->item(r, 0) ? grdFile->item(r, 0)->text() : QString());
    {
        const CommitAround commitAround(OwnerForm());
        conn->ExecuteSQL(attach::AttachSql(database, files));
    }
    ui().message(S("アタッチを実行しました。"), MB_OK);
    conn->ShowTree();
    AttachOption.Path = attach::FolderOf(txtMdfFile->text());
    if (IMainWindow* main = MainWindow())
        main->SetDefMessage();
}

void RegisterAttachWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmAttach", NewForOwner<TfrmAttach>)
        .Command({"actAdminAttach", "アタッチ(&A)", "", 1}, CommandMenu::AdminData, 40, CommandNeeds::AnySqlServer)
        .Help("storage");
}

} // namespace qv
