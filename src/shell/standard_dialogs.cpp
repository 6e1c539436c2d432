#include "shell/standard_dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <cstring>

namespace qv {

namespace {

struct QtText {
    const char* context;
    const char* source;
    const char* japanese;
};

// Texts of Qt's standard dialogs that its Japanese catalog does not carry.
const QtText kMissing[] = {
    {"QAbstractFileIconProvider", "Drive", "ドライブ"},
    {"QAbstractFileIconProvider", "Folder", "フォルダ"},
    {"QAbstractFileIconProvider", "File", "ファイル"},
    {"QAbstractFileIconProvider", "Shortcut", "ショートカット"},
    {"QAbstractFileIconProvider", "Unknown", "不明"},
    {"QAbstractFileIconProvider", "%1 File", "%1 ファイル"},
};

class MissingTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/, int /*n*/) const override
    {
        return MissingQtText(context, source);
    }
};

// The file dialogs' size and date columns in the default (Japanese) locale: QFileSystemModel
// writes them in the system locale.
class FileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
    }
};

// The size, type and date columns of a file dialog's detail view as wide as their widest text,
// and every column in view: when they do not all fit, the three take the width of their texts,
// the name column gives up width down to a third of the view, then the dialog grows, within the
// screen. A column the user widened stays so while everything fits.
void FitColumns(QTreeView* tree)
{
    QHeaderView* header = tree->header();
    QList<int> need(header->count(), 0);
    int others = 0;
    for (int c = 1; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        need[c] = std::max(static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c), header->sectionSizeHint(c));
        if (header->sectionSize(c) < need[c])
            header->resizeSection(c, need[c]);
        others += header->sectionSize(c);
    }
    const int view = tree->viewport()->width();
    if (header->sectionSize(0) + others <= view)
        return;
    others = 0;
    for (int c = 1; c < header->count(); ++c)
        if (!header->isSectionHidden(c)) {
            header->resizeSection(c, need[c]);
            others += need[c];
        }
    const int shortest = std::max(header->sectionSizeHint(0), view / 3);
    header->resizeSection(0, std::max(shortest, view - others));
    const int overflow = header->sectionSize(0) + others - view;
    QWidget* dialog = tree->window();
    if (overflow <= 0 || !dialog)
        return;
    const QRect screen = dialog->screen() ? dialog->screen()->availableGeometry() : QRect();
    const int widest = screen.isValid() ? std::min(screen.width(), 1024) : 1024;
    if (dialog->width() < widest)
        dialog->resize(std::min(widest, dialog->width() + overflow), dialog->height());
}

void Attach(QFileDialog* dialog)
{
    if (dialog->proxyModel())
        return; // a dialog with a model of its own keeps it
    dialog->setProxyModel(new FileColumns(dialog));
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree || !tree->model())
        return;
    // Rows come in batches while the folder is read: fit once the batch is shown.
    auto pending = std::make_shared<bool>(false);
    auto refit = [tree, pending] {
        if (*pending)
            return;
        *pending = true;
        QTimer::singleShot(0, tree, [tree, pending] {
            *pending = false;
            FitColumns(tree);
        });
    };
    QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, tree, refit);
    QObject::connect(tree->model(), &QAbstractItemModel::modelReset, tree, refit);
    QObject::connect(tree->model(), &QAbstractItemModel::dataChanged, tree, refit);
    FitColumns(tree);
}

class DialogWatch : public QObject {
public:
    explicit DialogWatch(QApplication& app)
        : m_app(&app), m_locale(QLocale()), m_nativeOff(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)),
          m_texts(new MissingTexts(this))
    {
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        QCoreApplication::installTranslator(m_texts);
        app.installEventFilter(this);
    }
    ~DialogWatch() override
    {
        if (m_app)
            m_app->removeEventFilter(this);
        QCoreApplication::removeTranslator(m_texts);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, m_nativeOff);
        QLocale::setDefault(m_locale);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                Attach(dialog);
        return false;
    }

private:
    QPointer<QApplication> m_app;
    QLocale m_locale;
    bool m_nativeOff;
    MissingTexts* m_texts;
};

} // namespace

QString MissingQtText(const char* context, const char* source)
{
    if (!context || !source)
        return QString();
    for (const QtText& t : kMissing)
        if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, source) == 0)
            return QString::fromUtf8(t.japanese);
    return QString();
}

std::unique_ptr<QObject> UseJapaneseStandardDialogs(QApplication& app) { return std::make_unique<DialogWatch>(app); }

} // namespace qv
