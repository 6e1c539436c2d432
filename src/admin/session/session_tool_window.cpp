#include "admin/session/session_tool_window.h"

#include "connection/list_window_actions.h"
#include "admin/session/session_text.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/wait_cursor.h"
#include "controls/lists/qv_listview.h"
#include "platform/db/query.h"
#include "platform/dropped_errors.h"
#include "platform/exceptions.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {

TSessionToolWindow::TSessionToolWindow(TfrmObject* owner, const Kind& kind,
                                       const std::function<int(const QString&, int)>& message)
    : TAdminToolWindow(owner, kind), m_message(message)
{
    second = new TSecondSession(this);
    qryGetspid = NewSecondQuery(false);
    qryCursor = NewSecondQuery(false);
}

int TSessionToolWindow::Box(const QString& text, int flags) const
{
    return m_message ? m_message(text, flags) : ShowMessageBox(text, flags);
}

db::Query* TSessionToolWindow::NewSecondQuery(bool paramCreate)
{
    auto* q = new db::Query(this);
    q->SetConnection(second->Connection2);
    q->SetParamCreate(paramCreate);
    return q;
}

QComboBox* TSessionToolWindow::AddDatabaseCombo(QWidget* panel, QHBoxLayout* row, const QString& name)
{
    row->addWidget(pnlName, 2);
    row->addWidget(new QLabel(QStringLiteral("データベース"), panel));
    m_database = new QComboBox(panel);
    m_database->setObjectName(name);
    m_database->setMinimumContentsLength(10);
    m_database->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(m_database, 1);
    connect(m_database, &QComboBox::activated, this, [this] { RunGuarded([this] { Reload(); }); });
    return m_database;
}

TqvListView* TSessionToolWindow::MakeStatementList(QWidget* parent)
{
    lstCursor = new TqvListView(parent);
    lstCursor->setObjectName(QStringLiteral("lstCursor"));
    lstCursor->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstCursor->setRootIsDecorated(false);
    lstCursor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstCursor->setColumnCount(1);
    lstCursor->setHeaderLabels({QStringLiteral("最後に実行したSQL")});
    lstCursor->header()->setStretchLastSection(true);
    lstCursor->setContextMenuPolicy(Qt::ActionsContextMenu);
    if (IMainWindow* main = MainWindow())
        if (QAction* copy = main->action(QStringLiteral("actEditCopy")))
            lstCursor->addAction(copy);
    return lstCursor;
}

void TSessionToolWindow::LayOut(QWidget* toolBar, QWidget* panel, QWidget* body)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->addWidget(toolBar);
    top->addWidget(panel, 1);
    layout->addLayout(top);
    layout->addWidget(body, 1);
}

void TSessionToolWindow::Start(const QString& database)
{
    FillConnections();
    m_building = false;
    if (database.trimmed().isEmpty()) {
        cmbConnectionChange();
    } else {
        FillDatabases(database); // the database the window was opened on, by its exact name
        UpdateCaption();
        Reload();
    }
}

bool TSessionToolWindow::DatabaseFiltered() const
{
    return m_database->currentIndex() != 0 || m_database->currentText() != sessiontext::AllDatabases();
}

void TSessionToolWindow::FillDatabases(const QString& select)
{
    FillDatabaseCombo(m_database, sessiontext::AllDatabases(), select);
}

void TSessionToolWindow::ConnectionChanged()
{
    FillDatabases(QString());
    Reload();
}

void TSessionToolWindow::FillList(TqvListView* list, const std::function<void()>& read)
{
    list->setUpdatesEnabled(false);
    list->clear();
    try {
        read();
    } catch (const EAbort&) {
        list->setUpdatesEnabled(true);
        throw;
    } catch (const std::exception& e) {
        list->setUpdatesEnabled(true);
        ShowReadFailure(e, [this](const QString& text, int flags) { return Box(text, flags); });
    }
}

void TSessionToolWindow::ShowLastStatement(const QString& spid, const char* what)
{
    lstCursor->clear();
    const QString sql = spid.isEmpty() ? QString() : sessiontext::InputBufferSql(spid);
    if (sql.isEmpty())
        return;
    WaitCursor cursor;
    SecondSessionReading reading(*second, {qryCursor});
    try {
        second->Open(Connection());
        qryCursor->Close();
        qryCursor->SQL().SetText(sql);
        qryCursor->Open();
        if (!qryCursor->Eof() && qryCursor->Fields().size() > 2)
            lstCursor->AddItem(sessiontext::OneLine(qryCursor->Fields().at(2)->AsString()));
    } catch (const std::exception& e) {
        // The last statement is an extra: a process gone meanwhile leaves the lower list empty.
        DropError(what, e);
    }
}

} // namespace qv
