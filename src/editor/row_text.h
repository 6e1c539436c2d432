#pragma once
// The text of one block of the row store. While every character is below U+0100 (the usual
// SQL script) it is kept as Latin-1 bytes, one byte a character; a character above that turns
// the block into UTF-16 until the block is cut up or rebuilt, when it is narrowed again if it
// can be. Positions and lengths are in UTF-16 units either way.
//
// Readers get UTF-16 views: a Latin-1 block is widened whole into a small per-thread cache of
// the blocks read last (kDecodedBlocks of them), so a view stays valid until the block
// changes or that many other Latin-1 blocks have been read after it. An edit of a block whose
// widened copy is cached edits the copy too, so that a run of edits and reads in one block (a
// replace-all) widens it once.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace qv {

class TRowText {
public:
    static constexpr int kDecodedBlocks = 8;

    TRowText() = default;
    TRowText(TRowText&& other) noexcept;
    TRowText& operator=(TRowText&& other) noexcept;
    TRowText(const TRowText&) = delete;
    TRowText& operator=(const TRowText&) = delete;
    ~TRowText();

    // The pieces joined (Latin-1 when they all are).
    static TRowText FromPieces(const std::vector<QStringView>& pieces, qsizetype length);
    static TRowText FromText(QStringView text) { return FromPieces({text}, text.size()); }

    qsizetype size() const { return m_wide ? m_utf16.size() : m_latin1.size(); }
    // True while the text is held as UTF-16.
    bool IsWide() const { return m_wide; }
    // The text from Pos on, or Length units of it.
    QStringView view(qsizetype pos = 0) const { return Whole().mid(pos); }
    QStringView view(qsizetype pos, qsizetype length) const { return Whole().mid(pos, length); }
    // Appends Length units from Pos to Out (without widening the block).
    void AppendTo(QString& out, qsizetype pos, qsizetype length) const;

    void replace(qsizetype pos, qsizetype length, QStringView s);
    void remove(qsizetype pos, qsizetype length) { replace(pos, length, QStringView()); }
    TRowText mid(qsizetype pos, qsizetype length = -1) const;
    void truncate(qsizetype pos);
    qsizetype capacity() const { return m_wide ? m_utf16.capacity() : m_latin1.capacity(); }
    void squeeze();

    // Bytes this text holds (its own storage, not the cached widened copy).
    qsizetype BytesHeld() const;
    // Bytes the widened copies cached in this thread hold.
    static qsizetype DecodedBytesHeld();
    // How many times a Latin-1 block was widened in this thread (a counter for tests).
    static qint64 Widenings();

private:
    QStringView Whole() const;
    // The cached widened copy of this text, or nullptr.
    QString* Cached() const;
    void Widen();
    void DropCached() const;

    QByteArray m_latin1;
    QString m_utf16;
    bool m_wide = false;
    // Names this text in the cache; 0 until it is first read widened.
    mutable quint64 m_id = 0;
};

} // namespace qv
