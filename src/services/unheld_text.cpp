#include "services/unheld_text.h"

#include "services/message_box.h"

#include <QPushButton>

namespace qv {

QString CharacterAt(QStringView text, qsizetype pos)
{
    if (pos < 0 || pos >= text.size())
        return {};
    const bool pair = text[pos].isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate();
    return text.mid(pos, pair ? 2 : 1).toString();
}

QString CodePointText(const QString& character)
{
    if (character.isEmpty())
        return {};
    const char32_t cp = character.size() == 2 && character[0].isHighSurrogate()
                            ? QChar::surrogateToUcs4(character[0], character[1])
                            : character[0].unicode();
    return QStringLiteral("U+") + QString::number(uint(cp), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

std::optional<UnheldCharacter> FindUnheldInLines(const QStringList& lines, const TextEncoding& encoding,
                                                 qsizetype firstLine)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype pos = encoding.firstUnheld(lines.at(i));
        if (pos >= 0)
            return UnheldCharacter{CharacterAt(lines.at(i), pos),
                                   QStringLiteral("%1 行目の %2 文字目").arg(i + firstLine).arg(pos + 1)};
    }
    return std::nullopt;
}

void UnheldTextScan::pass(QStringView text)
{
    for (const QChar c : text) {
        if (c == u'\n' && m_afterCr) {
            m_afterCr = false;
            continue;
        }
        m_afterCr = c == u'\r';
        if (c == u'\n' || c == u'\r') {
            ++m_line;
            m_column = 0;
        } else {
            ++m_column;
        }
    }
}

namespace {
// Half of a surrogate pair standing alone.
bool IsLoneHalf(const QString& character) { return character.size() == 1 && character[0].isSurrogate(); }

// The first unit of text that is half of a surrogate pair standing alone, or -1.
qsizetype FirstLoneHalf(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else
            return i;
    }
    return -1;
}
} // namespace

void UnheldTextScan::take(QStringView piece)
{
    if (m_found)
        return;
    // UTF-8 holds every character but a half; the code pages find halves themselves.
    const qsizetype pos = m_encoding.kind() == TextEncoding::Utf8 ? FirstLoneHalf(piece) : m_encoding.firstUnheld(piece);
    if (pos < 0) {
        pass(piece);
        return;
    }
    pass(piece.first(pos));
    m_found = UnheldCharacter{CharacterAt(piece, pos),
                              QStringLiteral("%1 行目の %2 文字目").arg(m_line + 1).arg(m_column + 1)};
}

QString UnheldQuestion(const UnheldCharacter& c, const TextEncoding& encoding)
{
    if (IsLoneHalf(c.character))
        return QStringLiteral("%1 の %2 は対になっていないサロゲート (文字の片割れ) で、%3 では書けません。\r\n"
                              "「?」に置き換えて出力してください。")
            .arg(c.where, CodePointText(c.character), encoding.displayName());
    return QStringLiteral("%1 の「%2」(%3) は %4 では書けません。\r\n"
                          "UTF-8 (BOM付き) で出力するか、%4 で書けない文字を「?」に置き換えて出力してください。")
        .arg(c.where, c.character, CodePointText(c.character), encoding.displayName());
}

UnheldAnswer AskUnheldCharacter(const UnheldCharacter& c, const TextEncoding& encoding)
{
    const bool half = IsLoneHalf(c.character);
    QMessageBox* box = createMessageBox(UnheldQuestion(c, encoding), MB_YESNOCANCEL | MB_ICONWARNING, MessageBoxOwner());
    box->button(QMessageBox::Yes)->setText(QStringLiteral("UTF-8で出力(&U)"));
    if (half) { // UTF-8 holds no half either
        QAbstractButton* utf8 = box->button(QMessageBox::Yes);
        box->removeButton(utf8);
        delete utf8;
        box->setDefaultButton(QMessageBox::No);
    }
    box->button(QMessageBox::No)->setText(QStringLiteral("置き換えて出力(&R)"));
    box->exec();
    const QMessageBox::StandardButton pressed = box->standardButton(box->clickedButton());
    delete box;
    switch (pressed) {
    case QMessageBox::Yes: return UnheldAnswer::Utf8;
    case QMessageBox::No: return UnheldAnswer::Replace;
    default: return UnheldAnswer::Cancel; // キャンセル, Esc and the close box
    }
}

std::optional<TextFileEncoding> ChooseTextFileEncoding(const QStringList& lines, const TextEncoding& encoding,
                                                       bool mark)
{
    return ChooseTextFileEncoding(FindUnheldInLines(lines, encoding), encoding, mark);
}

std::optional<TextFileEncoding> ChooseTextFileEncoding(const std::optional<UnheldCharacter>& unheld,
                                                       const TextEncoding& encoding, bool mark)
{
    if (!unheld)
        return TextFileEncoding{&encoding, mark};
    switch (AskUnheldCharacter(*unheld, encoding)) {
    case UnheldAnswer::Utf8: return TextFileEncoding{&TextEncoding::get(TextEncoding::Utf8), true};
    case UnheldAnswer::Replace: return TextFileEncoding{&encoding, mark};
    case UnheldAnswer::Cancel: break;
    }
    return std::nullopt;
}

} // namespace qv
