/*
 * Holds the main window's commands as data and, apart from them, the functions that carry them
 * out. MainActions joins the fixed table with the commands of the registered windows once, and
 * ActionInfo searches that joined list by name. Handlers sit in a separate hash under the same
 * action names, filled through SetCommandHandler and read through CommandHandlerOf. The two stores
 * are tied only by the name, so a handler can be set before the action list is first built, and a
 * misspelt name is not noticed here.
 */
#include "services/main_actions.h"

#include "services/registered_windows.h"

#include <QHash>

#include <iterator>
#include <vector>

namespace qv {

namespace {

// The actions of the main window with their captions, keys and images; the commands of the
// registered administration and tool windows come from their registrations.
const MainActionDef kActions[] = {
    // file
    {"actDBCommit", "コミット(&C)", "", 15},
    {"actDBRollback", "ロールバック(&R)", "", 16},
    {"actDBLogon", "データベース接続(&L)", "", 13},
    {"actDBLogoff", "データベース切断(&D)", "", 14},
    {"actFileExit", "終了(&X)", "", -1},
    // edit
    {"actEditUndo", "元に戻す(&U)", "Ctrl+Z", 19},
    {"actEditRedo", "やり直し(&R)", "Ctrl+Y", 143},
    {"actEditCut", "切り取り(&T)", "Ctrl+X", 20},
    {"actEditCopy", "コピー(&C)", "Ctrl+C", 21},
    {"actEditPaste", "貼り付け(&P)", "Ctrl+V", 22},
    {"actEditDelete", "削除(&D)", "", 41},
    {"actEditSelectAll", "すべて選択(&L)", "Ctrl+A", 149},
    {"actEditSelectMode", "矩形選択モード(&B)", "", 150},
    {"actEditFind", "検索(&F)", "Ctrl+F", 23},
    {"actEditFindNext", "次を検索(&S)", "F3", 140},
    {"actEditFindPrev", "前を検索(&P)", "Shift+F3", 141},
    {"actEditReplace", "置換(&E)...", "Ctrl+R", 139},
    {"actEditFindClear", "検索クリア", "", 142},
    {"actEditJump", "行ジャンプ(&J)...", "Ctrl+G", 157},
    {"actEditUpperCase", "大文字に変更", "", 161},
    {"actEditLowerCase", "小文字に変更", "", 160},
    {"actEditHanToZen", "全角に変換", "", 162},
    {"actEditZenToHan", "半角に変換", "", 159},
    {"actEditIndentF", "インデント", "Shift+Ctrl+I", 151},
    {"actEditIndentR", "逆インデント", "Shift+Ctrl+U", 152},
    {"actEditComment", "コメント挿入/削除", "Ctrl+-", 147},
    {"actEditFormat", "SQL整形(&O)", "", 145},
    {"actEditGetSQL", "SQL抽出(&G)", "", -1},
    {"actEditMacroRec", "キーマクロ記録開始", "Shift+Ctrl+M", 154},
    {"actEditMacroExec", "キーマクロ実行", "Shift+Ctrl+L", 153},
    {"actEditMacroSave", "キーマクロの保存", "", 164},
    {"actEditMacroLoad", "キーマクロを開く", "", 165},
    {"actEditJumpDefine", "定義情報ジャンプ", "", 158},
    // view
    {"actViewSQL", "SQL実行(&S)", "Ctrl+S", 10},
    {"actViewScript", "スクリプト実行", "", 11},
    {"actViewField", "表・列", "Ctrl+T", 12},
    {"actViewTemplate", "SQLリファレンス", "Ctrl+J", 163},
    {"mnuReload", "最新の情報に更新(&R)", "F5", -1},
    // administration
    {"actAdminExport", "エクスポート(&P)", "", -1},
    {"actAdminImport", "インポート(&I)", "", -1},
    {"actAdminPerform", "パフォーマンス情報(&Q)", "", 107},
    {"actAdminDustBox", "ごみ箱", "", 111},
    // tools
    {"actToolCommandSetup", "ユーザー定義コマンドの登録(&M)", "", -1},
    {"actToolReportSetup", "レポート定義の登録(&R)", "", -1},
    {"actViewMS", "SQL Server Management Studio", "", 132},
    {"actViewMSDTS", "SSIS(DTS)", "", 131},
    {"actViewMSProfiler", "SQL Server Profiler", "", 133},
    {"actToolOption", "オプション(&P)...", "", 156},
    {"actToolEditorOption", "エディタオプション(&E)...", "", 148},
    {"actToolScriptOption", "スクリプト出力オプション(&S)...", "", -1},
    // window
    {"actWindowCascade", "重ねて表示(&C)", "", 25},
    {"actWindowTileH", "上下に並べて表示(&H)", "", 26},
    {"actWindowTileV", "左右に並べて表示(&V)", "", 27},
    {"actWindowMinimizeAll", "全てを最小化(&M)", "", -1},
    {"actWindowArrange", "アイコンの整列(&A)", "", -1},
    {"actWindowClose", "閉じる(&L)", "", -1},
    // help
    {"actHelp", "Qorvel ヘルプ(&C)", "", -1},
    {"actHelpHomePageTop", "Qorvel ホームページ(&P)", "", -1},
    {"actHelpHomePageFAQ", "Qorvel FAQ(&F)", "", -1},
    {"actHelpHomePageTech", "Qorvel 便利機能紹介(&T)", "", -1},
    {"actHelpAbout", "バージョン情報(&A)...", "", -1},
    {"actHelpSupport", "サポート情報(&S)...", "", -1},
    {"mnuNewFeatures", "新機能(&N)", "", -1},
    {"mnuQvInfo", "Qorvel情報(&I)", "", -1},
    // object-list commands of the connection windows, whose keys they copy from here
    {"actNew", "新規作成(&N)", "", -1},
    {"actOpen", "開く(&O)", "", 17},
    {"actOpenDefine", "定義情報を開く", "", 17},
    {"actOpenSource", "ソースを開く", "", -1},
    {"actOpenData", "データを開く", "", -1},
    {"actOpenDataTop", "データを開く(件数指定)", "", -1},
    {"actExec", "実行(&E)", "", 28},
    {"actCompile", "コンパイル(&C)", "", 15},
    {"actScript", "スクリプト出力(&S)", "", 18},
    {"actPrint", "印刷(&P)", "", 98},
    {"actSynonym", "シノニム作成(&Y)", "", 60},
    {"actCross", "依存関係 - クロスリファレンス(&F)", "", 92},
    {"actMatrix", "マトリックス表(&M)", "", -1},
    {"actGrant", "権限(&G)", "", 91},
    {"actAnalyze", "統計情報(&A)", "", -1},
    {"actComment", "コメントチェック(&O)", "", 87},
    {"actDelete", "削除(&D)", "", 41},
    {"actGrep", "全文検索", "", 24},
    {"actExport", "エクスポート(&R)", "", 7},
    {"actRestore", "復元(&R)", "", 8},
    {"actLoad", "BCP(&L)", "", 9},
    {"actConstEnable", "制約を有効にする", "", -1},
    {"actConstDisable", "制約を無効にする", "", -1},
    {"actAddWorkSpace", "ワークスペースに追加(&W)", "", -1},
};

// The one store of handlers, created on first use, so a part of the program can register during
// static initialisation without depending on the order in which source files are initialised.
// There is no lock: calls that change it must not overlap with other calls from another thread.
QHash<QString, CommandHandler>& commandHandlers()
{
    static QHash<QString, CommandHandler> h;
    return h;
}

} // namespace

// The span points into a static vector that is not changed after it is built, so it and pointers
// to its elements stay valid while the program runs normally.
std::span<const MainActionDef> MainActions()
{
    // Runs once, on the first call. A window registered after that would not show up in the list,
    // so registrations have to be complete before anyone asks for the actions.
    static const std::vector<MainActionDef> actions = [] {
        std::vector<MainActionDef> all(std::begin(kActions), std::end(kActions));
        // Registered commands follow the table's own rows in registration order; windows without a
        // command are left out. The copy takes over the char pointers, not the text, so the
        // strings of a registration must outlive this list.
        for (const RegisteredWindow& w : RegisteredWindows())
            if (w.hasCommand())
                all.push_back(w.action);
        return all;
    }();
    return actions;
}

// A linear search that ends at the first match, so with a duplicate name the table's row hides a
// registered one. "actDBCommit" gives image 15; "actFileExit" is found too and gives -1, so the
// image must not be used to tell whether the name exists.
bool ActionInfo(const QString& name, QString* caption, int* image)
{
    for (const auto& d : MainActions()) {
        if (name != QLatin1String(d.name))
            continue;
        // Either output may be null when the caller wants just the other. Names are compared as
        // Latin-1, but captions are Japanese and have to be decoded as UTF-8.
        if (caption)
            *caption = QString::fromUtf8(d.caption);
        if (image)
            *image = d.image;
        return true;
    }
    // For an unknown name the outputs keep what the caller put in them.
    return false;
}

// A second handler for the same name replaces the first. An empty one is removed instead of
// stored, so an entry in the hash is callable.
void SetCommandHandler(const QString& actionName, CommandHandler h)
{
    if (h)
        commandHandlers().insert(actionName, std::move(h));
    else
        commandHandlers().remove(actionName);
}

// Returns a copy, so a running handler may replace or remove its own entry. An unknown name gives
// an empty function, which must be tested before the call.
CommandHandler CommandHandlerOf(const QString& actionName) { return commandHandlers().value(actionName); }

} // namespace qv
