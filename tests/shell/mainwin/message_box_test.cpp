#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QAction>

#include "shell/main_window.h"
#include "controls/inputs/input_dialog.h"
#include "services/message_box.h"
#include "shell/support_info.h"
#include "shell/version_window.h"
#include "controls/inputs/inputs.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"

using namespace qv;

namespace {
void pressKey(QWidget* w, Qt::Key k, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
}
// What of a shown box's text cannot be seen, even by scrolling ("" when all of it can): its
// label, or the scrolling view that stands in for it.
QString UnreachableText(QWidget* box)
{
    if (auto* view = box->findChild<QPlainTextEdit*>()) {
        if (!view->isVisible())
            return QStringLiteral("text view hidden");
        if (view->horizontalScrollBar()->maximum() > 0 && !view->horizontalScrollBar()->isVisible())
            return QStringLiteral("text view cut on the right");
        if (view->verticalScrollBar()->maximum() > 0 && !view->verticalScrollBar()->isVisible())
            return QStringLiteral("text view cut at the bottom");
        return {};
    }
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !label->isVisible())
        return QStringLiteral("no text shown");
    QSize room = label->size();
    if (auto* scroll = box->findChild<QScrollArea*>()) {
        room = scroll->viewport()->size();
        if (scroll->horizontalScrollBar()->isVisible())
            room.rwidth() += scroll->horizontalScrollBar()->maximum();
        if (scroll->verticalScrollBar()->isVisible())
            room.rheight() += scroll->verticalScrollBar()->maximum();
    }
    const QSize need = label->wordWrap() ? QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()))
                                         : label->sizeHint();
    if (need.width() > room.width() || need.height() > room.height())
        return QStringLiteral("label needs %1x%2, shows %3x%4").arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height());
    return {};
}
} // namespace

TEST(MessageBox, EnterPressesTheDefaultButtonAndEscapeCancels)
{
    QString caption;
    qvtest::whenModal([&](QWidget* w) {
        caption = w->windowTitle();
        qvtest::saveGrab(w, "message_box_292");
        pressKey(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessageBox("削除しますか？", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO); // 292
    EXPECT_EQ(caption, "Qorvel for SQL Server");
    qvtest::whenModal([](QWidget* w) { pressKey(w, Qt::Key_Escape); });
    EXPECT_EQ(ShowMessageBox("保存しますか？", 35), IDCANCEL);
    qvtest::whenModal([](QWidget* w) { pressKey(w, Qt::Key_Return); });
    EXPECT_EQ(ShowMessageBox("完了しました。", 64), IDOK);
}

// A box of a short text, and a chooser with check boxes, are at least as wide as their caption
// with the title bar's icon and buttons: the caption is never cut.
TEST(MessageBox, ShortTextsKeepTheCaptionWhole)
{
    const int caption = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance("Qorvel for SQL Server");
    int boxWidth = 0, chooserWidth = 0;
    qvtest::whenModal([&](QWidget* w) {
        boxWidth = w->width();
        qvtest::saveGrab(w, "message_box_short");
        pressKey(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
    });
    ShowMessageBox("OK", MB_OK);
    EXPECT_GE(boxWidth, caption + 100);
    bool a = false;
    qvtest::whenModal([&](QWidget* w) {
        chooserWidth = w->width();
        qvtest::saveGrab(w, "check_message_box_short");
        for (auto* pb : w->findChildren<QPushButton*>())
            if (pb->text() == "はい(&Y)")
                pb->click();
    });
    ShowCheckMessageBox("?", 36, {{"x", &a}});
    EXPECT_GE(chooserWidth, caption + 100);
}

TEST(MessageBox, ButtonSetsIconsAndDefaults)
{
    struct Case {
        int flags;
        QStringList buttons;
        QMessageBox::Icon icon;
        QString def;
    };
    const Case cases[] = {
        {0, {"OK"}, QMessageBox::NoIcon, "OK"},
        {48, {"OK"}, QMessageBox::Warning, "OK"},
        {16 | 1, {"OK", "キャンセル"}, QMessageBox::Critical, "OK"},
        {2 | 0x200, {"中止(&A)", "再試行(&R)", "無視(&I)"}, QMessageBox::NoIcon, "無視(&I)"},
        {308, {"はい(&Y)", "いいえ(&N)"}, QMessageBox::Warning, "いいえ(&N)"},
        {5 | 0x40, {"再試行(&R)", "キャンセル"}, QMessageBox::Information, "再試行(&R)"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMessageBox> box(createMessageBox("text", c.flags));
        QStringList texts;
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        texts.sort();
        QStringList want = c.buttons;
        want.sort();
        EXPECT_EQ(texts, want) << c.flags;
        EXPECT_EQ(box->icon(), c.icon) << c.flags;
        EXPECT_EQ(box->defaultButton()->text(), c.def) << c.flags;
    }
}

TEST(MessageBox, FormatsLikePrintf)
{
    EXPECT_EQ(FormatText("%d 件", {42}), "42 件");
    EXPECT_EQ(FormatText("%s . %s に接続中", {"srv", "db"}), "srv . db に接続中");
    EXPECT_EQ(FormatText("[%5d][%-4s][%.2f][%%][%x]", {7, "ab", 1.5, 255}), "[    7][ab  ][1.50][%][FF]");
}

TEST(CheckMessageBox, WritesEveryStateBackWhateverTheButton)
{
    bool a = true, b = false;
    qvtest::whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<CheckMessageDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        ASSERT_EQ(dlg->checkBoxes.size(), 2);
        EXPECT_EQ(dlg->checkBoxes[0]->objectName(), "Check0");
        dlg->checkBoxes[0]->setChecked(false);
        dlg->checkBoxes[1]->setChecked(true);
        qvtest::saveGrab(dlg, "check_message_box");
        for (auto* pb : dlg->findChildren<QPushButton*>())
            if (pb->text() == "いいえ(&N)")
                pb->click();
    });
    EXPECT_EQ(ShowCheckMessageBox("削除しますか？", 36, {{"テーブル T1", &a}, {"テーブル T2", &b}}), IDNO);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    qvtest::whenModal([](QWidget* w) { pressKey(w, Qt::Key_Escape); }); // no Cancel: Esc does nothing
    qvtest::whenModal([](QWidget* w) {
        if (auto* dlg = qobject_cast<CheckMessageDialog*>(w))
            for (auto* pb : dlg->findChildren<QPushButton*>())
                if (pb->text() == "はい(&Y)")
                    pb->click();
    });
    EXPECT_EQ(ShowCheckMessageBox("text", 52, {}), IDYES);
}

TEST(InputDialog, NumericValueOwnerListAndChecks)
{
    QString value = "5", owner = "hr";
    bool check = false;
    qvtest::whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<InputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        ASSERT_NE(dlg->ownerBox, nullptr);
        EXPECT_EQ(dlg->ownerBox->currentText(), "hr");
        EXPECT_EQ(dlg->valueEdit->selectedText(), "5");
        dlg->valueEdit->setText("1234567890"); // a tenth digit is refused
        EXPECT_EQ(dlg->valueEdit->text(), "123456789");
        dlg->checkBoxes[0]->setChecked(true);
        qvtest::saveGrab(dlg, "input_dialog");
        dlg->findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_TRUE(ShowInputDialog("コピー", "名前", value, true, owner, {"dbo", "hr"}, {{"データもコピー", &check}}));
    EXPECT_EQ(value, "123456789");
    EXPECT_EQ(owner, "hr");
    EXPECT_TRUE(check);
    // Without an owner list: no owner controls, owner untouched; Cancel writes nothing.
    qvtest::whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<InputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->ownerBox, nullptr);
        dlg->valueEdit->setText("changed");
        dlg->findChild<QPushButton*>("btnCancel")->click();
    });
    QString v2 = "x", o2 = "keep";
    EXPECT_FALSE(ShowInputDialog("c", "p", v2, false, o2, {}, {}));
    EXPECT_EQ(v2, "x");
    EXPECT_EQ(o2, "keep");
}

TEST(InputDialog, CopyDatabases)
{
    QString src = "A", dst = "B";
    qvtest::whenModal([](QWidget* w) {
        auto* dlg = qobject_cast<CopyDatabasesDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->destEdit->setText("C");
        qvtest::saveGrab(dlg, "copy_databases");
        dlg->findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_TRUE(InputCopyDatabases("コピー", "データベースを指定してください。", src, dst));
    EXPECT_EQ(src, "A");
    EXPECT_EQ(dst, "C");
}

TEST(VersionWindow, ShowsProductAndTheBuildsVersion)
{
    const QString old = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    TfrmRegist dlg;
    EXPECT_EQ(dlg.lblProduct->text(), "Qorvel for SQL Server 22");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^バージョン： \\d+\\.\\d+\\.\\d+$")).match(dlg.lblVersion->text()).hasMatch())
        << dlg.lblVersion->text().toStdString();
    EXPECT_EQ(dlg.btnClose->text(), "閉じる");
    dlg.show();
    qvtest::saveGrab(&dlg, "version_window");
    EXPECT_GE(dlg.lblProduct->width(), dlg.lblProduct->sizeHint().width());
    QCoreApplication::setApplicationVersion("1.2.3");
    TfrmRegist dlg2;
    EXPECT_EQ(dlg2.lblVersion->text(), "バージョン： 1.2.3");
    QCoreApplication::setApplicationVersion(old);
}

namespace {

// The main window's バージョン情報 shows the build's version, and nothing the main window sets
// makes the desktop append a name to the windows' captions (Qt does that on X11 for an
// application display name).
TEST(VersionWindow, FromTheHelpMenuShowsTheBuildsVersionUnderItsOwnCaption)
{
    const QString old = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    qv::TfrmMain main;
    EXPECT_NE(QGuiApplication::applicationDisplayName(), QStringLiteral("Qorvel for SQL Server"));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Qorvel for SQL Server"));
    QString version, caption;
    qvtest::whenModal([&](QWidget* w) {
        caption = w->windowTitle();
        if (auto* dlg = qobject_cast<qv::TfrmRegist*>(w))
            version = dlg->lblVersion->text();
        w->close();
    });
    main.action(QStringLiteral("actHelpAbout"))->trigger();
    EXPECT_EQ(caption, QStringLiteral("バージョン情報"));
    EXPECT_TRUE(version.startsWith(QStringLiteral("バージョン： "))) << version.toStdString();
    EXPECT_FALSE(version.contains(QStringLiteral("Unknown"))) << version.toStdString();
    // One version: the build's major version is the product version the support text names.
    const QString support = qv::SupportLines(qv::SupportFacts{}).value(1);
    ASSERT_TRUE(support.startsWith(QStringLiteral("  バージョン         : "))) << support.toStdString();
    EXPECT_EQ(version.mid(QStringLiteral("バージョン： ").size()).section(QLatin1Char('.'), 0, 0),
              support.section(QLatin1Char(':'), 1).trimmed())
        << version.toStdString() << " / " << support.toStdString();
    QCoreApplication::setApplicationVersion(old);
}

} // namespace

// Summaries of some or many objects, each with the server's message, and a message with a long
// word: the box stays inside the screen and every character of its text can be reached, by the
// box's own size or by scrolling.
TEST(MessageBox, LongTextsStayOnTheScreenAndScroll)
{
    const auto summary = [](int objects) {
        QStringList lines{QStringLiteral("%1 件のスクリプトが出力されました。").arg(objects),
                          QStringLiteral("次のオブジェクトの権限を出力できませんでした。")};
        for (int i = 0; i < objects; ++i)
            lines << QStringLiteral("dbo.trCustomers_Update_%1: [FreeTDS][SQL Server]The SELECT permission was denied on "
                                    "the object 'database_permissions', database 'mssqlsystemresource', schema 'sys'.")
                         .arg(i);
        return lines.join(QStringLiteral("\r\n"));
    };
    struct Case {
        QString name;
        QString text;
    };
    QList<Case> cases;
    for (int objects : {3, 8, 12, 16, 20, 25, 60})
        cases.append({QStringLiteral("summary_%1").arg(objects), summary(objects)});
    cases.append({QStringLiteral("long_word"), QStringLiteral("ファイルを書き込めませんでした: /home/user/.local/share/Velmora/QVS22/temp/") +
                                                   QString(300, QLatin1Char('x')) + QStringLiteral(".sql")});
    for (const Case& c : cases) {
        QRect box, screen;
        QString reach;
        qvtest::whenModal([&](QWidget* w) {
            box = w->frameGeometry();
            screen = w->screen()->availableGeometry();
            qvtest::saveGrab(w, QStringLiteral("message_box_long_") + c.name);
            reach = UnreachableText(w);
            pressKey(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
        });
        EXPECT_EQ(ShowMessageBox(c.text, MB_ICONWARNING), IDOK) << c.name.toStdString();
        EXPECT_TRUE(screen.contains(box)) << c.name.toStdString() << ": " << box.width() << "x" << box.height() << " on "
                                          << screen.width() << "x" << screen.height();
        EXPECT_EQ(reach, QString()) << c.name.toStdString();
    }
}

// Both boxes, the plain one and the one with check boxes, take the same keys: the letter of a
// button's caption alone (or with Shift, or with Alt) presses it, wherever the focus is in the
// box; another letter does nothing.
TEST(MessageBox, EitherBoxTakesAButtonsLetterAlone)
{
    struct Case {
        const char* what;
        int flags;
        int key;
        Qt::KeyboardModifiers mods;
        int result;
    };
    const Case cases[] = {
        {"N", MB_YESNO | MB_ICONQUESTION, Qt::Key_N, Qt::NoModifier, IDNO},
        {"Y", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, Qt::Key_Y, Qt::NoModifier, IDYES},
        {"Shift+N", MB_YESNOCANCEL, Qt::Key_N, Qt::ShiftModifier, IDNO},
        {"Alt+N", MB_YESNO, Qt::Key_N, Qt::AltModifier, IDNO},
        {"R", MB_RETRYCANCEL, Qt::Key_R, Qt::NoModifier, IDRETRY},
        {"I", MB_ABORTRETRYIGNORE, Qt::Key_I, Qt::NoModifier, IDIGNORE},
    };
    for (const bool withChecks : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (withChecks ? " (check boxes)" : " (plain)"));
            bool ticked = true;
            qvtest::whenModal([&c](QWidget* w) {
                // A key that names no button first: the box stays.
                qvtest::pressKey(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Q, Qt::NoModifier, "q");
                ASSERT_TRUE(w->isVisible());
                if (auto* box = w->findChild<QCheckBox*>())
                    box->setFocus();
                const QString text = c.mods & Qt::AltModifier ? QString() : QKeySequence(c.key).toString().toLower();
                qvtest::pressKey(w->focusWidget() ? w->focusWidget() : w, c.key, c.mods, text);
            });
            const int got = withChecks ? ShowCheckMessageBox("削除しますか？", c.flags, {{"テーブル T1", &ticked}})
                                       : ShowMessageBox("削除しますか？", c.flags);
            EXPECT_EQ(got, c.result);
        }
    }
}
