#include "services/message_box.h"
#include "services/application.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include "services/escape_watch.h"

namespace qv {

namespace {

struct ButtonDef {
    QMessageBox::StandardButton button;
    int id;
    const char* text;
};

const ButtonDef kOk{QMessageBox::Ok, IDOK, "OK"};
const ButtonDef kCancel{QMessageBox::Cancel, IDCANCEL, "キャンセル"};
const ButtonDef kAbort{QMessageBox::Abort, IDABORT, "中止(&A)"};
const ButtonDef kRetry{QMessageBox::Retry, IDRETRY, "再試行(&R)"};
const ButtonDef kIgnore{QMessageBox::Ignore, IDIGNORE, "無視(&I)"};
const ButtonDef kYes{QMessageBox::Yes, IDYES, "はい(&Y)"};
const ButtonDef kNo{QMessageBox::No, IDNO, "いいえ(&N)"};

// The buttons of the low four flag bits, in their order for the default-button bits.
QList<ButtonDef> buttonsOf(int flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {kOk, kCancel};
    case MB_ABORTRETRYIGNORE: return {kAbort, kRetry, kIgnore};
    case MB_YESNOCANCEL: return {kYes, kNo, kCancel};
    case MB_YESNO: return {kYes, kNo};
    case MB_RETRYCANCEL: return {kRetry, kCancel};
    default: return {kOk};
    }
}

int defaultIndex(int flags, qsizetype count)
{
    const int i = (flags >> 8) & 0x3;
    return i < count ? i : 0;
}

// Esc and the close box answer Cancel where there is one and OK in a box with OK alone;
// other boxes must be answered with a button.
bool escapeAllowed(const QList<ButtonDef>& buttons)
{
    if (buttons.size() == 1)
        return true;
    for (const auto& b : buttons)
        if (b.id == IDCANCEL)
            return true;
    return false;
}

// The keys every box takes, besides Tab, Return and Esc: the letter a button's caption marks
// (はい(&Y), いいえ(&N) …), alone, with Shift or with Alt, presses that button.
bool pressButtonOfLetter(QKeyEvent* e, const QList<QAbstractButton*>& buttons)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    for (QAbstractButton* b : buttons) {
        const QKeySequence letter = QKeySequence::mnemonic(b->text());
        if (!letter.isEmpty() && letter[0].key() == e->key() && b->isEnabled() && b->isVisible()) {
            e->accept();
            b->click();
            return true;
        }
    }
    return false;
}

class ProgramMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool allowEscape = true;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!allowEscape && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        if (pressButtonOfLetter(e, buttons()))
            return;
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        if (!allowEscape) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }
};

void processPending()
{
    // A box during a long loop must take the user's input.
    EscapeWatch::end();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QWidget* boxOwner()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

QStyle::StandardPixmap iconPixmapOf(int flags)
{
    switch (flags & 0x70) {
    case MB_ICONERROR: return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case MB_ICONWARNING: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

QString applicationTitle() { return ApplicationTitle; }

int messageBoxResult(QMessageBox::StandardButton b)
{
    for (const auto& d : {kOk, kCancel, kAbort, kRetry, kIgnore, kYes, kNo})
        if (d.button == b)
            return d.id;
    return 0;
}

QMessageBox* createMessageBox(const QString& text, int flags, QWidget* parent)
{
    auto* box = new ProgramMessageBox(parent);
    box->setWindowTitle(applicationTitle());
    box->setText(text);
    box->setTextFormat(Qt::PlainText);
    switch (flags & 0x70) {
    case MB_ICONERROR: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    const QList<ButtonDef> buttons = buttonsOf(flags);
    QList<QPushButton*> made;
    for (const auto& b : buttons) {
        QPushButton* pb = box->addButton(b.button);
        pb->setText(QString::fromUtf8(b.text));
        made.append(pb);
    }
    box->setDefaultButton(made.at(defaultIndex(flags, made.size())));
    box->allowEscape = escapeAllowed(buttons);
    if (box->allowEscape) {
        QPushButton* esc = made.first();
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons.at(i).id == IDCANCEL)
                esc = made.at(i);
        box->setEscapeButton(esc);
    }
    box->setWindowModality(Qt::ApplicationModal);
    FitMessageBoxToScreen(box);
    KeepCaptionWhole(box);
    return box;
}

void KeepCaptionWhole(QDialog* box)
{
    // A box with a short text is narrower than its caption, and the title bar cuts the caption
    // ("Qorvel for SQ…"): the box takes the caption's width, with room for the title bar's icon
    // and buttons. A message box sizes itself from its layout, so the width goes in as a spacer.
    const int width = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box->windowTitle()) + 140;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      std::max(1, grid->columnCount()));
    else if (QLayout* layout = box->layout()) // a layout that sets the box's size (the input box's)
        layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    else
        box->setMinimumWidth(std::max(box->minimumWidth(), width));
}

bool InputTextBox(QWidget* parent, const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dlg(parent);
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(value);
    dlg.minimumSizeHint(); // the input box makes its layout here, which then sets its size
    KeepCaptionWhole(&dlg);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue();
    return true;
}

void FitMessageBoxToScreen(QMessageBox* box)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    if (!label || !grid || !screen || label->parentWidget() != box)
        return;
    const QRect area = screen->availableGeometry();
    const int maxHeight = area.height() * 2 / 3;
    const int width = std::min(area.width() * 2 / 3, std::max(label->fontMetrics().averageCharWidth() * 80, 420));
    label->setWordWrap(true);
    // The box lays a wrapped text out narrower than `width` when it can (half the screen, at
    // most 500 pixels, less its icon): the text is measured at that width. A word wider than
    // `width` (a path, a long name) would be cut on the right.
    const int narrowest = std::clamp(std::min(area.width() / 2, 500) - 100, 200, width);
    if (label->heightForWidth(narrowest) <= maxHeight && label->minimumSizeHint().width() <= width)
        return;
    // The text goes into a read-only view of a size that fits the screen: it wraps at the view's
    // width (inside a word when the word is longer) and scrolls down. The label stays the box's
    // text (QMessageBox::text()), hidden.
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(label);
    label->hide();
    auto* view = new QPlainTextEdit(box);
    view->setObjectName(QStringLiteral("qv_msgbox_text"));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    QPalette plain = view->palette();
    plain.setColor(QPalette::Base, box->palette().color(QPalette::Window));
    view->setPalette(plain);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setPlainText(label->text());
    // The height the text takes at the view's width, up to two thirds of the screen.
    const int textWidth = width - 2 * int(view->document()->documentMargin());
    QTextDocument measure;
    measure.setDefaultFont(view->font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(wrap);
    measure.setPlainText(label->text());
    measure.setTextWidth(textWidth);
    const int textHeight = int(std::ceil(measure.size().height())) + 2 * view->frameWidth() + 4;
    view->setFixedSize(width + view->verticalScrollBar()->sizeHint().width(), std::min(textHeight, maxHeight));
    grid->addWidget(view, row, column, rowSpan, columnSpan);
}

int ShowMessageBox(const QString& text, int flags)
{
    processPending();
    QMessageBox* box = createMessageBox(text, flags, boxOwner());
    box->exec();
    int id = messageBoxResult(box->standardButton(box->clickedButton()));
    if (id == 0) // closed without a button: Cancel where there is one, else OK
        id = (flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
    delete box;
    return id;
}

QString FormatText(const QString& text, const QVariantList& args)
{
    QString out;
    qsizetype argi = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('%') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (text.at(j) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i = j;
            continue;
        }
        bool left = false;
        if (text.at(j) == QLatin1Char('-')) {
            left = true;
            ++j;
        }
        int width = 0;
        while (j < text.size() && text.at(j).isDigit())
            width = width * 10 + text.at(j++).digitValue();
        int prec = -1;
        if (j < text.size() && text.at(j) == QLatin1Char('.')) {
            ++j;
            prec = 0;
            while (j < text.size() && text.at(j).isDigit())
                prec = prec * 10 + text.at(j++).digitValue();
        }
        if (j >= text.size()) {
            out += text.mid(i);
            break;
        }
        const QChar type = text.at(j).toLower();
        const QVariant arg = argi < args.size() ? args.at(argi) : QVariant();
        QString piece;
        bool known = true;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            piece = QString::number(arg.toLongLong());
            if (prec > 0 && piece.size() < prec) {
                const bool neg = piece.startsWith(QLatin1Char('-'));
                QString digits = neg ? piece.mid(1) : piece;
                digits = digits.rightJustified(prec, QLatin1Char('0'));
                piece = (neg ? QStringLiteral("-") : QString()) + digits;
            }
            break;
        }
        case 'x': piece = QString::number(arg.toLongLong(), 16).toUpper(); break;
        case 's': piece = arg.toString(); if (prec >= 0) piece = piece.left(prec); break;
        case 'f': piece = QString::number(arg.toDouble(), 'f', prec < 0 ? 2 : prec); break;
        case 'e': piece = QString::number(arg.toDouble(), 'E', prec < 0 ? 14 : qMax(0, prec - 1)); break;
        case 'g': piece = QString::number(arg.toDouble(), 'g', prec < 0 ? 15 : prec); break;
        case 'n': piece = QLocale::c().toString(arg.toDouble(), 'f', prec < 0 ? 2 : prec); break;
        default: known = false; break;
        }
        if (!known) {
            out += text.mid(i, j - i + 1);
            i = j;
            continue;
        }
        ++argi;
        if (piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
        i = j;
    }
    return out;
}

int ShowMessageBoxFmt(const QString& text, const QVariantList& args, int flags)
{
    return ShowMessageBox(FormatText(text, args), flags);
}

// ---- check message box -------------------------------------------------------------------

CheckMessageDialog::CheckMessageDialog(const QString& text, int flags, const CheckList& checks, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(applicationTitle());
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(iconPixmapOf(flags), nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    grid->addWidget(icon, 0, 0, 2, 1);
    message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    // Lines that fit stay whole (a wrapping label picks a narrow width and breaks a short
    // Japanese question mid-word); longer ones wrap at that width.
    {
        const QFontMetrics fm(message->font());
        const int limit = std::max(fm.averageCharWidth() * 80, 420);
        int widest = 0;
        for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
            widest = std::max(widest, fm.horizontalAdvance(line));
        message->setWordWrap(widest > limit);
        if (widest > limit)
            message->setMinimumWidth(limit);
    }
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(message, 0, 1);
    auto* boxes = new QVBoxLayout;
    for (int i = 0; i < checks.size(); ++i) {
        auto* cb = new QCheckBox(checks.at(i).caption, this);
        cb->setObjectName(QStringLiteral("Check%1").arg(i));
        cb->setChecked(checks.at(i).value && *checks.at(i).value);
        boxes->addWidget(cb);
        checkBoxes.append(cb);
    }
    grid->addLayout(boxes, 1, 1);
    auto* bb = new QDialogButtonBox(this);
    const QList<ButtonDef> buttons = buttonsOf(flags);
    QList<QPushButton*> made;
    for (const auto& b : buttons) {
        auto* pb = new QPushButton(QString::fromUtf8(b.text), this);
        pb->setAutoDefault(true);
        bb->addButton(pb, QDialogButtonBox::ActionRole);
        const int id = b.id;
        connect(pb, &QPushButton::clicked, this, [this, id] {
            m_result = id;
            done(id);
        });
        made.append(pb);
        m_buttons.append(pb);
    }
    grid->addWidget(bb, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1); // the width the caption adds goes to the text, not the icon
    KeepCaptionWhole(this);
    // The chosen default button comes first in the tab order, those before it move last.
    const int def = defaultIndex(flags, made.size());
    made.at(def)->setDefault(true);
    QList<QPushButton*> order = made.mid(def) + made.mid(0, def);
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order.at(i), order.at(i + 1));
    made.at(def)->setFocus();
    m_escape = escapeAllowed(buttons);
    if (m_escape) {
        int escIdx = 0;
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons.at(i).id == IDCANCEL)
                escIdx = i;
        m_escapeId = buttons.at(escIdx).id;
    }
    setWindowModality(Qt::ApplicationModal);
}

void CheckMessageDialog::reject()
{
    if (!m_escape)
        return;
    m_result = m_escapeId;
    QDialog::reject();
}

void CheckMessageDialog::keyPressEvent(QKeyEvent* e)
{
    if (!pressButtonOfLetter(e, m_buttons))
        QDialog::keyPressEvent(e);
}

int ShowCheckMessageBox(const QString& text, int flags, const CheckList& checks)
{
    processPending();
    CheckMessageDialog dlg(text, flags, checks, boxOwner());
    dlg.exec();
    for (int i = 0; i < checks.size() && i < dlg.checkBoxes.size(); ++i)
        if (checks.at(i).value)
            *checks.at(i).value = dlg.checkBoxes.at(i)->isChecked();
    return dlg.buttonId();
}

// ---- layout unit of the input dialogs ---------------------------------------------------

QSize GetAveCharSize(const QWidget* w)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics fm(w->font());
    return QSize(fm.horizontalAdvance(letters) / 52, fm.height());
}

QWidget* MessageBoxOwner() { return boxOwner(); }

} // namespace qv
