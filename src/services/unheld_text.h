#pragma once
// Text written in a code page that cannot hold every character: the writers find the first such
// character before anything reaches the file and ask the user what to do. Nothing is written
// with "?" in place of a character unless the user said so.
#include "platform/textcodec.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv {

// A character an encoding cannot hold and where it stands ("2 行目の Name 列", "12 行目の 5 文字目").
struct UnheldCharacter {
    QString character; // a surrogate pair whole
    QString where;
};

// The character of text at pos, a surrogate pair whole.
QString CharacterAt(QStringView text, qsizetype pos);
// "U+1F600".
QString CodePointText(const QString& character);

// The first character of lines that encoding cannot hold, with its line (the first line is
// firstLine) and character position (from 1); none when it holds them all.
std::optional<UnheldCharacter> FindUnheldInLines(const QStringList& lines, const TextEncoding& encoding,
                                                 qsizetype firstLine = 1);

// The same search over a text given in pieces (CR LF, LF and a lone CR end a line; no piece
// ends inside a surrogate pair): take each piece in order; found() is the first character that
// encoding cannot hold, once there is one. Half of a surrogate pair standing alone is no
// character any encoding holds but UTF-16, which writes the unit as it stands: in UTF-8 it is
// found too.
class UnheldTextScan {
public:
    explicit UnheldTextScan(const TextEncoding& encoding) : m_encoding(encoding) {}
    void take(QStringView piece);
    const std::optional<UnheldCharacter>& found() const { return m_found; }

private:
    void pass(QStringView text);
    const TextEncoding& m_encoding;
    qsizetype m_line = 0;
    qsizetype m_column = 0;
    bool m_afterCr = false;
    std::optional<UnheldCharacter> m_found;
};

enum class UnheldAnswer { Utf8, Replace, Cancel };

// The question: the character, its code point, where it stands and the encoding's name; the
// answers "UTF-8で出力(&U)" (UTF-8 with its mark), "置き換えて出力(&R)" ("?" for each such
// character) and "キャンセル". For half of a surrogate pair standing alone, which UTF-8 cannot
// hold either, the question says so and has no UTF-8 answer.
QString UnheldQuestion(const UnheldCharacter& c, const TextEncoding& encoding);
UnheldAnswer AskUnheldCharacter(const UnheldCharacter& c, const TextEncoding& encoding);

// A text file about to be written in encoding: the encoding and mark to write it with, asked
// about when a character of lines cannot be held (UTF-8 with its mark, or encoding as it is
// with replacements); none when the user cancels.
struct TextFileEncoding {
    const TextEncoding* encoding = nullptr;
    bool mark = false;
};
std::optional<TextFileEncoding> ChooseTextFileEncoding(const QStringList& lines, const TextEncoding& encoding,
                                                       bool mark);
// The same for a character already found (none: the encoding as it is).
std::optional<TextFileEncoding> ChooseTextFileEncoding(const std::optional<UnheldCharacter>& unheld,
                                                       const TextEncoding& encoding, bool mark);

} // namespace qv
