#pragma once
// The controls of a shown window that show less than their texts need, or reach past the widget
// that holds them (a strip cut off at an edge): buttons, labels and line edits (those of spin
// boxes too), each named with its size and the size it needs.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace qvtest {

inline QStringList ClippedControls(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w)))
            continue;
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        const QString text = w->property("text").toString();
        // A line edit needs room for its text (not for its default width) one line high; a label
        // that wraps needs the height of its lines at its width.
        QSize hint = w->sizeHint();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            hint = QSize(edit->fontMetrics().horizontalAdvance(edit->text()) + 8, edit->fontMetrics().height());
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap())
            hint = QSize(0, label->heightForWidth(label->width()));
        if (w->width() < hint.width() || w->height() < hint.height())
            out << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6").arg(name, text).arg(w->width()).arg(w->height()).arg(hint.width()).arg(hint.height());
        const QWidget* parent = w->parentWidget();
        if (parent && !parent->rect().contains(w->geometry()))
            out << QStringLiteral("%1 \"%2\" past its parent").arg(name, text);
    }
    return out;
}

} // namespace qvtest
