#pragma once
// Shared pieces of the result exports (CSV file, Excel workbook, INSERT script, clipboard text):
// the fields an export writes, their headings, the stop and progress callbacks, the run over the
// data set with its controls disabled, and a text file written in encoded blocks so that memory
// stays flat however many records are written.
#include "platform/exceptions.h"
#include "platform/textcodec.h"
#include "services/options.h"
#include "services/unheld_text.h"

#include <QSaveFile>
#include <QHash>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace qv::db {
class DataSet;
class Field;
} // namespace qv::db

namespace qv::exporting {

// Polled once per record; true stops the export (the records so far are kept).
using StopCheck = std::function<bool()>;
// Told (records done, record count) every so many records and once at the end.
using ProgressFn = std::function<void(qint64, qint64)>;

// The visible fields of a data set, in field order.
QList<db::Field*> VisibleFields(const db::DataSet& ds);

// The heading of each field: its display name, or with `tmComment` the comment kept for the
// field's name in `comments` (the display name when that is missing or empty). Empty for
// `tmNone`.
QStringList FieldHeadings(const QList<db::Field*>& fields, TTitleMode mode,
                          const QHash<QString, QString>& comments = {});

// Runs body with the data set's controls disabled; they are enabled again after it, also when
// it throws, with the data set back on the record it was on.
void WithControlsDisabled(db::DataSet& ds, const std::function<void()>& body);

// Fetches every record and puts the cursor on the first; answers the record count.
qint64 FetchAllRecords(db::DataSet& ds);

// What an export did.
struct ExportOutcome {
    qint64 records = 0;   // records written
    qint64 total = 0;     // records in the data set
    bool stopped = false; // ended early by the stop check
};

// An export stopped before writing because its encoding cannot hold a character of the result;
// the user is asked (AskUnheldCharacter) and the export runs again as answered.
class UnheldText : public Exception {
public:
    UnheldText(UnheldCharacter c, const TextEncoding& encoding)
        : Exception(UnheldQuestion(c, encoding)), character(std::move(c)), encoding(&encoding)
    {
    }
    UnheldCharacter character;
    const TextEncoding* encoding;
};

// How an export writes text its encoding cannot hold: it stops (UnheldText, nothing written),
// writes UTF-8 with its mark instead, or writes "?" for each such character.
enum class UnheldMode { Stop, Utf8, Replace };
UnheldMode UnheldModeOf(UnheldAnswer answer);

// The first field of the records from the current one on (numbered from firstRow) or heading
// whose text encoding cannot hold: "見出しの X 列" or "N 行目の X 列". None when all is held.
std::optional<UnheldCharacter> FindUnheldInRecords(db::DataSet& ds, const QList<db::Field*>& fields,
                                                   const QStringList& headings, qint64 firstRow,
                                                   const TextEncoding& encoding);

// A text file written in blocks: each block is encoded and written at once, into a temporary
// file beside the target that replaces it only when close() finds every byte written. Until
// then the target is as it was, and a writer dropped without close() leaves no trace.
// Failures throw qv::Exception with `failureMessage(fileName)`, then on a line of its own the
// system's cause ("ディスクの空き容量が足りません。(No space left on device)").
class BlockTextWriter {
public:
    BlockTextWriter(const QString& fileName, const TextEncoding& encoding, bool withMark);
    ~BlockTextWriter();
    BlockTextWriter(const BlockTextWriter&) = delete;
    BlockTextWriter& operator=(const BlockTextWriter&) = delete;

    // With stopAtUnheld, a block that holds a character the encoding cannot hold is not written:
    // the answer is its position in text; -1 once the block is written.
    qsizetype write(QStringView text, bool stopAtUnheld = false);
    void close();

    // The message shown when a file cannot be created or written.
    static QString failureMessage(const QString& fileName);

private:
    [[noreturn]] void fail();
    QSaveFile m_file;
    int m_error = 0; // WriteAll's answer (platform/file_write.h)
    const TextEncoding& m_encoding;
};

} // namespace qv::exporting
