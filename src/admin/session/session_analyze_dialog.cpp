#include "admin/session/session_analyze_dialog.h"
#include "services/ended_transaction.h"

#include "connection/tool_window_registry.h"
#include "admin/session/session_text.h"
#include "services/object_types.h"
#include "services/application.h"
#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/qvstrings.h"
#include "connection/object_actions.h"
#include "connection/object_list_view.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "controls/inputs/inputs.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv {

std::function<void(TfrmAnalyze*)>& TfrmAnalyze::RunModal()
{
    static std::function<void(TfrmAnalyze*)> hook;
    return hook;
}

std::function<int(const QString&, int)>& TfrmAnalyze::Message()
{
    static std::function<int(const QString&, int)> hook;
    return hook;
}

TfrmAnalyze::TfrmAnalyze(TfrmObject* owner)
    : QDialog(MainWindowWidget()), m_owner(owner), qryStat(new db::Query(this))
{
    setObjectName(QStringLiteral("frmAnalyze"));
    setWindowTitle(S("統計情報"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    qryStat->SetConnection(owner->session()->dmSQLServer->Connection);
    // Its read names the object's database; the session stays where it is.
    qryStat->SetKeepsSessionDatabase(true);

    auto* main = new QVBoxLayout(this);
    auto* modes = new QGroupBox(this);
    auto* ml = new QVBoxLayout(modes);
    rdoComp = new QRadioButton(S("正確な統計を収集する"), modes);
    rdoEst = new QRadioButton(S("推定の統計を収集する"), modes);
    ml->addWidget(rdoComp);
    ml->addWidget(rdoEst);
    auto* sample = new QWidget(modes);
    auto* sl = new QHBoxLayout(sample);
    sl->setContentsMargins(24, 0, 0, 0);
    lblSample = new QLabel(S("サンプル数"), sample);
    txtSample = new TqvNumEdit(sample);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    txtSample->setText(QStringLiteral("1024"));
    txtSample->setMaximumWidth(90);
    rdoRows = new QRadioButton(S("行"), sample);
    rdoPer = new QRadioButton(S("％"), sample);
    auto* sampleGroup = new QButtonGroup(this);
    sampleGroup->addButton(rdoRows);
    sampleGroup->addButton(rdoPer);
    rdoRows->setChecked(true);
    sl->addWidget(lblSample);
    sl->addWidget(txtSample);
    sl->addWidget(rdoRows);
    sl->addWidget(rdoPer);
    sl->addStretch();
    ml->addWidget(sample);
    rdoDel = new QRadioButton(S("統計情報を削除する"), modes);
    ml->addWidget(rdoDel);
    auto* modeGroup = new QButtonGroup(this);
    for (QRadioButton* b : {rdoComp, rdoEst, rdoDel})
        modeGroup->addButton(b);
    rdoComp->setChecked(true);
    main->addWidget(modes);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(S("開始"), this);
    btnCancel = new QPushButton(S("キャンセル"), this);
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);

    for (QRadioButton* b : {rdoComp, rdoEst, rdoDel})
        connect(b, &QRadioButton::clicked, this, [this] { modeClick(); });
    connect(rdoPer, &QRadioButton::clicked, this, [this] { rdoPerClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    modeClick();
}

void TfrmAnalyze::ShowWindow(TfrmObject* owner)
{
    TfrmAnalyze dlg(owner);
    if (RunModal())
        RunModal()(&dlg);
    else
        dlg.exec();
}

void TfrmAnalyze::modeClick()
{
    const bool on = rdoEst->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblSample, txtSample, rdoRows, rdoPer})
        w->setEnabled(on);
}

void TfrmAnalyze::rdoPerClick()
{
    txtSample->setText(sessiontext::PercentSample(txtSample->text()));
}

void TfrmAnalyze::dropStatistics(const QString& database, const QString& schema, const QString& name)
{
    // Looked up in the object's own database: a selection may span several.
    TObjectSession* s = m_owner->session();
    qryStat->Close();
    qryStat->SQL().SetText(sessiontext::StatNamesSql(database, s->DBVer));
    qryStat->ParamByName(QStringLiteral("NAME")).SetAsWideString(name);
    qryStat->ParamByName(QStringLiteral("OWNER")).SetAsWideString(schema);
    qryStat->Open();
    // Index statistics refuse DROP STATISTICS: the next entry follows. An ended transaction or a
    // lost link stops the drops (StepRun) and reaches the user.
    StepRun steps(s->dmSQLServer->Connection, {[](const RunFailure& f) {
                                                   DropError("drop statistics", f.message);
                                                   return true;
                                               },
                                               {}});
    int step = 0;
    for (const QString& st : db::ColumnTexts(qryStat))
        if (steps.run(step++, [&] { s->ExecuteSQL(sessiontext::DropStatisticsSql(database, schema, name, st)); })
            == StepRun::Next::Stop)
            std::rethrow_exception(steps.failure().error);
}

void TfrmAnalyze::btnOkClick()
{
    TObjectActions* actions = m_owner->actions();
    const QList<QTreeWidgetItem*> items = actions->SelectedItems();
    const auto count = static_cast<int>(items.size());
    const bool deleting = rdoDel->isChecked();
    const sessiontext::StatMode mode = deleting              ? sessiontext::StatMode::Delete
                                       : rdoEst->isChecked() ? sessiontext::StatMode::Estimated
                                                             : sessiontext::StatMode::Exact;
    IMainWindow* mainWindow = MainWindow();
    {
        const QSignalBlocker block(m_owner->lstObject);
        try {
            for (int i = 0; i < count; ++i) {
                if (TObjectActions::ui().escape && TObjectActions::ui().escape())
                    break;
                QTreeWidgetItem* item = items.at(i);
                m_owner->lstObject->scrollToItem(item);
                if (mainWindow)
                    mainWindow->SetLoopMessage(i + 1, count);
                const actions::Row r = TObjectActions::RowOf(item);
                if (r.type == ObjType::Table || r.type == ObjType::View) {
                    if (deleting) {
                        dropStatistics(r.database(), r.schema(), r.name);
                    } else {
                        const QString sql = sessiontext::UpdateStatisticsSql(r.database(), r.schema(), r.name, mode,
                                                                             txtSample->text(), rdoPer->isChecked());
                        if (!sql.isEmpty())
                            m_owner->session()->ExecuteSQL(sql);
                    }
                }
                actions->SetRowSelected(item, false);
            }
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    const QString done = deleting ? S("統計情報を削除しました。") : S("統計情報の収集が完了しました。");
    if (Message())
        Message()(done, 64);
    else
        ShowMessageBox(done, 64);
    if (mainWindow)
        mainWindow->SetDefMessage();
}

void RegisterAnalyzeDialog(ToolWindowRegistry& registry)
{
    // Modal, over the connection window's selected tables and views.
    registry
        .Tool("TfrmAnalyze",
              [](TfrmObject* owner, const ToolRequest&) -> QWidget* {
                  TfrmAnalyze::ShowWindow(owner);
                  return nullptr;
              })
        .Help("session");
}

} // namespace qv
