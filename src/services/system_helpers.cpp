/*
 * Answers questions about the system and executables, finds the next match in a list, and creates
 * folders and files open to the user only. The functions share no state. The two that write to
 * disk return false on failure, leaving the message to the caller.
 */
#include "services/system_helpers.h"

#include "services/qvstrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

int SystemMajorVersion()
{
    return 10;
}

bool IsWindowsVista(bool orLater, int majorVersion)
{
    return orLater ? majorVersion >= 6 : majorVersion == 6;
}

QString GetExeBitness(const QString& fileName)
{
    const QString unknown = QStringLiteral("Unknown");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return unknown;
    const QByteArray head = file.read(64);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7F escape.
    if (head.size() >= 5 && head.startsWith("\x7F" "ELF")) {
        if (head[4] == 1)
            return QStringLiteral("32ビット");
        if (head[4] == 2)
            return QStringLiteral("64ビット");
        return unknown;
    }
    if (head.size() < 64)
        return unknown;
    const QByteArray window = file.read(256);
    // The explicit length 7 is needed because the pattern holds zero bytes. Its last two bytes are
    // the little-endian machine type: 0x014C here, 0x8664 in the next test.
    if (window.contains(QByteArray("\x00PE\x00\x00\x4C\x01", 7)))
        return QStringLiteral("32ビット");
    if (window.contains(QByteArray("\x00PE\x00\x00\x64\x86", 7)))
        return QStringLiteral("64ビット");
    return unknown;
}

int FindListItem(int count, int selected, const QString& text,
                 const std::function<QStringList(int)>& itemTexts)
{
    if (text.isEmpty() || count <= 0 || !itemTexts)
        return -1;
    const QString needle = AsciiLower(text);
    auto matches = [&](int i) {
        const QStringList texts = itemTexts(i);
        for (const QString& t : texts)
            if (AsciiLower(t).contains(needle))
                return true;
        return false;
    };
    // A stale index past the end counts as no selection. With count 5 and selected 2 the order is
    // 3, 4, 0, 1, 2.
    if (selected >= count)
        selected = -1;
    for (int i = selected + 1; i < count; ++i)
        if (matches(i))
            return i;
    if (selected >= 0)
        for (int i = 0; i <= selected; ++i)
            if (matches(i))
                return i;
    return -1;
}

bool MakePrivatePath(const QString& dir, bool tighten)
{
    if (dir.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    QStringList missing;
    QString p = clean;
    // Walks up to the nearest existing folder. Prepending puts parents first, the order mkdir
    // needs: with only /a present, /a/b/c gives /a/b, then /a/b/c.
    while (!p.isEmpty() && !QFileInfo(p).exists()) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p)
            break;
        p = parent;
    }
    // EEXIST is accepted because the folder may have appeared since the check; the stat below
    // decides.
    for (const QString& m : missing)
        if (::mkdir(QFile::encodeName(m).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    struct stat st {};
    const QByteArray enc = QFile::encodeName(clean);
    if (::stat(enc.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // An empty list means the folder was already there. Masking with 0700 only removes rights:
    // 0755 becomes 0700, 0500 stays.
    if (tighten && missing.isEmpty() && st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
        ::chmod(enc.constData(), st.st_mode & 0700);
    return true;
}

bool WritePrivateFile(const QString& fileName, const QByteArray& bytes)
{
    QByteArray tmpl = QFile::encodeName(fileName) + ".XXXXXX";
    // mkostemp fills in the X characters in place, so tmpl then holds the real temporary name.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = ::fchmod(fd, 0600) == 0;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        p += n;
        left -= n;
    }
    // close comes first in the expression so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(tmpl.constData(), QFile::encodeName(fileName).constData()) == 0;
    if (!ok) {
        // unlink may overwrite errno, which callers read for their message.
        const int saved = errno;
        ::unlink(tmpl.constData());
        errno = saved;
    }
    return ok;
}

} // namespace qv
