/*
 * Moves the program's global option records between memory and the settings store. Tables of Field
 * entries pair a stored value name with a record member for plain values, while string lists, the
 * password, shortcuts, reserved words and most editor settings are handled one by one.
 * LoadSettings opens, reads and closes one key per group, and fills the reserved words before the
 * editor settings that use them. SaveSettings writes the groups under the same names, throws when
 * a key cannot be opened, and flushes the store at the end. Shortcuts go through live QAction
 * objects where these are found, otherwise through a remembered text.
 */
#include "services/settings.h"

#include "services/editor_settings.h"
#include "services/globals.h"
#include "services/message_box.h"
#include "services/options.h"
#include "services/registered_windows.h"
#include "sqltext/reserved_words.h"
#include "services/scrambler.h"
#include "platform/dropped_errors.h"
#include "platform/registry.h"

#include <QAction>
#include <QHash>
#include <QPointer>
#include <functional>

namespace qv {

namespace {

// ---- record fields --------------------------------------------------------------------------

template <class R>
struct Field {
    // Wraps one member pointer in two closures, so members of different types can share one
    // QList<Field<R>>. bool and QString have their own registry calls; any other type goes through
    // int in both directions, which suits integers and enums but would cut down anything wider or
    // fractional.
    template <class T>
    Field(const char* n, T R::*m, bool st = true) : name(n), stored(st)
    {
        // The fallback comes from the same member of the defaults record, not from rec, so a load
        // does not depend on what rec held before.
        read = [m](const TqvRegistry& reg, R& rec, const R& defaults, const QString& name) {
            if constexpr (std::is_same_v<T, bool>)
                rec.*m = reg.GetBool(name, defaults.*m);
            else if constexpr (std::is_same_v<T, QString>)
                rec.*m = reg.GetString(name, defaults.*m);
            else
                rec.*m = T(reg.GetInteger(name, int(defaults.*m)));
        };
        write = [m](TqvRegistry& reg, const R& rec, const QString& name) {
            if constexpr (std::is_same_v<T, bool>)
                reg.WriteBool(name, rec.*m);
            else if constexpr (std::is_same_v<T, QString>)
                reg.WriteString(name, rec.*m);
            else
                reg.WriteInteger(name, int(rec.*m));
        };
    }

    // Kept as a bare pointer, so it has to outlive the field; the tables below pass string
    // literals.
    const char* name;
    bool stored = true; // false: read only, never written back
    std::function<void(const TqvRegistry&, R&, const R&, const QString&)> read;
    std::function<void(TqvRegistry&, const R&, const QString&)> write;
};

// Reads the listed fields from the key that is open in reg. The value names are relative to that
// key, so the caller has to open the right group first.
template <class R>
void readFields(const TqvRegistry& reg, R& rec, const R& defaults, const QList<Field<R>>& fields)
{
    for (const Field<R>& f : fields)
        f.read(reg, rec, defaults, QString::fromLatin1(f.name));
}

// Counterpart of readFields for the open key. Given the same list, both use the same value names,
// so a field added to a table is loaded and saved without further code.
template <class R>
void writeFields(TqvRegistry& reg, const R& rec, const QList<Field<R>>& fields)
{
    for (const Field<R>& f : fields)
        if (f.stored)
            f.write(reg, rec, QString::fromLatin1(f.name));
}

using O = TqvOption;
// The names are the stored value names in the settings root and do not always match the member:
// "TypeTable" holds ShowTable and "UserLowerName" holds UseLowerName. Changing a name cuts the
// option off from its stored value, so it would fall back to its default. ExcelExt is marked with
// false, so it is read by LoadSettings but not written by SaveSettings.
const QList<Field<O>>& optionFields()
{
    // Built once, at the first call; load and save then share the same list.
    static const QList<Field<O>> f = {
        {"TreeSort", &O::TreeSort},
        {"ShowLevel0", &O::ShowLevel0},
        {"ShowLevel1", &O::ShowLevel1},
        {"TypeTable", &O::ShowTable},
        {"TypeIndex", &O::ShowIndex},
        {"TypeView", &O::ShowView},
        {"TypeProc", &O::ShowProc},
        {"TypeFunc", &O::ShowFunc},
        {"TypeTrigger", &O::ShowTrigger},
        {"TypeSeq", &O::ShowSeq},
        {"TypeSynonym", &O::ShowSynonym},
        {"TypeConst", &O::ShowConst},
        {"OpenMode", &O::OpenMode},
        {"UserFirst", &O::UserFirst},
        {"TreeData", &O::TreeData},
        {"Progress", &O::Progress},
        {"RowSelect", &O::RowSelect},
        {"DelErr", &O::DelErr},
        {"Find", &O::Find},
        {"FindAuto", &O::FindAuto},
        {"DefaultAutoQuote", &O::DefaultAutoQuote},
        {"ShowSysObj", &O::ShowSysObj},
        {"ShowDDL", &O::ShowDDL},
        {"CloseDDL", &O::CloseDDL},
        {"BackupData", &O::BackupData},
        {"PurgeTable", &O::PurgeTable},
        {"ShowStorageSource", &O::ShowStorageSource},
        {"ShowColumnSource", &O::ShowColumnSource},
        {"SaveBeforeSource", &O::SaveBeforeSrc},
        {"SaveBeforeSrcDialog", &O::SaveBeforeSrcDialog},
        {"SaveBeforeSrcRenum", &O::SaveBeforeSrcRenum},
        {"SaveBeforeSrcHead", &O::SaveBeforeSrcHead},
        {"SaveBeforeSrcDir", &O::SaveBeforeSrcDir},
        {"SaveAfterSource", &O::SaveAfterSrc},
        {"SaveAfterSrcDialog", &O::SaveAfterSrcDialog},
        {"SaveAfterSrcRenum", &O::SaveAfterSrcRenum},
        {"SaveAfterSrcHead", &O::SaveAfterSrcHead},
        {"SaveAfterSrcDir", &O::SaveAfterSrcDir},
        {"ShowFragment", &O::ShowFragment},
        {"DataFontSize", &O::DataFontSize},
        {"DataFontName", &O::DataFontName},
        {"DataShowMode", &O::DataShowMode},
        {"DataColWidthV", &O::DataColWidthV},
        {"DataColWidthH", &O::DataColWidthH},
        {"Draw100ColOver", &O::Draw100ColOver},
        {"ShowWhereGrid", &O::ShowWhereGrid},
        {"WhereAutoQuote", &O::WhereAutoQuote},
        {"ShowNull", &O::ShowNull},
        {"DefTopRecord", &O::DefTopRecord},
        {"DateFormat", &O::DateFormat},
        {"TimeFormat", &O::TimeFormat},
        {"AddStripe", &O::AddStripe},
        {"CurrecyInNumericFormat", &O::CurrecyInNumericFormat},
        {"SQLBuf", &O::SQLBuf},
        {"UsePartial", &O::UsePartial},
        {"DiagramFontSize", &O::DiagramFontSize},
        {"DiagramFontName", &O::DiagramFontName},
        {"GridFontSize", &O::GridFontSize},
        {"GridFontName", &O::GridFontName},
        {"PasteTitle", &O::PasteTitle},
        {"PasteColumn", &O::PasteColumn},
        {"PasteDialog", &O::PasteDialog},
        {"FileDir", &O::FileDir},
        {"ExcelDir", &O::ExcelDir},
        {"ScrExecDir", &O::ScrExecDir},
        {"ExcelSheet", &O::ExcelSheet},
        {"ExcelForm", &O::ExcelForm},
        {"ExcelTop", &O::ExcelTop},
        {"ExcelLeft", &O::ExcelLeft},
        {"ExcelFormMatrix", &O::ExcelFormMatrix},
        {"ExcelMatrixRow", &O::ExcelMatrixRow},
        {"ExcelMatrixCol", &O::ExcelMatrixCol},
        {"ExcelTitle", &O::ExcelTitle},
        {"ExcelMode", &O::ExcelMode},
        {"ExcelRefresh", &O::ExcelRefresh},
        {"ExcelDialog", &O::ExcelDialog},
        {"CSVLineBreak", &O::CSVLineBreak},
        {"CSVQuotation", &O::CSVQuotation},
        {"CSVRefresh", &O::CSVRefresh},
        {"CSVTitle", &O::CSVTitle},
        {"CSVDir", &O::CSVDir},
        {"CrossLevel", &O::CrossLevel},
        {"DataGenCommit", &O::DataGenCommit},
        {"UpdateMode", &O::UpdateMode},
        {"ScriptErrStop", &O::ScriptErrStop},
        {"ScriptCompDel", &O::ScriptCompDel},
        {"UserLowerName", &O::UseLowerName},
        {"AutoTran", &O::AutoTran},
        {"CodeAssist", &O::CodeAssist},
        {"TempDir", &O::TempDir},
        {"ExcelExt", &O::ExcelExt, false},
        {"IdxReorganize", &O::IdxReorganize},
        {"IdxRebuild", &O::IdxRebuild},
        {"Encoding", &O::Encoding},
        {"DTS_EXE", &O::DTS_EXE},
        {"SPF_EXE", &O::SPF_EXE},
        {"MS_EXE", &O::MS_EXE},
        {"MS_Cooperation", &O::MS_Cooperation},
        {"SleepTime", &O::SleepTime},
        {"CheckInternet", &O::CheckInternet},
        {"RetryCnt", &O::RetryCnt},
        {"LoginTimeout", &O::LoginTimeout},
        {"QueryTimeout", &O::QueryTimeout},
    };
    return f;
}

using P = TqvPrintOption;
// The margins are stored without the prefix of their members: "LeftMargin" holds MMLeftMargin.
const QList<Field<P>> printFields = {
    {"Orientation", &P::Orientation},   {"LeftMargin", &P::MMLeftMargin},     {"TopMargin", &P::MMTopMargin},
    {"RightMargin", &P::MMRightMargin}, {"BottomMargin", &P::MMBottomMargin}, {"FontName", &P::FontName},
    {"FontSize", &P::FontSize},
};

using S = TScriptOption;
// NameTable is a string list, which Field cannot convert, so LoadSettings and SaveSettings handle
// it by hand between this list and the next. Both lists belong to the same TEXTOUT key. Here too a
// stored name can differ from its member: "SubDir" holds Dir, and "Schema" in the next list holds
// Owner.
const QList<Field<S>> scriptFieldsBeforeNameTable = {
    {"OneScript", &S::OneScript}, {"SubDir", &S::Dir}, {"SameName", &S::SameName}, {"Path", &S::Path}};
const QList<Field<S>> scriptFieldsAfterNameTable = {
    {"Database", &S::Database},     {"Schema", &S::Owner},     {"Index", &S::Index},         {"Insert", &S::Insert},
    {"InsertMode", &S::InsertMode}, {"FileGroup", &S::Filegroup}, {"ViewCol", &S::ViewCol}, {"Grant", &S::Grant},
    {"GrantMode", &S::GrantMode},   {"NullLine", &S::NullLine}, {"Drop", &S::Drop},         {"MaskOutput", &S::MaskOutput},
};

using L = TLoadOption;
// Pass is in neither this list nor the next, because it is stored in scrambled form. As an
// ordinary QString field it would be written as readable text.
const QList<Field<L>> loadFieldsBeforePass = {
    {"SaveDir", &L::SaveDir}, {"WriteCtlFile", &L::WriteCtlFile}, {"WriteDataFile", &L::WriteDataFile},
    {"LogFile", &L::LogFile}, {"BadFile", &L::BadFile},           {"Windows", &L::Windows},
    {"UserID", &L::UserID},
};
const QList<Field<L>> loadFieldsAfterPass = {
    {"FirstRow", &L::FirstRow}, {"LastRow", &L::LastRow},       {"Errors", &L::Errors},
    {"Rows", &L::Rows},         {"BindSize", &L::BindSize},     {"Quoted", &L::Quoted},
    {"Background", &L::Background}, {"Loader", &L::Loader},
};

using C = TCompOption;
const QList<Field<C>> compFields = {{"Equrl", &C::Equrl}, {"NotEqurl", &C::NotEqurl}, {"Only1", &C::Only1}, {"Only2", &C::Only2}};

using K = TLockOption;
const QList<Field<K>> lockFields = {{"ShowSysObj", &K::ShowSysObj}};

using F = TFormatOption;
const QList<Field<F>> formatFields = {
    {"Indent", &F::Indent},         {"ItemReturn", &F::ItemReturn},     {"ReservePos", &F::ReservePos},
    {"CommaPos", &F::CommaPos},     {"AndPos", &F::AndPos},             {"ReserveTrans", &F::ReserveTrans},
    {"ItemTrans", &F::ItemTrans},
};

using M = TMemoOption;
const QList<Field<M>> memoFields = {
    {"CodeAssistCallOfDot", &M::CodeAssistCallOfDot},
    {"CodeAssistDelayShow", &M::CodeAssistDelayShow},
    {"CodeAssistDelayTime", &M::CodeAssistDelayTime},
    {"ShowToolPalette", &M::ShowToolPalette},
};

// The defaults that depend on the folders of this run.
TqvOption defaultOption()
{
    // Members not set below keep the value a new TqvOption has. The two paths built by joining add
    // no separator of their own, so they rely on DataDir() ending in one.
    TqvOption o;
    o.SaveBeforeSrcDir = DataDir();
    o.SaveAfterSrcDir = DataDir();
    o.FileDir = DocumentsDir();
    o.ExcelDir = DocumentsDir();
    o.CSVDir = DocumentsDir();
    o.ExcelFormMatrix = DataDir() + QStringLiteral("xlsdef/qvmatrix.xls");
    o.TempDir = DataDir() + QStringLiteral("temp/");
    return o;
}

// Gives the full path of a group directly under the root, so key("EDITOR") is SettingsRootKey, a
// backslash and EDITOR.
QString key(const char* sub) { return SettingsRootKey + u'\\' + QLatin1String(sub); }

// String lists are stored as one text value, every line followed by CR LF.
QString joinLines(const QStringList& lines)
{
    // Ending the last line as well keeps an empty list apart from a list with one empty line: the
    // first gives an empty text, the second a single CR LF, and splitLines restores both. An entry
    // that itself contains a line break comes back as several entries.
    QString s;
    for (const QString& l : lines)
        s += l + QStringLiteral("\r\n");
    return s;
}

QStringList splitLines(const QString& text)
{
    // Takes CR LF, a lone CR and a lone LF as line ends, and keeps empty lines between them.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            // A CR LF pair counts as one break; without the skip the LF would add an empty line.
            // For "a", CR LF, CR LF, "b" the CR at 1 yields "a" and moves start to 3, the CR at 3
            // yields an empty line and moves start to 5, and "b" is left for the end.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // Only text after the last break remains here. The final CR LF from joinLines therefore adds
    // no empty line, and a text without a final break still keeps its last line.
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// ---- shortcuts ------------------------------------------------------------------------------

QPointer<QObject>& actionOwner()
{
    // QPointer turns null when the owner is destroyed, so findAction then returns nullptr instead
    // of searching a deleted object.
    static QPointer<QObject> owner;
    return owner;
}

QHash<QString, QString>& shortcutMemory()
{
    // Shortcut text by action name, filled by LoadSettings and used by ShortcutText when the
    // action is not found. A shortcut changed on an action later is not copied here, so
    // SaveSettings has to run while the owner still exists to store that change.
    static QHash<QString, QString> memory;
    return memory;
}

QAction* findAction(const char* name)
{
    QObject* owner = actionOwner();
    // findChild matches on the object name and searches the whole tree below the owner, so an
    // action may belong to a nested object.
    return owner ? owner->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

// ---- editor settings ------------------------------------------------------------------------

void readColorEntry(const TqvRegistry& reg, const QString& kind, EditorColorEntry& e, const EditorColorEntry& def)
{
    // Each value name is the kind plus a suffix, so the "Comment" entry is read from
    // "CommentVisible", "CommentColor", "CommentBkColor", "CommentBold" and "CommentULine".
    e.Visible = reg.GetBool(kind + QStringLiteral("Visible"), def.Visible);
    e.Color = TColor(reg.GetInteger(kind + QStringLiteral("Color"), int(def.Color)));
    e.BkColor = TColor(reg.GetInteger(kind + QStringLiteral("BkColor"), int(def.BkColor)));
    e.Bold = reg.GetBool(kind + QStringLiteral("Bold"), def.Bold);
    e.Underline = reg.GetBool(kind + QStringLiteral("ULine"), def.Underline);
}

void writeColorEntry(TqvRegistry& reg, const QString& kind, const EditorColorEntry& e)
{
    // Has to build the same names as readColorEntry. A member added to EditorColorEntry needs a
    // line in both functions, or it is not kept between runs.
    reg.WriteBool(kind + QStringLiteral("Visible"), e.Visible);
    reg.WriteInteger(kind + QStringLiteral("Color"), int(e.Color));
    reg.WriteInteger(kind + QStringLiteral("BkColor"), int(e.BkColor));
    reg.WriteBool(kind + QStringLiteral("Bold"), e.Bold);
    reg.WriteBool(kind + QStringLiteral("ULine"), e.Underline);
}

// Pairs a value name prefix with a pointer to a member of MarkSettings. The same pointer is
// applied to the live settings and to the designed ones, so one loop can read a mark and find its
// fallback.
struct MarkRef {
    const char* name;
    EditorMark EditorPropertySet::MarkSettings::*mark;
};
// The prefixes are part of the stored names, such as "EOFColor" and "CRVisible", and are
// independent of the member names.
const MarkRef kMarks[] = {
    {"EOF", &EditorPropertySet::MarkSettings::EofMark},     {"CR", &EditorPropertySet::MarkSettings::RetMark},
    {"UL", &EditorPropertySet::MarkSettings::Underline},    {"TAB", &EditorPropertySet::MarkSettings::TabMark},
    {"SemiSpace", &EditorPropertySet::MarkSettings::SemiSpaceMark}, {"Space", &EditorPropertySet::MarkSettings::SpaceMark},
};

// Same idea as MarkRef, for the colour entries of the view; name is the kind passed to
// readColorEntry and writeColorEntry.
struct ColorRef {
    const char* name;
    EditorColorEntry EditorPropertySet::ViewSettings::ColorSet::*entry;
};
using VC = EditorPropertySet::ViewSettings::ColorSet;
// loadEditor sets up the block comment bracket when it meets the Comment entry, so taking that
// entry out of the table would also drop the bracket setup.
const ColorRef kColors[] = {
    {"Comment", &VC::Comment}, {"Str", &VC::Str},       {"Symbol", &VC::Symbol}, {"Int", &VC::Int},
    {"Reserve", &VC::Reserve}, {"Hit", &VC::Hit},       {"Select", &VC::Select},
};

void loadEditor(TqvRegistry& reg)
{
    // The key is opened twice: first to find out which layout it has, then to read it.
    const QString editorKey = key("EDITOR");
    // Editor settings of an older layout are dropped whole, with the histories below them.
    if (reg.OpenKey(editorKey, true)) {
        // saveEditor writes this value through memoFields, so a key it has saved in full contains
        // it. A new, empty key lacks it too and takes the same path: it is deleted and opened
        // again below, with nothing lost.
        const bool current = reg.ValueExists(QStringLiteral("CodeAssistCallOfDot"));
        reg.CloseKey();
        // The key is deleted by its name under the root, so the root has to be the open key at
        // this point.
        if (!current && reg.OpenKey(SettingsRootKey, false)) {
            reg.DeleteKey(QStringLiteral("EDITOR"));
            reg.CloseKey();
        }
    }
    reg.OpenKey(editorKey, true);
    // Supplies the fallbacks for the reads into prpEditor. prpEditor cannot do that itself, as it
    // is being overwritten and may still hold the values of an earlier load.
    const EditorPropertySet d; // the designed values
    EditorPropertySet& p = prpEditor;

    // Hands over the list that LoadSettings has filled and sorted just before. Called earlier, the
    // editor would get the list as it was before this load.
    p.SetReserveWordList(ReserveWordList);
    p.Font.Name = reg.GetString(QStringLiteral("FontName"), d.Font.Name);
    p.Font.Size = reg.GetInteger(QStringLiteral("FontSize"), d.Font.Size);
    // Fixed by the program: not read from the store and not written by saveEditor. The same goes
    // for the other plain assignments below, such as the number mode and column of the left bar,
    // AutoCursor, KeepCaret and the comment and quotation marks. Making one of them adjustable
    // takes a read here and a write in saveEditor.
    p.Font.FixedPitch = true;
    p.Font.Color = TColor(reg.GetInteger(QStringLiteral("FontColor"), int(d.Font.Color)));
    // The reads are arguments of one call, so C++ does not fix their order. That is harmless,
    // because each one asks for its own value name.
    p.SetMargin(reg.GetInteger(QStringLiteral("MarginTop"), d.Margin.Top), reg.GetInteger(QStringLiteral("MarginLeft"), d.Margin.Left),
                reg.GetInteger(QStringLiteral("MarginChar"), d.Margin.Character),
                reg.GetInteger(QStringLiteral("MarginLine"), d.Margin.Line));
    p.Color = TColor(reg.GetInteger(QStringLiteral("Color"), int(d.Color)));
    // Puts the image bar back to its constructed state, whatever prpEditor held before.
    p.Imagebar = EditorPropertySet::ImagebarSettings{};
    p.Leftbar.Visible = reg.GetBool(QStringLiteral("LBarVisible"), d.Leftbar.Visible);
    p.Leftbar.ZeroBase = reg.GetBool(QStringLiteral("LBarZeroBase"), d.Leftbar.ZeroBase);
    p.Leftbar.ZeroLead = reg.GetBool(QStringLiteral("LBarZeroLead"), d.Leftbar.ZeroLead);
    p.Leftbar.Color = TColor(reg.GetInteger(QStringLiteral("LBarColor"), int(d.Leftbar.Color)));
    p.Leftbar.BkColor = TColor(reg.GetInteger(QStringLiteral("LBarBkColor"), int(d.Leftbar.BkColor)));
    p.Leftbar.NumberMode = EditorPropertySet::nmLine;
    p.Leftbar.LeftMargin = 2;
    p.Leftbar.RightMargin = 2;
    p.Leftbar.Column = 4;
    p.Ruler.Visible = reg.GetBool(QStringLiteral("RulerVisible"), d.Ruler.Visible);
    p.Ruler.Color = TColor(reg.GetInteger(QStringLiteral("RulerColor"), int(d.Ruler.Color)));
    p.Ruler.BkColor = TColor(reg.GetInteger(QStringLiteral("RulerBkColor"), int(d.Ruler.BkColor)));
    p.Ruler.MarkColor = TColor(reg.GetInteger(QStringLiteral("RulerMarkColor"), int(d.Ruler.MarkColor)));
    p.SetGaugeRange(reg.GetInteger(QStringLiteral("RulerSize"), d.Ruler.GaugeRange));
    p.ScrollBarsBoth = true;
    p.Caret.AutoCursor = true;
    p.Caret.AutoIndent = reg.GetBool(QStringLiteral("AutoIndent"), d.Caret.AutoIndent);
    p.Caret.BackSpaceUnIndent = reg.GetBool(QStringLiteral("BackSpaceUnIndent"), d.Caret.BackSpaceUnIndent);
    p.Caret.FreeCaret = reg.GetBool(QStringLiteral("FreeCaret"), d.Caret.FreeCaret);
    p.Caret.InTab = reg.GetBool(QStringLiteral("InTab"), d.Caret.InTab);
    p.Caret.NextLine = reg.GetBool(QStringLiteral("NextLine"), d.Caret.NextLine);
    p.Caret.TabIndent = reg.GetBool(QStringLiteral("TabIndent"), d.Caret.TabIndent);
    p.Caret.SoftTab = reg.GetBool(QStringLiteral("SoftTab"), d.Caret.SoftTab);
    p.SetTabSpaceCount(reg.GetInteger(QStringLiteral("TabSize"), d.Caret.TabSpaceCount));
    p.Caret.SelMove = reg.GetBool(QStringLiteral("SelMove"), d.Caret.SelMove);
    p.Caret.LockScroll = false;
    p.Caret.KeepCaret = true;
    // The parentheses around the member access are needed: a plain dot binds tighter than the
    // pointer-to-member operator, so without them Color would be looked up on the pointer m.mark.
    for (const MarkRef& m : kMarks) {
        const QString n = QLatin1String(m.name);
        (p.Marks.*m.mark).Color = TColor(reg.GetInteger(n + QStringLiteral("Color"), int((d.Marks.*m.mark).Color)));
        (p.Marks.*m.mark).Visible = reg.GetBool(n + QStringLiteral("Visible"), (d.Marks.*m.mark).Visible);
    }
    p.View.Commenter = QStringLiteral("--");
    p.View.Quotation = QStringLiteral("'");
    p.View.DoubleQuotation = QStringLiteral("'");
    // The bracket copies the Comment colours, so it is set inside the loop right after that entry
    // has been read. A bracket is appended only when the list is empty; a second load therefore
    // reuses the first bracket instead of adding another.
    for (const ColorRef& c : kColors) {
        readColorEntry(reg, QLatin1String(c.name), p.View.Colors.*c.entry, d.View.Colors.*c.entry);
        if (c.entry == &VC::Comment) {
            // Block comments are highlighted like line comments.
            if (p.View.Brackets.isEmpty())
                p.View.Brackets.append(EditorBracket{});
            EditorBracket& b = p.View.Brackets.first();
            b.LeftBracket = QStringLiteral("/*");
            b.RightBracket = QStringLiteral("*/");
            b.Color = p.View.Colors.Comment.Color;
            b.BkColor = p.View.Colors.Comment.BkColor;
        }
    }
    p.WordWrap = reg.GetBool(QStringLiteral("WordWrap"), d.WordWrap);
    p.SetWrapByte(reg.GetInteger(QStringLiteral("WrapByte"), d.WrapByte()));
    // The memo options share the EDITOR key, so they are read before it is closed, and they go
    // back to their defaults when an older layout is dropped.
    readFields(reg, MemoOption, TMemoOption{}, memoFields);
    reg.CloseKey();
}

void saveEditor(TqvRegistry& reg)
{
    // Saving stops here if the key does not open. The exception leaves SaveSettings before the
    // stored reserved words are cleared.
    if (!reg.OpenKey(key("EDITOR"), true))
        throw ERegistryException(QStringLiteral("Cannot open the EDITOR settings"));
    const EditorPropertySet& p = prpEditor;
    // The value names from here on have to equal those in loadEditor. A name that differs would be
    // saved but not read, and the setting would return to its designed value at the next start.
    reg.WriteString(QStringLiteral("FontName"), p.Font.Name);
    reg.WriteInteger(QStringLiteral("FontSize"), p.Font.Size);
    reg.WriteInteger(QStringLiteral("FontColor"), int(p.Font.Color));
    reg.WriteInteger(QStringLiteral("Color"), int(p.Color));
    reg.WriteInteger(QStringLiteral("MarginTop"), p.Margin.Top);
    reg.WriteInteger(QStringLiteral("MarginLeft"), p.Margin.Left);
    reg.WriteInteger(QStringLiteral("MarginChar"), p.Margin.Character);
    reg.WriteInteger(QStringLiteral("MarginLine"), p.Margin.Line);
    reg.WriteBool(QStringLiteral("LBarVisible"), p.Leftbar.Visible);
    reg.WriteBool(QStringLiteral("LBarZeroBase"), p.Leftbar.ZeroBase);
    reg.WriteBool(QStringLiteral("LBarZeroLead"), p.Leftbar.ZeroLead);
    reg.WriteInteger(QStringLiteral("LBarColor"), int(p.Leftbar.Color));
    reg.WriteInteger(QStringLiteral("LBarBkColor"), int(p.Leftbar.BkColor));
    reg.WriteBool(QStringLiteral("RulerVisible"), p.Ruler.Visible);
    reg.WriteInteger(QStringLiteral("RulerColor"), int(p.Ruler.Color));
    reg.WriteInteger(QStringLiteral("RulerBkColor"), int(p.Ruler.BkColor));
    reg.WriteInteger(QStringLiteral("RulerMarkColor"), int(p.Ruler.MarkColor));
    reg.WriteInteger(QStringLiteral("RulerSize"), p.Ruler.GaugeRange);
    reg.WriteBool(QStringLiteral("AutoIndent"), p.Caret.AutoIndent);
    reg.WriteBool(QStringLiteral("BackSpaceUnIndent"), p.Caret.BackSpaceUnIndent);
    reg.WriteBool(QStringLiteral("FreeCaret"), p.Caret.FreeCaret);
    reg.WriteBool(QStringLiteral("InTab"), p.Caret.InTab);
    reg.WriteBool(QStringLiteral("NextLine"), p.Caret.NextLine);
    reg.WriteBool(QStringLiteral("TabIndent"), p.Caret.TabIndent);
    reg.WriteBool(QStringLiteral("SoftTab"), p.Caret.SoftTab);
    reg.WriteInteger(QStringLiteral("TabSize"), p.Caret.TabSpaceCount);
    reg.WriteBool(QStringLiteral("SelMove"), p.Caret.SelMove);
    // Colours and visibility are written in two loops, while loadEditor reads them in one. Values
    // are found by name, so the order makes no difference.
    for (const MarkRef& m : kMarks)
        reg.WriteInteger(QLatin1String(m.name) + QStringLiteral("Color"), int((p.Marks.*m.mark).Color));
    for (const MarkRef& m : kMarks)
        reg.WriteBool(QLatin1String(m.name) + QStringLiteral("Visible"), (p.Marks.*m.mark).Visible);
    for (const ColorRef& c : kColors)
        writeColorEntry(reg, QLatin1String(c.name), p.View.Colors.*c.entry);
    reg.WriteBool(QStringLiteral("WordWrap"), p.WordWrap);
    reg.WriteInteger(QStringLiteral("WrapByte"), p.WrapByte());
    // This also writes CodeAssistCallOfDot, which loadEditor takes as the sign of the current
    // layout. Without it the next start would delete the whole EDITOR key, including the values
    // just saved.
    writeFields(reg, MemoOption, memoFields);
    reg.CloseKey();
}

void requireOpen(TqvRegistry& reg, const char* sub)
{
    // A null sub stands for the root key, where the general options are kept. Throwing on failure
    // keeps the writes that follow from running without their key.
    const QString path = sub ? key(sub) : SettingsRootKey;
    if (!reg.OpenKey(path, true))
        throw ERegistryException(QStringLiteral("Cannot open the settings key %1").arg(path));
}

} // namespace

// ---- shortcut text --------------------------------------------------------------------------

namespace {
struct KeyName {
    Qt::Key key;
    const char* name;
};
// Return and keypad Enter share the text "Enter". TextToShortCut takes the first match, so the
// text always comes back as Key_Return; swapping the two rows would change that.
const KeyName kKeyNames[] = {
    {Qt::Key_Backspace, "BkSp"}, {Qt::Key_Tab, "Tab"},     {Qt::Key_Escape, "Esc"},   {Qt::Key_Return, "Enter"},
    {Qt::Key_Enter, "Enter"},    {Qt::Key_Space, "Space"}, {Qt::Key_PageUp, "PgUp"},  {Qt::Key_PageDown, "PgDn"},
    {Qt::Key_End, "End"},        {Qt::Key_Home, "Home"},   {Qt::Key_Left, "Left"},    {Qt::Key_Up, "Up"},
    {Qt::Key_Right, "Right"},    {Qt::Key_Down, "Down"},   {Qt::Key_Insert, "Ins"},   {Qt::Key_Delete, "Del"},
};
} // namespace

QString ShortCutToText(const QKeySequence& shortcut)
{
    // No shortcut is written as an empty text, which TextToShortCut turns back into an empty
    // sequence.
    if (shortcut.isEmpty())
        return QString();
    // A QKeySequence can hold up to four key combinations; just the first one is turned into text.
    const QKeyCombination combo = shortcut[0];
    const Qt::Key k = combo.key();
    QString name;
    // Qt's codes for these keys equal their ASCII codes, so Key_A (0x41) becomes "A" directly.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) {
        name = QChar(char16_t(k));
    } else if (k >= Qt::Key_F1 && k <= Qt::Key_F35) {
        // The function key codes are consecutive: Key_F5 minus Key_F1 is 4, and adding 1 gives
        // "F5".
        name = QStringLiteral("F%1").arg(int(k - Qt::Key_F1) + 1);
    } else {
        for (const KeyName& kn : kKeyNames)
            if (kn.key == k) {
                name = QLatin1String(kn.name);
                break;
            }
        // Keys outside the table take Qt's portable name, which TextToShortCut passes back to Qt
        // as its last resort.
        if (name.isEmpty())
            name = QKeySequence(k).toString(QKeySequence::PortableText);
    }
    // A key without a name gives no text at all, rather than a modifier prefix with nothing behind
    // it.
    if (name.isEmpty())
        return QString();
    QString text;
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    // The order is fixed as Shift, Ctrl, Alt, so Ctrl+Shift+F5 is written as "Shift+Ctrl+F5"
    // however it was entered.
    if (mods & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (mods & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (mods & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    return text + name;
}

QKeySequence TextToShortCut(const QString& text)
{
    QString rest = text;
    Qt::KeyboardModifiers mods;
    // Strips modifier prefixes in any order until a pass finds none. For "Alt+Ctrl+X" the first
    // pass tries Shift and Ctrl in vain and removes "Alt+", the second removes "Ctrl+", and the
    // third finds nothing and ends the loop with "X" left.
    for (bool more = true; more;) {
        more = false;
        for (const auto& [prefix, mod] : {std::pair{QLatin1String("Shift+"), Qt::ShiftModifier},
                                          std::pair{QLatin1String("Ctrl+"), Qt::ControlModifier},
                                          std::pair{QLatin1String("Alt+"), Qt::AltModifier}}) {
            // A prefix is removed only when something follows it. "Ctrl++" therefore leaves "+" as
            // the key, and a lone "Ctrl+" is not stripped to nothing.
            if (rest.size() > prefix.size() && rest.startsWith(prefix, Qt::CaseInsensitive)) {
                mods |= mod;
                rest = rest.mid(prefix.size());
                more = true;
            }
        }
    }
    // Reached only for an empty input, since stripping leaves at least one character.
    if (rest.isEmpty())
        return QKeySequence();
    Qt::Key key = Qt::Key_unknown;
    // A single ASCII letter or digit is its own key code once in upper case: "c" becomes 0x43,
    // Key_C. A lone "F" is also caught here, as the letter and not as a function key.
    if (rest.size() == 1 && rest.at(0).unicode() < 0x80 && rest.at(0).isLetterOrNumber()) {
        key = Qt::Key(rest.at(0).toUpper().unicode());
    } else if (rest.size() >= 2 && (rest.at(0) == u'F' || rest.at(0) == u'f')) {
        bool ok = false;
        const int n = rest.mid(1).toInt(&ok);
        // toInt accepts leading blanks and a plus sign, so "F 5" and "F+5" would pass as F5
        // without the last two tests. The range matches Key_F1 to Key_F35; a number outside it is
        // left to the steps below.
        if (ok && n >= 1 && n <= 35 && !rest.at(1).isSpace() && rest.at(1) != u'+')
            key = Qt::Key(Qt::Key_F1 + n - 1);
    }
    if (key == Qt::Key_unknown) {
        // Names compare without regard to case, so "pgup" and "PgUp" give the same key.
        for (const KeyName& kn : kKeyNames)
            if (rest.compare(QLatin1String(kn.name), Qt::CaseInsensitive) == 0) {
                key = kn.key;
                break;
            }
    }
    if (key == Qt::Key_unknown) {
        const QKeySequence other = QKeySequence::fromString(rest, QKeySequence::PortableText);
        // Qt's parser also understands key lists and further modifiers. Only a single plain key is
        // taken from it, because the modifiers have been collected in mods already; "Meta+X" or a
        // list of two keys gives no shortcut.
        if (other.count() != 1 || other[0].keyboardModifiers() != Qt::NoModifier || other[0].key() == Qt::Key_unknown)
            return QKeySequence();
        key = other[0].key();
    }
    return QKeySequence(QKeyCombination(mods, key));
}

// Lists which shortcuts are stored, each as a value name in the SHORTCUT key and the object name
// of its action. For a registered window the value name is a pointer three characters into the
// action name, so that name has to begin with "act" and stay in memory as long as the list is
// used.
const QList<ShortcutEntry>& ShortcutEntries()
{
    // Filled at the first call and fixed from then on, so the registered windows have to be
    // complete by that time.
    static const QList<ShortcutEntry> entries = [] {
        // The value name cannot always be derived from the action name: "EditOpen" belongs to
        // actEditJumpDefine and "ObjectNew" to actNew. Renaming a value loses the shortcut a user
        // has stored under it.
        QList<ShortcutEntry> e = {
            {"DBCommit", "actDBCommit"},
            {"DBRollback", "actDBRollback"},
            {"DBLogon", "actDBLogon"},
            {"DBLogoff", "actDBLogoff"},
            {"FileExit", "actFileExit"},
            {"EditUndo", "actEditUndo"},
            {"EditRedo", "actEditRedo"},
            {"EditCut", "actEditCut"},
            {"EditCopy", "actEditCopy"},
            {"EditPaste", "actEditPaste"},
            {"EditDelete", "actEditDelete"},
            {"EditSelectAll", "actEditSelectAll"},
            {"EditSelectMode", "actEditSelectMode"},
            {"EditFind", "actEditFind"},
            {"EditFindNext", "actEditFindNext"},
            {"EditFindPrev", "actEditFindPrev"},
            {"EditReplace", "actEditReplace"},
            {"EditJump", "actEditJump"},
            {"EditFormat", "actEditFormat"},
            {"EditUpperCase", "actEditUpperCase"},
            {"EditLowerCase", "actEditLowerCase"},
            {"EditIndentF", "actEditIndentF"},
            {"EditIndentR", "actEditIndentR"},
            {"EditMacroSave", "actEditMacroSave"},
            {"EditMacroExec", "actEditMacroExec"},
            {"EditOpen", "actEditJumpDefine"},
            {"ObjectNew", "actNew"},
            {"ObjectOpen", "actOpen"},
            {"ObjectOpenDefine", "actOpenDefine"},
            {"ObjectOpenSource", "actOpenSource"},
            {"ObjectOpenData", "actOpenData"},
            {"ObjectOpenDataTop", "actOpenDataTop"},
            {"ObjectExec", "actExec"},
            {"ObjectCompile", "actCompile"},
            {"ObjectScript", "actScript"},
            {"ObjectPrint", "actPrint"},
            {"ObjectSynonym", "actSynonym"},
            {"ObjectCross", "actCross"},
            {"ObjectMatrix", "actMatrix"},
            {"ObjectGrant", "actGrant"},
            {"ObjectAnalyze", "actAnalyze"},
            {"ObjectDelete", "actDelete"},
            {"ObjectGrep", "actGrep"},
            {"ObjectExport", "actExport"},
            {"ObjectRestore", "actRestore"},
            {"ObjectLoad", "actLoad"},
            {"ViewSQL", "actViewSQL"},
            {"ViewScript", "actViewScript"},
            {"ViewTemplate", "actViewTemplate"},
            {"AdminPerform", "actAdminPerform"},
            {"AdminExport", "actAdminExport"},
            {"AdminImport", "actAdminImport"},
            {"ToolCommandSetup", "actToolCommandSetup"},
            {"ToolReportSetup", "actToolReportSetup"},
            {"ToolOption", "actToolOption"},
            {"ToolEditorOption", "actToolEditorOption"},
            {"ToolScriptOption", "actToolScriptOption"},
            {"EditComment", "actEditComment"},
            {"EditGetSQL", "actEditGetSQL"},
            {"ViewMS", "actViewMS"},
            {"ViewMSDTS", "actViewMSDTS"},
            {"ViewMSProfiler", "actViewMSProfiler"},
            {"Comment", "actComment"},
            {"ConstEnable", "actConstEnable"},
            {"ConstDisable", "actConstDisable"},
            {"AddWorkSpace", "actAddWorkSpace"},
        };
        // The registered windows' commands: the value is the action's name without its "act".
        for (const RegisteredWindow& w : RegisteredWindows())
            if (w.hasCommand())
                e.append(ShortcutEntry{w.action.name + 3, w.action.name});
        return e;
    }();
    return entries;
}

// To be called before LoadSettings, which sets the stored shortcuts on the actions it finds at
// that moment. Without an owner they are only remembered as text.
void SetShortcutActionOwner(QObject* owner) { actionOwner() = owner; }

QString ShortcutText(const QString& actionName)
{
    // Held in a local variable because findAction gets a pointer into its buffer.
    const QByteArray name = actionName.toLatin1();
    // A live action takes precedence over the remembered text, so changes made while the program
    // runs are seen. A name known to neither gives an empty text.
    if (QAction* a = findAction(name.constData()))
        return ShortCutToText(a->shortcut());
    return shortcutMemory().value(actionName);
}

// ---- load and save --------------------------------------------------------------------------

void LoadSettings()
{
    // Fills the global option records group by group. The groups are independent of each other
    // except at the end, where the editor settings need the finished reserved word list.
    TqvRegistry& reg = Registry();
    // Stays in force until the function returns. Loading also writes: the version step and
    // loadEditor can both delete keys.
    TRegistryBatch batch;
    const TqvOption defaults = defaultOption();

    // Root: the version step, then the general options.
    reg.OpenKey(SettingsRootKey, true);
    // A missing version reads as 0 and so counts as older than a positive SettingsVersion. The
    // step drops the GUI key and leaves the other groups alone.
    if (reg.GetInteger(QStringLiteral("Version"), 0) < SettingsVersion) {
        reg.DeleteKey(QStringLiteral("GUI"));
        try {
            reg.WriteInteger(QStringLiteral("Version"), SettingsVersion);
        } catch (const ERegistryException& e) {
            // Written again at the next start; the settings store reports its own write failures.
            DropError("settings.version", e);
        }
    }
    readFields(reg, qvOption, defaults, optionFields());
    // Changes just the copy in memory, since optionFields marks this value as not to be written
    // back.
    qvOption.ExcelExt = qvOption.ExcelExt.toLower();
    reg.CloseKey();

    reg.OpenKey(key("PRINTOPTION"), true);
    readFields(reg, qvPrintOption, TqvPrintOption{}, printFields);
    reg.CloseKey();

    reg.OpenKey(key("SHORTCUT"), true);
    for (const ShortcutEntry& e : ShortcutEntries()) {
        const QString actionName = QLatin1String(e.actionName);
        // The fallback is what the action carries now, or the remembered text if there is no
        // action. It has to be taken before setShortcut below replaces it.
        const QString designed = ShortcutText(actionName);
        // A text that cannot be parsed and an empty text both give an empty sequence, which
        // removes the shortcut from the action.
        const QKeySequence ks = TextToShortCut(reg.GetString(QLatin1String(e.valueName), designed));
        if (QAction* a = findAction(e.actionName))
            a->setShortcut(ks);
        // Remembers the parsed form and not the stored text, so "ctrl+shift+x" is kept as
        // "Shift+Ctrl+X" and an unreadable entry as an empty text.
        shortcutMemory().insert(actionName, ShortCutToText(ks));
    }
    reg.CloseKey();

    // A local record of defaults; only Path depends on the folders of this run. ScriptOption
    // itself is filled by the reads that follow.
    TScriptOption script;
    script.Path = DocumentsDir();
    reg.OpenKey(key("TEXTOUT"), true);
    readFields(reg, ScriptOption, script, scriptFieldsBeforeNameTable);
    ScriptOption.NameTable = splitLines(reg.GetString(QStringLiteral("NameTable"), QString()));
    readFields(reg, ScriptOption, script, scriptFieldsAfterNameTable);
    reg.CloseKey();

    TLoadOption load;
    load.SaveDir = DocumentsDir();
    reg.OpenKey(key("LOADER"), true);
    readFields(reg, LoadOption, load, loadFieldsBeforePass);
    // A stored text that UnscrambleText does not accept gives an empty password, and loading goes
    // on.
    LoadOption.Pass = UnscrambleText(reg.GetString(QStringLiteral("Pass"), QString()));
    readFields(reg, LoadOption, load, loadFieldsAfterPass);
    reg.CloseKey();

    reg.OpenKey(key("TRACE"), true);
    TrcOption.Path = splitLines(reg.GetString(QStringLiteral("Path"), QString()));
    reg.CloseKey();

    reg.OpenKey(key("COMP"), true);
    readFields(reg, CompOption, TCompOption{}, compFields);
    reg.CloseKey();

    reg.OpenKey(key("LOCK"), true);
    readFields(reg, LockOption, TLockOption{}, lockFields);
    reg.CloseKey();

    reg.OpenKey(key("ATTACH"), true);
    AttachOption.Path = reg.GetString(QStringLiteral("Path"), QString());
    reg.CloseKey();

    reg.OpenKey(key("FORMAT"), true);
    readFields(reg, FormatOption, TFormatOption{}, formatFields);
    reg.CloseKey();

    // The words are the value names of this key; the data of the values is not used. Clearing
    // first means a key that does not open leaves the list empty, which leads to the default words
    // below.
    ReserveWordList.clear();
    if (reg.OpenKey(key("RESERVE"), true))
        ReserveWordList = reg.GetValueNames();
    if (ReserveWordList.isEmpty())
        LoadDefaultReserveWords(ReserveWordList);
    // Sorted without regard to case, for stored and default words alike. Being stable, the sort
    // leaves words that differ only in case in the order they came in.
    std::stable_sort(ReserveWordList.begin(), ReserveWordList.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    reg.CloseKey();

    // Has to stay last, because it passes the reserved word list to the editor settings and uses
    // EDITOR after the other keys are closed.
    loadEditor(reg);
}

void SaveSettings()
{
    // Writes the groups in the order LoadSettings reads them, except that the reserved words come
    // after the editor settings. An exception from an open or a write leaves the function at once,
    // so the later groups and the Flush below are skipped.
    TqvRegistry& reg = Registry();
    {
        TRegistryBatch batch; // one write of the file; what was written before a failure stays

        requireOpen(reg, nullptr);
        writeFields(reg, qvOption, optionFields());
        reg.CloseKey();

        requireOpen(reg, "PRINTOPTION");
        writeFields(reg, qvPrintOption, printFields);
        reg.CloseKey();

        requireOpen(reg, "SHORTCUT");
        // ShortcutText asks the live action first, so this stores what is set now. An action
        // without a shortcut is stored as an empty text, which loads as no shortcut.
        for (const ShortcutEntry& e : ShortcutEntries())
            reg.WriteString(QLatin1String(e.valueName), ShortcutText(QLatin1String(e.actionName)));
        reg.CloseKey();

        requireOpen(reg, "TEXTOUT");
        writeFields(reg, ScriptOption, scriptFieldsBeforeNameTable);
        reg.WriteString(QStringLiteral("NameTable"), joinLines(ScriptOption.NameTable));
        writeFields(reg, ScriptOption, scriptFieldsAfterNameTable);
        reg.CloseKey();

        requireOpen(reg, "LOADER");
        writeFields(reg, LoadOption, loadFieldsBeforePass);
        // The key and filler are random, so the stored text differs from save to save even for an
        // unchanged password. An empty password is stored as an empty text.
        reg.WriteString(QStringLiteral("Pass"), ScrambleText(LoadOption.Pass));
        writeFields(reg, LoadOption, loadFieldsAfterPass);
        reg.CloseKey();

        requireOpen(reg, "TRACE");
        reg.WriteString(QStringLiteral("Path"), joinLines(TrcOption.Path));
        reg.CloseKey();

        requireOpen(reg, "COMP");
        writeFields(reg, CompOption, compFields);
        reg.CloseKey();

        requireOpen(reg, "LOCK");
        writeFields(reg, LockOption, lockFields);
        reg.CloseKey();

        requireOpen(reg, "ATTACH");
        reg.WriteString(QStringLiteral("Path"), AttachOption.Path);
        reg.CloseKey();

        requireOpen(reg, "FORMAT");
        writeFields(reg, FormatOption, formatFields);
        reg.CloseKey();

        saveEditor(reg);

        // The reserved words go last: a failure before leaves the previous ones in place.
        // The key is emptied and refilled in one write of the store.
        requireOpen(reg, "RESERVE");
        for (const QString& sub : reg.GetKeyNames())
            reg.DeleteKey(sub);
        // Old words have to go first: a word removed from the list would otherwise stay as a value
        // name and come back at the next load.
        for (const QString& name : reg.GetValueNames())
            reg.DeleteValue(name);
        // The word is the value's name, so an empty one has nothing to be stored under. If no word
        // is written, the key stays empty and the next LoadSettings uses the default words again.
        for (const QString& w : ReserveWordList)
            if (!w.isEmpty())
                reg.WriteString(w, QString());
        reg.CloseKey();
    }
    // A file that cannot be written loses this run's changes: the user is told what and why,
    // once, with the store's other notices of the run (its notice of the failure is `why`).
    QString why;
    // Runs after the inner block has closed the batch, so the writes of all groups are covered by
    // this one result.
    if (!reg.Flush(&why)) {
        // Starts with the reason from Flush and adds the lines of the store's notice not yet
        // present. With the reason "A" and a notice of "A" and "B" the user sees "A" and "B" once
        // each.
        QStringList said{why};
        for (const QString& line : TRegistry::TakeStoreNotice().split(u'\n', Qt::SkipEmptyParts))
            if (!said.contains(line))
                said << line;
        // Tells the user, in Japanese, that the settings changed in this run were not saved,
        // followed by an empty line and the collected reasons.
        ShowMessageBox(QStringLiteral("この実行で変更した設定（オプション、ショートカット、ウィンドウの位置など）は保存されませんでした。") +
                           QStringLiteral("\r\n\r\n") + said.join(QStringLiteral("\r\n")),
                       MB_ICONWARNING);
    }
}

} // namespace qv
