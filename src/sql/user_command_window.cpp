/*
 * Edits the user commands, each kept in its own file, through a list on the left and input fields
 * on the right. Choosing an entry goes through lstCommandClick(), which settles unsaved edits
 * before ShowCommand() reads the file into the fields; WriteCommand() takes the way back, checking
 * the fields, writing the file and re-ordering the list. Every field reports to changed(), which
 * sets m_modified and so drives the buttons and the questions on leaving. Code that fills the
 * fields or moves the list's current row itself must hold m_loading meanwhile, or its changes
 * would count as the user's.
 */
#include "sql/user_command_window.h"

#include "services/application.h"
#include "services/bound_keys.h"
#include "services/help.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/option_checks.h"
#include "services/settings.h"
#include "services/qvdoc.h"
#include "controls/document_read.h"
#include "controls/inputs/inputs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/dropped_errors.h"
#include "platform/textcodec.h"
#include "editor/sqlmemo/memo_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// The pairs must stay in step with SubstituteUserCommand(): "&1" and "&DATABASE" both take the
// first sub-item, "&2" and "&OWNER" the second, "&3" and "&TYPE" the third.
const QString kPlaceholders = QStringLiteral("【 利用可能な置換変数 】\n"
                                "&0 または &NAME : オブジェクト名\n"
                                "&1 または &DATABASE : データベース名\n"
                                "&2 または &OWNER : スキーマ名\n"
                                "&3 または &TYPE : オブジェクトタイプ\n"
                                "&4 以降 : その他の情報 (オブジェクト一覧の詳細列の順)");

} // namespace

TfrmUserCommand::TfrmUserCommand(QWidget* parent, const QString& dir)
    : QDialog(parent), m_dir(dir.isEmpty() ? UserCommandDir() : dir)
{
    setObjectName(QStringLiteral("frmUserCommand"));
    setWindowTitle(QStringLiteral("ユーザー定義コマンド"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* root = new QVBoxLayout(this);

    tolCommand = new QToolBar(this);
    tolCommand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto add = [this](int image, const QString& caption, void (TfrmUserCommand::*slot)()) {
        QAction* a = tolCommand->addAction(imgMain(image), caption, this, slot);
        if (auto* b = qobject_cast<QToolButton*>(tolCommand->widgetForAction(a)))
            b->setMinimumWidth(78);
        return a;
    };
    actSave = add(15, QStringLiteral("保存(&S)"), &TfrmUserCommand::actSaveExecute);
    actAdd = add(39, QStringLiteral("追加(&A)"), &TfrmUserCommand::actAddExecute);
    actDelete = add(41, QStringLiteral("削除(&D)"), &TfrmUserCommand::actDeleteExecute);
    actRefresh = add(16, QStringLiteral("戻す(&R)"), &TfrmUserCommand::actRefreshExecute);
    // Not made by add(), which takes a member function returning void; QWidget::close() returns
    // bool. close() leads to closeEvent() and its question about unsaved changes.
    actExit = tolCommand->addAction(imgMain(42), QStringLiteral("終了(&X)"), this, [this] { close(); });
    if (auto* b = qobject_cast<QToolButton*>(tolCommand->widgetForAction(actExit)))
        b->setMinimumWidth(78);
    root->addWidget(tolCommand);

    auto* split = new QSplitter(Qt::Horizontal, this);
    lstCommand = new QListWidget(split);
    lstCommand->setMinimumWidth(160);
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(4, 0, 0, 0);
    auto* form = new QGridLayout;
    txtName = new QLineEdit;
    txtSeq = new TqvNumEdit;
    txtSeq->setMaximumWidth(80);
    hotCommand = new QKeySequenceEdit;
    if (auto* edit = hotCommand->findChild<QLineEdit*>())
        edit->setPlaceholderText(QStringLiteral("(なし)"));
    form->addWidget(new QLabel(QStringLiteral("名\u3000前")), 0, 0);
    form->addWidget(txtName, 0, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("コマンド番号")), 1, 0);
    form->addWidget(txtSeq, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("ショートカット")), 1, 2);
    form->addWidget(hotCommand, 1, 3);
    form->setColumnStretch(3, 1);
    rl->addLayout(form);
    chkDialog = new QCheckBox(QStringLiteral("実行時に確認画面を表示する"));
    chkSQLWindow = new QCheckBox(QStringLiteral("SQL実行画面を使用する"));
    chkError = new QCheckBox(QStringLiteral("エラーを無視する"));
    auto* checks = new QHBoxLayout;
    for (QCheckBox* c : {chkDialog, chkSQLWindow, chkError})
        checks->addWidget(c);
    checks->addStretch();
    rl->addLayout(checks);
    txtSQL = new TqvMemo;
    ApplyMemoSettings(*txtSQL, nullptr);
    txtSQL->SetScrollBars(ssBoth);
    txtSQL->WantTabs = true;
    txtSQL->SetUndoListMax(64);
    rl->addWidget(txtSQL, 1);
    auto* help = new QLabel(kPlaceholders);
    help->setTextFormat(Qt::PlainText);
    help->setFrameShape(QFrame::StyledPanel);
    help->setMargin(4);
    rl->addWidget(help);
    split->setStretchFactor(1, 1);
    root->addWidget(split, 1);

    connect(lstCommand, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_loading)
            lstCommandClick(row);
    });
    // The highlighted entry is the current one, which is the command shown: a click sets the
    // current row before its selection, so a click the question sent back would otherwise leave
    // the clicked entry highlighted over another command's fields.
    connect(lstCommand, &QListWidget::itemSelectionChanged, this, [this] {
        const int current = lstCommand->currentRow();
        if (current < 0 || (lstCommand->item(current)->isSelected() && lstCommand->selectedItems().size() == 1))
            return;
        // The selection can also change while a load is running, so the flag goes back to its
        // earlier value and not simply to false, which would end the load's protection too soon.
        const bool loading = m_loading;
        m_loading = true;
        lstCommand->setCurrentRow(current, QItemSelectionModel::ClearAndSelect);
        m_loading = loading;
    });
    connect(txtName, &QLineEdit::textChanged, this, [this] { changed(); });
    connect(txtSeq, &QLineEdit::textChanged, this, [this] { changed(); });
    // Cutting a longer sequence down emits the signal again from inside this handler; that inner
    // call sees a single combination and goes no deeper. Typing two combinations in a row
    // therefore leaves the first.
    connect(hotCommand, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& k) {
        if (k.count() > 1) // one key combination, as a menu shortcut has
            hotCommand->setKeySequence(QKeySequence(k[0]));
        changed();
    });
    for (QCheckBox* c : {chkDialog, chkSQLWindow, chkError})
        connect(c, &QCheckBox::toggled, this, [this] { changed(); });
    txtSQL->OnChange = [this](TEditor*) { changed(); };
    auto* help1 = new QAction(this);
    help1->setShortcut(QKeySequence::HelpContents);
    connect(help1, &QAction::triggered, this, [] { HelpBinding::showContext(50400); });
    addAction(help1);

    resize(760, 520);
    split->setSizes({200, 560});
    // Last, because loading fills the fields and ends in UpdateActions(), which needs the list,
    // the name box and the four actions to exist.
    LoadList();
}

// The memo is a child widget and is destroyed after this class's own members. Its callback is a
// plain function, not a connection, so it is cleared first lest a late change call changed() on a
// half-destroyed dialog.
TfrmUserCommand::~TfrmUserCommand() { txtSQL->OnChange = nullptr; }

void TfrmUserCommand::ShowWindow()
{
    IMainWindow* main = MainWindow();
    // The menus follow the files whatever way the editor ends.
    const auto rebuild = qScopeGuard([main] {
        if (main)
            main->SetCommandList();
    });
    TfrmUserCommand dlg(MainWindowWidget());
    dlg.exec();
}

void TfrmUserCommand::changed()
{
    if (m_loading)
        return;
    m_modified = true;
    UpdateActions();
}

// Save is only for the command under its own name. Once the name differs from m_shownName, Save
// goes grey and Add remains: changing "A" to "B" writes a new command B and leaves A's file in
// place.
void TfrmUserCommand::UpdateActions()
{
    const bool selected = lstCommand->currentRow() >= 0;
    const bool renamed = selected && txtName->text() != m_shownName;
    actSave->setEnabled(selected && m_modified && !renamed);
    actAdd->setEnabled(m_modified);
    actDelete->setEnabled(selected);
    actRefresh->setEnabled(m_modified);
}

void TfrmUserCommand::LoadList()
{
    m_loading = true;
    lstCommand->clear();
    for (const UserCommandListEntry& e : UserCommandListEntries(m_dir)) {
        auto* item = new QListWidgetItem(e.Name, lstCommand);
        item->setData(Qt::UserRole, e.Seq);
    }
    m_loading = false;
    if (lstCommand->count() > 0) {
        // The list opens on the first command that can be read; a refused file stays listed
        // and says why when it is chosen (when none can be read, the first says it now).
        int first = 0;
        // Trial reads only, with the result thrown away; ShowCommand() reads the chosen file
        // again. When none can be read, first stays 0.
        for (int i = 0; i < lstCommand->count(); ++i) {
            try {
                ReadUserCommand(UserCommandFile(m_dir, lstCommand->item(i)->text()));
                first = i;
                break;
            } catch (const std::exception& e) {
                DropError("userCommand.firstReadable", e); // the file says why when it is chosen
            }
        }
        // The row is set with the flag held and ShowCommand() is called directly, so loading the
        // list never asks about unsaved changes.
        m_loading = true;
        lstCommand->setCurrentRow(first);
        m_loading = false;
        ShowCommand();
    } else {
        // With no commands there is no current row, so Save and Delete are off; typing into the
        // empty fields turns Add on for the first command.
        m_shownIndex = -1;
        m_shownName.clear();
        m_loading = true;
        clearInputs();
        m_loading = false;
        m_modified = false;
        UpdateActions();
    }
}

void TfrmUserCommand::clearInputs()
{
    txtName->clear();
    txtSeq->clear();
    hotCommand->clear();
    for (QCheckBox* c : {chkDialog, chkSQLWindow, chkError})
        c->setChecked(false);
    txtSQL->Lines().Clear();
}

void TfrmUserCommand::ShowCommand()
{
    m_shownIndex = lstCommand->currentRow();
    m_loading = true;
    // Runs on every way out, including the early returns, so the flag cannot stay set and the
    // buttons always follow the list.
    const auto done = qScopeGuard([this] {
        m_loading = false;
        UpdateActions();
    });
    // Emptied before the read, so a file that is refused leaves blank fields and not the previous
    // command's text.
    clearInputs();
    QListWidgetItem* item = lstCommand->currentItem();
    if (!item)
        return;
    UserCommand cmd;
    if (!ReadDocumentShown([&] { cmd = ReadUserCommand(UserCommandFile(m_dir, item->text())); }))
        return;
    txtName->setText(item->text());
    txtSeq->setText(QString::number(cmd.Seq));
    hotCommand->setKeySequence(CodeToShortCut(cmd.ShortCut));
    chkDialog->setChecked(cmd.Dialog);
    chkSQLWindow->setChecked(cmd.SqlWindow);
    chkError->setChecked(cmd.IgnoreError);
    // The text as stored: a string list's form would put a line break after its last line.
    txtSQL->Lines().SetTextStr(cmd.Sql);
    // Without this, undo could bring the previously shown command's text into this one.
    txtSQL->EditorUndoObj().Clear();
    txtSQL->SetRow(0);
    txtSQL->SetSelStart(0);
    m_shownName = item->text();
    m_modified = false;
}

QString TfrmUserCommand::sqlText() const { return txtSQL->Lines().ToStringList().join(QStringLiteral("\r\n")); }

UserCommand TfrmUserCommand::inputs() const
{
    UserCommand cmd;
    cmd.Name = txtName->text();
    // An empty or non-numeric entry gives 0.
    cmd.Seq = txtSeq->text().trimmed().toInt();
    cmd.ShortCut = ShortCutToCode(hotCommand->keySequence());
    cmd.Dialog = chkDialog->isChecked();
    cmd.SqlWindow = chkSQLWindow->isChecked();
    cmd.IgnoreError = chkError->isChecked();
    cmd.Sql = sqlText();
    return cmd;
}

// The checks run before anything is written, and each refusal moves the focus to the field at
// fault. List, m_shownName and m_modified change only after the file was written, so after a
// failure the edits still count as unsaved.
bool TfrmUserCommand::WriteCommand()
{
    if (txtName->text().isEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    if (sqlText().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("ＳＱＬ文を入力して下さい。"), MB_ICONWARNING);
        txtSQL->setFocus();
        return false;
    }
    if (keyTaken(hotCommand->keySequence(), txtName->text())) {
        ShowMessageBox(DuplicateShortcutMessage(), MB_ICONWARNING);
        hotCommand->setFocus();
        return false;
    }
    const UserCommand cmd = inputs();
    try {
        WriteUserCommand(m_dir, cmd);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
    // Into the list (or its SEQ updated), re-ordered, the written command selected.
    QListWidgetItem* item = nullptr;
    // The lookup decides between updating and adding: a name already listed only gets its new
    // number, a new name gets a new entry.
    for (int i = 0; i < lstCommand->count(); ++i)
        if (lstCommand->item(i)->text() == cmd.Name)
            item = lstCommand->item(i);
    if (!item)
        item = new QListWidgetItem(cmd.Name, lstCommand);
    item->setData(Qt::UserRole, cmd.Seq);
    // reorder() clears the list and so deletes every entry; item must not be used after this call.
    reorder(cmd.Name);
    m_shownName = cmd.Name;
    m_modified = false;
    UpdateActions();
    return true;
}

// Key sequences are compared by their text, and no key at all is never taken. A command does not
// clash with itself, as its own name is skipped, but a copy does: adding "B" from "A" with the
// shortcut unchanged is refused, because A's file still holds that key.
bool TfrmUserCommand::keyTaken(const QKeySequence& key, const QString& name) const
{
    const QString text = ShortCutToText(key);
    if (text.isEmpty())
        return false;
    // The other commands by their files (the menus follow them only when the editor closes), the
    // rest of the program by its bound keys; this editor's own keys run nothing once it closes.
    for (const QvMenuEntry& e : UserCommandMenuEntries(m_dir))
        if (e.Name != name && ShortCutToText(CodeToShortCut(e.ShortCut)) == text)
            return true;
    const QStringList bound = KeysBound(MainWindowWidget(), [this](const QAction* a) {
        // Actions answering -1 are the ones to leave out. isAncestorOf() is false for the dialog
        // itself, so actions owned directly by it, such as the help key, need the separate parent
        // test.
        return a->property("qvCommandItem").toBool() || isAncestorOf(a->parentWidget()) || a->parent() == this ? -1 : 0;
    });
    return bound.contains(text);
}

// Rebuilds the list from its own entries, without reading the files, and makes the entry named
// select current. m_loading is plainly set to false at the end, so a caller must not be holding it
// across this call.
void TfrmUserCommand::reorder(const QString& select)
{
    QList<UserCommandListEntry> list;
    for (int i = 0; i < lstCommand->count(); ++i)
        list << UserCommandListEntry{lstCommand->item(i)->text(), lstCommand->item(i)->data(Qt::UserRole).toInt()};
    OrderUserCommands(list);
    m_loading = true;
    lstCommand->clear();
    for (const UserCommandListEntry& e : list) {
        auto* item = new QListWidgetItem(e.Name, lstCommand);
        item->setData(Qt::UserRole, e.Seq);
        if (e.Name == select)
            lstCommand->setCurrentItem(item);
    }
    m_shownIndex = lstCommand->currentRow();
    m_loading = false;
}

// Called after the list has already moved to the clicked row. Cancel moves it back to the command
// shown; No goes on to ShowCommand(), which overwrites the edits; Yes writes first and then looks
// for the clicked entry.
void TfrmUserCommand::lstCommandClick(int row)
{
    if (m_modified && row != m_shownIndex && m_shownIndex >= 0) {
        const int answer = ShowMessageBox(QStringLiteral("情報が変更されています。登録しますか？"), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) {
            m_loading = true;
            lstCommand->setCurrentRow(m_shownIndex);
            m_loading = false;
            return;
        }
        if (answer == IDYES) {
            // The name is kept, not the row or the item, since WriteCommand() rebuilds the list.
            // Going back to the shown row first leaves list and fields matching if the write is
            // refused.
            const QString clicked = lstCommand->item(row) ? lstCommand->item(row)->text() : QString();
            m_loading = true;
            lstCommand->setCurrentRow(m_shownIndex);
            m_loading = false;
            if (!WriteCommand())
                return;
            // The write may have re-ordered the list: find the clicked entry again.
            const QList<QListWidgetItem*> found = lstCommand->findItems(clicked, Qt::MatchExactly);
            m_loading = true;
            if (!found.isEmpty())
                lstCommand->setCurrentItem(found.first());
            m_loading = false;
        }
    }
    ShowCommand();
}

void TfrmUserCommand::actSaveExecute()
{
    if (lstCommand->currentRow() >= 0)
        WriteCommand();
}

void TfrmUserCommand::actAddExecute()
{
    const QString name = txtName->text();
    // The current row is left out, so Add with the name unchanged writes the selected command
    // again. Other names are compared without letter case: "Test" clashes with a listed "TEST".
    for (int i = 0; i < lstCommand->count(); ++i)
        if (i != lstCommand->currentRow() && lstCommand->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            ShowMessageBox(QStringLiteral("同名のコマンドが既に存在しています。"), MB_ICONWARNING);
            txtName->setFocus();
            return;
        }
    WriteCommand();
}

void TfrmUserCommand::actDeleteExecute()
{
    QListWidgetItem* item = lstCommand->currentItem();
    if (!item)
        return;
    // MB_DEFBUTTON2 makes No the default, so a stray Enter deletes nothing.
    if (ShowMessageBox(QStringLiteral("選択中のコマンドを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    QFile::remove(UserCommandFile(m_dir, item->text()));
    // Lists the folder again and shows the first readable command, not the deleted one's
    // neighbour; unsaved edits are dropped without a further question.
    LoadList();
}

void TfrmUserCommand::actRefreshExecute()
{
    if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The file holds the last saved state, so undoing the edits means reading it again.
    ShowCommand();
}

bool TfrmUserCommand::confirmClose()
{
    if (!m_modified)
        return true;
    const int answer = ShowMessageBox(QStringLiteral("情報が変更されています。登録しますか？"), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL || (answer == IDYES && !WriteCommand()))
        return false;
    // Cleared after No as well: QDialog::closeEvent() calls reject(), which comes through here a
    // second time and must not ask again.
    m_modified = false;
    return true;
}

void TfrmUserCommand::closeEvent(QCloseEvent* e)
{
    if (!confirmClose()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Esc arrives here without a close event, so the question has to be asked on this path too.
void TfrmUserCommand::reject()
{
    if (confirmClose())
        QDialog::reject();
}

} // namespace qv
