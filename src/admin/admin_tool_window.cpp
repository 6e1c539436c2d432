/*
 * Binds an administration window to one of the open connections and lets the user switch it. The
 * connection box is a copy of the main window's list, whose items carry the connection's address
 * as a number. A choice runs cmbConnectionChange, which moves the main window along, sets the new
 * owner and captions and then calls ConnectionChanged for the window to read its data. DBChange
 * refills the box and closes the window once its owner is gone. Beside this stand helpers for
 * scrolling pages, minimum list heights, saved sizes and database boxes.
 */
#include "admin/admin_tool_window.h"

#include "connection/list_window_actions.h"
#include "services/connection_window_iface.h"
#include "services/application.h"
#include "services/main_window_iface.h"
#include "services/options.h"
#include "services/ui_helpers.h"
#include "connection/object_window.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "tables/define_frame.h"
#include "controls/grid/string_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

// Makes a page scroll when it is too small for its controls. A page without a layout is left
// alone, and so is one that already holds a pageScroll area, so a second call changes nothing.
void ScrollPage(QWidget* page)
{
    QLayout* layout = page->layout();
    if (!layout || page->findChild<QScrollArea*>(QStringLiteral("pageScroll"), Qt::FindDirectChildrenOnly))
        return;
    // The page's layout, with its controls, moves onto an inner widget that the scroll area holds.
    auto* inner = new QWidget;
    inner->setLayout(layout);
    auto* area = new QScrollArea(page);
    area->setObjectName(QStringLiteral("pageScroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(inner);
    // Possible because the page gave its layout to inner above; a widget that still has a layout
    // does not take a second one.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
}

void KeepRowsInSight(TqvStringGrid* grid, int rows)
{
    const int line = grid->GridLineWidth();
    int height = 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    for (int r = 0; r < grid->FixedRows(); ++r)
        height += grid->RowHeights(r) + line;
    height += rows * (grid->DefaultRowHeight() + line);
    grid->setMinimumHeight(height);
}

void KeepRowsInSight(QTreeWidget* list, int rows)
{
    // A row of text is the font's height with the item's padding; an empty list has no row to ask.
    QTreeWidgetItem probe(QStringList{QStringLiteral("0")});
    // The probe lives on the stack and is only lent to the list; it is taken out again below, so
    // the list ends with the rows it had.
    list->addTopLevelItem(&probe);
    // The rectangle can be empty while the list is not laid out, so the font sets a lower bound: a
    // font height of 15 gives at least 19.
    const int row = std::max(list->visualItemRect(&probe).height(), list->fontMetrics().height() + 4);
    list->takeTopLevelItem(list->indexOfTopLevelItem(&probe));
    const int header = list->isHeaderHidden() ? 0 : list->header()->sizeHint().height();
    list->setMinimumHeight(2 * list->frameWidth() + header + rows * row +
                           list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
}

void ScrollTabPages(QTabWidget* tabs)
{
    for (int i = 0; i < tabs->count(); ++i)
        ScrollPage(tabs->widget(i));
}

namespace {
QString GuiKey(const QString& key) { return SettingsRootKey + QStringLiteral("\\GUI\\") + key; }

// An item without data gives null. reinterpret_cast does not adjust the address, so the stored
// number must come from an IConnectionWindow pointer, not from one to the derived window.
IConnectionWindow* ItemConnection(const QComboBox* combo, int index)
{
    return reinterpret_cast<IConnectionWindow*>(combo->itemData(index).value<quintptr>());
}
} // namespace

QString AdminToolCaption(const QString& title, const IConnectionWindow* conn)
{
    if (!conn)
        return title;
    return title + QStringLiteral(" - ") + conn->GetConnectInfo(QString(), QString(), true);
}

// BringOpenForward runs while the base class is being initialised. m_kind is not set at that
// point, so the parameter kind has to be used there.
TAdminToolWindow::TAdminToolWindow(TfrmObject* owner, const Kind& kind)
    : TqvForm(owner && kind.cls ? BringOpenForward(owner, *kind.cls, AdminToolCaption(kind.title, owner)) : owner),
      m_kind(kind)
{
    setWindowTitle(AdminToolCaption(m_kind.title, OwnerForm()));
    CreateTaskButton();
    pnlName = new QWidget(this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto* pl = new QHBoxLayout(pnlName);
    pl->setContentsMargins(8, 0, 4, 0);
    pl->addWidget(new QLabel(QStringLiteral("接続"), pnlName));
    cmbConnection = new QComboBox(pnlName);
    cmbConnection->setObjectName(QStringLiteral("cmbConnection"));
    cmbConnection->setMinimumContentsLength(16);
    cmbConnection->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pl->addWidget(cmbConnection, 1);
    // activated fires for the user's choice, not for setCurrentIndex, so refilling the box does
    // not rebind the window. Exceptions are caught here because they must not pass through Qt's
    // event handling.
    connect(cmbConnection, &QComboBox::activated, this, [this] {
        try {
            cmbConnectionChange();
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
}

// Null without an owner, and also when the owner's widget is not a TfrmObject; callers have to
// test it.
TfrmObject* TAdminToolWindow::Connection() const
{
    return OwnerForm() ? dynamic_cast<TfrmObject*>(OwnerForm()->connectionWidget()) : nullptr;
}

// Rebuilds the box and selects the owner's item. If the owner is not listed, the box stays on its
// first item, which a following cmbConnectionChange would then bind.
void TAdminToolWindow::FillConnections()
{
    IMainWindow* main = MainWindow();
    const QSignalBlocker block(cmbConnection);
    cmbConnection->clear();
    if (main && main->cmbDBName()) {
        const QComboBox* list = main->cmbDBName();
        for (int i = 0; i < list->count(); ++i) {
            IConnectionWindow* c = ItemConnection(list, i);
            if (m_kind.sqlServerOnly && c && c->IsAzure())
                continue;
            cmbConnection->addItem(list->itemText(i), list->itemData(i));
        }
    }
    // The owner's own item: two connections may show the same text.
    const auto own = reinterpret_cast<quintptr>(OwnerForm());
    for (int i = 0; i < cmbConnection->count(); ++i)
        if (cmbConnection->itemData(i).value<quintptr>() == own)
            cmbConnection->setCurrentIndex(i);
}

void TAdminToolWindow::UpdateCaption()
{
    IConnectionWindow* c = OwnerForm();
    setWindowTitle(AdminToolCaption(m_kind.title, c));
    if (c)
        SetTaskCaption(c->GetConnectInfo(QString(), QString(), m_kind.taskWithDatabase));
}

// The order matters: the owner is set before UpdateCaption, which reads it, and ConnectionChanged
// comes last, when Connection() already answers for the new choice.
void TAdminToolWindow::cmbConnectionChange()
{
    const int index = cmbConnection->currentIndex();
    if (index < 0)
        return;
    IConnectionWindow* chosen = ItemConnection(cmbConnection, index);
    if (IMainWindow* main = MainWindow(); main && main->cmbDBName()) {
        // Looked up by the stored address, as the positions can differ: when an Azure connection
        // is left out between A and B, B is item 1 here and item 2 in the main window.
        const int i = main->cmbDBName()->findData(cmbConnection->itemData(index));
        if (i >= 0)
            main->cmbDBName()->setCurrentIndex(i);
        main->MenuUpdate();
    }
    SetOwnerForm(chosen);
    UpdateCaption();
    ConnectionChanged();
}

// Refills the box while keeping the owner. It searches for the owner itself, because
// FillConnections leaves another item selected when the owner is missing; in that case the window
// closes.
void TAdminToolWindow::DBChange()
{
    const auto own = reinterpret_cast<quintptr>(OwnerForm());
    FillConnections();
    int found = -1;
    for (int i = 0; i < cmbConnection->count(); ++i)
        if (cmbConnection->itemData(i).value<quintptr>() == own)
            found = i;
    if (!own || found < 0) {
        frame()->close();
        return;
    }
    const QSignalBlocker block(cmbConnection);
    cmbConnection->setCurrentIndex(found);
}

// An empty settings key means that this kind of window keeps no size.
void TAdminToolWindow::LoadWindowSettings()
{
    if (!m_kind.settingsKey.isEmpty())
        LoadWindowSize(this, GuiKey(m_kind.settingsKey));
}

void TAdminToolWindow::SaveWindowSettings()
{
    if (!m_kind.settingsKey.isEmpty())
        SaveWindowSize(this, GuiKey(m_kind.settingsKey));
}

QVBoxLayout* TAdminToolWindow::MakeMainLayout(QWidget* toolBar)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(toolBar);
    top->addWidget(pnlName, 1);
    layout->addLayout(top);
    return layout;
}

TqvDropDownCombo* TAdminToolWindow::MakeDatabaseDropDown(QWidget* parent)
{
    auto* combo = new TqvDropDownCombo(parent);
    combo->setObjectName(QStringLiteral("cmbDatabase"));
    combo->setEditable(true);
    combo->setMaxVisibleItems(20);
    // The combo keeps what was typed while its list is replaced.
    combo->OnDropDown = [this, combo] {
        FillDropDown(combo, [this, combo] {
            QStringList list;
            if (TfrmObject* c = Connection())
                c->GetDatabase(list);
            return list;
        });
    };
    return combo;
}

// Lists first ahead of the connection's databases and selects the wanted one. With first, master
// and sales, "sales" gives index 2; a name not found gives -1, which std::max turns into 0, the
// first entry. Signals are blocked, so the refill does not look like a choice.
void TAdminToolWindow::FillDatabaseCombo(QComboBox* combo, const QString& first, const QString& select)
{
    QStringList list;
    if (TfrmObject* conn = Connection())
        conn->GetDatabase(list);
    list.prepend(first);
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(list);
    combo->setCurrentIndex(select.isEmpty() ? 0 : std::max(0, int(combo->findText(select))));
}

} // namespace qv
