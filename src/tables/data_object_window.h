#pragma once
// TfrmDataObject: what the table and view windows add to the definition frame: the data page
// (tables/data_page.*), the privileges and dependency pages, the close of the data page's
// rows with the window, and the definition reports (the report items of the window's menus,
// the load of the invisible window of the report routines and the workbook or sheet written
// from it).
#include "tables/data_page_text.h"
#include "tables/define_frame.h"
#include "tables/excel_report_window.h"

#include <functional>
#include <memory>

namespace qv {

class TfraCross;
class TfraDataPage;
class TfraGrant;

class TfrmDataObject : public TfrmDefine {
    Q_OBJECT
public:
    QWidget* tabData = nullptr;
    TfraDataPage* fraDataPage = nullptr;
    QAction* actDataGenerate = nullptr;
    QWidget* tabGrant = nullptr;     // the object's privileges (tables/privileges_frame.*)
    TfraGrant* fraGrant = nullptr;
    QWidget* tabCross = nullptr;     // what the object depends on and what depends on it
    TfraCross* fraCross = nullptr;

    // The report items of the object menu and the output drop-down (built once, at creation).
    void SetReportList();
    // The load of the invisible window of the report routines (Definition page, text mode).
    void LoadForReport();

    // Page 2 is the data page: a rollback has it read its rows again.
    bool HasDataPage() const override { return true; }
    // Not while the data page is shown.
    bool CanDelete() const override;

    // The connection window's report routines (report::DefinitionReports) of the windows of
    // class Window, a friend of this class: each opens the invisible window of its object,
    // loads it for the report and writes it; both end with EAbort.
    template <class Window>
    static report::DefinitionReportRoutines ReportRoutines()
    {
        return ReportRoutines([](QObject* owner, const QString& database, const QString& schema, const QString& name) {
            return std::unique_ptr<TfrmDataObject>(new Window(owner, database, schema, name, omDefine, 0, true));
        });
    }

protected:
    // reportType: the TYPE of the report definitions the window lists (report_definition.h).
    TfrmDataObject(QObject* owner, const DefineKind& kind, const DefineArgs& args, bool scriptMode, int reportType);

    // Adds the data page; `columns` gives the window's column grid as (name, type) pairs.
    void AddDataPage(datapage::Window kind, std::function<QList<datapage::Column>()> columns);
    // Adds the privileges page and the dependency page.
    void AddGrantAndCrossPages();
    // The facts the definition reports show; withCross reads the reference trees.
    virtual report::DefinitionFacts ReportFacts(bool withCross) = 0;
    // A close that goes ahead ends the data page's query.
    void FormCloseQuery(bool& canClose) override;

private:
    // The invisible window of an object (owner, database, schema, name).
    using ReportWindow =
        std::function<std::unique_ptr<TfrmDataObject>(QObject*, const QString&, const QString&, const QString&)>;
    static report::DefinitionReportRoutines ReportRoutines(const ReportWindow& open);

    int m_reportType;
};

} // namespace qv
