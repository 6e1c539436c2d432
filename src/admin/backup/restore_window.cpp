#include "admin/backup/restore_window.h"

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
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/define_frame.h"
#include "platform/dropped_errors.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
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

using backup::RestoreCheck;
using backup::RestoreKind;

namespace {

// folder "\" name in the server's (Windows) form; the name alone when there is no folder.
QString ServerPath(const QString& folder, const QString& name)
{
    QString f = folder.trimmed();
    if (f.isEmpty())
        return name;
    if (name.startsWith(f, Qt::CaseInsensitive))
        return name; // already a full path
    if (!f.endsWith(QLatin1Char('\\')))
        f += QLatin1Char('\\');
    return f + name;
}

QTableWidgetItem* ReadOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TfrmRestore::Ui& TfrmRestore::ui()
{
    // The backup and standby files are the server's: typed, from the server's backup folder.
    static Ui u{[](const QString& text, int flags) { return ShowMessageBox(text, flags); },
                [](const QString& name, const QString& folder) {
                    return AskServerFile(MainWindowWidget(), S("復元対象ファイルの選択"), ServerPath(folder, name));
                },
                [](const QString& name, const QString& folder) {
                    return AskServerFile(MainWindowWidget(), S("スタンバイファイルの保存"), ServerPath(folder, name));
                }};
    return u;
}

TfrmRestore::TfrmRestore(TfrmObject* owner, const QString& item)
    : TBackupToolWindow(owner, {&staticMetaObject, S("復元"), QStringLiteral("RESTORE"), true, false})
{
    setObjectName(QStringLiteral("frmRestore"));
    pagRestore = MakePages(QStringLiteral("pagRestore"), tabSelect, tabOption);

    // Selection page: target, backup files and kind, backup sets.
    auto* sel = new QVBoxLayout(tabSelect);
    auto* grpTarget = new QGroupBox(S(" 復元先の指定"), tabSelect);
    auto* target = new QFormLayout(grpTarget);
    cmbDatabase = MakeDatabaseDropDown(grpTarget);
    cmbDatabase->setMinimumWidth(211);
    target->addRow(S("復元先データベース"), cmbDatabase);
    sel->addWidget(grpTarget);

    auto* grpDevice = new QGroupBox(S(" バックアップファイルの選択"), tabSelect);
    auto* dev = new QVBoxLayout(grpDevice);
    auto* files = new QHBoxLayout();
    const FileGrid backupFiles = MakeFileGrid(grpDevice, files, QStringLiteral("grdBackupFile"), S("復元対象ファイルの選択"));
    grdBackupFile = backupFiles.grid;
    grdBackupFile->installEventFilter(this);
    btnFile = backupFiles.choose;
    btnColInsert = backupFiles.add;
    btnColDelete = backupFiles.remove;
    dev->addLayout(files, 1);
    auto* grpType = new QGroupBox(S(" 復元の種類"), grpDevice);
    auto* types = new QHBoxLayout(grpType);
    rdoRestoreType = MakeRadioGroup(grpType, {"データベース", "トランザクション ログ", "ファイルとグループ"},
                                    [types](QRadioButton* r, int) { types->addWidget(r); });
    types->addStretch(1);
    dev->addWidget(grpType);
    sel->addWidget(grpDevice, 1);

    grpBackupSet = new QGroupBox(S(" 復元するバックアップセット"), tabSelect);
    auto* sets = new QVBoxLayout(grpBackupSet);
    grdBackupSet = new QTableWidget(1, 5, grpBackupSet);
    grdBackupSet->setObjectName(QStringLiteral("grdBackupSet"));
    grdBackupSet->setHorizontalHeaderLabels({S(" "), S("バックアップセット名"), S("種類"), S("データベース"), QString()});
    grdBackupSet->verticalHeader()->hide();
    grdBackupSet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdBackupSet->setColumnWidth(0, 32);
    for (int c = 1; c < 4; ++c)
        grdBackupSet->setColumnWidth(c, 126);
    grdBackupSet->horizontalHeader()->setStretchLastSection(false);
    grdBackupSet->setColumnHidden(4, true);
    grdBackupSet->setMinimumHeight(80);
    sets->addWidget(grdBackupSet);
    grpBackupSet->setEnabled(false);
    grdBackupSet->setEnabled(false);
    sel->addWidget(grpBackupSet, 1);

    // Option page.
    auto* opt = new QVBoxLayout(tabOption);
    auto* grpOption = new QGroupBox(S(" オプション"), tabOption);
    auto* ol = new QVBoxLayout(grpOption);
    chkOverWrite = new QCheckBox(S("既存のデータベースを上書きする"), grpOption);
    chkOverWrite->setObjectName(QStringLiteral("chkOverWrite"));
    ol->addWidget(chkOverWrite);
    ol->addWidget(new QLabel(S("次のデータベースファイルに復元する"), grpOption));
    grdDatabaseFile = new QTableWidget(1, 2, grpOption);
    grdDatabaseFile->setObjectName(QStringLiteral("grdDatabaseFile"));
    grdDatabaseFile->setHorizontalHeaderLabels({S("論理ファイル名"), S("物理ファイル")});
    grdDatabaseFile->verticalHeader()->hide();
    grdDatabaseFile->setColumnWidth(0, 114);
    grdDatabaseFile->setColumnWidth(1, 289);
    grdDatabaseFile->horizontalHeader()->setStretchLastSection(true);
    grdDatabaseFile->setMinimumHeight(80);
    ol->addWidget(grdDatabaseFile, 1);
    auto* grpState = new QGroupBox(S(" 復旧状態"), grpOption);
    auto* st = new QGridLayout(grpState);
    rdoRestoreState = MakeRadioGroup(grpState,
                                     {"データベースを使用可能状態にする。(別のトランザクションログの復元は不可)",
                                      "データベースを使用不可状態にする。(別のトランザクションログの復元は可能)",
                                      "データベースを読み取り専用にする。(別のトランザクションログの復元は可能)"},
                                     [st](QRadioButton* r, int id) { st->addWidget(r, id, 0, 1, 3); });
    const int id = int(rdoRestoreState->buttons().size()); // the row below the choices
    txtStandbyFile = new QLineEdit(grpState);
    txtStandbyFile->setObjectName(QStringLiteral("txtStandbyFile"));
    // Upper-case edit, as the server's file names are shown.
    connect(txtStandbyFile, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int pos = txtStandbyFile->cursorPosition();
        txtStandbyFile->setText(text.toUpper());
        txtStandbyFile->setCursorPosition(pos);
    });
    btnStandbyFile = new QToolButton(grpState);
    btnStandbyFile->setText(QStringLiteral("..."));
    btnStandbyFile->setToolTip(S("スタンバイファイルの保存"));
    st->addWidget(new QLabel(S("スタンバイ ファイル"), grpState), id, 0);
    st->addWidget(txtStandbyFile, id, 1);
    st->addWidget(btnStandbyFile, id, 2);
    st->setColumnStretch(1, 1);
    txtStandbyFile->setEnabled(false);
    btnStandbyFile->setEnabled(false);
    ol->addWidget(grpState);
    opt->addWidget(grpOption, 1);

    QVBoxLayout* layout = MakeMainLayout(tolCmd);
    layout->addWidget(pagRestore, 1);

    connect(btnFile, &QToolButton::clicked, this, [this] { RunGuarded([this] { grdBackupFileEditButtonClick(); }); });
    connect(btnColInsert, &QToolButton::clicked, this, [this] { RunGuarded([this] { AddFileRow(); }); });
    connect(btnColDelete, &QToolButton::clicked, this, [this] { RunGuarded([this] { RemoveFileRow(); }); });
    connect(rdoRestoreType, &QButtonGroup::idClicked, this, [this] { RunGuarded([this] { RestoreTypeChanged(); }); });
    connect(rdoRestoreState, &QButtonGroup::idClicked, this, [this] { RunGuarded([this] { RestoreStateChanged(); }); });
    connect(btnStandbyFile, &QToolButton::clicked, this, [this] { RunGuarded([this] { btnStandbyFileClick(); }); });
    connect(cmbDatabase, &QComboBox::activated, this, [this] { RunGuarded([this] { DatabaseChanged(); }); });
    connect(cmbDatabase->lineEdit(), &QLineEdit::editingFinished, this, [this] { RunGuarded([this] { DatabaseChanged(); }); });
    connect(pagRestore, &QTabWidget::currentChanged, this, [this](int index) {
        if (pagRestore->widget(index) == tabOption)
            LoadFileList();
    });

    SetIcon(8);
    ScrollTabPages(pagRestore); // a main window smaller than the pages scrolls them
    resize(640, 620);
    EnsureWindowSettings();
    FillConnections();
    UpdateCaption();
    if (!item.isEmpty())
        cmbDatabase->setEditText(item);
}

QStringList TfrmRestore::BackupFiles() const
{
    QStringList out;
    for (int r = 0; r < grdBackupFile->rowCount(); ++r)
        out << CellText(grdBackupFile, r, 0);
    return out;
}

backup::RestoreForm TfrmRestore::Form() const
{
    backup::RestoreForm f;
    f.target = cmbDatabase->currentText();
    f.kind = static_cast<RestoreKind>(std::max(0, rdoRestoreType->checkedId()));
    f.backupFiles = BackupFiles();
    for (int r = 0; r < grdBackupSet->rowCount(); ++r) {
        const QTableWidgetItem* box = grdBackupSet->item(r, 0);
        f.sets << backup::RestoreSet{CellText(grdBackupSet, r, 1), CellText(grdBackupSet, r, 4),
                                     box && box->checkState() == Qt::Checked, CellText(grdBackupSet, r, 3)};
    }
    f.setsEnabled = grdBackupSet->isEnabledTo(this) && grpBackupSet->isEnabledTo(this);
    for (int r = 0; r < grdDatabaseFile->rowCount(); ++r)
        f.files << backup::DatabaseFile{CellText(grdDatabaseFile, r, 0), CellText(grdDatabaseFile, r, 1)};
    f.replace = chkOverWrite->isChecked();
    f.state = std::max(0, rdoRestoreState->checkedId());
    f.standbyFile = txtStandbyFile->text();
    if (const TfrmObject* conn = Connection())
        f.sessionDatabase = conn->DataBase();
    return f;
}

QString TfrmRestore::BackupFolder()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return QString();
    const QList<QStringList> rows = conn->session()->OpenRows(backup::BackupDirectorySQL());
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

void TfrmRestore::Compile()
{
    ExitActiveControl(this); // an edit in progress is taken first
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    const backup::RestoreForm form = Form();
    const RestoreCheck check = backup::CheckRestore(form);
    if (check != RestoreCheck::Ok) {
        const bool warning = check == RestoreCheck::NoTarget || check == RestoreCheck::NoStandbyFile
                             || check == RestoreCheck::LogonDatabase;
        ui().message(backup::RestoreCheckText(check), MB_OK | (warning ? MB_ICONWARNING : MB_ICONINFORMATION));
        const bool optionPage = check == RestoreCheck::NoStandbyFile || check == RestoreCheck::LogonDatabase;
        {
            const QSignalBlocker block(pagRestore);
            pagRestore->setCurrentWidget(optionPage ? tabOption : tabSelect);
        }
        switch (check) {
        case RestoreCheck::NoBackupFile: grdBackupFile->setFocus(); break;
        case RestoreCheck::NoTarget: cmbDatabase->setFocus(); break;
        case RestoreCheck::NoStandbyFile: txtStandbyFile->setFocus(); break;
        case RestoreCheck::NoSet:
            grpBackupSet->setEnabled(false);
            grdBackupSet->setEnabled(false);
            cmbDatabase->setFocus();
            break;
        case RestoreCheck::NoSetChecked: grdBackupSet->setFocus(); break;
        case RestoreCheck::LogonDatabase: rdoRestoreState->button(1)->setFocus(); break;
        case RestoreCheck::Ok: break;
        }
        Abort();
    }
    QStringList lines = backup::RestoreStatements(form);
    IMainWindow* main = MainWindow();
    bool restored = false;
    {
        // The transaction rule holds whatever happens between: commit first, AutoTran afterwards.
        const CommitAround commitAround(OwnerForm());
        if (TfrmDDLPreview::ShowWindow(lines, QString(), QString(), form.target, MainWindowWidget())) {
            CommitOpenTransaction();
            TfrmDDLExec::RunAndWait(conn->session(), lines, MainWindowWidget());
            restored = TfrmDDLExec::LastRunClean();
        }
    }
    conn->ShowTree();
    if (main)
        main->SetDefMessage();
    // The run window closes by itself after a clean run: the outcome is said here, with the
    // database it concerns (a run with errors keeps its window and log open).
    if (restored)
        ui().message(S("データベース [%1] の復元が完了しました。").arg(form.target), MB_OK | MB_ICONINFORMATION);
}

void TfrmRestore::grdBackupFileEditButtonClick()
{
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    if (grdBackupFile->rowCount() == 0)
        grdBackupFile->setRowCount(1);
    const int row = std::max(0, grdBackupFile->currentRow());
    // A file given twice, or a file of another backup set, never enters the grid: the restore
    // would name a device the server cannot combine with the others.
    const QString name = GridFileName(grdBackupFile, row,
                                      ui().openFile(TypedName(cmbDatabase->currentText()) + QStringLiteral(".bak"), BackupFolder()),
                                      ui().message);
    if (name.isEmpty())
        return;
    const auto firstSetName = [conn](const QString& file) {
        const QList<QStringList> rows = conn->session()->OpenRows(backup::HeaderOnlySQL(file, true));
        return rows.isEmpty() ? QString() : rows.first().value(0).trimmed();
    };
    QString chosenSet;
    bool chosenRead = false;
    for (int r = 0; r < grdBackupFile->rowCount(); ++r) {
        const QString other = CellText(grdBackupFile, r, 0).trimmed();
        if (r == row || other.isEmpty())
            continue;
        if (!chosenRead) {
            chosenSet = firstSetName(name);
            chosenRead = true;
        }
        if (firstSetName(other) != chosenSet) {
            ui().message(S("異なるバックアップセットのファイルを指定することはできません。"), MB_OK | MB_ICONINFORMATION);
            return;
        }
    }
    grdBackupFile->setItem(row, 0, new QTableWidgetItem(name));
    LoadBackupSets();
}

void TfrmRestore::AddFileRow()
{
    grdBackupFile->setRowCount(grdBackupFile->rowCount() + 1);
    LoadBackupSets();
}

void TfrmRestore::RemoveFileRow()
{
    if (grdBackupFile->rowCount() <= 1)
        grdBackupFile->setItem(0, 0, new QTableWidgetItem(QString()));
    else
        grdBackupFile->removeRow(std::max(0, grdBackupFile->currentRow()));
    LoadBackupSets();
}

void TfrmRestore::LoadBackupSets()
{
    grdBackupSet->clearContents();
    grdBackupSet->setRowCount(1);
    const QStringList files = backup::NonEmpty(BackupFiles());
    if (files.isEmpty()) {
        pagRestore->setCurrentWidget(tabSelect);
        rdoRestoreType->checkedButton()->setFocus();
        grpBackupSet->setEnabled(false);
        grdBackupSet->setEnabled(false);
        return;
    }
    grpBackupSet->setEnabled(true);
    grdBackupSet->setEnabled(true);
    try {
        TfrmObject* conn = Connection();
        if (!conn)
            return;
        const RestoreKind kind = static_cast<RestoreKind>(std::max(0, rdoRestoreType->checkedId()));
        const QList<QStringList> rows = conn->session()->OpenRows(backup::HeaderOnlySQL(files.first(), false));
        int n = 0;
        for (const QStringList& row : rows) {
            const int type = row.value(2).trimmed().toInt();
            if (!backup::SetSuits(kind, type))
                continue;
            grdBackupSet->setRowCount(n + 1);
            auto* box = new QTableWidgetItem();
            box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            box->setCheckState(Qt::Checked);
            grdBackupSet->setItem(n, 0, box);
            grdBackupSet->setItem(n, 1, new QTableWidgetItem(row.value(0)));
            grdBackupSet->setItem(n, 2, new QTableWidgetItem(backup::BackupTypeText(type)));
            grdBackupSet->setItem(n, 3, new QTableWidgetItem(row.value(9)));
            grdBackupSet->setItem(n, 4, new QTableWidgetItem(row.value(5)));
            ++n;
        }
        cmbDatabase->setEditText(CellText(grdBackupSet, 0, 3));
        if (n == 0)
            grdBackupSet->setEnabled(false);
        LoadFileList();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // A file that is no backup: the sets stay as far as they were read, the user picks another.
        DropError("restore backup sets", e);
    }
}

void TfrmRestore::LoadFileList()
{
    const QStringList files = backup::NonEmpty(BackupFiles());
    if (files.isEmpty()) {
        pagRestore->setCurrentWidget(tabSelect);
        grdBackupFile->setFocus();
        return;
    }
    try {
        TfrmObject* conn = Connection();
        if (!conn)
            return;
        const QList<QStringList> rows = conn->session()->OpenRows(backup::FileListSQL(files));
        const QString folder = BackupFolder();
        QList<backup::FileListRow> list;
        QStringList previous;
        for (int r = 0; r < rows.size(); ++r) {
            list << backup::FileListRow{rows.at(r).value(0), rows.at(r).value(1), rows.at(r).value(2)};
            previous << CellText(grdDatabaseFile, r, 1);
        }
        const QStringList proposed = backup::ProposedFiles(list, folder, cmbDatabase->currentText(), previous);
        grdDatabaseFile->setRowCount(std::max(1, int(rows.size())));
        for (int r = 0; r < rows.size(); ++r) {
            grdDatabaseFile->setItem(r, 0, ReadOnlyItem(list.at(r).logicalName));
            grdDatabaseFile->setItem(r, 1, new QTableWidgetItem(proposed.value(r)));
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // A file that is no backup: the files stay as far as they were read, the user picks another.
        DropError("restore file list", e);
    }
}

void TfrmRestore::RestoreTypeChanged()
{
    LoadBackupSets();
    if (rdoRestoreType->checkedId() == int(RestoreKind::Files)) {
        rdoRestoreState->button(0)->setChecked(true);
        RestoreStateChanged();
    }
}

void TfrmRestore::RestoreStateChanged()
{
    const int state = rdoRestoreState->checkedId();
    if (state != 2) {
        txtStandbyFile->clear();
        txtStandbyFile->setEnabled(false);
        btnStandbyFile->setEnabled(false);
        return;
    }
    if (rdoRestoreType->checkedId() == int(RestoreKind::Files)) {
        ui().message(S("ファイル・グループの復元において、このオプションを指定することはできません。"),
                     MB_OK | MB_ICONINFORMATION);
        rdoRestoreState->button(0)->setChecked(true);
        RestoreStateChanged();
        return;
    }
    txtStandbyFile->setEnabled(true);
    btnStandbyFile->setEnabled(true);
    txtStandbyFile->setText(backup::StandbyProposal(BackupFolder(), cmbDatabase->currentText()));
}

void TfrmRestore::btnStandbyFileClick()
{
    const QString proposal = backup::StandbyProposal(BackupFolder(), cmbDatabase->currentText());
    QString name = ui().saveStandby(UniqueFileName(proposal), proposal);
    if (name.isEmpty())
        return;
    if (!HasKnownFileExt(name))
        name += QStringLiteral(".bak");
    txtStandbyFile->setText(name);
}

void TfrmRestore::DatabaseChanged()
{
    // The backup files are the server's: a new target proposes its own files whether or not
    // this machine sees the file.
    if (!backup::NonEmpty(BackupFiles()).isEmpty())
        LoadFileList();
}

bool TfrmRestore::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdBackupFile && event->type() == QEvent::FocusOut
        && backup::NonEmpty(BackupFiles()).size() <= 1 && !grdBackupFile->isAncestorOf(QApplication::focusWidget()))
        RunGuarded([this] { LoadBackupSets(); });
    return TAdminToolWindow::eventFilter(watched, event);
}

void RegisterRestoreWindow(ToolWindowRegistry& registry)
{
    registry.Tool("TfrmRestore", NewForDatabase<TfrmRestore>)
        .Command({"actAdminRestore", "復元(&R)", "", 8}, CommandMenu::AdminData, 20, CommandNeeds::AnySqlServer)
        .Help("restore");
}

} // namespace qv
