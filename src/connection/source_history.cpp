#include "connection/source_history.h"
#include "platform/system_error.h"

#include "services/globals.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "services/unheld_text.h"
#include "connection/object_session.h"
#include "connection/script_names.h"
#include "platform/exceptions.h"
#include "platform/file_write.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace qv {

SourceHistoryOptions BeforeSourceOptions()
{
    return {qvOption.SaveBeforeSrc, qvOption.SaveBeforeSrcDialog, qvOption.SaveBeforeSrcRenum,
            qvOption.SaveBeforeSrcHead, qvOption.SaveBeforeSrcDir.isEmpty() ? DataDir() : qvOption.SaveBeforeSrcDir};
}

SourceHistoryOptions AfterSourceOptions()
{
    return {qvOption.SaveAfterSrc, qvOption.SaveAfterSrcDialog, qvOption.SaveAfterSrcRenum,
            qvOption.SaveAfterSrcHead, qvOption.SaveAfterSrcDir.isEmpty() ? DataDir() : qvOption.SaveAfterSrcDir};
}

QString SourceHistoryFileName(const QString& folder, const QString& scriptName, bool renum)
{
    const QString base = folder + QLatin1Char('/') + SafeFileName(scriptName);
    if (!renum)
        return base + QStringLiteral(".sql");
    int n = 0;
    while (n < 100 && QFileInfo::exists(base + QStringLiteral("_%1.sql").arg(n, 2, 10, QLatin1Char('0'))))
        ++n;
    return base + QStringLiteral("_%1.sql").arg(n, 2, 10, QLatin1Char('0'));
}

namespace {

QString DefaultDialog(const QString& title, const QString& proposedPath)
{
    QString selected;
    const QString filters = QStringLiteral("SQLファイル(*.sql);;テキストファイル(*.txt);;すべてのファイル(*.*)");
    QString name = QFileDialog::getSaveFileName(nullptr, title, UniqueFileName(proposedPath), filters, &selected);
    if (name.isEmpty())
        return name;
    if (!HasKnownFileExt(name))
        name += selected.startsWith(QStringLiteral("テキスト")) ? QStringLiteral(".txt") : QStringLiteral(".sql");
    return name;
}

} // namespace

SourceHistoryDialog& SourceHistoryDialogHook()
{
    static SourceHistoryDialog hook = DefaultDialog;
    return hook;
}

namespace {

int AskOrTell(const QString& text, int flags)
{
    return SourceHistoryMessageHook() ? SourceHistoryMessageHook()(text, flags) : ShowMessageBox(text, flags);
}

} // namespace

std::function<int(const QString&, int)>& SourceHistoryMessageHook()
{
    static std::function<int(const QString&, int)> hook;
    return hook;
}

QString SaveSourceHistory(const ScriptContext& context, const SourceHistoryOptions& options, bool before,
                          const QString& database, const QString& schema, const QString& objectName,
                          TObjectTypeCode objectType)
{
    if (!options.enabled)
        return {};
    // The script is read whole before any file is touched: a history file never holds less
    // than the object's source.
    QBuffer script;
    script.open(QIODevice::WriteOnly);
    const QString failure = OutputScript(context, objectType, database, schema, objectName, &script, {}, {}, false, {});
    const QString text = TextEncoding::get(TextEncoding::Utf16LE).decode(script.data());
    if (!failure.isEmpty() || text.trimmed().isEmpty()) {
        const QString reason = failure.isEmpty() ? QStringLiteral("スクリプトが空です。") : failure;
        if (before) {
            // Nothing of the change has run yet: the user decides whether it goes ahead without
            // its history.
            if (AskOrTell(QStringLiteral("変更前ソースを保存できませんでした。\r\n") + reason +
                              QStringLiteral("\r\n\r\n変更前ソースを保存せずに変更を続行しますか？"),
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
                throw EAbort();
        } else {
            AskOrTell(QStringLiteral("変更後ソースを保存できませんでした。\r\n") + reason, MB_ICONWARNING);
        }
        return {};
    }

    QString root = options.dir;
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString keyword = GetObjectTypeName(objectType);
    // A shared schedule comes with its id as the schema, for its script: no folder of its own.
    const QString owner = objectType == ObjType::Schedule ? QString() : schema;
    QString folder = root;
    if (!owner.isEmpty())
        folder += SafeFileName(owner) + QLatin1Char('/');
    folder += SafeFileName(keyword);
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("フォルダを作成できません: ") + folder);

    QString scriptName = objectName;
    if (context.session) {
        const QString table = NameTableOf(context.session->g_Server);
        if (!table.isEmpty()) {
            const QString found = LookupScriptName(*context.session, table, false, database, owner, objectName, keyword);
            if (!found.isEmpty())
                scriptName = found;
        }
    }
    QString path = SourceHistoryFileName(folder, scriptName, options.renum);
    if (options.dialog) {
        path = SourceHistoryDialogHook()(before ? QStringLiteral("変更前ソースの保存") : QStringLiteral("変更後ソースの保存"), path);
        if (path.isEmpty())
            return {};
    }

    const QString head = !options.head ? QString()
                                       : QStringLiteral("-- ") + DateTimeToStr(QDateTime::currentDateTime()) +
                                             (before ? QStringLiteral(" 変更前ソース") : QStringLiteral(" 変更後ソース")) +
                                             QStringLiteral("\r\n");
    // A character the encoding cannot hold is asked about before the file is touched; キャンセル
    // writes no file, as the save dialog's does.
    const std::optional<TextFileEncoding> encoding =
        ChooseTextFileEncoding(SplitTextLines(head + text), GetFileEncoding(), false);
    if (!encoding)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("ファイルを作成できません: ") + path + QStringLiteral("\r\n") + SystemErrorText(file.errorString()));
    // The heading and the source in one encoding, so the file reads back whole.
    const QByteArray bytes = (encoding->mark ? encoding->encoding->preamble() : QByteArray()) +
                             encoding->encoding->encode(head + text);
    if (const int error = WriteAll(file, bytes))
        throw Exception(QStringLiteral("ファイルに書き込めません: ") + path + QStringLiteral("\r\n") + WriteErrorText(error, file));
    return path;
}

QString SaveBeforeSource(const ScriptContext& context, const QString& database, const QString& schema,
                         const QString& objectName, TObjectTypeCode objectType)
{
    return SaveSourceHistory(context, BeforeSourceOptions(), true, database, schema, objectName, objectType);
}

QString SaveAfterSource(const ScriptContext& context, const QString& database, const QString& schema,
                        const QString& objectName, TObjectTypeCode objectType)
{
    return SaveSourceHistory(context, AfterSourceOptions(), false, database, schema, objectName, objectType);
}

} // namespace qv
