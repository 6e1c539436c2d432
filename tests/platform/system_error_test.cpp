// The common system errors read as a Japanese sentence with the system's own text after it;
// any other error is the system's text alone.
#include "platform/system_error.h"

#include <QString>
#include <cerrno>
#include <gtest/gtest.h>

using namespace qv;

// Each common cause, and two others, with the whole text the user reads (the system's texts are
// the C library's English ones).
TEST(SystemErrorText, CommonCausesGetAJapaneseSentenceBeforeTheSystemsText)
{
    struct Case {
        int number;
        const char* system;   // the system's text of the error
        const char* expected; // what SystemErrorText gives
    };
    const Case cases[] = {
        {EACCES, "Permission denied", "アクセスする権限がありません。(Permission denied)"},
        {EPERM, "Operation not permitted", "アクセスする権限がありません。(Operation not permitted)"},
        {ENOSPC, "No space left on device", "ディスクの空き容量が足りません。(No space left on device)"},
        {EDQUOT, "Disk quota exceeded", "ディスクの空き容量が足りません。(Disk quota exceeded)"},
        {EROFS, "Read-only file system", "読み取り専用のファイルシステムです。(Read-only file system)"},
        {ENOENT, "No such file or directory", "ファイルまたはフォルダが見つかりません。(No such file or directory)"},
        {ENOTDIR, "Not a directory", "ファイルまたはフォルダが見つかりません。(Not a directory)"},
        {EBUSY, "Device or resource busy", "ファイルが使用中です。(Device or resource busy)"},
        {ETXTBSY, "Text file busy", "ファイルが使用中です。(Text file busy)"},
        {EINVAL, "Invalid argument", "Invalid argument"},
        {EIO, "Input/output error", "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        const QString system = QString::fromUtf8(c.system);
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(SystemErrorText(c.number), expected);
        // A Qt file class's text is the system's text, alone or at the end of its own words.
        EXPECT_EQ(SystemErrorText(system), expected);
        const QString qtText = QStringLiteral("Cannot create /tmp/x for output: ") + system;
        EXPECT_EQ(SystemErrorText(qtText), QString(expected).replace(system, qtText));
    }
}

TEST(SystemErrorText, OtherTextsStayAsTheyAre)
{
    for (const QString& text : {QString(), QStringLiteral("Unknown error"), QStringLiteral("Premature end of document."),
                                SystemErrorText(EACCES), SystemErrorText(ENOSPC)}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(SystemErrorText(text), text);
    }
}
