#include "tables/define_frame.h"

#include "services/transaction_rule.h"

#include "services/ui_helpers.h"
#include "tables/define_output.h"
#include "services/application.h"
#include "services/ended_transaction.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "services/wait_cursor.h"
#include "connection/ddl_exec.h"
#include "connection/source_history.h"
#include "connection/source_text.h"
#include "connection/ddl_preview.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/window_session.h"
#include "controls/grid/string_grid.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "sql/memo_frame.h"
#include "tables/define_text.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QIODevice>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

std::function<int(const QString&, int)> TfrmDefine::MessageHook;

namespace {
const QString GuiKey = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\");
} // namespace

// Esc in a text field of the window puts back what the window held before the field was typed
// into (since it took the focus): every text field of the window (a field whose change empties
// another gives it back too) and the Modified state of that moment; the grids of the window do
// the same for the cell their editor holds (TqvStringGrid::SetEscapeRestores). A field whose
// text is what it was lets Esc go on.
class TfrmDefine::EscapeRestoresEdits : public QObject {
public:
    explicit EscapeRestoresEdits(TfrmDefine* window) : QObject(window), m_window(window)
    {
        for (QWidget* w : window->findChildren<QWidget*>())
            if (FieldOf(w))
                w->installEventFilter(this);
        for (TqvStringGrid* g : window->findChildren<TqvStringGrid*>()) {
            g->SetEscapeRestores(true);
            g->OnEditBegun = [this](TqvStringGrid*, int, int) { m_gridModified = m_window->Modified(); };
            g->OnEditCancelled = [this](TqvStringGrid*, int, int) {
                m_window->SetModified(m_gridModified);
                m_window->UpdateActions();
            };
        }
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride && t != QEvent::FocusIn)
            return false;
        QWidget* field = o->isWidgetType() ? FieldOf(static_cast<QWidget*>(o)) : nullptr;
        if (!field)
            return false;
        if (t == QEvent::FocusIn) {
            m_field = nullptr; // the next key into it takes the window as it is then
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(e);
        const bool esc = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (!esc) {
            if (t == QEvent::KeyPress && field != m_field)
                Take(field);
            return false;
        }
        if (field != m_field || TextOf(field) == m_fieldText)
            return false;
        e->accept(); // no shortcut takes the Esc that puts the text back
        if (t == QEvent::KeyPress) {
            // Twice: a field given back may empty another (a kind that lists its names anew).
            for (int round = 0; round < 2; ++round)
                for (const Held& h : m_texts)
                    if (h.field && TextOf(h.field) != h.text)
                        SetTextOf(h.field, h.text);
            if (auto* line = qobject_cast<QLineEdit*>(field))
                line->selectAll();
            m_window->SetModified(m_modified);
            m_window->UpdateActions();
        }
        return true;
    }

private:
    // The text field a widget stands for: an editable combo (its line too) or a line of its own;
    // a grid's cell editor keeps its own rule.
    static QWidget* FieldOf(QWidget* w)
    {
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->isEditable() ? combo : nullptr;
        auto* line = qobject_cast<QLineEdit*>(w);
        if (!line || qobject_cast<TInplaceEditList*>(line))
            return nullptr;
        if (auto* combo = qobject_cast<QComboBox*>(line->parentWidget()))
            return combo->isEditable() ? combo : nullptr;
        if (qobject_cast<QAbstractSpinBox*>(line->parentWidget()))
            return nullptr;
        return line->isReadOnly() ? nullptr : line;
    }
    static QString TextOf(QWidget* w)
    {
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->currentText();
        if (auto* line = qobject_cast<QLineEdit*>(w))
            return line->text();
        return {};
    }
    static void SetTextOf(QWidget* w, const QString& text)
    {
        if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setEditText(text);
        else if (auto* line = qobject_cast<QLineEdit*>(w))
            line->setText(text);
    }
    // The window as it is before the first key into `field`.
    void Take(QWidget* field)
    {
        m_field = field;
        m_fieldText = TextOf(field);
        m_texts.clear();
        for (QWidget* w : m_window->findChildren<QWidget*>())
            if (FieldOf(w) == w)
                m_texts.append(Held{w, TextOf(w)});
        m_modified = m_window->Modified();
    }

    TfrmDefine* m_window;
    struct Held {
        QPointer<QWidget> field;
        QString text;
    };
    QPointer<QWidget> m_field;
    QString m_fieldText;
    QList<Held> m_texts;
    bool m_modified = false;
    bool m_gridModified = false;
};

void TqvDropDownCombo::showPopup()
{
    if (OnDropDown) {
        const QString text = currentText();
        try {
            OnDropDown();
        } catch (...) {
            HandleException(std::current_exception());
            return;
        }
        // The list is replaced; the text typed or chosen stays.
        if (isEditable())
            setEditText(text);
        else
            setCurrentIndex(findText(text));
    }
    TqvComboBox::showPopup();
}

TfrmDefine::TfrmDefine(QObject* owner, const DefineKind& kind, const DefineArgs& args, bool scriptMode)
    : TqvForm(owner), m_kind(kind), m_args(args), m_scriptMode(scriptMode)
{
    IConnectionWindow* conn = OwnerForm();
    if (!m_scriptMode && !args.name.trimmed().isEmpty()) {
        // One window per object: an open one comes forward and no second is built. Windows
        // of new objects never match.
        const QString caption = DefineCaption(m_kind.word, false, args.database,
                                              args.schema, args.name, conn ? conn->Server() : QString(),
                                              conn ? conn->DataBase() : QString(), m_kind.hasSchema);
        // The caption joins database, schema and name with dots, which each may hold: a table
        // t of schema "d.s" and a table s.t of schema d share it, so the schema counts as well.
        const bool hasSchema = m_kind.hasSchema;
        const QString schema = args.schema;
        if (m_kind.windowClass)
            BringOpenForward(owner, *m_kind.windowClass, [&caption, hasSchema, &schema](const QWidget* w) {
                const auto* open = qobject_cast<const TfrmDefine*>(w);
                return w->windowTitle() == caption && (!hasSchema || !open || open->ObjectSchema() == schema);
            });
    }
    BuildFrame();
    if (m_scriptMode) {
        SourceMode = smText;
    } else {
        CreateTaskButton();
        resize(640, 440);
        EnsureWindowSettings();
    }
    SetObjType(m_kind.objType);
}

TfrmDefine::~TfrmDefine() = default;

void TfrmDefine::BuildFrame()
{
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const auto add = [this](int image, const QString& caption, const QString& hint, auto slot) {
        QAction* a = new QAction(imgMain(image), caption, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, slot);
        tolCmd->addAction(a);
        return a;
    };
    actCompile = add(15, QStringLiteral("作成(&C)"), QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"),
                     [this] { Compile(); });
    actRefresh = add(16, QStringLiteral("戻す(&R)"), QStringLiteral("表示中の情報を変更前の状態に戻します。"),
                     [this] { Guard([this] { Reload(); }); });
    actDelete = add(41, QStringLiteral("削除(&D)"), QStringLiteral("オブジェクトを削除します。"),
                    [this] { actDeleteExecute(); });
    if (m_kind.hasOutput) {
        actOutput = add(36, QStringLiteral("出力(&P)"), QStringLiteral("オブジェクトの定義を外部に出力します。"), [] {});
        const auto item = [this](int image, const QString& caption, const QString& hint, auto slot) {
            QAction* a = new QAction(imgMain(image), caption, this);
            a->setToolTip(hint);
            a->setStatusTip(hint);
            connect(a, &QAction::triggered, this, slot);
            return a;
        };
        actPrint = item(98, QStringLiteral("印刷(&P)"), QStringLiteral("定義を印刷します。"),
                        [this] { Guard([this] { actPrintExecute(); }); });
        actSave = item(18, QStringLiteral("ファイル保存(&S)"), QStringLiteral("定義をファイルに保存します。"),
                       [this] { Guard([this] { actSaveExecute(); }); });
        popOutput = new QMenu(this);
        popOutput->addActions({actPrint, actSave});
        actOutput->setMenu(popOutput);
        if (auto* b = qobject_cast<QToolButton*>(tolCmd->widgetForAction(actOutput)))
            b->setPopupMode(QToolButton::InstantPopup);
    }
    actExit = add(42, QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), [this] { frame()->close(); });
    for (QAction* a : tolCmd->actions())
        if (QWidget* b = tolCmd->widgetForAction(a))
            b->setMinimumWidth(78);

    mnuTool = new QMenu(m_kind.menuTitle, this);
    mnuTool->addActions({actCompile, actRefresh, actDelete});
    if (actPrint) {
        mnuTool->addSeparator();
        mnuTool->addActions({actPrint, actSave});
    }
    mnuTool->addSeparator();
    mnuTool->addAction(actExit);

    pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto* names = new QHBoxLayout(pnlName);
    names->setContentsMargins(4, 2, 4, 2);
    lblDatabase = new QLabel(QStringLiteral("データベース"), pnlName);
    cmbDatabase = new TqvDropDownCombo(pnlName);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setEditable(true);
    cmbDatabase->setMinimumContentsLength(12);
    lblSchema = new QLabel(QStringLiteral("所有者"), pnlName);
    cmbSchema = new TqvDropDownCombo(pnlName);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(true);
    cmbSchema->setMinimumContentsLength(10);
    lblName = new QLabel(QStringLiteral("名前"), pnlName);
    txtName = new TqvStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    lblDatabase->setBuddy(cmbDatabase);
    lblSchema->setBuddy(cmbSchema);
    lblName->setBuddy(txtName);
    names->addWidget(lblDatabase);
    names->addWidget(cmbDatabase, 2);
    names->addWidget(lblSchema);
    names->addWidget(cmbSchema, 2);
    names->addWidget(lblName);
    names->addWidget(txtName, 3);
    lblSchema->setVisible(m_kind.hasSchema);
    cmbSchema->setVisible(m_kind.hasSchema);
    cmbDatabase->OnDropDown = [this] { cmbDatabaseDropDown(); };
    cmbSchema->OnDropDown = [this] { cmbSchemaDropDown(); };

    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    tabDefine = new QWidget(pagObject);
    tabDefine->setObjectName(QStringLiteral("tabDefine"));
    pagObject->addTab(tabDefine, QStringLiteral("定義情報"));
    if (m_kind.hasSource) {
        tabSource = new QWidget(pagObject);
        tabSource->setObjectName(QStringLiteral("tabSource"));
        auto* l = new QVBoxLayout(tabSource);
        l->setContentsMargins(0, 0, 0, 0);
        fraMemo = new TfraMemo(tabSource);
        fraMemo->setObjectName(QStringLiteral("fraMemo"));
        l->addWidget(fraMemo);
        pagObject->addTab(tabSource, QStringLiteral("ソース"));
        // Completion in the source editor: the window's database, the default schema and the
        // server version.
        fraMemo->CodeAssistContext = [this](CodeAssistRequest& r) {
            if (!CodeAssistSession(r))
                return false;
            // The window's own database: the session stays in the user's.
            const QString own = ObjectDatabase();
            r.database = own.isEmpty() ? OwnerForm()->DataBase() : own;
            r.schema = OwnerForm()->GetCurrentSchema();
            return true;
        };
        TqvMemo* memo = fraMemo->txtSQL;
        auto previous = memo->OnChange;
        memo->OnChange = [this, previous](TEditor* e) {
            if (previous)
                previous(e);
            if (m_started && e->Modified()) {
                SetModified(true);
                UpdateActions();
            }
        };
    }
    connect(pagObject, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_changingPage)
            return;
        Guard([&] { pagObjectChanging(m_page, index); });
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(tolCmd);
    layout->addWidget(pnlName);
    layout->addWidget(pagObject, 1);

    TrackChanges(cmbDatabase);
    TrackChanges(cmbSchema);
    TrackChanges(txtName);
}

bool TfrmDefine::CodeAssistSession(CodeAssistRequest& r)
{
    IConnectionWindow* conn = OwnerForm();
    auto* window = conn ? dynamic_cast<TfrmObject*>(conn->connectionWidget()) : nullptr;
    if (!window)
        return false;
    if (!qrySQL)
        qrySQL = std::make_unique<db::Query>();
    qrySQL->SetConnection(window->session()->dmSQLServer->Connection);
    qrySQL->SetKeepsSessionDatabase(true); // the completion's own reads
    r.query = qrySQL.get();
    r.dbVer = conn->DBVer();
    return true;
}

void TfrmDefine::TrackChanges(QWidget* control)
{
    const auto changed = [this] {
        if (!m_started)
            return;
        SetModified(true);
        UpdateActions();
    };
    if (auto* e = qobject_cast<QLineEdit*>(control))
        connect(e, &QLineEdit::textChanged, this, changed);
    else if (auto* c = qobject_cast<QComboBox*>(control))
        connect(c, &QComboBox::currentTextChanged, this, changed);
    else if (auto* b = qobject_cast<QAbstractButton*>(control))
        connect(b, &QAbstractButton::toggled, this, changed);
}

TfrmDefine::FillScope::~FillScope()
{
    m_filling = false;
    m_window->SetModified(false);
}

QString TfrmDefine::SwitchDatabase(const QString& database) const
{
    IConnectionWindow* c = OwnerForm();
    return SwitchWanted(SourceMode == smText, ScriptOption.Database, c && c->IsAzure(), database,
                        c ? c->DataBase() : QString())
               ? database
               : QString();
}

QWidget* TfrmDefine::AddFramePage(const QString& name, const QString& title, QWidget* frame, int margin)
{
    auto* page = new QWidget(pagObject);
    page->setObjectName(name);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(margin, margin, margin, margin);
    l->addWidget(frame);
    pagObject->addTab(page, title);
    return page;
}

void TfrmDefine::Start()
{
    {
        const QSignalBlocker b1(cmbDatabase), b2(cmbSchema), b3(txtName);
        cmbDatabase->setEditText(m_args.database);
        cmbSchema->setEditText(m_args.schema);
        txtName->setText(m_args.name);
    }
    if (OwnerForm() && OwnerForm()->IsAzure())
        cmbDatabase->setEnabled(false);
    m_started = true;
    {
        const QSignalBlocker block(pagObject);
        QWidget* page = m_scriptMode ? tabDefine : PageForMode(m_args.mode);
        if (page)
            pagObject->setCurrentWidget(page);
        m_page = pagObject->currentIndex();
    }
    TqvForm::SetIsNew(m_args.name.trimmed().isEmpty());
    if (m_scriptMode)
        return; // the script routine loads for itself
    new EscapeRestoresEdits(this);
    try {
        pagObjectChange();
    } catch (const EAbort&) {
        throw; // the load has said what it had to
    } catch (...) {
        // The first load failed: the user reads the server's message, and no window opens.
        HandleException(std::current_exception());
        throw EAlreadyShown();
    }
}

QWidget* TfrmDefine::PageForMode(TOpenMode mode)
{
    if (mode == omSource && tabSource)
        return tabSource;
    return tabDefine;
}

QList<QWidget*> TfrmDefine::ExistingOnlyPages()
{
    return tabSource ? QList<QWidget*>{tabSource} : QList<QWidget*>{};
}

int TfrmDefine::NoChangeFlags() const { return MB_OK | MB_ICONWARNING; }

// The panel is closed to edits while the object exists: its boxes hold the names the window was
// opened on (the catalog's) or created the object under.
QString TfrmDefine::ObjectDatabase() const
{
    return IsNew() ? TypedName(cmbDatabase->currentText()) : cmbDatabase->currentText();
}

QString TfrmDefine::ObjectSchema() const
{
    return IsNew() ? TypedName(cmbSchema->currentText()) : cmbSchema->currentText();
}

QString TfrmDefine::ObjectName() const { return IsNew() ? TypedName(txtName->text()) : txtName->text(); }

void TfrmDefine::ChangedIsNew()
{
    if (m_scriptMode)
        return;
    if (m_newShown && !IsNew()) {
        // The object now exists under the names as typed: the locked panel holds them so.
        const QSignalBlocker b1(cmbDatabase), b2(cmbSchema), b3(txtName);
        if (const QString typed = TypedName(cmbDatabase->currentText()); typed != cmbDatabase->currentText())
            cmbDatabase->setEditText(typed);
        if (const QString typed = TypedName(cmbSchema->currentText()); typed != cmbSchema->currentText())
            cmbSchema->setEditText(typed);
        if (const QString typed = TypedName(txtName->text()); typed != txtName->text())
            txtName->setText(typed);
    }
    m_newShown = IsNew();
    IConnectionWindow* conn = OwnerForm();
    setWindowTitle(DefineCaption(m_kind.word, IsNew(), ObjectDatabase(), ObjectSchema(), ObjectName(),
                                 conn ? conn->Server() : QString(), conn ? conn->DataBase() : QString(),
                                 m_kind.hasSchema));
    SetTaskCaption(IsNew() ? QStringLiteral("新規") : ObjectName());
    pnlName->setEnabled(IsNew());
    {
        const QSignalBlocker block(pagObject);
        for (QWidget* page : ExistingOnlyPages()) {
            const int i = pagObject->indexOf(page);
            if (i < 0)
                continue;
            if (IsNew() && pagObject->currentIndex() == i)
                pagObject->setCurrentWidget(tabDefine);
            pagObject->setTabVisible(i, !IsNew());
        }
        m_page = pagObject->currentIndex();
    }
    if (IsNew())
        txtName->setFocus();
    UpdateActions();
}

bool TfrmDefine::SourcePageActive() const { return tabSource && pagObject->currentWidget() == tabSource; }

bool TfrmDefine::DefinePageActive() const { return pagObject->currentWidget() == tabDefine; }

QStringList TfrmDefine::SourceLines() const
{
    return fraMemo ? fraMemo->txtSQL->Lines().ToStringList() : QStringList();
}

void TfrmDefine::SetSourceLines(const QStringList& lines)
{
    if (!fraMemo)
        return;
    const bool started = m_started;
    m_started = false; // filling the editor is no edit
    TqvMemo* memo = fraMemo->txtSQL;
    memo->Lines().Assign(lines);
    memo->EditorUndoObj().Clear();
    memo->SetRowCol(0, 0);
    memo->SetModified(false);
    m_started = started;
}

TObjectSession* TfrmDefine::Session() const { return ConnectionSession(OwnerForm()); }

QString TfrmDefine::SettingsKey() const { return GuiKey + m_kind.settingsKey; }

int TfrmDefine::Box(const QString& text, int flags)
{
    return MessageHook ? MessageHook(text, flags) : ShowMessageBox(text, flags);
}

void TfrmDefine::Warn(const QString& text, QWidget* focus)
{
    Box(text, MB_OK | MB_ICONWARNING);
    if (focus)
        focus->setFocus();
    Abort();
}

void TfrmDefine::Guard(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TfrmDefine::UpdateActions()
{
    actCompile->setEnabled(Modified() || SourcePageActive());
    actRefresh->setEnabled(true);
    actDelete->setEnabled(CanDelete());
    // Output writes what the server holds: only for an existing, unmodified object.
    for (QAction* a : {actOutput, actPrint, actSave})
        if (a)
            a->setEnabled(!Modified() && !IsNew());
}

std::function<QString(const QString&, const QString&, const QString&)> TfrmDefine::OutputSaveDialog;

QString TfrmDefine::OutputFileName() const
{
    return ObjectSchema() + QLatin1Char('.') + ObjectName() + QStringLiteral(".sql");
}

void TfrmDefine::actPrintExecute()
{
    if (actPrint && actPrint->isEnabled())
        PrintScriptLines(ObjectDatabase() + QLatin1Char('.') + ObjectSchema() +
                             QLatin1Char('.') + ObjectName(),
                         OutputLines());
}

void TfrmDefine::actSaveExecute()
{
    if (!actSave || !actSave->isEnabled())
        return;
    if (!SaveScriptLines(this, OutputFileName(), OutputLines(), OutputSaveDialog).isEmpty())
        Box(QStringLiteral("スクリプトが出力されました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmDefine::pagObjectChanging(int from, int to)
{
    if (Modified()) {
        const int answer = Box(QStringLiteral("情報が変更されています。コンパイルしますか？"), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            // The apply runs on the page it was made on.
            {
                const QSignalBlocker block(pagObject);
                pagObject->setCurrentIndex(from);
            }
            Compile();
            if (!Modified()) {
                const QSignalBlocker block(pagObject);
                pagObject->setCurrentIndex(to);
            }
        } else if (answer == IDNO) {
            SetModified(false);
        }
        if (Modified()) {
            // The change is refused: the page stays.
            const QSignalBlocker block(pagObject);
            pagObject->setCurrentIndex(from);
            m_page = from;
            UpdateActions();
            return;
        }
    }
    m_page = pagObject->currentIndex();
    setUpdatesEnabled(false);
    try {
        pagObjectChange();
    } catch (...) {
        setUpdatesEnabled(true);
        throw;
    }
    setUpdatesEnabled(true);
}

void TfrmDefine::pagObjectChange()
{
    ShowData(false);
    if (SourcePageActive() && fraMemo)
        fraMemo->ShowData();
    SetModified(false);
    // A page's own read that the server refuses (the data page's rows) leaves the actions as the
    // definition just read sets them; the refusal goes on to the user.
    try {
        PageShown();
    } catch (...) {
        UpdateActions();
        throw;
    }
    UpdateActions();
}

void TfrmDefine::PreviewTarget(QString& database, QString& schema, QString& name)
{
    database = ObjectDatabase();
    schema = m_kind.hasSchema ? ObjectSchema() : QString();
    name = ObjectName();
}

void TfrmDefine::Compile() { Guard([this] { DoCompile(); }); }

void TfrmDefine::CheckNames()
{
    if (cmbDatabase->IsNull())
        Warn(QStringLiteral("データベース名を入力して下さい。"), cmbDatabase);
    if (m_kind.hasSchema && cmbSchema->IsNull())
        Warn(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
    if (txtName->IsNull())
        Warn(QStringLiteral("名前を入力して下さい。"), txtName);
}

void TfrmDefine::CommitOpenTransaction()
{
    qv::CommitOpenTransaction(OwnerForm());
}

void TfrmDefine::StartTransactionWhenAuto()
{
    qv::StartTransactionWhenAuto(OwnerForm());
}

void TfrmDefine::DoCompile()
{
    CheckNames();
    CheckDefinition();
    m_lossesAccepted.clear();
    QStringList lines;
    ReadBeforeChange([&] { lines = GetDDL(); });
    const QString renamed = TqvForm::IsNew() ? QString() : NameAfterApply();
    const QString moved = TqvForm::IsNew() ? QString() : SchemaAfterApply();
    if (IsBlankScript(lines)) {
        Box(QStringLiteral("変更箇所が見つかりませんでした。"), NoChangeFlags());
        TqvForm::SetIsNew(false);
        pagObjectChange();
        return;
    }
    // Every statement runs in the object's database, whatever the shared session is in.
    lines = WithDatabaseSwitch(lines, ObjectDatabase());
    QString database, schema, name;
    PreviewTarget(database, schema, name);
    QWidget* main = MainWindowWidget();
    if (!TfrmDDLPreview::ShowWindow(lines, database, schema, name, main))
        return;
    TObjectSession* session = Session();
    // The script runs in the object's database; the session goes back where it was after it.
    const TObjectSession::ComeBack comeBack(session, ObjectDatabase());
    // The source before and after the change, when the source history options ask for it.
    const ScriptContext context{session, dynamic_cast<TfrmObject*>(OwnerForm())};
    QString objectDatabase, objectSchema, objectName;
    HistoryTarget(objectDatabase, objectSchema, objectName); // the object itself
    if (!TqvForm::IsNew())
        SaveBeforeSource(context, objectDatabase, objectSchema, objectName, ObjType());
    // The source after the change is of the object as the statements leave it.
    if (!renamed.isEmpty())
        objectName = renamed;
    if (!moved.isEmpty())
        objectSchema = moved;
    // Every apply that drops and re-creates, and every apply of more than one statement (a new
    // object with its key, comments or permissions among them), runs inside one transaction,
    // whatever the kind: a refused statement leaves nothing half made. Only statements the server
    // refuses inside one run outside it, and the log says why.
    const bool recreates = !TqvForm::IsNew() && (RecreatesObject() || ScriptDropsObject(lines));
    const bool oneTransaction = recreates || StatementCount(lines) > 1;
    const QString outside = OutsideTransaction(lines);
    if (oneTransaction && outside.isEmpty()) {
        // Inside a transaction already open the run sets its savepoint: the user's uncommitted
        // work there is neither committed first nor lost with a refusal.
        RunRecreate(session, lines, main, recreates,
                    TqvForm::IsNew() ? QStringLiteral("オブジェクトは作成されていません。")
                                     : QStringLiteral("オブジェクトは変更されていません。"));
        SaveAfterSource(context, objectDatabase, objectSchema, objectName, ObjType());
        TqvForm::SetIsNew(false);
        ShowAppliedName(renamed, moved);
        pagObjectChange();
        return;
    }
    // A statement the server refuses inside a transaction needs the open one ended first, and the
    // log says so; any other single statement runs in the session's transaction as it stands.
    const bool commitFirst = m_kind.commitAroundDDL && !outside.isEmpty();
    db::Connection* c = session->dmSQLServer->Connection;
    const bool committed = commitFirst && c->Connected() && c->TransactionOpen();
    const auto noteOutside = [oneTransaction, outside, committed] {
        if (!oneTransaction && !committed)
            return;
        const QList<TfrmDDLExec*> open = TfrmDDLExec::OpenWindows();
        if (!open.isEmpty())
            open.constLast()->txtLog->Lines().Add(
                outside + (committed ? OpenTransactionCommittedText(QStringLiteral("実行前"))
                                     : QString()));
    };
    if (commitFirst)
        CommitOpenTransaction();
    try {
        TfrmDDLExec::ShowWindow(session, lines, main);
    } catch (...) {
        noteOutside();
        TfrmDDLExec::WaitProc();
        if (commitFirst)
            StartTransactionWhenAuto();
        throw; // a run stopped at an error: the window keeps its state
    }
    noteOutside();
    TfrmDDLExec::WaitProc();
    if (commitFirst)
        StartTransactionWhenAuto();
    SaveAfterSource(context, objectDatabase, objectSchema, objectName, ObjType());
    TqvForm::SetIsNew(false);
    ShowAppliedName(renamed, moved);
    pagObjectChange();
}

QString TfrmDefine::NameAfterApply() const
{
    const std::optional<AppliedNames> names = NamesAfterApply();
    return !names || names->after.name == names->now.name ? QString() : names->after.name;
}

QString TfrmDefine::SchemaAfterApply() const
{
    const std::optional<AppliedNames> names = NamesAfterApply();
    return !names || names->after.schema == names->now.schema ? QString() : names->after.schema;
}

void TfrmDefine::ShowAppliedName(const QString& name, const QString& schema)
{
    const bool newName = !name.isEmpty() && name != txtName->text();
    const bool newSchema = !schema.isEmpty() && schema != cmbSchema->currentText();
    if (!newName && !newSchema)
        return;
    if (newName) {
        const QSignalBlocker block(txtName);
        txtName->setText(name);
    }
    if (newSchema) {
        const QSignalBlocker block(cmbSchema);
        cmbSchema->setEditText(schema);
    }
    txtName->Save();
    cmbSchema->Save();
    ChangedIsNew(); // the caption and the task button name the object as it is now
}

void TfrmDefine::SetSessionSettings(TObjectSession* session, const QStringList& settings)
{
    const auto shown = [](bool goOn) {
        return [goOn](const RunFailure& f) {
            HandleException(f.error);
            return goOn;
        };
    };
    StepRun steps(session->dmSQLServer->Connection, {shown(true), shown(false)});
    int step = 0;
    for (const QString& set : settings)
        if (steps.run(step++, [&] { session->ExecuteSQL(set); }) == StepRun::Next::Stop)
            return;
}

void TfrmDefine::ReadBeforeChange(const std::function<void()>& read)
{
    try {
        read();
    } catch (EDatabaseError& e) {
        if (!TqvForm::IsNew())
            e.AddLine(QStringLiteral("オブジェクトは変更されていません。"));
        throw;
    }
}

void TfrmDefine::RunRecreate(TObjectSession* session, const QStringList& lines, QWidget* main, bool compare,
                             const QString& intact)
{
    if (!RunApply(session, lines, main, compare, intact).clean)
        Abort(); // the window keeps its state
}

TfrmDefine::ApplyRun TfrmDefine::RunApply(TObjectSession* session, const QStringList& lines, QWidget* main, bool compare,
                                          const QString& intact)
{
    // The object as it is, read before anything is sent; a refused read (or one that finds
    // nothing of the object) stops the apply here.
    m_recreateLines = lines;
    std::optional<recreate::Check> read;
    ReadBeforeChange([&] {
        // A renamed member of the table is compared under its former name; the table keeps its own.
        const recreate::MemberRename member = compare && !TqvForm::IsNew() ? RecreateMemberRename() : recreate::MemberRename{};
        const bool target = compare && !TqvForm::IsNew() && member.name.isEmpty();
        read.emplace(session, compare ? RecreateTarget() : recreate::Target{}, RecreateLeaveOut() + m_lossesAccepted,
                     RecreateExpected(), target ? NameAfterApply() : QString(), target ? SchemaAfterApply() : QString());
        read->RenameMember(member);
    });
    recreate::Check& check = *read;
    // A SET of a module's settings is not undone by the rollback: the session's own are read
    // first where the run holds one.
    const std::optional<source::TextSettings> own = source::ReadTextSettingsFor(*session, lines);
    BeginApplyTransaction(session); // a failure to start shows as the apply's error: nothing ran
    ApplyRun run;
    // Commits a clean run whose object compares equal to the one read before.
    run.clean = TfrmDDLExec::ShowWindowStrict(session, lines, main, [&check] { return check.After(); });
    if (!run.clean) {
        // The transaction goes at once, before the log waits on the user.
        run.end = EndFailedApply(intact, !check.Differences().isEmpty());
        if (own) // the session reads text differently now: each failure shown
            SetSessionSettings(session, source::TextSettingStatements(*own));
        run.lossesShown = !check.Differences().isEmpty();
        ShowRecreateLosses(check);
    }
    m_applySavepoint = false;
    TfrmDDLExec::WaitProc();
    return run;
}

void TfrmDefine::BeginApplyTransaction(TObjectSession* session)
{
    db::Connection* c = session->dmSQLServer->Connection;
    m_applySavepoint = false;
    m_earlierLost = false;
    if (c->TransactionOpen()) {
        session->ExecuteSQL(ApplySavepointStatement());
        m_applySavepoint = c->TransactionLevels() > 0;
    }
    if (!c->InTransaction())
        c->StartTransaction();
    m_applySerial = c->TransactionSerial();
}

void TfrmDefine::NoteApplyTransactionEnded()
{
    if (m_applySavepoint)
        m_earlierLost = true;
    m_applySavepoint = false;
}

QString TfrmDefine::EarlierWorkLostText() const
{
    return m_earlierLost ? QStringLiteral("この変更の前から開いていたトランザクションで行った、コミットされていない変更も取り消されました。")
                         : QString();
}

recreate::Target TfrmDefine::RecreateTarget()
{
    QString database, schema, name;
    HistoryTarget(database, schema, name);
    recreate::Target t{recreate::Scope::None, database, schema, name};
    const int type = ObjType();
    if (type == ObjType::Table || type == ObjType::View || type == ObjType::Trigger || type == ObjType::Sequence ||
        type == ObjType::Synonym || ObjType::IsStoredProgram(type))
        t.scope = recreate::Scope::Object;
    else if (type == ObjType::User || type == ObjType::OwnUser || type == ObjType::Role)
        t.scope = recreate::Scope::Principal;
    else if (type == ObjType::Schema || type == ObjType::OwnSchema || type == ObjType::OtherSchema)
        t.scope = recreate::Scope::Schema;
    else if (type == ObjType::Login || type == ObjType::OwnLogin)
        t.scope = recreate::Scope::Login;
    t.table = type == ObjType::Table;
    return t;
}

QStringList TfrmDefine::RecreateLeaveOut() const
{
    // The name panel's text, read without changing anything.
    return recreate::SourceTextLeaveOut(const_cast<TfrmDefine*>(this)->RecreateTarget().name);
}

void TfrmDefine::AskBeforeLosing(const QString& kind, const QList<table::UncarriedSetting>& lost)
{
    if (lost.isEmpty())
        return;
    QStringList lines;
    for (const table::UncarriedSetting& s : lost)
        lines << QStringLiteral("・") + s.text;
    if (Box(kind + QStringLiteral("を再作成すると、次の設定は引き継がれずに失われます。\r\n") + lines.join(QStringLiteral("\r\n")) +
                QStringLiteral("\r\n処理を続行しますか？"),
            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        Abort();
    for (const table::UncarriedSetting& s : lost)
        m_lossesAccepted << s.property;
}

void TfrmDefine::ShowRecreateLosses(const recreate::Check& check)
{
    if (!check.Differences().isEmpty())
        Box(recreate::LossText(check.Differences()), MB_OK | MB_ICONWARNING);
}

TfrmDefine::FailedApply TfrmDefine::EndFailedTransaction(const QString& intact, bool differences)
{
    db::Connection* c = Session()->dmSQLServer->Connection;
    FailedApply end;
    // Why the run is taken back: an error, or what the check before COMMIT found.
    const QString cause = differences ? QStringLiteral("再作成後のオブジェクトが元と異なるため、")
                                      : QStringLiteral("エラーが発生したため、");
    // Inside a transaction that was open before the apply: back to the apply's savepoint while the
    // server still lets the transaction go on, so the user's uncommitted work before it stays.
    // A transaction the server ended since (the failed batch, or one before it) took the
    // savepoint with it.
    if (m_applySavepoint && (c->LastBatchEndedTransaction() || c->TransactionSerial() != m_applySerial ||
                             !c->TransactionOpen()))
        NoteApplyTransactionEnded();
    if (m_applySavepoint) {
        m_applySavepoint = false;
        try {
            const QList<QStringList> rows =
                Session()->OpenRows(ApplySavepointRollbackStatement(OwnerForm() ? OwnerForm()->DBVer() : 15));
            if (!rows.isEmpty() && rows.first().value(0).toInt() > 0) {
                end.note = cause + QStringLiteral("この変更をロールバックしました。") + intact +
                           QStringLiteral("この変更の前から開いていたトランザクションは、コミットされていない変更とともにそのまま残っています。");
                end.kept = true;
                end.toSavepoint = true;
                return end;
            }
        } catch (const std::exception&) {
            // The ROLLBACK of the whole transaction below ends it; the refusal is shown as well.
            HandleException(std::current_exception());
        }
        // The server doomed the transaction (XACT_STATE() -1): only a ROLLBACK of all of it ends it.
        m_earlierLost = true;
    }
    try {
        switch (c->EndFailedRun()) {
        case db::Connection::FailedRunEnd::RolledBack:
            end.note = cause + QStringLiteral("トランザクションをロールバックしました。") + intact;
            end.kept = true;
            break;
        case db::Connection::FailedRunEnd::EndedByServer:
            end.note = cause + QStringLiteral("サーバーがトランザクションを取り消しました。") + intact;
            end.kept = true;
            break;
        case db::Connection::FailedRunEnd::NoneOpen:
            end.note = (differences ? QStringLiteral("再作成後のオブジェクトが元と異なりますが、")
                                    : QStringLiteral("エラーが発生しましたが、")) +
                       QStringLiteral("トランザクションはすでに終了していたため、ロールバックしていません。"
                                      "オブジェクトの状態をサーバーで確認してください。");
            break;
        }
    } catch (const std::exception&) {
        // The note says that the state is unknown; the failure itself is shown as well.
        end.note = (differences ? QStringLiteral("再作成後のオブジェクトが元と異なりますが、")
                                : QStringLiteral("エラーが発生しましたが、")) +
                   QStringLiteral("トランザクションをロールバックできませんでした。"
                                  "オブジェクトの状態をサーバーで確認してください。");
        HandleException(std::current_exception());
    }
    end.earlierLost = m_earlierLost;
    end.note += EarlierWorkLostText();
    try {
        if (qvOption.AutoTran && !c->InTransaction())
            c->StartTransaction();
    } catch (...) {
        HandleException(std::current_exception()); // the next statement runs without a transaction: shown
    }
    return end;
}

TfrmDefine::FailedApply TfrmDefine::EndFailedApply(const QString& intact, bool differences)
{
    const FailedApply end = EndFailedTransaction(intact, differences);
    const QList<TfrmDDLExec*> open = TfrmDDLExec::OpenWindows();
    if (!open.isEmpty())
        open.constLast()->txtLog->Lines().Add(end.note);
    else
        Box(end.note, MB_OK | (end.kept ? MB_ICONWARNING : MB_ICONERROR)); // the user closed the log already
    return end;
}

void TfrmDefine::FormCloseQuery(bool& canClose)
{
    if (!Modified())
        return;
    switch (Box(QStringLiteral("情報が変更されています。コンパイルしますか？"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        Compile();
        canClose = !Modified();
        break;
    case IDNO:
        SetModified(false); // the base asks no second time
        break;
    default: canClose = false; break;
    }
}

void TfrmDefine::Reload()
{
    if (Modified() && Box(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    pagObjectChange();
}

QString TfrmDefine::DeleteStatement()
{
    return Session()->Use(ObjectDatabase()) + DropStatement();
}

void TfrmDefine::actDeleteExecute()
{
    if (!CanDelete())
        return;
    if (Box(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    RunDelete([this] { Session()->ExecuteSQL(DeleteStatement()); }, DeleteOutsideTransaction());
}

void TfrmDefine::RunDelete(const std::function<void()>& run, bool outside)
{
    bool done = false;
    if (outside)
        CommitOpenTransaction();
    Guard([&] {
        WaitCursor cursor;
        run();
        done = true;
    });
    if (outside)
        StartTransactionWhenAuto();
    if (!done)
        return;
    Box(QStringLiteral("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
    SetModified(false);
    frame()->close();
}

void TfrmDefine::cmbDatabaseDropDown()
{
    FillDropDown(cmbDatabase, [this] {
        QStringList list;
        Session()->GetDatabase(list);
        return list;
    });
}

void TfrmDefine::cmbSchemaDropDown()
{
    FillDropDown(cmbSchema, [this] {
        QStringList list;
        Session()->GetUser(list, ObjectDatabase(), false);
        return list;
    });
}

void TfrmDefine::LoadWindowSettings()
{
    if (m_scriptMode || !isNormalState())
        return;
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsKey(), true))
        return;
    // The window's own size: the main window puts its frame around it.
    resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
}

void TfrmDefine::SaveWindowSettings()
{
    if (m_scriptMode)
        return;
    TqvRegistry reg;
    if (!reg.OpenKey(SettingsKey(), true))
        return;
    if (isNormalState()) {
        reg.WriteInteger(QStringLiteral("Width"), width());
        reg.WriteInteger(QStringLiteral("Height"), height());
    }
}

void TfrmDefine::WriteScriptTo(QIODevice& stream, const QString& newSchema, const QString& newName)
{
    if (!newSchema.isEmpty() && !newName.isEmpty()) {
        NewSchema = newSchema;
        NewObjectName = newName;
    }
    SourceMode = smText;
    {
        const QSignalBlocker block(pagObject);
        pagObject->setCurrentWidget(tabDefine);
    }
    const bool isDrop = ScriptOption.Drop;
    ShowData(isDrop);
    QStringList lines = ScriptText(isDrop);
    RemoveDuplicateUse(lines);
    RemoveBlankLines(lines);
    WriteScript(stream, lines);
}

} // namespace qv
