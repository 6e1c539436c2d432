/*
 * Turns the chosen template file into a searchable tree and shows the picked entry's text beside
 * it. LoadVersion() reads the file into m_doc and calls BuildTree(), which fills the tree from
 * m_doc and the find box; showItem() goes back from the current node to its text through the item
 * index stored on the node. Those indexes hold only for the m_doc they came from, so a new m_doc
 * must be followed by BuildTree(). The window's place is read from the registry on opening and
 * written by the destructor.
 */
#include "sql/template_window.h"

#include "services/globals.h"
#include "services/images.h"
#include "services/message_box.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/dropped_errors.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {
const QString TemplateWindowKey = QStringLiteral("\\Software\\Velmora\\QVS22\\GUI\\TEMPLATE");
// Data role of a tree node: an index into m_doc.Items(), or -1 on a group heading, which has no
// text to show.
constexpr int RoleItem = Qt::UserRole + 1;
} // namespace

TfrmTemplate::TfrmTemplate(const QString& folder, const QString& selectWord, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_folder(folder)
{
    setObjectName(QStringLiteral("frmTemplate"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("SQLリファレンス"));
    setWindowIcon(imgMain(93));

    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 4, 4, 4);
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    // setText() does not emit textEdited, so this does not call itself. It does move the cursor to
    // the end, so the position is put back for typing in the middle of a word.
    connect(txtFind, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int pos = txtFind->cursorPosition();
        txtFind->setText(t.toUpper());
        txtFind->setCursorPosition(pos);
    });
    // editingFinished also comes when the box merely loses the focus; comparing with the text of
    // the last build avoids a rebuild that would clear the selection and the text shown.
    connect(txtFind, &QLineEdit::editingFinished, this, [this] {
        if (txtFind->text() != m_builtFind)
            BuildTree();
    });
    auto* lblFind = new QLabel(QStringLiteral("検索"), this);
    lblFind->setBuddy(txtFind);
    top->addWidget(lblFind);
    top->addWidget(txtFind, 1);
    lblVersion = new QLabel(QStringLiteral("Ver."), this);
    cmbVersion = new QComboBox(this);
    cmbVersion->addItems(TemplateVersions(folder));
    lblVersion->setBuddy(cmbVersion);
    top->addWidget(lblVersion);
    top->addWidget(cmbVersion);
    const bool several = cmbVersion->count() > 1;
    lblVersion->setVisible(several);
    cmbVersion->setVisible(several);

    lstTemplate = new QTreeWidget(this);
    lstTemplate->setHeaderHidden(true);
    txtSQL = new QPlainTextEdit(this);
    txtSQL->setReadOnly(true);
    txtSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(lstTemplate);
    split->addWidget(txtSQL);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 440});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    connect(lstTemplate, &QTreeWidget::currentItemChanged, this, [this] { showItem(); });
    connect(cmbVersion, &QComboBox::currentIndexChanged, this, [this] { LoadVersion(); });

    resize(680, 460);
    // The first time the window opens over the middle of its owner; a stored place that lies off
    // the screen (a larger or a second screen then) is moved onto it.
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    QRect place(QPoint(), size());
    place.moveCenter(parent ? parent->window()->geometry().center() : avail.center());
    TqvRegistry reg;
    if (reg.OpenKeyReadOnly(TemplateWindowKey))
        place = QRect(reg.GetInteger(QStringLiteral("Left"), place.x()), reg.GetInteger(QStringLiteral("Top"), place.y()),
                      reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    if (avail.isValid()) {
        // The size is cut first because std::clamp needs its lower bound not above its upper one.
        // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919 a window
        // 680 wide gets at most 1240, so a stored 2500 becomes 1240.
        place.setSize(place.size().boundedTo(avail.size()));
        place.moveLeft(std::clamp(place.x(), avail.left(), avail.right() + 1 - place.width()));
        place.moveTop(std::clamp(place.y(), avail.top(), avail.bottom() + 1 - place.height()));
    }
    setGeometry(place);
    // Set before LoadVersion(), whose BuildTree() already searches for this word. Upper-cased here
    // because setText() does not reach the textEdited handler.
    txtFind->setText(selectWord.trimmed().toUpper());
    {
        // Starts on the last entry. The signal is blocked and LoadVersion() called by hand, so it
        // runs exactly once, also when the index does not change (a single file).
        const QSignalBlocker block(cmbVersion);
        cmbVersion->setCurrentIndex(cmbVersion->count() - 1);
    }
    LoadVersion();
}

TfrmTemplate::~TfrmTemplate()
{
    saveSettings();
}

// WA_DeleteOnClose deletes the window when it closes, so the caller must not delete it or keep the
// pointer past that.
TfrmTemplate* TfrmTemplate::ShowWindow(const QString& selectWord, QWidget* owner)
{
    auto* w = new TfrmTemplate(ProgramDir(), selectWord, owner);
    w->show();
    w->txtFind->setFocus();
    return w;
}

void TfrmTemplate::saveSettings()
{
    TqvRegistry reg;
    if (!reg.OpenKey(TemplateWindowKey, true))
        return;
    reg.WriteInteger(QStringLiteral("WindowState"), isMaximized() ? 2 : 0);
    // A maximized or minimized window leaves the four stored values as they were, so they keep
    // describing a normal window.
    if (!isMaximized() && !isMinimized()) {
        reg.WriteInteger(QStringLiteral("Left"), x());
        reg.WriteInteger(QStringLiteral("Top"), y());
        reg.WriteInteger(QStringLiteral("Width"), width());
        reg.WriteInteger(QStringLiteral("Height"), height());
    }
}

void TfrmTemplate::LoadVersion()
{
    QStringList lines;
    if (cmbVersion->count() > 0) {
        try {
            lines = ReadTemplateLines(m_folder + u'/' + cmbVersion->currentText() + QStringLiteral(".tpl"));
        } catch (const Exception& e) {
            // Names are upper-cased for the list: try the file as it is spelt in the folder.
            QString spelt;
            for (const QString& f : QDir(m_folder).entryList({QStringLiteral("*.tpl")}, QDir::Files))
                if (QFileInfo(f).completeBaseName().compare(cmbVersion->currentText(), Qt::CaseInsensitive) == 0)
                    spelt = f;
            if (spelt.isEmpty())
                throw; // no file of that name at all: the reader's own error stands
            // The first read failed only on the letter case of the name.
            DropError("template by upper-case name", e);
            lines = ReadTemplateLines(m_folder + u'/' + spelt);
        }
    }
    // Reached only after a successful read: when the second read throws too, the previous document
    // and its tree stay in step.
    m_doc = TemplateDoc(lines);
    BuildTree();
}

void TfrmTemplate::BuildTree()
{
    // Keeps clear() and setCurrentItem() from calling showItem() while the tree is half built; a
    // match is therefore shown by an explicit call below.
    const QSignalBlocker block(lstTemplate);
    lstTemplate->clear();
    txtSQL->clear();
    m_builtFind = txtFind->text();
    const QString find = m_builtFind.trimmed();
    QTreeWidgetItem* firstMatch = nullptr;
    for (const TemplateTreeGroup& g : m_doc.Tree(find)) {
        QTreeWidgetItem* parent = nullptr;
        // A null name, unlike an empty one, means the items have no group and go in at the top
        // level.
        if (!g.name.isNull()) {
            parent = new QTreeWidgetItem(lstTemplate, {g.name});
            parent->setIcon(0, imgMain(72));
            parent->setData(0, RoleItem, -1);
        }
        for (int item : g.items) {
            const QString name = m_doc.Items()[item].name;
            auto* node = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(lstTemplate, {name});
            node->setIcon(0, imgMain(93));
            node->setData(0, RoleItem, item);
            if (!firstMatch && !find.isEmpty() && name.contains(find, Qt::CaseInsensitive))
                firstMatch = node;
        }
        if (parent)
            parent->setExpanded(true);
    }
    if (lstTemplate->topLevelItemCount() > 0) {
        lstTemplate->scrollToTop();
        if (firstMatch) {
            lstTemplate->setCurrentItem(firstMatch);
            showItem();
        } else {
            lstTemplate->setCurrentItem(lstTemplate->topLevelItem(0));
        }
    }
}

void TfrmTemplate::showItem()
{
    txtSQL->clear();
    QTreeWidgetItem* node = lstTemplate->currentItem();
    // No current node, or a group heading with its -1: the text stays empty.
    if (!node || node->data(0, RoleItem).toInt() < 0)
        return;
    txtSQL->setPlainText(m_doc.DisplayLines(node->data(0, RoleItem).toInt()).join(u'\n'));
    txtSQL->moveCursor(QTextCursor::Start);
}

QStringList TfrmTemplate::ShownLines() const
{
    // Splitting an empty string would give a list with one empty line, not an empty list.
    return txtSQL->toPlainText().isEmpty() ? QStringList() : txtSQL->toPlainText().split(u'\n');
}

} // namespace qv
