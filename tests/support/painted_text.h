#pragma once
// What a widget's paint event draws as text: the widget painted onto a recording device whose
// paint engine keeps every text and glyph run it is given (its place, its font, its characters
// when the painter was given characters), in the order drawn. A glyph drawn twice at one place
// reads as bold on the screen; these records show it where a grab's pixels cannot.
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

class QWidget;

namespace qvtest {

struct PaintedText {
    QPointF at;   // the baseline origin, in the painted widget's coordinates (a glyph run drawn
                  // from glyph indexes: its place lies in its glyphs and is not kept)
    QString text; // the characters; empty for a glyph run drawn from glyph indexes
    qreal width = 0;
    QFont font;
};

// Everything `w`'s paint event draws as text (QWidget::render onto the recording device).
QList<PaintedText> PaintedTexts(QWidget* w);

} // namespace qvtest
