/*
 * Reads and writes the small XML documents that hold user commands and report definitions, and
 * lists those files for the menus. Reading goes from load through parse, which refuses bad XML or
 * an unacceptable root, to element and the attribute helpers, which supply defaults. Writing goes
 * from create through setting attributes to save, which serialises with toXml. Loading and saving
 * throw on failure, but the menu functions catch load errors for each file and list it with zeros,
 * so one bad file doesn't empty a menu. Shortcuts are stored as one integer, converted by
 * ShortCutToCode and CodeToShortCut.
 */
#include "services/qvdoc.h"

#include "services/globals.h"
#include "platform/dropped_errors.h"
#include "platform/file_write.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace qv {

namespace {

const QString kRoot = QStringLiteral("QVDOC");
const QString kVersion = QStringLiteral("QVDOC-VERSION");
const QString kUserCmd = QStringLiteral("USERCMD");
const QString kXlsDef = QStringLiteral("XLSDEF");

// Writes the words that QvDocBool reads back.
QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// File names of dir matching the extension (normal, read-only and archive files: hidden
// files are left out), without their extension.
QStringList definitionNames(const QString& dir, const QString& ext)
{
    QDir d(dir);
    if (!d.exists())
        return {};
    QStringList names;
    for (const QFileInfo& fi : d.entryInfoList({QStringLiteral("*.") + ext}, QDir::Files | QDir::NoDotAndDotDot)) {
        const QString file = fi.fileName();
        // Requires at least one character before the dot: for "cmd", ".cmd" has 4 characters and
        // is skipped, while "a.cmd" has 5 and gives "a".
        if (file.size() <= ext.size() + 1 || file.startsWith(u'.'))
            continue;
        names << file.left(file.size() - ext.size() - 1);
    }
    return names;
}

// Name order ignoring letter case, by the locale's rules.
void sortByName(QStringList& names)
{
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal, such as "a" and "A", keep the order they came in.
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return c.compare(a, b) < 0; });
}

// One stored key code and its Qt key. The table is searched by key in ShortCutToCode and by code
// in CodeToShortCut, so a new entry must repeat neither; on a repeat the last entry would win.
struct Key {
    int vk;
    Qt::Key key;
};
const Key kKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x0D, Qt::Key_Return}, {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp},   {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},     {0x26, Qt::Key_Up},     {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert},   {0x2E, Qt::Key_Delete},
};

// Display caption and stored keyword of a report tag. The position in the table is the tag's index
// in the ReportTag functions, so inserting or moving an entry changes the indexes of those after
// it.
struct Tag {
    const char* caption;
    const char* keyword;
};
// The report-tag table, in the order of its positions.
const Tag kReportTags[] = {
    {"オブジェクト一覧", "OBJECT"},     {"テーブル定義", "TABLE"},
    {"ビュー定義", "VIEW"},             {"インデックス定義", "INDEX"},
    {"オブジェクトタイプ", "OBJECTTYPE"}, {"連番", "SEQ"},
    {"オブジェクト名", "OBJECTNAME"},   {"スキーマ", "SCHEMA"},
    {"データベース", "DATABASE"},       {"作成日", "CDATE"},
    {"更新日", "UDATE"},                {"コメント", "COMMENT"},
    {"テーブル名", "TABLENAME"},        {"格納タイプ", "STORAGETYPE"},
    {"表領域名", "STORAGE"},            {"LOGGING", "LOGGING"},
    {"PCTFREE", "PCTFREE"},             {"PCTUSED", "PCTUSED"},
    {"INITRANS", "INITRANS"},           {"MAXTRANS", "MAXTRANS"},
    {"INIT EXTENT", "INITEXT"},         {"NEXT EXTENT", "NEXTEXT"},
    {"PCT INCREASE", "PCTINC"},         {"MIN EXTENT", "MINEXT"},
    {"MAX EXTENT", "MAXEXT"},           {"FREE LIST", "FLIST"},
    {"FREE GROUP", "FGROUP"},           {"BUFFER POOL", "BPOOL"},
    {"CACHE", "CACHE"},                 {"PARTITION KEY", "PARTKEY"},
    {"参照", "CROSS"},                  {"被参照", "COVERCROSS"},
    {"ビュー名", "VIEWNAME"},           {"DDL文", "DDL"},
    {"インデックス名", "INDEXNAME"},    {"インデックスタイプ", "INDEXTYPE"},
    {"カラム名", "COLUMNNAME"},         {"データ型", "DTYPE"},
    {"長さ", "LENGTH"},                 {"精度", "SCALE"},
    {"必須", "NOTNULL"},                {"デフォルト値", "DEFAULT"},
    {"主キー", "PK"},                   {"制約・索引名", "CONSTNAME"},
    {"制約・索引情報", "CONSTVALUE"},   {"動的データマスク", "MASK"},
};

} // namespace

QString QvDocVersionMessage() { return QStringLiteral("このバージョンのファイルには対応していません。"); }
QString QvDocFormatMessage() { return QStringLiteral("指定されたファイルの形式を認識できません。"); }

// ---- the container ---------------------------------------------------------------------------

QvDocument QvDocument::create(const QString& kind)
{
    // The kind's element is added at once, so a writer can fetch it with element(kind) and set
    // attributes on it directly.
    QvDocument d;
    d.m_doc.appendChild(d.m_doc.createProcessingInstruction(QStringLiteral("xml"),
                                                            QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = d.m_doc.createElement(kRoot);
    root.setAttribute(kVersion, QString::number(QvDocWriteVersion));
    d.m_doc.appendChild(root);
    root.appendChild(d.m_doc.createElement(kind));
    return d;
}

double QvDocument::versionOf(const QDomElement& root, QvDocMissingVersion missing)
{
    // Value used when the version is missing or isn't a number. 0.0 ranks as older than any
    // positive version and gets through accepts(); 99.9 is refused as long as QvDocWriteVersion is
    // lower.
    const double unusable = missing == QvDocMissingVersion::AsZero ? 0.0 : 99.9;
    if (!root.hasAttribute(kVersion))
        return unusable;
    bool ok = false;
    const double v = root.attribute(kVersion).trimmed().toDouble(&ok);
    return ok ? v : unusable;
}

bool QvDocument::accepts(const QDomElement& root, QvDocMissingVersion missing)
{
    // Older and equal versions pass, newer ones don't. The root's name must match in letter case
    // as well.
    return !root.isNull() && root.tagName() == kRoot && versionOf(root, missing) <= QvDocWriteVersion;
}

QvDocument QvDocument::parse(const QByteArray& xml, QvDocMissingVersion missing)
{
    QvDocument d;
    if (!d.m_doc.setContent(xml))
        throw EQvDocFormat();
    // Well-formed XML with a different root ends here too, and so raises the version error instead
    // of the format error.
    if (!accepts(d.root(), missing))
        throw EQvDocVersion();
    return d;
}

QvDocument QvDocument::load(const QString& path, QvDocMissingVersion missing)
{
    QFile f(path);
    // A file that can't be opened raises the same exception as malformed XML, so callers can't
    // tell the two apart by type.
    if (!f.open(QIODevice::ReadOnly))
        throw EQvDocFormat();
    return parse(f.readAll(), missing);
}

// Gives a null element when the document has no such kind. QvDocInt and QvDocBool accept that and
// return their default.
QDomElement QvDocument::element(const QString& kind) const { return root().firstChildElement(kind); }

namespace {

// The order in which the writers put the attributes of their elements; others follow by name.
const char* const kAttributeOrder[] = {"QVDOC-VERSION", "SEQ",      "NAME",      "SHORTCUT", "DIALOG",
                                       "SQLWINDOW",     "ERROR",    "SQL",       "XLSFILE",  "BODYTOP",
                                       "BODYCOUNT",     "OUTPUTTYPE", "TYPE",    "ROW",      "COL"};

// Position in kAttributeOrder: SEQ gives 1, SQL gives 7. A name not listed gives the table's
// length, 15, and so sorts after all the listed ones.
int attributeRank(const QString& name)
{
    for (int i = 0; i < int(std::size(kAttributeOrder)); ++i)
        if (name == QLatin1String(kAttributeOrder[i]))
            return i;
    return int(std::size(kAttributeOrder));
}

void writeElement(QXmlStreamWriter& w, const QDomElement& e)
{
    w.writeStartElement(e.tagName());
    const QDomNamedNodeMap attrs = e.attributes();
    QList<QDomAttr> list;
    for (int i = 0; i < attrs.count(); ++i)
        list << attrs.item(i).toAttr();
    // Names are unique within an element, so rank followed by name leaves no ties, and the same
    // content gives the same attribute order on every save.
    std::sort(list.begin(), list.end(), [](const QDomAttr& a, const QDomAttr& b) {
        const int ra = attributeRank(a.name()), rb = attributeRank(b.name());
        return ra != rb ? ra < rb : a.name() < b.name();
    });
    for (const QDomAttr& a : list)
        w.writeAttribute(a.name(), a.value());
    // Only elements and text are copied; comments and processing instructions inside the root are
    // not written out.
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            writeElement(w, n.toElement());
        else if (n.isText())
            w.writeCharacters(n.toText().data());
    }
    w.writeEndElement();
}

} // namespace

// The DOM keeps no attribute order: the document is written element by element with the
// attributes in the writers' order.
QByteArray QvDocument::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    // Starts at the root, so the XML declaration comes from writeStartDocument and not from the
    // node that create() adds.
    writeElement(w, root());
    w.writeEndDocument();
    return out;
}

void QvDocument::save(const QString& path) const
{
    // QSaveFile doesn't create folders, so the path must exist before open().
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // Stays -1 when open() fails, since WriteAll is then never reached. It is 0 when only commit()
    // fails.
    int error = -1;
    // QSaveFile replaces the target only in commit(), so a failed open or write leaves the
    // previous file as it was. The conditions must stay in this order.
    if (!f.open(QIODevice::WriteOnly) || (error = WriteAll(f, toXml())) != 0 || !f.commit())
        throw Exception(QStringLiteral("ファイルを書き込めません: %1\r\n%2").arg(path, WriteErrorText(error, f)));
}

int QvDocInt(const QDomElement& e, const QString& name, int def)
{
    if (e.isNull() || !e.hasAttribute(name))
        return def;
    bool ok = false;
    const int v = e.attribute(name).trimmed().toInt(&ok);
    // " 7 " gives 7; "7a" or an empty value gives def.
    return ok ? v : def;
}

bool QvDocBool(const QDomElement& e, const QString& name, bool def)
{
    if (e.isNull() || !e.hasAttribute(name))
        return def;
    // The default serves only for an absent attribute. One that is present with other text, such
    // as "1", gives false even when def is true.
    return e.attribute(name).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Packs a shortcut into one integer: the key code in the low byte, with Shift, Ctrl and Alt as
// bits above it. Ctrl+F5 gives 0x74 for the key and 0x4000 for Ctrl, together 0x4074. Only the
// first chord of a sequence is used, and 0 means no shortcut.
int ShortCutToCode(const QKeySequence& key)
{
    if (key.isEmpty())
        return 0;
    const QKeyCombination combo = key[0];
    const Qt::Key k = combo.key();
    int vk = 0;
    // Qt's values for these keys equal their character codes (A is 0x41, 0 is 0x30), so they need
    // no table. The keypad's Enter, handled further down, shares Return's code and therefore comes
    // back as Return.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        vk = int(k);
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        vk = 0x70 + int(k - Qt::Key_F1);
    else
        for (const Key& kk : kKeys)
            if (kk.key == k || (k == Qt::Key_Enter && kk.key == Qt::Key_Return))
                vk = kk.vk;
    // A key without a code gives 0 whatever the modifiers, so a result never holds modifier bits
    // alone.
    if (vk == 0)
        return 0;
    const Qt::KeyboardModifiers m = combo.keyboardModifiers();
    return vk | ((m & Qt::ShiftModifier) ? 0x2000 : 0) | ((m & Qt::ControlModifier) ? 0x4000 : 0) |
           ((m & Qt::AltModifier) ? 0x8000 : 0);
}

// Reverses ShortCutToCode: 0x4074 has the low byte 0x74, which is F1 plus 4, so F5, and the bit
// 0x4000 adds Ctrl. The key ranges and modifier bits must stay the same in both functions, or
// stored shortcuts change their meaning.
QKeySequence CodeToShortCut(int code)
{
    const int vk = code & 0xFF;
    Qt::Key key = Qt::Key_unknown;
    if ((vk >= 0x41 && vk <= 0x5A) || (vk >= 0x30 && vk <= 0x39))
        key = Qt::Key(vk);
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key(Qt::Key_F1 + (vk - 0x70));
    else
        for (const Key& kk : kKeys)
            if (kk.vk == vk)
                key = kk.key;
    // Code 0 and unknown low bytes end here, so "no shortcut" survives the round trip as an empty
    // sequence.
    if (key == Qt::Key_unknown)
        return {};
    Qt::KeyboardModifiers m;
    if (code & 0x2000)
        m |= Qt::ShiftModifier;
    if (code & 0x4000)
        m |= Qt::ControlModifier;
    if (code & 0x8000)
        m |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(m, key));
}

// ---- user commands ---------------------------------------------------------------------------

QString UserCommandDir() { return DataDir() + QStringLiteral("USERCMD/"); }

QString UserCommandFile(const QString& dir, const QString& name)
{
    QString d = dir;
    if (!d.endsWith(u'/'))
        d += u'/';
    return d + name + QStringLiteral(".cmd");
}

UserCommand ReadUserCommand(const QString& path)
{
    const QvDocument doc = QvDocument::load(path);
    const QDomElement e = doc.element(kUserCmd);
    UserCommand c;
    // The name comes from the file, not from the NAME attribute, so a renamed file is a renamed
    // command. Only the last extension is cut: "a.b.cmd" gives "a.b", as definitionNames does.
    c.Name = QFileInfo(path).completeBaseName();
    c.Seq = QvDocInt(e, QStringLiteral("SEQ"));
    c.ShortCut = QvDocInt(e, QStringLiteral("SHORTCUT"));
    c.Dialog = QvDocBool(e, QStringLiteral("DIALOG"));
    c.SqlWindow = QvDocBool(e, QStringLiteral("SQLWINDOW"));
    c.IgnoreError = QvDocBool(e, QStringLiteral("ERROR"));
    c.Sql = e.attribute(QStringLiteral("SQL"));
    return c;
}

void WriteUserCommand(const QString& dir, const UserCommand& cmd)
{
    QvDocument doc = QvDocument::create(kUserCmd);
    QDomElement e = doc.element(kUserCmd);
    e.setAttribute(QStringLiteral("SEQ"), QString::number(cmd.Seq));
    e.setAttribute(QStringLiteral("NAME"), cmd.Name);
    e.setAttribute(QStringLiteral("SHORTCUT"), QString::number(cmd.ShortCut));
    e.setAttribute(QStringLiteral("DIALOG"), boolText(cmd.Dialog));
    e.setAttribute(QStringLiteral("SQLWINDOW"), boolText(cmd.SqlWindow));
    e.setAttribute(QStringLiteral("ERROR"), boolText(cmd.IgnoreError));
    e.setAttribute(QStringLiteral("SQL"), cmd.Sql);
    // The file is named after the command, so saving replaces an existing command of that name,
    // and saving under a new name leaves the old file in place.
    doc.save(UserCommandFile(dir, cmd.Name));
}

// ---- report definitions ------------------------------------------------------------------------

int ReportTagCount() { return int(std::size(kReportTags)); }

QString ReportTagCaption(int index)
{
    // An index outside the table gives a null string, so callers may pass a "nothing selected"
    // value such as -1.
    return index >= 0 && index < ReportTagCount() ? QString::fromUtf8(kReportTags[index].caption) : QString();
}

QString ReportTagKeyword(int index)
{
    return index >= 0 && index < ReportTagCount() ? QString::fromUtf8(kReportTags[index].keyword) : QString();
}

// Column 0 searches the captions, any other column the keywords, with letter case respected.
// "VIEW" in column 1 gives 2. An unknown text gives 0, the same as the first tag, so 0 alone
// doesn't prove a match.
int IndexOfReportTag(const QString& text, int column)
{
    for (int i = 0; i < ReportTagCount(); ++i)
        if ((column == 0 ? ReportTagCaption(i) : ReportTagKeyword(i)) == text)
            return i;
    return 0;
}

QString ReportDefinitionDir() { return DataDir() + QStringLiteral("xlsdef/"); }

int ReportOutputKind(const QString& path)
{
    try {
        const QvDocument doc = QvDocument::load(path);
        const QDomElement e = doc.element(kXlsDef);
        if (e.isNull())
            return 0;
        // Index 0 covers both the keyword OBJECT and an unknown or absent TYPE; all of these are
        // listed as kind 0.
        if (IndexOfReportTag(e.attribute(QStringLiteral("TYPE")), 1) == 0)
            return 0;
        // Shifted by one to keep 0 free for the plain kind: OUTPUTTYPE 0 gives 1, and 1 gives 2.
        return QvDocInt(e, QStringLiteral("OUTPUTTYPE")) + 1;
    } catch (const std::exception& e) {
        // A definition that cannot be read is listed as a plain report; opening it shows the error.
        DropError("report.kind", e);
        return 0;
    }
}

// ---- the menus -------------------------------------------------------------------------------

void OrderUserCommands(QList<UserCommandListEntry>& list)
{
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    // Sets the name order that the exchange sort below starts from. With A, B and C holding SEQ 2,
    // 2 and 1, the first pass swaps A with C and the result is C, B, A: the equal pair has changed
    // places. A stable sort by SEQ would give C, A, B instead.
    std::stable_sort(list.begin(), list.end(),
                     [&](const UserCommandListEntry& a, const UserCommandListEntry& b) { return c.compare(a.Name, b.Name) < 0; });
    // The exchange sort by SEQ: equal values may leave name order once a swap moved them.
    for (qsizetype i = 0; i + 1 < list.size(); ++i)
        for (qsizetype j = i + 1; j < list.size(); ++j)
            if (list[i].Seq > list[j].Seq)
                std::swap(list[i], list[j]);
}

namespace {

// What the menu needs from a command file. The zeros are also the result for a file that can't be
// loaded.
struct CommandFacts {
    int seq = 0;
    int shortCut = 0;
};

// SEQ and SHORTCUT of a command file; an unreadable or refused file gives zeros.
CommandFacts readCommandFacts(const QString& dir, const QString& name)
{
    CommandFacts f;
    try {
        // AsZero lets a file without a usable version still supply its order and key. Loading
        // throws before either field is set, so a refused file leaves both at zero.
        const QvDocument doc = QvDocument::load(UserCommandFile(dir, name), QvDocMissingVersion::AsZero);
        const QDomElement e = doc.element(kUserCmd);
        f.seq = QvDocInt(e, QStringLiteral("SEQ"));
        f.shortCut = QvDocInt(e, QStringLiteral("SHORTCUT"));
    } catch (const std::exception& e) {
        // Only the menu order and key: the command is listed with zeros; running it shows the error.
        DropError("userCommand.facts", e);
    }
    return f;
}

} // namespace

QList<UserCommandListEntry> UserCommandListEntries(const QString& dir)
{
    QList<UserCommandListEntry> list;
    // Opens every command file in the folder, so the cost of a listing grows with their number.
    for (const QString& name : definitionNames(dir, QStringLiteral("cmd"))) {
        const CommandFacts f = readCommandFacts(dir, name);
        list << UserCommandListEntry{name, f.seq, f.shortCut};
    }
    OrderUserCommands(list);
    return list;
}

QList<QvMenuEntry> UserCommandMenuEntries(const QString& dir)
{
    QList<QvMenuEntry> out;
    // The third value is the command's SEQ; ReportMenuEntries puts the output kind in the same
    // place, so code handling both lists must know which one it has.
    for (const UserCommandListEntry& e : UserCommandListEntries(dir))
        out << QvMenuEntry{e.Name, e.ShortCut, e.Seq};
    return out;
}

QList<QvMenuEntry> ReportMenuEntries(const QString& dir)
{
    QStringList names = definitionNames(dir, QStringLiteral("def"));
    sortByName(names);
    QString d = dir;
    if (!d.endsWith(u'/'))
        d += u'/';
    QList<QvMenuEntry> out;
    // Reports carry no shortcut, hence the 0. Each definition is opened to find its kind, and an
    // unreadable one still appears, with kind 0.
    for (const QString& name : names)
        out << QvMenuEntry{name, 0, ReportOutputKind(d + name + QStringLiteral(".def"))};
    return out;
}

} // namespace qv
