/*
 * Connects the option, support and news commands to their dialogs and creates the object that
 * checks for news.
 */
#include "shell/option_commands.h"
#include "services/main_actions.h"

#include "shell/editor_option_dialog.h"
#include "services/editor_settings.h"
#include "shell/main_window.h"
#include "shell/news_check.h"
#include "shell/option_dialog.h"
#include "services/options.h"
#include "shell/support_info.h"

namespace qv {

NewsCheck* InstallOptionCommands(TfrmMain& w)
{
    SetCommandHandler(QStringLiteral("actToolOption"), [](IConnectionWindow*) { TfrmOption::ShowWindow(); });
    SetCommandHandler(QStringLiteral("actToolEditorOption"), [](IConnectionWindow*) {
        // Open editors are refreshed only when the dialog reports true.
        if (TfrmEditorOption::ShowWindow(prpEditor))
            TfrmEditorOption::ApplyToOpenEditors();
    });
    SetCommandHandler(QStringLiteral("actHelpSupport"), [](IConnectionWindow*) { TfrmSupport::ShowWindow(); });
    // The action is looked up first because NewsCheck remembers its unmarked caption when
    // constructed.
    auto* news = new NewsCheck(w.action(QStringLiteral("mnuQvInfo")), &w);
    SetCommandHandler(QStringLiteral("mnuQvInfo"), [news](IConnectionWindow*) { news->MenuCommand(); });
    if (qvOption.CheckInternet)
        news->CheckAtStart();
    return news;
}

} // namespace qv
