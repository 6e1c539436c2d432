#pragma once
// The script execution window: runs a generated DDL script batch by batch on a connection's
// session and logs every batch with its outcome. Callers call ShowWindow and then WaitProc.
#include "connection/ddl_exec_run.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;

namespace qv {

class TObjectSession;
class TqvMemo;

class TfrmDDLExec : public QWidget {
    Q_OBJECT
public:
    // Runs the script; returns when the run has ended or stopped at an error (then with the
    // silent abort). The window may stay open after it returns. mainWindow, when given, is
    // disabled while the window is open, and the window is kept above it (its transient
    // parent), shown in front and active.
    static void ShowWindow(TObjectSession* owner, const QStringList& sql, QWidget* mainWindow = nullptr);
    // Runs a script that must not go on past a failing batch (the re-create of a table): it
    // stops at the first failure whatever the check box says and offers no continuation; a
    // transaction left open by a failed run is the caller's. True only when every batch ran
    // without error (a run stopped by the user is no clean run). beforeCommit, when given, runs
    // after a clean run and before the commit, inside the run's transaction: a line it answers
    // goes into the log and the run counts as failed (nothing committed); an error it raises is
    // logged with its message the same way.
    static bool ShowWindowStrict(TObjectSession* owner, const QStringList& sql, QWidget* mainWindow = nullptr,
                                 const std::function<QString()>& beforeCommit = {});
    // Processes events until no execution window is left.
    static void WaitProc();
    // ShowWindow, then WaitProc; also when the run stops with an exception, which passes on.
    static void RunAndWait(TObjectSession* owner, const QStringList& sql, QWidget* mainWindow = nullptr);
    // Whether the last run (with any continuation the user asked for) ran every batch without
    // error; false after a stop at an error or on the user's request.
    static bool LastRunClean();
    // The server's messages of the batches that failed in the last run.
    static QStringList LastRunErrors();
    // The windows still open (for WaitProc and tests).
    static QList<TfrmDDLExec*> OpenWindows();
    // The close question; tests replace it (answers the button id, 6 Yes / 7 No).
    static std::function<int(QWidget*, const QString&)> AskHook;

    TqvMemo* txtLog = nullptr;
    QCheckBox* chkErrorStop = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    bool EndProc() const { return m_endProc; }
    const DdlScriptRun& Run() const { return *m_run; }
    QStringList LogLines() const;

    void btnOKClick();
    void btnCancelClick() { close(); }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    TfrmDDLExec(TObjectSession* owner, QWidget* mainWindow);
    ~TfrmDDLExec() override;
    // Runs the remaining batches; false when stopped at an error.
    bool RunBatches();
    // Shown, raised and active above the main window.
    void ShowInFront();
    void AddLog(const QString& line);
    void LoadGeometry();
    void SaveGeometry();

    TObjectSession* m_owner;
    QWidget* m_mainWindow;
    std::unique_ptr<DdlScriptRun> m_run;
    bool m_endProc = false;
    bool m_strict = false; // a definition window's run: the rest never runs after an error
    bool m_closeAfterRun = false;
    bool m_closed = false;
};

} // namespace qv
