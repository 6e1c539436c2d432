/*
 * Gets the errno by really creating a uniquely named file beside the path, so a file already there
 * is left alone.
 */
#include "support/file_refusal.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace qvtest {

int NewFileRefusal(const QString& path)
{
    QByteArray probe = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.constData());
    return 0;
}

} // namespace qvtest
