#include "connection/script_output.h"
#include "platform/system_error.h"

#include "services/options.h"
#include "services/textfiles.h"
#include "connection/catalog_queries.h"
#include "connection/object_session.h"
#include "connection/script_names.h"
#include "platform/db/column_texts.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "platform/file_write.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {

namespace {

// A file or folder of the run that cannot be made or opened: it ends the run.
class EScriptFile : public Exception {
public:
    using Exception::Exception;
};

} // namespace

QString IndexFileTable(bool indexNodeSelected, const QString& subItem3, const QString& subItem5)
{
    return indexNodeSelected ? subItem3 : subItem5;
}

QStringList ObjectScriptParts(const ScriptOutputRow& row, const QString& fileName, bool typeFirst)
{
    if (!ScriptOption.Dir)
        return {fileName};
    if (typeFirst)
        return {row.typeName, row.database, row.schema, fileName};
    return {row.database, row.schema, row.typeName, fileName};
}

QStringList GrantFileParts(const ScriptOutputRow& row, const QString& fileName, bool typeFirst)
{
    if (ScriptOption.GrantMode == pmSeparateFolder) {
        if (typeFirst)
            return {QStringLiteral("GRANT"), row.database, row.schema, fileName};
        return {row.database, row.schema, QStringLiteral("GRANT"), fileName};
    }
    const QString shared = QStringLiteral("_GRANT.SQL");
    if (!ScriptOption.Dir)
        return {shared};
    if (typeFirst)
        return {row.typeName, shared};
    return {row.database, row.schema, shared};
}

QString JoinSafePath(const QString& root, const QStringList& parts)
{
    QString path = root;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += QLatin1Char('/');
        path += SafeFileName(parts.at(i));
    }
    return path;
}

ScriptOutputRun::ScriptOutputRun(const ScriptContext& context, ScriptOutputSettings settings)
    : m_context(context), m_settings(std::move(settings)), m_writer(m_settings.askUnheld)
{
}

void ScriptOutputRun::begin() { m_oneScriptAnew = ScriptOption.OneScript && ScriptOption.SameName; }

QString ScriptOutputRun::fileName(const ScriptOutputRow& row)
{
    if (!m_settings.nameTable.isEmpty()) {
        const QString keyword = GetObjectTypeName(GetObjectTypeCode(row.typeName));
        const QString found = LookupScriptName(*m_context.session, m_settings.nameTable, true, row.database,
                                               row.schema, row.name, keyword);
        if (!found.isEmpty())
            return found;
    }
    if (GetObjectTypeCode(row.typeName) == ObjType::Index)
        return row.table + QLatin1Char('.') + row.name + QStringLiteral(".SQL");
    return row.name + QStringLiteral(".SQL");
}

bool ScriptOutputRun::isConstraintIndex(const ScriptOutputRow& row)
{
    TObjectSession& s = *m_context.session;
    const QString owner = s.DBVer >= 9 ? QStringLiteral("schema_id(:OWNER)") : QStringLiteral("user_id(:OWNER)");
    db::Query* q = s.OpenSQL(s.Use(row.database) + QStringLiteral("select name from sysobjects where uid = ") + owner +
                                 QStringLiteral(" and name = :NAME and xtype in (N'PK', N'UQ')"),
                             {row.schema, row.name});
    const bool found = !q->Eof();
    q->Close();
    return found;
}

QString ScriptOutputRun::indexTable(const ScriptOutputRow& row)
{
    TObjectSession& s = *m_context.session;
    const QString sql =
        s.DBVer >= 9
            ? QStringLiteral("SELECT OBJECT_NAME(A.object_id) FROM sys.indexes AS A INNER JOIN sys.objects AS B "
                             "ON A.object_id = B.object_id WHERE A.name = :NAME AND B.schema_id = SCHEMA_ID(:OWNER)")
            : QStringLiteral("SELECT OBJECT_NAME(A.id) FROM sysindexes AS A INNER JOIN sysobjects AS B "
                             "ON A.id = B.id WHERE A.name = :NAME AND B.uid = USER_ID(:OWNER)");
    const QStringList tables = db::ColumnTexts(&s, s.Use(row.database) + sql, {row.name, row.schema});
    // Indexes of the same name on several tables: the one the list shows.
    if (tables.isEmpty() || (tables.size() > 1 && tables.contains(row.table)))
        return row.table;
    return tables.first();
}

void ScriptOutputRun::openFile(QFile& file, const QString& path, bool anew)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw EScriptFile(QStringLiteral("フォルダを作成できません: ") + folder);
    file.setFileName(path);
    const QIODevice::OpenMode mode = anew ? QIODevice::ReadWrite | QIODevice::Truncate
                                          : QIODevice::ReadWrite | QIODevice::Append;
    if (!file.open(mode))
        throw EScriptFile(QStringLiteral("ファイルを開けません: ") + path + QStringLiteral("\r\n") + SystemErrorText(file.errorString()));
    noteFile(path);
}

void ScriptOutputRun::noteFile(const QString& path)
{
    if (!m_files.contains(path))
        m_files << path;
}

namespace {

QString FailureText(const std::exception& e)
{
    if (const auto* x = dynamic_cast<const Exception*>(&e))
        return x->message();
    return QString::fromUtf8(e.what());
}

} // namespace

void ScriptOutputRun::write(const ScriptOutputRow& row)
{
    const QString who = row.schema + QLatin1Char('.') + row.name;
    try {
        writeObject(row);
    } catch (const EAbort&) {
        throw;
    } catch (const EScriptFile& e) {
        QString text = e.message();
        if (!m_failures.isEmpty() || !m_grantFailures.isEmpty())
            text += QStringLiteral("\r\n\r\n") + ScriptSummaryText(m_written, m_failures, m_grantFailures);
        throw Exception(text);
    } catch (const std::exception& e) {
        m_failures << who + QStringLiteral(": ") + FailureText(e);
    }
}

void ScriptOutputRun::writeObject(const ScriptOutputRow& row)
{
    const TObjectTypeCode code = GetObjectTypeCode(row.typeName);
    if (code == ObjType::TablePartition || code == ObjType::IndexPartition)
        return;
    if (code == ObjType::Index && isConstraintIndex(row))
        return;

    QFile file;
    QString name;
    QString path;
    if (ScriptOption.OneScript) {
        path = m_settings.path;
    } else {
        name = fileName(row);
        path = JoinSafePath(m_settings.path, ObjectScriptParts(row, name, m_settings.typeFirst));
    }
    const QString table = code == ObjType::Index ? indexTable(row) : row.table;
    // The script is made whole first: one that fails leaves every file as it was.
    QBuffer script;
    script.open(QIODevice::WriteOnly);
    const QString failure =
        OutputScript(m_context, code, row.database, row.schema, row.name, &script, {}, {}, ScriptOption.Drop, table);
    if (!failure.isEmpty())
        throw Exception(failure);
    writeText(file, path,
              ScriptOption.OneScript ? m_oneScriptAnew : ScriptOption.SameName || !QFile::exists(path),
              MemoryScriptText(script.data()));
    if (ScriptOption.OneScript)
        m_oneScriptAnew = false;
    ++m_written;

    if (ScriptOption.Grant) {
        // The object's script is written; permissions that cannot be read are named apart.
        try {
            QBuffer grants;
            grants.open(QIODevice::WriteOnly);
            OutputGrant(*m_context.session, row.database, row.schema, row.name, &grants, false);
            if (ScriptOption.GrantMode == pmSameScript || ScriptOption.OneScript) {
                writeText(file, path, false, MemoryScriptText(grants.data()));
            } else {
                QFile grant;
                const QString grantPath = JoinSafePath(m_settings.path, GrantFileParts(row, name, m_settings.typeFirst));
                bool anew;
                if (ScriptOption.GrantMode == pmSeparateFolder) {
                    anew = ScriptOption.SameName || !QFile::exists(grantPath);
                } else {
                    anew = !m_sharedGrantFiles.contains(grantPath);
                    m_sharedGrantFiles.insert(grantPath);
                }
                writeText(grant, grantPath, anew, MemoryScriptText(grants.data()));
            }
        } catch (const EAbort&) {
            throw;
        } catch (const EScriptFile&) {
            throw;
        } catch (const std::exception& e) {
            m_grantFailures << row.schema + QLatin1Char('.') + row.name + QStringLiteral(": ") + FailureText(e);
        }
    }
}

void ScriptOutputRun::writeText(QFile& file, const QString& path, bool anew, const QString& text)
{
    if (!file.isOpen())
        file.setFileName(path); // the name the question gives (on an open file it would close it)
    m_writer.write(file, text, [&] { openFile(file, path, anew); }, anew);
}

QString MemoryScriptText(const QByteArray& bytes) { return TextEncoding::get(TextEncoding::Utf16LE).decode(bytes); }

namespace {

// What a script file holds before a text goes at its end is read from the open file, or from the
// file on disk that will be appended to; one that will be emptied holds nothing.
QFile* HeldFile(QFile& file, QFile& onDisk, bool anew)
{
    if (file.isOpen())
        return &file;
    onDisk.setFileName(file.fileName());
    return !anew && onDisk.open(QIODevice::ReadOnly) ? &onDisk : nullptr;
}

// The lines the file holds (the scripts end their last line).
qsizetype LinesHeld(QFile* held)
{
    if (!held)
        return 0;
    const qint64 at = held->pos();
    held->seek(0);
    qsizetype lines = 0;
    while (!held->atEnd())
        lines += held->read(1 << 16).count('\n');
    held->seek(at);
    return lines;
}

// True when the file begins with the UTF-8 mark.
bool HoldsUtf8(QFile* held)
{
    if (!held)
        return false;
    const qint64 at = held->pos();
    held->seek(0);
    const bool utf8 = held->read(3) == TextEncoding::get(TextEncoding::Utf8).preamble();
    held->seek(at);
    return utf8;
}

} // namespace

void ScriptTextWriter::write(QFile& file, const QString& text, const std::function<void()>& open, bool anew,
                             const QString& shownName)
{
    const TextEncoding& encoding = GetFileEncoding();
    const TextEncoding& utf8 = TextEncoding::get(TextEncoding::Utf8);
    QFile onDisk;
    QFile* held = nullptr;
    auto found = m_utf8Files.find(file.fileName());
    if (!file.isOpen() && anew) {
        found = m_utf8Files.insert(file.fileName(), false);
    } else if (found == m_utf8Files.end()) {
        held = HeldFile(file, onDisk, anew);
        found = m_utf8Files.insert(file.fileName(), HoldsUtf8(held));
    }
    // A file in UTF-8 with its mark goes on in UTF-8: it holds every character.
    if (!m_answer && !*found) { // asked before the text reaches the file: キャンセル leaves it as it was
        if (!held)
            held = HeldFile(file, onDisk, anew);
        if (std::optional<UnheldCharacter> c = FindUnheldInLines(SplitTextLines(text), encoding, LinesHeld(held) + 1)) {
            c->where = QFileInfo(shownName.isEmpty() ? file.fileName() : shownName).fileName() + QStringLiteral(" の ") +
                       c->where;
            const UnheldAnswer answer = m_ask(*c, encoding);
            if (answer == UnheldAnswer::Cancel)
                throw EAbort();
            m_answer = answer;
        }
    }
    onDisk.close();
    if (!file.isOpen() && open)
        open();
    if (text.isEmpty())
        return;
    const auto fail = [&file, &shownName](int error) {
        throw EScriptFile(QStringLiteral("ファイルに書き込めません: ") + (shownName.isEmpty() ? file.fileName() : shownName) +
                          QStringLiteral("\r\n") + WriteErrorText(error, file));
    };
    if (!*found && m_answer != UnheldAnswer::Utf8) {
        if (const int error = WriteAll(file, encoding.encode(text)))
            fail(error);
        return;
    }
    QByteArray bytes = utf8.encode(text);
    if (!*found) {
        if (file.size() > 0) {
            // What the file held in the code page goes into UTF-8 with it.
            file.seek(0);
            bytes.prepend(utf8.encode(encoding.decode(file.readAll())));
            if (!file.resize(0))
                throw EScriptFile(QStringLiteral("ファイルに書き込めません: ") +
                                  (shownName.isEmpty() ? file.fileName() : shownName) + QStringLiteral("\r\n") +
                                  SystemErrorText(file.errorString()));
        }
        bytes.prepend(utf8.preamble());
        *found = true;
    }
    if (const int error = WriteAll(file, bytes))
        fail(error);
}

QString ScriptSummaryText(int written, const QStringList& failures, const QStringList& grantFailures)
{
    if (failures.isEmpty() && grantFailures.isEmpty())
        return QStringLiteral("スクリプトが出力されました。");
    QString text = QStringLiteral("%1 件のスクリプトが出力されました。").arg(written);
    if (!failures.isEmpty())
        text += QStringLiteral("\r\n次のオブジェクトのスクリプトを出力できませんでした。\r\n") +
                failures.join(QStringLiteral("\r\n"));
    if (!grantFailures.isEmpty())
        text += QStringLiteral("\r\n次のオブジェクトの権限を出力できませんでした。\r\n") +
                grantFailures.join(QStringLiteral("\r\n"));
    return text;
}

} // namespace qv
