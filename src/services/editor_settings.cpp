/*
 * Picks an installed font for the editors, converts stored colours to and from QColor, and defines
 * the shared property set with its limiting setters. Range settings are clamped, while a value
 * outside a fixed choice leaves the old one in place. Margin, Caret and Ruler are public, so a
 * direct write bypasses these limits.
 */
#include "services/editor_settings.h"

#include <QFontDatabase>

#include <algorithm>

namespace qv {

QString EditorFontFamily(const QString& name)
{
    const QStringList families = QFontDatabase::families();
    if (!name.isEmpty() && families.contains(name, Qt::CaseInsensitive))
        return name;
    for (const char* f : {"Noto Sans Mono CJK JP", "VL Gothic", "IPAGothic", "Noto Sans CJK JP"})
        if (families.contains(QLatin1String(f)))
            return QLatin1String(f);
    return name;
}

EditorPropertySet prpEditor;

QColor ToQColor(TColor c)
{
    if (c == clNone)
        return QColor();
    // Red sits in the lowest byte: 0x0063C6 gives red 198, green 99, blue 0. The high byte is
    // dropped.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor FromQColor(const QColor& c)
{
    if (!c.isValid())
        return clNone;
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

void EditorPropertySet::SetWrapByte(int v) { m_wrapByte = std::clamp(v, 20, 250); }

void EditorPropertySet::SetTabSpaceCount(int v)
{
    if (v == 2 || v == 4 || v == 6 || v == 8)
        Caret.TabSpaceCount = v;
}

void EditorPropertySet::SetGaugeRange(int v)
{
    if (v == 8 || v == 10)
        Ruler.GaugeRange = v;
}

void EditorPropertySet::SetMargin(int top, int left, int character, int line)
{
    Margin.Top = std::clamp(top, 0, 100);
    Margin.Left = std::clamp(left, 0, 100);
    Margin.Character = std::clamp(character, 0, 100);
    Margin.Line = std::clamp(line, 0, 100);
}

void EditorPropertySet::SetReserveWordList(const QStringList& words)
{
    QStringList sorted = words;
    // Stable, so of words differing only in case the first one given survives below.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_reserveWords.clear();
    // Comparing with the last kept word is enough because sorting made duplicates neighbours.
    for (const QString& w : sorted)
        if (m_reserveWords.isEmpty() || m_reserveWords.last().compare(w, Qt::CaseInsensitive) != 0)
            m_reserveWords << w;
}

} // namespace qv
