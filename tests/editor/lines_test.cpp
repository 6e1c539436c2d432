#include "editor/editor_fountain.h"
#include "editor/editor_strings.h"
#include "editor/row_text.h"
#include "editor/screen_strings.h"
#include "platform/file_pieces.h"
#include "platform/textcodec.h"
#include "store_client_helper.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::Dump;

TEST(EditorLines, TextAndLineOperations)
{
    TEditorStrings l;
    l.SetTextStr(u"a\r\nb");
    EXPECT_EQ(Dump(l.Store()), QStringList({"a|c", "b|e"}));
    l.SetTextStr(u"a\r\n");
    EXPECT_EQ(Dump(l.Store()), QStringList({"a|c"}));
    EXPECT_EQ(l.Count(), 1);

    l.SetTextStr(u"a\r\nb");
    l.Store().UndoObj().Clear();
    EXPECT_EQ(l.Add("x"), 2);
    EXPECT_EQ(Dump(l.Store()), QStringList({"a|c", "b|c", "x|e"}));
    l.Store().Undo();
    EXPECT_EQ(Dump(l.Store()), QStringList({"a|c", "b|e"}));

    l.Insert(l.Count(), "y"); // same as Add
    EXPECT_EQ(l.GetTextStr(), "a\r\nb\r\ny");
    l.Insert(0, "first");
    l.Put(1, "A");
    EXPECT_EQ(l.ToStringList(), QStringList({"first", "A", "b", "y"}));
    EXPECT_THROW(l.Get(4), EStringListError);
    EXPECT_THROW(l.Insert(9, "z"), EStringListError);
}

TEST(EditorLines, DeleteOfAWrappedLineIsOneStep)
{
    TEditorStrings l;
    l.Store().WrapOption().SetWrapByte(20);
    l.Store().SetWordWrap(true);
    l.SetTextStr(QString("one\r\n") + QString(50, 'w') + "\r\nthree\r\n");
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Store().Count(), 5);
    l.Store().UndoObj().Clear();
    l.Delete(1);
    EXPECT_EQ(l.ToStringList(), QStringList({"one", "three"}));
    EXPECT_EQ(l.Store().UndoObj().UndoCount(), 1);
    l.Store().Undo();
    EXPECT_EQ(l.Get(1), QString(50, 'w'));
}

TEST(EditorLines, UpdateBracketsNotifyOnce)
{
    auto store = std::make_shared<TEditorScreenStrings>();
    qvtest::FakeEditor ed;
    store->AddClient(&ed);
    TEditorStrings l(&store, &ed);
    l.BeginUpdate();
    l.Add("a");
    l.Add("b");
    l.Add("c");
    EXPECT_TRUE(ed.changes.empty());
    l.EndUpdate();
    EXPECT_EQ(ed.changes.size(), 1u);
    EXPECT_EQ(ed.relayouts, 1);
    EXPECT_EQ(l.ToStringList(), QStringList({"a", "b", "c"}));
}

TEST(EditorLines, FileRoundTripInEveryEncoding)
{
    const QString text = QString::fromUtf8("select 'あいう' -- 注釈\r\nfrom t\r\n") + QChar(0) + "after nul";
    for (auto kind : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE, TextEncoding::Ansi,
                      TextEncoding::Utf7}) {
        const TextEncoding& enc = TextEncoding::get(kind);
        const QString file = qvtest::testHome() + "/rt" + QString::number(int(kind)) + ".sql";
        TEditorStrings out;
        out.SetTextStr(text);
        out.WriteBOM = true;
        out.SaveToFile(file, enc);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith(enc.preamble())) << int(kind);

        TEditorStrings in;
        in.LoadFromFile(file, &enc);
        EXPECT_EQ(in.GetTextStr(), text) << int(kind); // the NUL and the text after it stay
        EXPECT_EQ(in.Count(), 3);
        if (!enc.preamble().isEmpty()) {
            TEditorStrings detected; // the byte-order mark picks the encoding
            detected.LoadFromFile(file);
            EXPECT_EQ(detected.GetTextStr(), text) << int(kind);
        }
    }
    TEditorStrings noMark;
    noMark.SetTextStr(u"x");
    noMark.WriteBOM = false;
    const QString file = qvtest::testHome() + "/nomark.sql";
    noMark.SaveToFile(file, TextEncoding::get(TextEncoding::Utf8));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("x"));
    EXPECT_THROW(noMark.LoadFromFile(qvtest::testHome() + "/missing.sql"), Exception);
}

TEST(EditorLines, LargeFileLoadsInPiecesAcrossLineEnds)
{
    // Over 4 MB so the loader works in several pieces; CR LF pairs must not be split.
    QString line = QString(61, 'q') + "\r\n";
    QString text;
    text.reserve(line.size() * 80000);
    for (int i = 0; i < 80000; ++i)
        text += line;
    const QString file = qvtest::testHome() + "/big.sql";
    TEditorStrings out;
    out.SetTextStr(text);
    out.SaveToFile(file, TextEncoding::get(TextEncoding::Utf16LE));
    TEditorStrings in;
    in.LoadFromFile(file);
    EXPECT_EQ(in.Count(), 80000);
    EXPECT_EQ(in.Store().Count(), 80000);
    EXPECT_EQ(in[79999], QString(61, 'q'));
}

TEST(EditorLines, ALoadKeepsOneReadAndOneDecodedBufferWhateverTheFileSize)
{
    // Fresh storage for every piece read or decoded is fresh memory a piece: a 50 MB script
    // paid about 3,600 page faults for it. The counts of a 3 MB and a 24 MB file are the same.
    const QByteArray line = "select qq, rr from dbo.tt where ss = N'表' -- 行\r\n";
    for (const auto kind : {TextEncoding::Utf8, TextEncoding::Utf16LE}) {
        std::vector<qint64> made;
        for (const int mb : {3, 24}) {
            const QString file = qvtest::testHome() + "/pieces" + QString::number(mb) + ".sql";
            {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                const QByteArray bytes = TextEncoding::get(kind).encode(QString::fromUtf8(line));
                const QByteArray block = bytes.repeated(int(1024 * 1024 / bytes.size()));
                for (int i = 0; i < mb; ++i)
                    f.write(block);
            }
            const qint64 before = TEditorStrings::LoadBuffersMade();
            TEditorStrings in;
            in.LoadFromFile(file, &TextEncoding::get(kind));
            made.push_back(TEditorStrings::LoadBuffersMade() - before);
            EXPECT_EQ(in[in.Count() - 1], QString::fromUtf8(line).chopped(2)) << int(kind) << " " << mb;
        }
        EXPECT_EQ(made[0], made[1]) << int(kind);
        EXPECT_LE(made[1], 3) << int(kind);
    }
}

TEST(EditorLines, AOneLineFileLoadsThroughAPieceSizedBufferAndIsNotReadWholeForItsStates)
{
    // A line longer than a read goes to its row piece by piece: the read buffer and the decoded
    // string stay a piece's size whatever the line's length, the row's storage grows a few times
    // (a long text moved to larger memory pays page faults for its whole length), and the
    // highlighting states the load computes do not widen the one row (its end state starts no
    // row). The counts of a 2 MB and a 12 MB line are the same but for the row's growths.
    TEditorFountain sql;
    sql.ApplySqlSyntax({"select", "from"});
    const QString unit = QStringLiteral("select a, N'表' from t where (b = 1); ");
    for (const auto kind : {TextEncoding::Utf8, TextEncoding::Utf16LE}) {
        std::vector<qint64> made;
        for (const int mb : {2, 12}) {
            QString text;
            text.reserve(mb * 1024 * 1024 + unit.size());
            while (text.size() < mb * 1024 * 1024)
                text += unit;
            const QString file = qvtest::testHome() + "/one_line.sql";
            {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(TextEncoding::get(kind).encode(text));
            }
            auto store = std::make_shared<TEditorScreenStrings>();
            store->SetDefaultFountain(&sql);
            TEditorStrings in(store);
            const qint64 buffers = TEditorStrings::LoadBuffersMade();
            const qint64 widened = TRowText::Widenings();
            const qint64 growths = TRowText::Growths();
            in.LoadFromFile(file, &TextEncoding::get(kind));
            made.push_back(TEditorStrings::LoadBuffersMade() - buffers);
            EXPECT_EQ(TRowText::Widenings(), widened) << int(kind) << " " << mb;
            EXPECT_LE(TRowText::Growths() - growths, 30) << int(kind) << " " << mb;
            ASSERT_EQ(in.Count(), 1);
            EXPECT_EQ(store->GetRows(0), raEof);
            EXPECT_TRUE(in[0] == text) << int(kind) << " " << mb;
        }
        EXPECT_EQ(made[0], made[1]) << int(kind);
        EXPECT_LE(made[1], 3) << int(kind);
    }
}

TEST(EditorLines, LargeFileWithALongLineLoadsWhole)
{
    // Pieces of the file end at line ends: a line longer than a piece, multi-byte characters and
    // a last line without a break come back as they were.
    QString text;
    for (int i = 0; i < 30000; ++i)
        text += QStringLiteral("行 %1 の文字列\r\n").arg(i);
    text += QString(1500000, QChar(u'字')) + "\r\n";
    for (int i = 0; i < 30000; ++i)
        text += QStringLiteral("after %1\r\n").arg(i);
    text += QStringLiteral("end");
    for (auto kind : {TextEncoding::Utf8, TextEncoding::Utf16BE}) {
        const QString file = qvtest::testHome() + "/long" + QString::number(int(kind)) + ".sql";
        TEditorStrings out;
        out.SetTextStr(text);
        out.WriteBOM = true;
        out.SaveToFile(file, TextEncoding::get(kind));
        TEditorStrings in;
        in.LoadFromFile(file);
        EXPECT_EQ(in.Count(), 60002) << int(kind);
        EXPECT_EQ(in[30000].size(), 1500000);
        EXPECT_TRUE(in.GetTextStr() == text) << int(kind);
    }
}

TEST(EditorLines, ALoadLooksAtEachByteOnceForLineEndsWhateverTheLineLengths)
{
    // Pieces end at line ends; a line longer than a piece is searched for its end piece by
    // piece, and only the new bytes each time: a one-line file costs its size, as lines do.
    const QString unit = QStringLiteral("select a, N'表' from t; ");
    QString oneLine;
    while (oneLine.size() < 1500000)
        oneLine += unit;
    QString lines;
    while (lines.size() < 1500000)
        lines += unit + QStringLiteral("\r\n");
    const struct {
        const char* name;
        QString text;
    } shapes[] = {
        {"one line", oneLine},
        {"one line and a break", oneLine + QStringLiteral("\r\n")},
        {"many lines", lines},
        {"lines, one long line, lines", lines + oneLine + QStringLiteral("\r\n") + lines + QStringLiteral("end")},
    };
    for (const auto kind : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        for (const auto& s : shapes) {
            const QString file = qvtest::testHome() + "/line_ends.sql";
            const QByteArray bytes = TextEncoding::get(kind).encode(s.text);
            {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
            const qint64 before = FilePieceReader::LineEndBytesSearched();
            TEditorStrings in;
            in.LoadFromFile(file, &TextEncoding::get(kind));
            const qint64 searched = FilePieceReader::LineEndBytesSearched() - before;
            EXPECT_TRUE(in.GetTextStr() == s.text) << s.name << " " << int(kind);
            EXPECT_LE(searched, bytes.size()) << s.name << " " << int(kind);
        }
    }
}

// Whether the text holds anything but blanks is read from the rows in pieces: a one-line text of
// 16 MB is not widened whole into UTF-16 for it, wherever its first character stands.
TEST(EditorLines, NonBlankTextIsFoundWithoutWideningALongRow)
{
    constexpr qsizetype kRow = 16 * 1024 * 1024;
    QString script;
    while (script.size() < kRow)
        script += QStringLiteral("select o.name, N'顧客' from sys.objects o; ");
    const struct {
        const char* name;
        QString text;
        bool nonBlank;
    } cases[] = {
        {"a script in one line", script, true},
        {"blanks, then a character at the end", QString(kRow, u' ') + QStringLiteral("\t\u3000x"), true},
        {"blanks and empty lines only", QString(kRow, u' ') + QStringLiteral("\r\n\t\u3000\r\n\r\n"), false},
        {"nothing", QString(), false},
    };
    for (const auto& c : cases) {
        TEditorStrings l;
        l.SetTextStr(c.text);
        const qint64 widenings = TRowText::Widenings();
        const qint64 decoded = TRowText::DecodedBytesHeld();
        EXPECT_EQ(l.HasNonBlankText(), c.nonBlank) << c.name;
        EXPECT_EQ(TRowText::Widenings(), widenings) << c.name;
        EXPECT_EQ(TRowText::DecodedBytesHeld(), decoded) << c.name;
    }
}
