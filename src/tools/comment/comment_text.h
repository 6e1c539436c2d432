#pragma once
// The comment check without a window: which lines of an object's script hold comments, the
// rows the list shows for them, how the comment column colours a line and the texts that go
// to the clipboard.
#include <QList>
#include <QString>
#include <QStringList>

namespace qv::comment {

// The state of the scan at a character: plain text, inside "/* … */", after "--", inside a
// '…' literal, inside a "…" name.
enum ScanState { stPlain = 0, stBlock = 1, stLine = 2, stString = 3, stName = 4 };

// Walks one line from the state `state` (updated). True when a comment mark was found on the
// line or the line ends inside a block comment.
bool ScanCommentLine(const QString& line, int& state);

// The blanks a tab becomes after `before` with tab width `tabWidth`: the display columns of the
// text before it (tabs to the next multiple, half-width characters 1, others 2), then
// tabWidth − (columns mod tabWidth).
int TabFillWidth(const QString& before, int tabWidth);

struct CommentRow {
    QString name, type, line, text; // the four cells
    int startState = 0;             // scan state at the start of the line
    bool noComment = false;         // the "（コメントはありません）" row
};

QString NoCommentText(); // "（コメントはありません）"

// The rows of one object's script lines: one per comment line (name and type only on the
// first), or the single "-" row when there is none. Line numbers are the line index + 3, one
// less when the editors number lines from zero.
QList<CommentRow> CommentRows(const QString& name, const QString& type, const QStringList& lines, bool zeroBase);

// The comment column as drawn: the characters (tabs expanded, cut at a line break) and for
// each one whether it is drawn as comment (green).
struct DrawnLine {
    QString text;
    QList<bool> comment;
};
DrawnLine DrawCommentText(const QString& text, int startState, int tabWidth);

// The list as cells: the heading row, the data rows and one blank row.
QList<QStringList> GridRows(const QList<CommentRow>& rows);

} // namespace qv::comment
