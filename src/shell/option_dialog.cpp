/*
 * Builds the options dialog in code and moves values between its controls and the global options.
 * While a page is built, most controls register under a text key and add a loader and a storer,
 * small functions that copy one or more option fields to the control and back. The constructor
 * builds the pages, then loadControls runs the loaders. OK checks the numbers, asks about the
 * index thresholds, brings the open session in line with the transaction option, and only then
 * runs the storers and passes the new settings to the open windows. Cancel runs no storer, so the
 * options keep their values.
 */
#include "shell/option_dialog.h"
#include "shell/dialog_fit.h"
#include "controls/export/file_filter.h"

#include "shell/format_option_frame.h"
#include "shell/connection_options.h"
#include "services/registered_windows.h"
#include "services/object_types.h"
#include "services/connection_window_iface.h"
#include "services/globals.h"
#include "services/help.h"
#include "services/images.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "services/option_checks.h"
#include "services/options.h"
#include "shell/shortcut_tree.h"
#include "controls/inputs/inputs.h"
#include "platform/exceptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

using O = TqvOption;

QVBoxLayout* vbox(QWidget* w)
{
    auto* l = new QVBoxLayout(w);
    l->setSpacing(4);
    return l;
}

QGroupBox* group(QLayout* parent, const QString& title)
{
    // The box comes back without a layout of its own; the caller must give it one before putting
    // controls in it.
    auto* g = new QGroupBox(title);
    parent->addWidget(g);
    return g;
}

// A row of a grid: the caption, a line edit over `columns` columns and a browse button "...".
struct PathRow {
    QLineEdit* edit;
    QToolButton* browse;
};

// The caption takes column 0, the edit starts in column 1 and the button follows the edit. With
// columns = 1 the button is in column 2; with columns = 3 the edit covers columns 1 to 3 and the
// button is in column 4. Other cells of the same grid have to fit around that.
PathRow pathRow(QGridLayout* gl, int row, const QString& caption, int columns = 1)
{
    gl->addWidget(new QLabel(caption), row, 0);
    auto* e = new QLineEdit;
    gl->addWidget(e, row, 1, 1, columns);
    auto* b = new QToolButton;
    b->setText(QStringLiteral("..."));
    gl->addWidget(b, row, 1 + columns);
    return {e, b};
}

// The action names of the registered windows' commands of one menu, in menu order.
QStringList registeredCommandNames(CommandMenu menu)
{
    QStringList names;
    for (const RegisteredWindow* w : RegisteredCommands(menu))
        names << QLatin1String(w->action.name);
    return names;
}

// The key page's groups: the actions by menu.
QList<ShortcutTree::Group> optionKeyGroups()
{
    // The admin group and the middle of the tool group come from the registered windows, so a
    // newly registered command appears here by itself. The other names are fixed text and must be
    // added by hand.
    return {
        {QStringLiteral("ファイルメニュー"), {QStringLiteral("actDBCommit"), QStringLiteral("actDBRollback"), QStringLiteral("actDBLogon"), QStringLiteral("actDBLogoff"), QStringLiteral("actFileExit")}},
        {QStringLiteral("編集メニュー"),
         {QStringLiteral("actEditUndo"), QStringLiteral("actEditRedo"), QStringLiteral("actEditCut"), QStringLiteral("actEditCopy"), QStringLiteral("actEditPaste"), QStringLiteral("actEditDelete"),
          QStringLiteral("actEditSelectAll"), QStringLiteral("actEditSelectMode"), QStringLiteral("actEditFind"), QStringLiteral("actEditFindNext"), QStringLiteral("actEditFindPrev"),
          QStringLiteral("actEditReplace"), QStringLiteral("actEditJump"), QStringLiteral("actEditFormat"), QStringLiteral("actEditGetSQL"), QStringLiteral("actEditComment"),
          QStringLiteral("actEditUpperCase"), QStringLiteral("actEditLowerCase"), QStringLiteral("actEditIndentF"), QStringLiteral("actEditIndentR"), QStringLiteral("actEditMacroSave"),
          QStringLiteral("actEditMacroExec"), QStringLiteral("actEditJumpDefine")}},
        {QStringLiteral("オブジェクトリストメニュー"),
         {QStringLiteral("actNew"), QStringLiteral("actOpenDefine"), QStringLiteral("actOpenData"), QStringLiteral("actOpenDataTop"), QStringLiteral("actOpenSource"), QStringLiteral("actScript"),
          QStringLiteral("actPrint"), QStringLiteral("actLoad"), QStringLiteral("actViewField"), QStringLiteral("actGrant"), QStringLiteral("actCross"), QStringLiteral("actMatrix"), QStringLiteral("actAnalyze"),
          QStringLiteral("actComment"), QStringLiteral("actExec"), QStringLiteral("actConstEnable"), QStringLiteral("actConstDisable"), QStringLiteral("actSynonym"), QStringLiteral("actGrep"),
          QStringLiteral("actAddWorkSpace")}},
        {QStringLiteral("表示メニュー"), {QStringLiteral("actViewSQL"), QStringLiteral("actViewScript"), QStringLiteral("actViewTemplate")}},
        {QStringLiteral("管理メニュー"), registeredCommandNames(CommandMenu::Admin) + registeredCommandNames(CommandMenu::AdminData)},
        {QStringLiteral("ツールメニュー"),
         QStringList{QStringLiteral("actToolCommandSetup"), QStringLiteral("actToolReportSetup")} + registeredCommandNames(CommandMenu::Tool) +
             QStringList{QStringLiteral("actViewMS"), QStringLiteral("actViewMSDTS"), QStringLiteral("actViewMSProfiler"),
                         QStringLiteral("actToolOption"), QStringLiteral("actToolEditorOption"), QStringLiteral("actToolScriptOption")}},
    };
}

// Turns a zero-based index into spreadsheet letters. There is no digit for zero, hence the n - 1
// in both the remainder and the division. Index 0 gives A and 25 gives Z; 26 starts with n = 27,
// yields A, goes on with n = 1, yields A again and ends as AA. Index 255 gives IV.
QString spreadsheetColumn(int i)
{
    QString s;
    for (int n = i + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

// The position in this list is the number stored in ExcelTitle, PasteTitle and CSVTitle, so
// reordering the texts would change the meaning of settings already saved.
const QStringList kTitleItems = {QStringLiteral("項目名を使用"), QStringLiteral("コメントを使用"), QStringLiteral("出力しない")};

} // namespace

// owner is the connection whose session the transaction option and the script command act on, and
// it may be null. actionOwner is handed to the shortcut tree of the key page.
TfrmOption::TfrmOption(IConnectionWindow* owner, QObject* actionOwner, QWidget* parent)
    : QDialog(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    auto* root = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setUsesScrollButtons(false); // every page's caption stays readable
    root->addWidget(pages);
    // The order of these calls is the order of the tabs and also the order in which the loaders
    // and storers run later.
    buildObjectListPage();
    buildDefinitionPage();
    buildSqlPage();
    buildDataPage();
    buildKeyPage(actionOwner);
    buildOutputPage();
    buildOutput2Page();
    buildAdvancedPage();
    buildFormatPage();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnOk->setDefault(true);
    for (QPushButton* b : {btnOk, btnCancel, btnHelp})
        buttons->addWidget(b);
    root->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfrmOption::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpBinding::showContext(50100); });
    // On the key page Tab belongs to the tree.
    connect(pages, &QTabWidget::currentChanged, this, [this] {
        // Elsewhere the tree is disabled. On the key page the three buttons give up keyboard
        // focus, so Tab does not move to them; they can still be clicked. The page is recognised
        // by its caption, so the text here must match the one in buildKeyPage.
        const bool keys = pages->currentWidget() == page(QStringLiteral("キー操作"));
        lstShortCut->setEnabled(keys);
        for (QPushButton* b : {btnOk, btnCancel, btnHelp})
            b->setFocusPolicy(keys ? Qt::NoFocus : Qt::StrongFocus);
    });

    // This has to follow the building of the pages: the loaders were registered there, and
    // updateDependents looks up check boxes from two different pages by key.
    loadControls();
    pages->setCurrentIndex(0);
    // Page 0 is already the current one, so setCurrentIndex sends no currentChanged and the
    // handler above does not run. The tree is therefore disabled by hand.
    lstShortCut->setEnabled(false);
    // Without a connection, or with a DBVer below 13, both the script check box and its button are
    // disabled.
    const bool scripts = owner && owner->DBVer() >= 13;
    checks.value(QStringLiteral("Script"))->setEnabled(scripts);
    btnScriptExec->setEnabled(scripts);
    // The tallest page sets the whole size; on a small screen the pages scroll instead.
    const QSize full = sizeHint();
    ScrollPages(pages);
    resize(DialogRoom(parent, full));
}


TfrmOption::~TfrmOption() = default;

// Captions serve as page keys: the tab handler, the threshold question and the failure page named
// by ValidateOptionInputs all come through here. The comparison is exact and an unknown caption
// gives nullptr, so renaming a tab means changing those texts too.
QWidget* TfrmOption::page(const QString& caption) const
{
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == caption)
            return pages->widget(i);
    return nullptr;
}

bool TfrmOption::ShowWindow()
{
    TfrmMain* main = TfrmMain::instance();
    // The dialog lives for this call only, and exec blocks until it is closed. Without a main
    // window the owner, the action owner and the parent are all null.
    TfrmOption dlg(main ? main->CurrentForm() : nullptr, main, main);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    // Commands whose state follows the options (commit and rollback with AutoTran) follow now.
    if (accepted && main)
        main->MenuUpdate();
    return accepted;
}

// ---- controls bound to the options ----------------------------------------------------------

QCheckBox* TfrmOption::addCheck(QLayout* lay, const QString& key, const QString& caption, bool TqvOption::*m)
{
    auto* b = new QCheckBox(caption);
    lay->addWidget(b);
    bindCheck(key, b, m);
    return b;
}

// Registers a check box that already exists, for places where addCheck's simple row does not fit,
// such as a box that spans grid columns. The lambdas hold the pointer to the member and not a
// value, so each run reads or writes the option as it is at that moment. The key must be unique,
// since a second insert would replace the first box in the lookup.
void TfrmOption::bindCheck(const QString& key, QCheckBox* b, bool TqvOption::*m)
{
    checks.insert(key, b);
    m_loaders << [b, m] { b->setChecked(qvOption.*m); };
    m_storers << [b, m] { qvOption.*m = b->isChecked(); };
}

// Puts the caption in column col and the edit in col + 1. digits limits the typed length and width
// is in pixels. If m is null the edit is only registered under its key, and the caller has to add
// its own loader and storer, as is done for values that are shifted or handled in pairs.
TqvNumEdit* TfrmOption::addNumber(QGridLayout* gl, int row, int col, const QString& key, const QString& caption,
                                  int digits, int width, int TqvOption::*m)
{
    gl->addWidget(new QLabel(caption), row, col);
    auto* e = new TqvNumEdit;
    e->setMaxLength(digits);
    e->setMaximumWidth(width);
    gl->addWidget(e, row, col + 1);
    numbers.insert(key, e);
    if (m) {
        m_loaders << [e, m] { e->setValueInt(qvOption.*m); };
        m_storers << [e, m] { qvOption.*m = e->ValueInt(); };
    }
    return e;
}

// Only builds the row and its folder dialog. Binding is left to the caller, because the base
// folder given to StoredFolder differs: DataDir() for source history, DocumentsDir() for exports,
// a temp folder for work files.
QLineEdit* TfrmOption::addFolderRow(QGridLayout* gl, int row, const QString& caption, const QString& title,
                                    int columns)
{
    const PathRow r = pathRow(gl, row, caption, columns);
    QLineEdit* e = r.edit;
    connect(r.browse, &QToolButton::clicked, this, [this, e, title] {
        const QString d = QFileDialog::getExistingDirectory(this, title, e->text());
        // A cancelled dialog returns an empty string, and the old path then stays.
        if (!d.isEmpty())
            e->setText(d);
    });
    return e;
}

// ---- pages ----------------------------------------------------------------------------------

// "整形出力": never shown (the editor options dialog owns the formatter layout), yet its
// controls load and store the formatter options with the other pages.
void TfrmOption::buildFormatPage()
{
    fraFormat = new TfraFormatOption;
    pages->setTabVisible(pages->addTab(fraFormat, QStringLiteral("整形出力")), false);
    // This pair works on the global FormatOption and not on qvOption. Being in the same lists, it
    // still takes part in each load and in OK.
    m_loaders << [this] { fraFormat->Load(FormatOption); };
    m_storers << [this] { fraFormat->Store(FormatOption); };
}

void TfrmOption::buildObjectListPage()
{
    auto* w = new QWidget;
    auto* l = vbox(w);
    {
        auto* g = group(l, QStringLiteral("ツリー順序"));
        auto* gl = new QVBoxLayout(g);
        auto* bg = new QButtonGroup(g);
        // The button ids 0 and 1 are the values stored in TreeSort, so the order of the two
        // captions matters.
        int id = 0;
        for (const QString& t : {QStringLiteral("データベース → オブジェクトタイプ 順"), QStringLiteral("オブジェクトタイプ → データベース 順")}) {
            auto* r = new QRadioButton(t, g);
            bg->addButton(r, id++);
            gl->addWidget(r);
        }
        radios.insert(QStringLiteral("TreeSort"), bg);
        // A stored value with no button leaves the group unchecked. checkedId is then -1 and the
        // storer below skips it, so the unknown value is kept and not overwritten.
        m_loaders << [bg] { if (auto* b = bg->button(qvOption.TreeSort)) b->setChecked(true); };
        m_storers << [bg] { if (bg->checkedId() >= 0) qvOption.TreeSort = bg->checkedId(); };
    }
    {
        auto* g = group(l, QStringLiteral("表示するオブジェクトタイプ"));
        auto* gl = new QHBoxLayout(g);
        struct T { const char* key; int image; const char* hint; bool O::*m; };
        // The object type constant doubles as the image index given to imgMain, so the buttons
        // show the same pictures that those indexes stand for elsewhere.
        static const T types[] = {
            {"ShowTable", ObjType::Table, "テーブル", &O::ShowTable},       {"ShowIndex", ObjType::Index, "インデックス", &O::ShowIndex},
            {"ShowView", ObjType::View, "ビュー", &O::ShowView},           {"ShowProc", ObjType::Procedure, "プロシージャ", &O::ShowProc},
            {"ShowFunc", ObjType::Function, "ファンクション", &O::ShowFunc},   {"ShowTrigger", ObjType::Trigger, "トリガー", &O::ShowTrigger},
            {"ShowSeq", ObjType::Sequence, "シーケンス", &O::ShowSeq},         {"ShowSynonym", ObjType::Synonym, "シノニム", &O::ShowSynonym},
            {"ShowConst", ObjType::Constraint, "制約", &O::ShowConst},
        };
        for (const T& t : types) {
            auto* b = new QToolButton(g);
            b->setCheckable(true);
            b->setIcon(imgMain(t.image));
            b->setIconSize(QSize(24, 24));
            b->setToolTip(QString::fromUtf8(t.hint));
            gl->addWidget(b);
            typeButtons.insert(QString::fromLatin1(t.key), b);
            const auto m = t.m;
            m_loaders << [b, m] { b->setChecked(qvOption.*m); };
            m_storers << [b, m] { qvOption.*m = b->isChecked(); };
        }
        gl->addStretch();
    }
    struct C { const char* key; const char* caption; bool O::*m; };
    static const C boxes[] = {
        {"UserFirst", "接続データベースを一番最初に表示する", &O::UserFirst},
        {"TreeData", "オブジェクト固有の詳細情報を表示する", &O::TreeData},
        {"Progress", "一覧表示中の途中経過を表示する", &O::Progress},
        {"RowSelect", "オブジェクト選択時、行全体を反転する", &O::RowSelect},
        {"DelErr", "オブジェクト一括削除時のエラーを無視する", &O::DelErr},
        {"Find", "絞り込み検索機能を表示する", &O::Find},
        {"FindAuto", "総称検索を行う ( LIKE '%検索値%' )", &O::FindAuto},
        {"ShowSysObj", "システムオブジェクトを表示", &O::ShowSysObj},
        {"ShowFragment", "断片化の割合を初期表示 (インデックス一覧)", &O::ShowFragment},
    };
    for (const C& c : boxes) {
        // Indented by 20 pixels because it depends on the Find box above it; updateDependents
        // enables it only while Find is checked.
        if (QLatin1String(c.key) == QLatin1String("FindAuto")) {
            auto* indent = new QHBoxLayout;
            indent->addSpacing(20);
            addCheck(indent, QString::fromLatin1(c.key), QString::fromUtf8(c.caption), c.m);
            l->addLayout(indent);
        } else {
            addCheck(l, QString::fromLatin1(c.key), QString::fromUtf8(c.caption), c.m);
        }
    }
    // A loader that changes the Find box triggers this as well, not just a click by the user.
    connect(checks.value(QStringLiteral("Find")), &QCheckBox::toggled, this, [this] { updateDependents(); });
    l->addStretch();
    pages->addTab(w, QStringLiteral("オブジェクトリスト"));
}

void TfrmOption::buildDefinitionPage()
{
    auto* w = new QWidget;
    auto* l = vbox(w);
    l->addWidget(new QLabel(QStringLiteral("各種オブジェクト定義画面の、共通設定を入力します。")));
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("初期表示タブ")));
        auto* c = new QComboBox;
        // The order must follow TOpenMode, because the index is cast straight to that type when
        // stored.
        c->addItems({QStringLiteral("定義情報"), QStringLiteral("ソース情報"), QStringLiteral("データ")});
        row->addWidget(c);
        row->addStretch();
        l->addLayout(row);
        combos.insert(QStringLiteral("OpenMode"), c);
        // A value above 2 has no entry and shows as no selection. The storer then sees index -1
        // and leaves the option alone, so opening the dialog and pressing OK does not lose it.
        m_loaders << [c] { c->setCurrentIndex(int(qvOption.OpenMode) <= 2 ? int(qvOption.OpenMode) : -1); };
        m_storers << [c] { if (c->currentIndex() >= 0) qvOption.OpenMode = TOpenMode(c->currentIndex()); };
    }
    struct C { const char* key; const char* caption; bool O::*m; };
    static const C boxes[] = {
        {"ShowDDL", "定義変更時に実行される DDL 文を表示する", &O::ShowDDL},
        {"CloseDDL", "定義変更時にエラーが発生しなかった場合、自動で DDL 実行画面を閉じる", &O::CloseDDL},
        {"ShowStorageSource", "SQL文に領域情報を含める", &O::ShowStorageSource},
        {"BackupData", "テーブル再作成時に、データ退避テーブルを作成する", &O::BackupData},
        {"DefaultAutoQuote", "省略時値に文字列を指定した際、シングルクォーテーョンを自動付加する(TABLE)", &O::DefaultAutoQuote},
        {"ShowColumnSource", "SQL文に項目名を含める(VIEW)", &O::ShowColumnSource},
    };
    for (const C& c : boxes)
        addCheck(l, QString::fromLatin1(c.key), QString::fromUtf8(c.caption), c.m);
    // One entry describes a whole history block: its switch, three sub-options and a folder. The
    // lookup keys are built from the prefix, so SaveBeforeSrc leads to SaveBeforeSrcDialog,
    // SaveBeforeSrcRenum, SaveBeforeSrcHead and SaveBeforeSrcDir.
    struct H {
        const char* prefix; const char* caption;
        bool O::*on; bool O::*dialog; bool O::*renum; bool O::*head; QString O::*dir;
    };
    static const H hist[] = {
        {"SaveBeforeSrc", "変更前のソースを保存する", &O::SaveBeforeSrc, &O::SaveBeforeSrcDialog,
         &O::SaveBeforeSrcRenum, &O::SaveBeforeSrcHead, &O::SaveBeforeSrcDir},
        {"SaveAfterSrc", "変更後のソースを保存する", &O::SaveAfterSrc, &O::SaveAfterSrcDialog,
         &O::SaveAfterSrcRenum, &O::SaveAfterSrcHead, &O::SaveAfterSrcDir},
    };
    for (const H& h : hist) {
        const QString p = QString::fromLatin1(h.prefix);
        QCheckBox* on = addCheck(l, p, QString::fromUtf8(h.caption), h.on);
        auto* g = new QGroupBox;
        // updateDependents finds the box again through this object name, so both places must use
        // the same suffix.
        g->setObjectName(p + QStringLiteral("Group"));
        l->addWidget(g);
        auto* gl = new QGridLayout(g);
        // The entries of subs and captions belong together by position; a new sub-option needs a
        // line in both and a higher loop limit.
        const std::pair<const char*, bool O::*> subs[] = {
            {"Dialog", h.dialog}, {"Renum", h.renum}, {"Head", h.head}};
        const char* captions[] = {"ダイアログ表示", "自動採番", "修正履歴"};
        auto* row = new QHBoxLayout;
        for (int i = 0; i < 3; ++i)
            addCheck(row, p + QString::fromLatin1(subs[i].first), QString::fromUtf8(captions[i]), subs[i].second);
        row->addStretch();
        gl->addLayout(row, 0, 0, 1, 3);
        QLineEdit* e = addFolderRow(gl, 1, QStringLiteral("出力先"), QStringLiteral("出力先を選択して下さい。"));
        texts.insert(p + QStringLiteral("Dir"), e);
        const auto dir = h.dir;
        m_loaders << [e, dir] { e->setText(qvOption.*dir); };
        // The option gets what StoredFolder returns for the text, with DataDir() as the base, and
        // not the raw text.
        m_storers << [e, dir] { qvOption.*dir = StoredFolder(e->text(), DataDir()); };
        // toggled is sent only when the state changes. A switch that is off from the start and
        // stays off after loading sends nothing, so the first state is set by updateDependents.
        connect(on, &QCheckBox::toggled, g, &QWidget::setEnabled);
    }
    l->addStretch();
    pages->addTab(w, QStringLiteral("定義情報"));
}

namespace {

// A font group: the font list, the size box and the sample.
struct FontParts {
    // Plain pointers to widgets that the group box owns. The struct is cheap to copy, and the
    // handlers in addFontGroup each keep their own copy.
    QListWidget* list;
    TqvNumEdit* size;
    QLabel* sample;
};

FontParts fontGroup(QGroupBox* g, const QStringList& families)
{
    auto* gl = new QGridLayout(g);
    auto* list = new QListWidget;
    list->addItems(families);
    list->setMinimumHeight(90);
    // The list fills column 0 over three rows, while the size box and the sample share column 1
    // beside it.
    gl->addWidget(list, 0, 0, 3, 1);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("サイズ(pt)")));
    auto* size = new TqvNumEdit;
    size->setMaxLength(3);
    size->setMaximumWidth(60);
    sizeRow->addWidget(size);
    sizeRow->addStretch();
    gl->addLayout(sizeRow, 0, 1);
    auto* sg = new QGroupBox(QStringLiteral("サンプル"));
    auto* sl = new QVBoxLayout(sg);
    // Latin and Japanese characters together, so the user can judge a font for both scripts.
    auto* sample = new QLabel(QStringLiteral("ABCxzy\nあいう亜井宇"));
    sample->setMinimumHeight(48);
    sl->addWidget(sample);
    gl->addWidget(sg, 1, 1);
    gl->setColumnStretch(0, 1);
    gl->setColumnStretch(1, 1);
    return {list, size, sample};
}

void setSampleFont(QLabel* sample, const QString& family, int size)
{
    QFont f(family);
    f.setFixedPitch(true);
    // QFont accepts only point sizes above 0. An empty or zero size is therefore shown as 10; the
    // option itself is not changed here.
    f.setPointSize(size > 0 ? size : 10);
    sample->setFont(f);
}

} // namespace

// Fills an empty group box with the font controls and binds two options, the family name and the
// size. The list and the sample are registered under key, the number box under sizeKey, which is
// where btnOkClick looks for it when it checks the sizes.
void TfrmOption::addFontGroup(QGroupBox* g, const QStringList& families, const QString& key, const QString& sizeKey,
                              QString TqvOption::*font, int TqvOption::*size)
{
    const FontParts p = fontGroup(g, families);
    fontLists.insert(key, p.list);
    samples.insert(key, p.sample);
    numbers.insert(sizeKey, p.size);
    m_loaders << [p, font, size] {
        // The stored family may not be installed on this machine. Then nothing is selected, yet
        // the sample is still set from the stored name.
        const auto found = p.list->findItems(qvOption.*font, Qt::MatchExactly);
        p.list->setCurrentItem(found.isEmpty() ? nullptr : found.first());
        if (found.isEmpty())
            p.list->clearSelection();
        p.size->setValueInt(qvOption.*size);
        setSampleFont(p.sample, qvOption.*font, qvOption.*size);
    };
    m_storers << [p, font, size] {
        // Without a selection the stored family name stays as it was, so a font missing here is
        // not replaced just because the user pressed OK. The size is written in either case.
        if (!p.list->selectedItems().isEmpty())
            qvOption.*font = p.list->selectedItems().first()->text();
        qvOption.*size = p.size->ValueInt();
    };
    connect(p.list, &QListWidget::itemClicked, this, [p](QListWidgetItem* it) {
        // The sample's own font holds the size currently shown, so picking another family keeps
        // that size.
        setSampleFont(p.sample, it->text(), p.sample->font().pointSize());
    });
    connect(p.size, &QLineEdit::editingFinished, this, [p] {
        // Clearing the box and leaving it brings back the size of the sample. For example, with a
        // sample at 12 points an emptied box returns to 12. A typed 0 stays in the box and only
        // the sample falls back to 10, which leaves the judgement to the check on OK.
        if (p.size->text().isEmpty())
            p.size->setValueInt(p.sample->font().pointSize());
        else
            setSampleFont(p.sample, p.sample->font().family(), p.size->ValueInt() > 0 ? p.size->ValueInt() : 10);
    });
}

void TfrmOption::buildSqlPage()
{
    auto* w = new QWidget;
    auto* l = vbox(w);
    // Read once and shared by both font groups of this page.
    const QStringList families = QFontDatabase::families();
    auto* builder = group(l, QStringLiteral("SQLビルダ"));
    auto* bl = new QVBoxLayout(builder);
    struct F { const char* title; const char* name; QString O::*font; int O::*size; const char* sizeKey; };
    // Each entry gives two keys, one for the font list and one for the size box. The size keys
    // must match those used in btnOkClick.
    static const F fonts[] = {
        {" ダイアグラム部 ", "DiagramFontName", &O::DiagramFontName, &O::DiagramFontSize, "DiagramFontSize"},
        {" グリッド部 ", "GridFontName", &O::GridFontName, &O::GridFontSize, "GridFontSize"},
    };
    for (const F& f : fonts)
        addFontGroup(group(bl, QString::fromUtf8(f.title)), families, QString::fromLatin1(f.name),
                     QString::fromLatin1(f.sizeKey), f.font, f.size);
    auto* g = group(l, QStringLiteral("SQL実行"));
    auto* gl = new QGridLayout(g);
    addNumber(gl, 0, 0, QStringLiteral("SQLBuf"), QStringLiteral("SQL履歴数"), 3, 60, &O::SQLBuf);
    gl->setColumnStretch(2, 1);
    auto* partial = new QCheckBox(QStringLiteral("文字選択された範囲のSQLのみを実行する"));
    // The caption is long, so the box spans three columns, which addCheck cannot do. It is bound
    // separately with bindCheck.
    gl->addWidget(partial, 1, 0, 1, 3);
    bindCheck(QStringLiteral("UsePartial"), partial, &O::UsePartial);
    l->addStretch();
    pages->addTab(w, QStringLiteral("SQL実行"));
}

namespace {

// A radio group of an integer (or enumeration) field.
template <class T>
QButtonGroup* radioGroup(QLayout* parent, const QString& title, const QStringList& items, T O::*m,
                         QList<std::function<void()>>& loaders, QList<std::function<void()>>& storers,
                         bool horizontal = true)
{
    // A free template, not a method, so the binding lists are passed in by reference. The position
    // of a caption in items is both the button id and the stored number; T is cast to int for
    // loading and back for storing, which lets plain integers and enumerations share the code.
    auto* g = new QGroupBox(title);
    parent->addWidget(g);
    // The two layout classes have no common pointer type of their own for the conditional
    // operator, so one side is cast to their base class.
    QBoxLayout* gl = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(g)) : new QVBoxLayout(g);
    auto* bg = new QButtonGroup(g);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i]);
        bg->addButton(r, i);
        gl->addWidget(r);
    }
    if (horizontal)
        gl->addStretch();
    loaders << [bg, m] {
        // A stored number outside the list finds no button and leaves the group unchecked. The
        // storer then gets -1 and keeps the old value.
        if (auto* b = bg->button(int(qvOption.*m)))
            b->setChecked(true);
    };
    storers << [bg, m] {
        if (bg->checkedId() >= 0)
            qvOption.*m = T(bg->checkedId());
    };
    return bg;
}

} // namespace

void TfrmOption::buildDataPage()
{
    auto* w = new QWidget;
    auto* l = vbox(w);
    // Boxes of more than 3 digits are made 100 pixels wide and the others 60: the 9-digit record
    // count gets 100, the 3-digit column widths get 60.
    auto number = [this](QGridLayout* lay, int row, const char* key, const char* caption, int digits, int O::*m) {
        addNumber(lay, row, 0, QString::fromLatin1(key), QString::fromUtf8(caption), digits, digits > 3 ? 100 : 60, m);
    };
    auto* result = group(l, QStringLiteral(" 結果表示 "));
    auto* rl = new QVBoxLayout(result);
    {
        auto* fg = new QGroupBox;
        rl->addWidget(fg);
        addFontGroup(fg, QFontDatabase::families(), QStringLiteral("DataFontName"), QStringLiteral("DataFontSize"), &O::DataFontName,
                     &O::DataFontSize);
    }
    radios.insert(QStringLiteral("DataShowMode"), radioGroup(rl, QStringLiteral("横方向出力時の表示方法"), {QStringLiteral("標準"), QStringLiteral("左寄せ"), QStringLiteral("右寄せ")},
                                                 &O::DataShowMode, m_loaders, m_storers));
    auto* grid = new QGridLayout;
    grid->setColumnStretch(2, 1);
    rl->addLayout(grid);
    number(grid, 0, "DataColWidthH", "横方向出力時の列幅(字数)", 3, &O::DataColWidthH);
    number(grid, 1, "DataColWidthV", "縦方向出力時の最大列幅(字数)", 3, &O::DataColWidthV);
    addCheck(rl, QStringLiteral("Draw100ColOver"), QStringLiteral("100列以上表示する際に列幅調整を行う"), &O::Draw100ColOver);

    auto* tv = group(l, QStringLiteral(" テーブル・ビュー表示 "));
    auto* tl = new QVBoxLayout(tv);
    addCheck(tl, QStringLiteral("ShowWhereGrid"), QStringLiteral("抽出条件・ソート順設定画面を予め開いておく"), &O::ShowWhereGrid);
    addCheck(tl, QStringLiteral("WhereAutoQuote"), QStringLiteral("抽出条件に文字列を指定した際、シングルクォーテーションを自動付加する"), &O::WhereAutoQuote);

    addCheck(l, QStringLiteral("UpdateMode"), QStringLiteral("初期状態をデータ編集可能にする"), &O::UpdateMode);
    addCheck(l, QStringLiteral("ShowNull"), QStringLiteral("NULL値を表示する"), &O::ShowNull);
    auto* g2 = new QGridLayout;
    g2->setColumnStretch(2, 1);
    l->addLayout(g2);
    number(g2, 0, "DefTopRecord", "件数を指定して開く場合の既定レコード件数", 9, &O::DefTopRecord);
    addCheck(l, QStringLiteral("AddStripe"), QStringLiteral("グリッドを一行ごとに色分けする"), &O::AddStripe);

    auto* df = group(l, QStringLiteral("日付型の書式"));
    auto* dl = new QHBoxLayout(df);
    // The entries are only suggestions: the box is editable, so the loader sets the text and not
    // an index, and a format missing from the list is shown and stored as typed. btnOkClick passes
    // both formats to ApplyDateTimeFormats once they are stored.
    auto combo = [this, dl](const char* key, const char* caption, const QStringList& items, QString O::*m) {
        dl->addWidget(new QLabel(QString::fromUtf8(caption)));
        auto* c = new QComboBox;
        c->setEditable(true);
        c->addItems(items);
        c->setMinimumWidth(130);
        dl->addWidget(c);
        combos.insert(QString::fromLatin1(key), c);
        m_loaders << [c, m] { c->setEditText(qvOption.*m); };
        m_storers << [c, m] { qvOption.*m = c->currentText(); };
    };
    combo("DateFormat", "日付",
          {QStringLiteral("yy/MM/dd"), QStringLiteral("yyyy/MM/dd"), QStringLiteral("MM/dd/yy"), QStringLiteral("MM/dd/yyyy"), QStringLiteral("dd/MM/yy"), QStringLiteral("dd/MM/yyyy")}, &O::DateFormat);
    combo("TimeFormat", "時刻", {QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm:ss.zzz")}, &O::TimeFormat);
    dl->addStretch();
    addCheck(l, QStringLiteral("CurrecyInNumericFormat"), QStringLiteral("通貨型のデータを数値として表示する"), &O::CurrecyInNumericFormat);
    l->addStretch();
    pages->addTab(w, QStringLiteral("データ"));
}

void TfrmOption::buildKeyPage(QObject* actionOwner)
{
    auto* w = new QWidget;
    auto* l = vbox(w);
    auto* note = new QLabel(QStringLiteral("項目を選択し、割り当てたいショートカットキーを入力して下さい。(削除したい場合はSPACEキー)"));
    note->setWordWrap(true);
    l->addWidget(note);
    // The tree adds no loader or storer. It receives the actions' owner directly, and btnOkClick
    // calls its Apply after the other options are stored.
    lstShortCut = new ShortcutTree(optionKeyGroups(), actionOwner, w);
    l->addWidget(lstShortCut, 1);
    pages->addTab(w, QStringLiteral("キー操作"));
}

void TfrmOption::buildOutputPage()
{
    auto* w = new QWidget;
    auto* l = vbox(w);
    // Export folders go through StoredFolder with DocumentsDir() as the base, unlike the source
    // history folders, which use DataDir().
    auto folderRow = [this](QGridLayout* gl, int row, const char* key, const char* caption, QString O::*m,
                            const QString& title) {
        QLineEdit* e = addFolderRow(gl, row, QString::fromUtf8(caption), title);
        texts.insert(QString::fromLatin1(key), e);
        m_loaders << [e, m] { e->setText(qvOption.*m); };
        m_storers << [e, m] { qvOption.*m = StoredFolder(e->text(), DocumentsDir()); };
    };
    auto templateRow = [this](QGridLayout* gl, int row, const char* key, const char* caption, QString O::*m) {
        // The edit spans three columns, which puts the browse button in column 4. That leaves
        // columns 1 to 4 free for two pairs of caption and number in the rows between.
        const PathRow r = pathRow(gl, row, QString::fromUtf8(caption), 3);
        QLineEdit* e = r.edit;
        texts.insert(QString::fromLatin1(key), e);
        connect(r.browse, &QToolButton::clicked, this, [this, e] {
            // Works on a copy, so the visible text keeps its trailing slash. One slash is cut for
            // the dialog: forms/ is passed as forms.
            QString name = e->text();
            if (name.endsWith(u'/'))
                name.chop(1);
            const QString f = QFileDialog::getOpenFileName(this, QString(), name,
                                                           QtFileFilter(ExcelFileFilter) + QStringLiteral(";;すべてのファイル(*)"));
            if (!f.isEmpty())
                e->setText(f);
        });
        m_loaders << [e, m] { e->setText(qvOption.*m); };
        // This is a file name and not a folder, so it is stored as typed, without StoredFolder.
        m_storers << [e, m] { qvOption.*m = e->text(); };
    };
    auto number = [this](QGridLayout* gl, int row, int col, const char* key, const char* caption, int digits) {
        // No member is passed, so nothing is bound here. The callers use the returned edit to bind
        // the value themselves.
        return addNumber(gl, row, col, QString::fromLatin1(key), QString::fromUtf8(caption), digits, 70);
    };

    auto* excel = group(l, QStringLiteral(" EXCEL出力 "));
    auto* el = new QVBoxLayout(excel);
    {
        auto* gl = new QGridLayout;
        el->addLayout(gl);
        folderRow(gl, 0, "ExcelDir", "デフォルトの出力先", &O::ExcelDir, QStringLiteral("出力先を選択して下さい。"));
    }
    {
        auto* row = new QHBoxLayout;
        el->addLayout(row);
        radios.insert(QStringLiteral("ExcelMode"), radioGroup(row, QStringLiteral(" 出力方向 "), {QStringLiteral("縦方向"), QStringLiteral("横方向")}, &O::ExcelMode,
                                                 m_loaders, m_storers));
        auto* col = new QVBoxLayout;
        row->addLayout(col);
        addCheck(col, QStringLiteral("ExcelDialog"), QStringLiteral("標準ダイアログを使用する"), &O::ExcelDialog);
        addCheck(col, QStringLiteral("ExcelRefresh"), QStringLiteral("最新のデータを読み直してから出力する"), &O::ExcelRefresh);
    }
    {
        auto* forms = new QGroupBox(QStringLiteral(" フォームファイル名 "));
        el->addWidget(forms);
        auto* gl = new QGridLayout(forms);
        templateRow(gl, 0, "ExcelFormMatrix", "マトリックス表", &O::ExcelFormMatrix);
        // The caption goes to column 1 and its edit to column 2; the next pair takes columns 3 and
        // 4, in line with the template rows above and below.
        auto* rows = number(gl, 1, 1, "ExcelMatrixRow", "頁行数", 5);
        auto* cols = number(gl, 1, 3, "ExcelMatrixCol", "桁数", 3);
        m_loaders << [rows, cols] {
            rows->setValueInt(qvOption.ExcelMatrixRow);
            cols->setValueInt(qvOption.ExcelMatrixCol);
        };
        m_storers << [rows, cols] {
            qvOption.ExcelMatrixRow = rows->ValueInt();
            qvOption.ExcelMatrixCol = cols->ValueInt();
        };
        templateRow(gl, 2, "ExcelForm", "ＳＱＬ結果", &O::ExcelForm);
        auto* top = number(gl, 3, 1, "ExcelTop", "開始行", 5);
        gl->addWidget(new QLabel(QStringLiteral("桁")), 3, 3);
        auto* left = new QComboBox;
        // 256 entries, A to IV, where the entry's index is the zero-based column kept in
        // ExcelLeft.
        for (int i = 0; i < 256; ++i)
            left->addItem(spreadsheetColumn(i));
        gl->addWidget(left, 3, 4);
        combos.insert(QStringLiteral("ExcelLeft"), left);
        m_loaders << [top, left] {
            // The option counts rows from 0 and the user from 1. A stored 0 is shown as 1, and a
            // typed 5 is stored as 4. The check in btnOkClick sees the number as shown, before the
            // subtraction.
            top->setValueInt(qvOption.ExcelTop + 1);
            // A column outside 0 to 255 is shown as no selection, and the storer then keeps the
            // stored number.
            left->setCurrentIndex(qvOption.ExcelLeft >= 0 && qvOption.ExcelLeft < 256 ? qvOption.ExcelLeft : -1);
        };
        m_storers << [top, left] {
            qvOption.ExcelTop = top->ValueInt() - 1;
            if (left->currentIndex() >= 0)
                qvOption.ExcelLeft = left->currentIndex();
        };
        gl->setColumnStretch(1, 1);
        gl->setColumnStretch(3, 1);
    }
    radios.insert(QStringLiteral("ExcelTitle"), radioGroup(el, QStringLiteral(" 列タイトル出力 "), kTitleItems, &O::ExcelTitle, m_loaders, m_storers));

    auto* clip = group(l, QStringLiteral(" クリップボード出力 "));
    auto* cl = new QVBoxLayout(clip);
    {
        auto* row = new QHBoxLayout;
        cl->addLayout(row);
        radios.insert(QStringLiteral("PasteColumn"), radioGroup(row, QStringLiteral("項目区切り文字"), {QStringLiteral("タブ"), QStringLiteral("カンマ")}, &O::PasteColumn,
                                                   m_loaders, m_storers));
        addCheck(row, QStringLiteral("PasteDialog"), QStringLiteral("出力時に確認ダイアログを表示する"), &O::PasteDialog);
    }
    radios.insert(QStringLiteral("PasteTitle"), radioGroup(cl, QStringLiteral(" 列タイトル出力 "), kTitleItems, &O::PasteTitle, m_loaders, m_storers));

    auto* files = group(l, QStringLiteral(" ファイル入出力 "));
    auto* fl = new QGridLayout(files);
    folderRow(fl, 0, "FileDir", "デフォルトの出力先", &O::FileDir, QStringLiteral("出力先を選択して下さい。"));
    fl->addWidget(new QLabel(QStringLiteral("テキストファイルの形式")), 1, 0);
    auto* enc = new QComboBox;
    // The index in this list is the stored Encoding, 0 to 4. A new entry belongs at the end, and
    // the limit of 5 in the loader has to grow with it.
    enc->addItems({QStringLiteral("SHIFT-JIS"), QStringLiteral("UTF-7"), QStringLiteral("UTF-8"), QStringLiteral("UTF-16 (LE)"), QStringLiteral("UTF-16 (BE)")});
    fl->addWidget(enc, 1, 1, Qt::AlignLeft);
    combos.insert(QStringLiteral("Encoding"), enc);
    m_loaders << [enc] { enc->setCurrentIndex(qvOption.Encoding >= 0 && qvOption.Encoding < 5 ? qvOption.Encoding : -1); };
    m_storers << [enc] { if (enc->currentIndex() >= 0) qvOption.Encoding = enc->currentIndex(); };
    l->addStretch();
    pages->addTab(w, QStringLiteral("外部出力"));
}

void TfrmOption::buildOutput2Page()
{
    auto* w = new QWidget;
    auto* l = vbox(w);
    auto* csv = group(l, QStringLiteral("CSV出力"));
    auto* cl = new QVBoxLayout(csv);
    radios.insert(QStringLiteral("CSVTitle"), radioGroup(cl, QStringLiteral(" 列タイトル出力 "), kTitleItems, &O::CSVTitle, m_loaders, m_storers));
    radios.insert(QStringLiteral("CSVQuotation"),
                  radioGroup(cl, QStringLiteral("二重引用符 (\") で値を囲う条件"), {QStringLiteral("すべて囲う"), QStringLiteral("文字列型のみ囲う"), QStringLiteral("必要なときのみ囲う")},
                             &O::CSVQuotation, m_loaders, m_storers));
    addCheck(cl, QStringLiteral("CSVRefresh"), QStringLiteral("最新のデータを読み直してから出力する"), &O::CSVRefresh);
    auto* gl = new QGridLayout;
    cl->addLayout(gl);
    gl->addWidget(new QLabel(QStringLiteral("改行コード")), 0, 0);
    auto* lb = new QComboBox;
    lb->addItems({QStringLiteral("CR+LF"), QStringLiteral("LF")});
    gl->addWidget(lb, 0, 1, Qt::AlignLeft);
    combos.insert(QStringLiteral("CSVLineBreak"), lb);
    // 0 stands for CR+LF and 1 for LF, following the order of the entries. Another stored value
    // selects nothing and survives OK unchanged.
    m_loaders << [lb] { lb->setCurrentIndex(qvOption.CSVLineBreak == 0 || qvOption.CSVLineBreak == 1 ? qvOption.CSVLineBreak : -1); };
    m_storers << [lb] { if (lb->currentIndex() >= 0) qvOption.CSVLineBreak = lb->currentIndex(); };
    QLineEdit* e = addFolderRow(gl, 1, QStringLiteral("デフォルトの出力先"), QStringLiteral("出力先を選択して下さい。"));
    texts.insert(QStringLiteral("CSVDir"), e);
    m_loaders << [e] { e->setText(qvOption.CSVDir); };
    // The same base folder as the exports on the previous page.
    m_storers << [e] { qvOption.CSVDir = StoredFolder(e->text(), DocumentsDir()); };
    l->addStretch();
    pages->addTab(w, QStringLiteral("外部出力2"));
}

void TfrmOption::buildAdvancedPage()
{
    auto* w = new QWidget;
    auto* l = vbox(w);
    auto* top = new QGridLayout;
    l->addLayout(top);
    addNumber(top, 0, 0, QStringLiteral("CrossLevel"), QStringLiteral("クロスリファレンス 最大階層"), 3, 90, &O::CrossLevel);
    addNumber(top, 1, 0, QStringLiteral("DataGenCommit"), QStringLiteral("データ生成ツール コミット件数"), 7, 90, &O::DataGenCommit);
    top->addWidget(new QLabel(QStringLiteral("件ごと")), 1, 2);
    // Spanning three columns moves the browse button to column 4 and leaves column 2 of the row
    // above free for the unit label.
    QLineEdit* temp = addFolderRow(top, 2, QStringLiteral("作業ファイル作成先"), QStringLiteral("作業ファイル作成先を選択して下さい。"), 3);
    top->setColumnStretch(3, 1);
    texts.insert(QStringLiteral("TempDir"), temp);

    addCheck(l, QStringLiteral("AutoTran"), QStringLiteral("自動でトランザクション開始する (OFFの場合は自動コミットとなります)"), &O::AutoTran);
    addCheck(l, QStringLiteral("UseLowerName"), QStringLiteral("実行するSQLのオブジェクト名を大括弧で囲む"), &O::UseLowerName);
    addCheck(l, QStringLiteral("CodeAssist"), QStringLiteral("各種エディット時にコード補完を行う"), &O::CodeAssist);

    auto* idx = group(l, QStringLiteral("INDEXの断片化解消の閾値設定"));
    auto* il = new QGridLayout(idx);
    const std::pair<const char*, const char*> th[] = {{"IdxReorganize", "再編成時の閾値を"}, {"IdxRebuild", "再構築時の閾値を"}};
    for (int i = 0; i < 2; ++i) {
        // Added without a member, so the two thresholds stay unbound here. They are loaded and
        // stored as a pair in the block below, which finds the edits again by key.
        addNumber(il, i, 0, QString::fromLatin1(th[i].first), QString::fromUtf8(th[i].second), 3, 60);
        il->addWidget(new QLabel(QStringLiteral("%以上に設定する")), i, 2);
    }
    il->setColumnStretch(3, 1);
    {
        TqvNumEdit* re = numbers.value(QStringLiteral("IdxReorganize"));
        TqvNumEdit* rb = numbers.value(QStringLiteral("IdxRebuild"));
        m_loaders << [re, rb] {
            re->setValueInt(qvOption.IdxReorganize);
            rb->setValueInt(qvOption.IdxRebuild);
        };
        m_storers << [re, rb] {
            qvOption.IdxReorganize = re->ValueInt();
            qvOption.IdxRebuild = rb->ValueInt();
        };
    }

    auto* tools = group(l, QStringLiteral("Management Studio連携実行ファイル設定"));
    auto* tl = new QGridLayout(tools);
    struct P { const char* key; const char* caption; QString O::*m; };
    static const P progs[] = {
        {"DTS_EXE", "SSIS(DTS)", &O::DTS_EXE},
        {"MS_EXE", "Management Studio", &O::MS_EXE},
        {"SPF_EXE", "SQL Server Profiler", &O::SPF_EXE},
    };
    int row = 0;
    for (const P& p : progs) {
        const PathRow r = pathRow(tl, row, QString::fromUtf8(p.caption));
        QLineEdit* e = r.edit;
        texts.insert(QString::fromLatin1(p.key), e);
        // The browse button starts from the current path, and a cancelled dialog leaves it
        // unchanged.
        connect(r.browse, &QToolButton::clicked, this, [this, e] {
            const QString f = QFileDialog::getOpenFileName(this, QString(), e->text(), QStringLiteral("すべてのファイル(*)"));
            if (!f.isEmpty())
                e->setText(f);
        });
        const auto m = p.m;
        m_loaders << [e, m] { e->setText(qvOption.*m); };
        m_storers << [e, m] { qvOption.*m = e->text(); };
        ++row;
    }
    // The client tools are Windows programs, found through the SQL Server client set-up of the
    // machine settings: without it their commands cannot run, and the paths are shown but not
    // offered for editing.
    if (ClientToolsDir.isEmpty()) {
        // This runs before the note is added to the same grid, so the note itself stays enabled.
        // row is 3 after the loop above, which places the note under the three programs. The
        // storers still run for the disabled edits and write back the loaded paths.
        for (int i = 0; i < tl->count(); ++i)
            if (QWidget* w = tl->itemAt(i)->widget())
                w->setEnabled(false);
        auto* note = new QLabel(QStringLiteral("SQL Server のクライアントツールが見つからないため、この環境では使用できません。"));
        note->setObjectName(QStringLiteral("lblClientToolsMissing"));
        note->setWordWrap(true);
        tl->addWidget(note, row, 0, 1, 3);
    }

    auto* internet = new QCheckBox(QStringLiteral("Qorvel起動時にインターネット接続可能かチェックする"));
    l->addWidget(internet);
    // Entered by hand and not through bindCheck, since its loader and storer are combined with
    // those of the work folder further down.
    checks.insert(QStringLiteral("CheckInternet"), internet);
    auto* inote = new QLabel(QStringLiteral("チェックすると、起動時にインターネット上の製品情報ページが更新されているかを確認します。"));
    inote->setWordWrap(true);
    inote->setContentsMargins(20, 0, 0, 0);
    l->addWidget(inote);

    auto* scripts = new QGroupBox;
    l->addWidget(scripts);
    auto* sl = new QGridLayout(scripts);
    auto* chkScript = new QCheckBox(QStringLiteral("外部スクリプトを使用する"));
    // This box belongs to no option and starts checked each time the dialog opens. It does not
    // show the server's setting; it only selects whether btnScriptexecClick sends 1 or 0.
    chkScript->setChecked(true);
    checks.insert(QStringLiteral("Script"), chkScript);
    sl->addWidget(chkScript, 0, 0);
    btnScriptExec = new QPushButton(QStringLiteral("コマンドの実行"));
    sl->addWidget(btnScriptExec, 0, 1, Qt::AlignLeft);
    auto* n1 = new QLabel(QStringLiteral("チェック状態で「コマンドの実行」ボタンを押すと使用可能コマンドが発行されます。"));
    auto* n2 = new QLabel(QStringLiteral("未チェック状態で「コマンドの実行」ボタンを押すと使用不可コマンドが発行されます。"));
    n1->setWordWrap(true);
    n2->setWordWrap(true);
    sl->addWidget(n1, 1, 0, 1, 3);
    sl->addWidget(n2, 2, 0, 1, 3);
    sl->setColumnStretch(2, 1);
    connect(btnScriptExec, &QPushButton::clicked, this, &TfrmOption::btnScriptexecClick);

    // TempDir and CheckInternet are stored after the index thresholds.
    m_loaders << [temp, internet] {
        temp->setText(qvOption.TempDir);
        internet->setChecked(qvOption.CheckInternet);
    };
    m_storers << [temp, internet] {
        // Work files get a base folder of their own, temp/ under DataDir().
        qvOption.TempDir = StoredFolder(temp->text(), DataDir() + QStringLiteral("temp/"));
        qvOption.CheckInternet = internet->isChecked();
    };
    l->addStretch();
    pages->addTab(w, QStringLiteral("詳細設定"));
}

// ---- load, store, OK --------------------------------------------------------------------------

void TfrmOption::loadControls()
{
    for (const auto& f : m_loaders)
        f();
    // Remembered at load time because storeControls overwrites the option. btnOkClick compares the
    // two to see whether the tree order has changed.
    m_loadedTreeSort = qvOption.TreeSort;
    // Needed even after the loaders have run: a box whose state did not change sent no toggled
    // signal, so its dependents would still have their initial state.
    updateDependents();
}

void TfrmOption::storeControls()
{
    // The storers write straight into the global options, one after another, and nothing here can
    // take them back. Checks and questions that may stop the dialog therefore have to come first.
    for (const auto& f : m_storers)
        f();
}

void TfrmOption::updateDependents()
{
    // FindAuto is only switched on or off for input; its own check mark is kept and stored even
    // while Find is off.
    checks.value(QStringLiteral("FindAuto"))->setEnabled(checks.value(QStringLiteral("Find"))->isChecked());
    for (const QString& p : {QStringLiteral("SaveBeforeSrc"), QStringLiteral("SaveAfterSrc")})
        if (auto* g = findChild<QGroupBox*>(p + QStringLiteral("Group")))
            g->setEnabled(checks.value(p)->isChecked());
}

void TfrmOption::showPageOf(QWidget* w)
{
    // Tests ancestry at any depth, so a control is found inside nested group boxes as well as
    // inside a page that scrolls. The page is switched before the focus is set, since a control on
    // a hidden page cannot take it.
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(w))
            pages->setCurrentIndex(i);
    w->setFocus();
}

// Runs in stages: number checks, threshold question, session, storing. Each early return before
// storeControls leaves the dialog open with the options untouched, so the user can correct the
// entry and press OK again. A new check belongs before the session stage, because a commit made
// there cannot be undone by a later refusal.
void TfrmOption::btnOkClick()
{
    // The numbers are read from the controls and not from the options, which still hold the old
    // values at this point.
    OptionInputs in;
    in.DataFontSize = numbers.value(QStringLiteral("DataFontSize"))->ValueInt();
    in.DiagramFontSize = numbers.value(QStringLiteral("DiagramFontSize"))->ValueInt();
    in.GridFontSize = numbers.value(QStringLiteral("GridFontSize"))->ValueInt();
    in.DefTopRecord = numbers.value(QStringLiteral("DefTopRecord"))->ValueInt();
    in.ExcelTopRow = numbers.value(QStringLiteral("ExcelTop"))->ValueInt();
    in.ExcelMatrixRow = numbers.value(QStringLiteral("ExcelMatrixRow"))->ValueInt();
    in.ExcelMatrixCol = numbers.value(QStringLiteral("ExcelMatrixCol"))->ValueInt();
    in.CrossLevel = numbers.value(QStringLiteral("CrossLevel"))->ValueInt();
    in.IdxReorganize = numbers.value(QStringLiteral("IdxReorganize"))->ValueInt();
    in.IdxRebuild = numbers.value(QStringLiteral("IdxRebuild"))->ValueInt();
    const OptionFailure f = ValidateOptionInputs(in);
    if (!f.ok()) {
        // Translates the box named by the check into the key used in numbers. A box that
        // ValidateOptionInputs can report needs an entry here; without one the lookup gives a null
        // pointer, and setFocus below is called on it.
        static const QHash<int, const char*> boxKeys = {
            {int(OptionBox::DataFontSize), "DataFontSize"},     {int(OptionBox::DiagramFontSize), "DiagramFontSize"},
            {int(OptionBox::GridFontSize), "GridFontSize"},     {int(OptionBox::DefTopRecord), "DefTopRecord"},
            {int(OptionBox::ExcelTop), "ExcelTop"},             {int(OptionBox::ExcelMatrixRow), "ExcelMatrixRow"},
            {int(OptionBox::ExcelMatrixCol), "ExcelMatrixCol"}, {int(OptionBox::CrossLevel), "CrossLevel"},
            {int(OptionBox::IdxReorganize), "IdxReorganize"},   {int(OptionBox::IdxRebuild), "IdxRebuild"},
        };
        TqvNumEdit* box = numbers.value(QString::fromLatin1(boxKeys.value(int(f.box))));
        // The page is shown before the message so that the user sees the box in question, and the
        // focus is set after the message is closed.
        pages->setCurrentWidget(page(f.page));
        ShowMessageBox(f.message, MB_ICONWARNING);
        box->setFocus();
        return;
    }
    TqvNumEdit* reorg = numbers.value(QStringLiteral("IdxReorganize"));
    TqvNumEdit* rebuild = numbers.value(QStringLiteral("IdxRebuild"));
    // Compares the new thresholds with the stored ones, so it has to run before storeControls
    // makes them equal.
    if (NeedsThresholdQuestion(in.IdxReorganize, in.IdxRebuild, qvOption.IdxReorganize, qvOption.IdxRebuild)) {
        pages->setCurrentWidget(page(QStringLiteral("詳細設定")));
        if (ShowMessageBox(ThresholdQuestionText(reorg->text(), rebuild->text()), MB_YESNO | MB_ICONWARNING) != IDYES) {
            reorg->setFocus();
            return;
        }
    }

    // The session first: when its commit fails or is declined, nothing has been stored.
    QCheckBox* autoTran = checks.value(QStringLiteral("AutoTran"));
    // Takes the old setting from the option and the new one from the check box, again before
    // storing. The code below uses m_owner without a test, so a dialog without a connection relies
    // on the step being None.
    const TranStep step = AutoTranStep(m_owner != nullptr, qvOption.AutoTran, autoTran->isChecked());
    if (step != TranStep::None) {
        // The user is asked only if the session has an open transaction. Declining shows the check
        // box again and leaves both the session and the options as they were.
        if (SessionInTransaction(m_owner)
            && ShowMessageBox(AutoTranCommitQuestion(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
            showPageOf(autoTran);
            return;
        }
        try {
            // Switched on: pending work is committed first, then the transaction that the new mode
            // expects is started.
            if (step == TranStep::CommitAndStart) {
                m_owner->Commit();
                m_owner->StartTransaction();
            } else {
                // Switched off: the commit begins no next transaction, so the statements after it
                // commit on their own.
                m_owner->CommitBeforeOutsideWork();
            }
        } catch (const Exception& e) {
            ShowMessageBox(e.message(), MB_ICONERROR);
            showPageOf(autoTran);
            return;
        } catch (const std::exception& e) {
            // Errors of other types carry their text as bytes, which are read as UTF-8 here. Both
            // handlers end alike, at the check box with nothing stored.
            ShowMessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
            showPageOf(autoTran);
            return;
        }
    }

    // From here on nothing returns early. Storing comes first because the steps below read the new
    // values from qvOption.
    storeControls();
    lstShortCut->Apply();
    // Compared with the value remembered by loadControls, so the flag is true only for a real
    // change of the order and not for each OK.
    const bool treeChanged = qvOption.TreeSort != m_loadedTreeSort;
    if (TfrmMain* main = TfrmMain::instance())
        for (IConnectionWindow* c : main->ConnectionWindows())
            ApplyListOptions(c, treeChanged);
    ApplyDateTimeFormats(qvOption.DateFormat, qvOption.TimeFormat);
    accept();
}

void TfrmOption::btnScriptexecClick()
{
    // The constructor already disables the button without a connection; this test keeps the calls
    // below from using a null owner.
    if (!m_owner)
        return;
    if (ShowMessageBox(QStringLiteral("変更を反映させるにはデータベースの再起動が必要です。実行しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Acts at once on the server, independently of OK and Cancel. With the box checked the
    // statement reads EXEC sp_configure 'external scripts enabled', 1 RECONFIGURE WITH OVERRIDE;
    // unchecked, the 1 becomes 0.
    const bool on = checks.value(QStringLiteral("Script"))->isChecked();
    try {
        m_owner->ExecuteSQL(QStringLiteral("EXEC sp_configure 'external scripts enabled', ") + (on ? QStringLiteral("1") : QStringLiteral("0"))
                            + QStringLiteral(" RECONFIGURE WITH OVERRIDE"));
    } catch (const Exception& e) {
        ShowMessageBox(e.message(), MB_ICONERROR);
        // Returning here keeps the success message below from following an error.
        return;
    } catch (const std::exception& e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_ICONERROR);
        return;
    }
    ShowMessageBox(QStringLiteral("コマンドを実行しました。"), MB_ICONINFORMATION);
}

} // namespace qv
