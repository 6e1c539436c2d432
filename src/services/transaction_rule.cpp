#include "services/transaction_rule.h"

#include "services/connection_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "platform/exceptions.h"

#include <exception>

namespace qv {

namespace {
void ShowFailure(const std::exception& e)
{
    const auto* own = dynamic_cast<const Exception*>(&e);
    ShowMessageBox(own ? own->message() : QString::fromUtf8(e.what()), MB_ICONERROR);
}
} // namespace

void CommitOpenTransaction(IConnectionWindow* conn)
{
    if (!conn)
        return;
    try {
        conn->CommitBeforeOutsideWork(); // commits only an open transaction; the next waits for the start below
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

QString OpenTransactionCommittedText(const QString& when)
{
    return QStringLiteral("開いていたトランザクションは、コミットされていない変更とともに") + when + QStringLiteral("にコミットしました。");
}

void StartTransactionWhenAuto(IConnectionWindow* conn)
{
    if (!conn || !qvOption.AutoTran)
        return;
    try {
        conn->StartTransaction(); // starts one only when none is open
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

} // namespace qv
