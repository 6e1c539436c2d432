#pragma once
// The text of a failed system call as the program shows it: for the common causes a Japanese
// sentence, then the system's own text in parentheses; any other cause is the system's text as
// it is (the system's text is what a support desk searches for, so it always stays).
//   EACCES, EPERM     アクセスする権限がありません。
//   ENOSPC, EDQUOT    ディスクの空き容量が足りません。
//   EROFS             読み取り専用のファイルシステムです。
//   ENOENT, ENOTDIR   ファイルまたはフォルダが見つかりません。
//   EBUSY, ETXTBSY    ファイルが使用中です。
// e.g. SystemErrorText(EPERM) == "アクセスする権限がありません。(Operation not permitted)".
#include <QString>

namespace qv {

// The text for the error number (errno) of a failed call.
QString SystemErrorText(int errorNumber);

// The same for a text a Qt file class reports (QFileDevice::errorString() and the like are the
// system's text of the failed call, alone or at the end): the cause is found by that text. A
// text of no system error, or one that already carries the sentence, is returned as it is.
QString SystemErrorText(const QString& systemText);

} // namespace qv
