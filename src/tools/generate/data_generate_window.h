#pragma once
// TfrmDataGenerate: the test-data generator of a table or view. It reads the object's columns and
// keys, gives every column an automatic rule that the rule editor under the column list changes,
// and fills the table with generated rows (normal mode), generates child rows for every row of a
// parent table (parent mode) or overwrites columns of existing rows (update mode). The test
// button runs the same statements on a scratch copy of the table and shows its rows.
// The rules, values, statement texts, settings file and input check live in generate_rules.h.
#include "controls/frame/data_frame.h"
#include "services/ended_transaction.h"
#include "tools/generate/generate_rules.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QTreeWidget;
class QVBoxLayout;

namespace qv {

class IConnectionWindow;
class TfrmObject;
class TqvMemo;
class TObjectSession;
namespace db {
class Query;
}

class TfrmDataGenerate : public QDialog, public TfraDataOwner {
    Q_OBJECT
public:
    TfrmDataGenerate(TfrmObject* owner, const QString& database, const QString& schema, const QString& objectName,
                     QWidget* parent = nullptr);
    ~TfrmDataGenerate() override;

    // Opens the generator for database.schema.objectName of the connection window's session,
    // modally; nothing opens when the object is not found.
    static void ShowWindow(IConnectionWindow* owner, const QString& database, const QString& schema,
                           const QString& objectName);
    // Tests: called with the loaded window in place of running it modally.
    static std::function<void(TfrmDataGenerate&)> ShowHook;
    // Tests: message boxes (text, flags, check-box caption or empty, check state) → button.
    static std::function<int(const QString& text, int flags, const QString& check, bool* checked)> MessageHook;
    // Tests: the Esc poll of the runs.
    static std::function<bool()> EscapeHook;
    // Tests: the seed of the value generators (0: from the clock).
    static std::uint64_t Seed;

    FrameOwnerKind FrameOwnerType() const override { return FrameOwnerKind::DataGenerator; }
    QString FrameInsertTable() const override;

    // Reads the object from the catalog; false when it is not found or has no clustered index
    // where one is needed.
    bool Load();
    // First show: the saved settings or the automatic rules, then the mode.
    void LoadSettingsFile();
    void SaveSettingsFile();
    void SetDefaultRules();
    void rdoNormalClick();
    void cmbMasterTableSelect(bool withSender = true);
    void lstColumnSelectItem();
    void ShowRule();
    void ApplyRule();
    void cmbSetTypeSelect();
    bool InputCheck();
    void btnExecClick();
    void btnTestClick();
    // The update-mode test's copy of at most 100 rows of the object into the scratch table.
    QString ScratchCopySql(const QString& scratch, const QString& object) const;
    void btnExitClick();
    QString SettingsFile() const;

    QList<datagen::TColParams> ColumnRules;
    QStringList FPrimary, FUnique, FForeign1, FForeign2;
    QString FMasterTable, FSetSqlKind;

    QToolBar* tolCmd = nullptr;
    QAction *btnExec = nullptr, *btnTest = nullptr, *btnExit = nullptr;
    QComboBox *cmbDatabase = nullptr, *cmbSchema = nullptr;
    QLineEdit* txtName = nullptr;
    QTabWidget* pagMain = nullptr;
    QWidget *tabOption = nullptr, *tabResult = nullptr;
    QRadioButton *rdoNormal = nullptr, *rdoMaster = nullptr, *rdoUpdate = nullptr;
    QLabel *lblCount = nullptr, *lblMaster = nullptr, *lblChildren = nullptr, *lblChildrenTo = nullptr, *lblWhere = nullptr;
    QLineEdit *txtCount = nullptr, *txtCountFrom = nullptr, *txtCountTo = nullptr;
    QComboBox *cmbMasterDatabase = nullptr, *cmbMasterSchema = nullptr, *cmbMasterTable = nullptr;
    TqvMemo* txtWhere = nullptr;
    QTreeWidget* lstColumn = nullptr;
    // Rule editor.
    QComboBox* cmbSetType = nullptr;
    QLabel* lblNull = nullptr;
    QSpinBox* txtNull = nullptr;
    QStackedWidget* pagSetType = nullptr;
    QWidget *tabNone = nullptr, *tabNumber = nullptr, *tabStr = nullptr, *tabDate = nullptr, *tabIn = nullptr,
            *tabVariable = nullptr, *tabTemplate = nullptr, *tabLinkColumn = nullptr, *tabMasterColumn = nullptr;
    QLineEdit *txtNumFrom = nullptr, *txtNumTo = nullptr, *txtMarume = nullptr, *txtPrefix = nullptr;
    QLabel* lblMarume = nullptr;
    QCheckBox *chkZeros = nullptr, *chkPrefix = nullptr, *chkStrFull = nullptr;
    QComboBox *cmbStrType = nullptr, *cmbDateType = nullptr;
    QLabel* lblStrDigit = nullptr;
    QLineEdit* txtStrDigit = nullptr;
    QDateEdit *dtpDateFrom = nullptr, *dtpDateTo = nullptr;
    QLabel* lblDateTo = nullptr;
    QTableWidget* grdIn = nullptr;
    TqvMemo* txtVariable = nullptr;
    QComboBox *cmbTemplate1 = nullptr, *cmbTemplate2 = nullptr;
    QLineEdit* txtTemplateSep = nullptr;
    QComboBox *cmbLinkDatabase = nullptr, *cmbLinkOwner = nullptr, *cmbLinkTable = nullptr, *cmbLinkColumn = nullptr;
    QComboBox* cmbColumn = nullptr;
    // Results.
    TqvMemo* txtLog = nullptr;
    QStatusBar* stsDatagen = nullptr;
    TfraData* fraData = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The split between the column list and the rule editor follows the rule page shown: the
    // page gets the height it needs, the list the rest (never less than its least height).
    void FitRulePage();
    // The parts of the window the constructor builds, in their order.
    void BuildNames(QVBoxLayout* top);
    QGroupBox* BuildModeGroup(QWidget* page);
    void BuildColumnList(QSplitter* split);
    void BuildRuleEditor(QSplitter* split);
    void BuildRulePages();
    void BuildResultPage();
    void ConnectControls();
    void SetListReaders(TObjectSession* ses);
    void SetUpEditors();
    QSplitter* splColumn = nullptr;
    QScrollArea* scrRule = nullptr;
    // The completion request of the fixed-value and WHERE editors: the names at the caret in
    // the window's database.
    void CodeAssistRequested(TqvMemo* memo, int x, int y);
    db::Query* qryCodeAssist = nullptr;
    static QString MemoText(const TqvMemo* memo);
    static void SetMemoText(TqvMemo* memo, const QString& text);
    QList<QVariantList> Rows(const QString& sql, const QStringList& params = {});
    bool TableHasRows(const QString& name);
    // Whether the three combos name a table: none of them is empty.
    static bool NamesTable(const QComboBox* database, const QComboBox* schema, const QComboBox* table);
    QString UsePrefix(const QString& database) const;
    QString ColumnQuery() const;
    // The parts of Load, in their order. An Azure table or view needs a clustered index (false
    // after the box or the server's message that says why not).
    bool HasClusteredIndex();
    // The object's columns and their automatic rules; false when the object is not found.
    bool LoadColumns();
    // The primary key, the unique constraints and the first foreign key whose referenced
    // columns are found, which becomes the master table.
    void LoadKeys();
    QString KeyColumnQuery() const;
    // The columns of the foreign key `name` and of the key it references; whether the master
    // table was set from it.
    bool LoadMasterOfForeignKey(const QString& name);
    // The columns of the unique indexes, after those of the unique constraints.
    void LoadUniqueIndexes();
    // The value files of the DATAGEN folder in the two template lists.
    void LoadValueFiles();
    bool IsPrimary(const QString& column) const { return FPrimary.contains(column); }
    bool IsUnique(const QString& column) const { return FUnique.contains(column); }
    // The parent table's column names as the server gives them (the items of cmbColumn).
    QStringList ParentColumns() const;
    // Loads the value files of the template rules; for each with bytes that do not decode, the
    // question whether to go on (default いいえ). False when the user said no.
    bool ValueFilesAgreed();
    int Mode() const;
    int SelectedColumn() const;
    void ResetMasterColumns();
    void Log(const QString& line);
    int Ask(const QString& text, int flags, const QString& check = {}, bool* checked = nullptr);
    bool Escape();
    void BeginTransaction();
    // Commits; false when the commit failed (shown with the server's message) or found no
    // transaction open (after a lost link): the server confirmed no COMMIT.
    bool SafeCommit(bool keepTransaction);
    void OpenLinkQueries();
    void AdvanceLinkQueries();
    void CloseLinkQueries();
    QVariantList NextRowValues(long long rowNumber);
    // The rows of a run by what the server did with them: committed (a COMMIT the server
    // confirmed covered them), pending (written since, in the open transaction), and those of a
    // transaction that ended with an error or went with the link: undone, or committed or
    // undone (not known). Each row is a step of the run's StepRun, which says after a failure
    // which steps went with the transaction.
    struct RunCount {
        long long committed = 0;
        long long pending = 0;
        long long undone = 0;
        long long unknown = 0;
        long long lastGone = 0; // the rows the last failure took out of pending
        bool Ended() const { return undone + unknown > 0; }
        std::shared_ptr<StepRun> steps;
        QHash<int, long long> pendingSteps; // step → rows it wrote, since the last confirmed commit
        int nextStep = 0;
    };
    // Sends a batch of rows through the statement, row by row, each a step of the run; returns
    // the rows written, each also counted as pending in `count` as it is written. After a row
    // that failed, the rows its failure took with the transaction leave pending (lastGone), and
    // `failed` gets the failure: its answer says whether the rest of the batch is sent.
    long long ExecBatch(const QString& sql, const QList<QVariantList>& rows, RunCount& count,
                        const std::function<bool(const RunFailure& failure)>& failed);
    void ExecuteNormal();
    void ExecuteMaster();
    void ExecuteUpdate();
    void EndRun(const QString& endLine);
    // The shared steps of the three runs: the start line and loop message; Esc (rollback and the
    // stop line, true when pressed); error lines; the question after an error (true: stop); a
    // commit with its progress line.
    void StartRun(const QString& startLine);
    bool EscapeRun();
    void LogLines(const QString& text);
    // After a failed row (its lines logged): true to stop. `first` is the question's first line
    // and verb 登録 or 更新. A row the server refused asks only when `ask` and errors are not
    // ignored. Any other failure (a transaction the server ended, a lost link, a stopped
    // statement) always asks, ticked box or not, with いいえ as its default: the question says
    // what became of the rows written since the last confirmed commit and that going on writes
    // the rest in a new transaction, which はい begins.
    bool StopAfterError(const RunFailure& f, const QString& first, const QString& verb, RunCount& count, bool& ignore,
                        bool ask);
    // Commits the pending rows; when the server confirms it they count as committed and the
    // progress line gives the run's committed rows, else (a failed commit, or none open) their
    // outcome is not known.
    void CommitProgress(RunCount& count, bool keepTransaction);
    // The run's end: its transaction committed (with the progress line when rows were pending,
    // or, after `always` or a transaction the server ended, the committed rows so far), then the
    // lines for the rows of the ended transactions.
    void FinishCommit(RunCount& count, bool always);
    // The line that counts the rows the server refused (none: no line); verb: 登録 or 更新.
    void LogRefused(long long refused, const QString& verb);
    // An insert run (normal and parent-table modes): the statement, the commit interval (0: one
    // commit at the end, one row a batch), the rows not yet sent, the rows written and what the
    // server did with them, whether later errors are ignored and whether the user stopped it.
    struct InsertRun {
        QString sql;
        int commit = 0;
        QList<QVariantList> batch;
        long long done = 0;
        RunCount count;
        long long refused = 0; // rows the server refused
        bool ignore = false;
        bool stopped = false;
    };
    // The templates, the statement, the start line and the timer.
    InsertRun StartInsertRun();
    // One batch written, with the question and the commit when `ask` (true: the user stopped).
    bool FlushBatch(InsertRun& run, bool ask);
    // Writes the batch when it is full; false once the user stopped the run.
    bool MakeRoom(InsertRun& run);
    // The last batch, the final commit and the end line (a stopped run's batch is not sent).
    void FinishInsertRun(InsertRun& run);
    void ShowFault(const datagen::CheckFault& f);
    void FillLinkColumns();
    void OnCountEdited(QLineEdit* edit);
    void RuleControlChanged();

    TfrmObject* FOwner;
    QString FDatabase, FSchema, FName;
    bool FChanging = false;
    bool FActivated = false;
    datagen::TGenRandom FRandom;
    struct LinkSource {
        std::vector<QVariantList> rows;
        int pos = 0;
        bool empty = false;
    };
    std::vector<LinkSource> FLinkQuery;
    std::vector<QVariantList> FMasterRows;
    QStringList FMasterFields;
    int FMasterPos = 0;
    db::Query* qryExec = nullptr;
    QElapsedTimer FStart;
};

struct ToolWindowRegistry;
// Registers the window: its factory and its help topic (one line of its folder's list of windows).
void RegisterDataGenerateWindow(ToolWindowRegistry& registry);

} // namespace qv
