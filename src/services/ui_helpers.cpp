#include "services/ui_helpers.h"
#include "services/window_room.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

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

namespace {

// The window system's frame of a window: the title bar above it, a border around it.
QMargins FrameOf(const QWidget* window)
{
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// The frame's top left at `at`, then moved (and the window made smaller where the screen is
// smaller) so that the whole window with its frame lies on the free area of `screen`.
void PlaceWhole(QWidget* window, QPoint at, const QMargins& frame, const QScreen* screen)
{
    QRect outer(at, window->size().grownBy(frame));
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        const QSize least = window->minimumSize().grownBy(frame);
        outer.setSize(outer.size().boundedTo(room.size()).expandedTo(least));
        outer.moveLeft(std::clamp(outer.left(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())));
        outer.moveTop(std::clamp(outer.top(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
    }
    window->resize(outer.size().shrunkBy(frame));
    // A window's position is that of its frame.
    window->move(outer.topLeft());
}

} // namespace

void AddCaptioned(QGridLayout* grid, int row, int column, const QString& caption, QWidget* field, int columns)
{
    grid->addWidget(new QLabel(caption), row, column);
    grid->addWidget(field, row, column + 1, 1, columns);
}

void AddCaptioned(QGridLayout* grid, int row, int column, const QString& caption, QLayout* field, int columns)
{
    grid->addWidget(new QLabel(caption), row, column);
    grid->addLayout(field, row, column + 1, 1, columns);
}

namespace {
QWidget* PanelAround(const std::function<void(QVBoxLayout*)>& addHead, QWidget* body)
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    addHead(layout);
    layout->addWidget(body, 1);
    return panel;
}
} // namespace

QWidget* HeadedPanel(QWidget* head, QWidget* body)
{
    return PanelAround([head](QVBoxLayout* l) { l->addWidget(head); }, body);
}

QWidget* HeadedPanel(QLayout* head, QWidget* body)
{
    return PanelAround([head](QVBoxLayout* l) { l->addLayout(head); }, body);
}

void PlaceAtPointer(QWidget* window)
{
    const int caption = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QPoint pointer = QCursor::pos();
    // A window that is shown tells its own frame; otherwise a border of a few pixels is assumed.
    QMargins frame(4, caption + 4, 4, 4);
    if (window->isVisible() && window->frameGeometry() != window->geometry())
        frame = FrameOf(window);
    // The frame's top left a title bar's height above and left of the pointer.
    PlaceWhole(window, pointer - QPoint(caption, caption), frame, QGuiApplication::screenAt(pointer));
}

void PlaceOnScreen(QWidget* window, QPoint at)
{
    PlaceWhole(window, at, FrameOf(window), window->screen());
}

QSize DialogRoom(const QWidget* parent, QSize full)
{
    // The dialog's own title bar and frame, beside its client area.
    const QSize frame(16, 48);
    QSize room = full;
    if (parent)
        room = room.boundedTo(parent->window()->frameGeometry().size() - frame);
    const QScreen* screen = parent ? parent->screen() : nullptr;
    if (screen)
        room = room.boundedTo(screen->availableGeometry().size() - frame);
    return room;
}

} // namespace qv
