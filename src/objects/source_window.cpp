#include "objects/source_window.h"

#include "services/bound_keys.h"
#include "services/connection_window_iface.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/textfiles.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "controls/print/fprint.h"
#include "editor/editor_strings.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/exceptions.h"
#include "sql/exec_proc_window.h"
#include "sql/memo_frame.h"
#include "sql/sql_files.h"
#include "tables/define_output.h"
#include "tables/definition_registry.h"
#include "tables/privileges_frame.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace qv {

std::function<QString(const QString&, const QString&, const QString&)> TfrmSource::SaveDialogHook;

namespace {

// F5 compiles the source.
constexpr Qt::Key kSourceCompileKey = Qt::Key_F5;
QList<QKeySequence> sourceCompileKeyList() { return {QKeySequence(kSourceCompileKey)}; }
const WindowKeysDeclaration sourceCompileKeyDeclared("TfrmSource", &sourceCompileKeyList);

DefineKind SourceKindOf(int objectType)
{
    DefineKind k;
    k.windowClass = &TfrmSource::staticMetaObject;
    k.objType = objectType;
    k.word = GetObjectTypeName(objectType);
    k.settingsKey = QStringLiteral("SOURCE");
    k.menuTitle = k.word + QStringLiteral("(&O)");
    k.hasOutput = true;
    k.hasSchema = true;
    k.hasSource = true;
    return k;
}
} // namespace

TfrmSource::TfrmSource(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                       int objectType, TOpenMode mode)
    : TfrmSource(owner, database, schema, objectName, objectType, mode, false)
{
}

TfrmSource::TfrmSource(QObject* owner, const QString& database, const QString& schema, const QString& objectName,
                       int objectType, TOpenMode mode, bool scriptMode)
    : TfrmSourceBase(owner, SourceKindOf(objectType), DefineArgs{database, schema, objectName, mode}, scriptMode,
                     objectType == ObjType::Procedure ? source::Kind::Procedure : source::Kind::Function, false)
{
    setObjectName(QStringLiteral("frmSource"));
    const auto make = [this](int image, const QString& caption, const QString& hint) {
        QAction* a = new QAction(imgMain(image), caption, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    actExec = make(28, QStringLiteral("実行(&E)"), QStringLiteral("プログラムを実行します。"));
    // Output and file saving speak of the program's source here.
    for (const auto& [a, hint] : {std::pair{actOutput, QStringLiteral("プログラムの内容を外部に出力します。")},
                                  std::pair{actSave, QStringLiteral("プログラムソースをファイルに保存します。")}}) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    actSample = make(99, QStringLiteral("サンプル"), QStringLiteral("サンプルコードを表示します。"));
    connect(actExec, &QAction::triggered, this, [this] { Guard([this] { actExecExecute(); }); });
    connect(actSample, &QAction::triggered, this, [this] { Guard([this] { actSampleExecute(); }); });

    // Tool bar: compile, run, output, delete, revert, exit … sample.
    tolCmd->insertAction(actRefresh, actExec);
    tolCmd->insertAction(actRefresh, actOutput);
    tolCmd->removeAction(actDelete);
    tolCmd->insertAction(actRefresh, actDelete);
    tolCmd->addSeparator();
    tolCmd->addAction(actSample);
    for (QAction* a : {actExec, actOutput, actDelete, actSample})
        if (QWidget* b = tolCmd->widgetForAction(a))
            b->setMinimumWidth(78);
    // The moved 出力 button is a new one: it drops its menu down at once, as the frame's did.
    if (auto* b = qobject_cast<QToolButton*>(tolCmd->widgetForAction(actOutput)))
        b->setPopupMode(QToolButton::InstantPopup);

    tabGrant = new QWidget(pagObject);
    tabGrant->setObjectName(QStringLiteral("tabGrant"));
    auto* grantLayout = new QVBoxLayout(tabGrant);
    grantLayout->setContentsMargins(0, 0, 0, 0);
    fraGrant = new TfraGrant(tabGrant);
    fraGrant->setObjectName(QStringLiteral("fraGrant"));
    fraGrant->OnChanged = [this] { UpdateSourceActions(); };
    grantLayout->addWidget(fraGrant);
    {
        const QSignalBlocker blockPages(pagObject);
        pagObject->insertTab(pagObject->indexOf(tabCross), tabGrant, QStringLiteral("権限"));
    }

    // The run, print and save actions follow every edit.
    TqvMemo* memo = fraMemo->txtSQL;
    auto previous = memo->OnChange;
    memo->OnChange = [this, previous](TEditor* e) {
        if (previous)
            previous(e);
        UpdateSourceActions();
    };
    connect(txtName, &QLineEdit::textChanged, this, [this] { UpdateSourceActions(); });
    connect(cmbSchema, &QComboBox::currentTextChanged, this, [this] { UpdateSourceActions(); });
    installEventFilter(this);
    Start();
    UpdateSourceActions();
}

bool TfrmSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == kSourceCompileKey) {
        Compile();
        return true;
    }
    return TfrmSourceBase::eventFilter(watched, event);
}

QWidget* TfrmSource::PageForMode(TOpenMode mode)
{
    if (mode == omGrant)
        return tabGrant;
    return TfrmSourceBase::PageForMode(mode);
}

void TfrmSource::ShowPageFrame()
{
    TfrmSourceBase::ShowPageFrame();
    if (pagObject->currentWidget() == tabGrant && !IsNew())
        fraGrant->ShowData(Database(), Schema(), Name());
    UpdateSourceActions();
}

QStringList TfrmSource::GetDDL()
{
    QStringList lines;
    if (pagObject->currentWidget() == tabGrant)
        fraGrant->GetSource(lines);
    return lines;
}

QList<QWidget*> TfrmSource::ExistingOnlyPages() { return {tabGrant, tabCross}; }

void TfrmSource::UpdateSourceActions()
{
    if (!actExec)
        return;
    const bool clean = !Modified() && !IsNew();
    actExec->setEnabled(clean && !ErrorsShown());
    actOutput->setEnabled(clean);
    actPrint->setEnabled(clean);
    actSave->setEnabled(clean);
}

QStringList TfrmSource::Template() const
{
    const QString name = QuoteIdentifier(ObjectSchema()) + QLatin1Char('.') +
                         QuoteIdentifier(ObjectName());
    if (ObjType() == ObjType::Procedure)
        return {QStringLiteral("CREATE PROCEDURE ") + name + QStringLiteral(" /* (@引数, @引数...) */"),
                QStringLiteral("AS"),
                QStringLiteral("BEGIN"),
                QStringLiteral("  RETURN;"),
                QStringLiteral("END"),
                QStringLiteral("go")};
    return {QStringLiteral("CREATE FUNCTION ") + name + QStringLiteral(" (/*@引数, @引数...*/)"),
            QStringLiteral("RETURNS int -- 戻り値のデータ型"),
            QStringLiteral("AS"),
            QStringLiteral("BEGIN"),
            QStringLiteral("  DECLARE @variable int;"),
            QStringLiteral("  RETURN @variable;"),
            QStringLiteral("END"),
            QStringLiteral("go")};
}

QWidget* TfrmSource::actExecExecute()
{
    if (!actExec->isEnabled())
        return nullptr;
    auto* w = new TfrmExecProc(Session(), Database(), Schema(), Name(), ObjType());
    if (IConnectionWindow* conn = OwnerForm())
        w->setProperty("qvOwnerForm", QVariant::fromValue<QObject*>(conn->connectionWidget()));
    if (IMainWindow* main = MainWindow())
        main->AddChildWindow(w);
    else
        w->show();
    return w;
}

void TfrmSource::actPrintExecute()
{
    if (actPrint->isEnabled())
        PrintScriptLines(Database() + QLatin1Char('.') + Schema() + QLatin1Char('.') + Name(), SourceLines());
}

void TfrmSource::actSaveExecute()
{
    if (!actSave->isEnabled())
        return;
    if (!SaveScriptLines(this, Schema() + QLatin1Char('.') + Name() + QStringLiteral(".sql"), SourceLines(), SaveDialogHook)
             .isEmpty())
        Box(QStringLiteral("スクリプトが出力されました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmSource::actSampleExecute() { TfrmSample::ShowWindow(this, SampleWindow, ObjType()); }

void TfrmSource::GetScript(IConnectionWindow* owner, const DefineScriptRequest& r, QIODevice& stream)
{
    std::unique_ptr<TfrmSource> w(new TfrmSource(owner ? owner->connectionWidget() : nullptr, r.database, r.schema,
                                                 r.name, r.objectType == ObjType::Procedure ? ObjType::Procedure : ObjType::Function, omSource, true));
    w->WriteScriptTo(stream, r.newSchema, r.newName);
    Abort();
}

void RegisterSourceWindow(DefinitionRegistry& registry)
{
    registry.Window("TfrmSource", [](TfrmObject* owner, const OpenRequest& r) -> QWidget* {
        return new TfrmSource(owner, r.database, r.schema, r.name, r.objectType, r.mode);
    })
        .Opens({ObjType::Procedure, ObjType::Function})
        .Script<TfrmSource>({ObjType::Procedure, ObjType::Function})
        .Help("source", {10800, 10900});
}

} // namespace qv
