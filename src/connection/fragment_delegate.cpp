/*
 * Draws the cells of the object list, leaving the default look in place except where the callbacks
 * ask for more. paint takes over columns 5 and 6 of an index row when both callbacks answer true
 * and the cell's text reads as a number; the base class draws the rest. initStyleOption serves
 * both paths, since the base paint calls it too, so the red text of column 8 needs no painting of
 * its own. The thresholds are read from qvOption at each paint.
 */
#include "connection/fragment_delegate.h"

#include "services/options.h"
#include "connection/index_maintenance.h"

#include <QApplication>
#include <QPainter>

namespace qv {

namespace {
// Sub-items count from 0 after the caption, so sub 2 is column 3 and sub 7 is column 8.
QString SubItem(const QModelIndex& index, int sub)
{
    return index.siblingAtColumn(sub + 1).data(Qt::DisplayRole).toString();
}
constexpr int Margin = 5;
} // namespace

TFragmentDelegate::TFragmentDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

bool TFragmentDelegate::indexRow(const QModelIndex& index) const
{
    return SubItem(index, 2) == QLatin1String("INDEX");
}

void TFragmentDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Column 8 turns red when sub-item 7 holds a count above 0.
    if (ownDrawing && ownDrawing() && index.column() == 8) {
        bool ok = false;
        const int n = SubItem(index, 7).trimmed().toInt(&ok);
        if (ok && n > 0)
            option->palette.setColor(QPalette::Text, Qt::red);
    }
}

void TFragmentDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int column = index.column();
    // The two figure columns of an index row while the figures are shown; a figure that is
    // no number (no permission) is drawn as text.
    double f = 0;
    const QString value = index.data(Qt::DisplayRole).toString();
    // Calling an empty std::function throws, so each callback is tested before it is called.
    // ReadFraction fills f, which is used only when own is true.
    const bool own = ownDrawing && ownDrawing() && barsShown && barsShown() && (column == 5 || column == 6) &&
                     indexRow(index) && index::ReadFraction(value, f);
    if (!own) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Background and selection as the list draws them, without the text.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor textColour =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QRect textRect = option.rect.adjusted(Margin, 0, -Margin, 0);
    painter->save();
    if (column == 5) {
        const index::Bar bar = index::FragmentBar(f, option.rect, qvOption.IdxReorganize, qvOption.IdxRebuild);
        painter->fillRect(bar.frame, QColor(192, 192, 192));
        painter->fillRect(bar.bar, bar.colour);
        // Black in a selected row too, because this text lies on the silver frame and the bar, not
        // on the selection background.
        painter->setPen(Qt::black);
        painter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(bar.text, Qt::ElideRight, textRect.width()));
    } else {
        painter->setPen(textColour);
        painter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(index::PagesText(value), Qt::ElideRight, textRect.width()));
    }
    painter->restore();
}

} // namespace qv
