/*
 * Judges and tidies what the user enters in the options dialogs. The functions take plain values
 * and hand back a verdict, a cleaned value or the text of a message; none of them opens a dialog
 * or writes an option record, so the caller has to show the message and act on the result.
 * ValidateOptionInputs stops at the first bad box, while ShortcutForKey turns one key press into
 * an outcome that carries its own text and warning. No state is kept between calls.
 */
#include "services/option_checks.h"

#include "services/message_box.h"
#include "services/settings.h"

#include <QKeySequence>

namespace qv {

namespace {

const QString kPageData = QStringLiteral("データ");
const QString kPageSql = QStringLiteral("SQL実行");
const QString kPageOutput = QStringLiteral("外部出力");
const QString kPageAdvanced = QStringLiteral("詳細設定");

// The message arrives as a narrow literal and is decoded as UTF-8, so the compiler must emit these
// literals as UTF-8 or the Japanese text is garbled.
OptionFailure fail(OptionBox box, const QString& page, const char* message)
{
    return {box, page, QString::fromUtf8(message)};
}

bool isPunctuationKey(int key)
{
    // These keys may be assigned without a modifier, unlike letters and digits. Shifted and
    // unshifted characters are listed separately because Qt usually reports the character
    // produced: on a US layout Shift+; arrives as Key_Colon.
    switch (key) {
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
    case Qt::Key_Equal:
    case Qt::Key_Plus:
    case Qt::Key_Comma:
    case Qt::Key_Less:
    case Qt::Key_Minus:
    case Qt::Key_Period:
    case Qt::Key_Greater:
    case Qt::Key_Slash:
    case Qt::Key_Question:
    case Qt::Key_QuoteLeft:
    case Qt::Key_At:
    case Qt::Key_AsciiTilde:
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
    case Qt::Key_yen:
        return true;
    default:
        return false;
    }
}

} // namespace

OptionFailure ValidateOptionInputs(const OptionInputs& in)
{
    // The order of the tests decides which warning appears when several boxes are wrong: with a
    // data font size of 0 and a cross level of 0, only the font size is reported.
    if (in.DataFontSize <= 0)
        return fail(OptionBox::DataFontSize, kPageData, "サイズ(pt)は1以上の整数で入力して下さい。");
    if (in.DiagramFontSize <= 0)
        return fail(OptionBox::DiagramFontSize, kPageSql, "ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。");
    if (in.GridFontSize <= 0)
        return fail(OptionBox::GridFontSize, kPageSql, "グリッド部 サイズ(pt)は1以上の整数で入力して下さい。");
    if (in.DefTopRecord <= 0)
        return fail(OptionBox::DefTopRecord, kPageData,
                    "件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。");
    if (in.ExcelTopRow < 1 || in.ExcelTopRow > 65535)
        return fail(OptionBox::ExcelTop, kPageOutput, "開始行は1から65535までの整数で入力して下さい。");
    if (in.ExcelMatrixRow < 1 || in.ExcelMatrixRow > 65535)
        return fail(OptionBox::ExcelMatrixRow, kPageOutput, "頁行数は1から65535までの整数で入力して下さい。");
    if (in.ExcelMatrixCol < 1 || in.ExcelMatrixCol > 255)
        return fail(OptionBox::ExcelMatrixCol, kPageOutput, "桁数は1から255までの整数で入力して下さい。");
    if (in.CrossLevel <= 0)
        return fail(OptionBox::CrossLevel, kPageAdvanced,
                    "クロスリファレンスの最大階層には1以上の整数を入力して下さい。");
    // Both thresholds share one message, so either of them outside 1 to 100 is reported on the
    // IdxReorganize box.
    auto outside = [](int v) { return v <= 0 || v > 100; };
    if (outside(in.IdxReorganize) || outside(in.IdxRebuild))
        return fail(OptionBox::IdxReorganize, kPageAdvanced,
                    "INDEXの断片化解消の閾値は1以上、100以下の整数を入力して下さい。");
    // Equal values fail too: 30 and 30 is refused, 5 and 31 passes. Both are known to lie within 1
    // to 100 here.
    if (in.IdxRebuild <= in.IdxReorganize)
        return fail(OptionBox::IdxRebuild, kPageAdvanced,
                    "INDEXの断片化解消の閾値は、\r\n再編成の閾値よりも再構築の閾値を高く設定して下さい。");
    return {};
}

bool NeedsThresholdQuestion(int reorganize, int rebuild, int currentReorganize, int currentRebuild)
{
    // Only a changed value triggers the question: 3 kept at 3 is silent, 3 changed to 4 asks, and
    // 5 does not ask.
    return (reorganize < 5 && reorganize != currentReorganize) || (rebuild < 5 && rebuild != currentRebuild);
}

QString ThresholdQuestionText(const QString& reorganizeText, const QString& rebuildText)
{
    return QStringLiteral("INDEXの断片化割合が5%未満の解消は推奨されません。\r\n入力した閾値は、[再編成：") + reorganizeText
        + QStringLiteral("%以上]、[再構築：") + rebuildText + QStringLiteral("%以上]です。\r\n設定しますか？");
}

QString StoredFolder(const QString& boxText, const QString& defaultFolder)
{
    const QString t = boxText.trimmed();
    if (t.isEmpty())
        return defaultFolder;
    // " /data/x " becomes "/data/x/". The default above is returned as given, without a slash
    // being added.
    return t.endsWith(u'/') ? t : t + u'/';
}

TranStep AutoTranStep(bool hasConnection, bool oldAutoTran, bool newAutoTran)
{
    if (!hasConnection || oldAutoTran == newAutoTran)
        return TranStep::None;
    return newAutoTran ? TranStep::CommitAndStart : TranStep::Commit;
}

QString AutoTranCommitQuestion()
{
    return QStringLiteral("トランザクションの設定を変更すると、現在の接続の未確定のトランザクションがコミットされます。\r\n"
                          "コミットしますか？");
}

QString DuplicateShortcutMessage()
{
    return FormatText(QStringLiteral("同じ%sが既に存在しています。"), {QStringLiteral("ショートカット")});
}

ShortcutKeyOutcome ShortcutForKey(int qtKey, Qt::KeyboardModifiers modifiers, const QStringList& otherTexts)
{
    // Tested before the modifiers are looked at, so Ctrl+Space clears the shortcut as well and
    // can't be assigned.
    if (qtKey == Qt::Key_Space)
        return {ShortcutKeyResult::Cleared, QString(), QString()};
    // Drops the keypad flag, so Ctrl+5 on the keypad and on the main row give the same
    // combination. Meta is dropped too: a letter pressed with Meta alone counts as bare and is
    // ignored.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool digitOrLetter = (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z);
    bool accepted = false;
    if (qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab || (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10)
        || isPunctuationKey(qtKey))
        accepted = true;
    else if (digitOrLetter)
        accepted = mods != Qt::NoModifier;
    if (!accepted)
        return {};
    // Qt reports Shift+Tab as Key_Backtab. It is turned back into Key_Tab with its modifiers
    // because ShortCutToCode has a code for Tab but none for Backtab.
    const int key = qtKey == Qt::Key_Backtab ? int(Qt::Key_Tab) : qtKey;
    const QString text = ShortCutToText(QKeySequence(QKeyCombination(mods, Qt::Key(key))));
    if (text.isEmpty())
        return {};
    // Compares the exact texts. The row being edited must be left out of otherTexts, or pressing
    // its present key again would be reported as a duplicate.
    if (otherTexts.contains(text))
        return {ShortcutKeyResult::Duplicate, text, DuplicateShortcutMessage()};
    return {ShortcutKeyResult::Assigned, text, QString()};
}

bool CompletionDelayValid(int milliseconds) { return milliseconds >= 200 && milliseconds <= 5000; }

QString CompletionDelayMessage()
{
    return QStringLiteral("コード補完遅延(ミリ秒)は200以上5000以下の整数で入力して下さい。");
}

QString ReserveWordWithBlank(const QStringList& lines)
{
    for (const QString& line : lines) {
        // Trimming first means only inner blanks count: " SELECT " passes, " GROUP BY " returns
        // "GROUP BY". Tabs and full-width spaces count as blanks too.
        const QString w = line.trimmed();
        for (QChar c : w)
            if (c.isSpace())
                return w;
    }
    return QString();
}

QString ReserveWordBlankMessage(const QString& word)
{
    return QStringLiteral("予約語に空白が含まれているため登録できません。(") + word + u')';
}

QStringList CleanReserveWords(const QStringList& lines)
{
    // Order and repeated words are kept.
    QStringList out;
    for (const QString& line : lines) {
        const QString w = line.trimmed();
        if (!w.isEmpty())
            out << w;
    }
    return out;
}

bool PasswordSurvivesStorage(const QString& password)
{
    auto blank = [](QChar c) { return c.unicode() <= 0x20; };
    // Blanks inside are fine: "ab c" passes, "abc " does not. The empty test must come first, as
    // front() and back() need at least one character.
    return password.isEmpty() || (!blank(password.front()) && !blank(password.back()));
}

QString PasswordBlankWarning()
{
    return QStringLiteral("パスワードの前後の空白は保存されないため、除いてから接続します。");
}

} // namespace qv
