#pragma once
// The data tools' end-to-end set-up: the main window logged on to the demo server through
// FreeTDS, shown at a user's size; every message box the program really shows is noted and
// closed (or answered Yes where the test says so).
#include "services/application.h"
#include "shell/main_window.h"
#include "services/message_box.h"
#include "connection/object_window.h"
#include "connection/object_window_actions.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "define_window_e2e_helper.h"
#include "platform/dropped_errors.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "tables/table_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace qv {
class TfrmDataGenerate;
class TfrmTable;
} // namespace qv

namespace qvtest {

// Notes the text of every message box shown and closes it; questions listed in `yes` are
// answered Yes.
class ToolBoxWatch : public QObject {
public:
    QStringList texts;
    QStringList yes;
    // Boxes whose text starts with a key are answered with the button of that text (empty: the
    // Esc key).
    QMap<QString, QString> press;
    ToolBoxWatch() { qApp->installEventFilter(this); }
    ~ToolBoxWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        QDialog* box = qobject_cast<QMessageBox*>(watched);
        QString text;
        if (box)
            text = static_cast<QMessageBox*>(box)->text();
        else if (auto* check = qobject_cast<qv::CheckMessageDialog*>(watched)) {
            box = check;
            text = check->message->text();
        }
        if (!box)
            return false;
        texts << text;
        const bool agree = yes.contains(text);
        for (auto it = press.cbegin(); it != press.cend(); ++it)
            if (text.startsWith(it.key())) {
                const QString button = it.value();
                QTimer::singleShot(0, box, [box, button] { answerBox(box, button); });
                return false;
            }
        QTimer::singleShot(0, box, [box, agree] {
            if (agree)
                for (QPushButton* b : box->findChildren<QPushButton*>())
                    if (b->text() == QString::fromUtf8("はい(&Y)")) {
                        b->click();
                        return;
                    }
            box->reject();
        });
        return false;
    }
};

struct ToolsE2E : DefineWindowE2E {
    // folders: further fixture folders under tests/, answering before the demo's.
    explicit ToolsE2E(const QStringList& folders = {}, const QStringList& serverArgs = {})
        : DefineWindowE2E(folders, true, serverArgs)
    {
    }
    ToolBoxWatch watch;

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        qv::SetExceptionBox(nullptr); // errors go to the real error box, which the watch notes
        qv::ClearDroppedErrors();
        main.resize(1280, 860);
        main.show();
        QCoreApplication::processEvents();
    }
    QString Faults() const { return (watch.texts + boxes + errors + qv::DroppedErrors()).join("\n---\n") + Unmatched(); }
    void ExpectNoUnanswered() { EXPECT_TRUE(Unmatched().isEmpty()) << Unmatched().toStdString(); }
    QTreeWidgetItem* Node(const QString& type)
    {
        QTreeWidgetItem* root = conn->lstTree->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == "SalesDemo") {
                QTreeWidgetItem* db = root->child(i);
                for (int j = 0; j < db->childCount(); ++j)
                    if (db->child(j)->text(0) == type)
                        return db->child(j);
                return db;
            }
        return nullptr;
    }
    // Lists the objects of a type and selects the named ones.
    void Select(const QString& type, const QStringList& names)
    {
        QTreeWidgetItem* node = Node(type);
        ASSERT_TRUE(node) << type.toStdString();
        conn->lstTree->setCurrentItem(node);
        conn->lstObject->clearSelection();
        for (const QString& n : names) {
            QTreeWidgetItem* item = conn->lstObject->findItems(n, Qt::MatchExactly).value(0);
            ASSERT_TRUE(item) << n.toStdString() << Faults().toStdString();
            conn->actions()->SetRowSelected(item, true);
            conn->lstObject->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
    }
    void TriggerObjectCommand(const char* name)
    {
        conn->actions()->mnuObjectClick();
        QAction* a = conn->actions()->action(name);
        ASSERT_TRUE(a && a->isEnabled()) << name;
        a->trigger();
    }
    // Opens the generator of a table the way a user does (the table listed, its window opened with
    // a double click, its 生成 command) and runs `inside` while it is up; the table window is
    // closed after, unless `keepTable`.
    template <class Generator = qv::TfrmDataGenerate, class TableWindow = qv::TfrmTable>
    void GenerateOn(const QString& table, const std::function<void(Generator&)>& inside, bool keepTable = false)
    {
        Select("TABLE", {table});
        QTreeWidgetItem* item = conn->lstObject->currentItem();
        ASSERT_TRUE(item);
        emit conn->lstObject->itemDoubleClicked(item, 0);
        auto* w = Child<TableWindow>();
        ASSERT_TRUE(w) << Faults().toStdString();
        WithModal<Generator>([&] { w->actDataGenerate->trigger(); }, inside);
        if (!keepTable)
            w->close();
    }
    // The generator of SalesDemo's dbo.<name> as the table window's 生成 opens it (the table's
    // database, schema and name), for a table the demo's object list does not hold.
    template <class Generator>
    void GenerateByName(const QString& name, const std::function<void(Generator&)>& inside)
    {
        WithModal<Generator>(
            [&] {
                qv::ToolRequest r;
                r.window = "TfrmDataGenerate";
                r.database = "SalesDemo";
                r.schema = "dbo";
                r.name = name;
                conn->actions()->OpenTool(r);
            },
            inside);
    }
    // Runs `inside` while the modal dialog of type T that `open` shows is up, then closes it.
    template <class T>
    void WithModal(const std::function<void()>& open, const std::function<void(T&)>& inside)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                poll.stop();
                seen = true;
                inside(*d);
                if (d->isVisible())
                    static_cast<QDialog*>(d)->reject();
            }
        });
        poll.start();
        open();
        poll.stop();
        EXPECT_TRUE(seen) << Faults().toStdString();
    }
    // Keys as a user types them: each character a key press and release to `w`.
    // The text of a line edit replaced by `text`, typed key by key.
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        Key(e, Qt::Key_Delete);
        Keys(e, text);
    }
    // In the generator: the column clicked in its list, then the rule's kind chosen.
    template <class Generator>
    static void Choose(Generator& g, const QString& column, const QString& kind)
    {
        QTreeWidgetItem* item = g.lstColumn->findItems(column, Qt::MatchExactly, 0).value(0);
        ASSERT_TRUE(item) << column.toStdString();
        g.lstColumn->scrollToItem(item);
        clickWidget(g.lstColumn->viewport(), g.lstColumn->visualItemRect(item).center());
        const int k = g.cmbSetType->findText(kind);
        ASSERT_GE(k, 0) << column.toStdString() << " " << kind.toStdString();
        g.cmbSetType->setCurrentIndex(k);
        emit g.cmbSetType->activated(k);
    }
    static void Keys(QWidget* w, const QString& text)
    {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &release);
        }
    }
    static void Key(QWidget* w, Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // The server's statement log from `from` on (a mark taken with LogSize()).
    qsizetype LogSize() const { return server.logText().size(); }
    QString LogSince(qsizetype from) const { return server.logText().mid(from).replace("\r\n", "\n"); }
    void Shot(QWidget* w, const QString& name)
    {
        if (const QString dir = qEnvironmentVariable("QORVEL_E2E_PNG_DIR"); !dir.isEmpty()) {
            QCoreApplication::processEvents();
            w->grab().save(dir + "/" + name + ".png");
        }
    }
};

} // namespace qvtest
