/*
 * Runs the print dialog and decides whether its result goes to the printer or to the preview.
 * ShowWindow is a loop over g_state: the button handlers set the next state and close the dialog,
 * and the loop then applies the device settings, stores the options and calls the caller's print
 * procedure. That procedure comes back through BeginPrint, PrintSource and EndPrint, which fill
 * the page store through one shared job. PrintSource reads margins and font from qvPrintOption and
 * not from the widgets, so StoreOptions has to run before the procedure does.
 */
#include "controls/print/fprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "services/editor_settings.h"
#include "services/globals.h"
#include "services/help.h"
#include "services/main_window_iface.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/wait_cursor.h"
#include "controls/print/fpreview.h"

namespace qv {

namespace {

// Shared by the ShowWindow loop and the button handlers, which use it to tell the loop why the
// dialog was accepted.
int g_state = 0;
// Created on first use and then kept, because BeginPrint, PrintSource and EndPrint are separate
// static calls that must work on the same job.
std::unique_ptr<TextPrintJob> g_job;

TextPrintJob& job()
{
    if (!g_job)
        g_job = std::make_unique<TextPrintJob>(PrintData(), Printer());
    return *g_job;
}

// Takes a snapshot of the stored options. The tab width comes from the editor settings, so printed
// tabs follow the editor.
TextPrintSettings currentSettings()
{
    TextPrintSettings s;
    s.MMLeftMargin = qvPrintOption.MMLeftMargin;
    s.MMTopMargin = qvPrintOption.MMTopMargin;
    s.MMRightMargin = qvPrintOption.MMRightMargin;
    s.MMBottomMargin = qvPrintOption.MMBottomMargin;
    s.FontName = qvPrintOption.FontName;
    s.FontSize = qvPrintOption.FontSize;
    s.TabSpaceCount = prpEditor.Caret.TabSpaceCount;
    return s;
}

QSpinBox* marginBox(QWidget* parent)
{
    auto* b = new QSpinBox(parent);
    // The same 0 to 100 mm that LoadOptions clamps the stored margins to.
    b->setRange(0, 100);
    return b;
}

} // namespace

std::function<QString(QWidget*, const QString&)> TfrmPrint::FileNameHook;

int TfrmPrint::State()
{
    return g_state;
}

void TfrmPrint::BeginPrint()
{
    // A resolution of 0 means that the printer's measures have not been read yet. PrintSource
    // needs them for the font size and the page area.
    if (Printer().DPI().Width == 0)
        Printer().Refresh();
    job().BeginPrint();
}

void TfrmPrint::EndPrint()
{
    job().EndPrint();
}

void TfrmPrint::PrintSource(const QString& title, const QStringList& source, bool resetPageNumber)
{
    // The settings are read anew for each source, so a change of the options between two calls
    // affects the later one.
    job().PrintSource(title, source, resetPageNumber, currentSettings());
}

TfrmPrint::TfrmPrint(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("印刷"));
    setObjectName(QStringLiteral("frmPrint"));

    auto* grpPrinter = new QGroupBox(QStringLiteral(" プリンタ "), this);
    auto* lblPrinter = new QLabel(QStringLiteral("プリンタ名(&N)"), grpPrinter);
    cmbPrinterName = new QComboBox(grpPrinter);
    cmbPrinterName->setMinimumContentsLength(24);
    lblPrinter->setBuddy(cmbPrinterName);
    btnProperty = new QPushButton(QStringLiteral("プロパティ(&P)..."), grpPrinter);
    auto* printerLay = new QHBoxLayout(grpPrinter);
    printerLay->addWidget(lblPrinter);
    printerLay->addWidget(cmbPrinterName, 1);
    printerLay->addWidget(btnProperty);

    auto* grpCopies = new QGroupBox(QStringLiteral(" 部数 "), this);
    txtCopies = new QSpinBox(grpCopies);
    txtCopies->setRange(0, 9999); // checked when printing: 1 to MaxCopies
    txtCopies->setValue(1);
    chkCollate = new QCheckBox(QStringLiteral("部単位で印刷"), grpCopies);
    auto* copiesLay = new QVBoxLayout(grpCopies);
    copiesLay->addWidget(txtCopies);
    copiesLay->addWidget(chkCollate);
    copiesLay->addStretch();

    auto* grpOrientation = new QGroupBox(QStringLiteral(" 用紙方向 "), this);
    rdoPortrait = new QRadioButton(QStringLiteral("縦"), grpOrientation);
    rdoLandscape = new QRadioButton(QStringLiteral("横"), grpOrientation);
    auto* orientLay = new QVBoxLayout(grpOrientation);
    orientLay->addWidget(rdoPortrait);
    orientLay->addWidget(rdoLandscape);
    orientLay->addStretch();

    auto* grpMargins = new QGroupBox(QStringLiteral(" 余白(mm) "), this);
    txtTopMargin = marginBox(grpMargins);
    txtBottomMargin = marginBox(grpMargins);
    txtLeftMargin = marginBox(grpMargins);
    txtRightMargin = marginBox(grpMargins);
    auto* marginLay = new QGridLayout(grpMargins);
    marginLay->addWidget(new QLabel(QStringLiteral("上"), grpMargins), 0, 0);
    marginLay->addWidget(txtTopMargin, 0, 1);
    marginLay->addWidget(new QLabel(QStringLiteral("下"), grpMargins), 0, 2);
    marginLay->addWidget(txtBottomMargin, 0, 3);
    marginLay->addWidget(new QLabel(QStringLiteral("左"), grpMargins), 1, 0);
    marginLay->addWidget(txtLeftMargin, 1, 1);
    marginLay->addWidget(new QLabel(QStringLiteral("右"), grpMargins), 1, 2);
    marginLay->addWidget(txtRightMargin, 1, 3);

    auto* grpRange = new QGroupBox(QStringLiteral(" 印刷範囲 "), this);
    rdoAllPages = new QRadioButton(QStringLiteral("すべて(&A)"), grpRange);
    rdoSelectPages = new QRadioButton(QStringLiteral("ページ指定(&G)"), grpRange);
    txtRangeFrom = new QLineEdit(grpRange);
    txtRangeTo = new QLineEdit(grpRange);
    for (QLineEdit* e : {txtRangeFrom, txtRangeTo}) {
        // An empty field is allowed while typing and later reads as 0, which leaves that end of
        // the range open.
        e->setValidator(new QIntValidator(0, 99999, e));
        e->setMaxLength(5);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    }
    lblRange = new QLabel(QStringLiteral("～"), grpRange);
    rdoAllPages->setChecked(true);
    auto* rangeLay = new QGridLayout(grpRange);
    rangeLay->addWidget(rdoAllPages, 0, 0, 1, 4);
    rangeLay->addWidget(rdoSelectPages, 1, 0);
    rangeLay->addWidget(txtRangeFrom, 1, 1);
    rangeLay->addWidget(lblRange, 1, 2);
    rangeLay->addWidget(txtRangeTo, 1, 3);
    rangeLay->setColumnStretch(4, 1);

    auto* grpFont = new QGroupBox(QStringLiteral(" フォント "), this);
    lstFontName = new QListWidget(grpFont);
    lstFontName->setSortingEnabled(true);
    lstFontName->setMinimumHeight(lstFontName->fontMetrics().height() * 6);
    lstFontName->setMinimumWidth(lstFontName->fontMetrics().horizontalAdvance(QStringLiteral("Noto Sans Mono CJK JP")) + 40);
    txtFontSize = new QSpinBox(grpFont);
    txtFontSize->setRange(1, 999);
    auto* sizeLay = new QHBoxLayout;
    sizeLay->addWidget(new QLabel(QStringLiteral("サイズ"), grpFont));
    sizeLay->addWidget(txtFontSize);
    sizeLay->addWidget(new QLabel(QStringLiteral("pt."), grpFont));
    sizeLay->addStretch();
    auto* fontLay = new QVBoxLayout(grpFont);
    fontLay->addWidget(lstFontName, 1);
    fontLay->addLayout(sizeLay);

    btnPrint = new QPushButton(QStringLiteral("印刷"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnPreview = new QPushButton(QStringLiteral("プレビュー"), this);
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnPrint->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnPrint, btnCancel, btnPreview, btnHelp})
        buttons->addWidget(b);

    auto* grid = new QGridLayout;
    grid->addWidget(grpCopies, 0, 0);
    grid->addWidget(grpOrientation, 0, 1);
    grid->addWidget(grpMargins, 0, 2);
    grid->addWidget(grpRange, 1, 0, 1, 3);
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addWidget(grpFont, 1);
    auto* main = new QVBoxLayout(this);
    main->addWidget(grpPrinter);
    main->addLayout(middle, 1);
    main->addLayout(buttons);

    // The printer's fonts are the installed fonts here.
    lstFontName->addItems(QFontDatabase::families());
    // The position in this list is passed to the printer as its index, so the combo must keep the
    // order of PrinterNames and stay unsorted.
    cmbPrinterName->addItems(Printer().PrinterNames());

    connect(btnPrint, &QPushButton::clicked, this, &TfrmPrint::btnPrintClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmPrint::btnPreviewClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpBinding::showContext(20400); });
    connect(btnProperty, &QPushButton::clicked, this, &TfrmPrint::btnPropertyClick);
    // activated is raised by the user's choice and not by setCurrentIndex, so ApplyPrinter can set
    // the combo without calling itself again.
    connect(cmbPrinterName, &QComboBox::activated, this, [this] { ApplyPrinter(); });
    connect(txtCopies, &QSpinBox::valueChanged, this, [this] { updateStates(); });
    // One connection covers both range buttons: they exclude each other, so choosing either one
    // toggles this one.
    connect(rdoAllPages, &QRadioButton::toggled, this, [this] { updateStates(); });
    // The orientation goes to the printer at once because checkMargins measures the printable area
    // with the printer's current state. The signal is also raised by setChecked, so LoadOptions
    // reaches the printer this way when it selects landscape.
    connect(rdoLandscape, &QRadioButton::toggled, this, [this](bool on) {
        Printer().SetOrientation(on ? 1 : 0);
        Printer().Refresh();
    });
}

void TfrmPrint::updateStates()
{
    // Collating has no meaning for a single copy. RunSettings also looks at this enabled state, so
    // a tick left in the disabled box does not count.
    chkCollate->setEnabled(txtCopies->value() > 1);
    const bool range = rdoSelectPages->isChecked();
    txtRangeFrom->setEnabled(range);
    txtRangeTo->setEnabled(range);
    lblRange->setEnabled(range);
}

// Makes the chosen printer current and brings the parts of the dialog that depend on it up to
// date. Without a selection the printer's index stays as it is.
void TfrmPrint::ApplyPrinter()
{
    TqvPrinter& p = Printer();
    if (cmbPrinterName->currentIndex() >= 0)
        p.SetPrinterIndex(cmbPrinterName->currentIndex());
    p.Refresh();
    // Read back from the printer, so that the combo shows the index it really holds after the
    // refresh.
    cmbPrinterName->setCurrentIndex(p.PrinterIndex());
    txtCopies->setToolTip(QStringLiteral("1 ～ %1").arg(p.MaxCopies()));
}

// Fills the widgets from the stored options. Values outside a field's range are clamped, so a
// stored margin of 150 shows as 100 and a font size of 0 as 1. StoreOptions writes the shown
// values back once the dialog is accepted.
void TfrmPrint::LoadOptions()
{
    (qvPrintOption.Orientation == 1 ? rdoLandscape : rdoPortrait)->setChecked(true);
    txtTopMargin->setValue(std::clamp(qvPrintOption.MMTopMargin, 0, 100));
    txtBottomMargin->setValue(std::clamp(qvPrintOption.MMBottomMargin, 0, 100));
    txtLeftMargin->setValue(std::clamp(qvPrintOption.MMLeftMargin, 0, 100));
    txtRightMargin->setValue(std::clamp(qvPrintOption.MMRightMargin, 0, 100));
    // A font that is not installed selects the font printing falls back to.
    const QString family = ResolvePrintFontFamily(qvPrintOption.FontName);
    // MatchFixedString ignores case, as ResolvePrintFontFamily does. That function may return the
    // name in its stored spelling, which an exact match could miss.
    const auto found = lstFontName->findItems(family, Qt::MatchFixedString);
    if (!found.isEmpty()) {
        lstFontName->setCurrentItem(found.first());
        lstFontName->scrollToItem(found.first());
    }
    txtFontSize->setValue(std::clamp(qvPrintOption.FontSize, 1, 999));
    // Called directly because the copies and the range still hold the values given in the
    // constructor, before the signals were connected, so no signal has set the enabled states yet.
    updateStates();
}

// Passes the dialog's choices to the device after the dialog was accepted. Who makes the copies
// must agree with MakePrintPlan: for 3 collated copies on a printer that supports copies but not
// collating, the device gets 1 and the plan repeats the document 3 times. Without collating the
// device gets 3 and the plan repeats nothing.
void TfrmPrint::ApplyDeviceSettings()
{
    ApplyPrinter();
    TqvPrinter& p = Printer();
    p.SetOrientation(rdoLandscape->isChecked() ? 1 : 0);
    p.BeginSetting();
    if (p.SupportCollate())
        p.PDev()->Collate = chkCollate->isChecked();
    // Collated copies on a printer that cannot collate: the program repeats the document itself.
    if (p.SupportCopies())
        p.PDev()->Copies = (chkCollate->isChecked() && !p.SupportCollate()) ? 1 : txtCopies->value();
    p.EndSetting();
    p.Refresh();
}

void TfrmPrint::StoreOptions()
{
    qvPrintOption.Orientation = rdoLandscape->isChecked() ? 1 : 0;
    qvPrintOption.MMTopMargin = txtTopMargin->value();
    qvPrintOption.MMBottomMargin = txtBottomMargin->value();
    qvPrintOption.MMLeftMargin = txtLeftMargin->value();
    qvPrintOption.MMRightMargin = txtRightMargin->value();
    // With no font selected the stored name is kept, and checkMargins falls back to the same name.
    if (lstFontName->currentItem())
        qvPrintOption.FontName = lstFontName->currentItem()->text();
    qvPrintOption.FontSize = txtFontSize->value();
}

// Collects what PrintPages needs as plain values, so the run no longer depends on the widgets.
PrintRunSettings TfrmPrint::RunSettings() const
{
    PrintRunSettings run;
    run.Copies = txtCopies->value();
    run.Collate = chkCollate->isEnabled() && chkCollate->isChecked();
    run.AllPages = rdoAllPages->isChecked();
    // toInt gives 0 for an empty field, and MakePrintPlan takes 0 as no limit. An empty start with
    // 5 as the end prints pages 1 to 5.
    run.RangeFrom = txtRangeFrom->text().toInt();
    run.RangeTo = txtRangeTo->text().toInt();
    run.MMLeftMargin = txtLeftMargin->value();
    run.MMTopMargin = txtTopMargin->value();
    return run;
}

// Checks that at least one line fits before the dialog may close. The font is built in the same
// way as in PrintSource, so the line height measured here is the one the pages are laid out with.
bool TfrmPrint::checkMargins()
{
    TqvPrinter& p = Printer();
    const QString family = lstFontName->currentItem() ? lstFontName->currentItem()->text()
                                                      : ResolvePrintFontFamily(qvPrintOption.FontName);
    const QFont font = PrinterFont(QFont(ResolvePrintFontFamily(family)), txtFontSize->value(), p.DPI().Height);
    const int width = p.GetPrintableWidth(txtLeftMargin->value(), txtRightMargin->value());
    const int height = p.GetPrintableHeight(txtTopMargin->value(), txtBottomMargin->value());
    // With a line spacing of 50 dots, a height of 49 is refused: it would hold 49 / 50 = 0 lines,
    // and Paginate would throw. When the height is too small the top margin gets the focus,
    // otherwise the left one.
    if (width > 0 && height >= QFontMetrics(font).lineSpacing())
        return true;
    (height < QFontMetrics(font).lineSpacing() ? txtTopMargin : txtLeftMargin)->setFocus();
    ShowMessageBox(MarginTooLargeMessage(), MB_ICONWARNING);
    return false;
}

// Checks the input in turn and stays in the dialog at the first problem, with the focus on the
// field concerned. The state changes after the last check, just before accept.
void TfrmPrint::btnPrintClick()
{
    const int copies = txtCopies->value();
    if (copies < 1) {
        txtCopies->setFocus();
        ShowMessageBox(QStringLiteral("印刷部数には 1 以上の値を指定して下さい。"), MB_ICONWARNING);
        return;
    }
    if (copies > Printer().MaxCopies()) {
        txtCopies->setFocus();
        ShowMessageBox(QStringLiteral("印刷部数の値を小さくして下さい。"), MB_ICONWARNING);
        return;
    }
    if (!checkMargins())
        return;
    // File output needs a name before the dialog closes. The name used last is proposed again, and
    // cancelling the file dialog returns to the print dialog with nothing changed.
    if (Printer().IsPdf()) {
        QString proposed = Printer().OutputFileName();
        if (proposed.isEmpty())
            proposed = DocumentsDir() + QStringLiteral("print.pdf");
        const QString file = FileNameHook
            ? FileNameHook(this, proposed)
            : QFileDialog::getSaveFileName(this, TqvPrinter::PdfPrinterName(), proposed,
                                           QStringLiteral("PDF (*.pdf)"));
        if (file.isEmpty())
            return;
        Printer().SetOutputFileName(file);
    }
    // Set before accept because ShowWindow cleared the state before exec and reads it once exec
    // returns.
    g_state = 1;
    accept();
}

// The number of copies and the file name are not checked here, since the preview sends nothing to
// the printer. Both are checked when the user prints from the dialog that follows it.
void TfrmPrint::btnPreviewClick()
{
    if (!checkMargins())
        return;
    g_state = 2;
    accept();
}

void TfrmPrint::btnPropertyClick()
{
    ApplyPrinter();
    // The page setup dialog edits the QPrinter directly, so it must first hold the orientation
    // shown here. After acceptance the flow turns round and the radio buttons are set from the
    // printer.
    Printer().SetOrientation(rdoLandscape->isChecked() ? 1 : 0);
    QPageSetupDialog dlg(Printer().qprinter(), this);
    if (dlg.exec() == QDialog::Accepted) {
        Printer().Refresh();
        (Printer().Orientation() == 1 ? rdoLandscape : rdoPortrait)->setChecked(true);
        ApplyPrinter();
    }
}

// State 1 shows the dialog and state 2 the preview. A run through the preview goes 1, 2, then 1
// again if the user chooses print there, which reopens this dialog instead of printing at once.
// The print procedure is called again for each output, because margins, font or printer may have
// changed in between.
void TfrmPrint::ShowWindow(const QString& title, const std::function<void()>& printProc)
{
    if (!printProc)
        return;
    g_state = 1;
    // Puts the state back to 0 on every way out, including an exception from the print procedure
    // or from PrintPages.
    struct Reset {
        ~Reset() { g_state = 0; }
    } reset;
    PrintRunSettings run;
    while (g_state != 0) {
        if (g_state == 1) {
            TfrmPrint dlg(MainWindowWidget());
            dlg.m_title = title;
            dlg.ApplyPrinter();
            dlg.LoadOptions();
            // Cleared before exec, so that cancelling leaves 0 and ends the loop. An accepting
            // button sets it to 1 or 2.
            g_state = 0;
            if (dlg.exec() == QDialog::Accepted) {
                // The device comes first and the options second, and both precede printProc, whose
                // PrintSource calls measure the printer and read the stored options.
                dlg.ApplyDeviceSettings();
                dlg.StoreOptions();
                run = dlg.RunSettings();
                if (g_state == 1) {
                    // Cleared first, so that the loop ends after this output.
                    g_state = 0;
                    printProc();
                    WaitCursor wait;
                    PrintPages(Printer(), PrintData(), title, run);
                }
            }
        } else {
            // Cleared first, so that closing the preview without choosing print ends the loop.
            g_state = 0;
            printProc();
            if (TfrmPreview::ShowWindow())
                g_state = 1;
        }
    }
}

} // namespace qv
