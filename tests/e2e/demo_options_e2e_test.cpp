// The options dialog's external-scripts command against the demo server through FreeTDS: the
// question answered Yes with a click, the server's answer, and the note that the command ran.
#include "shell/option_commands.h"
#include "shell/option_dialog.h"
#include "define_window_e2e_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace qvtest;
using namespace qv;

namespace {

struct DemoOptions : DefineWindowE2E {
    DemoOptions() : DefineWindowE2E({}) {}
};

TEST_F(DemoOptions, ExternalScriptsCommandRunsOnTheServer)
{
    InstallOptionCommands(main);
    main.resize(1280, 860);
    main.show();
    QStringList shown;
    bool clicked = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (!box->isVisible() || shown.contains(box->text()))
                return;
            shown << box->text();
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::YesRole || box->buttonRole(b) == QMessageBox::AcceptRole) {
                    QTimer::singleShot(0, b, &QAbstractButton::click);
                    return;
                }
        } else if (auto* dlg = qobject_cast<TfrmOption*>(w)) {
            if (!clicked) {
                clicked = true;
                dlg->checks.value(QStringLiteral("Script"))->setChecked(true);
                // From the event loop: the command's boxes open their own loops, in which this
                // poll must go on.
                QTimer::singleShot(0, dlg->btnScriptExec, &QAbstractButton::click);
            } else if (shown.size() >= 2 || !dlg->btnScriptExec->isEnabled()) {
                dlg->reject(); // after the command's last box
            }
        }
    });
    poll.start();
    main.action(QStringLiteral("actToolOption"))->trigger();
    poll.stop();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(shown, QStringList({QStringLiteral("変更を反映させるにはデータベースの再起動が必要です。実行しますか？"),
                                  QStringLiteral("コマンドを実行しました。")}));
    EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString();
}

} // namespace
