// The database window and the job windows in a main window of its first-start size (1024 x 720),
// logged on to the demo: each opens from the command a user takes, lies inside the main area
// and has at least the room its layout needs, so nothing of it is cut. Saved as PNGs to look at.
#include "admin/backup/dblist_window.h"
#include "admin/database/database_window.h"
#include "admin/jobs/jobs_job_window.h"
#include "admin/jobs/jobs_list_window.h"
#include "controls/lists/qv_listview.h"
#include "define_window_e2e_helper.h"
#include "support/modal_helper.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qvtest;
using namespace qv;

namespace {

struct AdminWindowFitE2E : DefineWindowE2E {
    AdminWindowFitE2E() : DefineWindowE2E(QStringList()) {}

    void SetUp() override
    {
        DefineWindowE2E::SetUp();
        // A box that comes up is noted and closed: it fails the test instead of stopping it.
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        watcher.start();
        main.resize(1024, 720);
        main.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        watcher.stop();
        DefineWindowE2E::TearDown();
    }
    std::string Trouble() const
    {
        return ("boxes: " + boxes.join(" | ") + "\nerrors: " + errors.join(" | ") + "\nunanswered:\n" + Unmatched()).toStdString();
    }
    // The window lies inside the main area and is no smaller than its layout needs.
    void ExpectFits(QWidget* w, const char* what)
    {
        SCOPED_TRACE(what);
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        ASSERT_TRUE(sub);
        const QRect area = sub->mdiArea()->viewport()->rect();
        EXPECT_TRUE(area.contains(sub->geometry())) << "area " << area.width() << "x" << area.height() << ", window at "
                                                    << sub->x() << "," << sub->y() << " " << sub->width() << "x"
                                                    << sub->height() << ", least " << sub->minimumSizeHint().height();
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_GE(w->width(), least.width()) << "least width " << least.width();
        EXPECT_GE(w->height(), least.height()) << "least height " << least.height();
    }
    template <class T>
    T* FromMenu(const char* action)
    {
        main.action(action)->trigger();
        return Child<T>();
    }
    static void SelectOnly(QTreeWidget* list, const QString& caption)
    {
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == caption) {
                list->setCurrentItem(list->topLevelItem(i));
                list->topLevelItem(i)->setSelected(true);
            }
    }

    QTimer watcher;
};

} // namespace

TEST_F(AdminWindowFitE2E, DatabaseWindowFitsTheMainAreaOfTheFirstStart)
{
    auto* list = FromMenu<TfrmDbList>("actAdminDatabase");
    ASSERT_TRUE(list) << Trouble();
    ExpectFits(list, "database list");
    SelectOnly(list->lstDataBase, QStringLiteral("SalesDemo"));
    list->UpdateActions();
    list->actOpen->trigger();
    auto* db = Child<Tfrmdb>();
    ASSERT_TRUE(db) << Trouble();
    QCoreApplication::processEvents();
    ExpectFits(db, "database window");
    saveGrab(&main, QStringLiteral("admin_database_window_1024x720"));
    for (int i = 0; i < db->pagObject->count(); ++i) {
        db->pagObject->setCurrentIndex(i);
        QCoreApplication::processEvents();
        ExpectFits(db, qPrintable(db->pagObject->tabText(i)));
        saveGrab(db->parentWidget(), QStringLiteral("admin_database_window_page%1").arg(i));
    }
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}

TEST_F(AdminWindowFitE2E, JobWindowsFitTheMainAreaOfTheFirstStart)
{
    auto* list = FromMenu<TfrmJobList>("actAdminJob");
    ASSERT_TRUE(list) << Trouble();
    QCoreApplication::processEvents();
    ExpectFits(list, "job list");
    saveGrab(&main, QStringLiteral("admin_job_list_1024x720"));
    list->pagJobList->setCurrentWidget(list->tabJob);
    SelectOnly(list->lstJob, QString::fromUtf8("SalesDemo 完全バックアップ"));
    list->UpdateActions();
    list->actOpen->trigger();
    auto* job = Child<TfrmJob>();
    ASSERT_TRUE(job) << Trouble();
    QCoreApplication::processEvents();
    ExpectFits(job, "job window");
    saveGrab(&main, QStringLiteral("admin_job_window_1024x720"));
    EXPECT_TRUE(boxes.isEmpty() && errors.isEmpty()) << Trouble();
}
