#include "tables/form_page_frame.h"

#include "services/qvform.h"
#include "connection/window_session.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv {

TfraFormPage::TfraFormPage(const QString& name, QWidget* parent) : QFrame(parent)
{
    setObjectName(name);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    m_topRow = new QHBoxLayout(pnlTop);
    m_topRow->setContentsMargins(6, 6, 6, 6);
    m_column->addWidget(pnlTop);
}

TqvForm* TfraFormPage::Form() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<TqvForm*>(w))
            return f;
    return nullptr;
}

IConnectionWindow* TfraFormPage::Connection() const
{
    TqvForm* f = Form();
    return f ? f->OwnerForm() : nullptr;
}

TObjectSession* TfraFormPage::Session() const { return ConnectionSession(Connection()); }

} // namespace qv
