#pragma once
// A pick from a combo box as the user makes it: the drop-down list opened and the item clicked.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace qvtest {

// Picks the item `text` (exactly, letter case counting) of the combo box's drop-down list with a
// click on it.
inline void PickFromList(QComboBox* box, const QString& text)
{
    box->showPopup();
    QCoreApplication::processEvents();
    QAbstractItemView* view = box->view();
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(i, 0) << text.toStdString();
    const QModelIndex index = view->model()->index(i, box->modelColumn(), box->rootModelIndex());
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
    if (box->view()->isVisible())
        box->hidePopup();
    QCoreApplication::processEvents();
}

} // namespace qvtest
