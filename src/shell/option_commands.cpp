#include "app/shell/option_commands.h"
#include "app/services/main_actions.h"

#include "app/shell/editor_option_dialog.h"
#include "app/services/editor_settings.h"
#include "app/shell/main_window.h"
#include "app/shell/news_check.h"
#include "app/shell/option_dialog.h"
#include "app/services/options.h"
#include "app/shell/support_info.h"

namespace qv {

NewsCheck* InstallOptionCommands(TfrmMain& w)
{
    SetCommandHandler(QStringLiteral("actToolOption"), [](IConnectionWindow*) { TfrmOption::ShowWindow(); });
    SetCommandHandler(QStringLiteral("actToolEditorOption"), [](IConnectionWindow*) {
        if (TfrmEditorOption::ShowWindow(prpEditor))
            TfrmEditorOption::ApplyToOpenEditors();
    });
    SetCommandHandler(QStringLiteral("actHelpSupport"), [](IConnectionWindow*) { TfrmSupport::ShowWindow(); });
    auto* news = new NewsCheck(w.action(QStringLiteral("mnuQvInfo")), &w);
    SetCommandHandler(QStringLiteral("mnuQvInfo"), [news](IConnectionWindow*) { news->MenuCommand(); });
    if (qvOption.CheckInternet)
        news->CheckAtStart();
    return news;
}

} // namespace qv
