#include "controls/export/grid_output.h"
#include "controls/export/file_filter.h"

#include "services/escape_watch.h"
#include "services/globals.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "services/wait_cursor.h"
#include "controls/export/export_common.h"
#include "controls/export/export_dialogs.h"
#include "platform/exceptions.h"
#include "platform/xlsx/xlsx.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace qv::exporting {

std::function<int(const QString&, int, bool*)>& GridOutputHooks::message()
{
    static std::function<int(const QString&, int, bool*)> hook;
    return hook;
}

namespace {

int box(const QString& text, int flags, bool* comma = nullptr)
{
    if (GridOutputHooks::message())
        return GridOutputHooks::message()(text, flags, comma);
    if (comma)
        return ShowCheckMessageBox(text, flags, {{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), comma}});
    return ShowMessageBox(text, flags);
}

QString cellText(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return s;
}

QString excelExt()
{
    return qvOption.ExcelExt.isEmpty() ? QStringLiteral(".xlsx") : qvOption.ExcelExt.toLower();
}

} // namespace

QString AskExcelFileName(QWidget* parent, const QString& baseName)
{
    QString dir = qvOption.ExcelDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString ext = excelExt();
    const QString proposed = UniqueFileName(dir + baseName + ext);
    const QString excelFilter = ExcelFileFilter.isEmpty()
                                    ? QStringLiteral("Excelファイル(*.xlsx)|*.xlsx")
                                    : ExcelFileFilter;
    const QString filter = excelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*");
    QString path;
    if (ExportDialogHooks::fileDialog()) {
        path = ExportDialogHooks::fileDialog()(QStringLiteral("名前を付けて保存"), proposed, filter);
    } else {
        path = QFileDialog::getSaveFileName(parent, QStringLiteral("名前を付けて保存"), proposed, QtFileFilter(filter));
    }
    if (path.isEmpty())
        return {};
    // A name with nothing before its extension names no file the user could find again.
    if (QFileInfo(path).completeBaseName().trimmed().isEmpty()) {
        box(QStringLiteral("ファイル名を入力して下さい。"), MB_OK | MB_ICONWARNING);
        return {};
    }
    if (!HasKnownFileExt(path))
        path += ext;
    return path;
}

void WriteGridWorkbook(const QString& fileName, const QList<QStringList>& rows, const QMap<int, double>& columnWidths)
{
    auto book = xlsx::Workbook::create();
    xlsx::SheetWriter& sheet = book->sheet(QString());
    for (auto it = columnWidths.cbegin(); it != columnWidths.cend(); ++it)
        sheet.setColumnWidth(it.key(), it.value());
    int r = 1;
    for (const QStringList& row : rows) {
        sheet.beginRow(r++);
        for (int c = 0; c < row.size(); ++c)
            if (!row.at(c).isEmpty())
                sheet.addText(c + 1, cellText(row.at(c)));
        sheet.endRow();
    }
    book->save(fileName);
}

bool ExcelOutput(QWidget* parent, const QString& baseName, const std::function<void(const QString& path)>& write,
                 const OutputMessage& message)
{
    const QString path = AskExcelFileName(parent, baseName);
    if (path.isEmpty())
        return false;
    try {
        WaitCursor cursor;
        write(path);
    } catch (const Exception& e) {
        message(e.message(), MB_ICONWARNING, nullptr);
        return false;
    }
    qvOption.ExcelDir = FolderOf(QFileInfo(path).absoluteFilePath());
    message(QStringLiteral("ファイルに出力しました。"), MB_ICONINFORMATION, nullptr);
    return true;
}

bool GridExcelOutput(QWidget* parent, const QString& baseName, const QList<QStringList>& rows,
                     const QMap<int, double>& columnWidths)
{
    return ExcelOutput(
        parent, baseName, [&](const QString& path) { WriteGridWorkbook(path, rows, columnWidths); }, box);
}

QString GridClipboardText(const QList<QStringList>& rows, QChar separator, const std::function<bool(int, int)>& progress)
{
    QString text;
    const int count = int(rows.size());
    for (int i = 0; i < count; ++i) {
        if (progress && progress(i + 1, count))
            break;
        const QStringList& row = rows.at(i);
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += separator;
            text += cellText(row.at(c));
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool ClipboardOutput(const std::function<QString(QChar separator, const std::function<bool(int, int)>& progress)>& text,
                     const OutputMessage& message)
{
    bool comma = qvOption.PasteColumn == 1;
    if (qvOption.PasteDialog
        && message(QStringLiteral("結果をクリップボードにコピーしますか？"), MB_YESNO | MB_ICONQUESTION, &comma) != IDYES)
        return false;
    qvOption.PasteColumn = comma ? 1 : 0;
    QApplication::clipboard()->clear();
    {
        WaitCursor cursor;
        MainWindowRef main(MainWindow());
        QApplication::clipboard()->setText(text(comma ? QLatin1Char(',') : QLatin1Char('\t'), [&main](int done, int count) {
            if (main)
                main->SetLoopMessage(done, count);
            return EscapePressed();
        }));
        if (main)
            main->SetDefMessage();
    }
    message(QStringLiteral("クリップボードに出力しました。"), MB_ICONINFORMATION, nullptr);
    return true;
}

bool GridClipboardOutput(const QList<QStringList>& rows)
{
    return ClipboardOutput(
        [&](QChar separator, const std::function<bool(int, int)>& progress) {
            return GridClipboardText(rows, separator, progress);
        },
        box);
}

} // namespace qv::exporting
