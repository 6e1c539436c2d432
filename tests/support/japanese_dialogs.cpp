#include "support/japanese_dialogs.h"

#include "services/application.h"
#include "shell/standard_dialogs.h"
#include "support/modal_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>

namespace qvtest {

JapaneseDialogsSetting::JapaneseDialogsSetting() : m_appName(QApplication::applicationName())
{
    QApplication::setApplicationName(qv::ApplicationTitle);
    m_qtTexts = qv::InstallQtTranslation(*qApp);
    m_dialogs = qv::UseJapaneseStandardDialogs(*qApp);
}

JapaneseDialogsSetting::~JapaneseDialogsSetting()
{
    m_dialogs.reset();
    QApplication::setApplicationName(m_appName);
    if (m_qtTexts) {
        QCoreApplication::removeTranslator(m_qtTexts);
        delete m_qtTexts;
    }
}

namespace {

// Words that read the same in a Japanese interface.
const QStringList kSameInJapanese = {"OK", "PDF", "SQL", "CSV", "HTML", "Microsoft", "Excel", "mm", "cm", "in", "pt", "XLSX"};

struct Seen {
    QString where;
    QString text;
};

// The titles, buttons (and their tips), labels, tabs and column titles a dialog shows, and the type and date
// columns of a file dialog's list.
QList<Seen> ShownTexts(QWidget* dialog)
{
    QList<Seen> out{{QStringLiteral("title"), dialog->windowTitle()}};
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible())
            out << Seen{QStringLiteral("button"), b->text()} << Seen{QStringLiteral("button tip"), b->toolTip()};
    for (auto* l : dialog->findChildren<QLabel*>())
        if (l->isVisible())
            out << Seen{QStringLiteral("label"), l->text()};
    for (auto* g : dialog->findChildren<QGroupBox*>())
        if (g->isVisible())
            out << Seen{QStringLiteral("group"), g->title()};
    for (auto* t : dialog->findChildren<QTabBar*>())
        if (t->isVisible())
            for (int i = 0; i < t->count(); ++i)
                out << Seen{QStringLiteral("tab"), t->tabText(i)};
    for (auto* h : dialog->findChildren<QHeaderView*>())
        if (h->isVisible() && h->orientation() == Qt::Horizontal && h->model())
            for (int c = 0; c < h->count(); ++c)
                if (!h->isSectionHidden(c))
                    out << Seen{QStringLiteral("column title"), h->model()->headerData(c, Qt::Horizontal).toString()};
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView")); tree && tree->isVisible()) {
        QAbstractItemModel* m = tree->model();
        for (int r = 0; r < m->rowCount(tree->rootIndex()); ++r) {
            out << Seen{QStringLiteral("type"), m->index(r, 2, tree->rootIndex()).data().toString()};
            out << Seen{QStringLiteral("date"), m->index(r, 3, tree->rootIndex()).data().toString()};
        }
    }
    return out;
}

} // namespace

QStringList EnglishWords(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>"))); // rich-text tags
    text.remove(u'&');
    text.remove(qv::ApplicationTitle); // the program's name, in the titles of its own questions
    QStringList words;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!kSameInJapanese.contains(w, Qt::CaseInsensitive))
            words << w;
    }
    return words;
}

void ExpectJapanese(QWidget* dialog, const QString& name, const QStringList& data)
{
    const std::string n = name.toStdString();
    for (const Seen& s : ShownTexts(dialog)) {
        QString text = s.text;
        for (const QString& d : data)
            text.remove(d);
        const QStringList english = EnglishWords(text);
        EXPECT_TRUE(english.isEmpty()) << n << ": " << s.where.toStdString() << " \"" << s.text.toStdString() << "\" shows "
                                       << english.join(u' ').toStdString();
    }
    EXPECT_LE(dialog->width(), 1024) << n;
    EXPECT_LE(dialog->height(), 720) << n;
    saveGrab(dialog, QStringLiteral("japanese_dialog_") + name);
}

} // namespace qvtest
