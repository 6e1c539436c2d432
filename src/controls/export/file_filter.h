#pragma once
// File dialog filters: the program keeps them in the "Caption(*.x)|*.x|…" pairs of its stored
// options and texts; the Qt file dialogs take "Caption(*.x);;…". Every file dialog gets its
// filter through this one converter.
#include <QString>

namespace qv {

// "Caption(*.x)|*.x|Other(*.y)|*.y" → "Caption(*.x);;Other(*.y)"; a text without "|" is taken
// as already in Qt's form.
QString QtFileFilter(const QString& filter);

} // namespace qv
