/*
 * Runs the dialog that sets how object scripts are written out, moving its values from and to the
 * global ScriptOption. The constructor builds the controls and loads them; ScriptOption is written
 * only by SaveOptions, which both ShowWindow functions call after acceptance, so a cancel leaves
 * it unchanged. With a session the dialog also handles a name table reference kept per server and
 * tests it by query before closing; without one the name table controls stay disabled. Static
 * hooks, when set, replace the modal loop, the path dialogs, the name table editor and the message
 * box.
 */
#include "connection/script_output_options.h"
#include "controls/inputs/drop_down_combo.h"

#include "services/globals.h"
#include "services/help.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "services/window_room.h"
#include "connection/object_session.h"
#include "connection/script_names.h"
#include "connection/script_names_window.h"
#include "platform/db/query.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv {

// Returns what exec() would: any value but QDialog::Accepted counts as a cancel. The dialog lives
// on the stack of ShowWindow, so the pointer is good only during the call.
std::function<int(TfrmScriptOption*)> TfrmScriptOption::ExecHook;
// Gets the parent, the title, the start path and true for a file or false for a folder. An empty
// result means the choice was cancelled.
std::function<QString(QWidget*, const QString&, const QString&, bool)> TfrmScriptOption::PathDialogHook;
std::function<void(TObjectSession*)> TfrmScriptOption::NameTableEditorHook;
std::function<void(const QString&, int)> TfrmScriptOption::MessageHook;

namespace {

// The position of a text is the value stored in InsertMode and GrantMode: 0 adds to the object's
// own script, 1 goes to a separate folder, 2 to a separate file. Reordering the texts would change
// the meaning of options already stored.
const QStringList PartModes = {QStringLiteral("自身のスクリプトに追加"), QStringLiteral("別フォルダに出力"),
                               QStringLiteral("別ファイルに出力")};

} // namespace

ScriptRadioGroup::ScriptRadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QWidget(parent), m_box(new QGroupBox(title, this)), m_group(new QButtonGroup(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_box);
    auto* grid = new QGridLayout(m_box);
    // Rounded up, so that a last, partly filled column still fits: 4 items in 1 column give 4
    // rows, 3 items in 3 columns give 1 row.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items.at(i), m_box);
        // The button's id is its item index, which is what ItemIndex and SetItemIndex work with.
        m_group->addButton(b, i);
        // Fills column by column, top to bottom. With 3 items and 1 row, item 2 lands in row 2 % 1
        // = 0, column 2 / 1 = 2.
        grid->addWidget(b, i % rows, i / rows);
    }
}

// Gives -1 while no button is checked.
int ScriptRadioGroup::ItemIndex() const { return m_group->checkedId(); }

// An index without a button changes nothing: the current choice stays, or the group stays without
// one.
void ScriptRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* b = m_group->button(index))
        b->setChecked(true);
}

// A null session selects the plain options mode. The order matters: the controls exist before they
// are laid out and connected, and loadOptions runs after the session-dependent setup but before
// the size is worked out.
TfrmScriptOption::TfrmScriptOption(TObjectSession* session, QWidget* parent) : QDialog(parent), m_owner(session)
{
    setObjectName(QStringLiteral("frmScriptOption"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    chkOneScript = new QCheckBox(QStringLiteral("同時に出力するスクリプトを一つにまとめる"), this);
    chkDir = new QCheckBox(QStringLiteral("タイプに応じたサブフォルダを作成する"), this);
    txtDir = new QLineEdit(this);
    btnDialog = new QPushButton(QStringLiteral("..."), this);
    btnDialog->setFixedWidth(btnDialog->fontMetrics().horizontalAdvance(QStringLiteral("......")) + 12);
    chkSameName = new QCheckBox(QStringLiteral("すでに同じファイルが存在する場合は上書きする"), this);
    lblNameTable = new QLabel(QStringLiteral("名前TBL"), this);
    auto* names = new TDropDownCombo(this);
    // The tables are queried from this callback and not while the dialog is built, so opening the
    // dialog does not wait for the list.
    names->onDropDown = [this] { cmbNameTableDropDown(); };
    cmbNameTable = names;
    cmbNameTable->setEditable(true);
    btnNameTable = new QPushButton(QStringLiteral("設定"), this);

    // As with PartModes, the position in this list and the next is the stored value, here of
    // ScriptOption.Database and ScriptOption.Owner.
    const QStringList dbItems = {QStringLiteral("常に出力する"), QStringLiteral("ログインデータベースと違うデータベースの場合に出力する"),
                                 QStringLiteral("オブジェクト所有者と違うデータベースの場合に出力する"), QStringLiteral("出力しない")};
    const QStringList ownerItems = {QStringLiteral("常に出力する"), QStringLiteral("ログインユーザーと違うスキーマの場合に出力する"),
                                    QStringLiteral("オブジェクト所有者と違うスキーマの場合に出力する"), QStringLiteral("出力しない")};
    rdoDatabase = new ScriptRadioGroup(QStringLiteral("データベース名の出力"), dbItems, 1, this);
    rdoOwner = new ScriptRadioGroup(QStringLiteral(" スキーマ名の出力 "), ownerItems, 1, this);
    chkIndex = new QCheckBox(QStringLiteral("テーブルスクリプトに従属インデックスも追加する"), this);
    chkInsert = new QCheckBox(QStringLiteral("テーブルスクリプト出力時、データも出力(INSERT文)"), this);
    rdoInsert = new ScriptRadioGroup(QString(), PartModes, 3, this);
    chkListViewCol = new QCheckBox(QStringLiteral("ビューのスクリプト出力時、項目名を出力する"), this);
    chkFilegroup = new QCheckBox(QStringLiteral("ファイルグループの出力"), this);
    chkGrant = new QCheckBox(QStringLiteral("オブジェクト権限を出力する"), this);
    rdoGrant = new ScriptRadioGroup(QString(), PartModes, 3, this);
    chkNullLine = new QCheckBox(QStringLiteral("空白行を出力しない"), this);
    chkDrop = new QCheckBox(QStringLiteral("DROP文を出力する"), this);
    chkMaskOutput = new QCheckBox(QStringLiteral("テーブルスクリプト出力時、動的データマスク設定情報を出力する"), this);
    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnOk->setDefault(true);

    // The options scroll where the screen is lower than they are; the buttons stay below them.
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("pnlOptions"));
    // The controls were created as children of the dialog; adding them to this layout, directly or
    // through a nested one, moves them into the options panel, so they scroll with it.
    auto* main = new QVBoxLayout(options);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(chkOneScript);
    main->addWidget(chkDir);
    auto* dest = new QGridLayout;
    dest->addWidget(new QLabel(QStringLiteral("出力先"), this), 0, 0);
    dest->addWidget(txtDir, 0, 1);
    dest->addWidget(btnDialog, 0, 2);
    dest->addWidget(chkSameName, 1, 1, 1, 2);
    dest->addWidget(lblNameTable, 2, 0);
    dest->addWidget(cmbNameTable, 2, 1);
    dest->addWidget(btnNameTable, 2, 2);
    dest->setColumnStretch(1, 1);
    main->addLayout(dest);
    auto* modes = new QHBoxLayout;
    modes->addWidget(rdoDatabase);
    modes->addWidget(rdoOwner);
    main->addLayout(modes);
    main->addWidget(chkIndex);
    main->addWidget(chkInsert);
    auto indented = [&](QWidget* w) {
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(w);
        main->addLayout(row);
    };
    indented(rdoInsert);
    main->addWidget(chkListViewCol);
    main->addWidget(chkFilegroup);
    main->addWidget(chkGrant);
    indented(rdoGrant);
    main->addWidget(chkNullLine);
    main->addWidget(chkDrop);
    main->addWidget(chkMaskOutput);
    main->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pnlOptionsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the panel, which was created without a parent.
    scroll->setWidget(options);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnOk, btnCancel, btnHelp})
        buttons->addWidget(b);
    auto* root = new QVBoxLayout(this);
    root->addWidget(scroll, 1);
    root->addLayout(buttons);

    // clicked fires only for the user's own clicks, not for setChecked, so loadOptions has to call
    // the handler itself.
    connect(chkOneScript, &QCheckBox::clicked, this, [this] { chkOneScriptClick(); });
    // toggled fires only when the state really changes. An option loaded as off finds its box
    // already unticked and sends nothing, which is why loadOptions also sets the enabled state of
    // both groups directly.
    connect(chkInsert, &QCheckBox::toggled, rdoInsert, &QWidget::setEnabled);
    connect(chkGrant, &QCheckBox::toggled, rdoGrant, &QWidget::setEnabled);
    connect(cmbNameTable, &QComboBox::editTextChanged, this, [this] { updateNameTableButton(); });
    connect(btnDialog, &QPushButton::clicked, this, [this] { btnDialogClick(); });
    connect(btnNameTable, &QPushButton::clicked, this, [this] { btnNameTableClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpBinding::showContext(20300); });

    if (m_owner) {
        setWindowTitle(QStringLiteral("スクリプト出力"));
        btnOk->setText(QStringLiteral("開始"));
        // Hiding the box does not detach it from the options: its value is still loaded and saved
        // as it was.
        chkMaskOutput->setVisible(m_owner->DBVer >= 13 && !m_owner->IsAzure);
        // Nothing later enables these two again, so they stay greyed for the life of the dialog
        // while keeping their loaded values.
        if (m_owner->IsAzure) {
            rdoDatabase->setEnabled(false);
            chkFilegroup->setEnabled(false);
        }
    } else {
        setWindowTitle(QStringLiteral("スクリプト出力オプション"));
        btnOk->setText(QStringLiteral("OK"));
        lblNameTable->setEnabled(false);
        cmbNameTable->setEnabled(false);
        btnNameTable->setEnabled(false);
    }
    loadOptions();
    // The whole of the options where that fits the main window and the screen; lower, they
    // scroll (never sideways: the dialog is as wide as they are) and the buttons stay in sight.
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    const QMargins m = root->contentsMargins();
    const QSize content = options->sizeHint();
    // The width of the vertical bar is reserved from the start. Otherwise the bar, once it
    // appears, would cover the right edge of the options, as there is no sideways scrolling to
    // reach it.
    scroll->setMinimumWidth(content.width() + bar);
    // The size at which nothing scrolls: the wider of options and button row, and the height of
    // both with the spacing between them, plus the margins. DialogRoom turns it into the size
    // actually used.
    const QSize full(std::max(content.width() + bar, buttons->sizeHint().width()) + m.left() + m.right(),
                     content.height() + root->spacing() + buttons->sizeHint().height() + m.top() + m.bottom());
    resize(DialogRoom(parent, full));
}

// Fills every control from ScriptOption, then brings the dependent enabled states into line, since
// setting the values does not reliably trigger the handlers that do so.
void TfrmScriptOption::loadOptions()
{
    chkOneScript->setChecked(ScriptOption.OneScript);
    chkDir->setChecked(ScriptOption.Dir);
    txtDir->setText(ScriptOption.Path.isEmpty() ? DocumentsDir() : ScriptOption.Path);
    chkSameName->setChecked(ScriptOption.SameName);
    if (m_owner)
        cmbNameTable->setEditText(NameTableOf(m_owner->g_Server));
    rdoDatabase->SetItemIndex(ScriptOption.Database);
    rdoOwner->SetItemIndex(ScriptOption.Owner);
    chkIndex->setChecked(ScriptOption.Index);
    chkInsert->setChecked(ScriptOption.Insert);
    rdoInsert->SetItemIndex(ScriptOption.InsertMode);
    chkListViewCol->setChecked(ScriptOption.ViewCol);
    chkFilegroup->setChecked(ScriptOption.Filegroup);
    chkGrant->setChecked(ScriptOption.Grant);
    rdoGrant->SetItemIndex(ScriptOption.GrantMode);
    chkNullLine->setChecked(ScriptOption.NullLine);
    chkDrop->setChecked(ScriptOption.Drop);
    chkMaskOutput->setChecked(ScriptOption.MaskOutput);
    rdoInsert->setEnabled(chkInsert->isChecked());
    rdoGrant->setEnabled(chkGrant->isChecked());
    // Has to come after Dir and the name table are loaded: with OneScript on it unticks the Dir
    // box and disables the name table.
    chkOneScriptClick();
}

// One file has no subfolders and no file names to look up, so OneScript switches off both. Dir is
// unticked as well as disabled, because SaveOptions reads the tick and not the enabled state;
// unticking OneScript later does not bring the old Dir tick back.
void TfrmScriptOption::chkOneScriptClick()
{
    if (chkOneScript->isChecked()) {
        chkDir->setEnabled(false);
        chkDir->setChecked(false);
        cmbNameTable->setEnabled(false);
    } else {
        chkDir->setEnabled(true);
        // Without a session the box must stay disabled here too, or this would undo what the
        // constructor set.
        cmbNameTable->setEnabled(m_owner != nullptr);
    }
    updateNameTableButton();
}

void TfrmScriptOption::updateNameTableButton()
{
    btnNameTable->setEnabled(m_owner && !cmbNameTable->currentText().trimmed().isEmpty());
}

void TfrmScriptOption::warn(const QString& text)
{
    if (MessageHook)
        MessageHook(text, MB_ICONWARNING);
    else
        ShowMessageBox(text, MB_ICONWARNING);
}

void TfrmScriptOption::btnDialogClick()
{
    const bool file = chkOneScript->isChecked();
    QString start = txtDir->text();
    QString chosen;
    if (file) {
        // A folder path saved earlier ends in a slash, which cannot serve as a file name:
        // "/work/out/" becomes "/work/out". A path of slashes alone ends up empty, and the loop
        // stops there.
        while (start.endsWith(QLatin1Char('/')))
            start.chop(1);
        start = UniqueFileName(start);
    }
    const QString title = file ? QStringLiteral("出力先の設定") : QStringLiteral("出力先を選択して下さい。");
    if (PathDialogHook)
        chosen = PathDialogHook(this, title, start, file);
    else if (file)
        chosen = QFileDialog::getSaveFileName(this, title, start,
                                              QStringLiteral("SQLファイル(*.sql);;すべてのファイル(*.*)"));
    else
        chosen = QFileDialog::getExistingDirectory(this, title, start);
    // Cancelled: the destination typed before stays.
    if (chosen.isEmpty())
        return;
    if (file && !HasKnownFileExt(chosen))
        chosen += QStringLiteral(".sql");
    txtDir->setText(chosen);
}

void TfrmScriptOption::btnNameTableClick()
{
    if (!m_owner)
        return;
    // The editor is handed the session and not the text, so the typed reference is stored under
    // the server first and read back afterwards. This happens at once, so cancelling the options
    // dialog later does not take it back.
    SetNameTableOf(m_owner->g_Server, cmbNameTable->currentText());
    if (NameTableEditorHook)
        NameTableEditorHook(m_owner);
    else
        TfrmNameTable::ShowWindow(m_owner, this);
    cmbNameTable->setEditText(NameTableOf(m_owner->g_Server));
}

void TfrmScriptOption::cmbNameTableDropDown()
{
    if (!m_owner)
        return;
    // Kept because clear() empties the edit field and adding items to an empty box puts the first
    // one into it. Without the restore at the end, opening the list would replace what the user
    // typed.
    const QString text = cmbNameTable->currentText();
    QStringList tables;
    try {
        m_owner->GetObject(tables, m_owner->g_DataBase, m_owner->GetCurrentSchema(), QStringLiteral("TABLE"));
    } catch (const std::exception& e) {
        warn(QString::fromUtf8(e.what()));
        // The box has not been cleared yet, so a failed query leaves the earlier list and text in
        // place.
        return;
    }
    // The box holds the reference as SQL text: each table is offered as the text that reads it.
    for (QString& t : tables)
        t = NameTableRefPart(t);
    cmbNameTable->clear();
    cmbNameTable->addItems(tables);
    cmbNameTable->setEditText(text);
}

void TfrmScriptOption::btnOkClick()
{
    // SQL text: blanks outside quotes are no part of a name ("[ names]" keeps its own).
    const QString table = cmbNameTable->currentText().trimmed();
    // The reference is tested only when it will be used: with a session, with the box enabled
    // (OneScript off) and with some text in it. An empty reference is valid and means no name
    // table.
    if (m_owner && cmbNameTable->isEnabled() && !table.isEmpty()) {
        try {
            // Only success counts, so the result is closed unread. A failure arrives as an
            // exception; the dialog then stays open with the focus on the box.
            m_owner->OpenSQL(NameTableCheckSql(table))->Close();
        } catch (const std::exception& e) {
            warn(QStringLiteral("名前TBL名が無効です。\r\n") + QString::fromUtf8(e.what()));
            cmbNameTable->setFocus();
            return;
        }
    }
    accept();
}

// Call only after acceptance. Controls that are disabled or hidden are stored as well, with the
// values they hold.
void TfrmScriptOption::SaveOptions()
{
    QString path = txtDir->text();
    // A folder is stored trimmed and with one closing slash added if missing: " /work/out "
    // becomes "/work/out/". The file path of OneScript is stored exactly as typed, since a slash
    // at its end would make it a folder.
    if (!chkOneScript->isChecked()) {
        path = path.trimmed();
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
    }
    ScriptOption.Path = path;
    ScriptOption.OneScript = chkOneScript->isChecked();
    ScriptOption.Dir = chkDir->isChecked();
    ScriptOption.SameName = chkSameName->isChecked();
    ScriptOption.Database = rdoDatabase->ItemIndex();
    ScriptOption.Owner = rdoOwner->ItemIndex();
    ScriptOption.Index = chkIndex->isChecked();
    ScriptOption.Insert = chkInsert->isChecked();
    ScriptOption.InsertMode = rdoInsert->ItemIndex();
    ScriptOption.ViewCol = chkListViewCol->isChecked();
    ScriptOption.Filegroup = chkFilegroup->isChecked();
    ScriptOption.Grant = chkGrant->isChecked();
    ScriptOption.GrantMode = rdoGrant->ItemIndex();
    ScriptOption.NullLine = chkNullLine->isChecked();
    ScriptOption.Drop = chkDrop->isChecked();
    ScriptOption.MaskOutput = chkMaskOutput->isChecked();
    if (m_owner)
        SetNameTableOf(m_owner->g_Server, cmbNameTable->currentText());
}

// Returns false on cancel with scriptPath and nameTable untouched. On success scriptPath is read
// back from ScriptOption after SaveOptions, so a folder arrives with its closing slash.
bool TfrmScriptOption::ShowWindow(TObjectSession* owner, QString& scriptPath, QString& nameTable, QWidget* parent)
{
    TfrmScriptOption dlg(owner, parent);
    const int result = ExecHook ? ExecHook(&dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return false;
    dlg.SaveOptions();
    scriptPath = ScriptOption.Path;
    // With OneScript the box is disabled, so the caller gets an empty reference even though the
    // text is still shown and has been stored for the server.
    nameTable = dlg.cmbNameTable->isEnabled() ? dlg.cmbNameTable->currentText().trimmed() : QString();
    return true;
}

// Edits the stored options alone, with no session and so no path or name table handed back; true
// means they were saved.
bool TfrmScriptOption::ShowWindow(QWidget* parent)
{
    TfrmScriptOption dlg(nullptr, parent);
    const int result = ExecHook ? ExecHook(&dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return false;
    dlg.SaveOptions();
    return true;
}

} // namespace qv
