/*
 * Shows one sequence for viewing, editing, creating, advancing and resetting, and re-creates it
 * from its edited source. The constructor builds the pages before Start; ShowData then fills the
 * fields through Read and keeps what they hold in m_loaded. GetDDL turns the page in front into
 * statements: CREATE or ALTER from the fields, the grant page's own text, or a drop, the script
 * and the batches that restore what the drop loses. It also notes in m_standingLeaveOut which
 * catalog values may differ afterwards, and RecreateLeaveOut returns these, so GetDDL has to run
 * before it. The statement texts and number rules come from the seq functions, while reading the
 * database and asking the user happen here.
 */
#include "objects/sequence_window.h"

#include "objects/name_questions.h"
#include "objects/object_name.h"
#include "services/connection_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/kept_grants.h"
#include "connection/source_text.h"
#include "objects/object_pages.h"
#include "objects/source_renamed.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "tables/define_text.h"
#include "tables/definition_registry.h"
#include "tables/form_page_frame.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {

namespace {
// Describes this window to the shared base class: an object that lives in a schema and has a
// source page. The constructor passes it on before any member of TfrmSeq exists, so it is a free
// function that uses no window.
DefineKind SeqKind()
{
    DefineKind k;
    k.windowClass = &TfrmSeq::staticMetaObject;
    k.objType = ObjType::Sequence;
    k.word = QStringLiteral("SEQUENCE");
    k.settingsKey = QStringLiteral("SEQ");
    k.menuTitle = QStringLiteral("SEQUENCE(&O)");
    k.hasSchema = true;
    k.hasSource = true;
    return k;
}

// A number of the definition page that the add action compares as a 64-bit integer.
qint64 Int64Of(const QString& text)
{
    bool ok = false;
    // The conversion fails for empty text, for anything but a whole number and for a value outside
    // 64 bits. Raising stops the caller before a zero could enter its comparison.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' は有効な整数ではありません。").arg(text.trimmed()));
    return v;
}
} // namespace

TfrmSeq::TfrmSeq(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                 TOpenMode mode)
    : TfrmSeq(owner, database, schema, objectName, mode, false)
{
}

// Start is called here and not left to the base constructor, because virtual calls reach the
// overrides of this class only once its own constructor body runs. Those overrides use the
// widgets, so both build steps come first.
TfrmSeq::TfrmSeq(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                 TOpenMode mode, bool scriptMode)
    : TfrmAlterable(owner, SeqKind(), DefineArgs{database, schema, objectName, mode}, scriptMode)
{
    setObjectName(QStringLiteral("frmSeq"));
    BuildDefinePage();
    BuildPages();
    Start();
    UpdateSeqActions();
}

// Initial values are set before the matching signal is connected wherever the slot would touch a
// widget that does not exist yet or would count as an edit by the user. Keep that order when
// adding a field.
void TfrmSeq::BuildDefinePage()
{
    actInc = new QAction(QStringLiteral("加算(&I)"), this);
    actInc->setToolTip(QStringLiteral("SEQUENCEの現在値に増分値を加算します。"));
    actInc->setStatusTip(actInc->toolTip());
    // The button further down triggers this action instead of calling the method, so menu and
    // button share one path, and a disabled action ignores both.
    connect(actInc, &QAction::triggered, this, [this] { Guard([this] { actIncExecute(); }); });
    actReset = new QAction(QStringLiteral("リセット"), this);
    actReset->setToolTip(QStringLiteral("SEQUENCEの現在値を初期値に設定します。"));
    actReset->setStatusTip(actReset->toolTip());
    connect(actReset, &QAction::triggered, this, [this] { Guard([this] { actResetExecute(); }); });
    // The menu: create and delete, a separator and the add action.
    mnuTool->clear();
    mnuTool->addActions({actCompile, actDelete});
    mnuTool->addSeparator();
    mnuTool->addAction(actInc);

    auto* grid = new QGridLayout(tabDefine);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, tabDefine);
        l->setBuddy(buddy);
        return l;
    };
    // Makes a number field whose text passes through NumberChanged at each change, also when the
    // program sets it. The width leaves room for a bigint bound such as -9223372036854775808.
    const auto number = [this](const QString& name, bool minus) {
        auto* e = new TqvNumEdit(tabDefine);
        e->setObjectName(name);
        e->setAllowMinus(minus);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-99999999999999999999")) + 12);
        connect(e, &QLineEdit::textChanged, this, [this, e] { NumberChanged(e); });
        return e;
    };

    pnlCurrent = new QLabel(tabDefine);
    pnlCurrent->setObjectName(QStringLiteral("pnlCurrent"));
    pnlCurrent->setFrameShape(QFrame::Panel);
    pnlCurrent->setFrameShadow(QFrame::Sunken);
    pnlCurrent->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCurrent = label(QStringLiteral("現 在 値"), pnlCurrent);
    btnInc = new QPushButton(actInc->text(), tabDefine);
    btnInc->setObjectName(QStringLiteral("btnInc"));
    btnInc->setToolTip(actInc->toolTip());
    connect(btnInc, &QPushButton::clicked, actInc, &QAction::trigger);
    btnReset = new QPushButton(actReset->text(), tabDefine);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnReset->setToolTip(actReset->toolTip());
    connect(btnReset, &QPushButton::clicked, actReset, &QAction::trigger);
    auto* current = new QHBoxLayout;
    current->addWidget(pnlCurrent, 1);
    current->addWidget(btnInc);
    current->addWidget(btnReset);

    cmbDataType = new TqvDropDownCombo(tabDefine);
    cmbDataType->setObjectName(QStringLiteral("cmbDataType"));
    cmbDataType->setEditable(true);
    cmbDataType->setMinimumContentsLength(12);
    // Set before the signal is connected: cmbDataTypeOnChange writes to the precision, minimum and
    // maximum fields, which are created further down.
    cmbDataType->setEditText(QStringLiteral("bigint"));
    cmbDataType->OnDropDown = [this] { cmbDataTypeDropDown(); };
    connect(cmbDataType, &QComboBox::currentTextChanged, this, [this] { cmbDataTypeOnChange(); });
    txtPrecision = number(QStringLiteral("txtPrecision"), false);
    txtPrecision->setMaxLength(2);
    // 19 is the precision DefaultsFor gives for bigint, the type shown at the start; as for each
    // integer type, the field is disabled.
    txtPrecision->setText(QStringLiteral("19"));
    txtPrecision->setEnabled(false);
    txtLastNo = number(QStringLiteral("txtLastNo"), true);
    txtInc = number(QStringLiteral("txtInc"), true);
    txtInc->setText(QStringLiteral("1"));
    txtMin = number(QStringLiteral("txtMin"), true);
    txtMax = number(QStringLiteral("txtMax"), true);
    chkNoMin = new TqvCheckBox(QStringLiteral("NoMinValue"), tabDefine);
    chkNoMin->setObjectName(QStringLiteral("chkNoMin"));
    chkNoMin->setChecked(true);
    chkNomax = new TqvCheckBox(QStringLiteral("NoMaxValue"), tabDefine);
    chkNomax->setObjectName(QStringLiteral("chkNomax"));
    chkNomax->setChecked(true);
    // Both boxes are already ticked when their signals are connected below, so no signal disables
    // these fields and it is done by hand.
    txtMin->setEnabled(false);
    txtMax->setEnabled(false);
    connect(chkNoMin, &QCheckBox::toggled, this, [this](bool on) { txtMin->setEnabled(!on); });
    connect(chkNomax, &QCheckBox::toggled, this, [this](bool on) { txtMax->setEnabled(!on); });
    chkCycle = new TqvCheckBox(QStringLiteral("循　　環"), tabDefine);
    chkCycle->setObjectName(QStringLiteral("chkCycle"));

    rdoCacheDefault = new TqvRadioButton(QStringLiteral("既定値"), tabDefine);
    rdoCacheDefault->setObjectName(QStringLiteral("rdoCacheDefault"));
    rdoCacheSpecified = new TqvRadioButton(QStringLiteral("指定値"), tabDefine);
    rdoCacheSpecified->setObjectName(QStringLiteral("rdoCacheSpecified"));
    rdoCacheNothing = new TqvRadioButton(QStringLiteral("なし"), tabDefine);
    rdoCacheNothing->setObjectName(QStringLiteral("rdoCacheNothing"));
    // The group makes the three choices exclusive, so ticking one clears the others and Current()
    // finds at most one of them set.
    auto* cacheGroup = new QButtonGroup(this);
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(rdoCacheDefault), static_cast<QAbstractButton*>(rdoCacheSpecified),
                               static_cast<QAbstractButton*>(rdoCacheNothing)})
        cacheGroup->addButton(b);
    rdoCacheDefault->setChecked(true);
    txtCacheSize = number(QStringLiteral("txtCacheSize"), false);
    txtCacheSize->setText(QStringLiteral("20"));
    txtCacheSize->setEnabled(false);
    connect(rdoCacheSpecified, &QAbstractButton::toggled, this, [this](bool on) { txtCacheSize->setEnabled(on); });
    auto* cache = new QHBoxLayout;
    cache->addWidget(rdoCacheDefault);
    cache->addWidget(rdoCacheSpecified);
    cache->addWidget(rdoCacheNothing);
    cache->addStretch(1);

    int row = 0;
    grid->addWidget(lblCurrent, row, 0);
    grid->addLayout(current, row++, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("データ型"), cmbDataType), row, 0);
    grid->addWidget(cmbDataType, row, 1);
    grid->addWidget(label(QStringLiteral("有効桁数"), txtPrecision), row, 2);
    grid->addWidget(txtPrecision, row++, 3);
    grid->addWidget(label(QStringLiteral("初 期 値"), txtLastNo), row, 0);
    grid->addWidget(txtLastNo, row++, 1);
    grid->addWidget(label(QStringLiteral("増　　分"), txtInc), row, 0);
    grid->addWidget(txtInc, row++, 1);
    grid->addWidget(label(QStringLiteral("範囲(最小)"), txtMin), row, 0);
    grid->addWidget(txtMin, row, 1);
    grid->addWidget(chkNoMin, row++, 2, 1, 2);
    grid->addWidget(label(QStringLiteral("　　(最大)"), txtMax), row, 0);
    grid->addWidget(txtMax, row, 1);
    grid->addWidget(chkNomax, row++, 2, 1, 2);
    grid->addWidget(chkCycle, row++, 1);
    grid->addWidget(label(QStringLiteral("キャッシュ"), rdoCacheDefault), row, 0);
    grid->addLayout(cache, row++, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("キャッシュサイズ"), txtCacheSize), row, 0);
    grid->addWidget(txtCacheSize, row++, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);
    ScrollWhenLow(tabDefine); // its rows need more height than a small main area has

    // The list holds the fields whose edits count as a change of the definition. A new input has
    // to be added here and to Current(), or its edits go unnoticed or never reach the statements.
    for (QWidget* c : std::initializer_list<QWidget*>{txtPrecision, txtLastNo, txtInc, txtMin, txtMax, txtCacheSize,
                                                       chkNoMin, chkNomax, chkCycle, rdoCacheDefault, rdoCacheSpecified,
                                                       rdoCacheNothing, cmbDataType})
        TrackChanges(c);
    // Add and reset follow the modified state.
    for (QLineEdit* e : {static_cast<QLineEdit*>(txtPrecision), static_cast<QLineEdit*>(txtLastNo),
                         static_cast<QLineEdit*>(txtInc), static_cast<QLineEdit*>(txtMin), static_cast<QLineEdit*>(txtMax),
                         static_cast<QLineEdit*>(txtCacheSize), static_cast<QLineEdit*>(txtName)})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateSeqActions(); });
    // UpdateSeqActions asks Modified(), and Qt runs slots in the order they were connected, so
    // these connections stand after the TrackChanges calls.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(chkNoMin), static_cast<QAbstractButton*>(chkNomax),
                               static_cast<QAbstractButton*>(chkCycle), static_cast<QAbstractButton*>(rdoCacheDefault),
                               static_cast<QAbstractButton*>(rdoCacheSpecified),
                               static_cast<QAbstractButton*>(rdoCacheNothing)})
        connect(b, &QAbstractButton::toggled, this, [this] { UpdateSeqActions(); });
    connect(cmbSchema, &QComboBox::currentTextChanged, this, [this] { UpdateSeqActions(); });
}

// Adds the two pages that need an existing sequence; ExistingOnlyPages names them together with
// the source page.
void TfrmSeq::BuildPages()
{
    tabGrant = NewGrantPage(pagObject);
    pagObject->addTab(tabGrant, QStringLiteral("権限"));
    tabCross = NewCrossPage(pagObject);
    pagObject->addTab(tabCross, QStringLiteral("依存関係"));
}

QString TfrmSeq::Database() const { return NameInWindow(*this, cmbDatabase->currentText()); }
QString TfrmSeq::Schema() const { return NameInWindow(*this, cmbSchema->currentText()); }
QString TfrmSeq::Name() const { return NameInWindow(*this, txtName->text()); }

// Modes without a page of their own, among them omDefine, open the definition page.
QWidget* TfrmSeq::PageForMode(TOpenMode mode)
{
    switch (mode) {
    case omSource: return tabSource;
    case omCross: return tabCross;
    case omGrant: return tabGrant;
    default: return tabDefine;
    }
}

QList<QWidget*> TfrmSeq::ExistingOnlyPages() { return {tabSource, tabGrant, tabCross}; }

// Brings the fields in line with whether the sequence exists yet. A new one has no current value
// to show, add to or reset, so that row is hidden.
void TfrmSeq::ChangedIsNew()
{
    // A new sequence's schema and name are typed in upper case; an existing one keeps the
    // names of the catalog (on a case-sensitive collation they are different names).
    const CharCase c = IsNew() ? CharCase::Upper : CharCase::Normal;
    cmbSchema->setCharCase(c);
    txtName->setCharCase(c);
    TfrmDefine::ChangedIsNew();
    // The script mode only writes text, so the rest, which arranges visible controls, is left out.
    if (ScriptMode())
        return;
    for (QWidget* w : {static_cast<QWidget*>(lblCurrent), static_cast<QWidget*>(pnlCurrent),
                       static_cast<QWidget*>(btnInc), static_cast<QWidget*>(btnReset)})
        w->setVisible(!IsNew());
    rdoCacheSpecified->setEnabled(!IsNew());
    UpdateSeqActions();
}

void TfrmSeq::UpdateSeqActions()
{
    // Adding and resetting act on the sequence in the database, while the checks before them read
    // the fields. With unsaved edits the two could disagree, so the actions wait until the edits
    // are applied or dropped.
    const bool on = !IsNew() && !Modified() && !ScriptMode();
    actInc->setEnabled(on);
    actReset->setEnabled(on);
    btnInc->setEnabled(on);
    btnReset->setEnabled(on);
}

// setText raises textChanged and enters this method again; the second pass finds no point and ends
// the recursion.
void TfrmSeq::NumberChanged(TqvNumEdit* edit)
{
    // The fields hold whole numbers: a typed point goes ("1.5" leaves "15").
    if (edit->text().contains(QLatin1Char('.')))
        edit->setText(seq::WithoutPoints(edit->text()));
}

// The list is read anew each time it opens, and clearing it first keeps entries from doubling.
void TfrmSeq::cmbDataTypeDropDown()
{
    Session()->GetDataType(FDataType, ObjType::Sequence);
    cmbDataType->clear();
    cmbDataType->addItems(FDataType);
}

void TfrmSeq::cmbDataTypeOnChange()
{
    // Filling from the catalog also changes the combo's text. Without this test the type's
    // defaults would overwrite the values just read; for an existing sequence the type is fixed
    // anyway.
    if (m_filling || !IsNew())
        return;
    const QString type = cmbDataType->currentText();
    // Choosing smallint writes 5, -32768 and 32767 and disables the precision. A name not in the
    // table, including one only half typed, gives empty texts and clears the three fields.
    const seq::TypeDefaults d = seq::DefaultsFor(type);
    txtPrecision->setText(d.precision);
    txtMin->setText(d.minimum);
    txtMax->setText(d.maximum);
    txtPrecision->setEnabled(!seq::IsIntegerType(type));
}

// Takes the fields as they stand, untrimmed except for the type; the seq functions trim when they
// write. AlterText compares two results of this method, so both sides have gone through the same
// fields.
seq::Definition TfrmSeq::Current() const
{
    seq::Definition d;
    d.type = cmbDataType->currentText().trimmed();
    d.precision = txtPrecision->text();
    d.start = txtLastNo->text();
    d.increment = txtInc->text();
    d.minimum = txtMin->text();
    d.maximum = txtMax->text();
    d.noMin = chkNoMin->isChecked();
    d.noMax = chkNomax->isChecked();
    d.cycle = chkCycle->isChecked();
    d.cache = rdoCacheSpecified->isChecked() ? seq::Cache::Specified
              : rdoCacheNothing->isChecked() ? seq::Cache::None
                                             : seq::Cache::Default;
    d.cacheSize = txtCacheSize->text();
    return d;
}

// Returns false and leaves the output untouched when the sequence no longer exists or cannot be
// found under its name. The two values fill :OWNER and :NAME in that order.
bool TfrmSeq::Read(Loaded& out)
{
    const QList<QStringList> rows = Session()->OpenRows(seq::DefinitionQuery(Database()), {Schema(), Name()});
    if (rows.isEmpty())
        return false;
    const seq::CatalogSequence read = seq::SequenceFromCatalog(rows.first());
    out.current = read.current;
    out.def = read.def;
    out.systemTypeId = read.systemTypeId;
    return true;
}

void TfrmSeq::ShowData(bool isDrop)
{
    WaitCursor cursor;
    {
        // While m_filling is set, cmbDataTypeOnChange does nothing, so the order in which the
        // fields are filled below does not matter to it.
        const FillScope fill(this, m_filling);
        if (!IsNew()) {
            Loaded l;
            if (!Read(l)) {
                // The message appears only when the window is being shown; a script run ends
                // without a box. The lines after it rely on Abort not returning.
                if (SourceMode == smShow)
                    Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
                Abort();
            }
            pnlCurrent->setText(l.current);
            cmbDataType->setEditText(l.def.type);
            txtPrecision->setText(l.def.precision);
            txtLastNo->setText(l.def.start);
            txtMin->setText(l.def.minimum);
            txtMax->setText(l.def.maximum);
            txtInc->setText(l.def.increment);
            chkCycle->setChecked(l.def.cycle);
            rdoCacheNothing->setChecked(l.def.cache == seq::Cache::None);
            rdoCacheSpecified->setChecked(l.def.cache == seq::Cache::Specified);
            rdoCacheDefault->setChecked(l.def.cache == seq::Cache::Default);
            // For the other two settings the field keeps its earlier text, since the catalog gives
            // no size worth showing.
            if (l.def.cache == seq::Cache::Specified)
                txtCacheSize->setText(l.def.cacheSize);
            chkNoMin->setChecked(l.def.noMin);
            chkNomax->setChecked(l.def.noMax);
        } else if (txtMin->text().isEmpty() && txtMax->text().isEmpty()) {
            // A new window: the defaults of the type shown.
            m_filling = false;
            // The method returns at once while m_filling is set, so the flag is lowered for this
            // one call and raised again for the rest of the fill.
            cmbDataTypeOnChange();
            m_filling = true;
        }
        // A check box set to the state it already has sends no signal, so the enabled states are
        // worked out again from the final values.
        UpdateFields();
        // Taken after the fields are filled and not from the catalog row, because the later
        // comparison is between field texts. Taken earlier, it would make AlterText report changes
        // the user never made.
        m_loaded = Current();
        if (SourceMode == smShow && SourcePageActive())
            SetSourceLines(isDrop ? GetSourceDrop() : GetSourceCreate());
        // Only the page in front is filled; the grant and dependency pages need an existing
        // sequence.
        if (SourceMode == smShow && !IsNew()) {
            if (pagObject->currentWidget() == tabGrant)
                ShowGrantPage(tabGrant, Database(), Schema(), Name());
            else if (pagObject->currentWidget() == tabCross)
                ShowCrossPage(tabCross, Database(), Schema(), Name());
        }
    }
    // The signals during the fill already ran this on half-filled fields; this last call settles
    // the buttons on the final state.
    UpdateSeqActions();
}

void TfrmSeq::UpdateFields()
{
    txtMin->setEnabled(!chkNoMin->isChecked());
    txtMax->setEnabled(!chkNomax->isChecked());
    cmbDataType->setEnabled(IsNew());
    txtPrecision->setEnabled(IsNew() && !seq::IsIntegerType(cmbDataType->currentText()));
    txtCacheSize->setEnabled(rdoCacheSpecified->isChecked());
}

// The other name is used only when both schema and name are given; one alone leaves the sequence's
// own names in place. The definition always comes from the fields.
QStringList TfrmSeq::GetSourceCreate() const
{
    const bool copy = !NewSchema.isEmpty() && !NewObjectName.isEmpty();
    const QString schema = copy ? NewSchema : Schema();
    const QString name = copy ? NewObjectName : Name();
    return seq::CreateText(SwitchDatabase(Database()), GetSchemaPrefix(schema), name, Current());
}

QStringList TfrmSeq::GetSourceAlter() const { return seq::AlterText(Schema(), Name(), Current(), m_loaded); }

QStringList TfrmSeq::GetSourceDrop() const { return seq::DropText(Database(), Schema(), Name()); }

// On the source page, applying drops the sequence and runs the script, while the other pages
// change it in place.
bool TfrmSeq::RecreatesObject() const { return pagObject->currentWidget() == tabSource; }

// Only reads and builds text: every question to the user comes before the first statement runs, so
// an answer that aborts leaves the sequence as it was. On the source page the batches come in the
// order drop, script, restart, owner, grants and extended properties, since each later one needs
// the sequence the script creates.
QStringList TfrmSeq::GetDDL()
{
    // The notes belong to one run. Without the clearing, those of an earlier script would excuse
    // differences of this one.
    m_standingLeaveOut.clear();
    QStringList lines;
    QWidget* page = pagObject->currentWidget();
    if (page == tabGrant)
        return GrantPageSource(tabGrant);
    if (page == tabSource) {
        // An emptied editor drops nothing.
        if (IsBlankScript(SourceLines()))
            return {};
        // Re-created from its source: it goes on where the dropped one stood, and its users
        // keep their permissions, on the sequence as the script leaves it (its name may be another).
        renamed::RefuseUnqualified(Schema(), Name(), SourceLines(), QLatin1String("SEQUENCE"), QStringLiteral("シーケンス"));
        const source::ModuleName after = NameAfterCompile();
        // Read again and not taken from m_loaded, because other sessions may have drawn values
        // since the window was filled.
        Loaded now;
        if (!Read(now))
            Abort();
        // Grants and owner disappear with the drop, so they are read while the sequence still
        // stands.
        const QList<kept::Grant> keptGrants = kept::ReadGrants(*Session(), Database(), Schema(), Name());
        const QString owner = kept::ReadOwner(*Session(), Session()->DBVer, Database(), Schema(), Name());
        lines << GetSourceDrop() << SourceLines();
        // The batches added below must not run into the user's last statement. A script that ends
        // in "GO" in any letter case gets no second one.
        if (!lines.isEmpty() && lines.last().trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) != 0)
            lines << QStringLiteral("go");
        seq::Standing standing = seq::StandingFromCatalog(
            now.current, Session()->OpenRows(seq::StandingQuery(Session()->DBVer, Database()), {Schema(), Name()}).value(0));
        // The definition the script gives it (nullopt where its CREATE SEQUENCE cannot be read:
        // the server then decides on the values).
        // The script's sequence is found by its name as the database compares names: the server
        // answers a near twin first.
        std::optional<seq::Stated> stated;
        principal::NameRule names(Database());
        ReadWithAnswers(*Session(), Session()->IsAzure, names, [&] { stated = seq::StatedDefinition(SourceLines(), after.name, names); });
        // Example: start 1 and current value 1 on an older server. Either 1 was handed out and 2
        // comes next, or 1 is still to come. The box names the next value under the script's
        // definition, or the catalog's where the script cannot be read; if there is none, it names
        // the current value.
        if (seq::UseUnknown(standing, now.def.start)) {
            // Before 2017 the server does not say whether the start value was handed out.
            const QString next = seq::NextValue(now.current, stated ? stated->increment : now.def.increment,
                                                stated ? stated->minimum : now.def.minimum,
                                                stated ? stated->maximum : now.def.maximum,
                                                stated ? stated->cycle : now.def.cycle)
                                     .value_or(now.current);
            const int answer = Box(QStringLiteral("シーケンス %1 の現在値 %2 は開始値と同じため、この値が既に使われたかどうかをサーバーから読み取れません。\n"
                                                  "使われた値として %3 から再開しますか？\n"
                                                  "「いいえ」を選ぶと、スクリプトの開始値から再開します。")
                                       .arg(Name(), now.current, next),
                                   MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                Abort();
            // Yes leads to the restart batches below, No to the script's own START WITH. After
            // this the use is no longer unknown.
            standing.used = answer == IDYES;
        }
        const QString current = QStringLiteral("sequence: current_value");
        // Three ways follow: never used leaves the script's start in force, a current value
        // outside the new bounds needs the user's consent, and anything else is put back by
        // RestartText. An example of the second is the current value 500 under a script with
        // MAXVALUE 100.
        if (standing.used == false) {
            // Never used: the script's START WITH comes next, and the server reads it as the
            // current value; a start the user changed changes that too.
            if (!stated || !seq::SameNumber(stated->start, now.def.start))
                m_standingLeaveOut << current;
        } else if (stated && !seq::WithinBounds(*stated, now.current)) {
            // The server refuses to restart outside the new bounds: the user decides whether the
            // sequence starts over at its START WITH.
            if (Box(QStringLiteral("シーケンス %1 の現在値 %2 はスクリプトの最小値 %3 から最大値 %4 の範囲外のため、"
                                   "作成し直したシーケンスをこの値から続けることができません。\n"
                                   "スクリプトの開始値 %5 から再開すると、既に払い出された値が再び使われることがあります。\n"
                                   "処理を続行しますか？")
                        .arg(Name(), now.current, stated->minimum, stated->maximum, stated->start),
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
                Abort();
            // The sequence now starts over, so none of these three values can match those of the
            // dropped one.
            m_standingLeaveOut << current << QStringLiteral("sequence: last_used_value")
                               << QStringLiteral("sequence: is_exhausted");
        } else {
            // Uses the names after the script, because ALTER SEQUENCE has to find the sequence the
            // script has just created, which may be called differently.
            lines << seq::RestartText(after.schema, after.name, standing);
        }
        // Whether a value is left after the current one follows the bounds, the increment and
        // CYCLE: one the script changes may change it.
        if (stated && (!seq::SameNumber(stated->increment, now.def.increment) ||
                       !seq::SameNumber(stated->minimum, now.def.minimum) ||
                       !seq::SameNumber(stated->maximum, now.def.maximum) || stated->cycle != now.def.cycle))
            m_standingLeaveOut << QStringLiteral("sequence: is_exhausted");
        lines << kept::OwnerText(owner, after.schema, after.name) << kept::RegrantText(keptGrants, after.schema, after.name);
        // Its extended properties, which the drop takes with it.
        const source::PropertyHolder holder{source::Holder::Sequence, Schema(), QString(), Name()};
        // The properties are read from the old name and written to the new one. The script goes
        // along as well, since it may set properties itself.
        const source::PropertyHolder onto{source::Holder::Sequence, after.schema, QString(), after.name};
        return source::AppendBatch(lines, source::KeepProperties(*Session(), Database(), holder, onto, SourceLines()));
    }
    // Every other page works from the definition fields: CREATE for a new sequence, otherwise
    // ALTER with the changed clauses, which may be no lines at all.
    return IsCreate() ? GetSourceCreate() : GetSourceAlter();
}

// Only the source page can rename the sequence, through the name written in its CREATE SEQUENCE.
// Everywhere else, and for a new sequence, the names in the fields hold.
source::ModuleName TfrmSeq::NameAfterCompile() const
{
    if (IsNew() || pagObject->currentWidget() != tabSource)
        return {Schema(), Name()};
    return source::NameAfterText(SourceLines().join(QLatin1Char('\n')), {Schema(), Name()}, {QLatin1String("SEQUENCE")});
}

// The first pair is the name before applying, the second the name after; they differ only when the
// edited source renames the sequence.
std::optional<TfrmDefine::AppliedNames> TfrmSeq::NamesAfterApply() const
{
    return AppliedNames{{Schema(), Name()}, NameAfterCompile()};
}

QString TfrmSeq::DeleteStatement() { return seq::DeleteStatement(Database(), Schema(), Name()); }

// Checks the fields first and then takes one value from the server, which moves the sequence for
// every session that uses it. All four numbers are converted before any test, so a field that is
// not a whole number raises before anything is sent.
void TfrmSeq::actIncExecute()
{
    if (IsNew() || Modified())
        return;
    const qint64 current = Int64Of(pnlCurrent->text());
    const qint64 maximum = Int64Of(txtMax->text());
    const qint64 minimum = Int64Of(txtMin->text());
    const qint64 increment = Int64Of(txtInc->text());
    // At current value 100 with maximum 100, increment 1 and no cycling, the user is told to reset
    // and nothing is sent. With cycling on, the server goes on at the minimum.
    if (current >= maximum && !chkCycle->isChecked() && increment > 0) {
        Box(QStringLiteral("現在値が最大に達しているため加算できません。\n新しい値を生成できるようにリセットしてください。"),
            MB_OK | MB_ICONINFORMATION);
        Abort();
    }
    if (minimum >= current && increment < 0) {
        Box(QStringLiteral("現在値が最小に達しているため加算できません。\n新しい値を生成できるようにリセットしてください。"),
            MB_OK | MB_ICONINFORMATION);
        Abort();
    }
    {
        WaitCursor cursor;
        // Opening the query is what advances the sequence; the returned value is not needed, so
        // the query is closed at once.
        db::Query* q = Session()->OpenSQL(seq::NextValueStatement(Database(), Schema(), Name()));
        q->Close();
    }
    pagObjectChange();
}

// Needs an unmodified window, so the start in the field is the one loaded and not an edit still
// waiting to be applied.
void TfrmSeq::actResetExecute()
{
    if (IsNew() || Modified())
        return;
    const QString start = txtLastNo->text().trimmed();
    // Both sides are trimmed texts the server wrote, so comparing them as text is enough. Equal
    // values mean there is nothing to reset.
    if (pnlCurrent->text().trimmed() == start) {
        Box(QStringLiteral("現在値と初期値が同じです。"), MB_OK | MB_ICONINFORMATION);
        Abort();
    }
    if (start.isEmpty()) {
        Box(QStringLiteral("初期値が設定されていません。"), MB_OK | MB_ICONINFORMATION);
        Abort();
    }
    // The box has No as its default button, because starting over can hand out values that were
    // already used.
    if (Box(QStringLiteral("現在値を初期値に変更しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    {
        WaitCursor cursor;
        Session()->ExecuteSQL(seq::ResetStatement(Database(), Schema(), Name(), start));
    }
    pagObjectChange();
}

void TfrmSeq::GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                        const QString& objectName, QIODevice& stream, const QString& newSchema, const QString& newName)
{
    // The window is built in script mode only to read the definition and write it to the stream.
    // The unique_ptr deletes it on every way out, also when writing raises or Abort leaves the
    // method.
    std::unique_ptr<TfrmSeq> w(
        new TfrmSeq(owner ? owner->connectionWidget() : nullptr, database, schema, objectName, omDefine, true));
    w->WriteScriptTo(stream, newSchema, newName);
    Abort();
}

// Ties the window to the sequence object type for both opening and scripting, so a request for a
// sequence reaches this class without its callers knowing it.
void RegisterSequenceWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmSeq", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmSeq(owner, r.database, r.schema, r.name, r.mode);
    })
        .Opens({ObjType::Sequence})
        .Script<TfrmSeq>({ObjType::Sequence})
        .Help("sequence", {11700});
}

QStringList TfrmSeq::RecreateLeaveOut() const
{
    // Adds to the base class's list the properties the edited script itself may set, since a
    // difference in them is what the user asked for. The entries in m_standingLeaveOut depend on
    // the last GetDDL and on the answers given there.
    QStringList out = TfrmDefine::RecreateLeaveOut();
    for (const QString& p : {QStringLiteral("start_value"), QStringLiteral("increment"), QStringLiteral("minimum_value"),
                             QStringLiteral("maximum_value"), QStringLiteral("is_cycling"), QStringLiteral("is_cached"),
                             QStringLiteral("cache_size"), QStringLiteral("type_name"), QStringLiteral("precision"),
                             QStringLiteral("scale")})
        out << QStringLiteral("sequence: ") + p;
    return out << m_standingLeaveOut;
}

} // namespace qv
