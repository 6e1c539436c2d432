#pragma once
// The lock statistics of the locks window's statistics page: the summary and detail queries
// over the trace files of the trace folder (one part per file, read alone through
// ::fn_trace_gettable), the names a detail looks for, the test of a detail row and the
// "#," figures. No window here.
#include <QList>
#include <QString>
#include <QStringList>

namespace qv::lockstat {

enum class Kind { All, Lock, DeadLock };

// The summary over the files (empty without files).
QString SummarySql(const QStringList& files, Kind kind, bool showSysObj);
// The detail over the files (empty without files).
QString DetailSql(const QStringList& files, int version);

// Microseconds as whole milliseconds with digit grouping ("#,").
QString Milliseconds(const QString& microseconds);

struct SummaryRow {
    QString object;
    bool deadlock = false;
};
// The upper-case names a detail looks for: the row's object, or for a deadlock row the objects
// of every deadlock row except "(不明)".
QStringList DetailNames(const QList<SummaryRow>& rows, int selected);

// Whether a detail row concerns one of the names: its object name, or else the first statement
// of its text (comments removed, cut at the first ";") holding one of them, letter case ignored.
bool DetailMatches(const QString& objectName, const QString& textData, const QStringList& names);

// The statement texts of the chosen detail rows, each followed by a line "go".
QString CopyStatements(const QStringList& texts);

} // namespace qv::lockstat
