#include "tables/form_page_frame.h"

#include "services/qvform.h"
#include "connection/window_session.h"

#include <QHBoxLayout>
#include <QScrollArea>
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

void ScrollWhenLow(QWidget* page)
{
    auto* body = new QWidget;
    body->setObjectName(page->objectName() + QStringLiteral("Body"));
    body->setLayout(page->layout()); // the layout's widgets move with it
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    auto* fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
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
