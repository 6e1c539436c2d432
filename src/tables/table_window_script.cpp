// The table window's share of the script output beyond the CREATE script: the rows as INSERT
// statements and the scripts of the table's indexes (the text in table_data_script.*).
#include "tables/table_window.h"
#include "platform/file_write.h"
#include "platform/system_error.h"

#include "services/object_types.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "connection/object_session.h"
#include "connection/object_window.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"
#include "connection/script_output.h"
#include "tables/define_script.h"
#include "tables/define_text.h"
#include "tables/table_data_script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QIODevice>
#include <QToolButton>

namespace qv {

using namespace table;

void TfrmTable::WriteDataScript(QIODevice& stream)
{
    const QString database = Database(), schema = Schema(), name = TableName();
    TObjectSession* session = Session();
    db::Query* q = session->OpenSQL(session->Use(database) + QStringLiteral(" SELECT * FROM ") + QuoteIdentifier(schema) +
                                    u'.' + QuoteIdentifier(name));
    struct CloseQuery {
        db::Query* q;
        ~CloseQuery() { q->Close(); }
    } closeQuery{q};
    const bool hasRows = !q->Eof();

    IConnectionWindow* conn = OwnerForm();
    const auto* connectionWindow = dynamic_cast<const TfrmObject*>(conn);
    DataFileFacts facts;
    facts.root = ScriptOption.Path;
    facts.database = database;
    facts.schema = schema;
    facts.name = name;
    facts.insertMode = ScriptOption.InsertMode;
    facts.oneScript = ScriptOption.OneScript;
    facts.dir = ScriptOption.Dir;
    facts.databasesFirst = !connectionWindow || connectionWindow->btnTree1->isChecked();
    const DataFilePlace place = DataFilePath(facts);

    const bool writeUse = !Azure() && (ScriptOption.Database == qmAlways ||
                                       (ScriptOption.Database == qmDiffLogin && conn &&
                                        database != conn->DataBase()));
    QStringList useLines;
    if (writeUse)
        useLines << DatabaseSwitchLine(database) << QStringLiteral("go");
    if (!hasRows) {
        if (place.path.isEmpty() && !useLines.isEmpty())
            WriteScript(stream, useLines);
        return;
    }

    // The rows go into a data file of their own: a new one is written beside its name and takes
    // it only whole, so a run that fails or is cancelled leaves the earlier file as it was; a file
    // appended to is cut back to its former end. A character the text-file encoding cannot hold
    // is asked about before its row reaches the file.
    QFile appended;
    QTemporaryFile fresh;
    QFile* file = nullptr;
    qint64 formerEnd = 0;
    QByteArray formerHead; // a file turned into UTF-8 on the way has a new head
    if (!place.path.isEmpty()) {
        const QString folder = QFileInfo(place.path).absolutePath();
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("フォルダを作成できません: ") + folder);
        if (place.append) {
            appended.setFileName(place.path);
            file = &appended;
        } else {
            fresh.setFileTemplate(place.path + QStringLiteral(".XXXXXX"));
            file = &fresh;
        }
        if (!(place.append ? appended.open(QIODevice::ReadWrite | QIODevice::Append) : fresh.open()))
            throw Exception(QStringLiteral("ファイルを開けません: ") + place.path + QStringLiteral("\r\n") +
                            SystemErrorText(file->errorString()));
        formerEnd = file->size();
        formerHead = file->seek(0) ? file->read(3) : QByteArray();
    }
    ScriptTextWriter writer;
    const auto write = [&](const QStringList& lines) {
        if (!file)
            WriteScript(stream, lines);
        else
            try {
                writer.write(*file, JoinTextLines(lines), {}, false, place.path);
            } catch (const EAbort&) {
                // キャンセル of the question: the table is named among those not written (a silent
                // abort would pass here for the script's normal end).
                throw Exception(QStringLiteral("データの出力をキャンセルしました: ") + place.path);
            }
    };
    const auto rows = [&] {
        const bool copy = !NewSchema.isEmpty() && !NewObjectName.isEmpty();
        const QString target = copy ? GetSchemaPrefix(NewSchema) + QuoteIdentifier(NewObjectName)
                                    : GetSchemaPrefix(schema) + QuoteIdentifier(name);
        const QList<db::Field*> fields = q->Fields();
        QStringList fieldNames;
        for (const db::Field* f : fields)
            fieldNames << f->FieldName();
        const TableModel model = GridModel();
        QStringList period;
        for (const QString& c : {model.versioning.startColumn, model.versioning.endColumn})
            if (!c.isEmpty())
                period << c;
        const DataColumns plan = PlanDataColumns(model.columns, fieldNames, period);

        if (!useLines.isEmpty())
            write(useLines);
        if (plan.identity)
            write(IdentityInsertLines(target, true));
        // Walked by hand: the caller opened the data and closes it; the walk goes on from its current row.
        for (; !q->Eof(); q->Next())
            write(InsertRowLines(target, plan.columnList, RowLiterals(fields, plan.written)));
        if (plan.identity)
            write(IdentityInsertLines(target, false));
    };
    try {
        rows();
    } catch (...) {
        // What this run added goes (the first failure is the one said); a file turned into UTF-8
        // on the way stays whole, its earlier text in UTF-8 before it.
        if (file == &appended && appended.seek(0) && appended.read(3) == formerHead)
            appended.resize(formerEnd);
        throw;
    }
    if (file == &fresh) {
        const QFileDevice::Permissions permissions =
            QFile::exists(place.path) ? QFile::permissions(place.path)
                                      : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther;
        fresh.setPermissions(permissions);
        fresh.close();
        const QString written = fresh.fileName();
        fresh.setAutoRemove(false); // from here the file is kept under its own name
        QFile::remove(place.path);  // a failing remove shows in the rename below
        QFile done(written);
        if (!done.rename(place.path)) {
            const QString why = SystemErrorText(done.errorString());
            QFile::remove(written);
            throw Exception(QStringLiteral("ファイルに書き込めません: ") + place.path + QStringLiteral("\r\n") + why);
        }
    }
}

void TfrmTable::WriteIndexScripts(QIODevice& stream)
{
    // A copy's indexes cannot be read from the catalog: only the table's own are written.
    if (!NewSchema.isEmpty() && !NewObjectName.isEmpty())
        return;
    const DefineScriptRoutine routine = DefinitionScripts().value(ObjType::Index);
    if (!routine)
        return;
    const QString database = Database(), schema = Schema(), name = TableName();
    QStringList indexes;
    for (const QVariantList& r : Rows(TableIndexesQuery(Version(), database), {schema, name}))
        if (!r.value(0).toString().isEmpty())
            indexes << r.value(0).toString();
    for (const QString& index : indexes) {
        // Indexes of a primary key or unique constraint come with the table's own script.
        if (!Rows(KeyIndexQuery(Azure(), database), {schema, name, index}).isEmpty())
            continue;
        DefineScriptRequest request;
        request.objectType = ObjType::Index;
        request.database = database;
        request.schema = schema;
        request.name = index;
        request.tableName = name;
        try {
            routine(OwnerForm(), request, stream);
        } catch (const EAbort&) {
            // the routine's normal end
        } catch (const std::exception& e) {
            // An index that cannot be read is left out; the rest of the script is still written.
            DropError("table script: index", e);
        }
    }
}

} // namespace qv
