/*
 * Builds the pages that table and view windows have beyond the plain definition window, and writes
 * definition reports from a window opened just for that. A derived window adds its pages first:
 * FormCloseQuery uses fraDataPage without a null test, so AddDataPage has to run before a close.
 * For a report, a routine opens the window, LoadForReport fills it, and the writer then asks
 * ReportFacts for what it needs.
 */
#include "tables/data_object_window.h"

#include "services/connection_window_iface.h"
#include "services/textfiles.h"
#include "platform/exceptions.h"
#include "tables/cross_ref_frame.h"
#include "tables/data_page.h"
#include "tables/excel_report_window.h"
#include "tables/privileges_frame.h"

#include <QTabWidget>

namespace qv {

TfrmDataObject::TfrmDataObject(QObject* owner, const DefineKind& kind, const DefineArgs& args, bool scriptMode,
                               int reportType)
    : TfrmDefine(owner, kind, args, scriptMode), m_reportType(reportType)
{
}

void TfrmDataObject::AddDataPage(datapage::Window kind, std::function<QList<datapage::Column>()> columns)
{
    fraDataPage = new TfraDataPage(this, kind, std::move(columns), nullptr);
    tabData = AddFramePage(QStringLiteral("tabData"), QStringLiteral("データ"), fraDataPage);
    actDataGenerate = AddDataGenerateAction(this);
}

void TfrmDataObject::AddGrantAndCrossPages()
{
    fraGrant = new TfraGrant;
    tabGrant = AddFramePage(QStringLiteral("tabGrant"), QStringLiteral("権限"), fraGrant);
    fraCross = new TfraCross;
    tabCross = AddFramePage(QStringLiteral("tabCross"), QStringLiteral("依存関係"), fraCross);
}

bool TfrmDataObject::CanDelete() const { return !IsNew() && pagObject->currentWidget() != tabData; }

void TfrmDataObject::FormCloseQuery(bool& canClose)
{
    TfrmDefine::FormCloseQuery(canClose);
    // A refused close leaves the query open, so the rows stay usable in the window that remains.
    if (canClose)
        fraDataPage->CloseData();
}

void TfrmDataObject::LoadForReport()
{
    // Text mode is set before ShowData, so that the load already runs in it.
    SourceMode = smText;
    ShowData(false);
}

void TfrmDataObject::SetReportList()
{
    report::SetReportItems(*this, m_reportType, [this](QAction* a) {
        report::ReportClick(*this, a, [this](bool cross) { return ReportFacts(cross); });
    });
}

report::DefinitionReportRoutines TfrmDataObject::ReportRoutines(const ReportWindow& open)
{
    report::DefinitionReportRoutines r;
    // The opener is captured by copy because the returned routines outlive the reference passed
    // in.
    r.file = [open](IConnectionWindow* owner, const QString& repName, const QString& database, const QString& schema,
                    const QString& name, const QString& path) {
        const std::unique_ptr<TfrmDataObject> w = open(owner ? owner->connectionWidget() : nullptr, database, schema, name);
        w->LoadForReport();
        report::WriteReportFile(repName, UniqueFileName(path + SafeFileName(name + report::ReportExt())),
                                [&w](bool cross) { return w->ReportFacts(cross); });
        // Abort throws, so w is destroyed while the stack unwinds, after the file has been
        // written, and the caller gets no normal return.
        Abort();
    };
    r.sheet = [open](IConnectionWindow* owner, const QString& repName, const QString& database, const QString& schema,
                     const QString& name, xlsx::Book& book, int sheet) {
        const std::unique_ptr<TfrmDataObject> w = open(owner ? owner->connectionWidget() : nullptr, database, schema, name);
        w->LoadForReport();
        report::FillReportSheet(repName, book, sheet, [&w](bool cross) { return w->ReportFacts(cross); });
        Abort();
    };
    return r;
}

} // namespace qv
