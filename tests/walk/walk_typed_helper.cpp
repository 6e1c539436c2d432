#include "walk_typed_helper.h"

#include "walk_changes_helper.h"
#include "walk_driver_helper.h"
#include "walk_monitor_helper.h"

#include "admin/jobs/jobs_list_window.h"
#include "shell/main_window.h"
#include "shell/option_dialog.h"
#include "connection/ddl_preview.h"
#include "controls/frame/data_frame.h"
#include "controls/grid/data_grid.h"
#include "controls/grid/string_grid.h"
#include "controls/inputs/inputs.h"
#include "controls/lists/qv_listview.h"
#include "controls/lists/qv_treeview.h"
#include "editor/sqlmemo/qvmemo.h"
#include "editor/view/editor.h"
#include "sql/memo_frame.h"
#include "tables/data_object_window.h"
#include "tables/define_frame.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace qvwalk {

const QList<NotSentField>& FieldsNotSent()
{
    // Each field of a definition window whose text the window's SQL does not carry, by window
    // class and the field's name as the walk reports it, with the reason.
    static const QList<NotSentField> list = {
        {"qv::TfrmConst", "spnFontSize", "the letter size of the condition's editor: a view setting of the editor"},
        // A foreign key's referenced key is a chooser: it fills the referenced columns, which
        // the grid shows and the user does not type; REFERENCES names those columns.
        {"qv::TfrmConst", "cmbRefIndex", "the referenced key: it chooses the referenced columns; FOREIGN KEY ... REFERENCES names the columns, not the key"},
        {"qv::TfrmConst", "grdForeign[参照先項目名]", "the referenced columns: the columns of the referenced key chosen in cmbRefIndex, not typed"},
        // The plan page shows the data page's condition panel: its conditions, sort order and
        // row count go into the SELECT of the data and plan pages, not into the view's definition.
        {"qv::TfrmView", "cmbWhere", "the data page's condition: it reaches the SELECT of the data and plan pages"},
        {"qv::TfrmView", "txtRecord", "the data page's row count: it reaches the SELECT of the data and plan pages (TOP)"},
        {"qv::TfrmView", "grdWhere[*", "the data page's conditions by column: they reach the SELECT of the data and plan pages"},
        // The shared schedule window: the kind and the daily frequency are chosen from their
        // lists (the list of jobs is the server's jobs, each ticked or not: its names take no typing).
        {"qv::Tfrmjobschedule", "cmbType", "a kind chosen from the list, sent as its frequency code; other text is not sent"},
        {"qv::Tfrmjobschedule", "cmbSubdayType", "a choice of the list (sent as its code): it takes no other text"},
        {"qv::TfrmSynonym", "cmbType", "the kind of the base object: it chooses what the base object list offers; CREATE SYNONYM names the base object alone"},
    };
    return list;
}

QString NotSentReason(const QString& windowClass, const QString& field)
{
    // A name ending in "*" covers the fields it begins (a grid's columns).
    for (const NotSentField& f : FieldsNotSent()) {
        const QString name = QString::fromUtf8(f.field);
        if (windowClass == QString::fromUtf8(f.window) &&
            (field == name || (name.endsWith(QLatin1Char('*')) && field.startsWith(name.chopped(1)))))
            return QString::fromUtf8(f.reason);
    }
    return {};
}

namespace {

// Acts on a dialog of the program when it shows, as the user at the keyboard does, while the
// answerer leaves it alone; act returns when the dialog is answered.
class DialogActor : public QObject {
public:
    std::function<bool(QDialog*)> wants;
    std::function<void(QDialog*)> act;
    int acted = 0;
    DialogActor() { qApp->installEventFilter(this); }
    ~DialogActor() override
    {
        qApp->removeEventFilter(this);
        M().setHandledByWalk(nullptr);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        auto* dlg = qobject_cast<QDialog*>(o);
        if (!dlg || !dlg->isModal() || !wants || !wants(dlg))
            return false;
        M().setHandledByWalk(dlg);
        QPointer<QDialog> d = dlg;
        ++acted;
        QMetaObject::invokeMethod(qApp, [this, d] {
            if (d)
                act(d);
            M().setHandledByWalk(nullptr);
        }, Qt::QueuedConnection);
        return false;
    }
};

QString TypedCaption(QString t)
{
    t.remove(QLatin1Char('&'));
    return t;
}

// A field's name in the report: its object name, else the text of its label (the label whose
// buddy it is, else the label before it in its layout), else its class and place.
QString FieldName(QWidget* w)
{
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        return w->objectName();
    QWidget* parent = w->parentWidget();
    if (parent) {
        for (QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->buddy() == w && !l->text().isEmpty())
                return TypedCaption(l->text());
        if (QLayout* lay = parent->layout()) {
            // The label before the field in the layout (nested layouts searched in order).
            QList<QWidget*> order;
            std::function<void(QLayout*)> collect = [&](QLayout* l) {
                for (int i = 0; i < l->count(); ++i) {
                    QLayoutItem* it = l->itemAt(i);
                    if (it->widget())
                        order << it->widget();
                    else if (it->layout())
                        collect(it->layout());
                }
            };
            collect(lay);
            const qsizetype at = order.indexOf(w);
            for (qsizetype i = at - 1; i >= 0; --i)
                if (auto* l = qobject_cast<QLabel*>(order[i]); l && !l->text().isEmpty())
                    return TypedCaption(l->text()) + QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(')');
        }
    }
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ") +
           (parent ? (parent->objectName().isEmpty() ? QString::fromLatin1(parent->metaObject()->className()) : parent->objectName())
                   : QString());
}

bool TypedInside(QWidget* w, const std::function<bool(QWidget*)>& pred)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (pred(p))
            return true;
    return false;
}

struct TypedField {
    QString field;
    QString marker; // the text searched in the script (a number as the script writes it)
};

class Typer {
public:
    explicit Typer(QWidget* window, QString windowClass) : m_window(window), m_class(std::move(windowClass)) {}

    // Types into every field of root that a user can type into, page by page; pages that hold
    // no definition (skip) are left alone.
    // pages: the window's own page control, typed page by page by the caller.
    void TypeAll(QWidget* root, QTabWidget* pages, QWidget* statement);
    const QList<TypedField>& typed() const { return m_typed; }
    const QStringList& refused() const { return m_refused; }
    // The fields left alone: on the list of fields whose text never reaches SQL.
    const QStringList& listed() const { return m_listed; }

private:
    QString NextName() { return QStringLiteral("qvmk%1").arg(++s_names, 3, 10, QLatin1Char('0')); }
    // A number no other field of the window got, within [low, high].
    int NextNumber(int low, int high);
    void TypeFields(QWidget* root, const std::function<bool(QWidget*)>& skipPage);
    void TypeLine(QLineEdit* e, const QString& field, bool numeric, const std::function<QString()>& read);
    void TypeSpin(QAbstractSpinBox* s, const QString& field);
    void TypeEditor(QWidget* e, const QString& field, const std::function<QString()>& read);
    void TypeGrid(qv::TqvStringGrid* g);
    void TypeInDialog(QDialog* d);
    void Note(const QString& field, const QString& marker)
    {
        m_typed << TypedField{field, marker};
        M().checked(QStringLiteral("typed: fields typed"));
        M().emitLine(QStringLiteral("event"), QStringLiteral("typed: %1 ← %2").arg(field, marker));
    }

    QWidget* m_window;
    QString m_class;
    QList<TypedField> m_typed;
    QStringList m_refused; // "field\x1fwhat it shows"

    QList<QPointer<QObject>> m_done;
    QList<QPointer<QWidget>> m_excluded;
    QStringList m_listed;
    QSet<int> m_numbers;
    QString m_prefix; // the field name's prefix inside a cell's dialog
    static int s_names;
};

int Typer::s_names = 0;

int Typer::NextNumber(int low, int high)
{
    // Primes from 11 up, then any number: each stands alone in the script as a word.
    static const int primes[] = {37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97, 29, 31, 23, 19, 17, 13, 11, 7, 5, 3};
    for (int p : primes)
        if (p >= low && p <= high && !m_numbers.contains(p)) {
            m_numbers.insert(p);
            return p;
        }
    for (int p = std::max(low, 101); p <= high; ++p)
        if (!m_numbers.contains(p)) {
            m_numbers.insert(p);
            return p;
        }
    return low;
}

void TypedKeys(QWidget* target, const QString& text)
{
    for (QChar ch : text) {
        const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch == QLatin1Char('/') ? Qt::Key_Slash : ch == QLatin1Char(':') ? Qt::Key_Colon : Qt::Key_unknown;
        Monitor::sendKey(target, key, Qt::NoModifier, QString(ch));
    }
}

// A field that repeats another (a password typed twice) gets the other's marker.
struct TwinField {
    const char* window;
    const char* field;
    const char* twin;
};
const TwinField twinFields[] = {
    {"qv::TfrmLogin", "txtPassword2", "txtPassword1"},
};

void Typer::TypeLine(QLineEdit* e, const QString& field, bool numeric, const std::function<QString()>& read)
{
    QString marker = numeric ? QString::number(NextNumber(1, 99999)) : NextName();
    for (const TwinField& t : twinFields)
        if (m_class == QLatin1String(t.window) && field == QLatin1String(t.field))
            for (const TypedField& f : m_typed)
                if (f.field == QLatin1String(t.twin))
                    marker = f.marker;
    auto type = [&](const QString& text) {
        e->setFocus();
        Monitor::sendKey(e, Qt::Key_A, Qt::ControlModifier);
        Monitor::sendKey(e, Qt::Key_unknown, Qt::NoModifier, text);
        Monitor::settle();
        return read() == text;
    };
    bool took = type(marker);
    if (!took && !numeric) {
        // A field that takes digits only gets a number.
        marker = QString::number(NextNumber(1, 99999));
        took = type(marker);
    }
    // The field is left by Tab, as a user goes on to the next.
    if (e->isVisible())
        Monitor::sendKey(e, Qt::Key_Tab);
    Monitor::settle();
    if (!took) {
        m_refused << field + QStringLiteral("\x1fshows \"%1\" after \"%2\" was typed").arg(read(), marker);
        return;
    }
    Note(field, marker);
}

void Typer::TypeSpin(QAbstractSpinBox* s, const QString& field)
{
    QString marker, typed;
    std::function<bool()> took;
    if (auto* t = qobject_cast<QTimeEdit*>(s)) {
        const int k = NextNumber(1, 21);
        const QTime time(k, 7 + k, 11 + k);
        typed = time.toString(QStringLiteral("HH:mm:ss"));
        marker = QString::number(time.hour() * 10000 + time.minute() * 100 + time.second());
        took = [t, time] { return t->time() == time; };
    } else if (auto* d = qobject_cast<QDateEdit*>(s)) {
        const int k = NextNumber(1, 27);
        const QDate date(2030 + k, 1 + k % 12, k);
        typed = date.toString(QStringLiteral("yyyy/MM/dd"));
        marker = date.toString(QStringLiteral("yyyyMMdd"));
        took = [d, date] { return d->date() == date; };
    } else if (auto* sp = qobject_cast<QSpinBox*>(s)) {
        const int v = NextNumber(std::max(sp->minimum(), 1), sp->maximum());
        typed = marker = QString::number(v);
        took = [sp, v] { return sp->value() == v; };
    } else {
        m_refused << field + QStringLiteral("\x1fis a number box of a kind the walk does not type into");
        return;
    }
    // Reached by Tab, as a user goes from field to field: a number box selects its text, a date
    // or time box its first section; the sections are typed in turn (a full one moves on).
    s->setFocus(Qt::TabFocusReason);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(s, &in);
    // The digits alone: a full section moves on by itself (a separator typed would skip one).
    QString digits = typed;
    if (qobject_cast<QDateTimeEdit*>(s))
        digits.remove(QRegularExpression(QStringLiteral("\\D")));
    TypedKeys(s, digits);
    Monitor::sendKey(s, Qt::Key_Tab);
    Monitor::settle();
    if (!took()) {
        m_refused << field + QStringLiteral("\x1fshows \"%1\" after \"%2\" was typed").arg(s->text(), typed);
        return;
    }
    Note(field, marker);
}

// Ctrl+A as the application dispatches it: offered to the focused widget first
// (ShortcutOverride); when the widget leaves it, the main window's command bound to the key runs
// (its edit commands act on the active editor); else the key goes to the widget.
void TypedSelectAll(QWidget* target)
{
    QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    over.ignore();
    QApplication::sendEvent(target, &over);
    if (!over.isAccepted() && !QApplication::activeModalWidget()) {
        const QKeySequence seq(QKeyCombination(Qt::ControlModifier, Qt::Key_A));
        for (QAction* a : qv::TfrmMain::instance()->findChildren<QAction*>())
            if (a->isEnabled() && a->shortcuts().contains(seq)) {
                a->trigger();
                return;
            }
    }
    Monitor::sendKey(target, Qt::Key_A, Qt::ControlModifier);
}

void Typer::TypeEditor(QWidget* e, const QString& field, const std::function<QString()>& read)
{
    const QString marker = NextName();
    // The editor's window active and the editor focused, as after a click in it.
    if (!QApplication::activeModalWidget()) {
        qv::TfrmMain* main = qv::TfrmMain::instance();
        main->activateWindow();
        for (QWidget* p = e; p; p = p->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(p))
                main->mdiArea()->setActiveSubWindow(sub);
    }
    e->setFocus();
    Monitor::settle();
    if (qobject_cast<qv::TEditor*>(e)) {
        // The whole text selected with the keys every editor takes: Ctrl+Home, Ctrl+Shift+End.
        Monitor::sendKey(e, Qt::Key_Home, Qt::ControlModifier);
        Monitor::sendKey(e, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        TypedSelectAll(e);
    }
    Monitor::sendKey(e, Qt::Key_unknown, Qt::NoModifier, marker);
    Monitor::settle();
    if (read().trimmed() != marker) {
        m_refused << field + QStringLiteral("\x1fholds \"%1\" after its text was selected and \"%2\" typed").arg(read().left(200), marker);
        return;
    }
    Note(field, marker);
}

// The cell of a grid made current as a user does: a click on a cell of its row, then arrows.
bool TypedGoTo(qv::TqvStringGrid* g, int col, int row)
{
    QRect first;
    for (int c = g->LeftCol(); c < g->ColCount() && first.isEmpty(); ++c)
        if (g->EditStyles(c) != qv::TqvGridEditStyle::geCheckBox && g->EditStyles(c) != qv::TqvGridEditStyle::geViewCheckBox)
            first = g->CellRect(c, row);
    if (first.isEmpty())
        return false;
    Monitor::click(g->viewport(), first.center());
    while (g->Row() != row) {
        const int before = g->Row();
        Monitor::sendKey(g, g->Row() < row ? Qt::Key_Down : Qt::Key_Up);
        if (g->Row() == before)
            break;
    }
    for (int guard = 0; g->Col() != col && guard < 100; ++guard) {
        const int before = g->Col();
        Monitor::sendKey(g, g->Col() < col ? Qt::Key_Right : Qt::Key_Left);
        if (g->Col() == before)
            break;
    }
    Monitor::settle();
    return g->Col() == col && g->Row() == row;
}

void Typer::TypeInDialog(QDialog* d)
{
    TypeFields(d, {});
    if (!d)
        return;
    QPushButton* ok = nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled() && (TypedCaption(b->text()) == QLatin1String("OK") || TypedCaption(b->text()).startsWith(QStringLiteral("OK"))))
            ok = b;
    if (ok)
        Monitor::click(ok);
    else
        Monitor::sendKey(d, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

void Typer::TypeGrid(qv::TqvStringGrid* g)
{
    // The first row of the grid's records (the empty row for a new one when it has none).
    const int row = g->FixedRows() < g->RowCount() ? g->FixedRows() : -1;
    if (row < 0)
        return;
    const QString gridName = FieldName(g);
    // The columns whose text is not sent are left as they are (as the fields).
    QList<int> columns;
    for (int c = g->FixedCols(); c < g->ColCount(); ++c) {
        const QString field = m_prefix + gridName + QStringLiteral("[") + g->Cells(c, 0).simplified() + QStringLiteral("]");
        if (NotSentReason(m_class, field).isEmpty())
            columns << c;
        else
            m_listed << field;
    }
    for (int c : columns) {
        const qv::TqvGridEditStyle style = g->EditStyles(c);
        if (style == qv::TqvGridEditStyle::geCheckBox || style == qv::TqvGridEditStyle::geViewCheckBox)
            continue; // no text to type
        if (g->ColWidths(c) <= 0)
            continue; // a hidden column
        const QString field = m_prefix + gridName + QStringLiteral("[") + g->Cells(c, 0).simplified() + QStringLiteral("]");
        if (!TypedGoTo(g, c, row))
            continue; // the grid does not let the cursor on the cell: the user cannot type there
        // A cell with an edit button: the text typed in the button's dialog.
        if (style == qv::TqvGridEditStyle::geEllipsis) {
            if (!g->InplaceEditor() || !g->InplaceEditor()->isVisible())
                Monitor::sendKey(g, Qt::Key_F2);
            QToolButton* button = g->InplaceEditor() && g->InplaceEditor()->isVisible() ? g->InplaceEditor()->findChild<QToolButton*>() : nullptr;
            if (button && button->isVisible()) {
                DialogActor actor;
                bool typedAny = false;
                actor.wants = [](QDialog* d) {
                    for (QWidget* w : d->findChildren<QWidget*>())
                        if (qobject_cast<QLineEdit*>(w) || qobject_cast<qv::TEditor*>(w) || qobject_cast<QPlainTextEdit*>(w))
                            return true;
                    return false;
                };
                const qsizetype before = m_typed.size();
                actor.act = [&](QDialog* d) {
                    const QString outer = m_prefix;
                    m_prefix = field + QStringLiteral(" → ");
                    TypeInDialog(d);
                    m_prefix = outer;
                    typedAny = m_typed.size() > before;
                };
                Monitor::click(button);
                Monitor::settle();
                // The dialog gone, the window system gives the focus back to the cell's open
                // editor, which had it; the user goes on to the next cell with Tab, and the editor
                // closes over this one.
                QWidget* focus = g->InplaceEditor() && g->InplaceEditor()->isVisible() ? static_cast<QWidget*>(g->InplaceEditor()) : g;
                focus->window()->activateWindow();
                Monitor::settle();
                focus->setFocus(Qt::ActiveWindowFocusReason);
                Monitor::sendKey(focus, Qt::Key_Tab);
                Monitor::settle();
                if (actor.acted && !typedAny)
                    m_refused << field + QStringLiteral("\x1f: the edit button's dialog took no typing");
                if (actor.acted)
                    continue;
                // A dialog without text (a list of check boxes): answered by the walk's answerer.
                continue;
            }
        }
        // Typing opens the cell's editor with the first character; Enter ends the edit.
        auto type = [&](const QString& text) -> bool {
            if (!TypedGoTo(g, c, row))
                return false;
            Monitor::sendKey(g, Qt::Key_unknown, Qt::NoModifier, text.left(1));
            qv::TInplaceEditList* editor = g->InplaceEditor();
            if (!editor || !editor->isVisible())
                return false;
            Monitor::sendKey(editor, Qt::Key_A, Qt::ControlModifier);
            Monitor::sendKey(editor, Qt::Key_unknown, Qt::NoModifier, text);
            Monitor::sendKey(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            Monitor::settle();
            return g->Cells(c, row) == text;
        };
        // The marker takes the shape of the value the cell shows: a number, a date, a time, else
        // a name.
        const QString shown = g->Cells(c, row).trimmed();
        static const QRegularExpression number(QStringLiteral("^-?\\d+$")), date(QStringLiteral("^\\d{4}([/-])\\d{1,2}\\1\\d{1,2}$")),
            time(QStringLiteral("^\\d{1,2}:\\d{2}(:\\d{2})?$"));
        QString marker, typedText;
        if (number.match(shown).hasMatch()) {
            marker = typedText = QString::number(NextNumber(1, 999));
        } else if (const QRegularExpressionMatch m = date.match(shown); m.hasMatch()) {
            const int k = NextNumber(1, 27);
            const QDate d(2030 + k, 1 + k % 12, k);
            typedText = d.toString(QStringLiteral("yyyy%1MM%1dd").arg(m.captured(1)));
            marker = d.toString(QStringLiteral("yyyyMMdd"));
        } else if (time.match(shown).hasMatch()) {
            const int k = NextNumber(1, 21);
            typedText = QStringLiteral("%1:%2:%3").arg(k).arg(7 + k, 2, 10, QLatin1Char('0')).arg(11 + k, 2, 10, QLatin1Char('0'));
            marker = QString::number(k * 10000 + (7 + k) * 100 + 11 + k);
        } else {
            marker = typedText = NextName();
        }
        bool took = type(typedText);
        if (!took && g->InplaceEditor() && g->Cells(c, row) != typedText && marker == typedText && !number.match(marker).hasMatch()) {
            if (style == qv::TqvGridEditStyle::geDropList)
                continue; // the cell takes an item of its list only: no free text
            marker = typedText = QString::number(NextNumber(1, 999));
            took = type(typedText);
            // An empty cell that refuses a name and a number may take a date or a time only
            // (its shape did not show): a date marker, then a time marker.
            if (!took && shown.isEmpty() && g->InplaceEditor() && g->InplaceEditor()->isVisible()) {
                const int k = NextNumber(1, 27);
                const QDate d(2030 + k, 1 + k % 12, k);
                typedText = d.toString(QStringLiteral("yyyy/MM/dd"));
                marker = d.toString(QStringLiteral("yyyyMMdd"));
                took = type(typedText);
            }
            if (!took && shown.isEmpty() && g->InplaceEditor() && g->InplaceEditor()->isVisible()) {
                const int k = NextNumber(1, 21);
                typedText = QStringLiteral("%1:%2:%3").arg(k).arg(7 + k, 2, 10, QLatin1Char('0')).arg(11 + k, 2, 10, QLatin1Char('0'));
                marker = QString::number(k * 10000 + (7 + k) * 100 + 11 + k);
                took = type(typedText);
            }
        }
        if (!took) {
            // A cell that opens no editor is not editable for the user; one that opens it and
            // keeps other text refuses the marker.
            if (g->InplaceEditor() && g->InplaceEditor()->isVisible())
                m_refused << field + QStringLiteral("\x1fshows \"%1\" after \"%2\" was typed").arg(g->Cells(c, row), typedText);
            continue;
        }
        Note(field, marker);
    }
}

void Typer::TypeFields(QWidget* root, const std::function<bool(QWidget*)>& skipPage)
{
    QPointer<QWidget> guard = root;
    auto done = [&](QObject* o) {
        for (const QPointer<QObject>& p : m_done)
            if (p.data() == o)
                return true;
        return false;
    };
    auto editable = [&](QWidget* w) {
        if (!w->isVisible() || !w->isEnabled() || done(w))
            return false;
        if (TypedInside(w, [](QWidget* p) { return qobject_cast<qv::TqvCustomGrid*>(p) || qobject_cast<qv::TfraData*>(p); }))
            return false; // a grid's own editor, or the data page's rows
        if (qobject_cast<qv::TqvDataGrid*>(w))
            return false;
        for (const QPointer<QWidget>& x : m_excluded)
            if (x && (x.data() == w || x->isAncestorOf(w)))
                return false; // the statement editor
        return true;
    };
    // The widgets in the order a user meets them (top to bottom, left to right).
    QList<QWidget*> fields;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!editable(w))
            continue;
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable() && c->lineEdit())
            fields << w;
        else if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->isReadOnly() &&
                                                         !qobject_cast<QComboBox*>(e->parentWidget()) &&
                                                         !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            fields << w;
        else if (auto* s = qobject_cast<QAbstractSpinBox*>(w); s && !s->isReadOnly())
            fields << w;
        else if (auto* t = qobject_cast<qv::TEditor*>(w); t && !t->ReadOnly())
            fields << w;
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w); p && !p->isReadOnly())
            fields << w;
        else if (auto* x = qobject_cast<QTextEdit*>(w); x && !x->isReadOnly())
            fields << w;
        else if (qobject_cast<qv::TqvStringGrid*>(w))
            fields << w;
    }
    std::stable_sort(fields.begin(), fields.end(), [root](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(root, QPoint(0, 0)), pb = b->mapTo(root, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    // The fields whose text is not sent are left as they are: a choice typed over turns off or
    // clears the fields that depend on it, which would then go unchecked.
    fields.erase(std::remove_if(fields.begin(), fields.end(), [&](QWidget* w) {
                     const QString field = m_prefix + FieldName(w);
                     if (NotSentReason(m_class, field).isEmpty())
                         return false;
                     m_listed << field;
                     return true;
                 }),
                 fields.end());
    for (QWidget* w : fields) {
        if (!guard)
            return;
        m_done << w;
        // A field that an earlier one turned off (or hid) takes no typing now.
        if (!w->isVisible() || !w->isEnabled())
            continue;
        const QString field = m_prefix + FieldName(w);
        if (auto* c = qobject_cast<QComboBox*>(w))
            TypeLine(c->lineEdit(), field, false, [c] { return c->currentText(); });
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            TypeLine(e, field, qobject_cast<qv::TqvNumEdit*>(e) != nullptr, [e] { return e->text(); });
        else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
            TypeSpin(s, field);
        else if (auto* t = qobject_cast<qv::TEditor*>(w))
            TypeEditor(t, field, [t] { return t->Lines().GetTextStr(); });
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            TypeEditor(p, field, [p] { return p->toPlainText(); });
        else if (auto* x = qobject_cast<QTextEdit*>(w))
            TypeEditor(x, field, [x] { return x->toPlainText(); });
        else if (auto* g = qobject_cast<qv::TqvStringGrid*>(w))
            TypeGrid(g);
    }
    if (!guard)
        return;
    // Then each page of the page controls that the user has not seen yet.
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        if (!guard || !tabs->isVisible() || done(tabs))
            continue;
        m_done << tabs;
        for (int i = 0; i < tabs->count() && guard; ++i) {
            QWidget* page = tabs->widget(i);
            if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i) || (skipPage && skipPage(page)) || done(page))
                continue;
            m_done << page;
            if (tabs->currentIndex() != i) {
                M().emitLine(QStringLiteral("event"), QStringLiteral("typed: page ") + TypedCaption(tabs->tabText(i)));
                Monitor::click(tabs->tabBar(), tabs->tabBar()->tabRect(i).center());
                if (tabs->currentIndex() != i)
                    tabs->setCurrentIndex(i);
                Monitor::settle();
            }
            TypeFields(page, skipPage);
        }
    }
}

void Typer::TypeAll(QWidget* root, QTabWidget* pages, QWidget* statement)
{
    if (statement)
        m_excluded << statement;
    if (pages)
        m_done << pages;
    TypeFields(root, {});
}

// The DDL preview's script shown by an apply: the preview cancelled once read.
struct Applied {
    bool shown = false;
    QString script;
};

Applied ApplyWithPreview(Walker& w, qv::TfrmDefine* d, const QString& where)
{
    Applied out;
    DialogActor actor;
    actor.wants = [](QDialog* dlg) { return qobject_cast<qv::TfrmDDLPreview*>(dlg) != nullptr; };
    actor.act = [&](QDialog* dlg) {
        auto* p = qobject_cast<qv::TfrmDDLPreview*>(dlg);
        out.shown = true;
        out.script = p->txtLog->Lines().GetTextStr();
        M().savePng(p, where + QStringLiteral("_typed_preview"));
        Monitor::click(p->btnCancel);
    };
    w.Step(where, QStringLiteral("作成 [actCompile] (markers typed; the DDL preview read and cancelled)"), [&] { d->actCompile->trigger(); });
    return out;
}

// Sets the option that shows the DDL before it runs, in the option dialog as a user does.
void ShowDdlOption(Walker& w)
{
    qv::TfrmMain* main = qv::TfrmMain::instance();
    QAction* open = main ? main->action(QStringLiteral("actToolOption")) : nullptr;
    if (!open) {
        M().fail(QStringLiteral("the main window has no option command"));
        return;
    }
    DialogActor actor;
    bool set = false;
    actor.wants = [](QDialog* d) { return qobject_cast<qv::TfrmOption*>(d) != nullptr; };
    actor.act = [&](QDialog* dlg) {
        auto* d = qobject_cast<qv::TfrmOption*>(dlg);
        QCheckBox* box = d->checks.value(QStringLiteral("ShowDDL"));
        if (!box) {
            Monitor::click(d->btnCancel);
            return;
        }
        for (int i = 0; i < d->pages->count(); ++i)
            if (box->parentWidget() == d->pages->widget(i) || d->pages->widget(i)->isAncestorOf(box)) {
                Monitor::click(d->pages->tabBar(), d->pages->tabBar()->tabRect(i).center());
                Monitor::settle();
            }
        // A click on its square (a box stretched over its row takes no click right of its text).
        if (!box->isChecked())
            Monitor::click(box, QPoint(6, box->height() / 2));
        set = box->isChecked();
        if (!set)
            M().emitLine(QStringLiteral("note"), QStringLiteral("the box %1: visible %2 enabled %3 page %4").arg(box->text()).arg(box->isVisible()).arg(box->isEnabled()).arg(d->pages->currentIndex()));
        Monitor::click(d->btnOk);
    };
    w.Step(QStringLiteral("main window"), QStringLiteral("オプション [actToolOption]: DDL 文を表示する ticked"), [&] { open->trigger(); });
    if (!set)
        M().fail(QStringLiteral("the option to show the DDL could not be set in the option dialog"));
}

using Opener = std::function<QWidget*()>;

// Types the markers into one page of a window (the first round: the name panel too), applies it
// and looks for each marker in the preview. Returns whether anything was typed (the window is
// then changed).
bool TypeAndApply(Walker& w, qv::TfrmDefine* d, int page, bool first)
{
    const QString where = Walker::NameOf(d);
    const QString cls = WindowClassOf(where);
    QPointer<QWidget> guard = d;
    Typer typer(d, cls);
    QTabWidget* pages = d->pagObject;
    const QString pageName = pages ? TypedCaption(pages->tabText(page)) : QString();
    w.Step(where, QStringLiteral("typed: a marker into every field of the page ") + pageName + (first ? QStringLiteral(" and the name panel") : QString()), [&] {
        if (pages && pages->currentIndex() != page) {
            Monitor::click(pages->tabBar(), pages->tabBar()->tabRect(page).center());
            if (pages->currentIndex() != page)
                pages->setCurrentIndex(page);
            Monitor::settle();
        }
        // The window's statement editor (the source, typed whole: the change part checks it)
        // is no field of the definition; the other pages are typed in rounds of their own, as
        // the window asks to compile before it shows another page.
        typer.TypeAll(first ? static_cast<QWidget*>(d) : pages->widget(page), pages, d->fraMemo);
    });
    if (!guard) {
        M().fail(QStringLiteral("typed: %1 closed while the walk typed into it").arg(where));
        return false;
    }
    for (const QString& r : typer.refused()) {
        const QString field = r.section(QLatin1Char('\x1f'), 0, 0), what = r.section(QLatin1Char('\x1f'), 1);
        if (const QString reason = NotSentReason(cls, field); !reason.isEmpty())
            M().emitLine(QStringLiteral("note"), QStringLiteral("typed: %1 takes no marker: %2").arg(field, reason));
        else
            M().fail(QStringLiteral("typed: %1: the field %2 %3").arg(where, field, what));
    }
    for (const QString& field : typer.listed()) {
        M().checked(QStringLiteral("typed: fields on the list of fields not reaching SQL"));
        M().emitLine(QStringLiteral("note"), QStringLiteral("typed: %1 left alone: %2").arg(field, NotSentReason(cls, field)));
    }
    if (typer.typed().isEmpty())
        return !typer.refused().isEmpty();
    M().savePng(d->frame(), where + QStringLiteral("_typed_") + pageName);
    const Applied applied = ApplyWithPreview(w, d, where);
    M().checked(QStringLiteral("typed: pages applied"));
    // No preview: the window took no change to apply (作成 stays off), or it stopped before the
    // preview; either way no typed text reached a script.
    if (!applied.shown && guard)
        M().emitLine(QStringLiteral("note"), QStringLiteral("typed: no DDL preview: the window %1 changed, 作成 %2")
                                                 .arg(d->Modified() ? QStringLiteral("is") : QStringLiteral("is not"),
                                                      d->actCompile->isEnabled() ? QStringLiteral("on") : QStringLiteral("off")));
    int found = 0, listed = 0;
    for (const TypedField& f : typer.typed()) {
        const QRegularExpression re(QStringLiteral("(?<![\\w.])") + QRegularExpression::escape(f.marker) + QStringLiteral("(?!\\w)"));
        const bool arrived = applied.shown && re.match(applied.script).hasMatch();
        const QString reason = NotSentReason(cls, f.field);
        M().checked(QStringLiteral("typed: markers looked for in the DDL preview"));
        if (arrived && reason.isEmpty()) {
            ++found;
        } else if (!arrived && !reason.isEmpty()) {
            ++listed;
            M().emitLine(QStringLiteral("note"), QStringLiteral("typed: %1 not in the script: %2").arg(f.field, reason));
        } else if (arrived) {
            M().fail(QStringLiteral("typed: %1: the field %2 is listed as never reaching SQL (%3), yet its \"%4\" is in the script")
                         .arg(where, f.field, reason, f.marker));
        } else {
            M().fail(applied.shown ? QStringLiteral("typed: %1: the field %2: its typed \"%3\" is not in the DDL preview:\n%4")
                                         .arg(where, f.field, f.marker, applied.script.left(3000))
                                   : QStringLiteral("typed: %1: the field %2: its typed \"%3\" reached no script: 作成 showed no DDL preview")
                                         .arg(where, f.field, f.marker));
        }
    }
    M().emitLine(QStringLiteral("typed"), QStringLiteral("%1, page %2: %3 fields typed, %4 markers in the script, %5 listed as not reaching SQL")
                                              .arg(where, pageName).arg(typer.typed().size()).arg(found).arg(listed));
    return true;
}

// Closed without its changes: the question before the close answered いいえ.
void CloseUnchanged(Walker& w, QWidget* window)
{
    const Answer before = M().answerPolicy();
    M().setAnswer(Answer::No);
    w.WalkWindow(window, false);
    M().setAnswer(before);
}

// Each page of a window in turn (its definition page first, with the name panel): the markers
// typed, the window applied with the preview; the window closed without its changes and opened
// again for the next page that has fields.
void CheckWindow(Walker& w, const Opener& open)
{
    QPointer<QWidget> window = open();
    auto* d = qobject_cast<qv::TfrmDefine*>(window.data());
    if (!d) {
        M().fail(QStringLiteral("typed: %1 opened no definition window").arg(window ? Walker::NameOf(window) : QStringLiteral("the command")));
        return;
    }
    M().checked(QStringLiteral("typed: windows"));
    auto* data = qobject_cast<qv::TfrmDataObject*>(d);
    QList<int> order;
    if (d->pagObject) {
        order << d->pagObject->currentIndex();
        for (int i = 0; i < d->pagObject->count(); ++i) {
            QWidget* page = d->pagObject->widget(i);
            if (i == order.first() || !d->pagObject->isTabEnabled(i) || !d->pagObject->isTabVisible(i) || page == d->tabSource ||
                (data && page == data->tabData) || (d->fraMemo && page->isAncestorOf(d->fraMemo)))
                continue;
            order << i;
        }
    } else {
        order << 0;
    }
    for (qsizetype k = 0; k < order.size(); ++k) {
        if (!window) {
            window = open();
            d = qobject_cast<qv::TfrmDefine*>(window.data());
            if (!d) {
                M().fail(QStringLiteral("typed: the window did not open again"));
                return;
            }
        }
        if (TypeAndApply(w, d, order[k], k == 0) && window) {
            CloseUnchanged(w, window);
            if (window) {
                M().fail(QStringLiteral("typed: %1 stayed open after its close").arg(Walker::NameOf(window)));
                return;
            }
        }
    }
    if (window)
        CloseUnchanged(w, window);
}

// ---- cancel: a field or cell typed into and left with Esc changes nothing -----------------

// What a window holds that a user edits: every text field and every grid cell, with the state
// of 作成 and Modified; equal before and after a cancelled edit.
struct Held {
    QStringList texts;
    bool modified = false;
    bool compile = false;
    bool operator==(const Held&) const = default;
};

Held HeldBy(qv::TfrmDefine* d)
{
    Held h;
    for (QWidget* w : d->findChildren<QWidget*>()) {
        if (auto* c = qobject_cast<QComboBox*>(w))
            h.texts << FieldName(c) + QStringLiteral("=") + c->currentText();
        else if (auto* e = qobject_cast<QLineEdit*>(w); e && !qobject_cast<QComboBox*>(e->parentWidget()) &&
                                                         !qobject_cast<qv::TInplaceEditList*>(e) &&
                                                         !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            h.texts << FieldName(e) + QStringLiteral("=") + e->text();
        else if (auto* g = qobject_cast<qv::TqvStringGrid*>(w))
            for (int r = 0; r < g->RowCount(); ++r)
                h.texts << FieldName(g) + QStringLiteral("[%1]=").arg(r) + g->Rows(r).join(QLatin1Char('|'));
    }
    h.modified = d->Modified();
    h.compile = d->actCompile->isEnabled();
    return h;
}

QString HeldDifference(const Held& a, const Held& b)
{
    QStringList out;
    for (const QString& t : a.texts)
        if (!b.texts.contains(t))
            out << QStringLiteral("was ") + t.left(200);
    for (const QString& t : b.texts)
        if (!a.texts.contains(t))
            out << QStringLiteral("now ") + t.left(200);
    if (a.modified != b.modified)
        out << QStringLiteral("Modified %1 -> %2").arg(a.modified).arg(b.modified);
    if (a.compile != b.compile)
        out << QStringLiteral("作成 %1 -> %2").arg(a.compile ? QStringLiteral("on") : QStringLiteral("off"),
                                                   b.compile ? QStringLiteral("on") : QStringLiteral("off"));
    return out.join(QStringLiteral("; "));
}

// Each text field and each text cell of the first row of the window's grids on the page: its
// editor opened, a marker typed, Esc; the window must hold what it held before, field by field.
// Returns the count of edits cancelled.
int CancelEditsOnPage(qv::TfrmDefine* d, QWidget* root, const QString& where, int& names)
{
    QPointer<qv::TfrmDefine> guard = d;
    int cancelled = 0;
    QList<QWidget*> fields;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        if (TypedInside(w, [](QWidget* p) { return qobject_cast<qv::TqvCustomGrid*>(p) || qobject_cast<qv::TfraData*>(p); }))
            continue;
        if (d->fraMemo && (d->fraMemo == w || d->fraMemo->isAncestorOf(w)))
            continue; // the statement editor: a text editor with its own undo
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable() && c->lineEdit())
            fields << w;
        else if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->isReadOnly() && !qobject_cast<QComboBox*>(e->parentWidget()) &&
                                                         !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            fields << w;
        else if (qobject_cast<qv::TqvStringGrid*>(w))
            fields << w;
    }
    for (QWidget* w : fields) {
        if (!guard)
            return cancelled;
        if (!w->isVisible() || !w->isEnabled())
            continue;
        const QString field = FieldName(w);
        const QString marker = QStringLiteral("qvesc%1").arg(++names, 3, 10, QLatin1Char('0'));
        if (auto* g = qobject_cast<qv::TqvStringGrid*>(w)) {
            const int row = g->FixedRows() < g->RowCount() ? g->FixedRows() : -1;
            for (int c = g->FixedCols(); row >= 0 && c < g->ColCount() && guard; ++c) {
                const qv::TqvGridEditStyle style = g->EditStyles(c);
                if (style == qv::TqvGridEditStyle::geCheckBox || style == qv::TqvGridEditStyle::geViewCheckBox || g->ColWidths(c) <= 0)
                    continue;
                const QString cell = field + QStringLiteral("[") + g->Cells(c, 0).simplified() + QStringLiteral("]");
                if (!TypedGoTo(g, c, row))
                    continue;
                const Held before = HeldBy(d);
                Monitor::sendKey(g, Qt::Key_unknown, Qt::NoModifier, marker.left(1));
                qv::TInplaceEditList* editor = g->InplaceEditor();
                if (!editor || !editor->isVisible())
                    continue; // the cell opens no editor: nothing to type
                Monitor::sendKey(editor, Qt::Key_A, Qt::ControlModifier);
                Monitor::sendKey(editor, Qt::Key_unknown, Qt::NoModifier, marker);
                Monitor::settle();
                if (g->Cells(c, row) != marker && editor->text() != marker)
                    continue; // the cell takes no such text (a drop list)
                Monitor::sendKey(editor, Qt::Key_Escape);
                Monitor::settle();
                if (!guard)
                    return cancelled;
                M().checked(QStringLiteral("cancel: cells typed into and left with Esc"));
                ++cancelled;
                const Held after = HeldBy(d);
                if (!(after == before))
                    M().fail(QStringLiteral("cancel: %1: the cell %2 typed into and left with Esc changed the window: %3")
                                 .arg(where, cell, HeldDifference(before, after)));
            }
            continue;
        }
        QLineEdit* e = qobject_cast<QLineEdit*>(w);
        if (auto* c = qobject_cast<QComboBox*>(w))
            e = c->lineEdit();
        e->setFocus(Qt::TabFocusReason);
        Monitor::settle();
        const Held before = HeldBy(d);
        Monitor::sendKey(e, Qt::Key_A, Qt::ControlModifier);
        Monitor::sendKey(e, Qt::Key_unknown, Qt::NoModifier, marker);
        Monitor::settle();
        if (!guard)
            return cancelled;
        if (!e->text().contains(marker))
            continue; // the field took no typing
        Monitor::sendKey(e, Qt::Key_Escape);
        Monitor::settle();
        if (!guard)
            return cancelled;
        M().checked(QStringLiteral("cancel: fields typed into and left with Esc"));
        ++cancelled;
        const Held after = HeldBy(d);
        if (!(after == before))
            M().fail(QStringLiteral("cancel: %1: the field %2 typed into and left with Esc changed the window: %3")
                         .arg(where, field, HeldDifference(before, after)));
    }
    return cancelled;
}

// Every page of the window that holds definition fields (the source and data pages left
// alone): its edits cancelled one by one; then 作成, when the window has it on, shows the DDL
// preview it showed before any of them.
void CancelWindow(Walker& w, const Opener& open)
{
    QPointer<QWidget> window = open();
    auto* d = qobject_cast<qv::TfrmDefine*>(window.data());
    if (!d) {
        M().fail(QStringLiteral("cancel: %1 opened no definition window").arg(window ? Walker::NameOf(window) : QStringLiteral("the command")));
        return;
    }
    const QString where = Walker::NameOf(d);
    M().checked(QStringLiteral("cancel: windows"));
    const Applied baseline = d->actCompile->isEnabled() ? ApplyWithPreview(w, d, where) : Applied{};
    auto* data = qobject_cast<qv::TfrmDataObject*>(d);
    static int names = 0;
    int cancelled = 0;
    w.Step(where, QStringLiteral("cancel: every field and cell typed into and left with Esc"), [&] {
        cancelled += CancelEditsOnPage(d, d->pnlName ? d->pnlName : static_cast<QWidget*>(d), where, names);
        for (int i = 0; d && d->pagObject && i < d->pagObject->count(); ++i) {
            QWidget* page = d->pagObject->widget(i);
            if (!d->pagObject->isTabEnabled(i) || !d->pagObject->isTabVisible(i) || page == d->tabSource ||
                (data && page == data->tabData) || (d->fraMemo && page->isAncestorOf(d->fraMemo)))
                continue;
            if (d->pagObject->currentIndex() != i) {
                Monitor::click(d->pagObject->tabBar(), d->pagObject->tabBar()->tabRect(i).center());
                Monitor::settle();
                if (!d || d->pagObject->currentIndex() != i)
                    continue; // the window kept its page (it asks before it leaves a changed one)
            }
            cancelled += CancelEditsOnPage(d, page, where, names);
        }
    });
    if (!window)
        return;
    if (baseline.shown) {
        const Applied now = ApplyWithPreview(w, d, where);
        M().checked(QStringLiteral("cancel: DDL previews compared"));
        if (now.script != baseline.script)
            M().fail(QStringLiteral("cancel: %1: after the cancelled edits the DDL preview differs:\n%2\n--- before ---\n%3")
                         .arg(where, now.script.left(3000), baseline.script.left(3000)));
    } else if (d->actCompile->isEnabled()) {
        M().fail(QStringLiteral("cancel: %1: 作成 is on after edits that were all cancelled").arg(where));
    }
    M().emitLine(QStringLiteral("cancel"), QStringLiteral("%1: %2 edits cancelled").arg(where).arg(cancelled));
    if (window)
        CloseUnchanged(w, window);
}

QTreeWidgetItem* TypedItemNamed(QTreeWidget* list, const QString& name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name)
            return list->topLevelItem(i);
    return nullptr;
}

void AgentWindows(Walker& w)
{
    qv::TfrmMain* main = qv::TfrmMain::instance();
    QAction* open = main->action(QStringLiteral("actAdminJob"));
    qv::TfrmJobList* list = nullptr;
    for (const QPointer<QWidget>& o : w.Step(QStringLiteral("main window"), QStringLiteral("ジョブ [actAdminJob]"), [&] { open->trigger(); }))
        if (auto* l = qobject_cast<qv::TfrmJobList*>(o.data()))
            list = l;
    if (!list) {
        M().fail(QStringLiteral("typed: the job list did not open"));
        return;
    }
    QPointer<qv::TfrmJobList> guard = list;
    const QString where = Walker::NameOf(list);
    auto openRow = [&](QWidget* page, qv::TqvListView* rows, const QString& name) -> QWidget* {
        if (!guard)
            return nullptr;
        w.Step(where, QStringLiteral("page"), [&] {
            const int i = list->pagJobList->indexOf(page);
            Monitor::click(list->pagJobList->tabBar(), list->pagJobList->tabBar()->tabRect(i).center());
        });
        QTreeWidgetItem* it = guard ? TypedItemNamed(rows, name) : nullptr;
        if (!it) {
            M().fail(QStringLiteral("typed: the job list shows no \"%1\"").arg(name));
            return nullptr;
        }
        const QList<QPointer<QWidget>> opened = w.Step(where, QStringLiteral("double click ") + name, [&] {
            rows->scrollToItem(it);
            Monitor::doubleClick(rows->viewport(), rows->visualItemRect(it).center());
        });
        return opened.isEmpty() ? nullptr : opened.first().data();
    };
    CheckWindow(w, [&] { return openRow(list->tabJob, list->lstJob, QStringLiteral("統計情報の更新")); });
    CheckWindow(w, [&] { return openRow(list->tabSchedule, list->lstSchedule, QStringLiteral("毎晩 2 時")); });
    if (guard)
        w.WalkWindow(guard, false);
}

} // namespace

void TypedIsSent(const QString& part)
{
    Walker w(true);
    ShowDdlOption(w);
    if (part == QLatin1String("typed-agent")) {
        AgentWindows(w);
        return;
    }
    if (part == QLatin1String("typed-cancel")) {
        for (const ChangeCase& c : ChangeCases()) {
            const QString name = c.name.isEmpty() ? WalkLogin() : c.name;
            CancelWindow(w, [&]() -> QWidget* {
                const QList<QPointer<QWidget>> opened =
                    c.listing == QLatin1String("list") ? w.OpenListed(c.type, name) : w.OpenFromSecurityList(c.listing, name);
                return opened.isEmpty() ? nullptr : opened.first().data();
            });
        }
        return;
    }
    for (const ChangeCase& c : ChangeCases()) {
        const QString name = c.name.isEmpty() ? WalkLogin() : c.name;
        const Listing before = M().listing();
        CheckWindow(w, [&]() -> QWidget* {
            const QList<QPointer<QWidget>> opened =
                c.listing == QLatin1String("list") ? w.OpenListed(c.type, name) : w.OpenFromSecurityList(c.listing, name);
            return opened.isEmpty() ? nullptr : opened.first().data();
        });
        M().checkListing(before, name);
    }
}

} // namespace qvwalk
