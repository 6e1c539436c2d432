#pragma once
// TfrmExecJOB: starts one SQL Server Agent job ("ジョブ実行") and follows it: every 1000 ms the
// timer reads the job's new history rows into the log until the Agent reports the job idle.
// Closing while it runs asks whether to stop the job, every time; いいえ sends nothing; a run that
// ends while the question is up takes the question back (the window stays, showing the run's
// end). A failed poll shows its error in the error box and the polling goes on. Owned by the
// connection window; one window per job and connection. SQL and log texts: jobs_history_text.h.
#include "services/qvform.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolBar;

namespace qv {

class TqvMemo;

class TfrmExecJOB : public TqvForm {
    Q_OBJECT
public:
    // owner: the connection window; value: the job's name. Raises EAbort (no window) when the
    // job's window is already open (it comes forward), the job cannot be read or the Agent
    // service is not running.
    TfrmExecJOB(QObject* owner, const QString& value);

    static QString CaptionFor(IConnectionWindow* conn, const QString& jobName);

    QToolBar* tolCmd = nullptr;
    QAction* btnExec = nullptr;
    QAction* btnExit = nullptr;
    QLineEdit* txtName = nullptr;
    QComboBox* cmbstep = nullptr;
    TqvMemo* txtLog = nullptr;
    QTimer* tmrEXEC = nullptr;

    QString job_id;
    int last_run_date = 0;
    int last_run_time = 0;
    int last_instance_id = -1;
    bool FCheckEndExecFlg = false; // the run was stopped from the close question

    void btnExecClick();
    // One poll of the history and of the job's state (the timer's work). A tick while the
    // session is busy (it fires inside the wait of another statement of the connection), while
    // the previous poll still runs or while an error box is shown is skipped; the timer goes on,
    // also after a poll that failed (its error reaches the error box).
    void tmrEXECTimer();
    // One reading of the run's history and state (the body of the timer).
    void PollRun();
    QString LogText() const;

    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    void FormCloseQuery(bool& canClose) override;

private:
    void AddLog(const QString& line);
    QStringList m_log;
    bool m_polling = false;
    bool m_pollFailed = false; // the last poll failed and said so: the next failures are not said again
    QPointer<QMessageBox> m_closeQuestion; // the close question while it is shown
    bool m_questionTakenBack = false;      // the run ended while it was shown
};

} // namespace qv
