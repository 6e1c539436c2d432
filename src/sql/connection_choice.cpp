#include "sql/connection_choice.h"

#include "services/connection_window_iface.h"
#include "services/main_window_iface.h"
#include "connection/object_window.h"

#include <QComboBox>

namespace qv {

void FillConnectionChoices(QComboBox* box, IConnectionWindow* ownerForm, const QString& own)
{
    const QString chosen = box->count() > 0 ? box->currentText() : own;
    box->clear();
    if (IMainWindow* main = MainWindow()) {
        const QComboBox* list = main->cmbDBName();
        for (int i = 0; i < list->count(); ++i)
            box->addItem(list->itemText(i), list->itemData(i));
    } else {
        box->addItem(own, QVariant::fromValue(quintptr(ownerForm)));
    }
    box->setCurrentIndex(box->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

bool ConnectionStillListed(const QComboBox* box, const QString& chosen)
{
    return box->count() > 0 && box->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

TfrmObject* ChosenOtherConnection(const QComboBox* box, const TObjectSession* current, IConnectionWindow** conn)
{
    const int i = box->currentIndex();
    if (i < 0)
        return nullptr;
    auto* c = reinterpret_cast<IConnectionWindow*>(box->itemData(i).value<quintptr>());
    auto* window = c ? dynamic_cast<TfrmObject*>(c->connectionWidget()) : nullptr;
    if (!window || window->session() == current)
        return nullptr;
    *conn = c;
    return window;
}

} // namespace qv
