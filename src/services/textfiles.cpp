/*
 * Names, reads and writes the program's text files, and keeps the WHERE history of each object in
 * a small ini file on top of them. A history call makes sure the work folder exists, builds a
 * cleaned file name, loads the whole file into an IniTextFile and works on its lines in memory; a
 * save then writes all of them back in one go. The encoding and the work folder come from qvOption
 * at each call, so a changed option applies from the next call on. Failures to create the folder
 * or to write a file are raised as Exception.
 */
#include "services/textfiles.h"

#include "services/globals.h"
#include "services/options.h"
#include "services/qvstrings.h"
#include "services/system_helpers.h"
#include "platform/exceptions.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace qv {

const TextEncoding& GetFileEncoding()
{
    return TextEncoding::fromOption(qvOption.Encoding);
}

namespace {

// Splits a path into folder + base name and extension of the file-name part.
void splitExtension(const QString& path, QString& stem, QString& ext)
{
    // Both kinds of slash count, so a dot in a folder name is not taken for an extension: "a.b/c"
    // has none. The extension keeps its dot, and stem + ext always gives the path back.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > slash) {
        stem = path.left(dot);
        ext = path.mid(dot);
    } else {
        stem = path;
        ext.clear();
    }
}

// The result ends in "/" because callers append the file name directly.
QString workFolder()
{
    QString dir = qvOption.TempDir.isEmpty() ? DataDir() + QStringLiteral("temp/") : qvOption.TempDir;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// Shared by load and save, so both use the keys 00 to 19. The keys are padded to two digits.
constexpr int kHistoryCount = 20;

} // namespace

// Called without `tighten`, so a folder that already exists keeps its mode.
void EnsureWorkFolder(const QString& dir)
{
    if (!MakePrivatePath(dir))
        throw Exception(QStringLiteral("フォルダ \"%1\" を作成できません。").arg(dir));
}

void WritePrivateTextFileLines(const QString& fileName, const QStringList& lines, const TextEncoding& encoding)
{
    const QString text = JoinTextLines(lines);
    // A negative firstUnheld means that the encoding can hold the whole text. Otherwise the entire
    // file switches to UTF-8, and the preamble written in front lets the reader recognise it
    // whatever the option says.
    const TextEncoding& held = encoding.firstUnheld(text) < 0 ? encoding : TextEncoding::get(TextEncoding::Utf8);
    const QByteArray bytes = held.preamble() + held.encode(text);
    // errno is still that of the failed step here, since WritePrivateFile restores it after
    // removing its temporary file.
    if (!WritePrivateFile(fileName, bytes))
        throw Exception(QStringLiteral("ファイル \"%1\" に書き込めません。%2")
                            .arg(fileName, SystemErrorText(errno)));
}

QString UndecodableBytesText(const QString& fileName, qsizetype line, const TextEncoding& encoding)
{
    // All values go into one arg call, which replaces the markers in a single pass; with chained
    // calls a "%2" inside the file name would be replaced too.
    return QStringLiteral("ファイル \"%1\" の %2 行目から、%3 として読めないバイトがあります。")
        .arg(fileName, QString::number(line), encoding.displayName());
}

QString UndecodableSentText(const QString& fileName, qsizetype line, const TextEncoding& encoding)
{
    return UndecodableBytesText(fileName, line, encoding) + QStringLiteral("\n読めない部分は置き換えて送られます。");
}

QString UndecodableShownText(const QString& fileName, qsizetype line, const TextEncoding& encoding)
{
    return UndecodableBytesText(fileName, line, encoding) + QStringLiteral("\n読めない部分は置き換えて表示しています。");
}

QStringList ReadPrivateTextFileLines(const QString& fileName, const TextEncoding& encoding)
{
    return ReadTextFileLines(fileName, encoding);
}

QString UniqueFileName(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return fileName;
    QString stem, ext;
    splitExtension(fileName, stem, ext);
    // If "out.sql" exists, this tries "out01.sql", "out02.sql" and so on up to "out99.sql". Only
    // the existence is tested; no file is created.
    for (int i = 1; i <= 99; ++i) {
        const QString candidate = stem + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return stem + QStringLiteral("100") + ext;
}

// Path separators go too, so this takes a bare name and not a path: "a/b:c" becomes "abc".
QString RemoveInvalidFileChars(const QString& text)
{
    QString out = text;
    for (QChar c : QStringLiteral("/*?\\:<>\"|"))
        out.remove(c);
    return out;
}

QString SafeFileName(const QString& name)
{
    QString out = RemoveInvalidFileChars(name);
    out.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    // Tested after the removal because the removal can produce these names: "/.." is reduced to
    // "..".
    if (out.isEmpty() || out == u"." || out == u"..")
        return QStringLiteral("_");
    // The limit is in bytes, not characters. A hundred 3-byte characters plus ".ini" make 304
    // bytes and are cut to 83 characters, 253 bytes in all.
    if (out.toUtf8().size() > 255) {
        QString stem, ext;
        splitExtension(out, stem, ext);
        // Text after the last dot that is this long is dropped rather than kept as an extension,
        // so that it cannot use up the room for the stem.
        if (ext.toUtf8().size() > 32)
            ext.clear();
        while (!stem.isEmpty() && (stem + ext).toUtf8().size() > 255) {
            stem.chop(1);
            // A high surrogate left at the end has just lost its second half, so it is removed as
            // well.
            if (!stem.isEmpty() && stem.back().isHighSurrogate())
                stem.chop(1);
        }
        out = stem + ext;
    }
    return out;
}

// Only the last extension counts: "a.sql.gz" is looked up as ".gz" and is not known. Entries must
// be lower case and include the dot, as the lookup compares them in that form.
bool HasKnownFileExt(const QString& fileName)
{
    static const QSet<QString> known = {
        ".doc", ".docx", ".docm", ".xls", ".xlsx", ".xlsm", ".ppt", ".pptx", ".pptm", ".mdb",
        ".accdb", ".txt", ".pdf", ".csv", ".html", ".htm", ".asp", ".xml", ".css", ".wav",
        ".wma", ".mp3", ".ogg", ".m4a", ".cda", ".bmp", ".gif", ".jpeg", ".jpg", ".tiff",
        ".tif", ".png", ".wmv", ".avi", ".mpeg", ".mpg", ".vob", ".ogm", ".mov", ".rm",
        ".divx", ".lzh", ".zip", ".exe", ".com", ".bat", ".dll", ".ini", ".sql", ".dmp",
        ".log", ".lst", ".qvmcr", ".bak"};
    QString stem, ext;
    splitExtension(fileName, stem, ext);
    return !ext.isEmpty() && known.contains(AsciiLower(ext));
}

QString ShortDirName(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return {};
    return path.endsWith(u'/') ? path : path + u'/';
}

// ---------------------------------------------------------------------------------------------

IniTextFile::IniTextFile(QString fileName) : m_fileName(std::move(fileName))
{
    // A missing file is no error: the lines stay empty, reads give their defaults, and updateFile
    // creates the file.
    if (QFileInfo::exists(m_fileName))
        m_lines = ReadPrivateTextFileLines(m_fileName, GetFileEncoding());
}

// Returns the line index of the header, which findKey takes as its start, or -1. Of two sections
// with the same name only the first is found.
qsizetype IniTextFile::findSection(const QString& section) const
{
    const QString header = u'[' + section + u']';
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].trimmed().compare(header, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qsizetype IniTextFile::findKey(qsizetype sectionLine, const QString& key) const
{
    for (qsizetype i = sectionLine + 1; i < m_lines.size(); ++i) {
        const QString& l = m_lines[i];
        // The next header ends the search, so a key of the same name in a later section is not
        // found.
        if (l.trimmed().startsWith(u'['))
            break;
        const qsizetype eq = l.indexOf(u'=');
        // Requiring eq > 0 skips lines without "=" and lines with nothing before it.
        if (eq > 0 && l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniTextFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const qsizetype s = findSection(section);
    if (s < 0)
        return def;
    const qsizetype k = findKey(s, key);
    if (k < 0)
        return def;
    // Only the first "=" separates, and the value is not trimmed: "00=id = 5" gives "id = 5". A
    // key with nothing after "=" gives an empty string, not `def`.
    return m_lines[k].mid(m_lines[k].indexOf(u'=') + 1);
}

void IniTextFile::writeString(const QString& section, const QString& key, const QString& value)
{
    QString v = value;
    // The pair is replaced first so that a CR LF becomes one blank and not two.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    const QString line = key + u'=' + v;
    qsizetype s = findSection(section);
    if (s < 0) {
        m_lines << u'[' + section + u']';
        m_lines << line;
        return;
    }
    const qsizetype k = findKey(s, key);
    if (k >= 0) {
        m_lines[k] = line;
        return;
    }
    // After the section's last key line (before trailing blank lines and the next section).
    qsizetype insertAt = s + 1;
    // With "[WHERE]", "00=a", a blank line and "[X]", insertAt ends at 2, so the new line goes
    // right below "00=a".
    for (qsizetype i = s + 1; i < m_lines.size() && !m_lines[i].trimmed().startsWith(u'['); ++i)
        if (!m_lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    m_lines.insert(insertAt, line);
}

// Until this is called, writeString has changed only the lines in memory.
void IniTextFile::updateFile() const
{
    WritePrivateTextFileLines(m_fileName, m_lines, GetFileEncoding());
}

// ---------------------------------------------------------------------------------------------

QString WhereHistoryFileName(const QString& server, const QString& database,
                             const QString& schema, const QString& objectName)
{
    // Only the name is cleaned, since cleaning would strip the slashes of the folder. The
    // extension is joined on beforehand so that the length limit counts it.
    return workFolder()
           + SafeFileName(server + u'.' + database + u'.' + schema + u'.' + objectName
                          + QStringLiteral(".ini"));
}

void LoadWhereHistory(const QString& server, const QString& database, const QString& schema,
                      const QString& objectName, QStringList& items)
{
    // Cleared before anything can return or throw, so the caller never keeps another object's
    // conditions.
    items.clear();
    if (objectName.isEmpty())
        return;
    EnsureWorkFolder(workFolder());
    const IniTextFile ini(WhereHistoryFileName(server, database, schema, objectName));
    for (int i = 0; i < kHistoryCount; ++i) {
        const QString v = ini.readString(QStringLiteral("WHERE"),
                                         QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
        // Missing and empty keys are skipped, so the list has no gaps even when the file has.
        if (!v.isEmpty())
            items << v;
    }
}

void SaveWhereHistory(const QString& server, const QString& database, const QString& schema,
                      const QString& objectName, const QStringList& items)
{
    if (objectName.isEmpty())
        return;
    EnsureWorkFolder(workFolder());
    // Loading the existing file first keeps its other sections and lines through the rewrite.
    IniTextFile ini(WhereHistoryFileName(server, database, schema, objectName));
    const qsizetype count = std::min<qsizetype>(items.size(), kHistoryCount);
    // writeString turns line breaks into blanks, so a condition typed over several lines is loaded
    // again as one line.
    for (qsizetype i = 0; i < count; ++i)
        ini.writeString(QStringLiteral("WHERE"), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')),
                        items[i]);
    ini.updateFile();
}

} // namespace qv
