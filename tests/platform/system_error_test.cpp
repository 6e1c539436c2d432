// The common system errors read as a Japanese sentence with the system's own text after it;
// any other error is the system's text alone.
#include "platform/system_error.h"

#include <QString>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace qv;

namespace {

QString systemText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

} // namespace

TEST(SystemErrorText, CommonCausesGetAJapaneseSentenceBeforeTheSystemsText)
{
    struct Case {
        int number;
        const char* sentence; // nullptr: the system's text alone
    };
    const Case cases[] = {
        {EACCES, "アクセスする権限がありません。"},
        {EPERM, "アクセスする権限がありません。"},
        {ENOSPC, "ディスクの空き容量が足りません。"},
        {EDQUOT, "ディスクの空き容量が足りません。"},
        {EROFS, "読み取り専用のファイルシステムです。"},
        {ENOENT, "ファイルまたはフォルダが見つかりません。"},
        {ENOTDIR, "ファイルまたはフォルダが見つかりません。"},
        {EBUSY, "ファイルが使用中です。"},
        {ETXTBSY, "ファイルが使用中です。"},
        {EINVAL, nullptr},
        {EIO, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const QString expected = c.sentence ? QString::fromUtf8(c.sentence) + u'(' + systemText(c.number) + u')'
                                            : systemText(c.number);
        EXPECT_EQ(SystemErrorText(c.number), expected);
        // A Qt file class's text is the system's text, alone or at the end of its own words.
        EXPECT_EQ(SystemErrorText(systemText(c.number)), expected);
        const QString qtText = QStringLiteral("Cannot create /tmp/x for output: ") + systemText(c.number);
        EXPECT_EQ(SystemErrorText(qtText), c.sentence ? QString::fromUtf8(c.sentence) + u'(' + qtText + u')' : qtText);
    }
    EXPECT_EQ(SystemErrorText(EPERM), QStringLiteral("アクセスする権限がありません。(Operation not permitted)"));
}

TEST(SystemErrorText, OtherTextsStayAsTheyAre)
{
    for (const QString& text : {QString(), QStringLiteral("Unknown error"), QStringLiteral("Premature end of document."),
                                SystemErrorText(EACCES), SystemErrorText(ENOSPC)}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(SystemErrorText(text), text);
    }
}
