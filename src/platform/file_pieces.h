#pragma once
// Reading a large file in pieces through one buffer kept for the whole file: a fresh buffer a
// piece is fresh memory, whose page faults cost more than most work on the piece. The bytes not
// yet taken (the end of a line cut by the last read) move to the buffer's front, and the next
// piece is read behind them.
#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>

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
    void Take(qsizetype n)
    {
        m_from += n;
        m_clean = std::max<qsizetype>(0, m_clean - n);
    }
    // The end of the last whole line in Rest() (just after its line feed), or 0 when it holds
    // none. Lines are in units of UnitBytes (1, or 2 for UTF-16 in the given byte order). Only
    // the bytes read since the last call are searched, so a line longer than a piece costs its
    // length once rather than once a piece.
    qsizetype LastLineEnd(int unitBytes, bool bigEndian);
    // Where Rest() may be cut just after a character (never inside one), or 0: for a line
    // longer than a piece. In UTF-16 (UnitBytes 2) the last whole unit unless it starts a
    // surrogate pair; otherwise just after the last byte below 0x40, a character of its own in
    // UTF-8 and in the double-byte encodings, whose second bytes start at 0x40 (not for UTF-7,
    // whose characters depend on what came before).
    qsizetype LastCharacterEnd(int unitBytes, bool bigEndian) const;
    // Bytes looked at by LastLineEnd in this process (a test counts the work).
    static qint64 LineEndBytesSearched();
    // The buffer's storage: changes only when a line longer than a piece makes it grow.
    const char* Storage() const { return m_buffer.constData(); }

private:
    QFile& m_file;
    qsizetype m_piece;
    QByteArray m_buffer;
    qsizetype m_from = 0; // where the bytes not yet taken start in m_buffer
    qsizetype m_clean = 0; // the first bytes of Rest() known to hold no line feed
};

} // namespace qv
