#pragma once
// Helpers many windows share in their dealings with the user: committing the edit in progress
// before a command reads the controls, the find-next step of a list window's search box, the
// filling of a drop-down list, and two pieces of form layout: a field set in a grid behind its
// caption, a pane with a head above its body.
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QGridLayout;
class QLayout;
class QLineEdit;
class QTreeWidget;
class QWidget;

namespace qv {

// Runs the exit handling of the active control (a grid cell's editor, an edit, a combo box)
// so that the value being edited is committed before a command reads it. The active control
// is window's focus child, or the application's focus widget without a window; nothing
// happens unless it has the focus. It keeps the focus (an item view's cell editor, closed by
// the commit, leaves it to its view).
void ExitActiveControl(QWidget* window = nullptr);

// The find-next step of a list's search box: the edit gets the focus; an empty text does
// nothing. The items after the selected one (the first selected in list order), then from the first through the selected one
// (FindListItem) are searched for the edit's text in their caption and first sub-item; a match
// becomes the only selected item, the current one, and is scrolled to the top of the view.
// Without a match "検索対象が見つかりませんでした。" is shown through notFound (default: a
// warning box). True when an item was found.
// moreTexts: further texts an item is searched in (a list that shows only the start of its
// entries gives the rest).
bool SearchListView(QLineEdit* edit, QTreeWidget* list,
                    const std::function<void(const QString&)>& notFound = nullptr,
                    const std::function<QStringList(int)>& moreTexts = nullptr);

// The filling of a drop-down list when it opens: the wait cursor while read runs (read usually
// opens a statement and collects a column, db::ColumnTexts), then the list cleared and given
// what read returned. A read that throws leaves the list as it was; the error goes on.
void FillDropDown(QComboBox* combo, const std::function<QStringList()>& read);

// A field of a form in a grid: its caption at (row, column), the field in the next column,
// across `columns` columns.
void AddCaptioned(QGridLayout* grid, int row, int column, const QString& caption, QWidget* field, int columns = 1);
void AddCaptioned(QGridLayout* grid, int row, int column, const QString& caption, QLayout* field, int columns = 1);

// A panel (without a parent yet: a splitter's pane) that holds `head` above `body`, the body
// taking the rest of its height, with no margins of its own.
QWidget* HeadedPanel(QWidget* head, QWidget* body);
QWidget* HeadedPanel(QLayout* head, QWidget* body);

} // namespace qv
