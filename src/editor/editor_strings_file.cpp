// Loading and saving the editor's text in one of the program's text encodings. Large files
// are read, decoded and encoded in pieces that end at line ends, so a file never exists as
// bytes, a whole decoded string and the rows at the same time (nor is it mapped: mapped pages
// would stay resident beside the rows).
#include "editor/editor_strings.h"
#include "platform/file_pieces.h"
#include "platform/file_write.h"
#include "platform/system_error.h"
#include "platform/textcodec.h"

#include <QFile>
#include <QSaveFile>

namespace qv {

namespace {

constexpr qsizetype kChunkBytes = 4 * 1024 * 1024;
// Read in small pieces: what is read and decoded at once stays beside the rows built so far.
constexpr qsizetype kReadBytes = 256 * 1024;

qint64 g_loadBuffersMade = 0;

} // namespace

void TEditorStrings::LoadFromFile(const QString& fileName, const TextEncoding* encoding)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("ファイル \"%1\" を開けません。%2").arg(fileName, SystemErrorText(file.errorString())));
    // One buffer for the reads and one string for the decoded pieces, both kept for the whole
    // file (fresh storage a piece is fresh memory, whose page faults cost more than the decoding).
    FilePieceReader reader(file, kReadBytes);
    QString decoded;
    // Room for the largest piece (what a read leaves plus a read): a piece a little larger than
    // the first would otherwise grow the string, in place or not as the heap happens to stand.
    decoded.reserve(2 * kReadBytes + 16);
    auto noteBuffers = [&, bytes = reader.Storage(), chars = decoded.constData()]() mutable {
        if (reader.Storage() != bytes || decoded.constData() != chars)
            ++g_loadBuffersMade;
        bytes = reader.Storage();
        chars = decoded.constData();
    };
    const auto readMore = [&] {
        const bool more = reader.ReadMore();
        noteBuffers();
        return more;
    };
    readMore();
    const TextEncoding& enc = MarkedEncoding(reader.Rest(), encoding ? *encoding : TextEncoding::get(TextEncoding::Ansi));
    const QByteArray mark = enc.preamble();
    if (!mark.isEmpty() && reader.Rest().startsWith(mark))
        reader.Take(mark.size());

    const bool wide = enc.kind() == TextEncoding::Utf16LE || enc.kind() == TextEncoding::Utf16BE;
    BeginUpdate();
    try {
        TEditorScreenStrings& st = Store();
        // Each unit of the text takes at least one byte of the file (two in UTF-16).
        st.BeginLoad(wide ? file.size() / 2 : file.size());
        const auto put = [&](QByteArrayView bytes) {
            enc.decodeInto(bytes, decoded);
            noteBuffers();
            st.AppendText(decoded);
        };
        // Whole lines go to the rows as they come; the rest of a piece waits for the next one,
        // unless it is a read long: a long line goes to its row piece by piece (the read buffer
        // and the decoded string stay a piece's size; the row grows with room to spare).
        for (;;) {
            qsizetype cut = reader.LastLineEnd(wide ? 2 : 1, enc.kind() == TextEncoding::Utf16BE);
            if (cut == 0 && reader.Rest().size() >= kReadBytes && enc.kind() != TextEncoding::Utf7)
                cut = reader.LastCharacterEnd(wide ? 2 : 1, enc.kind() == TextEncoding::Utf16BE);
            if (cut > 0) {
                put(reader.Rest().first(cut));
                reader.Take(cut);
            }
            if (reader.AtEnd() || !readMore())
                break;
        }
        if (!reader.Rest().isEmpty())
            put(reader.Rest());
        st.EndLoad();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

qint64 TEditorStrings::LoadBuffersMade() { return g_loadBuffersMade; }

void TEditorStrings::SaveToFile(const QString& fileName, const TextEncoding& encoding) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(fileName, SystemErrorText(file.errorString())));
    int error = 0;
    if (WriteBOM)
        error = WriteAll(file, encoding.preamble());
    Store().ForEachTextChunk(int(kChunkBytes / 2), [&](QStringView piece) {
        if (error == 0)
            error = WriteAll(file, encoding.encode(piece));
    });
    if (error != 0 || !file.commit())
        throw Exception(QStringLiteral("ファイル \"%1\" に書き込めません。%2").arg(fileName, WriteErrorText(error, file)));
}

} // namespace qv
