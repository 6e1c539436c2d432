#include "objects/source_base.h"

#include "services/application.h"
#include "services/connection_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/ui_helpers.h"
#include "services/wait_cursor.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/recreate_check.h"
#include "connection/source_history.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/db/connection.h"
#include "platform/db/server_error.h"
#include "platform/db/sql_params.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "sql/memo_frame.h"
#include "tables/cross_ref_frame.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

namespace qv {

namespace {
const QString NotFoundText = QStringLiteral("オブジェクトが見つからないか、参照できませんでした。");
} // namespace

TfrmSourceBase::TfrmSourceBase(QObject* owner, const DefineKind& kind, const DefineArgs& args, bool scriptMode,
                               source::Kind sourceKind, bool errorsUnderPages)
    : TfrmDefine(owner, kind, args, scriptMode), m_sourceKind(sourceKind)
{
    // No definition page: the source is the definition. (Page changes during construction
    // load nothing.)
    const QSignalBlocker blockPages(pagObject);
    pagObject->removeTab(pagObject->indexOf(tabDefine));
    tabDefine->hide();

    lstError = new QListWidget(this);
    lstError->setObjectName(QStringLiteral("lstError"));
    connect(lstError, &QListWidget::itemDoubleClicked, this, [this] { lstErrorDblClick(); });
    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(true);
    if (errorsUnderPages) {
        auto* l = static_cast<QVBoxLayout*>(layout());
        const int at = l->indexOf(pagObject);
        l->removeWidget(pagObject);
        spl1->addWidget(pagObject);
        spl1->addWidget(lstError);
        l->insertWidget(at, spl1, 1);
    } else {
        auto* l = static_cast<QVBoxLayout*>(tabSource->layout());
        l->removeWidget(fraMemo);
        spl1->addWidget(fraMemo);
        spl1->addWidget(lstError);
        l->addWidget(spl1);
    }
    spl1->setStretchFactor(0, 1);
    spl1->setStretchFactor(1, 0);
    lstError->hide();
    spl1->handle(1)->setEnabled(false);

    tabCross = new QWidget(pagObject);
    tabCross->setObjectName(QStringLiteral("tabCross"));
    auto* crossLayout = new QVBoxLayout(tabCross);
    crossLayout->setContentsMargins(0, 0, 0, 0);
    fraCross = new TfraCross(tabCross);
    fraCross->setObjectName(QStringLiteral("fraCross"));
    crossLayout->addWidget(fraCross);
    pagObject->addTab(tabCross, QStringLiteral("依存関係"));

    // The name fields take their snapshot when the user enters them (not when a drop-down
    // list or another window takes the focus for a moment), see eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(txtName), static_cast<QWidget*>(cmbSchema),
                       static_cast<QWidget*>(cmbDatabase)})
        w->installEventFilter(this);
}

QString TfrmSourceBase::Database() const { return ObjectDatabase(); }
QString TfrmSourceBase::Schema() const { return ObjectSchema(); }
QString TfrmSourceBase::Name() const { return ObjectName(); }

QWidget* TfrmSourceBase::PageForMode(TOpenMode mode) { return mode == omCross ? tabCross : tabSource; }

QList<QWidget*> TfrmSourceBase::ExistingOnlyPages() { return {tabCross}; }

void TfrmSourceBase::ChangedIsNew()
{
    TfrmDefine::ChangedIsNew();
    if (!ScriptMode() && pagObject->currentWidget() != tabSource && IsNew()) {
        const QSignalBlocker block(pagObject);
        pagObject->setCurrentWidget(tabSource);
    }
}

bool TfrmSourceBase::eventFilter(QObject* watched, QEvent* event)
{
    const bool field = watched == txtName || watched == cmbSchema || watched == cmbDatabase;
    if (field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (event->type() == QEvent::FocusIn) {
                if (watched == txtName)
                    txtName->Save();
                else if (watched == cmbSchema)
                    cmbSchema->Save();
            } else {
                Guard([&] { txtNameExit(static_cast<QWidget*>(watched)); });
            }
        }
    }
    return TfrmDefine::eventFilter(watched, event);
}

QStringList TfrmSourceBase::UseLines() const
{
    const QString db = Database();
    IConnectionWindow* conn = OwnerForm();
    const QStringList lines{QStringLiteral("use ") + QuoteIdentifier(db, true), QStringLiteral("go")};
    if (SourceMode == smShow)
        return lines;
    if (conn && conn->IsAzure())
        return {};
    const bool other = conn && db != conn->DataBase();
    if (ScriptOption.Database == qmAlways || (ScriptOption.Database == qmDiffLogin && other))
        return lines;
    return {};
}

QStringList TfrmSourceBase::LoadSource()
{
    TObjectSession* s = Session();
    if (IsNew())
        return {};
    WaitCursor cursor;
    const bool copy = !NewSchema.isEmpty() && !NewObjectName.isEmpty();
    const QString targetSchema = copy ? NewSchema : Schema();
    const QString targetName = copy ? NewObjectName : Name();
    bool encrypted = false;
    const std::optional<QString> text = source::ReadSource(*s, Database(), Schema(), Name(), &encrypted);
    if (!text) {
        if (SourceMode == smShow)
            Box(encrypted ? source::EncryptedSourceText(Schema(), Name()) : NotFoundText, MB_OK | MB_ICONERROR);
        Abort();
    }
    SourceRead(*text);
    const QString header = GetSchemaPrefix(targetSchema) + QuoteIdentifier(targetName);
    QStringList create = source::TextLines(TrimWhiteSpace(source::RewriteHeader(*text, SourceKind(), header)));
    create << QStringLiteral("go");
    // A script of a procedure carries the ones numbered beside it: its DROP drops them too.
    if (SourceMode == smText && SourceKind() == source::Kind::Procedure)
        for (const source::NumberedSource& n : source::ReadProcedureGroupSources(*s, Database(), Schema(), Name()))
            create << source::TextLines(TrimWhiteSpace(
                          source::RewriteHeader(n.text, SourceKind(), header + u';' + QString::number(n.number))))
                   << QStringLiteral("go");
    // A script creates the module under the settings it was created with (the editor's text
    // gets them at the compile).
    if (SourceMode == smText)
        create = source::WithModuleSettings(create, source::ReadModuleFacts(*s, Database(), Schema(), Name()));
    return UseLines() + create;
}

QStringList TfrmSourceBase::GetSourceDrop()
{
    QStringList lines = UseLines();
    // The name inside the literal is bracket-quoted, so that dots and brackets in it stay
    // part of the name.
    lines << QStringLiteral("IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N") +
                 QuoteLiteral(QuoteIdentifier(Schema(), true) + QLatin1Char('.') + QuoteIdentifier(Name(), true)) +
                 QStringLiteral("))");
    lines << QStringLiteral("DROP ") + source::KindKeyword(SourceKind()) + QLatin1Char(' ') + QuoteIdentifier(Schema()) +
                 QLatin1Char('.') + QuoteIdentifier(Name());
    lines << QStringLiteral("go");
    return lines;
}

QString TfrmSourceBase::DropStatement()
{
    return QStringLiteral("drop ") + source::KindKeyword(SourceKind()).toLower() + QLatin1Char(' ') +
           QuoteIdentifier(Schema()) + QLatin1Char('.') + QuoteIdentifier(Name());
}

void TfrmSourceBase::ShowData(bool isDrop)
{
    WaitCursor cursor;
    QStringList lines = isDrop ? GetSourceDrop() : LoadSource();
    if (SourceMode == smText) {
        m_script = lines;
        return;
    }
    if (IsNew())
        NewObjectText(lines);
    SetSourceLines(lines);
    txtName->Save();
    cmbSchema->Save();
    cmbDatabase->Save();
    SetModified(false);
    ShowPageFrame();
}

void TfrmSourceBase::ShowPageFrame()
{
    if (pagObject->currentWidget() == tabCross && !IsNew())
        fraCross->ShowData(Database(), Schema(), Name());
}

QStringList TfrmSourceBase::ScriptText(bool isDrop)
{
    Q_UNUSED(isDrop);
    return m_script;
}

// ---- compile -------------------------------------------------------------------------------

bool TfrmSourceBase::ErrorsShown() const { return !lstError->isHidden(); }

void TfrmSourceBase::HideErrors()
{
    lstError->clear();
    lstError->hide();
    spl1->handle(1)->setEnabled(false);
    ErrorsChanged();
}

void TfrmSourceBase::ShowErrors(const QStringList& items)
{
    spl1->handle(1)->setEnabled(true);
    lstError->clear();
    lstError->addItems(items);
    lstError->show();
    const QList<int> sizes = spl1->sizes();
    int total = 0;
    for (int v : sizes)
        total += v;
    if (total <= 0)
        total = spl1->height();
    int h = SaveHeight;
    if (h <= 0)
        h = (tabSource->height() - spl1->handleWidth()) / 2;
    if (h <= 0)
        h = total / 2;
    spl1->setSizes({qMax(0, total - h), h});
    ErrorsChanged();
}

void TfrmSourceBase::Compile()
{
    if (!SourcePageActive()) {
        TfrmDefine::Compile(); // privileges or dependencies: the frame's road
        return;
    }
    Guard([this] { DoOwnCompile(); });
}

void TfrmSourceBase::DoOwnCompile()
{
    const std::optional<QStringList> lines = TextToCompile();
    if (!lines)
        return;
    const QString db = Database(), schema = Schema(), name = Name();
    // The text may create the object under another name or schema: the drop is of the object the
    // window holds, what it loses goes back onto the object as the text leaves it, and the check
    // reads it under that name.
    const source::ModuleName after = NameAfterCompile(*lines);
    TObjectSession* s = Session();
    const ScriptContext context{s, dynamic_cast<TfrmObject*>(OwnerForm())};
    const source::Keep keep = ReadBeforeCompile(context, db, schema, name, after);
    // The object as it is, for the check before the commit (a new object has nothing to keep).
    std::optional<recreate::Check> read;
    ReadBeforeChange([&] {
        read.emplace(s, IsNew() ? recreate::Target{} : RecreateTarget(), RecreateLeaveOut(), QList<recreate::Expected>{},
                     after.name, after.schema);
    });

    // The text compiles in the object's database; the session then goes back to the user's.
    const TObjectSession::ComeBack comeBack(s, db);
    const CompileRun run = RunCompile(*lines, keep, *read, db);
    if (!run.failure.isNull()) {
        ShowCompileFailure(run);
        return;
    }
    if (!run.committed) {
        // Rolled back on what the check before COMMIT found.
        if (!run.end.kept || run.end.earlierLost)
            Box(run.end.note, MB_OK | MB_ICONERROR);
        ShowRecreateLosses(*read);
        return;
    }
    HideErrors();
    // A refused drop that ended the transaction took the work done before the apply with it.
    if (const QString lost = EarlierWorkLostText(); !lost.isEmpty())
        Box(QStringLiteral("コンパイルは正常に終了しました。\n") + lost, MB_OK | MB_ICONWARNING);
    else
        Box(QStringLiteral("コンパイルは正常に終了しました。"), MB_OK | MB_ICONINFORMATION);
    SaveAfterSource(context, db, after.schema, after.name, ObjType());
    SetIsNew(false);
    ShowAppliedName(after.name, after.schema); // the window reads the object under the name it has now
    pagObjectChange();
}

source::ModuleName TfrmSourceBase::NameAfterCompile(const QStringList& lines) const
{
    if (IsNew())
        return {Schema(), Name()};
    return source::NameAfterText(lines.join(QLatin1Char('\n')), {Schema(), Name()});
}

std::optional<QStringList> TfrmSourceBase::TextToCompile()
{
    ExitActiveControl(this); // the exit handlers of the name fields run first
    if (ErrorsShown() && lstError->height() > 0)
        SaveHeight = lstError->height();
    lstError->hide();

    CheckNames();

    const QStringList lines = SourceLines();
    if (lines.isEmpty()) {
        Box(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONERROR);
        Abort();
    }
    if (TrimWhiteSpace(lines.join(QLatin1Char('\n'))).isEmpty()) {
        Box(QStringLiteral("変更箇所が見つかりませんでした。"), MB_OK | MB_ICONWARNING);
        if (!IsNew()) // a new object stays new: nothing was created
            pagObjectChange();
        return std::nullopt;
    }
    return lines;
}

source::Keep TfrmSourceBase::ReadBeforeCompile(const ScriptContext& context, const QString& db, const QString& schema,
                                               const QString& name, const source::ModuleName& after)
{
    TObjectSession* s = Session();
    // The drop of a procedure drops the procedures numbered beside it, which the page does not
    // hold: such a group is refused before anything is sent.
    if (!IsNew() && SourceKind() == source::Kind::Procedure) {
        QList<int> numbered;
        ReadBeforeChange([&] { numbered = source::ReadProcedureGroup(*s, db, schema, name); });
        if (!numbered.isEmpty()) {
            Box(source::ProcedureGroupRefusal(QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(name), numbered),
                MB_OK | MB_ICONWARNING);
            Abort(); // the window keeps its text
        }
    }
    // A signature does not survive the drop and cannot be put back without the private key's
    // password: the user decides before anything is sent.
    if (!IsNew() && SourceKind() != source::Kind::View) {
        QStringList signers;
        ReadBeforeChange([&] { signers = source::ReadSigners(*s, db, schema, name); });
        if (!signers.isEmpty() &&
            Box(source::SignatureLossText(QuoteIdentifier(schema) + QLatin1Char('.') + QuoteIdentifier(name), signers),
                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            Abort();
    }
    // What the drop would lose, read before anything changes.
    source::Keep keep;
    ReadBeforeChange([&] {
        if (!IsNew())
            SaveBeforeSource(context, db, schema, name, ObjType());
        keep = source::ReadKeep(*s, SourceKind(), db, schema, name, after.schema, after.name);
    });
    return keep;
}

TfrmSourceBase::CompileRun TfrmSourceBase::RunCompile(const QStringList& lines, const source::Keep& keep,
                                                      recreate::Check& check, const QString& db)
{
    TObjectSession* s = Session();
    db::Connection* c = s->dmSQLServer->Connection;
    const bool outer = c->InTransaction(); // the connection keeps a transaction open itself
    // The commit or the rollback began the next transaction when the session keeps one.
    const auto nextTransaction = [c, outer] {
        if (outer && !c->InTransaction())
            c->StartTransaction();
    };
    // Inside a transaction already open the apply marks where it begins: a failure goes back there.
    BeginApplyTransaction(s);
    CompileRun run;
    bool dropping = true; // the DROP is not in the text: its error points at no line of it
    try {
        DropBeforeCompile(db);
        dropping = false;
        CompileText(lines, keep, db, run.baseRow);
        run.baseRow = 0;
        const QStringList restore = keep.Statements();
        if (!restore.isEmpty()) {
            s->ExecuteAsWritten(s->Use(db).trimmed());
            for (const QString& stmt : restore)
                s->ExecuteSQL(stmt);
        }
        if (!check.After().isEmpty()) {
            run.end = EndFailedTransaction(QStringLiteral("オブジェクトは変更されていません。"), true);
            nextTransaction();
            return run;
        }
        c->Commit();
        run.committed = true;
    } catch (const EAbort&) {
        EndFailedTransaction(QString()); // a stop the user chose: a rollback that fails is shown there
        nextTransaction();
        throw;
    } catch (const db::EServerError& e) {
        run.failure = e.message();
        if (!dropping)
            run.failureLines = e.lines();
    } catch (const Exception& e) {
        run.failure = e.message();
    } catch (const std::exception& e) {
        run.failure = QString::fromUtf8(e.what());
    }
    // One ROLLBACK while the server still holds the transaction; none after the server ended it
    // itself (the object is intact either way).
    if (!run.failure.isNull())
        run.end = EndFailedTransaction(QStringLiteral("オブジェクトは変更されていません。"));
    nextTransaction();
    return run;
}

void TfrmSourceBase::DropBeforeCompile(const QString& db)
{
    TObjectSession* s = Session();
    try {
        s->ExecuteSQL(s->Use(db) + DropStatement());
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // The server refused to drop the object (a schema-bound view uses it, a permission is
        // missing): that is the error that stops the re-create, and nothing after it is sent.
        if (!IsNew())
            throw;
        // A new object has nothing to drop.
        DropError("source: drop before compile", e);
        db::Connection* c = s->dmSQLServer->Connection;
        // A server that ends the transaction on any error took it with the refused drop (and
        // the savepoint with it): the text runs in a transaction all the same.
        if (c->LastBatchEndedTransaction())
            NoteApplyTransactionEnded();
        if (!c->InTransaction())
            c->StartTransaction();
    }
}

void TfrmSourceBase::CompileText(const QStringList& lines, const source::Keep& keep, const QString& db, int& baseRow)
{
    TObjectSession* s = Session();
    // The text is read under the settings the module was created with; the session gets its
    // own back after it, also when the text fails (a SET is not undone by the rollback).
    for (const QString& set : keep.settings)
        s->ExecuteSQL(set);
    // The text compiles in the object's database (the drop's batch came back to the user's):
    // its own first "use" line moves the session there as written, else the window's does.
    const QList<source::Batch> batches = source::Batches(lines);
    QString useLine, rest;
    const bool textMoves = !batches.isEmpty() && db::splitLeadingUse(batches.first().text, useLine, rest);
    try {
        if (!textMoves)
            s->ExecuteAsWritten(s->Use(db).trimmed());
        for (const source::Batch& b : batches) {
            baseRow = b.firstLine;
            s->ExecuteAsWritten(b.text); // as the editor holds it: ":name" words and "use" lines as written
        }
    } catch (...) {
        SetSessionBack(keep.settingsBack);
        throw;
    }
    for (const QString& set : keep.settingsBack)
        s->ExecuteSQL(set);
}

void TfrmSourceBase::ShowCompileFailure(const CompileRun& run)
{
    // The list holds the server's errors; that the server undid the transaction is said by the
    // box below.
    QString failure = run.failure;
    failure.remove(QLatin1Char('\n') + db::TransactionUndoneText());
    const QStringList items = source::NumberErrorItems(source::ErrorItems(failure), run.failureLines);
    ShowErrors(source::MapErrorLines(items, run.baseRow));
    if (run.end.kept && !run.end.earlierLost)
        Box(QStringLiteral("コンパイルエラーが発生しました。"), MB_OK | MB_ICONWARNING);
    else
        Box(QStringLiteral("コンパイルエラーが発生しました。\n") + run.end.note, MB_OK | MB_ICONERROR);
}

void TfrmSourceBase::SetSessionBack(const QStringList& settings)
{
    SetSessionSettings(Session(), settings); // the session reads text differently from now on: shown
}

void TfrmSourceBase::lstErrorDblClick()
{
    QListWidgetItem* item = lstError->currentItem();
    if (!item || !fraMemo)
        return;
    TqvMemo* memo = fraMemo->txtSQL;
    const int lastRow = qMax(0, static_cast<int>(SourceLines().size()) - 1);
    const int row = source::ErrorItemRow(item->text(), lastRow);
    memo->setFocus();
    memo->SetSelIndex(row, 0);
}

// ---- name fields -------------------------------------------------------------------------

void TfrmSourceBase::ReplaceInHeader(const QString& oldText, const QString& newText, int times)
{
    if (oldText == newText)
        return;
    QStringList lines = SourceLines();
    int i = 0;
    bool changed = false;
    for (int t = 0; t < times; ++t) {
        while (i < lines.size() && !lines.at(i).contains(oldText, Qt::CaseSensitive))
            ++i;
        if (i >= lines.size())
            break;
        const qsizetype at = lines[i].indexOf(oldText, 0, Qt::CaseSensitive);
        lines[i].replace(at, oldText.size(), newText);
        changed = true;
    }
    if (changed)
        fraMemo->txtSQL->Lines().Assign(lines);
}

void TfrmSourceBase::txtNameExit(QWidget* left)
{
    if (!fraMemo)
        return;
    if (TrimWhiteSpace(SourceLines().join(QLatin1Char('\n'))).isEmpty()) {
        QStringList lines = SourceLines();
        while (!lines.isEmpty() && TrimWhiteSpace(lines.constLast()).isEmpty())
            lines.removeLast();
        lines << Template();
        fraMemo->txtSQL->Lines().Assign(lines);
        return;
    }
    if (left == cmbSchema)
        ReplaceInHeader(QuoteIdentifier(TypedName(cmbSchema->SaveValue)) + QLatin1Char('.'),
                        QuoteIdentifier(ObjectSchema()) + QLatin1Char('.'), 2);
    else if (left == txtName)
        ReplaceInHeader(QLatin1Char('.') + QuoteIdentifier(TypedName(txtName->SaveValue)),
                        QLatin1Char('.') + QuoteIdentifier(ObjectName()), 1);
}

QStringList TfrmSourceBase::RecreateLeaveOut() const
{
    QStringList out = TfrmDefine::RecreateLeaveOut();
    if (m_sourceKind == source::Kind::Function)
        out << recreate::ReturnedTableLeaveOut();
    return out;
}

} // namespace qv
