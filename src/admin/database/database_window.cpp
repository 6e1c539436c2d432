/*
 * Builds and runs the window that creates, alters, drops and scripts a SQL Server or Azure SQL
 * database. The constructor builds the pages and Prepare fills in the defaults of a new database;
 * for an existing one ShowData loads the catalog values over them and keeps a snapshot in m_saved.
 * ReadDefinition turns the controls back into a Definition, which goes into a create script, or
 * into an alter script together with the snapshot. One set of growth controls edits the file row
 * m_growthRow, so StoreGrowth has to run before that row changes. While m_filling is set, the
 * change handlers neither store values nor mark the window modified.
 */
#include "admin/database/database_window.h"

#include "objects/object_name.h"
#include "services/connection_window_iface.h"
#include "services/object_types.h"
#include "services/qvstrings.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/wait_cursor.h"
#include "connection/catalog_queries.h"
#include "connection/ddl_exec.h"
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/grid/string_grid.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/define_text.h"
#include "tables/definition_registry.h"
#include "tables/privileges_frame.h"
#include "platform/dropped_errors.h"
#include "services/images.h"
#include "admin/admin_tool_window.h"
#include "objects/filegroup_window.h"

#include <QAction>
#include <QDialog>
#include <QFocusEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

using namespace database;

namespace {
// The object word shared by the window kind and the caption, so both name the object alike.
const QString Word = QStringLiteral("データベース");

// Describes this window to the base class. As hasSchema is false, the schema argument of the
// constructors is free to carry the owner of the database, which is kept in m_owner.
DefineKind DbKind()
{
    // ALTER DATABASE runs outside a transaction.
    return {.windowClass = &Tfrmdb::staticMetaObject, .objType = ObjType::OwnDatabase, .word = Word,
            .settingsKey = QStringLiteral("DB"), .menuTitle = QStringLiteral("データベース(&O)"), .hasSchema = false,
            .commitAroundDDL = true,
            .outsideTransaction = QStringLiteral("データベースの作成・変更・削除はトランザクション内で実行できないため、"
                                                 "この変更はトランザクションの外で実行しました。")};
}

// The caption of an existing database: owner.name @ server.session database.
QString Caption(QObject* owner, const QString& schema, const QString& name)
{
    // The owner may be a child of the connection window, so the parent chain is climbed until an
    // object implements the interface. With a null owner, or no such ancestor, the server and
    // database parts of the caption stay empty.
    IConnectionWindow* conn = nullptr;
    for (QObject* o = owner; o && !conn; o = o->parent())
        conn = dynamic_cast<IConnectionWindow*>(o);
    return DefineCaption(Word, false, schema, QString(), name, conn ? conn->Server() : QString(),
                         conn ? conn->DataBase() : QString(), false);
}

// One open window per database, by its caption; "" (a new database, script mode) checks nothing.
QString OpenDatabaseCaption(QObject* owner, const QString& schema, const QString& name, bool scriptMode)
{
    // The result has to equal the title that ChangedIsNew gives the window, which is why both go
    // through Caption(). A title composed in another way would no longer match the window that is
    // already open.
    return scriptMode || name.trimmed().isEmpty() ? QString() : Caption(owner, schema, name);
}

// Columns of grdFile, in the same order as the fields of FileRow: ShowFiles and GridFileRow copy
// by position, so a new column must be added there, in the header, in the widths and in the column
// count together. A filled fcFile cell marks a file that exists on the server; a blank one marks a
// file still to be made. The last three columns hold the growth settings that the controls below
// the grid edit.
enum FileCol { fcLogical, fcKind, fcGroup, fcSize, fcPath, fcFile, fcGrowth, fcGrowthKind, fcMax };

QLabel* Label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// The "列の削除" button beside a grid.
QToolButton* DeleteButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(imgMain(40));
    b->setToolTip(QStringLiteral("列の削除"));
    return b;
}

// A whole positive number of megabytes (the growth step and the maximum).
bool PositiveWhole(const QString& text)
{
    // toLongLong accepts the text as a whole or not at all: "10" passes, while "", "1.5" and a
    // number too large for 64 bits leave ok false. "0" and "-5" convert but fail the second test.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok && v > 0;
}
} // namespace

// Opening for the user: script mode is off, so the check for an already open window of the same
// database applies.
Tfrmdb::Tfrmdb(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
               TOpenMode mode)
    : Tfrmdb(owner, database, schema, objectName, mode, false)
{
}

// The open-window check sits in the arguments of the base class, so it runs before a single
// control of this window is built. The database argument is not used, and schema is the owner of
// the database, not a schema.
Tfrmdb::Tfrmdb(QObject* owner, const QString& /*database*/, const QString& schema, const QString& objectName,
               TOpenMode mode, bool scriptMode)
    : TfrmDefine(BringOpenForward(owner, staticMetaObject, OpenDatabaseCaption(owner, schema, objectName, scriptMode)),
                 DbKind(), DefineArgs{QString(), QString(), objectName, mode}, scriptMode),
      m_owner(schema)
{
    setObjectName(QStringLiteral("frmdb"));
    // The name panel holds the name only: the scripts carry no switch to the database.
    lblDatabase->hide();
    cmbDatabase->hide();
    lblName->setText(QStringLiteral("名前"));
    actDelete->setVisible(false);
    // The order matters: the file group page is inserted at tab index 1 and the option page at
    // index 2, and both rely on the general page being first. The general page also creates
    // grdFile, which later handlers use.
    BuildGeneral();
    BuildFileGroups();
    BuildOptions();
    // Removing the source page and adding it again moves it behind the pages just inserted; the
    // privileges page is requested after that.
    pagObject->removeTab(pagObject->indexOf(tabSource));
    pagObject->addTab(tabSource, QStringLiteral("ソース"));
    fraGrant = AddGrantPage(pagObject, tabGrant);
    if (fraGrant)
        KeepRowsInSight(fraGrant->lstGrant, 3); // the principals holding a permission
    connect(txtName, &QLineEdit::textChanged, this, [this] { NameChanged(); });
    // 作成 follows the Azure rule whenever its state is set.
    connect(actCompile, &QAction::changed, this, [this] {
        // Disabling the action raises changed once more, but on that second pass isEnabled() is
        // false, so the handler ends there instead of looping.
        if (actCompile->isEnabled() && !CreateAllowed())
            actCompile->setEnabled(false);
    });
    // A main window smaller than a page scrolls it (the grids keep their rows whole).
    ScrollTabPages(pagObject);
    // Prepare writes to controls of all the pages built above, so it cannot move further up. It
    // comes before Start so that the defaults and the layout for the connection are already in
    // place.
    Prepare();
    Start();
}

void Tfrmdb::MarkModified()
{
    // Enabling the action here does not bypass the Azure rule: the handler connected in the
    // constructor sees the change and switches the action off again when CreateAllowed() says no.
    SetModified(true);
    actCompile->setEnabled(true);
}

// Without an owner form the answer is false, so the window then behaves as for an ordinary server.
bool Tfrmdb::IsAzure() const { return OwnerForm() && OwnerForm()->IsAzure(); }

void Tfrmdb::BuildGeneral()
{
    // Tight rows: the page fits the main area of a 1024 x 720 main window.
    auto* page = new QVBoxLayout(tabDefine);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(4);
    // Both the ordinary panel and the Azure panel are built, whatever the connection, and Prepare
    // hides the one that does not apply. ReadDefinition can therefore read the controls of both
    // without testing for null. Each connecting step follows the step that creates its controls.
    BuildOwnerRow(page);
    BuildCollationAndFiles(page);
    ConnectGrowthControls();
    BuildAzurePanel(page);
    page->addStretch(0);
    CoupleAzureSizeAndEdition();
    pagObject->setTabText(pagObject->indexOf(tabDefine), QStringLiteral("全般"));
}

void Tfrmdb::BuildOwnerRow(QVBoxLayout* page)
{
    auto* ownerRow = new QHBoxLayout;
    cmbUser = new TqvComboBox(tabDefine);
    cmbUser->setObjectName(QStringLiteral("cmbUser"));
    cmbUser->setEditable(true);
    cmbUser->setMinimumContentsLength(20);
    ownerRow->addWidget(Label(QStringLiteral("所有者"), tabDefine));
    ownerRow->addWidget(cmbUser);
    ownerRow->addStretch(1);
    page->addLayout(ownerRow);
    TrackChanges(cmbUser);
}

void Tfrmdb::BuildCollationAndFiles(QVBoxLayout* page)
{
    pnlAll = new QWidget(tabDefine);
    pnlAll->setObjectName(QStringLiteral("pnlAll"));
    auto* all = new QVBoxLayout(pnlAll);
    all->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    cmbSyogo = new TqvComboBox(pnlAll);
    cmbSyogo->setObjectName(QStringLiteral("cmbSyogo"));
    cmbSyogo->setMinimumContentsLength(28);
    chkFullTextIndex = new TqvCheckBox(pnlAll);
    chkFullTextIndex->setObjectName(QStringLiteral("chkFullTextIndex"));
    chkFullTextIndex->setText(QStringLiteral("フルテキストインデックスを使用する"));
    top->addWidget(Label(QStringLiteral("照合順序："), pnlAll));
    top->addWidget(cmbSyogo);
    top->addSpacing(12);
    top->addWidget(chkFullTextIndex);
    top->addStretch(1);
    all->addLayout(top);
    TrackChanges(cmbSyogo);
    TrackChanges(chkFullTextIndex);

    auto* files = new QGroupBox(QStringLiteral("ファイル"), pnlAll);
    auto* fl = new QVBoxLayout(files);
    fl->setSpacing(4);
    BuildFileGrid(files, fl);
    BuildGrowthControls(files, fl);
    all->addWidget(files, 1);
    page->addWidget(pnlAll, 1);
}

void Tfrmdb::BuildFileGrid(QGroupBox* files, QVBoxLayout* fileLayout)
{
    grdFile = new TqvStringGrid(files);
    grdFile->setObjectName(QStringLiteral("grdFile"));
    grdFile->SetColCount(9);
    // One header row and one empty row. The last row of this grid is the entry row for a new file:
    // ShowFiles allows for it, typing in it adds another below, and StoreGrowth and DeleteRow
    // treat it as no file yet.
    grdFile->SetRowCount(2);
    grdFile->SetFixedRows(1);
    grdFile->SetFixedCols(0);
    grdFile->SetHeader({QStringLiteral("論理名"), QStringLiteral("ファイルの種類"), QStringLiteral("ファイルグループ"),
                        QStringLiteral("初期サイズ(MB)"), QStringLiteral("パス"), QStringLiteral("ファイル名"),
                        QString(), QString(), QString()});
    // The three columns with width -1 and no header carry growth, growth kind and maximum size.
    // They travel with their row when rows are deleted, which values kept beside the grid would
    // not do.
    const int widths[] = {150, 150, 150, 100, 250, 100, -1, -1, -1};
    for (int c = 0; c < 9; ++c)
        grdFile->SetColWidths(c, widths[c]);
    grdFile->SetGridMode(TqvGridEditorMode::geAccess);
    grdFile->SetEditStyles(fcKind, TqvGridEditStyle::gePickList);
    grdFile->SetEditStyles(fcGroup, TqvGridEditStyle::gePickList);
    grdFile->SetEditStyles(fcPath, TqvGridEditStyle::geEllipsis);
    KeepRowsInSight(grdFile, 3); // the data file, the log and one more
    ConnectFileGrid();
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(grdFile, 1);
    auto* fileButtons = new QVBoxLayout;
    btnColDelete = DeleteButton(files, QStringLiteral("btnColDelete"));
    connect(btnColDelete, &QToolButton::clicked, this, [this] { Guard([this] { DeleteRow(grdFile); }); });
    fileButtons->addWidget(btnColDelete);
    fileButtons->addStretch(1);
    fileRow->addLayout(fileButtons);
    fileLayout->addLayout(fileRow, 1);
}

void Tfrmdb::ConnectFileGrid()
{
    grdFile->OnSelectCell = [this](int c, int r) {
        // The controls still show the row being left, so its values are stored first. ShowGrowth
        // then loads the new row and moves m_growthRow; in the opposite order the edits of the old
        // row would be overwritten before they were kept.
        if (r != m_growthRow) {
            StoreGrowth();
            ShowGrowth(r);
        }
        // An existing file: its logical name and size only; the file name never.
        const bool existing = !grdFile->Cells(fcFile, r).trimmed().isEmpty();
        const bool editable = c != fcFile && (!existing || c == fcLogical || c == fcSize);
        // The editing option belongs to the whole grid, not to a cell, so it has to be set or
        // cleared again at each selection.
        grdFile->SetGridOptions(editable ? grdFile->GridOptions() | goEditing : grdFile->GridOptions() & ~goEditing);
        // The new row is passed in because the grid may not have moved its own current row yet
        // while this handler runs. The -1 leaves the file group grid at its current row.
        UpdateDeleteButtons(r, -1);
        return true;
    };
    grdFile->OnEditButtonClick = [this] { Guard([this] { grdFileEditButtonClick(); }); };
    // The size column takes whole megabytes: "." is refused however it is typed.
    grdFile->installEventFilter(this);
    grdFile->OnShowEditor = [this](TqvStringGrid*, int, int, TqvInplaceEditor* editor) {
        if (editor)
            editor->installEventFilter(this);
    };
    grdFile->OnGetPickListitems = [this](int c, int r, QStringList& items) {
        if (c == fcKind) {
            items = {DataKind, LogKind};
        } else if (c == fcGroup) {
            // Log files belong to no file group in SQL Server, so the list for a log row offers
            // just the entry that says so.
            if (grdFile->Cells(fcKind, r) == LogKind) {
                items = {NoGroup};
            } else {
                // Each group by its own name: " fg" is not "fg".
                items.clear();
                // The names are read from the file group page when the list opens, so a group
                // typed there a moment ago can be chosen at once. The header row and rows without
                // a name are passed over.
                for (int g = 1; g < grdFileGroup->RowCount(); ++g)
                    if (!grdFileGroup->Cells(0, g).trimmed().isEmpty())
                        items << TypedName(grdFileGroup->Cells(0, g));
            }
        }
    };
    grdFile->OnSetEditText = [this](TqvStringGrid*, int, int r, const QString& value) {
        // Text in the entry row makes it a file row, so a fresh empty row is added below. Blank
        // text adds none, which keeps the grid from growing when someone merely enters and leaves
        // the last row.
        if (r == grdFile->RowCount() - 1 && !value.trimmed().isEmpty())
            grdFile->SetRowCount(grdFile->RowCount() + 1);
        // m_filling keeps values written by the code from counting as an edit of the user.
        if (!m_filling && grdFile->IsChanged())
            MarkModified();
    };
}

void Tfrmdb::BuildGrowthControls(QGroupBox* files, QVBoxLayout* fileLayout)
{
    auto* growth = new QHBoxLayout;
    chkAutoExt = new TqvCheckBox(files);
    chkAutoExt->setObjectName(QStringLiteral("chkAutoExt"));
    chkAutoExt->setText(QStringLiteral("自動拡張を有効にする"));
    pnlAutoExt = new QWidget(files);
    auto* ext = new QHBoxLayout(pnlAutoExt);
    ext->setContentsMargins(0, 0, 0, 0);
    // Radio buttons exclude each other within one parent widget. The two group boxes therefore
    // keep the choice between percent and MB independent of the choice between limited and
    // unlimited; under a common parent just one of the four could be on.
    auto* grpExt = new QGroupBox(QStringLiteral("ファイル拡張"), pnlAutoExt);
    auto* ge = new QGridLayout(grpExt);
    ge->setVerticalSpacing(2);
    radExtPercent = new TqvRadioButton(grpExt);
    radExtPercent->setText(QStringLiteral("比率(%)"));
    radExtMb = new TqvRadioButton(grpExt);
    radExtMb->setText(QStringLiteral("MB単位"));
    txtPersentSize = new TqvNumEdit(grpExt);
    txtPersentSize->setObjectName(QStringLiteral("txtPersentSize"));
    txtMbSize = new TqvNumEdit(grpExt);
    txtMbSize->setObjectName(QStringLiteral("txtMbSize"));
    ge->addWidget(radExtPercent, 0, 0);
    ge->addWidget(txtPersentSize, 0, 1);
    ge->addWidget(radExtMb, 1, 0);
    ge->addWidget(txtMbSize, 1, 1);
    auto* grpMax = new QGroupBox(QStringLiteral("ファイルの最大サイズ"), pnlAutoExt);
    auto* gm = new QGridLayout(grpMax);
    gm->setVerticalSpacing(2);
    radMaxLimited = new TqvRadioButton(grpMax);
    radMaxLimited->setText(QStringLiteral("ファイル拡張の制限(MB)"));
    radMaxUnlimited = new TqvRadioButton(grpMax);
    radMaxUnlimited->setText(QStringLiteral("ファイルを無制限に拡張"));
    txtMaxsize = new TqvNumEdit(grpMax);
    txtMaxsize->setObjectName(QStringLiteral("txtMaxsize"));
    gm->addWidget(radMaxLimited, 0, 0);
    gm->addWidget(txtMaxsize, 0, 1);
    gm->addWidget(radMaxUnlimited, 1, 0, 1, 2);
    ext->addWidget(grpExt);
    ext->addWidget(grpMax);
    growth->addWidget(chkAutoExt, 0, Qt::AlignTop);
    growth->addWidget(pnlAutoExt, 1);
    fileLayout->addLayout(growth);
}

void Tfrmdb::ConnectGrowthControls()
{
    // The growth controls: a choice enables its edit with the default value, and every
    // change goes into the selected file row.
    const auto changed = [this] {
        // ShowGrowth sets these same buttons when another row is selected. Without this test the
        // act of showing a file would write its values back and mark the window modified.
        if (m_filling)
            return;
        const QSignalBlocker b1(txtPersentSize), b2(txtMbSize), b3(txtMaxsize);
        const bool on = chkAutoExt->isChecked();
        // The panel is switched before the edits because isEnabled() is also false under a
        // disabled parent, and the clearing and the defaults below depend on it.
        pnlAutoExt->setEnabled(on);
        txtPersentSize->setEnabled(on && radExtPercent->isChecked());
        txtMbSize->setEnabled(on && radExtMb->isChecked());
        txtMaxsize->setEnabled(on && radMaxLimited->isChecked());
        // Edits that do not apply are emptied first, then the ones that do apply get a default if
        // they are empty. Changing from percent to MB thus clears the percent edit and puts "1" in
        // the MB edit, while a maximum already typed stays as it is.
        for (TqvNumEdit* e : {txtPersentSize, txtMbSize, txtMaxsize})
            if (!e->isEnabled())
                e->clear();
        if (txtPersentSize->isEnabled() && txtPersentSize->text().isEmpty())
            txtPersentSize->setText(QStringLiteral("10"));
        if (txtMbSize->isEnabled() && txtMbSize->text().isEmpty())
            txtMbSize->setText(QStringLiteral("1"));
        if (txtMaxsize->isEnabled() && txtMaxsize->text().isEmpty())
            txtMaxsize->setText(QStringLiteral("100"));
        StoreGrowth();
        MarkModified();
    };
    // Choosing one radio button also unchecks its neighbour, so the handler can run twice for a
    // single click. It works from the current state of the buttons alone, so the second run ends
    // with the same result.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{chkAutoExt, radExtPercent, radExtMb, radMaxLimited,
                                                                      radMaxUnlimited})
        connect(b, &QAbstractButton::toggled, this, changed);
    for (TqvNumEdit* e : {txtPersentSize, txtMbSize, txtMaxsize}) {
        // textEdited reports typing by the user but not setText, so loading a row or filling in a
        // default does not come through here.
        connect(e, &QLineEdit::textEdited, this, [this] {
            StoreGrowth();
            MarkModified();
        });
        e->installEventFilter(this); // leaving it without a value is refused
    }
}

void Tfrmdb::BuildAzurePanel(QVBoxLayout* page)
{
    pnlAzure = new QWidget(tabDefine);
    pnlAzure->setObjectName(QStringLiteral("pnlAzure"));
    auto* az = new QFormLayout(pnlAzure);
    cmbSize = new TqvComboBox(pnlAzure);
    cmbSize->setObjectName(QStringLiteral("cmbSize"));
    // Sizes and editions are known by their index in these lists: CoupleAzureSize and
    // ReadDefinition work with the positions, not the texts. The combo boxes must therefore keep
    // the order of AzureSizes and AzureEditions and must not be sorted.
    cmbSize->addItems(AzureSizes);
    cmbEdition = new TqvComboBox(pnlAzure);
    cmbEdition->setObjectName(QStringLiteral("cmbEdition"));
    cmbEdition->addItems(AzureEditions);
    cmbSyogoAzure = new TqvComboBox(pnlAzure);
    cmbSyogoAzure->setObjectName(QStringLiteral("cmbSyogoAzure"));
    cmbSyogoAzure->setMinimumContentsLength(28);
    chkFullTextIndexAzure = new TqvCheckBox(pnlAzure);
    chkFullTextIndexAzure->setObjectName(QStringLiteral("chkFullTextIndexAzure"));
    chkFullTextIndexAzure->setText(QStringLiteral("フルテキストインデックスを使用する"));
    auto* azureTop = new QHBoxLayout;
    azureTop->addWidget(cmbSyogoAzure);
    azureTop->addSpacing(12);
    azureTop->addWidget(chkFullTextIndexAzure);
    azureTop->addStretch(1);
    az->addRow(QStringLiteral("照合順序："), azureTop);
    auto* size = new QGroupBox(QStringLiteral(" サイズ "), pnlAzure);
    auto* sl = new QFormLayout(size);
    sl->addRow(QStringLiteral("最大サイズ"), cmbSize);
    sl->addRow(QStringLiteral("エディション"), cmbEdition);
    az->addRow(size);
    page->addWidget(pnlAzure);
}

void Tfrmdb::CoupleAzureSizeAndEdition()
{
    // sizeChosen tells CoupleAzureSize which of the two the user has just changed, so that it can
    // adjust the other one to fit. It works on s and e, and both are then written back.
    const auto couple = [this](bool sizeChosen) {
        if (m_filling)
            return;
        int s = cmbSize->currentIndex(), e = cmbEdition->currentIndex();
        CoupleAzureSize(s, e, sizeChosen);
        // Writing the indexes back would raise currentIndexChanged and start the coupling again
        // from the other side, so both boxes are silent until the end of the call.
        const QSignalBlocker b1(cmbSize), b2(cmbEdition);
        cmbSize->setCurrentIndex(s);
        cmbEdition->setCurrentIndex(e);
        MarkModified();
    };
    connect(cmbSize, &QComboBox::currentIndexChanged, this, [couple] { couple(true); });
    connect(cmbEdition, &QComboBox::currentIndexChanged, this, [couple] { couple(false); });
}

void Tfrmdb::BuildFileGroups()
{
    tabFileGrp = new QWidget(pagObject);
    tabFileGrp->setObjectName(QStringLiteral("tabFileGrp"));
    auto* l = new QVBoxLayout(tabFileGrp);
    l->setContentsMargins(8, 8, 8, 8);
    grdFileGroup = new TqvStringGrid(tabFileGrp);
    grdFileGroup->setObjectName(QStringLiteral("grdFileGroup"));
    grdFileGroup->SetColCount(4);
    grdFileGroup->SetRowCount(2);
    grdFileGroup->SetFixedRows(1);
    grdFileGroup->SetFixedCols(0);
    grdFileGroup->SetHeader({QStringLiteral("名前"), QStringLiteral("ファイル"), QStringLiteral("読み取り専用"),
                             QStringLiteral("デフォルト")});
    const int widths[] = {150, 150, 100, 100};
    for (int c = 0; c < 4; ++c)
        grdFileGroup->SetColWidths(c, widths[c]);
    grdFileGroup->SetGridMode(TqvGridEditorMode::geAccess);
    grdFileGroup->SetEditStyles(2, TqvGridEditStyle::geCheckBox);
    grdFileGroup->SetEditStyles(3, TqvGridEditStyle::geCheckBox);
    grdFileGroup->OnSelectCell = [this](int c, int r) {
        // Names of existing groups and the file count are fixed; PRIMARY is never read-only.
        grdFileGroup->SetEditStyles(2, r == 1 ? TqvGridEditStyle::geViewCheckBox : TqvGridEditStyle::geCheckBox);
        // Rows 1 to m_groupRows are groups the server already has, and rows below them are new.
        // With m_groupRows at 2, the names in rows 1 and 2 are locked and row 3 takes a name.
        const bool editable = !(c == 1 || (c == 0 && r <= m_groupRows));
        grdFileGroup->SetGridOptions(editable ? grdFileGroup->GridOptions() | goEditing
                                              : grdFileGroup->GridOptions() & ~goEditing);
        UpdateDeleteButtons(-1, r);
        return true;
    };
    grdFileGroup->OnSetEditText = [this](TqvStringGrid*, int c, int r, const QString& value) {
        if (c == 3 && value == QLatin1String("1")) {
            // At most one default group, never read-only.
            grdFileGroup->SetCells(2, r, QStringLiteral("0"));
            // Ticking a group as default unticks the others. Rows without a name are left alone,
            // so the entry row at the bottom stays blank.
            for (int o = 1; o < grdFileGroup->RowCount(); ++o)
                if (o != r && !grdFileGroup->Cells(0, o).isEmpty())
                    grdFileGroup->SetCells(3, o, QStringLiteral("0"));
        }
        // An unticked check box delivers "0", which is no entry, so it does not add a row. A name
        // or a ticked box in the last row does.
        if (r == grdFileGroup->RowCount() - 1 && !value.trimmed().isEmpty() && value != QLatin1String("0"))
            grdFileGroup->SetRowCount(grdFileGroup->RowCount() + 1);
        if (!m_filling && grdFileGroup->IsChanged())
            MarkModified();
    };
    auto* row = new QHBoxLayout;
    row->addWidget(grdFileGroup, 1);
    auto* buttons = new QVBoxLayout;
    Btngrpdel = DeleteButton(tabFileGrp, QStringLiteral("Btngrpdel"));
    connect(Btngrpdel, &QToolButton::clicked, this, [this] { Guard([this] { DeleteRow(grdFileGroup); }); });
    buttons->addWidget(Btngrpdel);
    buttons->addStretch(1);
    row->addLayout(buttons);
    l->addLayout(row, 1);
    pagObject->insertTab(1, tabFileGrp, QStringLiteral("ファイルグループ"));
}

void Tfrmdb::BuildOptions()
{
    taboption = new QWidget(pagObject);
    taboption->setObjectName(QStringLiteral("taboption"));
    auto* l = new QVBoxLayout(taboption);
    l->setContentsMargins(8, 8, 8, 8);
    auto* access = new QGroupBox(taboption);
    auto* al = new QVBoxLayout(access);
    ChkAccess = new TqvCheckBox(access);
    ChkAccess->setText(QStringLiteral("アクセスを制限する"));
    radbtnsingle = new TqvRadioButton(access);
    radbtnsingle->setText(QStringLiteral("シングルユーザー"));
    radbtndbowner = new TqvRadioButton(access);
    radbtndbowner->setText(QStringLiteral("dbowner、dbcreator、またはsysadminのメンバ"));
    chkReadOnly = new TqvCheckBox(access);
    chkReadOnly->setText(QStringLiteral("読み取り専用"));
    al->addWidget(ChkAccess);
    al->addWidget(radbtnsingle);
    al->addWidget(radbtndbowner);
    al->addWidget(chkReadOnly);
    l->addWidget(access);
    // The two choices mean something only while access is restricted, so they follow this box.
    // Prepare sets their first state itself.
    connect(ChkAccess, &QAbstractButton::toggled, this, [this](bool on) {
        radbtnsingle->setEnabled(on);
        radbtndbowner->setEnabled(on);
    });

    auto* form = new QFormLayout;
    cmbBkMode = new TqvComboBox(taboption);
    cmbBkMode->setObjectName(QStringLiteral("cmbBkMode"));
    // The order follows the RecoveryModel numbers of the catalog, shifted by one: 1 is full, 2 is
    // bulk-logged, 3 is simple. LoadOptions subtracts 1 to get the index, so reordering these
    // entries would show the wrong model.
    cmbBkMode->addItems({QStringLiteral("完全"), QStringLiteral("一括"), QStringLiteral("単純")});
    cmbGokan = new TqvComboBox(taboption);
    cmbGokan->setObjectName(QStringLiteral("cmbGokan"));
    cmbContainment = new TqvComboBox(taboption);
    cmbContainment->setObjectName(QStringLiteral("cmbContainment"));
    lblContainment = Label(QStringLiteral("コンテインメント"), taboption);
    form->addRow(QStringLiteral("復旧モデル"), cmbBkMode);
    form->addRow(QStringLiteral("互換性レベル"), cmbGokan);
    form->addRow(lblContainment, cmbContainment);
    l->addLayout(form);

    // These check boxes serve connections below version 9, and the grid further down serves the
    // newer ones. Both are built here, and Prepare shows the one that fits.
    GrpSettei = new QGroupBox(QStringLiteral("設定"), taboption);
    auto* gl = new QGridLayout(GrpSettei);
    const auto box = [this](const char* text) {
        auto* b = new TqvCheckBox(GrpSettei);
        b->setText(QString::fromUtf8(text));
        TrackChanges(b);
        return b;
    };
    chkAnsiNull = box("ANSI NULL 規定値");
    chkTrigger = box("再帰トリガ");
    chkAutoUpdate = box("統計の自動更新");
    chkPageVerify = box("破損ページの検出");
    chkAutoShrink = box("自動圧縮");
    chkAutoCreate = box("統計の自動作成");
    chkAutoClose = box("自動開始");
    chkQuote = box("引用符で囲まれた識別子を使用");
    const TqvCheckBox* boxes[] = {chkAnsiNull, chkTrigger, chkAutoUpdate, chkPageVerify,
                                  chkAutoShrink, chkAutoCreate, chkAutoClose, chkQuote};
    // Fills the layout column by column, four boxes in each: box 5 lands in row 5 % 4 = 1 and
    // column 5 / 4 = 1. The array decides the position, not the order in which the boxes were
    // created.
    for (int i = 0; i < 8; ++i)
        gl->addWidget(const_cast<TqvCheckBox*>(boxes[i]), i % 4, i / 4);
    l->addWidget(GrpSettei);

    grdSetting = new TqvStringGrid(taboption);
    grdSetting->setObjectName(QStringLiteral("grdSetting"));
    grdSetting->SetColCount(2);
    grdSetting->SetRowCount(2);
    grdSetting->SetFixedRows(1);
    grdSetting->SetFixedCols(0);
    grdSetting->SetHeader({QStringLiteral("設定項目"), QStringLiteral("設定値")});
    grdSetting->SetColWidths(0, 260);
    grdSetting->SetColWidths(1, 240);
    grdSetting->SetGridMode(TqvGridEditorMode::geAccess);
    grdSetting->OnSelectCell = [this](int c, int r) {
        const QString caption = grdSetting->Cells(0, r);
        // Whether a value can be changed depends on the option, on the database and on partial
        // containment, which is index 1 of the combo box. It is worked out at each selection, so a
        // change of containment counts from the next cell that is selected.
        const bool editable = c == 1 && OptionEditable(caption, DatabaseName(), cmbContainment->currentIndex() == 1);
        const OptionRowDef* def = FindOptionRow(caption);
        // The edit style belongs to the column, so it has to be set anew for each row: a plain
        // edit for free text, a pick list for the rest, including rows that FindOptionRow does not
        // know.
        grdSetting->SetEditStyles(1, def && def->edit == OptionEdit::Free ? TqvGridEditStyle::geSimple
                                                                          : TqvGridEditStyle::gePickList);
        grdSetting->SetGridOptions(editable ? grdSetting->GridOptions() | goEditing
                                            : grdSetting->GridOptions() & ~goEditing);
        return true;
    };
    grdSetting->OnGetPickListitems = [this](int, int r, QStringList& items) {
        const QString caption = grdSetting->Cells(0, r);
        const OptionRowDef* def = FindOptionRow(caption);
        // Languages() asks the server on first use, so it is called for the default language row
        // and for no other.
        items = OptionPickList(caption, def && def->column == QLatin1String("DefaultLanguageLcid") ? Languages()
                                                                                                  : QStringList());
    };
    grdSetting->OnSetEditText = [this](TqvStringGrid*, int, int, const QString&) {
        if (!m_filling && grdSetting->IsChanged())
            MarkModified();
    };
    // The group headers, and the containment rows while there is no containment, are shaded and
    // drawn on one line.
    grdSetting->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect, TGridDrawState) {
        if (r < 1)
            return;
        const QString caption = grdSetting->Cells(0, r);
        const OptionRowDef* def = FindOptionRow(caption);
        const bool header = caption.startsWith(QStringLiteral("■"));
        const bool noContainment = def && def->containment && cmbContainment->currentIndex() != 1;
        if (!header && !noContainment)
            return;
        p.fillRect(rect, palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   grdSetting->Cells(c, r));
    };
    l->addWidget(grdSetting, 1);
    // Shading depends on the containment choice, but the grid does not know that combo box, so its
    // viewport is repainted whenever the choice changes.
    connect(cmbContainment, &QComboBox::currentIndexChanged, grdSetting->viewport(), qOverload<>(&QWidget::update));
    for (QWidget* w : std::initializer_list<QWidget*>{ChkAccess, radbtnsingle, radbtndbowner, chkReadOnly, cmbBkMode,
                                                      cmbGokan, cmbContainment})
        TrackChanges(w);
    pagObject->insertTab(2, taboption, QStringLiteral("オプション"));
}

QStringList Tfrmdb::FirstColumn(const QString& sql, const QStringList& params)
{
    // Callers that expect a single value take value(0) of the result, which gives an empty string
    // for an empty list instead of reading out of range.
    return db::ColumnTexts(Session(), sql, params);
}

// Opening: the lists, the new database's defaults and the layout of the connection.
void Tfrmdb::Prepare()
{
    // The flag covers the whole fill, including the Azure branch, which resets it before returning
    // early. Left set, it would keep later edits from being stored or marking the window modified.
    m_filling = true;
    const QSignalBlocker b1(cmbSize), b2(cmbEdition);
    TObjectSession* s = Session();
    const Target t = TargetOf();
    cmbBkMode->setCurrentIndex(0);
    // m_levels runs parallel to the entries of cmbGokan: entry i shows the level m_levels[i].
    // LoadOptions needs the list to turn a level read from the catalog back into an index.
    m_levels = CompatLevels(t.serverVersion, t.azure);
    cmbGokan->clear();
    for (int level : m_levels)
        cmbGokan->addItem(CompatCaption(level));
    cmbGokan->setCurrentIndex(DefaultCompatIndex(t.serverVersion, t.azure));
    if (t.azure) {
        pnlAll->hide();
        pagObject->setTabVisible(pagObject->indexOf(tabFileGrp), false);
        cmbUser->setEditText(s->g_UserID);
        cmbUser->setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*>{ChkAccess, radbtnsingle, radbtndbowner, chkReadOnly,
                                                          cmbBkMode, cmbGokan, GrpSettei})
            w->setEnabled(false);
        grdSetting->hide();
        lblContainment->hide();
        cmbContainment->hide();
        // The collation and full-text search are the server's: shown, not chosen.
        const QStringList collation = FirstColumn(QStringLiteral("select databasepropertyex(N") +
                                                  QuoteLiteral(OwnerForm() ? OwnerForm()->DataBase() : QString()) +
                                                  QStringLiteral(", 'collation')"));
        // When the server returns no row, the box simply stays empty; first() on an empty list
        // would not be allowed.
        if (!collation.isEmpty()) {
            cmbSyogoAzure->addItem(collation.first());
            cmbSyogoAzure->setCurrentIndex(0);
        }
        chkFullTextIndexAzure->setChecked(
            FirstColumn(QStringLiteral("select serverproperty('IsFullTextInstalled')")).value(0) == QLatin1String("1"));
        cmbSyogoAzure->setEnabled(false);
        chkFullTextIndexAzure->setEnabled(false);
        m_filling = false;
        return;
    }
    pnlAzure->hide();
    cmbUser->addItems(FirstColumn(OwnerListQuery()));
    cmbUser->model()->sort(0);
    cmbUser->setEditText(s->g_UserID);
    cmbSyogo->addItems(FirstColumn(QStringLiteral("select * from ::fn_helpcollations()")));
    const QStringList serverCollation = FirstColumn(QStringLiteral("select serverproperty('collation')"));
    // findText returns -1 when the server's collation is not in the list. The maximum with 0 then
    // selects the first entry, so a collation is chosen whenever the list has any.
    cmbSyogo->setCurrentIndex(std::max(0, int(cmbSyogo->findText(serverCollation.value(0)))));
    chkFullTextIndex->setEnabled(FirstColumn(QStringLiteral("select serverproperty('IsFullTextInstalled')")).value(0) ==
                                 QLatin1String("1"));
    m_rootDir = FirstColumn(RootDirQuery()).value(0);
    // The name is still empty here; NameChanged writes the logical names into the first two rows
    // as the user types one.
    ShowFiles(NewFileRows(m_rootDir, QString()));
    ShowGroups(NewGroupRows());
    ChkAccess->setChecked(false);
    radbtnsingle->setEnabled(false);
    radbtndbowner->setEnabled(false);
    radbtndbowner->setChecked(true);
    chkReadOnly->setChecked(false);
    // From version 9 (SQL Server 2005) the options are in the grid; older servers get the check
    // boxes and the access group instead. Contained databases arrived with version 11 (SQL Server
    // 2012), hence the separate test for the containment controls.
    const bool grid = t.connVersion >= 9;
    for (QWidget* w : std::initializer_list<QWidget*>{GrpSettei, ChkAccess->parentWidget()})
        w->setVisible(!grid);
    grdSetting->setVisible(grid);
    lblContainment->setVisible(t.connVersion >= 11);
    cmbContainment->setVisible(t.connVersion >= 11);
    // Below version 11 the box stays without entries, so its index is -1. The comparisons with 1
    // elsewhere then read as no containment, without asking for the version again.
    if (t.connVersion >= 11)
        cmbContainment->addItems({QStringLiteral("なし"), QStringLiteral("部分")});
    chkAutoUpdate->setChecked(true);
    chkPageVerify->setChecked(true);
    chkAutoCreate->setChecked(true);
    if (grid)
        ShowOptionRows(NewOptionValues(t.connVersion));
    // An owner that is in the list is selected there; one that is not is put in as text, which the
    // editable combo box allows.
    if (!m_owner.isEmpty()) {
        const int i = cmbUser->findText(m_owner);
        if (i >= 0)
            cmbUser->setCurrentIndex(i);
        else
            cmbUser->setEditText(m_owner);
    }
    m_filling = false;
}

// Without a session, both versions are taken as 99, so each "from version n" test passes and the
// newest form is assumed. connVersion comes from the session and decides the layout, while
// serverVersion comes from the server module and decides the compatibility levels.
Target Tfrmdb::TargetOf() const
{
    Target t;
    TObjectSession* s = Session();
    t.azure = IsAzure();
    t.connVersion = s ? s->DBVer : 99;
    t.serverVersion = s && s->dmSQLServer ? s->dmSQLServer->GetDBVersion() : 99;
    t.sessionLogin = s ? s->g_UserID : QString();
    return t;
}

void Tfrmdb::ShowFiles(const QList<FileRow>& rows)
{
    // The old value is restored at the end because callers differ: Prepare and ShowData come here
    // with the flag already set, CheckDefinition with it clear. While it is set, a selection event
    // raised by SetRow cannot make StoreGrowth write the old controls into the new rows.
    const bool filling = m_filling;
    m_filling = true;
    // Header, files and entry row: two files give four rows, with the files in rows 1 and 2 and
    // row 3 empty.
    grdFile->SetRowCount(int(rows.size()) + 2);
    for (int r = 0; r < rows.size(); ++r) {
        const FileRow& f = rows[r];
        grdFile->SetRows(r + 1, {f.logical, f.kind, f.group, f.sizeMb, f.folder, f.fileName, f.growth, f.growthKind,
                                 f.maxPages});
    }
    // The entry row is cleared expressly, hidden growth columns included, so that nothing of an
    // earlier, longer list is left in it.
    grdFile->SetRows(grdFile->RowCount() - 1, QStringList(9, QString()));
    grdFile->SetRow(1);
    grdFile->SetCol(0);
    grdFile->SetLeftCol(0);
    m_filling = filling;
    m_growthRow = 1;
    ShowGrowth(1);
    UpdateDeleteButtons();
}

void Tfrmdb::ShowGroups(const QList<GroupRow>& rows)
{
    grdFileGroup->SetRowCount(int(rows.size()) + 2);
    for (int r = 0; r < rows.size(); ++r)
        grdFileGroup->SetRows(r + 1, {rows[r].name, rows[r].files, rows[r].readOnly, rows[r].isDefault});
    grdFileGroup->SetRows(grdFileGroup->RowCount() - 1, QStringList(4, QString()));
    grdFileGroup->SetCol(0);
    grdFileGroup->SetLeftCol(0);
    UpdateDeleteButtons();
}

void Tfrmdb::ShowOptionRows(const QList<OptionValue>& values)
{
    // One row more than the options, for the header. Unlike the file and group grids there is no
    // entry row, because the set of options is fixed.
    grdSetting->SetRowCount(int(values.size()) + 1);
    for (int r = 0; r < values.size(); ++r)
        grdSetting->SetRows(r + 1, {values[r].caption, values[r].value});
    grdSetting->SetCol(0);
    grdSetting->SetLeftCol(0);
}

static FileRow GridFileRow(TqvStringGrid* g, int r)
{
    return FileRow{g->Cells(0, r), g->Cells(1, r), g->Cells(2, r), g->Cells(3, r), g->Cells(4, r),
                   g->Cells(5, r), g->Cells(6, r), g->Cells(7, r), g->Cells(8, r)};
}

void Tfrmdb::ShowGrowth(int row)
{
    // The row is noted before the range test. A row outside the grid leaves the controls as they
    // are, and StoreGrowth then refuses to write because it checks the same number.
    m_growthRow = row;
    if (row < 1 || row >= grdFile->RowCount())
        return;
    const Growth g = ShowFileGrowth(GridFileRow(grdFile, row));
    // Setting the buttons raises toggled, whose handler would clear edits, fill in defaults and
    // store them. The flag keeps it out, which is why the enabled states are set here by hand.
    const bool filling = m_filling;
    m_filling = true;
    chkAutoExt->setChecked(g.autoGrow);
    pnlAutoExt->setEnabled(g.autoGrow);
    (g.percent ? radExtPercent : radExtMb)->setChecked(true);
    (g.limited ? radMaxLimited : radMaxUnlimited)->setChecked(true);
    txtPersentSize->setText(g.percentText);
    txtMbSize->setText(g.mbText);
    txtMaxsize->setText(g.maxText);
    txtPersentSize->setEnabled(g.autoGrow && g.percent);
    txtMbSize->setEnabled(g.autoGrow && !g.percent);
    txtMaxsize->setEnabled(g.autoGrow && g.limited);
    m_filling = filling;
}

void Tfrmdb::StoreGrowth()
{
    const int r = m_growthRow;
    // Neither the header nor the entry row has growth of its own. With two files the grid has four
    // rows, so rows 1 and 2 are stored and row 3 is skipped, which keeps it blank.
    if (m_filling || r < 1 || r >= grdFile->RowCount() - 1)
        return;
    // The current cells are the starting point, so StoreFileGrowth sees the whole file; then just
    // the three growth cells are written back and the visible columns stay untouched.
    FileRow row = GridFileRow(grdFile, r);
    Growth g;
    g.autoGrow = chkAutoExt->isChecked();
    g.percent = radExtPercent->isChecked();
    g.limited = radMaxLimited->isChecked();
    g.percentText = txtPersentSize->text();
    g.mbText = txtMbSize->text();
    g.maxText = txtMaxsize->text();
    StoreFileGrowth(g, row);
    grdFile->SetCells(fcGrowth, r, row.growth);
    grdFile->SetCells(fcGrowthKind, r, row.growthKind);
    grdFile->SetCells(fcMax, r, row.maxPages);
}

void Tfrmdb::UpdateDeleteButtons(int fileRow, int groupRow)
{
    // The two buttons are made by different build steps, and a grid can report a selection in
    // between, when the second one does not exist yet.
    if (!btnColDelete || !Btngrpdel)
        return;
    // A negative argument stands for the current row of that grid; the selection handlers pass the
    // row that is about to become current.
    const int f = fileRow < 0 ? grdFile->Row() : fileRow;
    // The primary data file stays, and so does the last log file.
    bool fileOk = f > 1;
    if (fileOk && grdFile->Cells(fcKind, f) == LogKind) {
        // With one data file and one log the count is 1, so the log cannot be deleted. Once a
        // second log row is there the count is 2, and either of them can go.
        int logs = 0;
        for (int r = 1; r < grdFile->RowCount(); ++r)
            logs += grdFile->Cells(fcKind, r) == LogKind ? 1 : 0;
        fileOk = logs >= 2;
    }
    btnColDelete->setEnabled(fileOk);
    // PRIMARY stays.
    Btngrpdel->setEnabled((groupRow < 0 ? grdFileGroup->Row() : groupRow) > 1);
}

void Tfrmdb::DeleteRow(TqvStringGrid* grid)
{
    // The kind of a file can change without a new selection, so the button state is worked out
    // afresh before it is relied on.
    UpdateDeleteButtons();
    if (!(grid == grdFile ? btnColDelete : Btngrpdel)->isEnabled())
        return;
    const int row = grid->Row();
    // The entry row is never taken out, as the grid would lose its place for new entries; it is
    // just emptied further down.
    if (row < grid->RowCount() - 1) {
        grid->setFocus();
        if (grid == grdFile)
            StoreGrowth();
        grid->DeleteRow(row);
        // With three existing groups, deleting row 2 must leave rows 1 and 2 locked. Without the
        // decrement, row 3 would still count as existing and a new group typed there could not be
        // named.
        if (grid == grdFileGroup && row <= m_groupRows)
            --m_groupRows; // the rows of existing groups moved up by one
        grid->viewport()->update();
        MarkModified();
    }
    if (grid->Row() == grid->RowCount() - 1)
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCells(c, grid->Row(), QString());
    if (grid == grdFile) {
        // The next file has moved up into the same row number while the controls still show the
        // deleted one. Dropping the old row and loading the controls again keeps the deleted
        // file's growth from being stored into its successor.
        m_growthRow = -1;
        ShowGrowth(grid->Row());
    }
    UpdateDeleteButtons();
}

void Tfrmdb::grdFileEditButtonClick()
{
    const int r = grdFile->Row();
    // A folder can be chosen just for a file that does not exist yet; the path of an existing file
    // is fixed.
    if (grdFile->Col() != fcPath || r < 1 || !grdFile->Cells(fcFile, r).trimmed().isEmpty())
        return;
    // The file is made by the server in a folder of the server's: typed in, as the file-group
    // window takes it.
    const QString folder = grdFile->Cells(fcPath, r);
    // Stays empty when the dialog is cancelled, and a blank folder is treated the same way below.
    // FolderHook, when set, answers in place of the dialog.
    std::optional<QString> chosen;
    if (TfrmTBS::FolderHook) {
        chosen = TfrmTBS::FolderHook(this, folder);
    } else {
        std::unique_ptr<QDialog> dlg = TfrmTBS::FolderDialog(this, folder);
        if (dlg->exec() == QDialog::Accepted)
            chosen = dlg->findChild<QLineEdit*>(QStringLiteral("txtFolder"))->text().trimmed();
    }
    if (!chosen || chosen->isEmpty())
        return;
    grdFile->SetCells(fcPath, r, *chosen);
    // An open cell editor holds a text of its own, so it is set as well; otherwise it would go on
    // showing the former folder.
    if (grdFile->InplaceEditor())
        grdFile->InplaceEditor()->setText(*chosen);
    // The cell is written by code here, so the entry row is extended as OnSetEditText does it for
    // typed text.
    if (r == grdFile->RowCount() - 1)
        grdFile->SetRowCount(grdFile->RowCount() + 1);
    if (!m_filling && grdFile->IsChanged())
        MarkModified();
}

bool Tfrmdb::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the grid, on its cell editors and on the three growth edits.
    // Returning true swallows the key; whatever is not handled here goes on to the base class.
    const bool fileGrid = watched == grdFile || (grdFile && watched == grdFile->InplaceEditor());
    if (fileGrid && event->type() == QEvent::KeyPress && grdFile->Col() == fcSize
        && static_cast<QKeyEvent*>(event)->text() == QStringLiteral("."))
        return true;
    // Return in the file grid keeps the column and moves a row down (Shift+Return up), so that
    // a column is filled file after file; a dropped-down pick list takes Return itself.
    if (fileGrid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        TqvInplaceEditor* editor = grdFile->InplaceEditorQv();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(editor && editor->ListVisible())) {
            // A key that came from the editor belongs to an entry in progress, so that entry is
            // completed while its cell is still the current one, before the move.
            if (editor && watched == editor)
                editor->InputComplite();
            const int row = grdFile->Row() + ((key->modifiers() & Qt::ShiftModifier) ? -1 : 1);
            // At the first file row with Shift, or at the last row without it, there is nowhere to
            // go. The key is still swallowed, so Return does not reach other handlers of the
            // window.
            if (row >= 1 && row < grdFile->RowCount())
                grdFile->MoveCurrent(grdFile->Col(), row, true, true);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && !m_filling) {
        // The cast gives null for the grid and its editor, so the check below concerns the growth
        // edits alone. A disabled edit is exempt, since switching off growth or a limit empties it
        // on purpose.
        auto* edit = qobject_cast<TqvNumEdit*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving a growth edit for another control of the window without a value is refused;
        // a switch to another window or a popup is no leaving.
        if (edit && (edit == txtPersentSize || edit == txtMbSize || edit == txtMaxsize) && edit->isEnabled()
            && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !PositiveWhole(edit->text())) {
            Box(QStringLiteral("値を入力してください。"), MB_OK | MB_ICONWARNING);
            edit->setFocus();
        }
    }
    return TfrmDefine::eventFilter(watched, event);
}

// The default logical names of a new database follow its name.
void Tfrmdb::NameChanged()
{
    // Four rows are the header, two files and the entry row; with fewer there is no second file to
    // name. For the name "Sales", row 1 becomes "Sales" and row 2 "Sales_log".
    if (!IsNew() || IsAzure() || grdFile->RowCount() < 4)
        return;
    grdFile->SetCells(fcLogical, 1, DatabaseName());
    grdFile->SetCells(fcLogical, 2, DatabaseName() + QStringLiteral("_log"));
}

QString Tfrmdb::LcidOf(const QString& alias)
{
    try {
        return FirstColumn(LanguageLcidQuery(alias)).value(0);
    } catch (const std::exception& e) {
        // An unknown language leaves the full-text language empty; the window stays usable.
        DropError("database window language id", e);
        return {};
    }
}

QString Tfrmdb::AliasOf(const QString& lcid)
{
    try {
        return FirstColumn(LanguageAliasQuery(lcid)).value(0);
    } catch (const std::exception& e) {
        // An unknown language id leaves the full-text language empty; the window stays usable.
        DropError("database window language name", e);
        return {};
    }
}

QStringList Tfrmdb::Languages()
{
    // The list is kept after the first successful query and emptied by ShowData on each load. An
    // empty result is not remembered as final, so the next call asks the server again.
    if (m_languages.isEmpty()) {
        try {
            m_languages = FirstColumn(LanguageListQuery());
        } catch (const std::exception& e) {
            // Without the language list the drop-down stays empty; the definition still loads.
            DropError("database window languages", e);
        }
    }
    return m_languages;
}

QString Tfrmdb::DatabaseName() const { return NameInWindow(*this, txtName->text()); }

// Takes the controls as they stand, and serves both for the snapshot in m_saved and for the
// scripts. Since both sides are made by the same code, a control nobody touched compares as equal.
Definition Tfrmdb::ReadDefinition() const
{
    Definition d;
    d.name = DatabaseName();
    d.owner = TypedName(cmbUser->currentText());
    // An owner typed by hand that is not in the list gives -1 here, while d.owner still holds the
    // text.
    d.ownerIndex = cmbUser->findText(d.owner);
    d.collation = cmbSyogo->currentText();
    d.collationIndex = cmbSyogo->currentIndex();
    d.fullText = chkFullTextIndex->isChecked();
    for (int r = 1; r < grdFile->RowCount(); ++r) {
        const FileRow f = GridFileRow(grdFile, r);
        // Empty rows, the entry row among them, are left out. A row with a file name stays even if
        // its other cells were emptied, because it stands for a file on the server.
        if (!f.IsBlank() || !f.fileName.trimmed().isEmpty())
            d.files << f;
    }
    for (int r = 1; r < grdFileGroup->RowCount(); ++r)
        if (!grdFileGroup->Cells(0, r).trimmed().isEmpty())
            d.groups << GroupRow{grdFileGroup->Cells(0, r), grdFileGroup->Cells(1, r), grdFileGroup->Cells(2, r),
                                 grdFileGroup->Cells(3, r)};
    d.recovery = cmbBkMode->currentIndex();
    d.compatIndex = cmbGokan->currentIndex();
    d.containment = cmbContainment->currentIndex() == 1 ? 1 : 0;
    // Where Prepare hid the grid, d.options stays empty. The test asks whether the grid itself was
    // hidden; isVisible() would also be false whenever another tab is in front, and the options
    // would then be lost.
    if (grdSetting->isVisibleTo(taboption) || !grdSetting->isHidden())
        for (int r = 1; r < grdSetting->RowCount(); ++r)
            if (!grdSetting->Cells(0, r).isEmpty())
                d.options << OptionValue{grdSetting->Cells(0, r), grdSetting->Cells(1, r)};
    d.ansiNull = chkAnsiNull->isChecked();
    d.recursiveTriggers = chkTrigger->isChecked();
    d.autoUpdate = chkAutoUpdate->isChecked();
    d.tornPage = chkPageVerify->isChecked();
    d.autoShrink = chkAutoShrink->isChecked();
    d.autoCreate = chkAutoCreate->isChecked();
    d.autoClose = chkAutoClose->isChecked();
    d.quotedIdentifier = chkQuote->isChecked();
    d.readOnly = chkReadOnly->isChecked();
    d.restrictAccess = ChkAccess->isChecked();
    d.singleUser = radbtnsingle->isChecked();
    d.sizeIndex = cmbSize->currentIndex();
    d.editionIndex = cmbEdition->currentIndex();
    return d;
}

void Tfrmdb::LoadFiles()
{
    TObjectSession* s = Session();
    const QString name = DatabaseName();
    QList<FileRow> rows;
    // All rows are collected before they are shown, because ShowFiles sizes the grid from the
    // complete list.
    db::ForEachRow(s, FileQuery(name), {},
                   [&rows](const db::DataSet& row) { rows << FileFromCatalog(db::RowTextsByName(row)); });
    ShowFiles(rows);
    QList<GroupRow> groups;
    db::ForEachRow(s, FileGroupQuery(name), {},
                   [&groups](const db::DataSet& row) { groups << GroupFromCatalog(db::RowTextsByName(row)); });
    ShowGroups(groups);
}

void Tfrmdb::LoadOptions()
{
    const Target t = TargetOf();
    const QString name = DatabaseName();
    // If the catalog has no row for the name, the defaults set by Prepare remain in the controls.
    const std::optional<QVariantMap> found = db::FirstRow(Session(), OptionQuery(t.connVersion), {name}, db::RowTextsByName);
    if (!found)
        return;
    const QVariantMap& row = *found;
    chkFullTextIndex->setChecked(row.value(QStringLiteral("FulltextIndex")).toString() == QLatin1String("ON"));
    // A missing or unreadable value becomes 0 and falls outside the range, so the present choice
    // stays. A value of 3 selects index 2, the simple model.
    const int recovery = row.value(QStringLiteral("RecoveryModel")).toInt();
    if (recovery >= 1 && recovery <= 3)
        cmbBkMode->setCurrentIndex(recovery - 1);
    cmbGokan->setCurrentIndex(CompatIndexOfLevel(m_levels, row.value(QStringLiteral("cmptlevel")).toInt()));
    // Older servers have no option grid, so there is nothing further to load for them.
    if (t.connVersion < 9)
        return;
    QString varDecimal;
    if (t.connVersion >= 10) {
        try {
            varDecimal = db::FirstRow(Session(), VarDecimalQuery(name), {}, db::RowTextsByName)
                             .value_or(QVariantMap())
                             .value(QStringLiteral("Vardecimal State"))
                             .toString();
        } catch (const std::exception& e) {
            // The vardecimal state is an extra: without it the option shows its default.
            DropError("database window vardecimal", e);
        }
    }
    // OptionValuesFromRow sets partial as it goes through the row, so the containment box can be
    // set only after that call.
    bool partial = false;
    const QList<OptionValue> values =
        OptionValuesFromRow(t.connVersion, row, partial, [this](const QString& lcid) { return AliasOf(lcid); }, varDecimal);
    if (t.connVersion >= 11)
        cmbContainment->setCurrentIndex(partial ? 1 : 0);
    ShowOptionRows(values);
}

void Tfrmdb::ShowData(bool isDrop)
{
    WaitCursor cursor;
    m_filling = true;
    try {
        // The language list is read again with each load.
        m_languages.clear();
        if (!IsNew()) {
            cmbUser->setEnabled(false);
            cmbUser->setEditText(m_owner);
            if (int i = cmbUser->findText(m_owner); i >= 0)
                cmbUser->setCurrentIndex(i);
            const QStringList collation = FirstColumn(CollationQuery(IsAzure()), {DatabaseName()});
            // No collation means the database could not be read, so the load ends here. The
            // message appears just when the window is showing the object; when a script is being
            // made, no box comes up.
            if (collation.isEmpty()) {
                if (SourceMode == smShow)
                    Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
                Abort();
            }
            // As in Prepare, a collation that is not in the list falls back to the first entry.
            cmbSyogo->setCurrentIndex(std::max(0, int(cmbSyogo->findText(collation.value(0)))));
            if (!IsAzure()) {
                LoadFiles();
                LoadOptions();
            }
        }
        // The grids are saved after they are filled, so that IsChanged, which their edit handlers
        // ask, measures against the loaded state.
        for (TqvStringGrid* g : {grdFile, grdFileGroup, grdSetting})
            g->Save();
        // This snapshot is the old side of the comparison in GetAlterScript. It has to be taken
        // after the last control is filled; taken earlier, loaded values would look like changes
        // of the user.
        m_saved = ReadDefinition();
        // The source text and the privileges are fetched just when their page is in front or a
        // script was asked for, which spares the other openings those queries.
        if (SourcePageActive() || SourceMode == smText)
            SetSourceLines(isDrop ? GetDropScript() : GetCreateScript());
        else if (pagObject->currentWidget() == tabGrant)
            fraGrant->ShowData(DatabaseName(), QString(), QString());
    } catch (...) {
        // A failed load resets the same state as a good one before the exception goes on.
        // Otherwise m_filling would stay set and the window would ignore later edits.
        m_filling = false;
        m_groupRows = grdFileGroup->RowCount() - 2;
        SetModified(false);
        throw;
    }
    m_filling = false;
    // The header and the entry row are not groups: a grid of three rows holds one group, so
    // m_groupRows is 1. This also applies to a new database, whose default group keeps its name.
    m_groupRows = grdFileGroup->RowCount() - 2;
    SetModified(false);
}

void Tfrmdb::ChangedIsNew()
{
    TfrmDefine::ChangedIsNew();
    if (ScriptMode())
        return;
    // The same Caption() as in the open-window check, with the owner from m_owner, so that a
    // second request for this database finds this window by its title.
    if (!IsNew())
        setWindowTitle(Caption(OwnerForm() ? OwnerForm()->connectionWidget() : nullptr, m_owner, txtName->text()));
    cmbUser->setEnabled(!IsAzure());
    if (IsAzure()) {
        // Azure has no files or options here; its privileges can be edited only in the
        // connection's own database.
        const QSignalBlocker block(pagObject);
        // Hiding the page in front makes the tab widget choose another one, so its signals are
        // held back to keep the page-change handling from running halfway through.
        pagObject->setTabVisible(pagObject->indexOf(tabFileGrp), false);
        pagObject->setTabVisible(pagObject->indexOf(taboption), false);
        // The names are compared in lower case, so "Sales" and "sales" count as the same database.
        if (!IsNew() && OwnerForm() && OwnerForm()->DataBase().toLower() != DatabaseName().toLower())
            pagObject->setTabVisible(pagObject->indexOf(tabGrant), false);
    }
}

QList<QWidget*> Tfrmdb::ExistingOnlyPages()
{
    QList<QWidget*> pages{tabSource, tabGrant};
    // On Azure the option page is left out of the list because ChangedIsNew hides it there in any
    // case. The file group page is missing on purpose: it is needed when a database is created.
    if (!IsAzure())
        pages << taboption;
    return pages;
}

void Tfrmdb::CheckNames()
{
    if (DatabaseName().isEmpty())
        Warn(QStringLiteral("名前を入力して下さい。"), txtName);
}

void Tfrmdb::CheckDefinition()
{
    if (IsAzure())
        return;
    // The controls may be ahead of the grid for the file now selected, so they are stored before
    // the rows are read.
    StoreGrowth();
    QList<FileRow> rows;
    for (int r = 1; r < grdFile->RowCount(); ++r)
        rows << GridFileRow(grdFile, r);
    const FileCheck check = ValidateFiles(rows);
    // A row without growth takes the controls' values.
    ShowFiles(rows);
    if (!check.ok) {
        // The general page is brought to the front first so that the message refers to a cell the
        // user can see. A row of 0 means that the complaint concerns no particular file, and the
        // selection stays.
        pagObject->setCurrentWidget(tabDefine);
        if (check.row > 0) {
            grdFile->SetRow(check.row);
            grdFile->SetCol(check.column);
        }
        Warn(check.message, grdFile);
    }
}

QStringList Tfrmdb::GetCreateScript()
{
    WaitCursor cursor;
    const QStringList lines =
        CreateScript(ReadDefinition(), TargetOf(), [this](const QString& alias) { return LcidOf(alias); });
    // Remembers the owner that went into the script, so that the caption and the next load, which
    // both use m_owner, agree with the database once it is made.
    m_owner = TypedName(cmbUser->currentText());
    return lines;
}

QStringList Tfrmdb::GetAlterScript()
{
    WaitCursor cursor;
    // Compares the controls with m_saved. The first callback turns a language name into its id,
    // and the second asks the server whether a file group is read-only at the moment.
    return AlterScript(
        ReadDefinition(), m_saved, TargetOf(), [this](const QString& alias) { return LcidOf(alias); },
        [this](const QString& group) {
            // The file groups are the database's own: read there, whichever database another
            // window left the shared session in.
            const QString database = m_saved.name.trimmed().isEmpty() ? DatabaseName() : m_saved.name;
            // The saved name is preferred because the window may already hold a new name that the
            // server does not know until the script has run. value(0) is empty for an unknown
            // group, which counts as not read-only.
            return FirstColumn(catalog::UseText(database) + ReadOnlyGroupQuery(group)).value(0).trimmed() ==
                   QLatin1String("1");
        });
}

QStringList Tfrmdb::GetDropScript() const
{
    // The flag is set whenever the script is shown in the window; elsewhere it follows the script
    // option and is off for Azure, where USE cannot switch to another database.
    const bool use = SourceMode == smShow ||
                     ((ScriptOption.Database == 0 || ScriptOption.Database == 1) && !IsAzure());
    return DropScript(DatabaseName(), use);
}

bool Tfrmdb::IsConnectedToMaster() const
{
    return OwnerForm() && OwnerForm()->DataBase().toLower() == QLatin1String("master");
}

bool Tfrmdb::CreateAllowed() const
{
    // Azure creates and changes databases from master only; the privileges page is the
    // database's own.
    if (!IsAzure() || pagObject->currentWidget() == tabGrant)
        return true;
    // The option page is excluded even when connected to master, as Azure has no options to change
    // here.
    return IsConnectedToMaster() && pagObject->currentWidget() != taboption;
}

void Tfrmdb::Compile()
{
    if (!CreateAllowed())
        return;
    // Noted before the run, since the base class may turn the window into that of an existing
    // database while it compiles.
    const bool creating = IsNew();
    // GetDDL sets this flag when the script is asked for. If it is still false after the base
    // call, no script was made, for instance because a check refused the input, and there is
    // nothing to read back or refresh.
    m_scriptMade = false;
    TfrmDefine::Compile();
    if (!m_scriptMade)
        return;
    m_scriptMade = false;
    // A create run that stopped at a later batch (中止, or 続行 to its end) has made the
    // database all the same: the window becomes that database's, read back from the server, so
    // that a second 作成 alters it instead of sending CREATE DATABASE again.
    if (creating && IsNew() && !TfrmDDLExec::LastRunClean())
        Guard([this] {
            if (FirstColumn(CollationQuery(IsAzure()), {DatabaseName()}).isEmpty())
                return; // the CREATE DATABASE itself failed: the window stays a new one
            SetIsNew(false);
            // Runs the page-change handling for the page in front, now that the window counts as
            // that of an existing database.
            pagObjectChange();
        });
    // The tree is refreshed after a partly failed run too, since some of its batches may have
    // taken effect. The cast gives null for a missing owner or one of another type, and the
    // refresh is then skipped.
    if (auto* conn = dynamic_cast<TfrmObject*>(OwnerForm()))
        Guard([conn] { conn->ShowTree(); });
}

QStringList Tfrmdb::GetDDL()
{
    m_scriptMade = true;
    // On the source page the text runs as the user left it; the other controls are not consulted.
    if (SourcePageActive())
        return SourceLines();
    // Whether the window stands for a new database decides between creating it and altering it
    // against the snapshot.
    QStringList lines = IsNew() ? GetCreateScript() : GetAlterScript();
    // The privileges run in the database itself: the ALTER script may have switched to master.
    if (pagObject->currentWidget() == tabGrant)
        lines << fraGrant->GetDDL();
    return lines;
}

QStringList Tfrmdb::ScriptText(bool isDrop) { return isDrop ? GetDropScript() : GetCreateScript(); }

void Tfrmdb::PreviewTarget(QString& database, QString& schema, QString& name)
{
    // A database lies in no other database, so that part is empty, and the schema part carries the
    // owner, as in the constructor.
    database.clear();
    schema = TypedName(cmbUser->currentText());
    name = DatabaseName();
}

void Tfrmdb::GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
{
    // A window that is not shown produces the script. Script mode turns off the open-window check,
    // so a database can be scripted while its own window is open, and the unique_ptr removes the
    // helper window on every way out.
    std::unique_ptr<Tfrmdb> w(new Tfrmdb(owner ? owner->connectionWidget() : nullptr, QString(), request.schema,
                                         request.name, omDefine, true));
    w->WriteScriptTo(stream);
    Abort();
}

void RegisterDatabaseWindow(DefinitionRegistry& registry)
{
    // Ordinary, own and offline databases all open this window, while scripting is registered for
    // ObjType::Database alone. The schema of the request is passed on as the owner of the
    // database.
    registry.Window("Tfrmdb", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new Tfrmdb(owner, r.database, r.schema, r.name, r.mode);
    })
        .Opens({ObjType::Database, ObjType::OwnDatabase, ObjType::OfflineDatabase})
        .Script<Tfrmdb>({ObjType::Database})
        .Help("database");
}

} // namespace qv
