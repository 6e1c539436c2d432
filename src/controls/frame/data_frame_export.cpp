// The data frame's exports of its whole result: one Exporter per format (CSV file, Excel
// workbook, INSERT script, clipboard text) and the one run every export goes through
// (TfraData::RunExport, the steps of controls/export/exporter.h).
#include "controls/frame/data_frame.h"
#include "controls/export/clipboard_export.h"
#include "controls/export/csv_export.h"
#include "controls/export/excel_export.h"
#include "controls/export/export_dialogs.h"
#include "controls/export/exporter.h"
#include "controls/export/file_filter.h"
#include "controls/export/insert_export.h"
#include "controls/inputs/input_dialog.h"
#include "controls/inputs/inputs.h"
#include "platform/db/query.h"
#include "platform/exceptions.h"
#include "services/escape_watch.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/textfiles.h"
#include "services/wait_cursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

namespace qv {

namespace {

// One export run: the hourglass, progress in the main window's status panel (which also starts
// the Esc watch) and the idle status text again at the end, whichever way the run ends.
class ExportRun {
public:
    ExportRun() : m_main(MainWindow())
    {
        if (m_main)
            m_main->SetLoopMessage(0, 0);
    }
    ~ExportRun()
    {
        if (m_main)
            m_main->SetDefMessage();
    }
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    exporting::ProgressFn progress() const
    {
        return [m = m_main](qint64 done, qint64 count) {
            if (m)
                m->SetLoopMessage(int(done), int(count));
        };
    }
    static exporting::StopCheck stop()
    {
        return [] { return EscapePressed(); };
    }

private:
    WaitCursor m_cursor;
    MainWindowRef m_main;
};

QString saveFileName(QWidget* owner, const QString& proposed, const QString& filter)
{
    if (ExportDialogHooks::fileDialog())
        return ExportDialogHooks::fileDialog()(QStringLiteral("名前を付けて保存"), proposed, filter);
    return QFileDialog::getSaveFileName(owner, QStringLiteral("名前を付けて保存"), proposed, QtFileFilter(filter));
}

// The proposed file: `dir` + the frame's table name + `ext`, numbered when it exists.
QString proposedFile(const QString& dir, const QString& tableName, const QString& ext)
{
    return UniqueFileName(dir + (tableName.isEmpty() ? QString() : SafeFileName(tableName)) + ext);
}

// An export of the frame's result: the frame it asks about and the file it writes (if any).
class FrameExporter : public exporting::Exporter {
public:
    explicit FrameExporter(TfraData& frame) : m_frame(frame) {}

protected:
    TfraData& m_frame;
    QString m_path;
};

// The CSV file of the CSV dialog: read again when asked, headings as chosen there.
class CsvExporter : public FrameExporter {
public:
    using FrameExporter::FrameExporter;

    exporting::ExportPlan Ask() override
    {
        if (!m_frame.qryData->Active())
            return exporting::ExportPlan::Cancelled();
        TfrmCSVSQL dlg(&m_frame);
        dlg.chkRefresh->setEnabled(true);
        dlg.txtSaveFile->setText(proposedFile(qvOption.CSVDir, m_frame.TableName(), QStringLiteral(".csv")));
        if (dlg.Execute() != QDialog::Accepted)
            return exporting::ExportPlan::Cancelled();
        m_path = dlg.txtSaveFile->text();
        m_options.encoding = qvOption.Encoding;
        m_options.lineBreak = dlg.cmbLineBreak->currentIndex();
        m_options.quotation = std::max(0, dlg.rdoQuotation->checkedId());
        exporting::ExportPlan plan;
        plan.go = plan.readFirst = true;
        plan.refresh = dlg.chkRefresh->isChecked();
        plan.title = TTitleMode(std::max(0, dlg.rdoTitleIndex->checkedId()));
        return plan;
    }
    void Write(db::DataSet& ds, const QStringList& headings, const exporting::StopCheck& stop,
               const exporting::ProgressFn& progress) override
    {
        exporting::ExportCsv(ds, m_path, m_options, headings, stop, progress);
    }
    QString DoneText() const override { return QStringLiteral("CSVを出力しました。"); }
    void TakeUnheldAnswer(UnheldAnswer answer) override { m_options.unheld = exporting::UnheldModeOf(answer); }

private:
    exporting::CsvOptions m_options;
};

// The Excel workbook: the save dialog alone when the options say so (a new workbook from A1),
// else the Excel dialog with sheet, template and start cell. The folder is remembered.
class ExcelExporter : public FrameExporter {
public:
    using FrameExporter::FrameExporter;

    exporting::ExportPlan Ask() override
    {
        const QString proposed = proposedFile(qvOption.ExcelDir, m_frame.TableName(), QStringLiteral(".xlsx"));
        const QString filter = QStringLiteral("Excelファイル(*.xlsx)|*.xlsx|すべてのファイル(*.*)|*.*");
        if (qvOption.ExcelDialog) {
            // The save dialog alone: a new workbook from A1, direction and heading from the options.
            m_path = saveFileName(&m_frame, proposed, filter);
            if (m_path.isEmpty())
                return exporting::ExportPlan::Cancelled();
            m_path = exporting::WithDefaultExtension(m_path, QStringLiteral(".xlsx"), {QStringLiteral(".XLSX")});
            m_options.mode = qvOption.ExcelMode;
        } else {
            TfrmXlsSQL dlg(m_frame.OwnerKind() == FrameOwnerKind::SQLWindow, &m_frame);
            dlg.chkRefresh->setEnabled(m_frame.qryData->Active());
            dlg.txtSaveFile->setText(proposed);
            if (dlg.Execute() != QDialog::Accepted)
                return exporting::ExportPlan::Cancelled();
            m_path = dlg.txtSaveFile->text();
            m_options.sheet = dlg.txtSheet->text();
            m_options.templateFile = dlg.txtFormFile->text();
            m_options.left = dlg.cmbColumn->currentIndex();
            m_options.top = dlg.txtRow->ValueInt() - 1;
            m_options.mode = qvOption.ExcelMode;
        }
        // Read after the dialog, which keeps its choices in the options.
        exporting::ExportPlan plan;
        plan.refresh = qvOption.ExcelRefresh;
        plan.title = qvOption.ExcelTitle;
        if (m_frame.OwnerKind() == FrameOwnerKind::SQLWindow && plan.title == tmComment)
            plan.title = tmColumnName;
        plan.go = plan.readFirst = true;
        return plan;
    }
    void Write(db::DataSet& ds, const QStringList& headings, const exporting::StopCheck& stop,
               const exporting::ProgressFn& progress) override
    {
        exporting::ExportExcel(ds, m_path, m_options, headings, stop, progress);
    }
    void Deliver() override { qvOption.ExcelDir = exporting::FolderOf(QFileInfo(m_path).absoluteFilePath()); }
    QString DoneText() const override { return QStringLiteral("ファイルに出力しました。"); }
    bool FailureIsWarning() const override { return true; }

private:
    exporting::ExcelOptions m_options;
};

// The INSERT script of the records as they are (never read again): the table is the window's,
// the generator's, or the one the statement reads (the user names it when the statement names
// none or several). The script is built in the run and written after it.
class InsertExporter : public FrameExporter {
public:
    using FrameExporter::FrameExporter;

    exporting::ExportPlan Ask() override
    {
        db::Query& data = *m_frame.qryData;
        const QString nothing = QStringLiteral("出力可能なデータがありません。");
        if (!data.Active() || data.RecordCount() == 0)
            return exporting::ExportPlan::Refused(nothing);
        const QByteArray at = data.GetBookmark();
        data.First();
        if (data.Eof())
            return exporting::ExportPlan::Refused(nothing);
        // The check for a first record leaves the grid where the user was.
        if (!at.isEmpty())
            data.GotoBookmark(at);
        if (!AskTable())
            return exporting::ExportPlan::Cancelled();
        m_path = saveFileName(&m_frame, qvOption.FileDir + QStringLiteral("insert.sql"),
                              QStringLiteral("SQLファイル(*.sql)|*.sql|テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*"));
        if (m_path.isEmpty())
            return exporting::ExportPlan::Cancelled();
        // The grid gives up the focus while the script is built.
        if (QWidget* target = m_frame.Owner() ? m_frame.Owner()->FrameInsertFocus() : nullptr)
            target->setFocus(Qt::OtherFocusReason);
        else if (IMainWindow* main = MainWindow(); main && main->toolBar(QStringLiteral("pnlDB")))
            main->toolBar(QStringLiteral("pnlDB"))->setFocus(Qt::OtherFocusReason);
        exporting::ExportPlan plan;
        plan.go = true;
        return plan;
    }
    void Write(db::DataSet& ds, const QStringList&, const exporting::StopCheck& stop,
               const exporting::ProgressFn& progress) override
    {
        m_lines = exporting::BuildInsertScript(ds, m_table, stop, progress);
        if (m_unheld == exporting::UnheldMode::Stop)
            if (const auto c = exporting::FindUnheldInInsertScript(ds, m_lines, m_table, GetFileEncoding()))
                throw exporting::UnheldText(*c, GetFileEncoding());
    }
    void Deliver() override
    {
        qvOption.FileDir = exporting::FolderOf(QFileInfo(m_path).absoluteFilePath());
        exporting::WriteInsertScript(m_path, m_lines,
                                     m_unheld == exporting::UnheldMode::Utf8 ? TextEncoding::get(TextEncoding::Utf8)
                                                                             : GetFileEncoding());
    }
    QString DoneText() const override { return QStringLiteral("ファイルに出力しました。"); }
    void TakeUnheldAnswer(UnheldAnswer answer) override { m_unheld = exporting::UnheldModeOf(answer); }

private:
    // The quoted table the script names; false when the user cancels the question.
    bool AskTable()
    {
        TfraDataOwner* owner = m_frame.Owner();
        switch (m_frame.OwnerKind()) {
        case FrameOwnerKind::TableWindow:
        case FrameOwnerKind::ViewWindow:
            // By the schema and name the window was opened on: its name text is never read again.
            m_table = exporting::QuoteTableName(m_frame.TableSchema(), m_frame.TableObject());
            return true;
        case FrameOwnerKind::DataGenerator:
            m_table = exporting::QuoteTableName(owner ? owner->FrameInsertTable() : QString());
            return true;
        default:
            break;
        }
        bool ask = false;
        QString name = exporting::InsertTableFromSql(m_frame.SQL(), &ask);
        if (ask || name.isEmpty()) { // a call or a batch names no table: the user does
            bool ok;
            if (TfraData::TableNameHook()) {
                ok = TfraData::TableNameHook()(name);
            } else {
                QString schema;
                ok = ShowInputDialog(QStringLiteral("INSERT文出力"), QStringLiteral("テーブル名を指定してください。"), name,
                                     false, schema, {}, {});
            }
            if (!ok)
                return false;
            // A typed name is taken whole: "my table" is one name, not a name and an alias.
            name = name.trimmed();
            if (exporting::SplitTableName(name).join(QLatin1Char('.')).size() < name.size()) {
                m_table = exporting::QuoteTableName(QString(), name);
                return true;
            }
        }
        m_table = exporting::QuoteTableName(name);
        return true;
    }

    QString m_table;
    QStringList m_lines;
    exporting::UnheldMode m_unheld = exporting::UnheldMode::Stop;
};

// The clipboard text of the records as they are, tab or comma separated as the options (or the
// copy question) say; the separator chosen is remembered.
class ClipboardExporter : public FrameExporter {
public:
    using FrameExporter::FrameExporter;

    exporting::ExportPlan Ask() override
    {
        if (!m_frame.qryData->Active())
            return exporting::ExportPlan::Cancelled();
        bool heading = qvOption.PasteTitle != tmNone;
        m_comma = qvOption.PasteColumn == 1;
        if (qvOption.PasteDialog) {
            const QString ask = QStringLiteral("結果をクリップボードにコピーしますか？");
            int answer;
            if (TfraData::CopyQuestionHook()) {
                answer = TfraData::CopyQuestionHook()(ask, heading, m_comma);
            } else {
                answer = ShowCheckMessageBox(ask, MB_YESNO | MB_ICONQUESTION,
                                             {{QStringLiteral("見出しを出力する"), &heading},
                                              {QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &m_comma}});
            }
            if (answer != IDYES)
                return exporting::ExportPlan::Cancelled();
        }
        qvOption.PasteColumn = m_comma ? 1 : 0;
        exporting::ExportPlan plan;
        plan.go = true;
        plan.title = !heading ? tmNone : qvOption.PasteTitle == tmComment ? tmComment : tmColumnName;
        return plan;
    }
    void Write(db::DataSet& ds, const QStringList& headings, const exporting::StopCheck& stop,
               const exporting::ProgressFn&) override
    {
        m_text = exporting::BuildClipboardText(ds, headings, m_comma, stop);
    }
    void Deliver() override { QApplication::clipboard()->setText(m_text); }
    QString DoneText() const override { return QStringLiteral("クリップボードに出力しました。"); }

private:
    bool m_comma = false;
    QString m_text;
};

} // namespace

void TfraData::RunExport(exporting::Exporter& exporter)
{
    const exporting::ExportPlan plan = exporter.Ask();
    if (!plan.go) {
        if (!plan.refusal.isEmpty())
            showMessage(plan.refusal, MessageKind::Warning);
        return;
    }
    if (plan.readFirst && !ReadForExport(plan.refresh))
        return;
    for (bool asked = false;;) {
        try {
            {
                ExportRun run;
                const QStringList headings = exporting::FieldHeadings(
                    exporting::VisibleFields(*qryData), plan.title,
                    m_owner ? m_owner->FrameColumnComments() : QHash<QString, QString>());
                exporter.Write(*qryData, headings, ExportRun::stop(), run.progress());
            }
            exporter.Deliver();
        } catch (const exporting::UnheldText& u) {
            // Nothing is written yet: the user chooses UTF-8, replacements or no export. An
            // answer is asked once; a writer that stops again after it is a fault, said so.
            if (asked) {
                showMessage(u.message(), MessageKind::Error);
                return;
            }
            asked = true;
            const UnheldAnswer answer = AskUnheldCharacter(u.character, *u.encoding);
            if (answer == UnheldAnswer::Cancel)
                return;
            exporter.TakeUnheldAnswer(answer);
            continue;
        } catch (const Exception& e) {
            showMessage(e.message(), exporter.FailureIsWarning() ? MessageKind::Warning : MessageKind::Error);
            return;
        }
        break;
    }
    showMessage(exporter.DoneText(), MessageKind::Information);
}

// The result an export writes: read again when asked (or when closed); false with a warning
// when the statement gives no result.
bool TfraData::ReadForExport(bool refresh)
{
    // A record still being edited is the user's to keep or drop: an export is no save.
    if (refresh && qryData->Active() && (qryData->State() == db::dsEdit || qryData->State() == db::dsInsert)) {
        const int answer = ShowMessageBox(QStringLiteral("編集中のレコードがあります。変更を確定してから読み直しますか？\r\n"
                                                         "「いいえ」は変更を取り消して読み直します。「キャンセル」は出力を中止します。"),
                                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
        if (answer != IDYES && answer != IDNO)
            return false;
        try {
            if (answer == IDYES)
                qryData->Post();
            else
                qryData->Cancel();
        } catch (const Exception& e) {
            // The server refused the record: it stays open for the user, nothing is exported.
            showMessage(e.message(), MessageKind::Error);
            return false;
        }
    }
    if (!qryData->Active() || refresh) {
        try {
            if (m_owner)
                m_owner->FrameReload(*this);
            else
                ReadAgain();
        } catch (const Exception& e) {
            // The server's refusal is the export's answer: nothing is written.
            showMessage(e.message(), MessageKind::Error);
            return false;
        }
    }
    if (qryData->Active())
        return true;
    showMessage(QStringLiteral("SQL が結果を返しませんでした。"), MessageKind::Warning);
    return false;
}

void TfraData::createExportTools(const AddToolButton& add)
{
    add(btnExcel, "btnExcel", QStringLiteral("結果をExcelファイルに出力する"), "x-office-spreadsheet", QStringLiteral("X"));
    add(btnInsert, "btnInsert", QStringLiteral("結果のINSERT文を出力する"), "document-export", QStringLiteral("I"));
    add(btnCopy, "btnCopy", QStringLiteral("結果をクリップボードに出力する"), "edit-copy", QStringLiteral("C"));
    add(btnCSV, "btnCSV", QStringLiteral("結果をCSVファイルに出力する"), "text-csv", QStringLiteral("V"));
    connect(btnCSV, &QToolButton::clicked, this, &TfraData::btnCSVClick);
    connect(btnExcel, &QToolButton::clicked, this, &TfraData::btnExcelClick);
    connect(btnInsert, &QToolButton::clicked, this, &TfraData::btnInsertClick);
    connect(btnCopy, &QToolButton::clicked, this, &TfraData::btnCopyClick);
}

void TfraData::btnCSVClick()
{
    CsvExporter csv(*this);
    RunExport(csv);
}

void TfraData::btnExcelClick()
{
    ExcelExporter excel(*this);
    RunExport(excel);
}

void TfraData::btnInsertClick()
{
    InsertExporter insert(*this);
    RunExport(insert);
}

void TfraData::btnCopyClick()
{
    ClipboardExporter copy(*this);
    RunExport(copy);
}

} // namespace qv
