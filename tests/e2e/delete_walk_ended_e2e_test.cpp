// The object list's 削除 with 「削除時のエラーを無視する」 ticked, under automatic transactions, end
// to end through FreeTDS against the TDS test server: of the tables " a.b]'", "b\"%1" and "表", the
// drop of "b\"%1" is refused by a DDL trigger's ROLLBACK, which ends the transaction the drop of
// " a.b]'" went in (e2e/fixtures/delete_walk_ended). The walk stops there whatever the box said:
// "表" is not dropped in a new transaction, " a.b]'" stays listed with "b\"%1", and the error names
// " a.b]'" as a drop whose outcome is not known beside the server's message. The rows are chosen
// by clicks, the Delete key asks, and the question's box is answered by a click on its check box
// and the Y key.
#include "define_window_e2e_helper.h"

#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_treeview.h"
#include "services/message_box.h"
#include "services/options.h"
#include "support/key_helper.h"
#include "support/list_rows.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>

using namespace qvtest;
using namespace qv;

namespace {

class DeleteWalkEndedE2E : public KeptTransactionE2E {
protected:
    DeleteWalkEndedE2E() : KeptTransactionE2E({QStringLiteral("e2e/fixtures/delete_walk_ended")}, true) {}
    void SetUp() override
    {
        m_savedDelErr = qvOption.DelErr;
        qvOption.DelErr = false; // the user ticks it in the question
        KeptTransactionE2E::SetUp();
        m_savedUi = TObjectActions::ui();
        TObjectActions::ui().message = [this](const QString& text, int) {
            boxes << text;
            return static_cast<int>(IDOK);
        };
    }
    void TearDown() override
    {
        TObjectActions::ui() = m_savedUi;
        KeptTransactionE2E::TearDown();
        qvOption.DelErr = m_savedDelErr;
    }
    std::string Trouble() const { return (boxes.join("\n") + "\n" + errors.join("\n") + "\n" + Unmatched()).toStdString(); }
    QStringList Names() const
    {
        QStringList out;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            out << conn->lstObject->topLevelItem(i)->text(0);
        return out;
    }
    // A click on the row, with Ctrl to add it to the selection.
    void ClickRow(const QString& name, Qt::KeyboardModifiers mods)
    {
        QTreeWidgetItem* item = conn->lstObject->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_TRUE(item) << name.toStdString() << Trouble();
        conn->lstObject->scrollToItem(item);
        QWidget* port = conn->lstObject->viewport();
        const QPoint at = conn->lstObject->visualItemRect(item).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, port->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, mods);
            QApplication::sendEvent(port, &e);
        }
        QApplication::processEvents();
    }

private:
    bool m_savedDelErr = false;
    TObjectActions::Ui m_savedUi;
};

} // namespace

TEST_F(DeleteWalkEndedE2E, AnEndedTransactionStopsTheWalkAndNamesTheDropsItTook)
{
    const QString a = QStringLiteral(" a.b]'"), b = QStringLiteral("b\"%1"), c = QStringLiteral("表"),
                  twin = QStringLiteral(" A.b]'");
    QTreeWidgetItem* node = ChildNamed(ChildNamed(conn->lstTree->topLevelItem(0), "SalesDemo"), "TABLE");
    ASSERT_TRUE(node) << Trouble();
    conn->lstTree->scrollToItem(node);
    clickWidget(conn->lstTree->viewport(), conn->lstTree->visualItemRect(node).center());
    QApplication::processEvents();
    ASSERT_EQ(Names().size(), 4) << Names().join("|").toStdString() << Trouble();
    ClickRow(a, Qt::NoModifier);
    ClickRow(b, Qt::ControlModifier);
    ClickRow(c, Qt::ControlModifier);
    releaseModifiers();
    ASSERT_EQ(conn->actions()->SelectedItems().size(), 3) << Trouble();

    QString asked;
    bool ticked = false;
    whenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<CheckMessageDialog*>(w);
        if (!dlg) {
            w->close();
            return;
        }
        asked = dlg->message->text();
        for (QCheckBox* box : dlg->checkBoxes)
            if (box->text() == QStringLiteral("削除時のエラーを無視する")) {
                clickWidget(box, QPoint(6, box->height() / 2));
                ticked = box->isChecked();
            }
        pressKey(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    });
    const qsizetype mark = server.logText().size();
    conn->lstObject->setFocus();
    pressKey(conn->lstObject, Qt::Key_Delete);
    QApplication::processEvents();

    EXPECT_EQ(asked, QStringLiteral("オブジェクトを削除しますか？"));
    EXPECT_TRUE(ticked);
    const QStringList sent = SentSince(mark).filter("drop table");
    ASSERT_EQ(sent.size(), 2) << sent.join("\n").toStdString() << Trouble();
    EXPECT_TRUE(sent[0].contains("\ndrop table [dbo].[ a.b]]']\n")) << sent[0].toStdString();
    EXPECT_TRUE(sent[1].contains("\ndrop table [dbo].[b\"%1]\n")) << sent[1].toStdString();
    // What the server holds is listed: the drop of " a.b]'" went with the transaction.
    EXPECT_TRUE(Names().contains(a)) << Names().join("|").toStdString();
    EXPECT_TRUE(Names().contains(b));
    EXPECT_TRUE(Names().contains(c));
    EXPECT_TRUE(Names().contains(twin));
    ASSERT_EQ(errors.size(), 1) << Trouble();
    const QString text = errors.first();
    EXPECT_TRUE(text.startsWith("dbo.b\"%1: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("The transaction ended in the trigger. The batch has been aborted.")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\nサーバーがこのエラーでトランザクションを終了しました。"
                              "次のオブジェクトの削除が確定されたか取り消されたかは分かりません。\ndbo. a.b]'"))
        << text.toStdString();
    EXPECT_FALSE(boxes.contains(QStringLiteral("オブジェクトが削除されました。"))) << Trouble();
    EXPECT_EQ(Unmatched(), QString());
}
