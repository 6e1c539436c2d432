/*
 * Shows the bulk copy window, with one page for export, one for import and one for the program's
 * output, and runs bcp with what the user entered. The constructor builds the pages, restores the
 * last entries, connects the signals and then lists the objects of the connection; this order
 * matters, since the handlers use widgets of several pages. btnExecClick checks the input of the
 * current page, stores it in LoadOption and calls RunExport or RunImport, which build the commands
 * in qv::bcp and hand them to runLine. runLine starts a program in the background or waits for it
 * through runChild, leaving its findings in m_failure and m_startError for the messages.
 */
#include "tools/bcp/loader_window.h"

#include "connection/tool_window_registry.h"
#include "platform/dropped_errors.h"

#include "services/application.h"
#include "services/images.h"
#include "services/message_box.h"
#include "services/ui_helpers.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "services/unheld_text.h"
#include "services/wait_cursor.h"
#include "connection/object_window.h"
#include "controls/inputs/inputs.h"
#include "editor/sqlmemo/memo_settings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/dropped_errors.h"
#include "platform/registry.h"
#include "platform/textcodec.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStringDecoder>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// Message() can hold a replacement for the message box. While it is empty the real box is shown,
// so callers get an answer in the same form either way.
int Box(const QString& text, int flags)
{
    return TfrmLoader::Message() ? TfrmLoader::Message()(text, flags) : ShowMessageBox(text, flags);
}

// A negative image gives a text button, and an empty caption with an image gives an icon alone.
// The caption doubles as tooltip, so an icon button has none until its caller sets one.
QToolButton* Button(QWidget* parent, const char* name, int image, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    if (image >= 0)
        b->setIcon(imgMain(image));
    b->setText(caption);
    b->setToolTip(caption);
    b->setToolButtonStyle(image < 0          ? Qt::ToolButtonTextOnly
                          : caption.isEmpty() ? Qt::ToolButtonIconOnly
                                              : Qt::ToolButtonTextBesideIcon);
    return b;
}

QString NumberText(int v) { return QString::number(v); }

} // namespace

// One static object serves every window. Its functions may be empty, and runLine then falls back
// to starting real processes.
TfrmLoader::Runner& TfrmLoader::runner()
{
    static Runner r;
    return r;
}

std::function<int(const QString&, int)>& TfrmLoader::Message()
{
    static std::function<int(const QString&, int)> hook;
    return hook;
}

// PATH wins over the two fixed folders. Given a folder list, findExecutable searches that list
// alone, in order, so the tools18 folder comes before the older one. An empty result means not
// found.
QString TfrmLoader::LocateTool()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("bcp"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("bcp"), {QStringLiteral("/opt/mssql-tools18/bin"), QStringLiteral("/opt/mssql-tools/bin")});
    return found;
}

// The items are object names, one per line, that start out as chosen. They can be matched only
// after LoadObjects has filled lstAll, so that step stands at the end.
TfrmLoader::TfrmLoader(TfrmObject* owner, const QString& items)
    : TAdminToolWindow(owner, Kind{&staticMetaObject, QStringLiteral("BCP"), QStringLiteral("LOADER"), true, false})
{
    setObjectName(QStringLiteral("frmLoader"));
    SetIcon(9);

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Qt does not support an exception leaving a slot, so whatever btnExecClick throws, such as a
    // failed write of the parameter file, is caught and reported here.
    actExec = tolCmd->addAction(imgMain(28), QStringLiteral("実行(&E)"), this, [this] {
        try {
            btnExecClick();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    actExit = tolCmd->addAction(imgMain(42), QStringLiteral("終了(&X)"), this, [this] { frame()->close(); });
    for (QAction* a : tolCmd->actions())
        if (QWidget* b = tolCmd->widgetForAction(a))
            b->setMinimumWidth(78);

    pagLoader = new QTabWidget(this);
    pagLoader->setObjectName(QStringLiteral("pagLoader"));

    BuildUnloadPage();
    BuildLoadPage();
    BuildLogPage();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(tolCmd);
    // The connection panel reads "データベース" here.
    if (auto* label = pnlName->findChild<QLabel*>())
        label->setText(QStringLiteral("\u3000データベース"));
    top->addWidget(pnlName, 1);
    layout->addLayout(top);
    layout->addWidget(pagLoader, 1);
    ScrollTabPages(pagLoader); // a main window smaller than the pages scrolls them
    resize(640, 520);

    ShowLastEntries();

    ConnectControls();

    FillConnections();
    UpdateCaption(); // the caption and the task button's text
    LoadObjects();
    // The objects handed over, written as the lists write them: those not listed (a database the
    // login cannot use) are dropped.
    const QStringList lines = items.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // The match is on the whole text, so a name must be bracketed exactly as ObjectArgument
        // brackets it.
        const QList<QListWidgetItem*> found = lstAll->findItems(*it, Qt::MatchExactly);
        if (found.isEmpty())
            continue;
        // Deleting the item takes it out of lstAll. A name handed over twice is therefore not
        // found the second time and enters lstSelect once.
        delete found.first();
        lstSelect->addItem(*it);
    }
}

// The page DB→ファイル: the folder, the files to write and the objects to copy out.
void TfrmLoader::BuildUnloadPage()
{
    // Created without a parent; addTab at the end hands the page to the tab widget, which then
    // owns it.
    tabUnload = new QWidget;
    auto* ul = new QVBoxLayout(tabUnload);
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(new QLabel(QStringLiteral("保存先"), tabUnload));
    txtSaveDir = new TqvStrEdit(tabUnload);
    txtSaveDir->setObjectName(QStringLiteral("txtSaveDir"));
    btnExpFile = Button(tabUnload, "btnExpFile", -1, QStringLiteral("..."));
    dirRow->addWidget(txtSaveDir, 1);
    dirRow->addWidget(btnExpFile);
    ul->addLayout(dirRow);
    chkCtlFile = new QCheckBox(QStringLiteral("フォーマットファイルを出力する(*.fmt)"), tabUnload);
    chkDataFile = new QCheckBox(QStringLiteral("データファイルを出力する(*.dat)"), tabUnload);
    ul->addWidget(chkCtlFile);
    ul->addWidget(chkDataFile);
    auto* lists = new QGridLayout;
    lstSelect = new QListWidget(tabUnload);
    lstSelect->setObjectName(QStringLiteral("lstSelect"));
    lstAll = new QListWidget(tabUnload);
    lstAll->setObjectName(QStringLiteral("lstAll"));
    // Sorting puts a moved item in its place by itself, so moveItems need not care about order.
    // The event filter gives both lists their keyboard actions.
    for (QListWidget* l : {lstSelect, lstAll}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setSortingEnabled(true);
        l->installEventFilter(this);
    }
    auto* tolInsDel = new QVBoxLayout;
    btnInsAll = Button(tabUnload, "btnInsAll", 31, QString());
    btnIns = Button(tabUnload, "btnIns", 32, QString());
    btnDel = Button(tabUnload, "btnDel", 33, QString());
    btnDelAll = Button(tabUnload, "btnDelAll", 34, QString());
    // These buttons were made with an empty caption and so have no tooltip yet; the hints supply
    // it. The order here is also their order from top to bottom.
    const std::pair<QToolButton*, QString> hints[] = {
        {btnInsAll, QStringLiteral("全て追加")}, {btnIns, QStringLiteral("追加")}, {btnDel, QStringLiteral("削除")}, {btnDelAll, QStringLiteral("全て削除")}};
    tolInsDel->addStretch();
    for (const auto& [b, hint] : hints) {
        b->setToolTip(hint);
        tolInsDel->addWidget(b);
    }
    tolInsDel->addStretch();
    lists->addWidget(new QLabel(QStringLiteral("対象オブジェクト"), tabUnload), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("選択可能オブジェクト"), tabUnload), 0, 2);
    lists->addWidget(lstSelect, 1, 0);
    lists->addLayout(tolInsDel, 1, 1);
    lists->addWidget(lstAll, 1, 2);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    ul->addLayout(lists, 1);
    pagLoader->addTab(tabUnload, QStringLiteral("DB→ファイル"));
}

// The page ファイル→DB: the files, the object, the copy's options, the log-on and the tool.
void TfrmLoader::BuildLoadPage()
{
    TabLoad = new QWidget;
    auto* ll = new QGridLayout(TabLoad);
    // The edit and button parameters are references to the member pointers, so the call both
    // creates the widgets and stores them. The returned row has no parent until it is placed in
    // the grid.
    auto fileRow = [this](TqvStrEdit*& edit, QToolButton*& button, const char* name, const char* buttonName) {
        auto* row = new QHBoxLayout;
        edit = new TqvStrEdit(TabLoad);
        edit->setObjectName(QString::fromLatin1(name));
        button = Button(TabLoad, buttonName, -1, QStringLiteral("..."));
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };
    AddCaptioned(ll, 0, 0, QStringLiteral("フォーマットファイル"),
                 fileRow(txtControlFile, btnLoadFile, "txtControlFile", "btnLoadFile"), 3);
    AddCaptioned(ll, 1, 0, QStringLiteral("データファイル"),
                 fileRow(txtDataFile, btnDataFile, "txtDataFile", "btnDataFile"), 3);
    ll->addWidget(new QLabel(QStringLiteral("対象オブジェクト"), TabLoad), 2, 0);
    cmbObject = new QComboBox(TabLoad);
    cmbObject->setObjectName(QStringLiteral("cmbObject"));
    cmbObject->setEditable(true);
    // Typed names are used but not added to the list. The field has to be editable because the
    // file defaults may propose an object that the connection does not list.
    cmbObject->setInsertPolicy(QComboBox::NoInsert);
    ll->addWidget(cmbObject, 2, 1, 1, 3);
    txtLogFile = new TqvStrEdit(TabLoad);
    txtLogFile->setObjectName(QStringLiteral("txtLogFile"));
    txtBadFile = new TqvStrEdit(TabLoad);
    txtBadFile->setObjectName(QStringLiteral("txtBadFile"));
    AddCaptioned(ll, 3, 0, QStringLiteral("ログファイル"), txtLogFile, 3);
    AddCaptioned(ll, 4, 0, QStringLiteral("不良ファイル"), txtBadFile, 3);
    auto number = [this](const char* name) {
        auto* e = new TqvNumEdit(TabLoad);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(100);
        return e;
    };
    txtFirstRow = number("txtFirstRow");
    txtLastRow = number("txtLastRow");
    txtRows = number("txtRows");
    txtErrors = number("txtErrors");
    txtBindSize = number("txtBindSize");
    AddCaptioned(ll, 5, 0, QStringLiteral("開始行"), txtFirstRow);
    AddCaptioned(ll, 5, 2, QStringLiteral("終了行"), txtLastRow);
    AddCaptioned(ll, 6, 0, QStringLiteral("コミットあたり行数"), txtRows);
    AddCaptioned(ll, 6, 2, QStringLiteral("許容エラー数"), txtErrors);
    AddCaptioned(ll, 7, 0, QStringLiteral("パケットサイズ"), txtBindSize);
    chkQuoted = new QCheckBox(QStringLiteral("2重引用符を有効"), TabLoad);
    chkBackground = new QCheckBox(QStringLiteral("バックグラウンド実行"), TabLoad);
    ll->addWidget(chkQuoted, 8, 1);
    ll->addWidget(chkBackground, 8, 2, 1, 2);
    auto* rdoUserID = new QGroupBox(QStringLiteral(" 接続ユーザーID "), TabLoad);
    rdoUserID->setObjectName(QStringLiteral("rdoUserID"));
    auto* ug = new QGridLayout(rdoUserID);
    rdoCurrentUser = new QRadioButton(QStringLiteral("現行ユーザーIDを使用"), rdoUserID);
    rdoSpecifyUser = new QRadioButton(QStringLiteral("ユーザーIDを指定"), rdoUserID);
    // The group makes the two buttons exclusive and gives one signal for both.
    auto* userGroup = new QButtonGroup(rdoUserID);
    userGroup->addButton(rdoCurrentUser, 0);
    userGroup->addButton(rdoSpecifyUser, 1);
    chkSQLWindow = new QCheckBox(QStringLiteral("WINDOWS認証"), rdoUserID);
    txtUserID = new TqvStrEdit(rdoUserID);
    txtUserID->setObjectName(QStringLiteral("txtUserID"));
    txtPass = new TqvStrEdit(rdoUserID);
    txtPass->setObjectName(QStringLiteral("txtPass"));
    txtPass->setEchoMode(QLineEdit::Password);
    ug->addWidget(rdoCurrentUser, 0, 0, 1, 2);
    ug->addWidget(rdoSpecifyUser, 1, 0);
    ug->addWidget(chkSQLWindow, 1, 1);
    AddCaptioned(ug, 2, 0, QStringLiteral("(ログイン)"), txtUserID);
    AddCaptioned(ug, 3, 0, QStringLiteral("(パスワードﾞ)"), txtPass);
    ll->addWidget(rdoUserID, 9, 0, 1, 4);
    AddCaptioned(ll, 10, 0, QStringLiteral("使用ツール"), fileRow(txtLoader, btnLoaderPgm, "txtLoader", "btnLoaderPgm"), 3);
    // The empty row below the last one takes the spare height, so the fields stay together at the
    // top.
    ll->setRowStretch(11, 1);
    ll->setColumnStretch(1, 1);
    ll->setColumnStretch(3, 1);
    // idClicked comes from the user's clicks only. Code that checks a button itself must call
    // rdoUserIDClick afterwards, as ShowLastEntries does.
    connect(userGroup, &QButtonGroup::idClicked, this, [this] { rdoUserIDClick(); });
    pagLoader->addTab(TabLoad, QStringLiteral("ファイル→DB"));
}

// The page 結果ログ: the tool's output.
void TfrmLoader::BuildLogPage()
{
    tabLog = new QWidget;
    auto* gl = new QVBoxLayout(tabLog);
    lblLogNote = new QLabel(tabLog);
    lblLogNote->setObjectName(QStringLiteral("lblLogNote"));
    lblLogNote->setWordWrap(true);
    lblLogNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until showLogFile meets a line that the encoding cannot read.
    lblLogNote->hide();
    gl->addWidget(lblLogNote);
    txtLog = new TqvMemo(tabLog);
    txtLog->SetReadOnly(true);
    txtLog->SetScrollBars(ssBoth);
    PlainLogColours(*txtLog); // the tool's output, not SQL
    gl->addWidget(txtLog);
    pagLoader->addTab(tabLog, QStringLiteral("結果ログ"));
}

// The entries of the last run, and the tool found on the path when the stored one is gone.
void TfrmLoader::ShowLastEntries()
{
    txtSaveDir->setText(LoadOption.SaveDir);
    chkCtlFile->setChecked(LoadOption.WriteCtlFile);
    chkDataFile->setChecked(LoadOption.WriteDataFile);
    txtLogFile->setText(LoadOption.LogFile);
    txtBadFile->setText(LoadOption.BadFile);
    // A stored user ID decides which log-on choice comes up, because rdoUserIDClick empties the
    // field whenever the current user is chosen.
    if (!LoadOption.UserID.trimmed().isEmpty()) {
        rdoSpecifyUser->setChecked(true);
        txtUserID->setText(LoadOption.UserID);
        txtPass->setText(LoadOption.Pass);
        // setChecked does not emit the click signal, so the enabled state of the fields is brought
        // in line by hand.
        rdoUserIDClick();
    } else {
        rdoCurrentUser->setChecked(true);
        rdoUserIDClick();
    }
    txtErrors->setText(NumberText(LoadOption.Errors));
    // No rows-per-commit stored means none given: the program then commits the whole file at once.
    txtRows->setText(LoadOption.Rows > 0 ? NumberText(LoadOption.Rows) : QString());
    txtBindSize->setText(NumberText(LoadOption.BindSize));
    chkBackground->setChecked(LoadOption.Background);
    txtLoader->setText(LoadOption.Loader);
    // A bare "bcp" is looked for in the working folder and normally fails this test, so it is
    // replaced by the full path found. If nothing is found the stored text stays for the user to
    // correct.
    if (!QFileInfo(txtLoader->text()).isFile())
        if (const QString tool = LocateTool(); !tool.isEmpty())
            txtLoader->setText(tool);
}

// The list buttons, the log-on choice, the files' exits and their choosers.
void TfrmLoader::ConnectControls()
{
    // Connected after the pages exist: adding the first tab already emits currentChanged, and
    // pageChanged reads the log field of the import page.
    connect(pagLoader, &QTabWidget::currentChanged, this, [this] { pageChanged(); });
    connect(btnInsAll, &QToolButton::clicked, this, [this] { btnInsAllClick(); });
    connect(btnIns, &QToolButton::clicked, this, [this] { btnInsClick(); });
    connect(btnDel, &QToolButton::clicked, this, [this] { btnDelClick(); });
    connect(btnDelAll, &QToolButton::clicked, this, [this] { btnDelAllClick(); });
    connect(lstAll, &QListWidget::itemDoubleClicked, this, [this] { btnInsClick(); });
    connect(lstSelect, &QListWidget::itemDoubleClicked, this, [this] { btnDelClick(); });
    connect(chkSQLWindow, &QCheckBox::clicked, this, [this] { chkSQLWindowClick(); });
    // editingFinished comes from the user leaving the field or pressing Enter, not from setText.
    // The file choosers below therefore call the exit handlers themselves after setting a path.
    connect(txtControlFile, &QLineEdit::editingFinished, this, [this] { txtControlFileExit(); });
    connect(txtDataFile, &QLineEdit::editingFinished, this, [this] { txtDataFileExit(); });
    connect(btnExpFile, &QToolButton::clicked, this, [this] {
        // An empty result means the dialog was cancelled, and the field keeps its text. The other
        // choosers treat it alike.
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("出力先を選択して下さい。"), txtSaveDir->text());
        if (!dir.isEmpty())
            txtSaveDir->setText(dir);
    });
    connect(btnLoaderPgm, &QToolButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), txtLoader->text(),
                                                       QStringLiteral("実行ファイル(bcp*);;すべてのファイル(*)"));
        if (!f.isEmpty())
            txtLoader->setText(f);
    });
    connect(btnLoadFile, &QToolButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), txtControlFile->text(),
                                                       QStringLiteral("フォーマットファイル(*.fmt);;すべてのファイル(*)"));
        if (f.isEmpty())
            return;
        txtControlFile->setText(f);
        txtControlFileExit();
    });
    connect(btnDataFile, &QToolButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), txtDataFile->text(),
                                                       QStringLiteral("データファイル(*.dat);;すべてのファイル(*)"));
        if (f.isEmpty())
            return;
        txtDataFile->setText(f);
        txtDataFileExit();
    });
}

void TfrmLoader::ConnectionChanged() { LoadObjects(); }

void TfrmLoader::LoadObjects()
{
    WaitCursor wait;
    // The chosen objects are cleared as well, since they belong to the connection that was listed
    // before. Without a connection the lists stay empty.
    lstSelect->clear();
    lstAll->clear();
    cmbObject->clear();
    TfrmObject* conn = Connection();
    if (!conn)
        return;
    QStringList names;
    // Each object as the bulk copy program takes it: its parts as the catalog has them, each
    // bracketed where it needs it.
    const auto add = [&](const QList<QVariantList>& rows) {
        // Rows with fewer than three columns are skipped, because a name needs database, schema
        // and object.
        for (const QVariantList& r : rows)
            if (r.size() >= 3) {
                lstAll->addItem(bcp::ObjectArgument(r));
                names << bcp::ObjectArgument(r);
            }
    };
    // The combo box does not sort itself, so the names are sorted first. Filling an empty combo
    // box selects its first entry; index -1 undoes that, and the object then counts as empty for
    // the file defaults.
    const auto finish = [&] {
        names.sort();
        cmbObject->addItems(names);
        cmbObject->setCurrentIndex(-1);
    };
    // One try spans the whole loop, so the first database that fails ends the listing and the ones
    // behind it are not read.
    try {
        const QList<QVariantList> dbs = conn->QueryRows(bcp::DatabaseListSql);
        for (const QVariantList& d : dbs) {
            const QString db = d.value(0).toString();
            add(conn->QueryRows(bcp::ObjectListSql(db, conn->DBVer(), qvOption.ShowSysObj)));
            // Empty below version 9 or when system objects are hidden, in which case no second
            // query is sent.
            const QString views = bcp::SystemViewListSql(db, conn->DBVer(), qvOption.ShowSysObj);
            if (!views.isEmpty())
                add(conn->QueryRows(views));
        }
    } catch (...) {
        // A database that cannot be read is reported; what was listed before it stays.
        finish();
        HandleException(std::current_exception());
        return;
    }
    finish();
}

bool TfrmLoader::eventFilter(QObject* o, QEvent* e)
{
    // Returning true consumes the key, so the list does not handle it a second time. Return and
    // the keypad's Enter are different keys in Qt and both are accepted.
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (o == lstAll && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            btnInsClick();
            return true;
        }
        if (o == lstSelect && key == Qt::Key_Delete) {
            btnDelClick();
            return true;
        }
    }
    return TAdminToolWindow::eventFilter(o, e);
}

void TfrmLoader::moveItems(QListWidget* from, QListWidget* to, bool all)
{
    // Runs from the end because deleting an item moves the later rows up. With rows 0 and 1
    // selected, a forward loop would delete row 0, find the old row 1 at index 0 and step past it.
    for (int i = from->count() - 1; i >= 0; --i) {
        QListWidgetItem* item = from->item(i);
        if (!all && !item->isSelected())
            continue;
        // The text is taken before the item is deleted; deleting also removes it from its list.
        to->addItem(item->text());
        delete item;
    }
}

void TfrmLoader::btnInsAllClick() { moveItems(lstAll, lstSelect, true); }
void TfrmLoader::btnInsClick() { moveItems(lstAll, lstSelect, false); }
void TfrmLoader::btnDelClick() { moveItems(lstSelect, lstAll, false); }
void TfrmLoader::btnDelAllClick() { moveItems(lstSelect, lstAll, true); }

void TfrmLoader::txtControlFileExit()
{
    // An empty member of the result means the field is left alone. setText does not emit
    // editingFinished, so filling in the data file does not set off txtDataFileExit.
    const bcp::FileDefaults d =
        bcp::FormatFileDefaults(txtControlFile->text(), cmbObject->currentText(), txtLogFile->text(), qvOption.TempDir);
    if (!d.dataFile.isEmpty())
        txtDataFile->setText(d.dataFile);
    if (!d.object.isEmpty())
        cmbObject->setEditText(d.object);
    if (!d.logFile.isEmpty())
        txtLogFile->setText(d.logFile);
}

void TfrmLoader::txtDataFileExit()
{
    // LoadOption.LogFile is the log file of the stored entries, not the one on screen; its folder
    // can serve for the proposed log file when the object was empty.
    const bcp::FileDefaults d = bcp::DataFileDefaults(txtDataFile->text(), cmbObject->currentText(), txtLogFile->text(),
                                                      LoadOption.LogFile, qvOption.TempDir);
    if (!d.object.isEmpty())
        cmbObject->setEditText(d.object);
    if (!d.logFile.isEmpty())
        txtLogFile->setText(d.logFile);
}

void TfrmLoader::chkSQLWindowClick()
{
    // The name and password apply only to a specified user without Windows authentication. In the
    // other cases they are emptied, so no leftover text is stored or sent.
    const bool on = rdoSpecifyUser->isChecked() && !chkSQLWindow->isChecked();
    for (TqvStrEdit* e : {txtUserID, txtPass}) {
        e->setEnabled(on);
        if (!on)
            e->clear();
    }
}

void TfrmLoader::rdoUserIDClick()
{
    const bool specify = rdoSpecifyUser->isChecked();
    chkSQLWindow->setEnabled(specify);
    // Clearing here also means that storeOptions saves a blank user ID, and the next window opens
    // with the current user chosen.
    if (!specify) {
        txtUserID->clear();
        txtPass->clear();
    }
    txtUserID->setEnabled(specify && !chkSQLWindow->isChecked());
    txtPass->setEnabled(specify && !chkSQLWindow->isChecked());
}

void TfrmLoader::pageChanged()
{
    // The log page has nothing to run; btnExecClick acts on the two input pages alone.
    actExec->setEnabled(pagLoader->currentWidget() != tabLog);
    const QString log = txtLogFile->text().trimmed();
    if (pagLoader->currentWidget() != tabLog || !isEnabled() || log.isEmpty())
        return;
    // No run has written the log yet: the page shows what it has, and there is nothing to say.
    if (!QFileInfo::exists(log))
        return;
    try {
        showLogFile(log);
    } catch (...) {
        // The page keeps what it shows; the user sees why the log was not read.
        HandleException(std::current_exception());
    }
}

// Takes a copy of the entries from which the commands are built before the first one starts, so
// edits made during a run do not change them. Most texts are copied as typed and trimmed later by
// the functions that build the switches.
bcp::RunFields TfrmLoader::fields() const
{
    bcp::RunFields f;
    f.tool = txtLoader->text().trimmed();
    f.saveDir = txtSaveDir->text().trimmed();
    // The list is sorted, so the objects are exported in the order shown.
    for (int i = 0; i < lstSelect->count(); ++i)
        f.objects << lstSelect->item(i)->text();
    f.writeFormat = chkCtlFile->isChecked();
    f.writeData = chkDataFile->isChecked();
    f.object = cmbObject->currentText();
    f.formatFile = txtControlFile->text();
    f.dataFile = txtDataFile->text();
    f.logFile = txtLogFile->text();
    f.badFile = txtBadFile->text();
    f.firstRow = txtFirstRow->text();
    f.lastRow = txtLastRow->text();
    f.errors = txtErrors->text();
    f.rows = txtRows->text();
    f.bindSize = txtBindSize->text();
    f.specifyUser = rdoSpecifyUser->isChecked();
    f.windowsAuth = chkSQLWindow->isChecked();
    f.userId = txtUserID->text();
    f.password = txtPass->text();
    return f;
}

bcp::Logon TfrmLoader::logon() const
{
    bcp::Logon l;
    // Without a connection the defaults remain: an empty server and login, which
    // CredentialSwitches turns into -T.
    if (TfrmObject* conn = Connection()) {
        l.server = conn->Server();
        l.windowsAuth = conn->WindowsAuthentication();
        l.login = conn->Login();
        l.password = conn->Password();
    }
    return l;
}

void TfrmLoader::storeOptions(bool import)
{
    LoadOption.SaveDir = txtSaveDir->text();
    LoadOption.WriteCtlFile = chkCtlFile->isChecked();
    LoadOption.WriteDataFile = chkDataFile->isChecked();
    LoadOption.LogFile = txtLogFile->text();
    LoadOption.BadFile = txtBadFile->text();
    LoadOption.Windows = chkSQLWindow->isChecked();
    LoadOption.UserID = txtUserID->text();
    LoadOption.Pass = txtPass->text();
    // toInt gives 0 for a blank or unreadable field. For the rows per commit that 0 comes back as
    // a blank field in ShowLastEntries.
    LoadOption.FirstRow = txtFirstRow->text().trimmed().toInt();
    LoadOption.LastRow = txtLastRow->text().trimmed().toInt();
    LoadOption.Errors = txtErrors->text().trimmed().toInt();
    LoadOption.Rows = txtRows->text().trimmed().toInt();
    LoadOption.BindSize = txtBindSize->text().trimmed().toInt();
    LoadOption.Quoted = chkQuoted->isChecked();
    LoadOption.Background = chkBackground->isChecked();
    LoadOption.Loader = txtLoader->text();
    // An export leaves the stored import files as they were.
    if (import) {
        LoadOption.ControlFile = txtControlFile->text();
        LoadOption.DataFile = txtDataFile->text();
    }
}

void TfrmLoader::btnExecClick()
{
    // A missing input: its warning, and the focus goes where it is entered.
    const auto refuse = [this](bool fault, const QString& text, QWidget* focus) {
        if (!fault)
            return false;
        Box(text, MB_ICONWARNING);
        focus->setFocus();
        return true;
    };
    if (pagLoader->currentWidget() == tabUnload) {
        // The || chain stops at the first fault, so the user sees one warning at a time, with the
        // focus in the matching field.
        if (refuse(txtSaveDir->text().trimmed().isEmpty(), QStringLiteral("保存先ディレクトリ名を入力して下さい。"), txtSaveDir) ||
            refuse(lstSelect->count() == 0, QStringLiteral("対象ファイルを選択して下さい。"), lstAll))
            return;
        // The tool is entered on the import page, so that page has to be shown before its field
        // can take the focus.
        if (txtLoader->text().trimmed().isEmpty()) {
            Box(QStringLiteral("使用ツールを指定して下さい。"), MB_ICONWARNING);
            pagLoader->setCurrentWidget(TabLoad);
            txtLoader->setFocus();
            return;
        }
        // The second button, No, is the default, so pressing Enter by habit does not start the
        // run.
        if (Box(QStringLiteral("データベースの内容をファイルに書き込みます。よろしいですか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
            return;
        // ExportFileName joins folder and file name directly: without the slash "/out" and "T.dat"
        // would become "/outT.dat".
        QString dir = txtSaveDir->text().trimmed();
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        // Written back to the field because storeOptions and fields() both read the folder from
        // there.
        txtSaveDir->setText(dir);
        QDir().mkpath(dir);
        storeOptions(false);
        RunExport();
    } else if (pagLoader->currentWidget() == TabLoad) {
        const QString control = txtControlFile->text().trimmed();
        // The format file is optional, so a blank one passes and only a named one must exist. The
        // data file is tested for being blank first, which gives the more fitting warning.
        if (refuse(!control.isEmpty() && !QFileInfo(control).isFile(), QStringLiteral("フォーマットファイルが見つかりません。"), txtControlFile) ||
            refuse(txtDataFile->text().trimmed().isEmpty(), QStringLiteral("データファイル名を入力して下さい。"), txtDataFile) ||
            refuse(!QFileInfo(txtDataFile->text().trimmed()).isFile(), QStringLiteral("データファイルが見つかりません。"), txtDataFile) ||
            refuse(txtLoader->text().trimmed().isEmpty(), QStringLiteral("使用ツールを指定して下さい。"), txtLoader))
            return;
        if (Box(QStringLiteral("ファイルの内容をデータベースに読み込みます。よろしいですか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
            return;
        // Stored after the user agreed and before the run, so the entries are kept even when the
        // copy fails.
        storeOptions(true);
        RunImport();
    }
}

// Replaces the content of the log page with the file. Reading may throw, and each caller decides
// whether the user is told.
void TfrmLoader::showLogFile(const QString& fileName)
{
    const TextFileText read = ReadTextFileText(fileName, GetFileEncoding());
    txtLog->Lines().Assign(SplitTextLines(read.text));
    // The note is set on each call, empty when everything could be decoded, so a note about an
    // earlier file does not stay behind. The encoding is dereferenced only when there is a line to
    // report.
    lblLogNote->setText(read.undecodableLine > 0
                            ? UndecodableShownText(QDir::toNativeSeparators(fileName), read.undecodableLine, *read.encoding)
                            : QString());
    lblLogNote->setVisible(read.undecodableLine > 0);
}

void TfrmLoader::clearLog()
{
    // The note speaks of the file that was shown, so it goes together with the lines.
    txtLog->Lines().Clear();
    lblLogNote->clear();
    lblLogNote->hide();
}

void TfrmLoader::addLog(const QString& line)
{
    txtLog->Lines().Add(line);
    // Moves to the last line, so the page follows the output as it arrives.
    txtLog->SetRow(txtLog->Lines().Count() - 1);
}

QStringList TfrmLoader::LogLines() const { return txtLog->Lines().ToStringList(); }

bool TfrmLoader::passwordAgreed(const QList<bcp::Command>& commands)
{
    // One command with a password is enough to ask, and the question is put once for the whole
    // list. With -T throughout nothing is asked.
    bool password = false;
    for (const bcp::Command& c : commands)
        password = password || bcp::CarriesPassword(c);
    // The bulk copy program takes the password only on its command line (or from a console
    // prompt a child has not got): the user decides knowing that it can be seen there.
    return !password ||
           Box(QStringLiteral("パスワードがBCPのコマンドラインに含まれるため、実行中は同じマシンの他のユーザーにも見える場合があります。\r\n"
                 "実行しますか？"),
               MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// m_running is set only while runChild waits. A program started in the background does not hold
// the window open.
void TfrmLoader::FormCloseQuery(bool& canClose)
{
    // The window waits for the program it started; it closes once the program has ended.
    if (m_running)
        canClose = false;
}

// Starts the program and waits in a local event loop, which lets the window stay responsive
// although the call returns only at the end. Returns the exit code, or NotStarted or Crashed;
// after NotStarted the reason is in m_startError.
int TfrmLoader::runChild(const QString& program, const QStringList& args)
{
    m_startError.clear();
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    // Error output is merged into standard output, so both reach the log and ErrorLines in one
    // stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The decoder keeps its state between reads, because a chunk may end in the middle of a
    // multibyte character. In the same way the line assembler holds back a line that is not
    // complete yet.
    QStringDecoder decoder(QStringDecoder::System);
    LineAssembler lines;
    QEventLoop loop;
    bool ended = false, failed = false;
    auto read = [&] {
        for (const QString& l : lines.add(decoder.decode(process.readAll())))
            addLog(l);
    };
    // The loop is the context of these connections. It is declared after the process and so
    // destroyed before it, which cuts the connections before the process goes and before a slot
    // could touch variables that no longer exist.
    connect(&process, &QProcess::readyRead, &loop, read);
    connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        // Other errors, a crash among them, are followed by finished. After a failed start
        // finished does not come, so the loop must be left here.
        if (e == QProcess::FailedToStart) {
            failed = true;
            loop.quit();
        }
    });
    // Set before the start, because the event loop lets the user press buttons during the run:
    // closing is then refused and a second run cannot be started.
    m_running = true;
    actExec->setEnabled(false);
    // A failure can be signalled inside start itself. quit() on a loop that is not running yet has
    // no effect, so the flags are tested before exec(); otherwise the wait would not end.
    process.start(QIODevice::ReadOnly);
    // The window keeps painting and the log fills while the program runs.
    if (!ended && !failed)
        loop.exec();
    m_running = false;
    actExec->setEnabled(true);
    if (failed) {
        m_startError = process.errorString();
        return NotStarted;
    }
    // Picks up output that is still in the buffer when the process ends.
    read();
    // A last line without a line end is still held by the assembler and would be lost. A carriage
    // return at its end belongs to the line break and is cut.
    QString rest = lines.rest() + decoder.decode(QByteArray());
    if (rest.endsWith(u'\r'))
        rest.chop(1);
    if (!rest.isEmpty())
        addLog(rest);
    // After a crash the exit code has no meaning, so the Crashed value takes its place.
    return process.exitStatus() == QProcess::CrashExit ? Crashed : process.exitCode();
}

// Runs one command and tells how it went. NotStarted has already been reported to the user; Failed
// leaves its text in m_failure for the caller to show. In the background Done means no more than
// started.
TfrmLoader::LineOutcome TfrmLoader::runLine(const QStringList& args)
{
    const QString tool = txtLoader->text().trimmed();
    if (chkBackground->isChecked()) {
        if (runner().background ? runner().background(tool, args) : StartBackgroundProcess(tool, args))
            return LineOutcome::Done;
        // No system text is at hand here, so the message names a reason only when the program is
        // missing or not executable.
        Box(bcp::NotStartedMessage(txtLoader->text(), QString()), MB_ICONWARNING);
        return LineOutcome::NotStarted;
    }
    // Changing the page runs pageChanged, which may load an existing log file into the memo. The
    // lines are therefore counted after it.
    pagLoader->setCurrentWidget(tabLog);
    const int first = txtLog->Lines().Count();
    int code = 0;
    if (runner().foreground) {
        // A foreground runner that is set delivers its lines to the same log, so the check for
        // errors below works for both ways.
        const ProcessOutputSink sink{[this](const QString& line) { addLog(line); }, [] {}};
        code = runner().foreground(tool, args, sink);
    } else {
        code = runChild(tool, args);
    }
    if (code == NotStarted) {
        Box(bcp::NotStartedMessage(txtLoader->text(), m_startError), MB_ICONWARNING);
        return LineOutcome::NotStarted;
    }
    // Looks only at the lines this command added: with 40 lines on the page before the start, the
    // search begins at index 40. Errors of an earlier command or an older log do not count again.
    const QStringList errors = bcp::ErrorLines(LogLines().mid(first));
    // Either sign is enough: a nonzero exit code without an error line, or error lines although
    // the program returned 0.
    if (code != 0 || !errors.isEmpty()) {
        m_failure = bcp::FailureMessage(code, code == Crashed, errors);
        return LineOutcome::Failed;
    }
    return LineOutcome::Done;
}

void TfrmLoader::RunImport()
{
    const bcp::RunFields f = fields();
    const bcp::Command c = bcp::ImportCommand(f, logon());
    // The question comes before the parameter file and the log page are touched, so a refusal
    // leaves both as they were.
    if (!passwordAgreed({c}))
        return;
    // Written before the start. If it throws, the program is not run and the action's handler
    // reports the failure.
    bcp::WriteParameterFile(qvOption.TempDir, {c.recordLine(f.tool)});
    clearLog();
    const LineOutcome outcome = runLine(c.allArguments());
    if (outcome == LineOutcome::NotStarted)
        return;
    // The program may still be running, so there is no outcome and no finished log to show.
    if (chkBackground->isChecked()) {
        Box(QStringLiteral("BCPを開始しました。\r\n終了確認はプロセス情報画面で行って下さい。"), MB_ICONINFORMATION);
        return;
    }
    // bcp writes this file itself through the -o switch of ImportCommand, so it is read back here
    // and replaces what the page held.
    if (!txtLogFile->text().trimmed().isEmpty() && QFileInfo::exists(txtLogFile->text().trimmed())) {
        try {
            showLogFile(txtLogFile->text().trimmed());
        } catch (const std::exception& e) {
            // The program's output stays in the log page, where the user reads the outcome.
            DropError("bcp log read", e);
        }
    }
    // Shown last, so the log is already on the page behind the message.
    if (outcome == LineOutcome::Failed)
        Box(m_failure, MB_ICONERROR);
    else
        Box(QStringLiteral("BCPを完了しました。"), MB_ICONINFORMATION);
}

void TfrmLoader::RunExport()
{
    clearLog();
    const bcp::RunFields f = fields();
    const QList<bcp::Command> commands = bcp::ExportCommands(f, logon());
    if (!passwordAgreed(commands))
        return;
    QStringList lines;
    LineOutcome outcome = LineOutcome::Done;
    // In the foreground each command ends before the next one starts. In the background runLine
    // returns after the start, so the programs may run side by side.
    for (const bcp::Command& c : commands) {
        lines << c.recordLine(f.tool);
        // The whole list so far is written each time. If the second of four commands fails, the
        // file holds the two lines that were tried.
        bcp::WriteParameterFile(qvOption.TempDir, lines);
        outcome = runLine(c.allArguments());
        // runLine has already shown why, so the export stops without a closing message and without
        // writing the log file.
        if (outcome == LineOutcome::NotStarted)
            return;
        if (outcome == LineOutcome::Failed)
            break; // the later files would fail the same way; the user reads why first
    }
    if (chkBackground->isChecked()) {
        Box(QStringLiteral("BCPを開始しました。\r\n終了確認はプロセス情報画面で行って下さい。"), MB_ICONINFORMATION);
        return;
    }
    // An export passes no -o, so the log file is made from the lines on the page, after a failed
    // run as well.
    if (!txtLogFile->text().trimmed().isEmpty()) {
        try {
            // A character the encoding cannot hold is asked about before the file is touched.
            const QStringList lines = LogLines();
            // No encoding is returned when none was settled on, and the file is then left alone.
            // The lines here are those of the log page and hide the recorded command lines of the
            // same name.
            if (const std::optional<TextFileEncoding> encoding = ChooseTextFileEncoding(lines, GetFileEncoding(), true))
                WriteTextFileLines(txtLogFile->text().trimmed(), lines, *encoding->encoding, encoding->mark);
        } catch (...) {
            // The run itself is done; the user learns that its log file was not written.
            HandleException(std::current_exception());
        }
    }
    // Reached even when writing the log file failed, because the result of the copy is a separate
    // matter.
    if (outcome == LineOutcome::Failed)
        Box(m_failure, MB_ICONERROR);
    else
        Box(QStringLiteral("BCPを完了しました。"), MB_ICONINFORMATION);
}

// Makes the window known to the registry together with its menu command and help entry. The
// request's text becomes the items argument of the constructor, one object name per line.
void RegisterLoaderWindow(ToolWindowRegistry& registry)
{
    // With the lines of the objects the object list handed over.
    registry.Tool("TfrmLoader", [](TfrmObject* owner, const ToolRequest& r) { return new TfrmLoader(owner, r.text); })
        .Command({"actAdminLoad", "BCP(&O)", "", 9}, CommandMenu::AdminData, 30, CommandNeeds::CurrentSqlServer)
        .Help("loader", {41600});
}

} // namespace qv
