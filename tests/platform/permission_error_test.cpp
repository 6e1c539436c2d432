// The one rule for a failed catalog read: the rights text only for the server's permission
// errors, the error's own message for anything else.
#include "platform/db/server_error.h"
#include "platform/exceptions.h"
#include "platform/permission_error.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace qv;

// Each row is asked twice, once as a plain EDatabaseError and once as a db::EServerError seen
// through its base, so a caller gets the same answer whichever of the two was thrown.
TEST(PermissionError, TheRightsTextOnlyForThePermissionErrors)
{
    const QString rights = QString::fromUtf8("権限が不足している為、情報を表示する事が出来ません。");
    EXPECT_EQ(NoPermissionText(), rights);
    const struct {
        QString message;
        QString sqlState;
        int native;
        // The SQL state cannot decide: 42000 stands on the five permission rows and also on 927
        // and 50000, which are expected to be false. What tells these rows apart is the native
        // number.
        bool permission;
    } cases[] = {
        {"The SELECT permission was denied on the object 'sysjobs', database 'msdb', schema 'dbo'.", "42000", 229, true},
        {"The SELECT permission was denied on the column 'sid' of the object 'sysdatabases'.", "42000", 230, true},
        {"CREATE DATABASE permission denied in database 'master'.", "42000", 262, true},
        {"The user does not have permission to perform this action.", "42000", 297, true},
        {"VIEW SERVER STATE permission was denied on object 'server', database 'master'.", "42000", 300, true},
        {"Invalid object name 'msdb.dbo.sysjobs'.", "42S02", 208, false},
        {"Database 'Sales' cannot be opened. It is in the middle of a restore.", "42000", 927, false},
        {"User-defined error", "42000", 50000, false},
        {"Login failed for user 'sa'.", "28000", 18456, false},
        {"Communication link failure", "08S01", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native);
        const EDatabaseError plain(c.message, c.sqlState, c.native);
        const db::EServerError server(c.message, c.sqlState, c.native, {1});
        for (const EDatabaseError* e : {&plain, static_cast<const EDatabaseError*>(&server)}) {
            EXPECT_EQ(IsPermissionError(*e), c.permission);
            // With `permission` set, the server's message gives way to the rights text; otherwise
            // the message comes back unaltered, as for 208.
            EXPECT_EQ(ReadFailureText(*e), c.permission ? rights : c.message);
        }
    }
    // Errors that are not the server's: their own text.
    EXPECT_FALSE(IsPermissionError(Exception(QString::fromUtf8("接続されていません。"))));
    EXPECT_EQ(ReadFailureText(Exception(QString::fromUtf8("接続されていません。"))), QString::fromUtf8("接続されていません。"));
    // An exception from outside the program's own classes is accepted too, and its what() text is
    // the answer.
    EXPECT_EQ(ReadFailureText(std::runtime_error("bad_alloc")), "bad_alloc");
}
