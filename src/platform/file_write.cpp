#include "platform/file_write.h"

#include "platform/system_error.h"

#include <QFileDevice>

#include <cerrno>
#include <unistd.h>

namespace qv {

std::function<qint64(int, const char*, qint64)>& SystemWriteHook()
{
    static std::function<qint64(int, const char*, qint64)> hook;
    return hook;
}

int WriteAll(QFileDevice& file, QByteArrayView bytes)
{
    if (!file.isOpen() || !file.isWritable())
        return EBADF;
    // Bytes written through the file's own write() before go first; the callers write none, so
    // this fails only as the file class found it (its error text tells).
    if (!file.flush())
        return -1;
    const int fd = file.handle();
    if (fd < 0)
        return EBADF;
    // At the end, wherever reads of the file left its offset (a pipe has no offset).
    if (::lseek(fd, 0, SEEK_END) < 0 && errno != ESPIPE)
        return errno ? errno : EIO;
    const char* data = bytes.data();
    qint64 left = bytes.size();
    int idle = 0;
    while (left > 0) {
        errno = 0;
        const qint64 n = SystemWriteHook() ? SystemWriteHook()(fd, data, left) : ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno ? errno : EIO;
        }
        // Nothing written without an error: the next call tells why; a system that keeps
        // writing nothing is given up.
        if (n == 0 && ++idle > 2)
            return EIO;
        if (n > 0)
            idle = 0;
        data += n;
        left -= n;
    }
    return 0;
}

QString WriteErrorText(int errorNumber, const QFileDevice& file)
{
    return errorNumber > 0 ? SystemErrorText(errorNumber) : SystemErrorText(file.errorString());
}

} // namespace qv
