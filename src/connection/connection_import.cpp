/*
 * Collects connection entries saved under the settings keys of other versions, lets the user pick
 * some and copies the picks into this version's list. ShowWindow drives it: LoadOtherVersions
 * walks the version table and reads each key through ImportFile or, failing that, ImportKey; the
 * dialog shows the resulting entries; ImportSelected writes the chosen ones as new subkeys and
 * rewrites the order list. Both readers share Entry, which turns stored values into an ImportEntry
 * and unscrambles the password; ImportSelected scrambles it again on writing. The other versions'
 * settings are opened for reading only.
 */
#include "connection/connection_import.h"

#include "services/qvstrings.h"
#include "services/scrambler.h"
#include "connection/logon_dialog.h"
#include "controls/lists/qv_listview.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/registry_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <functional>

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
const QString OwnKey = QStringLiteral("QVS22");
const QString VendorKey = QStringLiteral("\\Software\\Velmora\\");
const QString UninstallKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString ConnectionKey = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\CONNECTION");

bool Installed(const QString& productCode)
{
    TqvRegistry machine(HKEY_LOCAL_MACHINE, TRegistry::ReadOnlyAccess);
    return machine.KeyExists(UninstallKey + productCode);
}

// Another version's own settings file: beside ours in the settings folder, named after its key.
QString SettingsFileOf(const QString& keyName)
{
    return QFileInfo(TRegistry::StoreFilePath(HKEY_CURRENT_USER)).absolutePath() + QStringLiteral("/") + keyName +
           QStringLiteral(".reg");
}

// Gives a string value of a parsed key, or the fallback when the value is missing, is not one of
// the two string types, or is empty. The key itself must not be null.
QString Text(const RegKey* key, const QString& name, const QString& fallback = QString())
{
    const RegValue* v = key->value(name);
    if (!v || (v->type != RegDataType::String && v->type != RegDataType::ExpandString) || v->text.isEmpty())
        return fallback;
    return v->text;
}

// Splits on runs of commas and white space and drops empty parts, so a list that ends in a line
// break yields no blank name: "1,2" and "3" on two lines give 1, 2 and 3.
QStringList SortNames(const QString& sort)
{
    return sort.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
}

// Builds one entry through `read`, a look-up by value name and fallback, so that a parsed file and
// an open registry key fill the same fields. The caller has already settled which subkey `read`
// looks at.
ImportEntry Entry(const QString& keyName, bool firstVersion, const std::function<QString(const QString&, const QString&)>& read)
{
    ImportEntry e;
    e.version = keyName;
    e.connection.userId = read(QStringLiteral("UserID"), QString());
    e.connection.server = read(QStringLiteral("Server"), QString());
    e.connection.database = read(QStringLiteral("Database"), QString());
    e.connection.comment = firstVersion ? QString() : read(QStringLiteral("Comment"), QString());
    e.connection.password = UnscrambleText(read(QStringLiteral("Password"), QString()));
    e.connection.windows = read(QStringLiteral("Windows"), QStringLiteral("0"));
    return e;
}

// The saved connections in the version's own settings file; false when it has no such file.
bool ImportFile(const QString& keyName, bool firstVersion, QList<ImportEntry>& out)
{
    QFile file(SettingsFileOf(keyName));
    if (!file.exists())
        return false;
    if (file.size() > RegistryStore::MaxFileSize || !file.open(QIODevice::ReadOnly)) {
        // Another program's file that cannot be read offers nothing to import.
        DropError("connectionImport.file", Exception(QStringLiteral("cannot read ") + file.fileName()));
        // True although nothing was added: the file exists, so LoadOtherVersions must not fall
        // back to ImportKey for this version.
        return true;
    }
    RegKey root;
    QString error;
    if (!parseRegistry(file.readAll(), root, &error)) {
        DropError("connectionImport.file", Exception(file.fileName() + QStringLiteral(": ") + error));
        return true;
    }
    const RegKey* list = &root;
    // Steps down one level at a time with `list` as the cursor; a missing level ends the search
    // with nothing added and is not an error.
    for (const QString& part : {QStringLiteral("Software"), QStringLiteral("Velmora"), keyName, QStringLiteral("DATABASE")})
        if (!(list = list->child(part)))
            return true;
    // The Sort value decides both which subkeys are read and in what order; a name in it without a
    // subkey is passed over.
    for (const QString& name : SortNames(Text(list, QStringLiteral("Sort"))))
        if (const RegKey* sub = list->child(name))
            out << Entry(keyName, firstVersion, [sub](const QString& value, const QString& fallback) {
                return Text(sub, value, fallback);
            });
    return true;
}

// The saved connections of the version's key in our own settings (a version that shares our file).
void ImportKey(const QString& keyName, bool firstVersion, QList<ImportEntry>& out)
{
    TqvRegistry reg(HKEY_CURRENT_USER, TRegistry::ReadOnlyAccess);
    const QString base = VendorKey + keyName + QStringLiteral("\\DATABASE");
    if (!reg.OpenKeyReadOnly(base))
        return;
    for (const QString& name : SortNames(reg.ReadString(QStringLiteral("Sort")))) {
        // The try stands inside the loop, so a registry error costs only its own entry and the
        // later names are still read.
        try {
            TqvRegistry sub(HKEY_CURRENT_USER, TRegistry::ReadOnlyAccess);
            if (!sub.OpenKeyReadOnly(base + QStringLiteral("\\") + name))
                continue;
            out << Entry(keyName, firstVersion,
                         [&sub](const QString& value, const QString& fallback) { return sub.GetString(value, fallback); });
        } catch (const ERegistryException& e) {
            // An unreadable saved connection of another version is left out of the import list.
            DropError("connectionImport.entry", e);
        }
    }
}
} // namespace

namespace connection_import {

const QList<VersionRow>& Versions()
{
    static const QList<VersionRow> rows = {
        {"QVS", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10001}"},    {"QVSR", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10002}"},
        {"QVS2", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10020}"},   {"QVS10", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10100}"},
        {"QVS11", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10110}"},  {"QVS20", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10200}"},
        {"QVS21", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10210}"},  {"QVS21", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10211}"},
        {"QVS21R", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10212}"}, {"QVS22", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10220}"},
        {"QVS22R", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10222}"}, {"QVS22R", "{6E0C5B1A-3F41-4C1E-9A0B-0F7A51C10223}"},
    };
    return rows;
}

// Counts version numbers upwards and scans the table for each, so the result follows the number
// and not the row order.
QList<ImportEntry> LoadOtherVersions()
{
    QList<ImportEntry> out;
    QSet<QString> done; // a key name listed twice (two product codes) is read once
    // Dropping the three letters of "QVS22" leaves 22, so numbers 1 to 22 are tried; a key without
    // a positive number would give just 1.
    const int n = OwnKey.mid(3).toInt() > 0 ? OwnKey.mid(3).toInt() : 1;
    for (int i = 1; i <= n; ++i) {
        const QString plain = i == 1 ? QStringLiteral("QVS") : QStringLiteral("QVS%1").arg(i);
        const QString edition = i == 1 ? QStringLiteral("QVSR") : QStringLiteral("QVS%1R").arg(i);
        for (const VersionRow& row : Versions()) {
            const QString key = QString::fromLatin1(row.keyName);
            // Only the plain and the R key of the current number pass. At 22 the plain key is our
            // own and is skipped, while QVS22R is still offered.
            if (key == OwnKey || (key != plain && key != edition) || done.contains(key))
                continue;
            // A version installed here keeps its settings file beside ours; one registered
            // only in the machine settings is read from its key in our file.
            bool found = ImportFile(key, i == 1, out);
            if (!found && Installed(QString::fromLatin1(row.productCode))) {
                ImportKey(key, i == 1, out);
                found = true;
            }
            // A key stays out of `done` while neither source was found, so a second row such as
            // that of QVS21 can still succeed through its other product code.
            if (found)
                done.insert(key);
        }
    }
    return out;
}

int ImportSelected(const QList<ImportEntry>& selected, const QList<SavedConnection>& existing)
{
    TRegistryBatch batch;
    TqvRegistry reg;
    if (!reg.OpenKey(saved_connections::Key, true))
        return 0;
    // The order list holds one name per line; CR LF, LF and CR are all accepted here, and CR LF is
    // written back below.
    QStringList names = reg.ReadString(QStringLiteral("Sort")).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")),
                                                                      Qt::SkipEmptyParts);
    // Subkeys are listed too because one may exist without a line in the order list; reusing its
    // name would overwrite its values.
    const QStringList subkeys = reg.GetKeyNames();
    int copied = 0;
    for (const ImportEntry& entry : selected) {
        const SavedConnection& c = entry.connection;
        bool known = false;
        for (const SavedConnection& e : existing)
            known = known || (e.userId == c.userId && e.location() == c.location());
        if (known)
            continue;
        // A name neither in the order list nor taken by a subkey.
        const QString name = saved_connections::FreeKeyName(names + subkeys);
        TqvRegistry sub;
        if (!sub.OpenKey(saved_connections::Key + QStringLiteral("\\") + name, true))
            continue;
        sub.WriteString(QStringLiteral("UserID"), c.userId);
        sub.WriteString(QStringLiteral("Server"), c.server);
        sub.WriteString(QStringLiteral("Database"), c.database);
        sub.WriteString(QStringLiteral("Comment"), c.comment);
        sub.WriteString(QStringLiteral("Password"), ScrambleText(c.password));
        sub.WriteString(QStringLiteral("Windows"), c.windows);
        // Needed by the next round: `subkeys` was read before the loop, so only `names` tells
        // FreeKeyName that this name is now taken.
        names << name;
        ++copied;
    }
    QString sort;
    for (const QString& n : names)
        sort += n + QStringLiteral("\r\n");
    // Written once after the loop with the old names first: existing A and B plus new C become A,
    // B and C, each followed by CR LF.
    reg.WriteString(QStringLiteral("Sort"), sort);
    return copied;
}

} // namespace connection_import

TfrmConnection::TfrmConnection(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(S("接続先リスト取込"));
    auto* label = new QLabel(S("異なるバージョンのQorvelに登録された接続先リストを取り込みます"), this);
    lstUserID = new TqvListView(this);
    lstUserID->setColumnCount(7);
    lstUserID->setHeaderLabels({S("バージョン"), S("ユーザーID"), S("サーバー"), S("データベース"), S("コメント")});
    // Columns 5 and 6 receive the password and Windows texts from ShowWindow; only the first five
    // have a header and a stored width.
    lstUserID->setColumnHidden(5, true);
    lstUserID->setColumnHidden(6, true);
    lstUserID->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* import = new QToolButton(this);
    import->setText(S("取込(&I)"));
    import->setIcon(QIcon::fromTheme(QStringLiteral("dialog-ok")));
    import->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* exit = new QToolButton(this);
    exit->setText(S("終了(&X)"));
    exit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
    exit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* tools = new QHBoxLayout;
    tools->addWidget(import);
    tools->addWidget(exit);
    tools->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(label);
    layout->addWidget(lstUserID, 1);
    import->setEnabled(false);
    connect(lstUserID, &QTreeWidget::itemSelectionChanged, this,
            [this, import] { import->setEnabled(!lstUserID->selectedItems().isEmpty()); });
    connect(import, &QToolButton::clicked, this, &QDialog::accept);
    connect(exit, &QToolButton::clicked, this, &QDialog::reject);
    resize(640, 360);
    TqvRegistry reg;
    // The five defaults add up to 610, which fits the default window width of 640.
    const int defaults[] = {90, 120, 120, 140, 140};
    const bool open = reg.OpenKeyReadOnly(ConnectionKey);
    if (open)
        resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    for (int c = 0; c < 5; ++c)
        lstUserID->setColumnWidth(c, open ? reg.GetInteger(QStringLiteral("Col%1").arg(c), defaults[c]) : defaults[c]);
}

// Runs the whole import for the log-on dialog, which must not be null because its entries are
// read. False means the user left without importing; with nothing to import or nothing chosen it
// leaves through Abort instead.
bool TfrmConnection::ShowWindow(TfrmLogon* logon)
{
    TfrmConnection dlg(logon);
    dlg.entries = connection_import::LoadOtherVersions();
    if (dlg.entries.isEmpty()) {
        TfrmLogon::Message(logon, S("取込可能な接続情報が見つかりません。"), 64);
        Abort();
    }
    for (int i = 0; i < dlg.entries.size(); ++i) {
        const SavedConnection& c = dlg.entries.at(i).connection;
        QTreeWidgetItem* item = dlg.lstUserID->AddItem(dlg.entries.at(i).version,
                                                       {c.userId, c.server, c.database, c.comment, c.password, c.windows});
        // The row carries its index into `entries`, so a pick leads back to the full entry and is
        // not rebuilt from column texts.
        item->setData(0, Qt::UserRole, i);
    }
    const bool ok = dlg.exec() == QDialog::Accepted;
    {
        // Size and column widths are stored before the result is looked at, so they are kept after
        // a cancel as well.
        TqvRegistry reg;
        if (reg.OpenKey(ConnectionKey, true)) {
            reg.WriteInteger(QStringLiteral("Width"), dlg.width());
            reg.WriteInteger(QStringLiteral("Height"), dlg.height());
            for (int c = 0; c < 5; ++c)
                reg.WriteInteger(QStringLiteral("Col%1").arg(c), dlg.lstUserID->columnWidth(c));
        }
    }
    if (!ok)
        return false;
    QList<ImportEntry> chosen;
    for (int i = 0; i < dlg.lstUserID->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = dlg.lstUserID->topLevelItem(i);
        if (item->isSelected())
            chosen << dlg.entries.at(item->data(0, Qt::UserRole).toInt());
    }
    if (chosen.isEmpty())
        Abort();
    connection_import::ImportSelected(chosen, logon->Entries());
    TfrmLogon::Message(logon, S("接続情報を取り込みました。"), 64);
    return true;
}

} // namespace qv
