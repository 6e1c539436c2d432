/*
 * Finds the comment lines in a script with a small character scanner and turns them into list
 * rows, drawn text and a cell grid. CommentRows carries one scan state from line to line, so a
 * block comment or literal may span lines, and stores in each row the state its line began with.
 * DrawCommentText takes such a start state and walks the text again with the same marks to flag
 * each character. GridRows flattens the finished rows.
 */
#include "tools/comment/comment_text.h"

#include "services/qvstrings.h"

namespace qv::comment {

// A mark counts only in plain text, so '--' inside a literal is ignored. A doubled quote closes
// and reopens the literal, which leaves the state as it was.
bool ScanCommentLine(const QString& line, int& state)
{
    bool found = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
        if (c == QLatin1Char('\'')) {
            if (state == stPlain)
                state = stString;
            else if (state == stString)
                state = stPlain;
        } else if (c == QLatin1Char('"')) {
            if (state == stPlain)
                state = stName;
            else if (state == stName)
                state = stPlain;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-') && state == stPlain) {
            state = stLine;
            found = true;
            ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*') && state == stPlain) {
            state = stBlock;
            found = true;
            ++i;
        } else if (c == QLatin1Char('*') && next == QLatin1Char('/') && state == stBlock) {
            state = stPlain;
            found = true;
            ++i;
        }
    }
    // The state test catches lines in the middle of a block, which carry no mark themselves.
    return found || state == stBlock;
}

int TabFillWidth(const QString& before, int tabWidth)
{
    // A width of zero or less becomes 1, since the modulo below would otherwise divide by zero.
    const int t = tabWidth > 0 ? tabWidth : 1;
    int columns = 0;
    for (const QChar c : before) {
        if (c == QLatin1Char('\t'))
            columns += t - columns % t;
        else
            columns += DisplayWidth(QStringView(&c, 1));
    }
    // The result is 1 to t, never 0: with width 4, "ab" gives 2 and "abcd" gives 4.
    return t - columns % t;
}

QString NoCommentText()
{
    return QStringLiteral("（コメントはありません）");
}

QList<CommentRow> CommentRows(const QString& name, const QString& type, const QStringList& lines, bool zeroBase)
{
    QList<CommentRow> rows;
    int state = stPlain;
    for (int i = 0; i < lines.size(); ++i) {
        // A "--" comment ends with its line; left in stLine, the scanner would find no mark in any
        // later line.
        if (state == stLine)
            state = stPlain;
        // Saved first because the scan overwrites state.
        const int start = state;
        if (!ScanCommentLine(lines.at(i), state))
            continue;
        CommentRow r;
        if (rows.isEmpty()) {
            r.name = name;
            r.type = type;
        }
        r.line = QString::number(i + (zeroBase ? 2 : 3));
        r.text = lines.at(i);
        r.startState = start;
        rows << r;
    }
    if (rows.isEmpty()) {
        CommentRow r{name, type, QStringLiteral("-"), NoCommentText(), 0, true};
        rows << r;
    }
    return rows;
}

DrawnLine DrawCommentText(const QString& text, int startState, int tabWidth)
{
    DrawnLine out;
    int state = startState == stBlock ? stBlock : stPlain;
    bool green = state == stBlock;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            break;
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        // Adds one flag per character, so text and comment stay equally long.
        const auto put = [&](const QString& s, bool g) {
            out.text += s;
            for (qsizetype k = 0; k < s.size(); ++k)
                out.comment << g;
        };
        if (c == QLatin1Char('\t')) {
            // Measured on the expanded output, so earlier tabs already count as blanks.
            put(QString(TabFillWidth(out.text, tabWidth), QLatin1Char(' ')), green);
            continue;
        }
        if (state == stPlain && c == QLatin1Char('-') && next == QLatin1Char('-')) {
            state = stLine;
            green = true;
        } else if (state == stPlain && c == QLatin1Char('/') && next == QLatin1Char('*')) {
            state = stBlock;
            green = true;
            put(QStringLiteral("/*"), true);
            ++i;
            continue;
        } else if (state == stBlock && c == QLatin1Char('*') && next == QLatin1Char('/')) {
            // The closing mark is still drawn as comment; green is cleared only after it.
            put(QStringLiteral("*/"), true);
            ++i;
            state = stPlain;
            green = false;
            continue;
        } else if (c == QLatin1Char('\'') && (state == stPlain || state == stString)) {
            state = state == stPlain ? stString : stPlain;
        } else if (c == QLatin1Char('"') && (state == stPlain || state == stName)) {
            state = state == stPlain ? stName : stPlain;
        }
        put(QString(c), green);
    }
    return out;
}

QList<QStringList> GridRows(const QList<CommentRow>& rows)
{
    QList<QStringList> out;
    out << QStringList{QStringLiteral("プログラム名"), QStringLiteral("タイプ"), QStringLiteral("行番号"),
                       QStringLiteral("コメント")};
    for (const CommentRow& r : rows)
        out << QStringList{r.name, r.type, r.line, r.text};
    out << QStringList{QString(), QString(), QString(), QString()};
    return out;
}

} // namespace qv::comment
