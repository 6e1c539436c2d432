// Child windows fit the main window's area: a window whose own size is larger than the area at
// the main window's default size opens whole inside it, and one that opens maximised (the
// window in front being maximised) is restored inside the area too.
#include "shell/main_window.h"
#include "support/modal_helper.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A body that asks for more room than the area has, as the job and database windows' pages do.
class LargeChildBody : public QWidget {
public:
    explicit LargeChildBody(const QSize& wanted, QWidget* parent) : QWidget(parent), m_wanted(wanted) {}
    QSize sizeHint() const override { return m_wanted; }
    QSize minimumSizeHint() const override { return {120, 80}; }

private:
    QSize m_wanted;
};

QWidget* LargeChildWindow(const QSize& wanted)
{
    auto* w = new QWidget;
    w->setWindowTitle(QStringLiteral("大きな子ウィンドウ"));
    auto* lay = new QVBoxLayout(w);
    lay->addWidget(new LargeChildBody(wanted, w));
    return w;
}

struct ChildFitCase {
    const char* name;
    bool explicitSize;
};

} // namespace

TEST(ChildWindowFit, WindowsLargerThanTheAreaOpenAndRestoreInsideIt)
{
    qv::TfrmMain main;
    main.show();
    QApplication::processEvents();
    QMdiArea* area = main.mdiArea();
    const QRect room(QPoint(0, 0), area->viewport()->size());
    ASSERT_FALSE(room.isEmpty());
    const QSize big = room.size() + QSize(300, 260);
    for (const ChildFitCase& c : {ChildFitCase{"own size from its layout", false}, ChildFitCase{"size set before it opens", true}}) {
        SCOPED_TRACE(c.name);
        QWidget* w = LargeChildWindow(big);
        if (c.explicitSize)
            w->resize(big); // else the frame takes the window's own size, its size hint
        QMdiSubWindow* sub = main.AddChildWindow(w);
        QApplication::processEvents();
        EXPECT_TRUE(room.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y() << " "
                                                    << sub->width() << "x" << sub->height() << " in " << room.width() << "x"
                                                    << room.height();
        qvtest::saveGrab(&main, QStringLiteral("child_fit_%1").arg(c.explicitSize ? 1 : 0));
        sub->close();
        QApplication::processEvents();
    }
    // The window in front maximised: the next opens maximised, and restored it fits. (Windows
    // whose size is set before they open, with a small size hint of their own.)
    auto sizedWindow = [](const QSize& size) {
        auto* w = new QWidget;
        w->setWindowTitle(QStringLiteral("子ウィンドウ"));
        auto* lay = new QVBoxLayout(w);
        auto* body = new QWidget(w);
        body->setMinimumSize(120, 80);
        lay->addWidget(body);
        w->resize(size);
        return w;
    };
    QMdiSubWindow* first = main.AddChildWindow(sizedWindow(QSize(200, 150)));
    first->showMaximized();
    QApplication::processEvents();
    QMdiSubWindow* sub = main.AddChildWindow(sizedWindow(big));
    QApplication::processEvents();
    ASSERT_TRUE(sub->isMaximized());
    sub->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(room.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y() << " " << sub->width()
                                                << "x" << sub->height() << " in " << room.width() << "x" << room.height();
    qvtest::saveGrab(&main, QStringLiteral("child_fit_restored"));
}
