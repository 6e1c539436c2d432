#pragma once
// The one rule for a window whose catalog read failed: "権限が不足している為、情報を表示する事が
// 出来ません。" only when the server refused the read for lack of permission; any other failure
// shows the server's (or the driver's) own message.
#include <QString>
#include <exception>

namespace qv {

// The text windows show for a refused read.
QString NoPermissionText();

// True when the server answered with a permission error: native error 229 (object permission
// denied), 230 (column permission denied), 262 (permission denied in the database), 297 (the
// user may not perform the action) or 300 (a server or database permission such as VIEW SERVER
// STATE denied), as the first diagnostic record of a database error.
bool IsPermissionError(int nativeError);
bool IsPermissionError(const std::exception& e);

// What a window shows when its catalog read fails with e: NoPermissionText() for a permission
// error, else the error's own message.
QString ReadFailureText(const std::exception& e);

} // namespace qv
