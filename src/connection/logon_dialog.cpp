/*
 * Runs the log-on window: it offers saved connections in a list, collects the values in boxes,
 * connects through a replaceable factory, and repeats until the log-on succeeds or is given up.
 * Choosing a list entry copies it into the boxes, and Values() reads the boxes back, so they are
 * the one source of what is connected with. The list itself holds the complete saved entries,
 * partly in hidden columns. The static showWindow drives an attempt: fill the boxes, load the
 * list, show the dialog unless told to skip it, store the encryption and certificate choice for
 * the server, call the factory, then save the list. A failed attempt starts another one with the
 * typed values.
 */
#include "connection/logon_dialog.h"

#include "services/images.h"
#include "services/message_box.h"
#include "services/option_checks.h"
#include "services/qvstrings.h"
#include "connection/connection_import.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/link_security.h"
#include "platform/db/logon_failure.h"
#include "platform/exceptions.h"
#include "platform/registry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
const QString LogonKey = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\LOGON");
// Hidden sub-items of a list entry (column index in the list).
enum { ColPassword = 3, ColServer, ColDatabase, ColWindows, ColKey, ColumnCount };


// The button is made without a parent; the layout it is added to hands it to the dialog, which
// then deletes it. As the action is its default action, text, icon and enabled state follow the
// action.
QToolButton* ToolButton(QAction* a)
{
    auto* b = new QToolButton;
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}
} // namespace

// Empty until it is set; showWindow then reports an error and shows the dialog again. A factory
// has to signal failure by throwing, because a normal return counts as a successful log-on and the
// connection list is saved.
std::function<void(const LogonValues&)> TfrmLogon::ConnectionFactory;
std::function<void(QWidget*, const QString&, int)> TfrmLogon::Message = [](QWidget*, const QString& text, int flags) {
    ShowMessageBox(text, flags);
};
// The second button is the default, so pressing Enter without reading answers No and no
// certificate gets trusted by accident.
std::function<bool(QWidget*, const QString&)> TfrmLogon::Question = [](QWidget*, const QString& text) {
    return ShowMessageBox(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
};
// True leads straight on to reading the boxes and connecting, so a replacement must return it just
// for values that are ready for use.
std::function<bool(TfrmLogon&)> TfrmLogon::RunModal = [](TfrmLogon& dlg) { return dlg.exec() == QDialog::Accepted; };

TfrmLogon::TfrmLogon(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(S("ログオン"));
    setObjectName(QStringLiteral("frmLogon"));

    lstUserID = new TqvListView(this);
    lstUserID->setColumnCount(ColumnCount);
    lstUserID->setHeaderLabels({S("ユーザーID"), S("データベース"), S("コメント")});
    // These columns carry the rest of a saved entry, the password among them, so that EntryOf can
    // rebuild it from the list item alone.
    for (int c = ColPassword; c < ColumnCount; ++c)
        lstUserID->setColumnHidden(c, true);
    lstUserID->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUserID->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstUserID->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The order of the rows belongs to the user, who changes it with the up and down actions, and
    // Entries() hands it on for saving. Automatic sorting would undo a move.
    lstUserID->setSortingEnabled(false);
    lstUserID->SetSortID(0);
    lstUserID->installEventFilter(this);

    chkSQLWindow = new QCheckBox(S("WINDOWS認証"), this);
    txtUserID = new QLineEdit(this);
    txtPassword = new QLineEdit(this);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    txtServer = new QLineEdit(this);
    cmbDataBase = new QComboBox(this);
    // This has to come before the length limit: a combo box that is not editable has no line edit,
    // and lineEdit() would return null.
    cmbDataBase->setEditable(true);
    cmbDataBase->lineEdit()->setMaxLength(255);
    txtComment = new QLineEdit(this);
    for (QLineEdit* e : {txtUserID, txtPassword, txtServer, txtComment})
        e->setMaxLength(255);
    chkSave = new QCheckBox(S("接続先リストに登録する"), this);
    chkAllowClear = new QCheckBox(S("暗号化しない接続を許可する"), this);
    chkAllowClear->setObjectName(QStringLiteral("chkAllowClear"));
    chkAllowClear->setToolTip(S("このサーバーが暗号化（TLS）に対応していないときも接続します。パスワードと SQL が平文で送られます。"));
    chkTrustCertificate = new QCheckBox(S("このサーバーの証明書を信頼する"), this);
    chkTrustCertificate->setObjectName(QStringLiteral("chkTrustCertificate"));
    chkTrustCertificate->setToolTip(S("このサーバーについて信頼した証明書があるときにオンです。オフにすると、その信頼を取り消します。\n"
                                       "信頼されたルート証明機関で確認できない証明書は、接続のときに内容を見て信頼するかを選べます。"));

    actOk = new QAction(S("接続"), this);
    actCancel = new QAction(S("キャンセル"), this);
    actUp = new QAction(imgMain(35), S("上へ移動"), this);
    actDown = new QAction(imgMain(36), S("下へ移動"), this);
    actDel = new QAction(imgMain(41), S("削除"), this);
    actConnection = new QAction(imgMain(8), S("接続先リストの取込"), this);

    auto* tools = new QHBoxLayout;
    for (QAction* a : {actUp, actDown, actDel, actConnection})
        tools->addWidget(ToolButton(a));
    tools->addStretch();

    auto* form = new QFormLayout;
    form->addRow(QString(), chkSQLWindow);
    form->addRow(S("ユーザーＩＤ"), txtUserID);
    form->addRow(S("パスワード"), txtPassword);
    form->addRow(S("サーバー"), txtServer);
    form->addRow(S("データベース"), cmbDataBase);
    form->addRow(S("コメント"), txtComment);
    form->addRow(QString(), chkSave);
    form->addRow(QString(), chkAllowClear);
    form->addRow(QString(), chkTrustCertificate);

    auto* okButton = new QPushButton(actOk->text(), this);
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(actCancel->text(), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(lstUserID, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(520, 480);

    // The buttons trigger the actions instead of calling the handlers, so a click, a double click
    // in the list and the Enter key in the list share one path.
    connect(okButton, &QPushButton::clicked, actOk, &QAction::trigger);
    connect(cancelButton, &QPushButton::clicked, actCancel, &QAction::trigger);
    connect(actOk, &QAction::triggered, this, &TfrmLogon::actOkExecute);
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);
    connect(actUp, &QAction::triggered, this, &TfrmLogon::actUpExecute);
    connect(actDown, &QAction::triggered, this, &TfrmLogon::actDownExecute);
    connect(actDel, &QAction::triggered, this, &TfrmLogon::actDelExecute);
    connect(actConnection, &QAction::triggered, this, &TfrmLogon::actConnectionExecute);
    connect(chkSQLWindow, &QCheckBox::toggled, this, [this] { chkSQLWindowClick(); });
    // An entry fills the boxes when the user chooses it (a click, the arrow keys), never when
    // the list only takes the focus: a focused list makes its first entry current unselected.
    connect(lstUserID, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (QTreeWidgetItem* item = chosenItem())
            selectItem(item);
        UpdateActions();
    });
    connect(lstUserID, &QTreeWidget::itemDoubleClicked, this, [this] { actOk->trigger(); });
    for (QLineEdit* e : {txtUserID, txtServer})
        connect(e, &QLineEdit::textChanged, this, &TfrmLogon::UpdateActions);
    // Runs on any change of the server text, including those made by SetValues and selectItem.
    // That is how both link boxes get their state there, as neither method sets them.
    connect(txtServer, &QLineEdit::textChanged, this, [this](const QString& server) {
        const db::ServerLinkChoice c = db::LoadServerLinkChoice(server);
        chkAllowClear->setChecked(c.allowClear);
        // Only a certificate the user saw can be trusted: the box shows that one, and its
        // unticking withdraws the trust; it cannot be ticked without one.
        const bool trusted = !c.certificate.isEmpty();
        chkTrustCertificate->setChecked(trusted);
        chkTrustCertificate->setEnabled(trusted);
    });
    chkTrustCertificate->setEnabled(false);
    connect(okButton, &QPushButton::clicked, this, [] {});
    // Connected before the first UpdateActions call, so that disabling the action for a still
    // empty server also reaches the button.
    connect(actOk, &QAction::changed, okButton, [this, okButton] { okButton->setEnabled(actOk->isEnabled()); });
    UpdateActions();
}

// OK needs a server and either Windows authentication or a user ID. The texts are not trimmed
// here, so a lone blank enables OK and is caught later by CheckOk. With three entries and the
// first chosen, index is 0: up is off, and down is on because 0 < 2.
void TfrmLogon::UpdateActions()
{
    actOk->setEnabled(!txtServer->text().isEmpty() && (chkSQLWindow->isChecked() || !txtUserID->text().isEmpty()));
    QTreeWidgetItem* cur = chosenItem();
    const int index = cur ? lstUserID->indexOfTopLevelItem(cur) : -1;
    actDel->setEnabled(index >= 0);
    actUp->setEnabled(index > 0);
    actDown->setEnabled(index >= 0 && index < lstUserID->topLevelItemCount() - 1);
}

// Handles Delete and Enter while the list has the focus. Returning true stops the key there, so
// neither the list nor the dialog's default button handles it a second time. A key whose action is
// disabled takes the normal way.
bool TfrmLogon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstUserID && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && actDel->isEnabled()) {
            actDel->trigger();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && actOk->isEnabled()) {
            actOk->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Goes by the selection and not by the current item, so delete and move do nothing until the user
// has really chosen an entry. The result is null when nothing is selected.
QTreeWidgetItem* TfrmLogon::chosenItem() const
{
    const QList<QTreeWidgetItem*> selected = lstUserID->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TfrmLogon::chkSQLWindowClick()
{
    const bool windows = chkSQLWindow->isChecked();
    if (windows) {
        txtUserID->clear();
        txtPassword->clear();
    }
    txtUserID->setEnabled(!windows);
    txtPassword->setEnabled(!windows);
    // Called directly because clearing boxes that are already empty sends no textChanged, while
    // the change of authentication alone can switch OK on or off.
    UpdateActions();
}

void TfrmLogon::selectItem(QTreeWidgetItem* item)
{
    const SavedConnection e = EntryOf(item);
    // Comes before the texts: switching it on runs chkSQLWindowClick, which empties the user ID
    // and password boxes and would wipe values set earlier.
    chkSQLWindow->setChecked(e.isWindows());
    txtUserID->setText(e.userId);
    txtPassword->setText(e.password);
    txtServer->setText(e.server);
    cmbDataBase->setEditText(e.database);
    txtComment->setText(e.comment);
}

// Column 1 is left out because it shows the combined location() text; server and database are read
// from their own hidden columns instead. A new field needs a column here, in the enum and in
// addEntry.
SavedConnection TfrmLogon::EntryOf(const QTreeWidgetItem* item)
{
    SavedConnection e;
    e.userId = item->text(0);
    e.comment = item->text(2);
    e.password = item->text(ColPassword);
    e.server = item->text(ColServer);
    e.database = item->text(ColDatabase);
    e.windows = item->text(ColWindows);
    e.key = item->text(ColKey);
    return e;
}

QList<SavedConnection> TfrmLogon::Entries() const
{
    QList<SavedConnection> out;
    for (int i = 0; i < lstUserID->topLevelItemCount(); ++i)
        out << EntryOf(lstUserID->topLevelItem(i));
    return out;
}

void TfrmLogon::addEntry(const SavedConnection& e)
{
    // The sub-items must stand in column order, starting at column 1: the password is the third
    // one and so lands in column 3, ColPassword. Swapping two would make EntryOf mix up the
    // fields.
    lstUserID->AddItem(e.userId, {e.location(), e.comment, e.password, e.server, e.database, e.windows, e.key});
}

LogonValues TfrmLogon::Values() const
{
    LogonValues v;
    v.userId = txtUserID->text();
    v.password = txtPassword->text();
    v.server = txtServer->text();
    v.database = cmbDataBase->currentText();
    v.comment = txtComment->text();
    v.windows = chkSQLWindow->isChecked();
    v.allowClear = chkAllowClear->isChecked();
    v.trustCertificate = chkTrustCertificate->isChecked();
    return v;
}

// Authentication goes first, since its handler empties the user ID and password boxes. The two
// link boxes are not taken from v: setting the server text loads them from the choice stored for
// that server.
void TfrmLogon::SetValues(const LogonValues& v)
{
    chkSQLWindow->setChecked(v.windows);
    txtUserID->setText(v.userId);
    txtPassword->setText(v.password);
    txtServer->setText(v.server);
    cmbDataBase->setEditText(v.database);
    txtComment->setText(v.comment);
}

void TfrmLogon::LoadConnectionList()
{
    lstUserID->setUpdatesEnabled(false);
    lstUserID->clear();
    // Read once before the loop, so that all entries are compared with the values as given and not
    // with a password or comment filled in on the way. If two entries match, the later one
    // therefore wins.
    const LogonValues v = Values();
    for (const SavedConnection& e : saved_connections::Load()) {
        addEntry(e);
        // The matching entry fills what was not given: a password or comment given (on the
        // command line, typed before a failed log-on) is kept.
        if (m_fillFromList && QString::compare(e.userId, v.userId, Qt::CaseInsensitive) == 0 &&
            QString::compare(e.database, v.database, Qt::CaseInsensitive) == 0 &&
            QString::compare(e.server, v.server, Qt::CaseInsensitive) == 0) {
            if (v.comment.isEmpty())
                txtComment->setText(e.comment);
            if (v.password.isEmpty())
                txtPassword->setText(e.password);
        }
    }
    lstUserID->setUpdatesEnabled(true);
    UpdateActions();
}

void TfrmLogon::SaveConnectionList(bool writeCurrent)
{
    // Passes on the rows in their displayed order together with the current box values.
    // writeCurrent is true after a successful connection and false before an import.
    saved_connections::Save(Entries(), Values(), writeCurrent, chkSave->isChecked());
}

void TfrmLogon::LoadWindowSettings()
{
    TqvRegistry reg;
    // Without a stored key the columns get their default widths and the window keeps the size set
    // in the constructor.
    if (!reg.OpenKeyReadOnly(LogonKey)) {
        lstUserID->setColumnWidth(0, 90);
        lstUserID->setColumnWidth(1, 150);
        lstUserID->setColumnWidth(2, 150);
        return;
    }
    resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    lstUserID->setColumnWidth(0, reg.GetInteger(QStringLiteral("Col0"), 90));
    lstUserID->setColumnWidth(1, reg.GetInteger(QStringLiteral("Col1"), 150));
    lstUserID->setColumnWidth(2, reg.GetInteger(QStringLiteral("Col2"), 150));
}

void TfrmLogon::SaveWindowSettings()
{
    TqvRegistry reg;
    // If the key cannot be opened or created, the geometry is not kept and the log-on goes on
    // without a message.
    if (!reg.OpenKey(LogonKey, true))
        return;
    reg.WriteInteger(QStringLiteral("Width"), width());
    reg.WriteInteger(QStringLiteral("Height"), height());
    for (int c = 0; c < 3; ++c)
        reg.WriteInteger(QStringLiteral("Col%1").arg(c), lstUserID->columnWidth(c));
    reg.CloseKey();
}

// Tidies the boxes in place, so Values() later returns the trimmed texts. A missing user ID or
// server, or a bad port, gives a message and false. A password with blanks at its ends gives a
// warning but still true, and the log-on uses it without them. If user ID and server are both
// missing, the user ID is reported first.
bool TfrmLogon::CheckOk()
{
    // The stored form of a password keeps no blanks at its ends, and the boxes are trimmed.
    const bool passwordBlanks = !PasswordSurvivesStorage(txtPassword->text());
    for (QLineEdit* e : {txtUserID, txtPassword, txtServer})
        e->setText(e->text().trimmed());
    // A database name keeps a blank at its start (" Sales" and "Sales" are two databases).
    cmbDataBase->setEditText(TypedName(cmbDataBase->currentText()));
    QString missing;
    if (!chkSQLWindow->isChecked() && txtUserID->text().isEmpty())
        missing = S("ユーザー名");
    else if (txtServer->text().isEmpty())
        missing = S("サーバー");
    if (missing.isEmpty()) {
        // A port the driver would cut to another number reaches another server.
        if (const QString badPort = db::ServerPortError(txtServer->text()); !badPort.isEmpty()) {
            Message(this, badPort, 48);
            txtServer->setFocus();
            return false;
        }
        if (passwordBlanks)
            Message(this, PasswordBlankWarning(), 48);
        return true;
    }
    Message(this, S("%1を入力して下さい。").arg(missing), 48);
    return false;
}

void TfrmLogon::actOkExecute()
{
    if (CheckOk())
        accept();
}

// Moves the chosen entry by delta rows and ignores a move past either end. With A, B, C and A
// chosen, delta 1 gives target 1: taking A out leaves B, C, and inserting at 1 gives B, A, C. The
// new order is not stored until SaveConnectionList runs.
void TfrmLogon::moveSelected(int delta)
{
    QTreeWidgetItem* cur = chosenItem();
    if (!cur)
        return;
    const int index = lstUserID->indexOfTopLevelItem(cur);
    const int target = index + delta;
    if (target < 0 || target >= lstUserID->topLevelItemCount())
        return;
    QTreeWidgetItem* item = lstUserID->takeTopLevelItem(index);
    lstUserID->insertTopLevelItem(target, item);
    // Taking the item out loses its selection; selecting it again lets the user move the same
    // entry several times in a row.
    lstUserID->setCurrentItem(item);
    UpdateActions();
}

void TfrmLogon::actDelExecute()
{
    QTreeWidgetItem* cur = chosenItem();
    if (!cur)
        return;
    // The stored entry is deleted at once, without waiting for OK, so cancelling the dialog does
    // not bring it back. The key must be read before the item is destroyed on the next line.
    saved_connections::Delete(cur->text(ColKey));
    // takeTopLevelItem gives the ownership to the caller, hence the delete.
    delete lstUserID->takeTopLevelItem(lstUserID->indexOfTopLevelItem(cur));
    UpdateActions();
}

void TfrmLogon::actConnectionExecute()
{
    const bool save = chkSave->isChecked();
    // SaveConnectionList passes on the state of this box, so it is switched on for this one call
    // and then put back as the user left it. Saving first keeps a changed row order through the
    // reload that follows.
    chkSave->setChecked(true);
    SaveConnectionList(false);
    chkSave->setChecked(save);
    LoadConnectionList();
    try {
        if (TfrmConnection::ShowWindow(this))
            LoadConnectionList();
    } catch (const EAbort&) {
        // The import was stopped on purpose.
    }
}

bool TfrmLogon::ShowWindow(const QString& dbName, const QString& userId, const QString& password, const QString& server,
                           bool autoPass, QWidget* owner)
{
    // Without a user ID the other given values are ignored, and the last saved log-on fills the
    // boxes instead. Values given here always mean a log-on without Windows authentication.
    if (userId.isEmpty())
        return showWindow(nullptr, autoPass, owner, false);
    const LogonValues given{userId.trimmed(), password.trimmed(), server.trimmed(), TypedName(dbName), QString(), false};
    return showWindow(&given, autoPass, owner, false);
}

// Makes one attempt and calls itself for the next. False means the user cancelled or the work was
// aborted; other failures show a message or a question and lead to a new attempt. The inner block
// destroys the dialog before the next one is made, so just typed and retry outlive it.
bool TfrmLogon::showWindow(const LogonValues* initial, bool autoPass, QWidget* owner, bool typedBefore)
{
    LogonValues typed;
    bool retry = false;
    {
        TfrmLogon dlg(owner);
        // Values the user typed before keep every box as it was, an empty password too.
        dlg.m_fillFromList = !typedBefore;
        LogonValues last;
        if (initial)
            dlg.SetValues(*initial);
        else if (saved_connections::LoadLast(last))
            dlg.SetValues(last);
        // Has to follow SetValues, because the search for a matching entry compares with the
        // boxes. It is also needed when the dialog is not shown: the match can supply a missing
        // password, and the save after connecting writes the rows of this list.
        dlg.LoadConnectionList();
        dlg.LoadWindowSettings();
        if (!autoPass) {
            if (!RunModal(dlg))
                return false;
            // The geometry is kept only when OK was pressed.
            dlg.SaveWindowSettings();
        }
        typed = dlg.Values();
        try {
            // Also for the values of the command line, which no OK checked.
            if (const QString badPort = db::ServerPortError(typed.server); !badPort.isEmpty())
                throw Exception(badPort);
            // Starts from the stored choice so that a trusted certificate survives. The box can
            // merely withdraw it; a new one is stored after the question further down.
            db::ServerLinkChoice choice = db::LoadServerLinkChoice(typed.server.trimmed());
            choice.allowClear = typed.allowClear;
            if (!typed.trustCertificate)
                choice.certificate.clear();
            db::SaveServerLinkChoice(typed.server.trimmed(), choice);
            if (!ConnectionFactory)
                throw Exception(S("接続ウィンドウを開けません。"));
            ConnectionFactory(typed);
            // Reached when the factory has returned without throwing, so values that failed to
            // connect are not recorded as the current connection.
            dlg.SaveConnectionList(true);
            return true;
        } catch (const EAbort&) {
            return false;
        } catch (const db::ELogonRefused& e) {
            if (!e.offersTrust()) {
                Message(owner, e.message(), 16);
            } else if (Question(owner, e.message() + S("\n\nこの証明書を信頼して接続しますか？"))) {
                // The answer is for this certificate: it alone is trusted for the server, and
                // the log-on is made again with it.
                db::ServerLinkChoice choice = db::LoadServerLinkChoice(typed.server.trimmed());
                choice.certificate = e.presented().der;
                db::SaveServerLinkChoice(typed.server.trimmed(), choice);
                typed.trustCertificate = true;
                retry = true;
            }
        } catch (const std::exception& e) {
            Message(owner, QString::fromUtf8(e.what()), 16);
        }
    }
    // Tries again without showing the dialog. The new dialog object loads the certificate just
    // stored, which ticks its trust box, so the trust is not withdrawn on the way. If the question
    // was declined, retry is still false and the dialog is shown.
    if (retry)
        return showWindow(&typed, true, owner, true);
    // The dialog comes back with everything typed kept (Windows authentication included).
    return showWindow(&typed, false, owner, true);
}

} // namespace qv
