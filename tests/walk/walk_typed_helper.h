#pragma once
// What is typed is what is sent: the walk types a unique marker into every field a user can type
// into in a definition window (the name panel and every page but the source and data pages:
// line boxes, editable combo boxes, number and date boxes, text editors, and each cell of the
// grids' first row, a cell with an edit button through its dialog), applies the window with its
// 作成 command with the DDL preview on (the option set in the option dialog as a user sets it),
// and looks for each marker in the script the preview shows; the preview is then cancelled and
// the window closed without its changes. A marker fits its field: a unique identifier, or a
// unique number (a date, a time) where the field takes only that. A field whose marker is not in
// the script fails the part with window and field, unless FieldsNotSent() names it with the
// reason its text never reaches SQL; a listed field whose marker arrives fails too (the list
// stays true). Part "typed-objects": one object of each definition window kind of the demo;
// "typed-agent": a job, a new job and a shared schedule.
#include <QList>
#include <QString>

namespace qvwalk {

struct NotSentField {
    const char* window; // the window's class
    const char* field;  // the field's name as the walk reports it
    const char* reason;
};
// The fields whose text never reaches the window's SQL, each with its reason.
const QList<NotSentField>& FieldsNotSent();
QString NotSentReason(const QString& windowClass, const QString& field);

// Part "typed-cancel": in one window of each definition kind, every text field and every text
// cell of the grids' first rows is typed into and left with Esc; the window must hold what it held
// (every field, every cell, Modified, 作成), and where 作成 was on, its DDL preview must be byte
// for byte the one shown before.
// The child's parts "typed-objects", "typed-agent" and "typed-cancel".
void TypedIsSent(const QString& part);

} // namespace qvwalk
