#pragma once
// TfrmJobHistory: the SQL Server Agent history of all jobs or of one job of a connection in a
// grid ("ジョブ実行履歴"): running jobs first, then the history newest first, optionally each run
// followed by its steps. Output to an Excel workbook or to the clipboard. Owned by the
// connection window; every call opens a new window. The SQL and the record logic live in
// jobs_history_text.h.
#include "admin/jobs/jobs_history_text.h"
#include "services/qvform.h"

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QToolBar;

namespace qv {

class TqvStringGrid;
class TObjectSession;

namespace jobs {
// The message boxes of the job run, history and list windows (tests answer them here; unset:
// ShowMessageBox).
std::function<int(const QString& text, int flags)>& JobsMessageHook();
int JobsMessage(const QString& text, int flags);
// The session of a window's connection window; raises without one.
TObjectSession* ConnectionSession(const TqvForm* form);
} // namespace jobs

class TfrmJobHistory : public TqvForm {
    Q_OBJECT
public:
    // owner: the connection window; selectedJob: the job to show, empty for all.
    TfrmJobHistory(QObject* owner, const QString& selectedJob);

    QToolBar* tolCmd = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actOutput = nullptr;
    QAction* actExcel = nullptr;
    QAction* actCopy = nullptr;
    QAction* actExit = nullptr;
    QMenu* popOutput = nullptr;
    QComboBox* cmbJob = nullptr;
    QCheckBox* chkStepHist = nullptr;
    TqvStringGrid* grdJobHist = nullptr;

    void Reload() override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // The grid's rows from the heading on, as the outputs write them.
    QList<QStringList> GridRows(bool withHeading) const;
    // Whether a grid row belongs to a running job; its status image (-1 none).
    bool RowIsExecuting(int row) const;
    int RowImage(int row) const;

    void actExcelExecute();
    void actCopyExecute();

private:
    void FillJobs(const QString& selectedJob);
    void DrawCell(QPainter& p, int c, int r, const QRect& rect);
    struct RowMark {
        bool executing = false;
        int image = -1;
    };
    QList<RowMark> m_marks; // by grid row (row 0: heading)
};

} // namespace qv
