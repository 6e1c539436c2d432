#pragma once
// One export of a whole result (CSV file, Excel workbook, INSERT script, clipboard text) as the
// data frame runs it. The frame makes every export the same five steps, in this order:
//   1. Ask: the user's choices (dialogs, questions) give a plan; no plan, nothing happens.
//   2. The result is read (again) when the plan asks for it; a statement that no longer gives a
//      result stops the export with a warning.
//   3. Write, inside the export run (hourglass, progress in the main window's status panel, Esc
//      stops), given the headings of the plan's title mode.
//   4. Deliver, after the run: what Write built is handed over (a file written, the clipboard set)
//      and the folder remembered.
//   5. DoneText is shown; a qv::Exception from 3 or 4 is shown instead (a warning when
//      FailureIsWarning, else an error), and nothing of 4 that follows it happens.
// A writer whose encoding cannot hold a character of the result raises UnheldText in 3 or 4
// before its file is touched: the user is asked (UTF-8, replacements or cancel), and 3 to 5 run
// again with the answer (TakeUnheldAnswer); cancel ends the export with nothing written.
// A new format is its writer unit (`<format>_export.*`, window-free) and one Exporter beside the
// frame's others (`controls/frame/data_frame_export.cpp`).
#include "controls/export/export_common.h"
#include "services/options.h"

#include <QString>
#include <QStringList>

namespace qv::db {
class DataSet;
} // namespace qv::db

namespace qv::exporting {

struct ExportPlan {
    bool go = false;           // false: nothing is written (`refusal` shown when it is not empty)
    QString refusal;           // why there is nothing to write, shown as a warning
    bool readFirst = false;    // read the result when it is closed, or always with `refresh`
    bool refresh = false;
    TTitleMode title = tmNone; // the headings Write is given

    static ExportPlan Cancelled() { return {}; }
    static ExportPlan Refused(const QString& why)
    {
        ExportPlan p;
        p.refusal = why;
        return p;
    }
};

class Exporter {
public:
    virtual ~Exporter() = default;
    virtual ExportPlan Ask() = 0;
    virtual void Write(db::DataSet& ds, const QStringList& headings, const StopCheck& stop,
                       const ProgressFn& progress) = 0;
    virtual void Deliver() {}
    virtual QString DoneText() const = 0;
    virtual bool FailureIsWarning() const { return false; }
    // The user's answer to UnheldText, before Write runs again.
    virtual void TakeUnheldAnswer(UnheldAnswer) {}
};

} // namespace qv::exporting
