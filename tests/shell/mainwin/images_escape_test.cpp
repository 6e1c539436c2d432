#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>

#include "services/escape_watch.h"
#include "services/images.h"

using namespace qv;

TEST(Images, EveryIndexHasAPictureAndNamedIconsExistInTheTheme)
{
    clearImageCache();
    for (int i = 0; i < kMainImageCount; ++i) {
        EXPECT_FALSE(imgMain(i).pixmap(24, 24).isNull()) << i;
        EXPECT_EQ(imgButton(i).size(), QSize(20, 20)) << i;
    }
    EXPECT_TRUE(imgMain(-1).isNull());
    EXPECT_TRUE(imgMain(kMainImageCount).isNull());
    // With the theme installed, every icon named in the table is found.
    if (QIcon::hasThemeIcon("table")) {
        for (int i = 0; i < kMainImageCount; ++i) {
            if (const MainImageEntry* e = mainImageEntry(i)) {
                EXPECT_TRUE(QIcon::hasThemeIcon(QString::fromLatin1(e->iconName))) << i << " " << e->iconName;
            }
        }
    }
}

TEST(Images, TheToolWindowsImagesAreThemeIconsNotNumberedBadges)
{
    // Row delete, test run, Excel, folder, parameters, captured plan, sample, trace start and
    // stop, query builder, deadlock, job run states, column.
    for (int i : {40, 43, 44, 72, 79, 80, 81, 89, 99, 108, 109, 110, 114, 127, 128, 129, 130, 144})
        EXPECT_TRUE(mainImageEntry(i)) << i;
}

TEST(Images, DrawnPicturesWhenTheThemeIsMissing)
{
    const QString theme = QIcon::themeName();
    QIcon::setThemeName("no-such-theme");
    clearImageCache();
    for (int i : {0, 45, 166, 77}) {
        const QImage img = imgMain(i).pixmap(24, 24).toImage();
        ASSERT_FALSE(img.isNull()) << i;
        EXPECT_NE(img.pixelColor(12, 12).alpha(), 0) << i; // not blank
    }
    QIcon::setThemeName(theme);
    clearImageCache();
}

TEST(EscapeWatch, RecordsEscOfTheActiveWindowAndSwallowsOtherInput)
{
    QLineEdit w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.setFocus();
    ASSERT_EQ(QApplication::activeWindow(), &w);
    EscapeWatch::begin();
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    EXPECT_FALSE(EscapePressed());
    EXPECT_EQ(w.text(), ""); // other keys do not reach the window during the loop
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(EscapePressed());
    EXPECT_TRUE(EscapePressed()); // the same press is seen until the loop ends
    EscapeWatch::end();
    EXPECT_FALSE(EscapeWatch::active());
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.text(), "b");
    EXPECT_FALSE(EscapePressed());
}

TEST(EscapeWatch, HandlesEventsAtMostOncePerPollInterval)
{
    QLineEdit w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.setFocus();
    ASSERT_EQ(QApplication::activeWindow(), &w);
    const int interval = EscapeWatch::pollInterval();
    EscapeWatch::setPollInterval(3600 * 1000);
    EscapeWatch::begin();
    EXPECT_FALSE(EscapePressed()); // the first poll of a loop handles the events
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(EscapePressed()); // within the interval: not handled yet
    EscapeWatch::end();
    EscapeWatch::setPollInterval(interval);
    EscapeWatch::begin();
    EXPECT_TRUE(EscapePressed()); // a new loop polls at once
    EscapeWatch::end();
}

// A statement's wait is cancelled by an Esc pressed while it waits, not by one a loop recorded
// before it began (a timer's statement that starts inside that loop runs to its end), and the
// loop still sees its own press afterwards.
TEST(EscapeWatch, AStatementWaitCancelsOnlyOnAnEscPressedWhileItWaits)
{
    QLineEdit w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.setFocus();
    ASSERT_EQ(QApplication::activeWindow(), &w);
    EscapeWatch::begin();
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    ASSERT_TRUE(EscapePressed());
    // The statement is done after a number of the waiter's turns; with pressDuring, Esc comes in
    // its first turn.
    const auto wait = [&w](bool pressDuring) {
        int turns = 0;
        bool cancelled = false;
        if (pressDuring)
            QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        db::StatementWait s;
        s.finished = [&] { return cancelled || turns >= 30; };
        s.waitFor = [&](int) { return ++turns >= 30 || cancelled; };
        s.cancel = [&] { cancelled = true; };
        const db::WaitOutcome outcome = WaitForStatement(s);
        return std::pair{outcome, cancelled};
    };
    EXPECT_EQ(wait(false), std::pair(db::WaitOutcome::Finished, false));
    EXPECT_EQ(wait(true), std::pair(db::WaitOutcome::Cancelled, true));
    EXPECT_TRUE(EscapePressed());
    EscapeWatch::end();
}
