/*
 * Measures the chosen printer and records documents as one picture per page for later replay.
 * Selecting a printer builds a fresh QPrinter, and Refresh copies its resolution, paper and
 * borders into the fields that the conversion and page-size methods read. Refresh therefore has to
 * run again after a change of printer, orientation, resolution or PDF borders, or those methods
 * keep answering from the earlier values. BeginDoc, NewPage and EndDoc record the pages, and
 * PlayPage draws a finished one at an origin such as PageOrigin returns. The two halves meet in
 * NewPage, which sizes the first page's font from the shared printer's resolution.
 */
#include "controls/print/qvprinter.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPaintDevice>
#include <QPrinterInfo>

#include <cmath>

#include "sqltext/parser.h"

namespace qv {

namespace {

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Starting from the floor keeps this
// true below zero: -1.5 has floor -2 and difference 0.5, and -2 is even, so it is returned.
int roundHalfEven(double v)
{
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5)
        return int(f) + 1;
    if (diff < 0.5)
        return int(f);
    return (int(f) % 2 == 0) ? int(f) : int(f) + 1;
}

} // namespace

TqvPrinter::TqvPrinter() = default;
TqvPrinter::~TqvPrinter() = default;

QString TqvPrinter::PdfPrinterName()
{
    return QStringLiteral("PDF ファイルに出力");
}

// createPrinter recognises the PDF entry by its position at the end, so nothing may be appended
// after it.
QStringList TqvPrinter::PrinterNames() const
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    names.append(PdfPrinterName());
    return names;
}

bool TqvPrinter::IsPdf() const
{
    return m_printer && m_printer->outputFormat() == QPrinter::PdfFormat;
}

void TqvPrinter::createPrinter()
{
    const QStringList names = PrinterNames();
    // An index outside the list, such as the initial -1, selects the system's default printer, or
    // the PDF entry when there is no default. A default name that is not listed gives indexOf -1,
    // which becomes entry 0.
    if (m_index < 0 || m_index >= names.size()) {
        const QString def = QPrinterInfo::defaultPrinterName();
        m_index = def.isEmpty() ? int(names.size()) - 1 : std::max(0, int(names.indexOf(def)));
    }
    // Built beside the old printer, whose orientation is still needed further down.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (m_index == names.size() - 1) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(m_pdfResolution);
        printer->setOutputFileName(m_outputFileName);
        QPageLayout layout = printer->pageLayout();
        // The units come first so that the margins count as millimetres. The minimum comes before
        // the margins because QPageLayout refuses margins below its current minimum.
        layout.setUnits(QPageLayout::Millimeter);
        layout.setMinimumMargins(m_pdfMinMargins);
        layout.setMargins(m_pdfMinMargins);
        printer->setPageLayout(layout);
    } else {
        printer->setPrinterName(names.at(m_index));
    }
    printer->setFullPage(true);
    // Orientation is the one setting carried over from the replaced printer; copies and collation
    // start from the new printer's own values.
    if (m_printer)
        printer->setPageOrientation(m_printer->pageLayout().orientation());
    m_printer = std::move(printer);
}

void TqvPrinter::SetPrinterIndex(int index)
{
    // Selecting the current printer again keeps its settings. While no QPrinter exists yet, the
    // call goes on and creates one even for an equal index.
    if (m_printer && index == m_index)
        return;
    m_index = index;
    createPrinter();
}

QString TqvPrinter::OutputFileName() const
{
    return m_outputFileName;
}

// The name is kept while another printer is selected, and createPrinter hands it over once the PDF
// output is chosen.
void TqvPrinter::SetOutputFileName(const QString& fileName)
{
    m_outputFileName = fileName;
    if (IsPdf())
        m_printer->setOutputFileName(fileName);
}

int TqvPrinter::Orientation() const
{
    if (!m_printer)
        return 0;
    return m_printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
}

void TqvPrinter::SetOrientation(int orientation)
{
    if (!m_printer)
        createPrinter();
    m_printer->setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int TqvPrinter::Copies() const
{
    return m_printer ? m_printer->copyCount() : 1;
}

bool TqvPrinter::Collate() const
{
    return m_printer && m_printer->collateCopies();
}

// Creating the printer here is what lets EndSetting use m_printer without a check. A second call
// before EndSetting replaces pending edits with the current settings.
void TqvPrinter::BeginSetting()
{
    if (!m_printer)
        createPrinter();
    TqvDeviceMode mode;
    mode.Orientation = Orientation();
    mode.Collate = Collate();
    mode.Copies = Copies();
    m_pdev = mode;
}

// Everything is validated before anything is merged. Copies are checked only where the printer
// supports them: with a maximum of 999, a count of 1000 is an error there, but is ignored where
// copies are unsupported. A non-null error is overwritten on success too, so the caller need not
// clear it.
TqvDeviceMode TqvPrinter::MergeDeviceMode(const TqvDeviceMode& current, const TqvDeviceMode& edited,
                                          bool supportCollate, bool supportCopies, int maxCopies,
                                          QString* error)
{
    TqvDeviceMode merged = current;
    QString message;
    if (edited.Orientation != 0 && edited.Orientation != 1)
        message = QStringLiteral("用紙方向の値が正しくありません (%1)。").arg(edited.Orientation);
    else if (supportCopies && (edited.Copies < 1 || edited.Copies > maxCopies))
        message = QStringLiteral("印刷部数は 1 ～ %1 の範囲で指定して下さい。").arg(maxCopies);
    if (error)
        *error = message;
    if (!message.isEmpty())
        return current;
    merged.Orientation = edited.Orientation;
    if (supportCollate)
        merged.Collate = edited.Collate;
    if (supportCopies)
        merged.Copies = edited.Copies;
    return merged;
}

void TqvPrinter::EndSetting()
{
    if (!m_pdev)
        throw Exception(QStringLiteral("プリンタの設定が開始されていません。"));
    const TqvDeviceMode edited = *m_pdev;
    // Cleared before the checks can throw, so after a refused edit the next attempt has to start
    // with BeginSetting.
    m_pdev.reset();
    TqvDeviceMode current;
    current.Orientation = Orientation();
    current.Collate = Collate();
    current.Copies = Copies();
    QString error;
    // The capabilities are those of the last Refresh. Before the first one both flags are false,
    // and only the orientation can change.
    const TqvDeviceMode merged =
        MergeDeviceMode(current, edited, m_supportCollate, m_supportCopies, m_maxCopies, &error);
    if (!error.isEmpty())
        throw Exception(error);
    if (merged.Orientation != current.Orientation)
        SetOrientation(merged.Orientation);
    if (merged.Collate != current.Collate)
        m_printer->setCollateCopies(merged.Collate);
    if (merged.Copies != current.Copies)
        m_printer->setCopyCount(merged.Copies);
}

void TqvPrinter::SetPdfResolution(int dpi)
{
    m_pdfResolution = dpi;
    if (IsPdf())
        m_printer->setResolution(dpi);
}

void TqvPrinter::SetPdfUnprintableMargins(const QMarginsF& mm)
{
    m_pdfMinMargins = mm;
    if (IsPdf()) {
        QPageLayout layout = m_printer->pageLayout();
        layout.setUnits(QPageLayout::Millimeter);
        layout.setMinimumMargins(mm);
        layout.setMargins(mm);
        m_printer->setPageLayout(layout);
    }
}

void TqvPrinter::Refresh()
{
    if (!m_printer)
        createPrinter();
    QPrinter& p = *m_printer;
    // The resolution has to be read first, because the millimetre conversions below use it.
    m_dpi = {p.logicalDpiX(), p.logicalDpiY()};
    const QRect paper = p.paperRect(QPrinter::DevicePixel).toRect();
    m_paperSize = {paper.width(), paper.height()};
    // Qt draws from the paper's corner (full page); the unprintable borders are the page
    // layout's minimum margins.
    const QPageLayout layout = p.pageLayout();
    // The units are changed on a copy, which leaves the printer's own layout as it is.
    const QMarginsF minMm = [&] {
        QPageLayout l = layout;
        l.setUnits(QPageLayout::Millimeter);
        return l.minimumMargins();
    }();
    m_leftMargin = MMToDPIX(minMm.left());
    m_topMargin = MMToDPIY(minMm.top());
    // The borders are rounded to dots one by one and taken off the paper. At 600 dpi a 5 mm border
    // is 118 dots, so paper 4960 dots wide keeps 4724. Right and bottom are then derived by
    // subtraction, so borders and printable area add up exactly to the paper.
    m_printableSize = {m_paperSize.Width - m_leftMargin - MMToDPIX(minMm.right()),
                       m_paperSize.Height - m_topMargin - MMToDPIY(minMm.bottom())};
    m_rightMargin = m_paperSize.Width - m_printableSize.Width - m_leftMargin;
    m_bottomMargin = m_paperSize.Height - m_printableSize.Height - m_topMargin;

    // Converted back from the rounded dots, so these can differ slightly from the layout's
    // figures: 118 dots at 600 dpi give about 4.995 mm, not 5.
    m_mmPrintableSize = {DPIXToMM(m_printableSize.Width), DPIYToMM(m_printableSize.Height)};
    m_mmPaperSize = {DPIXToMM(m_paperSize.Width), DPIYToMM(m_paperSize.Height)};
    m_mmLeftMargin = DPIXToMM(m_leftMargin);
    m_mmTopMargin = DPIYToMM(m_topMargin);
    m_mmRightMargin = DPIXToMM(m_rightMargin);
    m_mmBottomMargin = DPIYToMM(m_bottomMargin);

    // Qt Print Support offers no print scale: every printer prints at 100 %.
    m_scaleFactor = 100;
    const double s = m_scaleFactor / 100.0;
    m_scaledPrintableSize = {m_mmPrintableSize.Width * s, m_mmPrintableSize.Height * s};
    m_scaledPaperSize = {m_mmPaperSize.Width * s, m_mmPaperSize.Height * s};
    m_scaledLeftMargin = m_mmLeftMargin * s;
    m_scaledTopMargin = m_mmTopMargin * s;
    m_scaledRightMargin = m_mmRightMargin * s;
    m_scaledBottomMargin = m_mmBottomMargin * s;

    // MergeDeviceMode drops edited copies and collation when these flags are false, as they are
    // for the PDF output.
    if (IsPdf()) {
        m_supportColor = true;
        m_supportCollate = false;
        m_supportCopies = false;
    } else {
        const QPrinterInfo info(p);
        m_supportColor = info.supportedColorModes().contains(QPrinter::Color);
        m_supportCopies = p.supportsMultipleCopies();
        // CUPS collates whatever it copies.
        m_supportCollate = m_supportCopies;
    }
    m_maxCopies = 999;
}

// At 600 dpi, 20 mm is 472.44 and gives 472 dots. Before the first Refresh the resolution is 0,
// and so is the result.
int TqvPrinter::MMToDPIX(double mm) const
{
    return roundHalfEven(m_dpi.Width * mm / 25.4);
}

int TqvPrinter::MMToDPIY(double mm) const
{
    return roundHalfEven(m_dpi.Height * mm / 25.4);
}

// A resolution of 0, as before the first Refresh, gives 0 instead of a division by zero.
double TqvPrinter::DPIXToMM(int dots) const
{
    return m_dpi.Width ? double(dots) / m_dpi.Width * 25.4 : 0.0;
}

double TqvPrinter::DPIYToMM(int dots) const
{
    return m_dpi.Height ? double(dots) / m_dpi.Height * 25.4 : 0.0;
}

// Counts the screen as 96 dots per inch and uses the vertical resolution only: a 600 dpi printer
// gives 6.25.
double TqvPrinter::ScreenToPrinterRate() const
{
    return m_dpi.Height / 96.0;
}

double TqvPrinter::PrinterToScreenRate() const
{
    return m_dpi.Height ? 96.0 / m_dpi.Height : 0.0;
}

// With a border of 118 dots at 600 dpi, a 20 mm margin (472 dots) counts as given, while a 2 mm
// margin (47 dots) is raised to 118. Margins that use up the paper give zero or a negative width.
int TqvPrinter::GetPrintableWidth(double mmLeftMargin, double mmRightMargin) const
{
    return m_paperSize.Width - std::max(MMToDPIX(mmLeftMargin), m_leftMargin)
        - std::max(MMToDPIX(mmRightMargin), m_rightMargin);
}

int TqvPrinter::GetPrintableHeight(double mmTopMargin, double mmBottomMargin) const
{
    return m_paperSize.Height - std::max(MMToDPIY(mmTopMargin), m_topMargin)
        - std::max(MMToDPIY(mmBottomMargin), m_bottomMargin);
}

// Applies the same maximum as the two methods above, so the origin plus their width and height
// ends at the right and bottom margins.
QPoint TqvPrinter::PageOrigin(double mmLeftMargin, double mmTopMargin) const
{
    return {std::max(MMToDPIX(mmLeftMargin), m_leftMargin), std::max(MMToDPIY(mmTopMargin), m_topMargin)};
}

namespace {
TqvPrinter* g_printer = nullptr;
void freePrinter()
{
    delete g_printer;
    g_printer = nullptr;
}
} // namespace

TqvPrinter& Printer()
{
    // Freed with the application object: the printer's back end must not outlive it.
    if (!g_printer) {
        g_printer = new TqvPrinter;
        if (QCoreApplication::instance())
            qAddPostRoutine(freePrinter);
    }
    return *g_printer;
}

// ---------------------------------------------------------------------------------------------

TqvPrintdata::~TqvPrintdata()
{
    // The painter may still be recording into the last page, so it has to go before the pictures.
    delete m_canvas;
    qDeleteAll(m_pages);
}

void TqvPrintdata::finishCanvas()
{
    if (m_canvas) {
        m_canvas->end();
        delete m_canvas;
        m_canvas = nullptr;
    }
}

// The old painter is finished before its page is deleted. That also leaves m_canvas null, so the
// first page gets the default font rather than the previous document's. m_printing has to be set
// before NewPage, which throws without it.
void TqvPrintdata::BeginDoc()
{
    if (m_printing)
        throw TqvPrintdataError(QStringLiteral("既に印刷が開始されています。"));
    finishCanvas();
    qDeleteAll(m_pages);
    m_pages.clear();
    m_printing = true;
    NewPage();
}

void TqvPrintdata::NewPage()
{
    if (!m_printing)
        throw TqvPrintdataError(QStringLiteral("印刷が開始されていません。"));
    auto* page = new QPicture;
    auto* canvas = new QPainter(page);
    // The old painter must still exist here, since its state is copied. Transformation and
    // clipping are not copied and start fresh. finishCanvas then deletes it, so a pointer taken
    // from Canvas() earlier is no longer valid after this call.
    if (m_canvas) {
        canvas->setFont(m_canvas->font());
        canvas->setPen(m_canvas->pen());
        canvas->setBrush(m_canvas->brush());
        canvas->setCompositionMode(m_canvas->compositionMode());
        canvas->setLayoutDirection(m_canvas->layoutDirection());
    } else {
        // Nine points at 600 dpi are 75 dots. If the shared printer has not been refreshed, its
        // resolution is 0 and PrinterFont falls back to 96 dpi, giving 12.
        canvas->setFont(PrinterFont(canvas->font(), 9, Printer().DPI().Height));
    }
    finishCanvas();
    m_pages.append(page);
    m_canvas = canvas;
}

void TqvPrintdata::EndDoc()
{
    if (!m_printing)
        throw TqvPrintdataError(QStringLiteral("印刷が開始されていません。"));
    finishCanvas();
    m_printing = false;
}

QPainter* TqvPrintdata::Canvas() const
{
    if (!m_printing)
        throw TqvPrintdataError(QStringLiteral("印刷が開始されていません。"));
    return m_canvas;
}

// Refused while printing, because the last picture is still being recorded. The reference stays
// valid until the next BeginDoc deletes the pages.
const QPicture& TqvPrintdata::Pages(int index) const
{
    if (m_printing)
        throw TqvPrintdataError(QStringLiteral("印刷が完了していません。"));
    if (index < 0 || index >= m_pages.size())
        throw EListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
    return *m_pages.at(index);
}

TqvPrintdata& PrintData()
{
    static TqvPrintdata store;
    return store;
}

// A pixel size keeps the font independent of the resolution of the device it is drawn on: 10
// points at 600 dpi are 83.33, so 83 pixels. The minimum of 1 is there because Qt needs a positive
// size.
QFont PrinterFont(const QFont& base, int points, int printerDpiY)
{
    QFont f(base);
    const int dpi = printerDpiY > 0 ? printerDpiY : 96;
    f.setPixelSize(std::max(1, roundHalfEven(double(points) * dpi / 72.0)));
    return f;
}

void PlayPage(QPainter& painter, const QPointF& origin, const QPicture& page)
{
    painter.save();
    // Translated before scaling, so the origin stays in the caller's units.
    painter.translate(origin);
    // Replaying a picture scales it from its own resolution to the device's; page pictures are
    // recorded in device units already, so that scaling is undone here.
    if (QPaintDevice* dev = painter.device()) {
        // A 96 dpi picture on a 600 dpi device would come out 6.25 times too large; the factor 96
        // / 600 = 0.16 cancels that.
        if (dev->logicalDpiX() > 0 && dev->logicalDpiY() > 0)
            painter.scale(qreal(page.logicalDpiX()) / dev->logicalDpiX(),
                          qreal(page.logicalDpiY()) / dev->logicalDpiY());
    }
    QPicture copy(page); // shares the data; play() is not const
    copy.play(&painter);
    painter.restore();
}

} // namespace qv
