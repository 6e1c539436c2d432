#pragma once
// The tokens of a T-SQL text as the server reads it: white space of any kind (U+3000 among it)
// and comments skipped ("--" to the end of the line, which a CR, an LF or both end; "/* */"
// nested), strings ('…', N'…') and quoted names ([…], "…") closed, with their doubled closing
// character inside. Every reader of T-SQL text that needs to know what is code, what is quoted and
// what is comment goes through this one reading (the map in docs/ARCHITECTURE.md names them). It
// lives in the platform because the connection's readers of a batch (transaction, session
// settings, parameters) are the lowest of its readers; it needs Qt Core only.
//
// Words: a letter (any character above U+007F but a space counts), "_", "#" or "@" first, then those, the
// digits and "$"; a word that begins with "@" is a variable. Numbers: digits, or "." and a digit,
// then digits and "."; an exponent: "e", then a sign, then digits, both optional (the server reads
// "9E", "9E+" and "9E-" as 9E0, so "1E--" is the number "1E-" and the symbol "-"); "0x" and hex
// digits. Any other character is a symbol of its own.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace qv {

struct TsqlToken {
    enum Kind { Word, Variable, Number, String, QuotedName, Symbol };
    Kind kind = Word;
    qsizetype begin = 0;
    qsizetype end = 0; // one past the last character
    bool national = false; // a string written N'…'

};

// Where a comment that starts at `i` ends: the index after a block comment ("*/" of the outermost
// one), or of the CR or LF that ends a line comment (the text's end when none does). `i` itself
// when no comment starts there; -1 for a block comment that is not closed.
qsizetype TsqlCommentEnd(QStringView text, qsizetype i);

// Goes on through a block comment at `i` whose nesting is `depth` (1 just after its "/*", inner
// comments counted): the index after the "*/" that closes it, `depth` then 0; the text's end when
// it does not close there, `depth` then the nesting still open (a reader of text line by line
// carries it to the next line).
qsizetype TsqlBlockCommentRest(QStringView text, qsizetype i, int& depth);

// The index after a string or quoted name that starts at `i` (its opening quote or bracket, or
// the N of N'…'), its doubled closers inside; `i` when none starts there; -1 when it is not closed.
qsizetype TsqlQuotedEnd(QStringView text, qsizetype i);

// Where the blanks and comments that begin at `i` end: the start of the next token, or the text's
// end; -1 when a block comment there is not closed.
qsizetype TsqlGapEnd(QStringView text, qsizetype i);

// The token that starts at `i` (neither a blank nor a comment starts there), into `t`. False when
// it is a string or quoted name that is not closed (`t` then runs to the text's end).
bool TsqlTokenAt(QStringView text, qsizetype i, TsqlToken& t);

// The first token at or after `i`, past blanks and comments, into `t`. False when there is none,
// or when it (or a comment before it) is not closed.
bool TsqlNextToken(QStringView text, qsizetype i, TsqlToken& t);

// Whether the token is the word `word`, in any case.
bool TsqlIsWord(QStringView text, const TsqlToken& t, QLatin1String word);

// Appends the tokens of the text to `out`. False when a string, a quoted name or a block comment
// is not closed (`out` then holds the tokens before it).
bool TsqlTokens(QStringView text, std::vector<TsqlToken>& out);

// The text of a string or quoted-name token without its quotes, doubled closers made single.
QString TsqlUnquoted(QStringView text, const TsqlToken& token);

// The parts of a dotted name ("[my db].dbo.[t.x]" gives "my db", "dbo", "t.x"), cut at each "."
// token: a quoted name without its quotes and with every character it holds ("[ Orders]" gives
// " Orders"), other tokens as written; the blanks and comments outside quotes are no part of a
// name: between two tokens of one part they stand as one blank, around a "." and at either end
// as nothing. "db..t" keeps its empty part. A quoted name not closed runs to the text's end.
// AsWritten keeps each quoted token as written and ends the name at the first blank, comment or
// ";" outside quotes (a name followed by an alias or the rest of a statement); an empty name then
// gives no parts.
enum class TsqlNamePartsMode { Unquoted, AsWritten };
QStringList TsqlNameParts(QStringView text, TsqlNamePartsMode mode = TsqlNamePartsMode::Unquoted);

// Where the dotted name that ends the text begins (the name typed before a caret): the start of
// the run of words, quoted names (the last one may be open: it is being typed) and "." symbols
// that ends the text, each name followed by a "." and nothing between two of them ("[my db].dbo."
// at the end of "from [my db].dbo." begins at its "["). With lastPart, the start of the name's
// last part instead (the text's size when the text ends with "."). The text's size when the text
// ends with anything else: a blank, a comment, a string, another symbol.
qsizetype TsqlTrailingNameStart(QStringView text, bool lastPart = false);

} // namespace qv
