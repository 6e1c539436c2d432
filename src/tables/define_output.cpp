#include "tables/define_output.h"

#include "services/options.h"
#include "services/textfiles.h"
#include "services/unheld_text.h"
#include "controls/print/fprint.h"
#include "platform/exceptions.h"
#include "platform/file_write.h"
#include "platform/textcodec.h"
#include "sql/sql_files.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace qv {

void PrintScriptLines(const QString& title, const QStringList& lines)
{
    TfrmPrint::ShowWindow(title, [title, lines] {
        TfrmPrint::BeginPrint();
        try {
            TfrmPrint::PrintSource(title, lines, true);
        } catch (...) {
            TfrmPrint::EndPrint();
            throw;
        }
        TfrmPrint::EndPrint();
    });
}

QString SaveScriptLines(QWidget* parent, const QString& baseName, const QStringList& lines, const ScriptSaveDialog& dialog)
{
    QString dir = qvOption.FileDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString proposed = UniqueFileName(dir + SafeFileName(baseName));
    const QString title = QStringLiteral("名前を付けて保存");
    QString file = dialog ? dialog(title, proposed, SqlFileFilter())
                          : QFileDialog::getSaveFileName(parent, title, proposed, SqlFileFilter());
    if (file.isEmpty())
        return QString();
    if (QFileInfo(file).suffix().isEmpty() || !HasKnownFileExt(file))
        file += QStringLiteral(".sql");
    // A character the encoding cannot hold is asked about before the file is touched.
    const std::optional<TextFileEncoding> encoding = ChooseTextFileEncoding(lines, GetFileEncoding(), false);
    if (!encoding)
        return QString();
    QSaveFile out(file);
    int error = -1;
    const QByteArray mark = encoding->mark ? encoding->encoding->preamble() : QByteArray();
    if (!out.open(QIODevice::WriteOnly) || (error = WriteAll(out, mark + encoding->encoding->encode(JoinTextLines(lines)))) != 0
        || !out.commit())
        throw Exception(QStringLiteral("ファイル \"%1\" に書き込めません。%2").arg(file, WriteErrorText(error, out)));
    qvOption.FileDir = QFileInfo(file).absolutePath() + QLatin1Char('/');
    return file;
}

} // namespace qv
