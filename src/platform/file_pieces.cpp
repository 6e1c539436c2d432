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

} // namespace qv
