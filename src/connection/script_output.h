#pragma once
// Bulk script output: the scripts of a set of objects written into the script output tree, as
// the script output options (ScriptOption) ask. Window-free: the connection window's command
// gathers the rows, asks the options dialog and drives a ScriptOutputRun.
//
// Tree (P the chosen folder, D/S/N database, schema, name, TYPE the type name, F the file name):
//   OneScript: everything into the file P
//   Dir off: P/F              Dir on: P/D/S/TYPE/F (database first) or P/TYPE/D/S/F (type first)
//   grants, GrantMode 1: P/D/S/GRANT/F or P/GRANT/D/S/F;  GrantMode 2: P/_GRANT.SQL (Dir off),
//   P/D/S/_GRANT.SQL or P/TYPE/_GRANT.SQL (Dir on), created anew once per run.
// Every folder and file name taken from a server, database, schema, type, object or SCRIPT_NAME
// goes through SafeFileName on its own, so no name leaves the chosen folder.
#include "connection/object_script.h"
#include "services/unheld_text.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv {

// One row of the object list.
struct ScriptOutputRow {
    QString database; // sub-item 0
    QString schema;   // sub-item 1
    QString name;     // caption
    QString typeName; // sub-item 2 ("TABLE", "PROCEDURE", …)
    QString table;    // an index's table as the list shows it (sub-item 3 or 5)
};

struct ScriptOutputSettings {
    QString path;          // the destination: a folder, or the file with OneScript
    QString nameTable;     // the script-name table reference, or empty
    bool typeFirst = false; // tree order: object type first
    // Asks what to do with a character the text-file encoding cannot hold (the question box).
    std::function<UnheldAnswer(const UnheldCharacter&, const TextEncoding&)> askUnheld = AskUnheldCharacter;
};

// The index row's table name for its file name: sub-item 3 when the selected tree node or its
// parent is the index-type node, else sub-item 5.
QString IndexFileTable(bool indexNodeSelected, const QString& subItem3, const QString& subItem5);

// The path parts below P of an object's script file (folders then the file name), unsanitised.
QStringList ObjectScriptParts(const ScriptOutputRow& row, const QString& fileName, bool typeFirst);
// The same for the GrantMode 1 and 2 files.
QStringList GrantFileParts(const ScriptOutputRow& row, const QString& fileName, bool typeFirst);
// P joined with parts, each part through SafeFileName.
QString JoinSafePath(const QString& root, const QStringList& parts);

// The closing message of a script run: "スクリプトが出力されました。" when nothing failed, else
// the count written, the objects whose scripts failed and those whose permissions failed, each
// with the server's or system's message.
QString ScriptSummaryText(int written, const QStringList& failures, const QStringList& grantFailures = {});

// Scripts made in memory going into text files of the text-file encoding (GetFileEncoding). A
// character that encoding cannot hold is asked about once for all the files this writer writes
// (naming the file, the line and the place in it), before that text reaches its file: UTF-8
// writes this and every later text in UTF-8 with its mark (a file that already holds text in
// the code page is turned into UTF-8 first), replacements write "?" for such characters from
// then on, キャンセル throws EAbort with the file as it was.
class ScriptTextWriter {
public:
    using Ask = std::function<UnheldAnswer(const UnheldCharacter&, const TextEncoding&)>;
    explicit ScriptTextWriter(Ask ask = AskUnheldCharacter) : m_ask(std::move(ask)) {}

    // Writes text at the end of file (open for reading too: a file turned into UTF-8 is read
    // back); when file is not open yet, open() opens it after the question (anew: it will be
    // emptied). A file that begins with the UTF-8 mark goes on in UTF-8, unasked. The question
    // names the file as shownName (empty: the file's own name) and the line of the file. A write
    // that fails throws an Exception with the system's reason.
    void write(QFile& file, const QString& text, const std::function<void()>& open = {}, bool anew = false,
               const QString& shownName = {});

private:
    Ask m_ask;
    std::optional<UnheldAnswer> m_answer; // the user's answer about unheld characters, once asked
    QHash<QString, bool> m_utf8Files;     // by file name: the file is in UTF-8 with its mark
};

// A script made in memory (the script writers write UTF-16 into a QBuffer).
QString MemoryScriptText(const QByteArray& bytes);

class ScriptOutputRun {
public:
    ScriptOutputRun(const ScriptContext& context, ScriptOutputSettings settings);

    // Prepares the run: with OneScript and SameName an existing file P is replaced by the first
    // script written (it stays as it was until then).
    void begin();
    // Writes one row's scripts. Each script is made whole before its file is touched; a
    // character the text-file encoding cannot hold is asked about once a run (naming the file,
    // the line and the place in it): UTF-8 writes this and every later file of the run in UTF-8
    // with its mark (a file appended to is turned into UTF-8 first), replacements write "?" for
    // such characters from then on, キャンセル ends the run with EAbort and writes nothing more.
    // A failure of the row (a failing name-table, index or catalog
    // query, a kind without a script routine) is noted in failures() with its message and the
    // run goes on with the next row; what the failed script left in its file is taken out again
    // (a file begun for it is removed). Permissions that cannot be read are noted in
    // grantFailures(); the object's script stays. A file or folder that cannot be made or opened
    // ends the run: an Exception with the system's reason, followed by what failed before it
    // (every later row would meet the same destination, and the one file of a one-file run is
    // the same for all). EAbort (a deliberate stop) leaves as it came.
    void write(const ScriptOutputRow& row);

    // "schema.name: message" per object whose script could not be written.
    const QStringList& failures() const { return m_failures; }
    // "schema.name: message" per object whose script was written without its permissions.
    const QStringList& grantFailures() const { return m_grantFailures; }
    // Every file written in this run, in order of first writing.
    const QStringList& files() const { return m_files; }
    int written() const { return m_written; }

    // The file name F of a row: the name table's SCRIPT_NAME, else N + ".SQL" (T + "." + N +
    // ".SQL" for an index).
    QString fileName(const ScriptOutputRow& row);
    // True for an index that belongs to a primary-key or unique constraint.
    bool isConstraintIndex(const ScriptOutputRow& row);
    // The table of an index as the catalog says (sysindexes below version 9), else row.table.
    QString indexTable(const ScriptOutputRow& row);

private:
    void writeObject(const ScriptOutputRow& row);
    // Writes text at the end of file, opening it first (as openFile) when it is not open yet.
    void writeText(QFile& file, const QString& path, bool anew, const QString& text);
    void openFile(QFile& file, const QString& path, bool anew);
    void noteFile(const QString& path);

    ScriptContext m_context;
    ScriptOutputSettings m_settings;
    QSet<QString> m_sharedGrantFiles;
    QStringList m_failures;
    QStringList m_grantFailures;
    QStringList m_files;
    int m_written = 0;
    bool m_oneScriptAnew = false; // the one file of the run is still to be replaced
    ScriptTextWriter m_writer;
};

} // namespace qv
