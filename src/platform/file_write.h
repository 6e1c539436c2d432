#pragma once
// Writing bytes to an open file so that a failure names its cause. When the disk fills part way
// through a write, Qt's file classes give back a short count without an error, their error text
// is "Unknown error" ("未知のエラー"), and QSaveFile even commits the shortened file. WriteAll
// writes through the system call itself, writes the rest again after a short write (a call
// interrupted by a signal too), and answers with the error number the system gave, so that the
// message names the cause (SystemErrorText: "ディスクの空き容量が足りません。(No space left on
// device)").
//
// The bytes go at the end of what the file holds so far, past anything Qt still buffers (which
// is flushed first); write nothing through the file's own write() afterwards.
#include <QByteArrayView>
#include <QString>
#include <functional>

class QFileDevice;

namespace qv {

// 0 when every byte went out, else the system's error number (errno), or -1 when the file
// class itself refused (its errorString() tells).
int WriteAll(QFileDevice& file, QByteArrayView bytes);

// The text of a failed write: SystemErrorText of the error number; for a number of 0 or less
// (a failure the file class found: -1 above, a failed commit) the file's own error text, as
// SystemErrorText gives it.
QString WriteErrorText(int errorNumber, const QFileDevice& file);

// The system call the writes go through, with the contract of write(2): the bytes written, or
// -1 with errno set. Empty (the default): write(2) itself. Tests put one that fills the disk.
std::function<qint64(int fd, const char* data, qint64 size)>& SystemWriteHook();

} // namespace qv
