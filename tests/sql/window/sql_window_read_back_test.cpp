// 保存 of the SQL window inside the main window in SHIFT-JIS, for characters the code page's
// converter writes as other characters without failing (a wave dash as a full-width tilde, a yen
// sign as a backslash …): the save asks first, as it does for a character the code page has no
// place for, and the answer decides what reaches the file.
#include "sql/sql_window.h"
#include "sql_window_fixture.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include "services/options.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/textcodec.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace qv;

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct SqlWindowReadBack : qvtest::SqlWindowInMain {
    int encoding = qvOption.Encoding;
    void TearDown() override
    {
        SqlWindowInMain::TearDown();
        qvOption.Encoding = encoding;
    }
};

} // namespace

TEST_F(SqlWindowReadBack, SavingCharactersSjisWritesAsOthersAsksFirst)
{
    QTemporaryDir dir;
    qvOption.Encoding = 0; // SHIFT-JIS
    const QString nine = QString::fromUtf8("〜−—‖¥¢£¬‾");
    const QString typed = "select N'" + nine + "'";
    const QByteArray earlier("select 1\r\n");
    const struct {
        const char* what;
        QMessageBox::StandardButton button; // NoButton: Esc
        QByteArray file;
        QStringList after; // the boxes after the question
    } cases[] = {
        {"UTF-8", QMessageBox::Yes, "\xEF\xBB\xBF" + earlier + typed.toUtf8() + "\r\n", {"ファイルに出力しました。"}},
        {"replacements", QMessageBox::No, earlier + "select N'" + QByteArray(9, '?') + "'\r\n", {"ファイルに出力しました。"}},
        {"キャンセル", QMessageBox::Cancel, earlier, {}},
        {"Esc", QMessageBox::NoButton, earlier, {}},
    };
    QWidget* saveButton = sql->tolOption->widgetForAction(sql->actSave);
    ASSERT_TRUE(saveButton);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.path() + QStringLiteral("/nine%1.sql").arg(++n);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        TfrmSQL::OpenDialogHook = [&](QWidget*) { return QStringList{path}; };
        TfrmSQL::SaveDialogHook = [&](QWidget*, const QString& proposed, int& filter) {
            filter = 1;
            return proposed;
        };
        sql->actOpen->trigger();
        memo->setFocus();
        memo->SetRowCol(1, 0);
        qvtest::pressKey(memo, 0, Qt::NoModifier, typed);
        qvtest::pressKey(memo, Qt::Key_Return);
        ASSERT_EQ(memo->Lines().GetTextStr(), QString::fromUtf8(earlier) + typed + "\r\n");

        QStringList seen;
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen << box->text();
            if (box->button(QMessageBox::Yes) && c.button != QMessageBox::NoButton)
                box->button(c.button)->click();
            else
                qvtest::pressKey(box, Qt::Key_Escape); // the question's Esc, or the notice after it
        });
        answer.start();
        qvtest::clickWidget(saveButton);
        answer.stop();
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen[0], QString::fromUtf8("2 行目の 10 文字目 の「〜」(U+301C) は SHIFT-JIS では書けません。\r\n"
                                             "UTF-8 (BOM付き) で出力するか、SHIFT-JIS で書けない文字を「?」に置き換えて出力してください。"));
        EXPECT_EQ(seen.mid(1), c.after);
        EXPECT_EQ(FileBytes(path), c.file);
        memo->Lines().Clear();
        memo->SetModified(false);
    }
}

// A text SHIFT-JIS holds whole, the full-width forms the nine become among it, is written
// without a question.
TEST_F(SqlWindowReadBack, SavingWhatSjisHoldsAsksNothing)
{
    QTemporaryDir dir;
    qvOption.Encoding = 0; // SHIFT-JIS
    const QString held = QString::fromUtf8("select N'～－―∥￠￡￢ \\~ ｱ髙'");
    const QString path = dir.path() + "/held.sql";
    TfrmSQL::SaveDialogHook = [&](QWidget*, const QString&, int& filter) {
        filter = 1;
        return path;
    };
    memo->setFocus();
    qvtest::pressKey(memo, 0, Qt::NoModifier, held);
    QStringList seen;
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen << box->text();
        qvtest::pressKey(box, Qt::Key_Escape);
    });
    answer.start();
    qvtest::clickWidget(sql->tolOption->widgetForAction(sql->actSave));
    answer.stop();
    EXPECT_EQ(seen, QStringList{"ファイルに出力しました。"});
    EXPECT_EQ(FileBytes(path), TextEncoding::get(TextEncoding::Ansi).encode(held));
    EXPECT_EQ(TextEncoding::get(TextEncoding::Ansi).decode(FileBytes(path)), held);
}
