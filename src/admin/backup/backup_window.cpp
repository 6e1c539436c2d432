#include "admin/backup/backup_window.h"

#include "connection/tool_window_registry.h"
#include "connection/list_window_actions.h"
#include "services/application.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/qvstrings.h"
#include "services/textfiles.h"
#include "services/ui_helpers.h"
#include "connection/ddl_exec.h"
#include "connection/ddl_preview.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/define_frame.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

using BackupKind = backup::Kind;

TfrmBackup::Ui& TfrmBackup::ui()
{
    static Ui u{[](const QString& text, int flags) { return ShowMessageBox(text, flags); },
                // The output file is the server's: typed, from the proposal.
                [](const QString& proposed) { return AskServerFile(MainWindowWidget(), S("出力ファイルの追加"), proposed); }};
    return u;
}

TfrmBackup::TfrmBackup(TfrmObject* owner, const QString& database)
    : TBackupToolWindow(owner, {&staticMetaObject, S("バックアップ"), QStringLiteral("BACKUP"), true, false})
{
    setObjectName(QStringLiteral("frmBackup"));
    QWidget *tabSelect = nullptr, *tabOption = nullptr;
    pagBackup = MakePages(QStringLiteral("pagBackup"), tabSelect, tabOption);

    // Selection page: target, media, outputs, file groups, kind.
    auto* sel = new QVBoxLayout(tabSelect);
    auto* grpTarget = new QGroupBox(S(" バックアップ対象"), tabSelect);
    auto* target = new QFormLayout(grpTarget);
    cmbDatabase = MakeDatabaseDropDown(grpTarget);
    txtName = new QLineEdit(grpTarget);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtExplain = new QLineEdit(grpTarget);
    txtExplain->setObjectName(QStringLiteral("txtExplain"));
    chkOverwrite = new QCheckBox(S("既存メディアの有効期限をチェックする"), grpTarget);
    chkOverwrite->setChecked(true);
    chkOverwrite->setEnabled(false);
    target->addRow(S("データベース"), cmbDatabase);
    target->addRow(S("名前"), txtName);
    target->addRow(S("説明"), txtExplain);
    auto* media = new QHBoxLayout();
    rdoOverWrite = MakeRadioGroup(grpTarget, {"メディアに追加", "既存のメディアに上書き", "既存のメディアを破棄し、新規作成"},
                                  [media](QRadioButton* r, int) { media->addWidget(r); });
    media->addStretch(1);
    target->addRow(QString(), media);
    target->addRow(QString(), chkOverwrite);
    sel->addWidget(grpTarget);

    auto* grpOutput = new QGroupBox(S(" 出力先"), tabSelect);
    const FileGrid output = MakeFileGrid(grpOutput, new QHBoxLayout(grpOutput), QStringLiteral("grdOutput"),
                                         S("出力ファイルの追加"));
    grdOutput = output.grid;
    // Sized by its rows, not by the scroll area's large default: the window must fit the main window.
    grdOutput->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    connect(output.choose, &QToolButton::clicked, this, [this] { RunGuarded([this] { ChooseOutputFile(); }); });
    connect(output.add, &QToolButton::clicked, this, [this] { AddOutputRow(); });
    connect(output.remove, &QToolButton::clicked, this, [this] { RemoveOutputRow(); });
    sel->addWidget(grpOutput, 1);

    grpFilegroup = new QGroupBox(S(" ファイル・グループの選択"), tabSelect);
    auto* fg = new QVBoxLayout(grpFilegroup);
    grdFilegroup = new QTableWidget(0, 4, grpFilegroup);
    grdFilegroup->setObjectName(QStringLiteral("grdFilegroup"));
    grdFilegroup->setHorizontalHeaderLabels({S(" "), S("データベース"), S("ファイルグループ"), S("ファイル")});
    grdFilegroup->verticalHeader()->hide();
    grdFilegroup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFilegroup->setColumnWidth(0, 35);
    for (int c = 1; c < 4; ++c)
        grdFilegroup->setColumnWidth(c, 169);
    // Four rows stay in sight; a smaller window scrolls the page instead.
    grdFilegroup->setMinimumHeight(grdFilegroup->horizontalHeader()->sizeHint().height() +
                                   4 * grdFilegroup->verticalHeader()->defaultSectionSize() + 2 * grdFilegroup->frameWidth());
    grdFilegroup->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    fg->addWidget(grdFilegroup);
    grpFilegroup->setEnabled(false);
    sel->addWidget(grpFilegroup, 1);

    auto* grpType = new QGroupBox(S(" バックアップの種類"), tabSelect);
    auto* types = new QGridLayout(grpType);
    rdoBackupType = MakeRadioGroup(grpType, {"データベース - 完全", "データベース - 差分", "トランザクション ログ", "ファイル・グループ"},
                                   [types](QRadioButton* r, int id) { types->addWidget(r, 0, id); });
    sel->addWidget(grpType);

    // Option page.
    auto* opt = new QVBoxLayout(tabOption);
    auto* grpOption = new QGroupBox(S(" オプション"), tabOption);
    auto* ol = new QGridLayout(grpOption);
    chkBackupCheck = new QCheckBox(S("完了時にバックアップを検証"), grpOption);
    chkBackupCheck->setChecked(true);
    chkDeleteTRN = new QCheckBox(S("トランザクション ログを削除する"), grpOption);
    chkDeleteTRN->setEnabled(false);
    chkBackupSet = new QCheckBox(S("バックアップセットの有効期限"), grpOption);
    rdoBackupSet = new QButtonGroup(this);
    auto* days = new QRadioButton(S("期限指定(日)"), grpOption);
    auto* date = new QRadioButton(S("指定日時(YYYY/MM/DD)"), grpOption);
    rdoBackupSet->addButton(days, 0);
    rdoBackupSet->addButton(date, 1);
    days->setChecked(true);
    txtPeriod = new QLineEdit(grpOption);
    txtPeriod->setObjectName(QStringLiteral("txtPeriod"));
    txtDate = new QLineEdit(grpOption);
    txtDate->setObjectName(QStringLiteral("txtDate"));
    ol->addWidget(chkBackupCheck, 0, 0, 1, 3);
    ol->addWidget(chkDeleteTRN, 1, 0, 1, 3);
    ol->addWidget(chkBackupSet, 2, 0, 1, 3);
    ol->addWidget(days, 3, 1);
    ol->addWidget(txtPeriod, 3, 2);
    ol->addWidget(date, 4, 1);
    ol->addWidget(txtDate, 4, 2);
    ol->setColumnMinimumWidth(0, 16);
    ol->setColumnStretch(2, 1);
    opt->addWidget(grpOption);
    opt->addStretch(1);
    ExpiryChanged(false);

    QVBoxLayout* layout = MakeMainLayout(tolCmd);
    layout->addWidget(pagBackup, 1);

    connect(rdoBackupType, &QButtonGroup::idClicked, this, [this] { RunGuarded([this] { BackupTypeChanged(); }); });
    connect(rdoOverWrite, &QButtonGroup::idClicked, this, [this] { chkOverwrite->setEnabled(rdoOverWrite->checkedId() == 1); });
    connect(chkBackupSet, &QCheckBox::clicked, this, [this] { ExpiryChanged(false); });
    connect(rdoBackupSet, &QButtonGroup::idClicked, this, [this] { ExpiryChanged(true); });
    connect(cmbDatabase, &QComboBox::activated, this, [this] { RunGuarded([this] { DatabaseChanged(); }); });

    SetIcon(7);
    ScrollTabPages(pagBackup); // a main window smaller than the pages scrolls them
    resize(680, 660);
    EnsureWindowSettings();
    FillConnections();
    UpdateCaption();
    const QString db = database.trimmed().isEmpty() && OwnerForm() ? OwnerForm()->DataBase() : database;
    cmbDatabase->setEditText(db);
    txtName->setText(backup::SetName(db, BackupKind::Full));
    RunGuarded([this] { GetBakPath(); });
}

backup::BackupForm TfrmBackup::Form() const
{
    backup::BackupForm f;
    f.database = cmbDatabase->currentText();
    f.kind = static_cast<BackupKind>(std::max(0, rdoBackupType->checkedId()));
    if (f.kind == BackupKind::Files)
        for (int r = 0; r < grdFilegroup->rowCount(); ++r)
            if (const QTableWidgetItem* box = grdFilegroup->item(r, 0); box && box->checkState() == Qt::Checked)
                f.files << CellText(grdFilegroup, r, 3);
    for (int r = 0; r < grdOutput->rowCount(); ++r)
        f.outputs << CellText(grdOutput, r, 0);
    f.name = txtName->text();
    f.description = txtExplain->text();
    f.media = std::max(0, rdoOverWrite->checkedId());
    f.checkExpiry = chkOverwrite->isChecked();
    f.deleteLog = chkDeleteTRN->isChecked();
    f.expiry = chkBackupSet->isChecked();
    f.expiryChoice = std::max(0, rdoBackupSet->checkedId());
    f.period = txtPeriod->text();
    f.date = txtDate->text();
    return f;
}

void TfrmBackup::Compile()
{
    ExitActiveControl(this); // an edit in progress is taken first
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    const backup::BackupForm form = Form();
    const QString problem = backup::CheckBackup(form);
    if (!problem.isEmpty()) {
        ui().message(problem, MB_OK | MB_ICONWARNING);
        if (form.database.trimmed().isEmpty())
            cmbDatabase->setFocus();
        else if (form.name.trimmed().isEmpty())
            txtName->setFocus();
        else if (form.kind == BackupKind::Files && form.files.isEmpty())
            grdFilegroup->setFocus();
        else
            grdOutput->setFocus();
        Abort();
    }
    QStringList lines = backup::BackupStatement(form);
    QWidget* main = MainWindowWidget();
    if (!TfrmDDLPreview::ShowWindow(lines, QString(), QString(), form.database, main))
        return;
    const CommitAround commitAround(OwnerForm());
    TfrmDDLExec::RunAndWait(conn->session(), lines, main);
    // The run window closes by itself after a clean run: the outcome is said here, with the
    // database it concerns (a run with errors keeps its window and log open).
    if (TfrmDDLExec::LastRunClean())
        ui().message(S("データベース [%1] のバックアップが完了しました。").arg(form.database),
                     MB_OK | MB_ICONINFORMATION);
}

QString TfrmBackup::BackupFolder()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return QString();
    db::Query* q = conn->session()->OpenSQL(backup::BackupDirectorySQL());
    QString folder;
    if (!q->Eof() && !q->Fields().isEmpty())
        folder = q->Fields().at(0)->AsString();
    q->Close();
    return folder;
}

void TfrmBackup::GetBakPath()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    const QString db = cmbDatabase->currentText();
    QStringList devices = db::ColumnTexts(conn->session(), backup::LatestDevicesSQL(), {db, db});
    if (devices.isEmpty())
        devices << backup::DefaultBackupFile(BackupFolder(), db);
    grdOutput->setRowCount(int(devices.size()));
    for (int r = 0; r < devices.size(); ++r)
        grdOutput->setItem(r, 0, new QTableWidgetItem(devices.at(r)));
}

void TfrmBackup::GetFileGroup()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    const QString db = cmbDatabase->currentText();
    db::Query* q = conn->session()->OpenSQL(conn->session()->Use(db) + backup::DataFilesSQL(conn->DBVer()), {db});
    grdFilegroup->setRowCount(0);
    db::ForEachRow(q, [this](const db::DataSet& file) {
        const int r = grdFilegroup->rowCount();
        grdFilegroup->insertRow(r);
        auto* box = new QTableWidgetItem();
        box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        box->setCheckState(Qt::Unchecked);
        grdFilegroup->setItem(r, 0, box);
        for (int c = 0; c < 3 && c < file.Fields().size(); ++c)
            grdFilegroup->setItem(r, c + 1, new QTableWidgetItem(file.Fields().at(c)->AsString()));
    });
}

void TfrmBackup::BackupTypeChanged()
{
    const BackupKind kind = static_cast<BackupKind>(std::max(0, rdoBackupType->checkedId()));
    chkDeleteTRN->setEnabled(kind == BackupKind::Log);
    grpFilegroup->setEnabled(kind == BackupKind::Files);
    txtName->setText(backup::SetName(cmbDatabase->currentText(), kind));
    if (kind == BackupKind::Files)
        GetFileGroup();
}

void TfrmBackup::DatabaseChanged()
{
    GetBakPath();
    const BackupKind kind = static_cast<BackupKind>(std::max(0, rdoBackupType->checkedId()));
    txtName->setText(backup::SetName(cmbDatabase->currentText(), kind));
    if (kind == BackupKind::Files)
        GetFileGroup();
}

void TfrmBackup::ConnectionChanged()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    QStringList list;
    conn->GetDatabase(list);
    cmbDatabase->clear();
    cmbDatabase->addItems(list);
    const int i = cmbDatabase->findText(conn->DataBase());
    if (i >= 0)
        cmbDatabase->setCurrentIndex(i);
    else
        cmbDatabase->setEditText(conn->DataBase());
    DatabaseChanged();
}

void TfrmBackup::ExpiryChanged(bool focus)
{
    const bool on = chkBackupSet->isChecked();
    for (QAbstractButton* b : rdoBackupSet->buttons())
        b->setEnabled(on);
    const bool daysChosen = rdoBackupSet->checkedId() == 0;
    txtPeriod->setEnabled(on && daysChosen);
    txtDate->setEnabled(on && !daysChosen);
    if (focus && on)
        (daysChosen ? txtPeriod : txtDate)->setFocus();
}

void TfrmBackup::ChooseOutputFile()
{
    int row = grdOutput->currentRow();
    if (row < 0)
        row = 0;
    if (grdOutput->rowCount() == 0)
        grdOutput->setRowCount(1);
    const QString cell = CellText(grdOutput, row, 0).trimmed();
    const QString proposed = UniqueFileName(
        cell.isEmpty() ? backup::DefaultBackupFile(BackupFolder(), OwnerForm() ? OwnerForm()->DataBase() : QString()) : cell);
    const QString name = GridFileName(grdOutput, row, ui().saveFile(proposed), ui().message);
    if (name.isEmpty())
        return;
    grdOutput->setItem(row, 0, new QTableWidgetItem(name));
}

void TfrmBackup::AddOutputRow() { grdOutput->setRowCount(grdOutput->rowCount() + 1); }

void TfrmBackup::RemoveOutputRow()
{
    if (grdOutput->rowCount() <= 1) {
        grdOutput->setItem(0, 0, new QTableWidgetItem(QString()));
        return;
    }
    grdOutput->removeRow(std::max(0, grdOutput->currentRow()));
}

void RegisterBackupWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmBackup", NewForDatabase<TfrmBackup>)
        .Command({"actAdminBackup", "バックアップ(&B)", "", 7}, CommandMenu::AdminData, 10, CommandNeeds::CurrentSqlServer)
        .Help("backup");
}

} // namespace qv
