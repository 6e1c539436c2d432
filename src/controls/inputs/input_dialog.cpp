#include "controls/inputs/input_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/inputs/inputs.h"

namespace qv {

namespace {

QDialogButtonBox* okCancel(QDialog* dlg, int buttonWidth)
{
    auto* bb = new QDialogButtonBox(dlg);
    auto* ok = bb->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    auto* cancel = bb->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    ok->setDefault(true);
    ok->setMinimumWidth(buttonWidth);
    cancel->setMinimumWidth(buttonWidth);
    bb->setCenterButtons(true);
    QObject::connect(bb, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return bb;
}

// Enter in the dialog's own fields presses OK, not the next field.
void enterPressesOk(TqvStrEdit* e) { e->keys.wantReturns = false; }

} // namespace

InputDialog::InputDialog(const QString& caption, const QString& prompt, const QString& value, bool numeric,
                         const QString& owner, const QStringList& ownerList, const CheckList& checks,
                         QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    const QSize unit = GetAveCharSize(this);
    const int fieldWidth = 164 * unit.width() / 4;
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8 * unit.width() / 4, 8 * unit.height() / 8, 8 * unit.width() / 4, 13);
    auto* lbl = new QLabel(prompt, this);
    lbl->setObjectName(QStringLiteral("lblPrompt"));
    lbl->setWordWrap(true);
    lbl->setMaximumWidth(fieldWidth);
    lay->addWidget(lbl);
    if (numeric) {
        valueEdit = new TqvNumEdit(this);
        valueEdit->setMaxLength(9);
    } else {
        valueEdit = new TqvStrEdit(this);
        valueEdit->setMaxLength(255);
    }
    valueEdit->setObjectName(QStringLiteral("txtValue"));
    enterPressesOk(valueEdit);
    valueEdit->setText(value);
    valueEdit->selectAll();
    valueEdit->setMinimumWidth(fieldWidth);
    lay->addWidget(valueEdit);
    if (!ownerList.isEmpty()) {
        auto* ol = new QLabel(QStringLiteral("コピー先所有者"), this);
        lay->addWidget(ol);
        ownerBox = new TqvComboBox(this);
        ownerBox->setObjectName(QStringLiteral("cmbOwner"));
        ownerBox->keys.wantReturns = false;
        ownerBox->addItems(ownerList);
        const int idx = ownerList.indexOf(owner);
        if (idx >= 0)
            ownerBox->setCurrentIndex(idx);
        else
            ownerBox->setCurrentIndex(-1);
        ownerBox->setMinimumWidth(fieldWidth);
        lay->addWidget(ownerBox);
        ol->setBuddy(ownerBox);
    }
    for (int i = 0; i < checks.size(); ++i) {
        auto* cb = new QCheckBox(checks.at(i).caption, this);
        cb->setObjectName(QStringLiteral("Check%1").arg(i));
        cb->setChecked(checks.at(i).value && *checks.at(i).value);
        lay->addWidget(cb);
        checkBoxes.append(cb);
    }
    lay->addSpacing(checks.isEmpty() ? 14 : 5);
    lay->addWidget(okCancel(this, 50 * unit.width() / 4));
    setMinimumWidth(180 * unit.width() / 4);
    valueEdit->setFocus();
}

void InputDialog::accept()
{
    if (check) {
        const QString warning = check(valueEdit->text(), ownerBox ? ownerBox->currentText() : QString());
        if (!warning.isEmpty()) {
            ShowMessageBox(warning, MB_ICONWARNING);
            return; // the dialog stays open with what was typed
        }
    }
    QDialog::accept();
}

bool ShowInputDialog(const QString& caption, const QString& prompt, QString& value, bool numeric,
                     QString& owner, const QStringList& ownerList, const CheckList& checks, const InputCheck& check)
{
    InputDialog dlg(caption, prompt, value, numeric, owner, ownerList, checks, MessageBoxOwner());
    dlg.check = check;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.valueEdit->text();
    if (dlg.ownerBox)
        owner = dlg.ownerBox->currentText();
    for (int i = 0; i < checks.size() && i < dlg.checkBoxes.size(); ++i)
        if (checks.at(i).value)
            *checks.at(i).value = dlg.checkBoxes.at(i)->isChecked();
    return true;
}

CopyDatabasesDialog::CopyDatabasesDialog(const QString& caption, const QString& prompt, const QString& sourceDB,
                                         const QString& destDB, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    const QSize unit = GetAveCharSize(this);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8 * unit.width() / 4, 8 * unit.height() / 8, 8 * unit.width() / 4, 13);
    auto* lbl = new QLabel(prompt, this);
    lbl->setWordWrap(true);
    lbl->setMaximumWidth(164 * unit.width() / 4);
    lay->addWidget(lbl);
    lay->addSpacing(15);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(15);
    sourceEdit = new TqvStrEdit(this);
    sourceEdit->setObjectName(QStringLiteral("txtSource"));
    destEdit = new TqvStrEdit(this);
    destEdit->setObjectName(QStringLiteral("txtDest"));
    for (auto* e : {sourceEdit, destEdit}) {
        enterPressesOk(e);
        e->setMinimumWidth(100 * unit.width() / 4);
    }
    sourceEdit->setText(sourceDB);
    sourceEdit->selectAll();
    destEdit->setText(destDB);
    destEdit->selectAll();
    auto* l1 = new QLabel(QStringLiteral("コピー元DB"), this);
    auto* l2 = new QLabel(QStringLiteral("コピー先DB"), this);
    l1->setBuddy(sourceEdit);
    l2->setBuddy(destEdit);
    grid->addWidget(l1, 0, 0);
    grid->addWidget(sourceEdit, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(destEdit, 1, 1);
    lay->addLayout(grid);
    lay->addSpacing(14);
    lay->addWidget(okCancel(this, 50 * unit.width() / 4));
    setMinimumWidth(180 * unit.width() / 4);
    sourceEdit->setFocus();
}

bool InputCopyDatabases(const QString& caption, const QString& prompt, QString& sourceDB, QString& destDB)
{
    CopyDatabasesDialog dlg(caption, prompt, sourceDB, destDB, MessageBoxOwner());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    sourceDB = dlg.sourceEdit->text();
    destDB = dlg.destEdit->text();
    return true;
}

} // namespace qv
