#include "services/ui_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include "services/message_box.h"
#include "services/system_helpers.h"
#include "services/wait_cursor.h"

namespace qv {

void ExitActiveControl(QWidget* window)
{
    QWidget* active = window ? window->focusWidget() : QApplication::focusWidget();
    if (!active)
        return;
    QPointer<QWidget> control = active;
    QPointer<QAbstractItemView> view;
    for (QWidget* p = active->parentWidget(); p && !view; p = p->parentWidget())
        view = qobject_cast<QAbstractItemView*>(p);
    // A control of a window that is not the active one has no edit in progress to commit.
    if (!active->hasFocus())
        return;
    active->clearFocus();
    if (control && control->isVisible())
        control->setFocus(Qt::OtherFocusReason);
    else if (view && view->isVisible())
        view->setFocus(Qt::OtherFocusReason);
}

bool SearchListView(QLineEdit* edit, QTreeWidget* list, const std::function<void(const QString&)>& notFound,
                    const std::function<QStringList(int)>& moreTexts)
{
    edit->setFocus();
    const QString text = edit->text();
    if (text.isEmpty())
        return false;
    // The selected item: the first selected one in list order.
    int selected = -1;
    for (QTreeWidgetItem* item : list->selectedItems())
        if (const int i = list->indexOfTopLevelItem(item); i >= 0 && (selected < 0 || i < selected))
            selected = i;
    const int found = FindListItem(list->topLevelItemCount(), selected, text, [list, &moreTexts](int i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        QStringList texts{item->text(0)};
        if (item->columnCount() > 1)
            texts << item->text(1);
        if (moreTexts)
            texts << moreTexts(i);
        return texts;
    });
    if (found < 0) {
        const QString message = QStringLiteral("検索対象が見つかりませんでした。");
        if (notFound)
            notFound(message);
        else
            ShowMessageBox(message, MB_ICONWARNING);
        return false;
    }
    QTreeWidgetItem* item = list->topLevelItem(found);
    list->clearSelection();
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item, QAbstractItemView::PositionAtTop);
    return true;
}

void FillDropDown(QComboBox* combo, const std::function<QStringList()>& read)
{
    QStringList list;
    {
        WaitCursor cursor;
        list = read();
    }
    combo->clear();
    combo->addItems(list);
}

} // namespace qv
