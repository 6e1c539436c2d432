#include "shell/dialog_fit.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QWidget>

namespace qv {

void ScrollPages(QTabWidget* pages)
{
    const int current = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        if (qobject_cast<QScrollArea*>(page))
            continue;
        const QString caption = pages->tabText(i);
        const bool visible = pages->isTabVisible(i);
        const bool enabled = pages->isTabEnabled(i);
        pages->removeTab(i);
        auto* area = new QScrollArea;
        area->setObjectName(page->objectName().isEmpty() ? QString() : page->objectName() + QStringLiteral("Scroll"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(page);
        pages->insertTab(i, area, caption);
        pages->setTabVisible(i, visible);
        pages->setTabEnabled(i, enabled);
    }
    pages->setCurrentIndex(current);
    // The least size the dialog's layout keeps was the pages' own: it is the scroll areas' now.
    for (QWidget* w = pages; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->updateGeometry();
        if (w->layout())
            w->layout()->invalidate();
    }
}

} // namespace qv
