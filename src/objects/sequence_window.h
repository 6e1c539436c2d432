#pragma once
// TfrmSeq: the definition window of a sequence (object type 58): reads sys.sequences, creates a
// new sequence, alters an existing one (ALTER SEQUENCE), re-creates it from the source page
// (keeping where it stood and its permissions, under the schema and name its CREATE SEQUENCE
// gives; a new name without a schema is refused before anything is sent), drops it, and advances
// or resets its current value. Statement text lives in objects/sequence_text.*.
#include "connection/source_text.h"
#include "objects/sequence_text.h"
#include "objects/alterable_window.h"
#include "tables/define_script.h"

class QIODevice;
class QLabel;
class QPushButton;

namespace qv {

class TfrmSeq : public TfrmAlterable {
    Q_OBJECT
public:
    // Raises EAbort (no window) when the sequence's window is already open or it cannot be read.
    TfrmSeq(QObject* owner, const QString& database, const QString& schema, const QString& objectName, TOpenMode mode);

    // The class-level script routine (see define_script.h); newSchema and newName, both given,
    // write the script of a copy under that schema and name. Ends with EAbort.
    static void GetScript(IConnectionWindow* owner, const QString& database, const QString& schema,
                          const QString& objectName, QIODevice& stream, const QString& newSchema = {},
                          const QString& newName = {});
    static void GetScript(IConnectionWindow* owner, const DefineScriptRequest& request, QIODevice& stream)
    {
        GetScript(owner, request.database, request.schema, request.name, stream, request.newSchema, request.newName);
    }

    QLabel* lblCurrent = nullptr;
    QLabel* pnlCurrent = nullptr;
    QPushButton* btnInc = nullptr;
    QPushButton* btnReset = nullptr;
    TqvDropDownCombo* cmbDataType = nullptr;
    TqvNumEdit* txtPrecision = nullptr;
    TqvNumEdit* txtLastNo = nullptr;
    TqvNumEdit* txtInc = nullptr;
    TqvNumEdit* txtMin = nullptr;
    TqvNumEdit* txtMax = nullptr;
    TqvCheckBox* chkNoMin = nullptr;
    TqvCheckBox* chkNomax = nullptr;
    TqvCheckBox* chkCycle = nullptr;
    TqvRadioButton* rdoCacheDefault = nullptr;
    TqvRadioButton* rdoCacheSpecified = nullptr;
    TqvRadioButton* rdoCacheNothing = nullptr;
    TqvNumEdit* txtCacheSize = nullptr;
    QWidget* tabGrant = nullptr;
    QWidget* tabCross = nullptr;
    QAction* actInc = nullptr;
    QAction* actReset = nullptr;

    // What the definition page holds.
    seq::Definition Current() const;
    QStringList GetSourceCreate() const override;
    QStringList GetSourceAlter() const override;
    QStringList GetSourceDrop() const override;

    void actIncExecute();
    void actResetExecute();
    void ChangedIsNew() override;

protected:
    void ShowData(bool isDrop) override;
    QStringList GetDDL() override;
    bool RecreatesObject() const override;
    // The CREATE SEQUENCE of the source page states every option but the current value.
    QStringList RecreateLeaveOut() const override;
    QString DeleteStatement() override;
    QWidget* PageForMode(TOpenMode mode) override;
    QList<QWidget*> ExistingOnlyPages() override;
    // The name and schema the source page's CREATE SEQUENCE gives an existing sequence when they
    // are others (a change of letter case alone is one); "" on any other page or where they stay.
    std::optional<AppliedNames> NamesAfterApply() const override;

private:
    TfrmSeq(QObject* owner, const QString& database, const QString& schema, const QString& objectName, TOpenMode mode,
            bool scriptMode);
    void BuildDefinePage();
    void BuildPages();
    void cmbDataTypeDropDown();
    void cmbDataTypeOnChange();
    void NumberChanged(TqvNumEdit* edit);
    void UpdateFields();
    void UpdateSeqActions();
    QString Database() const;
    QString Schema() const;
    QString Name() const;
    // The sequence as the server holds it now (current value, bounds, increment, cycle).
    struct Loaded {
        seq::Definition def;
        QString current;
        int systemTypeId = 0;
    };
    bool Read(Loaded& out);
    // The schema and name the source page's script leaves the sequence under: those its CREATE
    // SEQUENCE names (the window's schema where it names none), the window's own on any other page.
    source::ModuleName NameAfterCompile() const;

    QStringList FDataType;
    seq::Definition m_loaded; // the snapshot the ALTER text compares with
    bool m_filling = false;
    // What the source page's re-create moves of where the sequence stands (its current value
    // where it starts over at its START WITH, whether a value is left where the bounds change),
    // left out of the check before COMMIT; set by GetDDL.
    QStringList m_standingLeaveOut;
};

struct DefinitionRegistry;
// Registers the window's factory and script routine (one line of objects/object_windows.cpp).
void RegisterSequenceWindow(DefinitionRegistry& registry);

} // namespace qv
