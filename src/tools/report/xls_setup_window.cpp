/*
 * Runs a modal dialog that edits the Excel report definitions kept as .def files, with one tab per
 * file and a single form refilled for the tab shown. Control goes round: LoadReportList builds the
 * tabs from the folder, LoadReportDefinition fills the form, the user's edits raise FChanged, and
 * SaveReportDefinition checks the form and writes the file. FChanged also decides which commands
 * are enabled and whether leaving a tab or the dialog asks first. m_loading is raised while code
 * fills the widgets, so that their signals are not taken for edits or tab changes. In the three
 * item grids row 0 is the header and the last row is kept blank for the next entry.
 */
#include "tools/report/xls_setup_window.h"
#include "admin/admin_tool_window.h"

#include "services/application.h"
#include "services/globals.h"
#include "services/help.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvdoc.h"
#include "services/ui_helpers.h"
#include "controls/document_read.h"
#include "controls/grid/string_grid.h"
#include "controls/inputs/inputs.h"
#include "platform/registry.h"
#include "tables/report_definition.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

using namespace report;

namespace {

const QString kSettingsKey = SettingsRootKey + QStringLiteral("\\GUI\\XLSSETUP");

// Grid columns. The same numbers end the names of the stored column widths (HEADER0 to HEADER2),
// so reordering them would give saved widths to the wrong columns.
enum { gcRow = 0, gcCol = 1, gcItem = 2 };

// toInt clears ok for empty text, for anything but a whole number and for a value too large for
// int, so " 12 " passes while "", "0", "-3" and "3000000000" fail.
bool PositiveInt(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v > 0;
}

// Starts at 1 to pass over the header and leaves out rows without an item, so the blank entry row
// never gets into a definition. Unreadable coordinates would turn into 0 here;
// CheckReportDefinition has to run first to refuse them.
QList<ReportItem> GridItems(const TqvStringGrid* g)
{
    QList<ReportItem> items;
    for (int r = 1; r < g->RowCount(); ++r) {
        const QString caption = g->Cells(gcItem, r).trimmed();
        if (caption.isEmpty())
            continue;
        items << ReportItem{IndexOfReportTag(caption, 0), g->Cells(gcRow, r).trimmed().toInt(),
                            g->Cells(gcCol, r).trimmed().toInt()};
    }
    return items;
}

} // namespace

// The widgets get their starting values before the signals are connected, and the list is loaded
// last, when the grids and actions that LoadReportDefinition and UpdateActions touch exist.
TfrmXLSSetup::TfrmXLSSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmXLSSetup"));
    setWindowTitle(QStringLiteral("レポート定義"));
    setWindowIcon(imgMain(44));
    setWindowFlags((windowFlags() & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)) |
                   Qt::WindowSystemMenuHint);
    auto* root = new QVBoxLayout(this);

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto add = [this](int image, const QString& caption, auto slot) {
        QAction* a = tolCmd->addAction(imgMain(image), caption, this, slot);
        if (auto* b = qobject_cast<QToolButton*>(tolCmd->widgetForAction(a)))
            b->setMinimumWidth(78);
        return a;
    };
    actOk = add(15, QStringLiteral("登録(&C)"), [this] { actOkExecute(); });
    actAdd = add(39, QStringLiteral("追加(&A)"), [this] { actAddExecute(); });
    actDelete = add(40, QStringLiteral("削除(&D)"), [this] { actDeleteExecute(); });
    actRefresh = add(16, QStringLiteral("戻す(&R)"), [this] { actRefreshExecute(); });
    // Goes through reject(), as Esc and the window's close button do in a QDialog, so every one of
    // these ways out asks about unsaved changes.
    actExit = add(42, QStringLiteral("終了(&X)"), [this] { reject(); });
    root->addWidget(tolCmd);

    tabReport = new QTabBar(this);
    tabReport->setObjectName(QStringLiteral("tabReport"));
    tabReport->setExpanding(false);
    tabReport->setFocusPolicy(Qt::StrongFocus);
    root->addWidget(tabReport);

    auto* page = new QWidget(this);
    auto* pl = new QVBoxLayout(page);
    pl->setContentsMargins(4, 4, 4, 4);
    auto* form = new QGridLayout;
    cmbDataType = new QComboBox(page);
    cmbDataType->setObjectName(QStringLiteral("cmbDataType"));
    cmbDataType->setMaxVisibleItems(20);
    // The combo box holds captions only. The type number is found again from the caption with
    // IndexOfReportTag, so the offered captions must be distinct.
    for (int t : OfferedReportTypes())
        cmbDataType->addItem(ReportTagCaption(t));
    // The first item added to an empty combo box becomes current by itself; this puts it back to
    // no type chosen.
    cmbDataType->setCurrentIndex(-1);
    txtName = new TqvStrEdit(page);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtXlsFile = new TqvStrEdit(page);
    txtXlsFile->setObjectName(QStringLiteral("txtXlsFile"));
    btnXLSFile = new QToolButton(page);
    btnXLSFile->setObjectName(QStringLiteral("btnXLSFile"));
    btnXLSFile->setText(QStringLiteral("..."));
    txtBodyTop = new TqvNumEdit(page);
    txtBodyTop->setObjectName(QStringLiteral("txtBodyTop"));
    txtBodyTop->setText(QStringLiteral("1"));
    txtBodyCount = new TqvNumEdit(page);
    txtBodyCount->setObjectName(QStringLiteral("txtBodyCount"));
    txtBodyCount->setText(QStringLiteral("1"));
    for (TqvNumEdit* e : {txtBodyTop, txtBodyCount})
        e->setMaximumWidth(80);
    rdoOutputType = new QGroupBox(QStringLiteral(" 複数データ出力時 "), page);
    rdoOutputType->setObjectName(QStringLiteral("rdoOutputType"));
    auto* ol = new QHBoxLayout(rdoOutputType);
    rdoSeparateFile = new QRadioButton(QStringLiteral("別ファイル"), rdoOutputType);
    rdoSeparateSheet = new QRadioButton(QStringLiteral("別シート"), rdoOutputType);
    auto* outputGroup = new QButtonGroup(rdoOutputType);
    // The ids match the stored outputType: 0 for separate files, 1 for separate sheets.
    outputGroup->addButton(rdoSeparateFile, 0);
    outputGroup->addButton(rdoSeparateSheet, 1);
    rdoSeparateFile->setChecked(true);
    ol->addWidget(rdoSeparateFile);
    ol->addWidget(rdoSeparateSheet);

    form->addWidget(new QLabel(QStringLiteral("定義タイプ"), page), 0, 0);
    form->addWidget(cmbDataType, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Excel定義名"), page), 0, 2);
    form->addWidget(txtName, 0, 3, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("フォームファイル"), page), 1, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(txtXlsFile, 1);
    fileRow->addWidget(btnXLSFile);
    form->addLayout(fileRow, 1, 1, 1, 4);
    form->addWidget(new QLabel(QStringLiteral("明細開始位置"), page), 2, 0);
    form->addWidget(txtBodyTop, 2, 1, Qt::AlignLeft);
    form->addWidget(new QLabel(QStringLiteral("明細行数"), page), 2, 2);
    form->addWidget(txtBodyCount, 2, 3, Qt::AlignLeft);
    form->addWidget(rdoOutputType, 2, 4);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    pl->addLayout(form);

    auto* sections = new QHBoxLayout;
    grpHeader = new QGroupBox(QStringLiteral(" 見出部 "), page);
    grpHeader->setObjectName(QStringLiteral("grpHeader"));
    grdHeaderCol = makeGrid(grpHeader, QStringLiteral("grdHeaderCol"), 156, actHeader);
    auto* detail = new QVBoxLayout;
    grpBody1 = new QGroupBox(QStringLiteral(" 明細部1 "), page);
    grpBody1->setObjectName(QStringLiteral("grpBody1"));
    grdBodyCol1 = makeGrid(grpBody1, QStringLiteral("grdBodyCol1"), 153, actBody1);
    grpBody2 = new QGroupBox(QStringLiteral(" 明細部2 "), page);
    grpBody2->setObjectName(QStringLiteral("grpBody2"));
    grdBodyCol2 = makeGrid(grpBody2, QStringLiteral("grdBodyCol2"), 153, actBody2);
    detail->addWidget(grpBody1, 1);
    detail->addWidget(grpBody2, 1);
    sections->addWidget(grpHeader, 1);
    sections->addLayout(detail, 1);
    pl->addLayout(sections, 1);
    root->addWidget(page, 1);

    connect(tabReport, &QTabBar::currentChanged, this, [this](int i) { tabChanged(i); });
    // This signal also comes when code changes the index, so during a load dataTypeChanged runs
    // from here and again from the direct call; the second run finds the type snapshot already
    // equal and leaves the grids alone.
    connect(cmbDataType, &QComboBox::currentIndexChanged, this, [this] { dataTypeChanged(); });
    for (QLineEdit* e : std::initializer_list<QLineEdit*>{txtName, txtXlsFile, txtBodyTop, txtBodyCount})
        connect(e, &QLineEdit::textChanged, this, [this] { setChanged(); });
    // idClicked comes only from the user's click, unlike a toggled signal, so setChecked during a
    // load does not arrive here.
    connect(outputGroup, &QButtonGroup::idClicked, this, [this] { setChanged(); });
    connect(btnXLSFile, &QToolButton::clicked, this, [this] { browseTemplate(); });

    auto* prev = new QAction(this);
    prev->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    auto* next = new QAction(this);
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    for (QAction* a : {prev, next}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        // Focus goes to the tab bar first, so that an open cell editor loses it before the form is
        // refilled. At the first and last tab the keys do nothing; they do not wrap round.
        connect(a, &QAction::triggered, this, [this, a, prev] {
            tabReport->setFocus();
            const int to = tabReport->currentIndex() + (a == prev ? -1 : 1);
            if (to >= 0 && to < tabReport->count())
                tabReport->setCurrentIndex(to);
        });
    }
    auto* help = new QAction(this);
    help->setShortcut(QKeySequence::HelpContents);
    connect(help, &QAction::triggered, this, [] { HelpBinding::showContext(50500); });
    addAction(help);

    resize(820, 600);
    LoadReportList();
}

// Fills a group box with a small toolbar above an item grid. The actions go into the caller's
// struct, while the callbacks find that struct again through actionsOf, which compares grid
// pointers; the caller therefore has to store the returned grid in its member before the user can
// select a cell.
TqvStringGrid* TfrmXLSSetup::makeGrid(QGroupBox* box, const QString& name, int itemWidth, GridActions& acts)
{
    auto* l = new QVBoxLayout(box);
    auto* bar = new QToolBar(box);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto* g = new TqvStringGrid(box);
    g->setObjectName(name);
    g->SetColCount(3);
    // The header and one blank entry row: the smallest size a grid has here, also after resetGrid.
    g->SetRowCount(2);
    g->SetFixedRows(1);
    g->SetFixedCols(0);
    g->SetHeader({QStringLiteral("行"), QStringLiteral("桁"), QStringLiteral("表示項目")});
    g->SetColWidths(gcRow, 50);
    g->SetColWidths(gcCol, 50);
    g->SetColWidths(gcItem, itemWidth);
    g->SetEditStyles(gcItem, TqvGridEditStyle::geDropList);
    g->SetGridMode(TqvGridEditorMode::geAccess);
    g->SetGridOptions(g->GridOptions() | goEditing);
    KeepRowsInSight(g, 3);
    acts.add = bar->addAction(imgMain(39), QStringLiteral("追加"), this, [this, g] { gridAdd(g); });
    acts.del = bar->addAction(imgMain(40), QStringLiteral("削除"), this, [this, g] { gridDelete(g); });
    acts.up = bar->addAction(imgMain(35), QStringLiteral("上に移動"), this, [this, g] { gridUp(g); });
    acts.down = bar->addAction(imgMain(36), QStringLiteral("下に移動"), this, [this, g] { gridDown(g); });
    // Worked out anew at each request, so the choices follow the type selected at that moment. The
    // two number columns get an empty list.
    g->OnGetPickListitems = [this, g](int c, int, QStringList& items) {
        items.clear();
        if (c == gcItem)
            for (int tag : pickList(g))
                items << ReportTagCaption(tag);
    };
    g->OnSetEditText = [this](TqvStringGrid* grid, int, int r, const QString& value) {
        if (m_loading)
            return;
        // Text put into the last row makes it a real entry, so another blank row is added below:
        // with RowCount 2, typing in row 1 gives RowCount 3 and row 2 is the new entry row.
        // Clearing a cell adds nothing.
        if (r == grid->RowCount() - 1 && !value.isEmpty())
            grid->SetRowCount(grid->RowCount() + 1);
        setChanged();
    };
    g->OnSelectCell = [this, g](int, int r) {
        updateGridActions(g, actionsOf(g), r);
        return true;
    };
    l->addWidget(bar);
    l->addWidget(g, 1);
    return g;
}

TfrmXLSSetup::GridActions& TfrmXLSSetup::actionsOf(TqvStringGrid* g)
{
    return g == grdHeaderCol ? actHeader : g == grdBodyCol1 ? actBody1 : actBody2;
}

// The items offered depend on both the report type and the section the grid stands for. Without a
// chosen type there is nothing to pick.
QList<int> TfrmXLSSetup::pickList(TqvStringGrid* g) const
{
    const int type = cmbDataType->currentIndex() < 0 ? -1 : IndexOfReportTag(cmbDataType->currentText(), 0);
    if (type < 0)
        return {};
    const ReportSection section = g == grdHeaderCol  ? ReportSection::Header
                                  : g == grdBodyCol1 ? ReportSection::Body
                                                     : ReportSection::Body2;
    return ReportItemSet(type, section);
}

void TfrmXLSSetup::ShowWindow()
{
    IMainWindow* main = MainWindow();
    // Declared before the dialog, so it runs after the dialog is destroyed, and on an exception
    // too. It does not depend on how the dialog was closed, because definitions may have been
    // saved or deleted before the user cancelled.
    const auto rebuild = qScopeGuard([main] {
        if (main)
            main->SetReportList();
    });
    TfrmXLSSetup dlg(MainWindowWidget());
    // Centred over the main window unless a place was stored (left where it is, the dialog would
    // open at the screen's corner, over the main window's menu).
    if (const QWidget* m = MainWindowWidget())
        dlg.move(m->frameGeometry().center() - QPoint(dlg.width() / 2, dlg.height() / 2));
    // Comes after the centring, since a stored position has to win over it.
    dlg.LoadWindowSettings();
    dlg.exec();
    dlg.SaveWindowSettings();
}

// Each value falls back to the present one, so a first run keeps the centred place, the default
// size and the column widths set by makeGrid. The value names must stay the same as in
// SaveWindowSettings.
void TfrmXLSSetup::LoadWindowSettings()
{
    TqvRegistry reg;
    if (!reg.OpenKey(kSettingsKey, true))
        return;
    move(reg.GetInteger(QStringLiteral("Left"), x()), reg.GetInteger(QStringLiteral("Top"), y()));
    resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    const std::pair<QString, TqvStringGrid*> grids[] = {
        {QStringLiteral("HEADER"), grdHeaderCol}, {QStringLiteral("BODY1"), grdBodyCol1}, {QStringLiteral("BODY2"), grdBodyCol2}};
    for (const auto& [name, g] : grids)
        for (int c = 0; c < 3; ++c)
            g->SetColWidths(c, reg.GetInteger(name + QString::number(c), g->ColWidths(c)));
}

void TfrmXLSSetup::SaveWindowSettings()
{
    TqvRegistry reg;
    if (!reg.OpenKey(kSettingsKey, true))
        return;
    reg.WriteInteger(QStringLiteral("Left"), x());
    reg.WriteInteger(QStringLiteral("Top"), y());
    reg.WriteInteger(QStringLiteral("Width"), width());
    reg.WriteInteger(QStringLiteral("Height"), height());
    const std::pair<QString, TqvStringGrid*> grids[] = {
        {QStringLiteral("HEADER"), grdHeaderCol}, {QStringLiteral("BODY1"), grdBodyCol1}, {QStringLiteral("BODY2"), grdBodyCol2}};
    for (const auto& [name, g] : grids)
        for (int c = 0; c < 3; ++c)
            reg.WriteInteger(name + QString::number(c), g->ColWidths(c));
}

void TfrmXLSSetup::setChanged()
{
    if (m_loading)
        return;
    FChanged = true;
    UpdateActions();
}

// Saving and reverting need changes; adding and deleting need none. As a new tab counts as changed
// from the start, a second unnamed tab cannot be added before the first is saved or dropped.
void TfrmXLSSetup::UpdateActions()
{
    const bool selected = tabReport->currentIndex() >= 0;
    actOk->setEnabled(FChanged);
    actAdd->setEnabled(selected && !FChanged);
    actDelete->setEnabled(selected && !FChanged);
    actRefresh->setEnabled(FChanged);
    updateGridActions(grdHeaderCol, actHeader, grdHeaderCol->Row());
    updateGridActions(grdBodyCol1, actBody1, grdBodyCol1->Row());
    updateGridActions(grdBodyCol2, actBody2, grdBodyCol2->Row());
}

// The blank last row can be neither moved nor deleted, and nothing can be moved below it. With
// RowCount 4 the entries are rows 1 and 2: row 1 may go down but not up, row 2 up but not down,
// and row 3 has all four buttons disabled. The grid commands repeat these limits.
void TfrmXLSSetup::updateGridActions(TqvStringGrid* g, const GridActions& a, int row)
{
    const int last = g->RowCount() - 1;
    a.add->setEnabled(row >= 1 && row < last);
    a.del->setEnabled(row >= 1 && row < last);
    a.up->setEnabled(row > 1 && row < last);
    a.down->setEnabled(row >= 1 && row < last - 1);
}

// Shrinking to two rows leaves the old contents of row 1 in place, so its cells are emptied
// separately.
void TfrmXLSSetup::resetGrid(TqvStringGrid* g)
{
    g->SetRowCount(2);
    for (int c = 0; c < 3; ++c)
        g->SetCells(c, 1, QString());
    g->SetRow(1);
}

// Inserts in front of the blank entry row and so keeps it last: with RowCount 2 the item goes into
// row 1 and the blank row moves to 2.
void TfrmXLSSetup::appendItem(TqvStringGrid* g, const QString& caption, int row, int col)
{
    const int at = g->RowCount() - 1;
    g->InsertRow(at);
    g->SetCells(gcRow, at, QString::number(row));
    g->SetCells(gcCol, at, QString::number(col));
    g->SetCells(gcItem, at, caption);
}

// Rebuilds the tabs from the files in name order and shows the first, dropping whatever was in the
// form. Tab signals are muted meanwhile, hence the explicit load at the end; it also runs when
// there is no file, to empty the form.
void TfrmXLSSetup::LoadReportList()
{
    m_loading = true;
    while (tabReport->count() > 0)
        tabReport->removeTab(0);
    const QFileInfoList files =
        QDir(ReportDefinitionDir()).entryInfoList({QStringLiteral("*.def")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // Cuts off only the last suffix, so a definition named "a.b" keeps its full name.
    for (const QFileInfo& f : files)
        tabReport->addTab(f.completeBaseName());
    if (tabReport->count() > 0)
        tabReport->setCurrentIndex(0);
    m_loading = false;
    LoadReportDefinition();
}

void TfrmXLSSetup::LoadReportDefinition()
{
    m_loading = true;
    // Runs on every way out, including the early returns for an unnamed tab or a failed read. The
    // form is then empty but consistent: the snapshots match what is shown, and FChanged is
    // cleared last, after the setters have had their effect.
    const auto done = qScopeGuard([this] {
        const QString type = cmbDataType->currentText();
        rdoOutputType->setEnabled(cmbDataType->currentIndex() >= 0 && type != ReportTagCaption(rtObject));
        m_nameSnapshot = txtName->text();
        m_shownIndex = tabReport->currentIndex();
        m_loading = false;
        FChanged = false;
        UpdateActions();
    });
    txtName->clear();
    txtXlsFile->clear();
    // CheckReportDefinition refuses 0, so a new definition cannot be saved until the user has
    // entered both numbers.
    txtBodyTop->setText(QStringLiteral("0"));
    txtBodyCount->setText(QStringLiteral("0"));
    rdoSeparateFile->setChecked(true);
    cmbDataType->setCurrentIndex(-1);
    dataTypeChanged();
    for (TqvStringGrid* g : {grdHeaderCol, grdBodyCol1, grdBodyCol2})
        resetGrid(g);

    const int index = tabReport->currentIndex();
    if (index < 0 || tabReport->tabText(index).isEmpty())
        return;
    const QString name = tabReport->tabText(index);
    ReportDefinition def;
    if (!ReadDocumentShown([&] { def = ReadReportDefinition(ReportDefinitionFile(name), NumberRule::Lenient); }))
        return;
    // Set before the type, because dataTypeChanged would otherwise find the name empty and propose
    // one.
    txtName->setText(name);
    // The resolved path is what the field shows, and therefore what the next save writes into the
    // definition.
    txtXlsFile->setText(ResolveReportTemplate(def.xlsFile, qvOption.ExcelExt));
    txtBodyTop->setText(QString::number(def.bodyTop));
    txtBodyCount->setText(QString::number(def.bodyCount));
    (def.outputType == 1 ? rdoSeparateSheet : rdoSeparateFile)->setChecked(true);
    // The type has to come before the items, as a change of type empties the three grids. A type
    // that is not among those offered gives -1 and leaves the box blank.
    cmbDataType->setCurrentIndex(int(cmbDataType->findText(ReportTagCaption(def.type))));
    dataTypeChanged();
    const std::pair<TqvStringGrid*, const QList<ReportItem>*> sections[] = {
        {grdHeaderCol, &def.header}, {grdBodyCol1, &def.body}, {grdBodyCol2, &def.body2}};
    for (const auto& [g, items] : sections) {
        for (const ReportItem& i : *items)
            appendItem(g, ReportTagCaption(i.tag), i.row, i.col);
        g->SetRow(1);
    }
}

// Items belong to a type, so a real change of type discards the rows of all three grids. Comparing
// with the snapshot keeps the rows when the same type is reported twice. While loading, the grids
// are reset as well, but the form is not marked as changed.
void TfrmXLSSetup::dataTypeChanged()
{
    const QString type = cmbDataType->currentIndex() < 0 ? QString() : cmbDataType->currentText();
    if (type != m_typeSnapshot) {
        if (!m_loading)
            FChanged = true;
        for (TqvStringGrid* g : {grdHeaderCol, grdBodyCol1, grdBodyCol2})
            resetGrid(g);
        m_typeSnapshot = type;
    }
    if (txtName->text().trimmed().isEmpty() && !type.isEmpty()) {
        auto taken = [this](const QString& name) {
            for (int i = 0; i < tabReport->count(); ++i)
                if (tabReport->tabText(i).compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        QString name = type;
        // Tries the caption itself, then 1, 2 and so on behind it, ignoring case as file names
        // may. With the tabs "X" and "x1", type X is proposed as "X2".
        for (int n = 1; taken(name); ++n)
            name = type + QString::number(n);
        txtName->setText(name);
    }
    // The object type has no choice between separate files and sheets.
    rdoOutputType->setEnabled(!type.isEmpty() && type != ReportTagCaption(rtObject));
    UpdateActions();
}

// Stops at the first fault, tells the user and puts the focus on the field concerned. Nothing is
// changed, so the caller can simply give up the save.
bool TfrmXLSSetup::CheckReportDefinition()
{
    auto warn = [](const QString& text, QWidget* focus) {
        ShowMessageBox(text, MB_ICONWARNING);
        focus->setFocus();
        return false;
    };
    if (cmbDataType->currentIndex() < 0)
        return warn(FormatText(QStringLiteral("%sを入力して下さい。"), {QStringLiteral("定義タイプ")}), cmbDataType);
    const QString name = txtName->text().trimmed();
    if (name.isEmpty())
        return warn(FormatText(QStringLiteral("%sを入力して下さい。"), {QStringLiteral("Excel定義名")}), txtName);
    // Tab captions are file names: compared with the name as it will be stored, so that blanks
    // around it cannot make it overwrite another definition.
    for (int i = 0; i < tabReport->count(); ++i)
        if (i != tabReport->currentIndex() && tabReport->tabText(i).compare(name, Qt::CaseInsensitive) == 0)
            return warn(FormatText(QStringLiteral("同じ%sが既に存在しています。"), {QStringLiteral("Excel定義名")}), txtName);
    if (txtXlsFile->text().trimmed().isEmpty())
        return warn(FormatText(QStringLiteral("%sを入力して下さい。"), {QStringLiteral("フォームファイル")}), txtXlsFile);
    if (!PositiveInt(txtBodyTop->text()))
        return warn(QStringLiteral("行の指定が無効です。"), txtBodyTop);
    if (!PositiveInt(txtBodyCount->text()))
        return warn(QStringLiteral("行の指定が無効です。"), txtBodyCount);
    for (TqvStringGrid* g : {grdHeaderCol, grdBodyCol1, grdBodyCol2})
        for (int r = 1; r < g->RowCount(); ++r) {
            // GridItems leaves out the same rows, so numbers left in a row without an item neither
            // block the save nor get stored.
            if (g->Cells(gcItem, r).trimmed().isEmpty())
                continue;
            for (int c : {gcRow, gcCol})
                if (!PositiveInt(g->Cells(c, r))) {
                    ShowMessageBox(c == gcRow ? QStringLiteral("行の指定が無効です。") : QStringLiteral("桁の指定が無効です。"), MB_ICONWARNING);
                    g->setFocus();
                    g->SetRow(r);
                    g->SetCol(c);
                    return false;
                }
        }
    return true;
}

// Returns true only when the file has been written. On false the form and FChanged stay as they
// are, so the user can correct the entry and try again. The tab captions are not updated here;
// callers that stay open rebuild the list.
bool TfrmXLSSetup::SaveReportDefinition()
{
    if (!CheckReportDefinition())
        return false;
    ReportDefinition def;
    def.xlsFile = txtXlsFile->text();
    def.bodyTop = txtBodyTop->text().trimmed().toInt();
    def.bodyCount = txtBodyCount->text().trimmed().toInt();
    def.outputType = rdoSeparateSheet->isChecked() ? 1 : 0;
    def.type = IndexOfReportTag(cmbDataType->currentText(), 0);
    def.header = GridItems(grdHeaderCol);
    def.body = GridItems(grdBodyCol1);
    def.body2 = GridItems(grdBodyCol2);
    const QString name = txtName->text().trimmed();
    try {
        // The new file is written before the old one is removed, so a failed write during a rename
        // leaves the old definition on disk.
        WriteReportDefinition(ReportDefinitionDir(), name, def);
        // Empty for a new tab, in which case there is no earlier file to remove.
        const QString old = m_nameSnapshot.trimmed();
        if (txtName->text() != m_nameSnapshot && !old.isEmpty() && old != name) {
            // A rename; on a file system that ignores case the old name may be the new file.
            const QFileInfo oldFile(ReportDefinitionFile(old));
            const QFileInfo newFile(ReportDefinitionFile(name));
            // Renaming "Abc" to "abc" may give one file under both names; the canonical paths are
            // then equal and the file just written is kept.
            if (oldFile.exists() && oldFile.canonicalFilePath() != newFile.canonicalFilePath())
                QFile::remove(oldFile.filePath());
        }
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
    m_nameSnapshot = txtName->text();
    FChanged = false;
    UpdateActions();
    return true;
}

void TfrmXLSSetup::actOkExecute()
{
    if (SaveReportDefinition())
        LoadReportList();
}

// With no tab at all this does nothing; the empty form then serves as the new definition, since
// typing in it enables saving.
void TfrmXLSSetup::actAddExecute()
{
    if (tabReport->currentIndex() < 0 || FChanged)
        return;
    m_loading = true;
    tabReport->setCurrentIndex(tabReport->addTab(QString()));
    m_loading = false;
    LoadReportDefinition();
    // LoadReportDefinition has just cleared the flag. Raising it again marks the unnamed tab as
    // unsaved, so leaving it asks the user.
    FChanged = true;
    UpdateActions();
}

void TfrmXLSSetup::actDeleteExecute()
{
    const int index = tabReport->currentIndex();
    if (index < 0 || FChanged)
        return;
    // The second button is the default, so pressing Enter at once does not delete.
    if (ShowMessageBoxFmt(QStringLiteral("この%sを削除しますか？"), {QStringLiteral("レポート定義")}, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
        return;
    const QString caption = tabReport->tabText(index);
    if (!caption.isEmpty()) {
        const QString file = ReportDefinitionDir() + caption + QStringLiteral(".def");
        // A file that is already gone counts as deleted. If removal fails, the list is not rebuilt
        // and the tab stays.
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            HandleException(std::make_exception_ptr(Exception(QStringLiteral("ファイル %1 を削除できません。").arg(file))));
            return;
        }
    }
    LoadReportList();
}

// Tabs are made from files only, so reloading also removes a new tab that was never saved.
void TfrmXLSSetup::actRefreshExecute()
{
    if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        LoadReportList();
}

bool TfrmXLSSetup::askSave(bool reloadAfterSave)
{
    const int answer = ShowMessageBox(QStringLiteral("情報が変更されています。保存しますか？"), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES) {
        if (!SaveReportDefinition())
            return false;
        if (reloadAfterSave)
            LoadReportList();
    }
    return true;
}

// The tab bar has already moved when this is called. With unsaved changes it is first moved back,
// because the form still holds the old tab's data and CheckReportDefinition leaves the current tab
// out of its search for duplicate names; saving with the other tab current would report the
// definition's own name as taken. Cancel then simply stays there.
void TfrmXLSSetup::tabChanged(int index)
{
    if (m_loading)
        return;
    if (FChanged && index != m_shownIndex) {
        const int back = m_shownIndex;
        m_loading = true;
        tabReport->setCurrentIndex(back);
        m_loading = false;
        const int answer = ShowMessageBox(QStringLiteral("情報が変更されています。保存しますか？"), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES) {
            // Saved: the rebuilt list shows its first tab.
            if (SaveReportDefinition())
                LoadReportList();
            return;
        }
        // No: the changes are dropped; an unsaved new tab goes with them.
        const QString target = tabReport->tabText(index);
        m_loading = true;
        if (back >= 0 && tabReport->tabText(back).isEmpty()) {
            tabReport->removeTab(back);
            // Removing a tab to the left shifts the target by one: with back 1 and index 3, the
            // wanted tab is now at 2.
            if (back < index)
                --index;
        }
        tabReport->setCurrentIndex(index);
        m_loading = false;
    }
    LoadReportDefinition();
}

void TfrmXLSSetup::browseTemplate()
{
    const QString filter = (qvOption.ExcelExt.compare(QStringLiteral(".xlsx"), Qt::CaseInsensitive) == 0
                                ? QStringLiteral("Excelファイル(*.xlsx)")
                                : QStringLiteral("Excelファイル(*.xls)")) +
                           QStringLiteral(";;すべてのファイル(*)");
    // Only the file name of the present entry is kept; the search starts in the definition folder
    // whatever path the field holds. The joining relies on ReportDefinitionDir() ending in a
    // separator.
    const QFileInfo current(txtXlsFile->text());
    const QString start = current.fileName().isEmpty() ? ReportDefinitionDir()
                                                       : ReportDefinitionDir() + current.fileName();
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("フォームファイルの選択"), start, filter);
    if (file.isEmpty())
        return;
    txtXlsFile->setText(file);
    // setText sends no textChanged when the text stays the same, so this marks the form as changed
    // even if the same file is picked again.
    setChanged();
}

// The flag may be raised by the cell edit committed on the first line, so it is tested only
// afterwards. After Yes the dialog closes only if the save succeeded; after No it closes without
// writing.
void TfrmXLSSetup::reject()
{
    ExitActiveControl(this); // a pending cell edit is committed first
    if (!FChanged) {
        QDialog::reject();
        return;
    }
    const int answer = ShowMessageBox(QStringLiteral("情報が変更されています。保存しますか？"), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return;
    if (answer == IDYES) {
        if (SaveReportDefinition())
            accept();
        return;
    }
    QDialog::reject();
}

// Puts an empty row above the current one and selects it. If it is left without an item, it is
// dropped on saving.
void TfrmXLSSetup::gridAdd(TqvStringGrid* g)
{
    const int r = g->Row();
    if (r < 1 || r >= g->RowCount() - 1)
        return;
    g->InsertRow(r);
    g->SetRow(r);
    setChanged();
}

void TfrmXLSSetup::gridDelete(TqvStringGrid* g)
{
    const int r = g->Row();
    if (r < 1 || r >= g->RowCount() - 1)
        return;
    g->DeleteRow(r);
    // The row that moved up is selected: with RowCount 4, deleting row 2 leaves RowCount 3 and the
    // selection on row 2, now the blank entry row.
    g->SetRow(std::min(r, g->RowCount() - 1));
    setChanged();
}

// Row 1 is refused because the move would swap it with the header.
void TfrmXLSSetup::gridUp(TqvStringGrid* g)
{
    const int r = g->Row();
    if (r <= 1 || r >= g->RowCount() - 1)
        return;
    g->MoveRow(r, r - 1);
    g->SetRow(r - 1);
    // The row may have moved above the visible part, so the grid is scrolled back to show it.
    if (g->TopRow() > r - 1)
        g->SetTopRow(r - 1);
    setChanged();
}

void TfrmXLSSetup::gridDown(TqvStringGrid* g)
{
    const int r = g->Row();
    // RowCount() - 2 is the last entry, which would change places with the blank row. With
    // RowCount 5, row 2 can move to 3, but row 3 stays.
    if (r < 1 || r >= g->RowCount() - 2)
        return;
    g->MoveRow(r, r + 1);
    g->SetRow(r + 1); // focusing the cell scrolls it into view
    setChanged();
}

} // namespace qv
