#pragma once
// The job list, run and history windows on the scripted session (SQL Server 2019, sa on srv,
// database Sales): msdb fixtures for a few jobs, the boxes of the windows recorded and answered.
#include "admin/jobs/jobs_history_text.h"
#include "admin/jobs/jobs_history_window.h"
#include "admin/jobs/jobs_list_text.h"
#include "admin/jobs/jobs_list_window.h"
#include "admin/jobs/jobs_run_window.h"
#include "session_window_helper.h"
#include "support/sent_statement.h"

#include <QRegularExpression>
#include <QTimer>

namespace qvtest {

struct JobsWindowTest : SessionWindowTest {
    QList<int> answers;                 // answers of the next boxes (IDYES when none is left)
    qv::TfrmJobList::Ui savedListUi = qv::TfrmJobList::ui();

    void SetUp() override
    {
        SessionWindowTest::SetUp();
        const auto box = [this](const QString& text, int flags) {
            boxes << QString::number(flags) + ":" + text;
            return answers.isEmpty() ? 6 : answers.takeFirst();
        };
        qv::jobs::JobsMessageHook() = box;
        qv::TfrmJobList::ui().message = box;
        qv::TfrmJobList::ui().confirm = [this](const QString& text, int flags, const qv::CheckList& checks) {
            QStringList names;
            for (const qv::CheckItem& c : checks)
                names << c.caption + (*c.value ? "[x]" : "[ ]");
            boxes << QString::number(flags) + ":" + text + " " + names.join(",");
            return answers.isEmpty() ? 6 : answers.takeFirst();
        };
        Connect();
    }
    void TearDown() override
    {
        // The windows go first, while the boxes are still answered here.
        for (qv::TfrmExecJOB* run : Windows<qv::TfrmExecJOB>())
            run->tmrEXEC->stop();
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qv::jobs::JobsMessageHook() = nullptr;
        qv::TfrmJobList::ui() = savedListUi;
        SessionWindowTest::TearDown();
    }
    // Jobs: name, enabled, last_run_date, last_run_time; ids "ID-<name>".
    void Jobs(const std::vector<std::tuple<QString, int, int, int>>& jobs)
    {
        using qv::db::column;
        std::vector<QVariantList> rows;
        for (const auto& [name, enabled, date, time] : jobs)
            rows.push_back({name, "sa", "Database Maintenance", enabled, "2024-01-01 10:00:00", date, time, "d " + name,
                            "ID-" + name});
        session->fixture().exact(qv::jobs::JobListQuery()).returns(
            {column("name", "sysname"), column("", "nvarchar(128)"), column("name", "sysname"), column("enabled", "tinyint"),
             column("date_created", "nvarchar(30)"), column("last_run_date", "int"), column("last_run_time", "int"),
             column("description", "nvarchar(512)"), column("job_id", "nvarchar(64)")},
            rows);
        std::vector<qv::db::ColumnDesc> cols;
        for (int i = 0; i < 17; ++i)
            cols.push_back(column(QString("c%1").arg(i), "nvarchar(128)"));
        QVariantList daily(17);
        daily[0] = "12";
        daily[2] = "daily";
        daily[3] = "1";
        daily[14] = "2024-01-02 00:00:00";
        daily[16] = "2";
        session->fixture().exact("EXEC msdb.dbo.sp_help_schedule").returns(cols, {daily});
    }
    qv::TfrmJobList* OpenList()
    {
        main->action("actAdminJob")->trigger();
        for (QWidget* w : main->MDIChildren())
            if (auto* l = qobject_cast<qv::TfrmJobList*>(w))
                return l;
        return nullptr;
    }
    template <class T>
    QList<T*> Windows() const
    {
        QList<T*> out;
        for (QWidget* w : main->MDIChildren())
            if (auto* t = qobject_cast<T*>(w))
                out << t;
        return out;
    }
    static void Select(qv::TqvListView* list, const QStringList& names)
    {
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (names.contains(list->topLevelItem(i)->text(0)))
                list->topLevelItem(i)->setSelected(true);
    }
    // The run window's reading of job "name" (id "ID-<name>"), the Agent state and its steps.
    void RunnableJob(const QString& name, const QString& agent = "Running.")
    {
        using qv::db::column;
        qv::db::FixtureRule& id = session->fixture().exact(AsSent(qv::jobs::JobIdQuery()));
        id.params = QVariantList{name};
        id.returns({column("job_id", "nvarchar(64)"), column("name", "sysname")}, {{"ID-" + name, name}});
        Answer(*session, qv::jobs::AgentStateStatement(), agent);
        qv::db::FixtureRule& steps = session->fixture().exact(AsSent(qv::jobs::JobRunStepQuery()));
        steps.params = QVariantList{"ID-" + name};
        steps.returns({column("step_name", "sysname"), column("", "nvarchar(1)")}, {{"copy", "0"}, {"load", "1"}});
    }
};

} // namespace qvtest
