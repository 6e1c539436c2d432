// Qt's standard dialogs that the program opens read Japanese whatever the desktop's locale: the
// folder and file choosers of the options, the colour dialog of the editor options, the page
// setup and the PDF file chooser of the print window, the input dialog of the SQL window. CTest
// runs this suite once more under LANG=C and once under LANG=en_US.UTF-8 (shell_dialogs_c,
// shell_dialogs_en); each dialog is opened from the main window's commands and rendered to
// <build>/screens.
#include "connection/dm_sqlserver.h"
#include "connection/object_session.h"
#include "controls/print/fprint.h"
#include "platform/db/connection.h"
#include "platform/db/scripted_session.h"
#include "sql/sql_designer.h"
#include "sql/sql_window.h"
#include "controls/print/qvprinter.h"
#include "services/application.h"
#include "shell/editor_option_dialog.h"
#include "shell/main_window.h"
#include "shell/option_commands.h"
#include "shell/option_dialog.h"
#include "shell/standard_dialogs.h"
#include "shell/support_info.h"
#include "services/main_actions.h"
#include "support/japanese_dialogs.h"
#include "support/key_helper.h"
#include "support/modal_helper.h"
#include "support/mouse_helper.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// The modal window as the window the step expects; null (the failure said, the window closed)
// when it is another.
template <typename T>
T* ExpectWindow(QWidget* w, const char* what)
{
    if (auto* t = qobject_cast<T*>(w))
        return t;
    ADD_FAILURE() << what << " expected, got " << w->metaObject()->className();
    w->close();
    return nullptr;
}

template <typename Condition>
bool WaitFor(Condition done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 180000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The "..." button beside a line edit of a grid row.
QToolButton* BrowseButtonOf(QWidget* dialog, QLineEdit* edit)
{
    for (auto* grid : dialog->findChildren<QGridLayout*>()) {
        const int at = grid->indexOf(edit);
        if (at < 0)
            continue;
        int row = 0, col = 0, rows = 0, cols = 0;
        grid->getItemPosition(at, &row, &col, &rows, &cols);
        QLayoutItem* item = grid->itemAtPosition(row, col + cols);
        return item ? qobject_cast<QToolButton*>(item->widget()) : nullptr;
    }
    return nullptr;
}

void ShowPageOf(QTabWidget* pages, QWidget* w)
{
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(w))
            pages->setCurrentIndex(i);
}

class JapaneseDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What the program's application object and start install.
        m_japanese = std::make_unique<JapaneseDialogsSetting>();
        ASSERT_TRUE(m_japanese->ok()) << "Qt's translations (qt6-translations-l10n) are not installed";
        // A folder as a user's: a sub-folder and files of the kinds the program reads and writes.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("scripts")));
        for (const char* name : {"create.sql", "result.csv", "notes.txt", "report.xlsx", "print.pdf"}) {
            QFile f(m_dir.path() + u'/' + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("select 1\n");
        }
    }
    void TearDown() override
    {
        for (const char* n : {"actToolOption", "actToolEditorOption", "actHelpSupport"})
            SetCommandHandler(QString::fromLatin1(n), nullptr);
        m_japanese.reset();
    }

    // Shows the test folder in a file dialog with every file listed, checks it and closes it
    // with Esc.
    void CheckFileDialog(QWidget* w, const QString& name, int rowsShown)
    {
        const std::string n = name.toStdString();
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog) << n << ": " << w->metaObject()->className();
        dialog->setDirectory(m_dir.path());
        for (const QString& f : dialog->nameFilters())
            if (f.contains(QStringLiteral("(*)")))
                dialog->selectNameFilter(f);
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(tree) << n;
        EXPECT_TRUE(tree->isVisible()) << n << ": the detail view is shown";
        const bool listed = WaitFor([&] {
            QAbstractItemModel* m = tree->model();
            if (m->rowCount(tree->rootIndex()) != rowsShown)
                return false;
            for (int r = 0; r < rowsShown; ++r)
                if (m->index(r, 2, tree->rootIndex()).data().toString().isEmpty()
                    || m->index(r, 3, tree->rootIndex()).data().toString().isEmpty())
                    return false;
            return true;
        });
        ASSERT_TRUE(listed) << n << ": the folder was not listed";
        QApplication::processEvents();
        // Dates in the Japanese short form, e.g. 2026/12/13 9:41.
        QAbstractItemModel* m = tree->model();
        static const QRegularExpression japaneseDate(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}$"));
        for (int r = 0; r < rowsShown; ++r)
            EXPECT_TRUE(japaneseDate.match(m->index(r, 3, tree->rootIndex()).data().toString()).hasMatch())
                << n << ": " << m->index(r, 3, tree->rootIndex()).data().toString().toStdString();
        // Every column as wide as its title and its texts, and all of them in view.
        QHeaderView* header = tree->header();
        EXPECT_LE(header->length(), tree->viewport()->width())
            << n << ": columns out of view: " << header->sectionSize(0) << " " << header->sectionSize(1) << " "
            << header->sectionSize(2) << " " << header->sectionSize(3) << " hint " << static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(3) << " " << header->sectionSizeHint(3) << " min " << header->minimumSectionSize() << " stretch " << header->stretchLastSection();
        for (int c = 1; c < header->count(); ++c)
            if (!header->isSectionHidden(c)) {
                EXPECT_GE(header->sectionSize(c), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c)) << n << ": column " << c << " cut";
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << n << ": title " << c << " cut";
            }
        ExpectJapanese(dialog, name);
        ++m_checked;
        pressKey(dialog, Qt::Key_Escape);
    }

    QTemporaryDir m_dir;
    int m_checked = 0;

private:
    std::unique_ptr<JapaneseDialogsSetting> m_japanese;
};

} // namespace

TEST_F(JapaneseDialogs, FolderAndFileChoosersOfTheOptions)
{
    TfrmMain main;
    InstallOptionCommands(main);
    whenModal([&](QWidget* w) {
        auto* options = ExpectWindow<TfrmOption>(w, "options dialog");
        if (!options)
            return;
        // "デフォルトの出力先" of the Excel page: the folder chooser.
        QLineEdit* folder = options->texts.value(QStringLiteral("ExcelDir"));
        QToolButton* browseFolder = folder ? BrowseButtonOf(options, folder) : nullptr;
        // "ＳＱＬ結果" form file: the file chooser.
        QLineEdit* form = options->texts.value(QStringLiteral("ExcelForm"));
        QToolButton* browseForm = form ? BrowseButtonOf(options, form) : nullptr;
        EXPECT_TRUE(browseFolder && browseForm);
        if (browseFolder && browseForm) {
            ShowPageOf(options->pages, folder);
            whenModal([&](QWidget* d) { CheckFileDialog(d, QStringLiteral("folder"), 1); });
            clickWidget(browseFolder);
            ShowPageOf(options->pages, form);
            whenModal([&](QWidget* d) { CheckFileDialog(d, QStringLiteral("open"), 6); });
            clickWidget(browseForm);
        }
        pressKey(options, Qt::Key_Escape);
    });
    main.action("actToolOption")->trigger();
    EXPECT_EQ(m_checked, 2);
}

TEST_F(JapaneseDialogs, ColourDialogOfTheEditorOptions)
{
    TfrmMain main;
    InstallOptionCommands(main);
    bool seen = false;
    whenModal([&](QWidget* w) {
        auto* options = ExpectWindow<TfrmEditorOption>(w, "editor options");
        if (!options)
            return;
        options->pages->setCurrentWidget(options->page(QStringLiteral("カラー")));
        whenModal([&](QWidget* d) {
            EXPECT_TRUE(qobject_cast<QColorDialog*>(d)) << d->metaObject()->className();
            ExpectJapanese(d, QStringLiteral("colour"));
            seen = true;
            pressKey(d, Qt::Key_Escape);
        });
        clickWidget(options->pnlForeColor);
        pressKey(options, Qt::Key_Escape);
    });
    main.action("actToolEditorOption")->trigger();
    EXPECT_TRUE(seen);
}

TEST_F(JapaneseDialogs, PageSetupAndPdfFileOfThePrintWindow)
{
    TfrmMain main;
    InstallOptionCommands(main);
    bool pageSetup = false;
    whenModal([&](QWidget* w) {
        auto* support = ExpectWindow<TfrmSupport>(w, "support information");
        if (!support)
            return;
        whenModal([&](QWidget* p) {
            auto* print = ExpectWindow<TfrmPrint>(p, "print window");
            if (!print)
                return;
            const int pdf = print->cmbPrinterName->findText(TqvPrinter::PdfPrinterName());
            EXPECT_GE(pdf, 0);
            print->cmbPrinterName->setCurrentIndex(pdf);
            whenModal([&](QWidget* d) {
                EXPECT_TRUE(qobject_cast<QPageSetupDialog*>(d)) << d->metaObject()->className();
                ExpectJapanese(d, QStringLiteral("page_setup"));
                pageSetup = true;
                pressKey(d, Qt::Key_Escape);
            });
            clickWidget(print->btnProperty);
            // 印刷 to the PDF printer asks for the file: the save chooser.
            whenModal([&](QWidget* d) { CheckFileDialog(d, QStringLiteral("save"), 2); });
            clickWidget(print->btnPrint);
            pressKey(print, Qt::Key_Escape);
        });
        support->actPrint->trigger();
        pressKey(support, Qt::Key_Escape);
    });
    main.action("actHelpSupport")->trigger();
    EXPECT_TRUE(pageSetup);
    EXPECT_EQ(m_checked, 1);
}

// The SQL window asks the name of a view its query builder makes in an input dialog; Esc there
// leaves the statement kind as it was.
TEST_F(JapaneseDialogs, InputDialogOfTheSqlWindow)
{
    TfrmMain main;
    auto session = std::make_shared<db::ScriptedSession>();
    // The window reads the database list when it opens.
    session->fixture()
        .pattern(".*sysdatabases.*|select name from sys\\.databases.*")
        .returns({db::column("name", "nvarchar(128)")}, {{"master"}});
    TObjectSession owner;
    owner.dmSQLServer->Connection->SetDriver(session);
    owner.dmSQLServer->Connection->Open();
    auto* sql = new TfrmSQL(&owner);
    main.AddChildWindow(sql);
    main.resize(1280, 860);
    main.show();
    sql->btnShowDesign->trigger();
    const TqvSQLType before = sql->pnlBuild->SQLDesign->Design().SQLType();
    bool seen = false;
    whenModal([&](QWidget* d) {
        auto* input = qobject_cast<QInputDialog*>(d);
        EXPECT_TRUE(input) << d->metaObject()->className();
        ExpectJapanese(d, QStringLiteral("input_view_name"));
        seen = true;
        pressKey(d, Qt::Key_Escape);
    });
    QAction* createView = nullptr;
    for (QAction* a : sql->popSQLType->actions())
        if (a->text() == QStringLiteral("CREATE VIEW"))
            createView = a;
    ASSERT_TRUE(createView);
    createView->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(sql->pnlBuild->SQLDesign->Design().SQLType(), before);
    main.close();
}

// The default locale is Japanese while the dialogs are in use and back to what it was after.
TEST(JapaneseDialogsSetting, LastsAsLongAsItsObject)
{
    const QLocale before;
    const bool nativeOff = QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs);
    {
        const std::unique_ptr<QObject> dialogs = UseJapaneseStandardDialogs(*qApp);
        EXPECT_EQ(QLocale().language(), QLocale::Japanese);
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
        EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("フォルダ"));
    }
    EXPECT_EQ(QLocale(), before);
    EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs), nativeOff);
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("Folder"));
}
