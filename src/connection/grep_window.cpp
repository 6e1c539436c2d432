/*
 * Asks for a search text and reduces the object list to the objects whose script contains it.
 * ShowWindow runs the dialog modally and hands the answers back through its reference arguments.
 * GrepExecute then brings the list into the state the mode asks for, copies its rows into GrepRow
 * values, empties the list and refills it as GrepScripts reports matches. The copy has to come
 * before the clearing, which deletes the items.
 */
#include "connection/grep_window.h"

#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/wait_cursor.h"
#include "connection/object_window.h"
#include "connection/script_output_options.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv {

std::function<int(TfrmGrep*)> TfrmGrep::ExecHook;
std::function<void(const QString&, int)> TfrmGrep::MessageHook;

TfrmGrep::TfrmGrep(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGrep"));
    setWindowTitle(QStringLiteral("GREP"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* lblGrepWord = new QLabel(QStringLiteral("検索文字列"), this);
    txtGrepWord = new QLineEdit(this);
    lblGrepWord->setBuddy(txtGrepWord);
    // The position of a caption is the mode number that GrepExecute tests, so a choice added in
    // between would shift the meaning of those after it.
    rdoObject = new ScriptRadioGroup(QStringLiteral(" 対象オブジェクト "),
                                     {QStringLiteral("現在選択中のオブジェクト"), QStringLiteral("現在一覧表示されているオブジェクト"),
                                      QStringLiteral("現在選択中の所有者、タイプで再検索したオブジェクト"),
                                      QStringLiteral("全てのオブジェクト")},
                                     1, this);
    chkCharCase = new QCheckBox(QStringLiteral("大文字小文字を区別する"), this);
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnOk->setDefault(true);

    auto* main = new QVBoxLayout(this);
    main->addWidget(lblGrepWord);
    main->addWidget(txtGrepWord);
    main->addWidget(rdoObject);
    main->addWidget(chkCharCase);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize); // a fixed-size dialog

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// An empty text keeps the dialog open with the focus in the field. Blanks are not trimmed, so a
// single space is accepted as a search text.
void TfrmGrep::btnOkClick()
{
    if (txtGrepWord->text().isEmpty()) {
        const QString text = QStringLiteral("検索する文字列を指定して下さい。");
        if (MessageHook)
            MessageHook(text, MB_ICONWARNING);
        else
            ShowMessageBox(text, MB_ICONWARNING);
        txtGrepWord->setFocus();
        return;
    }
    accept();
}

bool TfrmGrep::ShowWindow(QString& word, int& mode, bool& caseSensitive, QWidget* parent)
{
    TfrmGrep dlg(parent ? parent : MainWindowWidget());
    dlg.txtGrepWord->setText(word);
    dlg.rdoObject->SetItemIndex(mode);
    // The caller's flag is not read: the box starts unchecked each time, and caseSensitive is
    // written only after OK.
    dlg.chkCharCase->setChecked(false);
    const int result = ExecHook ? ExecHook(&dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return false;
    caseSensitive = dlg.chkCharCase->isChecked();
    // Without case the text comes back folded, "abc" as "ABC"; the flag travels on to GrepScripts
    // beside it.
    word = caseSensitive ? dlg.txtGrepWord->text() : dlg.txtGrepWord->text().toUpper();
    mode = dlg.rdoObject->ItemIndex();
    return true;
}

int GrepExecute(TfrmObject* w, const ListCommandHooks& hooks)
{
    TqvListView* list = w->lstObject;
    QString word = w->cmbFind->currentText();
    // Selected rows make mode 0 the proposal; without a selection the whole list is proposed.
    int mode = SelectedRows(list).isEmpty() ? 1 : 0;
    bool caseSensitive = false;
    // The dialog itself refuses an empty text, but ExecHook can accept without passing through
    // btnOkClick, hence the second test. The list is still untouched at this point.
    if (!TfrmGrep::ShowWindow(word, mode, caseSensitive) || word.isEmpty())
        return -1;

    const bool savedInsert = ScriptOption.Insert;
    ScriptOption.Insert = false;
    // The destructor puts the global option back and resets the progress on each way out,
    // including an exception from the search.
    struct Restore {
        bool insert;
        const ListCommandHooks& hooks;
        ~Restore()
        {
            ScriptOption.Insert = insert;
            if (hooks.progress)
                hooks.progress(0, 0);
        }
    } restore{savedInsert, hooks};
    WaitCursor cursor;

    // The first top-level node is made current with the tree's signals blocked, so the change
    // triggers no listing through them; ShowObject below then lists once, for modes 2 and 3 alike.
    if (mode == 3 && w->lstTree->topLevelItemCount() > 0) {
        const QSignalBlocker block(w->lstTree);
        w->lstTree->setCurrentItem(w->lstTree->topLevelItem(0));
    }
    if (mode >= 2)
        w->ShowObject(true);
    QList<GrepRow> work;
    const QList<QTreeWidgetItem*> selected = mode == 0 ? SelectedRows(list) : QList<QTreeWidgetItem*>();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* item = list->topLevelItem(i); mode != 0 || selected.contains(item))
            work << GrepRowOf(item);
    // Leaves before the list is cleared and without a closing message. The result is 0 here as
    // well as after a search without matches.
    if (work.isEmpty())
        return 0;

    // The list keeps the matches as they are found (also when the search fails half-way).
    const QSignalBlocker blockList(list);
    const QSignalBlocker blockTree(w->lstTree);
    list->clear();
    bool stopped = false;
    QStringList unread;
    const QList<GrepRow> found =
        GrepScripts({w->session(), w}, work, word, caseSensitive, hooks, unread, &stopped, [list](const GrepRow& r) {
            QTreeWidgetItem* item = list->AddItem(r.caption, r.subItems);
            // The original item is gone by now, so its type and icon come from the copied row and
            // have to be set again on the new one.
            item->setData(0, Qt::UserRole, r.type);
            item->setData(0, Qt::DecorationRole, r.icon);
        });
    // Esc ends the search without its closing message; objects that could not be searched
    // before it are named all the same.
    if ((!stopped || !unread.isEmpty()) && hooks.message)
        hooks.message(GrepSummaryText(unread, stopped), unread.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING);
    return int(found.size());
}

void TfrmObject::actGrepExecute() { GrepExecute(this); }

} // namespace qv
