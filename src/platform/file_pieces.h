#pragma once
// Reading a large file in pieces through one buffer kept for the whole file: a fresh buffer a
// piece is fresh memory, whose page faults cost more than most work on the piece. The bytes not
// yet taken (the end of a line cut by the last read) move to the buffer's front, and the next
// piece is read behind them.
#include <QByteArray>
#include <QByteArrayView>

class QFile;

namespace qv {

class FilePieceReader {
public:
    // File is open for reading and outlives the reader.
    FilePieceReader(QFile& file, qsizetype pieceBytes);

    // Reads the next piece behind the bytes not yet taken; false when nothing more was read.
    // A read error throws qv::Exception with the file's name in the message.
    bool ReadMore();
    bool AtEnd() const;
    // The bytes read and not yet taken.
    QByteArrayView Rest() const { return QByteArrayView(m_buffer).sliced(m_from); }
    void Take(qsizetype n) { m_from += n; }
    // The buffer's storage: changes only when a line longer than a piece makes it grow.
    const char* Storage() const { return m_buffer.constData(); }

private:
    QFile& m_file;
    qsizetype m_piece;
    QByteArray m_buffer;
    qsizetype m_from = 0; // where the bytes not yet taken start in m_buffer
};

} // namespace qv
