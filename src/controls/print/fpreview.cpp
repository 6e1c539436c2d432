/*
 * Draws a stored page on a picture of a paper sheet and wraps that picture in a modal dialog with
 * paging and zoom. The toolbar actions change the navigator and then call ShowPage, which draws
 * the picture again at the new page and rate and updates which actions are enabled. The navigator
 * takes its page count from the page store when the dialog is built, so the pages must be stored
 * before ShowWindow is called. ShowWindow renders the first page, hides a visible main window
 * while the dialog runs, and turns accept or reject into the answer.
 */
#include "controls/print/fpreview.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/images.h"
#include "services/main_window_iface.h"
#include "services/options.h"

namespace qv {

QImage RenderPreview(const TqvPrinter& printer, const TqvPrintdata& store, int page, double mmLeftMargin,
                     double mmTopMargin, double scale, const QColor& background)
{
    const TSizeI paper = printer.PaperSize();
    // The 150 extra dots are 50 before the sheet, 50 for the shadow that sticks out and 50 after
    // it. A sheet 4960 dots wide at scale 0.16 gives (4960 + 150) * 0.16 = 817.6, so 818 pixels.
    // The lower limit of 1 keeps the image valid for the painter at a tiny scale.
    const QSize size(std::max(1, int(std::lround((paper.Width + 150) * scale))),
                     std::max(1, int(std::lround((paper.Height + 150) * scale))));
    QImage img(size, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.fillRect(QRect(100, 100, paper.Width, paper.Height), QColor(128, 128, 128));
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(QRect(50, 50, paper.Width, paper.Height));
    // A page number outside the store leaves a blank sheet. This happens with an empty store,
    // where the navigator still stands on page 1.
    if (page >= 1 && page <= store.PageCount()) {
        // The page gets the same shift of 50 dots as the sheet, so that the margins are measured
        // from the sheet's corner and not from the image's.
        const QPoint origin = printer.PageOrigin(mmLeftMargin, mmTopMargin);
        PlayPage(p, QPointF(origin.x() + 50, origin.y() + 50), store.Pages(page - 1));
    }
    return img;
}

TfrmPreview::TfrmPreview(QWidget* parent) : QDialog(parent), m_nav(PrintData().PageCount())
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    setWindowIcon(imgMain(99));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    tolCmd = new QToolBar(this);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A theme icon where the main image list has none of its own for the command.
    auto add = [this](const char* text, int image, const char* theme = nullptr) {
        QIcon icon = theme ? QIcon::fromTheme(QLatin1String(theme)) : QIcon();
        // fromTheme gives a null icon when the desktop theme lacks the name, so the image list is
        // the fallback as well as the source for commands without a theme name.
        if (icon.isNull())
            icon = imgMain(image);
        QAction* a = tolCmd->addAction(icon, QString::fromUtf8(text));
        if (auto* b = qobject_cast<QToolButton*>(tolCmd->widgetForAction(a)))
            b->setMinimumWidth(78);
        return a;
    };
    actPrint = add("印刷(&P)", 98);
    actPrevPage = add("前頁(&R)", 33, "go-previous"); // the main list draws 33 as "<", 32 as ">"
    actNextPage = add("次頁(&N)", 32, "go-next");
    actZoomUp = add("拡大(&U)", 100, "zoom-in");
    actZoomDown = add("縮小(&D)", 101, "zoom-out");
    actExit = add("終了(&X)", 42);
    scrPreview = new QScrollArea(this);
    scrPreview->setAlignment(Qt::AlignCenter);
    imgPreview = new QLabel;
    scrPreview->setWidget(imgPreview);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(tolCmd);
    lay->addWidget(scrPreview, 1);

    // Print and exit just end the dialog; ShowWindow reads the choice from the result of exec.
    connect(actPrint, &QAction::triggered, this, &QDialog::accept);
    connect(actExit, &QAction::triggered, this, &QDialog::reject);
    connect(actNextPage, &QAction::triggered, this, [this] {
        m_nav.Next();
        ShowPage();
    });
    connect(actPrevPage, &QAction::triggered, this, [this] {
        m_nav.Prev();
        ShowPage();
    });
    connect(actZoomUp, &QAction::triggered, this, [this] {
        m_nav.ZoomUp();
        ShowPage();
    });
    connect(actZoomDown, &QAction::triggered, this, [this] {
        m_nav.ZoomDown();
        ShowPage();
    });
    resize(800, 700);
}

double TfrmPreview::BaseScale() const
{
    // With a screen of 96 dpi and a printer of 600 dpi the scale is 0.16. A printer that reports
    // no resolution gets 0.1 instead of a division by zero.
    const int dpi = Printer().DPI().Width;
    return dpi > 0 ? double(logicalDpiX()) / dpi : 0.1;
}

void TfrmPreview::updateActions()
{
    actNextPage->setEnabled(m_nav.CanNext());
    actPrevPage->setEnabled(m_nav.CanPrev());
    actZoomUp->setEnabled(m_nav.CanZoomUp());
    actZoomDown->setEnabled(m_nav.CanZoomDown());
}

void TfrmPreview::ShowPage()
{
    imgPreview->clear();
    // Comes before the rendering because the paper size, the page origin and BaseScale are read
    // from this same printer object.
    Printer().Refresh();
    const QImage img = RenderPreview(Printer(), PrintData(), m_nav.Page(), qvPrintOption.MMLeftMargin,
                                     qvPrintOption.MMTopMargin, BaseScale() * m_nav.Rate(),
                                     palette().color(QPalette::Button));
    imgPreview->setPixmap(QPixmap::fromImage(img));
    // The scroll area does not resize its widget by itself, so the label has to take the picture's
    // size for the scroll bars to follow the zoom.
    imgPreview->resize(img.size());
    updateActions();
}

bool TfrmPreview::ShowWindow()
{
    QWidget* main = MainWindowWidget();
    TfrmPreview preview(main);
    preview.ShowPage();
    // Noted before hiding, so that a main window that was already hidden is not shown afterwards.
    const bool mainVisible = main && main->isVisible();
    if (main) {
        preview.setGeometry(main->geometry());
        preview.setWindowState(main->windowState());
    }
    if (mainVisible)
        main->hide();
    int result = QDialog::Rejected;
    try {
        result = preview.exec();
    } catch (...) {
        // The main window must come back on this path too, or the program would go on without a
        // visible window.
        if (mainVisible)
            main->show();
        throw;
    }
    if (mainVisible)
        main->show();
    return result == QDialog::Accepted;
}

} // namespace qv
