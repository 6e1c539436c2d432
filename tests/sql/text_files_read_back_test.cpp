// A text file the program wrote for the user reads back as itself in every window that reads one:
// each encoding the option offers, with and without its mark, through each writer, read by each
// reader under that option (and, for a file with its mark, under every other option too). A
// writer whose encoding cannot hold the text writes it in UTF-8 with its mark, as the answer its
// question gives by default does.
#include "sql/memo_text.h"
#include "sql/sql_template.h"

#include "services/textfiles.h"
#include "editor/editor_strings.h"
#include "platform/textcodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QString Awkward()
{
    return QString::fromUtf8("select N'〜 − — ‖ ¥ ¢ £ ¬ ‾ ① Ⅰ ㈱ 髙 﨑 ～ ￥ 😀 𠮷 か\u3099 e\u0301'\r\n"
                             "-- ｱｲｳ 漢字 \\ ~\r\n");
}

// The encoding and mark a writer that asks ends with: its own when it holds the text, else
// UTF-8 with its mark (the question's default answer).
struct Written {
    const TextEncoding* encoding;
    bool mark;
};
Written AsAnswered(const QString& text, const TextEncoding& e, bool mark)
{
    if (e.firstUnheld(text) < 0)
        return {&e, mark};
    return {&TextEncoding::get(TextEncoding::Utf8), true};
}

struct Writer {
    const char* name;
    std::function<void(const QString& path, const QString& text, const TextEncoding& e, bool mark)> write;
};
struct Reader {
    const char* name;
    bool chosenIsOption; // false: reads SHIFT-JIS where the file has no mark (the templates)
    std::function<QString(const QString& path, const TextEncoding& option, qsizetype* undecodable)> read;
};

const Writer kWriters[] = {
    {"the SQL window's 保存",
     [](const QString& path, const QString& text, const TextEncoding& e, bool mark) {
         const Written w = AsAnswered(text, e, mark);
         TEditorStrings lines;
         lines.SetTextStr(text);
         lines.WriteBOM = w.mark;
         lines.SaveToFile(path, *w.encoding);
     }},
    {"a string list (scripts, source history)",
     [](const QString& path, const QString& text, const TextEncoding& e, bool mark) {
         const Written w = AsAnswered(text, e, mark);
         WriteTextFileLines(path, SplitTextLines(text), *w.encoding, w.mark);
     }},
    {"a work file (SQL history, favourites)",
     [](const QString& path, const QString& text, const TextEncoding& e, bool) {
         WritePrivateTextFileLines(path, SplitTextLines(text), e);
     }},
};

const Reader kReaders[] = {
    {"the script window", true,
     [](const QString& path, const TextEncoding& option, qsizetype* undecodable) {
         const TextFileText t = ReadTextFileText(path, option);
         *undecodable = t.undecodableLine;
         return t.text;
     }},
    {"the SQL window", true,
     [](const QString& path, const TextEncoding& option, qsizetype* undecodable) {
         TEditorStrings lines;
         const FilesLoaded loaded = LoadFilesIntoLines(lines, {path}, option);
         *undecodable = loaded.lossyLine;
         return lines.GetTextStr();
     }},
    {"the sample window", true,
     [](const QString& path, const TextEncoding& option, qsizetype* undecodable) {
         const TextEncoding& e = FileMarkedEncoding(path, option);
         *undecodable = FirstUndecodableLine(path, e);
         TEditorStrings lines;
         lines.LoadFromFile(path, &option);
         return lines.GetTextStr();
     }},
    {"the work files", true,
     [](const QString& path, const TextEncoding& option, qsizetype*) { return JoinTextLines(ReadPrivateTextFileLines(path, option)); }},
    {"the generator's value files and the loader's log", true,
     [](const QString& path, const TextEncoding& option, qsizetype*) { return JoinTextLines(ReadTextFileLines(path, option)); }},
    {"the templates", false,
     [](const QString& path, const TextEncoding&, qsizetype*) { return JoinTextLines(ReadTemplateLines(path)); }},
};

} // namespace

TEST(TextFilesReadBack, EveryFileTheProgramWritesReadsBackAsItselfInEveryReader)
{
    QTemporaryDir dir;
    const QString text = Awkward();
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    int n = 0;
    for (int option = 0; option <= 4; ++option) {
        const TextEncoding& e = TextEncoding::fromOption(option);
        for (const bool mark : {true, false}) {
            for (const Writer& w : kWriters) {
                const QString path = dir.filePath(QStringLiteral("f%1.sql").arg(++n));
                w.write(path, text, e, mark);
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                const QByteArray bytes = f.readAll();
                const bool marked = bytes.startsWith(TextEncoding::get(TextEncoding::Utf8).preamble())
                                    || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
                for (const Reader& r : kReaders) {
                    // A file read back under the option it was written under, and one with a mark
                    // under every option.
                    for (int readOption = 0; readOption <= 4; ++readOption) {
                        if (readOption != option && !marked)
                            continue;
                        const TextEncoding& read = TextEncoding::fromOption(readOption);
                        const TextEncoding& chosen = r.chosenIsOption ? read : sjis;
                        if (!marked && &chosen != &e)
                            continue; // without a mark the templates read SHIFT-JIS only
                        SCOPED_TRACE(QStringLiteral("%1 %2 mark, %3, read by %4 under %5")
                                         .arg(e.displayName(), mark ? "with" : "without", w.name, r.name, read.displayName())
                                         .toStdString());
                        qsizetype undecodable = -1;
                        EXPECT_EQ(r.read(path, read, &undecodable), text);
                        EXPECT_TRUE(undecodable == -1 || undecodable == 0) << undecodable;
                    }
                }
            }
        }
    }
}

// A file whose bytes do not decode in the encoding it is read in: each reader that says so names
// the first such line; the text holds U+FFFD for the bytes. A file without text names none.
TEST(TextFilesReadBack, BytesThatDoNotDecodeAreNamedWithTheirLine)
{
    QTemporaryDir dir;
    const TextEncoding& sjis = TextEncoding::get(TextEncoding::Ansi);
    const struct {
        const char* what;
        QByteArray bytes;
        const TextEncoding* option;
        qsizetype line;
    } cases[] = {
        {"SHIFT-JIS 85 40", "select 1\r\ngo\r\nselect N'\x85\x40'\r\n", &sjis, 3},
        {"SHIFT-JIS lead byte at the end", "select 1\r\n\x81", &sjis, 2},
        {"UTF-8 after its mark", "\xEF\xBB\xBFselect 1\r\n\xFF\r\n", &sjis, 2},
        {"UTF-8 with a second mark", "\xEF\xBB\xBF\xEF\xBB\xBFselect 1\r\n", &sjis, 1},
        {"UTF-16 LE odd byte", QByteArray("\xFF\xFEs\0\r\0\n\0x", 9), &sjis, 2},
        {"an odd length read as UTF-16 (LE)", "abc", &TextEncoding::get(TextEncoding::Utf16LE), 1},
        // Nothing to decode: no line is named (an empty file is read into a null array).
        {"an empty file", QByteArray(), &sjis, 0},
        {"an empty file read as UTF-16 (LE)", QByteArray(), &TextEncoding::get(TextEncoding::Utf16LE), 0},
        {"a UTF-8 mark alone", "\xEF\xBB\xBF", &sjis, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("u%1.sql").arg(++n));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const TextFileText t = ReadTextFileText(path, *c.option);
        EXPECT_EQ(t.undecodableLine, c.line);
        EXPECT_EQ(FirstUndecodableLine(path, *t.encoding), c.line);
        TEditorStrings lines;
        EXPECT_EQ(LoadFilesIntoLines(lines, {path}, *c.option).lossyLine, c.line);
    }
}
