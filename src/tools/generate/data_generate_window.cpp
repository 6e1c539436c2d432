/*
 * Generates rows for one table, or overwrites columns of its existing rows, following one rule per
 * column. Load reads columns, keys and unique indexes; after that the rule editor and ColumnRules
 * mirror each other, ShowRule copying a rule into the controls and ApplyRule copying the controls
 * back, while FChanging keeps one from setting off the other. A run checks the input, reads the
 * link tables, computes each row in NextRowValues and writes it through ExecBatch in a transaction
 * that can be committed in portions. RunCount carries the pending, committed, undone and unknown
 * rows through these steps. The test run takes the same path for at most 100 rows of a scratch
 * table, which it drops at the end.
 */
#include "tools/generate/data_generate_window.h"

#include "connection/tool_window_registry.h"
#include "platform/system_error.h"

#include "services/object_types.h"
#include "services/application.h"
#include "services/escape_watch.h"
#include "services/ui_helpers.h"
#include "services/globals.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvdoc.h"
#include "services/qvstrings.h"
#include "services/textfiles.h"
#include "services/transaction_rule.h"
#include "services/ended_transaction.h"
#include "services/code_assist.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/messages.h"
#include "sql/memo_frame.h"
#include "editor/sqlmemo/memo_settings.h"
#include "services/wait_cursor.h"
#include "connection/ddl_exec.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "platform/registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSpinBox>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>
#include <optional>

namespace qv {

using namespace datagen;

// When set, ShowWindow calls this instead of running the modal loop, and showEvent leaves the
// loading of the settings to ShowWindow.
std::function<void(TfrmDataGenerate&)> TfrmDataGenerate::ShowHook;
// When set, it answers every question and message that goes through Ask, so no box appears.
std::function<int(const QString&, int, const QString&, bool*)> TfrmDataGenerate::MessageHook;
std::function<bool()> TfrmDataGenerate::EscapeHook;
// 0 means no fixed seed: the constructor then seeds from the steady clock and runs differ. Any
// other value makes the random sequence repeatable.
std::uint64_t TfrmDataGenerate::Seed = 0;

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString NoClusteredIndex = QStringLiteral("クラスタインデックスが存在しない為、\r\nデータを作成することができません。");
const QString WhereFault = QStringLiteral("エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。");
const QString GenerateErrorLine = QStringLiteral("データ生成中にエラーが発生しました。");
const QString UpdateErrorLine = QStringLiteral("データ更新中にエラーが発生しました。");
const QString InsertEndLine = QStringLiteral("データ作成処理が終了しました。");

QString ErrorText(std::exception_ptr e)
{
    // Rethrows the stored exception to read its text: the program's own Exception first, then
    // what() of a standard one taken as UTF-8, then a fixed sentence for anything else. The
    // pointer must hold an exception, since rethrowing an empty one is undefined.
    try {
        std::rethrow_exception(e);
    } catch (const Exception& x) {
        return x.message();
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("不明なエラーが発生しました。");
    }
}


// A combo that fills its list when it drops down (lists that come from the catalog).
class DropCombo : public QComboBox {
public:
    explicit DropCombo(QWidget* parent) : QComboBox(parent)
    {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert); // Enter does not make a typed text one of the items
    }
    // Supplies the names for the list. While it is not set, as in a window without an owner, the
    // combo drops down with the items it has.
    std::function<void(QStringList&)> read;
    void showPopup() override
    {
        // The names are read before the base class opens the popup, so the list that drops down is
        // the one just read.
        Refresh();
        QComboBox::showPopup();
    }
    // Reads the list again, keeping the text.
    void Refresh()
    {
        if (read) {
            QStringList list;
            try {
                read(list);
            } catch (...) {
                list.clear(); // a list that cannot be read stays empty, and the user sees why
                HandleException(std::current_exception());
            }
            // The list changes without signals: a momentary first item is no choice of the user.
            const QString text = currentText();
            const QSignalBlocker quiet(this);
            clear();
            addItems(list);
            // Clearing and adding items replaces the edit text with the first item, so the text
            // saved above is put back. It may be a name that is not in the list.
            setEditText(text);
        }
    }
};

// Takes an editor's completion requests (each editor its own relay, so the request names its
// editor).
class AssistRelay : public QObject {
public:
    AssistRelay(QObject* parent, std::function<void(int, int)> request) : QObject(parent), m_request(std::move(request)) {}
    bool event(QEvent* e) override
    {
        // One message is taken here, with the position in its two parameters; any other event goes
        // the normal way. The request runs inside a try because an exception must not pass through
        // Qt's event delivery.
        if (e->type() != messageEventType(WM_CODEASSIST))
            return QObject::event(e);
        auto* m = static_cast<MessageEvent*>(e);
        try {
            m_request(int(m->wParam()), int(m->lParam()));
        } catch (...) {
            HandleException(std::current_exception());
        }
        return true;
    }

private:
    std::function<void(int, int)> m_request;
};

// An edit for a count (digits only) or, with `fraction`, for a signed number with decimals.
QLineEdit* NumberEdit(QWidget* parent, int maxLength, bool fraction = false)
{
    auto* e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    // The pattern also lets unfinished texts through: with a fraction allowed, "", "-" and "." all
    // match. Whoever reads the box has to cope with a text that is no number; ApplyRule takes it
    // as 0.
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(fraction ? QStringLiteral("-?[0-9]*\\.?[0-9]*") : QStringLiteral("[0-9]*")), e));
    return e;
}

// The name in a database, schema or table combo: the combos list the catalog's names and take a
// typed one, so the text goes as typed for a name (`TypedName`: a blank at its start is part of
// the name, " Orders" and "Orders" being two tables).
QString ComboName(const QComboBox* combo) { return TypedName(combo->currentText()); }

// database.schema.table of three combos, each part bracketed where it needs it.
QString ComboTableName(const QComboBox* database, const QComboBox* schema, const QComboBox* table)
{
    return QuoteIdentifier(ComboName(database)) + u'.' + QuoteIdentifier(ComboName(schema)) + u'.' +
           QuoteIdentifier(ComboName(table));
}

// A run's statements name the table as schema.table and hold the user's own WHERE and fixed
// values: they run in the table's database, and the session goes back where it was when the run
// ends, however it ends.
void EnterTableDatabase(TObjectSession* session, const QString& database, std::optional<TObjectSession::ComeBack>& comeBack)
{
    // The object that leads the session back is created before the switch, so it already stands
    // guard if the switch fails. It lives in the caller's variable and acts when that goes out of
    // scope, which is why callers keep it for the length of the run.
    comeBack.emplace(session, database);
    session->ExecuteAsWritten(session->Use(database).trimmed());
}

} // namespace

// ---- construction ---------------------------------------------------------------------------

TfrmDataGenerate::TfrmDataGenerate(TfrmObject* owner, const QString& database, const QString& schema,
                                   const QString& objectName, QWidget* parent)
    : QDialog(parent), FOwner(owner), FDatabase(database), FSchema(schema), FName(objectName),
      FRandom(Seed != 0 ? Seed : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()))
{
    FRandom.fixedSeed = Seed != 0;
    setObjectName(QStringLiteral("frmDataGenerate"));
    setWindowTitle(QStringLiteral("データ生成ツール"));
    setWindowIcon(imgMain(103));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);

    BuildNames(top);

    pagMain = new QTabWidget(this);
    tabOption = new QWidget;
    tabResult = new QWidget;
    pagMain->addTab(tabOption, QStringLiteral("オプション"));
    pagMain->addTab(tabResult, QStringLiteral(" 結果"));
    top->addWidget(pagMain, 1);

    // Options page: the mode group, the column list and the rule editor.
    auto* opt = new QVBoxLayout(tabOption);
    opt->setContentsMargins(4, 4, 4, 4);
    opt->addWidget(BuildModeGroup(tabOption));

    auto* split = new QSplitter(Qt::Vertical, tabOption);
    BuildColumnList(split);
    BuildRuleEditor(split);
    split->addWidget(lstColumn);
    split->addWidget(scrRule);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    // The rule pages differ in height, so each change of page shares the splitter's room anew.
    connect(pagSetType, &QStackedWidget::currentChanged, this, [this] { FitRulePage(); });
    opt->addWidget(split, 1);

    BuildResultPage();

    // Without a connection window the dialog is built but has no query to write with and no lists
    // to read. With one, the writes and the result grid use the session's own connection and hence
    // its transaction.
    if (FOwner) {
        db::Connection* c = FOwner->session()->dmSQLServer->Connection;
        qryExec = new db::Query(this);
        qryExec->SetConnection(c);
        fraData->SetConnection(c);
        // The test run's result is read in the table's database by naming it; the session stays
        // where the run left it.
        fraData->qryData->SetKeepsSessionDatabase(true);
        // A session on Azure SQL Database cannot switch to another database, so the parent and
        // link databases stay at the table's own.
        if (FOwner->IsAzure()) {
            cmbMasterDatabase->setEnabled(false);
            cmbLinkDatabase->setEnabled(false);
        }
    }
    // The frame serves as a plain viewer of the test's rows, whose table is dropped as soon as
    // they are shown, so its buttons are hidden.
    for (QToolButton* b : {fraData->btnUpdate, fraData->btnExcel, fraData->btnCopy, fraData->btnIns, fraData->btnDel})
        if (b)
            fraData->SetButtonVisible(b, false);
    for (QAction* a : {fraData->btnS1, fraData->btnS2})
        if (a)
            a->setVisible(false);
    dtpDateFrom->setDate(QDate::currentDate());
    dtpDateTo->setDate(QDate::currentDate().addMonths(1));

    // The signals are connected after the controls have their starting values, so building the
    // window does not run the handlers. The list readers and the editor set-up need the controls
    // to exist as well.
    ConnectControls();
    if (FOwner)
        SetListReaders(FOwner->session());
    // Comes after ConnectControls, which sets the OnChange of txtVariable; here the three memos
    // get their look and, for the two SQL ones, completion.
    SetUpEditors();
    // The tool bar's buttons at the width of the program's other tool windows.
    for (QAction* a : tolCmd->actions())
        if (QWidget* b = tolCmd->widgetForAction(a))
            b->setMinimumWidth(78);
    resize(936, 662);
}

// The tool bar and the row of the object's names.
void TfrmDataGenerate::BuildNames(QVBoxLayout* top)
{
    tolCmd = new QToolBar(this);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExec = tolCmd->addAction(imgMain(28), QStringLiteral("実行(&E)"));
    btnTest = tolCmd->addAction(imgMain(43), QStringLiteral("テスト(&T)"));
    btnExit = tolCmd->addAction(imgMain(42), QStringLiteral("終了(&X)"));
    btnExec->setObjectName(QStringLiteral("btnExec"));
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnExit->setObjectName(QStringLiteral("btnExit"));
    top->addWidget(tolCmd);

    auto* names = new QHBoxLayout;
    cmbDatabase = new QComboBox(this);
    cmbSchema = new QComboBox(this);
    txtName = new QLineEdit(this);
    // The names are fixed for the window's life: both combos hold one disabled entry, and the code
    // works with FDatabase, FSchema and FName, not with these controls.
    cmbDatabase->addItem(FDatabase);
    cmbSchema->addItem(FSchema);
    cmbDatabase->setEnabled(false);
    cmbSchema->setEnabled(false);
    txtName->setText(FName);
    txtName->setReadOnly(true);
    names->addWidget(cmbDatabase, 1);
    names->addWidget(cmbSchema, 1);
    names->addWidget(txtName, 2);
    top->addLayout(names);
}

// The group of the generation modes: count, parent table and children per parent, WHERE text.
QGroupBox* TfrmDataGenerate::BuildModeGroup(QWidget* page)
{
    auto* grpMode = new QGroupBox(QStringLiteral("データ生成方法"), page);
    auto* mode = new QGridLayout(grpMode);
    rdoNormal = new QRadioButton(QStringLiteral("通常のデータ生成"), grpMode);
    rdoMaster = new QRadioButton(
        QStringLiteral("親テーブルのデータに従属するデータを作成(親テーブルを変更すると親テーブルが選択された設定値がリセット)"), grpMode);
    rdoUpdate = new QRadioButton(QStringLiteral("既存データのUPDATE(※主キーのないテーブルには行えません)"), grpMode);
    // Set before ConnectControls runs, so this first choice does not count as a change of mode.
    rdoNormal->setChecked(true);
    lblCount = new QLabel(QStringLiteral("作成件数"), grpMode);
    // At most nine digits, so reading the box with toInt cannot overflow: 999999999 is below the
    // int limit of 2147483647. The two boxes for children per parent have the same limit.
    txtCount = NumberEdit(grpMode, 9);
    txtCount->setText(QStringLiteral("100"));
    lblMaster = new QLabel(QStringLiteral("親テーブル名"), grpMode);
    // The three parent combos must be DropCombo objects: SetListReaders casts them back from
    // QComboBox to hang a reader on each.
    cmbMasterDatabase = new DropCombo(grpMode);
    cmbMasterSchema = new DropCombo(grpMode);
    cmbMasterTable = new DropCombo(grpMode);
    for (QComboBox* c : {cmbMasterDatabase, cmbMasterSchema, cmbMasterTable}) {
        c->setEditable(true);
        c->setMinimumContentsLength(12);
    }
    // The parent starts in the table's own database and schema; LoadMasterOfForeignKey writes
    // another schema and the table when the foreign key names them.
    cmbMasterDatabase->setEditText(FDatabase);
    cmbMasterSchema->setEditText(FSchema);
    lblChildren = new QLabel(QStringLiteral("親テーブル１件あたりの子テーブルの件数"), grpMode);
    txtCountFrom = NumberEdit(grpMode, 9);
    txtCountTo = NumberEdit(grpMode, 9);
    txtCountFrom->setText(QStringLiteral("1"));
    txtCountTo->setText(QStringLiteral("1"));
    lblChildrenTo = new QLabel(QStringLiteral("～"), grpMode);
    lblWhere = new QLabel(QStringLiteral("条件指定(WHERE句以降を記述)"), grpMode);
    auto* note1 = new QLabel(QStringLiteral("※マスクデータを作成する場合、該当項目の設定値を「固定値」、内容を'*****'などとし、"), grpMode);
    auto* note2 = new QLabel(QStringLiteral("　その他の項目の設定値は「未指定」としてください。"), grpMode);
    txtWhere = new TqvMemo(grpMode);
    txtWhere->setObjectName(QStringLiteral("txtWhere"));
    txtWhere->setMaximumHeight(60);
    mode->addWidget(rdoNormal, 0, 0, 1, 2);
    mode->addWidget(lblCount, 0, 2);
    mode->addWidget(txtCount, 0, 3);
    mode->addWidget(rdoMaster, 1, 0, 1, 6);
    auto* masterRow = new QHBoxLayout;
    masterRow->addWidget(lblMaster);
    masterRow->addWidget(cmbMasterDatabase, 1);
    masterRow->addWidget(cmbMasterSchema, 1);
    masterRow->addWidget(cmbMasterTable, 2);
    masterRow->addSpacing(12);
    masterRow->addWidget(lblChildren);
    masterRow->addWidget(txtCountFrom);
    masterRow->addWidget(lblChildrenTo);
    masterRow->addWidget(txtCountTo);
    mode->addLayout(masterRow, 2, 0, 1, 6);
    mode->addWidget(rdoUpdate, 3, 0, 1, 6);
    mode->addWidget(note1, 4, 0, 1, 6);
    mode->addWidget(note2, 5, 0, 1, 6);
    mode->addWidget(lblWhere, 6, 0);
    mode->addWidget(txtWhere, 6, 1, 1, 5);
    mode->setColumnStretch(5, 1);
    return grpMode;
}

// The column list, with room for four rows at least.
void TfrmDataGenerate::BuildColumnList(QSplitter* split)
{
    lstColumn = new QTreeWidget(split);
    lstColumn->setRootIsDecorated(false);
    lstColumn->setSelectionMode(QAbstractItemView::SingleSelection);
    lstColumn->setHeaderLabels({QStringLiteral("項目名"), QStringLiteral("データ型"), QStringLiteral("必須"),
                                QStringLiteral("設定値"), QStringLiteral("パラメータ")});
    lstColumn->setColumnWidth(0, 160);
    lstColumn->setColumnWidth(1, 120);
    lstColumn->setColumnWidth(2, 40);
    lstColumn->setColumnWidth(3, 140);
    // Four rows in sight at least, measured on a row as the list draws it (a Japanese font's
    // rows are taller than its ascent and descent say); the rest of the height goes to the list
    // as far as the rule page shown leaves it (FitRulePage).
    {
        // The list is still empty, so a sample row is added, measured and deleted. The font height
        // plus 6 is a lower bound for the row height. A row of 20 pixels gives 80 for the four
        // rows, to which the header, both frame edges and 2 more are added.
        auto* probe = new QTreeWidgetItem(lstColumn, {QStringLiteral("項目名"), QStringLiteral("nvarchar(40)"), QStringLiteral("○")});
        const int row = std::max(lstColumn->sizeHintForRow(0), lstColumn->fontMetrics().height() + 6);
        delete probe;
        lstColumn->setMinimumHeight(lstColumn->header()->sizeHint().height() + 4 * row + 2 * lstColumn->frameWidth() + 2);
    }
}

// The rule editor of the selected column: its kind, NULL ratio and a page per kind.
void TfrmDataGenerate::BuildRuleEditor(QSplitter* split)
{
    // Rule editor: a page taller than the room left scrolls rather than squeezing the list.
    splColumn = split;
    scrRule = new QScrollArea(split);
    scrRule->setObjectName(QStringLiteral("scrRule"));
    scrRule->setFrameShape(QFrame::NoFrame);
    scrRule->setWidgetResizable(true);
    auto* rule = new QWidget(scrRule);
    scrRule->setWidget(rule);
    auto* rl = new QVBoxLayout(rule);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(QStringLiteral("設定値"), rule));
    cmbSetType = new QComboBox(rule);
    cmbSetType->setMinimumContentsLength(14);
    // Locked until a column is selected; lstColumnSelectItem fills it with the kinds that suit the
    // column and unlocks it.
    cmbSetType->setEnabled(false);
    kindRow->addWidget(cmbSetType);
    kindRow->addSpacing(16);
    lblNull = new QLabel(QStringLiteral("NULL比率(%)"), rule);
    txtNull = new QSpinBox(rule);
    // The share of NULLs in percent. 0 stands for none and leaves the note out of the parameter
    // text in ApplyRule.
    txtNull->setRange(0, 100);
    kindRow->addWidget(lblNull);
    kindRow->addWidget(txtNull);
    kindRow->addStretch(1);
    rl->addLayout(kindRow);
    pagSetType = new QStackedWidget(rule);
    rl->addWidget(pagSetType, 1);
    BuildRulePages();
}

// The pages of the rule kinds: none, number, string, date, list, value, template, link and parent column.
void TfrmDataGenerate::BuildRulePages()
{
    tabNone = new QWidget;
    tabNumber = new QWidget;
    {
        auto* g = new QGridLayout(tabNumber);
        // The same three boxes serve two kinds of rule. For a random number they are range and
        // rounding unit; for a sequence the first is the start, the second is locked and the third
        // is the increment. cmbSetTypeSelect changes the caption to match.
        txtNumFrom = NumberEdit(tabNumber, 18, true);
        txtNumTo = NumberEdit(tabNumber, 18, true);
        txtMarume = NumberEdit(tabNumber, 18, true);
        lblMarume = new QLabel(QStringLiteral("丸め単位"), tabNumber);
        chkZeros = new QCheckBox(QStringLiteral("全桁埋める ( 前ゼロを追加 )"), tabNumber);
        chkPrefix = new QCheckBox(QStringLiteral("接頭句をつける"), tabNumber);
        txtPrefix = new QLineEdit(tabNumber);
        AddCaptioned(g, 0, 0, QStringLiteral("値範囲"), txtNumFrom);
        AddCaptioned(g, 0, 2, QStringLiteral("～"), txtNumTo);
        g->addWidget(lblMarume, 1, 0);
        g->addWidget(txtMarume, 1, 1);
        g->addWidget(chkZeros, 2, 0, 1, 4);
        g->addWidget(chkPrefix, 3, 0);
        g->addWidget(txtPrefix, 3, 1);
        g->setColumnStretch(4, 1);
        g->setRowStretch(4, 1);
    }
    tabStr = new QWidget;
    {
        auto* g = new QGridLayout(tabStr);
        cmbStrType = new QComboBox(tabStr);
        // The position of an entry is what the rule stores: ApplyRule writes currentIndex into
        // StrType, and the digit box belongs to indexes 0 to 3. An entry put in between would
        // change the meaning of stored rules.
        cmbStrType->addItems(StrTypeItems());
        lblStrDigit = new QLabel(QStringLiteral("最大桁数"), tabStr);
        txtStrDigit = NumberEdit(tabStr, 4);
        chkStrFull = new QCheckBox(QStringLiteral("全桁埋める"), tabStr);
        AddCaptioned(g, 0, 0, QStringLiteral("設定内容"), cmbStrType);
        g->addWidget(lblStrDigit, 1, 0);
        g->addWidget(txtStrDigit, 1, 1);
        g->addWidget(chkStrFull, 2, 0, 1, 2);
        g->setColumnStretch(2, 1);
        g->setRowStretch(3, 1);
    }
    tabDate = new QWidget;
    {
        auto* g = new QGridLayout(tabDate);
        cmbDateType = new QComboBox(tabDate);
        // As with the string types, the rule stores the index of the entry, and TIME columns are
        // set to index 0.
        cmbDateType->addItems(DateTypeItems());
        dtpDateFrom = new QDateEdit(tabDate);
        dtpDateTo = new QDateEdit(tabDate);
        for (QDateEdit* d : {dtpDateFrom, dtpDateTo}) {
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        }
        lblDateTo = new QLabel(QStringLiteral("～"), tabDate);
        AddCaptioned(g, 0, 0, QStringLiteral("設定内容"), cmbDateType, 3);
        AddCaptioned(g, 1, 0, QStringLiteral("値範囲"), dtpDateFrom);
        g->addWidget(lblDateTo, 1, 2);
        g->addWidget(dtpDateTo, 1, 3);
        g->setColumnStretch(4, 1);
        g->setRowStretch(2, 1);
    }
    tabIn = new QWidget;
    {
        auto* v = new QVBoxLayout(tabIn);
        v->addWidget(new QLabel(QStringLiteral("項目にセットする値の一覧を作成して下さい。"), tabIn));
        // Starts with one empty row. Filling the last row adds another in the cellChanged handler,
        // and ApplyRule drops the empty rows at the end.
        grdIn = new QTableWidget(1, 1, tabIn);
        grdIn->horizontalHeader()->setStretchLastSection(true);
        grdIn->horizontalHeader()->hide();
        v->addWidget(grdIn, 1);
    }
    tabVariable = new QWidget;
    {
        auto* v = new QVBoxLayout(tabVariable);
        v->addWidget(new QLabel(QStringLiteral("固定値・SELECT文・FUNCTION名を入力して下さい。"), tabVariable));
        v->addWidget(new QLabel(
            QStringLiteral("※１ 文字型の固定値を指定する場合は、値をシングルクォーテーション(')で囲む必要があります"), tabVariable));
        v->addWidget(new QLabel(QStringLiteral("※２ SELECT 文を指定する場合は、文を ( ) で囲む必要があります。"), tabVariable));
        txtVariable = new TqvMemo(tabVariable);
        txtVariable->setObjectName(QStringLiteral("txtVariable"));
        txtVariable->setMinimumHeight(44); // two lines; the column list above keeps its rows
        v->addWidget(txtVariable, 1);
    }
    tabTemplate = new QWidget;
    {
        auto* g = new QGridLayout(tabTemplate);
        cmbTemplate1 = new QComboBox(tabTemplate);
        cmbTemplate2 = new QComboBox(tabTemplate);
        txtTemplateSep = new QLineEdit(tabTemplate);
        AddCaptioned(g, 0, 0, QStringLiteral("テンプレート1"), cmbTemplate1);
        AddCaptioned(g, 1, 0, QStringLiteral("区切り文字"), txtTemplateSep);
        AddCaptioned(g, 2, 0, QStringLiteral("テンプレート2"), cmbTemplate2);
        g->setColumnStretch(2, 1);
        g->setRowStretch(3, 1);
    }
    tabLinkColumn = new QWidget;
    {
        auto* g = new QGridLayout(tabLinkColumn);
        // These are DropCombo objects for the same reason as the parent combos: the readers and
        // the editingFinished handler cast them back.
        cmbLinkDatabase = new DropCombo(tabLinkColumn);
        cmbLinkOwner = new DropCombo(tabLinkColumn);
        cmbLinkTable = new DropCombo(tabLinkColumn);
        cmbLinkColumn = new DropCombo(tabLinkColumn);
        for (QComboBox* c : {cmbLinkDatabase, cmbLinkOwner, cmbLinkTable, cmbLinkColumn}) {
            c->setEditable(true);
            c->setMinimumContentsLength(12);
        }
        AddCaptioned(g, 0, 0, QStringLiteral("リンクテーブル名"), cmbLinkDatabase);
        g->addWidget(cmbLinkOwner, 0, 2);
        g->addWidget(cmbLinkTable, 0, 3);
        AddCaptioned(g, 1, 0, QStringLiteral("項目名"), cmbLinkColumn);
        g->setColumnStretch(4, 1);
        g->setRowStretch(2, 1);
    }
    tabMasterColumn = new QWidget;
    {
        auto* g = new QGridLayout(tabMasterColumn);
        // Filled from the parent table in cmbMasterTableSelect, and not just for display:
        // ParentColumns reads the parent's column names out of this combo during a run.
        cmbColumn = new QComboBox(tabMasterColumn);
        cmbColumn->setMinimumContentsLength(16);
        AddCaptioned(g, 0, 0, QStringLiteral("項目名"), cmbColumn);
        g->setColumnStretch(2, 1);
        g->setRowStretch(1, 1);
    }
    // The order of the pages does not matter, as they are chosen by widget and not by index.
    for (QWidget* p : {tabNone, tabNumber, tabStr, tabDate, tabIn, tabVariable, tabTemplate, tabLinkColumn, tabMasterColumn})
        pagSetType->addWidget(p);
}

// The results page: the log, the generated rows and the status bar.
void TfrmDataGenerate::BuildResultPage()
{
    auto* res = new QVBoxLayout(tabResult);
    txtLog = new TqvMemo(tabResult);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->SetReadOnly(true);
    fraData = new TfraData(this, tabResult);
    fraData->SetTableName(QStringLiteral("DATAGEN"));
    // Log and grid share the page and take turns: btnExecClick shows the log and hides the grid,
    // btnTestClick does the opposite.
    fraData->hide();
    stsDatagen = new QStatusBar(tabResult);
    res->addWidget(txtLog, 1);
    res->addWidget(fraData, 1);
    res->addWidget(stsDatagen);
}

// The commands, the mode and count inputs and every control of the rule editor.
void TfrmDataGenerate::ConnectControls()
{
    // The handler catches everything, since an exception must not pass through Qt's signal
    // delivery, and a run has steps outside its own error handling, such as switching the database
    // or reading the link tables.
    connect(btnExec, &QAction::triggered, this, [this] {
        try {
            btnExecClick();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    connect(btnTest, &QAction::triggered, this, [this] {
        try {
            btnTestClick();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
    connect(btnExit, &QAction::triggered, this, &TfrmDataGenerate::btnExitClick);
    // A change of mode sends toggled twice, from the button going off and from the one going on.
    // Acting on the latter alone runs the change once.
    for (QRadioButton* r : {rdoNormal, rdoMaster, rdoUpdate})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                rdoNormalClick();
        });
    // textEdited comes from typing and not from setText, so the handler can correct the text
    // without calling itself, and loaded settings do not pass through it.
    for (QLineEdit* e : {txtCount, txtCountFrom, txtCountTo})
        connect(e, &QLineEdit::textEdited, this, [this, e] { OnCountEdited(e); });
    // editingFinished also arrives when the focus leaves an unchanged box; cmbMasterTableSelect
    // compares the whole name with the last one and returns early then.
    for (QComboBox* c : {cmbMasterDatabase, cmbMasterSchema, cmbMasterTable})
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this] { cmbMasterTableSelect(); });
    connect(cmbMasterTable, &QComboBox::activated, this, [this] { cmbMasterTableSelect(); });
    connect(lstColumn, &QTreeWidget::itemSelectionChanged, this, &TfrmDataGenerate::lstColumnSelectItem);
    connect(cmbSetType, &QComboBox::activated, this, &TfrmDataGenerate::cmbSetTypeSelect);
    connect(txtNull, &QSpinBox::valueChanged, this, &TfrmDataGenerate::ApplyRule);
    for (QLineEdit* e : {txtNumFrom, txtNumTo, txtMarume, txtPrefix, txtTemplateSep})
        connect(e, &QLineEdit::textChanged, this, &TfrmDataGenerate::RuleControlChanged);
    // A lone "0" is removed as soon as it is typed, while "10" goes through, since its texts on
    // the way are "1" and "10".
    connect(txtStrDigit, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t == QLatin1String("0"))
            txtStrDigit->clear();
    });
    // The digit limit is applied when the box is left or Enter is pressed, not at each keystroke.
    connect(txtStrDigit, &QLineEdit::editingFinished, this, &TfrmDataGenerate::ApplyRule);
    for (QCheckBox* c : {chkZeros, chkPrefix, chkStrFull})
        connect(c, &QCheckBox::toggled, this, &TfrmDataGenerate::RuleControlChanged);
    for (QComboBox* c : {cmbStrType, cmbDateType, cmbTemplate1, cmbTemplate2, cmbColumn})
        connect(c, &QComboBox::currentIndexChanged, this, &TfrmDataGenerate::RuleControlChanged);
    for (QDateEdit* d : {dtpDateFrom, dtpDateTo})
        connect(d, &QDateEdit::dateChanged, this, &TfrmDataGenerate::ApplyRule);
    txtVariable->OnChange = [this](TEditor*) { ApplyRule(); };
    connect(grdIn, &QTableWidget::cellChanged, this, [this](int row, int) {
        // While ShowRule fills the grid its cells change too; those changes are no input and must
        // neither add rows nor rewrite the rule.
        if (FChanging)
            return;
        if (row == grdIn->rowCount() - 1 && grdIn->item(row, 0) && !grdIn->item(row, 0)->text().isEmpty())
            grdIn->setRowCount(grdIn->rowCount() + 1);
        ApplyRule();
    });
    for (QComboBox* c : {cmbLinkDatabase, cmbLinkOwner, cmbLinkTable, cmbLinkColumn})
        connect(c, &QComboBox::currentTextChanged, this, &TfrmDataGenerate::RuleControlChanged);
    // Leaving a link combo reads its list again and applies a typed text that is one of its
    // items; a listed link table also lists its columns.
    for (QComboBox* c : {cmbLinkDatabase, cmbLinkOwner, cmbLinkTable, cmbLinkColumn})
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this, c] {
            if (FChanging)
                return;
            const QString text = ComboName(c);
            // A name that is not listed may just mean that the list was not dropped down yet, so
            // it is read once more. Without that, ApplyRule would refuse a valid typed name, as it
            // accepts what the combo lists.
            if (!text.isEmpty() && c->findText(text) < 0)
                static_cast<DropCombo*>(c)->Refresh();
            if (c == cmbLinkTable && !text.isEmpty() && c->findText(text) >= 0)
                FillLinkColumns();
            ApplyRule();
        });
}

// What the drop-down lists of databases, schemas, tables and columns read from the session.
void TfrmDataGenerate::SetListReaders(TObjectSession* ses)
{
    // The readers keep the bare session pointer and run later, whenever a list drops down. The
    // session therefore has to outlive the window, which is modal and lives inside ShowWindow.
    auto databases = [ses](QStringList& l) { ses->GetDatabase(l); };
    static_cast<DropCombo*>(cmbMasterDatabase)->read = databases;
    static_cast<DropCombo*>(cmbLinkDatabase)->read = databases;
    auto schemas = [this, ses](QStringList& l) { ses->GetUser(l, FDatabase, false); };
    static_cast<DropCombo*>(cmbMasterSchema)->read = schemas;
    static_cast<DropCombo*>(cmbLinkOwner)->read = schemas;
    static_cast<DropCombo*>(cmbMasterTable)->read = [this, ses](QStringList& l) {
        ses->GetObject(l, ComboName(cmbMasterDatabase), ComboName(cmbMasterSchema),
                       QStringLiteral("TABLE"));
    };
    static_cast<DropCombo*>(cmbLinkTable)->read = [this, ses](QStringList& l) {
        // The views get a list of their own and are appended afterwards, so the tables stay in the
        // result whatever GetObject does with the list it is handed.
        QStringList views;
        ses->GetObject(l, ComboName(cmbLinkDatabase), ComboName(cmbLinkOwner),
                       QStringLiteral("TABLE"));
        ses->GetObject(views, ComboName(cmbLinkDatabase), ComboName(cmbLinkOwner),
                       QStringLiteral("VIEW"));
        l << views;
    };
    // FillLinkColumns fills the combo itself. The names are then copied into the reader's list
    // because Refresh, which called this, clears the combo and adds that list again.
    static_cast<DropCombo*>(cmbLinkColumn)->read = [this](QStringList& l) {
        FillLinkColumns();
        for (int i = 0; i < cmbLinkColumn->count(); ++i)
            l << cmbLinkColumn->itemText(i);
    };
}

void TfrmDataGenerate::SetUpEditors()
{
    // The editors take the program's editor settings; the fixed value and the WHERE text are
    // SQL with completion, without the left bar and with a vertical scroll bar only; the log
    // shows plain text.
    for (TqvMemo* m : {txtVariable, txtWhere, txtLog})
        ApplyMemoSettings(*m, nullptr);
    // Completion has a query of its own, so a request made while typing does not disturb the query
    // that writes rows.
    qryCodeAssist = new db::Query(this);
    for (TqvMemo* m : {txtVariable, txtWhere}) {
        m->Leftbar().SetVisible(false);
        m->Ruler().SetVisible(false); // the boxes are a few lines high: text only
        m->SetScrollBars(ssVertical);
        m->SetCodeAssistOwner(new AssistRelay(this, [this, m](int x, int y) { CodeAssistRequested(m, x, y); }));
    }
    PlainLogColours(*txtLog);
}

QString TfrmDataGenerate::MemoText(const TqvMemo* memo)
{
    // The cast is needed because Lines() is not const; nothing is changed through it. The lines
    // are joined by "\n" with none after the last, the form SetMemoText splits again.
    return const_cast<TqvMemo*>(memo)->Lines().ToStringList().join(u'\n');
}

void TfrmDataGenerate::SetMemoText(TqvMemo* memo, const QString& text)
{
    // Splitting an empty string would give one empty line; an empty text is therefore handed over
    // as no lines at all.
    memo->Lines().Assign(text.isEmpty() ? QStringList() : text.split(u'\n'));
}

void TfrmDataGenerate::CodeAssistRequested(TqvMemo* memo, int x, int y)
{
    // No list is built when the option is off, when this editor has a completion list already, or
    // when there is no session to ask.
    if (!qvOption.CodeAssist || memo->CodeAssist || !FOwner || !FOwner->session()->dmSQLServer)
        return;
    // The connection is set for each request, so a session that has meanwhile got another
    // connection object is followed.
    qryCodeAssist->SetConnection(FOwner->session()->dmSQLServer->Connection);
    CodeAssistRequest req;
    req.query = qryCodeAssist;
    req.database = FDatabase;
    req.schema = FSchema;
    req.dbVer = FOwner->DBVer();
    req.token = memo->GetCodeAssistToken();
    req.editorText = memo->Lines().ToStringList();
    req.reservedWords = ReserveWordList;
    if (const std::optional<CodeAssistList> list = BuildCodeAssistList(req))
        FillCodeAssist(memo, this, *list, x, y, req.reservedWords);
}

TfrmDataGenerate::~TfrmDataGenerate() { CloseLinkQueries(); }

QString TfrmDataGenerate::FrameInsertTable() const { return QuoteIdentifier(FSchema) + u'.' + QuoteIdentifier(FName); }

QString TfrmDataGenerate::SettingsFile() const
{
    // The name is built from server, database, schema and table, so the rules stored for a table
    // are looked up again for that same table. Without an owner the server part is empty.
    return SettingsFileName(DataDir(), FOwner ? FOwner->Server() : QString(), FDatabase, FSchema, FName);
}

// ---- helpers --------------------------------------------------------------------------------

QString TfrmDataGenerate::UsePrefix(const QString& database) const { return FOwner->session()->Use(database); }

// Reads a whole result into memory with a query of its own, so reads can nest: LoadKeys asks for a
// constraint's columns while looping over the constraints. Errors go to the caller.
QList<QVariantList> TfrmDataGenerate::Rows(const QString& sql, const QStringList& params)
{
    db::Query q;
    q.SetConnection(FOwner->session()->dmSQLServer->Connection);
    // A read that names its database ("use [db]" first) leaves the session where it was.
    q.SetKeepsSessionDatabase(true);
    // Parameters are looked for only when values are passed. A user's WHERE text or fixed value
    // comes without any, so a ":" inside it is not taken for a parameter.
    q.SetParamCreate(!params.isEmpty());
    q.SQL().SetText(sql);
    // Values are matched by position and not by name: the order of the list must be that of the
    // parameters in the SQL. The shorter of the two ends the loop.
    for (int i = 0; i < params.size() && i < q.Params().Count(); ++i)
        q.Params()[i].SetAsWideString(params.at(i));
    q.Open();
    QList<QVariantList> rows;
    db::ForEachRow(&q, [&rows](const db::DataSet& row) { rows << db::RowTexts(row); });
    return rows;
}

bool TfrmDataGenerate::NamesTable(const QComboBox* database, const QComboBox* schema, const QComboBox* table)
{
    // ComboTableName joins three parts even if one is empty, so this is asked first where a table
    // may not have been named yet.
    for (const QComboBox* c : {database, schema, table})
        if (ComboName(c).isEmpty())
            return false;
    return true;
}

bool TfrmDataGenerate::TableHasRows(const QString& name)
{
    try {
        // The name goes into the statement as it is, so it must arrive quoted, as ComboTableName
        // delivers it. An empty table gives false as well and so offers no columns.
        const QList<QVariantList> r = Rows(QStringLiteral("select count(*) from ") + name);
        return !r.isEmpty() && RowText(r.first(), 0).toLongLong() != 0;
    } catch (...) {
        // A table that cannot be read offers no columns; the server's message says why.
        HandleException(std::current_exception());
        return false;
    }
}

// 0 generates a number of rows, 1 generates children for each parent row, 2 updates existing rows.
// The settings file and the input check use the same numbers.
int TfrmDataGenerate::Mode() const { return rdoMaster->isChecked() ? 1 : rdoUpdate->isChecked() ? 2 : 0; }

int TfrmDataGenerate::SelectedColumn() const
{
    // Gives the index into ColumnRules kept with the item, or -1. An item that is current but not
    // selected counts as no column, so the editor locks instead of changing it unseen.
    QTreeWidgetItem* item = lstColumn->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return item->data(0, Qt::UserRole).toInt();
}

int TfrmDataGenerate::Ask(const QString& text, int flags, const QString& check, bool* checked)
{
    // The hook answers first. Otherwise a check text leads to a box with a tick mark, whose state
    // travels through `checked` in both directions, and no check text to a plain box.
    if (MessageHook)
        return MessageHook(text, flags, check, checked);
    if (!check.isEmpty())
        return ShowCheckMessageBox(text, flags, {{check, checked}});
    return ShowMessageBox(text, flags);
}

bool TfrmDataGenerate::Escape() { return EscapeHook ? EscapeHook() : EscapePressed(); }

void TfrmDataGenerate::Log(const QString& line)
{
    txtLog->Lines().Add(line);
    // Moving to the last line makes the log scroll along with the run.
    txtLog->SetRow(txtLog->Lines().Count() - 1);
}

// Returns true only for a commit the server confirmed; CommitProgress books the rows as unknown
// otherwise. The step after it, a new transaction or the AutoTran option, is taken in both cases.
bool TfrmDataGenerate::SafeCommit(bool keepTransaction)
{
    bool committed = false;
    try {
        // False: no transaction was open (the link went, and with it what it held): nothing was
        // committed that the server confirmed.
        committed = FOwner->Commit();
    } catch (...) {
        // Rows that did not reach the database must not go unnoticed.
        committed = false;
        HandleException(std::current_exception());
    }
    // Within a run the rows after a commit go into a new transaction again, so that Esc can
    // still roll back what was not committed; at the end the AutoTran option decides.
    if (keepTransaction) {
        try {
            FOwner->StartTransaction();
        } catch (...) {
            HandleException(std::current_exception());
        }
    } else {
        StartTransactionWhenAuto(FOwner);
    }
    return committed;
}

// Work left open in the session is committed first, so that Esc or an error during the run rolls
// back the run's rows and not earlier ones. The state is asked again before starting: if that
// commit failed and the old transaction is still open, no second one is begun on top of it.
void TfrmDataGenerate::BeginTransaction()
{
    try {
        if (FOwner->InTransaction())
            FOwner->Commit();
    } catch (...) {
        HandleException(std::current_exception());
    }
    try {
        if (!FOwner->InTransaction())
            FOwner->StartTransaction();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// ---- opening --------------------------------------------------------------------------------

void TfrmDataGenerate::ShowWindow(IConnectionWindow* owner, const QString& database, const QString& schema,
                                  const QString& objectName)
{
    // The tool needs the real connection window behind the interface; with any other
    // implementation nothing opens.
    auto* conn = dynamic_cast<TfrmObject*>(owner);
    if (!conn)
        return;
    // The window lives on the stack of this call. That works because exec() returns only after the
    // dialog was closed.
    TfrmDataGenerate w(conn, database, schema, objectName, MainWindowWidget());
    // Nothing is shown when the table has no columns to offer or was turned away; Load has by then
    // told the user what there was to tell.
    if (!w.Load())
        return;
    TqvRegistry reg;
    const QString key = SettingsRootKey + QStringLiteral("\\GUI\\DATAGENERATE");
    if (reg.OpenKey(key, true))
        w.resize(reg.GetInteger(QStringLiteral("Width"), w.width()), reg.GetInteger(QStringLiteral("Height"), w.height()));
    // With a hook set, showEvent does not load the settings, so the same two steps are done here
    // before the hook gets the window.
    if (ShowHook) {
        w.LoadSettingsFile();
        w.rdoNormalClick();
        ShowHook(w);
    } else {
        w.exec();
    }
    w.CloseLinkQueries();
    w.ColumnRules.clear();
    // A maximized or minimized window does not overwrite the stored size. The key is opened again
    // because the first attempt may have failed.
    if (!w.isMaximized() && !w.isMinimized() && reg.OpenKey(key, true)) {
        reg.WriteInteger(QStringLiteral("Width"), w.width());
        reg.WriteInteger(QStringLiteral("Height"), w.height());
    }
}

void TfrmDataGenerate::FitRulePage()
{
    // Only the page shown counts for the editor's height.
    for (int i = 0; i < pagSetType->count(); ++i)
        pagSetType->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == pagSetType->currentIndex()
                                                                          ? QSizePolicy::Preferred
                                                                          : QSizePolicy::Ignored);
    pagSetType->updateGeometry();
    const int total = splColumn->height() - splColumn->handleWidth();
    if (total <= 0)
        return; // not laid out yet: the first showing fits it
    // The page gets the height it asks for and the list the rest, but the list never less than its
    // four rows. With 400 pixels, a page of 150 and a minimum of 110 the list gets 250; a page of
    // 350 leaves the list its 110 and scrolls within 290.
    const int need = scrRule->widget()->sizeHint().height();
    const int list = std::max(lstColumn->minimumHeight(), total - need);
    splColumn->setSizes({list, std::max(0, total - list)});
}

void TfrmDataGenerate::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FitRulePage();
    // The settings are loaded at the first showing, not at later ones.
    if (FActivated || ShowHook)
        return;
    // Set before the loading, which may ask a question: a further show event meanwhile must not
    // start it a second time.
    FActivated = true;
    try {
        LoadSettingsFile();
        rdoNormalClick();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TfrmDataGenerate::keyPressEvent(QKeyEvent* e)
{
    // Delete in the column list takes the column's rule away, provided that "no rule" is among the
    // kinds offered for it. setCurrentIndex does not send activated, so the handler is called by
    // hand.
    if (e->key() == Qt::Key_Delete && lstColumn->hasFocus()) {
        const int i = cmbSetType->findText(SetTypeCaption(TSetType::stNone));
        if (i >= 0) {
            cmbSetType->setCurrentIndex(i);
            cmbSetTypeSelect();
        }
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TfrmDataGenerate::Load()
{
    // The order counts. LoadKeys puts icons on the items LoadColumns made and may switch to the
    // parent mode, which works on the rules. LoadUniqueIndexes adds to FUnique, which LoadKeys
    // clears first. false means the window is not to be shown.
    WaitCursor busy;
    if (FOwner->IsAzure() && !HasClusteredIndex())
        return false;
    if (!LoadColumns())
        return false;
    LoadKeys();
    LoadUniqueIndexes();
    LoadValueFiles();
    if (lstColumn->topLevelItemCount() > 0)
        lstColumn->setCurrentItem(lstColumn->topLevelItem(0));
    return true;
}

// Asks by object kind: a table needs a clustered index itself, which is type 1 in sys.indexes; for
// a view, the objects it refers to are searched and one such index is enough. Any other existing
// object passes. A failed read shows the server's message and not the one about the missing index.
bool TfrmDataGenerate::HasClusteredIndex()
{
    const QString use = UsePrefix(FDatabase);
    bool ok = false;
    try {
        const QList<QVariantList> x =
            Rows(use + QStringLiteral("select xtype from sysobjects where id = object_id(quotename(:OWNER) + N'.' + quotename(:NAME))"),
                 {FSchema, FName});
        // xtype is a two-character column, so "U" arrives as "U " and has to be trimmed before it
        // is compared.
        const QString xt = x.isEmpty() ? QString() : RowText(x.first(), 0).trimmed();
        if (xt == QLatin1String("U")) {
            ok = !Rows(use + QStringLiteral("select name from sys.indexes where object_id = object_id(quotename(:OWNER) + N'.' + "
                                            "quotename(:TABLENAME)) and type = 1"),
                       {FSchema, FName})
                      .isEmpty();
        } else if (xt == QLatin1String("V")) {
            const QList<QVariantList> r = Rows(
                use + QStringLiteral("select a.name from sys.indexes a inner join sys.sysobjects b on a.object_id = b.id "
                                     "inner join sys.sql_expression_dependencies c on b.id = c.referenced_id where "
                                     "c.referencing_id = object_id(quotename(:OWNER) + N'.' + quotename(:VIEWNAME)) and a.type = 1"),
                {FSchema, FName});
            ok = !r.isEmpty();
            for (const QVariantList& row : r)
                ok = ok && !row.value(0).isNull();
        } else {
            ok = !x.isEmpty();
        }
    } catch (...) {
        // Not the missing index: the server's own message.
        HandleException(std::current_exception());
        return false;
    }
    if (!ok) {
        Ask(NoClusteredIndex, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

bool TfrmDataGenerate::LoadColumns()
{
    const bool azure = FOwner->IsAzure();
    const int ver = FOwner->DBVer();
    const QString use = UsePrefix(FDatabase);
    QString tableSql;
    if (azure)
        tableSql = use + QStringLiteral("select schema_name(a.uid), object_name(a.id), cast(null as varchar) as comment, "
                                        "IDENT_SEED(a.name) AS seed, IDENT_INCR(a.name) AS inc from dbo.sysobjects a where "
                                        "a.id = object_id(quotename(:OWNER) + '.' + quotename(:TABLENAME)) and (a.xtype = N'U' or a.xtype = N'V')");
    else {
        // Version 9 brought schemas and sys.extended_properties. Before it the owner is a user and
        // the comments lie in sysproperties, so both the owner function and the join differ.
        const QString s = ver >= 9 ? QStringLiteral("schema_name(a.uid)") : QStringLiteral("user_name(a.uid)");
        const QString j = ver >= 9 ? QStringLiteral(" left outer join sys.extended_properties as b on b.name = "
                                                    "N'MS_Description' and b.major_id = a.id and b.minor_id = 0")
                                   : QStringLiteral(" left outer join dbo.sysproperties as b on b.name = N'MS_Description' "
                                                    "and b.id = a.id and b.smallid = 0");
        tableSql = use + QStringLiteral("select ") + s +
                   QStringLiteral(", object_name(a.id), cast(b.value as varchar(7500)) as comment, "
                                  " IDENT_SEED(a.name) AS seed, IDENT_INCR(a.name) AS inc  from dbo.sysobjects as a") +
                   j + QStringLiteral(" where ") + s + QStringLiteral(" = :OWNER collate database_default and a.name = :NAME "
                                                                      "and (a.xtype = N'U' or a.xtype = N'V')");
    }
    // The row holds schema, name, comment, identity seed and increment. No row means there is no
    // table or view of that name, and the window does not open.
    const QList<QVariantList> t = Rows(tableSql, {FSchema, FName});
    if (t.isEmpty())
        return false;
    // Bracketed for object_id: a name with a dot or a blank is read as one name.
    const QString qualified = QuoteIdentifier(RowText(t.first(), 0), true) + u'.' + QuoteIdentifier(RowText(t.first(), 1), true);
    // The server gives NULL for seed and increment when the table has no identity column; a text
    // that is no number becomes 0 here.
    const int seed = RowText(t.first(), 3).toInt(), inc = RowText(t.first(), 4).toInt();

    ColumnRules.clear();
    lstColumn->clear();
    for (const QVariantList& r : Rows(ColumnQuery(), {qualified})) {
        // The values are picked by their position in ColumnQuery. 2, the length in bytes, and 8,
        // the comment, are left out.
        CatalogColumn c{RowText(r, 0), RowText(r, 1), r.value(3), r.value(4), r.value(5), RowText(r, 6), RowText(r, 7), RowText(r, 9),
                        r.value(10)};
        ColumnRules << ColumnFromCatalog(c, seed, inc);
        // The "Y" in the third column is more than display: ResetMasterColumns reads it to see
        // whether a column needs a value.
        auto* item = new QTreeWidgetItem(lstColumn, {c.name, TypeText(c, ver),
                                                     ColumnRules.last().NotNull ? QStringLiteral("Y") : QString(), QString(),
                                                     QString()});
        // Rule and item are appended in the same pass, so row i shows rule i. ShowFault goes from
        // a rule's index to a row by that equality; a list that could be sorted would break it.
        item->setData(0, Qt::UserRole, static_cast<int>(ColumnRules.size() - 1));
        item->setTextAlignment(2, Qt::AlignCenter);
    }
    return true;
}

void TfrmDataGenerate::LoadKeys()
{
    const bool azure = FOwner->IsAzure();
    const int ver = FOwner->DBVer();
    const QString use = UsePrefix(FDatabase);
    const QString constSql =
        azure ? QStringLiteral("select a.name, a.xtype from sys.sysobjects a left outer join sys.sysobjects b on "
                               "a.parent_obj = b.id where b.id = object_id(quotename(:OWNER) + '.' + quotename(:TABLENAME))")
              : QStringLiteral("select object_name(a.constid), b.xtype from sysconstraints a left outer join sysobjects b "
                               " on a.constid = object_id(quotename(") +
                    (ver >= 9 ? QStringLiteral("schema_name") : QStringLiteral("user_name")) +
                    QStringLiteral("(b.uid)) +'.'+ quotename(b.name))  where a.id = object_id(quotename(:OWNER) + N'.' + quotename(:TABLENAME))");
    // Both variants take schema, table and index name in this order and return column names. The
    // index of a primary key bears the constraint's name, which is why that name can be passed
    // here.
    const QString idxColSql =
        azure || ver >= 9
            ? QStringLiteral("select b.name from sys.index_columns a ,sys.columns b , sys.indexes c where a.object_id = "
                             "b.object_id   and b.object_id = c.object_id   and a.column_id = b.column_id   and a.index_id  "
                             "= c.index_id   and a.object_id = object_id(quotename(:OWNER) + N'.' + quotename(:TABLENAME))   and c.name      = "
                             ":IDXNAME")
            : QStringLiteral("select b.name from sysindexes a, syscolumns b, sysindexkeys c where a.id    = b.id   and b.id "
                             "   = c.id   and a.indid = c.indid   and b.colid = c.colid   and b.id    = object_id(quotename(:OWNER) + "
                             "N'.' + quotename(:TABLENAME))   and a.name  = :IDXNAME");
    const QString keyColSql = KeyColumnQuery();
    FPrimary.clear();
    FUnique.clear();
    // The first foreign key that yields a parent table settles the matter; the ones after it are
    // skipped, so they cannot replace the parent already entered.
    bool foreignDone = false;
    for (const QVariantList& k : Rows(use + constSql, {FSchema, FName})) {
        // The constraint type is a two-character column as well: a foreign key comes as "F " and
        // matches once trimmed.
        const QString name = RowText(k, 0), xtype = RowText(k, 1).trimmed();
        if (xtype == QLatin1String("PK")) {
            FPrimary.clear();
            for (const QVariantList& c : Rows(use + idxColSql, {FSchema, FName, name})) {
                FPrimary << RowText(c, 0);
                // The key's columns get an icon in the list; the match is on the exact name.
                const auto found = lstColumn->findItems(RowText(c, 0), Qt::MatchExactly, 0);
                if (!found.isEmpty())
                    found.first()->setIcon(0, imgMain(ObjType::Index));
            }
        } else if (xtype == QLatin1String("UQ")) {
            // Starting over for each unique constraint loses nothing: SQL Server keeps a unique
            // index behind every such constraint, and LoadUniqueIndexes adds the columns of those
            // indexes afterwards.
            FUnique.clear();
            for (const QVariantList& c : Rows(keyColSql, {FSchema, FName, name}))
                FUnique << RowText(c, 0);
        } else if (xtype == QLatin1String("F") && !rdoMaster->isChecked() && !foreignDone) {
            foreignDone = LoadMasterOfForeignKey(name);
        }
    }
}

QString TfrmDataGenerate::KeyColumnQuery() const
{
    // The parameters are schema, table and constraint, in that order. The rows come in the order
    // of the key's columns, which the pairing with a parent's columns by index relies on.
    return UsePrefix(FDatabase) + QStringLiteral("select COLUMN_NAME from INFORMATION_SCHEMA.KEY_COLUMN_USAGE where "
                                                 "TABLE_SCHEMA = :OWNER AND TABLE_NAME = :NAME AND CONSTRAINT_NAME = :CONST "
                                                 "ORDER BY ORDINAL_POSITION");
}

bool TfrmDataGenerate::LoadMasterOfForeignKey(const QString& name)
{
    const bool azure = FOwner->IsAzure();
    const QString use = UsePrefix(FDatabase);
    FForeign1.clear();
    FForeign2.clear();
    for (const QVariantList& c : Rows(KeyColumnQuery(), {FSchema, FName, name}))
        FForeign1 << RowText(c, 0);
    const QString f = azure ? QStringLiteral("from sys.sysobjects a ") : QStringLiteral("from sysconstraints a ");
    const QString o = azure ? QStringLiteral("on a.id = object_id(quotename(d.UNIQUE_CONSTRAINT_SCHEMA) + N'.' + quotename(d.UNIQUE_CONSTRAINT_NAME)) ")
                            : QStringLiteral("on a.constid = object_id(quotename(d.UNIQUE_CONSTRAINT_SCHEMA) + N'.' + quotename(d.UNIQUE_CONSTRAINT_NAME)) ");
    // Leads from the foreign key to the primary or unique key it refers to. The next read turns
    // that key into the parent's schema, table and column.
    const QList<QVariantList> ref =
        Rows(use + QStringLiteral("select d.UNIQUE_CONSTRAINT_SCHEMA, d.UNIQUE_CONSTRAINT_NAME ") + f +
                 QStringLiteral("inner join INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS d ") + o +
                 QStringLiteral("where d.CONSTRAINT_NAME = :CONSTNAME"),
             {name});
    if (!ref.isEmpty()) {
        const QList<QVariantList> cols =
            Rows(use + QStringLiteral("select TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME from "
                                      "INFORMATION_SCHEMA.KEY_COLUMN_USAGE     where TABLE_SCHEMA = :OWNER AND "
                                      "CONSTRAINT_NAME = :NAME ORDER BY ORDINAL_POSITION"),
                 {RowText(ref.first(), 0), RowText(ref.first(), 1)});
        if (!cols.isEmpty()) {
            cmbMasterSchema->setEditText(RowText(cols.first(), 0));
            cmbMasterTable->setEditText(RowText(cols.first(), 1));
            FForeign2 << RowText(cols.first(), 2);
        }
    }
    // FForeign1 and FForeign2 pair child and parent columns by index, so both must have the same
    // length. A key of one column gives 1 and 1 and is taken. The parent side receives a single
    // column, so a key of two columns gives 2 and 1: the lists are emptied and the mode stays as
    // it is.
    if (!FForeign1.isEmpty() && FForeign1.size() == FForeign2.size()) {
        rdoMaster->setChecked(true);
        // The edit texts were set by code, which sends no editingFinished, so the parent's columns
        // are read by this call.
        cmbMasterTableSelect(false);
        return true;
    }
    FForeign1.clear();
    FForeign2.clear();
    return false;
}

void TfrmDataGenerate::LoadUniqueIndexes()
{
    const bool azure = FOwner->IsAzure();
    const int ver = FOwner->DBVer();
    // SQL Server 2000 has no sys.indexes: its unique indexes are the sysindexes rows with the
    // unique bit (2) that are neither statistics (64) nor hypothetical (32).
    const QString indexSql =
        !azure && ver < 9
            ? QStringLiteral("select d.name from sysindexes a inner join sysindexkeys c on a.id = c.id and a.indid = c.indid "
                             "inner join syscolumns d on c.id = d.id and c.colid = d.colid where a.id = object_id(quotename(:OWNER) + "
                             "N'.' + quotename(:TABLENAME)) and a.indid between 1 and 254 and (a.status & 2) <> 0 and (a.status & 96) = 0")
        : azure ? QStringLiteral("select d.name from sys.indexes a inner join sys.sysobjects b on a.object_id = b.id inner join "
                               "sys.index_columns c on a.object_id = c.object_id and a.index_id = c.index_id inner join "
                               "sys.syscolumns d on c.column_id = d.colid and a.object_id = d.id where a.object_id = "
                               "object_id(quotename(:OWNER) + N'.' + quotename(:TABLENAME)) and a.is_unique = 'true' ")
              : QStringLiteral("select d.name   from sys.indexes a inner join sysobjects b    on a.object_id = b.id inner "
                               "join sysindexkeys c    on a.index_id = c.indid and b.id = c.id inner join syscolumns d    on "
                               "c.colid = d.colid and a.object_id = d.id where a.object_id = object_id(quotename(:OWNER) + N'.' + "
                               "quotename(:TABLENAME)) and a.is_unique = 'true' ");
    // Each column of any unique index is noted once, whatever the index's other columns. The index
    // of the primary key is unique too, so the key's columns are found here as well. FUnique later
    // decides, among other things, that a column takes no NULLs.
    for (const QVariantList& r : Rows(UsePrefix(FDatabase) + indexSql, {FSchema, FName}))
        if (!FUnique.contains(RowText(r, 0)))
            FUnique << RowText(r, 0);
}

void TfrmDataGenerate::LoadValueFiles()
{
    cmbTemplate1->clear();
    cmbTemplate2->clear();
    // The empty first entry lets one of the two templates be left out.
    cmbTemplate1->addItem(QString());
    cmbTemplate2->addItem(QString());
    const QStringList files = QDir(DataDir() + QStringLiteral("/DATAGEN")).entryList({QStringLiteral("*.txt")}, QDir::Files);
    for (const QString& f : files) {
        // Listed by base name in upper case; ShowRule looks a stored name up without regard to
        // case. A missing folder gives no files and leaves the empty entry alone.
        cmbTemplate1->addItem(QFileInfo(f).completeBaseName().toUpper());
        cmbTemplate2->addItem(QFileInfo(f).completeBaseName().toUpper());
    }
}

QString TfrmDataGenerate::ColumnQuery() const
{
    // The three variants return values 0 to 9 in the same order, because LoadColumns picks them by
    // number and the two combo fillers take value 0. A change to one select list has to be made in
    // the others. Each takes the quoted table name as its one parameter.
    const bool azure = FOwner->IsAzure();
    if (azure)
        return UsePrefix(FDatabase) +
               QStringLiteral(
                   "select cols.COLUMN_NAME, cols.DATA_TYPE, cols.CHARACTER_OCTET_LENGTH, cols.NUMERIC_PRECISION, "
                   "cols.NUMERIC_SCALE, cols.CHARACTER_MAXIMUM_LENGTH, CASE cols.IS_NULLABLE WHEN N'YES' THEN N'Y' ELSE N'N' "
                   "END AS IS_NULLABLE, cols.COLUMN_DEFAULT ,cast(null as varchar) as comment  ,COLUMNPROPERTY(col.id, "
                   "col.name, N'IsIdentity') as isIdentity  ,scol.scale from INFORMATION_SCHEMA.COLUMNS cols inner join "
                   "dbo.syscolumns col on object_id(quotename(cols.TABLE_SCHEMA) + N'.' + quotename(cols.TABLE_NAME)) = col.id and "
                   "COLUMNPROPERTY(OBJECT_ID(quotename(cols.TABLE_SCHEMA) + N'.' + quotename(cols.TABLE_NAME)), cols.COLUMN_NAME, N'ColumnID') = "
                   "col.colid inner join sys.columns scol on col.id = scol.object_id and col.colid = scol.column_id where "
                   "col.id = object_id(:name) order by col.id, col.colid");
    // The caller sets FSetSqlKind before asking: MASTER and LINK read in the database of their
    // combo, anything else in the table's own. The catalog views describe one database, so the
    // "use" line must match the table named in the parameter.
    const QString db = FSetSqlKind == QLatin1String("MASTER") ? ComboName(cmbMasterDatabase)
                       : FSetSqlKind == QLatin1String("LINK") ? ComboName(cmbLinkDatabase)
                                                               : FDatabase;
    if (FOwner->DBVer() >= 9)
        return UsePrefix(db) +
               QStringLiteral(
                   "select cols.COLUMN_NAME, cols.DATA_TYPE, cols.CHARACTER_OCTET_LENGTH, cols.NUMERIC_PRECISION, "
                   "cols.NUMERIC_SCALE, cols.CHARACTER_MAXIMUM_LENGTH, CASE cols.IS_NULLABLE WHEN N'YES' THEN N'Y' ELSE N'N' "
                   "END AS IS_NULLABLE, cols.COLUMN_DEFAULT ,cast(prop.value as varchar(7500)) as comment  "
                   ",COLUMNPROPERTY(col.id, col.name, N'IsIdentity') as isIdentity  ,scol.scale from "
                   "INFORMATION_SCHEMA.COLUMNS cols inner join dbo.syscolumns col on OBJECT_ID(quotename(cols.TABLE_SCHEMA) + N'.' + "
                   "quotename(cols.TABLE_NAME)) = col.id and COLUMNPROPERTY(OBJECT_ID(quotename(cols.TABLE_SCHEMA) + N'.' + quotename(cols.TABLE_NAME)), "
                   "cols.COLUMN_NAME, N'ColumnID') = col.colid left outer join sys.extended_properties prop on prop.name = "
                   "N'MS_Description' and prop.major_id = col.id and prop.minor_id = col.colid inner join sys.columns scol "
                   "on col.id = scol.object_id and col.colid = scol.column_id where col.id = object_id(:name) order by "
                   "col.id, col.colid");
    return UsePrefix(db) +
           QStringLiteral(
               "select col.name      as COLUMN_NAME ,spt_dtp.LOCAL_TYPE_NAME  as DATA_TYPE ,convert(int, spt_dtp.charbin +  "
               "  case when spt_dtp.LOCAL_TYPE_NAME in (N'nchar', N'nvarchar', N'ntext')   then  2*OdbcPrec(col.xtype, "
               "col.length, col.xprec)   else  OdbcPrec(col.xtype, col.length, col.xprec)    end)       as "
               "CHARACTER_OCTET_LENGTH ,nullif(col.xprec, 0)   as NUMERIC_PRECISION ,col.scale      as NUMERIC_SCALE "
               ",convert(int,    OdbcPrec(col.xtype, col.length, col.xprec)    + spt_dtp.charbin)   as "
               "CHARACTER_MAXIMUM_LENGTH ,case col.isnullable  when 1 then N'Y'  else        N'N' end        as "
               "IS_NULLABLE ,com.text      as COLUMN_DEFAULT  ,cast(prop.value as varchar(7500)) as comment  , "
               "COLUMNPROPERTY(col.id, col.name, N'IsIdentity') as isIdentity  FROM sysobjects obj, "
               "master.dbo.spt_datatype_info spt_dtp, systypes typ, syscolumns col left outer join syscomments com on "
               "col.cdefault = com.id AND com.colid = 1 left outer join sysproperties prop on prop.name = N'MS_Description' "
               "and prop.id = col.id and prop.smallid = col.colid, master.dbo.syscharsets  a_cha WHERE obj.id = "
               "object_id(:NAME) AND permissions(obj.id, col.name) != 0 AND obj.id = col.id AND typ.xtype = "
               "spt_dtp.ss_dtype AND (spt_dtp.ODBCVer is null or spt_dtp.ODBCVer = 2) AND obj.xtype in (N'U', N'V') AND "
               "col.xusertype = typ.xusertype AND (spt_dtp.AUTO_INCREMENT is null or spt_dtp.AUTO_INCREMENT = 0) AND "
               "a_cha.id = isnull(convert(tinyint, CollationPropertyFromID(col.collationid, N'sqlcharset')),   "
               "convert(tinyint, ServerProperty(N'sqlcharset'))) ORDER BY col.id, col.colid");
}

// ---- modes and the parent table -------------------------------------------------------------

void TfrmDataGenerate::ResetMasterColumns()
{
    // Takes back the rules that copy a parent's column, for a new parent table or another mode. A
    // required column falls back to a sequence number, another one to no rule. The work goes
    // through the editor, item by item, so that the texts in the list are rewritten as well; the
    // user's selected column is restored at the end.
    const int keep = SelectedColumn();
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lstColumn->topLevelItem(i);
        if (item->text(3) != SetTypeCaption(TSetType::stMaster))
            continue;
        item->setText(3, QString());
        item->setText(4, QString());
        TColParams& c = ColumnRules[item->data(0, Qt::UserRole).toInt()];
        // The rule is changed before the item becomes current, because selecting it makes the
        // editor show the rule as it then stands.
        c.ClearRule();
        c.SetType = item->text(2) == QLatin1String("Y") ? TSetType::stSeqNum : TSetType::stNone;
        lstColumn->setCurrentItem(item);
        const int k = cmbSetType->findText(SetTypeCaption(c.SetType));
        // Setting the index by code does not send activated, hence the direct call that follows;
        // it ends in ApplyRule, which writes the list's texts.
        cmbSetType->setCurrentIndex(k);
        cmbSetTypeSelect();
    }
    if (keep >= 0 && keep < lstColumn->topLevelItemCount())
        lstColumn->setCurrentItem(lstColumn->topLevelItem(keep));
}

void TfrmDataGenerate::rdoNormalClick()
{
    // Unlocks the inputs of the chosen mode and locks those of the others. Leaving the parent mode
    // takes back the rules that depend on a parent. The selected column is shown again at the end
    // because the kinds offered for it depend on the mode.
    const bool normal = rdoNormal->isChecked(), master = rdoMaster->isChecked(), update = rdoUpdate->isChecked();
    lblCount->setEnabled(normal);
    txtCount->setEnabled(normal);
    for (QWidget* w : std::initializer_list<QWidget*>{lblMaster, cmbMasterSchema, cmbMasterTable, lblChildren, txtCountFrom,
                                                      lblChildrenTo, txtCountTo})
        w->setEnabled(master);
    cmbMasterDatabase->setEnabled(master && !(FOwner && FOwner->IsAzure()));
    txtWhere->setEnabled(update);
    lblWhere->setEnabled(update);
    if (normal || update)
        ResetMasterColumns();
    lstColumnSelectItem();
}

void TfrmDataGenerate::cmbMasterTableSelect(bool withSender)
{
    (void)withSender;
    // The full quoted name is compared with the last one handled, so leaving a combo unchanged
    // neither reads the catalog nor resets a rule.
    const QString n = ComboTableName(cmbMasterDatabase, cmbMasterSchema, cmbMasterTable);
    if (n == FMasterTable)
        return;
    try {
        // At the first parent table there is no earlier one whose rules could be left over. Rules
        // just loaded from the settings file therefore survive this call.
        if (!FMasterTable.isEmpty())
            ResetMasterColumns();
        cmbColumn->clear();
        // No parent table named (settings of a run in another mode, a combo left empty): there
        // are no columns to read.
        if (NamesTable(cmbMasterDatabase, cmbMasterSchema, cmbMasterTable) && TableHasRows(n)) {
            if (rdoMaster->isChecked() && !ComboName(cmbMasterDatabase).isEmpty() &&
                !ComboName(cmbMasterSchema).isEmpty() && !ComboName(cmbMasterTable).isEmpty())
                FSetSqlKind = QStringLiteral("MASTER");
            for (const QVariantList& r : Rows(ColumnQuery(), {n}))
                cmbColumn->addItem(RowText(r, 0));
        }
    } catch (...) {
        HandleException(std::current_exception());
    }
    // Noted after a failed read too: the same name does not bring the same message each time the
    // box is left, while another name is tried again.
    FMasterTable = n;
}

void TfrmDataGenerate::OnCountEdited(QLineEdit* edit)
{
    const QString t = edit->text();
    if (t.startsWith(u'-'))
        edit->setText(t.mid(1));
}

// ---- automatic rules and the settings file --------------------------------------------------

void TfrmDataGenerate::SetDefaultRules()
{
    // Gives each column a rule to start from, using its key membership, the mode and the parent's
    // columns. One time stamp is taken for all of them, so values derived from it agree between
    // the columns.
    const QStringList parentColumns = ParentColumns();
    const QDateTime now = QDateTime::currentDateTime();
    for (TColParams& c : ColumnRules) {
        // For a column of the foreign key this is the parent column at the same index; for other
        // columns it stays empty.
        QString link;
        for (int i = 0; i < FForeign1.size(); ++i)
            if (FForeign1.at(i) == c.ColumnName)
                link = FForeign2.value(i);
        SetDefaultRule(c, IsPrimary(c.ColumnName) || IsUnique(c.ColumnName), rdoMaster->isChecked(), link, parentColumns,
                       now);
    }
}

void TfrmDataGenerate::LoadSettingsFile()
{
    const QString file = SettingsFile();
    bool read = false;
    if (QFileInfo::exists(file) && Ask(QStringLiteral("前回の設定値を読み込みますか？"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        read = true;
        QFile f(file);
        // An existing file that cannot be opened is reported, and `read` goes back to false so
        // that the default rules are made below.
        if (!f.open(QIODevice::ReadOnly)) {
            // The rules start from the defaults; the user sees why the file was not read.
            Ask(file + CRLF + SystemErrorText(f.errorString()), MB_OK | MB_ICONWARNING);
            read = false;
        } else {
            GeneratorSettings s;
            bool has = false;
            const LoadResult r = ReadSettings(f.readAll(), s, ColumnRules, has);
            if (r == LoadResult::VersionRefused)
                Ask(QvDocVersionMessage(), MB_OK | MB_ICONWARNING);
            else if (r == LoadResult::Unreadable) {
                Ask(QvDocFormatMessage() + CRLF + file, MB_OK | MB_ICONWARNING);
                read = false;
            } else if (r == LoadResult::Loaded && has) {
                (s.mode == 1 ? rdoMaster : s.mode == 2 ? rdoUpdate : rdoNormal)->setChecked(true);
                txtCount->setText(QString::number(s.count));
                txtCountFrom->setText(QString::number(s.countFrom));
                txtCountTo->setText(QString::number(s.countTo));
                cmbMasterDatabase->setEditText(s.masterDatabase);
                cmbMasterSchema->setEditText(s.masterSchema);
                cmbMasterTable->setEditText(s.masterTable);
                // The file keeps line ends as CR LF while the memo helpers work with "\n";
                // SaveSettingsFile converts the other way.
                SetMemoText(txtWhere, QString(s.where).replace(CRLF, QStringLiteral("\n")));
                // Called once, after all three parent texts are in place: setting them by code
                // sends no editingFinished, and a call after each would read a half-entered name.
                cmbMasterTableSelect(false);
            }
        }
    }
    if (!read)
        SetDefaultRules();
    // Goes through the columns once to fill the kind and parameter texts of the list: each rule is
    // shown in the editor and applied back. Going from last to first leaves the first column
    // selected. lstColumnSelectItem is called directly because an item that is already current
    // sends no signal.
    for (int i = lstColumn->topLevelItemCount() - 1; i >= 0; --i) {
        lstColumn->setCurrentItem(lstColumn->topLevelItem(i));
        lstColumnSelectItem();
        FChanging = false;
        ApplyRule();
    }
}

void TfrmDataGenerate::SaveSettingsFile()
{
    // Collects the mode, counts, parent and WHERE text; the rules go in from ColumnRules. An empty
    // count box is stored as 0, since toInt gives 0 for a text that is no number.
    GeneratorSettings s;
    s.mode = Mode();
    s.count = txtCount->text().toInt();
    s.masterDatabase = cmbMasterDatabase->currentText();
    s.masterSchema = cmbMasterSchema->currentText();
    s.masterTable = cmbMasterTable->currentText();
    s.countFrom = txtCountFrom->text().toInt();
    s.countTo = txtCountTo->text().toInt();
    s.where = MemoText(txtWhere).replace(u'\n', CRLF);
    // A settings file that cannot be written is no reason to stop the run; the user is told.
    const QString failure = SaveSettings(SettingsFile(), s, ColumnRules);
    if (!failure.isEmpty())
        Ask(QStringLiteral("設定を保存できませんでした。\r\n") + failure, MB_OK | MB_ICONWARNING);
}

// ---- rule editor ----------------------------------------------------------------------------

void TfrmDataGenerate::lstColumnSelectItem()
{
    const int i = SelectedColumn();
    // Set before the combo is cleared, so that controls changing from here on do not write into
    // the rule. ShowRule, called on both ways out, switches it off again.
    FChanging = true;
    cmbSetType->clear();
    if (i < 0) {
        cmbSetType->setEnabled(false);
        ShowRule();
        return;
    }
    const TColParams& c = ColumnRules.at(i);
    for (TSetType k : OfferedKinds(c, IsPrimary(c.ColumnName), IsUnique(c.ColumnName), rdoMaster->isChecked()))
        cmbSetType->addItem(SetTypeCaption(k));
    // A column whose type cannot be generated keeps its combo locked; an identity column is the
    // exception and may be set whatever its type.
    cmbSetType->setEnabled(!IsInvalidType(c.DataType) || c.IsIdentity);
    const bool nullOk = !c.NotNull && c.SetType != TSetType::stNone && c.SetType != TSetType::stIdentity;
    lblNull->setEnabled(nullOk);
    txtNull->setEnabled(nullOk);
    ShowRule();
}

void TfrmDataGenerate::ShowRule()
{
    // Every control is first put back to a neutral value, so nothing of the previous column
    // remains on the pages this rule does not use. Then the rule's own fields are copied in.
    FChanging = true;
    for (QLineEdit* e : {txtNumFrom, txtNumTo, txtMarume, txtPrefix, txtStrDigit, txtTemplateSep})
        e->clear();
    for (QCheckBox* c : {chkZeros, chkStrFull, chkPrefix})
        c->setChecked(false);
    txtVariable->Lines().Clear();
    cmbColumn->setCurrentIndex(-1);
    cmbTemplate1->setCurrentIndex(-1);
    cmbTemplate2->setCurrentIndex(-1);
    cmbStrType->setCurrentIndex(0);
    cmbDateType->setCurrentIndex(0);
    dtpDateFrom->setDate(QDate::currentDate());
    dtpDateTo->setDate(QDate::currentDate().addMonths(1));
    grdIn->clearContents();
    grdIn->setRowCount(1);
    for (QComboBox* c : {cmbLinkDatabase, cmbLinkOwner, cmbLinkTable, cmbLinkColumn})
        c->setEditText(QString());
    const int i = SelectedColumn();
    if (i < 0) {
        cmbSetType->setCurrentIndex(-1);
        txtNull->setValue(0);
    } else {
        const TColParams& c = ColumnRules.at(i);
        cmbSetType->setCurrentIndex(cmbSetType->findText(SetTypeCaption(c.SetType)));
        using enum TSetType;
        switch (c.SetType) {
        case stSeqNum:
        case stRandNum:
            // 0 is shown as an empty box and ApplyRule reads an empty box as 0, so showing and
            // applying a rule leaves its numbers alike.
            txtNumFrom->setText(c.NumFrom != 0 ? NumberText(c.NumFrom) : QString());
            txtNumTo->setText(c.NumTo != 0 ? NumberText(c.NumTo) : QString());
            txtMarume->setText(c.Marume != 0 ? NumberText(c.Marume) : QString());
            chkPrefix->setChecked(c.FlgPrefix);
            txtPrefix->setText(c.StrPrefix);
            chkZeros->setChecked(c.StrFull);
            chkZeros->setEnabled(!IsNumericType(c.DataType) && !c.IsClob);
            break;
        case stSeqDate:
        case stRandDate:
            cmbDateType->setCurrentIndex(c.DateType);
            // A rule without a valid date leaves the preset of today and a month from today.
            if (c.DateFrom.isValid())
                dtpDateFrom->setDate(c.DateFrom.date());
            if (c.DateTo.isValid())
                dtpDateTo->setDate(c.DateTo.date());
            break;
        case stRandStr: {
            cmbStrType->setCurrentIndex(c.StrType);
            // The old large text types are not filled to their full length, so the box is off and
            // locked for them.
            const bool clob = c.DataType == QLatin1String("TEXT") || c.DataType == QLatin1String("NTEXT");
            chkStrFull->setChecked(c.StrFull && !clob);
            chkStrFull->setEnabled(!clob);
            txtStrDigit->setText(c.StrDigit);
            break;
        }
        case stIn:
            // One row more than there are values, as a free line for the next entry.
            grdIn->setRowCount(static_cast<int>(c.Variable.size()) + 1);
            for (int r = 0; r < c.Variable.size(); ++r)
                grdIn->setItem(r, 0, new QTableWidgetItem(c.Variable.at(r)));
            break;
        case stVar: txtVariable->Lines().Assign(c.Variable); break;
        case stTemplate:
            cmbTemplate1->setCurrentIndex(cmbTemplate1->findText(c.TemplateName1, Qt::MatchFixedString));
            cmbTemplate2->setCurrentIndex(cmbTemplate2->findText(c.TemplateName2, Qt::MatchFixedString));
            txtTemplateSep->setText(c.TemplateSep);
            break;
        case stLink:
            // An empty database or schema in the rule stands for the table's own, which is what
            // the editor shows.
            cmbLinkDatabase->setEditText(c.LinkDatabase.isEmpty() ? FDatabase : c.LinkDatabase);
            cmbLinkOwner->setEditText(c.LinkOwner.isEmpty() ? FSchema : c.LinkOwner);
            cmbLinkTable->setEditText(c.LinkTable);
            cmbLinkColumn->setEditText(c.LinkColumn);
            break;
        // A parent column that no longer exists has a negative position, which leaves the combo
        // without a choice.
        case stMaster: cmbColumn->setCurrentIndex(static_cast<int>(ColumnPosition(ParentColumns(), c.LinkColumn))); break;
        default: break;
        }
        txtNull->setValue(c.NullPar);
    }
    // Chooses the page and unlocks the controls for this kind. FChanging is still set, so the
    // ApplyRule at its end returns at once and showing a rule does not rewrite it.
    cmbSetTypeSelect();
    FChanging = false;
}

void TfrmDataGenerate::cmbSetTypeSelect()
{
    // Serves the user's choice of a kind as well as ShowRule: it picks the page, sets what is
    // visible or unlocked on it and then applies the rule. Without a selected column there is no
    // type to go by, and the type checks work with an empty text.
    const int i = SelectedColumn();
    const TSetType kind = cmbSetType->currentIndex() < 0 ? TSetType::stNone : SetTypeOfCaption(cmbSetType->currentText());
    const TColParams* c = i >= 0 ? &ColumnRules.at(i) : nullptr;
    const QString type = c ? c->DataType : QString();
    using enum TSetType;
    bool nullOn = true;
    switch (kind) {
    case stSeqNum:
        pagSetType->setCurrentWidget(tabNumber);
        // A sequence has a start and an increment but no end, so the second number is locked and
        // the third box is captioned as the increment.
        txtNumTo->setEnabled(false);
        lblMarume->setText(QStringLiteral("増分値"));
        // Leading zeros make sense in a text, not in a number, so they are offered for character
        // columns other than the large ones; a tick left over is removed.
        chkZeros->setEnabled(c && !IsNumericType(type) && !c->IsClob);
        if (!chkZeros->isEnabled())
            chkZeros->setChecked(false);
        break;
    case stSeqDate:
        pagSetType->setCurrentWidget(tabDate);
        dtpDateTo->setVisible(false);
        lblDateTo->setVisible(false);
        break;
    case stRandNum:
        pagSetType->setCurrentWidget(tabNumber);
        txtNumTo->setEnabled(true);
        lblMarume->setText(QStringLiteral("丸め単位"));
        break;
    case stRandStr:
        pagSetType->setCurrentWidget(tabStr);
        // Makes sure a string type is chosen, since ApplyRule stores the index as it is.
        if (cmbStrType->currentIndex() < 0)
            cmbStrType->setCurrentIndex(0);
        break;
    case stRandDate:
        pagSetType->setCurrentWidget(tabDate);
        dtpDateTo->setVisible(true);
        lblDateTo->setVisible(true);
        break;
    case stIn: pagSetType->setCurrentWidget(tabIn); break;
    case stVar: pagSetType->setCurrentWidget(tabVariable); break;
    case stTemplate: pagSetType->setCurrentWidget(tabTemplate); break;
    case stMaster: pagSetType->setCurrentWidget(tabMasterColumn); break;
    case stLink:
        pagSetType->setCurrentWidget(tabLinkColumn);
        // Empty boxes get the table's own database and schema, so that the lists of tables and
        // columns have something to read from.
        if (cmbLinkDatabase->currentText().isEmpty())
            cmbLinkDatabase->setEditText(FDatabase);
        if (cmbLinkOwner->currentText().isEmpty())
            cmbLinkOwner->setEditText(FSchema);
        break;
    default:
        nullOn = false;
        pagSetType->setCurrentWidget(tabNone);
        break;
    }
    if (kind == stNone || kind == stInvalid || kind == stIdentity)
        txtNull->setValue(0);
    // A required column takes no NULL, and a unique index of SQL Server accepts just one, so
    // neither kind of column offers a share of NULLs. Primary key columns count as unique here.
    if (!c || c->NotNull || IsUnique(c->ColumnName))
        nullOn = false;
    lblNull->setEnabled(nullOn);
    txtNull->setEnabled(nullOn);
    // A digit limit is pointless when the whole length is filled, and it applies to the first four
    // string types, indexes 0 to 3; for the others it is hidden.
    lblStrDigit->setEnabled(!chkStrFull->isChecked());
    txtStrDigit->setEnabled(!chkStrFull->isChecked());
    lblStrDigit->setVisible(cmbStrType->currentIndex() < 4);
    txtStrDigit->setVisible(cmbStrType->currentIndex() < 4);
    // A prefix can stand before a sequence number in a character column and nowhere else, so its
    // controls appear for that combination.
    const bool prefix = kind == stSeqNum && IsCharType(type);
    chkPrefix->setVisible(prefix);
    txtPrefix->setVisible(prefix);
    txtPrefix->setEnabled(chkPrefix->isChecked());
    if (type == QLatin1String("TIME"))
        cmbDateType->setCurrentIndex(0);
    const bool dates = IsDateType(type);
    cmbDateType->setEnabled(dates);
    dtpDateFrom->setEnabled(dates);
    dtpDateTo->setEnabled(dates);
    ApplyRule();
}

void TfrmDataGenerate::RuleControlChanged()
{
    if (FChanging)
        return;
    // Filling the whole length and a digit limit exclude each other, so ticking the former empties
    // the latter. The states are set before ApplyRule reads the boxes.
    if (chkStrFull->isChecked())
        txtStrDigit->clear();
    const bool digit = !chkStrFull->isChecked() && cmbStrType->currentIndex() <= 3;
    txtStrDigit->setEnabled(digit);
    lblStrDigit->setEnabled(digit);
    txtPrefix->setEnabled(chkPrefix->isChecked());
    ApplyRule();
}

void TfrmDataGenerate::ApplyRule()
{
    // Builds the rule anew from the controls, together with the text the list shows for it. The
    // old rule is cleared first, so fields of a former kind do not linger, and a copy is kept
    // because the link names may have to fall back to it. While the editor is being filled nothing
    // is written.
    const int i = SelectedColumn();
    if (FChanging || i < 0)
        return;
    QTreeWidgetItem* item = lstColumn->currentItem();
    const QString caption = cmbSetType->currentIndex() < 0 ? QString() : cmbSetType->currentText();
    item->setText(3, caption);
    TColParams& c = ColumnRules[i];
    const TColParams before = c;
    c.ClearRule();
    using enum TSetType;
    const TSetType kind = caption.isEmpty() ? stNone : SetTypeOfCaption(caption);
    QString par;
    // An empty or unfinished text such as "-" gives 0, which the rules treat as not set.
    auto number = [](QLineEdit* e) {
        bool ok = false;
        const double v = e->text().trimmed().toDouble(&ok);
        return ok ? static_cast<long double>(v) : 0.0L;
    };
    switch (kind) {
    case stSeqNum:
    case stRandNum:
        c.NumFrom = number(txtNumFrom);
        c.NumTo = number(txtNumTo);
        c.Marume = number(txtMarume);
        if (chkPrefix->isChecked() && !txtPrefix->text().isEmpty())
            par = txtPrefix->text() + QStringLiteral(" + ");
        // The text shown is put together from what is filled in: prefix "A", start 1 and increment
        // 5 in a sequence give "A + 1～(5)". A zero start and end leave the range out, a zero
        // increment the brackets.
        if (c.NumFrom != 0 || c.NumTo != 0)
            par += txtNumFrom->text() + QStringLiteral("～") + txtNumTo->text();
        if (c.Marume != 0)
            par += u'(' + txtMarume->text() + u')';
        c.StrFull = chkZeros->isChecked();
        c.FlgPrefix = chkPrefix->isChecked();
        c.StrPrefix = txtPrefix->text();
        break;
    case stRandStr:
        par = cmbStrType->currentText();
        c.StrType = cmbStrType->currentIndex();
        c.StrFull = chkStrFull->isChecked();
        c.StrDigit = txtStrDigit->text();
        break;
    case stSeqDate:
    case stRandDate:
        par = cmbDateType->currentText();
        c.DateType = cmbDateType->currentIndex();
        // The editor knows days only, so both ends of the range are stored as midnight.
        c.DateFrom = QDateTime(dtpDateFrom->date(), QTime(0, 0));
        c.DateTo = QDateTime(dtpDateTo->date(), QTime(0, 0));
        break;
    case stIn: {
        QStringList lines;
        for (int r = 0; r < grdIn->rowCount(); ++r)
            lines << (grdIn->item(r, 0) ? grdIn->item(r, 0)->text() : QString());
        // Empty rows at the end are the free input lines and are dropped. An empty row between
        // values stays a value of its own: "a", "" and "b" give three entries, shown as "a,,b".
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        par = lines.join(u',').trimmed();
        while (par.endsWith(u','))
            par.chop(1);
        c.Variable = lines;
        break;
    }
    case stVar: {
        const QString text = MemoText(txtVariable);
        // For the list the text is put on one line and a comma at its end removed. The rule keeps
        // the lines as they were typed.
        par = QString(text).replace(u'\n', u' ').trimmed();
        if (par.endsWith(u','))
            par.chop(1);
        c.Variable = text.isEmpty() ? QStringList() : text.split(u'\n');
        break;
    }
    case stTemplate:
        par = cmbTemplate1->currentText() + u' ' + cmbTemplate2->currentText();
        c.TemplateName1 = cmbTemplate1->currentText();
        c.TemplateName2 = cmbTemplate2->currentText();
        c.TemplateSep = txtTemplateSep->text();
        break;
    case stMaster:
        par = cmbColumn->currentText();
        c.LinkColumn = par;
        break;
    case stLink: {
        // A typed text is taken only when it is one of the combo's items (or the rule's own
        // value, or the window's database and schema the editor starts from).
        auto take = [](QComboBox* combo, const QString& before, const QString& start) {
            const QString t = ComboName(combo);
            if (t.isEmpty() || t == before || t == start || combo->findText(t) >= 0)
                return t;
            return before;
        };
        c.LinkDatabase = take(cmbLinkDatabase, before.LinkDatabase, FDatabase);
        c.LinkOwner = take(cmbLinkOwner, before.LinkOwner, FSchema);
        c.LinkTable = take(cmbLinkTable, before.LinkTable, QString());
        c.LinkColumn = take(cmbLinkColumn, before.LinkColumn, QString());
        // Shows the source as database.schema.table.column; an empty part is left out together
        // with its dot.
        for (const QString& p : {c.LinkDatabase, c.LinkOwner, c.LinkTable})
            if (!p.isEmpty())
                par += p + u'.';
        par += c.LinkColumn;
        break;
    }
    default: break;
    }
    c.SetType = kind;
    // The share of NULLs is added to the text of any kind: 20 appends " NULL20%".
    if (txtNull->value() != 0)
        par += QStringLiteral(" NULL") + QString::number(txtNull->value()) + u'%';
    c.NullPar = txtNull->value();
    item->setText(4, par);
}

void TfrmDataGenerate::FillLinkColumns()
{
    const QString n = ComboTableName(cmbLinkDatabase, cmbLinkOwner, cmbLinkTable);
    // Reading the columns clears the combo and its text with it, so the name entered is kept and
    // put back at the end, also after a failed read.
    const QString keep = cmbLinkColumn->currentText();
    cmbLinkColumn->clear();
    try {
        if (NamesTable(cmbLinkDatabase, cmbLinkOwner, cmbLinkTable) && TableHasRows(n)) {
            // Must be set before ColumnQuery is built, which then reads in the database of the
            // link combo.
            FSetSqlKind = QStringLiteral("LINK");
            for (const QVariantList& r : Rows(ColumnQuery(), {n}))
                cmbLinkColumn->addItem(RowText(r, 0));
        }
    } catch (...) {
        HandleException(std::current_exception());
    }
    cmbLinkColumn->setEditText(keep);
}

// ---- input check ----------------------------------------------------------------------------

void TfrmDataGenerate::ShowFault(const CheckFault& f)
{
    Ask(f.message, MB_OK | MB_ICONWARNING);
    // The page with the faulty input comes to the front before anything on it gets the focus.
    pagMain->setCurrentWidget(tabOption);
    // Selecting the column makes the editor show its rule page, so that a box on that page can
    // take the focus in the switch below.
    if (f.column >= 0) {
        lstColumn->setFocus();
        lstColumn->setCurrentItem(lstColumn->topLevelItem(f.column));
    }
    switch (f.focus) {
    case CheckFocus::Count: txtCount->setFocus(); break;
    case CheckFocus::MasterDatabase: cmbMasterDatabase->setFocus(); break;
    case CheckFocus::MasterSchema: cmbMasterSchema->setFocus(); break;
    case CheckFocus::MasterTable: cmbMasterTable->setFocus(); break;
    case CheckFocus::CountFrom: txtCountFrom->setFocus(); break;
    case CheckFocus::CountTo: txtCountTo->setFocus(); break;
    case CheckFocus::StrDigit: txtStrDigit->setFocus(); break;
    case CheckFocus::Column: lstColumn->setFocus(); break;
    default: break;
    }
}

bool TfrmDataGenerate::InputCheck()
{
    // Gathers the inputs as they stand and lets datagen::InputCheck judge them. Fixed values are
    // tried on the server through the callback, as nothing else can tell whether an expression is
    // valid. On the first fault the user is taken to the control concerned and the run does not
    // start.
    CheckInput in;
    in.mode = Mode();
    in.count = txtCount->text().toInt();
    in.countFrom = txtCountFrom->text().toInt();
    in.countTo = txtCountTo->text().toInt();
    in.masterDatabase = cmbMasterDatabase->currentText();
    in.masterSchema = cmbMasterSchema->currentText();
    in.masterTable = cmbMasterTable->currentText();
    in.primary = FPrimary;
    QString refused;
    CheckFault f = datagen::InputCheck(in, ColumnRules, [this, &refused](const QString& text) {
        try {
            Rows(UsePrefix(FDatabase) + FixedValueCheckSql(text));
            return true;
        } catch (...) {
            // The check reports the value; the server's reason goes with its message.
            refused = ErrorText(std::current_exception());
            return false;
        }
    });
    if (f.ok())
        return true;
    if (!refused.isEmpty())
        f.message += CRLF + CRLF + refused;
    ShowFault(f);
    return false;
}

// ---- link sources ---------------------------------------------------------------------------

void TfrmDataGenerate::OpenLinkQueries()
{
    // Each link source is read completely before the run, so the connection is free for the writes
    // and the rows stay the same throughout. The order of the plan becomes the index in FLinkQuery
    // that the value callbacks use.
    CloseLinkQueries();
    for (const LinkQuery& q : PlanLinkQueries(ColumnRules)) {
        LinkSource s;
        const QList<QVariantList> rows = Rows(UsePrefix(FDatabase) + q.select + QStringLiteral(" FROM ") + q.key);
        s.rows.assign(rows.begin(), rows.end());
        FLinkQuery.push_back(std::move(s));
    }
}

void TfrmDataGenerate::AdvanceLinkQueries()
{
    // Moves every source on by a random step before each generated row. A draw of 0 stays on the
    // row, 1 moves on and draws again, 2 or more moves on by one and stops; the same row is thus
    // sometimes used twice and sometimes passed over.
    for (LinkSource& s : FLinkQuery) {
        if (s.empty)
            continue;
        const int n = static_cast<int>(s.rows.size());
        while (s.pos < n) {
            const long long k = FRandom.Random(20);
            if (k == 0)
                break;
            ++s.pos;
            if (k >= 2)
                break;
        }
        // With three rows, a step from position 2 gives 3, which is past the end and becomes 0. A
        // source without rows is marked empty and skipped from then on, and its columns get an
        // invalid value.
        if (s.pos >= n) {
            s.pos = 0; // past the last row: read again from the first
            if (n == 0)
                s.empty = true;
        }
    }
}

void TfrmDataGenerate::CloseLinkQueries() { FLinkQuery.clear(); }

QVariantList TfrmDataGenerate::NextRowValues(long long rowNumber)
{
    // The sources are moved once per row and not per column, so two columns linked to the same
    // source take their values from the same linked row.
    AdvanceLinkQueries();
    ValueSources src;
    src.link = [this](int tab, int col) -> QVariant {
        if (tab < 0 || tab >= static_cast<int>(FLinkQuery.size()))
            return {};
        const LinkSource& s = FLinkQuery.at(static_cast<size_t>(tab));
        if (s.empty || s.pos >= static_cast<int>(s.rows.size()))
            return {};
        return s.rows.at(static_cast<size_t>(s.pos)).value(col);
    };
    // The column's place among the parent's columns is also its place in the parent row, as that
    // row comes from a select of all columns. FMasterPos is moved by the loops over the parents;
    // an unknown column or a position past the end gives an invalid value.
    src.master = [this](const QString& column) -> QVariant {
        const qsizetype pos = ColumnPosition(ParentColumns(), column);
        if (pos < 0 || FMasterPos >= static_cast<int>(FMasterRows.size()))
            return {};
        return FMasterRows.at(static_cast<size_t>(FMasterPos)).value(pos);
    };
    return RowValues(ColumnRules, FPrimary, Mode() == 2, rowNumber, FRandom, src);
}

long long TfrmDataGenerate::ExecBatch(const QString& sql, const QList<QVariantList>& rows, RunCount& count,
                                      const std::function<bool(const RunFailure& failure)>& failed)
{
    // Made at the first batch and then shared by the rest of the run, so that it knows the steps
    // of earlier batches that are not committed yet.
    if (!count.steps)
        count.steps = std::make_shared<StepRun>(FOwner->session()->dmSQLServer->Connection);
    StepRun& steps = *count.steps;
    // A refused row (a key already taken, a value out of range) says nothing about the rows
    // after it: they go on unless the caller stops here. Any other failure took the rows the
    // steps say with the transaction: they leave pending before the caller is asked.
    steps.setHooks({[&](const RunFailure& f) {
                        count.lastGone = 0;
                        return failed(f);
                    },
                    [&](const RunFailure& f) {
                        count.lastGone = 0;
                        // Steps lost with the transaction give their rows back: they leave pending
                        // and are booked as undone when the rollback is known, else as unknown.
                        // Two lost steps of one row each lower pending by 2 and set lastGone to 2,
                        // the number the next question names.
                        for (int id : steps.lastGone()) {
                            const long long n = count.pendingSteps.take(id);
                            count.pending -= n;
                            count.lastGone += n;
                            (steps.undone().contains(id) ? count.undone : count.unknown) += n;
                        }
                        return failed(f);
                    }});
    long long done = 0;
    for (const QVariantList& values : rows) {
        // The numbers run on through all batches of a run, so a step is named uniquely in
        // pendingSteps until its rows are committed.
        const int id = count.nextStep++;
        long long written = 0;
        const StepRun::Next next = steps.run(id, [&] {
            qryExec->Close();
            qryExec->SetParamCreate(true);
            qryExec->SQL().SetText(sql);
            // The values are taken by position, so a row must list them in the order of the
            // parameters in the statement.
            for (int p = 0; p < qryExec->Params().Count(); ++p) {
                db::Param& par = qryExec->Params()[p];
                const QVariant v = values.value(p);
                // An invalid value is written as NULL. The parameter still gets a type, here a
                // string, because it has no value to take one from.
                if (!v.isValid()) {
                    par.Clear();
                    par.SetDataType(db::ParamType::WideString);
                } else if (v.typeId() == QMetaType::QDate) {
                    par.SetAsDateTime(QDateTime(v.toDate(), QTime(0, 0)));
                } else {
                    par.SetAsWideString(v.toString());
                }
            }
            qryExec->ExecSQL();
            // A statement that went through counts for one row at least, also when the reported
            // number is 0 or -1. Zero is kept for a refused row, which is how the code below tells
            // the two apart.
            written = std::max<qint64>(qryExec->RowsAffected(), 1);
        });
        // Leaves the rest of the rows unwritten; those written before stay pending for the caller
        // to commit.
        if (next == StepRun::Next::Stop)
            break;
        if (written > 0) {
            done += written;
            count.pending += written;
            count.pendingSteps.insert(id, written);
        }
    }
    return done;
}

// ---- runs -----------------------------------------------------------------------------------

QStringList TfrmDataGenerate::ParentColumns() const
{
    // The combo of the parent page holds the parent's columns in table order; their index here is
    // used as the index into a parent row.
    QStringList names;
    for (int i = 0; i < cmbColumn->count(); ++i)
        names << cmbColumn->itemText(i);
    return names;
}

bool TfrmDataGenerate::ValueFilesAgreed()
{
    // Loads the template files the rules name and reports those with a line that cannot be
    // decoded. Each one needs an explicit yes, and No is the preset button, so pressing Enter does
    // not send damaged text to the table.
    for (const UndecodableValueFile& u : LoadTemplates(ColumnRules, DataDir() + QStringLiteral("/DATAGEN")))
        if (Ask(UndecodableSentText(QDir::toNativeSeparators(QDir::cleanPath(u.fileName)), u.line, *u.encoding) +
                    QStringLiteral("続けますか？"),
                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return false;
    return true;
}

void TfrmDataGenerate::btnExecClick()
{
    // The order keeps the server untouched until the user has agreed: check, question, settings,
    // value files, and only then the transaction. The settings are saved before the run, so they
    // are kept even if the run fails.
    if (!InputCheck())
        return;
    const int mode = Mode();
    if (Ask(mode == 2 ? QStringLiteral("データを更新します。よろしいですか？") : QStringLiteral("データを生成します。よろしいですか？"),
            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    SaveSettingsFile();
    if (!ValueFilesAgreed())
        return;
    pagMain->setCurrentWidget(tabResult);
    fraData->hide();
    txtLog->show();
    // The run's transaction starts here; the Execute method called below ends it.
    BeginTransaction();
    // Declared in this scope so that it lasts until the Execute method has returned or thrown;
    // then it leads the session back to its former database.
    std::optional<TObjectSession::ComeBack> comeBack;
    EnterTableDatabase(FOwner->session(), FDatabase, comeBack);
    if (mode == 1)
        ExecuteMaster();
    else if (mode == 2)
        ExecuteUpdate();
    else
        ExecuteNormal();
}

void TfrmDataGenerate::EndRun(const QString& endLine)
{
    // Closes the log and the status message and lets go of the link rows. The transaction has to
    // be ended before this is called, as nothing here does it.
    Log(QString());
    Log(endLine);
    if (IMainWindow* m = MainWindow())
        m->SetDefMessage();
    CloseLinkQueries();
}

void TfrmDataGenerate::StartRun(const QString& startLine)
{
    // The link tables are read first: if that fails the exception leaves before the log says that
    // the run has begun.
    OpenLinkQueries();
    Log(startLine);
    if (IMainWindow* m = MainWindow())
        m->SetLoopMessage(0, 0);
}

bool TfrmDataGenerate::EscapeRun()
{
    if (!Escape())
        return false;
    try {
        // Rolls back what was written since the last commit; portions committed earlier stay in
        // the table. The caller must leave its loop without a commit when this returns true.
        FOwner->Rollback();
    } catch (...) {
        // Rows that were not rolled back must not go unnoticed.
        LogLines(ErrorText(std::current_exception()));
        HandleException(std::current_exception());
    }
    Log(QString());
    Log(QStringLiteral("処理を中断しました。"));
    return true;
}

void TfrmDataGenerate::LogLines(const QString& text)
{
    // Messages may hold several lines; the log takes them one by one, since it positions itself by
    // line count.
    for (const QString& l : text.split(CRLF))
        Log(l);
}

bool TfrmDataGenerate::StopAfterError(const RunFailure& f, const QString& first, const QString& verb, RunCount& count,
                                      bool& ignore, bool ask)
{
    const QString check = QStringLiteral("以降のエラーを無視する");
    const QString last = QStringLiteral("処理を継続しますか？");
    // The transaction still stands, so the remaining rows can go on. No question is asked for the
    // last batch, where `ask` is false, or once the box was ticked; otherwise anything but Yes
    // stops the run.
    if (f.ignorable())
        return ask && !ignore && Ask(first + CRLF + last, MB_YESNO | MB_ICONWARNING, check, &ignore) != IDYES;
    // The transaction ended, or the link went: whatever the ticked box says, only the answer to
    // this question sends more. The rows written since the last confirmed commit went with the
    // transaction (ExecBatch took them out of pending).
    const QString rows = count.lastGone > 0 ? QStringLiteral("確定していなかった %1 件のデータ").arg(count.lastGone) : QString();
    // The question says how many unconfirmed rows were lost, if any, and what Yes would do with
    // the remaining ones.
    QString question = first + CRLF;
    if (f.kind == RunFailure::Kind::Ended)
        question += TransactionEndedByErrorText(f.end, rows) + CRLF;
    else if (!rows.isEmpty())
        // A lost link: the server's text says the link went; what it took is not known.
        question += TransactionEndedByErrorText(db::Connection::TransactionEnd::MaybeEnded, rows) + CRLF;
    // はい begins the run's next transaction, as after each commit (on a lost link once the
    // next row has connected again: a transaction that went with the link fails that row, and
    // this question comes again, connected).
    question += GoOnAfterEndedText(QStringLiteral("はい"), QStringLiteral("残りのデータの") + verb, true) + CRLF + last;
    // The preset button is No, and the tick mark does not answer here: going on after a lost
    // transaction needs this very answer.
    if (Ask(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, check, &ignore) != IDYES)
        return true;
    try {
        FOwner->StartTransaction(); // begins one only on a connected session that holds none
    } catch (...) {
        // The rest would be committed row by row, which the answer did not choose.
        HandleException(std::current_exception());
        return true;
    }
    return false;
}

void TfrmDataGenerate::CommitProgress(RunCount& count, bool keepTransaction)
{
    // The rows leave pending before the commit is tried, so they are booked exactly once: as
    // committed when the server confirms it, as unknown when not.
    const long long pending = count.pending;
    count.pending = 0;
    count.pendingSteps.clear();
    if (!SafeCommit(keepTransaction)) {
        count.unknown += pending; // the commit's failure was shown with the server's message
        return;
    }
    // Tells the step keeper that the earlier steps are settled, so a later failure does not count
    // their rows as lost.
    if (count.steps)
        count.steps->committed();
    count.committed += pending;
    Log(ProgressLine(count.committed, FStart.elapsed()));
}

void TfrmDataGenerate::FinishCommit(RunCount& count, bool always)
{
    // Ends the run's transaction and writes the totals. Rows still pending are committed with a
    // progress line. Otherwise the line with the total appears if the caller asks for it or if the
    // transaction was ended on the way.
    if (count.pending > 0) {
        CommitProgress(count, false);
    } else {
        // Nothing pending: the transaction ends here (none may be open, after a lost link or an
        // end by the server), and the count is that of the commits confirmed before.
        SafeCommit(false);
        if (count.committed > 0 && (always || count.Ended()))
            Log(ProgressLine(count.committed, FStart.elapsed()));
    }
    // Rows that are lost or in doubt are reported apart from the committed ones, so the numbers in
    // the log account for them as well.
    if (count.undone > 0)
        Log(QStringLiteral("%1 件のデータは、サーバーがトランザクションを終了したため取り消されました。").arg(count.undone));
    if (count.unknown > 0)
        Log(QStringLiteral("%1 件のデータは、確定されたか取り消されたかが分かりません。変更した内容を読み直して確かめてください。")
                .arg(count.unknown));
}

void TfrmDataGenerate::LogRefused(long long refused, const QString& verb)
{
    if (refused > 0)
        Log(QString::number(refused) + QStringLiteral(" 件のデータはエラーのため") + verb + QStringLiteral("されませんでした。"));
}

// Writes the collected rows and empties the batch; true tells the caller to stop. For the last
// batch `ask` is false: refused rows then go by without a question, and the commit is left to
// FinishInsertRun.
bool TfrmDataGenerate::FlushBatch(InsertRun& run, bool ask)
{
    bool stop = false;
    const long long n = ExecBatch(run.sql, run.batch, run.count, [&](const RunFailure& f) {
        ++run.refused;
        LogLines(f.message);
        stop = StopAfterError(f, GenerateErrorLine, QStringLiteral("登録"), run.count, run.ignore, ask);
        return !stop;
    });
    run.done += n;
    run.batch.clear();
    if (stop)
        return true; // the rows written so far are committed once, after the loop
    // Commits a portion and begins the next transaction. A commit size of 0 means one transaction
    // for the whole run, so nothing is committed here then.
    if (run.count.pending > 0 && run.commit != 0 && ask)
        CommitProgress(run.count, true);
    return false;
}

TfrmDataGenerate::InsertRun TfrmDataGenerate::StartInsertRun()
{
    InsertRun run;
    // The statement is built once; rows differ in their parameter values alone.
    run.sql = BuildInsertSQL(ColumnRules, FSchema, FName);
    StartRun(QStringLiteral("データ生成開始"));
    // Taken over at the start, so the portion size stays the same for the whole run.
    run.commit = qvOption.DataGenCommit;
    FStart.start();
    return run;
}

bool TfrmDataGenerate::MakeRoom(InsertRun& run)
{
    // Called before a row is computed, so a full batch is written when the next row needs its
    // place. With portions of 100 and 250 rows, writes happen before rows 101 and 201 and the last
    // 50 are left to FinishInsertRun. With 0 each row is written by itself.
    const int size = run.commit == 0 ? 1 : run.commit;
    if (run.batch.size() >= size && FlushBatch(run, true))
        run.stopped = true;
    return !run.stopped;
}

void TfrmDataGenerate::FinishInsertRun(InsertRun& run)
{
    // A stopped run has nothing more to write: FlushBatch emptied the batch when it stopped.
    if (!run.stopped && !run.batch.isEmpty())
        FlushBatch(run, false);
    // The run's transaction ends here whatever was written: a run stopped at its first refused
    // row leaves none open either (the refused statement's locks go with it).
    FinishCommit(run.count, true);
    LogRefused(run.refused, QStringLiteral("登録"));
    EndRun(InsertEndLine);
}

void TfrmDataGenerate::ExecuteNormal()
{
    WaitCursor busy;
    txtLog->Lines().Clear();
    Log(QStringLiteral("SQL 文の生成中..."));
    InsertRun run = StartInsertRun();
    const long long count = txtCount->text().toLongLong();
    for (long long row = 0; row < count; ++row) {
        // Esc is looked at before every row, so a long run can be broken off between two rows;
        // what the batch still holds is then dropped unwritten.
        if (EscapeRun()) {
            EndRun(InsertEndLine);
            return;
        }
        if (!MakeRoom(run))
            break;
        // The row number counts from 0 and is what sequence rules build on.
        run.batch << NextRowValues(row);
    }
    FinishInsertRun(run);
}

void TfrmDataGenerate::ExecuteMaster()
{
    WaitCursor busy;
    txtLog->Lines().Clear();
    Log(QStringLiteral("SQL 文の生成中..."));
    const QString parent = ComboTableName(cmbMasterDatabase, cmbMasterSchema, cmbMasterTable);
    // The parent rows are read whole before the first write. NextRowValues finds the current one
    // through FMasterRows and FMasterPos, which this loop moves on.
    const QList<QVariantList> parents = Rows(UsePrefix(FDatabase) + QStringLiteral("SELECT * FROM ") + parent);
    FMasterRows.assign(parents.begin(), parents.end());
    InsertRun run = StartInsertRun();
    const int from = txtCountFrom->text().toInt(), to = txtCountTo->text().toInt();
    for (FMasterPos = 0; FMasterPos < static_cast<int>(FMasterRows.size()) && !run.stopped; ++FMasterPos) {
        if (EscapeRun()) {
            FMasterRows.clear();
            EndRun(InsertEndLine);
            return;
        }
        // The first `from` children of a parent are certain; each further one is written unless a
        // draw gives 0. With 1 to 3 children the second is decided by Random(3) and the third by
        // Random(2).
        for (int i = 1; i <= to; ++i) {
            if (!MakeRoom(run))
                break;
            if (i > from && FRandom.Random(to - i + 2) == 0)
                break;
            // The number starts again at 0 for each parent, so it counts the children of one
            // parent and not all rows.
            run.batch << NextRowValues(i - 1);
        }
    }
    // The batch holds computed values: its write needs the parent rows no more.
    FMasterPos = 0;
    FMasterRows.clear();
    FinishInsertRun(run);
}

void TfrmDataGenerate::ExecuteUpdate()
{
    WaitCursor busy;
    txtLog->Lines().Clear();
    Log(QStringLiteral("SQL 文の生成中..."));
    // Existing rows are updated one statement each, found by their primary key. The keys of the
    // rows that match the WHERE text are read completely first, so that changing a column used in
    // the condition does not alter which rows are visited.
    QStringList keys;
    for (const QString& k : FPrimary)
        keys << QuoteIdentifier(k);
    QString keySql = QStringLiteral("SELECT ") + keys.join(u',') + QStringLiteral(" FROM ") + QuoteIdentifier(FSchema) + u'.' +
                     QuoteIdentifier(FName);
    // The user writes the condition without the word WHERE; an empty text selects the whole table.
    const QString where = MemoText(txtWhere).trimmed();
    if (!where.isEmpty())
        keySql += CRLF + QStringLiteral("WHERE ") + where;
    const QString sql = BuildUpdateSQL(ColumnRules, FPrimary, FSchema, FName);
    StartRun(QStringLiteral("データ更新開始"));
    const QString endLine = QStringLiteral("データ更新処理が終了しました。");
    QList<QVariantList> keyRows;
    try {
        keyRows = Rows(keySql);
    } catch (...) {
        // A failing read most likely means a wrong condition, so the server's text goes to the log
        // and the box points to the WHERE input.
        LogLines(ErrorText(std::current_exception()));
        // Nothing was written: the run's transaction ends here, not left open on the session.
        try {
            FOwner->Rollback();
        } catch (...) {
            HandleException(std::current_exception());
        }
        StartTransactionWhenAuto(FOwner);
        Ask(WhereFault, MB_OK | MB_ICONERROR);
        if (IMainWindow* m = MainWindow())
            m->SetDefMessage();
        CloseLinkQueries();
        return;
    }
    const int commit = qvOption.DataGenCommit;
    FStart.start();
    long long done = 0, refused = 0;
    RunCount count;
    bool ignore = false;
    for (int row = 0; row < keyRows.size(); ++row) {
        if (EscapeRun()) {
            EndRun(endLine);
            return;
        }
        QStringList values;
        for (int k = 0; k < keys.size(); ++k)
            values << RowText(keyRows.at(row), k);
        // The key values are written into each statement, while the new values travel as
        // parameters; so the statement differs from row to row.
        const QString statement = sql + CRLF + KeyWhereLine(keys, values, true);
        bool failed = false, stop = false;
        // Each call brings a batch of one row. The callback's false ends just that batch; whether
        // the loop goes on is decided by `stop`. done grows by 1 per successful row, however many
        // rows the server reports.
        done += ExecBatch(statement, {NextRowValues(row)}, count, [&](const RunFailure& f) {
                    failed = true;
                    ++refused;
                    LogLines(f.message);
                    stop = StopAfterError(f, UpdateErrorLine, QStringLiteral("更新"), count, ignore, true);
                    return false;
                }) > 0
                    ? 1
                    : 0;
        if (stop)
            break;
        // With portions of 100 the commit comes after the 100th, 200th and so on successful row. A
        // refused row leaves done unchanged, so the check for `failed` keeps it from committing at
        // the same count again.
        if (!failed && count.pending > 0 && commit != 0 && done % commit == 0)
            CommitProgress(count, true);
    }
    // The run's transaction ends here, also when the last rows were committed in the loop (it
    // began the next one) or none was written.
    FinishCommit(count, false);
    LogRefused(refused, QStringLiteral("更新"));
    EndRun(endLine);
}

// ---- test run -------------------------------------------------------------------------------

QString TfrmDataGenerate::ScratchCopySql(const QString& scratch, const QString& object) const
{
    // SELECT INTO gave the copy the identity column too: its values go in named, with
    // IDENTITY_INSERT on for the copy.
    QStringList names;
    // One pass finds out whether there is an identity column and collects the names for the list.
    // TIMESTAMP columns are left out, as SQL Server fills them itself and refuses given values.
    bool identity = false;
    for (const TColParams& c : ColumnRules) {
        identity = identity || c.IsIdentity;
        if (c.DataType != QLatin1String("TIMESTAMP"))
            names << QuoteIdentifier(c.ColumnName);
    }
    // Without an identity column the copy needs no column list. Either way at most 100 rows go
    // over, which keeps the test short.
    if (!identity)
        return QStringLiteral("insert into ") + scratch + QStringLiteral(" select top 100 * from ") + object;
    const QString list = names.join(QStringLiteral(", "));
    return QStringLiteral("set identity_insert ") + scratch + QStringLiteral(" on") + CRLF + QStringLiteral("insert into ") +
           scratch + QStringLiteral(" (") + list + QStringLiteral(") select top 100 ") + list + QStringLiteral(" from ") +
           object + CRLF + QStringLiteral("set identity_insert ") + scratch + QStringLiteral(" off");
}

void TfrmDataGenerate::btnTestClick()
{
    // The test has the same check, settings and value files as a run, but works on a scratch copy
    // in the table's own schema. It creates the copy, fills it, shows the result and drops it.
    if (!InputCheck())
        return;
    const bool azure = FOwner->IsAzure();
    const QString question = QStringLiteral("データ生成のテストを行い、生成されるデータを表示します。") + CRLF +
                             (azure ? QStringLiteral("(ダミーのテーブルにデータを作成するため、料金が発生します。)") + CRLF +
                                          QStringLiteral("よろしいですか？")
                                    : QStringLiteral("(実際にテーブルにはデータは生成されません。)よろしいですか？"));
    if (Ask(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    SaveSettingsFile();
    if (!ValueFilesAgreed())
        return;
    txtLog->hide();
    fraData->show();
    const QString use = UsePrefix(FDatabase);
    // The name joins a prefix, the table's name and the month, day and time, so repeated tests do
    // not collide; it is cut at 128 characters, the longest name SQL Server takes.
    const QString scratchName =
        (QStringLiteral("datagen_") + FName + QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmss"))).left(128);
    const QString scratch = QuoteIdentifier(scratchName);
    const QString schema = QuoteIdentifier(FSchema);
    const QString table = schema + u'.' + scratch;
    // The scratch table's statements: a failure is shown and the test goes on (its own steps
    // then report what could not be done).
    auto ignoreFail = [this](const QString& s) {
        try {
            FOwner->ExecuteSQL(s);
        } catch (...) {
            HandleException(std::current_exception());
        }
    };
    if (azure) {
        // No SELECT INTO on Azure: the copy is created from the catalog.
        QStringList script;
        try {
            script = ScratchTableScript(FSchema, scratchName, Rows(ScratchColumnsSql(FSchema, FName)),
                                        Rows(ScratchIndexSql(FSchema, FName)));
            if (script.isEmpty())
                Ask(NoClusteredIndex, MB_OK | MB_ICONWARNING);
            else
                FOwner->session()->ExecuteSQL(script, true);
        } catch (...) {
            HandleException(std::current_exception());
        }
    } else {
        // SELECT INTO creates the copy with the same columns and fills it; the TRUNCATE below
        // empties it again, so the test begins without rows.
        ignoreFail(use + QStringLiteral("select * into ") + table + QStringLiteral(" from ") + schema + u'.' +
                   QuoteIdentifier(FName));
    }
    ignoreFail(use + QStringLiteral("truncate table ") + table);
    std::optional<TObjectSession::ComeBack> comeBack;
    // From here unqualified names in fixed values and conditions resolve in the table's database,
    // as they do in a run.
    EnterTableDatabase(FOwner->session(), FDatabase, comeBack);
    const QString insert = BuildInsertSQL(ColumnRules, FSchema, FName, scratch);
    OpenLinkQueries();
    // 0 means the result can be shown, 1 that Esc ended the update test, 2 that a row was refused,
    // 3 that the copy or the key query failed.
    int outcome = 0;
    const int mode = Mode();
    if (mode == 0 || mode == 1) {
        QList<QVariantList> rows;
        if (mode == 0) {
            const long long count = txtCount->text().toLongLong();
            // As many rows as a run would make, but 100 at the most.
            for (long long i = 0; i < count && i < 100; ++i)
                rows << NextRowValues(i);
        } else {
            if (IMainWindow* m = MainWindow())
                m->SetLoopMessage(0, 0);
            const QString parent = ComboTableName(cmbMasterDatabase, cmbMasterSchema, cmbMasterTable);
            const QList<QVariantList> parents = Rows(use + QStringLiteral("select * from ") + parent);
            FMasterRows.assign(parents.begin(), parents.end());
            const int from = txtCountFrom->text().toInt(), to = txtCountTo->text().toInt();
            for (FMasterPos = 0; FMasterPos < static_cast<int>(FMasterRows.size()) && rows.size() < 100 && !Escape();
                 ++FMasterPos) {
                for (int i = 0; i < to && rows.size() < 100; ++i) {
                    // i counts from 0 here, so to - i + 1 gives the same odds as the to - i + 2 of
                    // ExecuteMaster, which counts from 1.
                    if (i + 1 > from && FRandom.Random(to - i + 1) < 1)
                        break;
                    rows << NextRowValues(i);
                }
            }
            // The values are computed by now, so the parent rows can go before anything is
            // written.
            FMasterRows.clear();
            FMasterPos = 0;
            if (IMainWindow* m = MainWindow())
                m->SetDefMessage();
        }
        // The test shows the first refusal and no rows.
        RunCount count; // the scratch table's rows are dropped with it
        ExecBatch(insert, rows, count, [&](const RunFailure& f) {
            Ask(f.message, MB_OK);
            outcome = 2;
            return false;
        });
    } else {
        QStringList keys;
        for (const QString& k : FPrimary)
            keys << QuoteIdentifier(k);
        QList<QVariantList> keyRows;
        bool keyQuery = false;
        try {
            // The update test needs existing rows, so the copy is filled from the real table
            // first. keyQuery tells the two steps apart: a failure before it is set concerns the
            // copy, one after it the user's condition.
            FOwner->ExecuteSQL(ScratchCopySql(table, schema + u'.' + QuoteIdentifier(FName)));
            keyQuery = true;
            QString keySql = QStringLiteral("select ") + keys.join(u',') + QStringLiteral(" from ") + table;
            const QString where = MemoText(txtWhere).trimmed();
            if (!where.isEmpty())
                keySql += CRLF + QStringLiteral(" where ") + where;
            keyRows = Rows(keySql);
        } catch (...) {
            Ask(keyQuery ? WhereFault : QStringLiteral("テストに失敗しました。"), MB_OK | MB_ICONERROR);
            outcome = 3;
        }
        const QString update = BuildUpdateSQL(ColumnRules, FPrimary, FSchema, scratchName);
        // Ends at the first row that fails or at Esc; a failed preparation skips it, as outcome is
        // no longer 0.
        for (int i = 0; outcome == 0 && i < keyRows.size(); ++i) {
            if (Escape()) {
                outcome = 1;
                break;
            }
            QStringList values;
            for (int k = 0; k < keys.size(); ++k)
                values << RowText(keyRows.at(i), k);
            RunCount count; // the scratch table's rows are dropped with it
            ExecBatch(update + CRLF + KeyWhereLine(keys, values, false), {NextRowValues(i)}, count, [&](const RunFailure&) {
                // The server's reason is not shown here: the test only says it failed.
                Ask(QStringLiteral("テストに失敗しました。"), MB_OK | MB_ICONERROR);
                outcome = 2;
                return false;
            });
        }
    }
    CloseLinkQueries();
    if (outcome == 0) {
        // The grid is opened while the scratch table still exists; the table goes in the
        // statements after this.
        fraData->SetSQL(use + QStringLiteral("select * from ") + table);
        fraData->Prepare();
        fraData->Open();
    }
    // Commits what the test wrote and opens a transaction for the drop, which the SafeCommit below
    // ends. These steps run after a failed test as well, so the scratch table does not stay
    // behind.
    BeginTransaction();
    ignoreFail(use + QStringLiteral("drop table ") + table);
    SafeCommit(false);
    // After a failure or Esc the page in front stays, so the user can correct the rules at once.
    if (outcome == 0)
        pagMain->setCurrentWidget(tabResult);
}

void TfrmDataGenerate::btnExitClick()
{
    // The test run drops its own scratch table; nothing in tempdb belongs to this window (a
    // drop there matched no table and left the session in tempdb).
    if (FOwner) {
        try {
            fraData->qryData->Close();
        } catch (const std::exception& e) {
            // The window closes anyway and its result grid with it.
            DropError("generator exit", e);
        }
    }
    reject();
}

void RegisterDataGenerateWindow(ToolWindowRegistry& registry)
{
    // Modal, for the table or view of a definition window's data page.
    registry
        .Tool("TfrmDataGenerate",
              [](TfrmObject* owner, const ToolRequest& r) -> QWidget* {
                  // ShowWindow returns after the dialog was closed and destroyed, so there is no
                  // window to hand to the registry.
                  TfrmDataGenerate::ShowWindow(owner, r.database, r.schema, r.name);
                  return nullptr;
              })
        .Help("generate");
}

} // namespace qv
