/*
 * Lets the user gather script files from a folder view or by dropping them, order them in a run
 * list and send them through a ScriptRunner to the chosen connection and database. Files enter the
 * list through AddFiles, which gives each entry its own number; actExecExecute copies the list,
 * runs the copy and uses those numbers to remove the finished entries. The runner reports back
 * through callbacks that fill the log and the main window's status bar. m_owner, m_query's
 * connection and the database box must change together, as cmbDBNameSelect does it, and m_running
 * is true while a run is under way.
 */
#include "sql/exec_script_window.h"

#include "services/connection_window_iface.h"
#include "services/escape_watch.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "services/wait_cursor.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "sql/child_window_support.h"
#include "sql/connection_choice.h"
#include "sql/exec_script.h"
#include "editor/sqlmemo/memo_settings.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QSet>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDateTime>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace qv {

// The two pointers work both ways: the caller fills them with the stored options as the starting
// state of the check boxes and reads them again after IDYES. The variables behind them must
// outlive the box.
std::function<int(QWidget*, const QString&, bool*, bool*)> TfrmExecScript::AskHook =
    [](QWidget*, const QString& text, bool* removeCompleted, bool* stopOnError) {
        return ShowCheckMessageBox(text, MB_YESNO | MB_ICONQUESTION,
                                   {CheckItem{QStringLiteral("正常終了したスクリプトをリストから削除する"), removeCompleted},
                                    CheckItem{QStringLiteral("エラーが発生した時点で処理を中断する"), stopOnError}});
    };
std::function<void(QWidget*, const QString&, int)> TfrmExecScript::MessageHook = [](QWidget*, const QString& text, int icon) {
    ShowMessageBox(text, icon);
};
// fromLocalFile makes a file URL from a plain path, so a '#' or '%' in a file name stays part of
// the name instead of being read as URL syntax.
std::function<bool(const QString&)> TfrmExecScript::OpenFileHook = [](const QString& file) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
};

namespace {
// The run list's entry's own number (see AddFiles): the run removes the entries it ran by it.
constexpr int ScriptEntryRole = Qt::UserRole + 1;
const QString ScriptWindowKey = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\EXECSCRIPT");
// The colour value a file's header line carries in the log (blue).
constexpr TColor FileHeaderColor = 0xFF0000;

// The file list in the words of the Japanese desktop: size in KB rounded up, the type from the
// extension, the date as year/month/day.
class ScriptFileModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;
    // The names stand in the column order of QFileSystemModel (name, size, type, date). Other
    // roles, the vertical header and sections outside 0 to 3 get the base class's answer.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const names[] = {"名前", "サイズ", "種類", "更新日時"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromUtf8(names[section]);
        return QFileSystemModel::headerData(section, orientation, role);
    }
    // Replaces just the display text of columns 1 to 3; icons, alignment and the name come from
    // the base class. QFileSystemModel sorts by its own file data and not by these strings, so
    // "1,024 KB" still sorts above "9 KB" in size.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || index.column() == 0)
            return QFileSystemModel::data(index, role);
        const QFileInfo info = fileInfo(index);
        switch (index.column()) {
        case 1:
            // Adding 1023 before the division rounds up: 1 byte and 1024 bytes both give 1 KB,
            // 1025 bytes give 2 KB, and an empty file stays at 0 KB.
            return info.isDir() ? QString() : QLocale(QLocale::Japanese).toString((info.size() + 1023) / 1024) + QStringLiteral(" KB");
        case 2:
            if (info.isDir())
                return QStringLiteral("ファイル フォルダー");
            // suffix() is the part after the last dot, so "a.tar.gz" is shown as "GZ ファイル"; a name
            // without an extension gets the bare word.
            return info.suffix().isEmpty() ? QStringLiteral("ファイル") : info.suffix().toUpper() + QStringLiteral(" ファイル");
        case 3: return info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        default: return QFileSystemModel::data(index, role);
        }
    }
};
} // namespace

// Builds the window from top to bottom. The order matters in places: the combo boxes exist before
// they are filled, the model is set before its selection is watched, and SetFolder and
// updateActions come last because they use the views, boxes and actions made above.
TfrmExecScript::TfrmExecScript(TObjectSession* owner, QWidget* parent)
    : TqvForm(owner ? owner->parent() : nullptr, parent), m_owner(owner)
{
    setObjectName(QStringLiteral("frmExecScript"));
    // The caption comes from the connection window when there is one, otherwise from the session
    // itself.
    const QString info = OwnerForm() ? OwnerForm()->GetConnectInfo(QString(), QString(), true) : owner->ConnectionText();
    setWindowTitle(QStringLiteral("スクリプト実行 - ") + info);
    CreateTaskButton();
    SetTaskCaption(info);
    SetIcon(11);
    setAcceptDrops(true);
    m_query = new db::Query(this);
    m_query->SetConnection(owner->dmSQLServer->Connection);

    tolCmd = new QToolBar(this);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actExec = tolCmd->addAction(imgMain(28), QStringLiteral("実行(&E)"), this, [this] { actExecExecute(); });
    actExit = tolCmd->addAction(imgMain(42), QStringLiteral("終了(&X)"), this, [this] { frame()->close(); });
    tolCmd->addSeparator();
    tolCmd->addWidget(new QLabel(QStringLiteral(" 接続 "), tolCmd));
    cmbDBName = new QComboBox(tolCmd);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumContentsLength(16);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tolCmd->addWidget(cmbDBName);
    tolCmd->addWidget(new QLabel(QStringLiteral(" データベース "), tolCmd));
    cmbDatabase = new QComboBox(tolCmd);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setMinimumContentsLength(12);
    tolCmd->addWidget(cmbDatabase);
    FillConnections();
    FillDatabases();
    // The watch gets functions instead of values because both answers change: m_owner when another
    // connection is chosen, m_running around a run.
    m_dropWatch = new DroppedDatabaseWatch(
        cmbDatabase, [this] { return m_owner; }, [this] { return m_running; },
        [this](const QString& message) { MessageHook(this, message, MB_ICONERROR); });
    m_dropWatch->Watch();
    // activated is sent for a choice by the user, not when code fills the box, so FillConnections
    // does not set off a change of connection.
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameSelect(); });

    // File area: folder and its files.
    auto* pnlFile = new QWidget(this);
    auto* fileLayout = new QVBoxLayout(pnlFile);
    fileLayout->setContentsMargins(2, 2, 2, 2);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("ファイルの場所"), pnlFile));
    cmbFolder = new QComboBox(pnlFile);
    cmbFolder->setEditable(true);
    folderRow->addWidget(cmbFolder, 1);
    fileLayout->addLayout(folderRow);
    fileModel = new ScriptFileModel(this);
    fileModel->setRootPath(QDir::homePath());
    lstFile = new QTreeView(pnlFile);
    lstFile->setModel(fileModel);
    lstFile->setRootIsDecorated(false);
    lstFile->setSortingEnabled(true);
    // The header's own starting order is descending; the list opens by name, A before Z.
    lstFile->sortByColumn(0, Qt::AscendingOrder);
    lstFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFile->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Size, type and date are read whole; the name takes what is left.
    lstFile->header()->setStretchLastSection(false);
    for (int c = 1; c < 4; ++c)
        lstFile->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // The view's key presses pass through eventFilter first, where Enter adds the selected files
    // to the run list.
    lstFile->installEventFilter(this);
    fileLayout->addWidget(lstFile, 1);
    connect(lstFile, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (fileModel->isDir(i))
            SetFolder(fileModel->filePath(i));
        else
            actSelectExecute();
    });
    // Comes from picking an entry or from typing a path and pressing Enter. SetFolder ignores a
    // path that does not exist.
    connect(cmbFolder, &QComboBox::textActivated, this, [this](const QString& p) { SetFolder(p); });

    // Run list with its buttons.
    auto* pnlList = new QWidget(this);
    auto* listLayout = new QVBoxLayout(pnlList);
    listLayout->setContentsMargins(2, 2, 2, 2);
    auto* listBar = new QToolBar(pnlList);
    actSelect = listBar->addAction(QStringLiteral("≪"), this, [this] { actSelectExecute(); });
    actUp = listBar->addAction(imgMain(35), QStringLiteral("上に移動"), this, [this] { actUpExecute(); });
    actDown = listBar->addAction(imgMain(36), QStringLiteral("下に移動"), this, [this] { actDownExecute(); });
    actDelete = listBar->addAction(imgMain(41), QStringLiteral("削除"), this, [this] { actDeleteExecute(); });
    listLayout->addWidget(listBar);
    lstScript = new QListWidget(pnlList);
    lstScript->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstScript->installEventFilter(this);
    listLayout->addWidget(lstScript, 1);
    connect(lstScript, &QListWidget::itemDoubleClicked, this, [this] { openSelected(); });
    connect(lstScript, &QListWidget::itemSelectionChanged, this, [this] { updateActions(); });
    // setModel gives the view a new selection model, so this connection has to be made after it
    // and would have to be made again if the model were ever replaced.
    connect(lstFile->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateActions(); });

    splHorz = new QSplitter(Qt::Horizontal, this);
    // The files stand left and the run list right; LoadWindowSettings passes its sizes in this
    // order.
    splHorz->addWidget(pnlFile);
    splHorz->addWidget(pnlList);
    // The log is the program's SQL editor with the user's editor settings, read-only and in
    // plain colours; a line whose row data holds a colour value is drawn in that colour.
    txtLog = new TqvMemo(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    IMainWindow* main = MainWindow();
    ApplyMemoSettings(*txtLog, main ? main->popEditor() : nullptr);
    txtLog->SetReadOnly(true);
    PlainLogColours(*txtLog);
    // Row data 0 means that no colour was set, so the row is drawn in the normal one. A colour
    // value of 0 could therefore not be told from none.
    txtLog->OnGetRowColor = [](const TEditor* log, int row) {
        const quintptr colour = log->InternalList().GetData(row);
        return colour ? TColor(colour) : clNone;
    };
    splVert = new QSplitter(Qt::Vertical, this);
    splVert->addWidget(splHorz);
    splVert->addWidget(txtLog);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(splVert, 1);

    // The test for an empty setting is needed because QDir takes an empty path as the current
    // directory, which would pass as existing. A remembered folder that is gone falls back to the
    // home folder.
    SetFolder(!qvOption.ScrExecDir.isEmpty() && QDir(qvOption.ScrExecDir).exists() ? qvOption.ScrExecDir : QDir::homePath());
    resize(720, 520);
    updateActions();
}

TfrmExecScript::~TfrmExecScript() = default;

void TfrmExecScript::FillConnections()
{
    FillConnectionChoices(cmbDBName, OwnerForm(),
                          OwnerForm() ? OwnerForm()->GetConnectInfo(QString(), QString(), true) : m_owner->ConnectionText());
}

// A failure to read the list is shown but does not end the filling: the session's current database
// is added if it is missing, so the box still offers that one.
void TfrmExecScript::FillDatabases()
{
    QStringList dbs;
    try {
        m_owner->GetDatabase(dbs);
    } catch (const Exception& e) {
        MessageHook(this, e.message(), MB_ICONERROR);
    }
    cmbDatabase->clear();
    cmbDatabase->addItems(dbs);
    // The comparison is exact, letter case included. The name must be in the list before
    // setCurrentText, which on a box that is not editable can only select an existing entry.
    if (cmbDatabase->findText(m_owner->g_DataBase) < 0)
        cmbDatabase->addItem(m_owner->g_DataBase);
    cmbDatabase->setCurrentText(m_owner->g_DataBase);
    // Azure SQL Database does not let a USE statement switch to another database, and the runner
    // starts with one, so the choice stays at the session's own.
    cmbDatabase->setEnabled(!m_owner->IsAzure);
}

// Moves the window to another open connection. m_owner is replaced before the rest because
// FillDatabases reads it and the watch asks for it through its callback; the query is closed
// before its connection is exchanged.
void TfrmExecScript::cmbDBNameSelect()
{
    // Filled in by ChosenOtherConnection along with the returned window; a null window means there
    // is nothing to switch to, and all stays as it was.
    IConnectionWindow* conn = nullptr;
    TfrmObject* window = ChosenOtherConnection(cmbDBName, m_owner, &conn);
    if (!window)
        return;
    SetOwnerForm(conn);
    m_owner = window->session();
    m_query->Close();
    m_query->SetConnection(m_owner->dmSQLServer ? m_owner->dmSQLServer->Connection : nullptr);
    const QString info = conn->GetConnectInfo(QString(), QString(), true);
    setWindowTitle(QStringLiteral("スクリプト実行 - ") + info);
    SetTaskCaption(info);
    FillDatabases();
    m_dropWatch->Watch();
}

void TfrmExecScript::DBChange()
{
    if (!MainWindow())
        return;
    // Taken before FillConnections rebuilds the box, since afterwards the old choice could no
    // longer be read. If that connection is no longer listed, the window closes.
    const QString chosen = cmbDBName->currentText();
    FillConnections();
    if (!ConnectionStillListed(cmbDBName, chosen)) {
        frame()->close();
        return;
    }
}

// kind is a ScriptRunner::LogKind passed as int. Colour and marks are kept per editor row while
// Add answers with a line number, hence the step through LineToRow.
void TfrmExecScript::AddLogLine(const QString& line, int kind)
{
    const int row = txtLog->Lines().LineToRow(txtLog->Lines().Add(line));
    if (kind == int(ScriptRunner::LogKind::FileHeader))
        txtLog->InternalList().PutData(row, FileHeaderColor);
    // The mark is added to those the row already has, so none of them is lost.
    if (kind == int(ScriptRunner::LogKind::Error))
        txtLog->SetListRowMarks(row, TRowMarks(txtLog->GetListRowMarks(row) | RowMark(1)));
    // The caret on the last line, as the run goes.
    txtLog->setFocus();
    txtLog->SetRow(txtLog->Lines().Count() - 1);
}

// Takes paths from the saved option, the folder box and a double click on a folder. One that does
// not exist changes nothing, not even the list of earlier folders.
void TfrmExecScript::SetFolder(const QString& path)
{
    if (!QDir(path).exists())
        return;
    const QString clean = QDir::cleanPath(path);
    // setRootPath makes the model load and watch the folder and returns the folder's index, which
    // the view needs to show its content instead of the whole tree.
    lstFile->setRootIndex(fileModel->setRootPath(clean));
    // Works on the cleaned path, so "C:/a/../b" and "C:/b/" both count as "C:/b" and give one
    // entry. New folders go to the top.
    if (cmbFolder->findText(clean) < 0)
        cmbFolder->insertItem(0, clean);
    cmbFolder->setCurrentText(clean);
}

// The order of the list is the order of the run, and the position of a file here is its index in
// ScriptRunOutcome::completed.
QStringList TfrmExecScript::RunList() const
{
    QStringList out;
    for (int i = 0; i < lstScript->count(); ++i)
        out << lstScript->item(i)->text();
    return out;
}

// Sorts the added files among themselves and appends them, leaving the order of earlier entries
// alone. The sort compares characters, so "10.sql" comes before "2.sql". A file may be listed
// twice: each entry has its own number, so one can be removed without the other.
void TfrmExecScript::AddFiles(QStringList files)
{
    files.sort();
    for (const QString& f : files) {
        // An item made with the list as its parent appends itself and belongs to the list.
        auto* item = new QListWidgetItem(f, lstScript);
        item->setData(ScriptEntryRole, ++m_lastEntry);
    }
    updateActions();
}

void TfrmExecScript::actSelectExecute()
{
    QStringList files;
    // selectedRows gives one index per row, so a file is added once although its four columns are
    // selected. Folders in the selection are passed over.
    for (const QModelIndex& i : lstFile->selectionModel()->selectedRows())
        if (!fileModel->isDir(i))
            files << fileModel->filePath(i);
    AddFiles(files);
}

void TfrmExecScript::actUpExecute()
{
    const auto sel = lstScript->selectedItems();
    if (sel.size() != 1)
        return;
    const int row = lstScript->row(sel[0]);
    if (row <= 0)
        return;
    // takeItem runs before insertItem, so the target counts in the list without the item. Moving
    // up from row 2 puts it at row 1, ahead of the entry that was there.
    lstScript->insertItem(row - 1, lstScript->takeItem(row));
    // Selects the moved entry again, so that the button can be pressed repeatedly to carry it
    // further.
    lstScript->setCurrentRow(row - 1);
}

void TfrmExecScript::actDownExecute()
{
    const auto sel = lstScript->selectedItems();
    if (sel.size() != 1)
        return;
    const int row = lstScript->row(sel[0]);
    if (row >= lstScript->count() - 1)
        return;
    // With A, B, C and A selected, taking row 0 leaves B, C, and inserting at row 1 gives B, A, C.
    lstScript->insertItem(row + 1, lstScript->takeItem(row));
    lstScript->setCurrentRow(row + 1);
}

void TfrmExecScript::actDeleteExecute()
{
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a list of
    // its own, so the loop does not run over one that shrinks.
    qDeleteAll(lstScript->selectedItems());
    updateActions();
}

void TfrmExecScript::openSelected()
{
    for (QListWidgetItem* item : lstScript->selectedItems())
        OpenFileHook(item->text());
}

// Has to be called after changes to the run list's content as well as to either selection, since
// 実行 depends on the number of entries. Moving needs exactly one selected entry, deleting at least
// one.
void TfrmExecScript::updateActions()
{
    actExec->setEnabled(lstScript->count() > 0);
    actSelect->setEnabled(lstFile->selectionModel() && lstFile->selectionModel()->hasSelection());
    const int selected = static_cast<int>(lstScript->selectedItems().size());
    actUp->setEnabled(selected == 1);
    actDown->setEnabled(selected == 1);
    actDelete->setEnabled(selected > 0);
}

void TfrmExecScript::actExecExecute()
{
    if (lstScript->count() == 0)
        return;
    // Work on copies: the options are written back only after IDYES, so declining leaves them as
    // they were.
    bool removeCompleted = qvOption.ScriptCompDel, stopOnError = qvOption.ScriptErrStop;
    if (AskHook(this, QStringLiteral("スクリプトを実行しますか？"), &removeCompleted, &stopOnError) != IDYES)
        return;
    qvOption.ScriptCompDel = removeCompleted;
    qvOption.ScriptErrStop = stopOnError;
    txtLog->Clear();
    txtLog->setFocus();
    ScriptRunner runner(*m_query);
    runner.Log = [this](const QString& line, ScriptRunner::LogKind kind) { AddLogLine(line, int(kind)); };
    // Esc ends the run between lines; the main window's status bar shows which file runs.
    IMainWindow* main = MainWindow();
    runner.Cancelled = [] { return EscapePressed(); };
    runner.Progress = [main](int file, int files) {
        if (main)
            main->SetLoopMessage(file, files);
    };
    // Called in the middle of a run, when such a file's turn comes. MB_DEFBUTTON2 makes No the
    // default, so a hasty Enter skips the file instead of sending damaged text.
    runner.RunUndecodable = [](const QString& file, qsizetype line, const TextEncoding& encoding) {
        return ShowMessageBox(UndecodableSentText(file, line, encoding) + QStringLiteral("このファイルを実行しますか？"),
                              MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
               == IDYES;
    };
    ScriptRunOutcome out;
    const QStringList files = RunList();
    // Entry numbers in the same order as files, so entries[k], files[k] and out.completed[k] speak
    // of the same script.
    QList<quint64> entries;
    for (int i = 0; i < lstScript->count(); ++i)
        entries << lstScript->item(i)->data(ScriptEntryRole).toULongLong();
    bool failed = false;
    {
        // Puts the status bar back to its normal text however the block is left, by an exception
        // too.
        struct EndLoop {
            IMainWindow* main;
            ~EndLoop()
            {
                if (main)
                    main->SetDefMessage();
            }
        } endLoop{main};
        m_running = true;
        // Declared after endLoop and so destroyed before it. m_running is false again by the time
        // m_dropWatch->Check() runs below, but still true while the error message in the catch is
        // open.
        const auto ran = qScopeGuard([this] { m_running = false; });
        try {
            // Lives inside the try, so unwinding ends the wait cursor before the catch shows its
            // message.
            WaitCursor wait;
            out = runner.Run(cmbDatabase->currentText(), files, GetFileEncoding(), stopOnError);
        } catch (const Exception& e) {
            // When Run throws, out keeps its initial state with an empty completed list and no
            // errors counted; the flag keeps the removal below from starting.
            failed = true;
            MessageHook(this, e.message(), MB_ICONERROR);
        }
    }
    m_dropWatch->Check(); // a database the run dropped leaves the box
    if (removeCompleted && !failed) {
        // The entries this run ran to their end leave the list, found by their own number: the
        // list may hold others by now, or in another order.
        QSet<quint64> done;
        // value(k) gives false for an index the list does not have. With entries 4, 5, 6 and
        // completed true, false, true, done holds 4 and 6, and entry 5 stays for another run.
        for (qsizetype k = 0; k < entries.size(); ++k)
            if (out.completed.value(k))
                done.insert(entries[k]);
        // Goes from the end because taking an entry shifts the rows after it. takeItem hands the
        // item over to the caller, hence the delete.
        for (int i = lstScript->count() - 1; i >= 0; --i)
            if (done.contains(lstScript->item(i)->data(ScriptEntryRole).toULongLong()))
                delete lstScript->takeItem(i);
    }
    updateActions();
    // The folder is remembered whether or not the run succeeded; the next window opens there if it
    // still exists.
    qvOption.ScrExecDir = cmbFolder->currentText();
    if (out.errors > 0)
        MessageHook(this,
                    QStringLiteral("スクリプトの実行を終了しました。\r\n( %1個のエラーが発生しました )").arg(out.errors),
                    MB_ICONINFORMATION);
    else
        MessageHook(this, QStringLiteral("スクリプトの実行を終了しました。"), MB_ICONINFORMATION);
}

void TfrmExecScript::dragEnterEvent(QDragEnterEvent* e) { AcceptFileDrag(e); }

void TfrmExecScript::dropEvent(QDropEvent* e)
{
    AddFiles(DroppedFiles(e, 256));
    e->acceptProposedAction();
}

// Returning true uses the key up, so the view does not act on the same Enter or Delete as well.
// Other keys and events go on to the base class.
bool TfrmExecScript::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (watched == lstScript && key == Qt::Key_Delete) {
            actDeleteExecute();
            return true;
        }
        if (watched == lstScript && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            openSelected();
            return true;
        }
        if (watched == lstFile && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            actSelectExecute();
            return true;
        }
    }
    return TqvForm::eventFilter(watched, e);
}

// Without a saved window size the splitters are left alone too. A stored value that is missing
// reads as 0 and keeps the current split.
void TfrmExecScript::LoadWindowSettings()
{
    TqvRegistry reg;
    if (!ReadWindowSize(*this, reg, ScriptWindowKey))
        return;
    const int header = reg.GetInteger(QStringLiteral("HeaderHeight"), 0);
    // HeaderHeight is the part above the log, which keeps at least 40: at height 520, a value of
    // 300 gives 300 and 220, while 500 gives 500 and 40.
    if (header > 0)
        splVert->setSizes({header, std::max(height() - header, 40)});
    const int list = reg.GetInteger(QStringLiteral("ListWidth"), 0);
    // ListWidth belongs to the right pane: at width 720, a value of 250 leaves 470 for the files.
    if (list > 0)
        splHorz->setSizes({std::max(width() - list, 40), list});
}

void TfrmExecScript::SaveWindowSettings()
{
    TqvRegistry reg;
    if (!WriteWindowSize(*this, reg, ScriptWindowKey))
        return;
    reg.WriteInteger(QStringLiteral("HeaderHeight"), splHorz->height());
    // Saves the width of the whole pane around the run list, since that pane is what the splitter
    // sizes when the value is loaded.
    reg.WriteInteger(QStringLiteral("ListWidth"), lstScript->parentWidget()->width());
}

} // namespace qv
