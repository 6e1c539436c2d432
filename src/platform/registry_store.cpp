/*
 * Keeps one in-memory key tree per root and moves it to and from a text file. On first use get()
 * builds a store whose load() reads, parses and adopts the file. Changes are applied to the tree
 * at once and also queued as Ops, so that flush() can replay them onto a newer file from another
 * process. File stamps show that the file changed on disk, digests show whether the content
 * differs, and the base line in each file names the digest of the file it was built on. flush()
 * writes under a lock through a temporary file, and what it cannot read or merge is set aside and
 * reported through notices.
 */
#include "platform/registry_store.h"

#include "platform/system_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

const QByteArray kMagic = QByteArrayLiteral("QORVEL-SETTINGS 1");
const QByteArray kEndLine = QByteArrayLiteral("; end of settings");
// Line that records the digest of the file this one was derived from; refreshIfChanged and flush
// compare it with m_fileDigest.
const QByteArray kBasePrefix = QByteArrayLiteral("; base ");

// Key and value lookups go through this folding, so map keys and index entries must be made with
// it too.
QString fold(const QString& s) { return s.toCaseFolded(); }

// Key names are written unescaped between brackets, so control characters, which could break the
// line, are refused, as are lone surrogates, which have no UTF-8 form. A "]" is allowed because
// the parser strips only the line's last character: "[a]b]" gives "a]b".
bool validKeyName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= name.size() || !name.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Escapes line breaks and control characters so that a value stays on one line, which the
// line-by-line parser depends on. parseQuoted reverses each escape made here; a new one has to be
// added to both.
void appendQuoted(QByteArray& out, const QString& s)
{
    out += '"';
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        if (u == u'\\') {
            out += "\\\\";
        } else if (u == u'"') {
            out += "\\\"";
        } else if (u == u'\n') {
            out += "\\n";
        } else if (u == u'\r') {
            out += "\\r";
        } else if (u == u'\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')).toLatin1();
        } else if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            // A valid pair is converted as one unit, since its halves cannot be encoded
            // separately; the extra step skips the low half.
            out += s.mid(i, 2).toUtf8();
            ++i;
        } else if (c.isSurrogate()) {
            // A lone surrogate has no UTF-8 form: keep it as an escape so it survives.
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')).toLatin1();
        } else {
            out += QString(c).toUtf8();
        }
    }
    out += '"';
}

// Parses a quoted string starting at s[pos] == '"'; pos ends after the closing quote.
bool parseQuoted(const QString& s, qsizetype& pos, QString& out)
{
    if (pos >= s.size() || s.at(pos) != u'"')
        return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        const QChar c = s.at(pos++);
        // Only an unescaped quote gets here, because the character after a backslash is consumed
        // below.
        if (c == u'"')
            return true;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (pos >= s.size())
            return false;
        const QChar e = s.at(pos++);
        switch (e.unicode()) {
        case u'\\': out += u'\\'; break;
        case u'"': out += u'"'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'u': {
            if (pos + 4 > s.size())
                return false;
            bool ok = false;
            const uint code = s.mid(pos, 4).toUInt(&ok, 16);
            if (!ok)
                return false;
            out += QChar(char16_t(code));
            pos += 4;
            break;
        }
        default:
            // An unknown escape fails the string rather than being kept as plain text, so the line
            // is reported as bad.
            return false;
        }
    }
    return false;
}

// Writes a key, then its children depth first with their full paths. The header line appears even
// for a key without values, so empty keys survive a round trip; the root is written as "[]".
void serializeKey(QByteArray& out, const RegKey& key, const QString& path)
{
    out += '[';
    out += path.toUtf8();
    out += "]\n";
    for (const RegValue& v : key.values) {
        appendQuoted(out, v.name);
        out += '=';
        switch (v.type) {
        case RegDataType::String:
            appendQuoted(out, v.text);
            break;
        case RegDataType::ExpandString:
            out += "expand:";
            appendQuoted(out, v.text);
            break;
        case RegDataType::Integer:
            out += "dword:";
            // Padded to eight digits: 10 becomes "dword:0000000a".
            out += QByteArray::number(v.dword, 16).rightJustified(8, '0');
            break;
        case RegDataType::Binary:
        // None shares the hex form, so such a value reads back as Binary.
        case RegDataType::None:
            out += "hex:";
            out += v.bytes.toHex(',');
            break;
        }
        out += '\n';
    }
    out += '\n';
    for (const auto& [folded, child] : key.children)
        serializeKey(out, *child, path.isEmpty() ? child->name : path + u'\\' + child->name);
}

} // namespace

// ---- RegKey ---------------------------------------------------------------------------------

RegKey* RegKey::child(const QString& name) const
{
    auto it = children.find(fold(name));
    return it == children.end() ? nullptr : it->second.get();
}

RegKey* RegKey::addChild(const QString& name)
{
    // Indexing creates an empty slot when the name is new. An existing child is returned
    // untouched, with its first spelling, so repeated headers for one key merge.
    auto& slot = children[fold(name)];
    if (!slot) {
        slot = std::make_unique<RegKey>();
        slot->name = name;
    }
    return slot.get();
}

int RegKey::valueIndex(const QString& name) const { return index.value(fold(name), -1); }

// Points into values, so the result is good only until a value is added to or removed from this
// key.
const RegValue* RegKey::value(const QString& name) const
{
    const int i = valueIndex(name);
    return i < 0 ? nullptr : &values[size_t(i)];
}

void RegKey::setValue(const RegValue& v)
{
    const int i = valueIndex(v.name);
    if (i >= 0) {
        // An overwritten value keeps its place and the letter case it was created with.
        RegValue& cur = values[size_t(i)];
        cur.type = v.type;
        cur.text = v.text;
        cur.dword = v.dword;
        cur.bytes = v.bytes;
        return;
    }
    // The size before the push is the position the new value will get, so the index entry has to
    // be made first.
    index.insert(fold(v.name), int(values.size()));
    values.push_back(v);
}

bool RegKey::removeValue(const QString& name)
{
    const int i = valueIndex(name);
    if (i < 0)
        return false;
    values.erase(values.begin() + i);
    // Values behind the erased one move down by one, so their positions are rebuilt: after
    // removing b from a, b, c, the index of c goes from 2 to 1.
    index.clear();
    for (size_t k = 0; k < values.size(); ++k)
        index.insert(fold(values[k].name), int(k));
    return true;
}

// ---- format ---------------------------------------------------------------------------------

bool splitKeyPath(const QString& path, QStringList& components)
{
    components.clear();
    if (path.isEmpty())
        return true;
    const QStringList parts = path.split(u'\\');
    for (const QString& p : parts) {
        if (!validKeyName(p))
            return false;
        components << p;
    }
    return true;
}

namespace {
// The keys and the end line: everything after the header lines.
QByteArray serializeBody(const RegKey& root)
{
    QByteArray out;
    out.reserve(64 * 1024);
    serializeKey(out, root, QString());
    out += kEndLine + '\n';
    return out;
}

QByteArray serializeHeader(const QByteArray& base)
{
    QByteArray out = kMagic + "\n; Qorvel settings. Keys in [brackets], one value per line.\n";
    // An empty base means the tree did not come from a file, so no base line is written.
    if (!base.isEmpty())
        out += kBasePrefix + base + '\n';
    return out + '\n';
}
} // namespace

QByteArray serializeRegistry(const RegKey& root, const QByteArray& base)
{
    return serializeHeader(base) + serializeBody(root);
}

QByteArray settingsDigest(const QByteArray& fileBytes)
{
    // Keeps 32 hex digits, half of the SHA-256 text. It is used both for whole files and for
    // bodies, and the two kinds must not be compared with each other.
    return QCryptographicHash::hash(fileBytes, QCryptographicHash::Sha256).toHex().left(32);
}

namespace {
// The data after a value's "=": a quoted string, expand:"…", dword:<up to 8 hex digits> or
// hex:<two-digit bytes, comma separated>; false for anything else.
bool parseValueData(const QString& rest, RegValue& v)
{
    bool ok = true;
    if (rest.startsWith(u'"')) {
        qsizetype p = 0;
        v.type = RegDataType::String;
        // Text after the closing quote makes the value invalid, hence the check that parsing
        // stopped at the end.
        ok = parseQuoted(rest, p, v.text) && p == rest.size();
    } else if (rest.startsWith(QLatin1String("expand:"))) {
        qsizetype p = 7;
        v.type = RegDataType::ExpandString;
        ok = parseQuoted(rest, p, v.text) && p == rest.size();
    } else if (rest.startsWith(QLatin1String("dword:"))) {
        const QString digits = rest.mid(6);
        v.type = RegDataType::Integer;
        v.dword = digits.toUInt(&ok, 16);
        // Eight hex digits fill the 32 bits of the dword; shorter forms such as "dword:a" are
        // accepted, an empty one is not.
        ok = ok && !digits.isEmpty() && digits.size() <= 8;
    } else if (rest.startsWith(QLatin1String("hex:"))) {
        const QString hex = rest.mid(4);
        v.type = RegDataType::Binary;
        // A bare "hex:" is a valid empty binary value. Splitting the empty text would give one
        // empty piece and fail.
        if (!hex.isEmpty()) {
            for (const QString& b : hex.split(u',')) {
                bool byteOk = false;
                const uint byte = b.toUInt(&byteOk, 16);
                if (!byteOk || b.size() != 2)
                    return false;
                v.bytes.append(char(byte));
            }
        }
    } else {
        ok = false;
    }
    return ok;
}
} // namespace

// Fills root from the file's bytes. False means only that the header is missing, so nothing can be
// used; a bad line is noted in badLines and skipped while the result stays true, and error then
// describes the first one. Callers therefore have to look at info as well as the result. Whatever
// root held before is dropped.
bool parseRegistry(const QByteArray& data, RegKey& root, QString* error, ParseInfo* info)
{
    ParseInfo localInfo;
    ParseInfo& pi = info ? *info : localInfo;
    pi = ParseInfo();
    auto fail = [&](int line, const QString& what) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    };
    root.children.clear();
    root.values.clear();
    root.index.clear();

    // Each line is decoded on its own, so that a line cut inside a character (or any other bad
    // byte) costs that line only.
    const QList<QByteArray> rawLines = data.split('\n');
    // Splitting text that ends in a newline yields an extra empty last piece, so a missing final
    // newline is how a cut line is recognised.
    const bool cutInLastLine = !data.isEmpty() && !data.endsWith('\n');
    bool seenMagic = false;
    RegKey* current = nullptr;
    bool skippingKey = false; // under a key header that could not be read
    int lineNo = 0;
    const QString endLine = QString::fromLatin1(kEndLine);
    const QString basePrefix = QString::fromLatin1(kBasePrefix);
    bool anyText = false;
    QString firstBad;
    auto bad = [&](const QString& what) {
        pi.badLines << lineNo;
        if (firstBad.isEmpty())
            firstBad = QStringLiteral("line %1: %2").arg(lineNo).arg(what);
    };
    QStringList lines;
    lines.reserve(rawLines.size());
    for (const QByteArray& raw : rawLines) {
        ++lineNo;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = decoder.decode(raw);
        const bool undecodable = decoder.hasError();
        lines << line;
        // Accepts files saved with CRLF line ends.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            anyText = true;
        if (!seenMagic) {
            if (line.trimmed().isEmpty())
                continue;
            // The first line that is not blank has to be the header; anything else there rejects
            // the whole file.
            if (undecodable || line.trimmed() != QString::fromLatin1(kMagic))
                return fail(lineNo, QStringLiteral("missing file header"));
            seenMagic = true;
            continue;
        }
        if (undecodable) {
            bad(QStringLiteral("not UTF-8 text"));
            continue;
        }
        if (pi.complete) {
            if (!line.trimmed().isEmpty())
                bad(QStringLiteral("text after the end line"));
            continue;
        }
        // The end line and the base line both start with ";", so they are tested before comments
        // are skipped below; otherwise they would pass as plain comments.
        if (line.trimmed() == endLine) {
            pi.complete = true;
            continue;
        }
        // A base line counts only before the first key header; later on it is an ordinary comment.
        if (!current && !skippingKey && line.startsWith(basePrefix)) {
            pi.base = line.mid(basePrefix.size()).trimmed().toLatin1();
            continue;
        }
        if (line.trimmed().isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            QStringList comps;
            if (!line.endsWith(u']') || !splitKeyPath(line.mid(1, line.size() - 2), comps)) {
                bad(line.endsWith(u']') ? QStringLiteral("bad key name") : QStringLiteral("bad key header"));
                // Dropping the current key keeps the values under an unreadable header from
                // landing in the key before it.
                current = nullptr;
                skippingKey = true;
                continue;
            }
            skippingKey = false;
            current = &root;
            // Missing parents are added on the way, so a child's header may come before its
            // parent's.
            for (const QString& c : comps)
                current = current->addChild(c);
            continue;
        }
        if (!current) {
            bad(skippingKey ? QStringLiteral("value under an unreadable key") : QStringLiteral("value outside a key"));
            continue;
        }
        qsizetype pos = 0;
        RegValue v;
        if (!parseQuoted(line, pos, v.name)) {
            bad(QStringLiteral("bad value name"));
            continue;
        }
        if (pos >= line.size() || line.at(pos) != u'=') {
            bad(QStringLiteral("missing '='"));
            continue;
        }
        ++pos;
        const QString rest = line.mid(pos);
        // The last line of a file that ends inside it was cut there: whatever part of its value
        // is left ("dword:00000", "hex:01,02" of a longer value) is not the value that was written.
        if (cutInLastLine && lineNo == rawLines.size()) {
            bad(QStringLiteral("value cut short"));
            continue;
        }
        if (!parseValueData(rest, v)) {
            bad(QStringLiteral("bad value"));
            continue;
        }
        // A name repeated within a key takes the last data but keeps its first position.
        current->setValue(v);
    }
    if (!seenMagic)
        return fail(0, anyText ? QStringLiteral("missing file header") : QStringLiteral("empty file"));
    if (error)
        *error = firstBad;
    // Older writers ended the file with the blank line after the last key.
    pi.blankEnding = !pi.complete && lines.size() >= 2 && lines.last().isEmpty()
                     && QStringView(lines.at(lines.size() - 2)).trimmed().isEmpty();
    return true;
}

// A missing or unreachable file gives a stamp that does not exist. Links are followed. A file
// replaced by rename shows up through its inode even if size and time agree.
FileStamp statFile(const QString& path)
{
    FileStamp s;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = qint64(st.st_dev);
    s.ino = qint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// ---- RegistryStore --------------------------------------------------------------------------

std::function<void(int)> RegistryStore::writeHook;

namespace {
// State shared across the process: slot 0 is the user store, slot 1 the machine store, and both
// add to the same notices.
struct StoreRegistry {
    std::shared_ptr<RegistryStore> stores[2];
    QStringList notices;
};
StoreRegistry& storeRegistry()
{
    // Never destroyed: the global accessor closes its key (and writes) during static destruction.
    static StoreRegistry* r = new StoreRegistry;
    return *r;
}
} // namespace

RegistryStore::RegistryStore(QString path, bool readOnly) : m_path(std::move(path)), m_readOnly(readOnly)
{
    load();
}

// Creates and loads the store on first use. The path is worked out only then, so a later change of
// the environment variables has no effect until resetAll.
std::shared_ptr<RegistryStore> RegistryStore::get(RootKey root)
{
    auto& slot = storeRegistry().stores[root == HKEY_LOCAL_MACHINE ? 1 : 0];
    if (!slot)
        slot = std::make_shared<RegistryStore>(TRegistry::StoreFilePath(root), root == HKEY_LOCAL_MACHINE);
    return slot;
}

void RegistryStore::resetAll()
{
    for (auto& s : storeRegistry().stores) {
        if (s && s->dirty())
            s->flush();
        // This drops only the registry's share; a caller that still holds the pointer, such as a
        // batch, goes on with the old store.
        s.reset();
    }
}

QString RegistryStore::takeNotice()
{
    QString text = storeRegistry().notices.join(u'\n');
    storeRegistry().notices.clear();
    return text;
}

void RegistryStore::addNotice(const QString& text)
{
    qWarning().noquote() << text;
    storeRegistry().notices << text;
}

QString RegistryStore::targetPath() const
{
    // A settings file that is a symbolic link (to a file kept elsewhere) stays one: reads and
    // writes go to the file it points to.
    QString p = m_path;
    // The limit of 40 steps ends the walk when links form a loop. A dangling link resolves to the
    // missing file, which a write then creates.
    for (int depth = 0; depth < 40; ++depth) {
        const QByteArray enc = QFile::encodeName(p);
        char buf[4096];
        const ssize_t n = ::readlink(enc.constData(), buf, sizeof buf - 1);
        if (n <= 0)
            return p;
        // readlink does not terminate its text, so the length is passed. A relative link is
        // resolved from the directory that contains the link.
        const QString link = QFile::decodeName(QByteArray(buf, int(n)));
        p = QDir::cleanPath(QDir::isAbsolutePath(link) ? link : QFileInfo(p).absolutePath() + u'/' + link);
    }
    return p;
}

// Reads and parses the file without touching the store's state, so callers can decide what to do
// with the result. Damaged means the header was missing; a file with some bad lines is still Ok.
RegistryStore::FileRead RegistryStore::readFile(const QString& target) const
{
    FileRead r;
    const QByteArray enc = QFile::encodeName(target);
    struct stat st {};
    if (::stat(enc.constData(), &st) != 0) {
        // No file, or a parent that is not a directory, is the normal first run and carries no
        // error text.
        if (errno == ENOENT || errno == ENOTDIR)
            return r;
        r.status = FileRead::Unreadable;
        r.error = SystemErrorText(errno);
        return r;
    }
    // The stamp is taken before reading, so a change made during the read leaves a stamp that no
    // longer matches and is noticed later.
    r.stamp = statFile(target);
    // Never open a FIFO, socket or device: opening or reading one can block the start for good.
    if (!S_ISREG(st.st_mode)) {
        r.status = FileRead::NotRegular;
        return r;
    }
    if (st.st_size > MaxFileSize) {
        r.status = FileRead::TooLarge;
        return r;
    }
    // The path may have been replaced since the stat above, so the open must not block on a FIFO
    // and the type is checked again on the descriptor.
    const int fd = ::open(enc.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat fst {};
    if (fd < 0 || ::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
        r.status = fd < 0 ? FileRead::Unreadable : FileRead::NotRegular;
        r.error = SystemErrorText(errno);
        if (fd >= 0)
            ::close(fd);
        return r;
    }
    // Read to the end, but never more than the limit (the file may grow while it is read).
    QByteArray data;
    // The spare byte lets the final read report the end without growing the buffer: a 100-byte
    // file gets 101 bytes, and the second read asks for one byte and gets none.
    data.resize(qsizetype(std::min<qint64>(fst.st_size, MaxFileSize)) + 1);
    qsizetype got = 0;
    bool readError = false;
    for (;;) {
        if (got == data.size()) {
            // Growth stops one byte past the limit, and that byte is what proves the file too
            // large.
            if (got > MaxFileSize)
                break;
            data.resize(std::min<qsizetype>(data.size() * 2, MaxFileSize + 1));
        }
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readError = true;
            r.error = SystemErrorText(errno);
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (readError) {
        r.status = FileRead::Unreadable;
        return r;
    }
    if (got > MaxFileSize) {
        r.status = FileRead::TooLarge;
        return r;
    }
    data.truncate(got);
    // Taken over the raw bytes, as flush does for the data it writes, so the digests can be
    // compared between processes.
    r.digest = settingsDigest(data);
    r.status = parseRegistry(data, r.root, &r.error, &r.info) ? FileRead::Ok : FileRead::Damaged;
    if (r.status != FileRead::Ok)
        r.root = RegKey();
    return r;
}

// Moves or copies the file to a free name beside it and returns that name, or an empty string on
// failure. Staying in the same directory lets a plain rename do the move.
QString RegistryStore::setAside(const QString& target, const QString& kind, bool copy) const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = target + u'.' + kind + u'-' + stamp;
    QString aside = base;
    // rename would replace an existing file, so names in use get "-2", "-3" and so on. exists() is
    // false for a dangling link, hence the second test.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + u'-' + QString::number(n);
    const bool ok = copy ? QFile::copy(target, aside)
                         : ::rename(QFile::encodeName(target).constData(), QFile::encodeName(aside).constData()) == 0;
    if (ok && copy)
        QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ok ? aside : QString();
}

// Adopts a file's tree with its digests and stamp. Pending changes are left alone, so the caller
// has to replay or clear them.
void RegistryStore::takeState(FileRead&& r)
{
    m_root = std::move(r.root);
    m_fileDigest = r.digest;
    // Computed from the tree written out again rather than from the file's text, so comments or
    // hand formatting do not count as a change.
    m_treeDigest = settingsDigest(serializeBody(m_root));
    m_stamp = r.stamp;
}

// Starts from an empty tree, then adopts whatever can be read. Trouble with the file never fails
// the start: it ends in partial settings or defaults, with a notice for the user file and just a
// log line for the read-only one.
void RegistryStore::load()
{
    m_root = RegKey();
    m_pending.clear();
    m_mustWrite = false;
    m_fileDigest.clear();
    m_treeDigest = settingsDigest(serializeBody(m_root));
    const QString target = targetPath();
    m_stamp = statFile(target);
    FileRead r = readFile(target);
    const QString shown = target == m_path ? m_path : m_path + QStringLiteral(" (") + target + u')';
    switch (r.status) {
    case FileRead::Missing:
        return;
    case FileRead::Ok:
        if (!r.info.badLines.isEmpty()) {
            // Lines that cannot be read fall back to their defaults; every readable value is kept.
            QStringList numbers;
            for (int n : r.info.badLines.mid(0, 10))
                numbers << QString::number(n);
            if (r.info.badLines.size() > 10)
                numbers << QStringLiteral("…");
            if (m_readOnly) {
                qWarning().noquote() << QStringLiteral("settings file %1: lines %2 ignored (%3)")
                                            .arg(shown, numbers.join(u','), r.error);
            } else {
                const QString copy = setAside(target, QStringLiteral("damaged"), true);
                addNotice(QStringLiteral("設定ファイル %1 の %2 行目を読めませんでした (%3)。その設定は既定値に戻し、読めた設定で起動します。元のファイルは %4 として残しました。")
                              .arg(shown, numbers.join(u','), r.error,
                                   copy.isEmpty() ? QStringLiteral("(コピーできませんでした)") : copy));
                // The tree equals what was read, so the digest comparison in flush would see no
                // change; this flag makes it write the repaired file anyway.
                m_mustWrite = true;
            }
            takeState(std::move(r));
            return;
        }
        // A file with the older blank ending also lacks the end line but is whole, so it is not
        // treated as cut.
        if (!r.info.complete && !r.info.blankEnding && !m_readOnly) {
            // Cut short at a line end: keep what was read, keep a copy, and write the whole
            // state back at the next write.
            const QString copy = setAside(target, QStringLiteral("damaged"), true);
            addNotice(QStringLiteral("設定ファイル %1 は途中で切れています。読めた設定で起動します。元のファイルは %2 として残しました。")
                          .arg(shown, copy.isEmpty() ? QStringLiteral("(コピーできませんでした)") : copy));
            m_mustWrite = true;
        }
        takeState(std::move(r));
        return;
    case FileRead::NotRegular:
        if (m_readOnly) {
            qWarning().noquote() << QStringLiteral("settings file %1 ignored: not a regular file").arg(shown);
            return;
        }
        m_memoryOnly = true;
        addNotice(QStringLiteral("設定ファイル %1 は通常のファイルではありません。既定の設定で起動します。この実行中の設定は保存されません。")
                      .arg(shown));
        return;
    case FileRead::TooLarge:
    case FileRead::Unreadable:
    case FileRead::Damaged:
        break;
    }
    const QString error = r.status == FileRead::TooLarge
                              ? QStringLiteral("%1 MB を超えています").arg(MaxFileSize / (1024 * 1024))
                              : r.error;
    if (m_readOnly) {
        qWarning().noquote() << QStringLiteral("settings file %1 ignored: %2").arg(shown, error);
        return;
    }
    // Keep the damaged file aside under a new name and start on defaults.
    const QString aside = setAside(target, QStringLiteral("damaged"), false);
    if (!aside.isEmpty()) {
        addNotice(QStringLiteral("設定ファイル %1 を読み込めませんでした (%2)。既定の設定で起動します。元のファイルは %3 として残しました。")
                      .arg(shown, error, aside));
    } else {
        // It cannot even be moved: never write over it in this run (settings still change in
        // memory, so nothing that saves them fails).
        m_memoryOnly = true;
        addNotice(QStringLiteral("設定ファイル %1 を読み込めませんでした (%2)。既定の設定で起動します。この実行中の設定は保存されません。")
                      .arg(shown, error));
    }
    // After the move the path is empty, and the stamp has to say so; with the old one, flush would
    // take the file for removed by someone else and write defaults without any change.
    m_stamp = statFile(target);
}

// Adopts a newer file when nothing is pending. With pending changes the tree must not be swapped
// here, since they would be lost; flush does the merge instead. A removed file leaves the tree as
// it is.
void RegistryStore::refreshIfChanged()
{
    if (dirty())
        return;
    const QString target = targetPath();
    const FileStamp now = statFile(target);
    // The ignored stamp keeps a file that was already turned down from being read and parsed again
    // on each call.
    if (now == m_stamp || now == m_ignoredStamp || !now.exists)
        return;
    FileRead r = readFile(target);
    // A file written by another process of this program on top of the state held here (or,
    // for the read-only machine file, any readable file) replaces that state.
    if (r.status == FileRead::Ok && r.info.badLines.isEmpty()
        && (m_readOnly || (r.info.complete && r.info.base == m_fileDigest))) {
        takeState(std::move(r));
        m_ignoredStamp = FileStamp();
    } else {
        m_ignoredStamp = now;
    }
}

// An empty path returns the root. The pointer belongs to the tree and can dangle once the key is
// removed or takeState replaces the tree.
RegKey* RegistryStore::find(const QStringList& path)
{
    RegKey* k = &m_root;
    for (const QString& c : path) {
        k = k->child(c);
        if (!k)
            return nullptr;
    }
    return k;
}

// Returns an existing key even in a read-only store; only making a new one is refused there.
RegKey* RegistryStore::create(const QStringList& path)
{
    if (RegKey* k = find(path))
        return k;
    if (m_readOnly)
        return nullptr;
    Op op{Op::CreateKey, path, {}};
    // Applied before being queued, because the push moves the op away. apply returns nothing, so
    // the key is looked up again.
    apply(op);
    m_pending.push_back(std::move(op));
    return find(path);
}

bool RegistryStore::removeKey(const QStringList& path)
{
    // The root has no parent to be erased from, and apply takes the last path component, so an
    // empty path has to stop here.
    if (m_readOnly || path.isEmpty() || !find(path))
        return false;
    Op op{Op::DeleteKey, path, {}};
    apply(op);
    m_pending.push_back(std::move(op));
    return true;
}

bool RegistryStore::setValue(const QStringList& path, const RegValue& v)
{
    // The key has to exist already; missing keys are not created on a write.
    if (m_readOnly || !find(path))
        return false;
    Op op{Op::SetValue, path, v};
    apply(op);
    m_pending.push_back(std::move(op));
    return true;
}

bool RegistryStore::removeValue(const QStringList& path, const QString& name)
{
    RegKey* k = find(path);
    if (m_readOnly || !k || !k->value(name))
        return false;
    Op op{Op::DeleteValue, path, {}};
    op.value.name = name;
    apply(op);
    m_pending.push_back(std::move(op));
    return true;
}

// Runs both for a fresh change and for the replay in flush. In a replay the tree comes from
// another process and may lack the key, so each case has to tolerate that: a value for a vanished
// key is dropped, and deleting something already gone does nothing.
void RegistryStore::apply(const Op& op)
{
    switch (op.kind) {
    case Op::CreateKey: {
        RegKey* k = &m_root;
        for (const QString& c : op.path)
            k = k->addChild(c);
        break;
    }
    case Op::DeleteKey: {
        RegKey* parent = find(op.path.mid(0, op.path.size() - 1));
        if (parent)
            parent->children.erase(fold(op.path.last()));
        break;
    }
    case Op::SetValue:
        if (RegKey* k = find(op.path))
            k->setValue(op.value);
        break;
    case Op::DeleteValue:
        if (RegKey* k = find(op.path))
            k->removeValue(op.value.name);
        break;
    }
}

// Brings the file in line with the tree, merging with or setting aside whatever changed on disk
// since the last read. True means nothing is left to save; on false the changes stay queued for
// the next call.
bool RegistryStore::flush()
{
    if (m_readOnly)
        return !dirty();
    if (m_memoryOnly) {
        // The user was told at start that this run saves nothing.
        m_pending.clear();
        m_mustWrite = false;
        return true;
    }
    // Links are resolved first, because renaming onto the link itself would replace it with a
    // plain file.
    const QString target = targetPath();
    // The usual case, nothing changed on either side, ends here without taking the lock.
    if (!dirty() && statFile(target) == m_stamp)
        return true;

    // The lock file lies beside the settings file, so the directory has to exist before it is
    // opened.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // One writer at a time across processes.
    const QByteArray lockPath = QFile::encodeName(target + QStringLiteral(".lock"));
    // A separate file is locked because the settings file is replaced by rename, and a lock on it
    // would stay with the old inode.
    const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd >= 0)
        ::flock(lockFd, LOCK_EX);

    bool ok = true;
    bool mustWrite = m_mustWrite;
    // Checked again under the lock, since another process may have written while this one waited.
    const FileStamp now = statFile(target);
    if (now != m_stamp && now.exists) {
        FileRead r = readFile(target);
        if (r.status == FileRead::NotRegular) {
            ok = false;
            m_writeFailure = QStringLiteral("設定ファイル %1 は通常のファイルではないため、設定を保存しません。").arg(target);
            if (!m_notRegularReported) {
                m_notRegularReported = true;
                addNotice(m_writeFailure);
            }
        } else if (r.status == FileRead::Ok && r.info.complete && r.info.base == m_fileDigest) {
            // Another process of this program wrote the file on top of the state held here:
            // our changes are replayed onto its content, so neither side loses anything.
            std::vector<Op> pending = std::move(m_pending);
            m_pending.clear();
            takeState(std::move(r));
            for (const Op& op : pending)
                apply(op);
            // Kept queued until the write succeeds, so a failed write can be merged again later.
            // takeState also set m_fileDigest to the other file's digest: if we held A and found B
            // based on A, the file written now names B as its base.
            m_pending = std::move(pending);
        } else {
            // Changed some other way (edited, replaced, cut short, damaged): the state in memory
            // is the truth; the file found is kept aside.
            const QString aside = setAside(target, QStringLiteral("foreign"), false);
            addNotice(aside.isEmpty()
                          ? QStringLiteral("設定ファイル %1 がこの実行中に外部で変更されていました。現在の設定で上書きします。").arg(target)
                          : QStringLiteral("設定ファイル %1 がこの実行中に外部で変更されていました。現在の設定を保存し、見つかったファイルは %2 として残しました。")
                                .arg(target, aside));
            mustWrite = true;
        }
    } else if (now != m_stamp) {
        mustWrite = true; // the file was removed: write the state held here again
    }

    int writeError = 0;
    if (ok) {
        // Comparing digests means that a setting changed and then changed back causes no write.
        const QByteArray body = serializeBody(m_root);
        const QByteArray treeDigest = settingsDigest(body);
        bool userProtected = false;
        if (mustWrite || treeDigest != m_treeDigest) {
            // A file the user made read-only is theirs to keep: it is not replaced by a new one.
            userProtected = isProtected(target);
            const QByteArray data = serializeHeader(m_fileDigest) + body;
            ok = !userProtected && writeFile(target, data, &writeError);
            if (ok) {
                // The digest includes the header, because that is what another process gets when
                // it hashes the file and what the next base line has to name.
                m_fileDigest = settingsDigest(data);
                m_treeDigest = treeDigest;
            }
        }
        if (ok) {
            // Nothing changed: nothing written.
            m_pending.clear();
            m_mustWrite = false;
            // Taken after the rename, so our own write is not mistaken for a foreign change next
            // time.
            m_stamp = statFile(target);
            m_ignoredStamp = FileStamp();
            m_writeFailure.clear();
        } else {
            // The text is renewed on each failure for Flush to hand out, while the notice is given
            // only once, so repeated closes do not flood the user.
            m_writeFailure = userProtected
                                 ? QStringLiteral("設定ファイル %1 は読み取り専用のため、設定を保存しません。").arg(m_path)
                                 : QStringLiteral("設定ファイル %1 に書き込めません。%2").arg(m_path, SystemErrorText(writeError));
            if (!m_notRegularReported && !m_writeFailedReported) {
                m_writeFailedReported = true;
                addNotice(m_writeFailure);
            }
        }
    }
    if (lockFd >= 0) {
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
    }
    return ok;
}

// The check is needed because rename asks only for write permission on the directory and would
// replace a read-only file without complaint.
bool RegistryStore::isProtected(const QString& target)
{
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return false; // no file yet: a new one is made
    // The owner's write permission taken away (root writes anything: the bit is what counts),
    // or a file this user may not write.
    return (st.st_mode & S_IWUSR) == 0 || ::access(QFile::encodeName(target).constData(), W_OK) != 0;
}

// Writes a temporary file next to the target and renames it over the target, so a reader sees
// either the old or the new content, never a part. On failure the temporary file is removed, the
// target is untouched and error gets the cause.
bool RegistryStore::writeFile(const QString& target, const QByteArray& data, int* error)
{
    QByteArray tmpl = QFile::encodeName(target) + ".XXXXXX";
    // Replaces the X characters in tmpl with the name it chose; the rename and unlink below use
    // it.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0) {
        *error = errno;
        return false;
    }
    int failed = 0; // the errno of the first call that failed
    // Saves errno straight after the failing step, because the later close would otherwise
    // overwrite it.
    auto check = [&failed](bool done) {
        if (!done && failed == 0)
            failed = errno;
        return done;
    };
    auto writeAll = [fd](const char* p, qsizetype n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, size_t(n));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            // write may take fewer bytes than asked, so the loop goes on from where it stopped.
            p += w;
            n -= w;
        }
        return true;
    };
    // Written in two halves so that the hook can run with a half-written temporary file; 101 bytes
    // split into 50 and 51. The hook gets 1 there, 2 before the rename and 3 after it.
    const qsizetype half = data.size() / 2;
    bool ok = check(::fchmod(fd, 0600) == 0) && check(writeAll(data.constData(), half));
    if (ok && writeHook)
        writeHook(1);
    // The data has to be on disk before the rename, or a crash could leave the new name pointing
    // at incomplete content.
    ok = ok && check(writeAll(data.constData() + half, data.size() - half)) && check(::fsync(fd) == 0);
    // close comes first in the expression so that it runs even after an earlier failure and the
    // descriptor is not leaked.
    ok = check(::close(fd) == 0) && ok;
    if (ok && writeHook)
        writeHook(2);
    if (ok)
        ok = check(::rename(tmpl.constData(), QFile::encodeName(target).constData()) == 0);
    if (!ok) {
        ::unlink(tmpl.constData());
        *error = failed;
        return false;
    }
    if (writeHook)
        writeHook(3);
    // Syncing the directory makes the rename itself durable. Its result is not checked, since the
    // new file is already in place.
    const int dirFd = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace qv
