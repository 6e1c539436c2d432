// Writing a file so that a failure names its cause: every byte goes out through short writes and
// interrupted calls, and a disk that fills up answers with the system's error number, which the
// messages turn into the cause ("ディスクの空き容量が足りません。"). Then the same on a real full
// file system, where the file classes alone said "Unknown error" and kept a shortened file.
#include "platform/exceptions.h"
#include "platform/file_write.h"
#include "platform/textcodec.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

struct FileWrite : ::testing::Test {
    QTemporaryDir dir;
    void TearDown() override { SystemWriteHook() = nullptr; }
};

} // namespace

TEST_F(FileWrite, EveryByteGoesOutOrTheSystemsReasonComesBack)
{
    // One answer of the system per call: bytes taken (at most), or an error number.
    struct Answer {
        qint64 take;
        int error;
    };
    const struct {
        const char* what;
        std::vector<Answer> answers; // the last one repeats
        int result;
        qint64 written;
    } cases[] = {
        {"all at once", {{1 << 20, 0}}, 0, 10000},
        {"in short pieces", {{999, 0}}, 0, 10000},
        {"interrupted by a signal, then all", {{0, EINTR}, {1 << 20, 0}}, 0, 10000},
        {"the disk fills part way", {{4096, 0}, {0, ENOSPC}}, ENOSPC, 4096},
        {"the quota is used up at once", {{0, EDQUOT}}, EDQUOT, 0},
        {"a failing device", {{100, 0}, {0, EIO}}, EIO, 100},
        {"a system that keeps writing nothing", {{0, 0}}, EIO, 0},
    };
    const QByteArray bytes(10000, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t call = 0;
        SystemWriteHook() = [&](int fd, const char* data, qint64 size) -> qint64 {
            const Answer a = c.answers.at(std::min(call++, c.answers.size() - 1));
            if (a.error != 0) {
                errno = a.error;
                return -1;
            }
            return ::write(fd, data, size_t(std::min(size, a.take)));
        };
        QFile file(dir.filePath(QString::fromLatin1(c.what)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(WriteAll(file, bytes), c.result);
        file.close();
        EXPECT_EQ(readAll(file.fileName()), bytes.left(c.written));
    }
    SystemWriteHook() = nullptr;
    QFile file(dir.filePath("a"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(WriteErrorText(ENOSPC, file), "ディスクの空き容量が足りません。(No space left on device)");
    EXPECT_EQ(WriteAll(file, "abc"), 0);
    EXPECT_EQ(WriteAll(file, "def"), 0); // after what was written before
    file.close();
    EXPECT_EQ(readAll(file.fileName()), "abcdef");
    QFile closed(dir.filePath("b"));
    EXPECT_EQ(WriteAll(closed, "abc"), EBADF);
}

// A file system of 64 KB: a text file of 200 KB saved onto it fails with the system's cause and
// the file saved before stays whole. Mounting needs the right to (root outside a container
// that forbids it); without it the case is skipped with its reason, and the test above stands
// for it.
TEST_F(FileWrite, ARealFullFileSystemNamesItsCauseAndKeepsTheFileBefore)
{
    const QString mountPoint = dir.filePath("small");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    const QByteArray point = QFile::encodeName(mountPoint);
    if (::mount("tmpfs", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "no small file system to fill: mount(2) refused: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(point.constData(), MNT_DETACH); });
    const QString path = mountPoint + "/script.sql";
    WriteTextFile(path, QStringLiteral("select 0\r\n"), TextEncoding::get(TextEncoding::Utf8), false);
    QString text;
    for (int i = 0; i < 8000; ++i)
        text += QStringLiteral("select %1 as n\r\n").arg(i, 6);
    try {
        WriteTextFile(path, text, TextEncoding::get(TextEncoding::Utf8), false);
        ADD_FAILURE() << "a 200 KB file was saved onto 64 KB";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().endsWith("ディスクの空き容量が足りません。(No space left on device)")) << e.what();
        EXPECT_FALSE(e.message().contains("未知のエラー")) << e.what();
    }
    EXPECT_EQ(readAll(path), "select 0\r\n");
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList{"script.sql"});
}
