#include "tables/define_text.h"

#include "sqltext/batch_splitter.h"
#include "platform/system_error.h"

#include "services/options.h"
#include "services/qvstrings.h"
#include "sqltext/script_text.h"
#include "services/textfiles.h"
#include "platform/exceptions.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QIODevice>
#include <QRegularExpression>

namespace qv {

QString DefineCaption(const QString& word, bool isNew, const QString& database, const QString& schema,
                      const QString& name, const QString& server, const QString& currentDb, bool hasSchema)
{
    if (isNew)
        return word + QStringLiteral(" - 新規");
    // The names as the window addresses them, exactly: " Orders" and "Orders" are two windows.
    QString object = hasSchema ? schema + QLatin1Char('.') + name : name;
    if (!database.isEmpty())
        object = database + QLatin1Char('.') + object;
    return word + QStringLiteral(" - ") + object + QStringLiteral(" @ ") + server.trimmed() + QLatin1Char('.') +
           currentDb.trimmed();
}

QString DatabaseSwitchLine(const QString& database)
{
    return QStringLiteral("use ") + QuoteIdentifier(database, true);
}

bool SwitchWanted(bool scriptMode, int databaseOption, bool azure, const QString& database,
                  const QString& connectionDatabase)
{
    if (!scriptMode)
        return true;
    switch (databaseOption) {
    case qmAlways: return !azure;
    case qmDiffLogin: return !azure && database != connectionDatabase;
    default: return false;
    }
}

QString ObjectIdLiteral(const QStringList& parts)
{
    QStringList quoted;
    for (const QString& p : parts)
        quoted << QuoteIdentifier(p, true);
    return QuoteNLiteral(quoted.join(QLatin1Char('.')));
}

QString ObjectIdOfParams(const QString& owner, const QString& name)
{
    return QStringLiteral("object_id(quotename(:") + owner + QStringLiteral(") + '.' + quotename(:") + name +
           QStringLiteral("))");
}

QString TableColumnSql()
{
    return QStringLiteral("select name from syscolumns where id = ") +
           ObjectIdOfParams(QStringLiteral("OWNER"), QStringLiteral("NAME")) + QStringLiteral(" order by colorder");
}

QStringList WithDatabaseSwitch(const QStringList& lines, const QString& database)
{
    QStringList out = lines;
    if (database.trimmed().isEmpty())
        return out;
    const QString use = DatabaseSwitchLine(database);
    qsizetype first = 0;
    while (first < out.size() && out.at(first).trimmed().isEmpty())
        ++first;
    const bool starts = first < out.size() && out.at(first).trimmed().compare(use, Qt::CaseInsensitive) == 0;
    if (!starts) {
        out.prepend(QStringLiteral("go"));
        out.prepend(use);
    }
    RemoveDuplicateUse(out);
    return out;
}

bool IsBlankScript(const QStringList& lines)
{
    for (const QString& l : lines)
        if (!TrimWhiteSpace(l).isEmpty())
            return false;
    return true;
}

int StatementCount(const QStringList& lines)
{
    static const QRegularExpression useOnly(QStringLiteral("^\\s*use\\s+(\\[[^\\]]*(\\]\\][^\\]]*)*\\]|\\S+)\\s*;?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    int count = 0;
    for (const QString& batch : SplitBatchTexts(lines, GoLineRule::Trimmed))
        if (!TrimWhiteSpace(batch).isEmpty() && !useOnly.match(batch).hasMatch())
            ++count;
    return count;
}

bool ScriptDropsObject(const QStringList& lines)
{
    QStringList cut;
    for (const QString& entry : lines)
        cut += entry.split(QStringLiteral("\r\n"));
    for (const Batch& b : SplitBatches(cut, GoLineRule::Exact))
        if (BatchDropsObject(BatchText(cut, b)))
            return true;
    return false;
}

QString ApplySavepointStatement()
{
    return QStringLiteral("if @@trancount > 0 save transaction qorvel_apply");
}

QString ApplySavepointRollbackStatement(int version)
{
    if (version < 9)
        return QStringLiteral("if @@trancount > 0 rollback transaction qorvel_apply\nselect @@trancount");
    return QStringLiteral("if xact_state() = 1 rollback transaction qorvel_apply\nselect xact_state()");
}

QByteArray EncodeScript(const QStringList& lines, bool toMemory)
{
    const QString text = JoinTextLines(lines);
    const TextEncoding& enc = toMemory ? TextEncoding::get(TextEncoding::Utf16LE) : GetFileEncoding();
    return enc.encode(text);
}

void WriteScript(QIODevice& stream, const QStringList& lines)
{
    const QByteArray bytes = EncodeScript(lines, qobject_cast<QBuffer*>(&stream) != nullptr);
    if (stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("スクリプトを書き込めませんでした: ") + SystemErrorText(stream.errorString()));
}

} // namespace qv
