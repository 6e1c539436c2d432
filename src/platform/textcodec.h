#pragma once
// Text encodings of the program's text files (SQL, scripts, histories, logs, ini files).
//
// The `Encoding` option picks one of five encodings:
//   0 the ANSI code page (CP932, shown as "SHIFT-JIS"), 1 UTF-7, 2 UTF-8 (default),
//   3 UTF-16 little endian, 4 UTF-16 big endian; any other value acts as 0.
// CP932 and UTF-7 go through iconv. Unicode encodings have a byte-order mark that files
// written through string lists carry; UTF-7 and ANSI have none. A file is read in the encoding
// its leading mark names (UTF-8, UTF-16 LE or BE), whatever encoding was chosen; only a file
// without a mark is read in the chosen one.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace qv {

class TextEncoding {
public:
    enum Kind { Ansi = 0, Utf7 = 1, Utf8 = 2, Utf16LE = 3, Utf16BE = 4 };

    // The process-wide encoding object of a kind; never freed by callers.
    static const TextEncoding& get(Kind kind);
    // The encoding an `Encoding` option value selects (values outside 0..4 give ANSI).
    static const TextEncoding& fromOption(int value);
    // The list items shown for the option values 0..4.
    static QStringList optionNames();

    Kind kind() const { return m_kind; }
    // "SHIFT-JIS", "UTF-7", "UTF-8", "UTF-16 (LE)", "UTF-16 (BE)".
    QString displayName() const;
    // The byte-order mark (empty for ANSI and UTF-7).
    QByteArray preamble() const;

    // Plain conversions without any mark. An encoding holds a character only when the character
    // reads back as itself: one it cannot write, and one its converter writes as another
    // character (CP932 writes U+301C as U+FF5E and U+00A5 as a backslash), become "?"; bytes that are
    // not valid in it decode to U+FFFD.
    QByteArray encode(QStringView text) const;
    QString decode(QByteArrayView bytes) const;
    // The same bytes as encode; firstUnheld receives the position of the first character
    // written as "?" (-1 when every character was held).
    QByteArray encode(QStringView text, qsizetype* firstUnheld) const;
    // The position in text of the first character this encoding cannot hold (the first unit of
    // a surrogate pair, or a lone surrogate), -1 when it holds them all. UTF-8 and UTF-16 hold
    // every character. The text goes to the code page and back once; only a text that does not
    // come back whole is compared further.
    qsizetype firstUnheld(QStringView text) const;
    // The same text as decode, written over Out: a reader of many pieces keeps one string for
    // them all, where UTF-8 and UTF-16 reuse its storage (ANSI and UTF-7 replace it).
    void decodeInto(QByteArrayView bytes, QString& out) const;

private:
    explicit TextEncoding(Kind kind) : m_kind(kind) {}
    Kind m_kind;
};

// Splits a text into lines the way string lists do: CR LF, LF and a lone CR each end a line;
// a final line break does not start another line, and an empty text has no lines.
QStringList SplitTextLines(QStringView text);
// Joins lines as string lists write them: every line followed by CR LF.
QString JoinTextLines(const QStringList& lines);

// The one reader of a text file the user chose or the program wrote for the user.
//
// The encoding a file's bytes are read in: the one a leading byte-order mark names (UTF-8,
// UTF-16 LE or BE), whatever `chosen` is; `chosen` for bytes without a mark.
const TextEncoding& MarkedEncoding(QByteArrayView head, const TextEncoding& chosen);
// The same for a file, from its first bytes; *mark (when given) says whether the file begins
// with the mark of the encoding returned. Throws when the file cannot be opened.
const TextEncoding& FileMarkedEncoding(const QString& fileName, const TextEncoding& chosen, bool* mark = nullptr);
// The first line of bytes (no mark before them) that encoding cannot read whole: bytes that
// decode to no character, a NUL, which no text holds, or in UTF-8 and UTF-16 a mark that
// decoding drops. 1-based; 0 when every line reads whole. A character SHIFT-JIS (CP932) has more
// than one code for reads whole in any of them; saving writes its one code (ⅰ EE EF as FA 40,
// ￢ EE F9 or FA 54 as 81 CA, ∵ 87 9A or FA 5B as 81 E6).
qsizetype FirstUndecodableLine(QByteArrayView bytes, const TextEncoding& encoding);
// The same over a file, read in pieces of whole lines, after a leading mark of encoding. Read
// errors throw.
qsizetype FirstUndecodableLine(const QString& fileName, const TextEncoding& encoding);
// Bytes FirstUndecodableLine has decoded into a text so far in this process (valid UTF-8 is
// checked in place and not counted).
qint64 UndecodableCheckDecodedBytes();

// A text file as read: its text, the encoding it was read in, whether it began with that
// encoding's mark and the first line with bytes that do not decode (0: none; those bytes read
// as U+FFFD).
struct TextFileText {
    QString text;
    const TextEncoding* encoding = nullptr;
    bool mark = false;
    qsizetype undecodableLine = 0;
};
TextFileText DecodeTextFile(QByteArrayView bytes, const TextEncoding& chosen);
// Reads and decodes a whole file so. Failures throw qv::Exception with the file name in the
// message.
TextFileText ReadTextFileText(const QString& fileName, const TextEncoding& chosen);

// Whole-file read (the text of ReadTextFileText, without the search for undecodable bytes) and
// write. Failures throw qv::Exception with the file name in the message.
QString ReadTextFile(const QString& fileName, const TextEncoding& chosen);
QStringList ReadTextFileLines(const QString& fileName, const TextEncoding& chosen);
void WriteTextFile(const QString& fileName, QStringView text, const TextEncoding& encoding,
                   bool withMark);
// String-list form: lines each ended by CR LF, with the encoding's mark unless told otherwise.
void WriteTextFileLines(const QString& fileName, const QStringList& lines,
                        const TextEncoding& encoding, bool withMark = true);

} // namespace qv
