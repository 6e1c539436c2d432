#include "admin/jobs/jobs_command_editor.h"

#include "admin/jobs/jobs_grid_text.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "connection/object_session.h"
#include "controls/string_editor.h"
#include "editor/sqlmemo/code_assist.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/registry.h"
#include "editor/sqlmemo/memo_settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

std::function<int(TfrmSqlMemo*)> TfrmSqlMemo::ExecHook;
std::function<int(const QString&, int)> TfrmSqlMemo::MessageHook;

namespace {
int Box(const QString& text, int flags)
{
    return TfrmSqlMemo::MessageHook ? TfrmSqlMemo::MessageHook(text, flags) : ShowMessageBox(text, flags);
}
} // namespace

TfrmSqlMemo::TfrmSqlMemo(TObjectSession* owner, const QString& database, QWidget* parent)
    : QDialog(parent), FOwner(owner), FDatabase(database.isEmpty() ? QStringLiteral("master") : database)
{
    setObjectName(QStringLiteral("frmSqlMemo"));
    setWindowTitle(QStringLiteral("SQLコマンドの編集"));
    setWindowIcon(imgMain(93));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(381, 237);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    txtComment = new TqvMemo(this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    {
        IMainWindow* main = MainWindow();
        ApplyMemoSettings(*txtComment, main ? main->popEditor() : nullptr);
    }
    layout->addWidget(txtComment, 1);
    auto* bottom = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnAnalyze = new QPushButton(QStringLiteral("解析"), this);
    btnAnalyze->setObjectName(QStringLiteral("btnAnalyze"));
    for (QPushButton* b : {btnOk, btnCancel, btnAnalyze})
        b->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnAnalyze);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnAnalyze, &QPushButton::clicked, this, [this] { btnAnalyzeClick(); });
    // The editor takes Esc as a typed character: the dialog sees it first.
    txtComment->installEventFilter(this);
    // "解析" only while there is text.
    txtComment->OnChange = [this](TEditor*) { btnAnalyze->setEnabled(!EditorText().isEmpty()); };
}

void TfrmSqlMemo::reject() { done(2); }

bool TfrmSqlMemo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtComment && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && !(txtComment->CodeAssist && txtComment->CodeAssist->isVisible())) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TfrmSqlMemo::EditorText() const { return txtComment->Lines().ToStringList().join(QLatin1Char('\n')); }

void TfrmSqlMemo::btnAnalyzeClick()
{
    if (!FOwner || EditorText().isEmpty())
        return;
    bool failed = false;
    // The step is read in its database; the session then goes back to the user's.
    const TObjectSession::ComeBack comeBack(FOwner, FDatabase.isEmpty() ? QStringLiteral("master") : FDatabase);
    try {
        for (const QString& sql : jobs::StepAnalysisPrologue(FDatabase))
            FOwner->ExecuteSQL(sql);
        try {
            FOwner->ExecuteAsWritten(EditorText());
        } catch (const std::exception& e) {
            failed = true;
            Box(QString::fromUtf8(e.what()), MB_OK | MB_ICONWARNING);
        }
    } catch (...) {
        FOwner->ExecuteSQL(QStringLiteral("SET NOEXEC OFF"));
        throw;
    }
    FOwner->ExecuteSQL(QStringLiteral("SET NOEXEC OFF"));
    if (!failed)
        Box(QStringLiteral("コマンドが正常に解析されました。"), MB_OK | MB_ICONINFORMATION);
}

int TfrmSqlMemo::ShowWindow(TObjectSession* owner, const QString& database, QString& comment)
{
    TfrmSqlMemo dialog(owner, database, MainWindowWidget());
    ReadCommentEditorPlacement(&dialog);
    dialog.txtComment->Lines().SetTextStr(comment);
    dialog.txtComment->SetModified(false);
    dialog.btnAnalyze->setEnabled(!comment.isEmpty());
    dialog.txtComment->SetSelStart(int(comment.size()));
    const int result = ExecHook ? ExecHook(&dialog) : dialog.exec();
    if (result == 1)
        comment = jobs::StepCommandOnOk(dialog.EditorText());
    WriteCommentEditorPlacement(&dialog);
    return result == 1 ? 1 : 2;
}

} // namespace qv
