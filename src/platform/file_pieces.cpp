#include "platform/file_pieces.h"

#include "platform/exceptions.h"
#include "platform/system_error.h"

#include <QFile>

#include <cstring>

namespace qv {

FilePieceReader::FilePieceReader(QFile& file, qsizetype pieceBytes) : m_file(file), m_piece(pieceBytes)
{
    m_buffer.reserve(2 * pieceBytes);
}

bool FilePieceReader::ReadMore()
{
    const qsizetype kept = m_buffer.size() - m_from;
    if (m_from > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_from, size_t(kept));
        m_from = 0;
    }
    m_buffer.resize(kept + m_piece);
    const qint64 got = m_file.read(m_buffer.data() + kept, m_piece);
    if (got < 0 || m_file.error() != QFileDevice::NoError) {
        m_buffer.resize(kept);
        throw Exception(QStringLiteral("ファイル \"%1\" を読み込めません。%2").arg(m_file.fileName(), SystemErrorText(m_file.errorString())));
    }
    m_buffer.resize(kept + got);
    return got > 0;
}

bool FilePieceReader::AtEnd() const { return m_file.atEnd(); }

namespace {
qint64 g_lineEndBytesSearched = 0;
}

qsizetype FilePieceReader::LastLineEnd(int unitBytes, bool bigEndian)
{
    const QByteArrayView rest = Rest();
    const qsizetype whole = rest.size() - rest.size() % unitBytes;
    qsizetype found = 0;
    if (unitBytes == 1) {
        const void* p = rest.data() + m_clean;
        const char* lf = static_cast<const char*>(memrchr(p, '\n', size_t(whole - m_clean)));
        if (lf)
            found = lf - rest.data() + 1;
        g_lineEndBytesSearched += whole - (lf ? lf - rest.data() : m_clean);
    } else {
        for (qsizetype i = whole - 2; i >= m_clean; i -= 2) {
            g_lineEndBytesSearched += 2;
            if (bigEndian ? (rest[i] == 0 && rest[i + 1] == '\n') : (rest[i] == '\n' && rest[i + 1] == 0)) {
                found = i + 2;
                break;
            }
        }
    }
    m_clean = whole;
    return found;
}

qsizetype FilePieceReader::LastCharacterEnd(int unitBytes, bool bigEndian) const
{
    const QByteArrayView bytes = Rest();
    if (unitBytes == 2) {
        qsizetype n = bytes.size() & ~qsizetype(1);
        if (n >= 2) {
            const uchar high = uchar(bigEndian ? bytes[n - 2] : bytes[n - 1]);
            if (high >= 0xD8 && high <= 0xDB)
                n -= 2; // the pair's second half is still to come
        }
        return n;
    }
    for (qsizetype i = bytes.size() - 1; i >= 0; --i)
        if (uchar(bytes[i]) < 0x40)
            return i + 1;
    return 0;
}

qint64 FilePieceReader::LineEndBytesSearched() { return g_lineEndBytesSearched; }

} // namespace qv
