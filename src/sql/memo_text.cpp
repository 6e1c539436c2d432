#include "sql/memo_text.h"

#include "services/object_types.h"
#include "services/textfiles.h"
#include "editor/editor_strings.h"
#include "editor/undo.h"
#include "platform/exceptions.h"
#include "platform/textcodec.h"


namespace qv {

int StrByteLength(const QString& text, int tabSpaceCount)
{
    int width = 0;
    // Code points, so a surrogate pair counts once. Only ASCII is one byte in both CP932 and
    // UTF-8: half-width katakana are one byte in CP932 but three in UTF-8.
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\t')
            width += tabSpaceCount;
        else
            width += c < 0x80 ? 1 : 2;
    }
    return width;
}

QString MemoDefaultFileName(int objType, const QString& schema, const QString& name)
{
    bool named = false, withSchema = true;
    switch (objType) {
    case ObjType::OwnUser:
    case ObjType::Role:
    case ObjType::FileGroup:
        named = true;
        withSchema = false;
        break;
    case ObjType::Table:
    case ObjType::Index:
    case ObjType::View:
    case ObjType::Trigger:
    case ObjType::Sequence:
    case ObjType::Synonym:
    case ObjType::Constraint:
        named = true;
        break;
    default:
        named = ObjType::IsStoredProgram(objType);
        break;
    }
    if (!named || name.isEmpty())
        return QStringLiteral("Script.sql");
    const QString base = withSchema && !schema.isEmpty() ? schema + QLatin1Char('.') + name : name;
    // Object names may hold "/" and other characters a file name cannot.
    return SafeFileName(base + QStringLiteral(".sql"));
}

int PaletteShowWidth(int rememberedWidth, int frameWidth)
{
    if (rememberedWidth < 100 || rememberedWidth > frameWidth)
        return kPaletteDefaultWidth;
    return rememberedWidth;
}

bool EditorTextEmpty(const TEditorStrings& lines)
{
    // A text that joins to nothing: no rows, or one empty row without a line break.
    const TEditorScreenStrings& st = lines.Store();
    const int n = st.Count();
    return n == 0 || (n == 1 && st.RowLength(0) == 0 && st.GetRows(0) != raCrlf);
}

bool EditorTextIsOneBreak(const TEditorStrings& lines)
{
    const TEditorScreenStrings& st = lines.Store();
    return st.Count() == 1 && st.RowLength(0) == 0 && st.GetRows(0) == raCrlf;
}

FilesLoaded LoadFilesIntoLines(TEditorStrings& lines, const QStringList& fileNames, const TextEncoding& encoding,
                               bool* replaced)
{
    if (replaced)
        *replaced = false;
    FilesLoaded loaded;
    // Each file's encoding and the first line it cannot read whole, before anything is loaded.
    QList<const TextEncoding*> encodings;
    for (const QString& name : fileNames) {
        bool mark = false;
        const TextEncoding& e = FileMarkedEncoding(name, encoding, &mark);
        if (encodings.isEmpty()) {
            loaded.encoding = &e;
            loaded.mark = mark;
        }
        encodings << &e;
        if (loaded.lossyFile.isEmpty()) {
            if (const qsizetype line = FirstUndecodableLine(name, e); line > 0) {
                loaded.lossyFile = name;
                loaded.lossyEncoding = &e;
                loaded.lossyLine = line;
            }
        }
    }
    TEditorScreenStrings& st = lines.Store();
    // Every line of a file ends with a line break, the last one too: its last row is marked
    // so, without a copy of the row (a one-line file is one row).
    auto endWithBreak = [&] {
        const int n = st.Count();
        if (n > 0 && st.GetRows(n - 1) != raCrlf)
            st.SetRows(n - 1, raCrlf);
    };
    lines.BeginUpdate();
    if (replaced)
        *replaced = true;
    try {
        if (fileNames.isEmpty())
            lines.Clear();
        for (qsizetype i = 0; i < fileNames.size(); ++i) {
            if (i == 0) {
                // The first file streams straight into the editor's rows.
                lines.LoadFromFile(fileNames[i], encodings[i]);
                endWithBreak();
                continue;
            }
            TEditorStrings file;
            file.LoadFromFile(fileNames[i], encodings[i]);
            if (file.Count() == 0)
                continue;
            QString text = file.GetTextStr();
            if (!text.endsWith(QLatin1String("\r\n")))
                text += QStringLiteral("\r\n");
            st.ReplaceRows(st.Count(), 0, text);
        }
    } catch (...) {
        st.UndoObj().Clear();
        lines.EndUpdate();
        throw;
    }
    st.UndoObj().Clear();
    lines.EndUpdate();
    return loaded;
}

} // namespace qv
