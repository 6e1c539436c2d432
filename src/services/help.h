#pragma once
// The help binding: every help request of the program opens the bundled Japanese manual
// (help/ja/index.html beside the executable) in the desktop's browser, at the anchor of the
// topic asked for: a help context number, a window's class, or the contents.
#include <QString>
#include <QUrl>

class QWidget;

namespace qv {

class HelpBinding {
public:
    // The manual's start page: help/ja/index.html in the executable's folder.
    static QString helpFile();
    // The contents (the start of the manual).
    static bool showContents();
    // The topic of a help context number; the contents for a number without a topic.
    static bool showContext(int context);
    // The topic of the window that holds w: for the main window its active child window's
    // topic (the main window's own topic when none is active), for any other window the topic
    // of its class or of the nearest base class that has one.
    static bool showWindowHelp(QWidget* w);
    // The topic anchors (without '#') of a help context number and of a window class name
    // (the class name without its namespace); empty when there is none.
    static QString topicOfContext(int context);
    static QString topicOfClass(const QString& className);
    // Every anchor the program may ask for.
    static QStringList topics();
    // The URL of a topic (the start page for an empty anchor).
    static QUrl topicUrl(const QString& anchor);
    // Addresses of the product pages; an empty address hides its menu item.
    static QString homePageAddress();
    static QString faqPageAddress();

private:
    static bool showTopic(const QString& anchor);
};

} // namespace qv
